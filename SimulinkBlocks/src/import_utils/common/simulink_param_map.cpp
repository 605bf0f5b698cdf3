// The parameter maps over an S-function block's dialog parameters.

#include "import_utils/common/simulink_param_map.h"

#include "blockdex/block_info.h"
#include "blockdex/matlab_helpers.h"

#include "mex.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// A MATLAB-allocated text, freed when it goes.
class OwnedText {
public:
  // Takes ownership of the text. A null pointer is allowed: str() then gives an empty string and
  // the destructor frees nothing.
  explicit OwnedText(char* text) : text_(text) {}
  ~OwnedText() {
    if (text_) mxFree(text_);
  }
  // Copying is off because two objects holding one pointer would both free it.
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
  std::string str() const { return text_ ? std::string(text_) : std::string(); }

private:
  char* text_;
};

// The text of an array as alloc_mxGetString gives it ("1" for an array that
// is not text).
std::string textOf(const mxArray* array) { return OwnedText(alloc_mxGetString(array)).str(); }

// Being noreturn, it can end the switch in elementsOf without a break or a value.
[[noreturn]] void refuse(const std::string& name, const char* what) {
  throw invalid_param_exception("Internal error: parameter '" + name + "' " + what);
}

// T must match the array's class id, since the raw data is reinterpreted without a check. 64-bit
// integers beyond 2^53 are rounded: 9007199254740993 reads as 9007199254740992.
template <typename T> double element(const mxArray* array, std::size_t i) {
  return static_cast<double>(static_cast<const T*>(mxGetData(array))[i]);
}

// Elements [0, count) of a numeric, logical or char array as doubles.
std::vector<double> elementsOf(const mxArray* array, const std::string& name, std::size_t count) {
  const std::size_t total = mxGetNumberOfElements(array);
  // The empty test comes before the clamp, so a call with count 1 or more gets at least one value
  // back. firstElement relies on this when it takes [0].
  if (total == 0) refuse(name, "is empty");
  if (count > total) count = total;
  std::vector<double> values(count);
  const mxClassID id = mxGetClassID(array);
  if (id == mxCHAR_CLASS) {
    // The characters' codes, read through the text (no layout of the
    // character type is assumed).
    std::string text(total + 1, '\0');
    // The extra byte is for the terminating null that mxGetString writes; the loop reads only the
    // characters before it.
    mxGetString(array, text.data(), total + 1);
    // Going through unsigned char keeps codes above 127 positive where char is signed: byte 0xE9
    // gives 233, not -23.
    for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<unsigned char>(text[i]);
    return values;
  }
  for (std::size_t i = 0; i < count; ++i) {
    switch (id) {
    case mxDOUBLE_CLASS: values[i] = mxGetPr(array)[i]; break;
    case mxSINGLE_CLASS: values[i] = element<float>(array, i); break;
    case mxLOGICAL_CLASS: values[i] = mxGetLogicals(array)[i] ? 1.0 : 0.0; break;
    case mxINT8_CLASS: values[i] = element<std::int8_t>(array, i); break;
    case mxUINT8_CLASS: values[i] = element<std::uint8_t>(array, i); break;
    case mxINT16_CLASS: values[i] = element<std::int16_t>(array, i); break;
    case mxUINT16_CLASS: values[i] = element<std::uint16_t>(array, i); break;
    case mxINT32_CLASS: values[i] = element<std::int32_t>(array, i); break;
    case mxUINT32_CLASS: values[i] = element<std::uint32_t>(array, i); break;
    case mxINT64_CLASS: values[i] = element<std::int64_t>(array, i); break;
    case mxUINT64_CLASS: values[i] = element<std::uint64_t>(array, i); break;
    default: refuse(name, "is not numeric");
    }
  }
  return values;
}

double firstElement(const mxArray* array, const std::string& name) { return elementsOf(array, name, 1)[0]; }

} // namespace

// ------------------------------------------------------------ MATLABParamMap

MATLABParamMap::~MATLABParamMap() = default;

bool MATLABParamMap::get_bool(const std::string& name) const {
  // A dialog parameter wins over a dynamic one of the same name.
  if (const mxArray* array = find_param(name)) {
    // Text has to be tested before the numeric path, which would read 'off' as the code of 'o',
    // 111, and so as true.
    if (mxIsChar(array)) return textOf(array) == "on";
    return firstElement(array, name) != 0.0; // NaN is not equal to 0: true
  }
  if (block->has_dynamic_param(name)) return block->get_dynamic_param(name) == "true";
  throw undefined_param_exception(name);
}

double MATLABParamMap::get_double(const std::string& name) const {
  return firstElement(get_required_param(name), name);
}

std::string MATLABParamMap::get_string(const std::string& name) const {
  if (const mxArray* array = find_param(name)) return textOf(array);
  if (block->has_dynamic_param(name)) return block->get_dynamic_param(name);
  throw undefined_param_exception(name);
}

int MATLABParamMap::get_int(const std::string& name) const {
  // Truncating before the range test lets a fraction just past the limit through: 2147483647.5
  // becomes 2147483647 and fits, while 2147483648 is refused. -3.7 gives -3.
  double value = std::trunc(firstElement(get_required_param(name), name));
  // Outside int (or NaN) the conversion would be undefined.
  if (!(value >= static_cast<double>(std::numeric_limits<int>::min()) &&
        value <= static_cast<double>(std::numeric_limits<int>::max())))
    refuse(name, "is not a number that fits an int");
  return static_cast<int>(value);
}

std::vector<double> MATLABParamMap::get_vector(const std::string& name) const {
  const mxArray* array = get_required_param(name);
  // The values keep MATLAB's column-major order, so [1 2; 3 4] arrives as 1, 3, 2, 4.
  return elementsOf(array, name, mxGetNumberOfElements(array));
}

int MATLABParamMap::get_port_type(const std::string& name) const {
  const mxArray* array = get_required_param(name);
  // An array that is not text becomes the empty string, which matches no name below and ends at 0.
  // The comparisons are exact, including case and spaces.
  const std::string text = mxIsChar(array) ? textOf(array) : std::string();
  if (text == "Signed Integer") return 4;
  if (text == "Unsigned Integer") return 3;
  if (text == "Signed Fractional") return 5;
  return 0;
}

int MATLABParamMap::get_number_of_inputs() const { return block->input_count; }
int MATLABParamMap::get_number_of_outputs() const { return block->output_count; }
std::string MATLABParamMap::get_block_name() const { return block->name; }

// ---------------------------------------------------------- SimulinkParamMap

int findParamIndex(const Blockdex& block, const std::string& name) {
  // A negative parameter count is raised to 0 before the cast, which would otherwise turn -1 into
  // a huge size. With a count of 5 and 3 names, 3 are searched.
  const std::size_t count =
      std::min(static_cast<std::size_t>(std::max(block.param_count, 0)), block.param_names.size());
  for (std::size_t i = 0; i < count; ++i)
    if (block.param_names[i] == name) return static_cast<int>(i);
  return -1;
}

// The new map holds the same SimStruct and Blockdex pointers, so it must not be used after either
// is gone.
MutableParamMap* SimulinkParamMap::create_mutable() const { return new MutableSimulinkParamMap(S, block); }

// The index is not checked here; find_param tests it against the passed parameters first.
const mxArray* SimulinkParamMap::get_param_at(int index) const { return ssGetSFcnParam(S, index); }

const mxArray* SimulinkParamMap::find_param(const std::string& name) const {
  int index = findParamIndex(*block, name);
  // A name beyond the parameters that Simulink passed has no array.
  if (index < 0 || index >= ssGetSFcnParamsCount(S)) return nullptr;
  return get_param_at(index);
}

const mxArray* SimulinkParamMap::get_required_param(const std::string& name) const {
  if (const mxArray* array = find_param(name)) return array;
  throw undefined_param_exception(name);
}

// --------------------------------------------------- MutableSimulinkParamMap

std::string matlabQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    // Doubling stops a quote inside the text from ending the MATLAB literal early: it's becomes
    // 'it''s'.
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

void MutableSimulinkParamMap::set(const std::string& name, const std::string& value) {
  // This tests only the block's name list, not how many parameters Simulink passed, so a name that
  // find_param answers with null can still be set.
  if (findParamIndex(*block, name) < 0) throw undefined_param_exception(name);
  // Every value goes in as text, so setting Gain to 3 on block m/b evaluates set_param('m/b',
  // 'Gain', '3');
  const std::string statement =
      "set_param(" + matlabQuoted(block->name) + ", " + matlabQuoted(name) + ", " + matlabQuoted(value) + ");";
  mexEvalString(statement.c_str());
}
