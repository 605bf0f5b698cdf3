// -qnan in both flows: the operators that return a NaN, at a few formats,
// write the quiet NaN (sign 0, exponent all ones, fraction 2^(wF - 1)) that
// their response files expect, and their benches pass in GHDL. Every NaN of
// a row's stimulus and response files is that quiet NaN, and each row holds
// NaN results. The classic rows take random and special-case vectors (the
// folded unit, the accumulator and a core with an enable input random ones
// through their cycle modes), the design-kit rows random ones.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "classic_flow_test_support.h"
#include "cmd_tools/quiet_nan_outputs.h"
#include "mqx_common/testing/ghdl.h"

namespace {

using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::runProgram;

struct QuietNaNRow {
  std::string name;
  // The options before the operator, -qnan aside, and the operator.
  std::vector<std::string> options;
  std::vector<std::string> op;
  // The IEEE format of the NaNs: fields of its width are read as its
  // patterns.
  int wE, wF;
  // An FPC number output of format (wE, wF), which keeps its bits: its
  // responses hold no NaN pattern to check (a NaN result is don't-cares);
  // with allOnes some hold regular numbers whose exponent field is all
  // ones.
  bool fpc = false;
  bool allOnes = false;
};

void PrintTo(const QuietNaNRow& row, std::ostream* os) { *os << row.name; }

const std::vector<std::string> kClassic = {"-testbench", "100", "-randomTests", "-specialCaseTests"};
const std::vector<std::string> kClassicRandom = {"-testbench", "200", "-randomTests"};
const std::vector<std::string> kKit = {"-vorsk", "-testbench", "400", "-randomTests"};

std::vector<QuietNaNRow> quietNaNRows() {
  std::vector<QuietNaNRow> rows = {
      {"FPAdd_8_23", kClassic, {"FPAdd", "8", "23"}, 8, 23},
      {"FPMul_7_29", kClassic, {"FPMul", "7", "29"}, 7, 29},
      {"FPDiv_9_35", kClassic, {"FPDiv", "9", "35", "0"}, 9, 35},
      {"FPLn_7_21", kClassic, {"FPLn", "7", "21"}, 7, 21},
      {"FPSqrt_8_23", kClassic, {"FPSqrt", "8", "23"}, 8, 23},
      {"FPExp_7_19", kClassic, {"FPExp", "7", "19"}, 7, 19},
      {"FPSinX_5_10", kClassic, {"FPSinX", "5", "10"}, 5, 10},
      {"FPPow_11_52", kClassic, {"FPPow", "11", "52"}, 11, 52},
      {"FPHypot_5_10", kClassic, {"FPHypot", "5", "10"}, 5, 10},
      {"FPInverse_11_52", kClassic, {"FPInverse", "11", "52"}, 11, 52},
      {"FPArctan2_5_10", kClassic, {"FPArctan2", "5", "10"}, 5, 10},
      {"FPFusedAddSub_8_23", kClassic, {"FPFusedAddSub", "8", "23"}, 8, 23},
      {"FPMinMaxFused_5_10", kClassic, {"FPMinMaxFused", "5", "10"}, 5, 10},
      {"FPMultAdd_5_10", kClassic, {"FPMultAdd", "5", "10"}, 5, 10},
      {"FPDivSqrt_8_23", kClassic, {"FPDivSqrt", "8", "23"}, 8, 23},
      // An FPC number in, an IEEE number out.
      {"FPCIEEEToFP_10_23", kClassic, {"FPCIEEEToFP", "10", "23"}, 8, 23},
      {"FPLdExp_8_23", kClassicRandom, {"FPLdExp", "8", "23", "10"}, 8, 23},
      // The cycle modes: the start-and-wait tests of the folded unit, the
      // running sum of the multiply-accumulator, an enable input.
      {"FPFoldedALUNR_8_23", kClassicRandom, {"FPFoldedALUNR", "8", "23"}, 8, 23},
      {"FPMultAcc_8_23", kClassicRandom, {"FPMultAcc", "8", "23"}, 8, 23},
      {"FPAdd_5_10_enable", {"-enable", "-testbench", "200", "-randomTests"}, {"FPAdd", "5", "10"}, 5, 10},
      {"Kit_FPAdd_8_23", kKit, {"FPAdd", "8", "23"}, 8, 23},
      {"Kit_FPMul_5_10", kKit, {"FPMul", "5", "10"}, 5, 10},
      {"Kit_FPDiv_9_35", kKit, {"FPDiv", "9", "35", "0"}, 9, 35},
      {"Kit_FPLn_7_21", kKit, {"FPLn", "7", "21"}, 7, 21},
      {"Kit_FPSqrt_8_23", kKit, {"FPSqrt", "8", "23"}, 8, 23},
      {"Kit_FPExp_7_19", kKit, {"FPExp", "7", "19"}, 7, 19},
      {"Kit_FPHypot_5_10", kKit, {"FPHypot", "5", "10"}, 5, 10},
      {"Kit_FPPow_8_23", kKit, {"FPPow", "8", "23"}, 8, 23},
      {"Kit_FPFusedAddSub_8_23", kKit, {"FPFusedAddSub", "8", "23"}, 8, 23},
  };
  std::vector<std::string> sinPi = kKit;
  sinPi.insert(sinPi.end(), {"-error", "3"});
  rows.push_back({"Kit_FPSinPiX_8_23", sinPi, {"FPSinPiX", "8", "23"}, 8, 23});
  // FPC numbers in and out; at (5,4) a sum's biased exponent -1 (a field of
  // all ones) is one of 14 drawn.
  rows.push_back({"FPCIEEEALU_10_23", kClassic, {"FPCIEEEALU", "10", "23"}, 10, 23, true, false});
  rows.push_back({"FPCIEEEALU_5_4", kClassic, {"FPCIEEEALU", "5", "4"}, 5, 4, true, true});
  return rows;
}

class QuietNaNBench : public arithforge_flow_test::ClassicFlowTest,
                      public ::testing::WithParamInterface<QuietNaNRow> {
protected:
  // The NaN fields of the value fields of a file's data lines, and whether
  // each is the quiet NaN.
  struct NaNs {
    int quiet = 0;
    std::vector<std::string> others;
    // Regular FPC numbers whose fields read as an IEEE NaN.
    int fpcAllOnes = 0;
  };
  NaNs nansOf(const std::string& path, int wE, int wF, bool fpc) const {
    NaNs found;
    const std::size_t width = static_cast<std::size_t>(1 + wE + wF);
    const mpz_class ones = (mpz_class(1) << wE) - 1;
    const mpz_class quiet = (ones << wF) | (mpz_class(1) << (wF - 1));
    for (const std::vector<std::string>& fields : arithforge_test::fileFields((m_directory / path).string())) {
      if (fields.size() < 3 || fields[0] != "1") continue;
      for (std::size_t k = 2; k < fields.size(); ++k) {
        if (fields[k].size() != width || fields[k].find('-') != std::string::npos) continue;
        const mpz_class r(fields[k], 2);
        const bool nan = ((r >> wF) & ones) == ones && (r & ((mpz_class(1) << wF) - 1)) != 0;
        if (!nan) continue;
        if (fpc)
          ++found.fpcAllOnes;
        else if (r == quiet)
          ++found.quiet;
        else
          found.others.push_back(fields[k]);
      }
    }
    return found;
  }
};

TEST_P(QuietNaNBench, WritesTheQuietNaNItsResponsesExpect) {
  ARITHFORGE_REQUIRE_GHDL("the -qnan benches");
  const QuietNaNRow& row = GetParam();
  std::vector<std::string> args = row.options;
  args.push_back("-qnan");
  args.insert(args.end(), row.op.begin(), row.op.end());
  const ProgramRun program = runProgram(args, m_directory);
  ASSERT_EQ(program.status, 0) << program.out << program.err;
  for (const char* file : {"topModel/topModel_xIn.stm", "topModel/topModel_xOut.stm"}) {
    const NaNs nans = nansOf(file, row.wE, row.wF, row.fpc);
    EXPECT_TRUE(nans.others.empty()) << file << ": a NaN other than the quiet one: " << nans.others.front();
    if (std::string(file).find("xOut") != std::string::npos) {
      if (row.allOnes) {
        EXPECT_GT(nans.fpcAllOnes, 0) << "no FPC result with an exponent field of all ones";
      } else if (!row.fpc) {
        EXPECT_GT(nans.quiet, 0) << "no NaN result";
      }
    }
  }
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
      m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, 0) << run.describe();
}

// Which outputs leave the unit through the quiet-NaN step: with -qnan, the
// IEEE outputs that are no FPC number; never an FPC number or its code, an
// FPLib or a fixed-point output, nor a position past the outputs.
TEST(QuietNaNOutputs, WhichOutputsTakeTheStep) {
  arithforge_test::Ports ports;
  const PortSpecList alu = {ports.ieee("q", 10, 23), ports.fixed("qExc", 3, 0, false)};
  const PortSpecList mixed = {ports.ieee("r", 8, 23), ports.ieee("q", 10, 23), ports.fixed("qExc", 3, 0, false),
                              ports.fplib("s", 8, 23), ports.fixed("t", 8, 0, true)};
  struct Case {
    const char* name;
    bool qnan;
    std::vector<FPCPortPair> fpc;
    const PortSpecList* outputs;
    std::vector<bool> steps;  // one per output, then one past them
  };
  const std::vector<Case> cases = {
      {"the ALU's FPC number and code", true, {{0, 1}}, &alu, {false, false, false}},
      {"an IEEE output before an FPC pair", true, {{1, 2}}, &mixed, {true, false, false, false, false, false}},
      {"the same outputs without FPC pairs", true, {}, &mixed, {true, true, false, false, false, false}},
      {"without -qnan", false, {{1, 2}}, &mixed, {false, false, false, false, false, false}},
      {"without -qnan or FPC pairs", false, {}, &mixed, {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    TestingOptions t;
    t.qnan = c.qnan;
    t.fpcOutputs = c.fpc;
    ASSERT_EQ(c.steps.size(), c.outputs->size() + 1) << c.name;
    for (std::size_t k = 0; k < c.steps.size(); ++k)
      EXPECT_EQ(quietsNaNsOf(*c.outputs, k, t), c.steps[k]) << c.name << ", output " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Operators, QuietNaNBench, ::testing::ValuesIn(quietNaNRows()),
                         [](const ::testing::TestParamInfo<QuietNaNRow>& info) { return info.param.name; });

} // namespace
