// The divider, the square root and the reciprocal against their own
// Function through the core harness: exhaustive at (5,10), seeded with the
// special classes at (8,23) and (11,52), in every architecture and rounding
// mode, with and without subnormals, and the units their builders make.
// Long sweeps are split into test cases that CTest runs in parallel.

#include <gtest/gtest.h>

#include <functional>

#include "core_table.h"
#include "fp_test_kit.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/fp/hw_fp_inverse.h"
#include "nomora/fp/hw_fp_sqrt.h"

namespace {

using namespace nomora_test;

class FPTableSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FPTableSweep, DatapathKeepsItsPromise) { checkSweep(GetParam()); }

std::string modeName(bool correctRounding, bool subnormals) {
  return std::string(correctRounding ? "CR" : "Faithful") + (subnormals ? "_subnormals" : "_flush");
}

std::vector<Sweep> sweeps() {
  std::vector<Sweep> rows;
  const Format h = Format::ieee(5, 10);

  // The square root and the reciprocal over every encoding of (5,10).
  for (bool cr : {true, false})
    for (bool sub : {false, true}) {
      rows.push_back({"Sqrt_every_5_10_" + modeName(cr, sub), [cr] { return new DMFloatSqrt(5, 10, cr); }, {h}, {h},
                      coreOptions(cr, sub), [] { return single(everyEncoding(5, 10)); }});
      if (sub && !cr) continue;
      rows.push_back({"Recip_every_5_10_" + modeName(cr, sub),
                      [cr, sub] { return new DMFloatInverse(5, 10, cr, subnormalSupport(sub)); }, {h}, {h}, coreOptions(cr, sub),
                      [] { return single(everyEncoding(5, 10)); }});
    }

  // The divider over every pair of significands at one exponent pair (x in
  // [1, 2), y in [1, 2)), in eight parts by x's top fraction bits.
  for (bool cr : {true, false})
    for (int part = 0; part < 8; ++part)
      rows.push_back({"Div_significands_5_10_" + modeName(cr, false) + "_part" + std::to_string(part),
                      [cr] { return new DMFloatDiv(5, 10, cr, 0, SUBNORM_OFF); }, {h, h}, {h}, coreOptions(cr, false),
                      [part] {
                        std::vector<Pattern> xs, ys;
                        for (unsigned long f = static_cast<unsigned long>(part) << 7; f < (static_cast<unsigned long>(part) + 1) << 7; ++f)
                          xs.push_back(ieeePattern(5, 10, false, 15, f));
                        for (unsigned long f = 0; f < 1024; ++f) ys.push_back(ieeePattern(5, 10, false, 15, f));
                        return pairs(xs, ys);
                      }});

  // The divider over every exponent pair (subnormal encodings included) for
  // the table of significands, both signs of x, in four parts by x's
  // exponent.
  for (bool cr : {true, false})
    for (bool sub : {false, true})
      for (int part = 0; part < 4; ++part)
        rows.push_back({"Div_exponents_5_10_" + modeName(cr, sub) + "_part" + std::to_string(part),
                        [cr, sub] { return new DMFloatDiv(5, 10, cr, 0, subnormalSupport(sub)); }, {h, h}, {h},
                        coreOptions(cr, sub), [part] {
                          const std::vector<unsigned long> fractions = significandTable(10);
                          std::vector<Pattern> xs, ys;
                          for (unsigned long e = 0; e < 32; ++e)
                            for (unsigned long f : fractions) {
                              if (e / 8 == static_cast<unsigned long>(part))
                                for (bool negative : {false, true}) xs.push_back(ieeePattern(5, 10, negative, e, f));
                              ys.push_back(ieeePattern(5, 10, false, e, f));
                            }
                          return pairs(xs, ys);
                        }});

  // Seeded vectors with the special classes: 100,000 at (8,23) in two
  // parts, 10,000 at (11,52).
  struct Wide {
    int wE, wF;
    std::size_t count;
    int parts;
  };
  unsigned long seed = 5600;
  for (const Wide w : {Wide{8, 23, 50000, 2}, Wide{11, 52, 10000, 1}}) {
    const Format f = Format::ieee(w.wE, w.wF);
    const unsigned e = static_cast<unsigned>(w.wE), m = static_cast<unsigned>(w.wF);
    for (int part = 0; part < w.parts; ++part) {
      const std::string suffix = formatName(w.wE, w.wF) + (w.parts > 1 ? "_part" + std::to_string(part) : "");
      for (bool cr : {true, false})
        for (bool sub : {false, true}) {
          rows.push_back({"Div_seeded_" + suffix + "_" + modeName(cr, sub),
                          [e, m, cr, sub] { return new DMFloatDiv(e, m, cr, 0, subnormalSupport(sub)); }, {f, f}, {f},
                          coreOptions(cr, sub), [f, w, s = ++seed] { return seededVectors({f, f}, w.count, s); }});
          rows.push_back({"Sqrt_seeded_" + suffix + "_" + modeName(cr, sub),
                          [e, m, cr] { return new DMFloatSqrt(e, m, cr); }, {f}, {f}, coreOptions(cr, sub),
                          [f, w, s = ++seed] { return seededVectors({f}, w.count, s); }});
          if (sub && !cr) continue;
          rows.push_back({"Recip_seeded_" + suffix + "_" + modeName(cr, sub),
                          [e, m, cr, sub] { return new DMFloatInverse(e, m, cr, subnormalSupport(sub)); }, {f}, {f},
                          coreOptions(cr, sub), [f, w, s = ++seed] { return seededVectors({f}, w.count, s); }});
        }
    }
  }
  // The polynomial inverse with a Newton-Raphson step, double precision.
  const Format d = Format::ieee(11, 52);
  rows.push_back({"Div_seeded_11_52_PANR", [] { return new DMFloatDiv(11, 52, false, 1, SUBNORM_OFF); }, {d, d}, {d},
                  coreOptions(false, false), [d] { return seededVectors({d, d}, 10000, 5699); }});

  // The units that the builders fpDiv, fpRecip and fpSqrt make, seeded with
  // the special classes at single precision: the builders hand their flags
  // to cores that keep the same promises.
  const Format s = Format::ieee(8, 23);
  using Operands = const std::vector<vorsk::Signal*>&;
  for (bool cr : {true, false})
    for (bool sub : {false, true}) {
      rows.push_back({"Div_builder_8_23_" + modeName(cr, sub),
                      builderUnit({s, s}, [cr, sub](Operands x) { fpDiv(x[0], x[1], nullptr, "div", cr, sub); }), {s, s},
                      {s}, coreOptions(cr, sub), [s, seed = ++seed] { return seededVectors({s, s}, 3000, seed); }});
      rows.push_back({"Sqrt_builder_8_23_" + modeName(cr, sub),
                      builderUnit({s}, [cr](Operands x) { fpSqrt(x[0], nullptr, "sqrt", cr); }), {s}, {s},
                      coreOptions(cr, sub), [s, seed = ++seed] { return seededVectors({s}, 3000, seed); }});
      if (sub && !cr) continue;
      rows.push_back({"Recip_builder_8_23_" + modeName(cr, sub),
                      builderUnit({s}, [cr, sub](Operands x) { fpRecip(x[0], nullptr, "recip", cr, sub); }), {s}, {s},
                      coreOptions(cr, sub), [s, seed = ++seed] { return seededVectors({s}, 3000, seed); }});
    }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Cores, FPTableSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return testName(info.param.name); });

} // namespace
