// Models of generated designs and single-entity models.

#include "mqx_common/synth.h"

#include <algorithm>

#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

// Wraps an entity between one input unit and a row of output units, and hands out queued
// simulation output paths. The constructor turns the port specs into units with formats. After
// that a caller can wire the model by hand through input and output signals, or set an entity
// whose ports PrepareMake connects by position. PrepareMake keeps entity inputs and model outputs
// that already have a net, so the two ways can be mixed. Output k has the same index in the spec
// list and the unit list.
OptionLabel CSynthSingleEntity::optionSplitOutputPorts;

CSynth::CSynth(const CModelOptions* options, const std::string& name) : CModel(options, name) {}

// Takes the oldest entry off the queue. On an empty queue it returns false and leaves both
// arguments as they were.
bool CSynth::popSimOutputPath(bool& flag, std::string& path) {
  if (m_simOutputs.empty()) return false;
  flag = m_simOutputs.front().first;
  path = m_simOutputs.front().second;
  m_simOutputs.pop_front();
  return true;
}

namespace {

mqx::Format specFormat(const std::string& model, const PortSpec& spec) {
  const mqx::Format format = mqx::Format::of(spec.type);
  ZARN_ASSERT(format.kind != mqx::Format::NONE, ("CSynthSingleEntity: port '" + spec.name + "' of model '" + model +
                                                 "' has no fixed-point or floating-point type")
                                                    .c_str());
  return format;
}

// A port of the entity given only a width takes the sign and binary point
// of the model port it is wired to.
void adoptFormat(CFuncUnit::Port* entityPort, const CFuncUnit::Port* modelPort) {
  // A width-only 16-bit port takes the format of a 16-bit fixed-point model port; against an
  // 18-bit or a floating-point one it stays as it is.
  if (entityPort->IsWidthOnly() && modelPort->isFixedPoint() && modelPort->getWidth() == entityPort->getWidth())
    entityPort->setFormat(modelPort->getFormat());
}

} // namespace

CSynthSingleEntity::CSynthSingleEntity(const CModelOptions* options, const std::string& name,
                                       const PortSpecList& inputs, const PortSpecList& outputs, WrapperTypeEnum wrapper)
    : CSynth(options, name), m_inputSpecs(inputs), m_outputSpecs(outputs), m_wrapper(wrapper) {
  ZARN_ASSERT(static_cast<int>(wrapper) >= 0 && static_cast<int>(wrapper) <= 3,
              ("CSynthSingleEntity: model '" + name + "' has the wrapper kind " +
               std::to_string(static_cast<int>(wrapper)) + " (0 to 3)")
                  .c_str());
  std::vector<std::string> names;
  for (const PortSpec& spec : m_inputSpecs) names.push_back(spec.name);
  m_inputUnit = new CPortIn(this, CreateLocalName("inputs", ""), names);
  RegisterInputUnit(m_inputUnit);
  // Runs over the ports before O_DATA0 too, since they need nets as well; they have no spec and
  // keep their own format.
  for (int p = 0; p < m_inputUnit->countOutPorts(); ++p) {
    CFuncUnit::Port* port = m_inputUnit->getOutPort(p);
    if (p >= CPortIn::O_DATA0) {
      const PortSpec& spec = m_inputSpecs[static_cast<std::size_t>(p - CPortIn::O_DATA0)];
      // Must come before the net is made below, which copies its width from the port.
      port->setFormat(specFormat(name, spec));
      m_inputUnit->setComponent(spec.name, p - CPortIn::O_DATA0);
    }
    auto* net = new CNet(this);
    net->SetWidth(port->getWidth());
    port->Connect(net);
  }
  createOutputUnits();
}

// Each output gets a unit of its own, which is why I_DATA0 serves for every k. The data ports stay
// without a net until SetOutputSignal or PrepareMake connects them.
void CSynthSingleEntity::createOutputUnits() {
  for (std::size_t k = 0; k < m_outputSpecs.size(); ++k) {
    const PortSpec& spec = m_outputSpecs[k];
    auto* unit = new CPortOut(this, CreateLocalName(spec.name, ""), {spec.name});
    unit->getInPort(CPortOut::I_DATA0)->setFormat(specFormat(GetName(), spec));
    unit->setComponent(spec.name, static_cast<int>(k));
    RegisterOutputUnit(unit);
    m_outputUnits.push_back(unit);
  }
}

// Replaces all output units, so pointers taken earlier from GetOutputUnit are stale for this
// model's outputs and connections made with SetOutputSignal must be made again.
void CSynthSingleEntity::setOutputPorts(const PortSpecList& outputs) {
  for (auto it = m_outputUnits.rbegin(); it != m_outputUnits.rend(); ++it) RemoveUnit(*it);
  m_outputUnits.clear();
  m_outputSpecs = outputs;
  createOutputUnits();
}

CPortOut* CSynthSingleEntity::GetOutputUnit(int k) const {
  ZARN_ASSERT(k >= 0 && k < static_cast<int>(m_outputUnits.size()),
              ("CSynthSingleEntity: model '" + GetName() + "' has no output " + std::to_string(k)).c_str());
  return m_outputUnits[static_cast<std::size_t>(k)];
}

// Only stores the pointer. The wiring waits for PrepareMake, so the entity's ports can still be
// connected by hand after this call.
void CSynthSingleEntity::setEntity(CFuncUnit* unit) {
  ZARN_ASSERT(unit != nullptr && unit->GetModel() == this,
              ("CSynthSingleEntity::setEntity: the entity of model '" + GetName() + "' must be a unit of it").c_str());
  m_entity = unit;
}

// Each call makes a new Signal, but calls with the same k share the input port's one net.
vorsk::Signal* CSynthSingleEntity::GetInputSignal(int k) {
  ZARN_ASSERT(k >= 0 && k < static_cast<int>(m_inputSpecs.size()),
              ("CSynthSingleEntity: model '" + GetName() + "' has no input " + std::to_string(k)).c_str());
  CFuncUnit::Port* port = m_inputUnit->getOutPort(CPortIn::O_DATA0 + k);
  port->GetNet()->NameAfterSignal(m_inputSpecs[static_cast<std::size_t>(k)].name);
  return new vorsk::Signal(this, port->GetNet(), newType(port->getFormat()),
                           m_inputSpecs[static_cast<std::size_t>(k)].name, m_inputUnit->GetName());
}

void CSynthSingleEntity::SetOutputSignal(int k, vorsk::Signal* signal) {
  ZARN_ASSERT(signal != nullptr && getCModels({signal})[0] == this,
              ("CSynthSingleEntity::SetOutputSignal: the signal is not a signal of model '" + GetName() + "'").c_str());
  GetOutputUnit(k)->getInPort(CPortOut::I_DATA0)->Connect(static_cast<CNet*>(signal->getConnection()));
}

void CSynthSingleEntity::PrepareMake() {
  if (m_entity && m_entity->HasDatapathToBuild()) {
    const std::vector<int> inputs = m_entity->GetDataInputPorts();
    // Ports are paired by position up to the shorter list: with three entity inputs and two model
    // inputs, the third is left alone.
    const std::size_t inCount = std::min(inputs.size(), m_inputSpecs.size());
    for (std::size_t i = 0; i < inCount; ++i) {
      CFuncUnit::Port* port = m_entity->getInPort(inputs[i]);
      const CFuncUnit::Port* source = m_inputUnit->getOutPort(CPortIn::O_DATA0 + static_cast<int>(i));
      if (port->GetNet()) continue;
      adoptFormat(port, source);
      port->Connect(source->GetNet());
    }
    const std::vector<int> outputs = m_entity->GetDataOutputPorts();
    const std::size_t outCount = std::min(outputs.size(), m_outputUnits.size());
    for (std::size_t k = 0; k < outCount; ++k) {
      CFuncUnit::Port* port = m_entity->getOutPort(outputs[k]);
      CFuncUnit::Port* sink = m_outputUnits[k]->getInPort(CPortOut::I_DATA0);
      // Unlike on the input side, the format is adopted before the check for a net, so an entity
      // output can take it even when the model output is already wired.
      adoptFormat(port, sink);
      if (sink->GetNet()) continue;
      // An entity output that already has a net shares it with the model output; a new one is made
      // only when there is none.
      if (!port->GetNet()) {
        auto* net = new CNet(this);
        net->SetWidth(port->getWidth());
        port->Connect(net);
      }
      sink->Connect(port->GetNet());
    }
  }
  CNet* valid = m_inputUnit->getOutPort(CPortIn::O_VALID)->GetNet();
  CNet* channel = m_inputUnit->getOutPort(CPortIn::O_CHAN)->GetNet();
  for (CPortOut* unit : m_outputUnits) {
    // Done with or without an entity, and late enough to cover units made by setOutputPorts. With
    // m_validAndChannel off, both ports are given null.
    unit->getInPort(CPortOut::I_VALID)->Connect(m_validAndChannel ? valid : nullptr);
    unit->getInPort(CPortOut::I_CHAN)->Connect(m_validAndChannel ? channel : nullptr);
  }
}
