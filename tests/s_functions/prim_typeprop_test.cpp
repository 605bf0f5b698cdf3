// The full-precision output types of the primitive blocks: the documented
// cases, every exact result held by the grown types (checked by enumerating
// the inputs with machine integers), and the kinds with fixed or copied
// types.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mqx_common/messages.h"
#include "mqx_prim/mqx_prim_typeprop.h"
#include "probe_model.h"
#include "sim_util/sim_util.h"
#include "simulation/value_types.h"

namespace {

PDataType fx(int width, int frac, bool isSigned) { return PDataType(width, frac, isSigned, false); }

std::string str(const PropResult& r) {
  if (r.boolean) return "boolean";
  return std::string(r.isSigned ? "sfix" : "ufix") + std::to_string(r.width) + "_En" + std::to_string(r.frac) +
         (r.floatType ? " float" : "");
}

PropResult first(int kind, const std::vector<PDataType>& in, const PropContext& ctx = {}, int nOutputs = 1) {
  auto r = inferFullPrecisionTypes(kind, in, nOutputs, ctx);
  EXPECT_TRUE(r.has_value()) << kind;
  return r ? r->at(0) : PropResult{};
}

// The raw values of a fixed-point input.
std::vector<std::int64_t> rawValues(const PDataType& p) {
  std::vector<std::int64_t> v;
  const std::int64_t lo = p.isSigned ? -(std::int64_t{1} << (p.width - 1)) : 0;
  const std::int64_t hi = p.isSigned ? (std::int64_t{1} << (p.width - 1)) - 1 : (std::int64_t{1} << p.width) - 1;
  for (std::int64_t x = lo; x <= hi; ++x) v.push_back(x);
  return v;
}

// A raw value at fraction `frac` rescaled to fraction `to` (to >= frac) lies
// in the range of the result type.
bool holds(const PropResult& r, std::int64_t raw, int frac) {
  if (r.frac < frac) return false;
  const std::int64_t v = raw * (std::int64_t{1} << (r.frac - frac));
  if (r.isSigned) return v >= -(std::int64_t{1} << (r.width - 1)) && v < (std::int64_t{1} << (r.width - 1));
  return v >= 0 && v < (std::int64_t{1} << r.width);
}

PDataType randomInput(std::mt19937& gen, int maxWidth) {
  const bool s = gen() % 2;
  const int width = 1 + static_cast<int>(gen() % static_cast<unsigned>(maxWidth)) + (s ? 1 : 0);
  const int frac = static_cast<int>(gen() % 7) - 2;
  return fx(width, frac, s);
}

} // namespace

TEST(PrimTypeProp, DocumentedCases) {
  // Mixed signs cost one bit in the subtractor.
  EXPECT_EQ(str(first(2, {fx(8, 4, true), fx(9, 4, false)})), "sfix10_En4");
  // One input of vector width 5 with growth: ceil(log2 5) = 3 more bits.
  PropContext grow;
  grow.growth = 1;
  grow.input0VectorWidth = 5;
  EXPECT_EQ(str(first(1, {fx(12, 2, true)}, grow)), "sfix15_En2");
  grow.input0VectorWidth = 1;
  EXPECT_EQ(str(first(1, {fx(12, 2, true)}, grow)), "sfix12_En2");
  // Four inputs with growth: two more bits; the unsigned input takes a sign bit.
  EXPECT_EQ(str(first(1, {fx(8, 0, true), fx(8, 0, false), fx(4, 2, true), fx(3, 0, false)}, grow)),
            "sfix13_En2");
  // A Boolean input adds as an unsigned bit.
  EXPECT_EQ(str(first(1, {PDataType(1, 0, false, true), fx(4, 0, false)})), "ufix4_En0");
  // Without growth the adder only aligns.
  EXPECT_EQ(str(first(1, {fx(8, 3, false), fx(6, 5, false)})), "ufix10_En5");
}

TEST(PrimTypeProp, GrownTypesHoldEveryExactResult) {
  std::mt19937 gen(136);
  PropContext grow;
  grow.growth = 1;
  for (int trial = 0; trial < 60; ++trial) {
    const PDataType a = randomInput(gen, 5), b = randomInput(gen, 5), c = randomInput(gen, 3);
    const std::string where = str(PropResult{a.width, a.frac, a.isSigned}) + ", " +
                              str(PropResult{b.width, b.frac, b.isSigned}) + ", " +
                              str(PropResult{c.width, c.frac, c.isSigned});
    const PropResult sum2 = first(1, {a, b}, grow), sum3 = first(1, {a, b, c}, grow), diff = first(2, {a, b}, grow),
                     prod = first(4, {a, b}), neg = first(7, {a}, grow), absv = first(31, {a}, grow),
                     lo = first(29, {a, b}), hi = first(30, {a, b});
    // Kinds with a control input: the operands are inputs 1 and 2.
    const PDataType ctl(1, 0, false, true);
    const PropResult addSub = first(3, {ctl, a, b}, grow), minMax = first(33, {ctl, a, b}),
                     sel = first(12, {ctl, a, b}), sat = first(32, {a, b, c});
    auto fused = inferFullPrecisionTypes(84, {a, b}, 2, grow);
    ASSERT_TRUE(fused.has_value());
    ASSERT_EQ(fused->at(0), fused->at(1));
    const int f = std::max(a.frac, b.frac);
    const int f3 = std::max(f, c.frac);
    for (std::int64_t x : rawValues(a)) {
      ASSERT_TRUE(holds(neg, -x, a.frac)) << where << " -" << x;
      ASSERT_TRUE(holds(absv, x < 0 ? -x : x, a.frac)) << where << " |" << x << "|";
      for (std::int64_t y : rawValues(b)) {
        const std::int64_t xs = x << (f - a.frac), ys = y << (f - b.frac);
        ASSERT_TRUE(holds(sum2, xs + ys, f)) << where << " " << x << "+" << y;
        ASSERT_TRUE(holds(diff, xs - ys, f)) << where << " " << x << "-" << y;
        ASSERT_TRUE(holds(prod, x * y, a.frac + b.frac)) << where << " " << x << "*" << y;
        ASSERT_TRUE(holds(lo, std::min(xs, ys), f) && holds(hi, std::max(xs, ys), f)) << where;
        ASSERT_TRUE(holds(addSub, xs + ys, f) && holds(addSub, xs - ys, f)) << where << " " << x << "," << y;
        ASSERT_TRUE(holds(fused->at(0), xs + ys, f) && holds(fused->at(0), xs - ys, f)) << where;
        ASSERT_TRUE(holds(minMax, std::min(xs, ys), f) && holds(minMax, std::max(xs, ys), f)) << where;
        ASSERT_TRUE(holds(sel, x, a.frac) && holds(sel, y, b.frac)) << where << " " << x << "," << y;
        for (std::int64_t z : rawValues(c))
          ASSERT_TRUE(holds(sat, x, a.frac) && holds(sat, y, b.frac) && holds(sat, z, c.frac) && holds(sum3, (xs << (f3 - f)) + (ys << (f3 - f)) + (z << (f3 - c.frac)), f3))
              << where << " " << x << "+" << y << "+" << z;
      }
    }
  }
}

TEST(PrimTypeProp, FixedCopiedAndFloatTypes) {
  const PDataType s12 = fx(12, 4, true);
  const PDataType flag(1, 0, false, true);
  struct Row {
    int kind;
    std::vector<PDataType> in;
    int nOutputs;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {10, {s12, s12}, 1, {"boolean"}},
      {34, {flag, s12, s12}, 1, {"boolean"}},
      {13, {s12}, 3, {"sfix12_En4", "sfix12_En4", "sfix12_En4"}},
      {45, {flag}, 2, {"boolean", "boolean"}},
      {88, {s12}, 1, {"sfix12_En4"}},
      {68, {fx(10, 7, false)}, 2, {"sfix9_En7", "sfix9_En7"}},
      {69, {fx(10, 7, false)}, 1, {"sfix9_En7"}},
      {61, {s12}, 1, {"ufix2_En1"}},  // a kind without its own rule
      {6, {fx(8, 2, true), fx(6, 1, false)}, 1, {"sfix14_En3"}},    // one element: no address bits
      {63, {fx(8, 2, false), fx(6, 1, false)}, 1, {"ufix14_En7"}},
      {63, {fx(8, 2, true), fx(6, 1, false)}, 1, {"sfix15_En7"}},
      {81, {fx(8, 2, false), fx(6, 1, true)}, 1, {"ufix9_En2"}},
      {81, {fx(8, 2, true), fx(6, 1, false)}, 1, {"ufix7_En2"}},
      {40, {fx(8, 0, true), flag, fx(8, 0, false), flag}, 2, {"sfix9_En0", "boolean"}},
      {43, {fx(8, 2, true), fx(6, 0, false), flag, fx(4, 4, true)}, 1, {"sfix11_En4"}},  // unsigned 6 + sign bit
      {49, {fx(8, 2, false), fx(6, 0, false), flag, fx(4, 4, false)}, 2, {"ufix10_En4", "boolean"}},
      {14, {fx(8, 2, true), fx(6, 1, true)}, 1, {"sfix8_En2"}},
      {19, {fx(8, 2, true), fx(6, 1, false)}, 1, {"ufix8_En2"}},
      {15, {fx(1, 0, false), fx(1, 0, false)}, 1, {"boolean"}},
      {16, {s12}, 1, {"boolean"}},
      {17, {flag, flag}, 1, {"boolean"}},
      {18, {s12}, 1, {"ufix12_En4"}},
      {51, {flag}, 1, {"boolean"}},
      {25, {s12}, 2, {"sfix12_En4", "ufix1_En0"}},
      {12, {flag, flag, flag}, 1, {"boolean"}},
  };
  for (const Row& r : rows) {
    auto got = inferFullPrecisionTypes(r.kind, r.in, r.nOutputs, {});
    ASSERT_TRUE(got.has_value()) << r.kind;
    std::vector<std::string> names;
    for (const PropResult& o : *got) names.push_back(str(o));
    EXPECT_EQ(names, r.expected) << r.kind;
    EXPECT_TRUE(got->at(0).fromInference) << r.kind;
  }
  // Count leading bits: the widest count of a w-bit input fits, tightly.
  for (int w = 1; w <= 64; ++w) {
    const PropResult r = first(48, {fx(w, 0, true)});
    EXPECT_FALSE(r.isSigned);
    EXPECT_GT(std::uint64_t{1} << r.width, static_cast<std::uint64_t>(w)) << w;
    EXPECT_LE(std::uint64_t{1} << (r.width - 1), static_cast<std::uint64_t>(w)) << w;
  }
  // Bit extract: the highest position (negative ones from the top) drops
  // that many low bits; the result keeps at least one bit.
  PropContext pos;
  pos.positions = {2, -3};
  EXPECT_EQ(str(first(22, {fx(8, 4, true)}, pos)), "sfix3_En0");
  pos.positions = {40};
  EXPECT_EQ(str(first(22, {fx(8, 4, false)}, pos)), "ufix1_En0");
  pos.positions = {-8};
  EXPECT_EQ(str(first(22, {fx(8, 4, false)}, pos)), "ufix8_En4");
  PropContext choose;
  choose.valueCount = 5;
  EXPECT_EQ(str(first(23, {s12}, choose)), "ufix5_En0");
  // Float inputs: the common float type wins, Boolean results stay Boolean.
  const simulation::VarFloatType f26("float26_m17", 8, 17, false);
  PropContext fl;
  fl.commonFloat = &f26;
  EXPECT_EQ(first(1, {s12, s12}, fl).floatType, &f26);
  EXPECT_EQ(first(61, {s12}, fl).floatType, &f26);
  EXPECT_EQ(first(9, {s12, s12}, fl).floatType, nullptr);
  EXPECT_FALSE(inferFullPrecisionTypes(1, {}, 1, {}).has_value());
}

// The kinds whose types come from the value parameter, shift amounts,
// counters and the multi-output control and float kinds, as a table; the
// expected types are worked out by hand from the rules.
TEST(PrimTypeProp, ValueShiftControlAndFloatKinds) {
  const PDataType s12 = fx(12, 4, true), u9 = fx(9, 4, false), u4 = fx(4, 0, false), b = PDataType(1, 0, false, true);
  PropContext none;
  PropContext cm;  // constant multiplier, value [3 -1.5] with growth: (sfix4_En1) times sfix12_En4
  cm.growth = 1;
  cm.valueReal = {3, -1.5};
  PropContext cmc = cm;  // complex value 0.5+0.25i: ufix2_En2 grows a sign bit
  cmc.valueReal = {0.5};
  cmc.valueImag = {0.25};
  PropContext wg;  // no growth, wordGrowth 2: input 0 plus two bits
  wg.wordGrowth = 2;
  PropContext lut;  // look-up table 0.75, -2 and imaginary 1.5
  lut.valueReal = {0.75, -2};
  lut.valueImag = {1.5, 0};
  PropContext k38;
  k38.valueReal = {-0.375};
  PropContext cnt;  // counter initial 0, modulo 10, step 1: 9 needs ufix4
  cnt.valueReal = {0, 10, 1};
  PropContext one4;
  one4.input0VectorWidth = 4;
  struct Row {
    int kind;
    std::vector<PDataType> in;
    PropContext ctx;
    int outputs;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {5, {s12}, cm, 1, {"sfix16_En5"}},
      {5, {u9}, cmc, 1, {"sfix12_En6"}},
      {5, {u9}, wg, 1, {"ufix11_En4"}},
      {4, {s12, u9}, wg, 1, {"sfix23_En8"}},
      {24, {u4, s12}, none, 1, {"sfix16_En8"}},
      {24, {s12, u4}, none, 1, {"ufix16_En4"}},
      {24, {u4}, one4, 1, {"ufix16_En0"}},
      {35, {u4}, lut, 1, {"sfix4_En2"}},
      {38, {}, k38, 1, {"sfix3_En3"}},
      {46, {}, cnt, 1, {"ufix4_En0"}},
      {113, {b, b, u4, u4, fx(6, 1, false)}, cnt, 1, {"ufix6_En1"}},
      {21, {s12, u4}, none, 1, {"sfix12_En4"}},
      {107, {s12, fx(5, 0, true)}, none, 1, {"sfix12_En4"}},
      {41, {b}, none, 1, {"boolean"}},
      {57, {b, b, b}, none, 3, {"boolean", "boolean", "ufix2_En1"}},
      {110, {s12}, none, 4, {"boolean", "boolean", "boolean", "boolean"}},
      {55, {b, s12, b, b}, none, 4, {"boolean", "sfix12_En4", "boolean", "boolean"}},
      {58, {b, b, s12, u4, u9}, none, 6, {"boolean", "boolean", "boolean", "boolean", "boolean", "sfix12_En4"}},
      {58, {b, b, u4, u4, u9}, none, 6, {"boolean", "boolean", "boolean", "boolean", "boolean", "ufix9_En4"}},
      {50, {s12, u9, u4}, none, 3, {"sfix14_En4", "sfix14_En4", "sfix4_En0"}},
  };
  for (const Row& r : rows) {
    auto got = inferFullPrecisionTypes(r.kind, r.in, r.outputs, r.ctx);
    ASSERT_TRUE(got.has_value()) << r.kind;
    ASSERT_EQ(got->size(), r.expected.size()) << r.kind;
    for (size_t j = 0; j < r.expected.size(); ++j) EXPECT_EQ(str((*got)[j]), r.expected[j]) << r.kind << " output " << j;
  }

  // The float kinds: the sine-cosine's two outputs, the exponent of ilogb,
  // the accumulator's flags with output 1 checked against a set type.
  const simulation::VarFloatType f26("float26_m17", 8, 17, false);
  PropContext fl;
  fl.commonFloat = &f26;
  auto sc = inferFullPrecisionTypes(82, {s12}, 2, fl);
  ASSERT_TRUE(sc.has_value());
  EXPECT_EQ((*sc)[0].floatType, &f26);
  EXPECT_EQ((*sc)[1].floatType, &f26);
  EXPECT_EQ(str(first(108, {s12}, fl)), "sfix8_En0");
  auto acc = inferFullPrecisionTypes(109, {s12, b}, 4, fl);
  ASSERT_TRUE(acc.has_value());
  EXPECT_EQ((*acc)[0].floatType, &f26);
  EXPECT_TRUE((*acc)[1].boolean && (*acc)[1].checkSet);
  EXPECT_TRUE((*acc)[3].boolean && !(*acc)[3].checkSet);

  // The dialog's type leaves the counters' value unread and gives the
  // CORDIC's angle output the dialog type too.
  PropContext given;
  given.dialogGivesType = true;
  EXPECT_TRUE(first(46, {}, given).fromInference);
  auto cordic = inferFullPrecisionTypes(50, {s12, u9, u4}, 3, given);
  ASSERT_TRUE(cordic.has_value());
  EXPECT_TRUE((*cordic)[2].fromInference);
}

TEST(PrimTypeProp, KeyedErrorsOfShiftsAndCounters) {
  const PDataType s12 = fx(12, 4, true), u4 = fx(4, 0, false);
  auto message = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const OSRLAException& e) {
      return e.getId();
    }
    return "no error";
  };
  PropContext cnt;
  cnt.valueReal = {0, 10};
  cnt.block = "top/c";
  EXPECT_EQ(message([&] { inferFullPrecisionTypes(21, {s12, fx(4, 1, false)}, 1, {}); }), "SHIFTBY_FRACTION_OR_SIGNED");
  EXPECT_EQ(message([&] { inferFullPrecisionTypes(44, {s12, fx(4, 0, true)}, 1, {}); }), "SHIFTBY_FRACTION_OR_SIGNED");
  EXPECT_EQ(message([&] { inferFullPrecisionTypes(107, {s12, fx(4, 2, false)}, 1, {}); }), "SHIFTBY_FRACTION_OR_SIGNED");
  EXPECT_EQ(message([&] { inferFullPrecisionTypes(46, {}, 1, cnt); }), "COUNTER_NUMBER_INIT_PARAMS");
  cnt.valueReal = {0, 10, 1};
  EXPECT_EQ(message([&] { inferFullPrecisionTypes(113, {u4, u4, s12, u4, u4}, 1, cnt); }), "COUNTER_INIT_LIMIT_SIGNED");
  EXPECT_EQ(message([&] { inferFullPrecisionTypes(113, {u4, u4, u4, u4, s12}, 1, cnt); }), "COUNTER_INIT_LIMIT_SIGNED");
}

TEST(PrimTypePropDeathTest, BufferKindsNeverReachInference) {
  for (int kind : {42, 47, 114})
    EXPECT_EXIT(inferFullPrecisionTypes(kind, {fx(8, 0, true)}, 1, {}), ::testing::ExitedWithCode(100),
                "Code should be unreachable")
        << kind;
}

TEST(PrimDimensions, ResultIsTheElementWiseMaximumOfKnownInputs) {
  using D = std::optional<PortDims>;
  struct Row {
    std::vector<D> inputs;
    PortDims expected;
  };
  const std::vector<Row> rows = {
      {{}, {1}},
      {{std::nullopt, std::nullopt}, {1}},
      {{PortDims{1}, PortDims{4}}, {4}},             // a scalar serves a vector
      {{PortDims{1, 1}, PortDims{1}}, {1}},           // one element is one-dimensional
      {{PortDims{3}, PortDims{2, 5}}, {3, 5}},        // a missing position counts as 1
      {{std::nullopt, PortDims{4, 2}, PortDims{1}}, {4, 2}},
      {{PortDims{-1}, PortDims{1}}, {1}},             // an unknown size stays below known ones
  };
  for (const Row& r : rows) EXPECT_EQ(resultDimensions(r.inputs), r.expected) << r.expected.size();
}

TEST(PrimDimensions, CompatibilityAndCountAreKeyedErrors) {
  using D = std::optional<PortDims>;
  const std::vector<D> inputs = {PortDims{4}, PortDims{1}, std::nullopt, PortDims{-1, 3}};
  // Scalars, equal shapes, unknown inputs and unknown sizes are compatible.
  EXPECT_NO_THROW(checkCompatibleDimensions("top/b", 1, {1}, inputs));
  EXPECT_NO_THROW(checkCompatibleDimensions("top/b", 2, {4}, {PortDims{4}, PortDims{1}, std::nullopt}));
  EXPECT_NO_THROW(checkCompatibleDimensions("top/b", 0, {4, 3}, {std::nullopt, PortDims{-1, 3}}));
  // A 3-element proposal for input 2 against the 4-element input 0.
  mqx_prim_testing::expectKeyedError([&] { checkCompatibleDimensions("top/b", 2, {3}, inputs); },
                                     "DIMENSIONALITY_MISMATCH",
                                     {{"portA", "0"}, {"portB", "2"}, {"block", "top/b"}});
  // The indices are ordered whichever input is proposed.
  mqx_prim_testing::expectKeyedError(
      [&] { checkCompatibleDimensions("top/b", 0, {5}, {std::nullopt, PortDims{1}, PortDims{2}}); },
      "DIMENSIONALITY_MISMATCH", {{"portA", "0"}, {"portB", "2"}, {"block", "top/b"}});

  EXPECT_NO_THROW(checkDimensionCount("top/b", 1, PortDims(9, 1)));
  mqx_prim_testing::expectKeyedError([&] { checkDimensionCount("top/b", 1, PortDims(10, 1)); },
                                     "PRIM_TOO_MANY_DIMENSIONS", {{"block", "top/b"}, {"port", "1"}, {"dims", "10"}});
}

TEST(PrimDimensions, ValueVectorsAndOutputProposals) {
  // A 4-element constant takes a scalar or a 4-element vector and gives a
  // 4-element output; a 3-element vector is refused.
  EXPECT_EQ(valueVectorDimensions({1}, 4, "CONSTMULT_VECTOR_INPUT_WIDTH_MISMATCH"), PortDims{4});
  EXPECT_EQ(valueVectorDimensions({4}, 4, "CONSTMULT_VECTOR_INPUT_WIDTH_MISMATCH"), PortDims{4});
  EXPECT_EQ(valueVectorDimensions({4, 1}, 4, "CONSTMULT_VECTOR_INPUT_WIDTH_MISMATCH"), PortDims{4});
  EXPECT_EQ(valueVectorDimensions({3, 2}, 1, "CONSTMULT_VECTOR_INPUT_WIDTH_MISMATCH"), (PortDims{3, 2}));
  mqx_prim_testing::expectKeyedError(
      [] { valueVectorDimensions({3}, 4, "CONSTMULT_VECTOR_INPUT_WIDTH_MISMATCH"); },
      "CONSTMULT_VECTOR_INPUT_WIDTH_MISMATCH", {{"inputlen", "3"}, {"initlen", "4"}});
  mqx_prim_testing::expectKeyedError(
      [] { valueVectorDimensions({2, 3}, 3, "BITEXTRACT_VECTOR_INPUT_WIDTH_MISMATCH"); },
      "BITEXTRACT_VECTOR_INPUT_WIDTH_MISMATCH", {{"inputlen", "2"}, {"initlen", "3"}});

  EXPECT_TRUE(acceptOutputDimensions(0, std::nullopt, {4}));
  EXPECT_FALSE(acceptOutputDimensions(0, PortDims{4}, {5}));  // same count: accepted silently
  mqx_prim_testing::expectKeyedError([] { acceptOutputDimensions(1, std::nullopt, {}); },
                                     "OUTPUT_PORT_DIMENSION_ZERO", {{"port", "1"}});
  mqx_prim_testing::expectKeyedError([] { acceptOutputDimensions(2, PortDims{4}, {2, 2}); },
                                     "OUTPUT_PORT_DIMENSIONALITY_MISMATCH",
                                     {{"port", "2"}, {"dim0", "1"}, {"dim1", "2"}});
}

TEST(PrimComplexity, RequiredOutputComplexity) {
  struct Row {
    int kind;
    bool valueComplex;
    std::vector<int> inputs;
    std::vector<int> outputsBefore;
    std::vector<int> outputsAfter;
  };
  const std::vector<Row> rows = {
      {1, false, {0, 1}, {-1}, {1}},           // a complex input makes the output complex
      {1, false, {0, 0}, {-1, -1}, {0, 0}},    // all inputs real
      {1, false, {0, -1}, {-1}, {-1}},         // not yet decided
      {1, false, {1, -1}, {-1}, {1}},          // one complex input is enough
      {10, false, {1, 1}, {-1}, {0}},          // a comparison stays real
      {55, false, {1, 1, 0, 0}, {-1, -1, -1, -1}, {0, 1, 0, 0}},
      {38, true, {}, {-1}, {1}},               // a complex constant
      {38, false, {}, {-1}, {0}},
      {5, true, {0}, {-1}, {1}},
  };
  for (const Row& r : rows) {
    std::vector<int> outputs = r.outputsBefore;
    propagateInputComplexity(forcedOutputs(r.kind, static_cast<int>(outputs.size()), r.valueComplex), r.inputs,
                             outputs);
    EXPECT_EQ(outputs, r.outputsAfter) << r.kind;
  }
  // A comparison whose output was set complex.
  std::vector<int> outputs = {1};
  mqx_prim_testing::expectKeyedError(
      [&] { propagateInputComplexity(forcedOutputs(10, 1, false), {0, 0}, outputs); },
      "COMPLEX_OUTPUT_PORT_SET_REAL", {{"port", "0"}, {"compset1", "Real"}, {"compset2", "Complex"}});
  // A complex constant whose output was set real.
  outputs = {0};
  mqx_prim_testing::expectKeyedError(
      [&] { propagateInputComplexity(forcedOutputs(38, 1, true), {}, outputs); },
      "COMPLEX_OUTPUT_PORT_SET_REAL", {{"port", "0"}, {"compset1", "Complex"}, {"compset2", "Real"}});
}

TEST(PrimComplexityDeathTest, ForcedKindsNeedTheirOutputCount) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(forcedOutputs(11, 2, false), ::testing::ExitedWithCode(100), "nOutputs == 1");
  EXPECT_EXIT(forcedOutputs(55, 3, false), ::testing::ExitedWithCode(100), "nOutputs == 4");
}
