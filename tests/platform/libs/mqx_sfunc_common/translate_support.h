#pragma once
// Shared fixture of the translation tests: a current kit context with a
// recording listener and a design; primitive stand-ins in host models; the
// tree of a compiled host model with design-level nodes added by hand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "emitkit/vorsk_generation.h"
#include "kitgen_support.h"
#include "mqx_common/messages.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/testing/tree_builder.h"
#include "sfunc_test_util.h"
#include "simhost/simulation.h"
#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace sfunc_test {

// A primitive stand-in: the kind, its port counts and its output types
// ("sfix17_En8;boolean").
inline simhost::SFunctionBlock& prim(simhost::Model& m, const std::string& path, const std::string& kind,
                                     int inputs, int outputs, const std::string& outputTypes = "") {
  auto& b = m.addSFunction(path, "sfc_test_prim",
                           {"'" + kind + "'", std::to_string(inputs), std::to_string(outputs), "'" + outputTypes + "'"});
  b.maskType("Ostrel Advanced Blockset primitive").functionName(kind);
  return b;
}

// A kit context current for the test, a listener recording its diagnostics,
// and a design.
struct KitState {
  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();
  test_design::RecordingContextListener listener;
  vorsk::Design design{ctx};
  KitState() { ctx->setListener(&listener); }
  ~KitState() { ctx->setListener(nullptr); }
};

// A compiled host model, its host current, its tree and a control object.
struct CompiledTree {
  simhost::Simulation sim;
  std::unique_ptr<matlab::CurrentHost> host;
  std::unique_ptr<CControl> control = newControl("top/Control");
  TSubSystemBlock* top = nullptr;
  std::string error;
  explicit CompiledTree(simhost::Model& m) : sim(m) {
    if (!sim.compile()) {
      error = sim.errorText();
      return;
    }
    host = std::make_unique<matlab::CurrentHost>(sim.host());
    mqx::sfunc::testing::TreeBuilder builder(control.get());
    top = builder.build();
  }
  ~CompiledTree() { mqx::sfunc::deleteBlockTree(top); }
  TSubSystemBlock* system(const std::string& path) const { return top->getSubSystemFromPath(path.c_str()); }
  TBlock* node(const std::string& path) const { return top->getBlockFromPath(path.c_str()); }
  // Design-level nodes added by hand (the tree builder does not make them).
  TDeviceBlock* addDevice(const std::string& systemPath) {
    TSubSystemBlock* s = system(systemPath);
    auto* d = new TDeviceBlock("Device", control.get(), (systemPath + "/Device").c_str(),
                               device::deviceFactory.GetDefaultDevice(), s);
    s->AddBlock(d);
    return d;
  }
  // The Signals block at the top, the device subsystem with its Device
  // block, and a scheduled subsystem inside it.
  void addDeviceWithScheduledSystem(const std::string& devicePath, const std::string& scheduledPath) {
    addSignals("top");
    addDevice(devicePath);
    system(scheduledPath)->setSynthesisStyle(1);
  }
  TSignalsBlock* addSignals(const std::string& systemPath, double clockMHz = 400.0) {
    TSubSystemBlock* s = system(systemPath);
    auto* sig = new TSignalsBlock("Signals", control.get(), (systemPath + "/Signals").c_str(), "clk", clockMHz, 10.0,
                                  "areset", 1, s);
    s->AddBlock(sig);
    return sig;
  }
};

// top/dev (the device subsystem) holds the scheduled subsystem core:
//   y = ((u + v) * 2.5) delayed by 2 samples, through a signal-in and a
//   signal-out block; u and v sfix16_En8.
// top/ign is a subsystem the tests mark ignored; top/open has an input with
// no source.
struct DesignModel {
  simhost::Model m{"top"};
  DesignModel() {
    auto& x = m.addSource("top/x", simhost::fixdt(true, 16, 8), {1.5, -2.0, 0.25, 3.0});
    auto& z = m.addSource("top/z", simhost::fixdt(true, 16, 8), {0.5, 1.0, -0.75, 2.0});
    m.addSubsystem("top/dev");
    auto& a = m.addInport("top/dev/a", 1);
    auto& b = m.addInport("top/dev/b", 2);
    m.addSubsystem("top/dev/core");
    auto& u = m.addInport("top/dev/core/u", 1);
    auto& v = m.addInport("top/dev/core/v", 2);
    auto& gin = prim(m, "top/dev/core/gin", "GPIn", 2, 2, "sfix16_En8;sfix16_En8");
    auto& add = prim(m, "top/dev/core/add", "Add", 2, 1, "sfix17_En8");
    auto& k = prim(m, "top/dev/core/k", "Constant", 0, 1, "sfix8_En4");
    k.param("value", "2.5");
    auto& mul = prim(m, "top/dev/core/mul", "Mult", 2, 1, "sfix25_En12");
    auto& d = prim(m, "top/dev/core/d", "SampleDelay", 1, 1, "sfix25_En12");
    d.param("value", "2");
    auto& gout = prim(m, "top/dev/core/gout", "GPOut", 1, 1, "sfix25_En12");
    auto& w = m.addOutport("top/dev/core/w", 1);
    auto& y = m.addOutport("top/dev/y", 1);
    auto& r = m.addRecorder("top/r");
    m.connect(x.out(0), m.find("top/dev")->in(0));
    m.connect(z.out(0), m.find("top/dev")->in(1));
    m.connect(a.out(0), m.find("top/dev/core")->in(0));
    m.connect(b.out(0), m.find("top/dev/core")->in(1));
    m.connect(u.out(0), gin.in(0));
    m.connect(v.out(0), gin.in(1));
    m.connect(gin.out(0), add.in(0));
    m.connect(gin.out(1), add.in(1));
    m.connect(add.out(0), mul.in(0));
    m.connect(k.out(0), mul.in(1));
    m.connect(mul.out(0), d.in(0));
    m.connect(d.out(0), gout.in(0));
    m.connect(gout.out(0), w.in(0));
    m.connect(m.find("top/dev/core")->out(0), y.in(0));
    m.connect(m.find("top/dev")->out(0), r.in(0));
    // An ignored subsystem and an input without a source.
    m.addSubsystem("top/ign");
    auto& ii = m.addInport("top/ign/i", 1);
    auto& io = m.addOutport("top/ign/o", 1);
    m.connect(ii.out(0), io.in(0));
    m.connect(x.out(0), m.find("top/ign")->in(0));
    m.addSubsystem("top/open");
    auto& oi = m.addInport("top/open/i", 1);
    prim(m, "top/open/sum", "Add", 2, 1, "sfix17_En8");
    m.connect(x.out(0), m.find("top/open")->in(0));
    m.connect(oi.out(0), m.find("top/open/sum")->in(0));
    // Input 1 of the sum reads x straight through the subsystem's boundary:
    // its source lies in another model.
    m.connect(x.out(0), m.find("top/open/sum")->in(1));
  }
};

// Keeps the warnings and errors generation reports.
class QuietMessages : public OSRLAMessageHandler {
public:
  QuietMessages() { m_previous = OSRLAMessageHandler::setMessageHandler(this); }
  ~QuietMessages() override { OSRLAMessageHandler::setMessageHandler(m_previous); }
  void handleMessage(Severity severity, const std::string& id, const std::string& text) override {
    if (severity != INFO) reported.push_back(id + ": " + text);
  }
  std::vector<std::string> reported;

private:
  OSRLAMessageHandler* m_previous = nullptr;
};

// Every typed wire of every model under the chain of model blocks that
// reaches it: the type inference gives the pinned type.
inline void expectPinnedTypes(vorsk::GlobalTypePass& types, const vorsk::Model& model, std::vector<const vorsk::Block*> chain,
                       vorsk::Context* ctx, int& checked) {
  for (const vorsk::Block& b : model) {
    if (b.getParam(vorsk::A_BLOCK_TYPE.get(ctx)).get_ptr() == vorsk::A_TYPE_PIN_BLOCK.get(ctx).get_ptr()) {
      const vorsk::Port* p = b.getPort(vorsk::NumberValue::get(0, ctx));
      if (!p) continue;
      const vorsk::PureValueRef pinned = vorsk::to_pure(b.getParam(vorsk::A_TYPE_PIN_TYPE.get(ctx)));
      EXPECT_EQ(types.getType(p->getWire(), chain).get_ptr(), pinned.get_ptr())
          << "wire " << p->getWire().getName()->toString() << " of " << p->getWire().getBlock().getName()->toString()
          << " in " << model.getName()->toString();
      ++checked;
    }
    if (b.getParam(vorsk::A_BLOCK_TYPE.get(ctx)).get_ptr() == vorsk::A_MODEL_BLOCK.get(ctx).get_ptr()) {
      const auto* inner = dynamic_cast<const vorsk::NodeValue*>(b.getParam(vorsk::A_MODEL_NODE.get(ctx)).get_ptr());
      if (!inner) continue;
      auto deeper = chain;
      deeper.push_back(&b);
      expectPinnedTypes(types, *dynamic_cast<const vorsk::Model*>(inner->getNode()), deeper, ctx, checked);
    }
  }
}

// Translates the tree into the kit's design and runs the type passes, which
// must report nothing; then checks every pinned type below the top model
// (their number in checked).
inline test_design::TypeRun typeTranslatedTree(TSubSystemBlock* top, KitState& kit, int& checked) {
  top->AddModelToHierarchy(kit.design);
  kit.listener.clear();
  test_design::TypeRun run = test_design::runTypePasses(kit.design);
  if (!run.types) {
    ADD_FAILURE() << "the type passes did not run";
    return run;
  }
  EXPECT_TRUE(kit.listener.messages.empty()) << ::testing::PrintToString(kit.listener.lines());
  const vorsk::Model* model = kit.design.getModel(vorsk::StringValue::get("top", kit.ctx));
  if (model) expectPinnedTypes(*run.types, *model, {}, kit.ctx, checked);
  else ADD_FAILURE() << "no top model";
  return run;
}

// Translates the tree into a new design and generates it into the
// directory; the models named get the bit-string stimulus files that the
// generation layer's GHDL runner reads.
inline kitgen::Generation generateTree(TSubSystemBlock* top, vorsk::Design& design, const std::string& directory,
                                       const std::vector<std::string>& bitStringModels = {}) {
  vorsk::Context* ctx = design.getContext();
  vorsk::setupStaticsForGeneration();
  top->AddModelToHierarchy(design);
  design.setParam(vorsk::A_GENERATE_OUTPUT_PATH.get(ctx), vorsk::StringValue::get(directory, ctx));
  for (const std::string& name : bitStringModels)
    if (vorsk::Model* m = design.getModel(vorsk::StringValue::get(name, ctx)))
      m->setParam(vorsk::A_SYNTH_ATB_STM_FILE_MODE.get(ctx), vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY.get(ctx));
  vorsk::vorskGenerationSetSimulinkSynth(design);
  kitgen::Generation g;
  g.handle = vorsk::runVorskGeneration(design);
  return g;
}

} // namespace sfunc_test
