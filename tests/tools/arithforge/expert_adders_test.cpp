// The expert adders through the program: ties to even are refused with the
// dual path, in both flows, before anything is written; each architecture
// and degradeAccuracy setting writes VHDL of its own, the dual path with
// fewer pipeline stages than the single path at the same frequency (more
// resources), the ones' complement with fewer resources on the dual path,
// and the figures of the tool's page are the program's; every form passes
// its bench in GHDL (exhaustive vectors at (4,3), random, special-value,
// cancelling, near-zero and near-infinity ones at wider formats, both
// rounding options, with subnormals, in both flows), and is correctly
// rounded against MPFR on seeded pairs that lean on both paths, a thousand
// of them also in GHDL.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <mpfr.h>

#include "accuracy_table_support.h"
#include "classic_flow_test_support.h"
#include "mqx_common/testing/ghdl.h"
#include "ostrel_test_paths.h"

namespace expert_adders_test {

using arithforge_flow_test::printedNumber;
using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::readWholeFile;
using arithforge_flow_test::runProgram;

// The three arguments after the format: tieBreaksToEven, architecture,
// degradeAccuracy.
struct Form {
  std::vector<std::string> arguments;
  std::string name;
};
const Form kSingle{{"0", "0", "0"}, "single path"};
const Form kDual{{"0", "1", "0"}, "dual path"};
const Form kSingleOnes{{"0", "0", "1"}, "single path, ones' complement"};
const Form kDualOnes{{"0", "1", "1"}, "dual path, ones' complement"};
const std::vector<Form> kForms{kSingle, kDual, kSingleOnes, kDualOnes};

// What a run without a bench reports and writes.
struct Built {
  int luts = -1, dsps = -1, ramBits = -1, depth = -1;
  std::string vhdl;
};

// The operator at the format in the form, with the options before it.
std::vector<std::string> commandOf(const std::vector<std::string>& options, const std::string& op,
                                   const std::string& wE, const std::string& wF, const Form& form) {
  std::vector<std::string> args = options;
  args.insert(args.end(), {op, wE, wF});
  args.insert(args.end(), form.arguments.begin(), form.arguments.end());
  return args;
}

class ArithforgeExpertAdders : public arithforge_flow_test::ClassicFlowTest {
protected:
  // A fresh directory under the test's for each run.
  std::filesystem::path freshDirectory() {
    const std::filesystem::path d = m_directory / ("run" + std::to_string(m_runs++));
    std::filesystem::create_directory(d);
    return d;
  }

  // Builds without a bench: the estimate, the depth and the VHDL (of every
  // file the run wrote).
  Built build(const std::vector<std::string>& args) {
    const std::filesystem::path d = freshDirectory();
    const ProgramRun r = runProgram(args, d);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    Built b;
    b.luts = printedNumber(r.out, "Estimated resources LUTs ");
    b.dsps = printedNumber(r.out, ", DSPs ");
    b.ramBits = printedNumber(r.out, ", RAMBits ");
    b.depth = printedNumber(r.out, "The pipeline depth of the block is ");
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(d))
      if (entry.path().extension() == ".vhd") files.insert(entry.path().string());
    EXPECT_FALSE(files.empty()) << r.out;
    for (const std::string& f : files) b.vhdl += readWholeFile(f);
    return b;
  }

  // Generates with the vector options and simulates the bench in GHDL: it
  // must pass with a non-zero count of checked cycles.
  void simulate(const std::vector<std::string>& args) {
    ARITHFORGE_REQUIRE_GHDL("the expert adders' benches");
    SCOPED_TRACE(joined(args));
    const std::filesystem::path d = freshDirectory();
    const ProgramRun program = runProgram(args, d);
    ASSERT_EQ(program.status, 0) << program.out << program.err;
    const mqx::testing::GhdlRun run =
        mqx::testing::runGhdl(d.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
    EXPECT_TRUE(run.passed()) << run.describe();
    EXPECT_GT(run.checked, 0) << run.describe();
  }

  static std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
  }

private:
  int m_runs = 0;
};

// ---------------------------------------------------------------- the tie-break

TEST_F(ArithforgeExpertAdders, TiesToEvenOnlyOnTheSinglePath) {
  const std::string why =
      " needs an architecture (0 single path, 1 dual path; ties to even, tieBreaksToEven 1, work only with "
      "architecture 0) from 0 to 0, got 1\n";
  struct Row {
    std::vector<std::string> args;
    std::string name;
  };
  const std::vector<Row> refused{
      {{"FPAddExpert", "7", "29", "1", "1", "0"}, "FPAddExpert"},
      {{"-testbench", "20", "-randomTests", "FPAddExpert", "8", "23", "1", "1", "1"}, "FPAddExpert"},
      {{"FPSubExpert", "9", "35", "1", "1", "0"}, "FPSubExpert"},
      {{"FPAddSubExpert", "9", "35", "1", "1", "1"}, "FPAddSubExpert"},
      {{"-vorsk", "FPAddExpert", "7", "29", "1", "1", "0"}, "FPAddExpert"},
      {{"-vorsk", "-testbench", "20", "-randomTests", "FPAddExpert", "8", "23", "1", "1", "0"}, "FPAddExpert"},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(joined(row.args));
    const std::filesystem::path d = freshDirectory();
    const ProgramRun r = runProgram(row.args, d);
    EXPECT_EQ(r.status, 255);
    const std::string line = "    Operator '" + row.name + "'" + why;
    ASSERT_GE(r.out.size(), line.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << r.out;
    EXPECT_TRUE(std::filesystem::is_empty(d)) << "the refused run wrote files";
  }
  // Ties to even on the single path, and ties away on either, are built.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"FPAddExpert", "7", "29", "1", "0", "1"},
                                               {"FPAddExpert", "7", "29", "0", "1", "1"},
                                               {"-vorsk", "FPAddExpert", "7", "29", "1", "0", "0"},
                                               {"FPAddSubExpert", "9", "35", "1", "0", "0"}}) {
    SCOPED_TRACE(joined(args));
    EXPECT_EQ(runProgram(args, freshDirectory()).status, 0);
  }
}

// ---------------------------------------------------------------- the datapaths and their figures

TEST_F(ArithforgeExpertAdders, EachFormBuildsItsOwnDatapath) {
  struct Operator {
    std::string name, wE, wF;
    std::vector<std::string> options;
  };
  const std::vector<Operator> operators{{"FPAddExpert", "8", "23", {}},        {"FPAddExpert", "7", "29", {}},
                                        {"FPAddExpert", "11", "52", {}},       {"FPSubExpert", "9", "35", {}},
                                        {"FPAddSubExpert", "9", "35", {}},     {"FPAddExpert", "8", "23", {"-vorsk"}},
                                        {"FPAddExpert", "7", "29", {"-vorsk"}}};
  for (const Operator& op : operators)
    for (const char* mhz : {"100", "500"}) {
      std::vector<std::string> options = op.options;
      options.insert(options.end(), {"-frequency", mhz});
      SCOPED_TRACE(joined(options) + " " + op.name + " " + op.wE + " " + op.wF);
      std::map<std::string, Built> built;
      for (const Form& form : kForms) built[form.name] = build(commandOf(options, op.name, op.wE, op.wF, form));
      // Four datapaths, four texts.
      for (const Form& a : kForms)
        for (const Form& b : kForms)
          if (a.name < b.name) {
            EXPECT_NE(built[a.name].vhdl, built[b.name].vhdl) << a.name << " and " << b.name;
          }
      const Built& single = built[kSingle.name];
      for (const Form* dual : {&kDual, &kDualOnes}) {
        // Fewer stages than the single path, down to the one stage every
        // float add takes.
        const Built& d = built[dual->name];
        if (single.depth > 1)
          EXPECT_LT(d.depth, single.depth) << dual->name;
        else
          EXPECT_EQ(d.depth, 1) << dual->name;
      }
      // The design-kit flow prints the depth only.
      if (!op.options.empty()) continue;
      EXPECT_GT(built[kDual.name].luts, single.luts);
      EXPECT_LT(built[kDualOnes.name].luts, built[kDual.name].luts);
      // The estimate counts one significand adder for both complements of
      // the single path.
      EXPECT_EQ(built[kSingleOnes.name].luts, single.luts);
      EXPECT_EQ(built[kSingleOnes.name].depth, single.depth);
      for (const Form& form : kForms) {
        EXPECT_EQ(built[form.name].dsps, 0) << form.name;
        EXPECT_EQ(built[form.name].ramBits, 0) << form.name;
      }
    }
}

// The rows of a table of the tool's page between its markers: the format,
// the frequency ("default (50)" or MHz) and the text of each form's cell.
struct PageRow {
  std::string wE, wF, mhz;
  std::vector<std::string> cells;
};
std::vector<PageRow> pageTable(const std::string& marker) {
  const std::string page = readWholeFile(ostrel_test::sourceDir() + "/src/cmd_tools/README.md");
  const std::size_t begin = page.find("<!-- " + marker + ": begin -->");
  const std::size_t end = page.find("<!-- " + marker + ": end -->");
  EXPECT_NE(begin, std::string::npos) << marker;
  EXPECT_NE(end, std::string::npos) << marker;
  if (begin == std::string::npos || end == std::string::npos) return {};
  std::istringstream table(page.substr(begin, end - begin));
  const std::regex row(R"(\| \((\d+),(\d+)\) \| (\d+|default \(50\)) \|(.*)\|)");
  std::vector<PageRow> rows;
  for (std::string line; std::getline(table, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    PageRow r{m[1], m[2], m[3], {}};
    std::istringstream split(m[4].str());
    for (std::string text; std::getline(split, text, '|');) r.cells.push_back(text);
    rows.push_back(std::move(r));
  }
  return rows;
}

// The tables of the tool's page: the resources and the depth of each form
// (the depth alone in the design-kit flow), row by row, as the program
// prints them, at the formats and frequencies the page promises.
TEST_F(ArithforgeExpertAdders, TheToolPageGivesTheFigures) {
  for (bool kit : {false, true}) {
    const std::vector<PageRow> rows = pageTable(kit ? "expert adders, design-kit flow" : "expert adders");
    const std::regex cell(kit ? R"( (\d+) )" : R"( (\d+) / (\d+) / (\d+), (\d+) )");
    std::set<std::string> seen;
    for (const PageRow& row : rows) {
      SCOPED_TRACE((kit ? "design-kit flow " : "") + row.wE + "," + row.wF + " at " + row.mhz);
      std::vector<std::string> options;
      if (kit) options.push_back("-vorsk");
      if (row.mhz.rfind("default", 0) != 0) options.insert(options.end(), {"-frequency", row.mhz});
      ASSERT_EQ(row.cells.size(), kForms.size());
      for (std::size_t k = 0; k < kForms.size(); ++k) {
        std::smatch c;
        ASSERT_TRUE(std::regex_match(row.cells[k], c, cell)) << row.cells[k];
        const Built b = build(commandOf(options, "FPAddExpert", row.wE, row.wF, kForms[k]));
        if (kit) {
          EXPECT_EQ(std::stoi(c[1]), b.depth) << kForms[k].name;
          continue;
        }
        EXPECT_EQ(std::stoi(c[1]), b.luts) << kForms[k].name;
        EXPECT_EQ(std::stoi(c[2]), b.dsps) << kForms[k].name;
        EXPECT_EQ(std::stoi(c[3]), b.ramBits) << kForms[k].name;
        EXPECT_EQ(std::stoi(c[4]), b.depth) << kForms[k].name;
      }
      seen.insert(row.wE + "," + row.wF + "@" + row.mhz);
    }
    for (const char* format : {"8,23", "11,52", "7,29"})
      for (const char* mhz : {"default (50)", "100", "500"}) {
        if (kit && mhz[0] == 'd') continue;
        EXPECT_EQ(seen.count(std::string(format) + "@" + mhz), 1u) << format << " at " << mhz;
      }
  }
}

// ---------------------------------------------------------------- GHDL

std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

struct BenchRow {
  std::string name;
  std::vector<std::string> command;
};
void PrintTo(const BenchRow& r, std::ostream* os) { *os << r.name; }

// Every pair of (4,3) operands (ties away, ties to even on the single path,
// both rounding options, with subnormals, both flows); random, special-value
// and hand vectors at the formats of the figures and others, pipelined at
// 100 and 500 MHz, cancelling sums and results next to zero and to
// infinity at two of them. Each row is a test of its own, so that they run
// in parallel.
std::vector<BenchRow> benchRows() {
  const std::vector<std::string> exhaustive = {"-testbench", "1", "-exhaustiveTests"};
  const std::vector<std::string> vectors = {"-testbench", "1000", "-randomTests", "-specialCaseTests", "-handTesting"};
  // The adders' groups of cancelling sums (the close path's) and of results
  // next to zero or to infinity: about 100 and 60 to 120 vectors for each
  // of the count's.
  const std::vector<std::string> cancelling = {"-testbench", "100", "-randomTests", "-specialCaseTests",
                                               "-cancellationTests"};
  // The add/subtract unit takes no cancelling, near-zero or near-infinity
  // groups, the design-kit flow no special values either.
  const std::vector<std::string> plain = {"-testbench", "1000", "-randomTests", "-specialCaseTests"};
  const std::vector<std::string> kit = {"-vorsk", "-testbench", "1000", "-randomTests"};
  const std::vector<std::string> fast = {"-frequency", "500", "-correctRounding"};
  std::vector<BenchRow> rows{
      {"DualPathExhaustive", commandOf(exhaustive, "FPAddExpert", "4", "3", kDual)},
      {"OnesComplementTiesToEvenExhaustive",
       commandOf(with(exhaustive, {"-correctRounding"}), "FPSubExpert", "4", "3", {{"1", "0", "1"}, "ties to even"})},
      {"DualPathOnesComplementExhaustive",
       commandOf(with(exhaustive, {"-correctRounding"}), "FPAddExpert", "4", "3", kDualOnes)},
      {"DualPathWithSubnormalsExhaustive",
       commandOf(with(exhaustive, {"-subnormals", "1", "-correctRounding"}), "FPSubExpert", "4", "3", kDual)},
      {"DesignKitFlowDualPathExhaustive", commandOf(with({"-vorsk"}, exhaustive), "FPAddExpert", "4", "3", kDualOnes)},
      {"DualPathAt7And29",
       commandOf(with(with(cancelling, {"-nearZeroTests"}), fast), "FPAddExpert", "7", "29", kDual)},
      {"OnesComplementAt7And29", commandOf(vectors, "FPAddExpert", "7", "29", kSingleOnes)},
      {"DualPathOnesComplementAt11And52",
       commandOf(with(with(cancelling, {"-nearInfinityTests"}), fast), "FPAddExpert", "11", "52", kDualOnes)},
      {"DualPathAt11And52", commandOf(with(vectors, {"-frequency", "100"}), "FPAddExpert", "11", "52", kDual)},
  };
  for (const Form& form : {kDual, kSingleOnes, kDualOnes}) {
    const std::string tag = "Architecture" + form.arguments[1] + "Degrade" + form.arguments[2];
    rows.push_back({"SubtractorAt9And35" + tag, commandOf(with(vectors, fast), "FPSubExpert", "9", "35", form)});
    rows.push_back({"AddSubtractAt9And35" + tag, commandOf(with(plain, fast), "FPAddSubExpert", "9", "35", form)});
    rows.push_back({"WithSubnormalsAt8And23" + tag, commandOf(with(vectors, {"-subnormals", "1", "-correctRounding"}),
                                                              "FPAddExpert", "8", "23", form)});
    rows.push_back({"DesignKitFlowAt8And23" + tag, commandOf(with(kit, fast), "FPAddExpert", "8", "23", form)});
  }
  return rows;
}

class ExpertAdderBench : public ArithforgeExpertAdders, public ::testing::WithParamInterface<BenchRow> {};

TEST_P(ExpertAdderBench, PassesInGhdl) { simulate(GetParam().command); }

INSTANTIATE_TEST_SUITE_P(Forms, ExpertAdderBench, ::testing::ValuesIn(benchRows()),
                         [](const ::testing::TestParamInfo<BenchRow>& info) { return info.param.name; });

// ---------------------------------------------------------------- MPFR

// Pairs of operands that lean on each path: exponents far apart, one apart
// and equal, of either sign (cancelling sums), and values next to each
// other's negation; finite, below a quarter of the largest number, so that
// no sum overflows, and without subnormal numbers of exponent fields above
// wF, so that no difference lies below the smallest normal number (the
// harness measures an overflow to infinity as a step from the largest
// number and a flushed result as the distance from zero; the benches hold
// both).
accuracy_table::InputMaker adderPairs(std::size_t count, unsigned seed, bool subnormals) {
  return [count, seed, subnormals](const std::vector<mqx::Format>& formats) {
    std::mt19937_64 random(seed);
    const mqx::Format& f = formats.at(0);
    const mpz_class signBit = mpz_class(1) << (f.wE + f.wF);
    const mpz_class fractionMask = (mpz_class(1) << f.wF) - 1;
    const long lowest = subnormals ? 0 : f.wF + 1, highest = (1L << f.wE) - 4;
    auto exponent = [&] {
      return lowest + static_cast<long>(random() % static_cast<unsigned long>(highest - lowest + 1));
    };
    auto bits = [&](int n) -> mpz_class {
      mpz_class v = 0;
      for (int k = 0; k < n; k += 32) v = (v << 32) | static_cast<unsigned long>(random() & 0xffffffffu);
      return v & ((mpz_class(1) << n) - 1);
    };
    // A number of the sign, exponent field and fraction.
    auto number = [&](bool negative, long exponent, const mpz_class& fraction) -> mpz_class {
      return (negative ? signBit : mpz_class(0)) | (mpz_class(exponent) << f.wF) | (fraction & fractionMask);
    };
    accuracy_table::Vectors vectors;
    for (std::size_t i = 0; i < count; ++i) {
      const long ea = exponent();
      const mpz_class a = number(random() % 2 == 1, ea, bits(f.wF));
      long eb = exponent();
      mpz_class fb = bits(f.wF);
      switch (i % 4) {
      case 0: break; // any pair
      case 1:        // exponents equal or one apart
        eb = std::clamp(ea + static_cast<long>(random() % 3) - 1, lowest, highest);
        break;
      case 2: // next to -a, a few steps away
        eb = ea;
        fb = (a & fractionMask) + static_cast<long>(random() % 9) - 4;
        if (fb < 0 || fb > fractionMask) fb = a & fractionMask;
        break;
      case 3: { // a's exponent and the top half of its fraction
        const mpz_class low = (mpz_class(1) << (f.wF / 2)) - 1;
        eb = ea;
        fb = (a & fractionMask & ~low) | (fb & low);
        break;
      }
      }
      accuracy_table::Vector v{a, number(random() % 2 == 1, eb, fb)};
      for (std::size_t k = 2; k < formats.size(); ++k) v.emplace_back(static_cast<unsigned long>(random() % 2));
      vectors.push_back(v);
    }
    return vectors;
  };
}

struct AccuracyRow {
  accuracy_table::Row row;
  // The formats of the inputs, for the vectors simulated in GHDL.
  std::vector<mqx::Format> inputs;
};
void PrintTo(const AccuracyRow& r, std::ostream* os) { *os << r.row.name; }

// a + b, a - b, or the add/subtract unit's a + b (select 1) or a - b.
int sum(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) { return mpfr_add(out, in[0], in[1], MPFR_RNDN); }
int difference(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  return mpfr_sub(out, in[0], in[1], MPFR_RNDN);
}
int selected(mpfr_ptr out, const std::vector<mpfr_ptr>& in, std::size_t) {
  return mpfr_zero_p(in[2]) ? mpfr_sub(out, in[0], in[1], MPFR_RNDN) : mpfr_add(out, in[0], in[1], MPFR_RNDN);
}

// Every form of the adder, with and without subnormal numbers; the
// subtractor, the add/subtract unit and the faithful run in one form each.
std::vector<AccuracyRow> accuracyRows() {
  std::vector<AccuracyRow> rows;
  unsigned seed = 9100;
  struct Op {
    std::string name;
    accuracy_table::Oracle oracle;
    Form form;
    bool correct, subnormals;
  };
  const std::vector<Op> ops{
      {"FPAddExpert", sum, kDual, true, false},        {"FPAddExpert", sum, kDual, true, true},
      {"FPAddExpert", sum, kSingleOnes, true, true},   {"FPAddExpert", sum, kDualOnes, true, false},
      {"FPAddExpert", sum, kDual, false, false},       {"FPSubExpert", difference, kDualOnes, true, true},
      {"FPAddSubExpert", selected, kDual, true, false}};
  for (const Op& op : ops)
    for (const auto& [wE, wF] : {std::pair<std::string, std::string>{"5", "10"}, {"8", "23"}, {"11", "52"}}) {
      AccuracyRow r;
      r.row.name = op.name + "_" + wE + "_" + wF + "_architecture" + op.form.arguments[1] + "_degrade" +
                   op.form.arguments[2] + (op.correct ? "_correct" : "_faithful") +
                   (op.subnormals ? "_subnormals" : "");
      if (op.correct) r.row.options.push_back("-correctRounding");
      if (op.subnormals) r.row.options.insert(r.row.options.end(), {"-subnormals", "1"});
      r.row.command = {op.name, wE, wF};
      r.row.command.insert(r.row.command.end(), op.form.arguments.begin(), op.form.arguments.end());
      r.row.inputs = adderPairs(20000, ++seed, op.subnormals);
      r.row.oracle = op.oracle;
      const mqx::Format f = mqx::Format::ieee(std::stoi(wE), std::stoi(wF));
      r.inputs = {f, f};
      if (op.name == "FPAddSubExpert") r.inputs.push_back(mqx::Format::fixed(1, 0, false));
      rows.push_back(std::move(r));
    }
  return rows;
}

class ExpertAdderAccuracy : public arithforge_flow_test::ClassicFlowTest,
                            public ::testing::WithParamInterface<AccuracyRow> {};

TEST_P(ExpertAdderAccuracy, CorrectlyRoundedAgainstMpfr) {
  const AccuracyRow& r = GetParam();
  arithforge_flow_test::ReadRun run;
  const accuracy_table::Measurement m = accuracy_table::measure(r.row, run);
  accuracy_table::expectWithinBounds(r.row, m);
  // Correctly rounded whatever the rounding option: no result beyond the
  // nearer neighbour.
  ASSERT_FALSE(m.maxError.empty()) << m.describe();
  for (double e : m.maxError) EXPECT_LE(e, 0.5) << m.describe();
  if (HasFailure()) return;
  // The datapath in GHDL gives what was measured, on the first 1,000
  // vectors (each kind of pair among them).
  accuracy_table::Measurement simulated = m;
  simulated.worst.clear();
  const accuracy_table::Vectors vectors = r.row.inputs(r.inputs);
  for (std::size_t k = 0; k < std::min<std::size_t>(1000, vectors.size()); ++k)
    simulated.worst.push_back({0.0, 0, 0, vectors[k], 0});
  accuracy_table::expectGhdlAgrees(run, simulated);
}

INSTANTIATE_TEST_SUITE_P(Forms, ExpertAdderAccuracy, ::testing::ValuesIn(accuracyRows()),
                         [](const ::testing::TestParamInfo<AccuracyRow>& info) { return info.param.row.name; });

} // namespace expert_adders_test
