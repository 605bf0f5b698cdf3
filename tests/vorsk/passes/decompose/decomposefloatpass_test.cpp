// The float decomposition pass over blocks typed by type inference, with the
// primitive library's own handlers: the decomposition key, sharing of the
// decomposed models, latency-constraint mode, the models visited, the
// contents of a decomposed model, the reinterpreting-cast width rule, the
// handlers' rewrites, and the reports of failed type identification. As
// oracles, the types around each new model block stay those of the float
// block, and flattening the result gives back the connectivity.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "decompose_support.h"
#include "graph_test_support.h"
#include "hierarchy_oracle.h"
#include "test_design.h"
#include "vorsk/context_impl.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/decompose/decomposefloatpass.h"
#include "vorsk/passes/flatten/flattenpass.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace decomposefloatpass_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace vorsk;

using Inputs = std::vector<std::pair<std::string, std::string>>;
using Params = std::vector<std::pair<std::string, std::string>>;

// Common ground of the float decomposition tests: builds typed float blocks, runs the pass, and
// computes independently the key that should name each decomposed model.
class DecomposeFloatTest : public test_design::TypeDesignTest {
protected:
  // A primitive block with inputs from typed sources and one output wire
  // "primWireOut" read by a sink.
  Block* floatBlock(Model* m, const std::string& name, const StaticString& type, const Inputs& inputs,
                    const Params& params = {}) {
    Block* b = primBlock(m, name, {"", &type, params, inputs, {"primWireOut"}, {}});
    // The sink "<name>_use" gives the output a reader, so the connection behind the block can be
    // followed after the pass has turned it into a model block.
    connect(b->getWire(key(A_PRIM_WIRE_OUT)), block(m, name + "_use", test_design::kNoneBlock), "in");
    return b;
  }
  void run() {
    PassScheduler scheduler;
    scheduler.addPass(DecomposeFloatPass::sName);
    scheduler.apply(design);
  }
  // Meant for blocks the pass has replaced: their modelNode parameter refers to the decomposed
  // model.
  static Model* decomposedOf(Block* b) { return getModelFromParam((*b)[A_MODEL_NODE]); }
  bool isModelBlock(const Block* b) {
    // Parameter values are compared by address. A block without a type parameter yields null here
    // and is thus no model block.
    return b->findParam(key(A_BLOCK_TYPE).get_ptr()) == key(A_MODEL_BLOCK).get_ptr();
  }
  // The key the pass is to build for the block, from its types as type
  // inference gives them now and its handler's entries.
  PureValueRef expectedKey(Block* b, const std::vector<const Block*>& chain = {}) {
    test_design::TypeRun types = runTypePasses();
    // The order of the entries is part of the expectation: a fixed word, the holding model, the
    // block type, the types of ports and then wires, the margin, and last the handler's own
    // entries.
    std::vector<PureValueRef> entries{str("floatComponent"), b->getModel().getName(),
                                      to_pure(b->getParam(key(A_BLOCK_TYPE)))};
    for (const Port& p : b->ports()) entries.push_back(types.types->getType(p, chain));
    for (const Wire& w : *b) entries.push_back(types.types->getType(w, chain));
    // Only a numeric margin enters the key. For any other value the cast gives an invalid
    // reference and the entry is left out.
    const auto margin = dynamic_ref_cast<ValueRefBase<NumberValue>>(b->getParam(key(A_SYNTH_CLOCK_MARGIN)));
    if (margin.valid()) entries.push_back(PureTupleValue::get(key(A_SYNTH_CLOCK_MARGIN), PureValueRef(margin), ctx));
    b->getHandler<DecomposeFloatHandler>()->appendBlockParameters(entries, *b);
    return PureTupleValue::get(entries, ctx);
  }
  std::vector<std::string> modelNames() {
    std::vector<std::string> names;
    for (const Model& m : design) names.push_back(text(m.getName()));
    return names;
  }
};

// ---------------------------------------------------------------- the key

TEST_F(DecomposeFloatTest, TheKeyNamesTheDecomposedModelElementByElement) {
  struct Row {
    const StaticString* type;
    Inputs inputs;
    Params params;
  };
  // The row with the margin "wide" covers a margin that is not a number: expectedKey() adds no
  // margin entry for it, unlike for the margin 3 in the row before.
  const std::vector<Row> rows{
      {&A_ADD_BLOCK, {{"0", "f23.8"}, {"1", "f23.8"}}, {}},
      {&A_ADD_BLOCK, {{"0", "f23.8"}, {"1", "f23.8"}}, {{"synthClockMargin", "3"}, {"floatRoundingMode", "faithful"}}},
      {&A_ADD_BLOCK, {{"0", "f23.8"}, {"1", "f23.8"}}, {{"synthClockMargin", "\"wide\""}}},
      {&A_SUB_BLOCK, {{"0", "f52.11"}, {"1", "f52.11"}}, {{"addFpArch", "addFpArchDualPath"}}},
      {&A_MULT_BLOCK, {{"0", "f10.5"}, {"1", "f10.5"}}, {}},
      {&A_NEG_BLOCK, {{"0", "f23.8"}}, {}},
      {&A_DIVIDE_BLOCK, {{"0", "f23.8"}, {"1", "f23.8"}}, {}},
      {&A_CAST_BLOCK, {{"0", "s8.4"}}, {{"castMode", "castModeConvert"}, {"castOutputType", "t:f23.8"}}},
      {&A_CONSTMULT_BLOCK, {{"0", "f23.8"}}, {{"constValue", "0x8p-2"}}},
      {&A_SCALAR_PRODUCT_BLOCK, {{"0", "f23.8"}, {"1", "f23.8"}}, {{"fusedDatapath", "5"}}},
      {&A_ACC_BLOCK, {{"0", "f23.8"}, {"1", "u1.0"}}, {{"accLSB", "-10"}, {"accMSB", "20"}, {"accMaxMSB", "12"}}},
      {&A_POLYNOMIAL_BLOCK, {{"0", "f23.8"}}, {{"polynomialBanks", "2"}, {"polynomialData", "(1 2 3)"}}},
      {&A_ADD_SLOAD_BLOCK,
       {{"0", "f23.8"}, {"1", "f23.8"}, {"addSLoadPortLoadCtrl", "u1.0"}, {"addSLoadPortLoadValue", "f23.8"}},
       {}},
  };
  std::vector<Block*> blocks;
  std::vector<PureValueRef> expected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A model per row keeps the keys apart through the model name, so that rows with otherwise
    // equal entries cannot end up sharing one decomposed model.
    Model* m = model("m" + std::to_string(i));
    blocks.push_back(floatBlock(m, "b", *rows[i].type, rows[i].inputs, rows[i].params));
    // Computed now, while the block still has its float type; after the run it is a model block.
    expected.push_back(expectedKey(blocks.back()));
  }
  // One row written out in full.
  EXPECT_EQ(text(expected[1]),
            "(floatComponent m1 addBlock (typeSFloatIEEE 23 8) (typeSFloatIEEE 23 8) (typeSFloatIEEE 23 8) "
            "(synthClockMargin 3) 0 0 addFpArchSoleDatapath faithful)");
  run();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].type->getString() + " row " + std::to_string(i));
    ASSERT_TRUE(isModelBlock(blocks[i]));
    Model* d = decomposedOf(blocks[i]);
    ASSERT_NE(d, nullptr);
    // Names are compared by address, which requires the pass to arrive at the same interned tuple
    // as expectedKey(). The texts are printed only to show where two keys differ.
    EXPECT_EQ(d->getName().get_ptr(), expected[i].get_ptr()) << text(d->getName()) << "\n" << text(expected[i]);
  }
  EXPECT_THAT(listener.ids(), IsEmpty());
}

// ---------------------------------------------------------------- sharing

TEST_F(DecomposeFloatTest, EqualBlocksOfOneModelShareAModelAndOtherModelsGetTheirOwn) {
  Model* a = model("a");
  Model* b = model("b");
  const Inputs in{{"0", "f23.8"}, {"1", "f23.8"}};
  Block* a1 = floatBlock(a, "add1", A_ADD_BLOCK, in);
  Block* a2 = floatBlock(a, "add2", A_ADD_BLOCK, in);
  Block* marginA = floatBlock(a, "add3", A_ADD_BLOCK, in, {{"synthClockMargin", "2"}});
  Block* b1 = floatBlock(b, "add1", A_ADD_BLOCK, in);
  run();
  EXPECT_EQ(decomposedOf(a1), decomposedOf(a2));
  EXPECT_NE(decomposedOf(a1), decomposedOf(b1));
  EXPECT_NE(decomposedOf(a1), decomposedOf(marginA));
  // Only the model of the block with a margin carries it.
  EXPECT_EQ(text(decomposedOf(marginA)->getParam(key(A_SYNTH_CLOCK_MARGIN))), "2");
  EXPECT_FALSE(decomposedOf(a1)->getParam(key(A_SYNTH_CLOCK_MARGIN)).valid());
  // Two holders, a and b, plus three decomposed models: the shared one, the one with the margin
  // and the one of b.
  EXPECT_EQ(modelNames().size(), 5u);
  EXPECT_FALSE(a1->getParam(key(A_INLINE_SCHEDULE)).valid());
}

TEST_F(DecomposeFloatTest, LatencyConstraintModeGivesEveryBlockItsOwnInlineModel) {
  Model* a = model("a");
  // The value is arbitrary on purpose: this string, which names no particular mode, is enough to
  // switch to one model per block.
  a->setParam(key(A_SYNTH_LATENCY_CONSTRAINT_MODE), str("anything"));
  const Inputs in{{"0", "f23.8"}, {"1", "f23.8"}};
  Block* first = floatBlock(a, "add1", A_ADD_BLOCK, in);
  Block* second = floatBlock(a, "add2", A_ADD_BLOCK, in);
  // Both adders have the same key, so one expected name serves for both, the second model carrying
  // it wrapped in a dupName tuple because the plain name is taken.
  const std::string name = text(expectedKey(first));
  run();
  ASSERT_NE(decomposedOf(first), decomposedOf(second));
  EXPECT_EQ(text(decomposedOf(first)->getName()), name);
  EXPECT_EQ(text(decomposedOf(second)->getName()), "(dupName 0 " + name + ")");
  for (Block* b : {first, second}) EXPECT_EQ(text(b->getParam(key(A_INLINE_SCHEDULE))), "true");
}

TEST_F(DecomposeFloatTest, ModelsWithoutAUniqueChainAndModelsMadeByTheRunAreNotVisited) {
  // "twice" is instantiated two times; the holding model is named by a
  // number, so the decomposed models (tuples) sort after it.
  Model* top = model("top");
  Model* twice = model("twice");
  modelBlock(top, "i1", twice);
  modelBlock(top, "i2", twice);
  Block* skipped = floatBlock(twice, "add", A_ADD_BLOCK, {{"0", "f23.8"}, {"1", "f23.8"}});
  // The pass goes through models in name order. With a name sorting before the tuples, the
  // decomposed model is created ahead of the current position, where a careless walk would reach
  // it and decompose its contents.
  Model* numbered = Model::create(design, num(1));
  Block* sp = floatBlock(numbered, "sp", A_SCALAR_PRODUCT_BLOCK,
                         {{"0", "f23.8"}, {"1", "f23.8"}, {"2", "f23.8"}, {"3", "f23.8"}}, {{"fusedDatapath", "1"}});
  run();
  EXPECT_FALSE(isModelBlock(skipped));
  ASSERT_TRUE(isModelBlock(sp));
  // The scalar product's model holds the adder and multipliers of its
  // rewrite, none of them decomposed in turn.
  Model* d = decomposedOf(sp);
  // With four inputs and separate operators the product is 0 * 1 + 2 * 3, which takes two
  // multipliers and one adder, hence 3 below.
  int floats = 0;
  for (const Block& b : *d) {
    EXPECT_FALSE(isModelBlock(&b)) << text(b.getName());
    const std::string type = text(b.getParam(key(A_BLOCK_TYPE)));
    if (type == "addBlock" || type == "multBlock") ++floats;
  }
  EXPECT_EQ(floats, 3);
  // top, twice, the numbered model and the single decomposed model of sp.
  EXPECT_EQ(modelNames().size(), 4u);
}

// Bit accuracy is no part of the key, so all three adders map to the same model. A later block may
// switch the setting on there, but a later block without it must not switch it off for those that
// rely on it.
TEST_F(DecomposeFloatTest, BitAccuracyIsCarriedToAReusedModelAndNeverTakenBack) {
  Model* a = model("a");
  const Inputs in{{"0", "f23.8"}, {"1", "f23.8"}};
  Block* first = floatBlock(a, "add1", A_ADD_BLOCK, in);
  run();
  Model* d = decomposedOf(first);
  EXPECT_FALSE(d->getParam(key(A_SYNTH_BIT_ACCURATE)).valid());
  setParam(a, A_SYNTH_BIT_ACCURATE, A_TRUE);
  // A new adder is needed for each run, since the earlier ones are model blocks by now and no
  // longer lead to a look-up by key.
  Block* second = floatBlock(a, "add2", A_ADD_BLOCK, in);
  run();
  EXPECT_EQ(decomposedOf(second), d);
  EXPECT_EQ(text(d->getParam(key(A_SYNTH_BIT_ACCURATE))), "true");
  setParam(a, A_SYNTH_BIT_ACCURATE, A_FALSE);
  Block* third = floatBlock(a, "add3", A_ADD_BLOCK, in);
  run();
  EXPECT_EQ(decomposedOf(third), d);
  EXPECT_EQ(text(d->getParam(key(A_SYNTH_BIT_ACCURATE))), "true");
}

// ---------------------------------------------------------------- the decomposed model

TEST_F(DecomposeFloatTest, TheDecomposedModelTakesTheHoldersParametersButSeven) {
  // Six of the seven excluded parameters are set in the loop; the latency constraint mode is the
  // seventh and gets a model of its own below, because it also changes how the pass names and
  // shares models.
  Model* a = model("a");
  for (const StaticString* k : {&A_SIMULINK_PATH, &A_SYNTH_OUTPUT_MODE, &A_SYNTH_SCHEDULE_CONSTRAINTS,
                                &A_SYNTH_SCHEDULE_DOMAINS, &A_SYNTH_ROOT_SCHEDULE_MODEL, &A_SYNTH_LATENCY_CONSTRAINT_VALUE})
    a->setParam(key(*k), str("dropped"));
  // This one is neither dropped nor copied as it is: the holder is scheduled, while the decomposed
  // model is expected to say false.
  setParam(a, A_SYNTH_CIRCUIT_TIMED, A_SYNTH_SCHEDULED);
  a->setParam(str("synthClockFreq"), num(300));
  a->setParam(str("ownSetting"), pv("(1 2)"));
  // The margin belongs to the block, not to the holder, and has to show up among the parameters of
  // the decomposed model.
  Block* add = floatBlock(a, "add", A_ADD_BLOCK, {{"0", "f23.8"}, {"1", "f23.8"}}, {{"synthClockMargin", "5"}});
  run();
  std::vector<std::string> params;
  const Model& d = *decomposedOf(add);
  for (auto it = d.param_begin(); it != d.param_end(); ++it)
    params.push_back(text(it->first) + "=" + text(it->second));
  // The dropped parameters are covered by the list being complete: an additional entry would make
  // the match fail.
  EXPECT_THAT(params, ElementsAre("ownSetting=(1 2)", "synthCircuitTimed=false", "synthClockFreq=300",
                                  "synthClockMargin=5"));
  // With the latency constraint mode, that parameter is left out too.
  Model* b = model("b");
  b->setParam(key(A_SYNTH_LATENCY_CONSTRAINT_MODE), str("dropped"));
  Block* other = floatBlock(b, "add", A_ADD_BLOCK, {{"0", "f23.8"}, {"1", "f23.8"}});
  run();
  EXPECT_FALSE(decomposedOf(other)->getParam(key(A_SYNTH_LATENCY_CONSTRAINT_MODE)).valid());
}

TEST_F(DecomposeFloatTest, TheDecomposedModelHoldsTheCopyBetweenBoundaryBlocksAndPins) {
  Model* a = model("a");
  Block* add = floatBlock(a, "add", A_ADD_BLOCK, {{"0", "f23.8"}, {"1", "f23.8"}}, {{"floatRoundingMode", "faithful"}});
  // Records the blocks born during the run, so that the order of creation can be checked as well
  // as the contents. It is a local object while the design belongs to the fixture, so it has to be
  // unregistered before it goes out of scope.
  decompose_support::BlockBirths births;
  design.addDesignListener(&births);
  run();
  design.removeDesignListener(&births);
  std::vector<std::string> created;
  for (Block* b : births.living()) created.push_back(decompose_support::describeBlock(*b));
  // There is one pin for each of the two input wires and one for the output wire. All ask for the
  // name "pin", so the second and third get dupName tuples.
  EXPECT_THAT(created, ElementsAre("input inputBlock ->0 ->1", "output outputBlock primWireOut<-block.primWireOut",
                                   "block addBlock floatRoundingMode=faithful 0<-input.0 1<-input.1 ->primWireOut",
                                   "pin typePinBlock typePinType=f23.8 0<-input.0",
                                   "(dupName 0 pin) typePinBlock typePinType=f23.8 0<-input.1",
                                   "(dupName 1 pin) typePinBlock typePinType=f23.8 0<-block.primWireOut"));
  Model* d = decomposedOf(add);
  // Each wire feeds the copy (or the output block) first, then its pin.
  Wire* in0 = d->getBlock(str("input"))->getWire(num(0));
  // Two readers: the copied adder and the type pin.
  ASSERT_EQ(in0->port_size(), 2u);
  EXPECT_EQ(text(in0->port_begin()->getBlock().getName()), "block");
  Wire* out = d->getBlock(str("block"))->getWire(key(A_PRIM_WIRE_OUT));
  EXPECT_EQ(text(out->port_begin()->getBlock().getName()), "output");
  // The float block keeps its settings, inputs and output.
  EXPECT_EQ(decompose_support::describeBlock(*add),
            "add modelBlock floatRoundingMode=faithful 0<-add_in0.out 1<-add_in1.out modelNode<-? ->primWireOut");
  EXPECT_EQ(decomposedOf(add), d);
}

// ---------------------------------------------------------------- which blocks

TEST_F(DecomposeFloatTest, ReinterpretingCastsOfOneWidthAreLeftAlone) {
  struct Row {
    std::string in, out;
    bool decomposed;
  };
  // Widths are added up per format: s8.24 has 8 + 24 = 32 bits and f23.8 has 23 + 8 + 1 = 32, so
  // that cast only relabels bits and stays. s8.23 has 31, which differs from 32, so it is
  // decomposed. For the l formats, l23.8 and l20.11 both have 34, while l23.9 has 35.
  const std::vector<Row> rows{
      {"s8.24", "f23.8", false},  // 32 bits: integer and fraction against significand, exponent and sign
      {"u16.0", "f10.5", false},
      {"s8.23", "f23.8", true},
      {"f23.8", "u32.0", false},
      {"f23.8", "u31.0", true},
      {"l23.8", "l20.11", false},  // FPLib: significand, exponent and three more
      {"l23.8", "l23.9", true},
      {"l23.8", "u34.0", false},
      {"l23.8", "f23.8", true},
  };
  std::vector<Block*> casts;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Model* m = model("m" + std::to_string(i));
    casts.push_back(floatBlock(m, "cast", A_CAST_BLOCK, {{"0", rows[i].in}},
                               {{"castMode", "castModeReinterp"}, {"castOutputType", "t:" + rows[i].out}}));
  }
  run();
  // Checked after one common run over all models, with the formats printed to identify a failing
  // row.
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(isModelBlock(casts[i]), rows[i].decomposed) << rows[i].in << " -> " << rows[i].out;
  EXPECT_THAT(listener.ids(), IsEmpty());
}

// The two blocks fail different conditions: floor works on floats but has no decomposition
// handler, while fixedAdd is of a type with a handler but has no float operand.
TEST_F(DecomposeFloatTest, BlocksWithoutAHandlerOrAFloatTypeAreUntouched) {
  Model* a = model("a");
  Block* floor = floatBlock(a, "floor", A_FLOOR_BLOCK, {{"0", "f23.8"}});
  Block* fixedAdd = floatBlock(a, "fixedAdd", A_ADD_BLOCK, {{"0", "s8.2"}, {"1", "s8.2"}});
  const std::string before = test_design::designXml(design);
  run();
  // Comparing the whole design as text also rules out stray models, pins and parameters, which the
  // two checks on block types would not notice.
  EXPECT_EQ(test_design::designXml(design), before);
  EXPECT_FALSE(isModelBlock(floor));
  EXPECT_FALSE(isModelBlock(fixedAdd));
}

TEST_F(DecomposeFloatTest, AFloatBlockWithAnUntypedPortIsReportedAndLeftAlone) {
  Model* a = model("a");
  Block* add = floatBlock(a, "add", A_ADD_BLOCK, {{"0", "f23.8"}, {"1", ""}});
  // The source of this extra port is a plain block whose output has no type, while port 0 is a
  // float. The block therefore concerns the pass, but no complete key can be built from its types.
  connect(wire(block(a, "loose", test_design::kNoneBlock), "out"), add, 2);
  run();
  EXPECT_FALSE(isModelBlock(add));
  // One message for the block, however many of its ports lack a type, and no model left behind.
  EXPECT_THAT(listener.lines(), ElementsAre("FLOAT_BLOCK_NOT_TYPED{block=[/a/add]}"));
  EXPECT_EQ(modelNames().size(), 1u);
}

// A handler may replace the copy entirely. It then has to connect the replacement to the output
// block, so the checks look for the missing "block" and for what drives the output instead.
TEST_F(DecomposeFloatTest, TheScalarProductAndLoadAdderHandlersRewriteTheCopyInItsModel) {
  Model* a = model("a");
  Block* sp = floatBlock(a, "sp", A_SCALAR_PRODUCT_BLOCK, {{"0", "f23.8"}, {"1", "f23.8"}, {"2", "f23.8"}, {"3", "f23.8"}},
                         {{"fusedDatapath", "1"}});
  Block* load = floatBlock(a, "load", A_ADD_SLOAD_BLOCK,
                           {{"0", "f23.8"}, {"1", "f23.8"}, {"addSLoadPortLoadCtrl", "u1.0"}, {"addSLoadPortLoadValue", "f23.8"}});
  run();
  Model* spModel = decomposedOf(sp);
  ASSERT_NE(spModel, nullptr);
  EXPECT_EQ(spModel->getBlock(str("block")), nullptr);
  const Block& output = *spModel->getBlock(str("output"));
  // The last operator of a sum of two products is the adder.
  EXPECT_EQ(text(output.getPort(key(A_PRIM_WIRE_OUT))->getWire().getBlock().getParam(key(A_BLOCK_TYPE))), "addBlock");
  Model* loadModel = decomposedOf(load);
  ASSERT_NE(loadModel, nullptr);
  EXPECT_EQ(loadModel->getBlock(str("block")), nullptr);
  const Block& loadOut = *loadModel->getBlock(str("output"));
  // The loadable adder ends in a multiplexer, which stands between its result and the output.
  EXPECT_EQ(text(loadOut.getPort(key(A_PRIM_WIRE_OUT))->getWire().getBlock().getParam(key(A_BLOCK_TYPE))), "muxBlock");
  EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
}

// ---------------------------------------------------------------- oracles

TEST_F(DecomposeFloatTest, TypesStayAndFlatteningGivesBackTheConnectivity) {
  // A nested model with a unique chain: top -> sub, float blocks chained.
  Model* top = model("top");
  Model* sub = model("sub");
  // The model computes z = -((x + y) * y). Using y twice and chaining the operators makes each
  // decomposed model depend on its neighbours being connected correctly.
  Block* in = inputBlock(sub, "input", {"x", "y"});
  Block* add = block(sub, "add", &A_ADD_BLOCK);
  connect(in->getWire(str("x")), add, 0);
  connect(in->getWire(str("y")), add, 1);
  Block* mult = block(sub, "mult", &A_MULT_BLOCK);
  connect(wire(add, "primWireOut"), mult, 0);
  connect(in->getWire(str("y")), mult, 1);
  Block* neg = block(sub, "neg", &A_NEG_BLOCK);
  connect(wire(mult, "primWireOut"), neg, 0);
  connect(wire(neg, "primWireOut"), outputBlock(sub, "output"), "z");
  Block* inst = modelBlock(top, "inst", sub);
  connect(sourceWire(top, "sx", "f23.8"), inst, "x");
  connect(sourceWire(top, "sy", "f23.8"), inst, "y");
  connect(wire(inst, "z"), block(top, "sink", test_design::kNoneBlock), "in");
  hierarchy_oracle::tagLeaves(design);
  // sub has untyped boundary blocks and receives its formats from the sources in top, so its types
  // exist only with respect to the instance that leads to it.
  const std::vector<const Block*> chain{inst};
  std::vector<std::string> typesBefore;
  {
    // The type results live in a scope of their own and are gone before the pass changes the
    // design.
    test_design::TypeRun types = runTypePasses();
    typesBefore = typeLines(*types.types, *sub, chain);
  }
  // Taken before decomposition, as the reference for the connectivity after decomposing and
  // flattening.
  const std::vector<std::string> before = hierarchy_oracle::HierarchyResolver(design, {top}).connectivity();

  run();
  for (Block* b : {add, mult, neg}) ASSERT_TRUE(isModelBlock(b)) << text(b->getName());
  {
    test_design::TypeRun types = runTypePasses();
    // Replacing a float block by an instance must not alter any type in the model around it, so
    // the lines have to match exactly.
    EXPECT_EQ(typeLines(*types.types, *sub, chain), typesBefore);
  }

  // Flattening dissolves the new instances along with inst, which brings the connectivity back to
  // the level of single operators.
  PassScheduler flatten;
  flatten.addPass(FlattenEverythingPass::sName);
  flatten.apply(design);
  // The type pins only read; they are no part of the connectivity.
  std::vector<Block*> pins;
  for (Model& m : design)
    for (Block& b : m)
      if (b.findParam(key(A_BLOCK_TYPE).get_ptr()) == key(A_TYPE_PIN_BLOCK).get_ptr()) pins.push_back(&b);
  for (Block* pin : pins) delete pin;
  EXPECT_EQ(hierarchy_oracle::HierarchyResolver(design, {top}).connectivity(), before);
  EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
}

// ---------------------------------------------------------------- failed type identification

// A pure value whose content order throws std::bad_typeid once armed, so
// that the design's look-up of a model by name fails.
class ThrowingValue : public PureValue {
public:
  // The probe on the stack serves only for the look-up among the interned values; what is returned
  // is the interned object, made through createOnHeap() if there was none, so equal ids give one
  // address.
  static PureValueRef get(int id, Context* ctx) {
    ThrowingValue probe(ctx, id);
    return PureValueRef(ctx->internValue(&probe));
  }
  const ValueMetaData& getMetaData() const override { return sMeta; }
  // Only the content order fails. before() stays usable while armed, so interning a value does not
  // throw through it.
  bool deepBefore(const Value* rhs) const override {
    if (sArmed) throw std::bad_typeid();
    return before(rhs);
  }
  void print(std::ostream& os) const override { os << "throwing" << mId; }
  // The cast is unchecked and relies on being given another ThrowingValue.
  bool before(const Value* rhs) const override { return mId < static_cast<const ThrowingValue*>(rhs)->mId; }
  Value* createOnHeap() override { return new ThrowingValue(mContext, mId); }
  // Shared by all values and outliving a single test, so whoever arms it has to disarm it before
  // names are compared again.
  static inline bool sArmed = false;

private:
  ThrowingValue(Context* ctx, int id) : PureValue(ctx), mId(id) {}
  int mId;
  static inline const char* const sPrefixes[] = {"~"};
  static inline const ValueMetaData sMeta = {sPrefixes, 1};
};

// The float handler of the test's adders: by the block's "testThrowIn" it
// throws std::bad_typeid while the key is built ("key"), appends a throwing
// value and arms it for the look-up ("lookup"), or throws from decompose
// ("decompose").
class ThrowingHandler : public DecomposeFloatHandler {
public:
  void appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const override {
    const std::string where = text(block, "testThrowIn");
    if (where == "key") throw std::bad_typeid();
    if (where == "lookup") {
      // std::stoi throws on an empty text, so a block with "lookup" must also have a numeric
      // testId.
      key.push_back(ThrowingValue::get(std::stoi(text(block, "testId")), block.getContext()));
      // Assigned in both directions: a block without testArm disarms. Arming comes after the value
      // has been interned, so the failure is put off until the finished key is compared with the
      // names of existing models.
      ThrowingValue::sArmed = text(block, "testArm") == "yes";
    }
  }
  void decompose(Block& block, GlobalTypePass&) const override {
    // Otherwise the copy is left as it is, so with "key" and "lookup" a failure cannot come from
    // here.
    if (text(block, "testThrowIn") == "decompose") throw std::bad_typeid();
  }

private:
  static std::string text(const Block& block, const char* key) {
    // A parameter that is missing or no string gives an empty text, so adders without settings
    // behave normally.
    const auto* s = dynamic_cast<const StringValue*>(block.findParam(StringValue::get(key, block.getContext()).get_ptr()));
    return s ? s->text() : "";
  }
};

class BadTypeidTest : public DecomposeFloatTest {
protected:
  BadTypeidTest() {
    // Takes the place of the library's handler for adders in this context, which is why the tests
    // use adders only.
    ctx->getBlockClass(key(A_ADD_BLOCK))->registerOwned<DecomposeFloatHandler>(new ThrowingHandler());
    ThrowingValue::sArmed = false;
  }
  // Runs before the base fixture and its design are destroyed, so no comparison during the
  // clean-up can throw.
  ~BadTypeidTest() override { ThrowingValue::sArmed = false; }
  // An adder "add" of model "a" that throws in the given place; for the
  // look-up, an adder before it in name order makes the model that its
  // look-up compares with (the value is armed once both keys are built).
  void build(const std::string& where) {
    Model* a = model("a");
    const Inputs in{{"0", "f23.8"}, {"1", "f23.8"}};
    // A single adder would find no other model with a similar key to compare with. "aaa" is
    // handled first, stays unarmed and leaves a model whose key differs from that of "add" only in
    // the throwing value, so the second look-up has to compare the two values.
    if (where == "lookup") {
      Block* first = floatBlock(a, "aaa", A_ADD_BLOCK, in);
      first->setParam(str("testThrowIn"), str("lookup"));
      first->setParam(str("testId"), str("1"));
    }
    Block* add = floatBlock(a, "add", A_ADD_BLOCK, in);
    add->setParam(str("testThrowIn"), str(where));
    add->setParam(str("testId"), str("2"));
    // Set for each place, but it is read only under "lookup".
    add->setParam(str("testArm"), str("yes"));
  }
};

TEST_F(BadTypeidTest, EachPlaceIsReportedWithTheBlockThenRestricted) {
  // relatingTo is the text of the message that precedes the restriction, and expression is that of
  // the restriction itself; together they tell the three places apart.
  struct Row {
    std::string where, relatingTo, expression;
  };
  const std::vector<Row> rows{
      {"key", "decompose float block forloop", "false && \"bad_typeid DecomposeFloatPass forloop block\""},
      {"lookup", "decompose float getModel(keys)",
       "false && \"bad_typeid DecomposeFloatPass pctx.getDesign().getModel(name)\""},
      {"decompose", "decompose float handler", "false && \"bad_typeid decompose()\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.where);
    while (design.begin() != design.end()) delete &*design.begin();
    listener.clear();
    ThrowingValue::sArmed = false;
    build(row.where);
    // Catches the restriction in the process and gives back its expression, so all three places
    // can be checked in one loop along with the message the listener received before.
    EXPECT_EQ(graph_test::restrictionOf([&] { run(); }), row.expression);
    // "lookup" leaves the flag set, and deleting the models or building the next ones may compare
    // names.
    ThrowingValue::sArmed = false;
    ASSERT_EQ(listener.messages.size(), 1u);
    EXPECT_EQ(listener.messages[0].level, 2);
    // The text of what() is up to the standard library, so it is asked for instead of written out.
    EXPECT_EQ(listener.lines()[0], "BAD_TYPEID_WITH_BLOCK_INFO{blockName=add,blockType=addBlock,exception=" +
                                       std::string(std::bad_typeid().what()) + ",relatingTo=" + row.relatingTo + "}");
  }
}

TEST_F(BadTypeidTest, TheRestrictionEndsTheProcess) {
  // The child starts the test anew and so builds the design and arms the values itself, up to the
  // statement that is expected to exit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* where : {"key", "lookup", "decompose"}) {
    SCOPED_TRACE(where);
    while (design.begin() != design.end()) delete &*design.begin();
    ThrowingValue::sArmed = false;
    build(where);
    // Without a listener the report goes to standard error, before the
    // restriction.
    ctx->setListener(nullptr);
    // The pattern lets any text, line breaks included, stand between the two parts, but fixes
    // their order: report first, restriction second.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "BAD_TYPEID_WITH_BLOCK_INFO(.|\n)*VORSK restriction: 'false && ");
    // The parent process goes on with the next place, so its listener is put back.
    ctx->setListener(&listener);
  }
}

} // namespace decomposefloatpass_test
