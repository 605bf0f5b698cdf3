// Type rules of the barrel shifters, the leading-zero count and the raw
// shift.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"

namespace {

class ShiftTypeRulesTest : public test_design::TypeDesignTest {};

const vorsk::StaticString* const kBarrelLeft = &vorsk::A_BARREL_LEFT_BLOCK;
const vorsk::StaticString* const kBarrelRight = &vorsk::A_BARREL_RIGHT_BLOCK;
const vorsk::StaticString* const kRawShift = &vorsk::A_RAW_SHIFT_BLOCK;

TEST_F(ShiftTypeRulesTest, BarrelShiftersKeepTheDataTypeShapedByDataAndShift) {
  const std::vector<std::string> out = {"primWireOut"};
  checkPrimCases({
      {"left", kBarrelLeft, {}, {{"0", "s16.0"}, {"barrelPortShift", "u4.0"}}, out,
       {{"wire primWireOut", "s16.0"}, {"port barrelPortShift", "u4.0"}, {"port 0", "s16.0"}}},
      {"right with fraction bits", kBarrelRight, {}, {{"0", "u8.8"}, {"barrelPortShift", "u3.0"}}, out,
       {{"wire primWireOut", "u8.8"}}},
      // Signed shift amounts are not confirmed, but the output is still typed.
      {"a signed shift amount", kBarrelLeft, {}, {{"0", "s16.0"}, {"barrelPortShift", "s4.0"}}, out,
       {{"wire primWireOut", "s16.0"}}},
      {"the output type with the data's shape", kBarrelLeft, {{"barrelOutputType", "t:u20.0"}},
       {{"0", "v4:s16.0"}, {"barrelPortShift", "u4.0"}}, out, {{"wire primWireOut", "v4:u20.0"}}},
      {"the output type shaped by the shift amount", kBarrelRight, {{"barrelOutputType", "t:u20.0"}},
       {{"0", "s16.0"}, {"barrelPortShift", "v2:u4.0"}}, out, {{"wire primWireOut", "v2:u20.0"}}},
      {"complex data", kBarrelRight, {}, {{"0", "cs16.0"}, {"barrelPortShift", "u4.0"}}, out,
       {{"wire primWireOut", "cs16.0"}}},
      {"float data", kBarrelLeft, {}, {{"0", "f23.8"}, {"barrelPortShift", "u4.0"}}, out,
       {{"wire primWireOut", "-"}}},
      {"data and shift lengths that disagree", kBarrelLeft, {}, {{"0", "v4:s16.0"}, {"barrelPortShift", "v3:u4.0"}},
       out, {{"wire primWireOut", "-"}}},
      {"an untyped shift amount", kBarrelLeft, {}, {{"0", "s16.0"}, {"barrelPortShift", ""}}, out,
       {{"wire primWireOut", "-"}}},
  });
}

TEST_F(ShiftTypeRulesTest, LeadingZeroCountIsWideEnoughForEveryCount) {
  const std::vector<std::string> wires = {"primWireOut", "primWireAux"};
  const vorsk::StaticString* lzc = &vorsk::A_BARREL_RIGHT_LZC_BLOCK;
  checkPrimCases({
      {"16 bits", lzc, {}, {{"0", "u16.0"}}, wires, {{"wire primWireOut", "u16.0"}, {"wire primWireAux", "u5.0"}}},
      {"8.8 bits", lzc, {}, {{"0", "s8.8"}}, wires, {{"wire primWireOut", "s8.8"}, {"wire primWireAux", "u5.0"}}},
      {"7 bits", lzc, {}, {{"0", "u7.0"}}, wires, {{"wire primWireOut", "u7.0"}, {"wire primWireAux", "u3.0"}}},
      {"1 bit", lzc, {}, {{"0", "u1.0"}}, wires, {{"wire primWireOut", "u1.0"}, {"wire primWireAux", "u1.0"}}},
      {"a complex vector", lzc, {}, {{"0", "v3:cu8.0"}}, wires,
       {{"wire primWireOut", "v3:cu8.0"}, {"wire primWireAux", "v3:cu4.0"}}},
      {"float data", lzc, {}, {{"0", "f23.8"}}, wires, {{"wire primWireOut", "-"}, {"wire primWireAux", "-"}}},
  });
}

TEST_F(ShiftTypeRulesTest, RawShiftMovesIntegerBitsByTheShiftValue) {
  const std::vector<std::string> out = {"primWireOut"};
  auto shift = [&](const std::string& what, const std::string& value, const std::string& in, const std::string& expected) {
    return test_design::PrimBlockCase{
        what, kRawShift, {{"rawShiftValue", value}}, {{"0", in}}, out, {{"wire primWireOut", expected}}};
  };
  checkPrimCases({
      shift("left by 3", "3", "s8.4", "s11.4"),
      shift("right by 2", "-2", "s8.4", "s6.4"),
      shift("every integer bit removed", "-8", "s8.4", "s0.4"),
      // Beyond the integer bits the fraction grows by the old width.
      shift("one bit more", "-9", "s8.4", "s0.16"),
      shift("far more", "-1000", "u8.4", "u0.16"),
      shift("no bit left", "-8", "s8.0", "-"),
      shift("a vector input", "2", "v4:u8.0", "v4:u10.0"),
      shift("a complex input", "2", "cs8.0", "cs10.0"),
      shift("a float input", "2", "f23.8", "-"),
      shift("a string counts as no shift", "abc", "s8.4", "s8.4"),
      shift("a special number counts as no shift", "+inf", "s8.4", "s8.4"),
      // Amounts at the ends of the 32-bit range, to which the value is
      // saturated, give no type rather than an overflowed one.
      shift("saturated left", "1000000000000", "s8.4", "-"),
      shift("the largest int", "2147483647", "s8.4", "-"),
      shift("the smallest int", "-2147483648", "s8.4", "s0.16"),
      {"special right keeps the widths", kRawShift, {{"rawShiftValue", "5"}, {"rawShiftMode", "rawShiftModeSpecialRight"}},
       {{"0", "s8.4"}}, out, {{"wire primWireOut", "s8.4"}}},
      {"another mode shifts", kRawShift, {{"rawShiftValue", "5"}, {"rawShiftMode", "rawShiftModeLeft"}},
       {{"0", "s8.4"}}, out, {{"wire primWireOut", "s13.4"}}},
      {"no shift value", kRawShift, {}, {{"0", "s8.4"}}, out, {{"wire primWireOut", "-"}}},
      {"an untyped input", kRawShift, {{"rawShiftValue", "3"}}, {{"0", ""}}, out, {{"wire primWireOut", "-"}}},
  });
}

TEST_F(ShiftTypeRulesTest, RawShiftByRolledVectorsShapesTheOutput) {
  const std::vector<std::string> out = {"primWireOut"};
  auto shift = [&](const std::string& what, const std::string& value, const std::string& in, const std::string& expected) {
    return test_design::PrimBlockCase{
        what, kRawShift, {{"rawShiftValue", value}}, {{"0", in}}, out, {{"wire primWireOut", expected}}};
  };
  checkPrimCases({
      shift("a vector input, a vector of shifts", "(vectorRollTag 1 2 3 4)", "v4:u8.0", "v4:u8.0"),
      shift("a scalar input, a vector of shifts", "(vectorRollTag 1 2 3 4)", "u8.0", "v4:u8.0"),
      shift("a nested vector of shifts", "(vectorRollTag (vectorRollTag 1 2) (vectorRollTag 3 4) (vectorRollTag 5 6))",
            "u8.0", "v3:v2:u8.0"),
      {"special right merges the shape", kRawShift,
       {{"rawShiftValue", "(vectorRollTag 1 2)"}, {"rawShiftMode", "rawShiftModeSpecialRight"}}, {{"0", "s8.4"}}, out,
       {{"wire primWireOut", "v2:s8.4"}}},
      // The two cases that would otherwise record a vector of nothing or a
      // scalar type for a vector input.
      shift("lengths that disagree", "(vectorRollTag 1 2 3)", "v4:u8.0", "-"),
      shift("a vector of floats", "2", "v4:f23.8", "-"),
      shift("a vector of floats by a vector", "(vectorRollTag 1 2 3 4)", "v4:f23.8", "-"),
  });
}

} // namespace
