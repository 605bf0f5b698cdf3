// MultiplyAdd: the nine instances against sums formed product by product on
// GMP (every step cut to the output's format) or in double, the direction
// texts, the coefficients, the port layouts and the registers.

#include "arithmetic_testing.h"

#include <algorithm>

namespace {

using namespace arithmetic_test;

// The defaults describe two products of input pairs, both added, with no controls and no
// registers, so a test sets only the options it is about.
struct MaddOptions {
  int multipliers = 2;
  bool constants = false;
  std::vector<double> coefficients;
  bool ena = false;
  bool aclr = false;
  std::string direction = "Add Add";
  std::string registers = "No Register";
};

// Every parameter is supplied whatever the options say, "direction" as well as "constants".
// DirectionTexts relies on this: the list of reads then shows which of the two the model asked
// for.
PlainParamMap maddParams(const MaddOptions& o) {
  PlainParamMap params;
  params.text("multipliers", std::to_string(o.multipliers))
      .text("use_constants", o.constants ? "on" : "off")
      .text("use_ena", o.ena ? "on" : "off")
      .text("use_aclr", o.aclr ? "on" : "off")
      .text("direction", o.direction)
      .number("constants", o.coefficients)
      .text("pipeline_register", o.registers);
  return params;
}

// Port order is the contract between this function and every loop that fills a step: the data
// ports first, one per product with coefficients or an adjacent pair without, then enable, then
// clear.
std::vector<PortDesc> maddInputs(const MaddOptions& o, const PortDesc& data) {
  std::vector<PortDesc> inputs(static_cast<std::size_t>(o.multipliers * (o.constants ? 1 : 2)), data);
  if (o.ena) inputs.push_back(control());
  if (o.aclr) inputs.push_back(control());
  return inputs;
}

// Which products a direction text subtracts.
std::vector<bool> subtracted(const std::string& direction, int multipliers) {
  std::vector<bool> sub(static_cast<std::size_t>(multipliers), false);
  // Products count from 0, so this is the second one. The checked at() throws for a single
  // product, so callers with one product must pass a text that does not begin with "Sub".
  if (direction == "Sub Add" || direction == "Sub Sub") sub.at(1) = true;
  // The count is tested first, so the unchecked index 3 stays in range; with two or three products
  // the second word has no effect. Matching is exact, so "sub sub" or an empty text leaves every
  // product added.
  if (multipliers >= 4 && (direction == "Add Sub" || direction == "Sub Sub")) sub[3] = true;
  return sub;
}

TEST(MultiplyAdd, NineInstancesProductByProduct) {
  const EPortType kinds[] = {PORT_UFIX, PORT_SFIX, PORT_DOUBLE};
  const char* const directions[] = {"Add Add", "Sub Add", "Add Sub", "Sub Sub"};
  Random random(132);
  for (EPortType in : kinds) {
    for (EPortType outKind : kinds) {
      for (int trial = 0; trial < 16; ++trial) {
        MaddOptions o;
        o.multipliers = random.uniform(1, 6);
        o.constants = random.chance();
        // One product admits no subtraction of product 1.
        o.direction = directions[o.multipliers >= 2 ? random.uniform(0, 3) : 0];
        const bool inDouble = in == PORT_DOUBLE, outDouble = outKind == PORT_DOUBLE;
        // Operands of at most 26 bits: a double output holds every product.
        const PortDesc data = inDouble ? dbl() : random.format(in == PORT_SFIX, 1, 26);
        const PortDesc coefficientFormat =
            inDouble ? dbl()
                     : random.format(in == PORT_SFIX, 2, 26, kQuantisations[random.uniform(0, 3)],
                                     kOverflows[random.uniform(0, 2)]);
        const PortDesc out = outDouble ? dbl()
                                       : random.format(outKind == PORT_SFIX, 2, 40, kQuantisations[random.uniform(0, 3)],
                                                       kOverflows[random.uniform(0, 2)]);
        // The list is filled in trials without constants too; there the expected value takes its
        // second operands from the inputs and ignores it.
        for (int i = 0; i < o.multipliers; ++i) o.coefficients.push_back(random.smallDouble(8.0));
        SCOPED_TRACE(testing::Message() << "kinds " << in << outKind << " trial " << trial << " products "
                                        << o.multipliers << (o.constants ? " with constants " : " ") << o.direction);
        ModelDriver driver(kLibrary, "MultiplyAdd", maddParams(o), maddInputs(o, data), {out}, {coefficientFormat});
        // With coefficients the direction text, though still drawn at random, must not change any
        // sign, so the expectation adds every product.
        const std::vector<bool> sub = o.constants ? std::vector<bool>(std::size_t(o.multipliers), false)
                                                  : subtracted(o.direction, o.multipliers);
        // The options keep "No Register", so each step is expected to depend on its own inputs
        // alone; repeating steps on one driver would show a sum carried over from the step before.
        for (int step = 0; step < 6; ++step) {
          std::vector<Input> inputs;
          std::vector<mpq_class> exact;
          std::vector<double> doubles;
          for (std::size_t i = 0; i < maddInputs(o, data).size(); ++i) {
            if (inDouble) {
              // Multiples of 1/64 from -64 to 64 are exact in binary, so the rational copy and the
              // double hold the same number.
              doubles.push_back(random.uniform(-4096, 4096) / 64.0);
              exact.emplace_back(doubles.back());
              inputs.emplace_back(doubles.back());
            } else {
              const mpz_class raw = random.raw(data.wl, in == PORT_SFIX);
              exact.push_back(exactValue(raw, data.wl, data.iwl));
              // The conversion loses nothing, because an operand of at most 26 bits fits the
              // 53-bit significand of a double.
              doubles.push_back(exact.back().get_d());
              inputs.push_back(rawInput(raw));
            }
          }
          mpq_class sum = 0;
          double sumDouble = 0;
          for (int i = 0; i < o.multipliers; ++i) {
            // Maps a product to its first operand's port. Without coefficients product 2 uses
            // ports 4 and 5; with them it uses port 2 only.
            const std::size_t ia = static_cast<std::size_t>(o.constants ? i : 2 * i);
            // The second operand: the input, or the coefficient as extra port
            // 0's format holds it.
            mpq_class b;
            double bDouble;
            if (o.constants) {
              const double c = o.coefficients[static_cast<std::size_t>(i)];
              b = inDouble ? mpq_class(c) : storedValue(coefficientFormat, mpq_class(c));
              bDouble = inDouble ? c : b.get_d();
            } else {
              b = exact[ia + 1];
              bDouble = doubles[ia + 1];
            }
            const bool minus = sub[static_cast<std::size_t>(i)];
            if (outDouble) {
              // Two operands of at most 26 bits give a product of at most 52 bits, so get_d() is
              // exact here. Only the running sum can round, which is why the products must be
              // added in index order.
              const double p = inDouble ? doubles[ia] * bDouble : mpq_class(exact[ia] * b).get_d();
              sumDouble = minus ? sumDouble - p : (inDouble ? p + sumDouble : sumDouble + p);
            } else {
              // For double inputs the product is rounded to a double before it becomes a rational.
              // Multiplying the rationals instead would keep bits that double arithmetic drops and
              // could change the stored sum.
              const mpq_class p = inDouble ? mpq_class(doubles[ia] * bDouble) : mpq_class(exact[ia] * b);
              // The sum is stored in the output's format after each product, not once at the end.
              // Rounding, wrapping or saturation at one step therefore feeds the next, and the
              // order of the products matters.
              sum = storedValue(out, minus ? mpq_class(sum - p) : mpq_class(sum + p));
            }
          }
          const OSRL_Type* result = driver.step(inputs)[0];
          if (outDouble)
            EXPECT_EQ(doubleOf(result), sumDouble) << step;
          else
            EXPECT_EQ(exactOf(result), sum) << step;
        }
      }
    }
  }
}

// The direction texts: the first word signs product 1, the second product 3
// (with four or more products); constants add every product.
TEST(MultiplyAdd, DirectionTexts) {
  // The last two texts match no direction exactly, one by its case and one by being empty, and are
  // expected to add everything.
  const char* const texts[] = {"Sub Add", "Sub Sub", "Add Sub", "Add Add", "sub sub", ""};
  for (const char* text : texts) {
    for (int n : {2, 3, 4}) {
      for (bool constants : {false, true}) {
        MaddOptions o;
        o.multipliers = n;
        o.direction = text;
        o.constants = constants;
        o.coefficients = {1, 2, 3, 4};
        ModelDriver driver(kLibrary, "MultiplyAdd", maddParams(o), maddInputs(o, sfix(8, 8)), {sfix(16, 16)},
                           {sfix(8, 8)});
        // Products 10, 20, 30, 40 (a_i = 10 (i + 1) / b_i, b_i = 1 or the
        // coefficient i + 1).
        std::vector<Input> in;
        for (int i = 0; i < n; ++i) {
          if (constants) {
            in.emplace_back(10.0);
          } else {
            in.emplace_back(10.0 * (i + 1));
            in.emplace_back(1.0);
          }
        }
        double expected = 0;
        const std::vector<bool> sub = constants ? std::vector<bool>(std::size_t(n), false) : subtracted(text, n);
        // For "Sub Sub", four products give 10 - 20 + 30 - 40 = -20, while three give 10 - 20 + 30
        // = 20 since product 3 does not exist. With constants four products give 100.
        for (int i = 0; i < n; ++i) expected += (sub[std::size_t(i)] ? -10.0 : 10.0) * (i + 1);
        EXPECT_EQ(driver.stepDoubles(in)[0], expected) << text << " with " << n << (constants ? " constants" : "");
        const std::vector<std::string>& reads = driver.params().reads();
        // Exactly one of the two parameters is read, and only once: the signs matter only without
        // coefficients, the list only with them.
        EXPECT_EQ(std::count(reads.begin(), reads.end(), "direction"), constants ? 0 : 1);
        EXPECT_EQ(std::count(reads.begin(), reads.end(), "constants"), constants ? 1 : 0);
      }
    }
  }
  // Constants stay off here, since with them the direction is not read and the missing product 1
  // would not be reached.
  MaddOptions one;
  one.multipliers = 1;
  for (const char* text : {"Sub Sub", "Sub Add"}) {
    one.direction = text;
    EXPECT_EQ(errorOf([&] {
                ModelDriver(kLibrary, "MultiplyAdd", maddParams(one), maddInputs(one, sfix(8, 8)), {sfix(16, 16)});
              }),
              "invalid vector<bool> subscript");
  }
}

// Coefficients are quantised into extra port 0's format at start; a list
// shorter than the products is warned about and the rest are 0; a saturating
// output saturates at the step that leaves its range.
TEST(MultiplyAdd, CoefficientsAndSaturation) {
  MaddOptions o;
  o.multipliers = 3;
  o.constants = true;
  o.coefficients = {0.3, 100.0, -0.1};
  // The coefficient format has four fraction bits, a last place of 0.0625 and a maximum of 7.9375.
  // SC_TRN rounds towards minus infinity: 0.3 is 4.8 units and becomes 4, but -0.1 is -1.6 units
  // and becomes -2, which is -0.125.
  ModelDriver driver(kLibrary, "MultiplyAdd", maddParams(o), maddInputs(o, sfix(8, 8)), {sfix(24, 12)},
                     {sfix(8, 4, sc_dt::SC_TRN, sc_dt::SC_SAT)});
  // 0.3 -> 0.25, 100 -> 7.9375, -0.1 -> -0.125
  EXPECT_EQ(driver.stepDoubles({4.0, 1.0, 8.0})[0], 1.0 + 7.9375 - 1.0);
  EXPECT_EQ(driver.console(), "");

  o.coefficients = {2.0};
  ModelDriver shortList(kLibrary, "MultiplyAdd", maddParams(o), maddInputs(o, sfix(8, 8)), {sfix(16, 16)},
                        {sfix(8, 8)});
  EXPECT_EQ(shortList.console(), "Warning: Internal error: init_constants.size() >= multipliers\n");
  // Only the first product has a coefficient: 4 * 2 + 5 * 0 + 6 * 0 = 8.
  EXPECT_EQ(shortList.stepDoubles({4.0, 5.0, 6.0})[0], 8.0);

  // 100 + 100 saturates at 127 in 8 bits; - 100 then gives 27, not 100.
  MaddOptions s;
  s.multipliers = 3;
  ModelDriver saturating(kLibrary, "MultiplyAdd", maddParams(s), maddInputs(s, sfix(8, 8)),
                         {sfix(8, 8, sc_dt::SC_TRN, sc_dt::SC_SAT)});
  EXPECT_EQ(saturating.stepDoubles({100.0, 1.0, 100.0, 1.0, -100.0, 1.0})[0], 27.0);
  // The same three products in another order: -100 + 100 + 100 passes through 0 and never leaves
  // the 8-bit range, so nothing saturates and the result is 100.
  EXPECT_EQ(saturating.stepDoubles({-100.0, 1.0, 100.0, 1.0, 100.0, 1.0})[0], 100.0);

  // "multipliers" without leading digits: no products.
  MaddOptions none;
  ModelDriver empty(kLibrary, "MultiplyAdd", maddParams(none).text("multipliers", "two"), {sfix(8, 8)}, {sfix(8, 8)});
  EXPECT_EQ(empty.stepDoubles({5.0})[0], 0.0);
}

// A second start takes its own direction and coefficients: nothing of the
// first start's signs or coefficients stays.
TEST(MultiplyAdd, SecondStartRebuildsItsProducts) {
  MaddOptions o;
  o.direction = "Sub Sub";
  o.multipliers = 4;
  ModelDriver driver(kLibrary, "MultiplyAdd", maddParams(o), maddInputs(o, sfix(8, 8)), {sfix(16, 16)}, {sfix(8, 8)});
  const std::vector<Input> ones{1.0, 1.0, 2.0, 1.0, 3.0, 1.0, 4.0, 1.0};
  EXPECT_EQ(driver.stepDoubles(ones)[0], 1 - 2 + 3 - 4);
  std::vector<OSRL_Type*> outputs{driver.output(0)};
  o.direction = "Add Add";
  // start() is called again on the same model with the same output, block and extra port, so
  // whatever the first start left behind would show in the next step.
  driver.model().start(maddParams(o), outputs, driver.block(), {driver.extra(0)});
  EXPECT_EQ(driver.stepDoubles(ones)[0], 1 + 2 + 3 + 4);
  // Going from four products to two also checks that the old ones are dropped. The step still
  // supplies all eight inputs, but only the first four count: 1 - 2 = -1.
  o.multipliers = 2;
  o.direction = "Sub Add";
  driver.model().start(maddParams(o), outputs, driver.block(), {driver.extra(0)});
  EXPECT_EQ(driver.stepDoubles(ones)[0], 1 - 2);
}

// Ports with coefficients: 3 products, enable 3, clear 4; without: data 0 to
// 5, enable 6, clear 7. Each register option's depth with random enable and
// clear streams.
TEST(MultiplyAdd, PortLayoutsAndRegisters) {
  // Each text is paired with the number of cycles by which it delays the result. The lower-case
  // entry matches no option and is expected to behave as "No Register".
  const std::pair<const char*, int> registers[] = {{"No Register", 0},
                                                   {"Inputs Only", 1},
                                                   {"Multiplier Only", 1},
                                                   {"Adder Only", 1},
                                                   {"Inputs and Multiplier", 2},
                                                   {"Inputs and Adder", 2},
                                                   {"Multiplier and Adder", 2},
                                                   {"Inputs Multiplier and Adder", 3},
                                                   {"inputs only", 0}};
  Random random(3);
  for (const auto& [text, depth] : registers) {
    for (bool constants : {false, true}) {
      MaddOptions o;
      o.multipliers = 3;
      o.constants = constants;
      o.coefficients = {1, 2, 3};
      o.ena = o.aclr = true;
      o.registers = text;
      SCOPED_TRACE(std::string(text) + (constants ? " with constants" : ""));
      // The largest sum is 3 * 100 * 100 = 30000, far inside a signed 20-bit integer, so a
      // mismatch points to the ports or registers and not to overflow.
      ModelDriver driver(kLibrary, "MultiplyAdd", maddParams(o), maddInputs(o, sfix(8, 8)), {sfix(20, 20)},
                         {sfix(8, 8)});
      EXPECT_EQ(maddInputs(o, sfix(8, 8)).size(), constants ? 5u : 8u);
      PipelineReference<double> reference(depth, 0.0);
      for (int cycle = 0; cycle < 30; ++cycle) {
        std::vector<Input> in;
        double value = 0;
        for (int i = 0; i < 3; ++i) {
          const double a = random.uniform(-100, 100);
          in.emplace_back(a);
          if (constants) {
            value += a * (i + 1);
          } else {
            const double b = random.uniform(-100, 100);
            in.emplace_back(b);
            value += a * b;
          }
        }
        const bool enable = random.chance(0.7), clear = random.chance(0.1);
        in.push_back(bit(enable));
        in.push_back(bit(clear));
        // The output is compared before the reference advances, so a registered result shows
        // earlier cycles' values, while the clear already takes part in this cycle's output.
        // Updating first would shift the expectation by one cycle.
        EXPECT_EQ(driver.stepDoubles(in)[0], reference.output(value, clear)) << cycle;
        reference.update(value, enable, clear);
      }
    }
  }
}

} // namespace
