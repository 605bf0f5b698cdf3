// Limits of the program at the value where they bite: the last value
// accepted and the first refused, in each flow that reads the value.
//  - The powers build formats with wE + wF at most 64 (z = y ln x needs
//    wF + wE + 2 fraction bits, the logarithm's widest tables hold 63):
//    from wE = 13 on, where the limit lies below the tables' own limit
//    wF <= 52, the format (wE, 64 - wE) is built and (wE, 65 - wE) refused
//    with that reason.
//  - The design-kit flow's -error takes bounds up to 2^30 units.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic_flow_test_support.h"
#include "cmd_tools/command_text.h"

namespace {

using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::runProgram;

class ArithforgeLimits : public arithforge_flow_test::ClassicFlowTest {
protected:
  // The program on the arguments in-process, in the design-kit flow when
  // kit is set: its status (255 for -1) and what it printed.
  ProgramRun run(bool kit, std::vector<std::string> args) {
    args.insert(args.begin(), kit ? "-vorsk" : "-noFileGenerate");
    ProgramRun r;
    r.status = arithforge_flow_test::mainInProcess(args, r.out) & 0xff;
    return r;
  }
};

TEST_F(ArithforgeLimits, PowersAtTheFirstFormatPastWEPlusWF64) {
  struct Power {
    const char* name;
    std::vector<std::string> extra;
    bool kit;  // also built by the design-kit flow
  };
  const std::vector<Power> powers = {
      {"FPPow", {}, true}, {"FPPowr", {}, true}, {"FPPown", {"8"}, false}};
  for (const Power& p : powers)
    for (bool kit : {false, true}) {
      if (kit && !p.kit) continue;
      for (int wE = 13; wE <= 30; ++wE) {
        auto args = [&](int wF) {
          std::vector<std::string> a = {p.name, std::to_string(wE), std::to_string(wF)};
          a.insert(a.end(), p.extra.begin(), p.extra.end());
          return a;
        };
        const int lastWF = 64 - wE;
        SCOPED_TRACE(std::string(p.name) + (kit ? " (design-kit flow)" : "") + " at wE = " + std::to_string(wE));
        const ProgramRun built = run(kit, args(lastWF));
        EXPECT_EQ(built.status, 0) << built.out << built.err;
        EXPECT_EQ(built.out.find("Error"), std::string::npos) << built.out;
        if (!kit) {
          EXPECT_NE(built.out.find("The pipeline depth of the block is"), std::string::npos) << built.out;
        }
        const ProgramRun refused = run(kit, args(lastWF + 1));
        EXPECT_EQ(refused.status, 255) << refused.out << refused.err;
        const std::string reason = "    Operator '" + std::string(p.name) +
                                   "' cannot be built for the format (wE=" + std::to_string(wE) +
                                   ", wF=" + std::to_string(lastWF + 1) + "): z = y ln x needs " +
                                   std::to_string(lastWF + 1 + wE + 2) +
                                   " fraction bits, beyond the 63 of the logarithm's widest coefficient tables "
                                   "(wE + wF at most 64)\n";
        EXPECT_NE(refused.out.find(reason), std::string::npos) << refused.out;
      }
    }
}

// The bound itself and the first values past it: -error 2^30 builds the
// bench, 2^30 + 1/2 and 2^30 + 1 are refused with the range.
TEST_F(ArithforgeLimits, KitFlowErrorBoundAtItsLargestValue) {
  const std::string largest = std::to_string(kMaxErrorBound);
  struct Row {
    std::string bound;
    bool accepted;
  };
  const std::vector<Row> rows = {{"0.5", true},         {"1", true},
                                 {largest, true},       {largest + ".0", true},
                                 {largest + ".5", false}, {std::to_string(kMaxErrorBound + 1), false}};
  for (const Row& row : rows) {
    SCOPED_TRACE("-error " + row.bound);
    const ProgramRun r = run(true, {"-testbench", "4", "-randomTests", "-error", row.bound, "FPAdd", "5", "10"});
    if (row.accepted) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("Should have generated 4 tests"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.status, 255) << r.out << r.err;
      EXPECT_NE(r.out.find("    Option '-error' needs a bound of 0.5 (correct rounding) or from 1 to " + largest +
                           " units in the last place, got " + row.bound + "\n"),
                std::string::npos)
          << r.out;
    }
  }
}

} // namespace
