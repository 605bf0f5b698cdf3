// MATLAB services of the standard blockset.

#include "matlab_helpers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// A character array made for a call and destroyed when the call is done.
class Text {
public:
  explicit Text(const char* text) : array_(mxCreateString(text ? text : "")) {}
  ~Text() { mxDestroyArray(array_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  mxArray* get() const { return array_; }

private:
  mxArray* array_;
};

const char* const kVariable = "osrl_var";

const mxArray* evaluate(const std::string& expression, const char* end) {
  std::string statement = std::string(kVariable) + " = " + expression + end;
  if (mexEvalString(statement.c_str()) != 0) throw PendricException("Error evaluating expression : " + expression);
  return mexGetVariablePtr("caller", kVariable);
}

} // namespace

mxArray* get_param(const char* block, const char* name) {
  Text b(block), n(name);
  mxArray* arguments[] = {b.get(), n.get()};
  mxArray* result[] = {nullptr};
  mexCallMATLAB(1, result, 2, arguments, "get_param");
  return result[0];
}

double get_param_double(const char* block, const char* name) {
  mxArray* value = get_param(block, name);
  double d = mxGetScalar(value);
  mxDestroyArray(value);
  return d;
}

char* get_param_string(const char* block, const char* name) {
  mxArray* value = get_param(block, name);
  char* text = alloc_mxGetString(value);
  mxDestroyArray(value);
  return text;
}

void set_param(const mxArray* block, const char* name, mxArray* value) {
  Text n(name);
  mxArray* arguments[] = {const_cast<mxArray*>(block), n.get(), value};
  mexCallMATLAB(0, nullptr, 3, arguments, "set_param");
}

void set_param_string(const mxArray* block, const char* name, const char* value) {
  Text v(value);
  set_param(block, name, v.get());
}

char* alloc_mxGetString(const mxArray* array) {
  if (!array || !mxIsChar(array)) {
    auto* one = static_cast<char*>(mxCalloc(2, 1));
    one[0] = '1';
    return one;
  }
  size_t columns = mxGetN(array);
  auto* text = static_cast<char*>(mxCalloc(columns + 1, 1));
  mxGetString(array, text, columns + 1);
  return text;
}

void print_mxarray(const mxArray* array) {
  mexPrintf("Class is %s\n", mxGetClassName(array));
  mexPrintf("Numel is %d\n", static_cast<int>(mxGetNumberOfElements(array)));
  mxArray* arguments[] = {const_cast<mxArray*>(array)};
  mexCallMATLAB(0, nullptr, 1, arguments, "disp");
}

const mxArray* evaluate_expression(const std::string& expression) { return evaluate(expression, ";"); }

const mxArray* evaluate_expression_debug(const std::string& expression) {
  mexPrintf("%s\n", expression.c_str());
  return evaluate(expression, "");
}

bool evaluate_boolean_expression(const std::string& expression) {
  const mxArray* value = evaluate_expression(expression);
  if (!value || !mxIsLogical(value) || mxGetNumberOfElements(value) == 0) return false;
  const mxLogical* data = mxGetLogicals(value);
  return data && data[0];
}

std::string get_block_name_from_parameters(std::string text) {
  if (!text.empty() && text[0] == '\'') {
    size_t close = text.find('\'', 1);
    if (close == std::string::npos) return text;
    return text.substr(1, close - 1);
  }
  return text.substr(0, text.find(' '));
}

int execute_mscript_for_block(const char* function, const std::string& block_name) {
  Text name(block_name.c_str());
  mxArray* arguments[] = {name.get()};
  mxArray* result[] = {nullptr};
  mexSetTrapFlag(1);
  int failed = mexCallMATLAB(1, result, 1, arguments, function ? function : "");
  mexSetTrapFlag(0);
  if (failed != 0 || !result[0]) return -1;
  int answer = -1;
  if ((mxIsNumeric(result[0]) || mxIsLogical(result[0])) && !mxIsEmpty(result[0]) && !mxIsComplex(result[0])) {
    double value = std::trunc(mxGetScalar(result[0]));
    if (std::isfinite(value) && value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
      answer = static_cast<int>(value);
  }
  mxDestroyArray(result[0]);
  return answer;
}

void show_error_dialog(const std::string* block_name, const char* title, const char* message) {
  if (block_name) {
    Text name(block_name->c_str());
    mxArray* arguments[] = {name.get()};
    mexCallMATLAB(0, nullptr, 1, arguments, "hilite_system");
  }
  Text m(message), t(title);
  mxArray* arguments[] = {m.get(), t.get()};
  mexCallMATLAB(0, nullptr, 2, arguments, "errordlg");
}

void setup_connectivity(const char* text) {
  Text argument(text);
  mxArray* arguments[] = {argument.get()};
  mexSetTrapFlag(1);
  int failed = mexCallMATLAB(0, nullptr, 1, arguments, "pdc_ostrel_internal_get_connectivity");
  mexSetTrapFlag(0);
  if (failed == 0) return;
  mxArray* message[] = {nullptr};
  std::string last;
  if (mexCallMATLAB(1, message, 0, nullptr, "lasterr") == 0 && message[0]) {
    char* chars = alloc_mxGetString(message[0]);
    last = chars;
    mxFree(chars);
    mxDestroyArray(message[0]);
  }
  throw std::logic_error("pdc_ostrel_get_connectivity failed with the following error:\n" + last);
}
