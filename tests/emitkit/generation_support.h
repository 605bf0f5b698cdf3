#pragma once
// The fixture of the tests that generate kit designs through the
// generation helpers: small kit designs (the builders of the generation
// layer's kit tests) on a device, VHDL into a directory of the test's own,
// a unit factory for single-precision additions bound in every generation
// context made while the test runs, and the generation layer's messages
// kept off standard output.

#include <functional>
#include <string>
#include <vector>

#include "kitgen_support.h"
#include "mqx_common/messages.h"
#include "mqx_common/modelgen_context.h"

namespace emitkit_test {

using kitgen::sfix;
using kitgen::ufix;
using vorsk::PureValueRef;
using vorsk::Wire;

inline vorsk::NumTypeSpec single() { return vorsk::NumTypeSpec::sfloatIEEE(23, 8); }

// Keeps the warnings and errors it is told of.
class QuietHandler : public OSRLAMessageHandler {
public:
  void handleMessage(Severity severity, const std::string& id, const std::string&) override {
    if (severity != INFO) ids.push_back(id);
  }
  std::vector<std::string> ids;
};

class GenerationTest : public kitgen::KitTest {
protected:
  GenerationTest();
  ~GenerationTest() override;

  // A model in the design (or another), an internal root when asked, on
  // the default device family with a clock of 400 MHz.
  vorsk::Model* modelIn(vorsk::Design& d, const std::string& name, bool root);
  // The blocks of a channel of signals: a signal-in block reading the
  // wires (its numbered wires returned), and a signal-out block writing the
  // model's outputs of the names.
  std::vector<Wire*> signalIn(vorsk::Model* m, const std::string& name, const std::vector<Wire*>& inputs);
  void signalOut(vorsk::Model* m, const std::string& name, const std::vector<std::pair<std::string, Wire*>>& outputs);
  // A delay of the length, in the group when one is given.
  Wire* delay(vorsk::Model* m, const std::string& name, Wire* in, long length, const std::string& group = "");

  // The units the factory made since the test began.
  static int floatUnitsMade();

  QuietHandler quiet;

public:
  // Whether the contexts made while the test runs get the float-addition
  // factory (on by default); and something to do to each such context
  // after its set-up.
  static bool& bindFloatFactory();
  static std::function<void(vorsk::CModelGenContext&)>& contextHook();

private:
  OSRLAMessageHandler* m_previousHandler = nullptr;
  std::vector<vorsk::CModelGenContext::SetupCallback> m_savedCallbacks;
};

} // namespace emitkit_test
