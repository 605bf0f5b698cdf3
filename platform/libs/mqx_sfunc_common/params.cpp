// The parameter readers and the matrix parameter.

#include "mqx_sfunc_common/params.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "mex.h"
#include "mqx_common/messages.h"
#include "util/zarn_assert.h"

using mqx::sfunc::detail::kScratchVariable;
using mqx::sfunc::detail::textOf;

namespace mqx::sfunc::detail {

const mxArray* evaluateText(const std::string& text) {
  const std::string statement = std::string(kScratchVariable) + " = " + text + ";";
  if (mexEvalString(statement.c_str()) != 0) return nullptr;
  return mexGetVariablePtr("base", kScratchVariable);
}

std::string textOf(const mxArray* array) {
  if (!array || !mxIsChar(array)) return std::string();
  char* s = mxArrayToString(array);
  std::string text = s ? s : "";
  if (s) mxFree(s);
  return text;
}

} // namespace mqx::sfunc::detail

namespace {

const mxArray* evaluate(const std::string& text) { return mqx::sfunc::detail::evaluateText(text); }

// Owns an array made here: destroyed at the end of the scope unless released.
class Owned {
public:
  explicit Owned(mxArray* array = nullptr) : m_array(array) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (m_array) mxDestroyArray(m_array);
  }
  mxArray* get() const { return m_array; }
  mxArray* release() {
    mxArray* a = m_array;
    m_array = nullptr;
    return a;
  }

private:
  mxArray* m_array;
};

// Calls a MATLAB function with the trap on; the first output, or null when
// the call failed (its error object is dropped).
mxArray* callTrapped(const char* function, std::initializer_list<const mxArray*> arguments) {
  std::vector<mxArray*> in;
  for (const mxArray* a : arguments) in.push_back(const_cast<mxArray*>(a));
  mxArray* out[1] = {nullptr};
  mxArray* error = mexCallMATLABWithTrap(1, out, static_cast<int>(in.size()), in.data(), function);
  if (error) {
    mxDestroyArray(error);
    if (out[0]) mxDestroyArray(out[0]);
    return nullptr;
  }
  return out[0];
}

// get_param(block, name): the raw value, null when missing.
mxArray* rawParameter(const mxArray* block, const char* name) {
  if (!block || !name) return nullptr;
  Owned nameArray(mxCreateString(name));
  if (!nameArray.get()) return nullptr;
  return callTrapped("get_param", {block, nameArray.get()});
}

// How the block is named in a message: its path, or its handle.
std::string describe(const mxArray* block) {
  if (!block) return std::string();
  if (mxIsChar(block)) return textOf(block);
  if ((mxIsNumeric(block) || mxIsLogical(block)) && mxGetNumberOfElements(block) > 0) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", mxGetScalar(block));
    return buffer;
  }
  return std::string("(") + mxGetClassName(block) + ")";
}

[[noreturn]] void reportUnreadable(const mxArray* block, const char* name) {
  OSRLA_showErrorMessage("SFUNC_PARAMETER_UNREADABLE", {{"block", describe(block)}, {"parameter", name ? name : ""}});
}

// One parameter of one block: its raw value and, on request, its value with
// a text evaluated.
class Reading {
public:
  Reading(const mxArray* block, const char* name) : m_raw(rawParameter(block, name)) {}
  bool missing() const { return m_raw.get() == nullptr; }
  mxArray* raw() const { return m_raw.get(); }
  mxArray* releaseRaw() { return m_raw.release(); }
  // The raw value when it is not text, else the text's value; null when
  // missing or when the text does not evaluate.
  const mxArray* value() {
    if (!m_raw.get()) return nullptr;
    if (!mxIsChar(m_raw.get())) return m_raw.get();
    return evaluate(textOf(m_raw.get()));
  }

private:
  Owned m_raw;
};

bool isNumber(const mxArray* a) { return a && (mxIsNumeric(a) || mxIsLogical(a)); }

// The real part of the first element of a numeric or logical array.
bool firstNumber(const mxArray* a, double& value) {
  if (!isNumber(a) || mxGetNumberOfElements(a) == 0) return false;
  value = mxGetScalar(a);
  return true;
}

// A double truncated toward zero, when it is a number within int range.
bool toInt(double value, int& out) {
  if (std::isnan(value)) return false;
  const double t = std::trunc(value);
  if (t < static_cast<double>(std::numeric_limits<int>::min()) ||
      t > static_cast<double>(std::numeric_limits<int>::max()))
    return false;
  out = static_cast<int>(t);
  return true;
}

template <typename T>
double elementAt(const void* data, size_t i) {
  T v;
  std::memcpy(&v, static_cast<const char*>(data) + i * sizeof(T), sizeof(T));
  return static_cast<double>(v);
}

// Element i of a numeric or logical data block of the given class.
double elementOf(mxClassID id, const void* data, size_t i) {
  switch (id) {
  case mxDOUBLE_CLASS: return elementAt<double>(data, i);
  case mxSINGLE_CLASS: return elementAt<float>(data, i);
  case mxINT8_CLASS: return elementAt<int8_t>(data, i);
  case mxUINT8_CLASS: return elementAt<uint8_t>(data, i);
  case mxINT16_CLASS: return elementAt<int16_t>(data, i);
  case mxUINT16_CLASS: return elementAt<uint16_t>(data, i);
  case mxINT32_CLASS: return elementAt<int32_t>(data, i);
  case mxUINT32_CLASS: return elementAt<uint32_t>(data, i);
  case mxINT64_CLASS: return elementAt<int64_t>(data, i);
  case mxUINT64_CLASS: return elementAt<uint64_t>(data, i);
  case mxLOGICAL_CLASS: return elementAt<uint8_t>(data, i) != 0 ? 1.0 : 0.0;
  default: return 0.0;
  }
}

// Every element of a numeric or logical array as doubles, column-major: the
// real parts, and the imaginary parts of a complex array.
void numbersOf(const mxArray* a, std::vector<double>& real, std::vector<double>* imag) {
  const size_t n = mxGetNumberOfElements(a);
  const mxClassID id = mxGetClassID(a);
  real.resize(n);
  const void* re = mxGetData(a);
  for (size_t i = 0; i < n; ++i) real[i] = elementOf(id, re, i);
  if (imag) {
    imag->clear();
    const void* im = mxIsComplex(a) ? mxGetImagData(a) : nullptr;
    if (im) {
      imag->resize(n);
      for (size_t i = 0; i < n; ++i) (*imag)[i] = elementOf(id, im, i);
    }
  }
}

// The values as a new array of count doubles (null when empty).
double* newArray(const mxArray* a, int& count) {
  std::vector<double> values;
  numbersOf(a, values, nullptr);
  count = static_cast<int>(values.size());
  if (values.empty()) return nullptr;
  double* out = new double[values.size()];
  std::memcpy(out, values.data(), values.size() * sizeof(double));
  return out;
}

// A switch: "on" and "off" exactly; another text false, or evaluated when
// asked; a number true when not zero. False when unreadable.
bool switchOf(const mxArray* a, bool evaluateText, bool& out) {
  if (!a) return false;
  if (mxIsChar(a)) {
    const std::string text = textOf(a);
    if (text == "on") return out = true, true;
    if (text == "off" || !evaluateText) return out = false, true;
    double v;
    if (!firstNumber(evaluate(text), v)) return false;
    out = v != 0;
    return true;
  }
  double v;
  if (!firstNumber(a, v)) return false;
  out = v != 0;
  return true;
}

// A whole decimal integer with an optional sign, within int range.
bool parseWholeInteger(const std::string& text, int& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}

// A reader of one value: the default, or the keyed error when asked.
template <typename T>
T orDefault(bool ok, T value, T fallback, const mxArray* block, const char* name, bool report) {
  if (ok) return value;
  if (report) reportUnreadable(block, name);
  return fallback;
}

// Runs a block-value reader on a text array made from the path.
template <typename F>
auto byPath(const char* path, F reader) {
  Owned block(mxCreateString(path ? path : ""));
  return reader(block.get());
}

double readDouble(const mxArray* block, const char* name, bool report) {
  Reading r(block, name);
  double v = 0.0;
  const bool ok = firstNumber(r.value(), v);
  return orDefault(ok, v, 0.0, block, name, report);
}

int readInt(const mxArray* block, const char* name, bool report) {
  Reading r(block, name);
  double d = 0.0;
  int v = 0;
  const bool ok = firstNumber(r.value(), d) && toInt(d, v);
  return orDefault(ok, v, 0, block, name, report);
}

bool readSwitch(const mxArray* block, const char* name, bool evaluateText, bool report) {
  Reading r(block, name);
  bool v = false;
  const bool ok = switchOf(r.raw(), evaluateText, v);
  return orDefault(ok, v, false, block, name, report);
}

std::string readText(const mxArray* block, const char* name, bool report) {
  Reading r(block, name);
  const bool ok = r.raw() && mxIsChar(r.raw());
  return orDefault(ok, ok ? textOf(r.raw()) : std::string(), std::string(), block, name, report);
}

char* readTextInto(const mxArray* block, const char* name, char* buffer, int size, bool report) {
  Reading r(block, name);
  if (!r.raw() || !mxIsChar(r.raw()) || !buffer || size <= 0) {
    if (report) reportUnreadable(block, name);
    return nullptr;
  }
  const std::string text = textOf(r.raw());
  if (text.size() >= static_cast<size_t>(size)) {
    if (report) reportUnreadable(block, name);
    return nullptr;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

double* readArray(const mxArray* block, const char* name, int& count, std::vector<int>* dims, bool report) {
  count = 0;
  if (dims) dims->clear();
  Reading r(block, name);
  const mxArray* v = r.value();
  if (!isNumber(v)) {
    if (report) reportUnreadable(block, name);
    return nullptr;
  }
  if (dims) {
    const mwSize n = mxGetNumberOfDimensions(v);
    const mwSize* d = mxGetDimensions(v);
    for (mwSize i = 0; i < n; ++i) dims->push_back(static_cast<int>(d[i]));
  }
  return newArray(v, count);
}

mxArray* resolve(const mxArray* block, const char* name, bool report) {
  Reading r(block, name);
  if (r.missing()) {
    if (report) reportUnreadable(block, name);
    return nullptr;
  }
  if (!mxIsChar(r.raw())) return r.releaseRaw();
  const mxArray* v = r.value();
  if (!v) {
    if (report) reportUnreadable(block, name);
    return nullptr;
  }
  // A copy: the scratch variable changes with the next evaluation.
  return mxDuplicateArray(v);
}

} // namespace

bool mqx::sfunc::detail::numbersOf(const mxArray* array, std::vector<double>& values) {
  if (!isNumber(array)) return false;
  ::numbersOf(array, values, nullptr);
  return true;
}

// ------------------------------------------------------ readers by value

double getDoubleParam(const mxArray* block, const char* name, bool reportMissing) {
  return readDouble(block, name, reportMissing);
}

int getIntParam(const mxArray* block, const char* name, bool reportMissing) {
  return readInt(block, name, reportMissing);
}

int getIntParamNoEval(const mxArray* block, const char* name, bool reportMissing) {
  Reading r(block, name);
  int v = 0;
  bool ok = false;
  if (r.raw() && mxIsChar(r.raw())) {
    ok = parseWholeInteger(textOf(r.raw()), v);
  } else {
    double d = 0.0;
    ok = firstNumber(r.raw(), d) && toInt(d, v);
  }
  return orDefault(ok, v, 0, block, name, reportMissing);
}

bool getBoolParamNoEval(const mxArray* block, const char* name, bool reportMissing) {
  return readSwitch(block, name, false, reportMissing);
}

std::string getStringParam(const mxArray* block, const char* name, bool reportMissing) {
  return readText(block, name, reportMissing);
}

char* getStringParam(const mxArray* block, const char* name, char* buffer, int size, bool reportMissing) {
  return readTextInto(block, name, buffer, size, reportMissing);
}

double* getArrayParam(const mxArray* block, const char* name, int& count, bool reportMissing) {
  return readArray(block, name, count, nullptr, reportMissing);
}

mxArray* getParam(const mxArray* block, const char* name, bool reportMissing) {
  Reading r(block, name);
  if (r.missing() && reportMissing) reportUnreadable(block, name);
  return r.releaseRaw();
}

mxArray* resolveBeyondChar(const char* pathOrName, const char* name, bool reportMissing) {
  return byPath(pathOrName, [&](const mxArray* b) { return resolve(b, name, reportMissing); });
}

mxArray* resolveBeyondChar(const mxArray* block, const char* name, bool reportMissing) {
  return resolve(block, name, reportMissing);
}

double getDoubleParamFromBase(const mxArray* block, const char* name, bool reportMissing) {
  return readDouble(block, name, reportMissing);
}

// ------------------------------------------------------- readers by path

int getIntParamFromPath(const char* path, const char* name, bool reportMissing) {
  return byPath(path, [&](const mxArray* b) { return readInt(b, name, reportMissing); });
}

double getDoubleParamFromPath(const char* path, const char* name, bool reportMissing) {
  return byPath(path, [&](const mxArray* b) { return readDouble(b, name, reportMissing); });
}

bool getBoolParamFromPath(const char* path, const char* name, bool reportMissing) {
  return byPath(path, [&](const mxArray* b) { return readSwitch(b, name, true, reportMissing); });
}

std::string getStringParamFromPath(const char* path, const char* name, bool reportMissing) {
  return byPath(path, [&](const mxArray* b) { return readText(b, name, reportMissing); });
}

char* getStringParamFromPath(const char* path, const char* name, char* buffer, int size, bool reportMissing) {
  return byPath(path, [&](const mxArray* b) { return readTextInto(b, name, buffer, size, reportMissing); });
}

double* getArrayParamFromPath(const char* path, const char* name, int& count, bool reportMissing) {
  return byPath(path, [&](const mxArray* b) { return readArray(b, name, count, nullptr, reportMissing); });
}

double* getArrayAndDimsParamFromPath(const char* path, const char* name, int& count, std::vector<int>& dims,
                                     bool reportMissing) {
  return byPath(path, [&](const mxArray* b) { return readArray(b, name, count, &dims, reportMissing); });
}

mxArray* getParamFromPath(const char* path, const char* name, bool reportMissing) {
  return byPath(path, [&](const mxArray* b) { return getParam(b, name, reportMissing); });
}

double getScalarOptionParamFromPath(const char* path, const char* name, const char* option, double defaultValue,
                                    bool reportMissing) {
  return byPath(path, [&](const mxArray* b) {
    Reading r(b, name);
    const mxArray* v = r.value();
    if (!v || !mxIsStruct(v) || mxGetNumberOfElements(v) == 0) {
      if (reportMissing) reportUnreadable(b, name);
      return defaultValue;
    }
    const mxArray* field = option ? mxGetField(v, 0, option) : nullptr;
    if (field && mxIsNumeric(field) && !mxIsComplex(field) && mxGetNumberOfElements(field) == 1)
      return mxGetScalar(field);
    return defaultValue;
  });
}

// ------------------------------------------------------------ MatrixParam

void MatrixParam::clear() { *this = MatrixParam(); }

int MatrixParam::initializeFromArray(const mxArray* value) {
  clear();
  if (!value) return -1;
  if (mxGetNumberOfDimensions(value) > 2) return -2;
  const mwSize* dims = mxGetDimensions(value);
  const int rows = static_cast<int>(dims[0]);
  const int cols = static_cast<int>(dims[1]);

  MatrixParam read;
  read.m_rows = rows;
  read.m_cols = cols;
  read.m_numDims = rows <= 1 || cols <= 1 ? 1 : 2;
  if (std::strcmp(mxGetClassName(value), "embedded.fi") == 0) {
    // A fixed-point object: its values and stored integers through MATLAB.
    Owned values(callTrapped("double", {value}));
    Owned nameInt(mxCreateString("int"));
    Owned stored(callTrapped("get", {value, nameInt.get()}));
    Owned nameWord(mxCreateString("WordLength"));
    Owned word(callTrapped("get", {value, nameWord.get()}));
    Owned nameFraction(mxCreateString("FractionLength"));
    Owned fraction(callTrapped("get", {value, nameFraction.get()}));
    double w = 0, f = 0;
    if (!isNumber(values.get()) || !isNumber(stored.get()) || !firstNumber(word.get(), w) ||
        !firstNumber(fraction.get(), f) || !toInt(w, read.m_wordLength) || !toInt(f, read.m_fractionLength))
      return -3;
    numbersOf(values.get(), read.m_real, &read.m_imag);
    numbersOf(stored.get(), read.m_stored, nullptr);
    if (read.m_stored.size() != read.m_real.size()) return -3;
    // Signedness: the object's own property where MATLAB gives it, else the
    // class of its stored integers (a double above 32 bits: any negative).
    Owned nameSigned(mxCreateString("Signed"));
    Owned sign(callTrapped("get", {value, nameSigned.get()}));
    double s = 0;
    if (firstNumber(sign.get(), s)) {
      read.m_signed = s != 0;
    } else {
      switch (mxGetClassID(stored.get())) {
      case mxINT8_CLASS:
      case mxINT16_CLASS:
      case mxINT32_CLASS:
      case mxINT64_CLASS: read.m_signed = true; break;
      case mxDOUBLE_CLASS:
        for (double v : read.m_stored) read.m_signed = read.m_signed || v < 0;
        break;
      default: read.m_signed = false; break;
      }
    }
    read.m_fixedPoint = true;
  } else if (isNumber(value)) {
    numbersOf(value, read.m_real, &read.m_imag);
  } else {
    return -1;
  }
  *this = std::move(read);
  return 0;
}

int MatrixParam::initializeParamFromPath(const char* path, const char* name, bool reportMissing) {
  Owned value(resolveBeyondChar(path, name, reportMissing));
  if (!value.get()) {
    clear();
    return -1;
  }
  return initializeFromArray(value.get());
}

void MatrixParam::getFixedPoint(unsigned element, bool imag, int targetFractionBits, mpz_ptr result) const {
  ZARN_ASSERT(m_fixedPoint, "getFixedPoint: the parameter is not fixed point");
  ZARN_ASSERT(element < m_stored.size(), "getFixedPoint: no element of that index");
  ZARN_ASSERT(!imag, "getFixedPoint: the parameter has no imaginary part");
  mpz_set_d(result, m_stored[element]);
  const long shift = static_cast<long>(targetFractionBits) - m_fractionLength;
  if (shift >= 0)
    mpz_mul_2exp(result, result, static_cast<mp_bitcnt_t>(shift));
  else
    mpz_fdiv_q_2exp(result, result, static_cast<mp_bitcnt_t>(-shift));
}
