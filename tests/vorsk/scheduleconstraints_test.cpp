// Schedule constraints: gathering onto schedule roots, strict validation,
// renaming of models and matching of model references.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "domain_test_support.h"
#include "vorsk/util.h"
#include "vorsk/vorskutils.h"

using namespace vorsk;

namespace {

// The tests build small model hierarchies, write constraints onto models as text, call the
// gathering, renaming, matching or creating code, and compare the resulting text and the
// listener's messages. Gathering moves the constraints of inlined models up to the root that
// inlines them and adds the owning model to points that lack one. Strict checking is a
// process-wide switch, so a body that turns it on runs in a child process and hands back its
// mismatches as text.
class ScheduleConstraintsTest : public domain_test::DomainTest {
protected:
  // Inlining is a property of the referring block, not of the model, so one model can be inlined
  // by one block and plainly referred to by another.
  Block* inlineBlock(Model* m, const std::string& name, Model* referred) {
    Block* blk = modelBlock(m, name, referred);
    setParam(blk, A_INLINE_SCHEDULE, A_TRUE);
    return blk;
  }
  // An absent parameter reads "<empty>" and an empty tuple "()". The tests rely on this difference
  // to tell inlined models from roots.
  std::string constraintsOf(const Model* m) { return text(m->getParam(key(A_SYNTH_SCHEDULE_CONSTRAINTS))); }
  void setConstraints(Model* m, const std::string& value) { setParam(m, A_SYNTH_SCHEDULE_CONSTRAINTS, pv(value)); }
  // The text form of a value written as text (numbers print in their own form).
  std::string tx(const std::string& value) { return text(pv(value)); }

  // Runs the body in a fresh process, where strict checking starts off and
  // can be switched on without touching this process. The body returns a
  // description of every mismatch; the child exits 0 when there is none.
  template <class F> void inFreshProcess(F body) {
    // The threadsafe style starts the test binary again for the child, so the child does not
    // inherit a switch set earlier in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Whatever the body changes stays in the child, so the exit code carries the verdict and
    // stderr the details. The empty pattern accepts any output, including that of a failing child,
    // which the failure message then shows.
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

// A model that no block inlines is a root and gets a constraints tuple even when there is nothing
// to gather. Inlined models get a reference to their root instead.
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
  // deep is inlined by S, yet its reference names R: it leads to the top of the inlining chain,
  // not to the next model up.
  for (Model* inlined : {s, deep}) EXPECT_EQ(getModelFromParam(inlined->getParam(key(A_SYNTH_ROOT_SCHEDULE_MODEL))), r);
  // Roots carry no reference to themselves, so an absent parameter marks them.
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
  // The four inputs mix points without a location, a point that has one already, elements after
  // the amount, and entries that are not well formed, to show which of them gathering rewrites.
  setConstraints(r, "(((b1 portTag in) (b2 wireTag out) synthLConstraintLE 3))");
  setConstraints(s1, "(((c1 portTag p) (c2 wireTag q) synthLConstraintEq 1 extra more))");
  setConstraints(s2, "(((d1 portTag p) (d2 wireTag q (modelTag Elsewhere)) synthLConstraintGt 2) (x y z))");
  setConstraints(s3, "(((e1 portTag p) notAPoint synthLConstraintLt 4))");
  VorskUtils::gatherUpScheduleConstraints(design);

  // The order is R, then S2 through the last block a2, then S1 through a1, then S3 below S1.
  // Points without a location get the model they were written in, so c1 becomes (c1 portTag p
  // (modelTag S1)), while d2 keeps Elsewhere. The short entry (x y z) and the element notAPoint
  // travel along unchanged.
  EXPECT_EQ(constraintsOf(r),
            tx("(((b1 portTag in (modelTag R)) (b2 wireTag out (modelTag R)) synthLConstraintLE 3)"
               " ((d1 portTag p (modelTag S2)) (d2 wireTag q (modelTag Elsewhere)) synthLConstraintGt 2)"
               " (x y z)"
               " ((c1 portTag p (modelTag S1)) (c2 wireTag q (modelTag S1)) synthLConstraintEq 1 extra more)"
               " ((e1 portTag p (modelTag S3)) notAPoint synthLConstraintLt 4))"));
  // The constraints are moved, not copied; left behind, they would be gathered a second time by
  // the next call.
  for (Model* inlined : {s1, s2, s3}) EXPECT_EQ(constraintsOf(inlined), "<empty>");

  // Gathering again leaves the root's constraints as they are.
  const std::string once = constraintsOf(r);
  // The second run finds points that already name their model and inlined models with nothing left
  // to give, so nothing is added twice.
  VorskUtils::gatherUpScheduleConstraints(design);
  EXPECT_EQ(constraintsOf(r), once);
  // Without strict checking nothing is validated.
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduleConstraintsTest, ConstraintsThatAreNoTupleStayWhereTheyAre) {
  Model* r = model("R");
  Model* s = model("S");
  inlineBlock(r, "bs", s);
  // A plain string cannot be merged into the root's tuple. It is neither moved nor erased, and the
  // root still gets its empty tuple.
  setParam(s, A_SYNTH_SCHEDULE_CONSTRAINTS, str("notATuple"));
  VorskUtils::gatherUpScheduleConstraints(design);
  EXPECT_EQ(constraintsOf(r), "()");
  EXPECT_EQ(constraintsOf(s), "notATuple");
}

// A model is reported when it is inlined at least once and more than one block refers to it. Its
// constraints then have no single place in the hierarchy.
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
  // inline counts the inlining blocks and refer counts the referring blocks of both kinds. M has
  // inl and ref, giving 1 and 2; Twice has i1 and i2, giving 2 and 2. Plain also has two referring
  // blocks but none that inlines it, so it is not reported.
  EXPECT_EQ(listener.lines(), (std::vector<std::string>{"NON_TREE_INLINED_SCHEDULE{inline=1,model=M,refer=2}",
                                                        "NON_TREE_INLINED_SCHEDULE{inline=2,model=Twice,refer=2}"}));
  // Without an inlining block Plain is a root, however many blocks refer to it.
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
  // B sits inside the loop, so its constraint shows how often the walk passes through.
  setConstraints(b, "(((x portTag p) (y wireTag q) synthLConstraintLE 1))");
  VorskUtils::gatherUpScheduleConstraints(design);
  // The constraint arrives once: the walk goes from R to A to B and does not follow backToA round
  // again.
  EXPECT_EQ(constraintsOf(r), tx("(((x portTag p (modelTag B)) (y wireTag q (modelTag B)) synthLConstraintLE 1))"));
  // A is inlined by toA and backToA, hence inline=2. In the loop below R just the closing block is
  // reported. C and D have no root above them, and there both blocks are reported.
  EXPECT_EQ(listener.lines(),
            (std::vector<std::string>{"NON_TREE_INLINED_SCHEDULE{inline=2,model=A,refer=2}",
                                      "RECURSIVE_MODEL_REFERENCE{blockName=backToA,modelName=B,referredModel=A}",
                                      "RECURSIVE_MODEL_REFERENCE{blockName=toC,modelName=D,referredModel=C}",
                                      "RECURSIVE_MODEL_REFERENCE{blockName=toD,modelName=C,referredModel=D}"}));
}

TEST_F(ScheduleConstraintsTest, ValidationOnlyOnceStrictCheckingIsRequired) {
  inFreshProcess([this]() -> std::string {
    Model* r = model("R");
    // 0x1.4p+1 is 1.25 times 2, or 2.5, which is no whole latency. The blocks a and c do not exist
    // and the second entry is too short, yet none of this may be reported while strict checking is
    // off.
    setConstraints(r, "(((a portTag b) (c wireTag d) synthLConstraintLE 0x1.4p+1) (short))");
    VorskUtils::gatherUpScheduleConstraints(design);
    if (!listener.messages.empty()) return "messages before strict checking:\n" + join(listener.lines());
    if (VorskUtils::strictScheduleConstraints()) return "strict checking on from the start\n";
    VorskUtils::requireStrictScheduleConstraints();
    if (!VorskUtils::strictScheduleConstraints()) return "strict checking not switched on\n";
    // The constraints are written anew without the short entry, which would add a message of its
    // own to the list expected below.
    setConstraints(r, "(((a portTag b) (c wireTag d) synthLConstraintLE 0x1.4p+1))");
    VorskUtils::gatherUpScheduleConstraints(design);
    // One message each for the blocks a and c, then one for the latency 2.5: a bad point does not
    // stop the checks of the rest.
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
    // An adder may not carry a point even though its wire o exists, so the case using it meets
    // just that one fault.
    setParam(ad, A_BLOCK_TYPE, str("adderBlock"));
    wire(ad, "o");
    wire(block(r, "ph", &A_LATENCY_PLACEHOLDER_BLOCK), "pw");
    // The chain cases go through these two blocks. The link (R mb) leads into S, where ci lives,
    // so ((R mb)) is accepted. In ((R mb) (R mu)) the second link starts at R again although the
    // first has led to S, and that second link is the one reported.
    inlineBlock(r, "mb", s);
    inlineBlock(r, "mu", u);
    wire(block(s, "ci", &A_CHANNEL_IN_BLOCK), "cw");
    // Points in U do not mix with points in R: si with lp is reported as incompatible. Two points
    // that both lie in U are accepted, but just with synthScheduleLink.
    setParam(u, A_SYNTH_OPTIMIZE, A_FALSE);
    makeUnscheduled(u);
    wire(block(u, "lp", &A_LATENCY_PLACEHOLDER_BLOCK), "lw");
    // A second placeholder in U gives the link cases two different blocks to join.
    wire(block(u, "lp2", &A_LATENCY_PLACEHOLDER_BLOCK), "lw");
    // R does not inline O, so a constraint on R may not name it even though the model, block and
    // wire exist.
    wire(block(o, "ob", &A_SIGNAL_IN_BLOCK), "w");
    VorskUtils::requireStrictScheduleConstraints();

    // This and the next are valid points, a wire of a signal-in block and a port of a signal-out
    // block. Pairing a faulty point with one of them keeps its messages separate from those of the
    // other side.
    const std::string good = "(si wireTag w)";
    const std::string sink = "(so portTag p)";
    struct Case {
      std::string constraint;
      // The messages in full and in the order they come; empty for a constraint that must pass. An
      // extra message fails the case just as a missing one does.
      std::vector<std::string> messages;
    };
    // The amount must be a number and also a whole one that fits an int: 2.5, 4294967296 (2 to the
    // 32nd), +inf and +nan are numbers but no integers, while three is no number and gets a
    // different message. Checks of a point go on after a wrong tag, so (si portTag w) yields two
    // messages, one for the side and one for the port that is not found. Messages that quote a
    // constraint show it with its locations added, except for the too short tuple, which is quoted
    // as written.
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
      // Gathering writes the qualified form back to R, so each case has to set its own text again.
      setConstraints(r, "(" + c.constraint + ")");
      // Messages pile up in the listener across calls; without this a case would also see those of
      // the cases before it.
      listener.clear();
      VorskUtils::gatherUpScheduleConstraints(design);
      // Mismatches are collected instead of ending the loop, so a single child run tells about
      // every failing case.
      if (listener.lines() != c.messages)
        mismatches += c.constraint + "\n expected:\n" + join(c.messages) + " got:\n" + join(listener.lines());
    }
    return mismatches;
  });
}

TEST_F(ScheduleConstraintsTest, ReplaceModelNamesCountsTheRenamedNetpoints) {
  Model* m = model("M");
  // A model without constraints yields zero, and the call must not create the parameter, as the
  // next check shows.
  EXPECT_EQ(VorskUtils::replaceModelNamesInScheduleConstraints(*m, str("Old"), str("New")), 0);
  EXPECT_FALSE(m->getParam(key(A_SYNTH_SCHEDULE_CONSTRAINTS)).valid());

  // Besides points to rename, the list holds near misses: Old inside a reference chain, a
  // different model, a point without a location, a short entry, and locations with a wrong or
  // incomplete form.
  setConstraints(m,
                 "(((a portTag p (modelTag Old)) (b wireTag q (modelTag Old)) synthLConstraintLE 1)"
                 " ((c portTag p (modelTag Old)) (d wireTag q (modelTag Old)) synthLConstraintEq 2 kept)"
                 " ((e portTag p (refChainTag ((Old blk)))) (f wireTag q (modelTag Other)) synthLConstraintLE 3)"
                 " ((g portTag p) (h wireTag q (modelTag Old) tail) synthLConstraintLE 4)"
                 " (too short)"
                 " ((i portTag p (odd)) (j wireTag q (modelTag)) synthLConstraintLE 5))");
  // The result counts points, not constraints: a and b, c and d, and h make five in three
  // constraints. h counts although an element follows its location. The Old in the chain of e
  // stays, because just modelTag locations are renamed.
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
  // Seven is a valid value but no tuple, so there are no points to rename and the value stays.
  EXPECT_EQ(VorskUtils::replaceModelNamesInScheduleConstraints(*m, str("Old"), str("New")), 0);
  EXPECT_EQ(constraintsOf(m), "7");
}

TEST_F(ScheduleConstraintsTest, MatchesModelOrRefChain) {
  Model* a = model("A");
  Model* b = model("B");
  // b1 lies in A and refers to B; b2 and b9 lie in B. A link names the model a block lies in, so
  // b2 is written (B b2).
  Block* b1 = modelBlock(a, "b1", b);
  Block* b2 = block(b, "b2", &A_MODEL_BLOCK);
  Block* b9 = block(b, "b9", &A_MODEL_BLOCK);
  struct Case {
    const char* ref;
    std::vector<const Block*> chain;
    bool expected;
  };
  // Chains are compared from their last element backwards for as long as both sides have one. With
  // the reference (A b1) (B b2), the chain b9 b1 b2 matches because b2 and b1 agree and b9 has no
  // partner. The chain b1 b9 fails at once, since b9 is not b2. An empty chain leaves nothing to
  // compare and matches. A modelTag reference goes by the name of the model passed in.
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
  // A reference that fails to match is an ordinary answer, not an error, and stays silent.
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ScheduleConstraintsTest, MalformedModelReferencesAreErrorsThatMatchNothing) {
  Model* b = model("B");
  Block* b2 = block(b, "b2", &A_MODEL_BLOCK);
  struct Case {
    PureValueRef ref;
    std::string message;
  };
  // A reference that is no tuple prints as *INVALID*; otherwise the message quotes it whole. An
  // unknown tag has a message of its own. An empty chain is malformed here, unlike an empty list
  // of blocks on the other side of the comparison.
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
    // The blocks passed in would match the link (B b2), so the extra element in the last case
    // turns a match into an error instead of being ignored.
    EXPECT_FALSE(VorskUtils::matchesModelOrRefChain(c.ref, *b, {b2})) << text(c.ref);
    EXPECT_EQ(listener.lines(), (std::vector<std::string>{c.message}));
  }
}

// The creator writes the form that gathering and validation read: points
// with their model or chain locations, the relation keys with their exact
// case, the amount and then the modifiers, appended to the constraints of the
// from point's model.
TEST_F(ScheduleConstraintsTest, LatencyConstraintCreatorAppendsEntriesToTheFromPointsModel) {
  inFreshProcess([this]() -> std::string {
    std::vector<std::string> faults;
    // The child's exit code depends on the text the body returns, so differences are gathered here
    // and not left to the test macros, whose failures would stay in the child.
    auto expect = [&faults](const std::string& what, const std::string& actual, const std::string& expected) {
      if (actual != expected) faults.push_back(what + ": " + actual + "\n    expected " + expected);
    };
    // T: si (signal in) drives w; mb refers to S. S: mb2 refers to U; so
    // (signal out) reads sw at p. U: lp drives lw.
    Model* t = model("T");
    Model* s = model("S");
    Model* u = model("U");
    // Each point is kept as the wire or port itself; the creator has to work out block, name and
    // model from it.
    Wire* w = wire(block(t, "si", &A_SIGNAL_IN_BLOCK), "w");
    Block* mb = modelBlock(t, "mb", s);
    Block* mb2 = modelBlock(s, "mb2", u);
    Port* p = connect(wire(block(s, "src"), "sw"), block(s, "so", &A_SIGNAL_OUT_BLOCK), "p");
    Wire* lw = wire(block(u, "lp", &A_LATENCY_PLACEHOLDER_BLOCK), "lw");
    const std::string pointW = "(si wireTag w (modelTag T))";
    const std::string pointLw = "(lp wireTag lw (modelTag U))";

    vorsk::util::LatencyConstraintCreator creator(design);
    if (VorskUtils::strictScheduleConstraints()) faults.push_back("strict checking on from the start");
    // w is given without blocks, so its location is (modelTag T). p is reached through mb, which
    // lies in T, so its location becomes the chain ((T mb)) and does not name S. The entry goes to
    // T because w, the from point, lies there.
    if (creator.from(w).to(p, {mb}).lessEqual(3).end() != vorsk::util::LatencyConstraintCreator::STATUS_OK)
      faults.push_back("end did not answer STATUS_OK");
    // It is end that turns strict checking on; building the creator alone leaves it off, as
    // checked just before.
    if (!VorskUtils::strictScheduleConstraints()) faults.push_back("end did not switch on strict checking");
    expect("T after one constraint", constraintsOf(t),
           tx("((" + pointW + " (so portTag p (refChainTag ((T mb)))) synthLConstraintLE 3))"));

    // to before from; the from point lies in U, reached through two model
    // blocks, so the constraint goes to U; the modifiers follow the amount.
    creator.to(w).from(lw, {mb, mb2}).lessThan(2).modifier(str("extra")).modifier(num(7)).end();
    expect("U with modifiers", constraintsOf(u),
           tx("(((lp wireTag lw (refChainTag ((T mb) (S mb2)))) " + pointW + " synthLConstraintLt 2 extra 7))"));
    // The to point lies in T this time, and that must not add anything to T.
    expect("T unchanged", constraintsOf(t),
           tx("((" + pointW + " (so portTag p (refChainTag ((T mb)))) synthLConstraintLE 3))"));

    // The reused creator does not repeat the modifiers: four elements.
    creator.from(p).to(lw, {mb2}).greaterThan(-1).end();
    // Now p is the from point and has no blocks, so it is written with its own model S and the
    // entry lands there. A negative amount is kept as it is.
    expect("S", constraintsOf(s),
           tx("(((so portTag p (modelTag S)) (lp wireTag lw (refChainTag ((S mb2)))) synthLConstraintGt -1))"));

    // Either order of the points gives the same entry.
    Model* x = model("X");
    Wire* xw = wire(block(x, "ci", &A_CHANNEL_IN_BLOCK), "cw");
    Port* xp = connect(xw, block(x, "co", &A_CHANNEL_OUT_BLOCK), "cp");
    // The same constraint is created twice on purpose: the second is appended and not merged with
    // the first.
    creator.from(xw).to(xp).equal(5).end();
    creator.to(xp).from(xw).equal(5).end();
    const std::string entryX = "((ci wireTag cw (modelTag X)) (co portTag cp (modelTag X)) synthLConstraintEq 5)";
    expect("X both orders", constraintsOf(x), tx("(" + entryX + " " + entryX + ")"));

    // Every relation with its key's exact case, appended after what the
    // model holds already.
    setConstraints(u, "((x))");
    using Relation = vorsk::util::LatencyConstraintCreator& (vorsk::util::LatencyConstraintCreator::*)(int);
    // Pointers to the relation methods let one loop call them in turn, with the index as the
    // amount: lessThan gets 0, lessEqual 1, and so on up to scheduleLink with 5.
    const std::vector<std::pair<Relation, std::string>> relations = {
        {&vorsk::util::LatencyConstraintCreator::lessThan, "synthLConstraintLt"},
        {&vorsk::util::LatencyConstraintCreator::lessEqual, "synthLConstraintLE"},
        {&vorsk::util::LatencyConstraintCreator::equal, "synthLConstraintEq"},
        {&vorsk::util::LatencyConstraintCreator::greaterEqual, "synthLConstraintGE"},
        {&vorsk::util::LatencyConstraintCreator::greaterThan, "synthLConstraintGt"},
        {&vorsk::util::LatencyConstraintCreator::scheduleLink, "synthScheduleLink"},
    };
    // The list begins with the entry the model held before. That entry is no proper constraint,
    // but the creator leaves it in front and adds behind it.
    std::string expectedU = "((x)";
    for (std::size_t i = 0; i < relations.size(); ++i) {
      (creator.from(lw).to(lw).*relations[i].first)(static_cast<int>(i)).end();
      expectedU += " (" + pointLw + " " + pointLw + " " + relations[i].second + " " + std::to_string(i) + ")";
    }
    expect("U after every relation", constraintsOf(u), tx(expectedU + ")"));

    // Every block kind that may carry a point, on the side it may carry it.
    Model* k = model("K");
    // The flag chooses the side: true puts the point on a port, false on a wire. Kinds that may
    // carry both are listed once for each.
    struct Allowed {
      const StaticString* type;
      bool port;
    };
    // Outputs of a model take points on their ports and inputs on their wires, matching the
    // direction of the data. Model blocks, external interfaces and latency placeholders take
    // either.
    const std::vector<Allowed> allowed = {
        {&A_SIGNAL_OUT_BLOCK, true},  {&A_CHANNEL_OUT_BLOCK, true}, {&A_SIGNAL_IN_BLOCK, false},
        {&A_CHANNEL_IN_BLOCK, false}, {&A_MODEL_BLOCK, true},       {&A_MODEL_BLOCK, false},
        {&A_EXT_IFACE_BLOCK, true},   {&A_EXT_IFACE_BLOCK, false},  {&A_LATENCY_PLACEHOLDER_BLOCK, true},
        {&A_LATENCY_PLACEHOLDER_BLOCK, false},
    };
    Wire* feed = wire(block(k, "feed"), "f");
    std::string expectedK = "(";
    for (std::size_t i = 0; i < allowed.size(); ++i) {
      // Each carrier gets both a wire and a connected port, so the allowed side is decided by the
      // creator's rule and not by what happens to exist.
      Block* carrier = block(k, "b" + std::to_string(i), allowed[i].type);
      Wire* out = wire(carrier, "o");
      Port* in = connect(feed, carrier, "i");
      if (allowed[i].port)
        creator.from(in).to(in).scheduleLink(0).end();
      else
        creator.from(out).to(out).scheduleLink(0).end();
      // Entry 0, a signal-out block, gives (b0 portTag i (modelTag K)); entry 2, a signal-in
      // block, gives (b2 wireTag o (modelTag K)).
      const std::string point = "(b" + std::to_string(i) + (allowed[i].port ? " portTag i" : " wireTag o") + " (modelTag K))";
      expectedK += std::string(i ? " " : "") + "(" + point + " " + point + " synthScheduleLink 0)";
    }
    expect("K", constraintsOf(k), tx(expectedK + ")"));

    // A constraints parameter that is no tuple is reported and kept; the
    // creator goes on with the next constraint.
    setConstraints(u, "7");
    listener.clear();
    // The modifier is there for the check further down: a refused constraint must not leave its 9
    // behind for the next one.
    if (creator.from(lw).to(lw).scheduleLink(1).modifier(num(9)).end() !=
        vorsk::util::LatencyConstraintCreator::STATUS_NOT_STORED)
      faults.push_back("a refused constraint was reported as stored");
    expect("U refused", constraintsOf(u), "7");
    if (listener.lines() != std::vector<std::string>{"BAD_SCHEDULE_CONSTRAINTS{modelName=U,scheduleConstraints=7}"})
      faults.push_back("messages:\n" + join(listener.lines()));
    setConstraints(u, "()");
    // The same creator is used again without a modifier. The entry has to end at the amount 1,
    // which shows that end resets the state even when it could not store.
    creator.from(lw).to(lw).scheduleLink(1).end();
    expect("U after the refusal", constraintsOf(u), tx("((" + pointLw + " " + pointLw + " synthScheduleLink 1))"));
    return faults.empty() ? "" : join(faults);
  });
}

// Calls out of order, points on blocks that may not carry them, chain entries
// that are no model blocks and null points end the process.
TEST_F(ScheduleConstraintsTest, LatencyConstraintCreatorRestrictions) {
  // Each restriction ends its process, so every case needs a child; the threadsafe style has the
  // child build the blocks below again for itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Model* t = model("T");
  Wire* w = wire(block(t, "si", &A_SIGNAL_IN_BLOCK), "w");
  Port* p = connect(w, block(t, "so", &A_SIGNAL_OUT_BLOCK), "p");
  // The blocks below have ports and wires on the side where a point is not allowed. The design
  // accepts them, so the refusal comes from the creator.
  Port* inPort = connect(w, block(t, "si2", &A_SIGNAL_IN_BLOCK), "x");
  Wire* outWire = wire(t->getBlock(str("so")), "y");
  Port* plainPort = connect(w, block(t, "plain"), "q");
  Wire* plainWire = wire(t->getBlock(str("plain")), "z");
  Wire* channelOutWire = wire(block(t, "co", &A_CHANNEL_OUT_BLOCK), "cw");
  Port* channelInPort = connect(w, block(t, "ci", &A_CHANNEL_IN_BLOCK), "cp");
  const Block* plain = t->getBlock(str("plain"));
  using Creator = vorsk::util::LatencyConstraintCreator;
  // The state is 3 once both points are set and 4 once a relation is chosen. A point may be set
  // while its own bit is clear and the state is below 4. A second from fails on the bit; a from
  // after equal passes the bit test, as 4 shares no bit with 1 or 2, and fails on the limit. The
  // backslashes keep the brackets literal in the pattern.
  const std::string order = "\\(0 == \\(mState & mask\\)\\) && \\(mState < 4\\)";
  struct Case {
    const char* what;
    // The lambdas hold the wires and ports by reference and run inside the child, within the life
    // of these locals.
    std::function<void(Creator&)> calls;
    // This is matched against the condition quoted in the restriction message, so rewording a
    // condition in the creator also means changing it here.
    std::string expression;
  };
  // The calls before the last one in each chain are legal, so the last one is what ends the
  // process. In allowed, true stands for a port and false for a wire. The casts on the null points
  // choose between the port and the wire overload, which a bare nullptr could not do.
  const std::vector<Case> cases = {
      {"second from", [&](Creator& c) { c.from(w).from(w); }, order},
      {"second to", [&](Creator& c) { c.to(p).from(w).to(p); }, order},
      {"from after the relation", [&](Creator& c) { c.from(w).to(p).equal(1).from(w); }, order},
      {"to after the relation", [&](Creator& c) { c.from(w).to(p).equal(1).to(p); }, order},
      {"relation without points", [&](Creator& c) { c.lessThan(1); }, "mState == 3"},
      {"relation with only the from point", [&](Creator& c) { c.from(w).greaterEqual(1); }, "mState == 3"},
      {"relation with only the to point", [&](Creator& c) { c.to(p).scheduleLink(1); }, "mState == 3"},
      {"second relation", [&](Creator& c) { c.from(w).to(p).equal(1).lessEqual(2); }, "mState == 3"},
      {"modifier before the relation", [&](Creator& c) { c.from(w).to(p).modifier(str("m")); }, "mState == 4"},
      {"end before the relation", [&](Creator& c) { c.from(w).to(p).end(); }, "mState == 4"},
      {"end of nothing", [&](Creator& c) { c.end(); }, "mState == 4"},
      {"port of a signal-in block", [&](Creator& c) { c.from(inPort); }, "allowed\\(block, true\\)"},
      {"port of a channel-in block", [&](Creator& c) { c.to(channelInPort); }, "allowed\\(block, true\\)"},
      {"port of a plain block", [&](Creator& c) { c.from(plainPort); }, "allowed\\(block, true\\)"},
      {"wire of a signal-out block", [&](Creator& c) { c.to(outWire); }, "allowed\\(block, false\\)"},
      {"wire of a channel-out block", [&](Creator& c) { c.from(channelOutWire); }, "allowed\\(block, false\\)"},
      {"wire of a plain block", [&](Creator& c) { c.to(plainWire); }, "allowed\\(block, false\\)"},
      {"chain through a plain block", [&](Creator& c) { c.from(w, {plain}); },
       "A_MODEL_BLOCK == block->getParam\\(A_BLOCK_TYPE\\)"},
      {"null port", [&](Creator& c) { c.from(static_cast<const Port*>(nullptr)); }, "port != nullptr"},
      {"null wire", [&](Creator& c) { c.to(static_cast<const Wire*>(nullptr)); }, "wire != nullptr"},
  };
  for (const Case& c : cases) {
    // The creator is built inside the child, so each case starts with no point and no relation
    // set.
    EXPECT_EXIT(
        {
          Creator creator(design);
          c.calls(creator);
        },
        ::testing::ExitedWithCode(1), "^VORSK restriction: '" + c.expression + "'")
        << c.what;
  }
}

} // namespace
