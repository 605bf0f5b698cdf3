#pragma once
// Models of the simulation host made of probe blocks (modules/mqx_prim_probe),
// for the tests of the S-function helpers: the blocks' SimStructs after a
// compile (and a start, for port buffers), and a check of keyed errors.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mqx_common/message_catalogue.h"
#include "mqx_common/messages.h"
#include "probe_hook.h"
#include "sim_util/sim_util.h"
#include "simhost/model.h"
#include "simhost/simulation.h"
#include "simstruc.h"

namespace mqx_prim_testing {

// The dialog parameters of a probe block: kind, input and output counts,
// type mode (parameter 3) and the port descriptions of parameters 11 and 12
// ("type[:width[:c]]" items separated by ';').
inline std::vector<std::string> probeParameters(const std::string& kind, int inputs, int outputs,
                                                const std::string& inputSpec = "", const std::string& outputSpec = "",
                                                const std::string& mode = "4", const std::string& type = "''",
                                                const std::string& fraction = "0") {
  return {"'" + kind + "'", std::to_string(inputs), std::to_string(outputs), mode, type, fraction,
          "0", "0", "0", "0", "0", "'" + inputSpec + "'", "'" + outputSpec + "'"};
}

// A hook that initialises the float precision dictionary at size
// initialisation (registering its precisions with the host).
inline void initializeDictionaryAtSizes(SimStruct* S, const std::string& phase) {
  if (phase == "sizes") PFloatPrecisionDict::initialize(S);
}

// A model "top" whose probe blocks run the hook given at construction (every
// block runs the same hook; it sees the block's path through ssGetPath). As
// the S-functions do, every size initialisation first resets the storage
// cache of the helpers, whose ids belong to one compilation.
class ProbeModel {
public:
  explicit ProbeModel(ProbeHook hook = {})
      : m_hook([hook = std::move(hook)](SimStruct* S, const std::string& phase) {
          if (phase == "sizes") resetDataTypeStorageCache();
          if (hook) hook(S, phase);
        }),
        m_model("top") {}

  simhost::SFunctionBlock& probe(const std::string& name, std::vector<std::string> parameters) {
    return m_model.addSFunction("top/" + name, "mqx_prim_probe", std::move(parameters));
  }
  simhost::Model& model() { return m_model; }

  // Compiles (the hook runs at size initialisation); false with the
  // host's error text in the test's failure message.
  bool compile() {
    m_sim = std::make_unique<simhost::Simulation>(m_model);
    const bool ok = m_sim->compile();
    if (!ok) ADD_FAILURE() << "compile: " << m_sim->errorText();
    return ok;
  }
  // Compiles and starts, so that port buffers exist.
  bool start() {
    if (!compile()) return false;
    const bool ok = m_sim->start();
    if (!ok) ADD_FAILURE() << "start: " << m_sim->errorText();
    return ok;
  }

  SimStruct* block(const std::string& name) { return m_sim->block("top/" + name).simstruct(); }
  simhost::Simulation& sim() { return *m_sim; }

private:
  ScopedProbeHook m_hook;
  simhost::Model m_model;
  std::unique_ptr<simhost::Simulation> m_sim;
};

// Records the keyed warnings shown while it lives, as "ID: text".
class WarningRecorder : public OSRLAMessageHandler {
public:
  WarningRecorder() : m_previous(OSRLAMessageHandler::setMessageHandler(this)) {}
  ~WarningRecorder() override { OSRLAMessageHandler::setMessageHandler(m_previous); }
  WarningRecorder(const WarningRecorder&) = delete;
  WarningRecorder& operator=(const WarningRecorder&) = delete;
  void handleMessage(Severity severity, const std::string& id, const std::string& text) override {
    if (severity == WARNING) received.push_back(id + ": " + text);
  }
  std::vector<std::string> received;

private:
  OSRLAMessageHandler* m_previous;
};

// The integer of a port value.
inline mpz_class valueOf(const simulation::WideTypedFormat& w) { return mpz_class(w.m_value); }

// Runs f, which must raise the keyed error id with exactly these parameters:
// checks the id, that the catalogue has a text for it, and the finished text.
inline void expectKeyedError(const std::function<void()>& f, const std::string& id,
                             const std::map<std::string, std::string>& params) {
  try {
    f();
    ADD_FAILURE() << "no error raised; expected " << id;
  } catch (const OSRLAException& e) {
    EXPECT_EQ(e.getId(), id);
    EXPECT_NE(mqx::findMessageTemplate(id), nullptr) << id << " has no catalogue text";
    EXPECT_EQ(e.getMessage(), mqx::formatMessage(id, params));
  }
}

} // namespace mqx_prim_testing
