// The execution model of a generated model.

#include "mqx_common/exec_model_adapter.h"

#include <set>

#include <gmpxx.h>

#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "simulation/temp_stacks.h"

namespace mqx {

namespace {

// The groups of the model's interface units, their first locations and the
// units, in unit order.
struct Layout {
  // Runs parallel to first: port p of units[u] is at location first[u] + p. Units with 2, 1 and 3
  // ports start at locations 0, 2 and 3.
  std::vector<CInOutBase*> units;
  std::vector<int> first;
};

// Both the build and every apply compute this afresh, so the order of the interface units and
// their port counts must stay the same between them, or values would go to the wrong locations.
Layout layoutOf(const CModel& model) {
  Layout layout;
  int next = 0;
  for (CInOutBase* unit : model.GetInterfaceUnits()) {
    layout.units.push_back(unit);
    layout.first.push_back(next);
    next += static_cast<int>(unit->getSignalPorts().size());
  }
  return layout;
}

} // namespace

CModelCycleStep::CModelCycleStep(CModel& model) : m_model(model) {}

CModelCycleStep::~CModelCycleStep() = default;

// Runs one cycle: reads the input locations into the input units, steps the page's simulator and
// writes the output units' values to their locations. The delay lines are kept per page, but the
// units' values belong to the model and are shared by all pages, so every input port is loaded
// again before each step.
void CModelCycleStep::apply(simulation::ExecutionModel& m) {
  if (!m_model.IsMade()) OSRLA_showErrorMessage("MQX_MODEL_NOT_MADE", {{"model", m_model.GetName()}});
  const int page = m.getCurrentPage();
  const int label = m.currentUniqueSimLabel();
  PageState& state = m_pages[page];
  // A page starts again from zeroed delay lines when it has no simulator yet, when the model has
  // changed, or when the simulation label differs from that of its last cycle. Otherwise its
  // registers carry on from the previous apply.
  if (!state.simulator || !state.simulator->current() || state.label != label) {
    state.simulator = std::make_unique<CycleSimulator>(m_model);
    state.simulator->reset();
    state.label = label;
  }
  const Layout layout = layoutOf(m_model);
  mpz_class value;
  for (std::size_t u = 0; u < layout.units.size(); ++u) {
    CInOutBase* unit = layout.units[u];
    if (!unit->isInputUnit()) continue;
    const std::size_t count = unit->getSignalPorts().size();
    for (std::size_t p = 0; p < count; ++p) {
      m.read(layout.first[u] + static_cast<int>(p), value.get_mpz_t());
      unit->setValue(static_cast<int>(p), value.get_mpz_t());
    }
  }
  state.simulator->step();
  for (std::size_t u = 0; u < layout.units.size(); ++u) {
    CInOutBase* unit = layout.units[u];
    if (unit->isInputUnit()) continue;
    const std::vector<CFuncUnit::Port*>& ports = unit->getSignalPorts();
    for (std::size_t p = 0; p < ports.size(); ++p) {
      value = mpz_class(unit->getValue(static_cast<int>(p)));
      const int w = ports[p]->getWidth();
      // Units hold raw bits, while the location is given the signed number: raw 240 on a signed
      // 8-bit port is written as 240 - 256 = -16.
      if (ports[p]->isSigned() && w > 0 && mpz_tstbit(value.get_mpz_t(), static_cast<mp_bitcnt_t>(w - 1))) {
        mpz_class top = 1;
        mpz_mul_2exp(top.get_mpz_t(), top.get_mpz_t(), static_cast<mp_bitcnt_t>(w));
        value -= top;
      }
      m.write(layout.first[u] + static_cast<int>(p), value.get_mpz_t());
    }
  }
}

// Only the class and the model's name are recorded, so steps of two models with the same name
// transcribe alike.
void CModelCycleStep::transcribe(TranscriptionStep& t) const {
  t.putName(getClassName());
  t.putName(m_model.GetName());
}

void CModelCycleStep::accept(simulation::cmodel::StepVisitorCpp03&) const {
  OSRLA_showErrorMessage("MQX_EXECUTION_MODEL_NOT_WRITABLE", {{"model", m_model.GetName()}});
}

std::string CModelCycleStep::getClassName() const { return "class mqx::CModelCycleStep"; }

// Gives each interface unit one storage group and puts the whole model into a single step, a
// CModelCycleStep. The step refers to the model it was built from, so the model must still exist
// when the step is applied.
std::unique_ptr<simulation::ExecutionModel> buildExecutionModel(CModel& model) {
  // The model's working references live on the process's temporary stacks.
  simulation::allocateTempVarStacks();
  auto em = std::make_unique<simulation::ExecutionModel>(model.GetName());
  const Layout layout = layoutOf(model);
  std::set<simulation::InOutLocations*> inputs;
  std::vector<simulation::InOutLocations*> outputs;
  std::vector<int> widths;
  for (std::size_t u = 0; u < layout.units.size(); ++u) {
    CInOutBase* unit = layout.units[u];
    const bool input = unit->isInputUnit();
    std::vector<simulation::ExecModelPortInfo> ports;
    const std::vector<CFuncUnit::Port*>& signals = unit->getSignalPorts();
    for (std::size_t p = 0; p < signals.size(); ++p) {
      ports.emplace_back(layout.first[u] + static_cast<int>(p),
                         input ? simulation::ExecModelPortInfo::INPUT_PORT : simulation::ExecModelPortInfo::OUTPUT_PORT,
                         signals[p]->getName(), true);
      // Units and ports are visited in the order in which layoutOf numbers them, so widths[l] is
      // the width of location l; the loop at the end relies on this.
      widths.push_back(signals[p]->getWidth());
    }
    simulation::InOutLocations* group = em->createNamedInOutStorage(unit->getUniquePath(), ports);
    group->m_isInput = input;
    (input ? static_cast<void>(inputs.insert(group)) : outputs.push_back(group));
  }
  // One segment gated by every input group holds the model's cycle.
  simulation::ExecSegment gate(inputs);
  em->mergedSegment({&gate});
  em->appendStep(new CModelCycleStep(model));
  for (simulation::InOutLocations* group : outputs) em->outputRequiresCurrentSegment(group);
  em->setStorageLayout(static_cast<int>(widths.size()), 0);
  for (std::size_t l = 0; l < widths.size(); ++l)
    em->setLocationInfo(static_cast<unsigned>(l), simulation::LocationInfo{widths[l]});
  em->setCycleAccurate(true);
  return em;
}

} // namespace mqx

// A second call replaces the execution model, so a pointer taken earlier from GetExecutionModel
// must be fetched again.
void CModel::AttachExecutionModel() {
  if (!IsMade()) OSRLA_showErrorMessage("MQX_MODEL_NOT_MADE", {{"model", m_name}});
  m_executionModel = mqx::buildExecutionModel(*this);
}

simulation::ExecutionModel* CModel::GetExecutionModel() const { return m_executionModel.get(); }
