// SOPTAP against queues and GMP: every instance, 1 to 8 taps, random data,
// coefficient, enable and clear streams; the tap-count texts and the control
// numbering.

#include "arithmetic_testing.h"

#include <deque>

namespace {

using namespace arithmetic_test;

PlainParamMap soptapParams(const std::string& taps, bool ena, bool aclr) {
  PlainParamMap params;
  params.text("number_of_taps", taps).text("use_ena", ena ? "on" : "off").text("use_aclr", aclr ? "on" : "off");
  return params;
}

// A value of a port: its input and its exact value (or double).
struct Drawn {
  Input input;
  mpq_class exact;
  double asDouble;
};

Drawn draw(Random& random, const PortDesc& port) {
  if (port.kind == PORT_DOUBLE) {
    const double v = random.uniform(-4096, 4096) / 64.0;
    return {Input(v), mpq_class(v), v};
  }
  const mpz_class raw = random.raw(port.wl, port.kind == PORT_SFIX);
  const mpq_class v = exactValue(raw, port.wl, port.iwl);
  return {rawInput(raw), v, v.get_d()};
}

// Output 0 in cycle t shows S(t - 3), output 1 x(t - n), over enabled
// cycles; S is formed every update with each addition cut to the
// accumulator's format, from the stages after the update's shift.
TEST(SOPTAP, NineInstancesAgainstQueues) {
  const EPortType kinds[] = {PORT_UFIX, PORT_SFIX, PORT_DOUBLE};
  Random random(140);
  for (EPortType a : kinds) {
    for (EPortType b : kinds) {
      for (int n = 1; n <= 8; ++n) {
        const bool ena = random.chance(), aclr = random.chance();
        auto port = [&](EPortType kind, int minWl, int maxWl, bool modes) {
          if (kind == PORT_DOUBLE) return dbl();
          return modes ? random.format(kind == PORT_SFIX, minWl, maxWl, kQuantisations[random.uniform(0, 3)],
                                       kOverflows[random.uniform(0, 2)])
                       : random.format(kind == PORT_SFIX, minWl, maxWl);
        };
        // At most 12 bits per factor: a double accumulator holds every sum.
        const PortDesc data = port(a, 1, 12, false), tap = port(a, 1, 12, true), out1 = port(a, 1, 16, true);
        const PortDesc result = port(b, 2, 24, true), acc = port(b, 4, 32, true), out0 = port(b, 2, 24, true);
        SCOPED_TRACE(testing::Message() << "kinds " << a << b << " taps " << n);
        std::vector<PortDesc> inputs(static_cast<std::size_t>(n + 1), data);
        if (ena) inputs.push_back(control());
        if (aclr) inputs.push_back(control());
        ModelDriver driver(kLibrary, "SOPTAP", soptapParams(std::to_string(n), ena, aclr), inputs, {out0, out1},
                           {tap, result, acc});
        auto cut = [](const PortDesc& p, const mpq_class& v) {
          return p.kind == PORT_DOUBLE ? v : storedValue(p, v);
        };
        std::deque<mpq_class> taps(static_cast<std::size_t>(n), mpq_class(0)), results(3, mpq_class(0));
        for (int cycle = 0; cycle < 30; ++cycle) {
          std::vector<Input> in;
          const Drawn x = draw(random, data);
          in.push_back(x.input);
          std::vector<Drawn> coefficients;
          for (int i = 0; i < n; ++i) {
            coefficients.push_back(draw(random, data));
            in.push_back(coefficients.back().input);
          }
          const bool enable = !ena || random.chance(0.75), clear = aclr && random.chance(0.08);
          if (ena) in.push_back(bit(enable));
          if (aclr) in.push_back(bit(clear));

          const std::vector<OSRL_Type*>& shown = driver.outputsOnly(in);
          EXPECT_EQ(exactOf(shown[0]), clear ? mpq_class(0) : cut(out0, results.back())) << cycle;
          EXPECT_EQ(exactOf(shown[1]), clear ? mpq_class(0) : cut(out1, taps.back())) << cycle;
          driver.updateOnly(in);

          if (clear) {
            taps.assign(taps.size(), mpq_class(0));
          } else if (enable) {
            taps.pop_back();
            taps.push_front(cut(tap, x.exact));
          }
          mpq_class sum = 0;
          for (int i = 0; i < n; ++i) {
            const mpq_class stage = taps[static_cast<std::size_t>(i)];
            const mpq_class& c = coefficients[static_cast<std::size_t>(i)].exact;
            // Double factors multiply in double; a double accumulator adds
            // the product as a double (exact at these widths).
            const mpq_class product = a == PORT_DOUBLE ? mpq_class(stage.get_d() * c.get_d()) : mpq_class(stage * c);
            sum = cut(acc, b == PORT_DOUBLE ? mpq_class(mpq_class(sum + product).get_d()) : mpq_class(sum + product));
          }
          EXPECT_EQ(exactOf(driver.extra(2)), sum) << "the accumulator follows every update, " << cycle;
          if (clear) {
            results.assign(3, mpq_class(0));
          } else if (enable) {
            results.pop_back();
            results.push_front(cut(result, sum));
          }
        }
      }
    }
  }
}

TEST(SOPTAP, TapCountTextsAndControlNumbering) {
  struct Row {
    const char* text;
    int taps;  // 0: refused
  };
  const Row rows[] = {{"4", 4}, {"3 taps", 3}, {"  +2", 2}, {"1", 1}, {" -2", 0}, {"0", 0}, {"four", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    if (row.taps == 0) {
      EXPECT_EQ(errorOf([&] {
                  ModelDriver(kLibrary, "SOPTAP", soptapParams(row.text, false, false), {sfix(8, 8), sfix(8, 8)},
                              {sfix(8, 8), sfix(8, 8)}, {sfix(8, 8), sfix(8, 8), sfix(8, 8)});
                }),
                "Internal error: number_of_taps > 0");
      continue;
    }
    // Enable at n + 1, clear at n + 2: a single sample shows on output 1
    // exactly n enabled cycles later, its sum on output 0 three cycles after
    // the update that formed it.
    std::vector<PortDesc> inputs(static_cast<std::size_t>(row.taps + 1), sfix(8, 8));
    inputs.insert(inputs.end(), {control(), control()});
    ModelDriver driver(kLibrary, "SOPTAP", soptapParams(row.text, true, true), inputs, {sfix(16, 16), sfix(8, 8)},
                       {sfix(8, 8), sfix(16, 16), sfix(16, 16)});
    std::vector<double> out0, out1;
    for (int cycle = 0; cycle < row.taps + 5; ++cycle) {
      std::vector<Input> in{cycle == 0 ? 5.0 : 0.0};
      for (int i = 0; i < row.taps; ++i) in.emplace_back(2.0);
      in.insert(in.end(), {bit(true), bit(false)});
      const std::vector<double> out = driver.stepDoubles(in);
      out0.push_back(out[0]);
      out1.push_back(out[1]);
    }
    for (int cycle = 0; cycle < row.taps + 5; ++cycle) {
      EXPECT_EQ(out1[std::size_t(cycle)], cycle == row.taps ? 5.0 : 0.0) << cycle;
      EXPECT_EQ(out0[std::size_t(cycle)], cycle >= 3 && cycle < 3 + row.taps ? 10.0 : 0.0) << cycle;
    }
    // The clear input reads 0 at once.
    std::vector<Input> in{1.0};
    for (int i = 0; i < row.taps; ++i) in.emplace_back(1.0);
    in.insert(in.end(), {bit(true), bit(true)});
    EXPECT_EQ(driver.stepDoubles(in), (std::vector<double>{0, 0}));
  }
  // Only the clear: input n + 1.
  ModelDriver cleared(kLibrary, "SOPTAP", soptapParams("2", false, true),
                      {sfix(8, 8), sfix(8, 8), sfix(8, 8), control()}, {sfix(16, 16), sfix(8, 8)},
                      {sfix(8, 8), sfix(16, 16), sfix(16, 16)});
  cleared.stepDoubles({3.0, 1.0, 1.0, bit(false)});
  cleared.stepDoubles({0.0, 1.0, 1.0, bit(false)});
  EXPECT_EQ(cleared.stepDoubles({0.0, 1.0, 1.0, bit(true)}), (std::vector<double>{0, 0}));
  EXPECT_EQ(cleared.stepDoubles({0.0, 1.0, 1.0, bit(false)}), (std::vector<double>{0, 0})) << "both lines emptied";
}

} // namespace
