#pragma once
// The execution model of a generated model (CModel::AttachExecutionModel):
// the simulation library's steppable form, so that the blocks that run a
// subsystem through an execution model run the generated model cycle by
// cycle.
//
// Layout. One in/out group per interface unit in unit order, named by the
// unit's unique path; its ports are named after the unit's ports and its
// locations follow the unit's signal order (a port unit: 0 valid, 1
// channel, data from 2; a general-purpose unit: data from 0), each location
// as wide as its port, so that stimulus records mask right. Input groups are
// marked as inputs. One segment, gated by every input group, holds one
// CModelCycleStep; every output group requires that segment. The model is
// cycle-accurate.
//
// A host writes an input group's locations and calls executeSteps on each
// input group; once all have arrived the step moves the input locations
// into the units' values, runs one cycle as CModel::Execute does (without
// the units' bound words), and writes each output unit's values into its
// group's locations (a signed port's value read as signed). The host then
// calls executeSteps on the output groups and reads them.
//
// Pages. The step keeps the cycle simulator's register state per storage
// page: a page selected for the first time, or again with another run label,
// starts from reset, so two instances of one generated model keep separate
// state.

#include <map>
#include <memory>
#include <string>

#include "simulation/execution_steps.h"

class CModel;

namespace mqx {

class CycleSimulator;

class CModelCycleStep : public simulation::ExecStepBase {
public:
  explicit CModelCycleStep(CModel& model);
  ~CModelCycleStep() override;

  void apply(simulation::ExecutionModel& m) override;
  void transcribe(TranscriptionStep& t) const override;
  // The step is no statement of the C++ model generator: the keyed error
  // MQX_EXECUTION_MODEL_NOT_WRITABLE.
  void accept(simulation::cmodel::StepVisitorCpp03& v) const override;
  std::string getClassName() const override;

private:
  struct PageState {
    int label = -1;
    std::unique_ptr<CycleSimulator> simulator;
  };
  CModel& m_model;
  std::map<int, PageState> m_pages;
};

// Builds the execution model of a made model (see above); allocates the
// simulation library's temporary stacks when they are not there yet.
std::unique_ptr<simulation::ExecutionModel> buildExecutionModel(CModel& model);

} // namespace mqx
