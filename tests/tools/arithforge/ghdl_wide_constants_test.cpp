// Constants of the datapaths that can be wider than 63 bits, at the
// fraction widths around that (63, 64, 65) and at the widest a core takes:
//  - the range reduction's 2^(wF + 1), the upward step of a positive
//    argument's fraction of a turn: benches at (8,63), (8,64), (8,65) and
//    (8,105), the widest fraction it builds (its MPFR rows are in the
//    accuracy table);
//  - tan(pi x)'s 2^(wF + 1) + 1, which rounds pi x for small x and steps
//    its exponent: built up to wF = 52 (the sine's and cosine's tables),
//    with a bench there on arguments around the small-argument threshold
//    2^(-s-1) in both flows; wF = 63, 64, 65 and 112 are refused with the
//    tables' reason in both flows (the design-kit flow builds the
//    small-argument path before its cosine refuses).
// Under the sanitizers a constant made by shifting a machine integer past
// its width stops the generator in each of these runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ghdl_operators_support.h"

namespace {

using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::runProgram;

class ArithforgeGhdlWideConstants : public arithforge_flow_test::GhdlOperatorsTest {
protected:
  // The design-kit flow's bench of the run, in GHDL.
  void simulateKitFlow(const std::vector<std::string>& vectors, const std::vector<std::string>& op) {
    std::vector<std::string> args = {"-vorsk"};
    args.insert(args.end(), vectors.begin(), vectors.end());
    args.insert(args.end(), op.begin(), op.end());
    const ProgramRun program = runProgram(args, m_directory);
    ASSERT_EQ(program.status, 0) << program.out << program.err;
    const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
        m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
    EXPECT_TRUE(run.passed()) << run.describe();
    EXPECT_GT(run.checked, 0) << run.describe();
  }
  void clear() {
    std::filesystem::remove_all(m_directory / "topModel");
    std::filesystem::remove(m_directory / "somefile.xml");
  }
};

TEST_F(ArithforgeGhdlWideConstants, RangeReductionAtWideFractions) {
  for (const char* wF : {"63", "64", "65", "105"}) {
    SCOPED_TRACE(std::string("FPRangeReduction 8 ") + wF);
    simulate(kRandom, {"FPRangeReduction", "8", wF});
    clear();
  }
}

// |x| from 2^-60 to 2^-26 at (11,52): the threshold 2^-28 inside.
TEST_F(ArithforgeGhdlWideConstants, TangentOfPiXNextToItsSmallArguments) {
  const std::vector<std::string> vectors = {"-testbench", "300", "-randomTests", "-expRange", "-60", "-26"};
  const std::vector<std::string> op = {"FPTanPiX", "11", "52"};
  simulate(vectors, op);
  clear();
  simulateKitFlow(vectors, op);
}

TEST_F(ArithforgeGhdlWideConstants, TangentOfPiXPastItsTablesIsRefused) {
  for (const char* wE : {"11", "30"})
    for (const char* wF : {"63", "64", "65", "112"})
      for (bool kit : {false, true}) {
        SCOPED_TRACE(std::string(kit ? "-vorsk " : "") + "FPTanPiX " + wE + " " + wF);
        std::vector<std::string> args = {"-testbench", "40", "-randomTests", "FPTanPiX", wE, wF};
        if (kit) args.insert(args.begin(), "-vorsk");
        const ProgramRun r = runProgram(args, m_directory);
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        const std::string message =
            std::string("    Operator 'FPTanPiX' needs a fraction width from 5 to 52, got ") + wF + "\n";
        EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_TRUE(filesLeft().empty());
      }
}

} // namespace
