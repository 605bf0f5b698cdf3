#pragma once
// Readers of the dialog, mask and block parameters of a block, through
// MATLAB's get_param (trapped, so a reader never ends the callback that
// calls it).
//
// A block is given by the value that names it (its full path as text, or a
// handle array) or, for the path readers, by its path. A parameter that
// get_param cannot give (no such block or parameter, no MATLAB host) is
// missing. The readers marked "evaluated" evaluate a text value as a MATLAB
// expression in the base workspace; a text that does not evaluate is
// unreadable. Numbers are the real part of the first element of a numeric or
// logical array; the integer readers truncate toward zero, and a NaN or a
// value outside the 32-bit range is unreadable. Switches: the text "on" is
// true and "off" false exactly; the evaluated readers evaluate any other
// text, the NoEval readers take it as false; a number is true when not zero.
//
// The last argument, reportMissing: false gives the reader's default for a
// missing or unreadable parameter (0, 0.0, false, the empty text, null, a
// count of 0); true raises the keyed error SFUNC_PARAMETER_UNREADABLE naming
// the block and the parameter instead.
//
// Arrays of numbers are new arrays (new double[]) that the caller owns and
// frees with delete[]. mxArray results are the host's: valid until the
// current MEX call or callback ends (a caller outside any call destroys
// them).

#include <gmp.h>

#include <string>
#include <vector>

#include "matrix.h"

// Readers by block value.
double getDoubleParam(const mxArray* block, const char* name, bool reportMissing); // evaluated
int getIntParam(const mxArray* block, const char* name, bool reportMissing);       // evaluated
// A text read as one whole decimal integer (optional sign), or a number
// truncated.
int getIntParamNoEval(const mxArray* block, const char* name, bool reportMissing);
bool getBoolParamNoEval(const mxArray* block, const char* name, bool reportMissing);
std::string getStringParam(const mxArray* block, const char* name, bool reportMissing);
// Copies the whole text and answers the buffer; null when the text is missing
// or does not fit (size <= length): never a cut text.
char* getStringParam(const mxArray* block, const char* name, char* buffer, int size, bool reportMissing);
// Every element, column-major, as a new array; null and count 0 when missing
// or empty.
double* getArrayParam(const mxArray* block, const char* name, int& count, bool reportMissing); // evaluated
// The raw value.
mxArray* getParam(const mxArray* block, const char* name, bool reportMissing);
// The raw value when it is not text, else the evaluated value.
mxArray* resolveBeyondChar(const char* pathOrName, const char* name, bool reportMissing = false);
mxArray* resolveBeyondChar(const mxArray* block, const char* name, bool reportMissing = false);
// As getDoubleParam (blocks have no mask workspaces of their own here).
double getDoubleParamFromBase(const mxArray* block, const char* name, bool reportMissing);

// Readers by block path.
int getIntParamFromPath(const char* path, const char* name, bool reportMissing);       // evaluated
double getDoubleParamFromPath(const char* path, const char* name, bool reportMissing); // evaluated
bool getBoolParamFromPath(const char* path, const char* name, bool reportMissing);     // evaluated
std::string getStringParamFromPath(const char* path, const char* name, bool reportMissing);
char* getStringParamFromPath(const char* path, const char* name, char* buffer, int size, bool reportMissing);
double* getArrayParamFromPath(const char* path, const char* name, int& count, bool reportMissing); // evaluated
// The same with the dimensions as MATLAB gives them (at least two).
double* getArrayAndDimsParamFromPath(const char* path, const char* name, int& count, std::vector<int>& dims,
                                     bool reportMissing); // evaluated
mxArray* getParamFromPath(const char* path, const char* name, bool reportMissing);
// The evaluated parameter must be a structure: the first element of its
// field `option` when that is a real numeric scalar, else the default.
double getScalarOptionParamFromPath(const char* path, const char* name, const char* option, double defaultValue,
                                    bool reportMissing);

// A numeric parameter of one or two dimensions, kept as doubles in MATLAB's
// column-major order (element r + j * rows is row r, column j), or a
// fixed-point object read through MATLAB's "double" and "get".
class MatrixParam {
public:
  MatrixParam() = default;
  MatrixParam(const MatrixParam&) = default;
  MatrixParam& operator=(const MatrixParam&) = default;

  // 0, or negative when the value cannot be read: -1 not numeric (text,
  // cell, structure, missing), -2 more than two dimensions, -3 a MATLAB call
  // failed. A failed read leaves the parameter empty.
  int initializeFromArray(const mxArray* value);
  // Reads the parameter with resolveBeyondChar; a missing one gives -1.
  int initializeParamFromPath(const char* path, const char* name, bool reportMissing = false);

  int getNumElements() const { return static_cast<int>(m_real.size()); }
  // 1 for a scalar or a vector, 2 otherwise.
  int getNumDims() const { return m_numDims; }
  int getRows() const { return m_rows; }
  int getCols() const { return m_cols; }
  // Null when absent (no elements; no imaginary part of a real parameter).
  const double* getRealData() const { return m_real.empty() ? nullptr : m_real.data(); }
  const double* getImagData() const { return m_imag.empty() ? nullptr : m_imag.data(); }

  bool isFixedPoint() const { return m_fixedPoint; }
  int getWordLength() const { return m_wordLength; }
  int getFractionLength() const { return m_fractionLength; }
  bool isSigned() const { return m_signed; }
  // The stored integer of an element moved to targetFractionBits: exact when
  // the target is at least the fraction length, floor division by the power
  // of two otherwise. An element beyond the count, an imaginary part of a
  // real parameter or a parameter that is not fixed point is an internal
  // restriction.
  void getFixedPoint(unsigned element, bool imag, int targetFractionBits, mpz_ptr result) const;

private:
  void clear();

  std::vector<double> m_real, m_imag;
  int m_numDims = 1;
  int m_rows = 0;
  int m_cols = 0;
  bool m_fixedPoint = false;
  int m_wordLength = 0;
  int m_fractionLength = 0;
  bool m_signed = false;
  // The stored integers of a fixed-point parameter (exact: at most 53 bits
  // each), real part only.
  std::vector<double> m_stored;
};

namespace mqx::sfunc::detail {
// The name of the base-workspace variable that evaluations assign.
inline constexpr const char* kScratchVariable = "mqx_sfunc_value__";
// A text evaluated as a MATLAB expression in the base workspace: the
// scratch variable's value (the workspace's own array, valid until the next
// evaluation), or null when the text does not evaluate.
const mxArray* evaluateText(const std::string& text);
// The whole text of a char array (empty for anything else).
std::string textOf(const mxArray* array);
// Every element of a numeric or logical array as doubles, column-major (the
// real parts); false, with nothing read, for any other array.
bool numbersOf(const mxArray* array, std::vector<double>& values);
} // namespace mqx::sfunc::detail
