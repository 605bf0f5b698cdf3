// Constant-shift elision: raw shifts become barrel shifters of the matching
// direction whose shift port reads a new constant with the amount.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/flatten/elideconstshiftspass.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace elideconstshifts_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace vorsk;

// Builds a model with raw shifts, runs the elision pass alone and checks that the design was
// edited in place: the block turns into a barrel shifter and its amount moves from a parameter
// into a constant wired to the shift port. Block pointers taken before run() are used after it, so
// the pass has to change the shift itself and not put another block in its place. Refused shifts
// show in two ways, as listener reports with an unchanged design or as an exit of the process.
class ConstShiftTest : public test_design::DesignTest {
protected:
  void run() {
    PassScheduler scheduler;
    scheduler.addPass(ElideConstShiftsPass::sName);
    scheduler.apply(design);
  }
  // A raw shift of the source's output; an empty mode or amount leaves that
  // parameter out.
  Block* rawShift(Model* m, const std::string& name, const std::string& mode, const PureValueRef& amount) {
    Block* b = block(m, name, &A_RAW_SHIFT_BLOCK);
    connect(wire(block(m, name + "_src", "sourceBlock"), "out"), b, 0);
    if (!mode.empty()) b->setParam(key(A_RAW_SHIFT_MODE), pv(mode));
    if (amount.valid()) b->setParam(key(A_RAW_SHIFT_VALUE), amount);
    return b;
  }
  PureValueRef number(double value) { return NumberValue::get(value, ctx); }
  std::string param(const Node& node, const StaticString& k) { return text(node.getParam(key(k))); }
};

TEST_F(ConstShiftTest, ShiftsBecomeBarrelShiftersReadingAConstant) {
  struct Row {
    std::string mode;
    double amount;
    const StaticString* becomes;
    double constant;
  };
  // The sign of the amount picks the direction and the constant holds the magnitude: left by -2
  // becomes a right shifter reading 2. Zero keeps the direction of the mode, and 2.5 is passed on
  // unrounded.
  const std::vector<Row> rows{
      {"rawShiftModeLeft", 3, &A_BARREL_LEFT_BLOCK, 3},
      {"rawShiftModeLeft", -2, &A_BARREL_RIGHT_BLOCK, 2},
      {"rawShiftModeRight", -2, &A_BARREL_LEFT_BLOCK, 2},
      {"rawShiftModeRight", 4, &A_BARREL_RIGHT_BLOCK, 4},
      {"rawShiftModeSpecialRight", 5, &A_BARREL_RIGHT_BLOCK, 5},
      {"rawShiftModeSpecialRight", -1, &A_BARREL_LEFT_BLOCK, 1},
      {"rawShiftModeLeft", 0, &A_BARREL_LEFT_BLOCK, 0},
      {"rawShiftModeSpecialRight", 0, &A_BARREL_RIGHT_BLOCK, 0},
      {"rawShiftModeLeft", 2.5, &A_BARREL_LEFT_BLOCK, 2.5},
      // The most negative 32-bit integer negates without overflow.
      {"rawShiftModeRight", -2147483648.0, &A_BARREL_LEFT_BLOCK, 2147483648.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode + " " + std::to_string(row.amount));
    while (design.begin() != design.end()) delete &*design.begin();
    // The design has just been emptied, so the names m and shiftamount are free again for this
    // row.
    Model* m = model("m");
    Block* shift = rawShift(m, "shift", row.mode, number(row.amount));
    run();
    EXPECT_EQ(param(*shift, A_BLOCK_TYPE), row.becomes->getString());
    EXPECT_EQ(param(*shift, A_RAW_SHIFT_MODE), row.mode);
    EXPECT_EQ(param(*shift, A_RAW_SHIFT_VALUE), "<empty>");
    EXPECT_EQ(text(shift->getPort(num(0))->getWire().getBlock().getName()), "shift_src");
    Port* amount = shift->getPort(key(A_BARREL_PORT_SHIFT));
    ASSERT_NE(amount, nullptr);
    const Block& constant = amount->getWire().getBlock();
    EXPECT_EQ(text(constant.getName()), "shiftamount");
    EXPECT_EQ(text(amount->getWire().getName()), "primWireOut");
    EXPECT_EQ(param(constant, A_BLOCK_TYPE), "constBlock");
    EXPECT_EQ(param(constant, A_CONST_VALUE), text(number(row.constant)));
    EXPECT_THAT(listener.ids(), IsEmpty());
    const std::string once = test_design::designXml(design);
    run();
    EXPECT_EQ(test_design::designXml(design), once);
  }
}

// Both constants ask for the name shiftamount in one model. The first keeps it and the second gets
// the dupName form, which also pins that a is handled before b.
TEST_F(ConstShiftTest, TwoShiftsInOneModelGetTwoConstants) {
  Model* m = model("m");
  Block* first = rawShift(m, "a", "rawShiftModeLeft", num(1));
  Block* second = rawShift(m, "b", "rawShiftModeLeft", num(2));
  run();
  EXPECT_EQ(text(first->getPort(key(A_BARREL_PORT_SHIFT))->getWire().getBlock().getName()), "shiftamount");
  EXPECT_EQ(text(second->getPort(key(A_BARREL_PORT_SHIFT))->getWire().getBlock().getName()),
            "(dupName 0 shiftamount)");
}

// One shift has no amount and the other has text. Comparing the XML of the whole design shows that
// neither gets a constant or a new block type.
TEST_F(ConstShiftTest, AShiftWithoutANumberAmountIsReportedAndLeftAlone) {
  Model* m = model("m");
  rawShift(m, "missing", "rawShiftModeLeft", PureValueRef());
  rawShift(m, "text", "rawShiftModeLeft", str("three"));
  const std::string before = test_design::designXml(design);
  run();
  EXPECT_EQ(test_design::designXml(design), before);
  EXPECT_THAT(listener.lines(), ElementsAre("RAW_SHIFT_WITHOUT_AMOUNT{block=[/m/missing]}",
                                            "RAW_SHIFT_WITHOUT_AMOUNT{block=[/m/text]}"));
  EXPECT_EQ(listener.messages[0].level, 2);
}

// The failed check ends the process, so run() executes in a child process whose error output is
// matched against the pattern. The threadsafe style starts that child by running the test binary
// again.
TEST_F(ConstShiftTest, AMissingModeIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Model* m = model("m");
  rawShift(m, "shift", "", num(1));
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "block\\[A_RAW_SHIFT_MODE\\]\\.valid\\(\\)");
}

// A negative amount has to be an integer before it is negated, so -1.5 ends the run while the
// positive 2.5 in the table above is accepted.
TEST_F(ConstShiftTest, ANegativeAmountThatIsNoIntegerIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Model* m = model("m");
  rawShift(m, "shift", "rawShiftModeLeft", number(-1.5));
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "shiftAmount->isInt\\(\\)");
}

} // namespace elideconstshifts_test
