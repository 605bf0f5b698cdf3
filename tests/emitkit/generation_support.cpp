// The fixture of the emitkit generation tests.

#include "generation_support.h"

#include "vorsk/key_constants.h"

namespace emitkit_test {

namespace {

// One factory serves all tests of the process. It is made on first use, and contexts are given its
// address, so it has to outlive them.
kitgen::FloatAddFactory& factory() {
  static kitgen::FloatAddFactory instance;
  return instance;
}

// Both settings are read when a context is made, so a test may change them up to that moment. The
// hook comes last and can therefore override the binding.
void setUpContext(vorsk::CModelGenContext* context) {
  if (GenerationTest::bindFloatFactory()) context->setUnitFactory(vorsk::A_ADD_BLOCK, &factory(), true);
  if (GenerationTest::contextHook()) GenerationTest::contextHook()(*context);
}

} // namespace

GenerationTest::GenerationTest() {
  // Handler, callbacks, flag, hook and counter are shared by the whole process, so each test
  // starts by saving or resetting them.
  m_previousHandler = OSRLAMessageHandler::setMessageHandler(&quiet);
  // Saved before the fixture adds its own callback; otherwise the restored list would still
  // contain it.
  m_savedCallbacks = vorsk::CModelGenContext::getSetupCallbacks();
  vorsk::CModelGenContext::addSetupCallback(&setUpContext);
  bindFloatFactory() = true;
  contextHook() = nullptr;
  factory().created = 0;
}

GenerationTest::~GenerationTest() {
  // Restored in the body, while the members still exist: the quiet handler is destroyed right
  // after it and must no longer be installed. The hook is cleared as it may refer to a test's
  // locals.
  vorsk::CModelGenContext::setSetupCallbacks(m_savedCallbacks);
  contextHook() = nullptr;
  OSRLAMessageHandler::setMessageHandler(m_previousHandler);
}

bool& GenerationTest::bindFloatFactory() {
  static bool bind = true;
  return bind;
}

std::function<void(vorsk::CModelGenContext&)>& GenerationTest::contextHook() {
  static std::function<void(vorsk::CModelGenContext&)> hook;
  return hook;
}

int GenerationTest::floatUnitsMade() { return factory().created; }

vorsk::Model* GenerationTest::modelIn(vorsk::Design& d, const std::string& name, bool root) {
  vorsk::Model* m = vorsk::Model::create(d, name);
  if (root) set(m, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT);
  set(m, vorsk::A_SYNTH_DEVICE_FAMILY, str("Helvane IV"));
  set(m, vorsk::A_SYNTH_DEVICE_SPEED_GRADE, str("fast"));
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(400.0));
  return m;
}

// Wire i of the result carries inputs[i]; an empty list gives an unconnected block and no wires.
std::vector<Wire*> GenerationTest::signalIn(vorsk::Model* m, const std::string& name, const std::vector<Wire*>& inputs) {
  vorsk::Block* b = block(m, name, vorsk::A_SIGNAL_IN_BLOCK);
  std::vector<Wire*> wires;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    connect(inputs[i], b, static_cast<int>(i));
    wires.push_back(wire(b, static_cast<int>(i)));
  }
  return wires;
}

void GenerationTest::signalOut(vorsk::Model* m, const std::string& name,
                               const std::vector<std::pair<std::string, Wire*>>& outputs) {
  vorsk::Block* b = block(m, name, vorsk::A_SIGNAL_OUT_BLOCK);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    connect(outputs[i].second, b, static_cast<int>(i));
    output(m, outputs[i].first, wire(b, static_cast<int>(i)));
  }
}

// Without a group the parameter stays unset, so the delay belongs to none.
Wire* GenerationTest::delay(vorsk::Model* m, const std::string& name, Wire* in, long length, const std::string& group) {
  vorsk::Block* d = block(m, name, vorsk::A_DELAY_BLOCK);
  set(d, vorsk::A_DELAY_LENGTH, num(length));
  if (!group.empty()) set(d, vorsk::A_DELAY_EQUIV_GROUP, str(group));
  connect(in, d, 0);
  return out(d);
}

} // namespace emitkit_test
