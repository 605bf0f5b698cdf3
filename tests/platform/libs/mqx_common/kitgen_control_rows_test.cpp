// Core models from kit models: the fixed-point blocks whose operation a
// control input chooses. The comparison chosen by a select, the minimum or
// maximum chosen by a select and the add with synchronous load, generated
// without registers, give for every input pattern of small formats what the
// machine's own integer comparisons and sums give, and the leading-bit
// counts and the choice of bits what the standard library's bit counts and
// the machine's shifts give; the CORDIC block equals its primitive's
// operation and, within its stated error, the machine's sine, cosine and
// arc tangent; an accumulator made of
// the add with synchronous load and a register follows a running sum kept
// in machine integers; each design's VHDL passes its bench in GHDL; and the
// floating-point forms of these blocks are left to their unit factories.

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <mpfr.h>

#include "kitgen_rows_support.h"
#include "mqx_common/netlist.h"

namespace kitgen_control_rows {

using namespace kitgen;
using vorsk::Wire;

// The raw bits of an integer in a format of the width.
mpz_class rawOf(long v, int width) {
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), mpz_class(v).get_mpz_t(), static_cast<mp_bitcnt_t>(width));
  return r;
}

// n halves.
mpq_class halves(long n) {
  mpq_class v(n, 2);
  v.canonicalize();
  return v;
}

// The integer that raw bits of the width stand for, signed or not.
long integerOf(long raw, int width, bool isSigned) {
  return isSigned && raw >= (1L << (width - 1)) ? raw - (1L << width) : raw;
}

class KitControlRows : public KitRowTest {
protected:
  vorsk::Block* compare(vorsk::Model* m, const std::string& name, Wire* a, Wire* b, Wire* select) {
    vorsk::Block* c = block(m, name, vorsk::A_COMPARECTRL_BLOCK);
    connect(a, c, 0);
    connect(b, c, 1);
    connect(select, c, vorsk::A_COMPARE_PORT_SELECT);
    output(m, name, out(c));
    return c;
  }
  vorsk::Block* minMax(vorsk::Model* m, const std::string& name, Wire* a, Wire* b, Wire* select) {
    vorsk::Block* c = block(m, name, vorsk::A_MINMAX_BLOCK);
    connect(a, c, 0);
    connect(b, c, 1);
    connect(select, c, vorsk::A_MINMAX_PORT_SELECT);
    output(m, name, out(c));
    return c;
  }
  vorsk::Block* addSload(vorsk::Model* m, const std::string& name, Wire* a, Wire* b, Wire* load, Wire* value) {
    vorsk::Block* c = block(m, name, vorsk::A_ADD_SLOAD_BLOCK);
    connect(a, c, 0);
    connect(b, c, 1);
    connect(load, c, vorsk::A_ADD_SLOAD_PORT_LOAD_CTRL);
    connect(value, c, vorsk::A_ADD_SLOAD_PORT_LOAD_VALUE);
    return c;
  }

  // The three rows over small formats: a of sfix(2,1) (3 bits, -4 to 3
  // halves), b of ufix(2,0) (0 to 3), selects u of ufix(3,0) and s of
  // sfix(3,0), a one-bit control and a load value c of sfix(3,-1) (2 bits,
  // steps of 2). Outputs: cmpU, cmpS, minMax, minMaxWide, sum.
  void controlled(vorsk::Model* m) {
    Wire* a = input(m, "a", sfix(2, 1));
    Wire* b = input(m, "b", ufix(2, 0));
    Wire* u = input(m, "u", ufix(3, 0));
    Wire* s = input(m, "s", sfix(3, 0));
    Wire* bit = input(m, "bit", ufix(1, 0));
    Wire* c = input(m, "c", sfix(3, -1));
    compare(m, "cmpU", a, b, u);
    compare(m, "cmpS", b, a, s);
    minMax(m, "minMax", a, b, bit);
    minMax(m, "minMaxWide", b, a, s);
    output(m, "sum", out(addSload(m, "sum", a, b, u, c)));
  }
};

// The relation of each select code, from the machine's comparisons; a code
// past the table is "not equal".
const std::vector<std::function<bool(long, long)>> kRelations = {
    [](long x, long y) { return x < y; },  [](long x, long y) { return x <= y; }, [](long x, long y) { return x == y; },
    [](long x, long y) { return x >= y; }, [](long x, long y) { return x > y; },
};
bool relation(long code, long x, long y) {
  return code >= 0 && code < static_cast<long>(kRelations.size()) ? kRelations[static_cast<std::size_t>(code)](x, y)
                                                                  : x != y;
}

TEST_F(KitControlRows, EveryPatternEqualsTheMachinesIntegers) {
  vorsk::Model* m = unscheduledModel("controlled");
  controlled(m);
  Generation g = generate(design);
  ASSERT_NE(g.model(m), nullptr);
  CoreDriver core(g, m);
  EXPECT_EQ(core.core().inputToOutputLatency(true), 0);
  // The value an output's raw bits stand for, in the format the kit's type
  // inference gives it.
  RefSim types(design, *m);
  auto valueOf = [&](const std::string& name) {
    const vorsk::Port* p = m->getOutputBlock()->getPort(str(name));
    return valueOfRaw(core.get(name), types.formatOf(&p->getWire()));
  };
  int taken[5] = {0, 0, 0, 0, 0};
  int loads = 0;
  for (long ra = 0; ra < 8; ++ra)
    for (long b = 0; b < 4; ++b)
      for (long raw = 0; raw < 8; ++raw) {
        // a and b in halves; c's pattern varies with the others.
        const long a2 = integerOf(ra, 3, true);
        const long b2 = 2 * b;
        const long s = integerOf(raw, 3, true);
        const long bit = raw & 1;
        const long rc = (raw * 5 + ra) % 4;
        const long c2 = integerOf(rc, 2, true) * 4;
        core.set("a", ra);
        core.set("b", b);
        core.set("u", raw);
        core.set("s", raw);
        core.set("bit", bit);
        core.set("c", rc);
        core.core().Execute();
        const std::string at = " at a=" + std::to_string(a2) + "/2 b=" + std::to_string(b) + " code " +
                               std::to_string(raw);
        EXPECT_EQ(valueOf("cmpU"), relation(raw, a2, b2) ? 1 : 0) << at;
        EXPECT_EQ(valueOf("cmpS"), relation(s, b2, a2) ? 1 : 0) << at;
        if (raw < 5 && a2 == b2) ++taken[raw];
        EXPECT_EQ(valueOf("minMax"), halves(bit ? std::max(a2, b2) : std::min(a2, b2))) << at;
        EXPECT_EQ(valueOf("minMaxWide"), halves(s != 0 ? std::max(a2, b2) : std::min(a2, b2))) << at;
        // The load value c where u is not 0, else a + b.
        EXPECT_EQ(valueOf("sum"), halves(raw != 0 ? c2 : a2 + b2)) << at;
        loads += raw != 0;
      }
  // Every relation met equal operands.
  for (int k = 0; k < 5; ++k) EXPECT_GT(taken[k], 0) << "code " << k;
  EXPECT_GT(loads, 0);
}

TEST_F(KitControlRows, TheRowsPassTheirBench) {
  vorsk::Model* m = unscheduledModel("controlledBench");
  controlled(m);
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  expectBenchPasses(*core, 29, 300);
}

// An accumulator: the add with synchronous load whose sum returns through a
// register, the register's output cut to sfix(5,2) (7 bits); a load starts
// the sum at x, other cycles add x. The output is the sum of this cycle.
vorsk::Model* accumulator(KitBuilder& k, vorsk::Model* m) {
  Wire* x = k.input(m, "x", sfix(3, 2));
  Wire* ld = k.input(m, "ld", ufix(1, 0));
  vorsk::Block* held = k.block(m, "held", vorsk::A_REGISTER_BLOCK);
  vorsk::Block* narrow = k.block(m, "narrow", vorsk::A_CAST_BLOCK);
  k.set(narrow, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_CONVERT);
  k.set(narrow, vorsk::A_CAST_OUTPUT_TYPE, k.type(sfix(5, 2)));
  k.connect(k.out(held), narrow, 0);
  vorsk::Block* sum = k.block(m, "acc", vorsk::A_ADD_SLOAD_BLOCK);
  k.connect(x, sum, 0);
  k.connect(k.out(narrow), sum, 1);
  k.connect(ld, sum, vorsk::A_ADD_SLOAD_PORT_LOAD_CTRL);
  k.connect(x, sum, vorsk::A_ADD_SLOAD_PORT_LOAD_VALUE);
  k.connect(k.out(sum), held, 0);
  k.output(m, "acc", k.out(sum));
  return m;
}

TEST_F(KitControlRows, AnAccumulatorOfTheAddWithLoadFollowsARunningSum) {
  vorsk::Model* m = accumulator(*this, unscheduledModel("accumulator"));
  Generation g = generate(design);
  ASSERT_NE(g.model(m), nullptr);
  CoreDriver core(g, m);
  EXPECT_EQ(core.core().inputToOutputLatency(true), 0);
  std::mt19937_64 random(37);
  core.core().Reset();
  // The register starts at 0; the sum of x (sfix(3,2): 5 bits, quarters)
  // and the 7-bit held sum is 8 bits, in quarters.
  long held = 0;
  int wraps = 0;
  for (int cycle = 0; cycle < 400; ++cycle) {
    const long rx = static_cast<long>(random() % 32);
    const long ld = random() % 16 == 0;
    const long x = integerOf(rx, 5, true);
    core.set("x", rx);
    core.set("ld", ld);
    core.core().Execute();
    const long acc = ld ? x : x + held;
    ASSERT_EQ(core.get("acc"), rawOf(acc, 8)) << "cycle " << cycle;
    // The register keeps the 7 bits of the cast, signed.
    held = integerOf(acc & 127, 7, true);
    wraps += held != acc;
  }
  EXPECT_GT(wraps, 0) << "the held sum wrapped in its type";
}

TEST_F(KitControlRows, TheAccumulatorPassesItsBench) {
  vorsk::Model* m = accumulator(*this, unscheduledModel("accumulatorBench"));
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  expectBenchPasses(*core, 31, 300);
}

// Without a unit factory, the floating-point forms are not the rows'.
TEST_F(KitControlRows, FloatingPointFormsAreLeftToTheirFactories) {
  const NumTypeSpec single = NumTypeSpec::sfloatIEEE(23, 8);
  struct Case {
    const char* name;
    const vorsk::StaticString* type;
    const char* typeText;
  };
  for (const Case& c : {Case{"fcmp", &vorsk::A_COMPARECTRL_BLOCK, "compareBlock"},
                        Case{"fminmax", &vorsk::A_MINMAX_BLOCK, "minMaxBlock"}}) {
    SCOPED_TRACE(c.name);
    KitBuilder k;
    vorsk::Model* m = k.model("top");
    Wire* x = k.input(m, "x", single);
    Wire* sel = k.input(m, "sel", ufix(3, 0));
    vorsk::Block* b = k.block(m, c.name, *c.type);
    k.connect(x, b, 0);
    k.connect(x, b, 1);
    k.connect(sel, b, c.type == &vorsk::A_COMPARECTRL_BLOCK ? vorsk::A_COMPARE_PORT_SELECT
                                                             : vorsk::A_MINMAX_PORT_SELECT);
    k.output(m, "y", k.out(b));
    EXPECT_EQ(errorOf([&] { generate(k.design); }),
              std::string("Model 'top': block '") + c.name + "' of type '" + c.typeText + "' cannot be generated.");
  }
}

// The leading-bit counts of every mode (and without a mode) over every
// pattern of inputs of 1, 5 and 9 bits, signed and unsigned, against the
// standard library's counts of leading zeros and ones.
TEST_F(KitControlRows, LeadingBitCountsEqualTheStandardLibrarys) {
  vorsk::Model* m = unscheduledModel("counts");
  struct Mode {
    const char* name;
    const vorsk::StaticString* key;  // none: the default
  };
  const std::vector<Mode> modes = {{"zeros", &vorsk::A_BIT_COUNT_MODE_LEAD_ZEROS},
                                   {"ones", &vorsk::A_BIT_COUNT_MODE_LEAD_ONES},
                                   {"digits", &vorsk::A_BIT_COUNT_MODE_LEAD_DIGITS},
                                   {"plain", nullptr}};
  struct Input {
    const char* name;
    NumTypeSpec type;
    int width;
  };
  const std::vector<Input> inputs = {{"bit", ufix(1, 0), 1}, {"u5", ufix(3, 2), 5}, {"s9", sfix(4, 5), 9}};
  for (const Input& x : inputs) {
    Wire* w = input(m, x.name, x.type);
    for (const Mode& mode : modes) {
      vorsk::Block* c = block(m, std::string(x.name) + "_" + mode.name, vorsk::A_BIT_COUNT_BLOCK);
      connect(w, c, 0);
      if (mode.key) set(c, vorsk::A_BIT_COUNT_MODE, *mode.key);
      output(m, std::string(x.name) + "_" + mode.name, out(c));
    }
  }
  Generation g = generate(design);
  ASSERT_NE(g.model(m), nullptr);
  CoreDriver core(g, m);
  RefSim types(design, *m);
  for (const Input& x : inputs) {
    SCOPED_TRACE(x.name);
    for (long raw = 0; raw < (1L << x.width); ++raw) {
      core.set(x.name, raw);
      core.core().Execute();
      // The pattern at the top of a 32-bit word, zeros below it.
      const std::uint32_t top = static_cast<std::uint32_t>(raw) << (32 - x.width);
      const int zeros = std::min(std::countl_zero(top), x.width);
      const int ones = std::min(std::countl_one(top), x.width);
      const bool msb = (raw >> (x.width - 1)) & 1;
      for (const Mode& mode : modes) {
        const std::string out = std::string(x.name) + "_" + mode.name;
        const int expected = mode.key == &vorsk::A_BIT_COUNT_MODE_LEAD_ONES      ? ones
                             : mode.key == &vorsk::A_BIT_COUNT_MODE_LEAD_DIGITS ? (msb ? ones : zeros)
                                                                                 : zeros;
        // The kit's type of the count: the bits of the input's width, the
        // input's signedness (so a signed count of 8 and more wraps).
        const int wo = types.formatOf(&m->getOutputBlock()->getPort(str(out))->getWire()).width();
        EXPECT_EQ(core.get(out), rawOf(expected, wo)) << out << " of pattern " << raw;
      }
    }
  }
  // A mode the block does not know.
  set(m->getBlock(str("u5_zeros")), vorsk::A_BIT_COUNT_MODE, vorsk::A_TRUE);
  EXPECT_NE(errorOf([&] { generate(design); }).find("'bitCountMode' = true"), std::string::npos);
}

// The leading-bit counts and a choice of bits.
TEST_F(KitControlRows, TheBitRowsPassTheirBench) {
  vorsk::Model* m = unscheduledModel("bitsBench");
  Wire* x = input(m, "x", sfix(7, 4));
  vorsk::Block* choice = block(m, "choice", vorsk::A_CHOOSE_BITS_BLOCK);
  connect(x, choice, 0);
  set(choice, vorsk::A_CHOOSE_BITS_BIT_OFFSETS, tuple({num(10L), num(0L), num(-3L), num(4L)}));
  set(choice, vorsk::A_CHOOSE_BITS_OUTPUT_TYPE, type(ufix(6, 0)));
  output(m, "choice", out(choice));
  for (const vorsk::StaticString* mode : {&vorsk::A_BIT_COUNT_MODE_LEAD_ZEROS, &vorsk::A_BIT_COUNT_MODE_LEAD_ONES,
                                          &vorsk::A_BIT_COUNT_MODE_LEAD_DIGITS}) {
    vorsk::Block* c = block(m, mode->getString(), vorsk::A_BIT_COUNT_BLOCK);
    connect(x, c, 0);
    set(c, vorsk::A_BIT_COUNT_MODE, *mode);
    output(m, mode->getString(), out(c));
  }
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  expectBenchPasses(*core, 41, 300);
}

// The choice of bits from a 6-bit input: positions from both ends, one
// twice, into output types narrower, as wide and wider than the choice,
// signed and unsigned.
TEST_F(KitControlRows, TheChoiceOfBitsEqualsTheMachinesShifts) {
  vorsk::Model* m = unscheduledModel("choices");
  Wire* x = input(m, "x", sfix(4, 2));
  struct Choice {
    const char* name;
    std::vector<long> positions;
    NumTypeSpec type;
    int width;
  };
  const std::vector<Choice> choices = {{"same", {0, 5, -1, 2, 2, -6}, ufix(6, 0), 6},
                                       {"narrow", {5, 4, 3, 0}, sfix(3, 0), 3},
                                       {"wide", {1, -2}, ufix(5, 3), 8},
                                       {"one", {3}, ufix(1, 0), 1}};
  for (const Choice& c : choices) {
    vorsk::Block* blk = block(m, c.name, vorsk::A_CHOOSE_BITS_BLOCK);
    connect(x, blk, 0);
    std::vector<PureValueRef> positions;
    for (long p : c.positions) positions.push_back(num(p));
    set(blk, vorsk::A_CHOOSE_BITS_BIT_OFFSETS, tuple(positions));
    set(blk, vorsk::A_CHOOSE_BITS_OUTPUT_TYPE, type(c.type));
    output(m, c.name, out(blk));
  }
  {
    Generation g = generate(design);
    ASSERT_NE(g.model(m), nullptr);
    CoreDriver core(g, m);
    for (long raw = 0; raw < 64; ++raw) {
      core.set("x", raw);
      core.core().Execute();
      for (const Choice& c : choices) {
        long chosen = 0;
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
          const long p = c.positions[i] < 0 ? c.positions[i] + 6 : c.positions[i];
          chosen |= ((raw >> p) & 1) << i;
        }
        EXPECT_EQ(core.get(c.name), rawOf(chosen, c.width)) << c.name << " of pattern " << raw;
      }
    }
  }
  // A position past either end.
  for (long p : {6L, -7L}) {
    set(m->getBlock(str("one")), vorsk::A_CHOOSE_BITS_BIT_OFFSETS, tuple({num(p)}));
    EXPECT_NE(errorOf([&] { generate(design); }).find("'chooseBitsBitOffsets'"), std::string::npos) << p;
  }
}

// ---------------------------------------------------------------- CORDIC

struct CordicFormat {
  int f;        // fraction bits
  int intBits;  // integer bits, the sign among them
};

// The primitive block's CORDIC on stored integers, transcribed: x, y
// aligned to J fraction bits, N stages, the angle table rounded half up at
// 200 bits, pi and pi/2 from their doubles; the outputs at the output
// fraction counts.
struct CordicResult {
  mpz_class x, y, z;
};
CordicResult referenceCordic(mpz_class x, CordicFormat fx, mpz_class y, CordicFormat fy, mpz_class z, int f,
                             bool vectoring, int fxOut, int fyOut) {
  auto shift = [](mpz_class v, int k) {
    mpz_class r;
    if (k > 0)
      mpz_fdiv_q_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(k));
    else
      mpz_mul_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(-k));
    return r;
  };
  const int j0 = std::max(fx.f, fy.f);
  const int n = std::max(fx.intBits, fy.intBits) + j0 + 2;
  x = shift(x, fx.f - j0);
  y = shift(y, fy.f - j0);
  mpz_class halfPi, pi, a = 0;
  mpz_set_d(halfPi.get_mpz_t(), std::floor(std::ldexp(1.0, f) * 1.5707963267948966 + 0.5));
  mpz_set_d(pi.get_mpz_t(), std::floor(std::ldexp(1.0, f) * 3.141592653589793 + 0.5));
  if (vectoring) {
    if (x < 0) {
      x = -x;
      a = y < 0 ? mpz_class(-pi) : pi;
    }
  } else if (z > halfPi) {
    z -= pi;
    a = 1;
  } else if (z < -halfPi) {
    z += pi;
    a = 1;
  }
  mpfr_t t;
  mpfr_init2(t, 200);
  for (int j = 0; j < n; ++j) {
    mpfr_set_ui_2exp(t, 1, -j, MPFR_RNDN);
    mpfr_atan(t, t, MPFR_RNDN);
    mpfr_mul_2si(t, t, f, MPFR_RNDN);
    mpfr_add_d(t, t, 0.5, MPFR_RNDN);
    mpz_class tj;
    mpfr_get_z(tj.get_mpz_t(), t, MPFR_RNDZ);
    const bool d = vectoring ? y < 0 : z >= 0;
    const mpz_class xs = shift(x, j), ys = shift(y, j);
    if (d) {
      x -= ys;
      y += xs;
      z -= tj;
    } else {
      x += ys;
      y -= xs;
      z += tj;
    }
  }
  mpfr_clear(t);
  if (a != 0) {
    if (vectoring) {
      z = a - z;
    } else {
      x = -x;
      y = -y;
    }
  }
  return {shift(x, j0 - fxOut), shift(y, j0 - fyOut), z};
}

// Two blocks: x, y of sfix(4,6) with an angle of sfix(3,8); an unsigned x
// of ufix(5,3) with y of sfix(3,4) (aligned to 4 fraction bits) and an
// angle of sfix(2,6).
struct CordicCase {
  const char* name;
  NumTypeSpec x, y, angle;
};
const std::vector<CordicCase>& cordicCases() {
  static const std::vector<CordicCase> cases = {{"signed", sfix(4, 6), sfix(4, 6), sfix(3, 8)},
                                                {"mixed", ufix(5, 3), sfix(3, 4), sfix(2, 6)}};
  return cases;
}

vorsk::Model* cordicDesign(KitBuilder& k, vorsk::Model* m) {
  for (const CordicCase& c : cordicCases()) {
    const std::string n = c.name;
    vorsk::Block* blk = k.block(m, n, vorsk::A_CORDIC_BLOCK);
    k.connect(k.input(m, n + "_x", c.x), blk, vorsk::A_CORDIC_PORT_X);
    k.connect(k.input(m, n + "_y", c.y), blk, vorsk::A_CORDIC_PORT_Y);
    k.connect(k.input(m, n + "_p", c.angle), blk, vorsk::A_CORDIC_PORT_ANGLE);
    k.connect(k.input(m, n + "_mode", ufix(1, 0)), blk, vorsk::A_CORDIC_PORT_MODE);
    k.output(m, n + "_xo", k.keyWire(blk, vorsk::A_CORDIC_WIRE_X));
    k.output(m, n + "_yo", k.keyWire(blk, vorsk::A_CORDIC_WIRE_Y));
    k.output(m, n + "_po", k.keyWire(blk, vorsk::A_CORDIC_WIRE_ANGLE));
  }
  return m;
}

TEST_F(KitControlRows, TheCordicEqualsItsPrimitiveAndTheMachinesFunctions) {
  vorsk::Model* m = cordicDesign(*this, unscheduledModel("cordics"));
  Generation g = generate(design);
  ASSERT_NE(g.model(m), nullptr);
  CoreDriver core(g, m);
  RefSim types(design, *m);
  auto formatOfOutput = [&](const std::string& name) {
    return types.formatOf(&m->getOutputBlock()->getPort(str(name))->getWire());
  };
  std::mt19937_64 random(67);
  for (const CordicCase& c : cordicCases()) {
    SCOPED_TRACE(c.name);
    const std::string n = c.name;
    const CordicFormat fx{c.x.fracBits(), c.x.intBits()}, fy{c.y.fracBits(), c.y.intBits()};
    const int f = c.angle.fracBits();
    const mqx::Format xo = formatOfOutput(n + "_xo"), yo = formatOfOutput(n + "_yo"), po = formatOfOutput(n + "_po");
    const int stages = std::max(fx.intBits, fy.intBits) + std::max(fx.f, fy.f) + 2;
    double gain = 1;
    for (int j = 0; j < stages; ++j) gain *= std::sqrt(1 + std::ldexp(1.0, -2 * j));
    int checked[2] = {0, 0};
    for (int vector = 0; vector < 3000; ++vector) {
      auto draw = [&](const NumTypeSpec& t) {
        const int w = t.intBits() + t.fracBits();
        const long raw = static_cast<long>(random() % (1ul << w));
        return std::make_pair(raw, t.isSigned() && raw >= (1L << (w - 1)) ? raw - (1L << w) : raw);
      };
      const auto [rx, x] = draw(c.x);
      const auto [ry, y] = draw(c.y);
      const bool vectoring = random() % 2 == 0;
      // Half the vectorings start from the angle 0, where the result is the
      // arc tangent itself.
      const auto [rp, p] = vectoring && random() % 2 == 0 ? std::make_pair(0L, 0L) : draw(c.angle);
      core.set(n + "_x", rx);
      core.set(n + "_y", ry);
      core.set(n + "_p", rp);
      core.set(n + "_mode", vectoring ? 1 : 0);
      core.core().Execute();
      const CordicResult r = referenceCordic(x, fx, y, fy, p, f, vectoring, xo.f, yo.f);
      const std::string at = std::string(vectoring ? "vectoring" : "rotating") + " x=" + std::to_string(x) +
                             " y=" + std::to_string(y) + " p=" + std::to_string(p);
      ASSERT_EQ(core.get(n + "_xo"), rawOf(r.x.get_si(), xo.width())) << at;
      ASSERT_EQ(core.get(n + "_yo"), rawOf(r.y.get_si(), yo.width())) << at;
      ASSERT_EQ(core.get(n + "_po"), rawOf(r.z.get_si(), po.width())) << at;
      // The machine's functions, where the outputs hold the result: the
      // residual angle after the stages and the rounding of the table and
      // of every shift bound the error.
      const double vx = std::ldexp(static_cast<double>(x), -fx.f), vy = std::ldexp(static_cast<double>(y), -fy.f);
      const double angle = std::ldexp(static_cast<double>(p), -f);
      const double angleError = std::ldexp(1.0, 1 - stages) + stages * std::ldexp(1.0, -f - 1) + std::ldexp(1.0, -f);
      const double lsb = std::ldexp(1.0, -std::max(fx.f, fy.f));
      const double radius = std::hypot(vx, vy);
      const double vectorError = gain * radius * angleError + (stages + 2) * lsb * gain;
      const double outX = valueOfRaw(core.get(n + "_xo"), xo).get_d();
      const double outY = valueOfRaw(core.get(n + "_yo"), yo).get_d();
      const double outAngle = valueOfRaw(core.get(n + "_po"), po).get_d();
      if (vectoring) {
        // Where the angle's type holds the arc tangent.
        const double largest = std::ldexp(1.0, c.angle.intBits() - 1);
        if (p != 0 || radius < 8 * lsb || std::abs(std::atan2(vy, vx)) + angleError >= largest) continue;
        EXPECT_NEAR(outX, gain * radius, vectorError) << at;
        EXPECT_NEAR(outAngle, std::atan2(vy, vx), angleError + stages * lsb / radius) << at;
      } else {
        if (std::abs(angle) > 3.1) continue;
        EXPECT_NEAR(outX, gain * (vx * std::cos(angle) - vy * std::sin(angle)), vectorError) << at;
        EXPECT_NEAR(outY, gain * (vx * std::sin(angle) + vy * std::cos(angle)), vectorError) << at;
      }
      ++checked[vectoring ? 1 : 0];
    }
    EXPECT_GT(checked[0], 500) << "rotations against the machine";
    EXPECT_GT(checked[1], 20) << "vectorings against the machine";
  }
}

TEST_F(KitControlRows, TheCordicPassesItsBench) {
  vorsk::Model* m = cordicDesign(*this, unscheduledModel("cordicBench"));
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  expectBenchPasses(*core, 43, 300);
}

} // namespace kitgen_control_rows
