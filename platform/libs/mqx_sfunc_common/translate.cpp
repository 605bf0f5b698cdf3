// Translation of the block tree into kit models, blocks and wires: the
// models of subsystem nodes with their interface and settings, and the kit
// blocks of the node classes other than primitives (translate_prims.cpp).

#include "mqx_sfunc_common/translate.h"

#include "mqx_common/messages.h"
#include "mqx_common/options.h"
#include "mqx_sfunc_common/bus_blocks.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/simulink_blocks.h"
#include "device/device.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

#include <algorithm>

namespace mqx::sfunc {

using vorsk::PureValueRef;

// One object translates a whole tree: the port-to-wire map lasts across systems, while m_scope
// holds what belongs to the model being filled.
KitTranslation::KitTranslation(vorsk::Design& design, CControl* control)
    : m_design(design), m_ctx(design.getContext()), m_control(control) {}

KitTranslation::~KitTranslation() = default;

PureValueRef KitTranslation::text(const std::string& s) const { return vorsk::StringValue::get(s, m_ctx); }
PureValueRef KitTranslation::number(long n) const { return vorsk::NumberValue::fromInt64(n, 0, m_ctx); }
PureValueRef KitTranslation::number(double d) const { return vorsk::NumberValue::get(d, m_ctx); }
PureValueRef KitTranslation::key(const vorsk::StaticString& k) const { return k.get(m_ctx); }
PureValueRef KitTranslation::tuple(const std::vector<PureValueRef>& elements) const {
  return vorsk::PureTupleValue::get(elements, m_ctx);
}

vorsk::NumTypeSpec KitTranslation::specOf(const TPort& port, bool withVector) const {
  // An unset width gives the default spec, which callers test with valid() before using it.
  if (port.m_bitWidth <= 0) return vorsk::NumTypeSpec();
  vorsk::NumTypeSpec t;
  // Float is tested first. The exponent gets what remains after fraction and sign: 32 bits with 23
  // fraction bits give 8. For fixed point, a signed 16-bit port with 12 fraction bits becomes 4
  // integer and 12 fraction bits.
  if (port.m_float)
    t = vorsk::NumTypeSpec::sfloatIEEE(port.m_fracWidth, port.m_bitWidth - port.m_fracWidth - 1);
  else if (port.m_boolean)
    t = vorsk::NumTypeSpec::fixed(false, 1, 0);
  else
    t = vorsk::NumTypeSpec::fixed(port.m_signed, port.m_bitWidth - port.m_fracWidth, port.m_fracWidth);
  // Complexity and vector size are only added to a valid scalar type.
  if (!t.valid()) return t;
  if (port.m_complex) t.setComplex(true);
  if (withVector && port.m_vecWidth > 1) t.addVector(port.m_vecWidth);
  return t;
}

// An invalid reference means the type is unknown; callers then leave out the type pin or type
// parameter.
PureValueRef KitTranslation::typeOf(const TPort& port) const {
  const vorsk::NumTypeSpec t = specOf(port);
  return t.valid() ? t.toValue(m_ctx) : PureValueRef();
}

void KitTranslation::set(vorsk::Node* node, const vorsk::StaticString& k, const PureValueRef& value) const {
  node->setParam(key(k), value);
}

// For values that are themselves key constants, such as block types and modes; the overload above
// takes values already built.
void KitTranslation::set(vorsk::Node* node, const vorsk::StaticString& k, const vorsk::StaticString& value) const {
  node->setParam(key(k), key(value));
}

// Adds to the model of the current scope, so it may only be called while translateSystem is
// filling one. A node that needs several kit blocks can tell them apart by the suffix.
vorsk::Block* KitTranslation::addBlock(const TBlock& node, const vorsk::StaticString& type, const std::string& suffix) {
  vorsk::Block* b = vorsk::Block::create(*m_scope.model, node.m_name + suffix);
  set(b, vorsk::A_BLOCK_TYPE, type);
  set(b, vorsk::A_SIMULINK_PATH, text(node.m_path));
  return b;
}

// Creates the wire, records it as the source for the tree port and pins its type. With a null port
// there is only the wire, with no record and no pin.
vorsk::Wire* KitTranslation::addWire(vorsk::Block* block, const TPort* port, const PureValueRef& name) {
  vorsk::Wire* w = vorsk::Wire::create(*block, name);
  if (!port) return w;
  // Recorded before the type is looked at, so an output of unknown type can still be connected to
  // its consumers.
  m_wires[port] = w;
  const PureValueRef type = typeOf(*port);
  if (!type.valid()) return w;
  // A type pin fixes the compiled type on the wire.
  vorsk::Block* pin = vorsk::Block::create(*m_scope.model, tuple({text("pin"), block->getName(), name}));
  set(pin, vorsk::A_BLOCK_TYPE, vorsk::A_TYPE_PIN_BLOCK);
  // The pin takes over its block's Simulink path, so both point back to the same place in the
  // diagram.
  if (auto path = block->getParam(key(vorsk::A_SIMULINK_PATH)); path.valid())
    pin->setParam(key(vorsk::A_SIMULINK_PATH), path);
  set(pin, vorsk::A_TYPE_PIN_TYPE, type);
  // Input 0 of the pin reads the wire, which attaches the type to it.
  pin->setParam(number(0L), *w);
  return w;
}

// Lets a port stand for a wire that already exists. An Inport uses this to make its output the
// matching wire of the model's input block.
void KitTranslation::bindWire(const TPort* port, vorsk::Wire* wire) {
  if (port && wire) m_wires[port] = wire;
}

// Connections are only noted here. The source may be a later sibling, or part of a loop, and have
// no wire yet; resolvePending connects them once all children are added. A null block or port is
// ignored.
void KitTranslation::addInput(vorsk::Block* block, const TPort* port, const PureValueRef& name) {
  if (block && port) m_scope.pending.push_back(Pending{block, port, name});
}

// For each noted input, goes from the port to its net, to the net's source port, and to the wire
// recorded for that port. If any step is missing, the input stays unconnected.
void KitTranslation::resolvePending() {
  for (const Pending& p : m_scope.pending) {
    const TPort* source = p.port->m_net ? p.port->m_net->source : nullptr;
    if (!source) continue;
    auto it = m_wires.find(source);
    if (it == m_wires.end()) continue;
    vorsk::Wire* w = it->second;
    // Only a source in the same model: any other stays unconnected.
    if (&w->getBlock().getModel() != m_scope.model) continue;
    // The wire becomes the value of the block parameter named after the input, which is how a
    // connection is stored.
    p.block->setParam(p.name, *w);
  }
  m_scope.pending.clear();
}

// Named connections come from the two lists, and positions beyond a list use their number: one
// name "a" for three inputs gives "a", 1 and 2.
void KitTranslation::connectByPosition(vorsk::Block* block, const TBlock& node, const std::vector<PureValueRef>& inputs,
                                       const std::vector<PureValueRef>& outputs) {
  for (size_t i = 0; i < node.m_inputs.size(); ++i)
    addInput(block, node.m_inputs[i], i < inputs.size() ? inputs[i] : number(static_cast<long>(i)));
  for (size_t i = 0; i < node.m_outputs.size(); ++i)
    addWire(block, node.m_outputs[i], i < outputs.size() ? outputs[i] : number(static_cast<long>(i)));
}

// A Signals block that can be found from the node comes first, then the model options, then the
// default frequency of a fresh CModelOptions.
double KitTranslation::clockOf(TBlock& node) const {
  if (const TSignalsBlock* signals = node.FindTSignalsBlock()) return *signals->m_sysClk;
  const CModelOptions* options = node.FindModelOptions();
  return options ? options->clockFrequencyMHz : CModelOptions().clockFrequencyMHz;
}

// Keeps the node's shape when it has no translation: numbered inputs and wires let its neighbours
// still connect. The port types are stored as parameters on the block itself, so no type pins are
// made.
vorsk::Block* KitTranslation::addUnsupported(const TBlock& node) {
  vorsk::Block* b = addBlock(node, vorsk::A_UNSUPPORTED_BLOCK);
  for (size_t i = 0; i < node.m_inputs.size(); ++i) {
    const PureValueRef name = number(static_cast<long>(i));
    addInput(b, node.m_inputs[i], name);
    if (const PureValueRef t = typeOf(*node.m_inputs[i]); t.valid())
      b->setParam(tuple({key(vorsk::A_UNSUPPORTED_PORTKEY), name}), t);
  }
  for (size_t i = 0; i < node.m_outputs.size(); ++i) {
    const PureValueRef name = number(static_cast<long>(i));
    vorsk::Wire::create(*b, name);
    // Recorded by hand because addWire, which normally does this, would also add a type pin.
    m_wires[node.m_outputs[i]] = b->getWire(name);
    if (const PureValueRef t = typeOf(*node.m_outputs[i]); t.valid())
      b->setParam(tuple({key(vorsk::A_UNSUPPORTED_WIREKEY), name}), t);
  }
  return b;
}

// The name if it is unique among the inputs, otherwise the position: "a", "b", "a" become 0, "b"
// and 2. The model's input block and the model block outside both take names from here, and they
// have to agree for a connection to cross the boundary.
PureValueRef KitTranslation::inputName(const TSubSystemBlock& system, size_t index) const {
  const std::string& name = system.m_inputs.at(index)->m_name;
  for (size_t j = 0; j < system.m_inputs.size(); ++j)
    if (j != index && system.m_inputs[j]->m_name == name) return number(static_cast<long>(index));
  return name.empty() ? number(static_cast<long>(index)) : text(name);
}

// Same rule for outputs, shared by the inputs of the output block inside and the wires of the
// model block outside.
PureValueRef KitTranslation::outputName(const TSubSystemBlock& system, size_t index) const {
  const std::string& name = system.m_outputs.at(index)->m_name;
  for (size_t j = 0; j < system.m_outputs.size(); ++j)
    if (j != index && system.m_outputs[j]->m_name == name) return number(static_cast<long>(index));
  return name.empty() ? number(static_cast<long>(index)) : text(name);
}

// The index counts from 0 in the order translateSystem created the wires; null when the system has
// no such input.
vorsk::Wire* KitTranslation::systemInput(size_t index) const {
  return index < m_scope.inputs.size() ? m_scope.inputs[index] : nullptr;
}

// Null for a system without outputs, which addInput tolerates.
vorsk::Block* KitTranslation::systemOutputBlock() { return m_scope.output; }

bool KitTranslation::generatesHardware() const { return m_control && m_control->m_generateHardware; }

namespace {

// The nearest node of the class among the children of the system and of
// each enclosing system, outward.
template <class Node>
const Node* nearestAbove(const TSubSystemBlock& system, int blockType) {
  // Starts with the system's own children. The cast gives null both when nothing is found and when
  // the node is of another class, and in either case the search moves one level up.
  for (const TSubSystemBlock* s = &system; s; s = s->m_parent)
    if (const Node* n = dynamic_cast<const Node*>(s->FindTBlock(blockType))) return n;
  return nullptr;
}

// Null for a relation that is not one of the five.
const vorsk::StaticString* relationKey(const std::string& relation) {
  if (relation == "<") return &vorsk::A_SYNTH_LATENCY_CONSTRAINT_LT;
  if (relation == "<=") return &vorsk::A_SYNTH_LATENCY_CONSTRAINT_LE;
  if (relation == "=") return &vorsk::A_SYNTH_LATENCY_CONSTRAINT_EQ;
  if (relation == ">=") return &vorsk::A_SYNTH_LATENCY_CONSTRAINT_GE;
  if (relation == ">") return &vorsk::A_SYNTH_LATENCY_CONSTRAINT_GT;
  return nullptr;
}

} // namespace

// Writes the settings that design-level blocks and subsystem dialogs hold onto the kit model. Runs
// before the model has blocks, and takes port names from inputName and outputName so that they
// match the interface made afterwards.
void KitTranslation::setModelParameters(TSubSystemBlock& system) {
  using namespace vorsk;
  Model* m = m_scope.model;
  set(m, A_SIMULINK_PATH, text(system.m_path));
  const PureValueRef yes = key(A_TRUE), no = key(A_FALSE);

  // Timing by the nearest system at or above with a synthesis style.
  const TSubSystemBlock* styled = &system;
  while (styled && styled->getSynthesisStyle() == 0) styled = styled->m_parent;
  // 0 means no system up to the top has a style; the model is then marked untimed, as for a style
  // other than 1.
  const int style = styled ? styled->getSynthesisStyle() : 0;
  if (style == 1) {
    // The style is inherited from an enclosing system but the latency constraint is not: it
    // applies only when the style is this system's own.
    if (styled == &system && system.isLatencyUserConstrained()) {
      const StaticString* relation = relationKey(system.getConstraintRelation());
      if (!relation) OSRLA_showErrorMessage("SYNTHINFO_BAD_CONSTRAINT_RELATION", {{"block", system.m_path}});
      set(m, A_SYNTH_LATENCY_CONSTRAINT_MODE, *relation);
      set(m, A_SYNTH_LATENCY_CONSTRAINT_VALUE, number(static_cast<long>(system.getConstraintLimit())));
    }
  } else {
    set(m, A_SYNTH_CIRCUIT_TIMED, A_SYNTH_NO_SCHEDULE_NO_SHUFFLE);
    // Style 2 is untimed like the others in this branch and also turns optimisation off.
    if (style == 2) set(m, A_SYNTH_OPTIMIZE, no);
  }
  set(m, A_SYNTH_BIT_ACCURATE, system.isBitAccurate() ? yes : no);

  // The device, its clock and thresholds, for every model at or below a
  // device subsystem.
  if (dynamic_cast<const TDeviceBlock*>(system.FindTBlock(BLOCK_TYPE_DEVICE))) set(m, A_SIMULINK_HAS_DEVICE_BLOCK, yes);
  // Unlike the flag above, which marks just the system that directly holds the Device block, this
  // search goes outward, so nested models get the same device settings.
  if (const TDeviceBlock* deviceNode = nearestAbove<TDeviceBlock>(system, BLOCK_TYPE_DEVICE)) {
    if (const device::Device* d = deviceNode->GetDevice()) {
      set(m, A_SYNTH_DEVICE_FAMILY, text(d->GetFamilyText()));
      set(m, A_SYNTH_DEVICE_SUBFAMILY, text(d->GetSubFamilyText()));
      set(m, A_SYNTH_DEVICE_PART, text(d->GetPartName()));
      set(m, A_SYNTH_DEVICE_SPEED_GRADE, text(d->GetSpeedGrade()));
      set(m, A_SYNTH_DEVICE_INITIALISE_MEMORIES, d->getInitialiseMemories() ? yes : no);
    }
    // Clock and reset are written only below a device; a Signals block elsewhere has no effect on
    // the model.
    if (const TSignalsBlock* signals = system.FindTSignalsBlock()) {
      set(m, A_SYNTH_CLOCK_NAME, text(signals->getClockName()));
      set(m, A_SYNTH_CLOCK_FREQ, number(*signals->m_sysClk));
      set(m, A_SYNTH_CLOCK_MARGIN, number(signals->m_clockMargin));
      set(m, A_SYNTH_RESET_NAME, text(signals->getResetName()));
      set(m, A_SYNTH_RESET_ACTIVE_MODE,
          signals->isResetActiveHigh() ? A_SYNTH_RESET_ACTIVE_HIGH : A_SYNTH_RESET_ACTIVE_LOW);
    }
    // The nearest Threshold block supplies all five values. Without one, four come from the
    // control object and Karatsuba is off; with neither, the thresholds stay unset.
    if (const TThresholdBlock* t = nearestAbove<TThresholdBlock>(system, BLOCK_TYPE_THRESHOLD)) {
      set(m, A_SYNTH_DELAY_RAM_THRESHOLD, number(static_cast<long>(t->getDelayRegOrRamThreshold())));
      set(m, A_SYNTH_MEM_MEDIUM_THRESHOLD, number(static_cast<long>(t->getMediumMemoryThreshold())));
      set(m, A_SYNTH_MEM_LARGE_THRESHOLD, number(static_cast<long>(t->getLargeMemoryThreshold())));
      set(m, A_SYNTH_DSP_HARDWARE_THRESHOLD, number(static_cast<long>(t->getHardMultiplierThreshold())));
      set(m, A_SYNTH_COMPLEX_MULT_KARATSUBA, t->getKaratsuba() ? yes : no);
    } else if (m_control) {
      set(m, A_SYNTH_DELAY_RAM_THRESHOLD, number(static_cast<long>(m_control->m_registerRamThreshold)));
      set(m, A_SYNTH_MEM_MEDIUM_THRESHOLD, number(static_cast<long>(m_control->m_dualMemSmallMediumThreshold)));
      set(m, A_SYNTH_MEM_LARGE_THRESHOLD, number(static_cast<long>(m_control->m_dualMemMediumLargeThreshold)));
      set(m, A_SYNTH_DSP_HARDWARE_THRESHOLD, number(static_cast<long>(m_control->m_multiplierLogicDspThreshold)));
      set(m, A_SYNTH_COMPLEX_MULT_KARATSUBA, no);
    }
  }

  // Folding.
  if (const auto* folding = dynamic_cast<const TFoldingBlock*>(system.FindTBlock(BLOCK_TYPE_FOLDING))) {
    set(m, A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, yes);
    set(m, A_FOLDING_SAMPLE_RATE, number(folding->getSampleRate()));
    set(m, A_FOLDING_NUM_CHANNELS, number(folding->getNumChannels()));
    set(m, A_FOLDING_MAX_LATENCY, number(folding->getMaxLatency()));
    set(m, A_FOLDING_INPUT_FORMAT, text(folding->getInputFormat()));
    set(m, A_FOLDING_OUTPUT_FORMAT, text(folding->getOutputFormat()));
    set(m, A_FOLDING_LATCH_OUTPUTS, folding->getLatchOutputs() ? yes : no);
    set(m, A_FOLDING_ORIGINAL_RATE, folding->getOriginalRate() ? yes : no);
    set(m, A_FOLDING_GEN_SYS_FILENAME, text(folding->getGenModelFileName()));
    set(m, A_FOLDING_HAS_IDLE_STATE, folding->getHasIdleState() ? yes : no);
  }

  // A streaming interface: the subsystem is where a stream enters the design
  // (input: the design is its sink) or leaves it (output: its source), named
  // after the subsystem; each tagged port gives its signal's role, and the
  // data, channel, error and empty ports their widths.
  if (system.m_interfaceType == MERIDEL_INTERFACE_INPUT || system.m_interfaceType == MERIDEL_INTERFACE_OUTPUT) {
    set(m, A_MERIDEL_ST_MODE, text(system.m_interfaceType == MERIDEL_INTERFACE_INPUT ? "sink" : "source"));
    set(m, A_MERIDEL_ST_INTERFACE_NAME, text(system.m_name));
    // The tags whose ports also carry a width; a port with another tag gives only its role.
    const std::pair<const char*, const StaticString*> widths[] = {{"data", &A_MERIDEL_ST_DATA_WIDTH},
                                                                  {"channel", &A_MERIDEL_ST_CHANNEL_WIDTH},
                                                                  {"error", &A_MERIDEL_ST_ERROR_WIDTH},
                                                                  {"empty", &A_MERIDEL_ST_EMPTY_WIDTH}};
    // The width counts the whole vector: a data port of 16 bits and 4 elements gives 64. The max
    // keeps an unset vector width from making the product 0.
    auto tagged = [&](const TPort& port, const PureValueRef& name) {
      if (!port.m_hasTag) return;
      m->setParam(tuple({key(A_MERIDEL_IFACE_ROLE), name}), text(port.m_tag));
      for (const auto& [tag, widthKey] : widths)
        if (port.m_tag == tag && port.m_bitWidth > 0)
          set(m, *widthKey, number(static_cast<long>(port.m_bitWidth) * std::max(1, port.m_vecWidth)));
    };
    // Inputs and outputs are both scanned, because a streaming interface can have signals running
    // against the stream.
    for (size_t i = 0; i < system.m_inputs.size(); ++i) tagged(*system.m_inputs[i], inputName(system, i));
    for (size_t i = 0; i < system.m_outputs.size(); ++i) tagged(*system.m_outputs[i], outputName(system, i));
  }

  // Scopes of scoped Goto tags declared here.
  for (const GotoRegistration& g : system.GetGotoRegistrations())
    if (g.visibility == GOTO_SCOPED && !g.link) m->setParam(tuple({key(A_GOTO_TAG_TYPE_SCOPED), text(g.tag)}), yes);
}

vorsk::Model* KitTranslation::translateSystem(TSubSystemBlock& system) {
  using namespace vorsk;
  // Nested subsystems call back into this function, so the enclosing system's scope is set aside
  // here and put back at the end. The port-to-wire map is not part of the scope, which is why
  // resolvePending checks that a wire belongs to the current model.
  Scope outer = std::move(m_scope);
  // A moved-from scope may still hold old values, so it is replaced by a fresh one.
  m_scope = Scope{};
  m_scope.system = &system;
  m_scope.model = Model::create(m_design, text(system.m_path));
  setModelParameters(system);

  // The interface: an input block with one wire per input port, an output
  // block whose ports are the outputs (named as the model block's).
  if (!system.m_inputs.empty()) {
    Block* in = Block::create(*m_scope.model, "input");
    set(in, A_BLOCK_TYPE, A_INPUT_BLOCK);
    set(in, A_SIMULINK_PATH, text(system.m_path));
    for (size_t i = 0; i < system.m_inputs.size(); ++i) {
      // Typed as the port block inside sees it, else as the port.
      const TPort* typed = system.m_inputs[i];
      // For an input with a port block inside, the type comes from that block's output; this is
      // the signal the model's contents see.
      if (const TBlock* inner = system.m_inputs[i]->m_inner; inner && !inner->m_outputs.empty())
        typed = inner->m_outputs[0];
      Wire* w = Wire::create(*in, inputName(system, i));
      if (const PureValueRef t = typeOf(*typed); t.valid()) {
        // Pinned here instead of through addWire, since the wire is to be recorded under the inner
        // port block's output, which that block does itself through bindWire.
        Block* pin = Block::create(*m_scope.model, tuple({text("pin"), in->getName(), inputName(system, i)}));
        set(pin, A_BLOCK_TYPE, A_TYPE_PIN_BLOCK);
        set(pin, A_SIMULINK_PATH, text(system.m_path));
        set(pin, A_TYPE_PIN_TYPE, t);
        pin->setParam(number(0L), *w);
      }
      // Pushed for each input, typed or not, so that the position here equals the port index used
      // by systemInput.
      m_scope.inputs.push_back(w);
    }
  }
  if (!system.m_outputs.empty()) {
    m_scope.output = Block::create(*m_scope.model, "output");
    set(m_scope.output, A_BLOCK_TYPE, A_OUTPUT_BLOCK);
    set(m_scope.output, A_SIMULINK_PATH, text(system.m_path));
  }
  // Each child adds itself through its own override. The connections can only be resolved after
  // the last child, and before the outer scope returns, because both the list and the model to
  // check against are in m_scope.
  for (TBlock* child : system.GetBlocks()) child->AddBlockToHierarchy(*this);
  resolvePending();

  Model* made = m_scope.model;
  // Remembered on the tree node, so the kit model can be found from the subsystem.
  system.m_kitModel = made;
  m_scope = std::move(outer);
  return made;
}

} // namespace mqx::sfunc

// ----------------------------------------------------------- node classes

using mqx::sfunc::KitTranslation;
using vorsk::PureValueRef;

// The default for node classes without an override: the block appears as unsupported instead of
// vanishing from the model.
void TBlock::AddBlockToHierarchy(KitTranslation& t) { t.addUnsupported(*this); }

// Entry point for the top of the tree. It has no enclosing model, so no model block is made for
// it, only the model.
vorsk::Model* TSubSystemBlock::AddModelToHierarchy(vorsk::Design& design) {
  KitTranslation t(design, m_control);
  return t.translateSystem(*this);
}

void TSubSystemBlock::AddBlockToHierarchy(KitTranslation& t) {
  if (m_ignore) {
    // Not translated: its model block is an unsupported block.
    m_kitModel = nullptr;
    t.addUnsupported(*this);
    return;
  }
  // The contents come first. When this returns, the enclosing scope is back, so the model block
  // below lands in the enclosing model and can point at the finished inner one.
  vorsk::Model* model = t.translateSystem(*this);
  vorsk::Block* mb = t.addBlock(*this, vorsk::A_MODEL_BLOCK);
  mb->setParam(t.key(vorsk::A_MODEL_NODE), *model);
  // Model block ports use the same names as the inner model's input and output blocks, which is
  // what joins outside to inside.
  for (size_t i = 0; i < m_inputs.size(); ++i) t.addInput(mb, m_inputs[i], t.inputName(*this, i));
  for (size_t i = 0; i < m_outputs.size(); ++i) t.addWire(mb, m_outputs[i], t.outputName(*this, i));
}

void TPrimBlock::AddBlockToHierarchy(KitTranslation& t) { mqx::sfunc::translatePrimitive(*this, t); }

// Makes no kit block. The port block is only the inner end of the system's interface, so it is
// folded into the model's input or output block.
void TPortBlock::AddBlockToHierarchy(KitTranslation& t) {
  TSubSystemBlock* system = t.getSystem();
  const int n = GetPortNumber();
  if (!system || n < 1) return;
  const size_t index = static_cast<size_t>(n - 1);
  if (IsInport()) {
    // Port number 2 binds its output to systemInput(1); consumers inside then connect straight to
    // the input block's wire. A number past the end gives a null wire, which bindWire ignores.
    if (!m_outputs.empty()) t.bindWire(m_outputs[0], t.systemInput(index));
  } else if (index < system->m_outputs.size() && !m_inputs.empty()) {
    // Deferred like other inputs: the output block's port is connected to whatever feeds the
    // Outport once the system's children exist.
    t.addInput(t.systemOutputBlock(), m_inputs[0], t.outputName(*system, index));
  }
}

void TEnablePort::AddBlockToHierarchy(KitTranslation& t) {
  TSubSystemBlock* system = t.getSystem();
  if (!system) return;
  // Fed by the subsystem's enable input, driving the enable.
  vorsk::Block* b = t.addBlock(*this, vorsk::A_ENABLE_SRC_BLOCK);
  // Matches either the port linked to this block or the one flagged as enable, and stops at the
  // first, since the block has a single input.
  for (size_t i = 0; i < system->m_inputs.size(); ++i)
    if (system->m_inputs[i]->m_inner == this || system->m_inputs[i]->m_isEnable) {
      if (vorsk::Wire* w = t.systemInput(i)) b->setParam(t.number(0L), *w);
      break;
    }
  // The wire is made even without a tree port, so the enable source keeps its output.
  t.addWire(b, m_outputs.empty() ? nullptr : m_outputs[0], t.key(vorsk::A_PRIM_WIRE_OUT));
}

void TLinkBlock::AddBlockToHierarchy(KitTranslation& t) {
  using namespace vorsk;
  // No wire joins a Goto to its From blocks here; both carry the tag as a parameter, and the Goto
  // also carries how far it is visible.
  switch (m_linkType) {
  case LINK_GOTO: {
    Block* b = t.addBlock(*this, A_GOTO_BLOCK);
    t.set(b, A_GOTO_TAG, t.text(m_tag));
    t.set(b, A_GOTO_TAG_TYPE,
          m_visibility == GOTO_SCOPED   ? A_GOTO_TAG_TYPE_SCOPED
          : m_visibility == GOTO_GLOBAL ? A_GOTO_TAG_TYPE_GLOBAL
                                        : A_GOTO_TAG_TYPE_LOCAL);
    if (!m_inputs.empty()) t.addInput(b, m_inputs[0], t.key(A_GOTO_PORT_IN));
    break;
  }
  case LINK_FROM: {
    Block* b = t.addBlock(*this, A_FROM_BLOCK);
    t.set(b, A_GOTO_TAG, t.text(m_tag));
    // A From without outputs still gets its wire, but nothing is recorded for consumers to find.
    t.addWire(b, m_outputs.empty() ? nullptr : m_outputs[0], t.key(A_FROM_WIRE_OUT));
    break;
  }
  default: break; // a tag declaration: the scope is a model parameter
  }
}

namespace {

// A vector width of 0 or 1 counts as scalar, and so does an empty port list.
bool allScalar(const std::vector<TPort*>& ports) {
  for (const TPort* p : ports)
    if (p->m_vecWidth > 1) return false;
  return true;
}

// Numbered inputs of a block, by position.
void numberedInputs(KitTranslation& t, vorsk::Block* b, const TBlock& node) {
  for (size_t i = 0; i < node.m_inputs.size(); ++i) t.addInput(b, node.m_inputs[i], t.number(static_cast<long>(i)));
}

void numberedWires(KitTranslation& t, vorsk::Block* b, const TBlock& node) {
  for (size_t i = 0; i < node.m_outputs.size(); ++i) t.addWire(b, node.m_outputs[i], t.number(static_cast<long>(i)));
}

} // namespace

void TSimulinkMuxBlock::AddBlockToHierarchy(KitTranslation& t) {
  // Scalars are packed into a vector, while one vector input is enough to switch to concatenation:
  // widths 1, 1, 1 pack and widths 1, 4 concatenate.
  const bool pack = allScalar(m_inputs);
  vorsk::Block* b = t.addBlock(*this, pack ? vorsk::A_VPACK_BLOCK : vorsk::A_VCONCAT_BLOCK);
  numberedInputs(t, b, *this);
  if (!m_outputs.empty()) t.addWire(b, m_outputs[0], t.key(pack ? vorsk::A_VPACK_WIRE_OUT : vorsk::A_VCONCAT_WIRE_OUT));
}

void TSimulinkDemuxBlock::AddBlockToHierarchy(KitTranslation& t) {
  // Mirrors the Mux: scalar outputs unpack the vector, otherwise it is split.
  const bool unpack = allScalar(m_outputs);
  vorsk::Block* b = t.addBlock(*this, unpack ? vorsk::A_VUNPACK_BLOCK : vorsk::A_VSPLIT_BLOCK);
  if (!unpack) {
    std::vector<PureValueRef> layout;
    // A split has to be told where to cut, so the output widths are listed in order: outputs of 2
    // and 3 elements give the layout (2, 3).
    for (const TPort* p : m_outputs) layout.push_back(t.number(static_cast<long>(p->m_vecWidth)));
    t.set(b, vorsk::A_VSPLIT_LAYOUT, t.tuple(layout));
  }
  if (!m_inputs.empty()) t.addInput(b, m_inputs[0], t.key(unpack ? vorsk::A_VUNPACK_PORT_IN : vorsk::A_VSPLIT_PORT_IN));
  numberedWires(t, b, *this);
}

void TSimulinkBusCreatorBlock::AddBlockToHierarchy(KitTranslation& t) {
  // Unlike the Mux there is no scalar test: bus elements go into one pack block whatever their
  // widths.
  vorsk::Block* b = t.addBlock(*this, vorsk::A_APACK_BLOCK);
  numberedInputs(t, b, *this);
  if (!m_outputs.empty()) t.addWire(b, m_outputs[0], t.key(vorsk::A_APACK_WIRE_OUT));
}

void TSimulinkBusSelectorBlock::AddBlockToHierarchy(KitTranslation& t) {
  vorsk::Block* b = t.addBlock(*this, vorsk::A_AUNPACK_BLOCK);
  if (!m_inputs.empty()) t.addInput(b, m_inputs[0], t.key(vorsk::A_AUNPACK_PORT_IN));
  numberedWires(t, b, *this);
}

void TSimulinkRealImagToComplexBlock::AddBlockToHierarchy(KitTranslation& t) {
  vorsk::Block* b = t.addBlock(*this, vorsk::A_CPACK_BLOCK);
  // Input 0 is the real part and input 1 the imaginary part; each is connected only if the node
  // has it.
  if (m_inputs.size() > 0) t.addInput(b, m_inputs[0], t.key(vorsk::A_CPACK_PORT_REAL));
  if (m_inputs.size() > 1) t.addInput(b, m_inputs[1], t.key(vorsk::A_CPACK_PORT_IMAG));
  if (!m_outputs.empty()) t.addWire(b, m_outputs[0], t.key(vorsk::A_CPACK_WIRE_OUT));
}

void TSimulinkComplexToRealImagBlock::AddBlockToHierarchy(KitTranslation& t) {
  vorsk::Block* b = t.addBlock(*this, vorsk::A_CUNPACK_BLOCK);
  if (!m_inputs.empty()) t.addInput(b, m_inputs[0], t.key(vorsk::A_CUNPACK_PORT_IN));
  if (m_outputs.size() > 0) t.addWire(b, m_outputs[0], t.key(vorsk::A_CUNPACK_WIRE_REAL));
  if (m_outputs.size() > 1) t.addWire(b, m_outputs[1], t.key(vorsk::A_CUNPACK_WIRE_IMAG));
}

void TSelectorBlock::AddBlockToHierarchy(KitTranslation& t) {
  vorsk::Block* b = t.addBlock(*this, vorsk::A_VSELECTOR_BLOCK);
  // The block's indices of its vector count from 1; the kit takes one list
  // per vector level, counting from 0.
  int count = 0;
  // Read by path at translation time, so the Simulink model still has to be loaded under that
  // path. The array is owned here and deleted after the loop.
  double* indices = getArrayParamFromPath(m_path.c_str(), "Indices", count, false);
  std::vector<PureValueRef> kit;
  for (int i = 0; i < count; ++i) kit.push_back(t.number(static_cast<long>(indices[i]) - 1));
  delete[] indices;
  // The extra tuple is the single vector level: indices [1 3] become ((0, 2)).
  t.set(b, vorsk::A_VSELECTOR_INDICIES, t.tuple({t.tuple(kit)}));
  if (!m_inputs.empty()) t.addInput(b, m_inputs[0], t.key(vorsk::A_VSELECTOR_PORT_IN));
  if (!m_outputs.empty()) t.addWire(b, m_outputs[0], t.key(vorsk::A_VSELECTOR_WIRE_OUT));
}

void TTerminatorBlock::AddBlockToHierarchy(KitTranslation& t) {
  vorsk::Block* b = t.addBlock(*this, vorsk::A_TERMINAL_BLOCK);
  // Inputs only; a terminator has no wires for others to read.
  numberedInputs(t, b, *this);
}

// Nodes whose settings are on the models, or that only tie types: no block.
void TTypeDup::AddBlockToHierarchy(KitTranslation&) {}
// The empty bodies matter: without them these nodes would inherit the default and appear as
// unsupported blocks. Signals, Device, Threshold and Folding are read in setModelParameters
// instead.
void TControlBlock::AddBlockToHierarchy(KitTranslation&) {}
void TSignalsBlock::AddBlockToHierarchy(KitTranslation&) {}
void TDeviceBlock::AddBlockToHierarchy(KitTranslation&) {}
void TThresholdBlock::AddBlockToHierarchy(KitTranslation&) {}
void TTestbenchBlock::AddBlockToHierarchy(KitTranslation&) {}
void TFoldingBlock::AddBlockToHierarchy(KitTranslation&) {}
