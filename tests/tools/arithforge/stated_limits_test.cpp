// Limits of the operators and options that the usage, the generator's page
// and docs/limits.md state, held to what the program does: the fraction
// widths of the cores on coefficient tables, the sine of a fraction's
// precisions, the formats and families where the hard floating-point
// operators use the device's hard blocks, and what the exponent and value
// ranges of the test vectors reach. A refusal names the operator and its
// argument, never a core's class.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "classic_flow_test_support.h"
#include "cmd_tools/command_text.h"
#include "cmd_tools/operator_table.h"
#include "cmd_tools/usage.h"
#include "mqx_common/testing/ghdl.h"
#include "nomora/framework/fp_core_frame.h"
#include "readme_runs.h"

namespace {

namespace fs = std::filesystem;
using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::runProgram;
using arithforge_flow_test::textLines;

class ArithforgeStatedLimits : public arithforge_flow_test::ClassicFlowTest {
protected:
  // The last line of a refused run, which wrote nothing.
  std::string refusal(const std::vector<std::string>& args) {
    const ProgramRun r = runProgram(args, m_directory);
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_TRUE(filesLeft().empty());
    EXPECT_EQ(r.out.find("DMF"), std::string::npos) << r.out;
    const std::vector<std::string> lines = textLines(r.out);
    return lines.empty() ? std::string() : lines.back();
  }
  std::string usage() {
    ::testing::internal::CaptureStdout();
    printUsage();
    return ::testing::internal::GetCapturedStdout();
  }
  // The usage's line after the operator's entry.
  std::string lineAfterEntry(const std::string& name) {
    const std::vector<std::string> lines = textLines(usage());
    for (std::size_t k = 0; k + 1 < lines.size(); ++k)
      if (lines[k].rfind("        " + name + " ", 0) == 0 || lines[k].rfind("            " + name + " ", 0) == 0)
        return lines[k + 1];
    return "";
  }
};

// The wF of the usage's line "wF from 2 to 112" of FPSinPiX was refused by
// its core, which named its class and a ceiling no page stated. Both flows
// refuse it naming the operator and the range, before anything is written.
TEST_F(ArithforgeStatedLimits, TheFractionCeilingIsRefusedNamingTheOperator) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"FPSinPiX", "8", "60"}, "    Operator 'FPSinPiX' needs a fraction width from 4 to 52, got 60"},
      {{"FPExp", "7", "100"}, "    Operator 'FPExp' needs a fraction width from 1 to 52, got 100"},
      {{"FPCbrt", "8", "60"}, "    Operator 'FPCbrt' needs a fraction width from 3 to 52, got 60"},
      {{"FPLn", "10", "90"}, "    Operator 'FPLn' needs a fraction width from 5 to 52, got 90"},
      {{"FPArcsinX", "8", "70"}, "    Operator 'FPArcsinX' needs a fraction width from 4 to 52, got 70"},
      {{"FPExpM1", "8", "100"}, "    Operator 'FPExpM1' needs a fraction width from 4 to 52, got 100"},
      {{"FPPown", "8", "53", "8"}, "    Operator 'FPPown' needs a fraction width from 1 to 52, got 53"},
  };
  for (const auto& [args, last] : rows) {
    SCOPED_TRACE(args.front());
    EXPECT_EQ(refusal(args), last);
    // FPPown has no row in the design-kit flow.
    if (args.front() == "FPPown") continue;
    std::vector<std::string> kit = args;
    kit.insert(kit.begin(), {"-vorsk", "-testbench", "10", "-randomTests"});
    EXPECT_EQ(refusal(kit), last);
  }
}

// The ceiling is the coefficient tables': 52 builds, 53 is past them.
// Every operator built at (8,23) whose stated fraction range reaches past
// 52 builds at (11,53); every one whose range ends below 112 refuses the
// width after its end by the command line, naming the range.
TEST_F(ArithforgeStatedLimits, TheStatedFractionRangesAreTheCoresOwn) {
  EXPECT_TRUE(nomora::tableFractionCondition(kWidestTableFraction).empty());
  EXPECT_FALSE(nomora::tableFractionCondition(kWidestTableFraction + 1).empty());
  int capped = 0, wide = 0;
  for (const arithforge_flow_test::ReadmeCase& readme : arithforge_flow_test::readmeRuns()) {
    if (readme.op.size() < 3 || readme.op[1] != "8" || readme.op[2] != "23") continue;
    const std::string& name = readme.op.front();
    const OperatorRow* row = findOperatorRow(name);
    ASSERT_NE(row, nullptr) << name;
    // Operators of one format (wE, wF) only.
    long long lo = 0, hi = 0;
    bool format = false;
    for (const ArgumentRange& range : rangesOfRow(*row))
      if (range.argument == "wF") {
        lo = range.lo(CaseValues());
        hi = range.hi(CaseValues());
        format = true;
      }
    if (!format) continue;
    SCOPED_TRACE(name);
    std::vector<std::string> args = readme.options;
    args.push_back("-noFileGenerate");
    args.insert(args.end(), readme.op.begin(), readme.op.end());
    const std::size_t at = args.size() - readme.op.size();
    args[at + 1] = "11";
    if (hi > kWidestTableFraction) {
      ++wide;
      args[at + 2] = std::to_string(kWidestTableFraction + 1);
      const ProgramRun r = runProgram(args, m_directory);
      EXPECT_EQ(r.status, 0) << r.out;
    }
    if (hi < kMaxFractionWidth) {
      ++capped;
      args[at + 2] = std::to_string(hi + 1);
      EXPECT_EQ(refusal(args), "    Operator '" + name + "' needs a fraction width " +
                                   (name == "FPRangeReduction" ? "(the output's wF + 7 at most 112) " : "") + "from " +
                                   std::to_string(lo) + " to " + std::to_string(hi) + ", got " +
                                   std::to_string(hi + 1));
    }
  }
  EXPECT_GE(capped, 40);
  EXPECT_GE(wide, 20);
}

// A format inside the stated ranges that a core still cannot build (a
// range-reduction table too large, an exponent too narrow for the
// constants) is refused with the core's reason, naming the operator.
TEST_F(ArithforgeStatedLimits, CoreRefusalsNameTheOperator) {
  const std::string table =
      " cannot be built for the format (wE=30, wF=52): the range-reduction table would have 536870940 entries, more "
      "than 65536";
  EXPECT_EQ(refusal({"FPSinX", "30", "52"}), "    Operator 'FPSinX'" + table);
  EXPECT_EQ(refusal({"-vorsk", "FPSinX", "30", "52"}), "    Operator 'FPSinX'" + table);
  EXPECT_EQ(refusal({"-vorsk", "-testbench", "10", "-randomTests", "FPCosPiX", "2", "52"}),
            "    Operator 'FPCosPiX' cannot be built for the format (wE=2, wF=52): the constant bias - 28 of the "
            "small-argument tests is negative");
  // The texts of both keyed errors, and no other.
  EXPECT_EQ(operatorRefusalOfCore("NOMORA_FORMAT_UNSUPPORTED",
                                  "The function core DMFloatSinX cannot be built for the format (wE=3, wF=2): why.",
                                  "FPSinX"),
            "    Operator 'FPSinX' cannot be built for the format (wE=3, wF=2): why\n");
  EXPECT_EQ(operatorRefusalOfCore("NOMORA_HORNER_COEFFICIENTS_UNSUPPORTED",
                                  "The function core DMFloatFusedHorner of unit core cannot be built from its "
                                  "coefficients: a zero a_0.",
                                  "FPFusedHorner"),
            "    Operator 'FPFusedHorner' cannot be built from its coefficients: a zero a_0\n");
  EXPECT_EQ(operatorRefusalOfCore("MQX_FILE_OPEN", "The function core X cannot be built for the format y: z.", "FPAdd"),
            "");
  EXPECT_EQ(operatorRefusalOfCore("NOMORA_FORMAT_UNSUPPORTED", "The function core X cannot be built ...", ""), "");
  EXPECT_EQ(namedOperator({"-testbench", "10", "FPSinCosPIX", "8", "23"}), "FPSinCosPiX");
  EXPECT_EQ(namedOperator({"-testbench", "10"}), "");
}

// Cores that compute narrow formats at a wider exponent (the functions of
// pi x, the sine and cosine of x) refuse a format they cannot serve naming
// the format asked for, not their inner datapath's: the tangent and
// cotangent of pi x build their sine and cosine units after their own
// kernel returns. A fraction below the smallest one a core's tables build
// is refused with the range the usage states, in both flows.
TEST_F(ArithforgeStatedLimits, NarrowFormatRefusalsNameTheFormatAskedFor) {
  for (const char* name : {"FPSinPiX", "FPCosPiX", "FPSinCosPiX", "FPTanPiX", "FPCotPiX"}) {
    const bool quotient = std::string(name) == "FPTanPiX" || std::string(name) == "FPCotPiX";
    const std::string smallest = quotient ? "5" : "4";
    for (const char* wE : {"3", "4"}) {
      SCOPED_TRACE(std::string(name) + " " + wE);
      const std::string range =
          "    Operator '" + std::string(name) + "' needs a fraction width from " + smallest + " to 52, got 2";
      EXPECT_EQ(refusal({name, wE, "2"}), range);
      EXPECT_EQ(refusal({"-vorsk", name, wE, "2"}), range);
    }
    SCOPED_TRACE(name);
    const std::string expected = "    Operator '" + std::string(name) + "' cannot be built for the format (wE=3, wF=" +
                                 smallest + "): the constant bias - 4 of the small-argument tests is negative";
    EXPECT_EQ(refusal({name, "3", smallest}), expected);
    if (!quotient) {
      EXPECT_EQ(refusal({"-vorsk", name, "3", smallest}), expected);
    }
  }
}

// The smallest fraction the usage states under an operator's entry ("wF
// from A to 52", with a note "(M with -correctRounding)" or "(M with
// -vorsk)" where an option needs more) is the smallest the program builds:
// at wE 8 the fraction below it is refused and it builds, in the classic
// flow; with -correctRounding and in the design-kit flow where a note says
// so, and for the first operator without a note. The fractions once
// stated from 1 (FPDiv, FPInverse, FPLn, FPRecipSqrt among them) were
// refused by the cores.
TEST_F(ArithforgeStatedLimits, TheSmallestStatedFractionIsTheSmallestBuilt) {
  int checked = 0;
  bool plainCorrect = false, plainKit = false;
  for (const arithforge_flow_test::ReadmeCase& readme : arithforge_flow_test::readmeRuns()) {
    if (readme.op.size() < 3 || readme.op[2] != "23") continue;
    const std::string& name = readme.op.front();
    const std::string line = lineAfterEntry(name);
    const std::size_t at = line.find("wF from ");
    if (at == std::string::npos) continue;
    SCOPED_TRACE(name + ": " + line);
    const int smallest = std::atoi(line.c_str() + at + 8);
    auto noted = [&line, smallest](const std::string& option) {
      const std::size_t note = line.find(" with " + option + ")");
      if (note == std::string::npos) return smallest;
      return std::atoi(line.c_str() + line.rfind('(', note) + 1);
    };
    const bool kit = !findOperatorTableRow(name)->kit.empty();
    std::vector<std::pair<std::vector<std::string>, int>> forms = {{{}, smallest}};
    const int correct = noted("-correctRounding"), kitFraction = noted("-vorsk");
    if (correct != smallest || !std::exchange(plainCorrect, true)) forms.push_back({{"-correctRounding"}, correct});
    if (kit && (kitFraction != smallest || !std::exchange(plainKit, true))) forms.push_back({{"-vorsk"}, kitFraction});
    for (const auto& [options, fraction] : forms) {
      const bool kitFlow = !options.empty() && options.front() == "-vorsk";
      for (const int wF : {fraction - 1, fraction}) {
        std::vector<std::string> args = options;
        if (!kitFlow) args.push_back("-noFileGenerate");
        args.insert(args.end(), readme.options.begin(), readme.options.end());
        args.insert(args.end(), readme.op.begin(), readme.op.end());
        args[args.size() - readme.op.size() + 2] = std::to_string(wF);
        std::string command;
        for (const std::string& a : args) command += a + " ";
        SCOPED_TRACE(command);
        if (wF == 0) continue;  // the command line's own floor
        const ProgramRun r = runProgram(args, m_directory);
        EXPECT_EQ(r.status, wF < fraction ? 255 : 0) << r.out;
        if (wF < fraction) {
          EXPECT_TRUE(filesLeft().empty());
        }
        fs::remove_all(m_directory / "topModel");
        for (const char* file : {"somefile.xml", "topModel.vhd"}) fs::remove(m_directory / file);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 80);
  EXPECT_TRUE(plainCorrect && plainKit);
}

// The sine of a fraction takes eight precisions, which the usage now lists
// under its entry, as its row checks them.
TEST_F(ArithforgeStatedLimits, SineOfAFractionPrecisionsAreStated) {
  const OperatorRow* row = findOperatorRow("FXPSin");
  ASSERT_NE(row, nullptr);
  std::string listed;
  std::size_t ranged = 0;
  for (const ArgumentRange& range : rangesOfRow(*row)) {
    ASSERT_FALSE(range.values.empty()) << range.argument;
    std::string values;
    for (std::size_t k = 0; k < range.values.size(); ++k)
      values += (k == 0 ? "" : k + 1 == range.values.size() ? " or " : ", ") + std::to_string(range.values[k]);
    if (listed.empty()) listed = values;
    EXPECT_EQ(values, listed) << range.argument;
    ++ranged;
  }
  EXPECT_EQ(ranged, 2u);
  EXPECT_EQ(lineAfterEntry("FXPSin"), "            precIn and precOut " + listed + " ");
  EXPECT_EQ(refusal({"FXPSin", "16", "18"}),
            "    Operator 'FXPSin' needs a precision precOut of " + listed + ", got 18");
}

// The resources and depth line of a run that builds and writes nothing.
std::string estimate(const std::vector<std::string>& args, const fs::path& directory) {
  std::vector<std::string> line{"-noFileGenerate"};
  line.insert(line.end(), args.begin(), args.end());
  const ProgramRun r = runProgram(line, directory);
  EXPECT_EQ(r.status, 0) << r.out;
  std::string picked;
  for (const std::string& l : textLines(r.out))
    if (l.rfind("Estimated resources", 0) == 0 || l.rfind("The pipeline depth", 0) == 0) picked += l + "\n";
  return picked;
}

// The usage says FPAccHard and FPSinXNoRR work only at (8,23) on Dorsa10
// and Helvane10 (its text stays): they build at every format on every
// family, and use the device's hard floating point only at (8,23) on those
// families with -enableHardFP 1; elsewhere FPAccHard accumulates in soft
// logic and FPSinXNoRR is the sine with argument reduction of FPSinX. At
// (7,29) on the default family both pass their benches in GHDL.
TEST_F(ArithforgeStatedLimits, HardFloatingPointOperatorsBuildEverywhere) {
  const std::vector<std::string> hard = {"-target", "Dorsa10", "-enableHardFP", "1"};
  auto with = [](std::vector<std::string> options, const std::vector<std::string>& op) {
    options.insert(options.end(), op.begin(), op.end());
    return options;
  };
  const std::vector<std::string> dorsa = {"-target", "Dorsa10"};
  const std::vector<std::string> acc = {"FPAccHard", "8", "23"}, accWide = {"FPAccHard", "7", "29"};
  EXPECT_NE(estimate(with(hard, acc), m_directory), estimate(with(dorsa, acc), m_directory));
  EXPECT_EQ(estimate(with(hard, accWide), m_directory), estimate(with(dorsa, accWide), m_directory));
  EXPECT_EQ(estimate(with({"-enableHardFP", "1"}, acc), m_directory), estimate(acc, m_directory));
  const std::vector<std::string> sinNoRR = {"FPSinXNoRR", "8", "23"}, sin = {"FPSinX", "8", "23"};
  EXPECT_NE(estimate(with(hard, sinNoRR), m_directory), estimate(with(hard, sin), m_directory));
  EXPECT_EQ(estimate(with(hard, {"FPSinXNoRR", "7", "29"}), m_directory),
            estimate(with(hard, {"FPSinX", "7", "29"}), m_directory));
  EXPECT_EQ(estimate(with({"-enableHardFP", "1"}, sinNoRR), m_directory), estimate(sin, m_directory));
  EXPECT_EQ(estimate(with(dorsa, sinNoRR), m_directory), estimate(with(dorsa, sin), m_directory));

  ARITHFORGE_REQUIRE_GHDL("the hard floating-point operators at (7,29)");
  for (const char* name : {"FPAccHard", "FPSinXNoRR"}) {
    SCOPED_TRACE(name);
    const ProgramRun r = runProgram({"-testbench", "100", "-randomTests", name, "7", "29"}, m_directory);
    ASSERT_EQ(r.status, 0) << r.out;
    const mqx::testing::GhdlRun ghdl = mqx::testing::runGhdl(
        m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
    EXPECT_TRUE(ghdl.passed()) << ghdl.describe();
    fs::remove_all(m_directory / "topModel");
  }
}

// The biased exponent fields and the patterns of a stimulus file's first
// input.
struct Stimuli {
  std::vector<long> exponents;
  std::vector<mpz_class> patterns;
};
Stimuli stimuli(int wE, int wF) {
  Stimuli s;
  for (const std::vector<mpz_class>& line : arithforge_flow_test::dataLines("topModel/topModel_xIn.stm")) {
    s.patterns.push_back(line.front());
    const mpz_class exponent = (line.front() >> wF) & ((mpz_class(1) << wE) - 1);
    s.exponents.push_back(exponent.get_si());
  }
  return s;
}

// -expRange gives unbiased exponents of normal numbers: random values take
// the part of the range inside the format's (subnormal exponents are not
// reached, also with -subnormals 1), exhaustive values refuse one past it.
// -valRange and -valRangeB take bit patterns: a floating-point input's
// encodings in random and exhaustive vectors without -expRange (with it,
// random values are drawn by exponent), a fixed-point input's
// two's-complement patterns in random and exhaustive vectors.
TEST_F(ArithforgeStatedLimits, TestVectorRangesAreWhatThePageSays) {
  auto run = [&](const std::vector<std::string>& args) {
    fs::remove_all(m_directory / "topModel");
    const ProgramRun r = runProgram(args, m_directory);
    EXPECT_EQ(r.status, 0) << r.out;
  };
  run({"-testbench", "300", "-randomTests", "-subnormals", "1", "-genInf", "0", "-genNaN", "0", "-expRange", "-200",
       "-120", "FPAbs", "8", "23"});
  Stimuli s = stimuli(8, 23);
  ASSERT_EQ(s.exponents.size(), 300u);
  std::size_t zeros = 0;
  for (std::size_t k = 0; k < s.exponents.size(); ++k) {
    // Exponents -126 to -120 are the biased fields 1 to 7; a zero is drawn
    // among random values whatever the range.
    if (s.exponents[k] == 0 && (s.patterns[k] & ((mpz_class(1) << 31) - 1)) == 0) {
      ++zeros;
      continue;
    }
    EXPECT_GE(s.exponents[k], 1) << s.patterns[k].get_str(2);
    EXPECT_LE(s.exponents[k], 7) << s.patterns[k].get_str(2);
  }
  EXPECT_LT(zeros, 30u);
  fs::remove_all(m_directory / "topModel");
  EXPECT_EQ(refusal({"-testbench", "10", "-exhaustiveTests", "-subnormals", "1", "-expRange", "-130", "-126", "FPAbs",
                     "8", "23"}),
            "Error: Operator 'FPAbs' cannot take the test bench asked for: The exponent range -130 to -126 leaves "
            "the normal exponents of input 'a' (-126 to 127) that exhaustive values take: give -expRange within them "
            "for -exhaustiveTests");

  // Exhaustive: the encodings from 1.0 (0x3F800000) up, in order.
  run({"-testbench", "10", "-exhaustiveTests", "-valRange", "1065353216", "1065353225", "FPAbs", "8", "23"});
  s = stimuli(8, 23);
  ASSERT_EQ(s.patterns.size(), 10u);
  for (std::size_t k = 0; k < s.patterns.size(); ++k) EXPECT_EQ(s.patterns[k], 1065353216 + k);
  // Random: the range is read, but for the zeros, infinities and NaN put in
  // once in a hundred; with -expRange it is not.
  run({"-testbench", "200", "-randomTests", "-valRange", "1065353216", "1065353225", "FPAbs", "8", "23"});
  s = stimuli(8, 23);
  ASSERT_EQ(s.patterns.size(), 200u);
  std::size_t inside = 0;
  for (std::size_t k = 0; k < s.patterns.size(); ++k) {
    if (s.patterns[k] >= 1065353216 && s.patterns[k] <= 1065353225) {
      ++inside;
      continue;
    }
    const bool zero = (s.patterns[k] & ((mpz_class(1) << 31) - 1)) == 0;
    EXPECT_TRUE(zero || s.exponents[k] == 255) << s.patterns[k].get_str(2);
  }
  EXPECT_GT(inside, 170u);
  // x by its exponents -3 to 3 (fields 124 to 130), y within 3 to 9.
  run({"-testbench", "100", "-randomTests", "-genInf", "0", "-genNaN", "0", "-expRange", "-3", "3", "-valRange", "3",
       "9", "FPLdExp", "8", "23", "10"});
  const std::vector<std::vector<mpz_class>> lines = arithforge_flow_test::dataLines("topModel/topModel_xIn.stm");
  ASSERT_EQ(lines.size(), 100u);
  for (const std::vector<mpz_class>& line : lines) {
    ASSERT_EQ(line.size(), 2u);
    const long field = mpz_class((line[0] >> 23) & 255).get_si();
    EXPECT_TRUE(field == 0 || (field >= 124 && field <= 130)) << line[0].get_str(2);
    EXPECT_GE(line[1], 3);
    EXPECT_LE(line[1], 9);
  }
  // A signed fixed-point input: the patterns 250 to 255 are -6 to -1.
  run({"-testbench", "40", "-randomTests", "-valRangeB", "11111010", "11111111", "FXPToFP", "8", "4", "1", "5", "10"});
  s = stimuli(8, 0);
  ASSERT_EQ(s.patterns.size(), 40u);
  for (const mpz_class& p : s.patterns) {
    EXPECT_GE(p, 250);
    EXPECT_LE(p, 255);
  }
  // The usage says so under both options.
  const std::string text = usage();
  EXPECT_NE(text.find("        -expRange eMin eMax\n"
                      "            /-> the stimuli are generated in the eMin eMax range \n"
                      "            /-> unbiased exponents of normal numbers: no subnormal stimuli, also with "
                      "-subnormals 1 \n"),
            std::string::npos);
  EXPECT_NE(text.find("        -valRange valMin valMax\n"
                      "            /-> the stimuli are generated in the valMin valMax range \n"
                      "            /-> bit patterns: a floating-point input's encodings (without -expRange), \n"
                      "                a fixed-point input's two's-complement patterns \n"),
            std::string::npos);
}

// The page and docs/limits.md state the limits the tests above hold.
TEST_F(ArithforgeStatedLimits, PagesStateTheLimits) {
  // The texts with their line breaks as blanks.
  auto read = [](const std::string& path) {
    std::string text = arithforge_flow_test::readWholeFile(ostrel_test::sourceDir() + path);
    std::string joined;
    for (char c : text)
      if (!(c == ' ' || c == '\n') || (joined.empty() || joined.back() != ' ')) joined += c == '\n' ? ' ' : c;
    return joined;
  };
  const std::string page = read("/src/cmd_tools/README.md");
  const std::string limits = read("/docs/limits.md");
  for (const OperatorTableRow& row : operatorTable()) {
    if (!row.formats || row.formats->maxFraction >= kMaxFractionWidth) continue;
    EXPECT_NE(limits.find("`" + row.name + "`"), std::string::npos) << row.name << " in docs/limits.md";
  }
  for (const char* text : {"8, 10, 12, 14, 16, 20, 24 or 32", "fraction widths up to 52"})
    EXPECT_NE(limits.find(text), std::string::npos) << text;
  for (const char* text : {"`FPAccHard` and `FPSinXNoRR`", "build at every format on every family",
                           "`-valRange` (decimal) and `-valRangeB` (binary) take bit patterns",
                           "subnormal inputs are not reached through it, also with `-subnormals 1`"})
    EXPECT_NE(page.find(text), std::string::npos) << text;
}

} // namespace
