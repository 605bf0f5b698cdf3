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
