// DVBS2Prep: the case tables of both builds over the product's code data, its
// exact error texts, every configuration of configurations.tsv (the golden
// input), the spot values of three configurations (or their missing-table
// error while their table is absent), the expansion of fixture tables by
// both builds checked against the properties that define it, and the
// build-time checks of a table file.

#include "mex_cases.h"

#include "matlab/host.h"
#include "mex.h"
#include "ostrel_test_paths.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel_test {
// Paths given to this program only (tests/SimulinkBlocks/mex/CMakeLists.txt).
std::string cmakeProgram();
std::string dvbs2FixtureDir();
} // namespace ostrel_test

namespace {

using mex_helpers_test::addModuleAs;
using mex_helpers_test::runMexCases;

std::string dvbs2Dir() { return ostrel_test::sourceDir() + "/SimulinkBlocks/src/mex/DVBS2Prep"; }

struct Configuration {
  int n = 0, a = 0, b = 0, k = 0, q = 0;
  std::vector<int> firstRow;
  std::string file() const {
    return "ldpc_" + std::to_string(n) + "_" + std::to_string(a) + "_" + std::to_string(b) + ".txt";
  }
  std::string name() const { return std::to_string(a) + "/" + std::to_string(b) + " of " + std::to_string(n); }
  std::string missingTable() const {
    return "The parity-bit address table for rate " + std::to_string(a) + "/" + std::to_string(b) + " and length " +
           std::to_string(n) + " is not included in this build";
  }
};

std::vector<int> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> values;
  for (int v; in >> v;) values.push_back(v);
  return values;
}

// The configurations in matching order, from the checked-in table.
std::vector<Configuration> configurations() {
  std::ifstream in(dvbs2Dir() + "/configurations.tsv");
  std::vector<Configuration> list;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string n, rate, k, q, first;
    std::getline(fields, n, '\t');
    std::getline(fields, rate, '\t');
    std::getline(fields, k, '\t');
    std::getline(fields, q, '\t');
    std::getline(fields, first, '\t');
    Configuration c;
    c.n = std::stoi(n);
    c.a = std::stoi(rate.substr(0, rate.find('/')));
    c.b = std::stoi(rate.substr(rate.find('/') + 1));
    c.k = std::stoi(k);
    c.q = std::stoi(q);
    c.firstRow = numbers(first);
    list.push_back(c);
  }
  return list;
}

const Configuration& configuration(int n, int a, int b) {
  static const std::vector<Configuration> all = configurations();
  for (const Configuration& c : all)
    if (c.n == n && c.a == a && c.b == b) return c;
  throw std::runtime_error("no configuration " + std::to_string(a) + "/" + std::to_string(b));
}

// A table's rows from a table file (blank and "#" lines skipped).
std::vector<std::vector<int>> readTable(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::vector<int>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#') continue;
    rows.push_back(numbers(line));
  }
  return rows;
}

// Calls `name` (or the older build under that name) with rate and N.
struct Call {
  matlab::CallResult result;
  std::string console;
};
// The older build of the product's module lies in lib/mex/two_results/, that
// of the test module over fixture tables in lib/mex-tests/two_results/.
Call callPrep(const std::string& name, bool olderBuild, double rate, double n, int nlhs) {
  matlab::Host host;
  const std::string folder = name == "DVBS2Prep" ? "/lib/mex/" : "/lib/mex-tests/";
  if (olderBuild) addModuleAs(host, name, ostrel_test::buildDir() + folder + "two_results/" + name + ".mex");
  matlab::ArrayPtr r(mxCreateDoubleScalar(rate)), length(mxCreateDoubleScalar(n));
  Call call{host.call(name, nlhs, {r.get(), length.get()}), ""};
  call.console = host.console();
  return call;
}

double cell(const mxArray* a, size_t row, size_t column) { return mxGetPr(a)[row + column * mxGetM(a)]; }

TEST(Dvbs2Prep, CaseTable) { runMexCases("DVBS2Prep", "DVBS2Prep.txt"); }

TEST(Dvbs2Prep, OlderBuildCaseTable) {
  runMexCases("DVBS2Prep", "DVBS2Prep_two_results.txt", [](matlab::Host& host) {
    addModuleAs(host, "DVBS2Prep", ostrel_test::buildDir() + "/lib/mex/two_results/DVBS2Prep.mex");
  });
}

TEST(Dvbs2Prep, ErrorTextsKeepTheirLineEndsAndBlanks) {
  struct Case {
    bool olderBuild;
    int arguments;
    int nlhs;
    const char* error;
  };
  const std::vector<Case> cases = {
      {false, 1, 2, "2 inputs needed\n"},
      {false, 2, 1, " 2  or 3 outputs needed\n "},
      {true, 3, 1, "2 inputs needed\n"},
      {true, 2, 3, " only 2 outputs needed\n "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    matlab::Host host;
    if (c.olderBuild) addModuleAs(host, "DVBS2Prep", ostrel_test::buildDir() + "/lib/mex/two_results/DVBS2Prep.mex");
    std::vector<matlab::ArrayPtr> arguments;
    std::vector<const mxArray*> raw;
    for (int i = 0; i < c.arguments; ++i) {
      arguments.emplace_back(mxCreateDoubleScalar(i == 0 ? 0.5 : 64800));
      raw.push_back(arguments.back().get());
    }
    matlab::CallResult result = host.call("DVBS2Prep", c.nlhs, raw);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(host.console(), "");
  }
}

// Every configuration answers its own exact rate: with its results when its
// table is in the build, else with the error that names it.
TEST(Dvbs2Prep, EveryConfigurationAnswersItsOwnRate) {
  std::vector<Configuration> all = configurations();
  ASSERT_EQ(all.size(), 21u);
  for (const Configuration& c : all) {
    SCOPED_TRACE(c.name());
    EXPECT_EQ(c.n - c.k, 360 * c.q);
    for (bool older : {false, true}) {
      Call call = callPrep("DVBS2Prep", older, static_cast<double>(c.a) / c.b, c.n, 2);
      if (std::filesystem::exists(dvbs2Dir() + "/tables/" + c.file())) {
        ASSERT_TRUE(call.result.ok) << call.result.error;
        EXPECT_EQ(mxGetM(call.result.outputs[0].get()), static_cast<size_t>(c.n - c.k));
        EXPECT_EQ(mxGetM(call.result.outputs[1].get()), static_cast<size_t>(c.k));
      } else {
        EXPECT_FALSE(call.result.ok);
        EXPECT_EQ(call.result.error, c.missingTable());
      }
    }
  }
}

// The values the standard's tables give for three configurations, checked
// when the table is in the build; while it is absent, its missing-table error.
TEST(Dvbs2Prep, SpotValuesOfTheStandardsTablesOrTheMissingTable) {
  struct Spot {
    int n, a, b;
    size_t checksColumns, bitsColumns;
  };
  for (const Spot& s : {Spot{64800, 1, 2, 5, 8}, Spot{64800, 9, 10, 28, 4}, Spot{16200, 1, 4, 2, 12}}) {
    const Configuration& c = configuration(s.n, s.a, s.b);
    SCOPED_TRACE(c.name());
    Call call = callPrep("DVBS2Prep", false, static_cast<double>(s.a) / s.b, s.n, 2);
    if (!std::filesystem::exists(dvbs2Dir() + "/tables/" + c.file())) {
      EXPECT_FALSE(call.result.ok);
      EXPECT_EQ(call.result.error, c.missingTable());
      continue;
    }
    ASSERT_TRUE(call.result.ok) << call.result.error;
    const mxArray* checks = call.result.outputs[0].get();
    const mxArray* bits = call.result.outputs[1].get();
    EXPECT_EQ(mxGetM(checks), static_cast<size_t>(c.n - c.k));
    EXPECT_EQ(mxGetN(checks), s.checksColumns);
    EXPECT_EQ(mxGetM(bits), static_cast<size_t>(c.k));
    EXPECT_EQ(mxGetN(bits), s.bitsColumns);
    if (s.b == 2) {
      const std::vector<double> first = {55, 9319, 14393, 27562, 26910, 10220, 2535, 8598};
      for (size_t column = 0; column < first.size(); ++column) EXPECT_EQ(cell(bits, 0, column), first[column]);
    } else if (s.b == 10) {
      for (size_t i = 0; i < static_cast<size_t>(c.k); ++i) {
        if (i < 6480) {
          EXPECT_NE(cell(bits, i, 3), 0) << "bit " << i;
        } else {
          EXPECT_EQ(cell(bits, i, 3), 0) << "bit " << i;
        }
      }
    } else {
      size_t single = 0;
      for (size_t p = 0; p < static_cast<size_t>(c.n - c.k); ++p) single += cell(checks, p, 1) == 0;
      EXPECT_GT(single, 0u);
    }
  }
}

// ---------------------------------------------------------------------------
// The expansion, over fixture tables.

// Checks both results against the table: bits is K x Dv and its row i holds
// p + 1 at the row's entry positions, p = (k q + x) mod (N - K), zeros after;
// checks is (N - K) x Dc and its row p lists exactly the bits whose row names
// p, increasing, zeros after.
void expectExpansion(const Configuration& c, const std::vector<std::vector<int>>& table, const mxArray* checks,
                     const mxArray* bits) {
  const size_t parityLength = c.n - c.k;
  size_t dv = 0;
  for (const auto& row : table) dv = std::max(dv, row.size());
  ASSERT_TRUE(bits != nullptr);
  ASSERT_TRUE(mxIsDouble(bits));
  ASSERT_EQ(mxGetM(bits), static_cast<size_t>(c.k));
  ASSERT_EQ(mxGetN(bits), dv);
  std::vector<std::vector<double>> lists(parityLength);
  size_t wrong = 0;
  for (size_t j = 0; j < table.size(); ++j) {
    for (size_t k = 0; k < 360; ++k) {
      const size_t i = 360 * j + k;
      for (size_t position = 0; position < dv; ++position) {
        double expected = 0;
        if (position < table[j].size()) {
          size_t p = (k * c.q + table[j][position]) % parityLength;
          expected = static_cast<double>(p + 1);
          lists[p].push_back(static_cast<double>(i + 1));
        }
        wrong += cell(bits, i, position) != expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0u) << "cells of the bits' result that differ";
  size_t dc = 0;
  for (const auto& list : lists) dc = std::max(dc, list.size());
  ASSERT_TRUE(checks != nullptr);
  ASSERT_TRUE(mxIsDouble(checks));
  ASSERT_EQ(mxGetM(checks), parityLength);
  ASSERT_EQ(mxGetN(checks), dc);
  wrong = 0;
  for (size_t p = 0; p < parityLength; ++p) {
    EXPECT_TRUE(std::is_sorted(lists[p].begin(), lists[p].end()));
    for (size_t column = 0; column < dc; ++column)
      wrong += cell(checks, p, column) != (column < lists[p].size() ? lists[p][column] : 0.0);
  }
  EXPECT_EQ(wrong, 0u) << "cells of the checks' result that differ";
}

TEST(Dvbs2PrepFixture, BothBuildsExpandTheTable) {
  struct Fixture {
    int n, a, b;
    double rate;
  };
  for (const Fixture& f : {Fixture{16200, 1, 4, 0.25}, Fixture{16200, 8, 9, 0.895}, Fixture{64800, 1, 2, 0.5},
                           Fixture{64800, 9, 10, 0.9}}) {
    const Configuration& c = configuration(f.n, f.a, f.b);
    SCOPED_TRACE(c.name());
    std::vector<std::vector<int>> table = readTable(ostrel_test::dvbs2FixtureDir() + "/" + c.file());
    ASSERT_EQ(table.size(), static_cast<size_t>(c.k / 360));
    if (!c.firstRow.empty()) {
      EXPECT_EQ(table[0], c.firstRow);
    }

    Call three = callPrep("DVBS2Prep_fixture", false, f.rate, f.n, 3);
    ASSERT_TRUE(three.result.ok) << three.result.error;
    ASSERT_EQ(three.result.outputs.size(), 3u);
    expectExpansion(c, table, three.result.outputs[0].get(), three.result.outputs[1].get());
    const mxArray* empty = three.result.outputs[2].get();
    EXPECT_TRUE(mxIsDouble(empty));
    EXPECT_EQ(mxGetM(empty), 0u);
    EXPECT_EQ(mxGetN(empty), 0u);
    EXPECT_EQ(three.console, "");

    Call two = callPrep("DVBS2Prep_fixture", false, f.rate, f.n, 2);
    ASSERT_TRUE(two.result.ok) << two.result.error;
    ASSERT_EQ(two.result.outputs.size(), 2u);
    expectExpansion(c, table, two.result.outputs[0].get(), two.result.outputs[1].get());

    // The older build: two results, or the first alone.
    Call older = callPrep("DVBS2Prep_fixture", true, f.rate, f.n, 2);
    ASSERT_TRUE(older.result.ok) << older.result.error;
    ASSERT_EQ(older.result.outputs.size(), 2u);
    expectExpansion(c, table, older.result.outputs[0].get(), older.result.outputs[1].get());
    for (int nlhs : {0, 1}) {
      Call one = callPrep("DVBS2Prep_fixture", true, f.rate, f.n, nlhs);
      ASSERT_TRUE(one.result.ok) << one.result.error;
      ASSERT_GE(one.result.outputs.size(), 1u);
      for (size_t i = 1; i < one.result.outputs.size(); ++i) EXPECT_FALSE(one.result.outputs[i]) << nlhs;
      EXPECT_EQ(mex_helpers_test::describe(one.result.outputs[0].get()),
                mex_helpers_test::describe(two.result.outputs[0].get()));
    }
  }
}

TEST(Dvbs2PrepFixture, TheGivenFirstRowGivesTheFirstRowOfTheBitsResult) {
  Call call = callPrep("DVBS2Prep_fixture", false, 0.5, 64800, 2);
  ASSERT_TRUE(call.result.ok) << call.result.error;
  const std::vector<double> first = {55, 9319, 14393, 27562, 26910, 10220, 2535, 8598};
  for (size_t column = 0; column < first.size(); ++column)
    EXPECT_EQ(cell(call.result.outputs[1].get(), 0, column), first[column]);
}

TEST(Dvbs2PrepFixture, ConfigurationsWithoutAFixtureStillAnswerTheMissingTable) {
  // 0.895 with the normal frame matches 8/9, whose table the fixture lacks;
  // 0.33 matches 1/3 of the normal frame.
  for (auto [rate, n, missing] : {std::tuple{0.895, 64800, configuration(64800, 8, 9).missingTable()},
                                  std::tuple{0.33, 64800, configuration(64800, 1, 3).missingTable()}}) {
    Call call = callPrep("DVBS2Prep_fixture", false, rate, n, 2);
    EXPECT_FALSE(call.result.ok);
    EXPECT_EQ(call.result.error, missing);
  }
}

// ---------------------------------------------------------------------------
// The build-time checks of a table file.

class TableChecks : public ::testing::Test {
protected:
  // Runs the generator over the folder; its status and what it printed.
  std::pair<int, std::string> generate() {
    std::string command = "'" + ostrel_test::cmakeProgram() + "' -DCONFIGURATIONS='" + dvbs2Dir() +
                          "/configurations.tsv' -DTABLES='" + folder_.string() + "' -DOUT='" +
                          (folder_ / "out.cpp").string() + "' -P '" + dvbs2Dir() + "/dvbs2_tables.cmake' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  }

  void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }

  const ostrel_test::ScratchDir scratch_{"ostrel_dvbs2_tables"};
  const std::filesystem::path folder_ = scratch_.path();
};

// The text with every run of blanks and line ends made one blank.
std::string collapseBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return out;
}

// The short frame's rate 1/4: K = 3240 (9 rows), N - K = 12960.
std::string validShortQuarter() {
  std::string text = "# a comment\n\n";
  for (int row = 0; row < 9; ++row) text += std::to_string(row) + " 100 12959\n";
  return text;
}

TEST_F(TableChecks, AValidFileBecomesTheConfigurationsTable) {
  write("ldpc_16200_1_4.txt", validShortQuarter());
  auto [status, output] = generate();
  ASSERT_EQ(status, 0) << output;
  std::ifstream in(folder_ / "out.cpp");
  std::string generated((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(generated.find("{16200, 1, 4, 3240, 36, 9, kRowLengths_16200_1_4, kAddresses_16200_1_4}"),
            std::string::npos)
      << generated;
  EXPECT_NE(generated.find("{64800, 1, 2, 32400, 90, 0, nullptr, nullptr}"), std::string::npos);
}

TEST_F(TableChecks, AFaultyFileFailsNamingFileAndLine) {
  const std::string valid = validShortQuarter();
  struct Case {
    const char* title;
    std::string file;
    std::string text;
    std::string message;
  };
  auto replaceLine = [&](int line, const std::string& with) {
    std::istringstream in(valid);
    std::string out, text;
    for (int n = 1; std::getline(in, text); ++n) out += (n == line ? with : text) + "\n";
    return out;
  };
  std::string tenRows = valid + "1 2 3\n";
  std::string halfFirst = "54 9318 14392 27561 26909 10219 2534 8597\n";
  std::string wrongFirst = "54 9318 14392 27561 26909 10219 2534 8598\n";
  for (int row = 1; row < 90; ++row) {
    halfFirst += "1 2 3\n";
    wrongFirst += "1 2 3\n";
  }
  const std::vector<Case> cases = {
      {"a row too many", "ldpc_16200_1_4.txt", tenRows, "ldpc_16200_1_4.txt: 10 rows, K / 360 = 9 expected"},
      {"sixteen addresses in a row", "ldpc_16200_1_4.txt",
       replaceLine(5, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"),
       "ldpc_16200_1_4.txt:5: 16 addresses in a row, at most 15 allowed"},
      {"an address of N - K", "ldpc_16200_1_4.txt", replaceLine(4, "1 12960 2"),
       "ldpc_16200_1_4.txt:4: address 12960 is not below N - K = 12960"},
      {"a negative address", "ldpc_16200_1_4.txt", replaceLine(3, "1 -2 3"),
       "ldpc_16200_1_4.txt:3: \"-2\" is not an address"},
      {"a separator that is not a blank", "ldpc_16200_1_4.txt", replaceLine(6, "1,2,3"),
       "ldpc_16200_1_4.txt:6: \"1,2,3\" is not an address"},
      {"a character a list cannot carry", "ldpc_16200_1_4.txt", replaceLine(7, "1;2 3"),
       "ldpc_16200_1_4.txt:7: unexpected character"},
      {"the given first row differs", "ldpc_64800_1_2.txt", wrongFirst,
       "ldpc_64800_1_2.txt:1: the first row must be 54 9318 14392 27561 26909 10219 2534 8597"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    write(c.file, c.text);
    auto [status, output] = generate();
    EXPECT_NE(status, 0);
    // CMake wraps its message over lines.
    EXPECT_NE(collapseBlanks(output).find((folder_ / c.message).string()), std::string::npos) << output;
  }
  // The given first row with 90 rows passes.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  write("ldpc_64800_1_2.txt", halfFirst);
  EXPECT_EQ(generate().first, 0);
}

} // namespace
