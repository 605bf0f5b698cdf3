// Functions every host answers by itself, and the stand-in fixed-point
// objects with their `double` and `get`.

#include "internal.h"
#include "matlab/fi_object.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace matlab::detail;
using matlab::ArrayPtr;
using matlab::MexError;

namespace {

const char* const kFiClass = "embedded.fi";

std::string fmtFormat(bool isSigned, int word, int fraction) {
  return std::string("(") + (isSigned ? "signed" : "unsigned") + ", " + std::to_string(word) + ", " +
         std::to_string(fraction) + ")";
}

std::string numberText(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// The smallest built-in integer class of a word length and signedness;
// mxDOUBLE_CLASS above 32 bits.
mxClassID storedClass(bool isSigned, int word) {
  if (word <= 8) return isSigned ? mxINT8_CLASS : mxUINT8_CLASS;
  if (word <= 16) return isSigned ? mxINT16_CLASS : mxUINT16_CLASS;
  if (word <= 32) return isSigned ? mxINT32_CLASS : mxUINT32_CLASS;
  return mxDOUBLE_CLASS;
}

template <typename T>
void writeAs(void* data, size_t index, double v) {
  T t = static_cast<T>(v);
  std::memcpy(static_cast<char*>(data) + index * sizeof(T), &t, sizeof t);
}

mxArray* storedIntegers(const FiPayload& fi, const std::vector<mwSize>& dims) {
  mxClassID cls = storedClass(fi.isSigned, fi.wordLength);
  mxArray* out = mxCreateNumericArray(dims.size(), dims.data(), cls, mxREAL);
  for (size_t i = 0; i < fi.values.size(); ++i) {
    double stored = std::ldexp(fi.values[i], fi.fractionLength);
    switch (cls) {
    case mxINT8_CLASS: writeAs<int8_t>(out->re, i, stored); break;
    case mxUINT8_CLASS: writeAs<uint8_t>(out->re, i, stored); break;
    case mxINT16_CLASS: writeAs<int16_t>(out->re, i, stored); break;
    case mxUINT16_CLASS: writeAs<uint16_t>(out->re, i, stored); break;
    case mxINT32_CLASS: writeAs<int32_t>(out->re, i, stored); break;
    case mxUINT32_CLASS: writeAs<uint32_t>(out->re, i, stored); break;
    default: writeAs<double>(out->re, i, stored); break;
    }
  }
  return out;
}

// A real double array of the values of a numeric, logical or char array.
mxArray* toDouble(const mxArray* a) {
  if (const FiPayload* fi = fiPayload(a)) {
    mxArray* out = mxCreateNumericArray(a->dims.size(), a->dims.data(), mxDOUBLE_CLASS, mxREAL);
    for (size_t i = 0; i < fi->values.size(); ++i) static_cast<double*>(out->re)[i] = fi->values[i];
    return out;
  }
  mxClassID id = mxGetClassID(a);
  if (id == mxCELL_CLASS || id == mxSTRUCT_CLASS || id == mxOBJECT_CLASS || id == mxUNKNOWN_CLASS ||
      id == mxFUNCTION_CLASS || id == mxVOID_CLASS)
    throw MexError(std::string("double: cannot convert an array of class ") + mxGetClassName(a) + " to double",
                   "MATLAB:invalidConversion");
  mxArray* out = mxCreateNumericArray(a->dims.size(), a->dims.data(), mxDOUBLE_CLASS, a->complex ? mxCOMPLEX : mxREAL);
  size_t n = mxGetNumberOfElements(a);
  auto* re = static_cast<double*>(out->re);
  auto* im = static_cast<double*>(out->im);
  for (size_t i = 0; i < n; ++i) {
    re[i] = elementAsDouble(a, a->re, i);
    if (im) im[i] = elementAsDouble(a, a->im, i);
  }
  return out;
}

void needArguments(const char* name, int nrhs, int least, int most) {
  if (nrhs < least || nrhs > most)
    throw MexError(std::string(name) + ": wrong number of arguments", "MATLAB:narginchk");
}

} // namespace

namespace matlab::detail {

const FiPayload* fiPayload(const mxArray* array) {
  if (!array || array->classId != mxOBJECT_CLASS || array->className != kFiClass) return nullptr;
  return static_cast<const FiPayload*>(array->payload.get());
}

void addBuiltins(Host& host) {
  host.addFunction("disp", [&host](int, mxArray**, int nrhs, const mxArray** prhs) {
    needArguments("disp", nrhs, 1, 1);
    if (mxIsEmpty(prhs[0])) return;
    std::string text = mxIsChar(prhs[0]) && mxGetM(prhs[0]) == 1 ? textOf(prhs[0]) : formatValue(prhs[0]);
    host.print(text + "\n");
  });
  host.addFunction("lasterr", [&host](int, mxArray** plhs, int nrhs, const mxArray** prhs) {
    needArguments("lasterr", nrhs, 0, 1);
    std::string previous = host.lastError();
    if (nrhs == 1) {
      if (!mxIsChar(prhs[0]) && !mxIsEmpty(prhs[0])) throw MexError("lasterr: the message must be text");
      host.setLastError(textOf(prhs[0]));
    }
    plhs[0] = mxCreateString(previous.c_str());
  });
  // Dialogs and highlighting: recorded by the call record, nothing shown.
  for (const char* name : {"errordlg", "warndlg", "hilite_system"}) {
    host.addFunction(name, [](int, mxArray**, int, const mxArray**) {});
  }
  host.addFunction("double", [](int, mxArray** plhs, int nrhs, const mxArray** prhs) {
    needArguments("double", nrhs, 1, 1);
    plhs[0] = toDouble(prhs[0]);
  });
  host.addFunction("get", [](int, mxArray** plhs, int nrhs, const mxArray** prhs) {
    needArguments("get", nrhs, 2, 2);
    const FiPayload* fi = fiPayload(prhs[0]);
    if (!fi) throw MexError(std::string("get: not defined for an array of class ") + mxGetClassName(prhs[0]));
    if (!mxIsChar(prhs[1])) throw MexError("get: the property name must be text");
    std::string property = textOf(prhs[1]);
    if (property == "int") {
      plhs[0] = storedIntegers(*fi, prhs[0]->dims);
    } else if (property == "WordLength") {
      plhs[0] = mxCreateDoubleScalar(fi->wordLength);
    } else if (property == "FractionLength") {
      plhs[0] = mxCreateDoubleScalar(fi->fractionLength);
    } else {
      throw MexError("get: embedded.fi has no property '" + property + "'");
    }
  });
}

} // namespace matlab::detail

namespace matlab::testing {

ArrayPtr fiObject(const std::vector<double>& values, bool isSigned, int wordLength, int fractionLength) {
  if (wordLength < 1 || wordLength > 128)
    throw MexError("fi: word length " + std::to_string(wordLength) + " is not in 1 to 128");
  if (fractionLength < -1024 || fractionLength > 1024)
    throw MexError("fi: fraction length " + std::to_string(fractionLength) + " is out of range");
  // Stored integers lie in [low, high]; both bounds are powers of two (or
  // their negation), exact in double.
  double high = std::ldexp(1.0, isSigned ? wordLength - 1 : wordLength);
  double low = isSigned ? -high : 0.0;
  for (double v : values) {
    double stored = std::ldexp(v, fractionLength);
    if (!std::isfinite(v) || stored != std::trunc(stored) || stored < low || stored >= high ||
        std::ldexp(stored, -fractionLength) != v)
      throw MexError("fi: the value " + numberText(v) + " is not exact in the format " +
                     fmtFormat(isSigned, wordLength, fractionLength));
  }
  auto payload = std::make_shared<FiPayload>();
  payload->values = values;
  payload->isSigned = isSigned;
  payload->wordLength = wordLength;
  payload->fractionLength = fractionLength;
  return ArrayPtr(newObject(kFiClass, {1, values.size()}, std::move(payload)));
}

void addFiFunction(Host& host) {
  host.addFunction("fi", [](int, mxArray** plhs, int nrhs, const mxArray** prhs) {
    needArguments("fi", nrhs, 4, 4);
    for (int i = 0; i < 4; ++i) {
      if (!mxIsNumeric(prhs[i]) && !mxIsLogical(prhs[i]))
        throw MexError("fi: argument " + std::to_string(i + 1) + " must be numeric");
      if (i > 0 && mxGetNumberOfElements(prhs[i]) != 1)
        throw MexError("fi: argument " + std::to_string(i + 1) + " must be a scalar");
    }
    if (mxIsComplex(prhs[0])) throw MexError("fi: complex values are not supported");
    std::vector<double> values;
    size_t n = mxGetNumberOfElements(prhs[0]);
    ArrayPtr asDouble(toDouble(prhs[0]));
    for (size_t i = 0; i < n; ++i) values.push_back(mxGetPr(asDouble.get())[i]);
    double word = mxGetScalar(prhs[2]);
    double fraction = mxGetScalar(prhs[3]);
    if (word != std::trunc(word) || fraction != std::trunc(fraction) || std::fabs(word) > 1e6 ||
        std::fabs(fraction) > 1e6)
      throw MexError("fi: the word and fraction lengths must be integers");
    ArrayPtr object = fiObject(values, mxGetScalar(prhs[1]) != 0, static_cast<int>(word), static_cast<int>(fraction));
    // Keep the value's shape.
    object.get()->dims = prhs[0]->dims;
    plhs[0] = object.release();
  });
}

} // namespace matlab::testing
