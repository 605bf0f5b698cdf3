// VariablePrecisionDSPBlock, products and registers: the three modes against
// exact sums on GMP (operands cut by the harness's FixedOracle to the block's
// types), the directions of products 1 and 3, the output stage (negation,
// single and double accumulation, the rounding constant on load, chain-in)
// against a reference kept on GMP rationals, the exact accumulator behind a
// narrow port, one table over the block's registers (depth, enable, clears),
// and the input scan chain.

#include "variable_precision_testing.h"

#include <functional>

namespace {

using namespace arithmetic_test;

// The exact value that a port of the given format stores for an input raw
// integer of another format.
mpq_class cut(const PortDesc& to, const PortDesc& from, const mpz_class& raw) {
  return storedValue(to, exactValue(raw, from.wl, from.iwl));
}

// ------------------------------------------------------------ products

// Normal mode, every register off: one to four multipliers, fixed and
// variable directions of products 1 and 3 (m1 - m0 and m3 - m2 when
// subtracting), fixed and variable negation, the rounding constant, the
// chain input cut to its type; random formats, both instances.
TEST(VariablePrecisionDSPBlock, NormalModeAgainstGmp) {
  Random random(35112);
  auto q = [&] { return kQuantisations[random.uniform(0, 3)]; };
  auto o = [&] { return kOverflows[random.uniform(0, 2)]; };
  for (bool isSigned : {true, false}) {
    for (int trial = 0; trial < 64; ++trial) {
      Vp v;
      const int n = 1 + trial % 4;
      v.mults = std::to_string(n);
      v.aExist = "1";
      const int mult1 = random.uniform(0, 2), mult3 = random.uniform(0, 2), negation = random.uniform(0, 2);
      // 0: fixed "ADD", 1: fixed other text, 2: variable.
      v.mult1Avail = mult1 == 2 ? "1" : "0";
      v.mult1Dir = mult1 == 0 ? "ADD" : mult1 == 1 ? "SUB" : "VARIABLE";
      v.mult3Avail = mult3 == 2 ? "1" : "0";
      v.mult3Dir = mult3 == 0 ? "ADD" : mult3 == 1 ? "add" : "VARIABLE";
      v.negateAvail = negation == 2 ? "1" : "0";
      v.op = negation == 0 ? "ADD" : negation == 1 ? "SUB" : "VARIABLE";
      v.roundUsed = random.chance() ? "1" : "0";
      v.constant = random.uniform(0, 63);
      v.fraction = random.uniform(-1, 64);
      v.chainIn = random.chance() ? "1" : "0";
      VpFormats f;
      f.a = random.format(isSigned, 1, 20, q(), o());
      f.b = random.format(isSigned, 1, 20, q(), o());
      f.c = f.o = f.p = random.format(isSigned, 1, 8);
      f.unused = random.format(isSigned, 1, 8);
      f.chainIn = random.format(isSigned, 1, 30, q(), o());
      f.aIn = random.format(isSigned, 1, 24);
      f.bIn = random.format(isSigned, 1, 24);
      f.cIn = f.aIn;
      f.chainPort = random.format(isSigned, 1, 40);
      f.out = random.format(isSigned, 2, 140, q(), o());
      SCOPED_TRACE(testing::Message() << (isSigned ? "signed" : "unsigned") << " trial " << trial << ": " << n
                                      << " multipliers, directions " << v.mult1Dir << " " << v.mult3Dir
                                      << ", negation " << v.op << (Vp::on(v.roundUsed) ? ", rounding constant" : "")
                                      << (Vp::on(v.chainIn) ? ", chain-in" : ""));
      VpRun run(v, f);
      for (int step = 0; step < 5; ++step) {
        std::map<std::string, Input> values;
        std::vector<mpq_class> m;
        for (int i = 0; i < n; ++i) {
          const mpz_class a = random.raw(f.aIn.wl, isSigned), b = random.raw(f.bIn.wl, isSigned);
          values["a" + std::to_string(i)] = rawInput(a);
          values["b" + std::to_string(i)] = rawInput(b);
          m.push_back(cut(f.a, f.aIn, a) * cut(f.b, f.bIn, b));
        }
        const bool dir1 = random.chance(), dir3 = random.chance(), negateIn = random.chance();
        values["dir1"] = bit(dir1);
        values["dir3"] = bit(dir3);
        values["negate"] = bit(negateIn);
        const bool add1 = mult1 == 2 ? dir1 : mult1 == 0;
        const bool add3 = mult3 == 2 ? dir3 : mult3 == 0;
        mpq_class s = m[0];
        if (n >= 2) s = add1 ? mpq_class(m[0] + m[1]) : mpq_class(m[1] - m[0]);
        if (n == 3) s += m[2];
        if (n == 4) s += add3 ? mpq_class(m[2] + m[3]) : mpq_class(m[3] - m[2]);
        if (negation == 2 ? negateIn : negation == 1) s = -s;
        if (Vp::on(v.roundUsed)) s += roundingConstant(int(v.constant), int(v.fraction));
        if (Vp::on(v.chainIn)) {
          const mpz_class c = random.raw(f.chainPort.wl, isSigned);
          values["chain"] = rawInput(c);
          s += cut(f.chainIn, f.chainPort, c);
        }
        EXPECT_EQ(run.step(values)[0], storedValue(f.out, s)) << step;
      }
    }
  }
}

// The directions of the block's description: products 6 and 10 give 16
// added and 4 subtracted (10 - 6); a registered variable direction reads its
// reset value, add, while aclr0 is active; with three multipliers the third
// direction plays no part; the fixed negation of any text but "ADD", also
// "VARIABLE" without "negate_available".
TEST(VariablePrecisionDSPBlock, DirectionRows) {
  const std::map<std::string, Input> two{{"a0", 2.0}, {"b0", 3.0}, {"a1", 2.0}, {"b1", 5.0}};
  for (const char* text : {"ADD", "SUB", "add", "VARIABLE"}) {
    Vp v;
    v.mults = "2";
    v.aExist = "1";
    v.mult1Dir = text;
    VpRun run(v);
    EXPECT_EQ(run.step(two)[0], std::string(text) == "ADD" ? 16 : 4) << text;
  }
  Vp variable;
  variable.mults = "2";
  variable.aExist = variable.mult1Avail = "1";
  variable.mult1Dir = "VARIABLE";
  variable.regMult1 = true;
  variable.asyncClear = true;
  VpRun run(variable);
  auto with = [&](double dir, double aclr0) {
    auto values = two;
    values["dir1"] = dir;
    values["aclr0"] = aclr0;
    return run.step(values)[0];
  };
  EXPECT_EQ(with(0.0, 0.0), 16) << "the register's reset value adds";
  EXPECT_EQ(with(0.0, 0.0), 4);
  EXPECT_EQ(with(1.0, 0.0), 4);
  EXPECT_EQ(with(1.0, 0.0), 16);
  EXPECT_EQ(with(0.0, 0.0), 16);
  EXPECT_EQ(with(0.0, 1.0), 16) << "aclr0: the registered control reads true";
  EXPECT_EQ(with(0.0, 0.0), 16) << "reset by the update";

  for (const char* text : {"ADD", "SUB"}) {
    Vp three;
    three.mults = "3";
    three.aExist = "1";
    three.mult3Dir = text;
    VpRun run3(three);
    EXPECT_EQ(run3.step({{"a0", 1.0}, {"b0", 1.0}, {"a1", 2.0}, {"b1", 1.0}, {"a2", 4.0}, {"b2", 1.0}})[0], 7) << text;
    Vp four = three;
    four.mults = "4";
    VpRun run4(four);
    EXPECT_EQ(run4.step({{"a2", 2.0}, {"b2", 3.0}, {"a3", 2.0}, {"b3", 5.0}})[0], std::string(text) == "ADD" ? 16 : 4)
        << text;
  }

  // -mult_sum + constant + chain-in: -16 + 16 + 100.
  struct Row {
    const char* op;
    const char* available;
    double result;
  };
  for (const Row& row : {Row{"ADD", "0", 132}, Row{"SUB", "0", 100}, Row{"", "0", 100}, Row{"VARIABLE", "0", 100},
                         Row{"VARIABLE", "1", 132}}) {
    Vp v;
    v.mults = "2";
    v.aExist = "1";
    v.op = row.op;
    v.negateAvail = row.available;
    v.roundUsed = v.chainIn = "1";
    v.constant = 4;
    VpRun negated(v);
    auto values = two;
    values["chain"] = 100.0;
    EXPECT_EQ(negated.step(values)[0], row.result) << row.op << " " << row.available;
  }
}

// Complex mode: the real and imaginary parts of the exact product, cut to
// extra port 3's type and then to the ports'; (3 + 2j)(1 - 4j) = 11 - 10j.
TEST(VariablePrecisionDSPBlock, ComplexModeAgainstGmp) {
  Vp v;
  v.complex = "1";
  {
    VpRun run(v);
    EXPECT_EQ(run.step({{"are", 3.0}, {"aim", 2.0}, {"bre", 1.0}, {"bim", -4.0}}), (std::vector<mpq_class>{11, -10}));
  }
  Random random(35113);
  auto q = [&] { return kQuantisations[random.uniform(0, 3)]; };
  auto o = [&] { return kOverflows[random.uniform(0, 2)]; };
  for (bool isSigned : {true, false}) {
    for (int trial = 0; trial < 24; ++trial) {
      VpFormats f = vpFormats(isSigned);
      f.a = random.format(isSigned, 1, 20, q(), o());
      f.b = random.format(isSigned, 1, 20, q(), o());
      f.o = random.format(isSigned, 1, 40, q(), o());
      f.aIn = random.format(isSigned, 1, 24);
      f.bIn = random.format(isSigned, 1, 24);
      f.out = random.format(isSigned, 1, 48, q(), o());
      VpRun run(v, f);
      for (int step = 0; step < 4; ++step) {
        const mpz_class ar = random.raw(f.aIn.wl, isSigned), ai = random.raw(f.aIn.wl, isSigned);
        const mpz_class br = random.raw(f.bIn.wl, isSigned), bi = random.raw(f.bIn.wl, isSigned);
        const mpq_class are = cut(f.a, f.aIn, ar), aim = cut(f.a, f.aIn, ai);
        const mpq_class bre = cut(f.b, f.bIn, br), bim = cut(f.b, f.bIn, bi);
        const std::vector<mpq_class> out =
            run.step({{"are", rawInput(ar)}, {"aim", rawInput(ai)}, {"bre", rawInput(br)}, {"bim", rawInput(bi)}});
        EXPECT_EQ(out[0], storedValue(f.out, storedValue(f.o, are * bre - aim * bim))) << trial << " " << step;
        EXPECT_EQ(out[1], storedValue(f.out, storedValue(f.o, are * bim + aim * bre))) << trial << " " << step;
      }
    }
  }
}

// 18x18 plus 36 mode: A x B + C, then the output stage; 3 x 5 + 7 = 22.
TEST(VariablePrecisionDSPBlock, Plus36ModeAgainstGmp) {
  Vp plain;
  plain.plus36 = "1";
  VpRun example(plain);
  EXPECT_EQ(example.step({{"a", 3.0}, {"b", 5.0}, {"c", 7.0}})[0], 22);
  Random random(35114);
  for (bool isSigned : {true, false}) {
    for (int trial = 0; trial < 24; ++trial) {
      Vp v;
      v.plus36 = "1";
      v.op = random.chance() ? "ADD" : "SUB";
      v.roundUsed = random.chance() ? "1" : "0";
      v.constant = random.uniform(0, 63);
      v.fraction = random.uniform(0, 40);
      v.chainIn = random.chance() ? "1" : "0";
      VpFormats f = vpFormats(isSigned);
      f.a = random.format(isSigned, 1, 18);
      f.b = random.format(isSigned, 1, 18);
      f.c = random.format(isSigned, 1, 36, kQuantisations[random.uniform(0, 3)], kOverflows[random.uniform(0, 2)]);
      f.aIn = random.format(isSigned, 1, 24);
      f.bIn = random.format(isSigned, 1, 24);
      f.cIn = random.format(isSigned, 1, 40);
      VpRun run(v, f);
      for (int step = 0; step < 4; ++step) {
        const mpz_class a = random.raw(f.aIn.wl, isSigned), b = random.raw(f.bIn.wl, isSigned);
        const mpz_class c = random.raw(f.cIn.wl, isSigned), chain = random.raw(f.chainPort.wl, isSigned);
        mpq_class s = cut(f.a, f.aIn, a) * cut(f.b, f.bIn, b) + cut(f.c, f.cIn, c);
        if (v.op != "ADD") s = -s;
        if (Vp::on(v.roundUsed)) s += roundingConstant(int(v.constant), int(v.fraction));
        if (Vp::on(v.chainIn)) s += cut(f.chainIn, f.chainPort, chain);
        EXPECT_EQ(run.step({{"a", rawInput(a)}, {"b", rawInput(b)}, {"c", rawInput(c)}, {"chain", rawInput(chain)}})[0],
                  storedValue(f.out, s))
            << trial << " " << step;
      }
    }
  }
}

// ------------------------------------------------------------ output stage

// The output stage over seeded random streams, in the normal and the 18x18
// plus 36 mode: accumulate control (registered or not), single and double
// accumulation, the output register, the rounding constant on load, fixed and
// variable negation (registered or not), chain-in, the output registers'
// enable and both clears, against a reference that keeps the exact values on
// GMP rationals.
TEST(VariablePrecisionDSPBlock, OutputStageAgainstAReference) {
  Random random(35115);
  for (int trial = 0; trial < 48; ++trial) {
    const bool isSigned = trial % 2 == 0;
    Vp v;
    const bool plus36 = trial % 4 >= 2;
    if (plus36) v.plus36 = "1";
    v.accum = random.chance(0.8) ? "1" : "0";
    v.regAccum = random.chance();
    v.regOutput = random.chance();
    v.doubleAccum = random.chance() ? "1" : "0";
    v.roundUsed = random.chance(0.7) ? "1" : "0";
    v.constant = random.uniform(0, 20);
    v.fraction = random.uniform(0, 8);
    const int negation = random.uniform(0, 2);
    v.negateAvail = negation == 2 ? "1" : "0";
    v.op = negation == 0 ? "ADD" : negation == 1 ? "SUB" : "VARIABLE";
    v.regNegate = random.chance();
    v.chainIn = random.chance() ? "1" : "0";
    v.clockEna = true;
    v.ena0 = v.ena1 = "1";
    v.selOutput = "ENABLE 1";
    v.asyncClear = true;
    VpFormats f = vpFormats(isSigned);
    f.a = f.aIn = random.format(isSigned, 2, 12);
    f.b = f.bIn = random.format(isSigned, 2, 12);
    f.c = f.cIn = random.format(isSigned, 2, 12);
    f.chainIn = random.format(isSigned, 2, 16);
    f.chainPort = random.format(isSigned, 2, 20);
    SCOPED_TRACE(testing::Message() << "trial " << trial << (plus36 ? " 18x18 plus 36" : " normal")
                                    << (Vp::on(v.accum) ? " accumulating" : "") << (v.regAccum ? " (registered)" : "")
                                    << (v.regOutput ? ", output register" : "")
                                    << (Vp::on(v.doubleAccum) ? ", double" : "") << ", negation " << v.op
                                    << (v.regNegate ? " (registered)" : "")
                                    << (Vp::on(v.roundUsed) ? ", rounding constant" : "")
                                    << (Vp::on(v.chainIn) ? ", chain-in" : ""));
    VpRun run(v, f);
    const bool accumUsed = Vp::on(v.accum), doubleUsed = Vp::on(v.doubleAccum);
    const bool negateVariable = negation == 2;
    const mpq_class rc = roundingConstant(int(v.constant), int(v.fraction));
    mpq_class outStage = 0, lastWritten = 0, doubleStage = 0;
    bool accumReg = false, noAccumReg = false, negateReg = false;
    for (int cycle = 0; cycle < 40; ++cycle) {
      std::map<std::string, Input> values;
      mpq_class m;
      const mpz_class a = random.raw(f.a.wl, isSigned), b = random.raw(f.b.wl, isSigned);
      const mpz_class c = random.raw(f.c.wl, isSigned), chain = random.raw(f.chainPort.wl, isSigned);
      values[plus36 ? "a" : "a0"] = rawInput(a);
      values[plus36 ? "b" : "b0"] = rawInput(b);
      values["c"] = rawInput(c);
      values["chain"] = rawInput(chain);
      m = exactValue(a, f.a.wl, f.a.iwl) * exactValue(b, f.b.wl, f.b.iwl);
      if (plus36) m += exactValue(c, f.c.wl, f.c.iwl);
      const bool accumIn = random.chance(0.7), negateIn = random.chance(0.3), enable = random.chance(0.8);
      const bool aclr0 = random.chance(0.08), aclr1 = random.chance(0.08);
      values["accum"] = bit(accumIn);
      values["negate"] = bit(negateIn);
      values["ena1"] = bit(enable);
      values["aclr0"] = bit(aclr0);
      values["aclr1"] = bit(aclr1);

      const bool accumulate = accumUsed && (v.regAccum ? !aclr0 && accumReg : accumIn);
      const bool load = !accumUsed || (v.regAccum ? !aclr0 && noAccumReg : !accumIn);
      const bool negate = negateVariable ? (v.regNegate ? !aclr0 && negateReg : negateIn) : negation == 1;
      const mpq_class outRead = v.regOutput ? (aclr1 ? mpq_class(0) : outStage) : lastWritten;
      mpq_class s = negate ? mpq_class(-m) : m;
      if (accumulate)
        s += doubleUsed ? (aclr1 ? mpq_class(0) : doubleStage) : outRead;
      else if (Vp::on(v.roundUsed) && load)
        s += rc;
      if (Vp::on(v.chainIn)) s += cut(f.chainIn, f.chainPort, chain);
      const mpq_class shown = v.regOutput ? outRead : s;
      ASSERT_EQ(run.step(values)[0], storedValue(f.out, shown)) << cycle;

      const mpq_class doubleInput = v.regOutput ? outRead : s;
      lastWritten = s;
      if (v.regOutput) {
        if (aclr1)
          outStage = 0;
        else if (enable)
          outStage = s;
      }
      if (doubleUsed) {
        if (aclr1)
          doubleStage = 0;
        else if (enable)
          doubleStage = doubleInput;
      }
      accumReg = !aclr0 && accumIn;
      noAccumReg = !aclr0 && !accumIn;
      negateReg = !aclr0 && negateIn;
    }
  }
}

// The rows of the block's description: the running sum at once with every
// register off, one cycle later with the output register; the accumulate
// control's register delays the accumulation and the rounding constant's
// load alike; aclr0 on that register adds neither; aclr1 on the output
// register reads 0 and restarts the sum; the chain input cut to its type.
TEST(VariablePrecisionDSPBlock, OutputStageRows) {
  for (bool reg : {false, true}) {
    Vp v;
    v.accum = "1";
    v.regOutput = reg;
    v.asyncClear = true;
    VpRun run(v);
    std::vector<double> shown;
    for (int t = 0; t < 6; ++t)
      shown.push_back(run.step({{"a0", 1.0}, {"b0", 2.0}, {"accum", 1.0}, {"aclr1", bit(t == 3)}})[0].get_d());
    EXPECT_EQ(shown, reg ? (std::vector<double>{0, 2, 4, 0, 0, 2}) : (std::vector<double>{2, 4, 6, 8, 10, 12}));
  }
  for (bool reg : {false, true}) {
    Vp v;
    v.accum = v.roundUsed = "1";
    v.constant = 4;
    v.regAccum = reg;
    v.asyncClear = true;
    VpRun run(v);
    const int control[] = {0, 0, 1, 1, 0, 0, 0};
    std::vector<double> shown;
    for (int t = 0; t < 7; ++t)
      shown.push_back(
          run.step({{"a0", 1.0}, {"b0", 1.0}, {"accum", double(control[t])}, {"aclr0", bit(t == 6)}})[0].get_d());
    EXPECT_EQ(shown, reg ? (std::vector<double>{1, 17, 17, 18, 19, 17, 1}) : (std::vector<double>{17, 17, 18, 19, 17, 17, 17}))
        << (reg ? "registered: starts from neither accumulating nor loading" : "");
  }
  Vp chain;
  chain.chainIn = "1";
  VpFormats f = vpFormats();
  f.chainIn = sfix(8, 4);
  f.chainPort = sfix(24, 12);
  VpRun run(chain, f);
  EXPECT_EQ(run.step({{"chain", 1.0390625}})[0], 1) << "cut to 4 fraction bits";
  EXPECT_EQ(run.step({{"chain", 100.0}})[0], storedValue(f.chainIn, 100)) << "wrapped into 4 integer bits";

  // The scan-out in the 18x18 plus 36 mode has no A register bank: the
  // result is written, then the range error.
  Vp plus36;
  plus36.plus36 = plus36.scan = "1";
  plus36.scanout = true;
  VpRun scan(plus36);
  EXPECT_EQ(errorOf([&] { scan.outputsOnly({{"a", 3.0}, {"b", 5.0}, {"c", 7.0}}); }), "invalid vector<T> subscript");
  EXPECT_EQ(exactOf(scan.driver().output(0)), 22);
}

// The accumulator is exact behind a narrow port: a saturating port shows the
// sum clamped and follows it back down; a wrapping one the sum modulo 2^8; a
// truncating integer port the running sum of halves.
TEST(VariablePrecisionDSPBlock, ExactAccumulatorBehindANarrowPort) {
  struct Row {
    PortDesc out;
    double product;
    std::vector<double> shown;
  };
  const Row rows[] = {
      {ufix(8, 8, sc_dt::SC_TRN, sc_dt::SC_SAT), 100, {100, 200, 255, 255, 255, 200, 100}},
      {ufix(8, 8), 100, {100, 200, 44, 144, 44, 200, 100}},
      {ufix(8, 8), 0.5, {0, 1, 1, 2, 1, 1, 0}},
  };
  for (const Row& row : rows) {
    Vp v;
    v.accum = v.negateAvail = "1";
    v.op = "VARIABLE";
    VpFormats f = vpFormats(false);
    f.out = row.out;
    VpRun run(v, f);
    std::vector<double> shown;
    for (int t = 0; t < 7; ++t)
      shown.push_back(run.step({{"a0", row.product}, {"b0", 1.0}, {"accum", 1.0}, {"negate", bit(t >= 4)}})[0].get_d());
    EXPECT_EQ(shown, row.shown) << row.product;
  }
}

// ------------------------------------------------------------ registers

// One row per register (or pair of registers that move together) of every
// mode. Each row's register is on (depth 1) or off (depth 0) with everything
// else off; its enable selector picks enable 1; `present` carries a value
// into it, `baseline` the value it holds otherwise. With the register on:
// the value arrives one cycle later; the register moves only while enable 1
// is high; its own clear reads its reset value at once and resets it; the
// other clear leaves it. With it off the value passes at once, through a low
// enable and an active clear.
struct RegisterRow {
  const char* name;
  std::function<void(Vp&, bool)> configure;
  std::vector<std::string Vp::*> selectors;
  int clear;
  std::map<std::string, Input> present;
  std::map<std::string, Input> baseline;
  std::size_t output;
  double with;     // observed while the register gives the present value
  double without;  // ... the baseline value
  double reset;    // ... its reset value
};

std::vector<RegisterRow> registerRows() {
  auto dorsa = [](Vp& v) { v.family = "Dorsa 10"; };
  const std::map<std::string, Input> a0 = {{"a0", 3.0}, {"b0", 5.0}}, noA0 = {{"a0", 0.0}, {"b0", 5.0}},
                                     noB0 = {{"a0", 3.0}, {"b0", 0.0}};
  const std::map<std::string, Input> a = {{"a", 3.0}, {"b", 5.0}}, noA = {{"a", 0.0}, {"b", 5.0}},
                                     noB = {{"a", 3.0}, {"b", 0.0}};
  const std::map<std::string, Input> c0 = {{"a0", 2.0}, {"b0", 1.0}, {"c0", 7.0}},
                                     noC0 = {{"a0", 2.0}, {"b0", 1.0}, {"c0", 0.0}};
  const std::map<std::string, Input> sel = {{"a0", 2.0}, {"sel0", 3.0}}, noSel = {{"a0", 2.0}, {"sel0", 0.0}};
  const std::map<std::string, Input> dir1 = {{"a0", 2.0}, {"b0", 3.0}, {"a1", 2.0}, {"b1", 5.0}, {"dir1", 0.0}},
                                     add1 = {{"a0", 2.0}, {"b0", 3.0}, {"a1", 2.0}, {"b1", 5.0}, {"dir1", 1.0}};
  const std::map<std::string, Input> dir3 = {{"a2", 2.0}, {"b2", 3.0}, {"a3", 2.0}, {"b3", 5.0}, {"dir3", 0.0}},
                                     add3 = {{"a2", 2.0}, {"b2", 3.0}, {"a3", 2.0}, {"b3", 5.0}, {"dir3", 1.0}};
  const std::map<std::string, Input> accum = {{"a0", 1.0}, {"b0", 1.0}, {"accum", 1.0}},
                                     noAccum = {{"a0", 1.0}, {"b0", 1.0}, {"accum", 0.0}};
  const std::map<std::string, Input> negate = {{"a0", 3.0}, {"b0", 5.0}, {"negate", 1.0}},
                                     noNegate = {{"a0", 3.0}, {"b0", 5.0}, {"negate", 0.0}};
  auto selectorBank = [](Vp& v) {
    v.coefRom = v.selExist = "1";
    v.bExist = "0";
    v.coeffs[0] = {0, 10, 20, 30, 40, 50, 60, 70};
  };
  auto accumulating = [](Vp& v) {
    v.accum = v.roundUsed = "1";
    v.constant = 4;
  };
  auto negating = [](Vp& v) {
    v.negateAvail = "1";
    v.op = "VARIABLE";
  };
  return {
      // Normal mode.
      {"A input registers", [](Vp& v, bool on) { v.regA = on; }, {&Vp::selA}, 0, a0, noA0, 0, 15, 0, 0},
      {"A pipeline registers",
       [=](Vp& v, bool on) {
         dorsa(v);
         v.inputPipe = on ? "1" : "0";
       },
       {&Vp::pipeSel}, 1, a0, noA0, 0, 15, 0, 0},
      {"B input registers", [](Vp& v, bool on) { v.regB = on; }, {&Vp::selB}, 0, a0, noB0, 0, 15, 0, 0},
      {"B pipeline registers",
       [=](Vp& v, bool on) {
         dorsa(v);
         v.inputPipe = on ? "1" : "0";
       },
       {&Vp::pipeSel}, 1, a0, noB0, 0, 15, 0, 0},
      {"C input registers (with A and B)",
       [](Vp& v, bool on) {
         v.preadder = v.cExist = "1";
         v.regA = v.regB = on;
       },
       {&Vp::selA, &Vp::selB}, 0, c0, noC0, 0, 21, 0, 0},
      {"C pipeline registers",
       [=](Vp& v, bool on) {
         dorsa(v);
         v.preadder = v.cExist = "1";
         v.inputPipe = on ? "1" : "0";
       },
       {&Vp::pipeSel}, 1, c0, noC0, 0, 21, 0, 0},
      {"selector input registers (with A)",
       [=](Vp& v, bool on) {
         selectorBank(v);
         v.regA = on;
       },
       {&Vp::selA, &Vp::selB}, 0, sel, noSel, 0, 60, 0, 0},
      {"selector pipeline registers",
       [=](Vp& v, bool on) {
         dorsa(v);
         selectorBank(v);
         v.inputPipe = on ? "1" : "0";
       },
       {&Vp::pipeSel}, 1, sel, noSel, 0, 60, 0, 0},
      {"direction register of multiplier 1",
       [](Vp& v, bool on) {
         v.mults = "2";
         v.aExist = v.mult1Avail = "1";
         v.mult1Dir = "VARIABLE";
         v.regMult1 = on;
       },
       {&Vp::selControl}, 0, dir1, add1, 0, 4, 16, 16},
      {"direction pipeline register of multiplier 1",
       [=](Vp& v, bool on) {
         dorsa(v);
         v.mults = "2";
         v.aExist = v.mult1Avail = "1";
         v.mult1Dir = "VARIABLE";
         v.addnsubPipe = on ? "1" : "0";
       },
       {&Vp::pipeSel}, 1, dir1, add1, 0, 4, 16, 16},
      {"direction register of multiplier 3",
       [](Vp& v, bool on) {
         v.mults = "4";
         v.aExist = v.mult3Avail = "1";
         v.mult3Dir = "VARIABLE";
         v.regMult3 = on;
       },
       {&Vp::selControl}, 0, dir3, add3, 0, 4, 16, 16},
      {"systolic registers", [](Vp& v, bool on) { v.systolic = on ? "1" : "0"; }, {&Vp::selOutput}, 1, a0, noA0, 0,
       15, 0, 0},
      // 18x18 plus 36 mode.
      {"A register (18x18 plus 36)",
       [](Vp& v, bool on) {
         v.plus36 = "1";
         v.regA = on;
       },
       {&Vp::selA}, 0, a, noA, 0, 15, 0, 0},
      {"A pipeline register (18x18 plus 36)",
       [=](Vp& v, bool on) {
         dorsa(v);
         v.plus36 = "1";
         v.inputPipe = on ? "1" : "0";
       },
       {&Vp::pipeSel}, 1, a, noA, 0, 15, 0, 0},
      {"B register (18x18 plus 36)",
       [](Vp& v, bool on) {
         v.plus36 = "1";
         v.regB = on;
       },
       {&Vp::selB}, 0, a, noB, 0, 15, 0, 0},
      {"B pipeline register (18x18 plus 36)",
       [=](Vp& v, bool on) {
         dorsa(v);
         v.plus36 = "1";
         v.inputPipe = on ? "1" : "0";
       },
       {&Vp::pipeSel}, 1, a, noB, 0, 15, 0, 0},
      {"C register (18x18 plus 36)",
       [](Vp& v, bool on) {
         v.plus36 = "1";
         v.regJoint = on;
       },
       {&Vp::selAB}, 0, {{"c", 7.0}}, {{"c", 0.0}}, 0, 7, 0, 0},
      {"C pipeline register (18x18 plus 36)",
       [=](Vp& v, bool on) {
         dorsa(v);
         v.plus36 = "1";
         v.inputPipe = on ? "1" : "0";
       },
       {&Vp::pipeSel}, 1, {{"c", 7.0}}, {{"c", 0.0}}, 0, 7, 0, 0},
      // The output stage.
      {"chain-in register",
       [](Vp& v, bool on) {
         v.chainIn = "1";
         v.systolic = on ? "1" : "0";
       },
       {&Vp::selOutput}, 1, {{"chain", 7.0}}, {{"chain", 0.0}}, 0, 7, 0, 0},
      {"accumulate control registers",
       [=](Vp& v, bool on) {
         accumulating(v);
         v.regAccum = on;
       },
       {&Vp::selControl}, 0, accum, noAccum, 0, 18, 17, 1},
      {"accumulate control pipeline registers",
       [=](Vp& v, bool on) {
         dorsa(v);
         accumulating(v);
         v.accumPipe = on ? "1" : "0";
       },
       {&Vp::pipeSel}, 1, accum, noAccum, 0, 18, 17, 1},
      {"negate register",
       [=](Vp& v, bool on) {
         negating(v);
         v.regNegate = on;
       },
       {&Vp::selControl}, 0, negate, noNegate, 0, -15, 15, 15},
      {"negate pipeline register",
       [=](Vp& v, bool on) {
         dorsa(v);
         negating(v);
         v.negatePipe = on ? "1" : "0";
       },
       {&Vp::pipeSel}, 1, negate, noNegate, 0, -15, 15, 15},
      {"output register", [](Vp& v, bool on) { v.regOutput = on; }, {&Vp::selOutput}, 1, a0, noA0, 0, 15, 0, 0},
      // Complex mode.
      {"complex A registers, real part",
       [=](Vp& v, bool on) {
         v.complex = "1";
         v.regComplexA = on;
       },
       {&Vp::selComplexA}, 0, {{"are", 3.0}, {"bre", 5.0}}, {{"are", 0.0}, {"bre", 5.0}}, 0, 15, 0, 0},
      {"complex A registers, imaginary part",
       [=](Vp& v, bool on) {
         v.complex = "1";
         v.regComplexA = on;
       },
       {&Vp::selComplexA}, 0, {{"aim", 3.0}, {"bre", 5.0}}, {{"aim", 0.0}, {"bre", 5.0}}, 1, 15, 0, 0},
      {"complex B registers, real part",
       [=](Vp& v, bool on) {
         v.complex = "1";
         v.regComplexB = on;
       },
       {&Vp::selComplexB}, 0, {{"are", 3.0}, {"bre", 5.0}}, {{"are", 3.0}, {"bre", 0.0}}, 0, 15, 0, 0},
      {"complex B registers, imaginary part",
       [=](Vp& v, bool on) {
         v.complex = "1";
         v.regComplexB = on;
       },
       {&Vp::selComplexB}, 0, {{"are", 3.0}, {"bim", 5.0}}, {{"are", 3.0}, {"bim", 0.0}}, 1, 15, 0, 0},
      {"complex output registers, real part",
       [=](Vp& v, bool on) {
         v.complex = "1";
         v.regOutput = on;
       },
       {&Vp::selOutput}, 1, {{"are", 3.0}, {"bre", 5.0}}, {{"are", 0.0}, {"bre", 5.0}}, 0, 15, 0, 0},
      {"complex output registers, imaginary part",
       [=](Vp& v, bool on) {
         v.complex = "1";
         v.regOutput = on;
       },
       {&Vp::selOutput}, 1, {{"aim", 3.0}, {"bre", 5.0}}, {{"aim", 0.0}, {"bre", 5.0}}, 1, 15, 0, 0},
  };
}

TEST(VariablePrecisionDSPBlock, RegisterTable) {
  for (const RegisterRow& row : registerRows()) {
    for (bool on : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (on ? "" : ", off"));
      Vp v;
      row.configure(v, on);
      v.clockEna = true;
      v.ena0 = v.ena1 = v.ena2 = "1";
      v.asyncClear = true;
      for (std::string Vp::*selector : row.selectors) v.*selector = "ENABLE 1";
      VpRun run(v);
      const int own = row.clear, other = 1 - row.clear;
      auto step = [&](bool present, bool enable, int clear) {
        std::map<std::string, Input> values = present ? row.present : row.baseline;
        values["ena1"] = bit(enable);
        if (clear >= 0) values["aclr" + std::to_string(clear)] = 1.0;
        return run.step(values).at(row.output).get_d();
      };
      for (int t = 0; t < 3; ++t) step(false, true, -1);
      ASSERT_EQ(step(false, true, -1), row.without) << "baseline";
      if (!on) {
        EXPECT_EQ(step(true, false, own), row.with) << "depth 0: at once, through a low enable and its clear";
        continue;
      }
      EXPECT_EQ(step(true, true, -1), row.without) << "one cycle to arrive";
      EXPECT_EQ(step(false, false, -1), row.with) << "arrived, and held while its enable is low";
      EXPECT_EQ(step(false, false, own), row.reset) << "its clear reads the reset value at once";
      EXPECT_EQ(step(false, true, -1), row.reset) << "and resets it, also with its enable low";
      EXPECT_EQ(step(true, false, -1), row.without);
      EXPECT_EQ(step(false, true, -1), row.without) << "not loaded while its enable was low";
      EXPECT_EQ(step(true, true, other), row.without);
      EXPECT_EQ(step(false, true, other), row.with) << "the other clear leaves it";
      EXPECT_EQ(step(false, true, -1), row.without);
    }
  }
}

// The input scan chain: A line i (i >= 1) takes line i - 1's register; its
// depth is 1 plus a scan delay register when "input_scan_delay_regs_used"
// and ("input_scan_delay_ay_reg_used" or i = 2); the scan-out output reads a
// register of its own behind the last line when the delay registers are used
// or there are three multipliers, else the last line.
TEST(VariablePrecisionDSPBlock, InputScanChain) {
  for (int n = 2; n <= 4; ++n) {
    for (int delays = 0; delays < 3; ++delays) {
      Vp v;
      v.mults = std::to_string(n);
      v.scan = "1";
      v.scanout = true;
      v.regA = true;
      v.scanDelay = delays >= 1 ? "1" : "0";
      v.scanDelayAy = delays == 2 ? "1" : "0";
      std::vector<int> depth(static_cast<std::size_t>(n), 1);
      for (int i = 1; i < n; ++i)
        if (delays >= 1 && (delays == 2 || i == 2)) depth[std::size_t(i)] = 2;
      if (n == 4 && delays == 1) {
        EXPECT_EQ(depth, (std::vector<int>{1, 1, 2, 1}));
      }
      if (n == 4 && delays == 2) {
        EXPECT_EQ(depth, (std::vector<int>{1, 2, 2, 2}));
      }
      const bool scanoutRegister = delays >= 1 || n == 3;
      SCOPED_TRACE(testing::Message() << n << " multipliers, delays " << delays);
      VpRun run(v);
      // 3 at the A input in cycle 1; multiplier i weighs its operand by 2^i.
      std::map<std::string, Input> weights;
      for (int i = 0; i < n; ++i) weights["b" + std::to_string(i)] = double(1 << i);
      std::vector<int> arrival(static_cast<std::size_t>(n));
      int t = 1;
      for (int i = 0; i < n; ++i) arrival[std::size_t(i)] = t += depth[std::size_t(i)];
      const int scanout = arrival.back() + (scanoutRegister ? 1 : 0);
      for (int cycle = 0; cycle < 12; ++cycle) {
        auto values = weights;
        values["a0"] = cycle == 1 ? 3.0 : 0.0;
        const std::vector<mpq_class> out = run.step(values);
        double expected = 0;
        for (int i = 0; i < n; ++i)
          if (cycle == arrival[std::size_t(i)]) expected += 3.0 * (1 << i);
        EXPECT_EQ(out[0], expected) << cycle;
        EXPECT_EQ(out[1], cycle == scanout ? 3 : 0) << cycle;
      }
    }
  }
}

} // namespace
