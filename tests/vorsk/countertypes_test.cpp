// Type rules of the counter, the sequence, the loadable counter and the FIFO.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"

namespace {

class CounterTypeRulesTest : public test_design::TypeDesignTest {};

const vorsk::StaticString* const kCounter = &vorsk::A_COUNTER_BLOCK;
const vorsk::StaticString* const kLdCounter = &vorsk::A_LD_COUNTER_BLOCK;
const vorsk::StaticString* const kFifo = &vorsk::A_FIFO_BLOCK;

TEST_F(CounterTypeRulesTest, CounterHoldsItsLimitLessOne) {
  const std::vector<std::string> out = {"primWireOut"};
  auto counter = [&](const std::string& limit, const std::string& enable, const std::string& expected) {
    return test_design::PrimBlockCase{"limit " + limit + ", enable " + enable,
                                      kCounter,
                                      {{"counterLimit", limit}},
                                      {{"portEnable", enable}},
                                      out,
                                      {{"wire primWireOut", expected}}};
  };
  checkPrimCases({
      counter("1", "u1.0", "u1.0"),
      counter("2", "u1.0", "u1.0"),
      counter("3", "u1.0", "u2.0"),
      counter("4", "u1.0", "u2.0"),
      counter("5", "u1.0", "u3.0"),
      counter("16", "u1.0", "u4.0"),
      counter("17", "u1.0", "u5.0"),
      counter("255", "u1.0", "u8.0"),
      counter("256", "u1.0", "u8.0"),
      counter("257", "u1.0", "u9.0"),
      // Limits below 1: the width of limit - 1 with a sign bit.
      counter("0", "u1.0", "u2.0"),
      counter("-1", "u1.0", "u3.0"),
      // A fractional limit is rounded to the nearest integer, halves away
      // from zero.
      counter("0x5p-1", "u1.0", "u2.0"),
      // The ends of the 64-bit range: limit - 1 does not overflow, and a
      // limit beyond the range keeps its width.
      counter("-9223372036854775808", "u1.0", "u65.0"),
      counter("9223372036854775807", "u1.0", "u63.0"),
      counter("9223372036854775808", "u1.0", "u63.0"),
      counter("18446744073709551617", "u1.0", "u65.0"),
      // A tuple of limits is a vector of counters of the widest width.
      counter("(10 100)", "u1.0", "v2:u7.0"),
      counter("(10 100)", "v2:u1.0", "v2:u7.0"),
      counter("(10 100)", "v3:u1.0", "-"),
      counter("(16)", "u1.0", "v1:u4.0"),
      counter("16", "v4:u1.0", "v4:u4.0"),
      // Limits that give no type.
      counter("()", "u1.0", "-"),
      counter("(10 abc)", "u1.0", "-"),
      counter("(10 (vectorRollTag 1 2))", "u1.0", "-"),
      counter("abc", "u1.0", "-"),
      counter("+inf", "u1.0", "-"),
      // The enable must be a one-bit flag.
      counter("16", "u2.0", "-"),
      counter("16", "cu1.0", "-"),
      counter("16", "", "-"),
  });
}

TEST_F(CounterTypeRulesTest, RelaxedBooleansLetAnyRealFixedPointEnablePass) {
  const std::vector<std::string> out = {"primWireOut"};
  const std::vector<std::pair<std::string, std::string>> relaxed = {{"counterLimit", "16"}, {"primRelaxBools", "true"}};
  const vorsk::StaticString* sequence = &vorsk::A_SEQUENCE_BLOCK;
  checkPrimCases({
      {"counter, strict", kCounter, {{"counterLimit", "16"}}, {{"portEnable", "u2.0"}}, out,
       {{"wire primWireOut", "-"}}},
      {"counter, relaxed", kCounter, relaxed, {{"portEnable", "u2.0"}}, out,
       {{"wire primWireOut", "u4.0"}, {"port portEnable", "u2.0"}}},
      {"counter, relaxed, a vector enable", kCounter, relaxed, {{"portEnable", "v3:s4.2"}}, out,
       {{"wire primWireOut", "v3:u4.0"}}},
      {"counter, relaxed, a float enable", kCounter, relaxed, {{"portEnable", "f23.8"}}, out,
       {{"wire primWireOut", "-"}}},
      {"sequence", sequence, {}, {{"portEnable", "u1.0"}}, out, {{"wire primWireOut", "u1.0"}}},
      {"sequence, a vector enable", sequence, {}, {{"portEnable", "v8:u1.0"}}, out, {{"wire primWireOut", "v8:u1.0"}}},
      {"sequence, strict", sequence, {}, {{"portEnable", "u4.0"}}, out, {{"wire primWireOut", "-"}}},
      {"sequence, relaxed: as wide as the enable", sequence, {{"primRelaxBools", "true"}}, {{"portEnable", "u4.0"}},
       out, {{"wire primWireOut", "u4.0"}}},
  });
}

TEST_F(CounterTypeRulesTest, LoadableCounterCountsInItsLimitsType) {
  const std::vector<std::string> out = {"primWireOut"};
  auto ldCounter = [&](const std::string& what, const std::string& enable, const std::string& initial,
                       const std::string& step, const std::string& limit, const std::string& expected) {
    return test_design::PrimBlockCase{what,
                                      kLdCounter,
                                      {},
                                      {{"ldCounterPortEnable", enable},
                                       {"ldCounterPortLoad", "u1.0"},
                                       {"ldCounterPortInitial", initial},
                                       {"ldCounterPortStep", step},
                                       {"ldCounterPortLimit", limit}},
                                      out,
                                      {{"wire primWireOut", expected}}};
  };
  checkPrimCases({
      ldCounter("scalar inputs", "u1.0", "u4.0", "u1.0", "u10.0", "u10.0"),
      ldCounter("a complex limit", "u1.0", "u4.0", "u1.0", "cu10.0", "cu10.0"),
      ldCounter("a vector enable", "v4:u1.0", "u4.0", "u1.0", "s10.2", "v4:s10.2"),
      ldCounter("a vector initial value", "u1.0", "v2:u4.0", "u1.0", "u10.0", "v2:u10.0"),
      ldCounter("a float step", "u1.0", "u4.0", "f23.8", "u10.0", "-"),
      ldCounter("a float limit", "u1.0", "u4.0", "u1.0", "f23.8", "-"),
      ldCounter("a wide enable", "u2.0", "u4.0", "u1.0", "u10.0", "-"),
      ldCounter("lengths that disagree", "v4:u1.0", "v2:u4.0", "u1.0", "u10.0", "-"),
  });
}

TEST_F(CounterTypeRulesTest, FifoStatusWiresComeFromTheDepthBeforeAnyInput) {
  const std::vector<std::string> wires = {"fifoWireData", "fifoWireValid", "fillWireLow", "fillWireHigh"};
  auto fifoTypes = [](const std::string& data, const std::string& flags) {
    return std::vector<std::pair<std::string, std::string>>{{"wire fifoWireData", data},
                                                            {"wire fifoWireValid", flags},
                                                            {"wire fillWireLow", flags},
                                                            {"wire fillWireHigh", flags}};
  };
  auto inputs = [](const std::string& data, const std::string& writeEnable) {
    return std::vector<std::pair<std::string, std::string>>{{"fifoPortWriteEn", writeEnable},
                                                            {"fifoPortReadAck", writeEnable.empty() ? "" : "u1.0"},
                                                            {"fifoPortFlush", writeEnable.empty() ? "" : "u1.0"},
                                                            {"fifoPortData", data}};
  };
  checkPrimCases({
      {"no depth, no inputs", kFifo, {}, inputs("", ""), wires, fifoTypes("-", "u1.0")},
      {"a scalar depth, no inputs", kFifo, {{"fifoDepth", "64"}}, inputs("", ""), wires, fifoTypes("-", "u1.0")},
      {"a vector of depths, no inputs", kFifo, {{"fifoDepth", "(vectorRollTag 16 32)"}}, inputs("", ""), wires,
       fifoTypes("-", "v2:u1.0")},
      {"a complex depth gives real flags", kFifo, {{"fifoDepth", "(complexRollTag 16 32)"}}, inputs("", ""), wires,
       fifoTypes("-", "u1.0")},
      {"data", kFifo, {{"fifoDepth", "64"}}, inputs("s1.15", "u1.0"), wires, fifoTypes("s1.15", "u1.0")},
      {"scalar data, a vector of depths", kFifo, {{"fifoDepth", "(vectorRollTag 16 32)"}}, inputs("s1.15", "u1.0"),
       wires, fifoTypes("v2:s1.15", "v2:u1.0")},
      {"scalar data, a vector write enable", kFifo, {{"fifoDepth", "64"}}, inputs("cs1.15", "v4:u1.0"), wires,
       fifoTypes("v4:cs1.15", "u1.0")},
      {"a wide write enable is not merged", kFifo, {{"fifoDepth", "64"}}, inputs("s1.15", "v4:u2.0"), wires,
       fifoTypes("s1.15", "u1.0")},
      {"a wide write enable, relaxed", kFifo, {{"fifoDepth", "64"}, {"primRelaxBools", "true"}},
       inputs("s1.15", "v4:u2.0"), wires, fifoTypes("v4:s1.15", "u1.0")},
      {"depth and enable lengths that disagree", kFifo, {{"fifoDepth", "(vectorRollTag 16 32)"}},
       inputs("s1.15", "v4:u1.0"), wires, fifoTypes("-", "v2:u1.0")},
  });
}

} // namespace
