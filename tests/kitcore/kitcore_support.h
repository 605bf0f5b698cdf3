#pragma once
// A model of the simulation host holding Kitcore blocks, with a model cache
// on the root model as the control block hangs it there: the tests register
// the generated models in it under the blocks' paths.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mqx_control/model_cache.h"
#include "mqx_common/options.h"
#include "mqx_sfunc_common/control.h"
#include "simhost/model.h"
#include "simhost/simulation.h"
#include "simstruc.h"

namespace kitcore_testing {

class KitcoreModel {
public:
  // The cache carries the kit context given (none by default).
  explicit KitcoreModel(vorsk::Context* context = nullptr) : m_cache(context), m_model("top") {}
  ~KitcoreModel() {
    m_sim.reset();
  }

  simhost::Model& model() { return m_model; }

  // Compiles; false with the host's error in the failure message unless
  // the failure is expected.
  bool compile(bool expectOk = true) {
    m_sim = std::make_unique<simhost::Simulation>(m_model);
    const bool ok = m_sim->compile();
    if (ok != expectOk) ADD_FAILURE() << "compile: " << m_sim->errorText();
    return ok;
  }
  // Hangs the cache on the root model of the compiled simulation (reached
  // through one S-function block of the model).
  void attachCache(const std::string& sfunctionPath) {
    SimStruct* any = m_sim->block(sfunctionPath).simstruct();
    ssSetUserData(ssGetRootSS(any), &m_cache);
  }
  simhost::Simulation& sim() { return *m_sim; }
  // Registers a control object under "top/Control" whose options give the
  // output directory and the clock frequency.
  CControl* addControl(const std::string& directory, double clockMHz) {
    auto* options = new CModelOptions(false);
    options->setOutputDirectory(directory);
    options->clockFrequencyMHz = clockMHz;
    auto* control = new CControl(options, "top/Control", true, false, 32, 32, "", false, 256, 4096, 16384, 18, false,
                                 false, false, 0.0, 0.0);
    m_cache.registerModel("top/Control", control);
    return control;
  }
  CModelCache& cache() { return m_cache; }

private:
  CModelCache m_cache;
  simhost::Model m_model;
  std::unique_ptr<simhost::Simulation> m_sim;
};

} // namespace kitcore_testing
