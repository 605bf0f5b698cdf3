#pragma once
// A compiled probe block with its port description, and the flat values of
// one step, for tests that drive work objects and delegates directly.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "matlab/host.h"
#include "mqx_control/model_cache.h"
#include "mqx_prim/mqx_prim_helper.h"
#include "mqx_sfunc_common/control.h"
#include "probe_model.h"

namespace mqx_prim_testing {

// A probe block "top/b" of the given kind and port items; the hook runs in
// the block's callbacks (initializeDictionaryAtSizes for custom float
// precisions on the ports).
struct Block {
  Block(const std::string& kind, int nIn, int nOut, const std::string& in, const std::string& out,
        ProbeHook hook = {})
      : model(std::move(hook)) {
    model.probe("b", probeParameters(kind, nIn, nOut, in, out));
    EXPECT_TRUE(model.compile());
    S = model.block("b");
    ports = std::make_unique<PBlockPortInfo>(S);
  }
  ProbeModel model;
  SimStruct* S = nullptr;
  std::unique_ptr<PBlockPortInfo> ports;
};

// A compiled probe block "top/b" whose dialog parameter 10 holds the value
// (an expression, or the array given), with the simulation's MATLAB host
// current and the block's port description.
struct ValueBlock {
  // mask: the block's mask parameters (name, value).
  ValueBlock(const std::string& kind, int nIn, int nOut, const std::string& in, const std::string& out,
             const std::string& value = "0", const std::function<matlab::ArrayPtr()>& array = {},
             const std::vector<std::pair<std::string, std::string>>& mask = {}) {
    std::vector<std::string> params = probeParameters(kind, nIn, nOut, in, out);
    params[10] = value;
    simhost::SFunctionBlock& block = model.probe("b", params);
    if (array) block.dialogParameter(10, array());
    for (const auto& [name, text] : mask) block.param(name, text);
    EXPECT_TRUE(model.compile());
    S = model.block("b");
    host = std::make_unique<matlab::CurrentHost>(model.sim().host());
    ports = std::make_unique<PBlockPortInfo>(S);
  }
  // Custom float precisions are registered at size initialisation.
  ProbeModel model{initializeDictionaryAtSizes};
  SimStruct* S = nullptr;
  std::unique_ptr<matlab::CurrentHost> host;
  std::unique_ptr<PBlockPortInfo> ports;
};

// The flat input and output values of one step.
struct Step {
  explicit Step(int nIn = 64, int nOut = 64) : inputs(static_cast<size_t>(nIn)), outputs(static_cast<size_t>(nOut)) {
    param.inputs = inputs.data();
    param.outputs = outputs.data();
  }
  std::vector<simulation::WideTypedFormat> inputs;
  std::vector<simulation::WideTypedFormat> outputs;
  PWork::StepParam param;
};

// A control object registered in the block's model cache.
struct ControlFixture {
  explicit ControlFixture(SimStruct* S, bool generateHardware)
      : root(ssGetRootSS(S)), cache(nullptr),
        control(new CControl(new CModelOptions(false), "top/Control", generateHardware, false, 32, 32, "", false, 256,
                             4096, 16384, 18, false, false, false, 0.0, 0.0)) {
    ssSetUserData(root, &cache);
    cache.registerModel("top/Control", control);
  }
  ~ControlFixture() { ssSetUserData(root, nullptr); }
  SimStruct* root;
  CModelCache cache;
  CControl* control;
};

} // namespace mqx_prim_testing
