// The folding preparation keeps the behaviour of a design: the design before
// SharemillPreparation::doPreProcessing and the design after it and the
// decomposition of the wide units, both generated and simulated on the same
// seeded inputs, give the same outputs in every cycle. Blocks that the
// mapping turns into multi-function units are not among them: their
// decomposed blocks have no generation of their own here.

#include <functional>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "sharemill/frontend/wide_units.h"
#include "sharemill/frontend/widening_pass.h"

namespace preparation_behaviour {

using namespace prep_test;
using vorsk::Model;
using vorsk::Wire;

class PreparationBehaviour : public kitgen::KitTest {
protected:
  // Prepares the design, decomposes its units and compares the simulations
  // of the marked model "m" before and after.
  void expectSameBehaviour(Timing timing = Timing::Unscheduled) {
    const Trace before = simulate(design, "m", 40, 5, timing);
    folder::SharemillPreparation::doPreProcessing(design);
    vorsk::PassScheduler decompose;
    decompose.addPass(folder::DecomposeWideUnitsPass::sName, vorsk::ParamContext());
    decompose.apply(design);
    EXPECT_EQ(simulate(design, "m", 40, 5, timing), before);
  }
};

TEST_F(PreparationBehaviour, MixedArithmeticWithAFractionalConstant) {
  Model* m = markedModel(*this, "m");
  ChannelFrame frame = openFrame(*this, m, {sfix(8, 3), ufix(6, 2), sfix(5, 0)});
  Wire* a = prim(m, "a", vorsk::A_ADD_BLOCK, {frame.data[0], frame.data[1]});
  Wire* s = prim(m, "s", vorsk::A_SUB_BLOCK, {frame.data[0], frame.data[2]});
  Wire* p = prim(m, "p", vorsk::A_MULT_BLOCK, {frame.data[1], frame.data[2]});
  Wire* g = constant(m, "g", num(0.375), sfix(4, 3));
  Wire* c = prim(m, "c", vorsk::A_MULT_BLOCK, {g, frame.data[0]});
  closeFrame(*this, m, frame, {a, s, p, c});
  expectSameBehaviour();
}

TEST_F(PreparationBehaviour, AFiveInputAdderAndSubtractors) {
  Model* m = markedModel(*this, "m");
  ChannelFrame frame = openFrame(*this, m, {sfix(8, 3), ufix(6, 2), sfix(5, 0), ufix(3, 1), sfix(10, 4)});
  Wire* sum = prim(m, "sum", vorsk::A_ADD_BLOCK, frame.data);
  Wire* d = prim(m, "d", vorsk::A_SUB_BLOCK, {frame.data[3], frame.data[1]});
  closeFrame(*this, m, frame, {sum, d});
  expectSameBehaviour();
}

TEST_F(PreparationBehaviour, CastsInBothModesWithTheirClipWires) {
  Model* m = markedModel(*this, "m");
  ChannelFrame frame = openFrame(*this, m, {sfix(8, 3), ufix(6, 2)});
  vorsk::Block* narrow = block(m, "narrow", vorsk::A_CAST_BLOCK);
  connect(frame.data[0], narrow, 0);
  set(narrow, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_CONVERT);
  set(narrow, vorsk::A_CAST_OUTPUT_TYPE, type(sfix(4, 1)));
  set(narrow, vorsk::A_CAST_SATURATE_MODE, vorsk::A_SATURATE_SYM);
  vorsk::Block* raw = block(m, "raw", vorsk::A_CAST_BLOCK);
  connect(frame.data[1], raw, 0);
  set(raw, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP);
  set(raw, vorsk::A_CAST_OUTPUT_TYPE, type(sfix(8, 0)));
  Wire* p = prim(m, "p", vorsk::A_MULT_BLOCK, {out(narrow), out(raw)});
  closeFrame(*this, m, frame, {p, keyWire(narrow, vorsk::A_CAST_WIRE_CLIP), out(raw)});
  // The symmetric saturation is generated through the optimisation, which
  // only a scheduled model gets among the markings legal around channel
  // blocks.
  expectSameBehaviour(Timing::Scheduled);
}

TEST_F(PreparationBehaviour, FractionalConstantsAndATable) {
  Model* m = markedModel(*this, "m");
  ChannelFrame frame = openFrame(*this, m, {ufix(2, 0), sfix(6, 2)});
  vorsk::Block* lut = block(m, "lut", vorsk::A_LUT_BLOCK);
  connect(frame.data[0], lut, vorsk::A_LUT_PORT_ADDR);
  set(lut, vorsk::A_LUT_DATA, tuple({num(0.75), num(-3L), num(2.5), num(-0.25)}));
  set(lut, vorsk::A_LUT_TYPE, type(sfix(5, 2)));
  Wire* c = constant(m, "c", num(-1.625), sfix(3, 3));
  Wire* k = constant(m, "k", num(0.3125), ufix(1, 4));
  Wire* a = prim(m, "a", vorsk::A_ADD_BLOCK, {out(lut), c});
  Wire* p = prim(m, "p", vorsk::A_MULT_BLOCK, {frame.data[1], k});
  closeFrame(*this, m, frame, {a, p});
  expectSameBehaviour();
}

TEST_F(PreparationBehaviour, ShiftsBitSelectionAndJoin) {
  Model* m = markedModel(*this, "m");
  ChannelFrame frame = openFrame(*this, m, {sfix(8, 2), ufix(3, 0), ufix(5, 0)});
  vorsk::Block* shift = block(m, "shift", vorsk::A_BARREL_LEFT_BLOCK);
  connect(frame.data[0], shift, 0);
  connect(frame.data[1], shift, vorsk::A_BARREL_PORT_SHIFT);
  vorsk::Block* select = block(m, "select", vorsk::A_BIT_SELECT_BLOCK);
  connect(frame.data[2], select, 0);
  set(select, vorsk::A_BIT_SELECT_BIT_OFFSET, num(1L));
  set(select, vorsk::A_BIT_SELECT_OUTPUT_TYPE, type(ufix(3, 0)));
  Wire* join = prim(m, "join", vorsk::A_BIT_JOIN_BLOCK, {frame.data[1], frame.data[2]});
  closeFrame(*this, m, frame, {out(shift), out(select), join});
  expectSameBehaviour();
}

TEST_F(PreparationBehaviour, AVectorPort) {
  Model* m = markedModel(*this, "m");
  ChannelFrame frame = openFrame(*this, m, {vectorType(*this, 3, sfix(6, 1)), sfix(4, 0)});
  Wire* a = prim(m, "a", vorsk::A_ADD_BLOCK, {frame.data[0], frame.data[0]});
  Wire* p = prim(m, "p", vorsk::A_MULT_BLOCK, {frame.data[1], frame.data[1]});
  closeFrame(*this, m, frame, {a, p});
  expectSameBehaviour();
}

TEST_F(PreparationBehaviour, AComponentwiseSubsystemOverVectors) {
  // The function p = a * b + c, q = a - c, applied element by element.
  Model* fn = model("fn", false);
  vorsk::Block* in = block(fn, "in", vorsk::A_INPUT_BLOCK);
  Wire* a = wire(in, "a");
  Wire* b = wire(in, "b");
  Wire* c = wire(in, "c");
  output(fn, "p", prim(fn, "sum", vorsk::A_ADD_BLOCK, {prim(fn, "prod", vorsk::A_MULT_BLOCK, {a, b}), c}));
  output(fn, "q", prim(fn, "diff", vorsk::A_SUB_BLOCK, {a, c}));
  Model* m = markedModel(*this, "m");
  ChannelFrame frame = openFrame(*this, m,
                                 {vectorType(*this, 2, sfix(6, 1)), vectorType(*this, 2, sfix(4, 0)),
                                  vectorType(*this, 2, ufix(5, 2))});
  vorsk::Block* cw = instanceOf(*this, m, "cw", fn);
  set(cw, vorsk::A_FOLDING_COMPONENTWISE_VECTOR_OPERATION, vorsk::A_TRUE);
  connect(frame.data[0], cw, std::string("a"));
  connect(frame.data[1], cw, std::string("b"));
  connect(frame.data[2], cw, std::string("c"));
  closeFrame(*this, m, frame, {wire(cw, "p"), wire(cw, "q")});
  expectSameBehaviour();
}

TEST_F(PreparationBehaviour, AChannelWithAPacketBegin) {
  Model* m = markedModel(*this, "m");
  ChannelFrame frame = openFrame(*this, m, {sfix(8, 3), sfix(8, 3)});
  Wire* begin = wire(frame.input, "sop");
  vorsk::Block* pin = block(m, "pin_sop", vorsk::A_TYPE_PIN_BLOCK);
  set(pin, vorsk::A_TYPE_PIN_TYPE, type(ufix(1, 0)));
  connect(begin, pin, 0);
  connect(begin, frame.channelIn, vorsk::A_PORT_PACKET_BEGIN);
  Wire* p = prim(m, "p", vorsk::A_MULT_BLOCK, {frame.data[0], frame.data[1]});
  closeFrame(*this, m, frame, {p});
  connect(keyWire(frame.channelIn, vorsk::A_WIRE_PACKET_BEGIN), frame.channelOut, vorsk::A_PORT_PACKET_BEGIN);
  connect(keyWire(frame.channelOut, vorsk::A_WIRE_PACKET_BEGIN), frame.output, std::string("sop"));
  expectSameBehaviour();
}


// The kit's bitwise blocks combine the bits of their inputs as their type
// rule extends them, so inputs of differing signs and binary points are not
// what a unit combining the bits of values in one wide type would see. The
// widening puts a cast to the wide type on each of their inputs before the
// mapping: the widened blocks, still kit blocks, must give what the originals
// gave, so that the mapped unit (whose inputs then share one type) computes
// the original function.
TEST_F(PreparationBehaviour, BitwiseBlocksOfMixedTypesKeepTheirValuesThroughWidening) {
  Model* m = markedModel(*this, "m");
  ChannelFrame frame = openFrame(*this, m, {sfix(8, 3), ufix(4, 0), ufix(4, 3)});
  Wire* a = prim(m, "a", vorsk::A_AND_BLOCK, {frame.data[0], frame.data[1]});
  Wire* o = prim(m, "o", vorsk::A_OR_BLOCK, {frame.data[2], frame.data[0]});
  Wire* x = prim(m, "x", vorsk::A_XNOR_BLOCK, {frame.data[2], frame.data[0]});
  closeFrame(*this, m, frame, {a, o, x});
  const Trace before = simulate(design, "m");
  runPasses(design, {folder::SetFoldingHierToplevelFlagPass::sName});
  runPasses(design, {folder::PropagateFoldingOptionsPass::sName});
  std::vector<std::string> upToWidening;
  for (const std::string& pass : folder::SharemillPreparation::mainSchedule()) {
    upToWidening.push_back(pass);
    if (pass == folder::FolderWideningPass::sName) break;
  }
  runPasses(design, upToWidening);
  // The widened core: every input of the three blocks is now a widening cast.
  const Model* core = findModel(design, "m_coreOps");
  ASSERT_NE(core, nullptr);
  for (const char* name : {"a", "o", "x"})
    for (long port : {0L, 1L})
      EXPECT_EQ(core->getBlock(str(name))->getPort(num(port))->getWire().getBlock().getParam(key(vorsk::A_BLOCK_TYPE)),
                key(vorsk::A_CAST_BLOCK))
          << name << "." << port;
  EXPECT_EQ(simulate(design, "m"), before);
}

} // namespace preparation_behaviour
