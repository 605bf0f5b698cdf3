// Builders of slices, resizes, retypings and concatenations.

#include <algorithm>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

using namespace mqx;
using namespace mqx::detail;

namespace {

// Bits hi..lo of the single operand in the given format.
vorsk::Signal* slice(const char* builder, vorsk::Signal* s, int hi, int lo, const Format* type,
                     const std::string& name) {
  const Operands operands = resolve(builder, {s}, nullptr);
  requireKnown(builder, operands);
  const int width = operands.formats[0].width();
  // Allows hi = lo - 1, which is an empty slice of width 0, but nothing shorter. For an 8-bit
  // signal hi may reach 7, and lo = 8 is accepted only with hi = 7.
  builderCheck(lo >= 0 && hi < width && hi >= lo - 1, builder,
               "bits " + std::to_string(hi) + ".." + std::to_string(lo) + " of a signal of " + std::to_string(width) +
                   " bits");
  // The default format is an unsigned integer, so the bits lose the weight they had in the
  // operand.
  const Format format = type ? *type : Format::fixed(hi - lo + 1, 0, false);
  builderCheck(format.width() == hi - lo + 1, builder,
               "the type " + format.toString() + " is not " + std::to_string(hi - lo + 1) + " bits wide");
  PlacedNode node = makeNode(builder, operands, Opcode::Slice, {format}, name);
  // Only the low index is stored; the upper end follows from the width of the output format.
  node.setInts({lo});
  return result(node, 0, name, operands.base);
}

// Callers need the width or fraction before slice or resize has resolved the operand, so a null
// signal must not be dereferenced here.
Format operandFormat(vorsk::Signal* s) { return Format::of(s ? s->getType() : nullptr); }

vorsk::Signal* resize(const char* builder, vorsk::Signal* s, const Format& target, vorsk::Signal* enable,
                      const std::string& name) {
  const Operands operands = resolve(builder, {s}, enable);
  requireFixed(builder, operands);
  // Widths may come straight from a caller's argument, as in signExtend, so a negative one has to
  // be caught here.
  builderCheck(target.isFixed() && target.w >= 0, builder, "the target is not a fixed-point format");
  return single(builder, operands, Opcode::Resize, target, name);
}

} // namespace

vorsk::Signal* range(vorsk::Signal* s, int hi, int lo, vorsk::Type* type, const std::string& name) {
  if (type) {
    const Format format = typeFormat("range", type);
    return slice("range", s, hi, lo, &format, name);
  }
  return slice("range", s, hi, lo, nullptr, name);
}

vorsk::Signal* of(vorsk::Signal* s, int i, const std::string& name) { return slice("of", s, i, i, nullptr, name); }

vorsk::Signal* msb(vorsk::Signal* s, const std::string& name) {
  // A signed one-bit format makes a set bit read as -1. msbU and lsbU take the same bits but read
  // a set bit as 1.
  const Format bit = Format::fixed(1, 0, true);
  return slice("msb", s, operandFormat(s).width() - 1, operandFormat(s).width() - 1, &bit, name);
}

vorsk::Signal* lsb(vorsk::Signal* s, const std::string& name) {
  const Format bit = Format::fixed(1, 0, true);
  return slice("lsb", s, 0, 0, &bit, name);
}

vorsk::Signal* msbU(vorsk::Signal* s, const std::string& name) {
  return slice("msbU", s, operandFormat(s).width() - 1, operandFormat(s).width() - 1, nullptr, name);
}

vorsk::Signal* lsbU(vorsk::Signal* s, const std::string& name) { return slice("lsbU", s, 0, 0, nullptr, name); }

vorsk::Signal* topRange(vorsk::Signal* s, int n, vorsk::Type* type, const std::string& name) {
  // For width 8 and n = 3 the slice is bits 7 down to 5. With n = 0 it is empty, and an n above
  // the width makes lo negative, which slice rejects.
  const int width = operandFormat(s).width();
  if (type) {
    const Format format = typeFormat("topRange", type);
    return slice("topRange", s, width - 1, width - n, &format, name);
  }
  return slice("topRange", s, width - 1, width - n, nullptr, name);
}

vorsk::Signal* topRangeS(vorsk::Signal* s, int n, const std::string& name) {
  const Format f = operandFormat(s);
  // Dropping f.w - n low bits lowers the fraction by as many, so the kept bits hold their weights.
  // With 8 bits, fraction 6 and n = 3, the fraction becomes 6 - 5 = 1.
  const Format format = Format::fixed(n, f.f - (f.w - n), f.s);
  // A format of kind NONE passes here and is left to the operand checks in slice.
  builderCheck(f.isFixed() || f.kind == Format::NONE, "topRangeS", "the operand is not fixed point");
  return slice("topRangeS", s, f.w - 1, f.w - n, &format, name);
}

vorsk::Signal* bottomRangeS(vorsk::Signal* s, int n, const std::string& name) {
  const Format f = operandFormat(s);
  // Fraction and signedness stay, so the highest kept bit of a signed operand becomes the new
  // sign: 00001100 (12) cut to 4 bits is 1100, read as -4.
  const Format format = Format::fixed(n, f.f, f.s);
  builderCheck(f.isFixed() || f.kind == Format::NONE, "bottomRangeS", "the operand is not fixed point");
  return slice("bottomRangeS", s, n - 1, 0, &format, name);
}

// Uses resize rather than slice, so the type is not tied to a bit range and may have its own width
// and fraction. The unnamed flag has no effect.
vorsk::Signal* rangeS(vorsk::Signal* s, vorsk::Type* type, bool, const std::string& name) {
  return resize("rangeS", s, fixedTypeFormat("rangeS", type), nullptr, name);
}

vorsk::Signal* rangeSE(vorsk::Signal* s, vorsk::Type* type, vorsk::Signal* enable, const std::string& name, bool) {
  return resize("rangeSE", s, fixedTypeFormat("rangeSE", type), enable, name);
}

vorsk::Signal* rangeSE(vorsk::Signal* s, vorsk::Type* type, vorsk::Signal* enable, const std::string& name, bool flag,
                       bool) {
  return rangeSE(s, type, enable, name, flag);
}

vorsk::Signal* signExtend(vorsk::Signal* s, int width, const std::string& name) {
  const Format f = operandFormat(s);
  // Keeping the fraction places the added bits at the top. An unsigned operand stays unsigned.
  return resize("signExtend", s, Format::fixed(width, f.f, f.s), nullptr, name);
}

// p is the exponent of the lowest weight to keep, not a bit index. With 8 bits and fraction 6
// there are 2 integer bits, so p = -3 leaves 2 + 3 = 5 bits with fraction 3. The check on p
// guarantees at least one remaining bit.
vorsk::Signal* truncateToLSB(vorsk::Signal* s, int p, const std::string& name) {
  const Format f = operandFormat(s);
  builderCheck(!f.isFixed() || p < f.intBits(), "truncateToLSB",
               "the position " + std::to_string(p) + " is left of the most significant bit of " + f.toString());
  // A p below the operand's last place adds no bits: with fraction 6, p = -10 is raised to -6 and
  // the format is unchanged.
  const int position = std::max(-f.f, p);
  return resize("truncateToLSB", s, Format::fixed(f.intBits() - position, -position, f.s), nullptr, name);
}

vorsk::Signal* rev(vorsk::Signal* s, const std::string& name) {
  const Operands operands = resolve("rev", {s}, nullptr);
  requireKnown("rev", operands);
  return single("rev", operands, Opcode::Reverse, Format::fixed(operands.formats[0].width(), 0, false), name);
}

vorsk::Signal* addLeadingOne(vorsk::Signal* s, const std::string& name) {
  const Operands operands = resolve("addLeadingOne", {s}, nullptr);
  requireFixed("addLeadingOne", operands);
  const Format& f = operands.formats[0];
  // The fraction count is unchanged, so a pure fraction gets its new bit at weight 1: .1000 (0.5)
  // becomes 1.1000 (1.5). The result is unsigned whatever the operand was.
  return single("addLeadingOne", operands, Opcode::LeadingOne, Format::fixed(f.w + 1, f.f, false), name);
}

vorsk::Signal* ulp(vorsk::Signal* s, const std::string& name) {
  Operands operands = resolve("ulp", {s}, nullptr);
  requireFixed("ulp", operands);
  // Must be read before the operands are dropped below. An operand with fraction 5 gives the
  // constant 1 * 2^-5.
  const Format format = Format::fixed(1, operands.formats[0].f, false);
  // A constant: the operand gives only the weight of its last place.
  operands.dropOperands();
  PlacedNode node = makeNode("ulp", operands, Opcode::Const, {format}, name);
  std::vector<simulation::MPZ> values(1);
  mpz_set_ui(values[0], 1);
  node.setValues(std::move(values));
  return result(node, 0, name, operands.base);
}

vorsk::Signal* reinterpret(vorsk::Signal* s, vorsk::Type* type, const std::string& name) {
  return retype("reinterpret", s, typeFormat("reinterpret", type), name);
}

vorsk::Signal* CastSigned(vorsk::Signal* s, const std::string& name) {
  const Format f = operandFormat(s);
  builderCheck(f.isFixed(), "CastSigned", "the operand is not fixed point");
  // The bits stay and only their reading changes: 1111 as a 4-bit integer goes from 15 to -1.
  return retype("CastSigned", s, Format::fixed(f.w, f.f, true), name);
}

vorsk::Signal* CastUnsigned(vorsk::Signal* s, const std::string& name) {
  const Format f = operandFormat(s);
  builderCheck(f.isFixed(), "CastUnsigned", "the operand is not fixed point");
  return retype("CastUnsigned", s, Format::fixed(f.w, f.f, false), name);
}

vorsk::Signal* mul2si(vorsk::Signal* s, int k, const std::string& name) {
  const Format f = operandFormat(s);
  builderCheck(f.isFixed(), "mul2si", "the operand is not fixed point");
  // Multiplies by 2^k by moving the binary point, so no bit is shifted or lost. With fraction 6
  // and k = 2 the pattern 64 goes from 64/64 = 1 to 64/16 = 4. A negative k divides.
  return retype("mul2si", s, Format::fixed(f.w, f.f - k, f.s), name);
}

namespace {

// parts: most significant first.
vorsk::Signal* concatenate(const std::vector<vorsk::Signal*>& parts, const std::string& name, vorsk::Type* type) {
  const Operands operands = resolve("conc", parts, nullptr);
  requireKnown("conc", operands);
  int width = 0;
  for (const Format& f : operands.formats) width += f.width();
  Format format = Format::fixed(width, 0, false);
  if (type) {
    format = typeFormat("conc", type);
    builderCheck(format.width() == width, "conc",
                 "the type " + format.toString() + " is not " + std::to_string(width) + " bits wide");
  }
  return single("conc", operands, Opcode::Concat, format, name);
}

} // namespace

// The first argument lands at the top: a = 101 and b = 0011 give 1010011. A type only changes how
// the bits are read and must match the total width.
vorsk::Signal* conc(vorsk::Signal* a, vorsk::Signal* b, const std::string& name, vorsk::Type* type) {
  return concatenate({a, b}, name, type);
}

vorsk::Signal* conc(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, const std::string& name, vorsk::Type* type) {
  return concatenate({a, b, c}, name, type);
}

vorsk::Signal* conc(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* d, const std::string& name,
                    vorsk::Type* type) {
  return concatenate({a, b, c, d}, name, type);
}

// The order is opposite to the overloads above: a vector holding x and then y equals conc(y, x).
vorsk::Signal* conc(const std::vector<vorsk::Signal*>& parts, const std::string& name, vorsk::Type* type) {
  // Element 0 at the bottom: reverse into most-significant-first order.
  return concatenate(std::vector<vorsk::Signal*>(parts.rbegin(), parts.rend()), name, type);
}

// Returns the exponent of the top bit's weight, not its index: 8 bits with fraction 6 give 1, and
// lsbIdx gives -6. For a signed operand this is the sign bit.
int msbIdx(vorsk::Signal* s) {
  const Format f = operandFormat(s);
  builderCheck(f.isFixed(), "msbIdx", "the operand is not fixed point");
  return f.w - f.f - 1;
}

int lsbIdx(vorsk::Signal* s) {
  const Format f = operandFormat(s);
  builderCheck(f.isFixed(), "lsbIdx", "the operand is not fixed point");
  return -f.f;
}
