#pragma once
// A compiled probe block with its port description, and the flat values of
// one step, for tests that drive work objects and delegates directly.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "matlab/host.h"
#include "mqx_prim_helper.h"
#include "probe_model.h"

namespace mqx_prim_testing {

// A probe block "top/b" of the given kind and port items.
struct Block {
  Block(const std::string& kind, int nIn, int nOut, const std::string& in, const std::string& out) {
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
  ValueBlock(const std::string& kind, int nIn, int nOut, const std::string& in, const std::string& out,
             const std::string& value = "0", const std::function<matlab::ArrayPtr()>& array = {}) {
    std::vector<std::string> params = probeParameters(kind, nIn, nOut, in, out);
    params[10] = value;
    simhost::SFunctionBlock& block = model.probe("b", params);
    if (array) block.dialogParameter(10, array());
    EXPECT_TRUE(model.compile());
    S = model.block("b");
    host = std::make_unique<matlab::CurrentHost>(model.sim().host());
    ports = std::make_unique<PBlockPortInfo>(S);
  }
  ProbeModel model;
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

} // namespace mqx_prim_testing
