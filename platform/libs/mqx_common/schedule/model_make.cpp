// Make of a model: expansion, widths, lint, nested models and the schedule,
// and the latencies of the made model read from its schedule.

#include <string>

#include "mqx_common/netlist.h"
#include "mqx_common/schedule.h"
#include "simulation/execution_model.h"
#include "util/zarn_assert.h"

void mqx::ModelScheduleDeleter::operator()(ModelSchedule* schedule) const { delete schedule; }

void CModel::BuildNetlist() {
  // Units asking for the global enable get it before anything is built.
  for (std::size_t i = 0; i < m_units.size(); ++i)
    if (m_units[i]->getGlobalEnable()) {
      globalEnableNet();
      break;
    }
  // Expansion: cores may add units of their own, so walk the growing list
  // by index until every unit is expanded.
  for (std::size_t i = 0; i < m_units.size(); ++i) {
    CFuncUnit* unit = m_units[i];
    if (!unit->HasDatapathToBuild()) continue;
    for (int p = 0; p < unit->countInPorts(); ++p) {
      if (unit->getInPort(p)->GetNet()) continue;
      ZARN_ASSERT(unit->ConnectOpenInput(p), ("Make: input port '" + unit->getInPort(p)->getName() + "' of unit '" +
                                              unit->GetName() + "' in model '" + m_name + "' is not connected")
                                                 .c_str());
    }
    unit->Expand();
  }
  for (CFuncUnit* unit : m_units) unit->PropagateClocksAndWidths(nullptr);
  for (CFuncUnit* unit : m_units)
    if (auto* parent = dynamic_cast<CModelUnit*>(unit)) {
      CModel* nested = parent->GetNestedModel();
      mqx::removeInsertedRegisters(*nested);
      nested->PrepareMake();
      nested->BuildNetlist();
      nested->m_made = true;
      nested->m_madeVersion = nested->m_version;
    }
  lintStructure();
}

void CModel::Make(const std::string&) {
  ZARN_ASSERT(!m_nested, ("Make: model '" + m_name + "' is nested in a unit; make the model that holds it").c_str());
  m_simulator.reset();
  m_schedule.reset();
  // An execution model no longer matches a model made again.
  m_executionModel.reset();
  mqx::removeInsertedRegisters(*this);
  PrepareMake();
  BuildNetlist();
  // Registers inserted for a model's own enable take it; create it now so
  // the schedule sees it.
  GetEnableNet();
  for (CFuncUnit* unit : m_units)
    if (auto* parent = dynamic_cast<CModelUnit*>(unit)) parent->GetNestedModel()->GetEnableNet();
  m_schedule.reset(mqx::scheduleModel(*this).release());
  numberOpenComponents();
  m_made = true;
  m_madeVersion = m_version;
}

int CModel::inputToOutputLatency(bool, const std::string& name) const {
  if (!m_schedule || !IsMade()) return -1;
  if (name.empty()) return m_schedule->latency;
  for (const mqx::ModelSchedule::Output& output : m_schedule->outputs) {
    if (output.unit == name) return output.latency;
    for (const std::string& port : output.ports)
      if (port == name) return output.latency;
  }
  for (CInOutBase* output : m_outputUnits)
    if (output->hasOwnUniquePath() && output->getUniquePath() == name) return output->get_tStep();
  return -1;
}

int CModel::bufferIOCorrection(const std::string& path) const {
  if (!m_schedule || !IsMade()) return 0;
  for (CInOutBase* output : m_outputUnits)
    if (output->getUniquePath() == path) return output->get_tStep();
  return 0;
}

int CModel::testbenchLatency(bool withFolding) const {
  if (!m_schedule || !IsMade()) return 0;
  int latency = m_schedule->latency;
  if (withFolding && isFolded()) latency += getFoldingLatency();
  return latency;
}
