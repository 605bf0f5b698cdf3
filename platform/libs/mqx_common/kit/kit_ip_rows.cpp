// Core models from design-kit models: the IP blocks as units holding the
// library IP models in kit form.

#include "mqx_common/kit/internal/kit_translator.h"

#include "mqx_common/kit_ip.h"

namespace mqx {
namespace [[gnu::visibility("hidden")]] kitgen {

// ---------------------------------------------------------------- IP blocks

// The IP model of the block in kit form, held by a unit named after the
// block; the block's ports and wires are the unit's ports (mqx_common/
// kit_ip.h). Values cross as raw bits: the kit's formats and the model's
// agree in width and signedness, and a narrower bank, mode or select input
// is widened.
void Translator::buildIp(const vorsk::Block& b) {
  const std::string unitName = m_in.model->CreateLocalName(SanitiseName(nameOf(b)), "");
  kitip::KitBlock kit{b, m_modelName, m_g.options, [this](const vorsk::Port& p) { return formatOf(p); },
                      [this](const vorsk::Wire& w) { return formatOf(w); }};
  kitip::KitIp ip = kitip::makeKitIp(kit, unitName);
  auto* unit = new CModelUnit(m_in.model, unitName, ip.model.release());
  ModelDatabase::IpCorrespondence record;
  record.unit = unit->GetName();
  const std::string prefix = unitName + "_";

  // Inputs: the model's signals, then its bus.
  std::vector<const kitip::Binding*> inputs;
  for (const kitip::Binding& binding : ip.inputs) inputs.push_back(&binding);
  for (const kitip::Binding& binding : ip.busInputs) inputs.push_back(&binding);
  ZARN_ASSERT(static_cast<int>(inputs.size()) == unit->countInPorts(),
              ("kit generation: the IP unit '" + unitName + "' has " + std::to_string(unit->countInPorts()) +
               " inputs for " + std::to_string(inputs.size()) + " signals")
                  .c_str());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const kitip::Binding& binding = *inputs[i];
    CFuncUnit::Port* unitPort = unit->getInPort(static_cast<int>(i));
    const Format to = unitPort->getFormat();
    const std::string name = prefix + binding.role;
    const vorsk::Port* kitPort = binding.kitName.valid() ? b.getPort(binding.kitName) : nullptr;
    vorsk::Signal* s = nullptr;
    if (!kitPort) {
      s = zeroOf(to, name + "_open");
    } else {
      record.inputs[binding.kitName] = unitPort->getName();
      s = signalOf(kitPort->getWire());
      const Format portFormat = formatOf(*kitPort);
      if (Format::of(s->getType()) != portFormat) s = cut(s, portFormat, name + "_cut");
      const int w = portFormat.width();
      if (binding.reading == kitip::Reading::LowOrZero && w > to.width()) {
        // A value that does not fit reads 0.
        vorsk::Signal* high =
            range(s, w - 1, to.width(), typeOf(Format::fixed(w - to.width(), 0, false)), name + "_high");
        vorsk::Signal* low = range(s, to.width() - 1, 0, typeOf(to), name + "_low");
        s = mux(low, zeroOf(to, name + "_zero"), anySet(high, name + "_beyond"), nullptr, name + "_read");
      } else {
        s = bitsAs(s, to, name + "_bits");
      }
    }
    unitPort->Connect(static_cast<CNet*>(s->getConnection()));
  }

  // Outputs: the model's signals, then its bus's answer.
  std::vector<const kitip::Binding*> outputs;
  for (const kitip::Binding& binding : ip.outputs) outputs.push_back(&binding);
  for (const kitip::Binding& binding : ip.busOutputs) outputs.push_back(&binding);
  ZARN_ASSERT(static_cast<int>(outputs.size()) == unit->countOutPorts(),
              ("kit generation: the IP unit '" + unitName + "' has " + std::to_string(unit->countOutPorts()) +
               " outputs for " + std::to_string(outputs.size()) + " signals")
                  .c_str());
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const kitip::Binding& binding = *outputs[k];
    CFuncUnit::Port* unitPort = unit->getOutPort(static_cast<int>(k));
    const Format f = unitPort->getFormat();
    auto* net = new CNet(m_in.model);
    net->SetWidth(f.width());
    unitPort->Connect(net);
    const vorsk::Wire* wire = binding.kitName.valid() ? b.getWire(binding.kitName) : nullptr;
    if (!wire) continue;
    record.outputs[binding.kitName] = unitPort->getName();
    auto* s = new vorsk::Signal(m_in.model, net, typeOf(f), nameOf(b), unit->GetName());
    bind(wire, bitsAs(s, formatOf(*wire), prefix + binding.role + "_bits"));
  }
  m_in.ipBlocks.emplace_back(b.getName(), record);
}

} // namespace gnu::visibility("hidden")]]kitgen
} // namespace mqx
