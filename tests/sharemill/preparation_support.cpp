/*
 * Builds small designs for the preparation tests, runs passes on them and turns the outcome into
 * text or numbers that can be compared. A test opens a frame, adds blocks that use its data wires
 * and closes the frame with the results. Simulation works on a clone of the design, generates a
 * model from it, drives the model with seeded random inputs and records the outputs of each cycle.
 * The remaining helpers list connections, parameters and blocks by name, so the structure of a
 * design can be checked without comparing pointers.
 */
#include "preparation_support.h"

#include <algorithm>
#include <iterator>
#include <random>

#include <gmpxx.h>

#include "emitkit/generation_impl.h"
#include "mqx_common/kit_generator.h"
#include "mqx_common/netlist.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/pass.h"
#include "vorsk/vorskutils.h"

namespace prep_test {

namespace {

// Nodes without a name get a fixed text, so callers can join names without testing each one first.
std::string nameText(const vorsk::PureValueRef& name) { return name.valid() ? name->toString() : "<none>"; }

// References to wires and models are spelled by name, so different nodes with equal names give
// equal text. Other nodes and plain values fall through to their own toString.
std::string valueText(const vorsk::Value* value) {
  if (!value) return "<none>";
  if (const auto* node = dynamic_cast<const vorsk::NodeValue*>(value)) {
    if (const auto* wire = dynamic_cast<const vorsk::Wire*>(node->getNode()))
      return "wire:" + nameText(wire->getBlock().getName()) + "." + nameText(wire->getName());
    if (const auto* model = dynamic_cast<const vorsk::Model*>(node->getNode())) return "model:" + nameText(model->getName());
  }
  return value->toString();
}

} // namespace

vorsk::Model* markedModel(kitgen::KitBuilder& k, const std::string& name, bool root) {
  vorsk::Model* m = k.model(name, root);
  k.set(m, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, vorsk::A_TRUE);
  return m;
}

// The new block goes into holder and only refers to the instantiated model through a parameter.
vorsk::Block* instanceOf(kitgen::KitBuilder& k, vorsk::Model* holder, const std::string& name,
                         vorsk::Model* instantiated) {
  vorsk::Block* b = k.block(holder, name, vorsk::A_MODEL_BLOCK);
  b->setParam(k.key(vorsk::A_MODEL_NODE), *instantiated);
  return b;
}

NumTypeSpec vectorType(kitgen::KitBuilder& k, int length, const NumTypeSpec& element) {
  return NumTypeSpec(k.tuple({k.key(vorsk::A_TYPE_VECTOR), k.num(static_cast<long>(length)), k.type(element)}), k.ctx);
}

// Registration comes first because the scheduler is given the passes by name. They are all queued
// in the order of the list and then applied in one go.
void runPasses(vorsk::Design& design, const std::vector<std::string>& passes) {
  init_sharemill_passes(design.getContext());
  vorsk::PassScheduler scheduler;
  for (const std::string& pass : passes) scheduler.addPass(pass, vorsk::ParamContext());
  scheduler.apply(design);
}

// Input i enters as wire "x<i>", goes to port i of the channel input block and comes back as
// data[i]. Blocks under test should take data[i], which lies behind the channel block, rather than
// the raw input wire.
ChannelFrame openFrame(kitgen::KitBuilder& k, vorsk::Model* m, const std::vector<NumTypeSpec>& inputs) {
  ChannelFrame frame;
  frame.input = k.block(m, "inBlock", vorsk::A_INPUT_BLOCK);
  // Each input wire also drives a pin block that carries its type.
  auto inputWire = [&](const std::string& name, const NumTypeSpec& type) {
    vorsk::Wire* w = k.wire(frame.input, name);
    vorsk::Block* pin = k.block(m, "pin_" + name, vorsk::A_TYPE_PIN_BLOCK);
    k.set(pin, vorsk::A_TYPE_PIN_TYPE, k.type(type));
    k.connect(w, pin, 0);
    return w;
  };
  frame.channelIn = k.block(m, "chIn", vorsk::A_CHANNEL_IN_BLOCK);
  k.connect(inputWire("valid", ufix(1, 0)), frame.channelIn, vorsk::A_PORT_VALID);
  k.connect(inputWire("channel", ufix(8, 0)), frame.channelIn, vorsk::A_PORT_CHANNEL);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    k.connect(inputWire("x" + std::to_string(i), inputs[i]), frame.channelIn, static_cast<int>(i));
    frame.data.push_back(k.wire(frame.channelIn, static_cast<int>(i)));
  }
  return frame;
}

// Needs a frame from openFrame, because valid and channel are taken from its channel input block.
// Results keep their position: the third one uses port 2 and leaves the design as "q2".
void closeFrame(kitgen::KitBuilder& k, vorsk::Model* m, ChannelFrame& frame, const std::vector<vorsk::Wire*>& results) {
  frame.channelOut = k.block(m, "chOut", vorsk::A_CHANNEL_OUT_BLOCK);
  k.connect(k.keyWire(frame.channelIn, vorsk::A_WIRE_VALID), frame.channelOut, vorsk::A_PORT_VALID);
  k.connect(k.keyWire(frame.channelIn, vorsk::A_WIRE_CHANNEL), frame.channelOut, vorsk::A_PORT_CHANNEL);
  for (std::size_t i = 0; i < results.size(); ++i) k.connect(results[i], frame.channelOut, static_cast<int>(i));
  frame.output = k.block(m, "outBlock", vorsk::A_OUTPUT_BLOCK);
  k.connect(k.keyWire(frame.channelOut, vorsk::A_WIRE_VALID), frame.output, std::string("valid"));
  k.connect(k.keyWire(frame.channelOut, vorsk::A_WIRE_CHANNEL), frame.output, std::string("channel"));
  for (std::size_t i = 0; i < results.size(); ++i)
    k.connect(k.wire(frame.channelOut, static_cast<int>(i)), frame.output, "q" + std::to_string(i));
}

void markUnscheduled(vorsk::Model& model) {
  vorsk::Context* ctx = model.getContext();
  model.setParam(vorsk::A_SYNTH_CIRCUIT_TIMED.get(ctx), vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE.get(ctx));
  model.setParam(vorsk::A_SYNTH_OPTIMIZE.get(ctx), vorsk::A_FALSE.get(ctx));
}

// Hands over empty values for the two parameters that markUnscheduled sets; a parameter added
// there has to be added here too.
void markScheduled(vorsk::Model& model) {
  vorsk::Context* ctx = model.getContext();
  model.setParam(vorsk::A_SYNTH_CIRCUIT_TIMED.get(ctx), vorsk::ValueRefBase<vorsk::Value>());
  model.setParam(vorsk::A_SYNTH_OPTIMIZE.get(ctx), vorsk::ValueRefBase<vorsk::Value>());
}

// The caller supplies the design that receives the clone and must keep it as long as it looks up
// models in the returned generation. All parameters are set on the clone, so the given design
// stays as it was.
kitgen::Generation generateCopy(vorsk::Design& copy, const vorsk::Design& design, Timing timing) {
  vorsk::Context* ctx = design.getContext();
  vorsk::VorskUtils::cloneDesign(copy, design, nullptr);
  // The preparation's passes ask every model's device.
  for (vorsk::Model& model : copy) {
    if (timing == Timing::Scheduled)
      markScheduled(model);
    else
      markUnscheduled(model);
    model.setParam(vorsk::A_SYNTH_DEVICE_FAMILY.get(ctx), vorsk::StringValue::get("Helvane IV", ctx));
    model.setParam(vorsk::A_SYNTH_DEVICE_SPEED_GRADE.get(ctx), vorsk::StringValue::get("fast", ctx));
  }
  vorsk::generation_internal::runPreCModelGen(copy);
  return kitgen::generate(copy);
}

// Two designs can be compared only with the same seed and cycle count and with input ports in the
// same order, since random values are handed out port by port.
Trace simulate(const vorsk::Design& design, const std::string& root, int cycles, unsigned seed, Timing timing) {
  vorsk::Design copy(design.getContext());
  const kitgen::Generation generated = generateCopy(copy, design, timing);
  // The model is looked up in the clone, because the generation was made from the clone's models
  // and not from those of the given design.
  vorsk::Model* top = findModel(copy, root);
  CModel* core = top ? generated.model(top) : nullptr;
  // ADD_FAILURE does not leave the function, so the empty trace is returned explicitly before core
  // is used.
  if (!core) {
    ADD_FAILURE() << "no core model of " << root;
    return {};
  }
  core->Reset();
  std::mt19937_64 random(seed);
  Trace trace;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    for (CPortIn* input : core->GetInputPorts())
      for (int port = 0; port < input->countOutPorts(); ++port) {
        // Two draws form one value of up to 125 bits: 63 bits moved up by 62 places, with 62
        // further bits filling the gap below them without overlap.
        mpz_class value(static_cast<unsigned long>(random() >> 1));
        value <<= 62;
        value += static_cast<unsigned long>(random() >> 2);
        input->setValue(port, value.get_mpz_t());
      }
    // All inputs of a cycle are set before this call and the outputs are read after it, so each
    // trace entry belongs to one full cycle.
    core->Execute();
    for (CPortOut* output : core->GetOutputPorts())
      for (int port = 0; port < output->countInPorts(); ++port)
        trace[output->GetName() + "." + std::to_string(port)].push_back(mpz_class(output->getValue(port)).get_str());
  }
  // A trace of zeros alone would compare equal to anything of the kind.
  bool moves = false;
  for (const auto& [name, values] : trace)
    for (const std::string& value : values) moves = moves || value != "0";
  // No cycles or no output ports also end here, as nothing has moved then. The trace is still
  // returned.
  if (!moves) ADD_FAILURE() << "every output of " << root << " stays 0";
  return trace;
}

// Works on its own copy of the trace. A prefix is compared as plain text, so "q1" drops "q1.0" and
// "q10.0" alike. Erasing yields the next iterator, which is why the loop header does not advance.
Trace without(Trace trace, const std::vector<std::string>& prefixes) {
  for (auto it = trace.begin(); it != trace.end();) {
    const bool drop = std::any_of(prefixes.begin(), prefixes.end(),
                                  [&](const std::string& prefix) { return it->first.rfind(prefix, 0) == 0; });
    it = drop ? trace.erase(it) : std::next(it);
  }
  return trace;
}

// Takes over the message handler for the lifetime of the object and remembers the one before.
// Nested recorders must end in reverse order, or an outdated handler is put back.
WarningRecorder::WarningRecorder() : m_previous(OSRLAMessageHandler::setMessageHandler(this)) {}
WarningRecorder::~WarningRecorder() { OSRLAMessageHandler::setMessageHandler(m_previous); }

// Keeps only the ids of warnings. Nothing is passed on to the previous handler while the recorder
// is active.
void WarningRecorder::handleMessage(Severity severity, const std::string& id, const std::string&) {
  if (severity == WARNING) warnings.push_back(id);
}

// One line per input port, reading "block.port <- block.wire". Sorting makes the result
// independent of the order in which blocks were created.
std::vector<std::string> connections(const vorsk::Model& model) {
  std::vector<std::string> result;
  for (const vorsk::Block& block : model)
    for (auto port = block.port_begin(); port != block.port_end(); ++port)
      result.push_back(nameText(block.getName()) + "." + nameText(port->getName()) + " <- " +
                       nameText(port->getWire().getBlock().getName()) + "." + nameText(port->getWire().getName()));
  std::sort(result.begin(), result.end());
  return result;
}

// Unlike the connections, the entries stay in the node's own order.
std::vector<std::string> paramList(const vorsk::Node& node) {
  std::vector<std::string> result;
  for (auto param = node.param_begin(); param != node.param_end(); ++param)
    result.push_back(nameText(param->first) + "=" + valueText(param->second.get_ptr()));
  return result;
}

std::string paramText(const vorsk::Node& node, const vorsk::PureValueRef& key) {
  return valueText(node.getParam(key).get_ptr());
}

// Marks a region that starts at a wire of one block and ends at a port of another, as two entries
// in a single parameter.
void ignoreDomain(kitgen::KitBuilder& k, vorsk::Model* m, const std::string& beginBlock,
                  const vorsk::PureValueRef& beginWire, const std::string& endBlock,
                  const vorsk::PureValueRef& endPort) {
  k.set(m, vorsk::A_SYNTH_SCHEDULE_DOMAINS,
        k.tuple({k.tuple({k.key(vorsk::A_SCHEDULE_DOMAIN_IGNORE), k.key(vorsk::A_SCHEDULE_DOMAIN_BEGIN),
                          k.tuple({k.str(beginBlock), k.key(vorsk::A_WIRE_TAG), beginWire})}),
                 k.tuple({k.key(vorsk::A_SCHEDULE_DOMAIN_IGNORE), k.key(vorsk::A_SCHEDULE_DOMAIN_END),
                          k.tuple({k.str(endBlock), k.key(vorsk::A_PORT_TAG), endPort})})}));
}

std::vector<vorsk::Block*> blocksNamed(vorsk::Model& model, const std::string& part) {
  std::vector<vorsk::Block*> result;
  for (vorsk::Block& block : model)
    if (nameText(block.getName()).find(part) != std::string::npos) result.push_back(&block);
  return result;
}

// Anything that is not a number, null included, gives -12345. Otherwise the value is read scaled
// by 2 to the power 64 and divided by the same factor: 0.375 becomes 3/8. GMP expects fractions in
// lowest terms when comparing them, hence canonicalize.
mpq_class exactValue(const vorsk::Value* value) {
  const auto* number = dynamic_cast<const vorsk::NumberValue*>(value);
  if (!number) return mpq_class(-12345);
  mpz_class m;
  number->toScaledMPZ(m.get_mpz_t(), 64);
  mpq_class q(m, mpz_class(1) << 64);
  q.canonicalize();
  return q;
}

std::vector<std::string> blockNames(const vorsk::Model& model) {
  std::vector<std::string> result;
  for (const vorsk::Block& block : model) result.push_back(nameText(block.getName()));
  return result;
}

// Returns the first model of that name, or null, which simulate turns into a test failure.
vorsk::Model* findModel(vorsk::Design& design, const std::string& name) {
  for (vorsk::Model& model : design)
    if (mqx::kitNameText(model.getName()) == name) return &model;
  return nullptr;
}

} // namespace prep_test
