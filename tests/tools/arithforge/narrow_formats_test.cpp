// The floating-point operators at narrow formats (narrow_formats.h): a
// seeded sample of the sweep's rows, each passing its bench in GHDL with
// its vectors and its evaluated unit right against MPFR, or refused by
// design; and the inputs of the results that were wrong there, each
// measured against MPFR and simulated in GHDL.
//
// CI runs the sample. scripts/narrow_formats.sh runs every row by hand
// through the same test (ARITHFORGE_NARROW_ALL, with its chunks dealt to
// the shards of the test program).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "accuracy_table_support.h"
#include "child_case.h"
#include "classic_flow_test_support.h"
#include "cmd_tools/operator_table.h"
#include "narrow_formats.h"

namespace {

using narrow_formats::Outcome;
using narrow_formats::Row;

// The rows of this run: every row with ARITHFORGE_NARROW_ALL set (those
// whose text matches ARITHFORGE_NARROW_FILTER, a regular expression, where
// it is set), else the seeded sample of CI.
std::vector<Row> rowsOfRun() {
  if (!std::getenv("ARITHFORGE_NARROW_ALL")) return narrow_formats::sampleRows(160, 4);
  std::vector<Row> rows;
  const char* filter = std::getenv("ARITHFORGE_NARROW_FILTER");
  const std::regex pattern(filter ? filter : "");
  for (const Row& r : narrow_formats::allRows())
    if (!filter || std::regex_search(r.text(0), pattern)) rows.push_back(r);
  return rows;
}

narrow_formats::Settings settingsOfRun() {
  narrow_formats::Settings s;
  if (!std::getenv("ARITHFORGE_NARROW_ALL")) s.randomVectors = 300;
  return s;
}

int chunkCount() {
  const char* text = std::getenv("ARITHFORGE_NARROW_CHUNKS");
  return text && std::getenv("ARITHFORGE_NARROW_ALL") ? std::max(1, std::atoi(text)) : 1;
}

class NarrowFormatChunk : public arithforge_flow_test::ClassicFlowTest, public ::testing::WithParamInterface<int> {};

// Each row passes (its bench in GHDL, its vectors and, in the classic flow,
// its evaluated unit within the bound against MPFR) or is refused by
// design; every other row is named with its command line and what was
// wrong.
TEST_P(NarrowFormatChunk, RowsAreRightOrRefusedByDesign) {
  ARITHFORGE_REQUIRE_GHDL("the benches of the narrow formats");
  static const std::vector<Row> rows = rowsOfRun();
  const narrow_formats::Settings settings = settingsOfRun();
  const bool verbose = std::getenv("ARITHFORGE_NARROW_VERBOSE") != nullptr;
  int passed = 0, refused = 0, failed = 0;
  for (std::size_t k = static_cast<std::size_t>(GetParam()); k < rows.size(); k += static_cast<std::size_t>(chunkCount())) {
    const Row& row = rows[k];
    const narrow_formats::Result r = narrow_formats::runRow(row, settings, m_directory);
    const std::string text = row.text(settings.randomVectors);
    if (verbose)
      std::printf("narrow row %s: %s %.1fs %s\n", text.c_str(),
                  r.outcome == Outcome::Passed ? "passed" : r.outcome == Outcome::Refused ? "refused" : "FAILED",
                  r.seconds, r.outcome == Outcome::Passed ? "" : r.detail.c_str());
    if (r.outcome == Outcome::Passed) ++passed;
    if (r.outcome == Outcome::Refused) ++refused;
    if (r.outcome == Outcome::Failed) ++failed;
    // The verbose log holds the detail already.
    EXPECT_NE(r.outcome, Outcome::Failed) << text << (verbose ? std::string() : "\n" + r.detail);
  }
  std::printf("narrow chunk %d/%d: %d passed, %d refused by design, %d failed\n", GetParam() + 1, chunkCount(), passed,
              refused, failed);
  EXPECT_GT(passed + refused + failed, 0);
}

INSTANTIATE_TEST_SUITE_P(Chunks, NarrowFormatChunk, ::testing::Range(0, chunkCount()));

// ---------------------------------------------------------------- mended rows

// The rows whose results, vectors or bounds were wrong, each on the inputs
// that showed it (a window of patterns around them, or every pattern of a
// small format), in the flows where they were wrong.
struct Mended {
  std::string name;
  Row row;
};

void PrintTo(const Mended& m, std::ostream* os) { *os << m.name; }

Mended mendedRow(const std::string& name, const std::string& op, int wE, int wF, bool kit, bool subnormals,
                 std::optional<std::pair<long, long>> window = std::nullopt, bool correctRounding = false,
                 const std::string& extra = "") {
  Mended m;
  m.name = name;
  for (const narrow_formats::Operator& o : narrow_formats::operators())
    if (o.name == op && (extra.empty() || (!o.extra.empty() && o.extra.front() == extra))) m.row.op = &o;
  m.row.format = {wE, wF};
  m.row.kit = kit;
  m.row.subnormals = subnormals;
  m.row.correctRounding = correctRounding;
  m.row.window = window;
  return m;
}

std::vector<Mended> mendedRows() {
  return {
      // cos(pi x) and sin(pi x) next to their zeros at (4,7): below the
      // normal numbers, their exponents wrapped (cos(pi 0.498046875) came
      // out as a NaN pattern); subnormal with -subnormals 1. Next to 1/2 and
      // -1/2, and every pattern in the design-kit flow.
      mendedRow("CosPiX_4_7_near_half", "FPCosPiX", 4, 7, false, false, std::pair{764L, 770L}),
      mendedRow("CosPiX_4_7_near_minus_half", "FPCosPiX", 4, 7, false, false, std::pair{2812L, 2818L}),
      mendedRow("CosPiX_4_7_subnormals", "FPCosPiX", 4, 7, false, true, std::pair{764L, 770L}),
      mendedRow("CosPiX_4_7_kit", "FPCosPiX", 4, 7, true, false),
      mendedRow("CosPiX_4_7_kit_subnormals", "FPCosPiX", 4, 7, true, true),
      mendedRow("CosPiX_4_8_near_half", "FPCosPiX", 4, 8, false, false, std::pair{1528L, 1540L}),
      mendedRow("SinPiX_4_7_near_one", "FPSinPiX", 4, 7, false, false, std::pair{893L, 897L}),
      mendedRow("SinPiX_4_7_kit", "FPSinPiX", 4, 7, true, false),
      // Their quotients, finite numbers of the format there.
      mendedRow("TanPiX_4_7_near_half", "FPTanPiX", 4, 7, false, false, std::pair{764L, 770L}),
      mendedRow("CotPiX_4_7_near_one", "FPCotPiX", 4, 7, false, false, std::pair{893L, 897L}),
      // asin(x) next to 1 at (4,7): (1 - x)/2 below the normal numbers.
      mendedRow("ArcsinX_4_7_near_one", "FPArcsinX", 4, 7, false, false, std::pair{888L, 896L}),
      mendedRow("ArccosX_3_4", "FPArccosX", 3, 4, false, false),
      // acos(x)/pi of the largest subnormal numbers at (4,8), five steps
      // below 1/2.
      mendedRow("ArccosPi_4_8_subnormals", "FPArccosPi", 4, 8, false, true, std::pair{250L, 258L}),
      // ln x next to -1 at (6,12), a step beyond faithful (x = 0.36828613),
      // and ln(1 + x) there (x = -0.50646973).
      mendedRow("Ln_6_12_cancel", "FPLn", 6, 12, false, false, std::pair{120718L, 120726L}),
      mendedRow("Ln1px_6_12_cancel", "FPLn1px", 6, 12, false, false, std::pair{385073L, 385081L}),
      // The vectors of cosines below the normal numbers with subnormals at
      // (5,10): both directed values one unit of the grid off (cos 355.5).
      mendedRow("CosX_5_10_subnormal_results", "FPCosX", 5, 10, false, true, std::pair{22922L, 22926L}),
      mendedRow("SinCosX_5_10_subnormal_results", "FPSinCosX", 5, 10, false, true, std::pair{23946L, 23950L}),
      // The vectors of the form without reduction accepted any value beyond
      // 2 pi away from single precision.
      mendedRow("SinXNoRR_5_6_beyond_two_pi", "FPSinXNoRR", 5, 6, false, false, std::pair{1130L, 1140L}),
      // A correctly rounded bound the sine does not meet (38 of 4,096 at
      // (5,6)): faithful with -correctRounding.
      mendedRow("SinX_5_6_correctRounding", "FPSinX", 5, 6, false, false, std::pair{795L, 800L}, true),
      // A comparison's flag accepted both values.
      mendedRow("Compare_3_2_eq", "FPCompare", 3, 2, false, false, std::nullopt, false, "0"),
      mendedRow("Compare_3_2_lt_kit", "FPCompare", 3, 2, true, false, std::nullopt, false, "-2"),
  };
}

class NarrowFormatMended : public arithforge_flow_test::ClassicFlowTest, public ::testing::WithParamInterface<Mended> {};

// Each passes its bench in GHDL, its vectors and (classic flow) its
// evaluated unit within the bound against MPFR.
TEST_P(NarrowFormatMended, RightAgainstMPFRAndInGHDL) {
  ARITHFORGE_REQUIRE_GHDL("the benches of the mended narrow formats");
  const Mended& m = GetParam();
  ASSERT_NE(m.row.op, nullptr) << m.name;
  narrow_formats::Settings settings;
  const narrow_formats::Result r = narrow_formats::runRow(m.row, settings, m_directory);
  EXPECT_EQ(r.outcome, Outcome::Passed) << m.row.text(settings.randomVectors) << "\n" << r.detail;
}

INSTANTIATE_TEST_SUITE_P(Rows, NarrowFormatMended, ::testing::ValuesIn(mendedRows()),
                         [](const ::testing::TestParamInfo<Mended>& info) { return info.param.name; });

// Every operator of the sweep is one of the program's, with rows at every
// format in the classic flow and rows of the design-kit flow exactly when
// that flow builds it.
TEST(NarrowFormatRows, TheSweepCoversEveryOperatorAndFlow) {
  const std::vector<Row> all = narrow_formats::allRows();
  for (const narrow_formats::Operator& op : narrow_formats::operators()) {
    const OperatorTableRow* t = findOperatorTableRow(op.name);
    ASSERT_NE(t, nullptr) << op.name;
    std::size_t classic = 0, kit = 0;
    for (const Row& r : all)
      if (r.op == &op) ++(r.kit ? kit : classic);
    EXPECT_GE(classic, narrow_formats::formats().size()) << op.name;
    EXPECT_EQ(kit > 0, !t->kit.empty()) << op.name;
  }
}

} // namespace
