// Type rules of the loop and for-loop blocks.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"

namespace {

using LoopExpectations = std::vector<std::pair<std::string, std::string>>;

class LoopTypeRulesTest : public test_design::TypeDesignTest {};

const vorsk::StaticString* const kLoop = &vorsk::A_LOOP_BLOCK;
const vorsk::StaticString* const kForLoop = &vorsk::A_FOR_LOOP_BLOCK;

// The value and iteration-flag wires of one limit ("" for the plain limit,
// else its index).
std::vector<std::string> loopLimitWires(const std::string& index) {
  std::vector<std::string> wires;
  for (const char* key : {"loopWireValue", "loopWireFirstIter", "loopWireLastIter"})
    wires.push_back(index.empty() ? std::string(key) : "(" + std::string(key) + " " + index + ")");
  return wires;
}

LoopExpectations loopLimitTypes(const std::string& index, const std::string& value, const std::string& flags) {
  const std::vector<std::string> wires = loopLimitWires(index);
  return {{"wire " + wires[0], value}, {"wire " + wires[1], flags}, {"wire " + wires[2], flags}};
}

TEST_F(LoopTypeRulesTest, LoopValuesHaveTheirLimitsTypes) {
  std::vector<std::string> plainWires = loopLimitWires("");
  plainWires.push_back("loopWireValid");
  const std::vector<std::pair<std::string, std::string>> controls = {{"loopPortGo", ""}, {"loopPortEnable", ""}};
  auto plain = [&](const std::string& what, const std::string& limit, const std::string& value,
                   const std::string& flags) {
    std::vector<std::pair<std::string, std::string>> inputs = controls;
    inputs.emplace_back("loopPortLimit", limit);
    LoopExpectations expected = loopLimitTypes("", value, flags);
    expected.emplace_back("wire loopWireValid", "u1.0");
    expected.emplace_back("port loopPortGo", "u1.0");
    expected.emplace_back("port loopPortEnable", "u1.0");
    return test_design::PrimBlockCase{what, kLoop, {}, inputs, plainWires, expected};
  };
  checkPrimCases({
      plain("a scalar limit", "u8.0", "u8.0", "u1.0"),
      plain("a vector of limits", "v3:u4.0", "v3:u4.0", "v3:u1.0"),
      plain("a signed fractional limit", "s8.2", "s8.2", "u1.0"),
      // Only go, enable and valid are typed.
      plain("a vector of vectors", "v2:v3:u4.0", "-", "-"),
      plain("a complex limit", "cu8.0", "-", "-"),
      plain("a float limit", "f23.8", "-", "-"),
      plain("an untyped limit", "", "-", "-"),
  });
}

TEST_F(LoopTypeRulesTest, IndexedLimitsTypeTheirOwnWires) {
  std::vector<std::string> wires = {"loopWireValid"};
  for (const char* index : {"0", "1", "2"})
    for (const std::string& w : loopLimitWires(index)) wires.push_back(w);
  // Wires that no limit port types.
  wires.push_back("loopWireValue");
  wires.push_back("(loopWireValue x)");
  LoopExpectations expected = loopLimitTypes("0", "u4.0", "u1.0");
  for (const auto& e : loopLimitTypes("1", "u6.0", "u1.0")) expected.push_back(e);
  // An indexed limit must be a scalar.
  for (const auto& e : loopLimitTypes("2", "-", "-")) expected.push_back(e);
  expected.emplace_back("wire loopWireValid", "u1.0");
  expected.emplace_back("wire loopWireValue", "-");
  expected.emplace_back("wire (loopWireValue x)", "-");
  checkPrimCases({
      {"indexed limits",
       kLoop,
       {},
       {{"(loopPortLimit 0)", "u4.0"},
        {"(loopPortLimit 1)", "u6.0"},
        {"(loopPortLimit 2)", "v2:u4.0"},
        {"(loopPortLimit x)", "u5.0"},
        {"(otherPort 3)", "u7.0"}},
       wires,
       expected},
  });
}

TEST_F(LoopTypeRulesTest, ForLoopControlsComeFromItsVectorTypeBeforeAnyInput) {
  const std::vector<std::string> controls = {"forLoopWireBodyStart", "forLoopWireLoopDone", "forLoopWireEmptyLoop",
                                             "forLoopWireFirstIter", "forLoopWireLastIter", "forLoopWireValid"};
  std::vector<std::string> wires = controls;
  wires.push_back("forLoopWireCount");
  auto forLoopTypes = [&](const std::string& control, const std::string& count) {
    LoopExpectations expected;
    for (const std::string& w : controls) expected.emplace_back("wire " + w, control);
    expected.emplace_back("wire forLoopWireCount", count);
    return expected;
  };
  auto inputs = [](const std::string& initial, const std::string& step, const std::string& limit,
                   const std::string& enable) {
    return std::vector<std::pair<std::string, std::string>>{
        {"forLoopPortBodyDone", initial.empty() ? "" : "u1.0"},
        {"forLoopPortLoopStart", initial.empty() ? "" : "u1.0"},
        {"forLoopPortInitial", initial},
        {"forLoopPortStep", step},
        {"forLoopPortLimit", limit},
        {"forLoopPortEnable", enable}};
  };
  const auto untyped = inputs("", "", "", "");
  checkPrimCases({
      // Static phase only: the inputs are not typed.
      {"a vector type", kForLoop, {{"forLoopVectorType", "t:v4:s8.0"}}, untyped, wires, forLoopTypes("v4:u1.0", "-")},
      {"a complex vector type", kForLoop, {{"forLoopVectorType", "t:v2:cs8.0"}}, untyped, wires,
       forLoopTypes("v2:cu1.0", "-")},
      {"a scalar type", kForLoop, {{"forLoopVectorType", "t:u8.0"}}, untyped, wires, forLoopTypes("u1.0", "-")},
      {"no vector type", kForLoop, {}, untyped, wires, forLoopTypes("-", "-")},
      // Forward phase.
      {"a fractional step", kForLoop, {}, inputs("u4.0", "u2.1", "u8.0", "u1.0"), wires, forLoopTypes("u1.0", "u8.1")},
      {"a signed initial value", kForLoop, {}, inputs("s4.0", "u3.0", "u8.0", "u1.0"), wires,
       forLoopTypes("u1.0", "s9.0")},
      {"the step's integer bits do not widen", kForLoop, {}, inputs("u2.0", "u16.0", "u4.0", "u1.0"), wires,
       forLoopTypes("u1.0", "u4.0")},
      {"flags are not tested as Booleans", kForLoop, {}, inputs("u4.0", "u1.0", "u8.0", "u3.2"), wires,
       forLoopTypes("u1.0", "u8.0")},
      {"a vector enable", kForLoop, {}, inputs("u4.0", "u1.0", "u8.0", "v4:u1.0"), wires,
       forLoopTypes("v4:u1.0", "v4:u8.0")},
      {"a float step", kForLoop, {}, inputs("u4.0", "f23.8", "u8.0", "u1.0"), wires, forLoopTypes("-", "-")},
      {"a complex limit", kForLoop, {}, inputs("u4.0", "u1.0", "cu8.0", "u1.0"), wires, forLoopTypes("-", "-")},
      {"lengths that disagree", kForLoop, {}, inputs("v2:u4.0", "u1.0", "v3:u8.0", "u1.0"), wires,
       forLoopTypes("-", "-")},
  });
  EXPECT_EQ(listener.lines(), std::vector<std::string>{});
}

// The inputs shape the control wires otherwise than the parameter did: the
// static types stay, with the type pass's warning for each wire; the count
// takes the inputs' shape.
TEST_F(LoopTypeRulesTest, ForLoopStaticControlTypesStayWhenTheInputsDiffer) {
  const std::vector<std::string> controls = {"forLoopWireBodyStart", "forLoopWireLoopDone", "forLoopWireEmptyLoop",
                                             "forLoopWireFirstIter", "forLoopWireLastIter", "forLoopWireValid"};
  std::vector<std::string> wires = controls;
  wires.push_back("forLoopWireCount");
  LoopExpectations expected;
  for (const std::string& w : controls) expected.emplace_back("wire " + w, "v4:u1.0");
  expected.emplace_back("wire forLoopWireCount", "u8.0");
  checkPrimCases({
      {"scalar inputs",
       kForLoop,
       {{"forLoopVectorType", "t:v4:u8.0"}},
       {{"forLoopPortBodyDone", "u1.0"},
        {"forLoopPortLoopStart", "u1.0"},
        {"forLoopPortInitial", "u4.0"},
        {"forLoopPortStep", "u1.0"},
        {"forLoopPortLimit", "u8.0"},
        {"forLoopPortEnable", "u1.0"}},
       wires,
       expected},
  });
  std::vector<std::string> warnings;
  for (const std::string& w : controls)
    warnings.push_back("MODIFYING_WIRE_TYPE{block=[/top/c0],newType=(typeUFixed 1 0),"
                       "oldType=(typeVector 4 (typeUFixed 1 0)),wire=" +
                       w + "}");
  EXPECT_EQ(test_design::lines(listener.lines()), test_design::lines(warnings));
}

} // namespace
