// The evaluator of small primitive fixed-point networks (see primnet_eval.h).

#include "primnet_eval.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace primnet_eval {

namespace {

// The evaluator finds a wire's value by walking backwards through the network.
// NetworkEvaluator::value looks among the inputs, then among the results already computed, and
// only then calls compute, which picks a rule by the type of the driving block and asks value for
// that block's ports in turn. The network must therefore be free of loops, and its inputs must be
// set before the first query. An operand without a value makes the result invalid in most rules,
// while an unknown block also fails the test. referenceCast stands apart from the network and
// supplies expected results, sharing only the rounding and wrapping helpers.
constexpr int kMaxFrac = 40;

// Rounds towards minus infinity, unlike a division: -5 shifted by 1 gives -3, where -5 / 2 gives
// -2.
std::int64_t floorShift(std::int64_t raw, int n) { return raw >> n; }

bool isType(const vorsk::Block& block, const vorsk::StaticString& type) {
  vorsk::Context* ctx = block.getContext();
  // Compares the identity of the two values, not their text, which is why the key is fetched from
  // the block's own context.
  return block.getParam(vorsk::A_BLOCK_TYPE.get(ctx)).get_ptr() ==
         static_cast<const vorsk::Value*>(type.get(ctx).get_ptr());
}

vorsk::PureValueRef keyOf(const vorsk::Block& block, const vorsk::StaticString& key) { return key.get(block.getContext()); }

const vorsk::NumberValue* numberParam(const vorsk::Block& block, const vorsk::StaticString& key) {
  // The result is null for a parameter that is not a number, so callers test it before use.
  return dynamic_cast<const vorsk::NumberValue*>(block.getParam(keyOf(block, key)).get_ptr());
}

vorsk::NumTypeSpec typeParam(const vorsk::Block& block, const vorsk::StaticString& key) {
  return vorsk::NumTypeSpec(block.getParam(keyOf(block, key)), block.getContext());
}

// The exact value of a number parameter.
FixedValue numberValue(const vorsk::NumberValue& number) {
  mpz_t m;
  mpz_init(m);
  int f = number.toUpscaledMPZ(m, true);
  FixedValue result;
  // A number too large for a long, or with more than kMaxFrac fraction bits, leaves the result
  // invalid instead of losing digits.
  if (mpz_fits_slong_p(m) && f <= kMaxFrac) {
    std::int64_t raw = mpz_get_si(m);
    // A negative f stands for trailing zero bits, which are multiplied back in: m = 3 with f = -2
    // becomes raw 12 with f = 0.
    while (f < 0) {
      raw *= 2;
      ++f;
    }
    result = FixedValue::of(raw, f);
  }
  // There is no early return above, so the GMP number is released on the invalid path too.
  mpz_clear(m);
  return result;
}

// The value as a value of the type: at the type's fraction width, its
// pattern kept in the type's width.
FixedValue asType(const FixedValue& v, const vorsk::NumTypeSpec& type) {
  if (!v.valid || !type.isFixed()) return FixedValue();
  // Aligning never rounds: 1/2^2 for a type with one fraction bit is invalid, not 0 or 1/2.
  const FixedValue aligned = v.at(type.fracBits());
  if (!aligned.valid) return FixedValue();
  return FixedValue::of(wrapTo(aligned.raw, type.fixedBits(), type.isSigned()), type.fracBits());
}

} // namespace

FixedValue FixedValue::at(int otherFrac) const {
  if (!valid || otherFrac > kMaxFrac) return FixedValue();
  // Widening keeps the value and scales raw: 3/2^1 at three fraction bits is 12/2^3.
  if (otherFrac >= frac) return of(raw * (std::int64_t{1} << (otherFrac - frac)), otherFrac);
  const int drop = frac - otherFrac;
  // Narrowing works only if the dropped bits are zero. 12/2^3 at one fraction bit drops two bits
  // and gives 3/2^1; at none it would drop three, and 12 % 8 is 4, so the result is invalid.
  if (drop >= 62 || raw % (std::int64_t{1} << drop) != 0) return FixedValue();
  return of(raw / (std::int64_t{1} << drop), otherFrac);
}

std::string FixedValue::text() const {
  if (!valid) return "invalid";
  std::ostringstream os;
  os << raw << "/2^" << frac;
  return os.str();
}

bool operator==(const FixedValue& a, const FixedValue& b) {
  if (!a.valid || !b.valid) return a.valid == b.valid;
  // The wider fraction is the common one, so at() only ever widens here: 1/2^1 and 2/2^2 both
  // become raw 2 and compare equal.
  const int f = std::max(a.frac, b.frac);
  return a.at(f).raw == b.at(f).raw;
}

bool operator<(const FixedValue& a, const FixedValue& b) {
  // Both operands must be valid; unlike the equality above, this does not look at the flag, and
  // compute checks it beforehand.
  const int f = std::max(a.frac, b.frac);
  return a.at(f).raw < b.at(f).raw;
}

std::int64_t roundShift(std::int64_t raw, int n, Rounding rounding) {
  // A shift of zero or less adds fraction bits and is exact, whatever the rounding: raw 3 with n =
  // -2 gives 12. referenceCast gets here when the output has more fraction bits than the input.
  if (n <= 0) return raw * (std::int64_t{1} << -n);
  const std::int64_t floor = floorShift(raw, n);
  // Measured from the floor, the remainder lies in 0 to 2^n - 1 for negative values too: raw -5
  // with n = 1 has floor -3 and remainder 1. The cases below rely on that.
  const std::int64_t remainder = raw - (floor << n);
  const std::int64_t half = std::int64_t{1} << (n - 1);
  switch (rounding) {
  case Rounding::TRUNC:
    return floor;
  case Rounding::TRUNC_TO_ZERO:
    // For a negative value the floor lies further from zero, so an inexact one moves up by one: -5
    // / 2 goes from -3 to -2.
    return raw < 0 && remainder != 0 ? floor + 1 : floor;
  case Rounding::BIASED:
    // Ties go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
    return remainder >= half ? floor + 1 : floor;
  case Rounding::UNBIASED:
    if (remainder > half) return floor + 1;
    if (remainder < half) return floor;
    // Only an exact tie gets here, and it takes the even neighbour: 2.5 gives 2, 3.5 gives 4. The
    // parity is compared with 0 because an odd negative floor has the remainder -1, not 1.
    return floor % 2 == 0 ? floor : floor + 1;
  }
  return floor;
}

std::int64_t wrapTo(std::int64_t raw, int width, bool isSigned) {
  // Widths outside 1 to 62 return raw as it is, which keeps the shifts below in range.
  if (width <= 0 || width >= 63) return raw;
  const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  std::uint64_t bits = static_cast<std::uint64_t>(raw) & mask;
  // A set top bit is extended upwards: raw 9 in four signed bits is the pattern 1001 and reads as
  // -7, while unsigned it stays 9.
  if (isSigned && (bits >> (width - 1)) != 0) bits |= ~mask;
  return static_cast<std::int64_t>(bits);
}

// Does not touch results already computed from an earlier value; call clearComputed before
// querying the network with a new input.
void NetworkEvaluator::setInput(const vorsk::Wire& wire, FixedValue value) { mInputs[&wire] = value; }

void NetworkEvaluator::clearComputed() { mComputed.clear(); }

FixedValue NetworkEvaluator::value(const vorsk::Wire& wire) {
  // Inputs come first, so the block driving an input wire is never evaluated and may be of a type
  // that compute does not know.
  auto input = mInputs.find(&wire);
  if (input != mInputs.end()) return input->second;
  auto known = mComputed.find(&wire);
  if (known != mComputed.end()) return known->second;
  const FixedValue result = compute(wire);
  // Invalid results are kept as well, so a wire that several blocks read reports its failure once
  // until clearComputed.
  mComputed[&wire] = result;
  return result;
}

FixedValue NetworkEvaluator::compute(const vorsk::Wire& wire) {
  const vorsk::Block& block = wire.getBlock();
  vorsk::Context* ctx = block.getContext();
  // Operands are fetched through value, not compute, so inputs and remembered results apply at
  // every level. A missing port fails the test and then counts as an invalid operand.
  auto in = [&](const vorsk::PureValueRef& name) {
    const vorsk::Port* port = block.getPort(name);
    if (!port) {
      ADD_FAILURE() << "block " << block.getName() << " has no input " << name;
      return FixedValue();
    }
    return value(port->getWire());
  };
  auto numbered = [&](int n) { return in(vorsk::PureValueRef(vorsk::NumberValue::get(n, ctx))); };

  if (isType(block, vorsk::A_CONST_BLOCK)) {
    const vorsk::NumberValue* number = numberParam(block, vorsk::A_CONST_VALUE);
    if (!number) return FixedValue();
    return asType(numberValue(*number), typeParam(block, vorsk::A_CONST_TYPE));
  }
  const std::vector<std::pair<const vorsk::StaticString*, Rounding>> roundings = {
      {&vorsk::A_TRUNCATE_BLOCK, Rounding::TRUNC},
      {&vorsk::A_TRUNCATE_TO_ZERO_BLOCK, Rounding::TRUNC_TO_ZERO},
      {&vorsk::A_BIASED_ROUND_BLOCK, Rounding::BIASED},
      {&vorsk::A_UNBIASED_ROUND_BLOCK, Rounding::UNBIASED}};
  for (const auto& [type, rounding] : roundings) {
    if (!isType(block, *type)) continue;
    const vorsk::NumberValue* bits = numberParam(block, vorsk::A_ROUND_BITS);
    const FixedValue x = numbered(0);
    if (!bits || !x.valid) return FixedValue();
    const int n = bits->toInt();
    // Dropping n bits also takes n off the fraction width, so the magnitude stays: 22/2^3 (2.75)
    // with n = 2 gives 5/2^1 (2.5) truncated and 6/2^1 (3.0) under biased rounding.
    return FixedValue::of(roundShift(x.raw, n, rounding), x.frac - n);
  }
  if (isType(block, vorsk::A_BIT_SELECT_BLOCK)) {
    const vorsk::NumberValue* offset = numberParam(block, vorsk::A_BIT_SELECT_BIT_OFFSET);
    const vorsk::NumTypeSpec outType = typeParam(block, vorsk::A_BIT_SELECT_OUTPUT_TYPE);
    const FixedValue x = numbered(0);
    if (!offset || !outType.isFixed() || !x.valid) return FixedValue();
    // Works on the pattern alone; the input's fraction width plays no part and the output type
    // supplies the new one. Raw 45 (101101) at offset 2 gives 1011, of which a three-bit unsigned
    // output keeps 011, so 3.
    const std::int64_t shifted = floorShift(x.raw, offset->toInt());
    return FixedValue::of(wrapTo(shifted, outType.fixedBits(), outType.isSigned()), outType.fracBits());
  }
  const std::vector<std::pair<const vorsk::StaticString*, int>> compares = {
      {&vorsk::A_CMP_GE_BLOCK, 0}, {&vorsk::A_CMP_LT_BLOCK, 1}, {&vorsk::A_CMP_EQ_BLOCK, 2}, {&vorsk::A_CMP_NE_BLOCK, 3}};
  for (const auto& [type, kind] : compares) {
    if (!isType(block, *type)) continue;
    const FixedValue a = numbered(0), b = numbered(1);
    if (!a.valid || !b.valid) return FixedValue();
    const bool result = kind == 0 ? !(a < b) : kind == 1 ? a < b : kind == 2 ? a == b : a != b;
    // A flag is raw 1 or 0 without fraction bits, the form that NOT, AND, OR and the multiplexer's
    // select input expect.
    return FixedValue::of(result ? 1 : 0, 0);
  }
  if (isType(block, vorsk::A_NOT_BLOCK)) {
    const FixedValue x = numbered(0);
    if (!x.valid || x.frac != 0 || (x.raw != 0 && x.raw != 1)) {
      ADD_FAILURE() << "NOT of a value other than a flag: " << x.text();
      return FixedValue();
    }
    return FixedValue::of(1 - x.raw, 0);
  }
  if (isType(block, vorsk::A_MUX_BLOCK)) {
    const FixedValue select = in(vorsk::A_MUX_PORT_SELECT.get(ctx));
    if (!select.valid || select.frac != 0) return FixedValue();
    // The select value is the port number, and only that port is evaluated. A value without a
    // matching port fails the test in the lookup.
    return numbered(static_cast<int>(select.raw));
  }
  if (isType(block, vorsk::A_SELECT_BLOCK)) {
    // The data of the first case whose control is set, else the default;
    // the valid wire tells whether a case was taken.
    const vorsk::PureValueRef ctrlKey = vorsk::A_SELECT_PORTKEY_CTRL.get(ctx);
    const vorsk::PureValueRef dataKey = vorsk::A_SELECT_PORTKEY_DATA.get(ctx);
    FixedValue taken;
    bool anyCase = false;
    for (int i = 0;; ++i) {
      const vorsk::PureValueRef index(vorsk::NumberValue::get(i, ctx));
      const vorsk::PureValueRef ctrlName(vorsk::PureTupleValue::get(ctrlKey, index, ctx));
      // Cases are numbered from 0 without gaps; the first missing control port ends the list.
      if (!block.getPort(ctrlName)) break;
      const FixedValue control = in(ctrlName);
      // An unknown control ahead of the first set one leaves the choice open, so the result is
      // invalid. Controls after the taken case are not looked at.
      if (!control.valid) return FixedValue();
      if (control.raw != 0) {
        taken = in(vorsk::PureValueRef(vorsk::PureTupleValue::get(dataKey, index, ctx)));
        anyCase = true;
        break;
      }
    }
    if (wire.getName() == vorsk::A_SELECT_WIRE_VALID.get(ctx)) return FixedValue::of(anyCase ? 1 : 0, 0);
    // The default input is read only if no case was taken, so a block without one passes as long
    // as some control is set.
    return anyCase ? taken : in(vorsk::A_SELECT_PORT_DEFAULT_DATA.get(ctx));
  }
  // Exact arithmetic: the adders' types grow to hold every result.
  const std::vector<std::pair<const vorsk::StaticString*, int>> arithmetic = {
      {&vorsk::A_ADD_BLOCK, 0}, {&vorsk::A_SUB_BLOCK, 1}, {&vorsk::A_MIN_BLOCK, 2}, {&vorsk::A_MAX_BLOCK, 3}};
  for (const auto& [type, kind] : arithmetic) {
    if (!isType(block, *type)) continue;
    if (kind == 0) {
      // Adds the ports from 0 up to the first missing number, widening the fraction as needed:
      // 3/2^1 plus 1/2^2 is 6 + 1 = 7/2^2.
      FixedValue sum = FixedValue::of(0, 0);
      for (int i = 0; block.getPort(vorsk::PureValueRef(vorsk::NumberValue::get(i, ctx))); ++i) {
        const FixedValue term = numbered(i);
        if (!term.valid) return FixedValue();
        const int f = std::max(sum.frac, term.frac);
        sum = FixedValue::of(sum.at(f).raw + term.at(f).raw, f);
      }
      return sum;
    }
    const FixedValue a = numbered(0), b = numbered(1);
    if (!a.valid || !b.valid) return FixedValue();
    // The chosen operand is returned as it is, with its own fraction width; on a tie that is input
    // 0.
    if (kind == 2) return b < a ? b : a;
    if (kind == 3) return a < b ? b : a;
    const int f = std::max(a.frac, b.frac);
    return FixedValue::of(a.at(f).raw - b.at(f).raw, f);
  }
  if (isType(block, vorsk::A_NEG_BLOCK) || isType(block, vorsk::A_ABS_BLOCK)) {
    const FixedValue x = numbered(0);
    if (!x.valid) return FixedValue();
    return FixedValue::of(isType(block, vorsk::A_NEG_BLOCK) || x.raw < 0 ? -x.raw : x.raw, x.frac);
  }
  if (isType(block, vorsk::A_AND_BLOCK) || isType(block, vorsk::A_OR_BLOCK)) {
    const FixedValue a = numbered(0), b = numbered(1);
    if (!a.valid || !b.valid || a.frac != 0 || b.frac != 0) return FixedValue();
    return FixedValue::of(isType(block, vorsk::A_AND_BLOCK) ? (a.raw & b.raw) : (a.raw | b.raw), 0);
  }
  if (isType(block, vorsk::A_RAW_SHIFT_BLOCK)) {
    // Only the mode that keeps the type: the pattern moves right.
    const vorsk::NumberValue* by = numberParam(block, vorsk::A_RAW_SHIFT_VALUE);
    const bool keepsType = block.getParam(keyOf(block, vorsk::A_RAW_SHIFT_MODE)).get_ptr() ==
                           static_cast<const vorsk::Value*>(vorsk::A_RAW_SHIFT_MODE_SPECIAL_RIGHT.get(ctx).get_ptr());
    const FixedValue x = numbered(0);
    if (!by || !keepsType || !x.valid || by->toInt() < 0 || by->toInt() >= 63) {
      ADD_FAILURE() << "raw shift the evaluator does not know: " << block.getName();
      return FixedValue();
    }
    // The fraction width stays, so the value shrinks and low bits fall off: 5/2^1 moved by 1 is
    // 2/2^1.
    return FixedValue::of(floorShift(x.raw, by->toInt()), x.frac);
  }
  if (isType(block, vorsk::A_BARREL_LEFT_BLOCK)) {
    const FixedValue x = numbered(0);
    const FixedValue s = in(vorsk::A_BARREL_PORT_SHIFT.get(ctx));
    if (!x.valid || !s.valid || s.frac != 0 || s.raw < 0 || s.raw >= 62) return FixedValue();
    // Bits shifted beyond the wire's type are lost, hence the need for a type source: 5 shifted by
    // 2 is 20, and a four-bit unsigned output keeps 4.
    return asType(FixedValue::of(x.raw * (std::int64_t{1} << s.raw), x.frac), typeOf(wire));
  }
  if (isType(block, vorsk::A_BIT_JOIN_BLOCK)) {
    // Input 1 above input 0, as bit patterns.
    const vorsk::Port* low = block.getPort(vorsk::PureValueRef(vorsk::NumberValue::get(0, ctx)));
    const FixedValue a = numbered(0), b = numbered(1);
    if (!low || !a.valid || !b.valid) return FixedValue();
    const vorsk::NumTypeSpec lowType = typeOf(low->getWire());
    if (!lowType.isFixed()) return FixedValue();
    // The lower part is taken without its sign, so that it cannot disturb the bits above: -1 in
    // three bits is 7, and joined below 2 it gives 2 * 8 + 7 = 23. Its raw is used directly, so
    // input 0 must already be at its wire type's fraction width.
    const std::int64_t lowBits = wrapTo(a.raw, lowType.fixedBits(), false);
    const std::int64_t joined = b.raw * (std::int64_t{1} << lowType.fixedBits()) + lowBits;
    const vorsk::NumTypeSpec outType = typeOf(wire);
    return FixedValue::of(wrapTo(joined, outType.fixedBits(), outType.isSigned()), outType.fracBits());
  }
  if (isType(block, vorsk::A_CAST_BLOCK)) {
    // A reinterpreting cast between fixed-point types: the input's pattern
    // read as the output type.
    const bool reinterprets = block.getParam(keyOf(block, vorsk::A_CAST_MODE)).get_ptr() ==
                              static_cast<const vorsk::Value*>(vorsk::A_CAST_MODE_REINTERP.get(ctx).get_ptr());
    const vorsk::Port* source = block.getPort(vorsk::PureValueRef(vorsk::NumberValue::get(0, ctx)));
    const FixedValue x = numbered(0);
    if (!reinterprets || !source || !x.valid) {
      ADD_FAILURE() << "cast the evaluator does not know: " << block.getName();
      return FixedValue();
    }
    const vorsk::NumTypeSpec inType = typeOf(source->getWire()), outType = typeOf(wire);
    if (!inType.isFixed() || !outType.isFixed()) return FixedValue();
    // The value is first brought to the input type's fraction width, since only there does raw
    // equal the wire's pattern. -1 in three signed bits has the pattern 7, which a three-bit
    // unsigned output reads as 7.
    const std::int64_t pattern = wrapTo(x.at(inType.fracBits()).raw, inType.fixedBits(), false);
    return FixedValue::of(wrapTo(pattern, outType.fixedBits(), outType.isSigned()), outType.fracBits());
  }
  ADD_FAILURE() << "the evaluator does not know block " << block.getName() << " of type "
                << block.getParam(vorsk::A_BLOCK_TYPE.get(ctx));
  return FixedValue();
}

vorsk::NumTypeSpec NetworkEvaluator::typeOf(const vorsk::Wire& wire) const {
  // An evaluator built without a type source has an empty function here, and calling that would
  // throw.
  if (!mTypes) {
    ADD_FAILURE() << "the evaluator needs the type of " << wire.getName();
    return vorsk::NumTypeSpec();
  }
  return mTypes(wire);
}

CastResult referenceCast(FixedValue in, const vorsk::NumTypeSpec& outType, Rounding rounding, Saturation saturation) {
  const int outFrac = outType.fracBits();
  const int w = outType.fixedBits();
  // Rounding comes before the range is applied, and the wrap or clamp below sees only the rounded
  // integer. The output type must be fixed-point.
  const std::int64_t q = roundShift(in.raw, in.frac - outFrac, rounding);
  CastResult result;
  if (saturation == Saturation::NONE) {
    result.value = FixedValue::of(wrapTo(q, w, outType.isSigned()), outFrac);
    // clip stays false here even if wrapping changed the value.
    return result;
  }
  std::int64_t hi = 0, lo = 0;
  if (outType.isSigned()) {
    hi = w > 1 ? (std::int64_t{1} << (w - 1)) - 1 : 0;
    // Four signed bits give 7 and -8, or -7 if symmetric. One signed bit holds only 0 and -1, and
    // symmetric leaves just 0.
    lo = saturation == Saturation::SYMMETRIC ? -hi : w > 1 ? -(std::int64_t{1} << (w - 1)) : -1;
  } else {
    // lo stays 0, so negative values clamp to 0 and the two saturating modes agree for unsigned
    // outputs.
    hi = (std::int64_t{1} << w) - 1;
  }
  std::int64_t clamped = q;
  if (q < lo) clamped = lo;
  if (q > hi) clamped = hi;
  result.value = FixedValue::of(clamped, outFrac);
  // Compared with the rounded value, so rounding alone can cause a clip: 31/2^1 (15.5) into four
  // unsigned bits rounds to 16 under biased rounding and clips to 15, but truncates to 15 without
  // a clip.
  result.clip = clamped != q;
  return result;
}

} // namespace primnet_eval
