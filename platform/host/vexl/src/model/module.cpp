/*
 * Turns a frame's declared parameters into checked settings and does the multi-word arithmetic of
 * the module sources. A Params reader looks the parameter up, parses it and, for a value it cannot
 * take, calls reject, which only records the problem and returns, so configuration carries on with
 * a substitute. The arithmetic passes word arrays to numl_int and masks what could spill over,
 * keeping the bits above a value's width zero; Equal and GrayCode rely on that because they do not
 * mask.
 */
#include "module.h"

#include "vexl/param_text.h"
#include "vexl/words.h"

namespace vexl_model {

namespace {
// Reads an integer parameter's number, or a text's decimal number.
bool Number(const vexl::Parameter& p, int& out) {
  if (!p.isText) {
    out = p.number;
    return true;
  }
  int32_t v = 0;
  if (!vast_xml::ParseInt32(p.text, v)) return false;
  out = v;
  return true;
}
} // namespace

int Params::integer(const char* name, int fallback) {
  const vexl::Parameter* p = frame_.parameter(name);
  if (!p) return fallback;
  int v = fallback;
  if (!Number(*p, v)) {
    reject(name);
    return fallback;
  }
  return v;
}

int Params::integerIn(const char* name, int fallback, int low, int high) {
  const int v = integer(name, fallback);
  if (v < low || v > high) {
    // A fallback outside the range is returned without a report when the parameter was never
    // declared.
    if (frame_.parameter(name)) reject(name);
    return fallback;
  }
  return v;
}

std::string Params::text(const char* name, const char* fallback) {
  const vexl::Parameter* p = frame_.parameter(name);
  return p ? p->asText() : std::string(fallback);
}

int Params::choice(const char* name, const char* fallback, std::initializer_list<const char*> words) {
  const std::vector<const char*> list(words);
  const int k = vast_xml::MatchWord(text(name, fallback), list.data(), int(list.size()));
  if (k >= 0) return k;
  reject(name);
  // The fallback has to be one of the words, or the caller gets a negative index.
  return vast_xml::MatchWord(fallback, list.data(), int(list.size()));
}

int Params::numbered(const char* name, const char* fallback, const char* none, const char* prefix, int count) {
  const std::string t = text(name, fallback);
  if (vast_xml::EqualsWord(t, none)) return -1;
  const int k = vast_xml::NumberedWord(t, prefix, count);
  if (k >= 0) return k;
  reject(name);
  return -1;
}

Value Params::number(const char* name, const char* fallback, int width, const Value& unused) {
  const std::string t = text(name, fallback);
  if (vast_xml::IsUnused(t)) return unused.fit(width);
  std::vector<uint32_t> words;
  if (vast_xml::ParseDecimal(t, words)) {
    Value v(width);
    bool fits = true;
    // Words beyond the width's last word may only be zero, such as leading ones.
    for (size_t i = 0; i < words.size(); ++i) {
      if (i < v.words.size())
        v.words[i] = words[i];
      else if (words[i])
        fits = false;
    }
    // The top word is checked last: for width 4, "15" is taken, while "16" has a bit above the
    // mask and is rejected.
    if (fits && (v.words.back() & ~vexl::TopMask(width)) == 0) return v;
  }
  reject(name);
  return unused.fit(width);
}

void Params::reject(const char* name) {
  const vexl::Parameter* p = frame_.parameter(name);
  frame_.unsupported(name, p ? p->asText() : std::string());
}

void Params::require(const char* name, const char* fallback, const char* only) {
  if (!vast_xml::EqualsWord(text(name, fallback), only)) reject(name);
}

Value Extend(const Value& v, int width, bool isSigned) {
  Value r(width);
  r.undefined = v.undefined;
  // The 4-bit 1010 extended to 8 bits becomes 11111010 when signed and 00001010 when unsigned.
  numl_int::Extend(r.words.data(), r.numWords(), v.words.data(), v.width, isSigned);
  r.mask();
  return r;
}

namespace {
// a op b over the words of a's width, undefined when an operand is.
template <class Op>
Value Combine(const Value& a, const Value& b, Op op) {
  Value r(a.width);
  r.undefined = a.undefined || b.undefined;
  // The word count comes from a, so b needs at least as many words.
  op(r.words.data(), a.words.data(), b.words.data(), r.numWords());
  r.mask();
  return r;
}
} // namespace

Value AddMod(const Value& a, const Value& b) {
  return Combine(a, b, [](uint32_t* r, const uint32_t* x, const uint32_t* y, int n) { numl_int::Add(r, x, y, n, 0); });
}

Value SubMod(const Value& a, const Value& b) {
  return Combine(a, b, [](uint32_t* r, const uint32_t* x, const uint32_t* y, int n) { numl_int::Sub(r, x, y, n, 0); });
}

Value MulMod(const Value& a, const Value& b) { return Combine(a, b, numl_int::MulLow); }

Value ShiftUp(const Value& v, int bits) {
  Value r = v;
  numl_int::ShiftLeft(r.words.data(), r.numWords(), bits);
  r.mask();
  return r;
}

bool Equal(const Value& a, const Value& b) {
  // Two undefined values do not compare equal either.
  return !a.undefined && !b.undefined && numl_int::Compare(a.words.data(), b.words.data(), a.numWords()) == 0;
}

Value Inc(const Value& v) {
  Value r = v;
  // For width 4, 15 becomes 16 here and the mask brings it to 0.
  numl_int::Increment(r.words.data(), r.numWords());
  r.mask();
  return r;
}

Value Dec(const Value& v) {
  Value r = v;
  numl_int::Decrement(r.words.data(), r.numWords());
  r.mask();
  return r;
}

Value GrayCode(const Value& v) {
  Value shifted = v;
  numl_int::ShiftRight(shifted.words.data(), shifted.numWords(), 1);
  Value r = v;
  // 6 (110) combined with 3 (011) gives 5 (101). Shifting down sets no bit above the width, so no
  // mask follows.
  for (size_t i = 0; i < r.words.size(); ++i) r.words[i] ^= shifted.words[i];
  return r;
}

} // namespace vexl_model
