// The installed coefficient cache files: their canonical form, the records
// of the generator's manifest and nothing else, the stacking groups, and
// every record a selector asks for found by the table generator's reader.

#include <gtest/gtest.h>

#include <set>

#include "cache_test_support.h"
#include "nomora/fp/hw_fp_arccosx.h"
#include "nomora/fp/hw_fp_arcsinx.h"
#include "nomora/explog/hw_fp_cbrt.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "table_params_access.h"

namespace nomora_cache_files_test {

using nomora_cache_test::CacheFile;
using nomora_cache_test::CacheRecord;

class NomoraCacheFile : public ::testing::TestWithParam<std::string> {};

// One function per file, records in ascending order of their keys, each
// key once; single spaces, "\n" line ends, no trailing blanks, ASCII, a line
// end after the last row; row counts that are powers of two; signed formats
// of at least two bits; patterns below 2^width without leading zeros; items
// and lines within the reader's limits.
TEST_P(NomoraCacheFile, CanonicalForm) {
  const CacheFile& file = nomora_cache_test::installedFile(GetParam());
  const std::string id = file.name.substr(0, file.name.size() - 6);
  const std::string& text = file.text;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  for (char c : text) ASSERT_TRUE((c >= ' ' && c <= '~') || c == '\n') << "a character outside printable ASCII";
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    const std::string line = text.substr(lineStart, i - lineStart);
    ASSERT_FALSE(line.empty()) << "an empty line at byte " << lineStart;
    EXPECT_NE(line.front(), ' ');
    EXPECT_NE(line.back(), ' ');
    EXPECT_EQ(line.find("  "), std::string::npos) << line.substr(0, 40);
    EXPECT_LE(line.size() + 1, 999u);
    // Items: numbers without leading zeros (or a minus before a fraction).
    std::size_t start = 0;
    while (start < line.size()) {
      const std::size_t end = std::min(line.find(' ', start), line.size());
      const std::string item = line.substr(start, end - start);
      EXPECT_LE(item.size(), 127u);
      const bool digits = item.find_first_not_of("0123456789") == std::string::npos;
      if (digits) {
        EXPECT_TRUE(item == "0" || item[0] != '0') << item;
      }
      start = end + 1;
    }
    lineStart = i + 1;
  }
  std::set<std::string> seen;
  const CacheRecord* previous = nullptr;
  std::size_t lines = 0;
  for (const CacheRecord& r : file.records) {
    SCOPED_TRACE(r.id + " " + std::to_string(r.key.inPrecision) + " " + std::to_string(r.key.outPrecision) + " " +
                 std::to_string(r.key.degree));
    EXPECT_EQ(r.id, id);
    EXPECT_LT(r.id.size(), 64u);
    if (previous) {
      const auto a = std::make_tuple(previous->key.inPrecision, previous->key.outPrecision, previous->key.degree);
      const auto b = std::make_tuple(r.key.inPrecision, r.key.outPrecision, r.key.degree);
      EXPECT_LT(a, b) << "records out of order or a key twice";
    }
    previous = &r;
    EXPECT_GT(r.rows, 0);
    EXPECT_EQ(r.rows & (r.rows - 1), 0) << r.rows << " rows";
    ASSERT_EQ(r.formats.size(), static_cast<std::size_t>(r.key.degree + 1));
    for (const nomora_test::Fmt& f : r.formats) {
      EXPECT_TRUE(f.s);
      EXPECT_GE(f.w, 2);
    }
    for (const auto& row : r.raw)
      for (std::size_t k = 0; k < row.size(); ++k) {
        EXPECT_GE(row[k], 0);
        EXPECT_LT(row[k], mpz_class(1) << r.formats[k].w);
      }
    lines += 3 + static_cast<std::size_t>(r.rows);
  }
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), lines);
}

INSTANTIATE_TEST_SUITE_P(Files, NomoraCacheFile, ::testing::ValuesIn(nomora_cache_test::fileNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(0, info.param.size() - 6);
                         });

// Every row of the manifest is a record of its file, and the files hold no
// other record.
TEST(NomoraCacheFiles, TheManifestsRecordsAndNoOthers) {
  std::map<std::string, std::set<std::tuple<int, int, int>>> wanted;
  for (const auto& row : nomora_cache_test::manifest())
    wanted[row.id + ".cache"].insert({row.key.inPrecision, row.key.outPrecision, row.key.degree});
  EXPECT_EQ(wanted.size(), 26u);
  for (const CacheFile& file : nomora_cache_test::installedFiles()) {
    std::set<std::tuple<int, int, int>> held;
    for (const CacheRecord& r : file.records) held.insert({r.key.inPrecision, r.key.outPrecision, r.key.degree});
    EXPECT_EQ(held, wanted[file.name]) << file.name;
  }
}

// The members of a group hold the shares of one address space: N_m 2^s_m is
// the same for all of them, and they have one degree.
TEST(NomoraCacheFiles, StackingGroupsHaveTheirShares) {
  EXPECT_FALSE(nomora_cache_test::groups().empty());
  for (const auto& group : nomora_cache_test::groups()) {
    ASSERT_GE(group.members.size(), 2u) << group.name;
    long space = -1;
    for (const auto& m : group.members) {
      const CacheRecord* r = nomora_cache_test::installedFile(m.id + ".cache").find(m.key);
      ASSERT_NE(r, nullptr) << group.name << ": " << m.id;
      EXPECT_EQ(r->key.degree, group.members.front().key.degree) << group.name;
      const long whole = static_cast<long>(r->rows) << m.share;
      if (space < 0) space = whole;
      EXPECT_EQ(whole, space) << group.name << ": " << m.id;
    }
  }
}

// The requests of the cores, as the selectors make them, for every width
// from -2 to 64 (from 1 for the fixed-point divider).
std::set<std::pair<std::string, std::tuple<int, int, int>>> requestedRecords() {
  using A = nomora::TableParamsAccess;
  std::set<std::pair<std::string, std::tuple<int, int, int>>> out;
  auto add = [&out](const std::string& id, const TabGenParams& k) {
    out.insert({id, {k.inPrecision, k.outPrecision, k.degree}});
  };
  // The faithful column of the square root (degree 5 in the widest class)
  // and the inverse's faithful selector, with both degrees of its widest.
  const int bounds[] = {10, 17, 23, 26, 35, 44};
  auto faithful = [&bounds](int w, int widestDegree) {
    for (int b : bounds)
      if (w <= b) return TabGenParams{b, b + 1, b <= 10 ? 1 : b <= 26 ? 2 : b <= 35 ? 3 : 4};
    return TabGenParams{52, 53, widestDegree};
  };
  for (int w = -2; w <= 64; ++w) {
    for (const char* id : {"arcsinx", "arccosxo2"}) add(id, A::ofBody('A')(w));
    add("sinpixo2o2x", A::ofBody('S')(w));
    add("sinpixo2o2x", A::ofBody('T')(w));
    add("arctanxox", A::ofBody('B')(w));
    for (const char* id : {"inverse", "log1pxox", "log1pxo2oxm1", "tlog101pxo2ox"}) add(id, A::ofBody('C')(w));
    add("tlog101pxox", A::ofBody('D')(w));
    for (const char* id : {"eatxm1o2x", "eatmxm1omx"}) add(id, A::ofBody('E')(w));
    add("log1pxox", A::ofBody('F')(w));
    add("log1pxo2oxm1", A::ofBody('G')(w));
    add("eatxo2", A::ofBody('H')(w));
    add("eatxo2", A::ofBody('H')(w + 10));
    if (w >= 1) add("inv1o1pX", DMFxPDiv::getTableParams(w));
    add("inverse", DMFloatDiv::getTableParamsPolyApproxCR(w));
    add("arcsinxo2x", DMFloatArcSinX::getTableParamsArcsinxo2x(w));
    add("arcsinxo2x", DMFloatArcCosX::getTableParamsAsin(w));
    for (const char* id : {"sinpixo2o2x", "inverse", "sqrt1pxo2", "sqrt2p2xo2", "log21pxo2x", "log21pxo2oxm1",
                           "cbrt1pxo2", "cbrt2p2xo2", "cbrt4p4xo2"})
      add(id, DMFloatCbrt::getTableParams(w));
    for (const char* id :
         {"sqrt1pxo2", "sqrt2p2xo2", "recipSqrtOdd", "recipSqrtEven", "eatxo2", "twoatxo2", "tenatxo2o2"})
      add(id, faithful(w, 5));
    add("inverse", faithful(w, 4));
    add("inverse", faithful(w, 5));
  }
  add("inv1o1pX", {28, 29, 2});
  for (int in : {8, 10, 12, 14, 16, 20, 24, 32})
    for (int out : {8, 10, 12, 14, 16, 20, 24, 32}) add("sin", {in, out, 2});
  return out;
}

// Read through the table generator, as the cores read them: each request
// gives its record's rows in the record's formats.
TEST(NomoraCacheFiles, EveryRequestIsFoundByTheReader) {
  const auto requests = requestedRecords();
  EXPECT_GT(requests.size(), 300u);
  for (const auto& [id, key] : requests) {
    const TabGenParams params{std::get<0>(key), std::get<1>(key), std::get<2>(key)};
    const std::string name = id + ".cache";
    const CacheRecord* record = nomora_cache_test::installedFile(name).find(params);
    ASSERT_NE(record, nullptr) << name << " (" << params.inPrecision << ", " << params.outPrecision << ", "
                               << params.degree << ")";
    const DMFxPTableGenerator g(false, static_cast<unsigned>(params.inPrecision),
                                static_cast<unsigned>(params.outPrecision), static_cast<unsigned>(params.degree), name,
                                "");
    EXPECT_EQ(g.getIntervals(), static_cast<std::uint32_t>(record->rows)) << name;
    for (std::size_t k = 0; k < record->formats.size(); ++k)
      EXPECT_EQ(nomora_test::Fmt::of(g.getCoefFormat()[k]), record->formats[k]) << name;
  }
}

} // namespace nomora_cache_files_test
