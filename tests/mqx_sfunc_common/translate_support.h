#pragma once
// Shared fixture of the translation tests: a current kit context with a
// recording listener and a design; primitive stand-ins in host models; the
// tree of a compiled host model with design-level nodes added by hand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/testing/tree_builder.h"
#include "sfunc_test_util.h"
#include "simhost/simulation.h"
#include "test_design.h"
#include "vorsk/design.h"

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
  TSignalsBlock* addSignals(const std::string& systemPath, double clockMHz = 400.0) {
    TSubSystemBlock* s = system(systemPath);
    auto* sig = new TSignalsBlock("Signals", control.get(), (systemPath + "/Signals").c_str(), "clk", clockMHz, 10.0,
                                  "areset", 1, s);
    s->AddBlock(sig);
    return sig;
  }
};

} // namespace sfunc_test
