// Core models from kit models against a reference computed from the kit
// blocks' definitions on exact rationals: for a table of small designs the
// generated model, made without width findings, evaluated combinationally
// equals the reference on seeded random inputs; simulated cycle by cycle
// under enable patterns it equals the reference's delay lines shifted by
// the reported latency.

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kitgen_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/lint.h"
#include "mqx_common/netlist.h"
#include "mqx_common/schedule.h"

namespace kitgen_oracle {

using namespace kitgen;
using vorsk::Wire;

// One row of the design table. Both parameterized tests find a row by its name, hand build an
// empty model and then generate from what it drew, so a new kind of block is covered by adding it
// to a build function.
struct OracleDesign {
  std::string name;
  // Fills an already created model. The fixture passes itself as the KitBuilder, so formats,
  // constants and wires belong to the running test.
  std::function<void(KitBuilder&, vorsk::Model*)> build;
  // Whether the design holds delays (then also simulated cycle by cycle).
  bool clocked = false;
};

// Arithmetic mixing signs, negative fraction counts and widths above 64.
void arithmetic(KitBuilder& k, vorsk::Model* m) {
  Wire* x = k.input(m, "x", sfix(40, 30));  // 70 bits
  Wire* y = k.input(m, "y", ufix(24, -4));  // 20 bits, steps of 16
  Wire* z = k.input(m, "z", sfix(3, 8));
  // The operands share no common scale: x resolves 2^-30 while y moves in steps of 16, so they
  // have to be aligned before they are added.
  Wire* sum = k.prim(m, "sum", vorsk::A_ADD_BLOCK, {x, y, z});
  // Takes z off again, so as long as neither block cuts, the output equals x + y.
  Wire* diff = k.prim(m, "diff", vorsk::A_SUB_BLOCK, {sum, z});
  Wire* prod = k.prim(m, "prod", vorsk::A_MULT_BLOCK, {x, z});
  // y is unsigned, so the negation is zero or negative and needs a sign that its operand does not
  // have.
  Wire* neg = k.prim(m, "neg", vorsk::A_NEG_BLOCK, {y});
  Wire* big = k.prim(m, "big", vorsk::A_MULT_BLOCK, {prod, y});
  // An add whose output type is narrower than the exact sum: cut.
  vorsk::Block* narrow = k.block(m, "narrow", vorsk::A_ADD_BLOCK);
  k.connect(x, narrow, 0);
  k.connect(y, narrow, 1);
  // The type is too small at both ends. With x = 20.0625 and y = 16 the exact sum 36.0625 needs
  // steps of 1/16 and lies above 31.875, the largest value of sfix(6, 3), whose steps are 1/8.
  k.set(narrow, vorsk::A_ADD_TYPE, k.type(sfix(6, 3)));
  k.output(m, "diff", diff);
  k.output(m, "prod", prod);
  k.output(m, "neg", neg);
  k.output(m, "big", big);
  k.output(m, "narrow", k.out(narrow));
  k.output(m, "min", k.prim(m, "min", vorsk::A_MIN_BLOCK, {x, z}));
  // An unsigned against a signed operand: y is at least 0, so the maximum is never negative, even
  // where z is.
  k.output(m, "max", k.prim(m, "max", vorsk::A_MAX_BLOCK, {y, z}));
  // The edge is z = -4, the lowest value of sfix(3, 8): its magnitude 4 lies just above that
  // format's largest value, 3.99609375.
  k.output(m, "abs", k.prim(m, "abs", vorsk::A_ABS_BLOCK, {z}));
}

// Both cast kinds and the four rounding blocks.
void casts(KitBuilder& k, vorsk::Model* m) {
  Wire* x = k.input(m, "x", sfix(9, 7));
  Wire* u = k.input(m, "u", ufix(4, 12));
  // Adds a cast block and an output of the same name, so a failing comparison names the cast.
  // Reinterpretation keeps the stored bits and gives them a new binary point and sign; conversion
  // keeps the number as far as the target type can hold it.
  auto cast = [&](const std::string& name, Wire* in, bool reinterp, const NumTypeSpec& to) {
    vorsk::Block* c = k.block(m, name, vorsk::A_CAST_BLOCK);
    k.connect(in, c, 0);
    k.set(c, vorsk::A_CAST_MODE, reinterp ? vorsk::A_CAST_MODE_REINTERP : vorsk::A_CAST_MODE_CONVERT);
    k.set(c, vorsk::A_CAST_OUTPUT_TYPE, k.type(to));
    k.output(m, name, k.out(c));
  };
  cast("same", x, true, ufix(10, 6));    // 16 bits read as unsigned
  cast("low", x, true, sfix(5, 5));      // the low 10 bits
  // The 16 stored bits land in a 20-bit signed type. With zeros above them the sign bit stays 0,
  // so the result runs from 0 to 65535 and is never negative.
  cast("wide", u, true, sfix(20, 0));    // zeros above
  // Drops five bits at each end. For x = 8.8 the floor to quarters is 8.75, stored as 35; in six
  // signed bits that wraps to 35 - 64 = -29, which reads as -7.25.
  cast("convert", x, false, sfix(4, 2)); // floor and wrap
  // u is below 16 and has 12 fraction bits, so the larger type holds every value, and its sign bit
  // stays clear.
  cast("grow", u, false, sfix(8, 14));   // exact
  const vorsk::StaticString* kinds[] = {&vorsk::A_TRUNCATE_BLOCK, &vorsk::A_TRUNCATE_TO_ZERO_BLOCK,
                                        &vorsk::A_BIASED_ROUND_BLOCK, &vorsk::A_UNBIASED_ROUND_BLOCK};
  int i = 0;
  for (const vorsk::StaticString* kind : kinds) {
    for (int n : {0, 1, 4}) {
      // The counter runs across both loops, so a failing name can be traced back: round7 is kind 7
      // / 3 = 2, the biased round, with bit count number 7 % 3 = 1, which is 1.
      vorsk::Block* r = k.block(m, "round" + std::to_string(i++), *kind);
      k.connect(x, r, 0);
      k.set(r, vorsk::A_ROUND_BITS, k.num(static_cast<long>(n)));
      k.output(m, r->getName()->toString(), k.out(r));
    }
  }
}

// Logic and comparisons feeding multiplexers, bit fields.
void logic(KitBuilder& k, vorsk::Model* m) {
  Wire* a = k.input(m, "a", sfix(5, 2));
  Wire* b = k.input(m, "b", ufix(8, 0));
  Wire* c = k.input(m, "c", sfix(12, 0));
  const vorsk::StaticString* ops[] = {&vorsk::A_AND_BLOCK, &vorsk::A_OR_BLOCK,  &vorsk::A_XOR_BLOCK,
                                      &vorsk::A_NAND_BLOCK, &vorsk::A_NOR_BLOCK, &vorsk::A_XNOR_BLOCK};
  int i = 0;
  for (const vorsk::StaticString* op : ops) {
    const std::string name = "logic" + std::to_string(i++);
    // b has 8 unsigned bits and c has 12 signed ones, so the shorter operand must be extended
    // before the bits are combined.
    k.output(m, name, k.prim(m, name, *op, {b, c}));
  }
  k.output(m, "not", k.prim(m, "not", vorsk::A_NOT_BLOCK, {b}));
  const vorsk::StaticString* reductions[] = {&vorsk::A_AND_REDUCE_BLOCK, &vorsk::A_NAND_REDUCE_BLOCK,
                                             &vorsk::A_OR_REDUCE_BLOCK,  &vorsk::A_NOR_REDUCE_BLOCK,
                                             &vorsk::A_XOR_REDUCE_BLOCK, &vorsk::A_XNOR_REDUCE_BLOCK};
  i = 0;
  for (const vorsk::StaticString* op : reductions) {
    const std::string name = "reduce" + std::to_string(i++);
    // i was already advanced when the name was made, so it is 1 for reduce0, which therefore reads
    // b; reduce1 reads c, and so on in turn. Each inverted reduction thus sees the other operand
    // than its plain counterpart.
    k.output(m, name, k.prim(m, name, *op, {i % 2 ? b : c}));
  }
  Wire* lt = k.prim(m, "lt", vorsk::A_CMP_LT_BLOCK, {a, c});
  Wire* ge = k.prim(m, "ge", vorsk::A_CMP_GE_BLOCK, {a, b});
  Wire* eq = k.prim(m, "eq", vorsk::A_CMP_EQ_BLOCK, {b, c});
  // Compares a wire with itself, so the expected output is 0 on every vector; it also puts one
  // wire on two ports of a block.
  Wire* ne = k.prim(m, "ne", vorsk::A_CMP_NE_BLOCK, {a, a});
  vorsk::Block* mux = k.block(m, "mux", vorsk::A_MUX_BLOCK);
  k.connect(a, mux, 0);
  k.connect(c, mux, 1);
  // The select is 1 when a < c and then picks input 1, which is c. The output is therefore the
  // larger of a and c, in a type that must suit both formats.
  k.connect(lt, mux, vorsk::A_MUX_PORT_SELECT);
  k.output(m, "mux", k.out(mux));
  // A wide select: two select bits over three inputs (the fourth reads 0).
  Wire* sel2 = k.prim(m, "sel2", vorsk::A_BIT_JOIN_BLOCK, {ge, eq});
  vorsk::Block* mux3 = k.block(m, "mux3", vorsk::A_MUX_BLOCK);
  k.connect(a, mux3, 0);
  k.connect(b, mux3, 1);
  k.connect(c, mux3, 2);
  // Both select bits are 1 when a >= b and b == c. That is code 3, for which no input is
  // connected.
  k.connect(sel2, mux3, vorsk::A_MUX_PORT_SELECT);
  k.output(m, "mux3", k.out(mux3));
  k.output(m, "ne", ne);
  vorsk::Block* select = k.block(m, "select", vorsk::A_SELECT_BLOCK);
  // The data passed on when neither of the two controls connected below is set.
  k.connect(a, select, vorsk::A_SELECT_PORT_DEFAULT_DATA);
  // Ports of this block are addressed by a pair of key and index instead of a plain number. The
  // index ties a control to its data: control 0 (lt) goes with b, control 1 (eq) with c. The
  // parameter i hides the counter of the loops above.
  auto tuple = [&](const vorsk::StaticString& key, int i) {
    return k.tuple({k.key(key), PureValueRef(vorsk::NumberValue::get(i, k.ctx))});
  };
  k.connect(lt, select, tuple(vorsk::A_SELECT_PORTKEY_CTRL, 0));
  k.connect(b, select, tuple(vorsk::A_SELECT_PORTKEY_DATA, 0));
  k.connect(eq, select, tuple(vorsk::A_SELECT_PORTKEY_CTRL, 1));
  k.connect(c, select, tuple(vorsk::A_SELECT_PORTKEY_DATA, 1));
  k.output(m, "select", k.out(select));
  // A second output of the same block, fetched by its key because k.out gives the data wire.
  k.output(m, "taken", k.keyWire(select, vorsk::A_SELECT_WIRE_VALID));
  // Bit fields: selections with offsets, a join.
  vorsk::Block* s1 = k.block(m, "bits1", vorsk::A_BIT_SELECT_BLOCK);
  k.connect(c, s1, 0);
  k.set(s1, vorsk::A_BIT_SELECT_BIT_OFFSET, k.num(3L));
  k.output(m, "bits1", k.out(s1));
  vorsk::Block* s2 = k.block(m, "bits2", vorsk::A_BIT_SELECT_BLOCK);
  k.connect(a, s2, 0);
  k.set(s2, vorsk::A_BIT_SELECT_BIT_OFFSET, k.num(-2L));
  k.set(s2, vorsk::A_BIT_SELECT_OUTPUT_TYPE, k.type(sfix(6, 1)));
  k.output(m, "bits2", k.out(s2));
  k.output(m, "join", k.prim(m, "join", vorsk::A_BIT_JOIN_BLOCK, {a, b, lt}));
}

// Shifts by a signal amount and by constants; a look-up table; constants.
void shifts(KitBuilder& k, vorsk::Model* m) {
  Wire* x = k.input(m, "x", sfix(10, 4));
  Wire* amount = k.input(m, "amount", ufix(3, 0));
  Wire* address = k.input(m, "address", ufix(3, 0));
  vorsk::Block* left = k.block(m, "left", vorsk::A_BARREL_LEFT_BLOCK);
  k.connect(x, left, 0);
  k.connect(amount, left, vorsk::A_BARREL_PORT_SHIFT);
  k.output(m, "left", k.out(left));
  vorsk::Block* leftWide = k.block(m, "leftWide", vorsk::A_BARREL_LEFT_BLOCK);
  k.connect(x, leftWide, 0);
  k.connect(amount, leftWide, vorsk::A_BARREL_PORT_SHIFT);
  // On the integer side 10 + 7 = 17 bits fit in the 20. On the fraction side only two of x's four
  // bits remain, so shifts by 0 or 1 can lose low bits, while from 2 on the result is exact.
  k.set(leftWide, vorsk::A_BARREL_OUTPUT_TYPE, k.type(sfix(20, 2)));
  k.output(m, "leftWide", k.out(leftWide));
  vorsk::Block* right = k.block(m, "right", vorsk::A_BARREL_RIGHT_BLOCK);
  k.connect(x, right, 0);
  k.connect(amount, right, vorsk::A_BARREL_PORT_SHIFT);
  // The amount is at most 7, so the result needs 4 + 7 = 11 fraction bits. The type has 12, and
  // nothing is shifted out.
  k.set(right, vorsk::A_BARREL_OUTPUT_TYPE, k.type(sfix(10, 12)));
  k.output(m, "right", k.out(right));
  for (int e : {3, -2}) {
    for (bool special : {false, true}) {
      // Spells the sign as a word so that the name holds only letters and digits. The four names
      // are raw3, rawSpecial3, rawMinus2 and rawSpecialMinus2, all distinct.
      const std::string name = std::string("raw") + (special ? "Special" : "") + (e < 0 ? "Minus" : "") +
                               std::to_string(e < 0 ? -e : e);
      vorsk::Block* raw = k.block(m, name, vorsk::A_RAW_SHIFT_BLOCK);
      k.connect(x, raw, 0);
      k.set(raw, vorsk::A_RAW_SHIFT_VALUE, k.num(static_cast<long>(e)));
      if (special) k.set(raw, vorsk::A_RAW_SHIFT_MODE, vorsk::A_RAW_SHIFT_MODE_SPECIAL_RIGHT);
      k.output(m, name, k.out(raw));
    }
  }
  vorsk::Block* lut = k.block(m, "lut", vorsk::A_LUT_BLOCK);
  k.connect(address, lut, vorsk::A_LUT_PORT_ADDR);
  // Five entries under a 3-bit address: addresses 5 to 7 lie past the end of the table, and there
  // too the model has to agree with the reference. The entries are multiples of 1/4 within sfix(5,
  // 2), so they are stored exactly, for example 0.75 as 3 and -0.25 as -1.
  k.set(lut, vorsk::A_LUT_DATA, k.tuple({k.num(0.75), k.num(-3L), k.num(2.5), k.num(-0.25), k.num(7L)}));
  k.set(lut, vorsk::A_LUT_TYPE, k.type(sfix(5, 2)));
  k.output(m, "lut", k.out(lut));
  Wire* c1 = k.constant(m, "c1", k.num(-2.75), sfix(4, 3));
  // The integer is odd and needs 87 bits, more than the 53 of a double, so it is passed as a big
  // integer instead of through num.
  Wire* c2 = k.constant(m, "c2", k.exact(mpz_class("123456789012345678901234567"), 20), ufix(70, 2));
  k.output(m, "c1x", k.prim(m, "c1x", vorsk::A_MULT_BLOCK, {c1, x}));
  // This output depends on no input, so a bare constant must pass through generation and
  // evaluation as well.
  k.output(m, "c2", c2);
}

// Products: constant multipliers by a fraction, a negative and a wide
// constant, and scalar products of two and three pairs of mixed signs and
// fractions (one cut to a narrower type).
void products(KitBuilder& k, vorsk::Model* m) {
  Wire* x = k.input(m, "x", sfix(7, 3));
  Wire* y = k.input(m, "y", ufix(5, 2));
  Wire* z = k.input(m, "z", sfix(4, -1));
  // The constant is an attribute of the block, not a wire, so the block has a single input.
  auto constMult = [&](const std::string& name, Wire* in, const PureValueRef& c) {
    vorsk::Block* b = k.block(m, name, vorsk::A_CONSTMULT_BLOCK);
    k.connect(in, b, 0);
    k.set(b, vorsk::A_CONST_VALUE, c);
    k.output(m, name, k.out(b));
  };
  // The kit's type rule gives the product the input's type: the exact
  // product is cut to it.
  constMult("byFraction", x, k.num(0.375));
  // The product is zero or negative, but y's type is unsigned, so the cut also acts at the top.
  // For y = 1 the product -13 keeps only its low bits in ufix(5, 2): 32 - 13 = 19.
  constMult("byNegative", y, k.num(-13L));
  // The constant takes 67 bits, beyond a double's precision and beyond a 64-bit word.
  constMult("byWide", z, k.exact(mpz_class("98765432109876543210"), 7));
  // Connects the factors to ports 0, 1, 2 and so on in list order; two neighbours form a pair, so
  // the list must have an even length. Without a type the block's own type rule decides the
  // result.
  auto scalar = [&](const std::string& name, const std::vector<Wire*>& factors, std::optional<NumTypeSpec> type) {
    vorsk::Block* b = k.block(m, name, vorsk::A_SCALAR_PRODUCT_BLOCK);
    for (std::size_t i = 0; i < factors.size(); ++i) k.connect(factors[i], b, static_cast<int>(i));
    if (type) k.set(b, vorsk::A_MULT_TYPE, k.type(*type));
    k.output(m, name, k.out(b));
  };
  // x * y + y * x, so the exact result is 2 * x * y, with the signed factor once in first and once
  // in second place.
  scalar("twoPairs", {x, y, y, x}, std::nullopt);
  // The exact result is 3 * x * z. It has two fraction bits and can reach 3 * 64 * 8 = 1536, while
  // sfix(9, 1) keeps one fraction bit and ends below 256, so both ends are cut.
  scalar("threePairs", {x, z, x, z, x, z}, sfix(9, 1));
}

// Blocks whose operation a control input chooses, over mixed formats: the
// comparison chosen by selects of every kind (unsigned, signed, with
// fraction bits: the stored integer is the code), the minimum or maximum,
// and the add with synchronous load.
void controlled(KitBuilder& k, vorsk::Model* m) {
  Wire* a = k.input(m, "a", sfix(5, 2));
  Wire* b = k.input(m, "b", ufix(4, 3));
  // Operands that are often equal.
  Wire* p = k.input(m, "p", sfix(2, 1));
  // Both move in halves, p from -2 to 1.5 and q from 0 to 1.5. Of the 8 * 4 = 32 value pairs 4 are
  // equal, enough to reach the equal case of the comparisons with random inputs.
  Wire* q = k.input(m, "q", ufix(1, 1));
  Wire* code = k.input(m, "code", ufix(3, 0));
  Wire* signedCode = k.input(m, "signedCode", sfix(3, 0));
  // Takes the values 0 to 3.5. The value 1.5 is stored as 3 and therefore stands for code 3.
  Wire* halves = k.input(m, "halves", ufix(2, 1));
  Wire* bit = k.input(m, "bit", ufix(1, 0));
  Wire* c = k.input(m, "c", sfix(9, -2));
  auto compare = [&](const std::string& name, Wire* x, Wire* y, Wire* s) {
    vorsk::Block* blk = k.block(m, name, vorsk::A_COMPARECTRL_BLOCK);
    k.connect(x, blk, 0);
    k.connect(y, blk, 1);
    k.connect(s, blk, vorsk::A_COMPARE_PORT_SELECT);
    k.output(m, name, k.out(blk));
  };
  compare("cmp", a, b, code);
  compare("cmpEqualish", p, q, code);
  // Has the operands the other way round than cmpEqualish, so the unsigned one comes first.
  compare("cmpSigned", q, p, signedCode);
  compare("cmpHalves", p, q, halves);
  auto minMax = [&](const std::string& name, Wire* x, Wire* y, Wire* s) {
    vorsk::Block* blk = k.block(m, name, vorsk::A_MINMAX_BLOCK);
    k.connect(x, blk, 0);
    k.connect(y, blk, 1);
    k.connect(s, blk, vorsk::A_MINMAX_PORT_SELECT);
    k.output(m, name, k.out(blk));
  };
  minMax("minMax", a, b, bit);
  // The control has three bits here, unlike in minMax, and a sign.
  minMax("minMaxCoded", c, a, signedCode);
  auto sload = [&](const std::string& name, Wire* x, Wire* y, Wire* load, Wire* value) {
    vorsk::Block* blk = k.block(m, name, vorsk::A_ADD_SLOAD_BLOCK);
    k.connect(x, blk, 0);
    k.connect(y, blk, 1);
    k.connect(load, blk, vorsk::A_ADD_SLOAD_PORT_LOAD_CTRL);
    k.connect(value, blk, vorsk::A_ADD_SLOAD_PORT_LOAD_VALUE);
    k.output(m, name, k.out(blk));
  };
  // The loaded value c is a multiple of 4 with a wide range, while the sum a + b has fraction
  // bits; the output type has to serve both.
  sload("sload", a, b, bit, c);
  sload("sloadCoded", c, p, halves, b);
}

// An accumulator: the add with synchronous load whose sum returns through
// an enabled register and a narrowing cast (the held sum wraps); loads
// start a new sum.
void accumulating(KitBuilder& k, vorsk::Model* m) {
  Wire* x = k.input(m, "x", sfix(4, 3));
  // A load in one cycle of eight on average, whatever the enables do.
  Wire* ld = k.prim(m, "ld", vorsk::A_AND_REDUCE_BLOCK, {k.input(m, "r", ufix(3, 0))});
  Wire* en = k.input(m, "en", ufix(1, 0));
  // The register is created first and its data input is connected last, because the loop needs the
  // register's output wire before the sum that feeds it exists.
  vorsk::Block* held = k.block(m, "held", vorsk::A_REGISTER_BLOCK);
  k.connect(en, held, vorsk::A_REGISTER_PORT_ENABLE);
  vorsk::Block* narrow = k.block(m, "narrow", vorsk::A_CAST_BLOCK);
  k.set(narrow, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_CONVERT);
  // The fixed type keeps the loop's width from depending on itself: the adder sees sfix(6, 3)
  // whatever type its sum gets. The range is -32 to 31.875, so a held sum of 33 comes back as 33 -
  // 64 = -31.
  k.set(narrow, vorsk::A_CAST_OUTPUT_TYPE, k.type(sfix(6, 3)));
  k.connect(k.out(held), narrow, 0);
  vorsk::Block* sum = k.block(m, "acc", vorsk::A_ADD_SLOAD_BLOCK);
  k.connect(x, sum, 0);
  k.connect(k.out(narrow), sum, 1);
  k.connect(ld, sum, vorsk::A_ADD_SLOAD_PORT_LOAD_CTRL);
  // x is also the value loaded, so a new sum starts with the current sample and does not lose it.
  k.connect(x, sum, vorsk::A_ADD_SLOAD_PORT_LOAD_VALUE);
  // Closes the loop. The register is the only delay in it; without it the sum would depend on
  // itself within one cycle.
  k.connect(k.out(sum), held, 0);
  k.output(m, "acc", k.out(sum));
}

// Feed-forward explicit delays: a register enabled by an input, a delay of
// two, a register without enable, a delay of none.
void delays(KitBuilder& k, vorsk::Model* m) {
  Wire* x = k.input(m, "x", sfix(8, 2));
  Wire* y = k.input(m, "y", sfix(6, 0));
  Wire* en = k.input(m, "en", ufix(1, 0));
  vorsk::Block* reg = k.block(m, "reg", vorsk::A_REGISTER_BLOCK);
  k.connect(x, reg, 0);
  k.connect(en, reg, vorsk::A_REGISTER_PORT_ENABLE);
  vorsk::Block* delay = k.block(m, "delay", vorsk::A_DELAY_BLOCK);
  k.connect(y, delay, 0);
  k.set(delay, vorsk::A_DELAY_LENGTH, k.num(2L));
  Wire* product = k.prim(m, "product", vorsk::A_MULT_BLOCK, {k.out(reg), k.out(delay)});
  vorsk::Block* plain = k.block(m, "plain", vorsk::A_REGISTER_BLOCK);
  k.connect(product, plain, 0);
  // Mixes paths of different age. In the reference the sum at cycle t is reg(t - 1) * y(t - 3) +
  // x(t), and registers added for speed must not change these distances.
  Wire* sum = k.prim(m, "sum", vorsk::A_ADD_BLOCK, {k.out(plain), x});
  k.output(m, "sum", sum);
  k.output(m, "reg", k.out(reg));
  vorsk::Block* none = k.block(m, "none", vorsk::A_DELAY_BLOCK);
  k.connect(y, none, 0);
  // With length 0 the output is y of the same cycle, yet it must still be delayed in step with the
  // other outputs when the core is pipelined.
  k.set(none, vorsk::A_DELAY_LENGTH, k.num(0L));
  k.output(m, "none", k.out(none));
}

// A NONS twin of each kind.
void nons(KitBuilder& k, vorsk::Model* m) {
  Wire* a = k.input(m, "a", sfix(6, 2));
  Wire* b = k.input(m, "b", sfix(6, 2));
  // Being one bit wide, this select gets the fixed enable pattern in the cycle test, not random
  // values.
  Wire* s = k.input(m, "s", ufix(1, 0));
  using namespace vorsk;
  const StaticString* binary[] = {&U_ADD_BLOCK, &U_SUB_BLOCK, &U_AND_BLOCK,    &U_OR_BLOCK,    &U_XOR_BLOCK,
                                  &U_NAND_BLOCK, &U_NOR_BLOCK, &U_XNOR_BLOCK,  &U_CMP_EQ_BLOCK, &U_CMP_NE_BLOCK,
                                  &U_CMP_LT_BLOCK, &U_CMP_GE_BLOCK, &U_BIT_JOIN_BLOCK};
  // Not reset between the two loops, so names stay unique: twin0 to twin12 are the two-input
  // blocks, twin13 to twin19 those with one input.
  int i = 0;
  for (const StaticString* type : binary) {
    const std::string name = "twin" + std::to_string(i++);
    k.output(m, name, k.prim(m, name, *type, {a, b}));
  }
  const StaticString* unary[] = {&U_NOT_BLOCK,        &U_AND_REDUCE_BLOCK,  &U_OR_REDUCE_BLOCK, &U_XOR_REDUCE_BLOCK,
                                 &U_NAND_REDUCE_BLOCK, &U_NOR_REDUCE_BLOCK, &U_XNOR_REDUCE_BLOCK};
  for (const StaticString* type : unary) {
    const std::string name = "twin" + std::to_string(i++);
    k.output(m, name, k.prim(m, name, *type, {a}));
  }
  vorsk::Block* cast = k.block(m, "twinCast", U_CAST_BLOCK);
  k.connect(a, cast, 0);
  k.set(cast, A_CAST_MODE, A_CAST_MODE_CONVERT);
  k.set(cast, A_CAST_OUTPUT_TYPE, k.type(sfix(3, 1)));
  k.output(m, "twinCast", k.out(cast));
  vorsk::Block* mux = k.block(m, "twinMux", U_MUX_BLOCK);
  k.connect(a, mux, 0);
  k.connect(b, mux, 1);
  k.connect(s, mux, A_MUX_PORT_SELECT);
  k.output(m, "twinMux", k.out(mux));
  vorsk::Block* select = k.block(m, "twinSelect", U_BIT_SELECT_BLOCK);
  k.connect(b, select, 0);
  k.set(select, A_BIT_SELECT_BIT_OFFSET, k.num(2L));
  k.output(m, "twinSelect", k.out(select));
  // The only delay in this design, and the reason its row is marked as clocked.
  vorsk::Block* reg = k.block(m, "twinReg", U_REGISTER_BLOCK);
  k.connect(a, reg, 0);
  k.output(m, "twinReg", k.out(reg));
}

// A row here does not run by itself: its name must also stand in one of the instantiation lists at
// the end. The clocked flag selects nothing; the cycle test only checks it.
const std::vector<OracleDesign>& designs() {
  static const std::vector<OracleDesign> table = {
      {"arithmetic", arithmetic}, {"casts", casts},   {"logic", logic},
      {"shifts", shifts},         {"products", products}, {"delays", delays, true}, {"nons", nons, true},
      {"controlled", controlled}, {"accumulating", accumulating, true},
  };
  return table;
}

class KitOracle : public KitTest, public ::testing::WithParamInterface<std::string> {
protected:
  // The returned reference stays valid because the table is static. A name in an instantiation
  // list without a row ends in the exception, so a misspelling fails the test and is not skipped.
  const OracleDesign& oracle() const {
    for (const OracleDesign& d : designs())
      if (d.name == GetParam()) return d;
    throw std::runtime_error("no design " + GetParam());
  }
};

// The data inputs and outputs of a generated model in the order of its
// evaluator's ports.
struct Ports {
  std::vector<const vorsk::Wire*> inputs;
  // Kept as ports, not wires, so that a mismatch can report the output's name; the wire to compare
  // is reached through the port.
  std::vector<const vorsk::Port*> outputs;
};

// Walks the core's interface points, not the model's ports, because their order is what gives an
// evaluator index its meaning. The four control points have no partner among the data ports and
// are left out; counting them would shift the indices after them.
Ports portsOf(const vorsk::Model& m, const mqx::GeneratedCore& core) {
  Ports p;
  const vorsk::Block* in = m.getInputBlock();
  const vorsk::Block* out = m.getOutputBlock();
  for (const mqx::GeneratedCore::InterfacePoint& point : core.inputs)
    if (point.entityPort != "xv" && point.entityPort != "xc") p.inputs.push_back(in->getWire(point.name));
  for (const mqx::GeneratedCore::InterfacePoint& point : core.outputs)
    if (point.entityPort != "qv" && point.entityPort != "qc") p.outputs.push_back(out->getPort(point.name));
  return p;
}

TEST_P(KitOracle, EvaluationEqualsTheBlocksDefinitions) {
  vorsk::Model* m = model("top");
  oracle().build(*this, m);
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  // Made again with width findings as errors.
  core->setLintMode(mqx::LintMode::Structural);
  // generate has already made the core once, so this also requires that making it again works. A
  // width finding appears here as an exception.
  ASSERT_NO_THROW(core->Make());
  mqx::Evaluator evaluator(*core, mqx::LintMode::Structural);
  const Ports ports = portsOf(*m, g.core(m));
  // Guards the pairing by index: one port too many or too few would compare unrelated signals.
  ASSERT_EQ(static_cast<int>(ports.inputs.size()), evaluator.numInputs());
  ASSERT_EQ(static_cast<int>(ports.outputs.size()), evaluator.numOutputs());

  RefSim reference(design, *m);
  reference.setCombinational(true);
  // A fixed seed, so a failing vector number can be reproduced. It depends only on the length of
  // the name: "logic" gives 7 + 5 = 12.
  std::mt19937_64 random(7 + GetParam().size());
  for (int vector = 0; vector < 300; ++vector) {
    for (std::size_t i = 0; i < ports.inputs.size(); ++i) {
      const mqx::Format f = reference.formatOf(ports.inputs[i]);
      // One draw feeds both sides: the evaluator takes the stored integer, the reference the
      // rational number it stands for in format f. A wrong binary point in the model therefore
      // shows up as a different result.
      const mpz_class raw = randomRaw(random, f);
      evaluator.setInput(static_cast<int>(i), raw.get_mpz_t());
      reference.setInput(ports.inputs[i], valueOfRaw(raw, f));
    }
    evaluator.evaluate();
    for (std::size_t k = 0; k < ports.outputs.size(); ++k) {
      // The reference value is turned back into the stored integer of the output's type, so the
      // comparison is exact, with no tolerance.
      const mpz_class expected = reference.value(&ports.outputs[k]->getWire()).raw();
      ASSERT_EQ(mpz_class(evaluator.output(static_cast<int>(k))), expected)
          << GetParam() << " output " << ports.outputs[k]->getName() << " vector " << vector;
    }
  }
}

// The products' rows, pipelined at 400 MHz, pass their automatic bench in
// GHDL.
TEST_F(KitTest, TheProductsPassTheirBench) {
  vorsk::Model* m = model("productsBench");
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(400.0));
  set(m, vorsk::A_SYNTH_ATB_STM_FILE_MODE, vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY);
  products(*this, m);
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  // Ensures that the clock target really led to pipeline registers; with latency 0 the bench would
  // not exercise them.
  EXPECT_GT(core->inputToOutputLatency(true), 0);
  const mqx::testing::GhdlRun run = runBench(*core, dir.path());
  EXPECT_TRUE(run.passed()) << run.describe();
  // A bench that compared nothing would pass as well, so at least one check must have taken place.
  EXPECT_GT(run.checked, 0);
}

using KitOracleClocked = KitOracle;

// Runs the reference through all cycles first, recording inputs and outputs, then replays the same
// inputs on the core. The alias gives this test a suite name of its own, so it can be instantiated
// with its own list of designs.
TEST_P(KitOracleClocked, CycleSimulationEqualsTheDelayLinesShiftedByTheLatency) {
  ASSERT_TRUE(oracle().clocked);
  vorsk::Model* m = model("top");
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(450.0));
  oracle().build(*this, m);
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  const int latency = core->inputToOutputLatency(true);
  const Ports ports = portsOf(*m, g.core(m));
  RefSim reference(design, *m);
  std::mt19937_64 random(11);
  const int cycles = 120;
  std::vector<std::vector<mpz_class>> expected(static_cast<std::size_t>(cycles));
  std::vector<std::vector<mpz_class>> inputs(static_cast<std::size_t>(cycles));
  for (int t = 0; t < cycles; ++t) {
    for (const vorsk::Wire* w : ports.inputs) {
      // The width decides, not the name: a one-bit input is 0 at t = 0, 3, 6 and so on, and 1
      // otherwise. The load of the accumulating design comes from a three-bit input for this
      // reason and so stays random.
      const mqx::Format f = reference.formatOf(w);
      // Enables on in two cycles of three.
      const mpz_class raw = f.width() == 1 ? mpz_class(t % 3 != 0) : randomRaw(random, f);
      inputs[static_cast<std::size_t>(t)].push_back(raw);
      reference.setInput(w, valueOfRaw(raw, f));
    }
    // Outputs are read after the inputs of cycle t are set and before the step, which moves the
    // delay lines on to t + 1. Read after the step, they would mix the inputs of t with the state
    // of t + 1.
    for (const vorsk::Port* p : ports.outputs) expected[static_cast<std::size_t>(t)].push_back(reference.value(&p->getWire()).raw());
    reference.step();
  }
  core->Reset();
  // The recorded values are indexed in the order of portsOf, so these lists must name the ports in
  // that same order.
  const std::vector<CPortIn*>& inUnits = core->GetInputPorts();
  const std::vector<CPortOut*>& outUnits = core->GetOutputPorts();
  // The pipeline fills in its first cycles; compare from there on.
  const int settle = latency + 4;
  // With a latency of 5, comparing starts at t = 9 against reference cycle 4 and ends at t = 119
  // against cycle 114, which is 111 cycles. The start at latency + 4 also keeps t - latency from
  // going below zero.
  for (int t = 0; t < cycles; ++t) {
    for (std::size_t i = 0; i < inUnits.size(); ++i)
      inUnits[i]->setValue(CPortIn::O_DATA0, inputs[static_cast<std::size_t>(t)][i].get_mpz_t());
    core->Execute();
    // Skips only the comparison. Execute has to run in the early cycles too, or the pipeline would
    // never fill.
    if (t < settle) continue;
    for (std::size_t k = 0; k < outUnits.size(); ++k)
      ASSERT_EQ(mpz_class(outUnits[k]->getValue(CPortOut::I_DATA0)), expected[static_cast<std::size_t>(t - latency)][k])
          << GetParam() << " output " << k << " cycle " << t << " latency " << latency;
  }
}

// "accumulating" is left out because its loop has an answer only when its register holds a value
// from cycle to cycle. The parameter doubles as the test name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Designs, KitOracle,
                         ::testing::Values("arithmetic", "casts", "logic", "shifts", "products", "delays", "nons",
                                           "controlled"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
// Only rows marked as clocked may stand here; another one fails at the first assertion of the
// test.
INSTANTIATE_TEST_SUITE_P(Designs, KitOracleClocked, ::testing::Values("delays", "nons", "accumulating"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace kitgen_oracle
