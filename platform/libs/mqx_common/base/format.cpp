// Plain number formats and raw-bit decoding.

#include "mqx_common/format.h"

#include "vorsk/generator_types.h"

namespace mqx {

// Describes number formats as plain values, converts them to and from vorsk type objects, and maps
// fixed-point raw bits to integers and back. The kind field selects which other fields count: w, f
// and s for FIXED, wE and wF for IEEE and FPLIB. The fixed-point helpers work on integers scaled
// by 2^f and never read f themselves.
Format Format::fixed(int width, int fraction, bool isSigned) {
  Format format;
  format.kind = FIXED;
  format.w = width;
  format.f = fraction;
  format.s = isSigned;
  return format;
}

Format Format::ieee(int exponentWidth, int fractionWidth) {
  Format format;
  format.kind = IEEE;
  format.wE = exponentWidth;
  format.wF = fractionWidth;
  return format;
}

Format Format::fplib(int exponentWidth, int fractionWidth) {
  Format format = ieee(exponentWidth, fractionWidth);
  format.kind = FPLIB;
  return format;
}

// FPLib is tested before FloatingPoint, so an object matching both casts becomes FPLIB. A null or
// unmatched type gives a default Format.
Format Format::of(const vorsk::Type* type) {
  if (!type) return Format();
  if (auto* fpl = dynamic_cast<const vorsk::FPLib*>(type))
    return fplib(static_cast<int>(fpl->exp()), static_cast<int>(fpl->frac()));
  if (auto* fp = dynamic_cast<const vorsk::FloatingPoint*>(type))
    return ieee(static_cast<int>(fp->exp()), static_cast<int>(fp->frac()));
  if (auto* fx = dynamic_cast<const vorsk::FixedPoint*>(type)) return fixed(fx->width(), fx->fraction(), fx->sign());
  return Format();
}

// FPLIB adds a two-bit code above the sign: for wE = 8, wF = 23, IEEE takes 32 bits and FPLIB 34.
int Format::width() const {
  switch (kind) {
  case FIXED: return w;
  case IEEE: return wE + wF + 1;
  case FPLIB: return wE + wF + 3;
  case NONE: break;
  }
  return 0;
}

// Allocates a new object on each call, which the caller must take over; NONE gives nullptr.
vorsk::Type* Format::newType() const {
  switch (kind) {
  case FIXED: return new vorsk::FixedPoint(w, f, s);
  case IEEE: return new vorsk::FloatingPoint(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
  case FPLIB: return new vorsk::FPLib(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
  case NONE: break;
  }
  return nullptr;
}

std::string Format::toString() const {
  switch (kind) {
  case FIXED: return "(" + std::to_string(w) + "," + std::to_string(f) + "," + (s ? "s" : "u") + ")";
  case IEEE: return "ieee(" + std::to_string(wE) + "," + std::to_string(wF) + ")";
  case FPLIB: return "fplib(" + std::to_string(wE) + "," + std::to_string(wF) + ")";
  case NONE: break;
  }
  return "none";
}

// Compares only the fields the kind uses, so leftover values in the others don't matter.
bool Format::operator==(const Format& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
  case FIXED: return w == other.w && f == other.f && s == other.s;
  case IEEE:
  case FPLIB: return wE == other.wE && wF == other.wF;
  case NONE: break;
  }
  return true;
}

// Bits above w are dropped first. With w = 4, raw 11 (1011b) decodes to 11 when unsigned and 11 -
// 16 = -5 when signed. A width of zero or less gives 0.
void decodeFixed(mpz_ptr out, mpz_srcptr raw, const Format& format) {
  const int w = format.w > 0 ? format.w : 0;
  mpz_fdiv_r_2exp(out, raw, static_cast<mp_bitcnt_t>(w));
  if (format.s && w > 0 && mpz_tstbit(out, static_cast<mp_bitcnt_t>(w - 1))) {
    mpz_t bound;
    mpz_init(bound);
    mpz_setbit(bound, static_cast<mp_bitcnt_t>(w));
    mpz_sub(out, out, bound);
    mpz_clear(bound);
  }
}

// The floor remainder yields two's complement for negative values: -5 in 4 bits becomes 11. Values
// that don't fit wrap, so 19 becomes 3.
void encodeFixed(mpz_ptr out, mpz_srcptr value, int width) {
  mpz_fdiv_r_2exp(out, value, static_cast<mp_bitcnt_t>(width > 0 ? width : 0));
}

// Signed with w = 4 gives -8; unsigned formats give 0.
void fixedMin(mpz_ptr out, const Format& format) {
  mpz_set_ui(out, 0);
  if (format.s && format.w > 0) {
    mpz_setbit(out, static_cast<mp_bitcnt_t>(format.w - 1));
    mpz_neg(out, out);
  }
}

void fixedMax(mpz_ptr out, const Format& format) {
  mpz_set_ui(out, 0);
  // The sign bit takes one position: w = 4 gives 7 signed and 15 unsigned. A signed width of 1
  // leaves no magnitude bits, so the maximum stays 0.
  const int bits = format.s ? format.w - 1 : format.w;
  if (bits > 0) {
    mpz_setbit(out, static_cast<mp_bitcnt_t>(bits));
    mpz_sub_ui(out, out, 1);
  }
}

} // namespace mqx
