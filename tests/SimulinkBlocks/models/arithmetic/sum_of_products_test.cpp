// SumOfProducts and BitSumProducts against sums formed term by term on GMP
// with every addition cut by the fixed-point oracle (or in double), worked
// rows, the restart and the registers.

#include "arithmetic_testing.h"

#include <cmath>

namespace {

using namespace arithmetic_test;

// One case's settings, from which sopParams and sopPorts build the parameter map and the port
// list. Both must be given the same object, or the numbers of terms and control ports disagree.
struct SopOptions {
  std::vector<double> coefficients;
  // Kept apart from the size of coefficients, so that a case can ask for more terms than it has
  // coefficients.
  int terms = 0;
  bool ena = false;
  bool aclr = false;
  bool fullResolution = false;
  int truncateLsb = 0;
  int pipeline = 0;
};

PlainParamMap sopParams(const SopOptions& o) {
  PlainParamMap params;
  // Each name is written whatever the options say, "TruncateLsb" too under full resolution. A case
  // that needs a name to be absent has to build its own map.
  params.number("coefficients", o.coefficients)
      .number("number_of_coefficients", o.terms)
      .text("use_ena", o.ena ? "on" : "off")
      .text("use_aclr", o.aclr ? "on" : "off")
      .text("full_resolution", o.fullResolution ? "on" : "off")
      .number("TruncateLsb", o.truncateLsb)
      .number("pipeline", o.pipeline);
  return params;
}

// The model's ports: n inputs of one port, the sum and n coefficients.
struct SopPorts {
  std::vector<PortDesc> inputs, outputs, extras;
};

SopPorts sopPorts(const SopOptions& o, const PortDesc& in, const PortDesc& coefficient, const PortDesc& sum,
                  const PortDesc& out) {
  SopPorts p;
  // The order sets the input numbers: data at 0 to n - 1, then the enable if used, then the clear.
  // With two terms the clear is input 2 alone and input 3 beside an enable.
  p.inputs.assign(static_cast<std::size_t>(o.terms), in);
  if (o.ena) p.inputs.push_back(control());
  if (o.aclr) p.inputs.push_back(control());
  p.outputs = {out};
  // The sum has to come first: coefficient i sits at extra port i + 1, and the tests read the sum
  // back as extra port 0.
  p.extras.push_back(sum);
  for (int i = 0; i < o.terms; ++i) p.extras.push_back(coefficient);
  // The factory reads the types of input 0 and extra port 1: a block of no
  // terms still has them (unused).
  if (o.terms == 0) {
    // A control port already fills input 0, so the spare data port is added only when neither
    // control is in use.
    if (p.inputs.empty()) p.inputs.push_back(in);
    p.extras.push_back(coefficient);
  }
  return p;
}

// Each trial draws options and formats, then forms the expected sum beside the model: convert the
// coefficient, multiply, add, cut to the sum's format, and scale once at the end. The output and
// the stored sum are both compared.
TEST(SumOfProducts, SeventeenInstancesTermByTerm) {
  struct Kinds {
    EPortType in, coefficient, sum, out;
  };
  std::vector<Kinds> instances{{PORT_UFIX, PORT_UFIX, PORT_UFIX, PORT_UFIX}};
  // One bit of the mask per port picks double over signed fixed point. Mask 5 has bits 0 and 2
  // set, so input and sum are double while coefficient and output are signed. These 16 and the
  // all-unsigned row make 17.
  for (int mask = 0; mask < 16; ++mask) {
    auto kind = [&](int bit) { return (mask >> bit) & 1 ? PORT_DOUBLE : PORT_SFIX; };
    instances.push_back({kind(0), kind(1), kind(2), kind(3)});
  }
  Random random(150);
  for (const Kinds& k : instances) {
    for (int trial = 0; trial < 8; ++trial) {
      SopOptions o;
      o.terms = random.uniform(0, 12);
      o.fullResolution = random.chance(0.25);
      o.truncateLsb = random.uniform(-3, 8);
      // Full resolution is expected to ignore the drawn "TruncateLsb", so the reference then
      // scales by 2^0. Otherwise a negative value scales up: -3 multiplies by 8.
      const int kEffective = o.fullResolution ? 0 : o.truncateLsb;
      // Coefficients of few significant bits: a fixed-point product converted
      // to a double sum stays exact.
      for (int i = 0; i < o.terms; ++i) o.coefficients.push_back(random.uniform(-256, 256) / 64.0);
      auto fixedOrDouble = [&](EPortType kind, int minWl, int maxWl) {
        return kind == PORT_DOUBLE ? dbl()
                                   : random.format(kind == PORT_SFIX, minWl, maxWl, kQuantisations[random.uniform(0, 3)],
                                                   kOverflows[random.uniform(0, 2)]);
      };
      // Operands of at most 24 bits: a double sum holds every product.
      const PortDesc in = k.in == PORT_DOUBLE ? dbl() : random.format(k.in == PORT_SFIX, 1, 24);
      // A 24-bit input times a 24-bit coefficient needs at most 48 bits, within the 53 of a
      // double, so turning such a product into a double loses nothing.
      const PortDesc coefficient = fixedOrDouble(k.coefficient, 2, 24);
      const PortDesc sum = fixedOrDouble(k.sum, 4, 48);
      const PortDesc out = fixedOrDouble(k.out, 2, 40);
      SCOPED_TRACE(testing::Message() << "kinds " << k.in << k.coefficient << k.sum << k.out << " trial " << trial
                                      << " terms " << o.terms << " k " << kEffective);
      const SopPorts ports = sopPorts(o, in, coefficient, sum, out);
      // The pipeline option stays 0 here, so each step's result can be compared with the inputs of
      // that same step.
      ModelDriver driver(kLibrary, "SumOfProducts", sopParams(o), ports.inputs, ports.outputs, ports.extras);
      for (int step = 0; step < 5; ++step) {
        std::vector<Input> inputs;
        // The spare port of a block without terms still needs a value. It must not reach the sum,
        // which is expected to be 0.
        if (o.terms == 0) inputs.emplace_back(1.0);
        // Both sums restart at 0 in every step, because the block carries nothing from one step to
        // the next. Only the one that matches the sum port's kind is used.
        mpq_class exactSum = 0;
        double doubleSum = 0;
        for (int i = 0; i < o.terms; ++i) {
          mpq_class x;
          double xd;
          if (k.in == PORT_DOUBLE) {
            xd = random.uniform(-4096, 4096) / 64.0;
            x = mpq_class(xd);
            inputs.emplace_back(xd);
          } else {
            // The raw integer goes to the model unchanged and exactValue gives the same number to
            // the reference, so no conversion of the input can blur the comparison.
            const mpz_class raw = random.raw(in.wl, k.in == PORT_SFIX);
            x = exactValue(raw, in.wl, in.iwl);
            xd = x.get_d();
            inputs.push_back(rawInput(raw));
          }
          const double cValue = o.coefficients[static_cast<std::size_t>(i)];
          // The coefficient takes its port's format before the multiplication. Cutting the product
          // instead would give other results whenever the coefficient does not fit its format
          // exactly.
          const mpq_class c = k.coefficient == PORT_DOUBLE ? mpq_class(cValue) : storedValue(coefficient, mpq_class(cValue));
          // Two doubles multiply in double; otherwise the product is exact.
          const mpq_class product = k.in == PORT_DOUBLE && k.coefficient == PORT_DOUBLE ? mpq_class(c.get_d() * xd)
                                                                                      : mpq_class(x * c);
          // The fixed-point sum is cut after every addition, in term order. With saturation or
          // rounding the order changes the result, so the terms cannot be added up first and cut
          // once.
          if (k.sum == PORT_DOUBLE)
            doubleSum = product.get_d() + doubleSum;
          else
            exactSum = storedValue(sum, exactSum + product);
        }
        const mpq_class total = k.sum == PORT_DOUBLE ? mpq_class(doubleSum) : exactSum;
        const OSRL_Type* result = driver.step(inputs)[0];
        // Scaling comes after the last addition. A double output keeps the fraction that scaling
        // makes, while a fixed-point one is converted once from the exact scaled value.
        if (k.out == PORT_DOUBLE)
          EXPECT_EQ(doubleOf(result), std::pow(2.0, -kEffective) * total.get_d()) << step;
        else
          EXPECT_EQ(exactOf(result), storedValue(out, total * pow2(-kEffective))) << step;
        // With a sum of 100 and a shift of 3, this port must still read 100 while a double output
        // shows 12.5.
        EXPECT_EQ(exactOf(driver.extra(0)), total) << "extra port 0 holds the sum before scaling";
      }
    }
  }
}

// Runs one step on a new block and returns its output. Inputs beyond x, such as the spare port of
// a block without terms, are filled with 0, so an enable would be off. Use it with pipeline 0, as
// only the first step is seen.
double sopOnce(const SopOptions& o, const PortDesc& in, const PortDesc& coefficient, const PortDesc& sum,
               const PortDesc& out, const std::vector<double>& x) {
  const SopPorts ports = sopPorts(o, in, coefficient, sum, out);
  ModelDriver driver(kLibrary, "SumOfProducts", sopParams(o), ports.inputs, ports.outputs, ports.extras);
  std::vector<Input> inputs(x.begin(), x.end());
  inputs.resize(ports.inputs.size(), Input(0.0));
  return driver.stepDoubles(inputs)[0];
}

TEST(SumOfProducts, WorkedRows) {
  SopOptions none;
  // No terms at all: the sum keeps its starting value 0, in fixed point and in double alike.
  EXPECT_EQ(sopOnce(none, sfix(8, 8), sfix(8, 8), sfix(8, 8), sfix(8, 8), {}), 0.0);
  EXPECT_EQ(sopOnce(none, dbl(), dbl(), dbl(), dbl(), {}), 0.0);

  // k = 3 with a sum of 100: 12.5, truncated to 12 in an integer output.
  SopOptions k3;
  k3.terms = 2;
  k3.coefficients = {1, 1};
  k3.truncateLsb = 3;
  EXPECT_EQ(sopOnce(k3, sfix(8, 8), sfix(8, 8), sfix(16, 16), sfix(16, 16), {60, 40}), 12.0);
  EXPECT_EQ(sopOnce(k3, sfix(8, 8), sfix(8, 8), sfix(16, 16), dbl(), {60, 40}), 12.5);
  EXPECT_EQ(sopOnce(k3, dbl(), dbl(), dbl(), dbl(), {60, 40}), 12.5);
  k3.truncateLsb = -2;
  // A shift of -2 multiplies by 4, so 60 + 40 = 100 becomes 400.
  EXPECT_EQ(sopOnce(k3, sfix(8, 8), sfix(8, 8), sfix(16, 16), sfix(16, 16), {60, 40}), 400.0);
  EXPECT_EQ(sopOnce(k3, dbl(), dbl(), dbl(), sfix(16, 16), {60, 40}), 400.0);

  // Coefficient 0.3 in 4 truncating fraction bits is used as 0.25.
  SopOptions point3;
  point3.terms = 1;
  point3.coefficients = {0.3};
  point3.fullResolution = true;
  // 0.3 is 4.8 sixteenths, cut to 4 sixteenths or 0.25, and 8 x 0.25 = 2. An unconverted
  // coefficient would give about 2.4.
  EXPECT_EQ(sopOnce(point3, sfix(8, 8), sfix(8, 4), sfix(16, 8), sfix(16, 8), {8}), 2.0);

  // An 8-bit saturating sum: 100, 100, -100 gives 27; -100, 100, 100 gives 100.
  SopOptions saturating;
  saturating.terms = 3;
  saturating.coefficients = {1, 1, 1};
  const PortDesc sat = sfix(8, 8, sc_dt::SC_TRN, sc_dt::SC_SAT);
  // 100 + 100 stops at 127, and 127 - 100 = 27. In the next row -100 + 100 = 0 and then 100, which
  // never saturates. Saturating only at the end would give 100 in both rows.
  EXPECT_EQ(sopOnce(saturating, sfix(8, 8), sfix(8, 8), sat, sfix(16, 16), {100, 100, -100}), 27.0);
  EXPECT_EQ(sopOnce(saturating, sfix(8, 8), sfix(8, 8), sat, sfix(16, 16), {-100, 100, 100}), 100.0);

  // Two doubles into a fixed-point sum: the double product (0.1 x 3 is
  // 0.30000000000000004) enters the sum exactly.
  SopOptions rounded;
  rounded.terms = 1;
  rounded.coefficients = {3};
  rounded.fullResolution = true;
  // With 60 fraction bits this format is fine enough to hold the difference between the rounded
  // and the exact product, which is about 2^-55.
  const PortDesc wide = sfix(64, 4);
  const SopPorts ports = sopPorts(rounded, dbl(), dbl(), wide, wide);
  ModelDriver driver(kLibrary, "SumOfProducts", sopParams(rounded), ports.inputs, ports.outputs, ports.extras);
  EXPECT_EQ(exactOf(driver.step({0.1})[0]), storedValue(wide, mpq_class(0.1 * 3.0)));
  // Guards the row itself: if both products were stored alike, the check above would pass
  // whichever way the block multiplied.
  EXPECT_NE(storedValue(wide, mpq_class(0.1 * 3.0)), storedValue(wide, mpq_class(0.1) * 3));

  // Full resolution needs no "TruncateLsb".
  PlainParamMap withoutTruncate;
  // Built by hand because sopParams always writes "TruncateLsb".
  withoutTruncate.number("coefficients", std::vector<double>{2})
      .number("number_of_coefficients", 1)
      .text("use_ena", "off")
      .text("use_aclr", "off")
      .text("full_resolution", "on")
      .number("pipeline", 0);
  ModelDriver full(kLibrary, "SumOfProducts", withoutTruncate, {sfix(8, 8)}, {sfix(16, 16)}, {sfix(16, 16), sfix(8, 8)});
  EXPECT_EQ(full.stepDoubles({21.0})[0], 42.0);
  // The recorded reads must match in name and in order, so a newly read parameter or a changed
  // order in start fails here.
  EXPECT_EQ(full.params().reads(), (std::vector<std::string>{"coefficients", "number_of_coefficients", "use_ena",
                                                             "use_aclr", "full_resolution", "pipeline"}));

  // Fewer coefficients than terms: the range error leaves start.
  SopOptions shortList;
  shortList.terms = 2;
  shortList.coefficients = {1};
  // The whole message is compared, so its wording counts as well as the fact that an error is
  // raised.
  EXPECT_EQ(errorOf([&] { sopOnce(shortList, sfix(8, 8), sfix(8, 8), sfix(8, 8), sfix(8, 8), {1, 1}); }),
            "invalid vector<T> subscript");
}

// A second start rebuilds the terms: each start's coefficients, each counted
// once.
TEST(SumOfProducts, SecondStartRebuildsTheTerms) {
  SopOptions o;
  o.terms = 2;
  o.coefficients = {1, 2};
  const SopPorts ports = sopPorts(o, sfix(8, 8), sfix(8, 8), sfix(16, 16), sfix(16, 16));
  ModelDriver driver(kLibrary, "SumOfProducts", sopParams(o), ports.inputs, ports.outputs, ports.extras);
  // 3 x 1 + 4 x 2 = 11.
  EXPECT_EQ(driver.stepDoubles({3.0, 4.0})[0], 11.0);
  o.coefficients = {5, -1};
  std::vector<OSRL_Type*> outputs{driver.output(0)};
  driver.model().start(sopParams(o), outputs, driver.block(), {driver.extra(0), driver.extra(1), driver.extra(2)});
  // 3 x 5 - 4 x 1 is 11 again, so terms kept from the first start and added to the new ones would
  // show as 22. The next step tells the two lists apart: 5 - 1 = 4, where the old one gives 3.
  EXPECT_EQ(driver.stepDoubles({3.0, 4.0})[0], 11.0);
  EXPECT_EQ(driver.stepDoubles({1.0, 1.0})[0], 4.0);
  o.terms = 1;
  o.coefficients = {7};
  driver.model().start(sopParams(o), outputs, driver.block(), {driver.extra(0), driver.extra(1), driver.extra(2)});
  // Only one term is left, so 2 x 7 = 14 and the 100 on the second input must not count. The
  // former second term would have taken 100 off.
  EXPECT_EQ(driver.stepDoubles({2.0, 100.0})[0], 14.0);
}

// The clear is input n without the enable; with both, enable n and clear
// n + 1; a pipeline of 2.
TEST(SumOfProducts, ControlNumberingAndPipeline) {
  SopOptions cleared;
  cleared.terms = 2;
  cleared.coefficients = {1, 1};
  cleared.aclr = true;
  SopPorts ports = sopPorts(cleared, sfix(8, 8), sfix(8, 8), sfix(16, 16), sfix(16, 16));
  ModelDriver driver(kLibrary, "SumOfProducts", sopParams(cleared), ports.inputs, ports.outputs, ports.extras);
  // The clear acts in the same step: the output is 0 although the terms add up to 7.
  EXPECT_EQ(driver.stepDoubles({3.0, 4.0, bit(true)})[0], 0.0);
  EXPECT_EQ(driver.stepDoubles({3.0, 4.0, bit(false)})[0], 7.0);

  // The copy keeps the clear, so adding the enable moves the clear from input 2 to input 3.
  SopOptions piped = cleared;
  piped.ena = true;
  piped.pipeline = 2;
  ports = sopPorts(piped, sfix(8, 8), sfix(8, 8), sfix(16, 16), sfix(16, 16));
  ModelDriver pipeline(kLibrary, "SumOfProducts", sopParams(piped), ports.inputs, ports.outputs, ports.extras);
  PipelineReference<double> reference(2, 0.0);
  Random random(4);
  for (int cycle = 0; cycle < 40; ++cycle) {
    const double a = random.uniform(-100, 100), b = random.uniform(-100, 100);
    const bool enable = random.chance(0.7), clear = random.chance(0.1);
    EXPECT_EQ(pipeline.stepDoubles({a, b, bit(enable), bit(clear)})[0], reference.output(a + b, clear)) << cycle;
    // The reference is updated only after its output was compared, since a cycle's output depends
    // on what the registers held before that cycle's update.
    reference.update(a + b, enable, clear);
  }
}

// --------------------------------------------------------- BitSumProducts

PlainParamMap bspParams(const std::vector<double>& coefficients, int n, bool ena = false, bool sclr = false,
                        bool registered = false) {
  // The clear is "use_sclr" here, not the "use_aclr" of SumOfProducts: it takes effect at an
  // update and not on the output at once.
  PlainParamMap params;
  params.number("coefficients", coefficients)
      .number("number_of_coefficients", n)
      .text("use_ena", ena ? "on" : "off")
      .text("use_sclr", sclr ? "on" : "off")
      .text("register_inputs", registered ? "on" : "off");
  return params;
}

TEST(BitSumProducts, RandomBitsAndCoefficients) {
  Random random(104);
  for (EPortType kind : {PORT_UFIX, PORT_SFIX, PORT_DOUBLE}) {
    for (int trial = 0; trial < 20; ++trial) {
      const int n = random.uniform(0, 8);
      // The loop bound is drawn anew on every pass, so the list has at least n entries and at most
      // two more. The block must ignore the surplus.
      std::vector<double> coefficients;
      for (int i = 0; i < n + random.uniform(0, 2); ++i)
        coefficients.push_back(random.uniform(kind == PORT_UFIX ? 0 : -4096, 4096) / 512.0);
      const bool isDouble = kind == PORT_DOUBLE;
      const PortDesc coefficient = isDouble ? dbl()
                                            : random.format(kind == PORT_SFIX, 2, 20, kQuantisations[random.uniform(0, 3)],
                                                            kOverflows[random.uniform(0, 2)]);
      const PortDesc out = isDouble ? dbl()
                                    : random.format(kind == PORT_SFIX, 2, 16, kQuantisations[random.uniform(0, 3)],
                                                    kOverflows[random.uniform(0, 2)]);
      // Bits, and now and then whole unsigned values.
      const PortDesc bitPort = random.chance(0.7) ? ufix(1, 1) : ufix(4, 4);
      SCOPED_TRACE(testing::Message() << "kind " << kind << " trial " << trial << " n " << n);
      // The factory reads extra port 0's type: a block of no bits still has it.
      ModelDriver driver(kLibrary, "BitSumProducts", bspParams(coefficients, n),
                         std::vector<PortDesc>(static_cast<std::size_t>(n), bitPort), {out},
                         std::vector<PortDesc>(static_cast<std::size_t>(std::max(n, 1)), coefficient));
      for (int step = 0; step < 6; ++step) {
        std::vector<Input> inputs;
        // This block has no sum port. The running sum is cut to the output's own format after each
        // addition, and each coefficient is cut to its port's format first.
        mpq_class sum = 0;
        double doubleSum = 0;
        for (int i = 0; i < n; ++i) {
          // A 4-bit input counts by its value: 9 adds nine times the coefficient. That checks a
          // multiplication, where single bits would only check a selection.
          const int b = random.uniform(0, bitPort.wl == 1 ? 1 : 15);
          inputs.emplace_back(double(b));
          const double c = coefficients[static_cast<std::size_t>(i)];
          if (isDouble)
            doubleSum = doubleSum + b * c;
          else
            sum = storedValue(out, sum + b * storedValue(coefficient, mpq_class(c)));
        }
        const OSRL_Type* result = driver.step(inputs)[0];
        if (isDouble)
          EXPECT_EQ(doubleOf(result), doubleSum) << step;
        else
          EXPECT_EQ(exactOf(result), sum) << step;
      }
    }
  }
}

TEST(BitSumProducts, WorkedRows) {
  ModelDriver eighths(kLibrary, "BitSumProducts", bspParams({0.5, 0.25, 0.125}, 3), {ufix(1, 1), ufix(1, 1), ufix(1, 1)},
                      {sfix(12, 4)}, {sfix(10, 2), sfix(10, 2), sfix(10, 2)});
  EXPECT_EQ(eighths.stepDoubles({1.0, 0.0, 1.0})[0], 0.625);
  ModelDriver tenth(kLibrary, "BitSumProducts", bspParams({0.1}, 1), {ufix(1, 1)}, {ufix(8, 4)}, {ufix(4, 0)});
  // Read before any step: the coefficient is converted at start. With 4 fraction bits 0.1 is 1.6
  // sixteenths, cut to 1 sixteenth or 0.0625.
  EXPECT_EQ(doubleOf(tenth.extra(0)), 0.0625);
  EXPECT_EQ(tenth.stepDoubles({1.0})[0], 0.0625);
  ModelDriver real(kLibrary, "BitSumProducts", bspParams({1.5, -2.0}, 2), {ufix(1, 1), ufix(1, 1)}, {dbl()},
                   {dbl(), dbl()});
  EXPECT_EQ(real.stepDoubles({1.0, 1.0})[0], -0.5);
  // n = 0: the output is 0 and the enable is input 0.
  ModelDriver none(kLibrary, "BitSumProducts", bspParams({}, 0, true, false, true), {control()}, {sfix(8, 8)},
                   {sfix(8, 8)});
  EXPECT_EQ(none.stepDoubles({bit(true)})[0], 0.0);
  EXPECT_EQ(none.stepDoubles({bit(false)})[0], 0.0);
  EXPECT_EQ(errorOf([] {
              ModelDriver(kLibrary, "BitSumProducts", bspParams({1.0}, 2), {ufix(1, 1), ufix(1, 1)}, {sfix(8, 8)},
                          {sfix(8, 8), sfix(8, 8)});
            }),
            "invalid vector<T> subscript");
  // An output too narrow for the running sum acts after every addition:
  // 7 + 7 saturates at 7.9375 in (8, 4), - 4 gives 3.9375.
  ModelDriver narrow(kLibrary, "BitSumProducts", bspParams({7, 7, -4}, 3), {ufix(1, 1), ufix(1, 1), ufix(1, 1)},
                     {sfix(8, 4, sc_dt::SC_TRN, sc_dt::SC_SAT)}, {sfix(8, 8), sfix(8, 8), sfix(8, 8)});
  // Converting only the final sum would give 7 + 7 - 4 = 10 and then the limit 7.9375, so 3.9375
  // shows that each addition is cut.
  EXPECT_EQ(narrow.stepDoubles({1.0, 1.0, 1.0})[0], 3.9375);
}

// A second start uses its own coefficients, each once.
TEST(BitSumProducts, SecondStartRebuildsTheTerms) {
  ModelDriver driver(kLibrary, "BitSumProducts", bspParams({3, 5}, 2), {ufix(1, 1), ufix(1, 1)}, {ufix(8, 8)},
                     {ufix(8, 8), ufix(8, 8)});
  EXPECT_EQ(driver.stepDoubles({1.0, 1.0})[0], 8.0);
  std::vector<OSRL_Type*> outputs{driver.output(0)};
  driver.model().start(bspParams({7, 1}, 2), outputs, driver.block(), {driver.extra(0), driver.extra(1)});
  // 7 + 1 equals the earlier 3 + 5, so leftover terms would show as 16. The next step selects the
  // first coefficient alone and must give the new 7, not the old 3.
  EXPECT_EQ(driver.stepDoubles({1.0, 1.0})[0], 8.0);
  EXPECT_EQ(driver.stepDoubles({1.0, 0.0})[0], 7.0);
}

// "register_inputs": one update later; the enable holds; a synchronous clear
// at an update makes the next output 0.
TEST(BitSumProducts, RegisterWithEnableAndClear) {
  ModelDriver driver(kLibrary, "BitSumProducts", bspParams({3, 5}, 2, true, true, true),
                     {ufix(1, 1), ufix(1, 1), control(), control()}, {ufix(8, 8)}, {ufix(8, 8), ufix(8, 8)});
  // inputs: bit 0, bit 1, enable, clear
  EXPECT_EQ(driver.stepDoubles({1.0, 1.0, bit(true), bit(false)})[0], 0.0);
  // Shows 3 + 5 from the step before. The enable is off, so this step's bits are not stored and
  // the 8 stays for the next one.
  EXPECT_EQ(driver.stepDoubles({1.0, 0.0, bit(false), bit(false)})[0], 8.0);
  // The clear is on, yet the output is still 8: it empties the register at the update, and the 0
  // appears one step later.
  EXPECT_EQ(driver.stepDoubles({1.0, 0.0, bit(true), bit(true)})[0], 8.0);
  EXPECT_EQ(driver.stepDoubles({0.0, 1.0, bit(true), bit(false)})[0], 0.0);
  // 5 comes from the bits 0 and 1 stored in the step before, which shows that the register loads
  // again after a clear.
  EXPECT_EQ(driver.stepDoubles({0.0, 0.0, bit(true), bit(false)})[0], 5.0);
}

} // namespace
