// ParallelAdder (tree depth, direction characters, sums cut step by step,
// phases) and Product (the instances against the oracle and doubles).

#include "arithmetic_testing.h"

namespace {

using namespace arithmetic_test;

// Drives the ParallelAdder and Product blocks through ModelDriver and checks their outputs against
// results worked out separately: by hand, with GMP rationals, in plain doubles or by a pipeline
// reference. The two parameter builders turn a test's arguments into the block's settings, and the
// port list passed beside them has to agree: data inputs first, then the enable if used, then the
// clear. The random tests use fixed seeds, and outputs are compared for exact equality, so a
// reference has to round in the same places as the block.
PlainParamMap adderParams(int n, const std::string& direction, bool pipelined, bool ena = false, bool aclr = false,
                          const std::string& phases = "") {
  PlainParamMap params;
  params.text("use_pipeline", pipelined ? "on" : "off")
      .number("number_of_inputs", n)
      .text("direction", direction)
      .text("use_ena", ena ? "on" : "off")
      .text("use_aclr", aclr ? "on" : "off")
      .text("phase_selection", phases);
  return params;
}

// The levels of a tree of two-input adders over n inputs.
int levels(int n) {
  // The smallest e with 2^e >= n. For n = 5 the powers 1, 2 and 4 are too small, so e ends at 3;
  // for n = 1 it stays 0.
  int e = 0;
  while ((1 << e) < n) ++e;
  return e;
}

// Pipelined with 1 to 17 inputs: an impulse reaches the output after the
// tree's levels (0, 1, 2, 2, 3, ... 4, 5).
TEST(ParallelAdder, TreeDepth) {
  for (int n = 1; n <= 17; ++n) {
    ModelDriver driver(kLibrary, "ParallelAdder", adderParams(n, "", true), std::vector<PortDesc>(std::size_t(n), sfix(8, 8)),
                       {sfix(16, 16)});
    // Stays -1 when the full sum never appears, which matches no depth.
    int arrival = -1;
    for (int cycle = 0; cycle < 8 && arrival < 0; ++cycle) {
      // All inputs pulse in cycle 0 only, so the sum n appears just when every path through the
      // tree has the same delay. With n = 3, an input that skipped a level undelayed would give 1
      // and 2 in separate cycles and never 3.
      std::vector<Input> in(static_cast<std::size_t>(n), Input(cycle == 0 ? 1.0 : 0.0));
      if (driver.stepDoubles(in)[0] == n) arrival = cycle;
    }
    EXPECT_EQ(arrival, levels(n)) << n << " inputs";
  }
  EXPECT_EQ(levels(17), 5);
  // A pipelined adder refuses a count of 0 or less while the model is being built; no step is run
  // here.
  for (int n : {0, -2}) {
    EXPECT_EQ(errorOf([&] { ModelDriver(kLibrary, "ParallelAdder", adderParams(n, "", true), {sfix(8, 8)}, {sfix(8, 8)}); }),
              "Internal error: number_of_inputs > 0");
  }
  // No data inputs: the output is 0 (the factory reads input 0's type, which
  // the block has unused).
  ModelDriver none(kLibrary, "ParallelAdder", adderParams(0, "", false), {sfix(8, 8)}, {sfix(8, 8)});
  EXPECT_EQ(none.stepDoubles({5.0})[0], 0.0);
}

TEST(ParallelAdder, DirectionCharacters) {
  struct Row {
    const char* direction;
    int n;
    double sum;  // of the inputs 1, 2, 4, 8, 16
  };
  // Inputs beyond the end of the text are added, surplus characters are ignored, and a character
  // other than '+' subtracts. So "+-+" over 5 inputs gives 1 - 2 + 4 + 8 + 16 = 27, and "-x" gives
  // -1 - 2 = -3.
  const Row rows[] = {{"+-+", 3, 1 - 2 + 4},      {"+-+", 5, 1 - 2 + 4 + 8 + 16}, {"", 3, 7},
                      {"--+-+-", 3, -1 - 2 + 4},  {"-x", 2, -1 - 2},             {"+++++", 5, 31}};
  for (const Row& row : rows) {
    ModelDriver driver(kLibrary, "ParallelAdder", adderParams(row.n, row.direction, false),
                       std::vector<PortDesc>(std::size_t(row.n), sfix(8, 8)), {sfix(16, 16)});
    std::vector<Input> in;
    // Powers of two give every pattern of signs its own sum, so one wrong sign cannot be hidden by
    // another.
    for (int i = 0; i < row.n; ++i) in.emplace_back(double(1 << i));
    EXPECT_EQ(driver.stepDoubles(in)[0], row.sum) << "'" << row.direction << "' over " << row.n;
  }
}

// Random inputs against GMP with every step cut to the output's format.
TEST(ParallelAdder, StepByStepAgainstGmp) {
  Random random(133);
  for (EPortType kind : {PORT_UFIX, PORT_SFIX, PORT_DOUBLE}) {
    for (int trial = 0; trial < 20; ++trial) {
      const int n = random.uniform(1, 9);
      std::string direction;
      // The length is drawn separately from the signs, so the text may end before the inputs do.
      for (int i = random.uniform(0, n + 1); i > 0; --i) direction += random.chance() ? '+' : '-';
      const PortDesc in = kind == PORT_DOUBLE ? dbl() : random.format(kind == PORT_SFIX, 1, 20);
      const PortDesc out = kind == PORT_DOUBLE ? dbl()
                                               : random.format(kind == PORT_SFIX, 1, 20, kQuantisations[random.uniform(0, 3)],
                                                               kOverflows[random.uniform(0, 2)]);
      SCOPED_TRACE(testing::Message() << "kind " << kind << " trial " << trial << " '" << direction << "'");
      ModelDriver driver(kLibrary, "ParallelAdder", adderParams(n, direction, false),
                         std::vector<PortDesc>(std::size_t(n), in), {out});
      for (int step = 0; step < 6; ++step) {
        std::vector<Input> inputs;
        mpq_class sum = 0;
        double doubleSum = 0;
        for (int j = 0; j < n; ++j) {
          // The same rule as in the block: no character left means add.
          const bool add = static_cast<std::size_t>(j) >= direction.size() || direction[std::size_t(j)] == '+';
          if (kind == PORT_DOUBLE) {
            const double x = random.smallDouble(1000.0);
            inputs.emplace_back(x);
            // Accumulated in input order from 0, because double addition rounds at each step and
            // another order could differ in the last bit.
            doubleSum = add ? doubleSum + x : doubleSum - x;
          } else {
            const mpz_class raw = random.raw(in.wl, kind == PORT_SFIX);
            const mpq_class x = exactValue(raw, in.wl, in.iwl);
            inputs.push_back(rawInput(raw));
            // Cut after every operand and not once at the end, since an overflow or a lost
            // fraction on the way changes what follows. The mpq_class casts give both branches one
            // type; GMP's sum and difference expressions have different ones.
            sum = storedValue(out, add ? mpq_class(sum + x) : mpq_class(sum - x));
          }
        }
        const OSRL_Type* result = driver.step(inputs)[0];
        if (kind == PORT_DOUBLE)
          EXPECT_EQ(doubleOf(result), doubleSum) << step;
        else
          EXPECT_EQ(exactOf(result), sum) << step;
      }
    }
  }
  // A saturating output saturates at the step that leaves its range.
  ModelDriver saturating(kLibrary, "ParallelAdder", adderParams(3, "", false), {sfix(8, 8), sfix(8, 8), sfix(8, 8)},
                         {sfix(8, 8, sc_dt::SC_TRN, sc_dt::SC_SAT)});
  // 100 + 100 = 200 saturates to 127, and adding -100 leaves 27. Cutting only the final sum would
  // give 100.
  EXPECT_EQ(saturating.stepDoubles({100.0, 100.0, -100.0})[0], 27.0);
}

// Not pipelined, "use_ena" and "use_aclr" are not read and the block has only
// its data inputs; pipelined, the enable is input n and the clear n + 1, and
// the phase pattern selects the samples.
TEST(ParallelAdder, ControlsAndPhases) {
  ModelDriver plain(kLibrary, "ParallelAdder", adderParams(2, "", false, true, true), {sfix(8, 8), sfix(8, 8)},
                    {sfix(9, 9)});
  // Compares names and order: the enable and clear settings are on in the map, yet the block never
  // asks for them.
  EXPECT_EQ(plain.params().reads(),
            (std::vector<std::string>{"use_pipeline", "number_of_inputs", "direction", "phase_selection"}));
  EXPECT_EQ(plain.stepDoubles({3.0, 4.0})[0], 7.0);

  ModelDriver phased(kLibrary, "ParallelAdder", adderParams(2, "", true, true, true, "10"),
                     {sfix(8, 8), sfix(8, 8), control(), control()}, {sfix(9, 9)});
  // Samples 1 and 3 appear one cycle after they are taken and hold for two. The clear in cycle 6
  // zeroes the output at once and restarts the pattern, so the next sample is 8, seen in cycle 9;
  // an unbroken pattern would have shown 7 in cycle 8.
  const double expected[] = {0, 0, 1, 1, 3, 3, 0, 0, 0, 8};
  for (int cycle = 0; cycle < 10; ++cycle) {
    const bool clear = cycle == 6;
    // The second operand is 0, so the output is the sampled cycle number itself.
    EXPECT_EQ(phased.stepDoubles({double(cycle), 0.0, bit(true), bit(clear)})[0], expected[cycle]) << cycle;
  }
}

// ------------------------------------------------------------------ Product

PlainParamMap productParams(int pipeline = 0, bool ena = false, bool aclr = false, const std::string& phases = "") {
  // With the defaults the block has just its two factors as inputs and answers in the same step.
  PlainParamMap params;
  params.text("use_ena", ena ? "on" : "off")
      .text("use_aclr", aclr ? "on" : "off")
      .text("phase_selection", phases)
      .number("pipeline", pipeline);
  return params;
}

TEST(Product, FiveInstancesAgainstTheOracle) {
  // Input kind, then output kind; both factors share one format.
  const std::pair<EPortType, EPortType> instances[] = {
      {PORT_UFIX, PORT_UFIX}, {PORT_SFIX, PORT_SFIX}, {PORT_SFIX, PORT_DOUBLE}, {PORT_DOUBLE, PORT_SFIX},
      {PORT_DOUBLE, PORT_DOUBLE}};
  Random random(135);
  for (const auto& [inKind, outKind] : instances) {
    for (int trial = 0; trial < 20; ++trial) {
      // At most 26 bits per factor: a double output holds every product.
      const PortDesc in = inKind == PORT_DOUBLE ? dbl() : random.format(inKind == PORT_SFIX, 1, 26);
      const PortDesc out = outKind == PORT_DOUBLE ? dbl()
                                                  : random.format(outKind == PORT_SFIX, 1, 40,
                                                                  kQuantisations[random.uniform(0, 3)],
                                                                  kOverflows[random.uniform(0, 2)]);
      SCOPED_TRACE(testing::Message() << "kinds " << inKind << outKind << " trial " << trial);
      ModelDriver driver(kLibrary, "Product", productParams(), {in, in}, {out});
      for (int step = 0; step < 5; ++step) {
        std::vector<Input> inputs;
        std::vector<mpq_class> exact;
        std::vector<double> doubles;
        for (int i = 0; i < 2; ++i) {
          if (inKind == PORT_DOUBLE) {
            doubles.push_back(random.smallDouble(100.0));
            exact.emplace_back(doubles.back());
            inputs.emplace_back(doubles.back());
          } else {
            const mpz_class raw = random.raw(in.wl, inKind == PORT_SFIX);
            exact.push_back(exactValue(raw, in.wl, in.iwl));
            doubles.push_back(exact.back().get_d());
            inputs.push_back(rawInput(raw));
          }
        }
        const OSRL_Type* result = driver.step(inputs)[0];
        if (outKind == PORT_DOUBLE) {
          // Two factors of 26 bits make at most 52, within a double's 53, so get_d() loses
          // nothing. Double factors are multiplied as doubles, because their exact product may
          // need more bits.
          const double expected = inKind == PORT_DOUBLE ? doubles[0] * doubles[1] : mpq_class(exact[0] * exact[1]).get_d();
          EXPECT_EQ(doubleOf(result), expected) << step;
        } else {
          // A double product is quantised as the double it is.
          const mpq_class product = inKind == PORT_DOUBLE ? mpq_class(doubles[0] * doubles[1]) : mpq_class(exact[0] * exact[1]);
          // Compares the stored integers, so the output's quantisation and overflow modes are
          // tested too.
          EXPECT_EQ(rawOf(result), stored(out, product)) << step;
        }
      }
    }
  }
}

TEST(Product, WorkedRows) {
  ModelDriver wrap(kLibrary, "Product", productParams(), {ufix(8, 8), ufix(8, 8)}, {ufix(8, 8)});
  // 400 does not fit 8 unsigned bits and wraps: 400 - 256 = 144.
  EXPECT_EQ(wrap.stepDoubles({200.0, 2.0})[0], 144.0);
  ModelDriver wide(kLibrary, "Product", productParams(), {ufix(8, 8), ufix(8, 8)}, {ufix(16, 16)});
  EXPECT_EQ(wide.stepDoubles({200.0, 2.0})[0], 400.0);
  ModelDriver rounded(kLibrary, "Product", productParams(), {dbl(), dbl()}, {sfix(8, 4, sc_dt::SC_RND)});
  // Four fraction bits give steps of 0.0625. The product of about 0.3 is 4.8 steps and rounds to
  // 5, which is 0.3125; truncation would give 0.25.
  EXPECT_EQ(rounded.stepDoubles({0.1, 3.0})[0], 0.3125);
  // The clear is input 2 without the enable; a pipeline with the enable at 2
  // and the clear at 3.
  ModelDriver cleared(kLibrary, "Product", productParams(0, false, true), {sfix(8, 8), sfix(8, 8), control()},
                      {sfix(16, 16)});
  // Without a pipeline the clear acts in the same step, and the next step without it gives the
  // product again.
  EXPECT_EQ(cleared.stepDoubles({3.0, 4.0, bit(true)})[0], 0.0);
  EXPECT_EQ(cleared.stepDoubles({3.0, 4.0, bit(false)})[0], 12.0);
  ModelDriver piped(kLibrary, "Product", productParams(2, true, true), {sfix(8, 8), sfix(8, 8), control(), control()},
                    {sfix(16, 16)});
  PipelineReference<double> reference(2, 0.0);
  Random random(5);
  for (int cycle = 0; cycle < 40; ++cycle) {
    // Factors within 100 fit the 8-bit inputs, and products up to 10000 fit the 16-bit output, so
    // no wrapping disturbs the comparison.
    const double a = random.uniform(-100, 100), b = random.uniform(-100, 100);
    const bool enable = random.chance(0.7), clear = random.chance(0.1);
    EXPECT_EQ(piped.stepDoubles({a, b, bit(enable), bit(clear)})[0], reference.output(a * b, clear)) << cycle;
    // Updated only after the comparison: output() stands for the state before this cycle's product
    // enters, and the other order would put the reference one cycle ahead.
    reference.update(a * b, enable, clear);
  }
}

} // namespace
