// The fuse-float split, join and negation handlers of the primitive blocks,
// run through their passes on single-precision designs: each rule, the
// order in which rules are tried, the drivers left in place, the types that
// disqualify, devices without single-precision multiply-add, and folds that
// chain within one run of the negation pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "decompose_support.h"
#include "test_design.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/decompose/fusefloatpass.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/primblocks/fusefloat/fusefloat_handlers.h"

namespace {

class FuseFloatRewriteTest : public test_design::TypeDesignTest {
protected:
  // A model on a device with (or without) single-precision multiply-add.
  vorsk::Model* deviceModel(const std::string& name, bool hardFloat = true) {
    vorsk::Model* m = model(name);
    setParam(m, vorsk::A_SYNTH_DEVICE_FAMILY, str(hardFloat ? "Helvane 10" : "Helvane V"));
    setParam(m, vorsk::A_SYNTH_DEVICE_SPEED_GRADE, str("fast"));
    setParam(m, vorsk::A_SYNTH_DEVICE_PART, str("auto"));
    return m;
  }

  // The wire "out" of a source of the type ("" types nothing).
  vorsk::Wire* in(vorsk::Model* m, const std::string& name, const std::string& shortType) {
    return sourceWire(m, name, shortType);
  }
  // A primitive block reading the wires on its numbered inputs (and named
  // inputs), with its output wires.
  vorsk::Block* prim(vorsk::Model* m, const std::string& name, const vorsk::StaticString& type,
                     const std::vector<vorsk::Wire*>& inputs, const std::vector<std::pair<std::string, vorsk::Wire*>>& named = {},
                     const std::vector<std::string>& wires = {"primWireOut"}) {
    vorsk::Block* b = block(m, name, &type);
    for (std::size_t k = 0; k < inputs.size(); ++k) connect(inputs[k], b, static_cast<int>(k));
    for (const auto& [port, w] : named) connect(w, b, port);
    for (const std::string& w : wires) wire(b, w);
    return b;
  }
  vorsk::Wire* out(vorsk::Block* b, const std::string& w = "primWireOut") { return b->getWire(str(w)); }
  // A consumer "<name>" of the wire.
  void use(vorsk::Model* m, const std::string& name, vorsk::Wire* w) { connect(w, block(m, name, test_design::kNoneBlock), "in"); }
  std::string reads(vorsk::Model* m, const std::string& consumer) {
    return decompose_support::driverOf(*m->getBlock(str(consumer)), str("in"));
  }

  // Runs the passes in order; records the blocks they create.
  void run(const std::vector<std::string>& passes) {
    design.addDesignListener(&births);
    births.born.clear();
    vorsk::PassScheduler scheduler;
    for (const std::string& pass : passes) scheduler.addPass(pass);
    scheduler.apply(design);
    design.removeDesignListener(&births);
  }
  std::vector<std::string> created(const vorsk::Model* m) const {
    std::vector<std::string> lines;
    for (vorsk::Block* b : births.living())
      if (&b->getModel() == m) lines.push_back(decompose_support::describeBlock(*b));
    return lines;
  }
  bool has(vorsk::Model* m, const std::string& name) { return m->getBlock(str(name)) != nullptr; }

  decompose_support::BlockBirths births;
};

const std::string kSplit = vorsk::FuseFloatSplitPass::sName;
const std::string kJoin = vorsk::FuseFloatJoinPass::sName;
const std::string kNeg = vorsk::FuseFloatNegPass::sName;

// ---------------------------------------------------------------- split

TEST_F(FuseFloatRewriteTest, SplitOfAddSubtractAndFusedAddSubtract) {
  vorsk::Model* m = deviceModel("m");
  vorsk::Wire* a = in(m, "a", "f23.8");
  vorsk::Wire* b = in(m, "b", "f23.8");
  vorsk::Wire* sel = in(m, "sel", "u1.0");
  use(m, "u_as", out(prim(m, "as", vorsk::A_ADDSUB_BLOCK, {a, b}, {{"addSubPortSelect", sel}})));
  vorsk::Block* fused = prim(m, "f", vorsk::A_ADDSUBFUSED_BLOCK, {a, b}, {}, {"primWireOut", "primWireAux"});
  use(m, "u_sum", out(fused));
  use(m, "u_diff", out(fused, "primWireAux"));
  run({kSplit});
  EXPECT_EQ(created(m), std::vector<std::string>({
                            "(dupName 0 as) negateBlock 0<-b.out ->primWireOut",
                            "(dupName 1 as) muxBlock 0<-(dupName 0 as).primWireOut 1<-b.out muxPortSelect<-sel.out ->primWireOut",
                            "(dupName 2 as) addBlock 0<-a.out 1<-(dupName 1 as).primWireOut ->primWireOut",
                            "(dupName 0 f) addBlock 0<-a.out 1<-b.out ->primWireOut",
                            "(dupName 1 f) subBlock 0<-a.out 1<-b.out ->primWireOut",
                        }));
  EXPECT_FALSE(has(m, "as"));
  EXPECT_FALSE(has(m, "f"));
  EXPECT_EQ(reads(m, "u_as"), "(dupName 2 as).primWireOut");
  EXPECT_EQ(reads(m, "u_sum"), "(dupName 0 f).primWireOut");
  EXPECT_EQ(reads(m, "u_diff"), "(dupName 1 f).primWireOut");
}

// Types that disqualify a rewrite, for every handler: a double-precision
// wire, an FPLib single-precision wire, a fixed-point wire, an untyped wire;
// and a device without single-precision multiply-add.
TEST_F(FuseFloatRewriteTest, BlocksLeftAloneByTypeOrDevice) {
  struct Row {
    const char* what;
    const char* a;
    const char* b;
    bool hardFloat;
  };
  const std::vector<Row> rows = {{"double input", "f23.8", "f52.11", true},
                                 {"FPLib single input", "f23.8", "l23.8", true},
                                 {"fixed-point input", "f23.8", "s8.0", true},
                                 {"untyped input", "f23.8", "", true},
                                 {"no hard float on the device", "f23.8", "f23.8", false}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    vorsk::Model* m = deviceModel("m" + std::to_string(i), rows[i].hardFloat);
    vorsk::Wire* a = in(m, "a", rows[i].a);
    vorsk::Wire* b = in(m, "b", rows[i].b);
    vorsk::Wire* single = in(m, "s", "f23.8");
    use(m, "u_as", out(prim(m, "as", vorsk::A_ADDSUB_BLOCK, {a, b}, {{"addSubPortSelect", in(m, "sel", "u1.0")}})));
    use(m, "u_f", out(prim(m, "f", vorsk::A_ADDSUBFUSED_BLOCK, {a, b}, {}, {"primWireOut", "primWireAux"})));
    // Join: a product with the bad operand on input 0.
    use(m, "u_j", out(prim(m, "j", vorsk::A_ADD_BLOCK, {out(prim(m, "p", vorsk::A_MULT_BLOCK, {a, b})), single})));
    // Negation: an add fed by a negate of the bad wire, a negate of a negate.
    use(m, "u_n", out(prim(m, "n", vorsk::A_ADD_BLOCK, {out(prim(m, "neg", vorsk::A_NEG_BLOCK, {b})), single})));
    use(m, "u_nn", out(prim(m, "nn", vorsk::A_NEG_BLOCK, {out(prim(m, "inner", vorsk::A_NEG_BLOCK, {b}))})));
    run({kSplit, kNeg, kJoin, kNeg});
    EXPECT_TRUE(created(m).empty()) << rows[i].what << ": " << (created(m).empty() ? "" : created(m).front());
    for (const char* consumer : {"u_as", "u_f", "u_j", "u_n", "u_nn"}) {
      EXPECT_EQ(reads(m, consumer), std::string(consumer).substr(2) + ".primWireOut") << rows[i].what << ": " << consumer;
    }
  }
}

// ---------------------------------------------------------------- join

TEST_F(FuseFloatRewriteTest, JoinRulesAndTheirOrder) {
  struct Row {
    const char* what;
    const vorsk::StaticString* op;
    const char* input0;  // "mult", "mult?" (an operand of double precision), "cmult", "cmult!" (no numeric constant), "plain"
    const char* input1;
    std::vector<std::string> blocks;  // created, with "j" for the block's name
  };
  const std::vector<Row> rows = {
      {"x*y + c", &vorsk::A_ADD_BLOCK, "mult", "plain",
       {"(dupName 0 j) floatMultAddBlock 0<-x.out 1<-y.out 2<-c1.out ->primWireOut"}},
      {"x*y - c", &vorsk::A_SUB_BLOCK, "mult", "plain",
       {"(dupName 0 j) floatMultSubBlock 0<-x.out 1<-y.out 2<-c1.out ->primWireOut"}},
      {"c + x*y", &vorsk::A_ADD_BLOCK, "plain", "mult",
       {"(dupName 0 j) floatMultAddBlock 0<-x.out 1<-y.out 2<-c0.out ->primWireOut"}},
      {"c - x*y", &vorsk::A_SUB_BLOCK, "plain", "mult",
       {"(dupName 0 j) floatMultSubBlock 0<-x.out 1<-y.out 2<-c0.out ->primWireOut",
        "(dupName 1 j) negateBlock 0<-(dupName 0 j).primWireOut ->primWireOut"}},
      {"k*x - c", &vorsk::A_SUB_BLOCK, "cmult", "plain",
       {"(dupName 0 j) constBlock constType=f23.8 constValue=0x8p-4 ->primWireOut",
        "(dupName 1 j) floatMultSubBlock 0<-x.out 1<-(dupName 0 j).primWireOut 2<-c1.out ->primWireOut"}},
      {"c - k*x", &vorsk::A_SUB_BLOCK, "plain", "cmult",
       {"(dupName 0 j) constBlock constType=f23.8 constValue=-0x8p-4 ->primWireOut",
        "(dupName 1 j) floatMultAddBlock 0<-x.out 1<-(dupName 0 j).primWireOut 2<-c0.out ->primWireOut"}},
      {"c + k*x", &vorsk::A_ADD_BLOCK, "plain", "cmult",
       {"(dupName 0 j) constBlock constType=f23.8 constValue=0x8p-4 ->primWireOut",
        "(dupName 1 j) floatMultAddBlock 0<-x.out 1<-(dupName 0 j).primWireOut 2<-c0.out ->primWireOut"}},
      {"two products: rule 1 wins", &vorsk::A_ADD_BLOCK, "mult", "mult",
       {"(dupName 0 j) floatMultAddBlock 0<-x.out 1<-y.out 2<-d1.primWireOut ->primWireOut"}},
      {"a failing product on input 0 falls through to rule 2", &vorsk::A_ADD_BLOCK, "mult?", "mult",
       {"(dupName 0 j) floatMultAddBlock 0<-x.out 1<-y.out 2<-d0.primWireOut ->primWireOut"}},
      {"a failing product on input 0 falls through to rule 4", &vorsk::A_SUB_BLOCK, "mult?", "cmult",
       {"(dupName 0 j) constBlock constType=f23.8 constValue=-0x8p-4 ->primWireOut",
        "(dupName 1 j) floatMultAddBlock 0<-x.out 1<-(dupName 0 j).primWireOut 2<-d0.primWireOut ->primWireOut"}},
      {"a constant that is not a number falls through to rule 2", &vorsk::A_ADD_BLOCK, "cmult!", "mult",
       {"(dupName 0 j) floatMultAddBlock 0<-x.out 1<-y.out 2<-d0.primWireOut ->primWireOut"}},
      {"no product", &vorsk::A_ADD_BLOCK, "plain", "plain", {}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    vorsk::Model* m = deviceModel("m" + std::to_string(i));
    vorsk::Wire* x = in(m, "x", "f23.8");
    vorsk::Wire* y = in(m, "y", "f23.8");
    vorsk::Wire* dbl = in(m, "dbl", "f52.11");
    vorsk::Wire* inputs[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
      const std::string kind = k == 0 ? rows[i].input0 : rows[i].input1;
      const std::string d = "d" + std::to_string(k);
      if (kind == "plain") {
        inputs[k] = in(m, "c" + std::to_string(k), "f23.8");
      } else if (kind.rfind("mult", 0) == 0 && kind.rfind("cmult", 0) != 0) {
        // The product of a failing operand is typed single precision all the
        // same: its type is set by its reader's sink below.
        vorsk::Block* p = prim(m, d, vorsk::A_MULT_BLOCK, {x, kind == "mult?" ? dbl : y});
        if (kind == "mult?") p->setParam(key(vorsk::A_MULT_TYPE), type("f23.8"));
        inputs[k] = out(p);
      } else {
        vorsk::Block* p = prim(m, d, vorsk::A_CONSTMULT_BLOCK, {x});
        p->setParam(key(vorsk::A_CONST_VALUE), kind == "cmult!" ? str("half") : pv("0x8p-4"));
        p->setParam(key(vorsk::A_CONST_TYPE), type("f23.8"));
        inputs[k] = out(p);
      }
    }
    vorsk::Block* j = prim(m, "j", *rows[i].op, {inputs[0], inputs[1]});
    use(m, "u", out(j));
    // The drivers keep their other readers. This reader knows its input to
    // be single precision, which types the product of a constant that is
    // not a number.
    vorsk::Block* other0 = block(m, "other0", test_design::kSourceBlock);
    other0->setParam(str(test_design::kSourcePortTypeParam), type("f23.8"));
    connect(inputs[0], other0, "in");
    const std::string driverBefore = reads(m, "other0");
    run({kJoin});
    EXPECT_EQ(created(m), rows[i].blocks) << rows[i].what;
    EXPECT_EQ(has(m, "j"), rows[i].blocks.empty()) << rows[i].what;
    if (!rows[i].blocks.empty()) {
      EXPECT_EQ(reads(m, "u"), "(dupName " + std::to_string(rows[i].blocks.size() - 1) + " j).primWireOut") << rows[i].what;
      EXPECT_EQ(reads(m, "other0"), driverBefore) << rows[i].what;
    }
  }
}

// Multi-input adders and fixed-point adders are never joined.
TEST_F(FuseFloatRewriteTest, JoinLeavesThreeInputAndFixedPointAddersAlone) {
  vorsk::Model* m = deviceModel("m");
  vorsk::Wire* x = in(m, "x", "f23.8");
  vorsk::Wire* c = in(m, "c", "f23.8");
  vorsk::Wire* product = out(prim(m, "p", vorsk::A_MULT_BLOCK, {x, x}));
  use(m, "u3", out(prim(m, "three", vorsk::A_ADD_BLOCK, {product, c, c})));
  vorsk::Wire* fx = in(m, "fx", "s8.0");
  use(m, "uf", out(prim(m, "fixed", vorsk::A_ADD_BLOCK, {out(prim(m, "fp", vorsk::A_MULT_BLOCK, {fx, fx})), fx})));
  run({kJoin});
  EXPECT_TRUE(created(m).empty());
  EXPECT_EQ(reads(m, "u3"), "three.primWireOut");
  EXPECT_EQ(reads(m, "uf"), "fixed.primWireOut");
}

// ---------------------------------------------------------------- negation

TEST_F(FuseFloatRewriteTest, NegationFoldsIntoAddersAndSubtractors) {
  struct Row {
    const char* what;
    const vorsk::StaticString* op;
    bool negate0, negate1;
    std::vector<std::string> blocks;
  };
  const std::vector<Row> rows = {
      {"(-x) + c", &vorsk::A_ADD_BLOCK, true, false, {"(dupName 0 op) subBlock 0<-in1.out 1<-in0.out ->primWireOut"}},
      {"a + (-y)", &vorsk::A_ADD_BLOCK, false, true, {"(dupName 0 op) subBlock 0<-in0.out 1<-in1.out ->primWireOut"}},
      {"a - (-y)", &vorsk::A_SUB_BLOCK, false, true, {"(dupName 0 op) addBlock 0<-in0.out 1<-in1.out ->primWireOut"}},
      {"(-x) + (-y): rule 1 first", &vorsk::A_ADD_BLOCK, true, true,
       {"(dupName 0 op) subBlock 0<-neg1.primWireOut 1<-in0.out ->primWireOut"}},
      {"(-x) - c stays", &vorsk::A_SUB_BLOCK, true, false, {}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    vorsk::Model* m = deviceModel("m" + std::to_string(i));
    vorsk::Wire* inputs[2];
    const bool negated[2] = {rows[i].negate0, rows[i].negate1};
    for (int k = 0; k < 2; ++k) {
      vorsk::Wire* w = in(m, "in" + std::to_string(k), "f23.8");
      inputs[k] = negated[k] ? out(prim(m, "neg" + std::to_string(k), vorsk::A_NEG_BLOCK, {w})) : w;
    }
    use(m, "u", out(prim(m, "op", *rows[i].op, {inputs[0], inputs[1]})));
    run({kNeg});
    // The subtract made of "(-x) + (-y)" is visited again in the same run
    // and stays: its input 0 is the negation.
    EXPECT_EQ(created(m), rows[i].blocks) << rows[i].what;
    EXPECT_EQ(has(m, "op"), rows[i].blocks.empty()) << rows[i].what;
    // The negates stay in place.
    for (int k = 0; k < 2; ++k)
      if (negated[k]) {
        EXPECT_TRUE(has(m, "neg" + std::to_string(k))) << rows[i].what;
      }
  }
}

TEST_F(FuseFloatRewriteTest, NegateFolds) {
  vorsk::Model* m = deviceModel("m");
  vorsk::Wire* y = in(m, "y", "f23.8");
  // Rule A: -(-y); the inner negate keeps its other reader.
  vorsk::Wire* inner = out(prim(m, "inner", vorsk::A_NEG_BLOCK, {y}));
  use(m, "u_a", out(prim(m, "a", vorsk::A_NEG_BLOCK, {inner})));
  use(m, "u_inner", inner);
  // Rule B: a negated constant 1.5; the old constant keeps its reader.
  vorsk::Block* k = prim(m, "k", vorsk::A_CONST_BLOCK, {});
  k->setParam(key(vorsk::A_CONST_VALUE), pv("0x1.8p+0"));
  k->setParam(key(vorsk::A_CONST_TYPE), type("f23.8"));
  use(m, "u_b", out(prim(m, "b", vorsk::A_NEG_BLOCK, {out(k)})));
  use(m, "u_k", out(k));
  // Rule C: -(p - q), the subtraction's only reader.
  vorsk::Wire* p = in(m, "p", "f23.8");
  vorsk::Wire* q = in(m, "q", "f23.8");
  use(m, "u_c", out(prim(m, "c", vorsk::A_NEG_BLOCK, {out(prim(m, "s", vorsk::A_SUB_BLOCK, {p, q}))})));
  // Rule C refused: the subtraction has a second reader.
  vorsk::Wire* shared = out(prim(m, "s2", vorsk::A_SUB_BLOCK, {p, q}));
  use(m, "u_c2", out(prim(m, "c2", vorsk::A_NEG_BLOCK, {shared})));
  use(m, "u_s2", shared);
  // Rule D: -(3*z), the constant multiply's only reader; and refused with a
  // second reader.
  vorsk::Wire* z = in(m, "z", "f23.8");
  vorsk::Block* cm = prim(m, "cm", vorsk::A_CONSTMULT_BLOCK, {z});
  cm->setParam(key(vorsk::A_CONST_VALUE), num(3));
  cm->setParam(key(vorsk::A_CONST_TYPE), type("f23.8"));
  use(m, "u_d", out(prim(m, "d", vorsk::A_NEG_BLOCK, {out(cm)})));
  vorsk::Block* cm2 = prim(m, "cm2", vorsk::A_CONSTMULT_BLOCK, {z});
  cm2->setParam(key(vorsk::A_CONST_VALUE), num(3));
  cm2->setParam(key(vorsk::A_CONST_TYPE), type("f23.8"));
  use(m, "u_d2", out(prim(m, "d2", vorsk::A_NEG_BLOCK, {out(cm2)})));
  use(m, "u_cm2", out(cm2));
  run({kNeg});
  EXPECT_EQ(created(m), std::vector<std::string>({
                            "(dupName 0 b) constBlock constType=f23.8 constValue=-0x1.8p+0 ->primWireOut",
                            "(dupName 0 c) subBlock 0<-q.out 1<-p.out ->primWireOut",
                            "(dupName 0 d) constMultBlock constValue=-3 0<-z.out ->primWireOut",
                        }));
  EXPECT_EQ(reads(m, "u_a"), "y.out");
  EXPECT_EQ(reads(m, "u_inner"), "inner.primWireOut");
  EXPECT_EQ(reads(m, "u_b"), "(dupName 0 b).primWireOut");
  EXPECT_EQ(reads(m, "u_k"), "k.primWireOut");
  EXPECT_EQ(reads(m, "u_c"), "(dupName 0 c).primWireOut");
  EXPECT_EQ(reads(m, "u_c2"), "c2.primWireOut");
  EXPECT_EQ(reads(m, "u_d"), "(dupName 0 d).primWireOut");
  EXPECT_EQ(reads(m, "u_d2"), "d2.primWireOut");
  for (const char* gone : {"a", "b", "c", "d"}) EXPECT_FALSE(has(m, gone)) << gone;
  for (const char* kept : {"inner", "k", "s", "cm"}) EXPECT_TRUE(has(m, kept)) << kept;
}

// Folds chain within one run: -(-(-y)) reads -y, and a + (-(-y)) becomes
// a + y. Two negates that read each other are left unchanged.
TEST_F(FuseFloatRewriteTest, NegationFoldsChainAndTheTwoNegateLoopStays) {
  vorsk::Model* m = deviceModel("m");
  vorsk::Wire* y = in(m, "y", "f23.8");
  vorsk::Wire* a = in(m, "a", "f23.8");
  vorsk::Wire* n1 = out(prim(m, "n1", vorsk::A_NEG_BLOCK, {y}));
  vorsk::Wire* n2 = out(prim(m, "n2", vorsk::A_NEG_BLOCK, {n1}));
  use(m, "u_triple", out(prim(m, "n3", vorsk::A_NEG_BLOCK, {n2})));
  vorsk::Wire* m1 = out(prim(m, "m1", vorsk::A_NEG_BLOCK, {y}));
  vorsk::Wire* m2 = out(prim(m, "m2", vorsk::A_NEG_BLOCK, {m1}));
  use(m, "u_sum", out(prim(m, "sum", vorsk::A_ADD_BLOCK, {a, m2})));

  // The loop: l1 reads l2, l2 reads l1; sinks that know the type of their
  // inputs type both wires.
  vorsk::Block* l1 = block(m, "l1", &vorsk::A_NEG_BLOCK);
  vorsk::Block* l2 = block(m, "l2", &vorsk::A_NEG_BLOCK);
  connect(wire(l1, "primWireOut"), l2, 0);
  connect(wire(l2, "primWireOut"), l1, 0);
  for (vorsk::Block* l : {l1, l2}) {
    vorsk::Block* sink = block(m, "sink_" + l->getName()->toString(), test_design::kSourceBlock);
    sink->setParam(str(test_design::kSourcePortTypeParam), type("f23.8"));
    connect(out(l), sink, "in");
  }
  run({kNeg});
  const vorsk::Block* triple = &m->getBlock(str("u_triple"))->getPort(str("in"))->getWire().getBlock();
  EXPECT_EQ(decompose_support::describeBlock(*triple).substr(triple->getName()->toString().size()),
            " negateBlock 0<-y.out ->primWireOut");
  const vorsk::Block* sum = &m->getBlock(str("u_sum"))->getPort(str("in"))->getWire().getBlock();
  EXPECT_EQ(decompose_support::describeBlock(*sum).substr(sum->getName()->toString().size()),
            " addBlock 0<-a.out 1<-y.out ->primWireOut");
  EXPECT_EQ(decompose_support::describeBlock(*l1), "l1 negateBlock 0<-l2.primWireOut ->primWireOut");
  EXPECT_EQ(decompose_support::describeBlock(*l2), "l2 negateBlock 0<-l1.primWireOut ->primWireOut");
}

// The schedule's order: split, negation, join, negation. An add/subtract
// with a product on input 0 becomes a multiply-add of the product's
// operands and the negated input, and the negation of the second pass
// folds the join's negate away.
TEST_F(FuseFloatRewriteTest, ScheduledPassesSplitThenFoldThenJoin) {
  vorsk::Model* m = deviceModel("m");
  vorsk::Wire* x = in(m, "x", "f23.8");
  vorsk::Wire* y = in(m, "y", "f23.8");
  vorsk::Wire* c = in(m, "c", "f23.8");
  vorsk::Wire* fused = out(prim(m, "f", vorsk::A_ADDSUBFUSED_BLOCK, {c, out(prim(m, "p", vorsk::A_MULT_BLOCK, {x, y}))}, {},
                                {"primWireOut", "primWireAux"}),
                           "primWireAux");
  use(m, "u", fused);
  run({kSplit, kNeg, kJoin, kNeg});
  // c - x*y: split gives a subtract, join a multiply-subtract and a negate.
  const vorsk::Block* result = &m->getBlock(str("u"))->getPort(str("in"))->getWire().getBlock();
  EXPECT_EQ(result->getParam(key(vorsk::A_BLOCK_TYPE))->toString(), "negateBlock");
  const vorsk::Block* core = &result->getPort(num(0))->getWire().getBlock();
  EXPECT_EQ(decompose_support::describeBlock(*core).substr(core->getName()->toString().size()),
            " floatMultSubBlock 0<-x.out 1<-y.out 2<-c.out ->primWireOut");
}

// ---------------------------------------------------------------- reports

TEST_F(FuseFloatRewriteTest, AHandlerGivenAnotherKindOfBlockIsARestrictionNamingItsSource) {
  // The report names the source in the folder its reports have always named.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vorsk::Model* m = deviceModel("m");
  vorsk::Block* add = prim(m, "s", vorsk::A_ADD_BLOCK, {in(m, "a", "f23.8"), in(m, "b", "f23.8")});
  vorsk::GlobalTypePass types;
  EXPECT_EXIT(vorsk::NegFuseFloatNegHandler().fusefloatneg(*add, types, {}), ::testing::ExitedWithCode(1),
              "VORSK restriction: 'block\\[A_BLOCK_TYPE\\] == A_NEG_BLOCK'.* at "
              "src/vorsk/primblocks_fusefloat/fusefloat_handlers\\.cpp:[0-9]+\\.$");
}

} // namespace
