// Multiplier: the nine instances against GMP and machine doubles, the
// parameters read, the default conversion of double operands and the
// pipeline's timing.

#include "arithmetic_testing.h"

#include <cmath>

namespace {

using namespace arithmetic_test;

PlainParamMap multiplierParams(int outputLsb, int pipeline = 0, bool ena = false, bool aclr = false) {
  PlainParamMap params;
  params.text("use_ena", ena ? "on" : "off")
      .text("use_aclr", aclr ? "on" : "off")
      .text("FullResolution", "off")
      .text("BusType", "Unsigned Integer")
      .number("OutputLsb", outputLsb)
      .number("pipeline", pipeline);
  return params;
}

// A double operand of a fixed-point product: truncated toward minus infinity
// and wrapped into 32 signed bits, as the default fixed-point type stores it.
mpq_class defaultFixed(double value) {
  mpq_class exact(value);
  mpz_class floor;
  mpz_fdiv_q(floor.get_mpz_t(), exact.get_num_mpz_t(), exact.get_den_mpz_t());
  return mpq_class(FixedOracle({32, 32, true, sc_dt::SC_TRN, sc_dt::SC_WRAP}).store(mpq_class(floor)).stored);
}

struct Operand {
  PortDesc port;
  Input input;
  mpq_class exact;    // the operand's value
  double asDouble;    // the same as a double (exact for these widths)
};

Operand randomOperand(Random& random, EPortType kind) {
  if (kind == PORT_DOUBLE) {
    double v = random.chance(0.2) ? std::ldexp(random.smallDouble(1.0), random.uniform(30, 40))
                                  : random.smallDouble(1000.0);
    return {dbl(), Input(v), mpq_class(v), v};
  }
  PortDesc port = random.format(kind == PORT_SFIX, 1, 32);
  mpz_class raw = random.raw(port.wl, kind == PORT_SFIX);
  mpq_class exact = exactValue(raw, port.wl, port.iwl);
  return {port, rawInput(raw), exact, exact.get_d()};
}

// A new value of the operand's port.
Operand redraw(Random& random, const Operand& operand) {
  if (operand.port.kind == PORT_DOUBLE) return randomOperand(random, PORT_DOUBLE);
  Operand next = operand;
  mpz_class raw = random.raw(operand.port.wl, operand.port.kind == PORT_SFIX);
  next.input = rawInput(raw);
  next.exact = exactValue(raw, operand.port.wl, operand.port.iwl);
  next.asDouble = next.exact.get_d();
  return next;
}

// Every instance, random operands in random formats, "OutputLsb" -4 to 8 and
// every quantisation and overflow mode of the output.
TEST(Multiplier, NineInstancesAgainstExactProducts) {
  const EPortType kinds[][3] = {{PORT_UFIX, PORT_UFIX, PORT_UFIX},     {PORT_SFIX, PORT_SFIX, PORT_SFIX},
                                {PORT_SFIX, PORT_DOUBLE, PORT_SFIX},   {PORT_DOUBLE, PORT_SFIX, PORT_SFIX},
                                {PORT_DOUBLE, PORT_DOUBLE, PORT_SFIX}, {PORT_SFIX, PORT_SFIX, PORT_DOUBLE},
                                {PORT_SFIX, PORT_DOUBLE, PORT_DOUBLE}, {PORT_DOUBLE, PORT_SFIX, PORT_DOUBLE},
                                {PORT_DOUBLE, PORT_DOUBLE, PORT_DOUBLE}};
  Random random(20115);
  for (const auto& kind : kinds) {
    for (int trial = 0; trial < 48; ++trial) {
      const int lsb = random.uniform(-4, 8);
      Operand a = randomOperand(random, kind[0]);
      Operand b = randomOperand(random, kind[1]);
      // Every pair of quantisation and overflow modes, four times over.
      PortDesc out = kind[2] == PORT_DOUBLE ? dbl()
                                            : random.format(kind[2] == PORT_SFIX, 1, 40, kQuantisations[trial % 4],
                                                            kOverflows[(trial / 4) % 3]);
      SCOPED_TRACE(testing::Message() << "kinds " << kind[0] << kind[1] << kind[2] << " trial " << trial);
      ModelDriver driver(kLibrary, "Multiplier", multiplierParams(lsb), {a.port, b.port}, {out});
      for (int step = 0; step < 4; ++step) {
        if (step > 0) {
          a = redraw(random, a);
          b = redraw(random, b);
        }
        const OSRL_Type* result = driver.step({a.input, b.input})[0];
        if (kind[2] == PORT_DOUBLE) {
          EXPECT_EQ(doubleOf(result), a.asDouble * b.asDouble * std::pow(2.0, -lsb));
        } else {
          mpq_class fa = kind[0] == PORT_DOUBLE ? defaultFixed(a.asDouble) : a.exact;
          mpq_class fb = kind[1] == PORT_DOUBLE ? defaultFixed(b.asDouble) : b.exact;
          EXPECT_EQ(rawOf(result), stored(out, fa * fb * pow2(-lsb)))
              << fa << " * " << fb << " / 2^" << lsb << " into (" << out.wl << "," << out.iwl << ")";
        }
      }
    }
  }
}

// A double operand of a fixed-point output enters as an integer of the
// default fixed-point type.
TEST(Multiplier, DoubleOperandOfAFixedPointOutput) {
  struct Row {
    double a;
    double b;
    double product;
  };
  const Row rows[] = {
      {2.75, 4, 8}, {-2.5, 4, -12}, {0.99, 4, 0}, {-0.01, 4, -4}, {4294967296.0 + 3.5, 1, 3}, {2147483648.0, 1, -2147483648.0},
  };
  for (const Row& row : rows) {
    ModelDriver driver(kLibrary, "Multiplier", multiplierParams(0), {dbl(), sfix(16, 16)}, {sfix(64, 64)});
    EXPECT_EQ(doubleOf(driver.step({row.a, row.b})[0]), row.product) << row.a;
  }
}

// Which of "FullResolution", "BusType" and "OutputLsb" are read, in order,
// and what they do to 3 x 5.
TEST(Multiplier, ScaleParameters) {
  struct Row {
    const char* fullResolution;
    const char* busType;
    std::vector<std::string> reads;
    double output;
  };
  const Row rows[] = {
      {"off", "Unsigned Integer", {"use_ena", "use_aclr", "FullResolution", "BusType", "OutputLsb", "pipeline"}, 3},
      {"on", "Unsigned Integer", {"use_ena", "use_aclr", "FullResolution", "pipeline"}, 15},
      {"off", "Signed Fractional", {"use_ena", "use_aclr", "FullResolution", "BusType", "pipeline"}, 15},
      {"off", "Signed fractional", {"use_ena", "use_aclr", "FullResolution", "BusType", "OutputLsb", "pipeline"}, 3},
  };
  for (const Row& row : rows) {
    PlainParamMap params = multiplierParams(2);
    params.text("FullResolution", row.fullResolution).text("BusType", row.busType);
    ModelDriver driver(kLibrary, "Multiplier", params, {ufix(8, 8), ufix(8, 8)}, {ufix(8, 8)});
    EXPECT_EQ(driver.params().reads(), row.reads) << row.fullResolution << " " << row.busType;
    EXPECT_EQ(doubleOf(driver.step({3.0, 5.0})[0]), row.output) << row.fullResolution << " " << row.busType;
  }
  // Doubles: 3 x 5 / 2^2 and / 2^-1.
  ModelDriver quarter(kLibrary, "Multiplier", multiplierParams(2), {dbl(), dbl()}, {dbl()});
  EXPECT_EQ(doubleOf(quarter.step({3.0, 5.0})[0]), 3.75);
  ModelDriver twice(kLibrary, "Multiplier", multiplierParams(-1), {dbl(), dbl()}, {dbl()});
  EXPECT_EQ(doubleOf(twice.step({3.0, 5.0})[0]), 30.0);
}

// Depth 0 and 2 with random enable and clear streams against the pipeline's
// rule; the clear is input 2 without an enable, input 3 with one.
TEST(Multiplier, PipelineWithEnableAndClear) {
  Random random(7);
  for (int depth : {0, 2}) {
    for (bool ena : {false, true}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << " enable " << ena);
      ModelDriver driver(kLibrary, "Multiplier", multiplierParams(0, depth, ena, true),
                         ena ? std::vector<PortDesc>{sfix(8, 8), sfix(8, 8), control(), control()}
                             : std::vector<PortDesc>{sfix(8, 8), sfix(8, 8), control()},
                         {sfix(16, 16)});
      PipelineReference<double> reference(depth, 0.0);
      for (int cycle = 0; cycle < 60; ++cycle) {
        double a = random.uniform(-128, 127), b = random.uniform(-128, 127);
        bool enable = !ena || random.chance(0.7);
        bool clear = random.chance(0.15);
        std::vector<Input> inputs{a, b};
        if (ena) inputs.push_back(bit(enable));
        inputs.push_back(bit(clear));
        EXPECT_EQ(doubleOf(driver.step(inputs)[0]), reference.output(a * b, clear)) << cycle;
        reference.update(a * b, enable, clear);
      }
    }
  }
}

} // namespace
