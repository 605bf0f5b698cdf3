// Rewiring of scheduled-model blocks from their original compound ports to
// the scalar ports named by their handles' unroll mappings.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/scheduledmodelhandle.h"
#include "vorsk/scheduledmodeltypehandler.h"
#include "vorsk/passes/unrolling/unrollscheduledmodelpass.h"
#include "vorsk/wire.h"
#include "test_aggunroll.h"
#include "test_design.h"
#include "test_unroll.h"

namespace unrollscheduledmodel_test {

using test_design::lines;
using test_design::ScheduledPort;
using test_design::structureLines;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

// The tests build a model around a scheduled-model block, run the pass through the scheduler and
// compare the structure as text lines. The block's flag for original types drives the pass: "true"
// means its ports still have their compound form, and the pass turns it to "false" once the block
// is rewired.
class ScheduledModelUnrollTest : public test_design::DesignTest {
protected:
  // A block of no particular type with one output wire "out".
  Wire* driver(Model* m, const std::string& name) { return wire(block(m, name), "out"); }
  // A block that reads nothing yet (a consumer of the scheduled block).
  Block* consumer(Model* m, const std::string& name) { return block(m, name); }
  void runPass() { test_design::runUnrollPasses(design, {"UnrollScheduledModelPass"}); }
  std::string flag(const Block& b) { return text(b.getParam(key(vorsk::A_SCHEDULED_MODEL_ORIGINAL_TYPES))); }
  // Matches a whole line, not a part of one, so "conn b.x_1 <- ..." cannot be satisfied by a port
  // with a longer name.
  static bool has(const std::vector<std::string>& all, const std::string& line) {
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // The result goes through lines(), as the expected lists do, so a test does not depend on the
  // order in which the block keeps its ports.
  std::vector<std::string> portNames(const Block& b) {
    std::vector<std::string> names;
    for (const vorsk::Port& p : b.ports()) names.push_back(text(p.getName()));
    return lines(names);
  }
  // Iterating over a block gives its wires; its ports have a range of their own.
  std::vector<std::string> wireNames(const Block& b) {
    std::vector<std::string> names;
    for (const Wire& w : b) names.push_back(text(w.getName()));
    return lines(names);
  }
};

TEST_F(ScheduledModelUnrollTest, TheFlagSelectsTheBlocks) {
  // A model without scheduled-model blocks, and blocks whose flag is
  // "false" or absent, stay as they are.
  Model* plain = model("plain");
  connect(driver(plain, "a"), consumer(plain, "c"), "in");
  Model* m = model("m");
  Block* off = test_design::scheduledModelBlock(*this, m, "off", {{"x", "v2:s8.0", driver(m, "a")}}, {});
  setParam(off, vorsk::A_SCHEDULED_MODEL_ORIGINAL_TYPES, vorsk::A_FALSE);
  Block* absent = test_design::scheduledModelBlock(*this, m, "absent", {{"x", "v2:s8.0", driver(m, "b")}}, {});
  // Setting an empty reference takes the parameter away, which makes the flag absent rather than
  // false.
  absent->setParam(key(vorsk::A_SCHEDULED_MODEL_ORIGINAL_TYPES), vorsk::ValueRefBase<vorsk::Value>());
  // The flag set on a block of another type does not count either.
  Block* other = block(m, "other", "someBlock");
  setParam(other, vorsk::A_SCHEDULED_MODEL_ORIGINAL_TYPES, vorsk::A_TRUE);
  // Both snapshots are taken after the setup is complete, so a difference later can only come from
  // the pass.
  const std::vector<std::string> plainBefore = structureLines(*plain), before = structureLines(*m);
  runPass();
  EXPECT_EQ(structureLines(*plain), plainBefore);
  EXPECT_EQ(structureLines(*m), before);
  EXPECT_TRUE(listener.messages.empty());
}

// Even with nothing to split, the pass replaces the output wire and moves its readers to the new
// one, while a scalar input keeps the very wire it had. Code that holds a pointer to an output
// wire must fetch it again after the pass.
TEST_F(ScheduledModelUnrollTest, ScalarPortsKeepTheirInputsAndGetNewOutputWires) {
  Model* m = model("m");
  Wire* a = driver(m, "a");
  // The consumers are made before the scheduled block because its output description names their
  // ports, c1.in and c2.in, to be connected at once.
  consumer(m, "c1");
  consumer(m, "c2");
  Block* b = test_design::scheduledModelBlock(*this, m, "b", {{"i", "s8.0", a}},
                                              {{"o", "u1.0", nullptr, {"c1.in", "c2.in"}}});
  // A mark on the old wire tells it from the new one.
  b->getWire(str("o"))->setParam(str("testMark"), num(1));
  runPass();
  EXPECT_EQ(&b->getPort(str("i"))->getWire(), a);
  // Looked up anew by name, as a pointer taken before the run would belong to the wire that was
  // replaced.
  const Wire* newOutput = b->getWire(str("o"));
  ASSERT_NE(newOutput, nullptr);
  // The mark was put on the old wire; its absence shows that this is another wire under the same
  // name.
  EXPECT_FALSE(newOutput->getParam(str("testMark")).valid());
  const std::vector<std::string> all = structureLines(*m);
  EXPECT_TRUE(has(all, "conn c1.in <- b.o"));
  EXPECT_TRUE(has(all, "conn c2.in <- b.o"));
  EXPECT_EQ(flag(*b), "false");
  EXPECT_EQ(portNames(*b), std::vector<std::string>{"i"});
  EXPECT_EQ(wireNames(*b), std::vector<std::string>{"o"});
  // Driver a, the two consumers and b: no pack or unpack block is put in for scalar ports.
  EXPECT_EQ(m->size(), 4u);
}

// One block with a vector input, a scalar input, a complex output read twice and an aggregate
// output nobody reads. Inputs are taken apart by unpack blocks in front of the block, outputs are
// put together by pack blocks behind it, and the neighbours go on seeing compound signals.
TEST_F(ScheduledModelUnrollTest, CompoundPortsGoThroughUnpackAndPackTrees) {
  Model* m = model("m");
  Wire* w = driver(m, "w");
  Wire* s = driver(m, "s");
  consumer(m, "c1");
  consumer(m, "c2");
  Block* b = test_design::scheduledModelBlock(
      *this, m, "b", {{"x", "v4:s8.0", w}, {"k", "s8.0", s}},
      {{"z", "cs8.0", nullptr, {"c1.in", "c2.in"}}, {"u", "a(s8.0,u1.0)", nullptr, {}}});
  // The handle is read before the run, so the names checked afterwards come from the mappings the
  // pass was given and not from its result.
  const vorsk::ScheduledModelHandle handle = test_design::storedHandle(*b);
  ASSERT_TRUE(handle.valid());
  runPass();
  // The streamed text is evaluated only if the check fails, that is, when there is a message, so
  // front() has an element to return.
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_EQ(flag(*b), "false");

  // The vector input: its wire feeds one unpack block (b vup), whose
  // elements 0 to 3 feed the inputs the mappings name for [vector 0] to
  // [vector 3]; the former input is gone.
  const vorsk::UnrollMappings inputs = handle.getInputUnrollMappings();
  const std::vector<std::string> all = structureLines(*m);
  EXPECT_TRUE(has(all, "block (b vup) vectorUnpackBlock"));
  EXPECT_TRUE(has(all, "conn (b vup).vectorUnpackPortIn <- w.out"));
  for (int i = 0; i < 4; ++i) {
    const std::string name =
        text(inputs.getUnrolledPortName(str("x"), test_design::indexFromText("[vector " + std::to_string(i) + "]")));
    // Fixes the naming of the test's own handle: [vector 2] of x becomes x_2. The connection lines
    // below rely on it.
    EXPECT_EQ(name, "x_" + std::to_string(i));
    EXPECT_TRUE(has(all, "conn b." + name + " <- (b vup)." + std::to_string(i))) << name;
  }
  EXPECT_EQ(portNames(*b), lines({"k", "x_0", "x_1", "x_2", "x_3"}));
  EXPECT_EQ(&b->getPort(str("k"))->getWire(), s);

  // The complex output: two wires named for the real and imaginary parts,
  // packed by one block whose output drives both former consumers.
  const vorsk::UnrollMappings outputs = handle.getOutputUnrollMappings();
  // The real part is element 0 and the imaginary part element 1, so z_0 must reach the real input
  // of the pack block; swapping them would still give a well-formed design.
  EXPECT_EQ(text(outputs.getUnrolledPortName(str("z"), test_design::indexFromText("[complex real]"))), "z_0");
  EXPECT_EQ(text(outputs.getUnrolledPortName(str("z"), test_design::indexFromText("[complex imaginary]"))), "z_1");
  for (const char* line : {"block (b cp) complexPackBlock", "conn (b cp).complexPackPortReal <- b.z_0",
                           "conn (b cp).complexPackPortImag <- b.z_1", "conn c1.in <- (b cp).complexPackWireOut",
                           "conn c2.in <- (b cp).complexPackWireOut"})
    EXPECT_TRUE(has(all, line)) << line;

  // The unused aggregate output still gets its scalar wires and its pack
  // block, whose output drives nothing.
  for (const char* line : {"block (b ap) aggregatePackBlock", "conn (b ap).0 <- b.u_0", "conn (b ap).1 <- b.u_1",
                           "wire (b ap).aggregateWireOut"})
    EXPECT_TRUE(has(all, line)) << line;
  EXPECT_EQ(m->getBlock(pv("(b ap)"))->getWire(key(vorsk::A_APACK_WIRE_OUT))->port_size(), 0u);
  // The compound wires z and u are gone, leaving two scalar wires for each.
  EXPECT_EQ(wireNames(*b), lines({"u_0", "u_1", "z_0", "z_1"}));

  // A second run changes nothing.
  runPass();
  // The flag is "false" by now, so the block is passed over. Without that, its scalar ports would
  // be treated as original ones a second time.
  EXPECT_EQ(structureLines(*m), all);
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

// The block reads its own outputs, so the wire an input depends on is itself replaced during the
// rewiring. No input may be left on a removed wire.
TEST_F(ScheduledModelUnrollTest, AFedBackInputReadsTheWireThatReplacesItsOutput) {
  Model* m = model("m");
  consumer(m, "c");
  // Scalar: input a reads output y, which c reads too. Compound: input x
  // reads output z.
  Block* b = test_design::scheduledModelBlock(*this, m, "b", {{"a", "s8.0"}, {"x", "v2:s8.0"}},
                                              {{"y", "s8.0", nullptr, {"c.in"}}, {"z", "v2:s8.0", nullptr, {}}});
  // The loops are closed after the block is made, because its output wires do not exist before
  // that.
  connect(b->getWire(str("y")), b, "a");
  // The compound loop runs through both trees afterwards: z_0 and z_1 go into the pack block (b
  // vp), its output into the unpack block (b vup), and elements 0 and 1 from there into x_0 and
  // x_1.
  connect(b->getWire(str("z")), b, "x");
  runPass();
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  const std::vector<std::string> all = structureLines(*m);
  for (const char* line :
       {"conn b.a <- b.y", "conn c.in <- b.y", "conn (b vp).0 <- b.z_0", "conn (b vp).1 <- b.z_1",
        "conn (b vup).vectorUnpackPortIn <- (b vp).vectorPackWireOut", "conn b.x_0 <- (b vup).0",
        "conn b.x_1 <- (b vup).1"})
    EXPECT_TRUE(has(all, line)) << line;
  EXPECT_EQ(portNames(*b), lines({"a", "x_0", "x_1"}));
  EXPECT_EQ(wireNames(*b), lines({"y", "z_0", "z_1"}));
  EXPECT_EQ(flag(*b), "false");
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

// Two blocks of top refer to the same model, so it is reached twice in the model tree although its
// contents exist once. A second rewiring would leave a second unpack block.
TEST_F(ScheduledModelUnrollTest, AModelInstantiatedTwiceIsRewiredOnce) {
  Model* top = model("top");
  Model* sub = model("sub");
  Block* in = inputBlock(sub, "in", {"x"});
  Block* b = test_design::scheduledModelBlock(*this, sub, "b", {{"x", "v2:s8.0", in->getWire(str("x"))}}, {});
  modelBlock(top, "mb1", sub);
  modelBlock(top, "mb2", sub);
  runPass();
  EXPECT_EQ(flag(*b), "false");
  EXPECT_EQ(portNames(*b), lines({"x_0", "x_1"}));
  std::size_t unpacks = 0;
  // The comparison adds 1 for a match and 0 otherwise, which counts the unpack blocks of the
  // model.
  for (const Block& blk : *sub) unpacks += text(blk.getParam(key(vorsk::A_BLOCK_TYPE))) == "vectorUnpackBlock";
  EXPECT_EQ(unpacks, 1u);
}

TEST_F(ScheduledModelUnrollTest, TheModelTreeIsRequiredAndRunsFirst) {
  // The pass asks its context for the model tree, which is a restriction
  // when the tree is not in the run: a schedule of this pass alone works.
  Model* m = model("m");
  Block* b = test_design::scheduledModelBlock(*this, m, "b", {{"x", "v2:s8.0", driver(m, "w")}}, {});
  // Uses a scheduler of its own with this single pass added, so the model tree can get into the
  // run only through the pass's declaration.
  vorsk::PassScheduler scheduler;
  scheduler.addPass("UnrollScheduledModelPass");
  scheduler.apply(design);
  EXPECT_EQ(flag(*b), "false");

  vorsk::UnrollScheduledModelPass pass;
  vorsk::PassDeclarations declarations;
  pass.declare(declarations);
  // An ASSERT, since the next check reads element 0. The size of one also fixes that the pass
  // requires nothing else.
  ASSERT_EQ(declarations.getRequiredPasses().size(), 1u);
  EXPECT_TRUE(declarations.getRequiredPasses()[0] ==
              vorsk::internal::PassRequest(vorsk::ModelTreePass::sName, vorsk::ParamContext()));
  EXPECT_EQ(pass.getName(), "UnrollScheduledModelPass");
}

// The type handler reads the same flag as the pass. While it is "true" the ports get the original
// compound types from the handle; once it is "false" they get the types of the unrolled ports.
TEST_F(ScheduledModelUnrollTest, TheTypeRuleFollowsTheFlag) {
  ctx->getBlockClass(vorsk::A_SCHEDULED_MODEL_BLOCK)
      ->registerOwned<vorsk::TypeInferHandler2>(new vorsk::internal::ScheduledModelTypeHandler());
  Model* m = model("m");
  // The last argument is the type given to the unrolled ports. It is s6.0 on purpose: splitting
  // v2:u4.0 would give u4.0 and splitting cs8.0 would give s8.0, so s6.0 after the pass can only
  // come from the handle.
  Block* b = test_design::scheduledModelBlock(*this, m, "b", {{"x", "v2:u4.0", driver(m, "w")}, {"k", "s8.0", driver(m, "s")}},
                                              {{"z", "cs8.0"}}, "s6.0");
  // Another block of the same class whose handle does not read back is not
  // typed at all.
  Block* junk = block(m, "junk", &vorsk::A_SCHEDULED_MODEL_BLOCK);
  junk->setParam(key(vorsk::A_SCHEDULED_MODEL_VALUE), pv("(junk)"));
  setParam(junk, vorsk::A_SCHEDULED_MODEL_ORIGINAL_TYPES, vorsk::A_TRUE);
  // The port and the wire are there so that the missing types show: each is listed with "-" in the
  // result.
  connect(driver(m, "v"), junk, "x");
  wire(junk, "z");
  {
    // The run lives in a block of its own, so its type results are gone before the pass removes
    // the ports and wires they describe.
    test_design::TypeRun run = test_design::runTypePasses(design);
    EXPECT_EQ(test_design::typeLines(*run.types, *m),
              lines({"port b.k s8.0", "port b.x v2:u4.0", "wire b.z cs8.0", "port junk.x -", "wire junk.z -",
                     "wire s.out s8.0", "wire v.out -", "wire w.out v2:u4.0"}));
  }
  runPass();
  EXPECT_EQ(flag(*b), "false");
  test_design::TypeRun run = test_design::runTypePasses(design);
  const std::vector<std::string> after = test_design::typeLines(*run.types, *m);
  // x_0, x_1, z_0 and z_1 take the unrolled type, while the scalar input k has s8.0 before and
  // after.
  for (const char* line : {"port b.x_0 s6.0", "port b.x_1 s6.0", "port b.k s8.0", "wire b.z_0 s6.0", "wire b.z_1 s6.0"})
    EXPECT_TRUE(has(after, line)) << line;
}

// ---------------------------------------------------------------- blocks that cannot be rewired

TEST_F(ScheduledModelUnrollTest, BlocksThatCannotBeRewiredAreReportedAndLeftAlone) {
  // One way to damage a block and the single report it must lead to. The block must then be left
  // as it was, without a partly built tree.
  struct Case {
    const char* name;
    // Changes the block's stored handle.
    std::function<void(Block&)> spoil;
    // Holds the model's name, and models are numbered by their place in the table: the first case
    // is /m0/, the fifth /m4/. Adding or moving a case means renumbering the messages after it.
    const char* message;
  };
  // Replaces the input or the output mappings by a set that names [vector 0] alone. The port is
  // v2:s8.0, so element 1 has no name and the report gives index 1. The handle still reads back;
  // the gap is noticed only when the elements are looked up.
  auto withoutLeaf = [this](bool inputs) {
    // Captures the choice by value, because the returned function is called after withoutLeaf has
    // ended.
    return [this, inputs](Block& b) {
      vorsk::ScheduledModelHandle handle = test_design::storedHandle(b);
      vorsk::UnrollMappings partial;
      partial.addMapping(str(inputs ? "x" : "z"), test_design::indexFromText("[vector 0]"),
                         str(inputs ? "x_0" : "z_0"));
      if (inputs)
        handle.setInputUnrollMappings(partial);
      else
        handle.setOutputUnrollMappings(partial);
      test_design::storeHandle(b, handle);
    };
  };
  // Swaps one item of the stored handle tuple, counted from 0. It works on the value itself
  // because the handle's setters take finished UnrollMappings and could not put a malformed set
  // in.
  auto replacedItem = [this](std::size_t position, const std::string& textForm) {
    return [this, position, textForm](Block& b) {
      const vorsk::PureValueRef stored = test_design::storedHandle(b).toValue();
      const auto* tuple = dynamic_cast<const vorsk::PureTupleValue*>(stored.get_ptr());
      // In this nested function a failed ASSERT returns from the function only, and the test goes
      // on with the case after recording the failure.
      ASSERT_NE(tuple, nullptr);
      std::vector<vorsk::PureValueRef> items(tuple->begin(), tuple->end());
      ASSERT_LT(position, items.size());
      items[position] = pv(textForm);
      b.setParam(key(vorsk::A_SCHEDULED_MODEL_VALUE), vorsk::PureTupleValue::get(items, ctx));
    };
  };
  const std::vector<Case> cases = {
      {"not a handle", [this](Block& b) { b.setParam(key(vorsk::A_SCHEDULED_MODEL_VALUE), pv("(junk 1 2)")); },
       "SCHEDULED_MODEL_UNROLL_BAD_HANDLE{block=[/m0/b],reason=handle}"},
      {"no original types",
       [this](Block& b) {
         const vorsk::ScheduledModelHandle old = test_design::storedHandle(b);
         // A handle made anew carries no original types. The types, domains and mappings are
         // copied from the old one, so the missing original types are what the pass has to
         // complain about.
         vorsk::ScheduledModelHandle fresh = vorsk::ScheduledModelHandle::createScheduledModelHandle(
             str("generated"), vorsk::ScheduledModelPortList({str("x_0"), str("x_1")}, {str("z_0"), str("z_1")}),
             old.getScheduledModelTypes(), old.getScheduledModelDomains(), vorsk::ScheduledModelTimesteps({}, {}));
         fresh.setInputUnrollMappings(old.getInputUnrollMappings());
         fresh.setOutputUnrollMappings(old.getOutputUnrollMappings());
         test_design::storeHandle(b, fresh);
       },
       "SCHEDULED_MODEL_UNROLL_BAD_HANDLE{block=[/m1/b],reason=originalTypes}"},
      // Mappings that give one unrolled name to two elements do not read
      // back, and with them the whole handle.
      {"input mappings", replacedItem(6, "(unrollMappingsTag (x (((compoundIndexTypeVector 0) d) "
                                         "((compoundIndexTypeVector 1) d))))"),
       "SCHEDULED_MODEL_UNROLL_BAD_HANDLE{block=[/m2/b],reason=handle}"},
      {"output mappings", replacedItem(7, "(unrollMappingsTag (z (((compoundIndexTypeVector 0) d) "
                                          "((compoundIndexTypeVector 1) d))))"),
       "SCHEDULED_MODEL_UNROLL_BAD_HANDLE{block=[/m3/b],reason=handle}"},
      {"input leaf without a name", withoutLeaf(true),
       "SCHEDULED_MODEL_UNROLL_NO_ELEMENT_NAME{block=[/m4/b],index=(compoundDecorIndexTag "
       "(compoundIndexTypeVector 1)),port=x}"},
      {"output leaf without a name", withoutLeaf(false),
       "SCHEDULED_MODEL_UNROLL_NO_ELEMENT_NAME{block=[/m5/b],index=(compoundDecorIndexTag "
       "(compoundIndexTypeVector 1)),wire=z}"},
  };
  int n = 0;
  for (const Case& c : cases) {
    Model* m = model("m" + std::to_string(n++));
    consumer(m, "c");
    // The same block for each case, with a two-element vector on both sides, so the reports differ
    // only through the damage done.
    Block* b = test_design::scheduledModelBlock(*this, m, "b", {{"x", "v2:s8.0", driver(m, "w")}},
                                                {{"z", "v2:s8.0", nullptr, {"c.in"}}});
    c.spoil(*b);
    const std::vector<std::string> before = structureLines(*m);
    // Drops the messages of the previous run; each run goes over the whole design, including the
    // models of earlier cases.
    listener.clear();
    runPass();
    EXPECT_EQ(structureLines(*m), before) << c.name;
    // The flag must stay "true": turned to "false", it would claim scalar ports that the block
    // does not have.
    EXPECT_EQ(flag(*b), "true") << c.name;
    // Blocks of the earlier cases are reported again; only this model's
    // report counts here.
    std::vector<std::string> reports;
    for (const std::string& line : listener.lines())
      if (line.find("block=[/" + text(m->getName()) + "/") != std::string::npos) reports.push_back(line);
    // Compares the complete list, so a second report for the same block fails the case just as a
    // missing one does.
    EXPECT_EQ(reports, std::vector<std::string>{c.message}) << c.name;
  }
}

} // namespace unrollscheduledmodel_test
