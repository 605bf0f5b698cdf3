#pragma once
// Models of whole generated designs: CSynth, and CSynthSingleEntity, the
// model of one unit (the entity) between an input unit and one output unit
// per output port, described by port lists.

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "mqx_common/netlist.h"
#include "mqx_common/port_spec.h"

namespace vorsk {
class Signal;
}

// Wrapper registers around a single entity: none, a register stage on the
// inputs, on the outputs, or both. Each stage adds one cycle of latency.
enum WrapperTypeEnum { WRAPPER_NONE = 0, WRAPPER_INPUTS = 1, WRAPPER_OUTPUTS = 2, WRAPPER_BOTH = 3 };

// The model of a generated design.
class CSynth : public CModel {
public:
  // The options are not owned and must outlive the model.
  CSynth(const CModelOptions* options, const std::string& name);
  std::string getModelType() const override { return "CSynth"; }

  // The simulation-output entries of the benches written by
  // WriteAutomaticTestBenches: whether the unit's lines carry valid and
  // channel, and the path of its ".sim" file relative to this model's output
  // directory. popSimOutputPath hands them out in the order pushed, each
  // once, and answers false when none is left.
  void pushSimOutputPath(bool flag, const std::string& path) { m_simOutputs.push_back({flag, path}); }
  bool popSimOutputPath(bool& flag, std::string& path);

private:
  std::deque<std::pair<bool, std::string>> m_simOutputs;
};

// A model of one entity. It keeps copies of both port lists. Its input unit
// (a CPortIn) has one data output per input port, in the port's format
// (valid and channel first); each output port has an output unit (a
// CPortOut) with one data input. At Make the entity's data inputs are wired
// to the input unit's data outputs in order and its data outputs to the
// output units in order, unless they were connected already; a port of the
// entity given only a width takes the sign and binary point of the model
// port wired to it. With valid and channel, the input's valid and channel
// reach every output unit through the same pipeline stages as the data.
class CSynthSingleEntity : public CSynth {
public:
  // Each output port keeps its own latency (get_tStep of its output unit)
  // instead of all being padded to the largest.
  static OptionLabel optionSplitOutputPorts;

  // A port whose type is not a fixed-point or floating-point format is an
  // internal restriction.
  CSynthSingleEntity(const CModelOptions* options, const std::string& name, const PortSpecList& inputs,
                     const PortSpecList& outputs, WrapperTypeEnum wrapper);

  std::string getModelType() const override { return "CSynthSingleEntity"; }

  const PortSpecList& getInputPorts() const { return m_inputSpecs; }
  const PortSpecList& getOutputPorts() const { return m_outputSpecs; }
  // Replaces the output list and the output units.
  void setOutputPorts(const PortSpecList& outputs);

  CPortIn* GetInputUnit() const { return m_inputUnit; }
  CPortOut* GetOutputUnit(int k) const;
  const std::vector<CPortOut*>& GetOutputUnits() const { return m_outputUnits; }

  void setHasValidAndChannel(bool hasValidAndChannel) { m_validAndChannel = hasValidAndChannel; }
  bool getHasValidAndChannel() const { return m_validAndChannel; }

  // The unit the model is built around (a unit of this model).
  void setEntity(CFuncUnit* unit);
  CFuncUnit* getEntity() const { return m_entity; }

  // A new signal on input port k's net (for datapaths built with the
  // builders instead of an entity), and the output unit k reading a signal.
  vorsk::Signal* GetInputSignal(int k);
  void SetOutputSignal(int k, vorsk::Signal* signal);

  WrapperTypeEnum getWrapperType() const { return m_wrapper; }
  int GetWrapperKind() const override { return static_cast<int>(m_wrapper) & 3; }

protected:
  void PrepareMake() override;

private:
  void createOutputUnits();

  PortSpecList m_inputSpecs;
  PortSpecList m_outputSpecs;
  WrapperTypeEnum m_wrapper;
  bool m_validAndChannel = false;
  CFuncUnit* m_entity = nullptr;
  CPortIn* m_inputUnit = nullptr;
  std::vector<CPortOut*> m_outputUnits;
};
