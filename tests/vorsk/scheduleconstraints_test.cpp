// Schedule constraints: gathering onto schedule roots, strict validation,
// renaming of models and matching of model references.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "domain_test_support.h"
#include "vorsk/kit_util.h"
#include "vorsk/vorskutils.h"

using namespace vorsk;

namespace {

class ScheduleConstraintsTest : public domain_test::DomainTest {
protected:
  Block* inlineBlock(Model* m, const std::string& name, Model* referred) {
    Block* blk = modelBlock(m, name, referred);
    setParam(blk, A_INLINE_SCHEDULE, A_TRUE);
    return blk;
  }
  std::string constraintsOf(const Model* m) { return text(m->getParam(key(A_SYNTH_SCHEDULE_CONSTRAINTS))); }
  void setConstraints(Model* m, const std::string& value) { setParam(m, A_SYNTH_SCHEDULE_CONSTRAINTS, pv(value)); }
  // The text form of a value written as text (numbers print in their own form).
  std::string tx(const std::string& value) { return text(pv(value)); }

  // Runs the body in a fresh process, where strict checking starts off and
  // can be switched on without touching this process. The body returns a
  // description of every mismatch; the child exits 0 when there is none.
  template <class F> void inFreshProcess(F body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          const std::string mismatches = body();
          std::fputs(mismatches.c_str(), stderr);
          std::exit(mismatches.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  static std::string join(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += "  " + line + "\n";
    return all;
  }
};

TEST_F(ScheduleConstraintsTest, RootsReceiveEmptyTuplesAndInlinedModelsTheirRoot) {
  Model* r = model("R");
  Model* s = model("S");
  Model* t = model("T");
  Model* deep = model("deep");
  inlineBlock(r, "bs", s);
  modelBlock(r, "bt", t);  // referred without inlining: T is a root of its own
  inlineBlock(s, "bd", deep);
  VorskUtils::gatherUpScheduleConstraints(design);

  EXPECT_EQ(constraintsOf(r), "()");
  EXPECT_EQ(constraintsOf(t), "()");
  EXPECT_EQ(constraintsOf(s), "<empty>");
  EXPECT_EQ(constraintsOf(deep), "<empty>");
  for (Model* inlined : {s, deep}) EXPECT_EQ(getModelFromParam(inlined->getParam(key(A_SYNTH_ROOT_SCHEDULE_MODEL))), r);
  EXPECT_FALSE(r->getParam(key(A_SYNTH_ROOT_SCHEDULE_MODEL)).valid());
  EXPECT_FALSE(t->getParam(key(A_SYNTH_ROOT_SCHEDULE_MODEL)).valid());
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduleConstraintsTest, GatheringQualifiesAndOrdersDepthFirstLastBlockFirst) {
  // R inlines S1 (block a1) and S2 (block a2); S1 inlines S3.
  Model* r = model("R");
  Model* s1 = model("S1");
  Model* s2 = model("S2");
  Model* s3 = model("S3");
  inlineBlock(r, "a1", s1);
  inlineBlock(r, "a2", s2);
  inlineBlock(s1, "a3", s3);
  setConstraints(r, "(((b1 portTag in) (b2 wireTag out) synthLConstraintLE 3))");
  setConstraints(s1, "(((c1 portTag p) (c2 wireTag q) synthLConstraintEq 1 extra more))");
  setConstraints(s2, "(((d1 portTag p) (d2 wireTag q (modelTag Elsewhere)) synthLConstraintGt 2) (x y z))");
  setConstraints(s3, "(((e1 portTag p) notAPoint synthLConstraintLt 4))");
  VorskUtils::gatherUpScheduleConstraints(design);

  EXPECT_EQ(constraintsOf(r),
            tx("(((b1 portTag in (modelTag R)) (b2 wireTag out (modelTag R)) synthLConstraintLE 3)"
               " ((d1 portTag p (modelTag S2)) (d2 wireTag q (modelTag Elsewhere)) synthLConstraintGt 2)"
               " (x y z)"
               " ((c1 portTag p (modelTag S1)) (c2 wireTag q (modelTag S1)) synthLConstraintEq 1 extra more)"
               " ((e1 portTag p (modelTag S3)) notAPoint synthLConstraintLt 4))"));
  for (Model* inlined : {s1, s2, s3}) EXPECT_EQ(constraintsOf(inlined), "<empty>");

  // Gathering again leaves the root's constraints as they are.
  const std::string once = constraintsOf(r);
  VorskUtils::gatherUpScheduleConstraints(design);
  EXPECT_EQ(constraintsOf(r), once);
  // Without strict checking nothing is validated.
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduleConstraintsTest, ConstraintsThatAreNoTupleStayWhereTheyAre) {
  Model* r = model("R");
  Model* s = model("S");
  inlineBlock(r, "bs", s);
  setParam(s, A_SYNTH_SCHEDULE_CONSTRAINTS, str("notATuple"));
  VorskUtils::gatherUpScheduleConstraints(design);
  EXPECT_EQ(constraintsOf(r), "()");
  EXPECT_EQ(constraintsOf(s), "notATuple");
}

TEST_F(ScheduleConstraintsTest, NonTreeInliningIsReportedWithoutStrictChecking) {
  Model* r = model("R");
  Model* m = model("M");
  Model* twice = model("Twice");
  Model* plain = model("Plain");
  inlineBlock(r, "inl", m);
  modelBlock(r, "ref", m);
  inlineBlock(r, "i1", twice);
  inlineBlock(r, "i2", twice);
  modelBlock(r, "p1", plain);
  modelBlock(r, "p2", plain);
  VorskUtils::gatherUpScheduleConstraints(design);
  EXPECT_EQ(listener.lines(), (std::vector<std::string>{"NON_TREE_INLINED_SCHEDULE{inline=1,model=M,refer=2}",
                                                        "NON_TREE_INLINED_SCHEDULE{inline=2,model=Twice,refer=2}"}));
  EXPECT_EQ(constraintsOf(plain), "()");
}

TEST_F(ScheduleConstraintsTest, InliningLoopsAreReportedAndEnd) {
  // R inlines A, A inlines B, B inlines A back; C and D inline each other
  // and no root reaches them.
  Model* r = model("R");
  Model* a = model("A");
  Model* b = model("B");
  Model* c = model("C");
  Model* d = model("D");
  inlineBlock(r, "toA", a);
  inlineBlock(a, "toB", b);
  inlineBlock(b, "backToA", a);
  inlineBlock(c, "toD", d);
  inlineBlock(d, "toC", c);
  setConstraints(b, "(((x portTag p) (y wireTag q) synthLConstraintLE 1))");
  VorskUtils::gatherUpScheduleConstraints(design);
  EXPECT_EQ(constraintsOf(r), tx("(((x portTag p (modelTag B)) (y wireTag q (modelTag B)) synthLConstraintLE 1))"));
  EXPECT_EQ(listener.lines(),
            (std::vector<std::string>{"NON_TREE_INLINED_SCHEDULE{inline=2,model=A,refer=2}",
                                      "RECURSIVE_MODEL_REFERENCE{blockName=backToA,modelName=B,referredModel=A}",
                                      "RECURSIVE_MODEL_REFERENCE{blockName=toC,modelName=D,referredModel=C}",
                                      "RECURSIVE_MODEL_REFERENCE{blockName=toD,modelName=C,referredModel=D}"}));
}

TEST_F(ScheduleConstraintsTest, ValidationOnlyOnceStrictCheckingIsRequired) {
  inFreshProcess([this]() -> std::string {
    Model* r = model("R");
    setConstraints(r, "(((a portTag b) (c wireTag d) synthLConstraintLE 0x1.4p+1) (short))");
    VorskUtils::gatherUpScheduleConstraints(design);
    if (!listener.messages.empty()) return "messages before strict checking:\n" + join(listener.lines());
    if (VorskUtils::strictScheduleConstraints()) return "strict checking on from the start\n";
    VorskUtils::requireStrictScheduleConstraints();
    if (!VorskUtils::strictScheduleConstraints()) return "strict checking not switched on\n";
    setConstraints(r, "(((a portTag b) (c wireTag d) synthLConstraintLE 0x1.4p+1))");
    VorskUtils::gatherUpScheduleConstraints(design);
    if (listener.ids() != std::vector<std::string>{"CONSTRAINT_BLOCK_NOT_FOUND", "CONSTRAINT_BLOCK_NOT_FOUND",
                                                   "CONSTRAINT_LATENCY_NOT_INTEGER"})
      return "after strict checking:\n" + join(listener.lines());
    return "";
  });
}

TEST_F(ScheduleConstraintsTest, StrictChecksReportEveryFault) {
  inFreshProcess([this]() -> std::string {
    // R (scheduled root): si (signal in) --w--> so.p (signal out); ad, an
    //   adder, drives o; ph (latency placeholder) drives pw; mb inlines S; mu
    //   inlines U.
    // S (scheduled): ci (channel in) drives cw.
    // U (not optimised, not scheduled): lp (latency placeholder) drives lw.
    // O: another root with a signal-in block.
    Model* r = model("R");
    Model* s = model("S");
    Model* u = model("U");
    Model* o = model("O");
    Block* si = block(r, "si", &A_SIGNAL_IN_BLOCK);
    connect(wire(si, "w"), block(r, "so", &A_SIGNAL_OUT_BLOCK), "p");
    Block* ad = block(r, "ad");
    setParam(ad, A_BLOCK_TYPE, str("adderBlock"));
    wire(ad, "o");
    wire(block(r, "ph", &A_LATENCY_PLACEHOLDER_BLOCK), "pw");
    inlineBlock(r, "mb", s);
    inlineBlock(r, "mu", u);
    wire(block(s, "ci", &A_CHANNEL_IN_BLOCK), "cw");
    setParam(u, A_SYNTH_OPTIMIZE, A_FALSE);
    makeUnscheduled(u);
    wire(block(u, "lp", &A_LATENCY_PLACEHOLDER_BLOCK), "lw");
    wire(block(u, "lp2", &A_LATENCY_PLACEHOLDER_BLOCK), "lw");
    wire(block(o, "ob", &A_SIGNAL_IN_BLOCK), "w");
    VorskUtils::requireStrictScheduleConstraints();

    const std::string good = "(si wireTag w)";
    const std::string sink = "(so portTag p)";
    struct Case {
      std::string constraint;
      std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"(" + good + " " + sink + " synthLConstraintLE 3)", {}},
        {"(" + good + " " + sink + " synthLConstraintGE -2 trailing)", {}},
        {"(" + good + " " + sink + " synthLConstraintLE 0x1.4p+1)",
         {"CONSTRAINT_LATENCY_NOT_INTEGER{constraint=" +
          tx("((si wireTag w (modelTag R)) (so portTag p (modelTag R)) synthLConstraintLE 0x1.4p+1)") + "}"}},
        {"(" + good + " " + sink + " synthLConstraintLE 4294967296)",
         {"CONSTRAINT_LATENCY_NOT_INTEGER{constraint=" +
          tx("((si wireTag w (modelTag R)) (so portTag p (modelTag R)) synthLConstraintLE 4294967296)") + "}"}},
        {"(" + good + " " + sink + " synthLConstraintLE +inf)",
         {"CONSTRAINT_LATENCY_NOT_INTEGER{constraint=((si wireTag w (modelTag R)) (so portTag p (modelTag R)) "
          "synthLConstraintLE +inf)}"}},
        {"(" + good + " " + sink + " synthLConstraintLE +nan)",
         {"CONSTRAINT_LATENCY_NOT_INTEGER{constraint=((si wireTag w (modelTag R)) (so portTag p (modelTag R)) "
          "synthLConstraintLE +nan)}"}},
        {"(" + good + " " + sink + " synthLConstraintLE three)",
         {"CONSTRAINT_LATENCY_NAN{constraint=((si wireTag w (modelTag R)) (so portTag p (modelTag R)) "
          "synthLConstraintLE three)}"}},
        {"(" + good + " " + sink + " synthScheduleLink 0)", {"CONSTRAINT_RELATION_INVALID{relation=synthScheduleLink}"}},
        {"(" + good + " (lp wireTag lw (modelTag U)) synthLConstraintEq 0)",
         {"CONSTRAINT_NETPOINTS_INCOMPATIBLE{constraint=((si wireTag w (modelTag R)) (lp wireTag lw (modelTag U)) "
          "synthLConstraintEq 0)}"}},
        {"((lp wireTag lw (modelTag U)) (lp2 wireTag lw (modelTag U)) synthScheduleLink 0)", {}},
        {"((lp wireTag lw (modelTag U)) (lp2 wireTag lw (modelTag U)) synthLConstraintEq 0)",
         {"SCHEDULE_LINK_EXPECTED{relation=synthLConstraintEq}"}},
        {"((si portTag w) " + sink + " synthLConstraintLE 1)",
         {"NETPOINT_WIRES_ONLY{block=si}", "CONSTRAINT_PORT_NOT_FOUND{block=si,port=w}"}},
        {"(" + good + " (so wireTag p) synthLConstraintLE 1)",
         {"NETPOINT_PORTS_ONLY{block=so}", "CONSTRAINT_WIRE_NOT_FOUND{block=so,port=p}"}},
        {"(" + good + " (ph oddTag pw) synthLConstraintLE 1)", {"WIRE_TAG_EXPECTED{wiretag=oddTag}"}},
        {"(" + good + " (ph oddTag nope) synthLConstraintLE 1)",
         {"WIRE_TAG_EXPECTED{wiretag=oddTag}", "CONSTRAINT_WIRE_NOT_FOUND{block=ph,port=nope}"}},
        {"((ad wireTag o) " + sink + " synthLConstraintLE 1)",
         {"NETPOINT_DISALLOWED_ON_BLOCK{block=ad,blocktype=adderBlock}"}},
        {"((nob wireTag w) " + sink + " synthLConstraintLE 1)", {"CONSTRAINT_BLOCK_NOT_FOUND{block=nob}"}},
        {"(x " + sink + " synthLConstraintLE 1)", {"NETPOINT_FORMAT_INCORRECT{netpoint=*INVALID*}"}},
        {"(" + good + " (so portTag p q r) synthLConstraintLE 1)",
         {"NETPOINT_FORMAT_INCORRECT{netpoint=(so portTag p q r)}"}},
        {"((si wireTag w bad) " + sink + " synthLConstraintLE 1)", {"NETPOINT_MODELREF_WRONG_FORMAT{modelref=*INVALID*}"}},
        {"((si wireTag w (modelTag)) " + sink + " synthLConstraintLE 1)",
         {"NETPOINT_MODELREF_WRONG_FORMAT{modelref=(modelTag)}"}},
        {"((si wireTag w (fooTag R)) " + sink + " synthLConstraintLE 1)", {"NETPOINT_MODELTAG_EXPECTED{modeltag=fooTag}"}},
        {"((si wireTag w (modelTag Nowhere)) " + sink + " synthLConstraintLE 1)",
         {"NETPOINT_UNKNOWN_MODELNAME{modelname=Nowhere}"}},
        {"((ob wireTag w (modelTag O)) " + sink + " synthLConstraintLE 1)",
         {"CONSTRAINT_MODELREF_DISALLOWED{modelname=O}"}},
        {"((ci wireTag cw (refChainTag ((R mb)))) " + sink + " synthLConstraintLE 1)", {}},
        {"((ci wireTag cw (refChainTag ((R nob)))) " + sink + " synthLConstraintLE 1)",
         {"NETPOINT_REFCHAIN_INCONSISTENT{link=(R nob),refchain=((R nob))}"}},
        {"((ci wireTag cw (refChainTag ((R si)))) " + sink + " synthLConstraintLE 1)",
         {"NETPOINT_REFCHAIN_INCONSISTENT{link=(R si),refchain=((R si))}"}},
        {"((ci wireTag cw (refChainTag ((R mb) (R mu)))) " + sink + " synthLConstraintLE 1)",
         {"NETPOINT_REFCHAIN_INCONSISTENT{link=(R mu),refchain=((R mb) (R mu))}"}},
        {"((ci wireTag cw (refChainTag (single))) " + sink + " synthLConstraintLE 1)",
         {"NETPOINT_REFCHAIN_INCONSISTENT{link=single,refchain=(single)}"}},
        {"((ci wireTag cw (refChainTag ())) " + sink + " synthLConstraintLE 1)",
         {"NETPOINT_REFCHAIN_INCONSISTENT{link=*INVALID*,refchain=()}"}},
        {"(" + good + " " + sink + " synthLConstraintLE)",
         {"CONSTRAINT_TUPLE_TOO_SHORT{constraint=((si wireTag w) (so portTag p) synthLConstraintLE)}"}},
    };
    std::string mismatches;
    for (const Case& c : cases) {
      setConstraints(r, "(" + c.constraint + ")");
      listener.clear();
      VorskUtils::gatherUpScheduleConstraints(design);
      if (listener.lines() != c.messages)
        mismatches += c.constraint + "\n expected:\n" + join(c.messages) + " got:\n" + join(listener.lines());
    }
    return mismatches;
  });
}

TEST_F(ScheduleConstraintsTest, ReplaceModelNamesCountsTheRenamedNetpoints) {
  Model* m = model("M");
  EXPECT_EQ(VorskUtils::replaceModelNamesInScheduleConstraints(*m, str("Old"), str("New")), 0);
  EXPECT_FALSE(m->getParam(key(A_SYNTH_SCHEDULE_CONSTRAINTS)).valid());

  setConstraints(m,
                 "(((a portTag p (modelTag Old)) (b wireTag q (modelTag Old)) synthLConstraintLE 1)"
                 " ((c portTag p (modelTag Old)) (d wireTag q (modelTag Old)) synthLConstraintEq 2 kept)"
                 " ((e portTag p (refChainTag ((Old blk)))) (f wireTag q (modelTag Other)) synthLConstraintLE 3)"
                 " ((g portTag p) (h wireTag q (modelTag Old) tail) synthLConstraintLE 4)"
                 " (too short)"
                 " ((i portTag p (odd)) (j wireTag q (modelTag)) synthLConstraintLE 5))");
  EXPECT_EQ(VorskUtils::replaceModelNamesInScheduleConstraints(*m, str("Old"), str("New")), 5);
  EXPECT_EQ(constraintsOf(m),
            tx("(((a portTag p (modelTag New)) (b wireTag q (modelTag New)) synthLConstraintLE 1)"
               " ((c portTag p (modelTag New)) (d wireTag q (modelTag New)) synthLConstraintEq 2 kept)"
               " ((e portTag p (refChainTag ((Old blk)))) (f wireTag q (modelTag Other)) synthLConstraintLE 3)"
               " ((g portTag p) (h wireTag q (modelTag New) tail) synthLConstraintLE 4)"
               " (too short)"
               " ((i portTag p (odd)) (j wireTag q (modelTag)) synthLConstraintLE 5))"));
  EXPECT_TRUE(listener.messages.empty());

  // A value that is no tuple is left alone.
  setParam(m, A_SYNTH_SCHEDULE_CONSTRAINTS, num(7));
  EXPECT_EQ(VorskUtils::replaceModelNamesInScheduleConstraints(*m, str("Old"), str("New")), 0);
  EXPECT_EQ(constraintsOf(m), "7");
}

TEST_F(ScheduleConstraintsTest, MatchesModelOrRefChain) {
  Model* a = model("A");
  Model* b = model("B");
  Block* b1 = modelBlock(a, "b1", b);
  Block* b2 = block(b, "b2", &A_MODEL_BLOCK);
  Block* b9 = block(b, "b9", &A_MODEL_BLOCK);
  struct Case {
    const char* ref;
    std::vector<const Block*> chain;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"(modelTag B)", {}, true},
      {"(modelTag A)", {b2}, false},
      {"(refChainTag ((A b1) (B b2)))", {b2}, true},
      {"(refChainTag ((A b1) (B b2)))", {b9}, false},
      {"(refChainTag ((A b1) (B b2)))", {}, true},
      {"(refChainTag ((A b1) (B b2)))", {b1, b2}, true},
      {"(refChainTag ((A b1) (B b2)))", {b1, b9}, false},
      {"(refChainTag ((A b1) (B b2)))", {b9, b1, b2}, true},
      {"(refChainTag ((B b2)))", {b1, b2}, true},
      {"(refChainTag ((A b2)))", {b2}, false},  // the block's model must match too
  };
  for (const Case& c : cases)
    EXPECT_EQ(VorskUtils::matchesModelOrRefChain(pv(c.ref), *b, c.chain), c.expected) << c.ref;
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduleConstraintsTest, MalformedModelReferencesAreErrorsThatMatchNothing) {
  Model* b = model("B");
  Block* b2 = block(b, "b2", &A_MODEL_BLOCK);
  struct Case {
    PureValueRef ref;
    std::string message;
  };
  const std::vector<Case> cases = {
      {str("modelTag"), "NETPOINT_MODELREF_WRONG_FORMAT{modelref=*INVALID*}"},
      {pv("(modelTag B extra)"), "NETPOINT_MODELREF_WRONG_FORMAT{modelref=(modelTag B extra)}"},
      {pv("(otherTag B)"), "NETPOINT_MODELTAG_EXPECTED{modeltag=otherTag}"},
      {pv("(refChainTag ())"), "NETPOINT_MODELREF_WRONG_FORMAT{modelref=(refChainTag ())}"},
      {pv("(refChainTag notALinkList)"), "NETPOINT_MODELREF_WRONG_FORMAT{modelref=(refChainTag notALinkList)}"},
      {pv("(refChainTag ((B b2 extra)))"), "NETPOINT_MODELREF_WRONG_FORMAT{modelref=(refChainTag ((B b2 extra)))}"},
  };
  for (const Case& c : cases) {
    listener.clear();
    EXPECT_FALSE(VorskUtils::matchesModelOrRefChain(c.ref, *b, {b2})) << text(c.ref);
    EXPECT_EQ(listener.lines(), (std::vector<std::string>{c.message}));
  }
}

// The builder writes the form that gathering and validation read: qualified
// netpoints, model references by name or by ref chain, appended in order.
TEST_F(ScheduleConstraintsTest, LatencyConstraintCreatorAppendsQualifiedConstraints) {
  inFreshProcess([this]() -> std::string {
    std::vector<std::string> faults;
    // T: si (signal in) drives w; mb refers to S. S: mb2 refers to U; so
    // (signal out) reads sw at p. U: lp drives lw.
    Model* t = model("T");
    Model* s = model("S");
    Model* u = model("U");
    Wire* w = wire(block(t, "si", &A_SIGNAL_IN_BLOCK), "w");
    Block* mb = modelBlock(t, "mb", s);
    Block* mb2 = modelBlock(s, "mb2", u);
    Port* p = connect(wire(block(s, "src"), "sw"), block(s, "so", &A_SIGNAL_OUT_BLOCK), "p");
    Wire* lw = wire(block(u, "lp", &A_LATENCY_PLACEHOLDER_BLOCK), "lw");

    if (VorskUtils::strictScheduleConstraints()) faults.push_back("strict checking on from the start");
    util::LatencyConstraintCreator(*t).from(*w).to(*p, {mb}).relation(A_SYNTH_LATENCY_CONSTRAINT_LE, 3).end();
    if (!VorskUtils::strictScheduleConstraints()) faults.push_back("end did not switch on strict checking");
    util::LatencyConstraintCreator(*t).from(*lw, {mb, mb2}).to(*w).scheduleLink(2).end();
    util::LatencyConstraintCreator(*s).from(*p).to(*lw, {mb2}).relation(A_SYNTH_LATENCY_CONSTRAINT_GT, -1).end();

    const std::string expectedT =
        tx("(((si wireTag w (modelTag T)) (so portTag p (refChainTag ((T mb)))) synthLConstraintLE 3)"
           " ((lp wireTag lw (refChainTag ((T mb) (S mb2)))) (si wireTag w (modelTag T)) synthScheduleLink 2))");
    const std::string expectedS =
        tx("(((so portTag p (modelTag S)) (lp wireTag lw (refChainTag ((S mb2)))) synthLConstraintGt -1))");
    if (constraintsOf(t) != expectedT) faults.push_back("T holds " + constraintsOf(t));
    if (constraintsOf(s) != expectedS) faults.push_back("S holds " + constraintsOf(s));

    // Appending keeps what a model already holds.
    setConstraints(u, "((x))");
    util::LatencyConstraintCreator(*u).from(*lw).to(*lw).relation(A_SYNTH_LATENCY_CONSTRAINT_EQ, 0).end();
    const std::string expectedU =
        tx("((x) ((lp wireTag lw (modelTag U)) (lp wireTag lw (modelTag U)) synthLConstraintEq 0))");
    if (constraintsOf(u) != expectedU) faults.push_back("U holds " + constraintsOf(u));

    // A constraints parameter that is no tuple is reported and kept.
    setConstraints(u, "7");
    util::LatencyConstraintCreator(*u).from(*lw).to(*lw).scheduleLink(1).end();
    if (constraintsOf(u) != "7") faults.push_back("a non-tuple parameter became " + constraintsOf(u));
    if (listener.lines() != std::vector<std::string>{"BAD_SCHEDULE_CONSTRAINTS{modelName=U,scheduleConstraints=7}"})
      faults.push_back("messages:\n" + join(listener.lines()));
    return faults.empty() ? "" : join(faults);
  });
}

TEST_F(ScheduleConstraintsTest, LatencyConstraintCreatorRestrictions) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Model* t = model("T");
  Wire* w = wire(block(t, "si", &A_SIGNAL_IN_BLOCK), "w");
  Block* plain = block(t, "plain");
  // A chain through a block that is no model block.
  EXPECT_EXIT(util::LatencyConstraintCreator(*t).from(*w, {plain}), ::testing::ExitedWithCode(1),
              "^VORSK restriction: 'modelBlock && .*src/vorsk/kit_util");
  // A comparison that is no latency relation.
  EXPECT_EXIT(util::LatencyConstraintCreator(*t).relation(A_SYNTH_SCHEDULE_LINK, 1), ::testing::ExitedWithCode(1),
              "^VORSK restriction: 'isLatencyRelation'");
  // A constraint without its second point.
  EXPECT_EXIT(util::LatencyConstraintCreator(*t).from(*w).scheduleLink(1).end(), ::testing::ExitedWithCode(1),
              "^VORSK restriction: 'mFirst.valid\\(\\) && mSecond.valid\\(\\) && mRelation.valid\\(\\)'");
}

} // namespace
