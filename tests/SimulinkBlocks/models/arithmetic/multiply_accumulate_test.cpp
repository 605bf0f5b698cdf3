// MultiplyAccumulate: the worked examples and seeded random streams of every
// instance and register option against an accumulator kept on GMP rationals
// (doubles for the double registers).

#include "arithmetic_testing.h"

#include <deque>

namespace {

using namespace arithmetic_test;

// Default values describe the smallest block: no optional control ports, adding, with no pipeline
// registers. Each test sets just the options it needs, and the same object must go to both
// macParams and macInputs so that parameters and ports agree.
struct MacOptions {
  bool addsub = false;
  bool ena = false;
  bool aclr = false;
  const char* direction = "Add";
  const char* registers = "None";
};

PlainParamMap macParams(const MacOptions& o) {
  PlainParamMap params;
  params.text("use_addsub", o.addsub ? "on" : "off")
      .text("use_ena", o.ena ? "on" : "off")
      .text("use_aclr", o.aclr ? "on" : "off")
      .text("direction", o.direction)
      .text("pipeline_register", o.registers);
  return params;
}

// The order is a, b, load, then add/subtract, enable and clear, each of the last three present
// only when its option is on. Callers build their step vectors in this same order; with only ena
// on, the enable is the fourth input.
std::vector<PortDesc> macInputs(const PortDesc& a, const PortDesc& b, const MacOptions& o) {
  std::vector<PortDesc> inputs{a, b, control()};
  if (o.addsub) inputs.push_back(control());
  if (o.ena) inputs.push_back(control());
  if (o.aclr) inputs.push_back(control());
  return inputs;
}

// The worked examples on signed integers wide enough: (2, 3) then (4, 5).
TEST(MultiplyAccumulate, WorkedExamples) {
  struct Row {
    const char* direction;
    const char* registers;
    bool loadSecond;
    std::vector<double> outputs;
  };
  // Outputs lag by one cycle because a step shows the accumulator before that cycle's product goes
  // in, so the first value is 0. Each pipeline register adds one more leading 0. The texts are
  // matched exactly: "add" subtracts and "data inputs" gives no register.
  const Row rows[] = {
      {"Add", "None", false, {0, 6, 26, 26}},
      {"Add", "None", true, {0, 6, 20, 20}},
      {"Sub", "None", false, {0, -6, -26, -26}},
      {"add", "None", true, {0, -6, -20, -20}},
      {"Add", "Data Inputs", false, {0, 0, 6, 26}},
      {"Add", "Multiplier Output", true, {0, 0, 6, 20}},
      {"Add", "Data Inputs and Multiplier", false, {0, 0, 0, 6, 26}},
      {"Add", "data inputs", false, {0, 6, 26, 26}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.direction) + " " + row.registers + (row.loadSecond ? " load" : ""));
    MacOptions o;
    o.direction = row.direction;
    o.registers = row.registers;
    ModelDriver driver(kLibrary, "MultiplyAccumulate", macParams(o), macInputs(sfix(8, 8), sfix(8, 8), o),
                       {sfix(16, 16)}, {sfix(24, 24)});
    // Five entries cover the longest row. The trailing zero products leave the accumulator
    // unchanged, so the last total repeats, as in 0, 6, 26, 26.
    const double a[] = {2, 4, 0, 0, 0}, b[] = {3, 5, 0, 0, 0};
    // The load comes with the second pair and replaces the 6 with 20 instead of making 26. With a
    // pipeline register it is delayed together with its product, so the row still ends in 6, 20.
    for (std::size_t t = 0; t < row.outputs.size(); ++t)
      EXPECT_EQ(driver.stepDoubles({a[t], b[t], bit(row.loadSecond && t == 1)})[0], row.outputs[t]) << t;
  }
}

// The add/subtract input adds when 1; a clear reads 0 in its cycle and in
// the next; the enable low holds everything; a product is cut to the
// register format before it is accumulated; the output takes the register
// in its own format.
TEST(MultiplyAccumulate, ControlsAndFormats) {
  MacOptions o;
  o.addsub = true;
  o.ena = true;
  o.aclr = true;
  // With the add/subtract port present this text has no effect: the first step drives that port to
  // 1 and 2 x 3 is accumulated as +6, not -6.
  o.direction = "Sub";
  ModelDriver driver(kLibrary, "MultiplyAccumulate", macParams(o), macInputs(sfix(8, 8), sfix(8, 8), o),
                     {sfix(16, 16)}, {sfix(24, 24)});
  // inputs: a, b, load, add/subtract, enable, clear
  EXPECT_EQ(driver.stepDoubles({2.0, 3.0, bit(false), bit(true), bit(true), bit(false)})[0], 0.0);
  // Shows the 6 from the step before; this step subtracts 1 x 1, leaving the 5 seen next.
  EXPECT_EQ(driver.stepDoubles({1.0, 1.0, bit(false), bit(false), bit(true), bit(false)})[0], 6.0);
  // The enable is low, so 9 x 9 is dropped rather than postponed.
  EXPECT_EQ(driver.stepDoubles({9.0, 9.0, bit(false), bit(true), bit(false), bit(false)})[0], 5.0);
  EXPECT_EQ(driver.stepDoubles({1.0, 1.0, bit(false), bit(true), bit(true), bit(true)})[0], 0.0);
  // The register itself was cleared, not just the output, so accumulation restarts from 0 and the
  // next step shows only 1 x 2.
  EXPECT_EQ(driver.stepDoubles({1.0, 2.0, bit(false), bit(true), bit(true), bit(false)})[0], 0.0);
  EXPECT_EQ(driver.stepDoubles({0.0, 0.0, bit(false), bit(true), bit(true), bit(false)})[0], 2.0);

  // Unsigned: 1 - 3 wraps in the 8-bit register; a 16-bit product is cut to
  // the register's 8 bits even without registers; the 4-bit output wraps.
  MacOptions u;
  u.direction = "Sub";
  ModelDriver wrap(kLibrary, "MultiplyAccumulate", macParams(u), macInputs(ufix(8, 8), ufix(8, 8), u),
                   {ufix(8, 8)}, {ufix(8, 8)});
  // A load still applies the direction: loading 1 x 1 while subtracting stores -1, which is 255 in
  // 8 unsigned bits. The next step takes 3 away and leaves 252.
  wrap.stepDoubles({1.0, 1.0, bit(true)});
  EXPECT_EQ(wrap.stepDoubles({3.0, 1.0, bit(false)})[0], 255.0) << "the loaded -1";
  EXPECT_EQ(wrap.stepDoubles({0.0, 0.0, bit(false)})[0], 252.0);
  MacOptions s;
  ModelDriver cut(kLibrary, "MultiplyAccumulate", macParams(s), macInputs(ufix(8, 8), ufix(8, 8), s), {ufix(4, 4)},
                  {ufix(8, 8, sc_dt::SC_TRN, sc_dt::SC_SAT)});
  // 200 x 2 = 400 saturates to 255, whose low four bits are 15. A wrapping register would hold
  // 144, whose low four bits are 0, so the output tells the two modes apart.
  cut.stepDoubles({200.0, 2.0, bit(false)});
  EXPECT_EQ(cut.stepDoubles({0.0, 0.0, bit(false)})[0], 15.0) << "255 from the saturated product, cut to 4 bits";
  EXPECT_EQ(doubleOf(cut.extra(0)), 0.0) << "extra port 0 is zeroed at start and used as the format only";
}

// The test's accumulator: products and sums cut to the register format on
// GMP rationals (or doubles for double registers), the control and product
// registers as queues of the register option's depth.
struct Stage {
  // Only one of the two products is filled in, chosen by whether the register is double. A default
  // Stage stands for a cleared register: its zero product leaves the accumulator unchanged.
  mpq_class product;
  double productDouble = 0;
  bool load = false;
  bool add = false;
};

TEST(MultiplyAccumulate, RandomStreamsOfEveryInstanceAndRegisterOption) {
  // Each row gives the kinds of a, b and the result; the third one sets both the output port and
  // the accumulator register.
  const EPortType kinds[][3] = {{PORT_UFIX, PORT_UFIX, PORT_UFIX},     {PORT_SFIX, PORT_SFIX, PORT_SFIX},
                                {PORT_SFIX, PORT_DOUBLE, PORT_SFIX},   {PORT_DOUBLE, PORT_SFIX, PORT_SFIX},
                                {PORT_DOUBLE, PORT_DOUBLE, PORT_SFIX}, {PORT_SFIX, PORT_SFIX, PORT_DOUBLE},
                                {PORT_SFIX, PORT_DOUBLE, PORT_DOUBLE}, {PORT_DOUBLE, PORT_SFIX, PORT_DOUBLE},
                                {PORT_DOUBLE, PORT_DOUBLE, PORT_DOUBLE}};
  // Pairs each option text with the number of cycles it delays a product. The unknown text "Two"
  // behaves like "None".
  const std::pair<const char*, int> registers[] = {
      {"None", 0}, {"Data Inputs", 1}, {"Multiplier Output", 1}, {"Data Inputs and Multiplier", 2}, {"Two", 0}};
  // One generator feeds the whole test, so adding, removing or moving a draw changes the
  // configurations and streams after it.
  Random random(122);
  for (const auto& kind : kinds) {
    for (const auto& [text, depth] : registers) {
      MacOptions o;
      o.addsub = random.chance();
      o.ena = random.chance();
      o.aclr = random.chance();
      o.direction = random.chance() ? "Add" : "Sub";
      o.registers = text;
      const bool doubleOut = kind[2] == PORT_DOUBLE;
      // Operands of at most 24 bits, so that a double register holds every
      // product exactly.
      auto operandPort = [&](EPortType k) { return k == PORT_DOUBLE ? dbl() : random.format(k == PORT_SFIX, 1, 24); };
      PortDesc pa = operandPort(kind[0]), pb = operandPort(kind[1]);
      PortDesc reg = doubleOut ? dbl()
                               : random.format(kind[2] == PORT_SFIX, 4, 48, kQuantisations[random.uniform(0, 3)],
                                               kOverflows[random.uniform(0, 2)]);
      PortDesc out = doubleOut ? dbl()
                               : random.format(kind[2] == PORT_SFIX, 1, 48, kQuantisations[random.uniform(0, 3)],
                                               kOverflows[random.uniform(0, 2)]);
      SCOPED_TRACE(testing::Message() << "kinds " << kind[0] << kind[1] << kind[2] << " " << text);
      ModelDriver driver(kLibrary, "MultiplyAccumulate", macParams(o), macInputs(pa, pb, o), {out}, {reg});

      // The front is the oldest entry, the next to reach the accumulator. The queue keeps its size
      // throughout, and is empty at depth 0.
      std::deque<Stage> stages(static_cast<std::size_t>(depth));
      mpq_class acc = 0;
      double accDouble = 0;
      for (int cycle = 0; cycle < 40; ++cycle) {
        // Gives one random operand in three forms that must agree: the driver's input, an exact
        // rational and a double.
        auto draw = [&](const PortDesc& port, Input& input, mpq_class& exact, double& asDouble) {
          if (port.kind == PORT_DOUBLE) {
            // Few significant bits: every product is exact in double.
            asDouble = random.uniform(-4096, 4096) / 64.0;
            exact = mpq_class(asDouble);
            input = asDouble;
          } else {
            mpz_class raw = random.raw(port.wl, port.kind == PORT_SFIX);
            // The raw integer is scaled by its fraction bits, wl - iwl: raw 17 with 8 bits and 4
            // integer bits is 1.0625.
            exact = exactValue(raw, port.wl, port.iwl);
            asDouble = exact.get_d();
            input = rawInput(raw);
          }
        };
        Input ia, ib;
        mpq_class a, b;
        double da, db;
        draw(pa, ia, a, da);
        draw(pb, ib, b, db);
        // Without its port the enable counts as high and the clear as low, so the update below
        // needs no separate case for absent ports.
        const bool load = random.chance(0.15), add = random.chance(), enable = !o.ena || random.chance(0.8),
                   clear = o.aclr && random.chance(0.1);
        std::vector<Input> in{ia, ib, bit(load)};
        if (o.addsub) in.push_back(bit(add));
        if (o.ena) in.push_back(bit(enable));
        if (o.aclr) in.push_back(bit(clear));

        // The output is compared before the reference is updated, since a step shows the
        // accumulator as the previous cycle left it.
        const OSRL_Type* shown = driver.step(in)[0];
        if (doubleOut)
          EXPECT_EQ(doubleOf(shown), clear ? 0.0 : accDouble) << cycle;
        else
          EXPECT_EQ(rawOf(shown), clear ? mpz_class(0) : stored(out, acc)) << cycle;

        // This update: the product as the register takes it.
        Stage now;
        now.load = load;
        // The port decides when it exists; otherwise only the exact text "Add" adds.
        now.add = o.addsub ? add : std::string(o.direction) == "Add";
        const bool bothDouble = kind[0] == PORT_DOUBLE && kind[1] == PORT_DOUBLE;
        if (doubleOut) {
          now.productDouble = bothDouble ? da * db : mpq_class(a * b).get_d();
        } else {
          // The product is cut here and the sum is cut again below. In a truncating register
          // without fraction bits, two products of 0.75 each become 0 and sum to 0, not 1.
          now.product = storedValue(reg, bothDouble ? mpq_class(da * db) : mpq_class(a * b));
        }
        // At depth 0 the queue is empty and has no front to read. Otherwise load and add come out
        // with the product they were given with, so a delayed control acts on its own product.
        Stage used = depth == 0 ? now : stages.front();
        if (doubleOut) {
          const double p = used.productDouble;
          // With 10 accumulated and p = 3, adding gives 13 and subtracting 7, while a load gives 3
          // or -3.
          const double next = used.load ? (used.add ? p : -p) : (used.add ? accDouble + p : accDouble - p);
          if (clear) {
            accDouble = 0;
          } else if (enable) {
            accDouble = next;
          }
        } else {
          const mpq_class& p = used.product;
          // A load is cut as well, because -p may not fit the register, as with a negative value
          // in an unsigned one.
          const mpq_class next = storedValue(reg, used.load ? (used.add ? p : mpq_class(-p))
                                                          : (used.add ? mpq_class(acc + p) : mpq_class(acc - p)));
          // The clear is tested first, so it wins even when the enable is low.
          if (clear) {
            acc = 0;
          } else if (enable) {
            acc = next;
          }
        }
        // The queue moves only after its front has been used; moving it earlier would shorten the
        // delay by a cycle.
        if (depth > 0) {
          if (clear) {
            stages.assign(stages.size(), Stage());
          } else if (enable) {
            // Removing and adding together keeps the depth. With the enable low neither happens,
            // so the queue holds along with the accumulator and this cycle's product is lost.
            stages.pop_front();
            stages.push_back(now);
          }
        }
      }
    }
  }
}

} // namespace
