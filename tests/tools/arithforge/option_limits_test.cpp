// Every range the command line checks today, exactly at each end, where the
// value is taken, and one past it, where the run stops with the option's
// message: the clock frequency, the pipelining type, the latency
// constraint, the rounding mode, the test-bench count, the pi-region counts
// and the 32-bit range of a number, and operators' parameter ranges.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic_flow_test_support.h"

namespace {

using arithforge_flow_test::afterStart;
using arithforge_flow_test::readLine;
using arithforge_flow_test::ReadRun;

class ArithforgeOptionLimits : public arithforge_flow_test::ClassicFlowTest {};

struct Limit {
  std::vector<std::string> args;
  std::string refusal;  // empty: taken; else the message the run stops with (at the end of what it printed)
};

TEST_F(ArithforgeOptionLimits, EachRangeAtItsEndsAndOnePast) {
  const std::string frequency = "    Option '-frequency' needs a clock frequency in MHz from 1 to 2000, got ";
  const std::string latency = "    Option '-constrainLatency' needs a latency in cycles from 0 to 4096, got ";
  const std::string bench = "    Option '-testbench' needs a count of test cases from 0 to 2147483647, got ";
  const std::string pipelining = "    Option '-pipelining' needs a type from 0 to 4, got ";
  const std::string piCount = "    Option '-piTesting' needs a count n of multiples of pi/2 from 1 to 2147483647, got ";
  const std::string piWidth =
      "    Option '-piTesting' needs a width w of the region around each from 1 to 2147483647, got ";
  const std::vector<Limit> limits = {
      {{"-frequency", "1"}, ""},
      {{"-frequency", "2000"}, ""},
      {{"-frequency", "0"}, frequency + "0\n"},
      {{"-frequency", "2001"}, frequency + "2001\n"},
      {{"-pipelining", "0"}, ""},
      {{"-pipelining", "4"}, ""},
      {{"-pipelining", "-1"}, pipelining + "-1\n"},
      {{"-pipelining", "5"}, pipelining + "5\n"},
      {{"-constrainLatency", "0"}, ""},
      {{"-constrainLatency", "4096"}, ""},
      {{"-constrainLatency", "4097"}, latency + "4097\n"},
      {{"-constrainLatency", "-1"}, latency + "-1\n"},
      {{"-roundType", "0"}, ""},
      {{"-roundType", "3"}, ""},
      {{"-roundType", "4"}, "Rounding mode is an option in the range 0-3"},
      {{"-testbench", "0"}, ""},
      {{"-testbench", "2147483647"}, ""},
      {{"-testbench", "-1"}, bench + "-1\n"},
      {{"-testbench", "2147483648"}, bench + "2147483648\n"},
      {{"-piTesting", "1", "1"}, ""},
      {{"-piTesting", "2147483647", "1"}, ""},
      {{"-piTesting", "1", "2147483647"}, ""},
      {{"-piTesting", "2147483647", "2"},
       "    Option '-piTesting' needs n * w of at most 2147483647 vectors, got 2147483647 * 2\n"},
      {{"-piTesting", "0", "1"}, piCount + "0\n"},
      {{"-piTesting", "1", "0"}, piWidth + "0\n"},
      // A negative latency of any size is refused, as typed beyond 32 bits.
      {{"-constrainLatency", "-2147483648"}, latency + "-2147483648\n"},
      {{"-constrainLatency", "-2147483649"}, latency + "-2147483649\n"},
      // An operator's parameter ranges: a shifter's width and largest shift
      // (what a 5-bit shift input carries for 16 bits), a dot product's
      // length.
      {{"RightShiftNoSticky", "16", "31", "0"}, ""},
      {{"RightShiftNoSticky", "16", "0", "0"}, ""},
      {{"RightShiftNoSticky", "16", "32", "0"},
       "    Operator 'RightShiftNoSticky' needs a largest shift maxShift from 0 to 31, got 32\n"},
      {{"RightShiftNoSticky", "128", "0", "0"}, ""},
      {{"RightShiftNoSticky", "129", "0", "0"},
       "    Operator 'RightShiftNoSticky' needs a width wIn from 1 to 128, got 129\n"},
      {{"RightShiftNoSticky", "0", "0", "0"},
       "    Operator 'RightShiftNoSticky' needs a width wIn from 1 to 128, got 0\n"},
      {{"FPDotProductIEEE", "8", "23", "1"}, ""},
      {{"FPDotProductIEEE", "8", "23", "64"}, ""},
      {{"FPDotProductIEEE", "8", "23", "65"},
       "    Operator 'FPDotProductIEEE' needs a vector length n from 1 to 64, got 65\n"},
      {{"FPDotProductIEEE", "8", "23", "0"},
       "    Operator 'FPDotProductIEEE' needs a vector length n from 1 to 64, got 0\n"},
  };
  for (const Limit& limit : limits) {
    std::string line;
    for (const std::string& a : limit.args) line += a + " ";
    SCOPED_TRACE(line);
    const ReadRun r = readLine(limit.args);
    if (limit.refusal.empty()) {
      EXPECT_FALSE(r.stop.has_value()) << afterStart(r.printed);
    } else {
      ASSERT_TRUE(r.stop.has_value()) << afterStart(r.printed);
      EXPECT_EQ(*r.stop, -1);
      // The refusal alone (the usage first for a pipelining type).
      const std::string& printed = r.printed;
      ASSERT_GE(printed.size(), limit.refusal.size()) << printed;
      EXPECT_EQ(printed.substr(printed.size() - limit.refusal.size()), limit.refusal) << printed;
      if (limit.args.front() != "-pipelining") {
        EXPECT_EQ(printed, limit.refusal);
      }
    }
  }
}

} // namespace
