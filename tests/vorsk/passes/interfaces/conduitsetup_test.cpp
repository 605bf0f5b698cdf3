// The conduit set-up: roles and conduit names of the external ports of
// every model, carried up the model hierarchy.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/passes/interfaces/conduitsetuppass.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace conduitsetup_test {

using vorsk::Block;
using vorsk::Model;

class ConduitSetupTest : public test_design::DesignTest {
protected:
  // "<model> <port>=<role>/<conduit>" for every record, sorted; an empty
  // field prints as "-".
  std::vector<std::string> records(vorsk::ConduitSetupPass& pass) {
    std::vector<std::string> out;
    for (const auto& [model, conduits] : pass.getConduitInfos())
      for (const auto& [name, info] : conduits)
        out.push_back(model->getName()->toString() + " " + name->toString() + "=" + field(info.role) + "/" +
                      field(info.conduitName));
    return test_design::lines(out);
  }
  static std::string field(const vorsk::ValueRefBase<vorsk::StringValue>& v) {
    return v.valid() ? v->getString() : "-";
  }
  vorsk::ConduitSetupPass* run() {
    vorsk::PassScheduler scheduler;
    scheduler.requirePass(vorsk::ConduitSetupPass::sName);
    scheduler.requirePass(vorsk::ModelTreePass::sName);
    mResults = scheduler.apply(design);
    EXPECT_THAT(test_design::crossModelProblems(design), ::testing::IsEmpty());
    return mResults.getPass<vorsk::ConduitSetupPass>();
  }
  Block* in(Model* m) { return dynamic_cast<Block*>(m->getChild(str("in"))); }
  Block* out(Model* m) { return dynamic_cast<Block*>(m->getChild(str("out"))); }

  // ip: in --x--> fir.d; in --v--> pt (pass-through) --> fir.portValid;
  // fir --wireValid--> out.ov, fir --dout--> out.od.
  Model* ipModel() {
    Model* ip = model("ip");
    inputBlock(ip, "in", {"x", "v"});
    outputBlock(ip, "out");
    Block* fir = block(ip, "fir", &vorsk::A_FIR_BLOCK);
    connect(in(ip)->getWire(str("x")), fir, "d");
    Block* pt = block(ip, "pt");
    connect(in(ip)->getWire(str("v")), pt, "in");
    connect(wire(pt, "out"), fir, key(vorsk::A_PORT_VALID));
    connect(vorsk::Wire::create(*fir, key(vorsk::A_WIRE_VALID)), out(ip), "ov");
    connect(wire(fir, "dout"), out(ip), "od");
    return ip;
  }

  vorsk::PassResults mResults;
};

TEST_F(ConduitSetupTest, RolesAndConduitNamesOfConduitBlocks) {
  ipModel();
  // Ready wires: the channel-output block's named ready wire, and the same
  // name on a block without that parameter.
  Model* plain = model("plain");
  outputBlock(plain, "out");
  Block* withReady = block(plain, "co", &vorsk::A_CHANNEL_OUT_BLOCK);
  setParam(withReady, vorsk::A_CHANNEL_OUT_READY_PORT_NAME, str("rdy"));
  connect(wire(withReady, "rdy"), out(plain), "r1");
  connect(wire(block(plain, "co2", &vorsk::A_CHANNEL_OUT_BLOCK), "rdy"), out(plain), "r2");
  // Streaming mode: the model's name is the conduit name and tuple names
  // give the roles; a tuple without a role keeps the role found before.
  Model* st = model("st");
  setParam(st, vorsk::A_MERIDEL_ST_MODE, vorsk::A_TRUE);
  Block* stIn = inputBlock(st, "in", {});
  vorsk::Wire* sop = vorsk::Wire::create(*stIn, pv("(s (meridelIfaceRole startofpacket))"));
  Block* sig = block(st, "sig", &vorsk::A_SIGNAL_OUT_BLOCK);
  connect(sop, sig, key(vorsk::A_PORT_CHANNEL));
  outputBlock(st, "out");
  Block* chIn = block(st, "chin", &vorsk::A_CHANNEL_IN_BLOCK);
  vorsk::Wire* valid = vorsk::Wire::create(*chIn, key(vorsk::A_WIRE_VALID));
  connect(valid, out(st), pv("(o (meridelIfaceRole endofpacket))"));
  connect(valid, out(st), pv("(o2 plain)"));
  // Not a conduit block: nothing is recorded for its ports.
  Model* none = model("none");
  connect(wire(inputBlock(none, "in", {"a"}), "b"), block(none, "other", &vorsk::A_DELAY_BLOCK), "in");

  vorsk::ConduitSetupPass* pass = run();
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(records(*pass), test_design::lines({
                                "ip od=data/exp",
                                "ip ov=valid/exp",
                                "ip v=valid/exp",
                                "ip x=data/exp",
                                "plain r1=ready/exp",
                                "plain r2=data/exp",
                                "st (o (meridelIfaceRole endofpacket))=endofpacket/st",
                                "st (o2 plain)=endofpacket/st",
                                "st (s (meridelIfaceRole startofpacket))=startofpacket/st",
                            }));
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ConduitSetupTest, RecordsTravelUpEveryInstantiationPath) {
  Model* ip = ipModel();
  // silent holds a conduit block that reaches none of its ports: no records.
  Model* silent = model("silent");
  inputBlock(silent, "in", {"e"});
  block(silent, "ch", &vorsk::A_CHANNEL_IN_BLOCK);
  // h1 and h2 both instantiate ip; h1 also instantiates silent.
  Model* h1 = model("h1");
  inputBlock(h1, "in", {"hx", "he"});
  outputBlock(h1, "out");
  Block* i1 = modelBlock(h1, "i1", ip);
  connect(in(h1)->getWire(str("hx")), i1, "x");
  connect(wire(i1, "ov"), out(h1), "hov");
  Block* s1 = modelBlock(h1, "s1", silent);
  connect(in(h1)->getWire(str("he")), s1, "e");
  connect(wire(s1, "eo"), out(h1), "heo");
  Model* h2 = model("h2");
  inputBlock(h2, "in", {"gx"});
  Block* i2 = modelBlock(h2, "i2", ip);
  connect(in(h2)->getWire(str("gx")), i2, "x");
  // top instantiates h1, through a pass-through block on the way in.
  Model* top = model("top");
  inputBlock(top, "in", {"tx"});
  Block* pt = block(top, "pt");
  connect(in(top)->getWire(str("tx")), pt, "in");
  connect(wire(pt, "out"), modelBlock(top, "t1", h1), "hx");

  vorsk::ConduitSetupPass* pass = run();
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(records(*pass), test_design::lines({
                                "h1 he=-/-",
                                "h1 heo=-/-",
                                "h1 hov=valid/exp",
                                "h1 hx=data/exp",
                                "h2 gx=data/exp",
                                "ip od=data/exp",
                                "ip ov=valid/exp",
                                "ip v=valid/exp",
                                "ip x=data/exp",
                                "silent e=-/-",
                                "silent eo=-/-",
                                "top tx=data/exp",
                            }));

  // A model without records: an empty map, which then stands in the table.
  EXPECT_EQ(pass->getConduitInfos().count(h2) + pass->getConduitInfos().count(top), 2u);
  Model* lone = model("lone");
  EXPECT_TRUE(pass->getConduitInfosForModel(lone).empty());
  EXPECT_EQ(pass->getConduitInfos().count(lone), 1u);
}

TEST_F(ConduitSetupTest, ASecondRunAddsToTheSameTable) {
  const Model* ip = ipModel();
  vorsk::ConduitSetupPass* pass = run();
  ASSERT_NE(pass, nullptr);
  const std::vector<std::string> first = records(*pass);
  // The design gains another model with a conduit block and loses ip's
  // model. The new model is made while ip's still lives, so it cannot take
  // its address; ip's records are then read by that address only, never
  // through the freed model.
  Model* more = model("more");
  connect(wire(inputBlock(more, "in", {}), "y"), block(more, "sig", &vorsk::A_SIGNAL_IN_BLOCK), "d");
  delete design.getChild(str("ip"));

  vorsk::PassContext::PassMap passes;
  passes[vorsk::internal::PassRequest(vorsk::ModelTreePass::sName, vorsk::ParamContext())] =
      mResults.getPass<vorsk::ModelTreePass>();
  vorsk::PassContext::PassParamMap params;
  vorsk::PassContext context(design, passes, params, nullptr);
  pass->apply(context);
  // The records of the first run are still there (4 of ip) beside the one
  // of more.
  EXPECT_EQ(first.size(), 4u);
  ASSERT_EQ(pass->getConduitInfos().count(ip), 1u);
  EXPECT_EQ(pass->getConduitInfos().at(ip).size(), 4u);
  std::size_t count = 0;
  for (const auto& entry : pass->getConduitInfos()) count += entry.second.size();
  EXPECT_EQ(count, 5u);
  ASSERT_EQ(pass->getConduitInfosForModel(more).size(), 1u);
  const auto& [port, info] = *pass->getConduitInfosForModel(more).begin();
  EXPECT_EQ(port->toString() + "=" + field(info.role) + "/" + field(info.conduitName), "y=data/exp");
}

TEST_F(ConduitSetupTest, AModelHierarchyThatLoopsEnds) {
  Model* a = model("a");
  Model* b = model("b");
  inputBlock(a, "in", {"x"});
  connect(in(a)->getWire(str("x")), block(a, "ch", &vorsk::A_CHANNEL_OUT_BLOCK), "d");
  inputBlock(b, "in", {"y"});
  connect(in(b)->getWire(str("y")), modelBlock(b, "toA", a), "x");
  connect(in(a)->getWire(str("x")), modelBlock(a, "toB", b), "y");

  vorsk::ConduitSetupPass* pass = run();
  ASSERT_NE(pass, nullptr);
  EXPECT_THAT(listener.ids(), ::testing::ElementsAre("RECURSIVE_MODEL_REFERENCE"));
  EXPECT_THAT(records(*pass), ::testing::Contains("a x=data/exp"));
}

} // namespace conduitsetup_test
