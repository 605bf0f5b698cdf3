/*
 * Builds small filter models through the kit and captures what a folding run reports. filterModel
 * hands channelModel a body that grows the data path between the channel blocks; channelModel
 * writes the settings first, then casts the result and closes the frame. wrapModel puts a finished
 * model below a new top. errorOf turns a thrown error into a pair of texts, while the two
 * recorders install themselves when built and restore their predecessor when destroyed, so nested
 * ones must end in reverse order.
 */
#include "flow_support.h"

#include "vorsk/key_constants.h"

namespace flow_test {

using prep_test::sfix;

// The model ends up unscheduled, so a test that wants it scheduled has to mark it after this call.
void applySettings(kitgen::KitBuilder& k, vorsk::Model* m, const FoldingSettings& settings) {
  k.set(m, vorsk::A_FOLDING_SAMPLE_RATE, k.num(settings.sampleRate));
  k.set(m, vorsk::A_FOLDING_NUM_CHANNELS, k.num(static_cast<long>(settings.channels)));
  k.set(m, vorsk::A_FOLDING_MAX_LATENCY, k.num(static_cast<long>(settings.maxLatency)));
  k.set(m, vorsk::A_SYNTH_CLOCK_FREQ, k.num(settings.clockRate));
  k.set(m, vorsk::A_SYNTH_DEVICE_FAMILY, k.str("Helvane IV"));
  k.set(m, vorsk::A_SYNTH_DEVICE_SPEED_GRADE, k.str("fast"));
  prep_test::markUnscheduled(*m);
}

vorsk::Model* channelModel(kitgen::KitBuilder& k, const std::string& name, const FoldingSettings& settings,
                           const std::function<vorsk::Wire*(vorsk::Model*, vorsk::Wire*)>& body, bool root) {
  vorsk::Model* m = prep_test::markedModel(k, name, root);
  applySettings(k, m, settings);
  prep_test::ChannelFrame frame = prep_test::openFrame(k, m, {sfix(8, 0)});
  vorsk::Wire* result = body(m, frame.data[0]);
  // The sum may grow with the number of taps; the cast gives q0 the same type for every body.
  vorsk::Block* cut = k.block(m, "cut", vorsk::A_CAST_BLOCK);
  k.set(cut, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_CONVERT);
  k.set(cut, vorsk::A_CAST_OUTPUT_TYPE, k.type(sfix(16, 0)));
  k.connect(result, cut, 0);
  prep_test::closeFrame(k, m, frame, {k.out(cut)});
  if (settings.packetBegin) {
    // Packet begin runs from the input through both channel blocks to the output, beside the data.
    // The pin fixes its type to one unsigned bit.
    vorsk::Wire* pb = k.wire(frame.input, "pb");
    vorsk::Block* pin = k.block(m, "pin_pb", vorsk::A_TYPE_PIN_BLOCK);
    k.set(pin, vorsk::A_TYPE_PIN_TYPE, k.type(prep_test::ufix(1, 0)));
    k.connect(pb, pin, 0);
    k.connect(pb, frame.channelIn, vorsk::A_PORT_PACKET_BEGIN);
    k.connect(k.keyWire(frame.channelIn, vorsk::A_WIRE_PACKET_BEGIN), frame.channelOut, vorsk::A_PORT_PACKET_BEGIN);
    k.connect(k.keyWire(frame.channelOut, vorsk::A_WIRE_PACKET_BEGIN), frame.output, std::string("pb"));
  }
  return m;
}

// For example, tap 5 gives coefficients[1] + 1 = -1. The tap must not be negative, as it indexes
// the array.
long filterCoefficient(int t) {
  const long coefficients[] = {3, -2, 5, 1};
  return coefficients[t % 4] + t / 4;
}

vorsk::Model* filterModel(kitgen::KitBuilder& k, const std::string& name, int taps, const FoldingSettings& settings,
                          bool root) {
  return channelModel(
      k, name, settings,
      [&](vorsk::Model* m, vorsk::Wire* x) {
        // Each delay is fed by the tap before it, so tap t lags t samples. Two taps give 3 x[0] -
        // 2 x[-1].
        vorsk::Wire* tap = x;
        vorsk::Wire* sum = nullptr;
        for (int t = 0; t < taps; ++t) {
          const std::string n = std::to_string(t);
          if (t > 0) {
            vorsk::Block* d = k.block(m, "z" + n, vorsk::A_DELAY_BLOCK);
            k.set(d, vorsk::A_DELAY_LENGTH, k.num(1L));
            k.connect(tap, d, 0);
            tap = k.out(d);
          }
          // s5.0 holds -16 to 15. Tap 46 would be 5 + 11 = 16, so at most 46 taps fit.
          vorsk::Wire* c = k.constant(m, "c" + n, k.num(filterCoefficient(t)), sfix(5, 0));
          vorsk::Wire* p = k.prim(m, "m" + n, vorsk::A_MULT_BLOCK, {tap, c});
          // The first product starts the sum without an adder. With no taps the sum would stay
          // null, so at least one is needed.
          sum = sum ? k.prim(m, "a" + n, vorsk::A_ADD_BLOCK, {sum, p}) : p;
        }
        return sum;
      },
      root);
}

// Packet begin is not among the ports passed through, so the inner model should be built without
// it.
vorsk::Model* wrapModel(kitgen::KitBuilder& k, vorsk::Model* inner, const std::string& name) {
  vorsk::Model* top = k.model(name);
  vorsk::Block* instance = prep_test::instanceOf(k, top, "inst", inner);
  const std::vector<std::pair<std::string, kitgen::NumTypeSpec>> inputs = {
      {"valid", prep_test::ufix(1, 0)}, {"channel", prep_test::ufix(8, 0)}, {"x0", sfix(8, 0)}};
  for (const auto& [port, type] : inputs) k.connect(k.input(top, port, type), instance, port);
  for (const std::string port : {"valid", "channel", "q0"}) k.output(top, port, k.wire(instance, port));
  k.set(inner, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::PureValueRef());
  return top;
}

// Only the layer's own exception type is caught; others pass through to the test.
std::pair<std::string, std::string> errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const OSRLAException& e) {
    return {e.getId(), e.getMessage()};
  }
  return {};
}

MessageRecorder::MessageRecorder() : m_previous(OSRLAMessageHandler::setMessageHandler(this)) {}
MessageRecorder::~MessageRecorder() { OSRLAMessageHandler::setMessageHandler(m_previous); }

void MessageRecorder::handleMessage(Severity severity, const std::string& id, const std::string& text) {
  messages.push_back({severity, id, text});
}

std::vector<std::string> MessageRecorder::ids(Severity severity) const {
  std::vector<std::string> out;
  for (const Message& m : messages)
    if (m.severity == severity) out.push_back(m.id);
  return out;
}

// The former listener is read before the new one is set. The context must outlive the recorder,
// whose destructor uses it again.
KitMessageRecorder::KitMessageRecorder(vorsk::Context* ctx) : m_ctx(ctx), m_previous(ctx->getListener()) {
  ctx->setListener(&listener);
}

KitMessageRecorder::~KitMessageRecorder() { m_ctx->setListener(m_previous); }

std::vector<std::string> KitMessageRecorder::errors() const {
  std::vector<std::string> lines;
  for (const test_design::Message& message : listener.messages) {
    // Only level 2 counts as an error here. Empty parameters are left out, so an error with just
    // model m reads as its id followed by " model=m".
    if (message.level != 2) continue;
    std::string line = message.id;
    for (const char* key : {"model", "modelName", "block", "blockName"})
      if (!message.params.get(key).empty()) line += std::string(" ") + key + "=" + message.params.get(key);
    lines.push_back(line);
  }
  return lines;
}

} // namespace flow_test
