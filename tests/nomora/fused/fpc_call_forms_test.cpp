// The call forms of the generation layer's operators that the FPC cores rely
// on, one row each, evaluated by mqx::Evaluator on raw bits: lzcShifter on
// zero and non-zero words, addWithCarryAndReset, rightShift with its extra
// low bits, multNormNoLeadOne on both sides of its top bit, truncMult keeping
// 2wF + 2 bits, a one-bit CastSigned spreading through Xor, and table
// addressed by concatenated flags.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mqx_test_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using mqx::Format;

struct CallFormRow {
  std::string name;
  std::vector<Format> inputs;
  // Builds the outputs from the input signals.
  std::function<std::vector<vorsk::Signal*>(mqx_test::TestModel&, const std::vector<vorsk::Signal*>&)> build;
  // Input raw values and the expected raw outputs.
  std::vector<std::pair<std::vector<long>, std::vector<unsigned long>>> cases;
};

void PrintTo(const CallFormRow& r, std::ostream* os) { *os << r.name; }

class FPCCallForms : public ::testing::TestWithParam<CallFormRow> {};

TEST_P(FPCCallForms, Evaluate) {
  const CallFormRow& r = GetParam();
  mqx_test::TestModel m("callForm", mqx::LintMode::Structural);
  std::vector<vorsk::Signal*> inputs;
  for (std::size_t i = 0; i < r.inputs.size(); ++i) inputs.push_back(m.input("i" + std::to_string(i), r.inputs[i]));
  const std::vector<vorsk::Signal*> outputs = r.build(m, inputs);
  for (std::size_t k = 0; k < outputs.size(); ++k) m.output("o" + std::to_string(k), outputs[k]);
  mqx::Evaluator& ev = m.make();
  for (const auto& [in, expected] : r.cases) {
    for (std::size_t i = 0; i < in.size(); ++i) ev.setInput(static_cast<int>(i), in[i]);
    ev.evaluate();
    for (std::size_t k = 0; k < expected.size(); ++k)
      EXPECT_EQ(mpz_get_ui(ev.output(static_cast<int>(k))), expected[k]) << r.name << " output " << k;
  }
}

vorsk::Type* unsignedType(mqx_test::TestModel& m, int w) { return m.model->adoptType(new vorsk::Unsigned(w)); }

std::vector<CallFormRow> callFormRows() {
  const Format u8 = Format::fixed(8, 0, false), bit = Format::fixed(1, 0, false);
  return {
      {"LzcShifter", {u8},
       [](mqx_test::TestModel&, const std::vector<vorsk::Signal*>& in) { return lzcShifter(in[0], nullptr, "n"); },
       {{{0}, {0, 8}}, {{0x16}, {0xB0, 3}}, {{0x80}, {0x80, 0}}, {{1}, {0x80, 7}}}},
      {"AddWithCarryAndReset", {u8, u8, bit, bit},
       [](mqx_test::TestModel&, const std::vector<vorsk::Signal*>& in) {
         return std::vector<vorsk::Signal*>{addWithCarryAndReset(in[0], in[1], in[2], in[3], nullptr, "s")};
       },
       {{{200, 100, 1, 0}, {301}}, {{200, 100, 0, 0}, {300}}, {{200, 100, 1, 1}, {0}}}},
      // floor(V * 2^(4 - a)) in 5 + 4 bits: every shifted-out bit kept up to
      // a = 4, then a plain shift.
      {"RightShiftWithExtraLowBits", {Format::fixed(5, 0, false), Format::fixed(3, 0, false)},
       [](mqx_test::TestModel&, const std::vector<vorsk::Signal*>& in) {
         return std::vector<vorsk::Signal*>{rightShift(in[0], in[1], 4, nullptr, "r")};
       },
       {{{23, 0}, {23 << 4}}, {{23, 3}, {46}}, {{23, 4}, {23}}, {{23, 6}, {5}}}},
      // Top bit set: bits 6..3; clear: bits 5..2.
      {"MultNormNoLeadOne", {u8},
       [](mqx_test::TestModel& m, const std::vector<vorsk::Signal*>& in) {
         return std::vector<vorsk::Signal*>{multNormNoLeadOne(in[0], 4, unsignedType(m, 4), nullptr, "n")};
       },
       {{{0xD6}, {0xA}}, {{0x5A}, {0x6}}}},
      // 1.f times 1.f of wF = 3: the whole exact product in 2wF + 2 bits.
      {"TruncMultKeeps2wFPlus2Bits", {Format::fixed(4, 3, false), Format::fixed(4, 3, false)},
       [](mqx_test::TestModel&, const std::vector<vorsk::Signal*>& in) {
         return std::vector<vorsk::Signal*>{truncMult(in[0], in[1], 8, nullptr, "p")};
       },
       {{{13, 11}, {143}}, {{15, 15}, {225}}, {{8, 8}, {64}}}},
      {"OneBitCastSignedThroughXor", {u8, bit},
       [](mqx_test::TestModel&, const std::vector<vorsk::Signal*>& in) {
         return std::vector<vorsk::Signal*>{Xor(in[0], CastSigned(in[1], "all"), nullptr, "x")};
       },
       {{{0xA5, 1}, {0x5A}}, {{0xA5, 0}, {0xA5}}}},
      // NaN, infinity and zero flags (NaN most significant) to the 2-bit
      // code 0 zero, 1 regular, 2 infinity, 3 NaN.
      {"TableOfConcatenatedFlags", {bit, bit, bit},
       [](mqx_test::TestModel& m, const std::vector<vorsk::Signal*>& in) {
         return std::vector<vorsk::Signal*>{
             table(conc(in[0], in[1], in[2], "flags"), {1, 0, 2, 0, 3, 0, 0, 0}, unsignedType(m, 2), nullptr, "code")};
       },
       {{{0, 0, 0}, {1}}, {{0, 0, 1}, {0}}, {{0, 1, 0}, {2}}, {{1, 0, 0}, {3}}, {{1, 1, 0}, {0}}}},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, FPCCallForms, ::testing::ValuesIn(callFormRows()),
                         [](const ::testing::TestParamInfo<CallFormRow>& info) { return info.param.name; });

} // namespace
