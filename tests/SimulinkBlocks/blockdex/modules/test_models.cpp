// A block-model library for the framework's tests: registers the library
// "blockdex_test_models" and a factory for a model over each base.
//
//   Plain         Model itself: out = in
//   Pipelined     SimplePipelinedModel, depth "depth" (int), out = in0 + in1,
//                 enable at input 2 when "enable" is on
//   PhaseSelected PhaseSelectedModel, depth 1, pattern "pattern", out = in0
//   Feedthrough   FeedthroughAndPipelinedModel, depth 1, out = in0 - stage 0
// Every model warns "<model> started" on MATLAB's console when started.

#include "blockdex/blockdex.h"
#include "mex.h"

namespace {

int gInitialisations = 0;

void warnStarted(const char* name) {
  std::string text = std::string(name) + " started";
  mexWarnMsgTxt(text.c_str());
}

class Plain : public Model {
public:
  void start(const ParamMap&, std::vector<OSRL_Type*>&, const ModelPortSetup&, const std::vector<OSRL_Type*>&) override {
    warnStarted("Plain");
  }
  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override {
    if (inputs.at(0)) *outputs.at(0) = *inputs[0];
    return outputs;
  }
};

class Pipelined : public SimplePipelinedModel {
public:
  int do_start(const ParamMap& params, const std::vector<OSRL_Type*>&, const ModelPortSetup&) override {
    warnStarted("Pipelined");
    if (params.get_bool("enable")) enable_port = 2;
    return params.get_int("depth");
  }
  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    auto& out = dynamic_cast<OSRL_Signed&>(*outputs.at(0));
    out.value = dynamic_cast<const OSRL_Signed&>(*inputs.at(0)).value + dynamic_cast<const OSRL_Signed&>(*inputs.at(1)).value;
  }
};

class PhaseSelected : public PhaseSelectedModel {
public:
  int do_start(const ParamMap& params, std::string& pattern, const std::vector<OSRL_Type*>&) override {
    warnStarted("PhaseSelected");
    pattern = params.get_string("pattern");
    return 1;
  }
  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    *outputs.at(0) = *inputs.at(0);
  }
};

class Feedthrough : public FeedthroughAndPipelinedModel {
public:
  int do_start(const ParamMap&, const std::vector<OSRL_Type*>&, const ModelPortSetup&) override {
    warnStarted("Feedthrough");
    return 1;
  }
  void do_outputs(const std::vector<OSRL_Type*>& inputs, PipelineAccessor* pipeline,
                  const std::vector<OSRL_Type*>& outputs) override {
    *outputs.at(0) = inputs.at(0)->toDouble() - pipeline->at(0).at(0)->toDouble();
  }
};

template <typename M>
class Factory : public ModelFactory {
public:
  Model* create(ParamMap&, Blockdex*) override { return new M; }
};

template <typename M>
void add(const char* name) {
  auto* factory = new Factory<M>;
  if (!register_model_factory("blockdex_test_models", name, factory)) delete factory;
}

} // namespace

extern "C" void initialise_library() {
  ++gInitialisations;
  register_library("blockdex_test_models");
  add<Plain>("Plain");
  add<Pipelined>("Pipelined");
  add<PhaseSelected>("PhaseSelected");
  add<Feedthrough>("Feedthrough");
}

extern "C" int blockdex_test_models_initialisations() { return gInitialisations; }
