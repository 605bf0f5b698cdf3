// The unroller base: the default notifier, installed notifiers and the
// substitute blocks that unrollers create.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/unrolling/unroller.h"

namespace unroller_test {

using test_design::RecordingUnrollerNotifier;
using test_design::structureLines;

// An unroller of a family given by its suffix, with the substitute factory
// opened for the test.
class SuffixUnroller : public vorsk::Unroller {
public:
  // Keeps the pointer and copies no characters, so the suffix has to outlive the unroller. The
  // tests pass string literals, which live for the whole run.
  explicit SuffixUnroller(const char* suffix) : mSuffix(suffix) {}
  const char* getSuffix() const override { return mSuffix; }
  // Const, although it adds a block: the new block goes into the model that owns the given block,
  // and the unroller itself holds nothing about it. Two calls on one block therefore give two
  // substitutes.
  vorsk::Block* substitute(vorsk::Block& block) const { return createSubstitute(block); }

private:
  const char* mSuffix;
};

// Builds model "top" anew for each test: a source block whose wires out and aux feed inputs 0 and
// 1 of a multiplier. The multiplier also carries two pure parameters and a model reference, so it
// holds the three kinds of parameter that the substitute test tells apart.
class UnrollerTest : public test_design::DesignTest {
protected:
  UnrollerTest() {
    top = model("top");
    sub = model("sub");
    src = block(top, "src", "sourceBlock");
    wire(src, "out");
    wire(src, "aux");
    mult = block(top, "mult", &vorsk::A_MULT_BLOCK);
    wire(mult, "primWireOut");
    connect(wireOf(top, "src.out"), mult, "0");
    connect(wireOf(top, "src.aux"), mult, "1");
    setParam(mult, vorsk::A_MULT_TYPE, type("cs16.8"));
    setParam(mult, vorsk::A_COMPLEX_KARATSUBA, vorsk::A_TRUE);
    // Stores a reference to the model itself rather than its name, so the substitute test can
    // resolve the copied parameter back to this same object.
    mult->setParam(key(vorsk::A_MODEL_NODE), *sub);
  }

  vorsk::Model *top, *sub;
  vorsk::Block *src, *mult;
};

// Two unrollers that never had a notifier installed return the same shared instance. The reports
// are sent through the unroller and through a copy of that instance, and neither way may touch the
// design or the listener.
TEST_F(UnrollerTest, DefaultNotifierTakesReportsWithoutEffect) {
  SuffixUnroller unroller("vunroll");
  EXPECT_EQ(unroller.getUnrollerNotifier(), vorsk::DefaultUnrollerNotifier::instance());
  EXPECT_EQ(SuffixUnroller("cunroll").getUnrollerNotifier(), vorsk::DefaultUnrollerNotifier::instance());
  const std::vector<std::string> before = structureLines(*top);
  // The name "x" belongs to no port of src; the default notifier takes the report all the same.
  unroller.notifyUnrollPort(*mult, num(0), *src, str("x"));
  unroller.notifyUnrollWire(*mult, key(vorsk::A_PRIM_WIRE_OUT), *src, str("y"));
  vorsk::DefaultUnrollerNotifier copy(*vorsk::DefaultUnrollerNotifier::instance());
  copy.unrollPort(*mult, num(1), *mult, num(2));
  EXPECT_EQ(structureLines(*top), before);
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(UnrollerTest, InstalledNotifierReceivesEveryReportInOrder) {
  SuffixUnroller unroller("vunroll");
  RecordingUnrollerNotifier first;
  RecordingUnrollerNotifier second;
  unroller.setUnrollerNotifier(&first);
  EXPECT_EQ(unroller.getUnrollerNotifier(), &first);
  unroller.notifyUnrollPort(*mult, num(0), *src, pv("(0 3)"));
  unroller.notifyUnrollWire(*src, str("out"), *mult, pv("(out real)"));
  unroller.notifyUnrollPort(*src, str("p"), *mult, str("q"));
  // A report reads as kind, old block and name, arrow, new block and name. Tuple names such as (0
  // 3) are written in their parenthesised form.
  EXPECT_EQ(first.reports, (std::vector<std::string>{"port mult.0 -> src.(0 3)", "wire src.out -> mult.(out real)",
                                                     "port src.p -> mult.q"}));

  unroller.setUnrollerNotifier(&second);
  unroller.notifyUnrollWire(*mult, key(vorsk::A_PRIM_WIRE_OUT), *mult, str("w1"));
  // The count stays at three because installing the second notifier replaces the first; the later
  // report goes to the second one alone.
  EXPECT_EQ(first.reports.size(), 3u);
  EXPECT_EQ(second.reports, (std::vector<std::string>{"wire mult.primWireOut -> mult.w1"}));
}

TEST_F(UnrollerTest, NullNotifierIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, which must exit with code 1 and print text matching
  // 'notifier' to its error output.
  EXPECT_EXIT(SuffixUnroller("vunroll").setUnrollerNotifier(nullptr), ::testing::ExitedWithCode(1), "'notifier'");
}

TEST_F(UnrollerTest, SubstituteTakesEveryParameterButTheConnections) {
  const std::vector<std::string> before = structureLines(*top);
  SuffixUnroller unroller("vunroll");
  vorsk::Block* substitute = unroller.substitute(*mult);
  ASSERT_NE(substitute, nullptr);
  EXPECT_EQ(&substitute->getModel(), top);
  EXPECT_EQ(text(substitute->getName()), "(mult vunroll)");
  EXPECT_EQ(top->getBlock(pv("(mult vunroll)")), substitute);
  // Inputs and output wires are not carried over, so a caller that wants the substitute connected
  // has to add both itself.
  EXPECT_EQ(substitute->getPortCount(), 0u);
  EXPECT_EQ(substitute->getWireCount(), 0u);
  // The block type, the pure parameters and the model reference are taken
  // over; the inputs 0 and 1 are not. The block itself is unchanged.
  std::vector<std::string> expected = before;
  // The substitute's line has the multiplier's type and its three other parameters, but no
  // connection line follows. The model reference is printed from the multiplier's own parameter,
  // as its text is not fixed here.
  expected.push_back("block (mult vunroll) multBlock complexKaratsuba=true modelNode=" +
                     text(mult->getParam(key(vorsk::A_MODEL_NODE))) + " multType=" + text(type("cs16.8")));
  EXPECT_EQ(structureLines(*top), test_design::lines(expected));
  EXPECT_EQ(substitute->getClass(), mult->getClass());
  EXPECT_EQ(vorsk::getModelFromParam((*substitute)[key(vorsk::A_MODEL_NODE)]), sub);

  // A second substitute of the same block gets the duplicate name.
  vorsk::Block* again = unroller.substitute(*mult);
  // The first substitute keeps its name and the newcomer is renamed, so a caller should go on with
  // the returned pointer and not look the block up by the expected name.
  EXPECT_NE(again, substitute);
  EXPECT_EQ(text(again->getName()), "(dupName 0 (mult vunroll))");
  EXPECT_EQ(again->param_size(), substitute->param_size());

  // Another family names by its own suffix; a block without parameters
  // gives a substitute without parameters.
  vorsk::Block* bare = block(top, "bare");
  vorsk::Block* complexSubstitute = SuffixUnroller("cunroll").substitute(*bare);
  EXPECT_EQ(text(complexSubstitute->getName()), "(bare cunroll)");
  EXPECT_EQ(complexSubstitute->param_size(), 0u);
}

} // namespace unroller_test
