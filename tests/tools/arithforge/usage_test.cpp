// The usage text: its header, the lines users rely on word for word, the
// "-forceRegisters" explanation sharing a printed line with
// "-constrainLatency", and the same text on every call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "classic_flow_test_support.h"
#include "cmd_tools/kit_flow_operators.h"
#include "cmd_tools/operator_rows.h"
#include "cmd_tools/operator_table.h"
#include "cmd_tools/usage.h"

namespace {

std::string usageText() {
  ::testing::internal::CaptureStdout();
  printUsage();
  return ::testing::internal::GetCapturedStdout();
}

TEST(ArithforgeUsage, HeaderExplanationsAndLayout) {
  const std::string text = usageText();
  EXPECT_EQ(text, usageText());
  EXPECT_EQ(text.rfind(" -- Command-line HDL generation tool based on OSRLA -- \n"
                       " -- version 2.03.11 -- \n"
                       " Supported components: \n"
                       "    Floating-Point: \n",
                       0),
            0u);
  // Three lines without a line end: 412 lines, 409 line feeds.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 409);
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = arithforge_flow_test::textLines(text);
  const std::vector<std::string> quoted = {
      "                tieBreaksToEven = 1 (IEEE-754 RNE, works only with arch = 0)",
      "                                | 0 (IEEE-754 RNA)",
      "                architecture  = 0 single-path low resources ",
      "                archtiecture  = 0 single-path low resources ",
      "                              | 1 dual-path   low latency ",
      "                degradeAccuracy {0|1} 2's complement is 1's complement ",
      "            -------- ADDER TREE -------- ",
      "                n -  number of inputs in the tree ",
      "            -------- DOT PRODUCT -------- ",
      "                n -  number of elements in the vector ",
      "                only available for SP (wE=8, wF=23) of Dorsa10/Helvane10 devices ",
      "                for correctRounding, the sticky bits are not computed. Rnd=1",
      "                version = 0 -> polynomial approximation",
      "                version = 1 -> polynomial approximation + Newton Raphson (DP only)",
      "                version = 2 -> Newton Raphson (NYA)",
      "                       type: -2=LT -1=LE 0=EQ 1=GE 2=GT 3=NEQ",
      "                       (select line will select among LT, LE, EQ, GE, GT)",
      "                       wI-> width of integer (signed) ",
      "        Exp, Log and Power:",
      "        --- Log ------------------------------",
      "                       implements ln(1+x)",
      "            -input range is [-2pi, 2pi]. behaviour outside this range is undefined;",
      "            FPSinXNoRR wE wF (works only for single (8,23) on Dorsa10/Helvane10) ",
      "            FPSinXNoRRExpert wE wF useMemoryBlocks (works only for single (8,23) on Dorsa10/Helvane10) ",
      "                useMemoryBlocks -> use 2 B20Ks for approximately 100QLMs",
      "                Fr is 1 for faithfuly rounded divider",
      "                Sp (split ports) 1 => 3 separate output ports",
      "                maxInExp (-8/-9 tipically) ",
      "                <=/</==/>=/>/!=/Saturate/Mux3:1 ",
      "        wA a number in 5-9 which trades off DSPs for B20K. 5 (fewer B20k) ",
      "            w    - input and output width",
      "            allowed combinations (inputInOneTwo method): 00 11 12 ",
      "            redAnd, redOr, mux3:1, bitextract ",
      "            signed fixed-point divider, input and output formats provided",
      "            round to nearest iteger = 1",
      " Supported options: ",
      "        /-> builds the operator as a one-unit design of the design kit through its generation flow;",
      "            and refuses the others",
      "            uN the number of ulps of error acceptable for out N",
      "            /-> e is either 0 (disable use of fp macros on D10/H10) or 1/ use if available; ",
      "                   e.g. DorsaV, QuorvelIVGX, HelvaneIV",
      "            type = 0 -> combinatorial ",
      "                 | 4 -> combined scheduler ",
      "        -enable (generates global enable signal)",
      "            0 - BINARY; 1 - HEX; 2 - SIGNED; (BINARY ONLY SUPPORTED) ",
      "            /-> runs tests around the k*(pi/2) regions, where k=[0,n-1]. 1024 values are tested around each value",
      "            @filed1_name field1_value@",
      "            /-> all other arguments must be identical to ones used to generate the initial core (except "
      "-testbench) ",
  };
  for (const std::string& line : quoted) EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // The three explanation lines and the next entry on one printed line.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "            k = binary encoding of enabled register stage (MSB input, LSB output)"
                      "                for FPMul 1 1 1 = 7 (enable all registers) "
                      "                for FPMul 0 0 1 = 1 (enable only the output register) "
                      "        -constrainLatency cycles"),
            lines.end());
  // Every operator the program builds is listed with its parameters.
  for (const char* entry : {"            FPAdd wE wF", "            FPMultAcc wE wF", "            FPMultAdd wE wF",
                            "            FPAccHard wE wF",
                            "            FPAddExpert wE wF tieBreaksToEven architecrure degradeAccuracy"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), entry), lines.end()) << entry;
}

// The operator entries of a usage text: lines whose first word looks like
// an operator name (FP..., FXP..., RightShiftNoSticky), with the names of
// the parameters that follow it, up to a note in parentheses or the first
// that stands for a list of words ("a_{0}", "..."). Every entry, in order.
struct UsageEntry {
  std::string name;
  std::vector<std::string> parameters;
};

std::vector<UsageEntry> usageEntries(const std::string& text) {
  std::vector<UsageEntry> entries;
  for (const std::string& line : arithforge_flow_test::textLines(text)) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    const bool looksLikeOperator =
        (first.rfind("FP", 0) == 0 || first.rfind("FXP", 0) == 0 || first == "RightShiftNoSticky") &&
        std::all_of(first.begin(), first.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    if (!looksLikeOperator) continue;
    UsageEntry entry{first, {}};
    for (std::string word; words >> word;) {
      if (word[0] == '(' || word.find("_{") != std::string::npos || word == "...") break;
      entry.parameters.push_back(word);
    }
    entries.push_back(entry);
  }
  return entries;
}

// The usage's operator list against the tables the program dispatches on:
// every operator the classic flow builds appears once, with as many
// parameters as its case reads; no other name appears (none the program
// rejects, no second spelling); and every operator of the design-kit
// flow's table appears under the same name with the same count.
TEST(ArithforgeUsage, OperatorsMatchTheDispatchTablesOfBothFlows) {
  const std::vector<UsageEntry> entries = usageEntries(usageText());
  std::map<std::string, std::size_t> counts;
  std::map<std::string, std::size_t> parameterCounts;
  for (const UsageEntry& e : entries) {
    ++counts[e.name];
    parameterCounts[e.name] = e.parameters.size();
  }
  for (const auto& [name, count] : counts) EXPECT_EQ(count, 1u) << name << " is listed " << count << " times";

  // The classic flow: its names, each built, each listed with its count.
  const std::vector<std::string>& names = operatorNames();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(isOperatorBuilt(name));
    const OperatorRow* row = findOperatorRow(name);
    if (counts.count(name) != 1 || !row) {
      ADD_FAILURE() << "not in the usage";
      continue;
    }
    EXPECT_EQ(parameterCounts[name], row->arguments.size());
  }
  for (const UsageEntry& e : entries)
    EXPECT_NE(std::find(names.begin(), names.end(), e.name), names.end()) << e.name << " is not an operator";

  // The design-kit flow: every row's name is listed with the same count.
  for (const OperatorEntry& row : buildOperatorTable()) {
    SCOPED_TRACE(row.getName());
    if (counts.count(row.getName()) != 1) {
      ADD_FAILURE() << "not in the usage";
      continue;
    }
    EXPECT_EQ(parameterCounts[row.getName()], static_cast<std::size_t>(row.getParamCount()));
  }

  // Each row of the operator table prints its own entry: its usage lines
  // begin with its name, and no heading line is an entry.
  for (const OperatorTableRow& row : operatorTable()) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(row.usage.empty());
    const std::vector<UsageEntry> own = usageEntries(row.usage.front());
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own.front().name, row.name);
    for (const std::string& line : row.heading) EXPECT_TRUE(usageEntries(line).empty()) << line;
    for (std::size_t k = 1; k < row.usage.size(); ++k) EXPECT_TRUE(usageEntries(row.usage[k]).empty()) << row.usage[k];
  }

  // Other spellings are taken, not listed: the classic flow builds the
  // operator of the name.
  for (const auto& [alias, name] : operatorAliases()) {
    EXPECT_EQ(counts.count(alias), 0u) << alias;
    EXPECT_EQ(canonicalOperatorName(alias), name);
    EXPECT_EQ(counts.count(name), 1u) << name;
    const arithforge_flow_test::ReadRun r = arithforge_flow_test::readLine({alias, "8", "23"});
    EXPECT_FALSE(r.stop.has_value()) << r.printed;
    EXPECT_EQ(r.run->settings.operatorName, name);
  }
}

// The options of the usage text (entries indented by 4 or 8 spaces, and
// "-constrainLatency" at the end of the printed line it shares with the
// explanation of "-forceRegisters") are those of the classic flow's
// table, and "-vorsk".
TEST(ArithforgeUsage, OptionsMatchTheOptionTable) {
  std::vector<std::string> listed;
  for (const std::string& line : arithforge_flow_test::textLines(usageText())) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (line.find("        -constrainLatency cycles") != std::string::npos && indent != 8)
      listed.push_back("-constrainLatency");
    if (indent == std::string::npos || (indent != 4 && indent != 8) || line[indent] != '-' ||
        !std::isalpha(static_cast<unsigned char>(line[indent + 1])))
      continue;
    listed.push_back(line.substr(indent, line.find(' ', indent) - indent));
  }
  std::vector<std::string> table = classicOptionNames();
  table.push_back("-vorsk");
  std::sort(listed.begin(), listed.end());
  std::sort(table.begin(), table.end());
  EXPECT_EQ(listed, table);
}

} // namespace

namespace {

// The format ranges the usage states under an operator's entry: the line
// after it, "wE from A to B", "wF from A to B" or both joined by ", ".
std::string statedFormatLine(const std::vector<std::string>& lines, const std::string& name) {
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    std::istringstream words(lines[k]);
    std::string first;
    if (words >> first && first == name) return lines[k + 1];
  }
  return "";
}

// An operator whose exponent or fraction widths differ from the command
// line's (2 to 30, 1 to 112) states them under its entry, as its row
// checks them.
TEST(ArithforgeUsage, NarrowerFormatRangesAreStated) {
  const std::vector<std::string> lines = arithforge_flow_test::textLines(usageText());
  int stated = 0;
  for (const std::string& name : operatorNames()) {
    const OperatorRow* row = findOperatorRow(name);
    ASSERT_NE(row, nullptr) << name;
    std::string expected;
    const CaseValues none;
    for (const ArgumentRange& range : rangesOfRow(*row)) {
      if (range.argument != "wE" && range.argument != "wF") continue;
      const long long lo = range.lo(none), hi = range.hi(none);
      if (range.argument == "wE" ? lo == 2 && hi == 30 : lo == 1 && hi == 112) continue;
      expected += (expected.empty() ? "" : ", ") + range.argument + " from " + std::to_string(lo) + " to " +
                  std::to_string(hi);
    }
    if (expected.empty()) continue;
    ++stated;
    EXPECT_EQ(statedFormatLine(lines, name), "                " + expected) << name;
  }
  // FPExp's exponent from 5 bits among them.
  EXPECT_EQ(statedFormatLine(lines, "FPExp"), "                wE from 5 to 30, wF from 1 to 52");
  EXPECT_GT(stated, 1);
}

} // namespace
