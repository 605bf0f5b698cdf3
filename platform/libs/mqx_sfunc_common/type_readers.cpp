// Type modes, type specifications and wide type names.

#include "mqx_sfunc_common/type_readers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "mqx_common/messages.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "util/zarn_assert.h"

using mqx::sfunc::detail::textOf;
using vorsk::NumTypeSpec;

namespace {

// The position in this array is the number getTypeMode returns for the text, so reordering or
// inserting an entry changes the mode callers receive. The comparison is exact, case and spaces
// included.
const char* const kModeNames[] = {"Specify via dialog",
                                  "Single",
                                  "Double",
                                  "Boolean",
                                  "Inherit via internal rule",
                                  "Inherit via internal rule with word growth",
                                  "Inherit via back propagation",
                                  "Variable precision floating point"};

// A decimal number without sign or leading zeros at the front of `text`,
// within int range: consumes it and answers true.
bool takeNumber(std::string_view& text, int& value) {
  size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  // A lone "0" passes but "08" does not. Ten digits are enough for 2147483647, and the cap keeps
  // the sum below well inside long long, so the int check comes after it. On every refusal `text`
  // and `value` stay as they were.
  if (n == 0 || (n > 1 && text[0] == '0') || n > 10) return false;
  long long v = 0;
  for (size_t i = 0; i < n; ++i) v = v * 10 + (text[i] - '0');
  if (v > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(v);
  text.remove_prefix(n);
  return true;
}

bool takePrefix(std::string_view& text, std::string_view prefix) {
  // substr clamps to the text's length, so a text shorter than the prefix just compares unequal.
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// "<W>", "<W>_En<F>" or "<W>_E<n>" after a "sfix" or "ufix" stem: the width
// and, when the name states one, the fraction (a stated zero fraction is not
// a name of this form: "_En0" and "_E0" are refused).
bool parseFixedTail(std::string_view tail, int& width, bool& statesFraction, int& fraction) {
  // `width` can already be written when a later check refuses the tail, so callers pass locals and
  // copy them only on success.
  if (!takeNumber(tail, width) || width < 1 || width > mqx::sfunc::kMaxWideWidth) return false;
  statesFraction = false;
  if (tail.empty()) return true;
  int n = 0;
  // "_En" must be tried before "_E": the shorter prefix also matches "_En4" and would leave "n4",
  // which takeNumber refuses.
  if (takePrefix(tail, "_En")) {
    if (!takeNumber(tail, n) || n == 0 || !tail.empty()) return false;
    fraction = n;
  } else if (takePrefix(tail, "_E")) {
    if (!takeNumber(tail, n) || n == 0 || !tail.empty()) return false;
    // "16_E3" gives width 16 and fraction -3, a step of 8 between neighbouring values.
    fraction = -n;
  } else {
    return false;
  }
  statesFraction = true;
  return true;
}

// The fraction specification: a numeric scalar truncated, 0 when absent or
// empty; false for anything else.
bool fractionOf(const mxArray* fraction, int& value) {
  value = 0;
  if (!fraction || mxIsEmpty(fraction)) return true;
  if (!(mxIsNumeric(fraction) || mxIsLogical(fraction)) || mxGetNumberOfElements(fraction) != 1 ||
      mxIsComplex(fraction))
    return false;
  const double t = std::trunc(mxGetScalar(fraction));
  // Written as a negated range so that NaN is refused too. The bound makes the cast well defined
  // and keeps `width - f` in parseTypeName far from int overflow.
  if (!(t >= -1e6 && t <= 1e6)) return false;
  value = static_cast<int>(t);
  return true;
}

[[noreturn]] void notUnderstood(const char* blockPath, const std::string& type) {
  OSRLA_showErrorMessage("TYPE_SPECIFICATION_NOT_UNDERSTOOD", {{"block", blockPath ? blockPath : ""}, {"type", type}});
}

} // namespace

namespace mqx::sfunc {

bool parseTypeName(const std::string& name, int fraction, NumTypeSpec& type, bool& builtinFloat) {
  builtinFloat = false;
  if (name == "boolean") {
    type = NumTypeSpec::fixed(false, 1, 0);
    return true;
  }
  static const struct {
    const char* name;
    bool isSigned;
    int width;
  } kIntegers[] = {{"int8", true, 8},   {"int16", true, 16},   {"int32", true, 32},
                   {"uint8", false, 8}, {"uint16", false, 16}, {"uint32", false, 32}};
  for (const auto& i : kIntegers)
    if (name == i.name) {
      type = NumTypeSpec::fixed(i.isSigned, i.width, 0);
      return true;
    }
  if (name == "single" || name == "double") {
    // sfloatIEEE takes the fraction bits first and the exponent bits second, the reverse of the
    // order in which lookupFloatPrecision hands them back below.
    type = name == "single" ? NumTypeSpec::sfloatIEEE(23, 8) : NumTypeSpec::sfloatIEEE(52, 11);
    builtinFloat = true;
    return true;
  }
  std::string_view text(name);
  const bool isSignedFix = text.substr(0, 4) == "sfix";
  if (isSignedFix || text.substr(0, 4) == "ufix") {
    int width = 0, stated = 0;
    bool statesFraction = false;
    // A name with this stem is settled here: a bad tail ends the search and never reaches the
    // float lookup.
    if (!parseFixedTail(text.substr(4), width, statesFraction, stated)) return false;
    const int f = statesFraction ? stated : fraction;
    // The first count is the integer bits, which may be negative or exceed the width. "sfix16"
    // with fraction 4 gives 12 and 4, "sfix16_En20" gives -4 and 20, "sfix16_E3" gives 19 and -3.
    type = NumTypeSpec::fixed(isSignedFix, width - f, f);
    return true;
  }
  bool wideSigned = false;
  int wideWidth = 0, wideFraction = 0;
  // The caller's `fraction` plays no part for wide names; "wsfix40" has fraction 0 whatever was
  // passed.
  if (getWideTypeInfo(name.c_str(), wideSigned, wideWidth, wideFraction)) {
    type = NumTypeSpec::fixed(wideSigned, wideWidth - wideFraction, wideFraction);
    return true;
  }
  int exponent = 0, fractionBits = 0;
  // The lookup runs before the pattern below, so a name it resolves takes its sizes from there
  // even if it also reads as "float<T>_m<F>".
  if (TPrimBlock::lookupFloatPrecision(name.c_str(), exponent, fractionBits)) {
    type = NumTypeSpec::sfloatIEEE(fractionBits, exponent);
    return true;
  }
  // "float<T>_m<F>": T bits, F of them fraction, at least one exponent bit.
  if (takePrefix(text, "float")) {
    int total = 0, f = 0;
    // One bit of the total is the sign: "float32_m23" leaves 32 - 23 - 1 = 8 exponent bits.
    if (takeNumber(text, total) && takePrefix(text, "_m") && takeNumber(text, f) && text.empty() && f >= 1 &&
        total - f - 1 >= 1) {
      type = NumTypeSpec::sfloatIEEE(f, total - f - 1);
      return true;
    }
  }
  return false;
}

} // namespace mqx::sfunc

int getTypeMode(const mxArray* mode) {
  if (!mode) return -1;
  if (mxIsChar(mode)) {
    const std::string text = textOf(mode);
    for (int i = 0; i < static_cast<int>(std::size(kModeNames)); ++i)
      if (text == kModeNames[i]) return i;
    return -1;
  }
  if (!(mxIsNumeric(mode) || mxIsLogical(mode)) || mxGetNumberOfElements(mode) != 1) return -1;
  const double t = std::trunc(mxGetScalar(mode));
  // NaN and infinities fail this test, as do values the cast could not hold. Numbers outside the
  // named modes pass, so 12.7 returns 12.
  if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max())) return -1;
  return static_cast<int>(t);
}

NumTypeSpec getTypeInfo(const mxArray* width, const mxArray* fraction, const char* blockPath, bool& builtinFloat) {
  builtinFloat = false;
  if (!width) notUnderstood(blockPath, "(none)");
  if (!mxIsChar(width)) notUnderstood(blockPath, mxGetClassName(width));
  const std::string name = textOf(width);
  int f = 0;
  // The fraction is checked before the name is parsed, so an unusable one raises the error even
  // for names that ignore it, such as "double".
  if (!fractionOf(fraction, f)) notUnderstood(blockPath, name);
  NumTypeSpec type;
  if (!mqx::sfunc::parseTypeName(name, f, type, builtinFloat)) notUnderstood(blockPath, name);
  return type;
}

NumTypeSpec getTypeInfo(const mxArray* type, const char* blockPath, bool& builtinFloat) {
  return getTypeInfo(type, nullptr, blockPath, builtinFloat);
}

bool getWideTypeInfo(const char* name, bool& isSigned, int& width, int& fraction) {
  if (!name) return false;
  std::string_view text(name);
  bool s;
  if (takePrefix(text, "wsfix"))
    s = true;
  else if (takePrefix(text, "wufix"))
    s = false;
  else
    return false;
  int w = 0, f = 0;
  bool statesFraction = false;
  // Parsing into locals keeps the outputs untouched on failure.
  if (!parseFixedTail(text, w, statesFraction, f)) return false;
  isSigned = s;
  width = w;
  fraction = statesFraction ? f : 0;
  return true;
}

std::string setWideTypeName(bool isSigned, int width, int fraction) {
  ZARN_ASSERT(width >= 1 && width <= mqx::sfunc::kMaxWideWidth, "setWideTypeName: width outside 1 to 2080");
  std::string name = (isSigned ? "wsfix" : "wufix") + std::to_string(width);
  // A zero fraction gets no suffix because parseFixedTail refuses "_En0" and "_E0". Format (true,
  // 40, -3) becomes "wsfix40_E3", which getWideTypeInfo reads back to the same values. Widening
  // before the negation avoids overflow for the smallest int.
  if (fraction > 0)
    name += "_En" + std::to_string(fraction);
  else if (fraction < 0)
    name += "_E" + std::to_string(-static_cast<long long>(fraction));
  return name;
}
