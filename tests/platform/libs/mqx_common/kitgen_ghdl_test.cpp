// Core models from kit models through GHDL: the core generator's one-unit
// design (input block, type pins, channel-in block, a small fixed-point
// datapath, channel-out block, output block) and a model holding a float
// component; the generation pass writes the VHDL, the automatic test bench
// goes beside it, and the bench passes on stimulus from the evaluator.

#include <string>
#include <vector>

#include "kitgen_support.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/ghdl.h"

namespace kitgen_ghdl {

using namespace kitgen;
using vorsk::Wire;

// The one-unit design: the unit computes (x * y + x) and y - x in fixed
// point of mixed signs.
vorsk::Model* oneUnitDesign(KitBuilder& k, const std::string& name) {
  vorsk::Model* m = k.model(name);
  k.set(m, vorsk::A_SYNTH_CLOCK_FREQ, k.num(400.0));
  k.set(m, vorsk::A_SYNTH_ATB_STM_FILE_MODE, vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY);
  vorsk::Block* in = k.block(m, "inBlock", vorsk::A_INPUT_BLOCK);
  auto inputWire = [&](const std::string& wireName, const NumTypeSpec& t) {
    Wire* w = k.wire(in, wireName);
    vorsk::Block* pin = k.block(m, "pin_" + wireName, vorsk::A_TYPE_PIN_BLOCK);
    k.set(pin, vorsk::A_TYPE_PIN_TYPE, k.type(t));
    k.connect(w, pin, 0);
    return w;
  };
  Wire* valid = inputWire("valid", ufix(1, 0));
  Wire* channel = inputWire("channel", ufix(8, 0));
  Wire* x = inputWire("x", sfix(9, 3));
  Wire* y = inputWire("y", ufix(7, 2));
  vorsk::Block* xIn = k.block(m, "xIn", vorsk::A_CHANNEL_IN_BLOCK);
  k.connect(valid, xIn, vorsk::A_PORT_VALID);
  k.connect(channel, xIn, vorsk::A_PORT_CHANNEL);
  k.connect(x, xIn, 0);
  k.connect(y, xIn, 1);
  Wire* ux = k.wire(xIn, 0);
  Wire* uy = k.wire(xIn, 1);
  Wire* product = k.prim(m, "product", vorsk::A_MULT_BLOCK, {ux, uy});
  Wire* sum = k.prim(m, "sum", vorsk::A_ADD_BLOCK, {product, ux});
  Wire* diff = k.prim(m, "diff", vorsk::A_SUB_BLOCK, {uy, ux});
  vorsk::Block* xOut = k.block(m, "xOut", vorsk::A_CHANNEL_OUT_BLOCK);
  k.connect(k.keyWire(xIn, vorsk::A_WIRE_VALID), xOut, vorsk::A_PORT_VALID);
  k.connect(k.keyWire(xIn, vorsk::A_WIRE_CHANNEL), xOut, vorsk::A_PORT_CHANNEL);
  k.connect(sum, xOut, 0);
  k.connect(diff, xOut, 1);
  vorsk::Block* out = k.block(m, "outputBlock", vorsk::A_OUTPUT_BLOCK);
  k.connect(k.keyWire(xOut, vorsk::A_WIRE_VALID), out, std::string("valid"));
  k.connect(k.keyWire(xOut, vorsk::A_WIRE_CHANNEL), out, std::string("channel"));
  k.connect(k.wire(xOut, 0), out, std::string("q0"));
  k.connect(k.wire(xOut, 1), out, std::string("q1"));
  return m;
}

class KitGhdl : public KitTest {};

TEST_F(KitGhdl, TheOneUnitDesignPassesItsBench) {
  vorsk::Model* m = oneUnitDesign(*this, "oneUnit");
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->GetGenerationLevel(), 4);
  const std::string vhdl = readFile(dir.file("oneUnit.vhd"));
  ASSERT_FALSE(vhdl.empty()) << "the pass writes the VHDL into the output directory";
  for (const char* port : {"xv : in", "xc : in", "qv : out", "qc : out", "x : in", "y : in", "q0 : out", "q1 : out"})
    EXPECT_NE(vhdl.find(port), std::string::npos) << port;
  EXPECT_GT(core->inputToOutputLatency(true), 0);
  const mqx::testing::GhdlRun run = runBench(*core, dir.path());
  EXPECT_TRUE(run.passed()) << run.describe();
}

TEST_F(KitGhdl, AModelWithAFloatComponentPassesItsBench) {
  const NumTypeSpec single = NumTypeSpec::sfloatIEEE(23, 8);
  vorsk::Model* m = model("floatTop");
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(300.0));
  set(m, vorsk::A_SYNTH_ATB_STM_FILE_MODE, vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY);
  Wire* a = input(m, "a", single);
  Wire* b = input(m, "b", single);
  vorsk::Model* component = floatComponent(*this, m, vorsk::A_ADD_BLOCK, {single, single}, single);
  output(m, "sum", instance(*this, m, "fadd", component, {a, b}));
  FloatAddFactory factory;
  Generation g = generateWithFactory(design, vorsk::A_ADD_BLOCK, factory, true);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(factory.created, 1);
  const mqx::testing::GhdlRun run = runBench(*core, dir.path());
  EXPECT_TRUE(run.passed()) << run.describe();
}

} // namespace kitgen_ghdl
