#pragma once
// Type modes and type specifications of dialog parameters, and the names of
// the wide fixed-point types that S-functions register with the host.
//
// Type names understood:
//   "boolean" (one-bit unsigned); "int8", "int16", "int32", "uint8",
//   "uint16", "uint32"; "sfix<W>", "ufix<W>" (the fraction specification
//   gives the fraction), "sfix<W>_En<F>", "ufix<W>_En<F>", "sfix<W>_E<n>",
//   "ufix<W>_E<n>" (fraction -n); the wide names below;
//   "single" and "double" (IEEE, built-in); a float precision name that the
//   installed lookup (TPrimBlock::setFloatPrecisionLookupFunction) resolves,
//   or "float<T>_m<F>" (an IEEE-style float of T bits, F of them fraction).
// Numbers are decimal without sign or leading zeros; widths 1 to 2080.
//
// Wide names: "wsfix<W>_En<F>" (fraction F > 0), "wsfix<W>" (fraction 0),
// "wsfix<W>_E<n>" (fraction -n, n > 0), and "wufix..." unsigned, for widths
// 1 to 2080. No other text is a wide name, and no wide name matches a
// pattern of the legacy type-name parser (their first letter is 'w').

#include <string>

#include "matrix.h"
#include "vorsk/types.h"

// The type mode: a numeric scalar truncated toward zero; a text its position
// in the mode names (0 "Specify via dialog", 1 "Single", 2 "Double",
// 3 "Boolean", 4 "Inherit via internal rule", 5 "Inherit via internal rule
// with word growth", 6 "Inherit via back propagation", 7 "Variable precision
// floating point"); anything else -1.
int getTypeMode(const mxArray* mode);

// The type of a specification (a text, a type name) and the fraction
// specification (a numeric scalar; 0 when absent or empty) for the names
// that state no fraction. builtinFloat is true for "single" and "double"
// only. Anything else raises the keyed error TYPE_SPECIFICATION_NOT_UNDERSTOOD
// naming the block and the type (the text, or the value's class name).
vorsk::NumTypeSpec getTypeInfo(const mxArray* width, const mxArray* fraction, const char* blockPath,
                               bool& builtinFloat);
// The same with a fraction specification of 0.
vorsk::NumTypeSpec getTypeInfo(const mxArray* type, const char* blockPath, bool& builtinFloat);

// Recognises a wide name; false (outputs untouched) for any other text.
bool getWideTypeInfo(const char* name, bool& isSigned, int& width, int& fraction);
// The wide name of a format; a width outside 1 to 2080 is an internal
// restriction.
std::string setWideTypeName(bool isSigned, int width, int fraction);

namespace mqx::sfunc {

// The widest wide type.
inline constexpr int kMaxWideWidth = 2080;

// The type of a type name as getTypeInfo understands it, the names that
// state no fraction taking `fraction`; false for a name it does not know.
bool parseTypeName(const std::string& name, int fraction, vorsk::NumTypeSpec& type, bool& builtinFloat);

} // namespace mqx::sfunc
