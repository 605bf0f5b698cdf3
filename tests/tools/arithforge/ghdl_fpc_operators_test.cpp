// The operators with FPC ports through the program and GHDL: the casts
// between IEEE and FPC and the FPC ALU, each for IEEE (8,23) and (5,10),
// generated with random and special vectors (the ALU's select taking both
// values among them) and simulated; each bench passes with a non-zero
// count of checked cycles. Each run is a test of its own, so that they run
// in parallel; a missing ghdl fails them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ghdl_operators_support.h"

namespace {

class ArithforgeGhdlFPCOperators : public arithforge_flow_test::GhdlOperatorsTest {
protected:
  // The casts and the ALU round to nearest: one expected value per line.
  const std::vector<std::string> kCorrect = {"-correctRounding", "-testbench", "300", "-randomTests",
                                             "-specialCaseTests"};
  // Faithful by default: the results rounded down and up.
  const std::vector<std::string> kFaithful = {"-testbench", "300", "-randomTests", "-specialCaseTests"};
};

TEST_F(ArithforgeGhdlFPCOperators, ToFPCSingle) { simulate(kCorrect, {"FPToFPCIEEE", "8", "23"}); }
TEST_F(ArithforgeGhdlFPCOperators, ToFPCHalf) { simulate(kCorrect, {"FPToFPCIEEE", "5", "10"}); }
TEST_F(ArithforgeGhdlFPCOperators, ToIEEESingle) { simulate(kCorrect, {"FPCIEEEToFP", "10", "23"}); }
TEST_F(ArithforgeGhdlFPCOperators, ToIEEEHalf) { simulate(kCorrect, {"FPCIEEEToFP", "7", "10"}); }
// The ALU's arguments, like those of the cast to IEEE, are the widths of
// its FPC ports: (10,23) stands for single precision, (8,23) for an IEEE
// exponent of 6 bits.
TEST_F(ArithforgeGhdlFPCOperators, ALUSingle) { simulate(kFaithful, {"FPCIEEEALU", "10", "23"}); }
TEST_F(ArithforgeGhdlFPCOperators, ALUHalf) { simulate(kCorrect, {"FPCIEEEALU", "7", "10"}); }
TEST_F(ArithforgeGhdlFPCOperators, ALUNarrowExponent) { simulate(kCorrect, {"FPCIEEEALU", "8", "23"}); }
// The widest fractions whose test vectors the narrowest FPC exponents
// hold (a fraction bit more is refused on the command line).
TEST_F(ArithforgeGhdlFPCOperators, WidestFractionsOfTheNarrowestExponents) {
  for (const std::vector<std::string>& op : {std::vector<std::string>{"FPToFPCIEEE", "2", "10"},
                                             std::vector<std::string>{"FPCIEEEToFP", "4", "10"},
                                             std::vector<std::string>{"FPCIEEEALU", "5", "24"}}) {
    SCOPED_TRACE(op.front());
    simulate(kCorrect, op);
    std::filesystem::remove_all(m_directory / "topModel");
  }
}

} // namespace
