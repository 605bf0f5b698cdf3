// A MEX function over the framework's MATLAB helpers, built in-process
// against the framework and a second time, from the helpers' own source, for
// GNU Octave. The first argument chooses the helper; the answer is printed
// with mexPrintf, one line per observation.
//   eval <expression>      evaluate_expression: the value's class and elements
//   evalfail <expression>  evaluate_expression that fails: the exception's text
//   bool <expression>      evaluate_boolean_expression
//   string <array>         alloc_mxGetString
//   blockname <text>       get_block_name_from_parameters

#include "matlab_helpers.h"

#include <string>

namespace {

std::string textOf(const mxArray* a) {
  char* chars = alloc_mxGetString(a);
  std::string text(chars);
  mxFree(chars);
  return text;
}

} // namespace

void mexFunction(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 2 || !mxIsChar(prhs[0])) mexErrMsgTxt("usage: blockdex_helpers_probe(command, argument)");
  std::string command = textOf(prhs[0]);
  try {
    if (command == "eval") {
      const mxArray* value = evaluate_expression(textOf(prhs[1]));
      if (!value) mexErrMsgTxt("no value");
      mexPrintf("class %s numel %d\n", mxGetClassName(value), static_cast<int>(mxGetNumberOfElements(value)));
      if (mxIsChar(value)) {
        mexPrintf("text [%s]\n", textOf(value).c_str());
      } else if (mxIsDouble(value) && !mxIsEmpty(value)) {
        const double* data = mxGetPr(value);
        for (size_t i = 0; i < mxGetNumberOfElements(value); ++i) mexPrintf("element %.17g\n", data[i]);
      }
    } else if (command == "evalfail") {
      evaluate_expression(textOf(prhs[1]));
      mexPrintf("no exception\n");
    } else if (command == "bool") {
      mexPrintf("%s\n", evaluate_boolean_expression(textOf(prhs[1])) ? "true" : "false");
    } else if (command == "string") {
      mexPrintf("[%s]\n", textOf(prhs[1]).c_str());
    } else if (command == "blockname") {
      mexPrintf("[%s]\n", get_block_name_from_parameters(textOf(prhs[1])).c_str());
    } else {
      mexErrMsgTxt("unknown command");
    }
  } catch (const PendricException& e) {
    mexPrintf("PendricException: %s\n", e.what());
  }
}
