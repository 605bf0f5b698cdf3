// The bus model set-up: access modes and the pipelined-read switch made
// consistent across a model hierarchy.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/passes/interfaces/buswiringpass.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"

namespace busmodelsetup_test {

using vorsk::Block;
using vorsk::Model;
using vorsk::StaticString;

// Builds small model hierarchies in the fixture's design, runs the bus set-up pass over them and
// compares the resulting access modes and pipelined-read settings with expected text. Tests create
// models with busModel, fill them with busBlock and modelBlock, call runSetup, then read the
// outcome through valueOf for one node or settings for the whole design. All of these work on the
// one design inherited from the base fixture, so a second runSetup in the same test starts from
// what the first one left behind.
class BusModelSetupTest : public test_design::DesignTest {
protected:
  // A model that takes part in the bus (interface name "bus"), or not.
  Model* busModel(const std::string& name, bool withInterfaceName = true) {
    Model* m = model(name);
    if (withInterfaceName) m->setParam(key(vorsk::A_MERIDEL_MM_INTERFACE_NAME), str("bus"));
    return m;
  }
  // A block with an access mode (none when mode is null).
  Block* busBlock(Model* m, const std::string& name, const StaticString* mode, bool exposed = false) {
    // The block gets the register block type whatever its mode, so settings() doesn't list it; its
    // effect shows up in the model that holds it and in the model blocks above.
    Block* b = block(m, name, &vorsk::A_MM_REGISTER_BLOCK);
    // A null mode leaves the parameter unset, which is a different case from the constant mode: an
    // unset mode doesn't count when a model's blocks are checked for being exposed.
    if (mode) setParam(b, vorsk::A_BUS_ACCESS_MODE, *mode);
    // Exposure is written only when true, so an unexposed block lacks the parameter instead of
    // carrying a false value.
    if (exposed) setParam(b, vorsk::A_BUS_EXPOSE, vorsk::A_TRUE);
    return b;
  }

  // Schedules the pass by its registered name and runs it alone on a fresh scheduler. The
  // consistency check is an EXPECT, so a failure there is reported and the test still goes on to
  // compare the settings.
  void runSetup() {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(vorsk::BusModelSetupPass::sName);
    scheduler.apply(design);
    EXPECT_THAT(test_design::crossModelProblems(design), ::testing::IsEmpty());
  }

  // Turns a parameter into text so that a missing one can be compared too: the tests expect
  // "<empty>" where a setting must be absent.
  std::string valueOf(const vorsk::Node* node, const StaticString& k) { return text(node->getParam(key(k))); }

  // "<model> mode=<access mode> pipe=<pipelined reads>" for every model, and
  // the same with "<model>/<block>" for every model block, sorted.
  std::vector<std::string> settings() {
    std::vector<std::string> out;
    for (Model& m : design) {
      out.push_back(m.getName()->toString() + " mode=" + valueOf(&m, vorsk::A_BUS_ACCESS_MODE) +
                    " pipe=" + valueOf(&m, vorsk::A_BUS_USE_PIPELINED_READS));
      // Only model blocks get a line of their own. Register blocks and blocks such as "plain" of
      // type "adder" are skipped, so expected lists must leave them out.
      for (Block& b : m)
        if (b.getParam(key(vorsk::A_BLOCK_TYPE)) == vorsk::A_MODEL_BLOCK)
          out.push_back(m.getName()->toString() + "/" + b.getName()->toString() +
                        " mode=" + valueOf(&b, vorsk::A_BUS_ACCESS_MODE) +
                        " pipe=" + valueOf(&b, vorsk::A_BUS_USE_PIPELINED_READS));
    }
    // Expected lists go through the same lines() call, so the order in which a test writes them
    // doesn't matter. The three-level test relies on this, since its model names sort differently
    // in its two rounds.
    return test_design::lines(out);
  }
};

// One model: the union of its blocks' modes, exposed and constant blocks,
// models that take no part.
TEST_F(BusModelSetupTest, AModelTakesTheUnionOfItsBlocksModes) {
  // The mode is a pointer so that a row can use nullptr for a block without any access mode.
  struct BlockSpec {
    const StaticString* mode;
    bool exposed;
  };
  // Rows are filled by position, so a new field must be added to every row in the same place.
  // modeBefore and pipeBefore may be null, meaning the parameter isn't set before the run; mode
  // and pipe are compared with a std::string and must not be null.
  struct Row {
    const char* name;
    int interfaceName;  // 0 none, 1 a string, 2 a number
    std::vector<BlockSpec> blocks;
    const StaticString* modeBefore;
    const char* pipeBefore;  // text of the model's pipelined setting, or null
    const char* mode;
    const char* pipe;
  };
  const StaticString* R = &vorsk::A_BUS_ACCESS_READ;
  const StaticString* W = &vorsk::A_BUS_ACCESS_WRITE;
  const StaticString* RW = &vorsk::A_BUS_ACCESS_READ_WRITE;
  const StaticString* C = &vorsk::A_BUS_ACCESS_CONSTANT;
  // Exposed blocks drop out only together. With R exposed and W not, both still count and give
  // busAccessReadWrite; with R, W and C all exposed, the old RW is removed, and the fourth block,
  // having no mode, doesn't prevent that. One unexposed constant block is enough to keep an
  // exposed R. Constants add nothing to the union themselves, so C alone ends as "<empty>". The
  // pipelined setting ends as "true" unless it was "false", even in a model without an interface
  // name.
  const std::vector<Row> rows = {
      {"no interface name", 0, {{R, false}, {W, false}}, nullptr, nullptr, "<empty>", "true"},
      {"interface name that is not a string", 2, {{R, false}}, nullptr, nullptr, "<empty>", "true"},
      {"read and write", 1, {{R, false}, {W, false}, {nullptr, false}}, nullptr, nullptr, "busAccessReadWrite", "true"},
      {"read only", 1, {{R, false}, {R, false}}, nullptr, nullptr, "busAccessRead", "true"},
      {"read-write block", 1, {{RW, false}}, nullptr, nullptr, "busAccessReadWrite", "true"},
      {"constant blocks only", 1, {{C, false}, {C, false}}, nullptr, nullptr, "<empty>", "true"},
      {"constant blocks remove an old mode", 1, {{C, false}}, W, nullptr, "<empty>", "true"},
      {"every bus block exposed", 1, {{R, true}, {W, true}, {C, true}, {nullptr, false}}, RW, nullptr, "<empty>",
       "true"},
      {"one exposed and one not", 1, {{R, true}, {W, false}}, nullptr, nullptr, "busAccessReadWrite", "true"},
      {"a constant block unexposed keeps the modes", 1, {{R, true}, {C, false}}, nullptr, nullptr, "busAccessRead",
       "true"},
      {"pipelined false kept", 1, {{R, false}}, nullptr, "false", "busAccessRead", "false"},
      {"pipelined neither true nor false", 1, {{R, false}}, nullptr, "maybe", "busAccessRead", "true"},
      {"pipelined false without interface name", 0, {{R, false}}, nullptr, "false", "<empty>", "false"},
  };
  for (const Row& row : rows) {
    // The design lasts for the whole test body, so each row empties it first; otherwise models of
    // earlier rows would take part in the run. The loop below ends because deleting a model also
    // takes it out of the design, so begin() moves on.
    SCOPED_TRACE(row.name);
    while (design.begin() != design.end()) delete &*design.begin();
    Model* m = model("m");
    if (row.interfaceName == 1) setParam(m, vorsk::A_MERIDEL_MM_INTERFACE_NAME, str("bus"));
    // A number in place of a string must count as having no interface name, so this row expects
    // the same result as the row that sets none.
    if (row.interfaceName == 2) setParam(m, vorsk::A_MERIDEL_MM_INTERFACE_NAME, num(3));
    if (row.modeBefore) setParam(m, vorsk::A_BUS_ACCESS_MODE, *row.modeBefore);
    // Written as a plain string so that a row can also supply a value such as "maybe", which is
    // neither true nor false and is expected to become "true".
    if (row.pipeBefore) setParam(m, vorsk::A_BUS_USE_PIPELINED_READS, str(row.pipeBefore));
    int i = 0;
    // The running index gives the blocks distinct names b0, b1 and so on within the model.
    for (const BlockSpec& spec : row.blocks) busBlock(m, "b" + std::to_string(i++), spec.mode, spec.exposed);
    runSetup();
    EXPECT_EQ(valueOf(m, vorsk::A_BUS_ACCESS_MODE), row.mode);
    EXPECT_EQ(valueOf(m, vorsk::A_BUS_USE_PIPELINED_READS), row.pipe);
  }
}

// The flag outweighs the interface name and the read block: the fabric gets neither setting, and
// nor does its instance in top. The read doesn't climb either, so top ends without a mode but
// still gets its own "true".
TEST_F(BusModelSetupTest, AModelFlaggedAsTheSlaveFabricIsLeftAlone) {
  Model* fabric = busModel("fabric");
  setParam(fabric, vorsk::A_IS_DECODE_MAGIC_BLOCK, vorsk::A_TRUE);
  busBlock(fabric, "r", &vorsk::A_BUS_ACCESS_READ);
  Model* top = busModel("top");
  modelBlock(top, "inst", fabric);
  runSetup();
  EXPECT_EQ(settings(), test_design::lines({"fabric mode=<empty> pipe=<empty>",
                                            "top mode=<empty> pipe=true", "top/inst mode=<empty> pipe=<empty>"}));
}

// Access modes travel up through three levels, whatever order the design
// keeps the models in.
TEST_F(BusModelSetupTest, AccessModesTravelUpThroughThreeLevels) {
  // The models are created in the same order in both rounds; only the names change, so that
  // sorting by name puts the top model first in one round and last in the other. A pass that
  // depended on visiting children before parents would fail one of them.
  for (const bool parentsFirst : {true, false}) {
    SCOPED_TRACE(parentsFirst ? "parents first" : "children first");
    while (design.begin() != design.end()) delete &*design.begin();
    const std::string top = parentsFirst ? "a_top" : "z_top";
    const std::string mid = "m_mid";
    const std::string inner = parentsFirst ? "z_inner" : "a_inner";
    Model* t = busModel(top);
    Model* m = busModel(mid);
    Model* i = busModel(inner);
    busBlock(i, "reg", &vorsk::A_BUS_ACCESS_WRITE);
    // An exposed constant beside the unexposed write: it must neither clear the inner model's mode
    // nor add to it, so the inner model stays at busAccessWrite.
    busBlock(i, "exposedConst", &vorsk::A_BUS_ACCESS_CONSTANT, true);
    busBlock(m, "const", &vorsk::A_BUS_ACCESS_CONSTANT);
    modelBlock(m, "innerInst", i);
    modelBlock(t, "midInst", m);
    // An ordinary block without bus parameters must not disturb the mode that reaches the top
    // through midInst.
    block(t, "plain", "adder");
    runSetup();
    EXPECT_EQ(settings(), test_design::lines({
                              top + " mode=busAccessWrite pipe=true",
                              top + "/midInst mode=busAccessWrite pipe=true",
                              mid + " mode=busAccessWrite pipe=true",
                              mid + "/innerInst mode=busAccessWrite pipe=true",
                              inner + " mode=busAccessWrite pipe=true",
                          }));

    // A read added in the middle joins the write on the way up.
    busBlock(m, "status", &vorsk::A_BUS_ACCESS_READ);
    // This run starts from the modes the first one wrote, so it also shows that a stored
    // busAccessWrite is widened and not kept as it is.
    runSetup();
    EXPECT_EQ(valueOf(m, vorsk::A_BUS_ACCESS_MODE), "busAccessReadWrite");
    EXPECT_EQ(valueOf(t, vorsk::A_BUS_ACCESS_MODE), "busAccessReadWrite");
    // Modes travel upwards only: the read added in the middle model must not show up in the inner
    // model below it.
    EXPECT_EQ(valueOf(i, vorsk::A_BUS_ACCESS_MODE), "busAccessWrite");
  }
}

// One "false" deep down reaches every model and model block of its
// hierarchy, and nothing outside it.
TEST_F(BusModelSetupTest, ADeepFalseReachesTheWholeHierarchy) {
  Model* top = busModel("top");
  Model* mid = busModel("mid");
  Model* inner = busModel("inner");
  Model* side = busModel("side");
  Model* leaf = busModel("leaf");
  Model* other = busModel("other");
  Model* otherChild = busModel("otherChild");
  modelBlock(top, "midInst", mid);
  modelBlock(top, "sideInst", side);
  modelBlock(mid, "innerInst", inner);
  modelBlock(side, "leafInst", leaf);
  modelBlock(other, "childInst", otherChild);
  busBlock(inner, "slow", &vorsk::A_BUS_ACCESS_READ);
  // The "false" is set on a register block, not on a model. To reach leaf it has to climb from
  // slow through inner and mid to top, then come down the other branch through side.
  setParam(inner->getBlock(str("slow")), vorsk::A_BUS_USE_PIPELINED_READS, vorsk::A_FALSE);
  // The leaf block has neither a mode nor a pipelined setting, so the side branch keeps an empty
  // mode while still receiving "false". The two settings spread independently.
  busBlock(leaf, "reg", nullptr);
  runSetup();
  EXPECT_EQ(settings(), test_design::lines({
                            "top mode=busAccessRead pipe=false",
                            "top/midInst mode=busAccessRead pipe=false",
                            "top/sideInst mode=<empty> pipe=false",
                            "mid mode=busAccessRead pipe=false",
                            "mid/innerInst mode=busAccessRead pipe=false",
                            "inner mode=busAccessRead pipe=false",
                            "side mode=<empty> pipe=false",
                            "side/leafInst mode=<empty> pipe=false",
                            "leaf mode=<empty> pipe=false",
                            "other mode=<empty> pipe=true",
                            "other/childInst mode=<empty> pipe=true",
                            "otherChild mode=<empty> pipe=true",
                        }));

  // A second run leaves the design's text as it is.
  const std::string once = test_design::designXml(design);
  // Comparing the whole design text also catches changes that settings() doesn't show, such as
  // altered register blocks or other parameters.
  runSetup();
  EXPECT_EQ(test_design::designXml(design), once);
}

// A model on the way up without a string interface name stops the "false".
TEST_F(BusModelSetupTest, AModelWithoutInterfaceNameStopsTheWayUp) {
  Model* top = busModel("top");
  // The middle model has no interface name, which cuts the chain between inner and top for both
  // settings.
  Model* mid = busModel("mid", false);
  Model* inner = busModel("inner");
  modelBlock(top, "midInst", mid);
  modelBlock(mid, "innerInst", inner);
  busBlock(inner, "w", &vorsk::A_BUS_ACCESS_WRITE);
  setParam(inner->getBlock(str("w")), vorsk::A_BUS_USE_PIPELINED_READS, vorsk::A_FALSE);
  runSetup();
  // The write and the "false" get as far as innerInst, the block inside mid, and no further: mid
  // and top keep an empty mode and "true". The model inner itself is expected to end with "true"
  // although its instance shows "false".
  EXPECT_EQ(settings(), test_design::lines({
                            "top mode=<empty> pipe=true",
                            "top/midInst mode=<empty> pipe=<empty>",
                            "mid mode=<empty> pipe=true",
                            "mid/innerInst mode=busAccessWrite pipe=false",
                            "inner mode=busAccessWrite pipe=true",
                        }));
}

// A top model that is itself "false" while its blocks say nothing keeps the
// setting to itself.
TEST_F(BusModelSetupTest, ATopLevelFalseStaysLocal) {
  Model* top = busModel("top");
  Model* mid = busModel("mid");
  Model* inner = busModel("inner");
  // Here the "false" sits on the model's own parameter and not on a block, in contrast to the deep
  // case, where a block's "false" spreads through the hierarchy.
  setParam(top, vorsk::A_BUS_USE_PIPELINED_READS, vorsk::A_FALSE);
  modelBlock(top, "midInst", mid);
  modelBlock(mid, "innerInst", inner);
  busBlock(inner, "r", &vorsk::A_BUS_ACCESS_READ);
  runSetup();
  // The read mode still climbs from inner to top, so the local "false" doesn't hold up access
  // modes. Everything below top, including its own block midInst, ends with "true".
  EXPECT_EQ(settings(), test_design::lines({
                            "top mode=busAccessRead pipe=false",
                            "top/midInst mode=busAccessRead pipe=true",
                            "mid mode=busAccessRead pipe=true",
                            "mid/innerInst mode=busAccessRead pipe=true",
                            "inner mode=busAccessRead pipe=true",
                        }));
  const std::string once = test_design::designXml(design);
  // The local "false" must also survive a second run without starting to spread, now that the
  // models and model blocks below carry an explicit "true".
  runSetup();
  EXPECT_EQ(test_design::designXml(design), once);
}

// A model used twice: both model blocks carry its mode, and a "false" in it
// reaches both parents.
TEST_F(BusModelSetupTest, AModelUsedTwiceUpdatesEveryInstance) {
  Model* a = busModel("a");
  Model* b = busModel("b");
  Model* shared = busModel("shared");
  modelBlock(a, "one", shared);
  modelBlock(b, "two", shared);
  // The second instance in the same parent checks that the update doesn't stop at the first block
  // that refers to shared; "a" covers a use from another parent.
  modelBlock(b, "three", shared);
  busBlock(shared, "r", &vorsk::A_BUS_ACCESS_READ_WRITE);
  setParam(shared->getBlock(str("r")), vorsk::A_BUS_USE_PIPELINED_READS, vorsk::A_FALSE);
  runSetup();
  EXPECT_EQ(settings(), test_design::lines({
                            "a mode=busAccessReadWrite pipe=false",
                            "a/one mode=busAccessReadWrite pipe=false",
                            "b mode=busAccessReadWrite pipe=false",
                            "b/three mode=busAccessReadWrite pipe=false",
                            "b/two mode=busAccessReadWrite pipe=false",
                            "shared mode=busAccessReadWrite pipe=false",
                        }));
}

} // namespace busmodelsetup_test
