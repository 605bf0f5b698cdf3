// What the tests of the floating-point cores' wrappers share.

#include "fp_frame_support.h"

#include <cstdio>

#include "core_table.h"
#include "mqx_common/builders.h"
#include "vorsk/generator_types.h"

namespace nomora_test {

// Only the two value types tested here add "=value"; an option holding another type is logged by
// its key alone. Key 3 with the int value 5 gives "3=5".
std::string describeOption(const vorsk::FunctionGenerationOption* option) {
  std::string text = std::to_string(static_cast<int>(option->getKey()));
  using CmpValue = vorsk::FunctionGenerationOptionValue<vorsk::FunctionGenerationOptionCmpTypes>;
  if (auto* cmp = dynamic_cast<const CmpValue*>(option)) text += "=" + std::to_string(static_cast<int>(cmp->getValue()));
  if (auto* number = dynamic_cast<const vorsk::FunctionGenerationOptionValue<int>*>(option))
    text += "=" + std::to_string(number->getValue());
  return text;
}

// Recorded calls this before it runs the real kernel, which takes the options by non-const
// reference, so the log shows them as the wrapper handed them over.
KernelCall describeCall(const std::vector<vorsk::Signal*>& is, vorsk::Signal* enable,
                        const vorsk::FunctionGenerationOptions& options) {
  KernelCall call;
  for (const vorsk::FunctionGenerationOption* option : options.mOptions) call.options.push_back(describeOption(option));
  call.enable = enable != nullptr;
  for (vorsk::Signal* s : is) call.inputs.push_back(mqx::Format::of(s->getType()));
  return call;
}

// Reads the id at the moment of the call, so Recorded must call it after the kernel has returned.
int creationIdOf(vorsk::Signal* signal) { return getCModels({signal})[0]->getCreationId(); }

UnitModel::UnitModel(std::vector<mqx::Format> in, std::vector<mqx::Format> out)
    : inputs(std::move(in)), outputs(std::move(out)) {
  // The model gets a pointer to the options member, which is declared before it and so outlives
  // it.
  model = std::make_unique<CModel>(&options, "frame");
  model->setLintMode(mqx::LintMode::Structural);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::unique_ptr<vorsk::Type> type(inputs[i].newType());
    vorsk::Signal* s = model->AddInputPort("x" + std::to_string(i), type.get());
    // add() connects every unit to these same nets; the signal serves only to reach its net.
    inputNets.push_back(static_cast<CNet*>(s->getConnection()));
    delete s;
  }
}

UnitModel::~UnitModel() {
  // Members are destroyed after this body, so without the explicit reset the signals would be
  // cleared while the model still existed.
  model.reset();
  SignalManager::clearCreatedSignals();
}

// Output ports are named after the unit, "dut_r0" for the default, so units sharing a model need
// distinct names.
CMathFunc* UnitModel::add(DecomposeMathFunc* core, const std::string& name) {
  auto* unit = new CMathFunc(model.get(), name, core, true);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    unit->getInPort(static_cast<int>(i))->setFormat(inputs[i]);
    unit->getInPort(static_cast<int>(i))->Connect(inputNets[i]);
  }
  // The enable follows the data inputs: with two of them it is port 2.
  CFuncUnit::Port* enable = unit->getInPort(static_cast<int>(inputs.size()));
  enable->setFixedPoint(false, 1, 0);
  enable->Connect(model->GetEnableNet());
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    CFuncUnit::Port* port = unit->getOutPort(static_cast<int>(k));
    port->setFormat(outputs[k]);
    auto* net = new CNet(model.get());
    port->Connect(net);
    unit->PropagateClocksAndWidths(nullptr);
    auto* s = new vorsk::Signal(model.get(), net, model->newType(outputs[k]), name + "_r" + std::to_string(k), name);
    model->AddOutputPort(name + "_r" + std::to_string(k), s);
    delete s;
  }
  units.push_back(unit);
  return unit;
}

std::pair<int, int> UnitModel::connectedPorts() const {
  int connected = 0, all = 0;
  for (const CMathFunc* unit : units)
    for (const std::vector<CFuncUnit::Port*>* ports : {&unit->getInPorts(), &unit->getOutPorts()})
      for (const CFuncUnit::Port* port : *ports) {
        ++all;
        if (port->GetNet() != nullptr) ++connected;
      }
  return {connected, all};
}

const CBitSelect* findBitSelect(const CModel& model, const std::string& name) {
  // The type test comes first and makes the downcast valid; the first match wins.
  for (const CFuncUnit* unit : model.GetFuncUnits())
    if (unit->GetFuType() == CFuncUnit::FU_BITSELECT && unit->GetName() == name) return static_cast<const CBitSelect*>(unit);
  return nullptr;
}

// Turns "f(x)" into "f\(x\)", so that the parentheses match themselves instead of forming a group.
std::string literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\.[](){}*+?|^$").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// Lets googletest print the row's name rather than its raw bytes.
void PrintTo(const Restriction& r, std::ostream* os) { *os << r.what; }

std::string restrictionName(const ::testing::TestParamInfo<Restriction>& info) { return testName(info.param.what); }

void PortReporter::HandleMessage(const char*) {
  const auto [connected, all] = m_model->connectedPorts();
  // Death tests match against the child's stderr, so the counts go there; they are equal while no
  // port has lost its net.
  std::fprintf(stderr, "ports connected: %d of %d\n", connected, all);
}

} // namespace nomora_test
