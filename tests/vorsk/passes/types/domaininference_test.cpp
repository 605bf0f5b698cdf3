// Schedule-domain inference on small purpose-built designs.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "domain_test_support.h"
#include "vorsk/blockclass.h"
#include "vorsk/passes/types/domaininfer.h"

using namespace vorsk;

namespace {

using DomainMap = std::map<std::string, std::string>;

// Fixes the domain of every output wire of its block to the block's
// "testDomain" parameter; nothing spreads through the block.
class TestStaticHandler : public DomainPropagationHandler {
public:
  // Pairs each wire of the block with the same value under the chain passed in, so each instance
  // of a model gets points of its own. For a block st with "testDomain" ST and one wire o, the
  // result is the single pair of o and ST. Ports get no entry; they can get a domain only through
  // propagation.
  std::vector<std::pair<DomainPoint, PureValueRef>> inferStatic(const Block& block,
                                                                const RefChain& refChain) const override {
    std::vector<std::pair<DomainPoint, PureValueRef>> result;
    const PureValueRef domain =
        to_pure(block.getParam(PureValueRef(StringValue::get("testDomain", block.getContext()))));
    for (const Wire& wire : block) result.emplace_back(DomainPoint(wire, refChain), domain);
    return result;
  }
  // The empty list stops a domain inside the block only. The connection from a wire to the next
  // port is still followed, which is how ST gets from st>o to out.o in the tests below.
  std::vector<DomainPoint> propagateFromPoint(const DomainPoint&) const override { return {}; }
};

// Each test builds a design, sets boundaries as a parameter of a scheduled model, runs
// inferDomains and compares text: domains() flattens the result for one model and chain, and the
// listener holds the reported errors.
class DomainInferenceTest : public domain_test::DomainTest {
protected:
  DomainInferenceTest() {
    // The handler is registered with a block class of the context, not with a design, so the extra
    // designs that one test makes from ctx find it as well. It is filed under the type of the base
    // class, DomainPropagationHandler, and not under its own type.
    ctx->getBlockClass(str("testStaticBlock"))
        ->registerHandler(typeid(DomainPropagationHandler), new TestStaticHandler, true);
  }

  // Every domain of the model's ports ("block.port") and wires ("block>wire")
  // under the chain.
  DomainMap domains(const DomainAnalysisInfo& info, const Model* m, const RefChain& chain) {
    // Points without a domain are left out, so comparing the whole map also checks that nothing
    // else got one. The separator keeps a port and a wire of the same name on one block apart:
    // "mid.a" is a port, "mid>q" a wire. The keys carry neither model nor chain, so one map stands
    // for one instance.
    DomainMap result;
    for (const Block& b : *m) {
      for (const Port& p : b.ports()) {
        const PureValueRef d = info.getDomain(p, chain);
        if (d.valid()) result[text(b.getName()) + "." + text(p.getName())] = text(d);
      }
      for (const Wire& w : b) {
        const PureValueRef d = info.getDomain(w, chain);
        if (d.valid()) result[text(b.getName()) + ">" + text(w.getName())] = text(d);
      }
    }
    return result;
  }

  // The block type selects TestStaticHandler and "testDomain" is the value it hands out. The block
  // starts without wires, and the handler yields nothing until the caller adds one with wire().
  Block* staticBlock(Model* m, const std::string& name, const std::string& domain) {
    Block* b = Block::create(*m, name);
    b->setParam(key(A_BLOCK_TYPE), str("testStaticBlock"));
    b->setParam(str("testDomain"), str(domain));
    return b;
  }
  // Call this before inferDomains in tests where a domain must not cross a model block from its
  // ports to its wires. With it, n.i can hold D while n>o holds ST without a conflict.
  void independentModelBlocks() {
    ctx->getBlockClass(key(A_MODEL_BLOCK))
        ->registerHandler(typeid(DomainPropagationHandler), new IndependentPortsDomainHandler, true);
  }

  // Scheduled root "top": src --s--> mid.a, mid --q--> sink.x, sink --y--> end.z
  Model* chainDesign() {
    // The chain comes back as a root without any boundary; the caller sets
    // A_SYNTH_SCHEDULE_DOMAINS. The model is named "top", and that name appears in the expected
    // error texts.
    Model* top = model("top");
    makeRoot(top);
    Block* src = block(top, "src");
    Block* mid = block(top, "mid");
    Block* sink = block(top, "sink");
    Block* end = block(top, "end");
    connect(wire(src, "s"), mid, "a");
    connect(wire(mid, "q"), sink, "x");
    connect(wire(sink, "y"), end, "z");
    return top;
  }
};

TEST_F(DomainInferenceTest, NoRootOrNoScheduledModelGivesNothing) {
  Model* top = chainDesign();
  // The empty value takes the root mark away while the boundary set next stays valid, so the empty
  // result is due to the missing root alone.
  top->setParam(key(A_SYNTH_OUTPUT_MODE), PureValueRef());
  setParam(top, A_SYNTH_SCHEDULE_DOMAINS, pv("((D scheduleDomainBegin (mid wireTag q)))"));
  EXPECT_TRUE(domains(DomainInference::inferDomains(design), top, {}).empty());

  // A root that is not scheduled and holds no model blocks.
  makeRoot(top);
  // The boundary from above is still set and top is a root again, so here it is the unscheduled
  // state that keeps the result empty.
  makeUnscheduled(top);
  EXPECT_TRUE(domains(DomainInference::inferDomains(design), top, {}).empty());
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(DomainInferenceTest, BoundariesSpreadOnlyInTheirDirection) {
  Model* top = chainDesign();
  struct Case {
    const char* boundary;
    DomainMap expected;
  };
  // The expected maps are complete, so a missing point counts as much as a listed one: the first
  // case has neither mid.a nor src>s, because a begin on mid>q must not run upstream.
  const std::vector<Case> cases = {
      // Begin on a wire: downstream only, not back through its driver.
      {"((D scheduleDomainBegin (mid wireTag q)))", {{"mid>q", "D"}, {"sink.x", "D"}, {"sink>y", "D"}, {"end.z", "D"}}},
      // Begin on a port: through its block, then downstream.
      {"((D scheduleDomainBegin (mid portTag a)))",
       {{"mid.a", "D"}, {"mid>q", "D"}, {"sink.x", "D"}, {"sink>y", "D"}, {"end.z", "D"}}},
      // End on a port: upstream only, not through its own block.
      {"((D scheduleDomainEnd (sink portTag x)))", {{"sink.x", "D"}, {"mid>q", "D"}, {"mid.a", "D"}, {"src>s", "D"}}},
      // End on a wire: through its block, then upstream.
      {"((D scheduleDomainEnd (mid wireTag q)))", {{"mid>q", "D"}, {"mid.a", "D"}, {"src>s", "D"}}},
      // Two regions that meet nowhere.
      {"((D scheduleDomainEnd (mid portTag a)) (E scheduleDomainBegin (mid wireTag q)))",
       {{"mid.a", "D"}, {"src>s", "D"}, {"mid>q", "E"}, {"sink.x", "E"}, {"sink>y", "E"}, {"end.z", "E"}}},
  };
  for (const Case& c : cases) {
    // Setting the parameter again replaces the boundary of the previous case, and inferDomains
    // starts from a new result, so one design serves all cases.
    setParam(top, A_SYNTH_SCHEDULE_DOMAINS, pv(c.boundary));
    EXPECT_EQ(domains(DomainInference::inferDomains(design), top, {}), c.expected) << c.boundary;
  }
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(DomainInferenceTest, ConflictsAreReportedAndKeepTheFirstDomain) {
  // src1 --s1--> j.a, src2 --s2--> j.b, j --o--> k.p; two begins meet in j.
  Model* top = model("top");
  makeRoot(top);
  Block* j = block(top, "j");
  connect(wire(block(top, "src1"), "s1"), j, "a");
  connect(wire(block(top, "src2"), "s2"), j, "b");
  connect(wire(j, "o"), block(top, "k"), "p");
  setParam(top, A_SYNTH_SCHEDULE_DOMAINS,
           pv("((D1 scheduleDomainBegin (src1 wireTag s1)) (D2 scheduleDomainBegin (src2 wireTag s2)))"));

  const DomainAnalysisInfo info = DomainInference::inferDomains(design);
  // At each clash the domain already there stays. The wire o is reached from a first and takes D1,
  // and k.p follows o, although D2 arrives at o as well.
  EXPECT_EQ(domains(info, top, {}),
            (DomainMap{{"src1>s1", "D1"}, {"src2>s2", "D2"}, {"j.a", "D1"}, {"j.b", "D2"}, {"j>o", "D1"}, {"k.p", "D1"}}));
  // The order traces the spreading. D1 and D2 first settle on a and b. D1 then goes from a through
  // j, finds D2 on b and takes the free wire o. D2 goes from b, finds D1 on o and then D1 on a.
  // That makes three reports, one for each refused overwrite.
  EXPECT_EQ(listener.lines(),
            (std::vector<std::string>{
                "BAD_DOMAIN_OVERWRITING_DOMAIN_INPUT{blockName=j,existingDomain=D2,modelName=top,overwritingDomain=D1,"
                "portName=b}",
                "BAD_DOMAIN_OVERWRITING_DOMAIN_OUTPUT{blockName=j,existingDomain=D1,modelName=top,overwritingDomain=D2,"
                "wireName=o}",
                "BAD_DOMAIN_OVERWRITING_DOMAIN_INPUT{blockName=j,existingDomain=D1,modelName=top,overwritingDomain=D2,"
                "portName=a}"}));
}

TEST_F(DomainInferenceTest, TwoBoundariesOnOnePointAreOneErrorAndTheLaterWins) {
  Model* top = chainDesign();
  setParam(top, A_SYNTH_SCHEDULE_DOMAINS,
           pv("((D1 scheduleDomainBegin (mid wireTag q)) (D2 scheduleDomainBegin (mid wireTag q)))"));
  const DomainAnalysisInfo info = DomainInference::inferDomains(design);
  // The clash is settled before anything spreads: there is one report, no overwriting error
  // follows, and the points downstream hold D2. This is the reverse of domains that meet while
  // spreading, where the first one stays.
  EXPECT_EQ(listener.lines(), (std::vector<std::string>{"BAD_DOMAIN_MULTIPLE_SIGNPOSTS{blockName=mid,modelName=top}"}));
  EXPECT_EQ(domains(info, top, {}), (DomainMap{{"mid>q", "D2"}, {"sink.x", "D2"}, {"sink>y", "D2"}, {"end.z", "D2"}}));
}

TEST_F(DomainInferenceTest, ModelUsedTwiceHasIndependentDomainsPerChain) {
  // sub: in --i--> f.a, f --o--> out.o
  Model* sub = model("sub");
  // Names join the two levels: port i of a block that refers to sub continues at wire i of the
  // input block, and port o of the output block continues at wire o of the referring block.
  Block* in = block(sub, "in", &A_INPUT_BLOCK);
  Block* f = block(sub, "f");
  Block* out = block(sub, "out", &A_OUTPUT_BLOCK);
  connect(wire(in, "i"), f, "a");
  connect(wire(f, "o"), out, "o");

  Model* top = model("top");
  makeRoot(top);
  Block* r1 = modelBlock(top, "r1", sub);
  Block* r2 = modelBlock(top, "r2", sub);
  connect(wire(block(top, "src1"), "s1"), r1, "i");
  connect(wire(block(top, "src2"), "s2"), r2, "i");
  connect(wire(r1, "o"), block(top, "sink1"), "x");
  connect(wire(r2, "o"), block(top, "sink2"), "x");
  setParam(top, A_SYNTH_SCHEDULE_DOMAINS,
           pv("((D1 scheduleDomainBegin (src1 wireTag s1)) (D2 scheduleDomainBegin (src2 wireTag s2)))"));

  const DomainAnalysisInfo info = DomainInference::inferDomains(design);
  // Both maps describe the same ports and wires of sub. The chain is part of the key under which a
  // domain is stored, so D1 under r1 and D2 under r2 do not conflict.
  const DomainMap inner1{{"in>i", "D1"}, {"f.a", "D1"}, {"f>o", "D1"}, {"out.o", "D1"}};
  const DomainMap inner2{{"in>i", "D2"}, {"f.a", "D2"}, {"f>o", "D2"}, {"out.o", "D2"}};
  EXPECT_EQ(domains(info, sub, {r1}), inner1);
  EXPECT_EQ(domains(info, sub, {r2}), inner2);
  EXPECT_TRUE(domains(info, sub, {}).empty());  // sub is no root of its own
  EXPECT_EQ(domains(info, top, {}),
            (DomainMap{{"src1>s1", "D1"}, {"r1.i", "D1"}, {"r1>o", "D1"}, {"sink1.x", "D1"},
                       {"src2>s2", "D2"}, {"r2.i", "D2"}, {"r2>o", "D2"}, {"sink2.x", "D2"}}));
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(DomainInferenceTest, BoundariesOfANestedScheduledModelApplyToEachInstance) {
  independentModelBlocks();
  Model* sub = model("sub");
  Block* in = block(sub, "in", &A_INPUT_BLOCK);
  Block* f = block(sub, "f");
  Block* out = block(sub, "out", &A_OUTPUT_BLOCK);
  connect(wire(in, "i"), f, "a");
  connect(wire(f, "o"), out, "o");
  // The boundary sits on sub, so its block name f is looked up there, and it takes effect once
  // under the chain of r1 and once under that of r2. The root itself has no boundary.
  setParam(sub, A_SYNTH_SCHEDULE_DOMAINS, pv("((E scheduleDomainBegin (f wireTag o)))"));

  Model* top = model("top");
  makeRoot(top);
  Block* r1 = modelBlock(top, "r1", sub);
  Block* r2 = modelBlock(top, "r2", sub);
  connect(wire(r1, "o"), block(top, "sink1"), "x");
  connect(wire(r2, "o"), block(top, "sink2"), "x");

  const DomainAnalysisInfo info = DomainInference::inferDomains(design);
  // in>i and f.a are missing because the begin on f>o runs downstream only.
  for (Block* r : {r1, r2}) EXPECT_EQ(domains(info, sub, {r}), (DomainMap{{"f>o", "E"}, {"out.o", "E"}}));
  // Out of the instance into the scheduled model that holds the block.
  EXPECT_EQ(domains(info, top, {}), (DomainMap{{"r1>o", "E"}, {"sink1.x", "E"}, {"r2>o", "E"}, {"sink2.x", "E"}}));
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(DomainInferenceTest, UnscheduledModelsOnTheWayGetNoDomains) {
  // leaf (scheduled): in --i--> f.a, f --o--> out.o, begin L on f.a
  Model* leaf = model("leaf");
  Block* leafIn = block(leaf, "in", &A_INPUT_BLOCK);
  Block* f = block(leaf, "f");
  Block* leafOut = block(leaf, "out", &A_OUTPUT_BLOCK);
  connect(wire(leafIn, "i"), f, "a");
  connect(wire(f, "o"), leafOut, "o");
  setParam(leaf, A_SYNTH_SCHEDULE_DOMAINS, pv("((L scheduleDomainBegin (f portTag a)))"));

  // mid (unscheduled): in --i--> v.i (v refers to leaf), v --o--> out.o
  Model* mid = model("mid");
  // A model counts as scheduled unless this is called on it. The walk still passes through mid to
  // find the scheduled leaf below it.
  makeUnscheduled(mid);
  Block* midIn = block(mid, "in", &A_INPUT_BLOCK);
  Block* v = modelBlock(mid, "v", leaf);
  connect(wire(midIn, "i"), v, "i");
  connect(wire(v, "o"), block(mid, "out", &A_OUTPUT_BLOCK), "o");

  // top (root, unscheduled): two blocks refer to mid.
  Model* top = model("top");
  makeRoot(top);
  makeUnscheduled(top);
  Block* u1 = modelBlock(top, "u1", mid);
  Block* u2 = modelBlock(top, "u2", mid);
  Block* src = block(top, "src");
  connect(wire(src, "s"), u1, "i");
  connect(wire(src, "t"), u2, "i");

  const DomainAnalysisInfo info = DomainInference::inferDomains(design);
  const DomainMap leafDomains{{"f.a", "L"}, {"f>o", "L"}, {"out.o", "L"}};
  // A chain lists the model blocks from the root downwards: u1 in top, then v in mid. The block v
  // is the same in both chains, so only the first element tells the two instances of leaf apart.
  EXPECT_EQ(domains(info, leaf, {u1, v}), leafDomains);
  EXPECT_EQ(domains(info, leaf, {u2, v}), leafDomains);
  EXPECT_TRUE(domains(info, leaf, {}).empty());
  // L reaches out.o in leaf, but v>o belongs to the unscheduled mid and stays without a domain, so
  // nothing gets up to top either.
  EXPECT_TRUE(domains(info, mid, {u1}).empty());
  EXPECT_TRUE(domains(info, mid, {u2}).empty());
  EXPECT_TRUE(domains(info, top, {}).empty());
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(DomainInferenceTest, StaticDomainsInsideAnUnscheduledModelLeaveButNothingEnters) {
  independentModelBlocks();
  // U (unscheduled): in --i--> g.a; st (static ST) --o--> out.o
  Model* u = model("U");
  makeUnscheduled(u);
  // This branch is the way in: D on n.i would continue to in>i and g.a. The next line builds the
  // separate way out, from st to the output block.
  connect(wire(block(u, "in", &A_INPUT_BLOCK), "i"), block(u, "g"), "a");
  connect(wire(staticBlock(u, "st", "ST"), "o"), block(u, "out", &A_OUTPUT_BLOCK), "o");

  // S (scheduled root): src --s--> n.i (n refers to U), n --o--> sink.x
  Model* s = model("S");
  makeRoot(s);
  Block* n = modelBlock(s, "n", u);
  connect(wire(block(s, "src"), "s"), n, "i");
  connect(wire(n, "o"), block(s, "sink"), "x");
  setParam(s, A_SYNTH_SCHEDULE_DOMAINS, pv("((D scheduleDomainBegin (src wireTag s)))"));

  const DomainAnalysisInfo info = DomainInference::inferDomains(design);
  // Neither in>i nor g.a is listed, so D stopped at n.i, while ST left through out.o to n>o and on
  // to sink.x.
  EXPECT_EQ(domains(info, u, {n}), (DomainMap{{"st>o", "ST"}, {"out.o", "ST"}}));
  EXPECT_EQ(domains(info, s, {}), (DomainMap{{"src>s", "D"}, {"n.i", "D"}, {"n>o", "ST"}, {"sink.x", "ST"}}));
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(DomainInferenceTest, StaticDomainReplacesABoundaryDomainSilently) {
  Model* top = model("top");
  makeRoot(top);
  wire(staticBlock(top, "st", "ST"), "o");
  // The boundary names the very wire that the static handler fixes. The static value wins without
  // a report, unlike two boundaries on one point.
  setParam(top, A_SYNTH_SCHEDULE_DOMAINS, pv("((D scheduleDomainBegin (st wireTag o)))"));
  EXPECT_EQ(domains(DomainInference::inferDomains(design), top, {}), (DomainMap{{"st>o", "ST"}}));
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(DomainInferenceTest, ConflictWinnerDoesNotDependOnCreationOrder) {
  // Two nested models each fix a static domain; both reach block j of the
  // root, where they conflict. Whichever model is created first, the model
  // named first ("alpha") spreads first.
  // The designs stay alive, so that the models of the second are not placed
  // where those of the first were.
  std::vector<std::unique_ptr<Design>> designs;
  auto run = [this, &designs](bool alphaFirst) {
    // Without this the second run would also return the messages of the first, and the comparison
    // of the two outcomes would fail.
    listener.clear();
    designs.push_back(std::make_unique<Design>(ctx));
    Design& d = *designs.back();
    auto makeSub = [&](const std::string& name, const std::string& domain) {
      Model* m = Model::create(d, name);
      Block* out = Block::create(*m, "out");
      out->setParam(key(A_BLOCK_TYPE), key(A_OUTPUT_BLOCK));
      connect(wire(staticBlock(m, "st", domain), "o"), out, "o");
      return m;
    };
    Model* alpha = nullptr;
    Model* beta = nullptr;
    if (alphaFirst) {
      alpha = makeSub("alpha", "A");
      beta = makeSub("beta", "B");
    } else {
      beta = makeSub("beta", "B");
      alpha = makeSub("alpha", "A");
    }
    Model* top = Model::create(d, "top");
    top->setParam(key(A_SYNTH_OUTPUT_MODE), key(A_SYNTH_OUTPUT_HDL_ROOT));
    Block* j = Block::create(*top, "j");
    // The blocks ra and rb are created in the same order in both runs; only the creation order of
    // alpha and beta differs.
    connect(wire(modelBlock(top, "ra", alpha), "o"), j, "a");
    connect(wire(modelBlock(top, "rb", beta), "o"), j, "b");
    wire(j, "w");
    const DomainAnalysisInfo info = DomainInference::inferDomains(d);
    std::vector<std::string> outcome = listener.lines();
    // The winner goes last, after any messages, so that back() finds it however many conflicts
    // were reported.
    outcome.push_back("j>w=" + text(info.getDomain(*j->getWire(str("w")), {})));
    return outcome;
  };
  const std::vector<std::string> first = run(true);
  EXPECT_EQ(first, run(false));
  EXPECT_EQ(first.back(), "j>w=A");
  // A size of one would mean that only the "j>w" line was returned. Equal outcomes would then say
  // nothing about how a conflict is decided.
  EXPECT_FALSE(first.size() == 1) << "the two domains must conflict";
}

TEST_F(DomainInferenceTest, ModelReferringBackToItselfIsReportedAndEnds) {
  // An unscheduled root that refers to itself.
  Model* loop = model("loop");
  makeRoot(loop);
  makeUnscheduled(loop);
  modelBlock(loop, "self", loop);
  // Only the report matters here. The walk has to stop at self, since following it would lengthen
  // the chain by one block each time round.
  DomainInference::inferDomains(design);
  EXPECT_EQ(listener.lines(), (std::vector<std::string>{
                                  "RECURSIVE_MODEL_REFERENCE{blockName=self,modelName=loop,referredModel=loop}"}));

  // A scheduled root whose nested scheduled model refers back to it.
  listener.clear();
  // The design still holds loop, so it must stop being a root, or its own report would turn up
  // among the lines checked below.
  loop->setParam(key(A_SYNTH_OUTPUT_MODE), PureValueRef());
  Model* a = chainDesign();
  Model* b = model("b");
  modelBlock(a, "toB", b);
  modelBlock(b, "toA", a);
  setParam(a, A_SYNTH_SCHEDULE_DOMAINS, pv("((D scheduleDomainBegin (mid wireTag q)))"));
  const DomainAnalysisInfo info = DomainInference::inferDomains(design);
  EXPECT_EQ(domains(info, a, {}), (DomainMap{{"mid>q", "D"}, {"sink.x", "D"}, {"sink>y", "D"}, {"end.z", "D"}}));
  ASSERT_FALSE(listener.messages.empty());
  // The number of reports is left open, but each must name toA, the block that closes the loop.
  // The referred model reads "top" because the variable a holds the model from chainDesign.
  for (const std::string& line : listener.lines())
    EXPECT_EQ(line, "RECURSIVE_MODEL_REFERENCE{blockName=toA,modelName=b,referredModel=top}");
}

} // namespace
