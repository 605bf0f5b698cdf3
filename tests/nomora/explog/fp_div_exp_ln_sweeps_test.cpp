// The divide, exponential and logarithm core against its own Function
// through the core harness, the opcode fixed per case: e^x and ln x over
// every encoding of (5,10); the divider over every pair of significands at
// one exponent pair and over every exponent pair for the table of
// significands at (5,10); seeded vectors with the special classes at (8,23)
// and (11,52) per opcode and divider rounding, spread over one output and
// three, IEEE and FPLib outputs. Long sweeps are split into test cases that CTest
// runs in parallel.
//
// The bounds the datapaths hold are those of div_exp_ln_test_support.h.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include "core_table.h"
#include "div_exp_ln_test_support.h"
#include "fp_test_kit.h"

namespace div_exp_ln_sweeps_test {

using namespace nomora_test;
using mqx::testing::Comparison;

class FPDivExpLnSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FPDivExpLnSweep, DatapathKeepsItsBound) { checkSweep(GetParam()); }

std::vector<Sweep> sweeps() {
  std::vector<Sweep> rows;
  const Format h = Format::ieee(5, 10);
  const Format op = kOpcodeFormat;

  // e^x and ln x over every encoding of (5,10), y = +1; e^x in two parts.
  for (int part = 0; part < 2; ++part)
    rows.push_back({"Exp_every_5_10_part" + std::to_string(part), [] { return new DMFloatDivExpLn(5, 10, 0, 0); },
                    {h, h, op}, {h}, divExpLnOptions(OP_EXP, 0, false), [part] {
                      std::vector<Pattern> xs;
                      for (const Pattern& x : everyEncoding(5, 10))
                        if (static_cast<int>(mpz_tstbit(x.get(), 15)) == part) xs.push_back(x);
                      return withOpcode(pairs(xs, {ieeePattern(5, 10, false, 15, 0)}), OP_EXP);
                    }});
  for (int part = 0; part < 2; ++part)
    rows.push_back({"Ln_every_5_10_part" + std::to_string(part), [] { return new DMFloatDivExpLn(5, 10, 1, 0); },
                    {h, h, op}, {h}, divExpLnOptions(OP_LN, 1, false), [part] {
                      std::vector<Pattern> xs;
                      for (const Pattern& x : everyEncoding(5, 10))
                        if (static_cast<int>(mpz_tstbit(x.get(), 15)) == part) xs.push_back(x);
                      return withOpcode(pairs(xs, {ieeePattern(5, 10, false, 15, 0)}), OP_LN);
                    }});

  // The divider over every pair of significands at one exponent pair (x in
  // [1, 2), y in [1, 2)), in eight parts by x's top fraction bits; opcode
  // 3 in the faithful mode.
  for (int fr : {0, 1})
    for (int part = 0; part < 8; ++part)
      rows.push_back({"Div_significands_5_10_Fr" + std::to_string(fr) + "_part" + std::to_string(part),
                      [fr] { return new DMFloatDivExpLn(5, 10, fr, 0); }, {h, h, op}, {h},
                      divExpLnOptions(OP_DIV, fr, false), [fr, part] {
                        std::vector<Pattern> xs, ys;
                        for (unsigned long f = static_cast<unsigned long>(part) << 7;
                             f < (static_cast<unsigned long>(part) + 1) << 7; ++f)
                          xs.push_back(ieeePattern(5, 10, false, 15, f));
                        for (unsigned long f = 0; f < 1024; ++f) ys.push_back(ieeePattern(5, 10, false, 15, f));
                        return withOpcode(pairs(xs, ys), fr == 0 ? 2 : 3);
                      }});

  // The divider over every exponent pair (subnormal encodings included)
  // for the table of significands, both signs of x, in eight parts by x's
  // exponent.
  for (int fr : {0, 1})
    for (int part = 0; part < 8; ++part)
      rows.push_back({"Div_exponents_5_10_Fr" + std::to_string(fr) + "_part" + std::to_string(part),
                      [fr] { return new DMFloatDivExpLn(5, 10, fr, 0); }, {h, h, op}, {h},
                      divExpLnOptions(OP_DIV, fr, false), [part] {
                        const std::vector<unsigned long> fractions = significandTable(10);
                        std::vector<Pattern> xs, ys;
                        for (unsigned long e = 0; e < 32; ++e)
                          for (unsigned long f : fractions) {
                            if (e / 4 == static_cast<unsigned long>(part))
                              for (bool negative : {false, true}) xs.push_back(ieeePattern(5, 10, negative, e, f));
                            ys.push_back(ieeePattern(5, 10, false, e, f));
                          }
                        return withOpcode(pairs(xs, ys), 2);
                      }});

  // Seeded vectors with the special classes: 100,000 at (8,23) and 10,000
  // at (11,52) per opcode and divider rounding, a quarter each with one
  // output and three, IEEE and FPLib outputs. With three outputs the two
  // the opcode does not select are skipped.
  struct Wide {
    int wE, wF;
    std::size_t count;
  };
  unsigned long seed = 6800;
  for (const Wide w : {Wide{8, 23, 25000}, Wide{11, 52, 2500}}) {
    const unsigned e = static_cast<unsigned>(w.wE), m = static_cast<unsigned>(w.wF);
    for (int fr : {0, 1})
      for (int sp : {0, 1})
        for (bool fplib : {false, true})
          for (DivExpLnOp operation : {OP_EXP, OP_LN, OP_DIV}) {
            const Format f = Format::ieee(w.wE, w.wF);
            const Format out = fplib ? Format::fplib(w.wE, w.wF) : f;
            const std::string name = std::string(opName(operation)) + "_seeded_" + formatName(w.wE, w.wF) + "_Fr" +
                                     std::to_string(fr) + (sp ? "_three" : "_one") + (fplib ? "_fplib" : "_ieee");
            const std::vector<Format> outs = sp ? std::vector<Format>{out, out, out} : std::vector<Format>{out};
            rows.push_back({name, [e, m, fr, sp] { return new DMFloatDivExpLn(e, m, fr, sp); }, {f, f, op}, outs,
                            divExpLnOptions(operation, fr, sp != 0),
                            [w, operation, s = ++seed] {
                              return withOpcode(operandsFor(operation, w.wE, w.wF, w.count, s), operation);
                            },
                            sp ? 2u : 0u});
          }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Cores, FPDivExpLnSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return testName(info.param.name); });

} // namespace div_exp_ln_sweeps_test
