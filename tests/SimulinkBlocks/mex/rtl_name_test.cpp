// pdc_ostrel_mPndr_RTLNameChks: the case table, the two forbidden texts a
// table line cannot hold, every reserved word of the module's list, and GHDL
// as the judge of which names VHDL refuses and accepts.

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
#include <string>
#include <vector>

namespace {

using mex_helpers_test::textOf;

using mex_helpers_test::runMexCases;

const char* const kRtlModule = "pdc_ostrel_mPndr_RTLNameChks";

struct Check {
  double status = 0;
  std::string message;
  std::string vhdlName;
};

Check check(const std::string& name) {
  matlab::Host host;
  matlab::ArrayPtr argument(mxCreateString(name.c_str()));
  matlab::CallResult result = host.call(kRtlModule, 3, {argument.get()});
  EXPECT_TRUE(result.ok) << result.error;
  if (!result.ok || result.outputs.size() != 3) return {};
  EXPECT_EQ(host.console(), "");
  return {mxGetScalar(result.outputs[0].get()), textOf(result.outputs[1].get()), textOf(result.outputs[2].get())};
}

// The module's reserved words: the checked-in list the build generates them from.
std::vector<std::string> reservedWords() {
  std::ifstream in(ostrel_test::sourceDir() + "/SimulinkBlocks/src/mex/RTLNameChks/reserved_words.txt");
  std::vector<std::string> words;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') words.push_back(line);
  return words;
}

TEST(RtlNameCheck, CaseTable) { runMexCases(kRtlModule, "pdc_ostrel_mPndr_RTLNameChks.txt"); }

TEST(RtlNameCheck, LineFeedAndTabComeFirstInTheReport) {
  Check c = check("a\tb\nc d");
  EXPECT_EQ(c.status, -1);
  EXPECT_EQ(c.message, " '\n' '\t' ' '");
  EXPECT_EQ(c.vhdlName, "abcd");
}

TEST(RtlNameCheck, EveryReservedWordInAnyCase) {
  std::vector<std::string> words = reservedWords();
  ASSERT_EQ(words.size(), 97u);
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    std::string upper = word;
    for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
    for (const std::string& name : {word, upper}) {
      Check c = check(name);
      EXPECT_EQ(c.status, -1);
      EXPECT_EQ(c.message, " '" + word + "'");
      EXPECT_EQ(c.vhdlName, name + "u");
    }
    // A word with something around it is no longer reserved.
    EXPECT_EQ(check(word + "1").status, 1);
    EXPECT_EQ(check("z" + word).status, 1);
  }
}

// ---------------------------------------------------------------------------
// GHDL as the outside judge.

class Ghdl : public ::testing::Test {
protected:
  // True when `ghdl -s --std=93` accepts an entity and an architecture of
  // that name. A missing ghdl fails the test.
  bool acceptsEntityName(const std::string& name) {
    auto file = folder_ / "entity.vhd";
    std::ofstream(file) << "entity " << name << " is\nend entity;\n\narchitecture rtl of " << name
                        << " is\nbegin\nend architecture;\n";
    std::string command = "ghdl -s --std=93 --workdir='" + folder_.string() + "' '" + file.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      ADD_FAILURE() << "cannot run ghdl";
      return false;
    }
    std::string output;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = pclose(pipe);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 127) ADD_FAILURE() << "ghdl not found: install the package ghdl (scripts/setup.sh)";
    lastOutput_ = output;
    return code == 0;
  }

  const ostrel_test::ScratchDir scratch_{"ostrel_rtl_names"};
  const std::filesystem::path folder_ = scratch_.path();
  std::string lastOutput_;
};

TEST_F(Ghdl, RefusesEveryReservedWordAndAcceptsItsRepair) {
  std::vector<std::string> words = reservedWords();
  ASSERT_FALSE(words.empty());
  ASSERT_NE(std::find(words.begin(), words.end(), "reject"), words.end());
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(acceptsEntityName(word)) << lastOutput_;
    Check c = check(word);
    EXPECT_TRUE(acceptsEntityName(c.vhdlName)) << c.vhdlName << ": " << lastOutput_;
  }
}

TEST_F(Ghdl, AcceptsWhatTheCheckPassesOrRepairs) {
  // Names of letters, digits and single underscores with a letter first pass
  // unchanged, and names repaired by the check: GHDL accepts both.
  const std::vector<std::string> names = {
      "a", "my_block_2", "Data_In", "x1_y2_z3", "beginning", "my_in", "inout_x", "X", "Filter_Stage_10", "ports",
      "data-in", "a.b c", "a___b", "a____b", "it's \"x\"", "a\\b[0]", "Begin", "IN", "reject", "x.y/z#w$v.u/t",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Check c = check(name);
    EXPECT_TRUE(acceptsEntityName(c.vhdlName)) << c.vhdlName << ": " << lastOutput_;
    if (c.vhdlName == name) {
      EXPECT_EQ(c.status, 1);
    }
  }
}

TEST_F(Ghdl, IsAJudgeThatRefuses) {
  // The judge refuses names that break the identifier rules, so that its
  // acceptance above means something.
  for (const char* name : {"a__b", "data-in", "1abc", "abc_", "a b", "my.name"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(acceptsEntityName(name)) << lastOutput_;
  }
}

} // namespace
