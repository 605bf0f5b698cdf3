// Comparator (the nine instances and six relations against exact rationals)
// and BarrelShifter (against machine shifts, the oracle and doubles).

#include "arithmetic_testing.h"

#include <cmath>
#include <limits>

namespace {

using namespace arithmetic_test;

// Steps both blocks through ModelDriver and checks their outputs against results worked out beside
// the model. For the comparator, randomValue produces an operand both as driver input and as a
// rational, and relationHolds turns the sign of their comparison into the expected bit. For the
// shifter, shifterParams sets the options, and the inputs must then follow in order: operand,
// distance, and whichever of direction, enable and clear are switched on. The random tests use
// fixed seeds, so a failure repeats as long as the sequence of draws is unchanged.
const char* const kRelations[] = {"a == b", "a ~= b", "a < b", "a <= b", "a >= b", "a > b"};

// relation is an index into kRelations, so the two must keep the same order; index 0 is handled by
// the default. compare counts only by its sign: relation 3, "a <= b", holds for 0 and for negative
// values.
bool relationHolds(int relation, int compare) {
  switch (relation) {
  case 1: return compare != 0;
  case 2: return compare < 0;
  case 3: return compare <= 0;
  case 4: return compare >= 0;
  case 5: return compare > 0;
  default: return compare == 0;
  }
}

// input and exact must describe the same number, since the model sees one and the expected result
// comes from the other. Code that replaces one has to replace both.
struct Value {
  PortDesc port;
  Input input;
  mpq_class exact;
};

Value randomValue(Random& random, EPortType kind, const PortDesc& port) {
  if (kind == PORT_DOUBLE) {
    // Nearly a third of the doubles are halves from -4 to 4, a small set that makes ties and short
    // fixed-point matches more likely.
    double v = random.chance(0.3) ? random.uniform(-8, 8) * 0.5 : random.smallDouble(100.0);
    return {dbl(), Input(v), mpq_class(v)};
  }
  mpz_class raw = random.raw(port.wl, kind == PORT_SFIX);
  return {port, rawInput(raw), exactValue(raw, port.wl, port.iwl)};
}

TEST(Comparator, NineInstancesSixRelations) {
  const EPortType kinds[] = {PORT_UFIX, PORT_SFIX, PORT_DOUBLE};
  Random random(105);
  for (EPortType ka : kinds) {
    for (EPortType kb : kinds) {
      for (int relation = 0; relation < 6; ++relation) {
        for (int trial = 0; trial < 6; ++trial) {
          PortDesc fa = ka == PORT_DOUBLE ? dbl() : random.format(ka == PORT_SFIX, 1, 12);
          PortDesc fb = kb == PORT_DOUBLE ? dbl() : random.format(kb == PORT_SFIX, 1, 12);
          PlainParamMap params;
          params.text("direction", kRelations[relation]);
          ModelDriver driver(kLibrary, "Comparator", params, {fa, fb}, {ufix(1, 1)});
          for (int step = 0; step < 20; ++step) {
            Value a = randomValue(random, ka, fa);
            // Often an equal value in the other format (when it holds it).
            Value b = randomValue(random, kb, fb);
            // Independent draws would seldom be equal, so b often copies a. The round trip through
            // fb checks that the format holds a without loss; otherwise the driver would get a
            // rounded b while exact kept the unrounded one.
            if (random.chance(0.3) && kb != PORT_DOUBLE && storedValue(fb, a.exact) == a.exact) {
              b.exact = a.exact;
              b.input = rawInput(stored(fb, a.exact));
            } else if (random.chance(0.3) && kb == PORT_DOUBLE) {
              b.exact = a.exact;
              // Loses nothing: a is either a double already or a fixed-point value of at most 12
              // bits.
              b.input = a.exact.get_d();
            }
            const bool expected = relationHolds(relation, cmp(a.exact, b.exact));
            EXPECT_EQ(driver.stepDoubles({a.input, b.input})[0], expected ? 1.0 : 0.0)
                << a.exact << " " << kRelations[relation] << " " << b.exact << " kinds " << ka << kb;
          }
        }
      }
    }
  }
}

TEST(Comparator, WorkedRows) {
  auto compare = [](const char* direction, PortDesc pa, PortDesc pb, Input a, Input b) {
    PlainParamMap params;
    params.text("direction", direction);
    ModelDriver driver(kLibrary, "Comparator", params, {pa, pb}, {ufix(1, 1)});
    return driver.stepDoubles({a, b})[0];
  };
  // Mixed signs: -1.5 in sfix(8, 4) is raw -24, whose bit pattern read as unsigned is 232, so
  // comparing bare bits would order the operands wrongly.
  EXPECT_EQ(compare("a < b", sfix(8, 4), ufix(8, 8), -1.5, 3.0), 1.0);
  EXPECT_EQ(compare("a >= b", sfix(8, 4), ufix(8, 8), -1.5, 3.0), 0.0);
  EXPECT_EQ(compare("a == b", sfix(8, 4), sfix(16, 8), 1.0, 1.0), 1.0) << "equal values of different formats";
  // 0.1 as a double against its nearest 8-fraction-bit value: compared exactly.
  EXPECT_EQ(compare("a == b", dbl(), ufix(8, 0, sc_dt::SC_RND), 0.1, 0.1), 0.0);
  // 0.1 * 256 = 25.6 rounds to 26, so the port holds 0.1015625, which differs from the double.
  EXPECT_EQ(compare("a ~= b", dbl(), ufix(8, 0, sc_dt::SC_RND), 0.1, 0.1), 1.0);
  // A text outside the six compares for equality.
  EXPECT_EQ(compare("a != b", sfix(8, 8), sfix(8, 8), 3.0, 3.0), 1.0);
  EXPECT_EQ(compare("a != b", sfix(8, 8), sfix(8, 8), 3.0, 4.0), 0.0);
  // NaN in the double pair satisfies only "a ~= b".
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int relation = 0; relation < 6; ++relation) {
    EXPECT_EQ(compare(kRelations[relation], dbl(), dbl(), nan, 1.0), relation == 1 ? 1.0 : 0.0) << relation;
    EXPECT_EQ(compare(kRelations[relation], dbl(), dbl(), 1.0, nan), relation == 1 ? 1.0 : 0.0) << relation;
  }
}

// ---------------------------------------------------------- BarrelShifter

PlainParamMap shifterParams(const char* direction, bool ena = false, bool aclr = false, bool pipeline = false) {
  // Each of the flags ena and aclr that is on adds an input, so the caller must list a matching
  // control port. pipeline adds none.
  PlainParamMap params;
  params.text("ShiftDirection", direction)
      .text("use_ena", ena ? "on" : "off")
      .text("use_aclr", aclr ? "on" : "off")
      .text("pipeline", pipeline ? "on" : "off");
  return params;
}

// Random integers of 1 to 32 bits shifted by 0 to 40, fixed and from the
// direction input: with the operand's own format as output (truncation,
// wrap-around), a left shift is (a << n) masked to the width and a right
// shift a >> n on int64_t; other outputs against the oracle.
TEST(BarrelShifter, AgainstMachineShiftsAndTheOracle) {
  Random random(103);
  for (int trial = 0; trial < 120; ++trial) {
    const bool isSigned = random.chance();
    const int width = random.uniform(1, 32);
    const PortDesc word = isSigned ? sfix(width, width) : ufix(width, width);
    const bool sameFormat = trial % 2 == 0;
    const PortDesc out = sameFormat ? word
                                    : random.format(isSigned, 1, 40, kQuantisations[random.uniform(0, 3)],
                                                    kOverflows[random.uniform(0, 2)]);
    const int mode = random.uniform(0, 2);  // 0 left, 1 right, 2 from the input
    const char* direction = mode == 0 ? "Shift left" : mode == 1 ? "Shift right" : "Use direction input pin";
    // Six integer bits and two fraction bits hold distances up to 63.75, enough for the largest
    // one drawn, 40.75.
    std::vector<PortDesc> inputs{word, ufix(8, 6)};
    if (mode == 2) inputs.push_back(control());
    ModelDriver driver(kLibrary, "BarrelShifter", shifterParams(direction), inputs, {out});
    for (int step = 0; step < 10; ++step) {
      const mpz_class raw = random.raw(width, isSigned);
      const int n = random.uniform(0, 40);
      // A distance with fraction bits shifts by its integer part.
      const double distance = n + random.uniform(0, 3) * 0.25;
      const bool right = mode == 1 || (mode == 2 && random.chance());
      std::vector<Input> in{rawInput(raw), distance};
      if (mode == 2) in.push_back(bit(right));
      const mpz_class result = rawOf(driver.step(in)[0]);
      if (sameFormat) {
        const std::int64_t a = raw.get_si();
        std::int64_t expected;
        if (right) {
          // The right shift rounds toward minus infinity, as truncation in the output format does:
          // -5 >> 1 is -3, not -2.
          expected = n >= 63 ? (a < 0 ? -1 : 0) : a >> n;
        } else {
          // Shifting an unsigned value keeps the operation defined for negative a. The bits pushed
          // out on the left don't matter, because the mask keeps just the low width bits.
          const unsigned __int128 shifted = static_cast<unsigned __int128>(static_cast<std::uint64_t>(a)) << n;
          const std::uint64_t masked = static_cast<std::uint64_t>(shifted) & ((std::uint64_t(1) << width) - 1);
          // Reads the masked bits as two's complement: 5 << 1 in 4 signed bits is 1010, so 10 - 16
          // = -6.
          expected = isSigned && (masked >> (width - 1)) ? static_cast<std::int64_t>(masked) - (std::int64_t(1) << width)
                                                         : static_cast<std::int64_t>(masked);
        }
        EXPECT_EQ(result, mpz_class(static_cast<long>(expected))) << raw << (right ? " >> " : " << ") << n;
      } else {
        const mpq_class a = exactValue(raw, width, width);
        // The shift itself is exact, so rounding and overflow happen once, in the output format.
        // It uses n rather than distance, because the fraction of the distance must have no
        // effect.
        EXPECT_EQ(result, stored(out, a * pow2(right ? -n : n))) << raw << (right ? " >> " : " << ") << n;
      }
    }
  }
}

// Distances far past the widths, up to the largest a 32-bit distance port
// holds, against the oracle.
TEST(BarrelShifter, VeryLongDistances) {
  for (const char* direction : {"Shift left", "Shift right"}) {
    for (const PortDesc& out : {sfix(8, 4, sc_dt::SC_TRN, sc_dt::SC_SAT), sfix(8, 4, sc_dt::SC_RND, sc_dt::SC_WRAP),
                                sfix(8, 4, sc_dt::SC_TRN, sc_dt::SC_WRAP), ufix(8, 8)}) {
      const PortDesc in = out.kind == PORT_SFIX ? sfix(12, 6) : ufix(12, 6);
      ModelDriver driver(kLibrary, "BarrelShifter", shifterParams(direction), {in, ufix(32, 32)}, {out});
      const bool right = std::string(direction) == "Shift right";
      // With six fraction bits in the input, 0.015625 is its last place, so these rows include the
      // smallest non-zero magnitudes of both signs.
      for (double a : {-3.5, -0.015625, 0.015625, 5.25}) {
        if (a < 0 && out.kind == PORT_UFIX) continue;
        for (double n : {30.0, 64.0, 1000.0, 4294967295.0}) {
          // Capping the distance at 200 keeps the rational small, as 2^4294967295 would take about
          // half a gigabyte. The stored result is unaffected: shifted far right, -3.5 truncates to
          // raw -1 but rounds to 0, whatever the exact distance.
          mpq_class exact = mpq_class(a);
          // The exact result for n beyond every bit of both formats: far below
          // half the last place, or far above the sign bit.
          mpq_class shifted = exact * pow2(right ? -std::min(n, 200.0) : std::min(n, 200.0));
          EXPECT_EQ(rawOf(driver.step({a, n})[0]), stored(out, shifted)) << a << " " << direction << " " << n;
        }
      }
    }
  }
}

TEST(BarrelShifter, WorkedRowsDoublesAndInputNumbering) {
  ModelDriver right(kLibrary, "BarrelShifter", shifterParams("Shift right"), {ufix(8, 8), ufix(4, 4)}, {ufix(8, 8)});
  EXPECT_EQ(right.stepDoubles({12.0, 2.0})[0], 3.0);
  ModelDriver left(kLibrary, "BarrelShifter", shifterParams("anything"), {ufix(8, 8), ufix(4, 4)}, {ufix(8, 8)});
  // A direction text that isn't recognised shifts left, and 400 wraps to 400 - 256 = 144.
  EXPECT_EQ(left.stepDoubles({200.0, 1.0})[0], 144.0);
  // The direction input: any non-zero value shifts right.
  ModelDriver steered(kLibrary, "BarrelShifter", shifterParams("Use direction input pin"),
                      {ufix(8, 8), ufix(4, 4), ufix(2, 2)}, {ufix(8, 8)});
  // The direction value 2 has its lowest bit clear, so this row would fail if just that bit were
  // tested.
  EXPECT_EQ(steered.stepDoubles({12.0, 2.0, 2.0})[0], 3.0);
  EXPECT_EQ(steered.stepDoubles({12.0, 2.0, 0.0})[0], 48.0);

  for (const char* direction : {"Shift left", "Shift right"}) {
    const bool r = std::string(direction) == "Shift right";
    ModelDriver real(kLibrary, "BarrelShifter", shifterParams(direction), {dbl(), ufix(8, 8)}, {dbl()});
    EXPECT_EQ(real.stepDoubles({3.0, 3.0})[0], r ? 0.375 : 24.0);
    // Exact equality is right here, since scaling by a power of two changes only the exponent of
    // the double.
    for (int n = 0; n <= 40; n += 7)
      EXPECT_EQ(real.stepDoubles({-1.7, double(n)})[0], -1.7 * std::pow(2.0, r ? -n : n)) << n;
  }

  // Without a direction input, the clear is input 2; with all three optional
  // inputs: direction 2, enable 3, clear 4.
  ModelDriver cleared(kLibrary, "BarrelShifter", shifterParams("Shift left", false, true), {ufix(8, 8), ufix(4, 4), control()},
                      {ufix(8, 8)});
  // The clear zeroes the output in the same cycle even without a pipeline; once released, 3 << 1 =
  // 6 appears.
  EXPECT_EQ(cleared.stepDoubles({3.0, 1.0, bit(true)})[0], 0.0);
  EXPECT_EQ(cleared.stepDoubles({3.0, 1.0, bit(false)})[0], 6.0);
  ModelDriver all(kLibrary, "BarrelShifter", shifterParams("Use direction input pin", true, true, true),
                  {ufix(8, 8), ufix(4, 4), control(), control(), control()}, {ufix(8, 8)});
  // With the pipeline on, a result shows after three enabled updates, and zeros come before it.
  PipelineReference<double> reference(3, 0.0);
  Random random(3);
  for (int cycle = 0; cycle < 40; ++cycle) {
    const double a = random.uniform(0, 255), n = random.uniform(0, 3);
    const bool toRight = random.chance(), enable = random.chance(0.7), clear = random.chance(0.1);
    // Doubles reproduce the 8-bit output: 13 shifted right by 2 is 3.25, cut to 3, and 200 shifted
    // left by 3 is 1600, which wraps to 64.
    const double value = toRight ? std::floor(a / std::pow(2.0, n)) : std::fmod(a * std::pow(2.0, n), 256.0);
    EXPECT_EQ(all.stepDoubles({a, n, bit(toRight), bit(enable), bit(clear)})[0], reference.output(value, clear)) << cycle;
    // Must follow the comparison: output describes the current cycle, and update moves the
    // reference on to the next one.
    reference.update(value, enable, clear);
  }
}

} // namespace
