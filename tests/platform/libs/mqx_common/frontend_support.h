#pragma once
// Helpers of the tests of the front ends' services: a synthesis model whose
// interface units a test adds directly, and the model-from-file block's
// container that maps a model's interface units to block ports and moves
// values in and out of it step by step.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "kitcore/kitcore_from_file_container.h"
#include "mqx_common/format.h"
#include "mqx_common/netlist.h"
#include "mqx_common/synth.h"
#include "simulation/execution_model.h"
#include "simulation/port_values.h"
#include "vorsk/signal.h"

namespace frontend {

using mqx::Format;

// A synthesis model with interface units made by the test. Its signals are
// registered (SignalManager::clearCreatedSignals frees them).
class UnitModel : public CSynth {
public:
  UnitModel(const CModelOptions* options, const std::string& name) : CSynth(options, name) {}

  struct Input {
    CInOutBase* unit = nullptr;
    vorsk::Signal* valid = nullptr;
    vorsk::Signal* channel = nullptr;
    std::vector<vorsk::Signal*> data;
  };
  // An input unit (a CPortIn with valid and channel, or a CGPIn) with data
  // outputs of the formats; every signal gets a net and a signal on it.
  Input addInput(const std::string& name, const std::vector<std::pair<std::string, Format>>& data, bool port);
  // An output unit reading the signals (valid and channel only for a port
  // unit; null leaves them open), each data port in its signal's format.
  CInOutBase* addOutput(const std::string& name, vorsk::Signal* valid, vorsk::Signal* channel,
                        const std::vector<std::pair<std::string, vorsk::Signal*>>& data, bool port);
  // The signal through an explicit register of the stages, same format.
  vorsk::Signal* delay(vorsk::Signal* s, int stages, const std::string& name);
  // A new signal on the net of s in another format of its width.
  vorsk::Signal* as(vorsk::Signal* s, const Format& f, const std::string& name);
};

// Frees the registered signals when it goes (declare it before the models).
struct SignalScope {
  SignalScope() = default;
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;
  ~SignalScope();
};

// The interface of a stream model used by several tests: a CPortIn "xIn"
// (valid, channel, x signed 12 bits, y unsigned 6 bits), a CPortOut "qOut"
// with q = x * y + x through `stages` register stages (valid and channel
// delayed with it), and a CGPOut "gp" with r = x + y after one stage.
std::unique_ptr<UnitModel> streamModel(const CModelOptions* options, const std::string& name, int stages);

// The block ports of a model as the model-from-file block finds them, and
// the values it moves in and out of the model per step: the block's own
// port mapping container.
using KitcoreContainer = ::KitcoreFromFileContainer;

// The value of raw bits at a port: signed when the port is.
mpz_class portValue(mpz_srcptr raw, const CFuncUnit::Port* port);

// The keyed error of a call as "<id>: <message>" ("" when none).
std::string errorOf(const std::function<void()>& call);

// The interface unit of that name, null when none.
CInOutBase* unitNamed(const CModel& model, const std::string& name);
// The lines of a text.
std::vector<std::string> linesOf(const std::string& text);
// The text a stream gets from a writer (a temporary file read back).
std::string captured(const std::function<void(std::FILE*)>& write);

} // namespace frontend
