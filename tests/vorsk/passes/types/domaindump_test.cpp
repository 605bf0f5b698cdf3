// Writing inferred domains into block parameters.

#include <gtest/gtest.h>

#include <string>

#include "domain_test_support.h"
#include "vorsk/passes/types/domaininfer.h"

using namespace vorsk;

namespace {

class DomainDumpTest : public domain_test::DomainTest {
protected:
  // top: src --s--> b.a, b --q--> c.x; r refers to sub.
  // sub: in --i--> g.p, g --o--> out.o
  DomainDumpTest() {
    top = model("top");
    sub = model("sub");
    src = block(top, "src");
    b = block(top, "b");
    c = block(top, "c");
    s = wire(src, "s");
    a = connect(s, b, "a");
    q = wire(b, "q");
    x = connect(q, c, "x");
    r = modelBlock(top, "r", sub);
    in = block(sub, "in", &A_INPUT_BLOCK);
    g = block(sub, "g");
    out = block(sub, "out", &A_OUTPUT_BLOCK);
    i = wire(in, "i");
    p = connect(i, g, "p");
    o = wire(g, "o");
    connect(o, out, "o");
  }

  // The text of the dump parameter under the chain key written as text.
  std::string dumped(Block* blk, const std::string& chainKey) {
    return text(blk->getParam(pv("(domainDumpKey " + chainKey + ")")));
  }
  // The number of dump parameters on the block.
  int dumpCount(const Block* blk) {
    int count = 0;
    for (auto it = blk->param_begin(); it != blk->param_end(); ++it) {
      const PureTupleValue* k = dynamic_cast<const PureTupleValue*>(it->first.get_ptr());
      if (k && k->size() == 2 && k->maybeAt(0) == str("domainDumpKey")) ++count;
    }
    return count;
  }

  Model *top, *sub;
  Block *src, *b, *c, *r, *in, *g, *out;
  Wire *s, *q, *i, *o;
  Port *a, *x, *p;
};

TEST_F(DomainDumpTest, NothingWithoutAnOutputModeModel) {
  DomainAnalysisInfo info;
  info.setDomain(*a, {}, str("d"));
  info.setDomain(*q, {}, str("d"));
  DomainInference::domainDump(design, info);
  for (Block* blk : {src, b, c, r, in, g, out}) EXPECT_EQ(dumpCount(blk), 0);
}

TEST_F(DomainDumpTest, KeyAndValueForms) {
  // Any output mode value selects the model, not only the root values.
  setParam(top, A_SYNTH_OUTPUT_MODE, str("anything"));
  DomainAnalysisInfo info;
  info.setDomain(*a, {}, str("d"));
  info.setDomain(*q, {}, str("d"));
  info.setDomain(*x, {}, pv("(e 1)"));
  info.setDomain(*s, {}, str("d"));
  info.setDomain(*p, {r}, str("d2"));
  info.setDomain(*o, {r}, str("d3"));
  info.setDomain(*i, {r}, str("d2"));
  DomainInference::domainDump(design, info);

  EXPECT_EQ(dumped(b, "(refChainTag)"), "((portsPartTag (a d)) (wiresPartTag (q d)))");
  // Ports only, wires only.
  EXPECT_EQ(dumped(c, "(refChainTag)"), "((portsPartTag (x (e 1))) (wiresPartTag))");
  EXPECT_EQ(dumped(src, "(refChainTag)"), "((portsPartTag) (wiresPartTag (s d)))");
  // Blocks of a nested model carry the chain's block names.
  EXPECT_EQ(dumped(g, "(refChainTag r)"), "((portsPartTag (p d2)) (wiresPartTag (o d3)))");
  EXPECT_EQ(dumped(in, "(refChainTag r)"), "((portsPartTag) (wiresPartTag (i d2)))");
  // Blocks without domains get nothing.
  EXPECT_EQ(dumpCount(r), 0);
  EXPECT_EQ(dumpCount(out), 0);
  EXPECT_EQ(dumpCount(b), 1);
}

TEST_F(DomainDumpTest, OneParameterPerChainAndReplacementOnASecondCall) {
  setParam(top, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_HDL_ROOT);
  Block* r2 = modelBlock(top, "r2", sub);
  // sub carries the parameter too: listed from top and from itself.
  setParam(sub, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_INTERNAL_ROOT);
  DomainAnalysisInfo info;
  info.setDomain(*o, {r}, str("one"));
  info.setDomain(*o, {r2}, str("two"));
  info.setDomain(*o, {}, str("own"));
  DomainInference::domainDump(design, info);
  EXPECT_EQ(dumpCount(g), 3);
  EXPECT_EQ(dumped(g, "(refChainTag r)"), "((portsPartTag) (wiresPartTag (o one)))");
  EXPECT_EQ(dumped(g, "(refChainTag r2)"), "((portsPartTag) (wiresPartTag (o two)))");
  EXPECT_EQ(dumped(g, "(refChainTag)"), "((portsPartTag) (wiresPartTag (o own)))");

  // A second call replaces the parameter of a chain that still has domains
  // and leaves the others as they were.
  DomainAnalysisInfo next;
  next.setDomain(*o, {r}, str("new"));
  DomainInference::domainDump(design, next);
  EXPECT_EQ(dumpCount(g), 3);
  EXPECT_EQ(dumped(g, "(refChainTag r)"), "((portsPartTag) (wiresPartTag (o new)))");
  EXPECT_EQ(dumped(g, "(refChainTag r2)"), "((portsPartTag) (wiresPartTag (o two)))");
}

TEST_F(DomainDumpTest, DumpsWhatInferenceFinds) {
  makeRoot(top);
  setParam(top, A_SYNTH_SCHEDULE_DOMAINS, pv("((D scheduleDomainBegin (src wireTag s)))"));
  DomainInference::domainDump(design, DomainInference::inferDomains(design));
  EXPECT_EQ(dumped(src, "(refChainTag)"), "((portsPartTag) (wiresPartTag (s D)))");
  EXPECT_EQ(dumped(b, "(refChainTag)"), "((portsPartTag (a D)) (wiresPartTag (q D)))");
  EXPECT_EQ(dumped(c, "(refChainTag)"), "((portsPartTag (x D)) (wiresPartTag))");
  EXPECT_TRUE(listener.messages.empty());
}

} // namespace
