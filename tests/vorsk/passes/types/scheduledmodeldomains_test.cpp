// The domains of a model's inputs and outputs before generation, seen from
// outside its instance or from inside the model.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "domain_test_support.h"
#include "vorsk/block.h"
#include "vorsk/blockclass.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/key_constants.h"
#include "vorsk/scheduledmodelhandle.h"
#include "vorsk/wire.h"

namespace scheduledmodeldomains_test {

using vorsk::Block;
using vorsk::Model;

class ScheduledModelDomainsTest : public domain_test::DomainTest {
protected:
  // sub: in --i--> fi.a, fi --o--> out.o; in --j--> fj.b; a begin boundary
  //   D2 on in>j.
  // top (root): src1 --s1--> r1.i, src2 --s2--> r1.j, r1 --o--> tout.r;
  //   tin --t--> tsink.x, tin --u--> usink.x, qsrc --q--> tout.q;
  //   D1 begins at s1, D2 at s2, D3 ends at tsink.x, D0 begins at tin>u,
  //   D4 ends at tout.q.
  void build() {
    sub = model("sub");
    Block* in = inputBlock(sub, "in", {"i", "j"});
    Block* out = outputBlock(sub, "out");
    connect(in->getWire(str("i")), block(sub, "fi"), "a");
    connect(wire(dynamic_cast<Block*>(sub->getChild(str("fi"))), "o"), out, "o");
    connect(in->getWire(str("j")), block(sub, "fj"), "b");
    setParam(sub, vorsk::A_SYNTH_SCHEDULE_DOMAINS, pv("((D2 scheduleDomainBegin (in wireTag j)))"));

    top = model("top");
    makeRoot(top);
    r1 = modelBlock(top, "r1", sub);
    connect(wire(block(top, "src1"), "s1"), r1, "i");
    connect(wire(block(top, "src2"), "s2"), r1, "j");
    Block* tout = outputBlock(top, "tout");
    connect(wire(r1, "o"), tout, "r");
    connect(wire(block(top, "qsrc"), "q"), tout, "q");
    Block* tin = inputBlock(top, "tin", {"t", "u"});
    connect(tin->getWire(str("t")), block(top, "tsink"), "x");
    connect(tin->getWire(str("u")), block(top, "usink"), "x");
    setParam(top, vorsk::A_SYNTH_SCHEDULE_DOMAINS,
             pv("((D1 scheduleDomainBegin (src1 wireTag s1)) (D2 scheduleDomainBegin (src2 wireTag s2)) "
                "(D3 scheduleDomainEnd (tsink portTag x)) (D0 scheduleDomainBegin (tin wireTag u)) "
                "(D4 scheduleDomainEnd (tout portTag q)))"));
  }

  ScheduledModelDomainsTest() {
    // Each port of a model block keeps its own domain.
    ctx->getBlockClass(key(vorsk::A_MODEL_BLOCK))
        ->registerHandler(typeid(vorsk::DomainPropagationHandler), new vorsk::IndependentPortsDomainHandler, true);
  }

  // "in <name>=<domain>" and "out <name>=<domain>" for the names asked.
  std::vector<std::string> view(const vorsk::ScheduledModelDomains& d, const std::vector<std::string>& inputs,
                                const std::vector<std::string>& outputs) {
    EXPECT_TRUE(d.valid());
    std::vector<std::string> lines;
    for (const std::string& n : inputs) {
      vorsk::PureValueRef v = d.getInputPortDomain(str(n));
      if (v.valid()) lines.push_back("in " + n + "=" + text(v));
    }
    for (const std::string& n : outputs) {
      vorsk::PureValueRef v = d.getOutputPortDomain(str(n));
      if (v.valid()) lines.push_back("out " + n + "=" + text(v));
    }
    return lines;
  }
  std::vector<std::string> subView(const std::vector<const Block*>& chain) {
    return view(vorsk::ScheduledModelDomains::inferFromModel(*sub, chain), {"i", "j"}, {"o"});
  }

  Model* sub = nullptr;
  Model* top = nullptr;
  Block* r1 = nullptr;
};

TEST_F(ScheduledModelDomainsTest, OutsideViewWhenTheHolderIsNotCircuitTimed) {
  build();
  // The instance's port and wire names, looked up without the instance.
  const std::vector<std::string> outside{"in i=D1", "in j=D2", "out o=D1"};
  EXPECT_EQ(subView({r1}), outside);
  setParam(top, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_FALSE);
  EXPECT_EQ(subView({r1}), outside);
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduledModelDomainsTest, InsideViewLeavesOutBoundaryPoints) {
  build();
  // A holder with another circuit timing (still scheduled): the model's own
  // boundary blocks under the full chain; in>j is a begin boundary of sub.
  setParam(top, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_SYNTH_SCHEDULED);
  EXPECT_EQ(subView({r1}), (std::vector<std::string>{"in i=D1", "out o=D1"}));

  // The top model with an empty chain: tin>u and tout.q have domains in the
  // analysis but are boundaries of top.
  const vorsk::DomainAnalysisInfo analysis = vorsk::DomainInference::inferDomains(design);
  const Block* tin = dynamic_cast<const Block*>(top->getChild(str("tin")));
  const Block* tout = dynamic_cast<const Block*>(top->getChild(str("tout")));
  EXPECT_EQ(text(analysis.getDomain(*tin->getWire(str("u")), {})), "D0");
  EXPECT_EQ(text(analysis.getDomain(*tout->getPort(str("q")), {})), "D4");
  EXPECT_EQ(view(vorsk::ScheduledModelDomains::inferFromModel(*top, {}), {"t", "u"}, {"r", "q"}),
            (std::vector<std::string>{"in t=D3", "out r=D1"}));

  // sub is no root of its own: nothing under the empty chain, a valid record.
  EXPECT_TRUE(subView({}).empty());
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduledModelDomainsTest, CircuitTimedHolderGivesTheInsideView) {
  // sub2 (no input block): g --o--> out.o with a begin L on g>o; its
  // instance h1 sits in the circuit-timed root H, which holds no domains.
  Model* sub2 = model("sub2");
  Block* g = block(sub2, "g");
  connect(wire(g, "o"), outputBlock(sub2, "out"), "o");
  setParam(sub2, vorsk::A_SYNTH_SCHEDULE_DOMAINS, pv("((L scheduleDomainBegin (g wireTag o)))"));
  Model* holder = model("H");
  makeRoot(holder);
  setParam(holder, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_TRUE);
  Block* h1 = modelBlock(holder, "h1", sub2);
  connect(wire(h1, "o"), block(holder, "sink"), "x");
  connect(wire(block(holder, "src"), "s"), h1, "i");

  const vorsk::ScheduledModelDomains d = vorsk::ScheduledModelDomains::inferFromModel(*sub2, {h1});
  EXPECT_EQ(view(d, {"i"}, {"o"}), (std::vector<std::string>{"out o=L"}));
  EXPECT_FALSE(d.getInputPortDomain(str("i")).valid());
  // The instance's own wire, which the outside view would have read, has
  // no domain in the holder.
  EXPECT_FALSE(vorsk::DomainInference::inferDomains(design).getDomain(*h1->getWire(str("o")), {}).valid());
}

} // namespace scheduledmodeldomains_test
