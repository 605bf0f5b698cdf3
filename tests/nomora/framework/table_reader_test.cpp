// The coefficient-table generator's reader of the cache files: the record
// it picks, stacked files and their common formats, the realignment of
// every value, the reports of missing and malformed files, and what the
// generator gives its users.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <boost/filesystem/operations.hpp>
#include <memory>

#include "mqx_common/messages.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "table_test_support.h"
#include "util/file_util.h"
#include "vorsk/generator_types.h"

namespace nomora_table_reader_test {

using nomora_test::CacheFixture;
using nomora_test::FixtureTable;
using nomora_test::Fmt;

std::string pathOf(const std::string& name) { return (util::io::GetSubDirectory("polycache") / name).string(); }

std::vector<Fmt> fmts(const std::vector<vorsk::FixedPoint*>& list) {
  std::vector<Fmt> out;
  for (const vorsk::FixedPoint* f : list) out.push_back(Fmt::of(f));
  return out;
}

// The generator's rows and formats against the files as the test reads
// them: each file's rows follow the rows of the files before it, and every
// value is the file's number in the common format.
void expectStacked(const DMFxPTableGenerator& g, const std::vector<TabGenParams>& requests,
                   const std::vector<std::string>& names) {
  std::vector<FixtureTable> tables;
  for (std::size_t k = 0; k < names.size(); ++k) tables.push_back(nomora_test::readFixture(names[k], requests[k]));
  const std::size_t count = tables[0].formats.size();
  ASSERT_EQ(g.m_coefData.size(), count);
  ASSERT_EQ(g.m_fileFormats.size(), names.size());
  ASSERT_EQ(g.m_fileIntervals.size(), names.size());
  ASSERT_EQ(g.m_coefFormats.size(), count);
  EXPECT_EQ(g.m_params, requests);
  int total = 0;
  for (std::size_t k = 0; k < tables.size(); ++k) {
    EXPECT_EQ(g.m_fileIntervals[k], tables[k].rows);
    EXPECT_EQ(fmts(g.m_fileFormats[k]), tables[k].formats) << names[k];
    total += tables[k].rows;
  }
  EXPECT_EQ(g.m_intervals, static_cast<std::uint32_t>(total));
  EXPECT_EQ(g.getIntervals(), static_cast<std::uint32_t>(total));
  std::uint32_t width = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<Fmt> each;
    for (const FixtureTable& t : tables) each.push_back(t.formats[i]);
    const Fmt common = tables.size() == 1 ? each[0] : nomora_test::commonFormat(each);
    EXPECT_EQ(Fmt::of(g.m_coefFormats[i]), common) << "coefficient " << i;
    width += static_cast<std::uint32_t>(common.w);
    ASSERT_EQ(g.m_coefData[i].size(), static_cast<std::size_t>(total));
    std::size_t address = 0;
    for (const FixtureTable& t : tables)
      for (int r = 0; r < t.rows; ++r, ++address) {
        const mpz_class got(g.m_coefData[i][address]);
        EXPECT_GE(got, 0);
        EXPECT_LE(got, nomora_test::rawOf(-1, common.w));
        EXPECT_EQ(nomora_test::valueOfRaw(got, common),
                  nomora_test::valueOfRaw(t.raw[i][static_cast<std::size_t>(r)], t.formats[i]))
            << "coefficient " << i << " address " << address;
      }
  }
  EXPECT_EQ(g.m_tableOutputWidth, width);
  EXPECT_EQ(g.getTableOutputWidth(), width);
}

TEST(NomoraTableReader, MatchingRecordAfterOtherKeysAndDegrees) {
  const DMFxPTableGenerator g(false, 17, 20, 2, "test_basic.cache", "");
  EXPECT_EQ(g.m_defaultParams, (TabGenParams{17, 20, 2}));
  EXPECT_FALSE(g.m_fuseTables);
  EXPECT_EQ(g.countInputs(), 2);
  EXPECT_EQ(g.countOutputs(), 3);
  expectStacked(g, {{17, 20, 2}}, {"test_basic.cache"});
  // The rows of the third record, not of the record with the same key after it.
  EXPECT_EQ(mpz_class(g.m_coefData[0][1]), 4095);
  EXPECT_EQ(mpz_class(g.m_coefData[2][3]), 7);
  // With one file the outputs have copies of its formats.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NE(g.m_coefFormats[i], g.m_fileFormats[0][i]);
    EXPECT_EQ(*g.m_coefFormats[i], *g.m_fileFormats[0][i]);
  }
  // The degree-1 record of the same precisions is skipped.
  const DMFxPTableGenerator linear(false, 17, 20, 1, "test_basic.cache", "");
  expectStacked(linear, {{17, 20, 1}}, {"test_basic.cache"});
  EXPECT_EQ(mpz_class(linear.m_coefData[1][2]), 10);
}

TEST(NomoraTableReader, StackedFilesInOrder) {
  const std::vector<TabGenParams> two{{20, 22, 2}, {20, 22, 2}};
  const std::vector<TabGenParams> three{{20, 22, 2}, {20, 22, 2}, {21, 23, 2}};
  const DMFxPTableGenerator twoFiles(true, two, {"test_stack1.cache", "test_stack2.cache"});
  expectStacked(twoFiles, two, {"test_stack1.cache", "test_stack2.cache"});
  EXPECT_TRUE(twoFiles.m_fuseTables);
  const DMFxPTableGenerator threeFiles(false, three, {"test_stack1.cache", "test_stack2.cache", "test_stack3.cache"});
  expectStacked(threeFiles, three, {"test_stack1.cache", "test_stack2.cache", "test_stack3.cache"});
  // The request's order decides the order of the rows.
  const DMFxPTableGenerator reversed(false, {three[2], three[0]}, {"test_stack3.cache", "test_stack1.cache"});
  expectStacked(reversed, {three[2], three[0]}, {"test_stack3.cache", "test_stack1.cache"});
  // One request read from two files.
  const DMFxPTableGenerator single(false, 20, 22, 2, "test_stack1.cache", "test_stack2.cache");
  expectStacked(single, two, {"test_stack1.cache", "test_stack2.cache"});
  EXPECT_EQ(single.m_defaultParams, two[0]);
}

// The named realignments: (10, 8, unsigned) with (12, 10, signed) gives
// (13, 10, signed), 512 (2.0) becoming 2048; (9, 8, signed) with
// (12, 10, signed) gives (12, 10, signed), 256 (-1.0) becoming 3072; the
// second file's values of those formats stay as they are.
TEST(NomoraTableReader, RealignmentExamples) {
  const DMFxPTableGenerator g(false, 20, 22, 2, "test_stack1.cache", "test_stack2.cache");
  EXPECT_EQ(Fmt::of(g.m_coefFormats[0]), (Fmt{13, 10, true}));
  EXPECT_EQ(Fmt::of(g.m_coefFormats[1]), (Fmt{12, 10, true}));
  EXPECT_EQ(Fmt::of(g.m_coefFormats[2]), (Fmt{72, 70, true}));
  EXPECT_EQ(mpz_class(g.m_coefData[0][0]), 2048);
  EXPECT_EQ(mpz_class(g.m_coefData[1][0]), 3072);
  EXPECT_EQ(mpz_class(g.m_coefData[1][3]), 4095);
  // The second file's coefficient 0, 2048 in 12 bits (-2.0), extended by a
  // sign bit: 2048 + 4096.
  EXPECT_EQ(mpz_class(g.m_coefData[0][3]), 6144);
  // The most negative 70-bit value moves up by two bits and is extended.
  mpz_class mostNegative = -(mpz_class(1) << 69);
  EXPECT_EQ(nomora_test::decodeRaw(mpz_class(g.m_coefData[2][0]), Fmt{72, 70, true}), mostNegative * 4);
}

TEST(NomoraTableReader, ManyRowsGetTheirAddresses) {
  std::vector<std::vector<mpz_class>> first, second;
  for (int r = 0; r < 300; ++r) first.push_back({mpz_class(r), mpz_class(r % 7)});
  for (int r = 0; r < 200; ++r) second.push_back({mpz_class(1000 + r), mpz_class(r % 5)});
  const CacheFixture a("test_gen_rows300.cache",
                       nomora_test::cacheRecord("a", {30, 30, 1}, {{11, 11, false}, {4, 2, true}}, first));
  const CacheFixture b("test_gen_rows200.cache",
                       nomora_test::cacheRecord("b", {30, 30, 1}, {{11, 11, false}, {4, 2, true}}, second));
  const DMFxPTableGenerator g(false, {{30, 30, 1}, {30, 30, 1}}, {a.name(), b.name()});
  EXPECT_EQ(g.getIntervals(), 500u);
  EXPECT_EQ(simulation::bitsForAddr(g.getIntervals()), 9u);
  EXPECT_EQ(mpz_class(g.m_coefData[0][299]), 299);
  EXPECT_EQ(mpz_class(g.m_coefData[0][300]), 1000);
  EXPECT_EQ(mpz_class(g.m_coefData[0][499]), 1199);
  expectStacked(g, {{30, 30, 1}, {30, 30, 1}}, {a.name(), b.name()});
}

// What callers read: a copy of the format list sharing the formats, the
// cache directory, and copies that outlive their source.
TEST(NomoraTableReader, AccessorsAndCopies) {
  auto source =
      std::make_unique<DMFxPTableGenerator>(false, std::vector<TabGenParams>{{20, 22, 2}, {20, 22, 2}},
                                            std::vector<std::string>{"test_stack1.cache", "test_stack2.cache"});
  std::vector<vorsk::FixedPoint*> formats = source->getCoefFormat();
  EXPECT_EQ(formats, source->m_coefFormats);
  formats.pop_back();
  EXPECT_EQ(source->m_coefFormats.size(), 3u);
  EXPECT_TRUE(boost::filesystem::equivalent(source->getCacheDirectory(), nomora_test::polycacheDirectory()));
  EXPECT_EQ(source->getCacheDirectory(), util::io::GetSubDirectory("polycache"));

  DMFxPTableGenerator copy(*source);
  DMFxPTableGenerator assigned(false, 17, 20, 2, "test_basic.cache", "");
  assigned = *source;
  std::vector<mpz_class> values;
  for (const auto& list : source->m_coefData)
    for (const simulation::MPZ& v : list) values.emplace_back(v);
  const std::vector<vorsk::FixedPoint*> shared = source->m_coefFormats;
  source.reset();
  for (DMFxPTableGenerator* g : {&copy, &assigned}) {
    EXPECT_EQ(g->m_coefFormats, shared);
    std::size_t k = 0;
    for (const auto& list : g->m_coefData)
      for (const simulation::MPZ& v : list) EXPECT_EQ(mpz_class(v), values[k++]);
    EXPECT_EQ(k, values.size());
    EXPECT_EQ(Fmt::of(g->m_coefFormats[0]), (Fmt{13, 10, true}));
  }
  copy.m_coefFormats[1]->fraction(11);
  EXPECT_EQ(assigned.m_coefFormats[1]->fraction(), 11);
}

TEST(NomoraTableReader, SetCoefficientDataReplacesOneCoefficient) {
  DMFxPTableGenerator g(false, 17, 20, 2, "test_basic.cache", "");
  std::vector<simulation::MPZ> data(2);
  mpz_set_ui(data[1], 9);
  g.setCoefficientData(1, data);
  mpz_set_ui(data[1], 10);
  ASSERT_EQ(g.m_coefData[1].size(), 2u);
  EXPECT_EQ(mpz_class(g.m_coefData[1][1]), 9);
  EXPECT_EQ(g.m_coefData[0].size(), 4u);
}

// ---------------------------------------------------------------- failures

struct Thrown {
  std::string printed;
  std::string text;
};

// The generator's construction, expected to throw its C string.
Thrown construct(const std::function<void()>& build) {
  Thrown t;
  ::testing::internal::CaptureStdout();
  try {
    build();
    t.text = "(nothing thrown)";
  } catch (const char* text) {
    t.text = text;
  }
  t.printed = ::testing::internal::GetCapturedStdout();
  return t;
}

const std::string kNotOpened = "table generator: Could not open polynomial cache file \n";
const std::string kNotFetched = "table generator: Failed fetching cached coefficients from file \n";

TEST(NomoraTableReader, MissingFileAndMissingTable) {
  Thrown t = construct([] { DMFxPTableGenerator(false, 17, 20, 2, "test_none.cache", ""); });
  EXPECT_EQ(t.text, kNotOpened);
  EXPECT_EQ(t.printed, "Could not open polynomial cache file " + pathOf("test_none.cache") + "\n");
  t = construct([] { DMFxPTableGenerator(false, 17, 21, 2, "test_basic.cache", ""); });
  EXPECT_EQ(t.text, kNotFetched);
  EXPECT_EQ(t.printed, "Failed fetching cached coefficients from file " + pathOf("test_basic.cache"));
  // The first failure ends the construction: the second file is missing.
  t = construct([] {
    DMFxPTableGenerator(false, {{20, 22, 2}, {20, 22, 2}}, {"test_stack1.cache", "test_none.cache"});
  });
  EXPECT_EQ(t.text, kNotOpened);
  EXPECT_EQ(t.printed, "Could not open polynomial cache file " + pathOf("test_none.cache") + "\n");
}

struct FileCase {
  std::string what;
  std::string text;
  // Read as a table (the values of the good record), or refused.
  bool accepted;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

// Records of the request (5, 6, 1) around a good one: "3 7" and "15 31" in
// formats (4, 2, signed) and (5, 3, unsigned).
const std::string kGood = "good 5 6 1\n2\n4 2 1 5 3 0\n3 7\n15 31\n";

std::vector<FileCase> fileCases() {
  const std::string name63(63, 'n'), name64(64, 'n');
  const std::string digits127 = std::string(126, '0') + "3", digits128 = std::string(127, '0') + "3";
  const std::string line998 = "3" + std::string(996, ' ') + "7"; // 999 with its line end
  const std::string line999 = "3" + std::string(997, ' ') + "7";
  return {
      {"good", kGood, true},
      {"noLineEndAtTheEnd", kGood.substr(0, kGood.size() - 1), true},
      {"spacesAndTabs", "good\t5 6 1\n 2\n4 2 1\n5 3 0  \n 3\t7 \n15 31\n", true},
      {"nameOf63", name63 + " 5 6 1\n2\n4 2 1 5 3 0\n3 7\n15 31\n", true},
      {"numberOf127", "good 5 6 1\n2\n4 2 1 5 3 0\n" + digits127 + " 7\n15 31\n", true},
      {"lineOf999", "good 5 6 1\n2\n4 2 1 5 3 0\n" + line998 + "\n15 31\n", true},
      {"skippedRecordFirst", "other 5 6 2\n1\n4 2 1 4 2 1 4 2 1\n1 2 3\n" + kGood, true},
      {"empty", "", false},
      {"truncatedHeader", "good 5 6", false},
      {"truncatedFormats", "good 5 6 1\n2\n4 2 1 5 3", false},
      {"truncatedRecord", "good 5 6 1\n3\n4 2 1 5 3 0\n3 7\n15 31\n", false},
      {"truncatedSkippedRecord", "other 5 6 2\n4\n4 2 1 4 2 1 4 2 1\n1 2 3\n", false},
      {"fewerNumbers", "good 5 6 1\n2\n4 2 1 5 3 0\n3\n15 31\n", false},
      {"moreNumbers", "good 5 6 1\n2\n4 2 1 5 3 0\n3 7 9\n15 31\n", false},
      {"textForACoefficient", "good 5 6 1\n2\n4 2 1 5 3 0\n3 x7\n15 31\n", false},
      {"textForAKey", "good 5 six 1\n2\n4 2 1 5 3 0\n3 7\n15 31\n", false},
      {"textForAFormat", "good 5 6 1\n2\n4 two 1 5 3 0\n3 7\n15 31\n", false},
      {"coefficientAtTwoToTheWidth", "good 5 6 1\n2\n4 2 1 5 3 0\n16 7\n15 31\n", false},
      {"negativeCoefficient", "good 5 6 1\n2\n4 2 1 5 3 0\n-3 7\n15 31\n", false},
      {"noRows", "good 5 6 1\n0\n4 2 1 5 3 0\n", false},
      {"negativeRows", "good 5 6 1\n-2\n4 2 1 5 3 0\n3 7\n15 31\n", false},
      {"negativeDegreeOfASkippedRecord", "bad 1 2 -1\n1\n\n" + kGood, false},
      {"negativeWidth", "good 5 6 1\n2\n-4 2 1 5 3 0\n3 7\n15 31\n", false},
      {"zeroWidth", "good 5 6 1\n2\n0 2 1 5 3 0\n0 7\n0 31\n", false},
      {"keyBeyond32Bits", "good 5 99999999999 1\n2\n4 2 1 5 3 0\n3 7\n15 31\n", false},
      {"nameOf64", name64 + " 5 6 1\n2\n4 2 1 5 3 0\n3 7\n15 31\n", false},
      {"numberOf128", "good 5 6 1\n2\n4 2 1 5 3 0\n" + digits128 + " 7\n15 31\n", false},
      {"lineOf1000", "good 5 6 1\n2\n4 2 1 5 3 0\n" + line999 + "\n15 31\n", false},
      {"longLineInASkippedRecord", "other 7 7 1\n1\n4 2 1 5 3 0\n" + line999 + "\n" + kGood, false},
  };
}

class NomoraTableReaderFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(NomoraTableReaderFiles, ReadOrReported) {
  const FileCase& c = GetParam();
  const CacheFixture file("test_gen_case_" + c.what + ".cache", c.text);
  if (c.accepted) {
    const DMFxPTableGenerator g(false, 5, 6, 1, file.name(), "");
    ASSERT_EQ(g.getIntervals(), 2u);
    EXPECT_EQ(Fmt::of(g.m_coefFormats[0]), (Fmt{4, 2, true}));
    EXPECT_EQ(Fmt::of(g.m_coefFormats[1]), (Fmt{5, 3, false}));
    EXPECT_EQ(mpz_class(g.m_coefData[0][0]), 3);
    EXPECT_EQ(mpz_class(g.m_coefData[1][0]), 7);
    EXPECT_EQ(mpz_class(g.m_coefData[0][1]), 15);
    EXPECT_EQ(mpz_class(g.m_coefData[1][1]), 31);
    return;
  }
  const Thrown t = construct([&] { DMFxPTableGenerator(false, 5, 6, 1, file.name(), ""); });
  EXPECT_EQ(t.text, kNotFetched);
  EXPECT_EQ(t.printed, "Failed fetching cached coefficients from file " + pathOf(file.name()));
}

INSTANTIATE_TEST_SUITE_P(Cases, NomoraTableReaderFiles, ::testing::ValuesIn(fileCases()),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.what; });

// Stacked tables of other degrees than the first request, a coefficient
// index past the degree, and request lists that do not match the files are
// refused before anything is read or written.
TEST(NomoraTableReaderDeath, MisuseIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DMFxPTableGenerator(false, {{20, 22, 2}, {17, 20, 1}}, {"test_stack1.cache", "test_basic.cache"}),
              ::testing::ExitedWithCode(100),
              "Internal Error: .*cache file 'test_basic.cache' is requested with degree 1, but 'test_stack1.cache' "
              "with degree 2; stacked tables must have one degree");
  EXPECT_EXIT(
      {
        DMFxPTableGenerator g(false, 17, 20, 2, "test_basic.cache", "");
        std::vector<simulation::MPZ> data(4);
        g.setCoefficientData(3, data);
      },
      ::testing::ExitedWithCode(100),
      "Internal Error: .*DMFxPTableGenerator::setCoefficientData: coefficient 3 of a table with 3 coefficients");
  EXPECT_EXIT(DMFxPTableGenerator(false, {{20, 22, 2}}, {"test_stack1.cache", "test_stack2.cache"}),
              ::testing::ExitedWithCode(100),
              "Internal Error: .*DMFxPTableGenerator: 1 table requests for 2 cache files");
  EXPECT_EXIT(
      {
        DMFxPTableGenerator g(false, 17, 20, 2, "test_basic.cache", "");
        std::vector<NumValue> out;
        g.Function(out, {}, {}, {}, false);
      },
      ::testing::ExitedWithCode(100), "DMFxPTableGenerator doesnt have an implementation for Function\\(\\)");
}

// ---------------------------------------------------------------- format limits

// The keyed refusal a construction raises, as "id: message", or "(nothing
// thrown)".
std::string keyedRefusal(const std::function<void()>& build) {
  try {
    build();
  } catch (const OSRLAException& e) {
    return e.getId() + ": " + e.getMessage();
  }
  return "(nothing thrown)";
}

std::string refusedAt(const std::string& name, int line, const std::string& problem) {
  return "NOMORA_COEFFICIENT_CACHE_OUT_OF_RANGE: The coefficient cache file " + pathOf(name) + " is refused at line " +
         std::to_string(line) + ": " + problem + ".";
}

// Widths above 256 bits and binary points beyond 256 places on either
// side, in the record asked for or in one skipped on the way, are refused
// naming the file, the line of the format and the limit; formats at the
// limits are read.
TEST(NomoraTableReader, FormatsPastTheLimitsAreRefusedWithTheirLine) {
  struct Case {
    std::string what;
    std::string formats;  // of the record (5, 6, 1), from line 3
    int line;
    std::string problem;
  };
  const std::string tooWide = "its width is above the limit of 256 bits";
  const std::string outside = "its fraction lies outside the limits -256 to 256";
  const std::vector<Case> cases = {
      {"widthOf257", "257 2 1 5 3 0", 3, "coefficient 0 has the format (width 257, fraction 2): " + tooWide},
      {"fractionOf257", "4 257 1 5 3 0", 3, "coefficient 0 has the format (width 4, fraction 257): " + outside},
      {"fractionOfMinus257", "4 2 1 5 -257 0", 3, "coefficient 1 has the format (width 5, fraction -257): " + outside},
      {"hugeFractionOnTheNextLine", "4 2 1\n5 1000000000 0", 4,
       "coefficient 1 has the format (width 5, fraction 1000000000): " + outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CacheFixture file("test_gen_limit_" + c.what + ".cache", "good 5 6 1\n2\n" + c.formats + "\n3 7\n15 31\n");
    EXPECT_EQ(keyedRefusal([&] { DMFxPTableGenerator(false, 5, 6, 1, file.name(), ""); }),
              refusedAt(file.name(), c.line, c.problem));
  }
  const CacheFixture skipped("test_gen_limit_skipped.cache",
                             "other 7 7 1\n1\n4 2 1\n\n300 3 0\n1 2\n" + kGood);
  EXPECT_EQ(keyedRefusal([&] { DMFxPTableGenerator(false, 5, 6, 1, skipped.name(), ""); }),
            refusedAt(skipped.name(), 5, "coefficient 1 has the format (width 300, fraction 3): " + tooWide));

  const CacheFixture edges("test_gen_limit_edges.cache", "edge 5 6 1\n1\n256 256 1 256 -256 0\n3 7\n");
  const DMFxPTableGenerator g(false, 5, 6, 1, edges.name(), "");
  EXPECT_EQ(Fmt::of(g.m_coefFormats[0]), (Fmt{256, 256, true}));
  EXPECT_EQ(Fmt::of(g.m_coefFormats[1]), (Fmt{256, -256, false}));
  EXPECT_EQ(mpz_class(g.m_coefData[1][0]), 7);
}

// The address space the process has now, in bytes (0 when unknown).
std::uint64_t addressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  return 0;
}

// The child of the test below: 0 when every check holds.
int extremeStackedFormatsUnderALimit() {
  const std::uint64_t inUse = addressSpaceInUse();
  if (inUse == 0) {
    std::fprintf(stderr, "no VmSize in /proc/self/status\n");
    return 2;
  }
  const rlim_t limit = static_cast<rlim_t>(inUse + (std::uint64_t{512} << 20));
  const rlimit bound{limit, limit};
  if (setrlimit(RLIMIT_AS, &bound) != 0) return 3;
  const CacheFixture far1("test_gen_far1.cache", "far1 5 6 1\n2\n1 1000000000 0 1 1000000000 0\n1 1\n1 1\n");
  const CacheFixture far2("test_gen_far2.cache", "far2 5 6 1\n2\n1 -1000000000 0 1 -1000000000 0\n1 1\n1 1\n");
  const CacheFixture wide1("test_gen_wide1.cache", "wide1 5 6 0\n1\n256 256 0\n1\n");
  const CacheFixture wide2("test_gen_wide2.cache", "wide2 5 6 0\n1\n256 -256 0\n1\n");
  const CacheFixture fitsHigh("test_gen_fits_high.cache", "high 5 6 0\n1\n128 0 0\n5\n");
  const CacheFixture fitsLow("test_gen_fits_low.cache", "low 5 6 0\n1\n128 128 0\n3\n");
  const std::vector<std::pair<std::string, std::string>> checks = {
      {keyedRefusal([&] { DMFxPTableGenerator(false, 5, 6, 1, far1.name(), far2.name()); }),
       refusedAt(far1.name(), 3,
                 "coefficient 0 has the format (width 1, fraction 1000000000): its fraction lies outside the "
                 "limits -256 to 256")},
      {keyedRefusal([&] { DMFxPTableGenerator(false, 5, 6, 0, wide1.name(), wide2.name()); }),
       refusedAt(wide2.name(), 3,
                 "stacked after 'test_gen_wide1.cache', coefficient 0 needs the common format (width 768, "
                 "fraction 256), above the limit of 256 bits")},
  };
  int failures = 0;
  for (const auto& [got, expected] : checks)
    if (got != expected) {
      std::fprintf(stderr, "got      %s\nexpected %s\n", got.c_str(), expected.c_str());
      ++failures;
    }
  const DMFxPTableGenerator g(false, 5, 6, 0, fitsHigh.name(), fitsLow.name());
  if (Fmt::of(g.m_coefFormats[0]) != (Fmt{256, 128, false}) ||
      mpz_class(g.m_coefData[0][0]) != mpz_class(5) << 128 || mpz_class(g.m_coefData[0][1]) != 3) {
    std::fprintf(stderr, "common format %s\n", Fmt::of(g.m_coefFormats[0]).text().c_str());
    ++failures;
  }
  std::fflush(stderr);
  return failures == 0 ? 0 : 1;
}

// Stacked files with extreme formats, under an address-space limit of
// 512 MB beyond what the test process holds: two files of some 60 bytes
// whose binary points lie 2 * 10^9 places apart (each past the limit of
// one format),
// and two files at the limits whose common format would be 768 bits wide,
// are refused before any value is realigned (a realignment by the files'
// own numbers would shift every value by some 10^9 bits and need
// gigabytes); two files whose common format is exactly 256 bits wide are
// stacked.
TEST(NomoraTableReaderDeath, ExtremeStackedFormatsAllocateNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(extremeStackedFormatsUnderALimit()), ::testing::ExitedWithCode(0), "");
}

} // namespace nomora_table_reader_test
