// The FPC-IEEE adder and the two multipliers in chains on IEEE ports: a test
// core builds, through the builders, IEEE -> cast -> the core under test ->
// cast -> IEEE, and its model composes the cores' own models in the same
// order (the inner models in MPFR's widest exponent range, the result
// brought into the format as the final cast does: an infinity beyond the
// largest finite number, a zero of its sign below the smallest normal one).
// The harness holds the chain to that model exactly, subnormal operands as
// zeros, every pair of (4, 3) and seeded pairs of (5, 10), (8, 23) and
// (11, 52) in all four rounding types. With rounding type 0 the chains at
// (8, 23) and (11, 52) also equal float and double arithmetic with
// subnormal operands and results flushed to zeros of their sign.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <mpfr.h>

#include "fp_test_kit.h"
#include "fpc_test_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/testing/core_harness.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fused/hw_fp_to_fpc.h"
#include "nomora/fused/hw_fpc_ieee_alu.h"
#include "nomora/fused/hw_fpc_ieee_mul.h"
#include "nomora/fused/hw_fpc_to_fp.h"
#include "vorsk/signal.h"

namespace {

using namespace nomora_test;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;

enum class ChainOp { Add, MulIEEE, MulFPC };

DMFUniqueId chainClassId;

// The chain core: operands x, y (and, for the adder, the one-bit select),
// the enable; the IEEE result.
class ChainCore : public DecomposeMathFunc {
public:
  ChainCore(ChainOp op, int rounding) : m_op(op), m_rounding(rounding) {}
  int getTypeId() const override { return chainClassId.getId(); }
  int countInputs() const override { return m_op == ChainOp::Add ? 4 : 3; }
  int countOutputs() const override { return 1; }

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool) override {
    const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    std::vector<NumValue> inner;
    if (m_op == ChainOp::Add) {
      std::vector<NumValue> castX, castY;
      DMFloatCastIEEEtoFPC cast;
      cast.Function(castX, {in[0]}, precisions, roundings, false);
      cast.Function(castY, {in[1]}, precisions, roundings, false);
      DMFloatFPCIEEEALU adder(8, 23, m_rounding);
      adder.Function(inner, {castX[0], castX[1], castY[0], castY[1], in[2]}, precisions, roundings, false);
      for (NumValue& v : castX) NumValue::releaseMPFR(v.fp);
      for (NumValue& v : castY) NumValue::releaseMPFR(v.fp);
    } else {
      DMFloatFPCIEEEMul multiplier(8, 23, m_rounding);
      multiplier.Function(inner, {in[0], in[1]}, precisions, roundings, false);
    }
    DMFloatCastFPCToIEEE back;
    back.Function(out, {inner[0], inner[1]}, precisions, roundings, false);
    for (NumValue& v : inner) NumValue::releaseMPFR(v.fp);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    mpfr_ptr r = out.back().fp;
    if (mpfr_regular_p(r)) {
      const int sign = mpfr_signbit(r) ? -1 : 1;
      if (mpfr_get_exp(r) > emax)
        mpfr_set_inf(r, sign);
      else if (mpfr_get_exp(r) < emin)
        mpfr_set_zero(r, sign);
    }
  }

  bool decompose(CMathFunc* unit) override {
    using Operand = nomora::FPCoreFrame::Operand;
    std::vector<Operand> operands{{"x"}, {"y"}};
    if (m_op == ChainOp::Add) operands.push_back({"s", Operand::ONE_BIT});
    nomora::FPCoreFrame frame = nomora::fpcCoreFrame("ChainCore", operands);
    frame.splitFields = false;
    nomora::FPCoreFrame::Output output;
    output.namePattern = "chain_uid%d";
    output.resultNetCheck = {"rN!=NULL", ""};
    output.select = nomora::FrameLayout::ieee();
    output.format = nomora::FrameLayout::ieee();
    frame.outputs = {output};
    std::uint32_t wE = 8, wF = 23;
    return frame.decompose(
        unit,
        [this](const nomora::FPCoreFrame::Inputs& in) {
          vorsk::Signal* e = in.enable;
          vorsk::Signal* r = nullptr;
          switch (m_op) {
          case ChainOp::Add: {
            const FPCValuePair x = castIEEEToFPCIEEE(in.signals[0], e, "castX");
            const FPCValuePair y = castIEEEToFPCIEEE(in.signals[1], e, "castY");
            r = castFPCIEEEToIEEE(fpcIEEEAdd(x, y, in.signals[2], e, "add", m_rounding), e, "back");
            break;
          }
          case ChainOp::MulIEEE:
            r = castFPCIEEEToIEEE(fpcIEEEMul(in.signals[0], in.signals[1], e, "mul", m_rounding), e, "back");
            break;
          case ChainOp::MulFPC:
            r = castFPCToIEEE(fpcMul(in.signals[0], in.signals[1], e, "mul", m_rounding), e, "back");
            break;
          }
          return std::vector<vorsk::Signal*>{r};
        },
        wE, wF);
  }

private:
  ChainOp m_op;
  int m_rounding;
};

struct ChainRow {
  std::string name;
  ChainOp op;
  int wE, wF, rounding;
  bool every;
  std::size_t seeded;
  // The seed of the row's vectors: the parts of one sweep draw different
  // vectors.
  unsigned seed = 104;
};

void PrintTo(const ChainRow& r, std::ostream* os) { *os << r.name; }

class FPCChains : public ::testing::TestWithParam<ChainRow> {};

TEST_P(FPCChains, EqualTheComposedModels) {
  const ChainRow& r = GetParam();
  const Format f = Format::ieee(r.wE, r.wF), bit = Format::fixed(1, 0, false);
  HarnessOptions options;
  options.rounding = roundingModeOf(r.rounding);
  options.subnormalOperands = mqx::testing::SubnormalOperands::AsZeros;
  std::vector<Format> inputs{f, f};
  if (r.op == ChainOp::Add) inputs.push_back(bit);
  CoreHarness harness([&] { return new ChainCore(r.op, r.rounding); }, inputs, {f}, options);
  Vectors vectors;
  if (r.every) {
    const std::vector<Pattern> all = everyEncoding(r.wE, r.wF);
    for (const auto& v : pairs(all, all)) {
      if (r.op != ChainOp::Add) {
        vectors.push_back(v);
        continue;
      }
      for (const long s : {0l, 1l}) vectors.push_back({v[0], v[1], Pattern(s)});
    }
  } else {
    vectors = seededVectors(inputs, r.seeded, r.seed);
  }
  const auto report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
}

std::vector<ChainRow> chainRows() {
  std::vector<ChainRow> rows;
  for (int t = 0; t < 4; ++t)
    for (const ChainOp op : {ChainOp::Add, ChainOp::MulIEEE, ChainOp::MulFPC}) {
      const std::string name =
          std::string(op == ChainOp::Add ? "Add" : op == ChainOp::MulIEEE ? "MulIEEE" : "MulFPC") + "Type" +
          std::to_string(t);
      rows.push_back({name + "Every43", op, 4, 3, t, true, 0});
      // 100,000 seeded pairs at each of (5, 10), (8, 23) and (11, 52), in
      // two parts that run as test cases of their own.
      for (unsigned part = 0; part < 2; ++part) {
        const std::string suffix = "Part" + std::to_string(part);
        rows.push_back({name + "Seeded510" + suffix, op, 5, 10, t, false, 50000, 104 + part});
        rows.push_back({name + "Seeded823" + suffix, op, 8, 23, t, false, 50000, 104 + part});
        rows.push_back({name + "Seeded1152" + suffix, op, 11, 52, t, false, 50000, 104 + part});
      }
    }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPCChains, ::testing::ValuesIn(chainRows()),
                         [](const ::testing::TestParamInfo<ChainRow>& info) { return info.param.name; });

// Rounding type 0 against the machine: the (8, 23) chains equal float
// arithmetic and the (11, 52) chains double arithmetic, with subnormal
// operands read as zeros and results below the smallest normal number
// flushed to zeros of their sign.
template <class T> void checkAgainstTheMachine(const Format& f, const std::vector<T>& values) {
  for (const ChainOp op : {ChainOp::Add, ChainOp::MulIEEE, ChainOp::MulFPC}) {
    std::vector<Format> inputs{f, f};
    if (op == ChainOp::Add) inputs.push_back(Format::fixed(1, 0, false));
    CoreHarness harness([&] { return new ChainCore(op, 0); }, inputs, {f}, HarnessOptions());
    mqx::Evaluator& ev = harness.evaluator();
    for (std::size_t k = 0; k + 1 < values.size(); ++k) {
      const T x = values[k], y = values[k + 1];
      for (const bool subtract : {false, true}) {
        if (op != ChainOp::Add && subtract) continue;
        ev.setInput(0, patternOf(x).get());
        ev.setInput(1, patternOf(y).get());
        if (op == ChainOp::Add) ev.setInput(2, subtract ? 1l : 0l);
        ev.evaluate();
        const T fx = flushed(x), fy = flushed(y);
        const T expected = flushed(op == ChainOp::Add ? (subtract ? fx - fy : fx + fy) : fx * fy);
        ASSERT_TRUE(sameResult(expected, Pattern(ev.output(0)), f))
            << x << (op == ChainOp::Add ? (subtract ? " - " : " + ") : " * ") << y << " gives " << expected;
      }
    }
  }
}

TEST(FPCChainsAgainstTheMachine, FloatAndDouble) {
  std::vector<float> floats = someFloats(20000, 66);
  for (const float v : {0.0f, -0.0f, 1.0f, -1.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                        std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), std::nanf(""), 0x1p-63f, 0x1p-64f, 0x1p64f, 0x1.fffffep63f})
    floats.push_back(v);
  checkAgainstTheMachine(kSingle, floats);
  std::vector<double> doubles = someDoubles(20000, 66);
  for (const double v : {0.0, -0.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(), std::nan(""),
                         0x1p-511, 0x1p-512, 0x1p512, 1.0})
    doubles.push_back(v);
  checkAgainstTheMachine(kDouble, doubles);
}

} // namespace
