#pragma once
// The netlist of generated-core models: models (CModel), nets (CNet),
// units (CFuncUnit) with their ports, the bit-select unit and the interface
// units that carry a model's inputs and outputs.
//
// Ownership. A model owns its units and the formats its builders allocate,
// and holds one share of each of its nets. Nets are shared with the kit's
// signals (vorsk::Signal) that carry them: a net is deleted when the last
// share goes, whoever holds it. When a model dies it detaches its units from
// its nets, marks the nets as having no model and drops its shares, so a net
// that signals still carry outlives the model as an empty carrier.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "mqx_common/external_memory.h"
#include "mqx_common/file_desc.h"
#include "mqx_common/format.h"
#include "mqx_common/lint.h"
#include "mqx_common/options.h"
#include "mqx_common/resources.h"
#include "simulation/amath.h"
#include "vorsk/signal.h"

namespace device {
class Device;
}

namespace vorsk {
class Model;
class Type;
} // namespace vorsk

namespace simulation {
class ExecutionModel;
}

struct MeridelMMPortValues;
class MemoryMap;

class CModel;
class CNet;
class CPortIn;
class CPortOut;
class CGPIn;
class CGPOut;
class CInOutBase;

// The vector of data words a caller binds to an interface unit.
using Int64Vector = std::vector<std::int64_t>;

namespace mqx {
class CycleSimulator;
struct ModelSchedule;
class CModelCycleStep;
// Deleters of the schedule and the cycle simulator a model keeps, defined
// beside the code that makes them (Make, CModel::Execute), so that the
// netlist needs neither definition.
struct ModelScheduleDeleter {
  void operator()(ModelSchedule* schedule) const;
};
struct CycleSimulatorDeleter {
  void operator()(CycleSimulator* simulator) const;
};
} // namespace mqx
// Clocks of units; models have one implicit clock, and every caller passes
// null where a clock is asked for.
class CClock;

// A unit of a model: a node of the netlist with input and output ports.
class CFuncUnit {
public:
  // Unit kinds. The interface and nested-model values are fixed by callers;
  // the others are ours.
  enum FUTYPE {
    FU_PORTIN = 0,
    FU_GPIN = 1,
    FU_PORTOUT = 6,
    FU_GPOUT = 39,
    FU_MODEL = 41,
    FU_BITSELECT = 100,
    FU_MATHFUNC = 101,
    FU_OPERATOR = 102,
    FU_FLOATADD = 110,
    FU_FLOATADDSUB = 111,
    FU_FLOATMULT = 112,
    FU_FLOATMULTADD = 113,
    FU_FLOATMULTACC = 114,
    FU_FLOATABS = 115,
    FU_FLOATSCALARPRODUCT = 116,
    FU_FPSCALARPRODUCT = 117,
    FU_FPCONSTMULT = 118,
    FU_FXPCONSTMULT = 119,
    FU_FXPTRUNCMULT = 120,
    FU_BARRELSHIFT = 121,
    FU_FPFOLDEDALUNR = 122,
    FU_FLOATACC = 123
  };

  // A port: a name, a number format and at most one net. An output port
  // drives its net; an input port reads it.
  class Port {
  public:
    Port(CFuncUnit* unit, std::string name, bool isInput);
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    ~Port();

    CFuncUnit* GetUnit() const { return m_unit; }
    const std::string& getName() const { return m_name; }
    bool isInput() const { return m_input; }

    bool isFixedPoint() const { return m_format.kind == mqx::Format::FIXED; }
    bool isIEEE() const { return m_format.kind == mqx::Format::IEEE; }
    bool isFPLib() const { return m_format.kind == mqx::Format::FPLIB; }
    bool isSigned() const { return isFixedPoint() && m_format.s; }
    // Total width of the format (0 without one).
    int getW() const { return m_format.width(); }
    // Fraction bits of a fixed-point format, fraction width of a float one.
    int getWF() const;
    // Exponent width of a float format, 0 otherwise.
    int getWE() const;

    void setFixedPoint(bool isSigned, int width, int fraction);
    void setIEEE(int exponentWidth, int fractionWidth);
    void setFPLib(int exponentWidth, int fractionWidth);
    // A fixed-point width: keeps the fraction and sign of a fixed-point
    // format, else unsigned with no fraction bits (the port then counts as
    // given only its width: see IsWidthOnly).
    void setFxPWidth(int width);
    void setFormat(const mqx::Format& format) {
      m_format = format;
      m_widthOnly = false;
    }
    const mqx::Format& getFormat() const { return m_format; }
    // Whether the format was given only as a width (setFxPWidth on a port
    // without a format): a single-entity model then takes the sign and
    // binary point of the model port wired to it.
    bool IsWidthOnly() const { return m_widthOnly; }

    // The format's width, else the net's, else 0.
    int getWidth() const;

    CNet* GetNet() const { return m_net; }
    // Detaches the port and returns the net it had (null when none).
    CNet* disconnectAndGetOldNet();
    // Attaches the port to the net, detaching it first; null only detaches.
    // A net of another model, or a second driver of a net, is an internal
    // restriction.
    void Connect(CNet* net);

    // Set by the core generator on a shifter output: a registered output is
    // requested. It changes no value.
    bool registerOutput = false;

  private:
    CFuncUnit* m_unit;
    std::string m_name;
    bool m_input;
    mqx::Format m_format;
    bool m_widthOnly = false;
    CNet* m_net = nullptr;
  };

  CFuncUnit(CModel* model, const std::string& name, FUTYPE type);
  CFuncUnit(const CFuncUnit&) = delete;
  CFuncUnit& operator=(const CFuncUnit&) = delete;
  virtual ~CFuncUnit();

  const std::string& GetName() const { return m_name; }
  FUTYPE GetFuType() const { return m_fuType; }
  // The text of a unit kind ("CPortIn", "CBitSelect", ...), "unknown" for
  // other values.
  static const char* GetFuTypeName(int type);
  CModel* GetModel() const { return m_model; }
  // The order in which the unit was created in its model, from 1.
  int GetCreationIndex() const { return m_creationIndex; }

  Port* getInPort(int i) const;
  Port* getOutPort(int i) const;
  const std::vector<Port*>& getInPorts() const { return m_inPorts; }
  const std::vector<Port*>& getOutPorts() const { return m_outPorts; }
  int countInPorts() const { return static_cast<int>(m_inPorts.size()); }
  int countOutPorts() const { return static_cast<int>(m_outPorts.size()); }

  // The model's constant-one net.
  CNet* GetVCC() const;
  // The device of the model's options, null without one.
  device::Device* GetDevice() const;

  // Sets the width of each output port's net from the port's format;
  // ports without a net or without a format are skipped, so a call before
  // the unit is connected is harmless. The clock is not used (callers pass
  // null).
  virtual void PropagateClocksAndWidths(CClock* clock);

  // Detaches every port.
  void DisconnectAll();

  // Units that build a datapath at Make (function-core units, arithmetic
  // units) say whether they still have to; Expand builds it once and leaves
  // the unit disconnected.
  virtual bool HasDatapathToBuild() const { return false; }
  virtual void Expand() {}
  // An input port left without a net at Make: a unit that allows it (or
  // connects it itself, such as an enable to the model's enable) returns
  // true; otherwise Make ends with an internal restriction naming unit and
  // port.
  virtual bool ConnectOpenInput(int port);
  // The unit's data inputs and outputs (port indices), in the order of its
  // bit-accurate model's values: every port by default; a function-core
  // unit leaves out its enable, an arithmetic unit its enable.
  virtual std::vector<int> GetDataInputPorts() const;
  virtual std::vector<int> GetDataOutputPorts() const;
  // The nets a unit's outputs drove before its datapath replaced it.
  const std::vector<CNet*>& GetFormerOutputNets() const { return m_formerOutputs; }

  // Test-bench settings of the unit: the base name of its stimulus files,
  // whether stimulus files are written for it, and whether it is gated by
  // the model's global enable input (which Make then creates).
  void setSTMFileBaseName(const std::string& name) { m_stmFileBaseName = name; }
  const std::string& getSTMFileBaseName() const { return m_stmFileBaseName; }
  void setIsSTMEnabled(bool enabled) { m_stmEnabled = enabled; }
  bool getIsSTMEnabled() const { return m_stmEnabled; }
  void setGlobalEnable(bool enabled = true) { m_globalEnable = enabled; }
  bool getGlobalEnable() const { return m_globalEnable; }
  // The word file of an interface unit (see CInOutBase): type 2, the path
  // "<model directory>/<GetSTMFileBaseName()>/<SanitiseName(unique path, 1)>.stm",
  // flags (keepPrevious false, replace true, record false, createDirectory
  // true). Any other unit gives an empty description, which OpenFileDesc
  // refuses.
  virtual CFileDesc getSTMFileDesc() const { return CFileDesc(); }

  // The time step of the unit in cycles from the last schedule: the cycle in
  // which its outputs are valid (an input unit 0, an output unit the cycle
  // its values leave the model; an expanded unit the cycle of the datapath
  // driving its former outputs). 0 before the model is made.
  int get_tStep() const { return m_tStep; }
  void set_tStep(int step) { m_tStep = step; }

  // An unscheduled unit gets no pipeline register: the scheduler balances
  // none of its inputs, gives it no stages of its own (an explicit
  // register keeps its stages) and lets its delay run past the clock
  // period; an unscheduled output unit is not padded to the model's
  // latency. Units of kit models that are not scheduled are marked so, and
  // so are the units of paths in an ignored schedule domain; the units of
  // a scheduled model nested in such a model keep their pipelining.
  void SetUnscheduled(bool unscheduled = true) { m_unscheduled = unscheduled; }
  bool IsUnscheduled() const { return m_unscheduled; }

  // The unit's share of its model's resource estimate: a node's own figures,
  // 0 for interface units and for units replaced by their datapath; a unit
  // holding a nested model has that model's.
  virtual osrla_api::ResourceUsage GetResourceUsage() const;
  void SetResourceUsage(const osrla_api::ResourceUsage& usage) { m_resources = usage; }

  // The unit kind, read directly by callers.
  FUTYPE m_fuType;

protected:
  Port* addInPort(const std::string& name);
  Port* addOutPort(const std::string& name);
  // Records the nets of the output ports (before a datapath replaces them).
  void RecordFormerOutputs();

private:
  CModel* m_model;
  std::string m_name;
  int m_creationIndex;
  std::string m_stmFileBaseName;
  bool m_stmEnabled = false;
  bool m_globalEnable = false;
  bool m_unscheduled = false;
  int m_tStep = 0;
  osrla_api::ResourceUsage m_resources;
  std::vector<CNet*> m_formerOutputs;
  std::vector<std::unique_ptr<Port>> m_ports;
  std::vector<Port*> m_inPorts;
  std::vector<Port*> m_outPorts;
};

// A net: bits carried from one driver port to reader ports. It holds no
// number format; formats live on signals, ports and nodes. A net of width 0
// is legal and carries 0.
class CNet : public vorsk::GenericConnection {
public:
  // A new net of the model, width 0; the model takes its share.
  explicit CNet(CModel* model);
  CNet(const CNet&) = delete;
  CNet& operator=(const CNet&) = delete;

  int GetId() const { return m_id; }
  int GetWidth() const { return m_width; }
  void SetWidth(int width) { m_width = width < 0 ? 0 : width; }
  // The owning model; null once the model has died.
  CModel* GetModel() const { return m_model; }
  CFuncUnit::Port* GetDriver() const { return m_driver; }
  const std::vector<CFuncUnit::Port*>& GetReaders() const { return m_readers; }
  // The name of the first signal the layer made on the net (a builder's
  // result, an input port's signal), empty when none; generated files name
  // the net after it.
  const std::string& GetName() const { return m_name; }
  // Records the name unless the net has one already.
  void NameAfterSignal(const std::string& name) {
    if (m_name.empty()) m_name = name;
  }

  // Number of nets alive in the process.
  static std::size_t liveCount();

protected:
  // Only the release of the last share deletes a net.
  ~CNet() override;

private:
  friend class CFuncUnit::Port;
  friend class CModel;

  CModel* m_model;
  int m_id;
  int m_width = 0;
  std::string m_name;
  CFuncUnit::Port* m_driver = nullptr;
  std::vector<CFuncUnit::Port*> m_readers;
};

// Copies bits hi..lo of the net it reads to the net it drives. hi = lo - 1
// gives width 0.
class CBitSelect : public CFuncUnit {
public:
  enum { I_A = 0 };
  enum { O_DATA0 = 0 };

  CBitSelect(CModel* model, const std::string& name, int hi, int lo);

  // Drives outNet, reads inNet.
  void Connect(CNet* outNet, CNet* inNet);
  // Marks the input unsigned. Recorded only: a bit select moves raw bits.
  void SetUnsignedInput(bool isUnsigned) { m_unsignedInput = isUnsigned; }
  bool GetUnsignedInput() const { return m_unsignedInput; }
  int GetHi() const { return m_hi; }
  int GetLo() const { return m_lo; }

private:
  int m_hi;
  int m_lo;
  bool m_unsignedInput = false;
};

// The latency constraints of a model. The model constraint relates its
// input-to-output latency L to a limit. Relations: 0 L < limit, 1
// L <= limit, 2 L == limit, 3 L >= limit, 4 L > limit. Upper bounds are met
// by lengthening the clock period of the schedule, lower bounds by output
// registers; a bound that cannot be met is a keyed error at Make. No
// constraint until a limit is set; constrainInputOutput(false, false)
// switches it off again.
//
// Point constraints relate the cycles of two nets of the model (or of its
// nested models): the cycle of the second point minus that of the first,
// by the same relations or by a link (relation 5, met as equality). Lower
// bounds and equalities are met by delaying the second point, upper bounds
// by lengthening the clock period; one that cannot be met is the keyed
// error MQX_SCHEDULE_CONSTRAINT naming both points.
class ModelSchedulerConstraints {
public:
  enum Relation { LT = 0, LE = 1, EQ = 2, GE = 3, GT = 4, LINK = 5 };

  void setConstraintRelation(int relation);
  void setConstraintLimit(int limit);
  // Whether the constraint binds the path from the inputs and the path to
  // the outputs; either suffices (both by default).
  void constrainInputOutput(bool inputs, bool outputs);

  int getConstraintRelation() const { return m_relation; }
  int getConstraintLimit() const { return m_limit; }
  bool hasConstraint() const { return m_limitSet && (m_inputs || m_outputs); }

  struct PointConstraint {
    const CNet* first = nullptr;
    const CNet* second = nullptr;
    int relation = EQ;
    int limit = 0;
    // How the points are named in reports.
    std::string firstName;
    std::string secondName;
  };
  void addPointConstraint(const PointConstraint& constraint) { m_points.push_back(constraint); }
  const std::vector<PointConstraint>& getPointConstraints() const { return m_points; }
  void clearPointConstraints() { m_points.clear(); }

private:
  int m_relation = EQ;
  int m_limit = 0;
  bool m_limitSet = false;
  bool m_inputs = true;
  bool m_outputs = true;
  std::vector<PointConstraint> m_points;
};

// A model of a generated core.
class CModel : public vorsk::GenericModel {
public:
  // The options are not owned and must outlive the model.
  CModel(const CModelOptions* options, const std::string& name);
  CModel(const CModel&) = delete;
  CModel& operator=(const CModel&) = delete;
  ~CModel() override;

  const std::string& GetName() const { return m_name; }
  // The same as GetName.
  const std::string& get_name() const { return m_name; }
  const CModelOptions& GetOptions() const { return *m_options; }
  device::Device* GetDevice() const;
  // The class of the model ("CModel", "CSynth", "CSynthSingleEntity", each
  // IP model its own); callers name help pages after it.
  virtual std::string getModelType() const { return "CModel"; }

  // Records of the caller, reported and never read by the layer: the
  // Simulink path of the subsystem or block the model stands for, its
  // library and its help page.
  void SetSimulinkPath(const std::string& path) { m_simulinkPath = path; }
  const std::string& GetSimulinkPath() const { return m_simulinkPath; }
  void SetLibrary(const std::string& library) { m_library = library; }
  const std::string& GetLibrary() const { return m_library; }
  void SetHelpPath(const std::string& path) { m_helpPath = path; }
  const std::string& GetHelpPath() const { return m_helpPath; }
  // The subsystem's bit-accurate (wide) simulation setting: recorded and
  // reported; nothing is computed differently for it.
  void setWideSimulation(bool wide) { m_wideSimulation = wide; }
  bool getWideSimulation() const { return m_wideSimulation; }
  // Folding: the model is a folded hierarchy top; it was folded for
  // generation, with the folding latency (cycles) of its machine. Set from
  // the kit model's folding parameters by generation, or by callers.
  void setFolded(bool folded) { m_folded = folded; }
  bool isFolded() const { return m_folded; }
  void setFoldedForGeneration(bool folded, int latency) {
    m_foldedForGeneration = folded;
    m_foldingLatency = latency;
  }
  bool isFoldedForGeneration() const { return m_foldedForGeneration; }
  int getFoldingLatency() const { return m_foldingLatency; }

  // Number of units created in the model so far.
  int getCreationId() const { return m_creationId; }
  // A unit name not used in the model yet: "component_stem" (the one that
  // is not empty alone), then with "_2", "_3", ... appended on a clash (the
  // first free one, names of removed units included). The name is
  // reserved. Each call costs the same however many names the model holds.
  std::string CreateLocalName(const std::string& stem, const std::string& component);

  int getOptionValue(const OptionLabel& label) const;
  // Properties of the model, read with their label's default until set.
  void setPropertyValue(const OptionLabel& label, int value);
  int getPropertyValue(const OptionLabel& label) const;

  // The constant-one net.
  CNet* GetVCC();
  // The enable of builders given none: the constant-one net, or the "en"
  // input when synthOption::genGlobalEnableInput is set.
  CNet* GetEnableNet();

  // Units in creation order.
  const std::vector<CFuncUnit*>& GetFuncUnits() const { return m_units; }
  // Nets in creation order.
  const std::vector<CNet*>& GetNets() const { return m_nets; }

  // A new input unit with one data output of the type's format; returns a
  // signal on its net, named after the input.
  vorsk::Signal* AddInputPort(const std::string& name, vorsk::Type* type);
  // A new output unit reading the signal's net, in the signal's format.
  CPortOut* AddOutputPort(const std::string& name, vorsk::Signal* signal);
  // The input units with valid and channel (CPortIn) and the output units
  // with them (CPortOut), in the order they were added.
  const std::vector<CPortIn*>& GetInputPorts() const { return m_inputs; }
  const std::vector<CPortOut*>& GetOutputPorts() const { return m_outputs; }
  // Every input unit of the interface (CPortIn and CGPIn, not the global
  // enable input) and every output unit (CPortOut and CGPOut), in the
  // order they were added: the order of the model's data inputs and outputs.
  const std::vector<CInOutBase*>& GetInputUnits() const { return m_inputUnits; }
  const std::vector<CInOutBase*>& GetOutputUnits() const { return m_outputUnits; }
  // The interface units of the model in unit order (the global enable input
  // included), as callers walking the model's units find them.
  std::vector<CInOutBase*> GetInterfaceUnits() const;
  // The interface unit whose unique path is the text, null when none.
  CInOutBase* FindUnitByUniquePath(const std::string& path) const;

  // Formats owned by the model.
  vorsk::Type* adoptType(vorsk::Type* type);
  vorsk::Type* newType(const mqx::Format& format);

  // Each data output port of each input unit, in the order of
  // GetInputUnits (the inputs of evaluation), and each data input port of
  // each output unit (its outputs).
  std::vector<CFuncUnit::Port*> GetInputDataPorts() const;
  std::vector<CFuncUnit::Port*> GetOutputDataPorts() const;
  // The global enable input ("en"), null when the model has none.
  CGPIn* GetGlobalEnableInput() const { return m_enableInput; }

  // Builds the model:
  //  1. expands every unit that has a datapath to build (repeatedly, as
  //     cores may add more) and checks that every unit input is connected
  //     or may stay open;
  //  2. propagates widths over every unit and lints the netlist (width
  //     findings and multiplexer inputs of differing formats) in the model's
  //     lint mode;
  //  3. builds nested models (they are seen in place of their units);
  //  4. schedules: pipeline registers at the model's clock frequency with
  //     the device's delay models or the default table, the float nodes'
  //     stage counts, the latency constraint, wrapper stages and split
  //     outputs (see mqx::scheduleModel);
  //  5. estimates resources.
  // Making a model again first removes the registers the last Make
  // inserted, so the same model gives the same registers and latency.
  virtual void Make(const std::string& name = std::string());
  // Whether Make ran and no unit was added since.
  bool IsMade() const { return m_made && m_madeVersion == m_version; }
  // Grows whenever a unit or net is added.
  unsigned long GetVersion() const { return m_version; }
  // Expires when the model is destroyed: what is compiled from the model
  // (an evaluator, a cycle simulator) keeps it to know whether the model
  // is still there.
  std::weak_ptr<const void> GetLifetime() const { return m_lifetime; }

  void setLintMode(mqx::LintMode mode) { m_lintMode = mode; }
  mqx::LintMode getLintMode() const { return m_lintMode; }
  // The findings of the last Make.
  const mqx::LintReport& GetMakeFindings() const { return m_makeFindings; }

  // Latency of the made model in cycles: without a name the largest output
  // latency L (the latency every output has unless outputs are split), with
  // a name that of the output unit or data port of that name, or of the
  // output unit with that unique path; -1 for an unknown name or an unmade
  // model. The flag changes nothing.
  int inputToOutputLatency(bool flag = true, const std::string& name = std::string()) const;
  // The cycles by which a simulation delays the buffer block at the path to
  // line up with the hardware: the time step of the output unit with that
  // unique path; 0 for an input unit, an unknown path or an unmade model.
  int bufferIOCorrection(const std::string& path) const;
  // L (0 for an unmade model), plus the folding latency when the flag is set
  // and the model is folded.
  int testbenchLatency(bool withFolding) const;
  ModelSchedulerConstraints& GetSchedulerConstraints() { return m_constraints; }
  const ModelSchedulerConstraints& GetSchedulerConstraints() const { return m_constraints; }
  // The resource estimate of the last Make (sum over the units).
  osrla_api::ResourceUsage GetResourceUsage() const;
  // The schedule of the last Make, null before.
  const mqx::ModelSchedule* GetSchedule() const { return m_schedule.get(); }
  // Adds the model's bus-visible registers and memories to the map: nothing
  // in the base (models with an exposed bus add their ranges).
  virtual void AddToMemoryMap(MemoryMap& map) const;

  // Recorded settings of the caller (no effect on the netlist).
  void setSynthesisStyle(int style) { m_synthesisStyle = style; }
  int getSynthesisStyle() const { return m_synthesisStyle; }
  void setIsFloatingPoint(bool isFloatingPoint) { m_isFloatingPoint = isFloatingPoint; }
  bool getIsFloatingPoint() const { return m_isFloatingPoint; }

  // Cycle simulation of the made model. Reset clears every register (valid
  // and channel included), the bound output words and the cycle count.
  // Execute is one clock cycle: bound input units take their values from
  // their words (CPortBase::SetValuePtr, CGPBase::SetValuePtr), others keep
  // what setValue gave them; every node is computed from the register
  // outputs and the inputs; the output units' values are published
  // (CInOutBase::getValue) and written to their bound words; then every
  // register whose node enable and the global enable are both 1 commits.
  // Registers thus advance only in enabled cycles. An unmade model is the
  // keyed error MQX_MODEL_NOT_MADE. With an error callback set, a keyed
  // error of the cycle goes to the callback (code 1) and Execute returns;
  // without one it passes.
  virtual void Reset();
  virtual void Execute();
  // Cycles executed since the last Reset.
  long GetCycleCount() const { return m_cycleCount; }

  // The memory-mapped bus of the model: the values for the next Execute and
  // the answer of the last. A model without a bus ignores the values and
  // answers zeros.
  virtual void setMeridelInputValues(const MeridelMMPortValues& values);
  virtual const MeridelMMPortValues& readMeridelValues() const;

  // A callback for keyed errors of Execute and StepTestbench (null: none).
  using CModelErrorCallback = void (*)(CModel* model, int code, const char* text, void* user);
  void setErrorCallback(CModelErrorCallback callback, void* user) {
    m_errorCallback = callback;
    m_errorUser = user;
  }
  CModelErrorCallback getErrorCallback() const { return m_errorCallback; }

  // The log "<GetFileName()>.log" in the model's directory (recorded; a
  // second OpenLog keeps the open log). Trace appends, while the log is
  // open, one line per call: the cycle count and, per interface unit in
  // order, its name and its values (valid, channel, data) as signed
  // decimals; with the flag a header line naming units and ports comes
  // first. Without an open log nothing happens.
  virtual void OpenLog();
  virtual void CloseLog();
  virtual void Trace(bool header);
  bool IsLogOpen() const { return m_log != nullptr; }

  // Removes a unit of this model: detaches it, deletes it and drops the
  // nets only it used that no signal carries. Used by the scheduler and by
  // models that replace interface units.
  void RemoveUnit(CFuncUnit* unit);

  // Wrapper registers of the model's interface: bit 0 an input stage, bit 1
  // an output stage (single-entity models; 0 otherwise).
  virtual int GetWrapperKind() const { return 0; }

  // The execution model of the made model (built and owned on request: one
  // in/out group per interface unit, named by its unique path, and one step
  // that runs the model's cycle; see mqx_common/exec_model_adapter.h).
  // Attaching again replaces it; making the model again drops it. Null until
  // attached.
  void AttachExecutionModel();
  simulation::ExecutionModel* GetExecutionModel() const;

  // ---------------------------------------------------------------- files
  //
  // Generated files go to the model's directory: the output directory with
  // flat files (CModelOptions::setCreateFlatFileStructure), else its
  // subdirectory GetFileName(). Each file is written completely or not at
  // all; a file that cannot be written is a keyed error (MQX_FILE_OPEN,
  // MQX_FILE_WRITE).

  // The generation level: 0 (the default) writes no file; 1 to 3 the
  // model's VHDL, project and pin listings; 4 also its test bench (at any
  // level from 1 when the options' automaticTestBench is set). A level
  // outside 0 to 4 is an internal restriction.
  void EnableGeneration(int level);
  int GetGenerationLevel() const { return m_generationLevel; }
  // The directory the model's files and stimulus directories are in: the
  // model's own when set, else its options' output directory ("." by
  // default).
  void SetOutputDirectory(const std::string& directory) { m_outputDirectory = directory; }
  std::string GetOutputDirectory() const;
  // The directory of the model's files: the output directory with flat
  // files, else its subdirectory GetFileName().
  std::string GetModelDirectory() const;
  // Creates the output directory with its parents; false when it cannot.
  bool CreateDestRootDirectory() const;
  // SanitiseName of the model's name: the stem of its files and the name of
  // its entity.
  std::string GetFileName() const;
  // The path of a file in the model's directory. A name that is empty, "."
  // or "..", or holds a '/', is the keyed error MQX_FILE_NAME.
  std::string GetFileInModelDir(const std::string& fileName) const;
  // The description of the file name + suffix in the model's directory
  // (see CFileDesc for the flags); a name that would leave the directory is
  // MQX_FILE_NAME.
  CFileDesc GetFileInModelDir(const std::string& name, const std::string& suffix, int fileType, bool keepPrevious,
                              bool replace, bool record, bool createDirectory) const;
  // Opens a file of the model's directory (creating the directory) with an
  // fopen mode; OpenFileDesc gives null on failure, OpenFile raises
  // MQX_FILE_OPEN. The caller closes the file.
  std::FILE* OpenFileDesc(const std::string& fileName, const char* mode = "w");
  std::FILE* OpenFile(const std::string& fileName, const char* mode = "w");
  // Opens a described file as its flags say; null on any failure (an empty
  // description, a directory that cannot be made, an existing file without
  // replace, a file that cannot be opened), never an exception.
  std::FILE* OpenFileDesc(const CFileDesc& desc, const char* mode);
  // Opens SanitiseName(name, 1) + suffix in the model's directory, or, when
  // inModelDirectory is false, directly in the options' output directory;
  // the path and the description go to the pointers that are not null; the
  // file is recorded with the type its suffix names. Null on failure,
  // without an error.
  std::FILE* OpenFile(const std::string& name, const std::string& suffix, const char* mode, std::string* path,
                      CFileDesc* desc, bool inModelDirectory);
  // The files the model wrote or opened for recording, in order of writing
  // (each path once), and a file added to them (also counted in the run's
  // record, see newGeneration).
  const std::vector<CFileDesc>& GetGeneratedFiles() const { return m_generatedFiles; }
  void RecordGeneratedFile(const std::string& path, int fileType);
  // Whether the model wrote files in the current generation run.
  bool WasGeneratedInRun() const;

  // Writes "<GetFileName()>.vhd" (mqx::VhdlWriter) and returns true; false
  // at level 0. Keyed errors: MQX_MODEL_NOT_MADE, MQX_LANGUAGE_NOT_SUPPORTED
  // (Verilog or an unknown language), MQX_FILE_OPEN, MQX_FILE_WRITE.
  bool Generate();
  // "<GetFileName()>_pins.txt": every port of the entity but the clock as a
  // virtual pin, with its direction and width. False at level 0.
  bool GenerateVirtualPinAssignments();
  // "<GetFileName()>_project.txt": the project of the model, naming its
  // top entity, clock, device, VHDL file and pin file. The VHDL file must
  // exist (MQX_PROJECT_SOURCE_MISSING). False at level 0.
  bool GenerateFabrixProject();
  // Writes the automatic test bench "<GetFileName()>_tb.vhd" (see
  // mqx_common/testbench_writer.h) and creates the stimulus directory
  // "<output>/<stm>/" the test-vector files go to. With the options'
  // unitStimulusFiles it writes the simulation bench instead (see
  // mqx_common/sim_testbench.h) and opens every interface unit's word file.
  // Below level 4 (below level 1 with the options' automaticTestBench) it
  // writes nothing and returns false. The bench is complete on disk once
  // CloseTestbenchHandles returns (or when the model dies).
  bool WriteAutomaticKitcoreTestBench();
  // Flushes and closes the test-bench file and the units' word files and
  // puts the bench in place; a failed write is the keyed error
  // MQX_FILE_WRITE (and no bench file is left).
  void CloseTestbenchHandles();
  // Appends one record to every open unit word file from the units' values
  // of the cycle just run; nothing while no file is open. Keyed errors go to
  // the error callback as in Execute.
  void StepTestbench();
  // Writes the simulation bench of this model and of every model of its
  // system whose level is 4 (or whose options ask for benches), pushes one
  // simulation-output entry per output unit of each bench on this model when
  // it is a CSynth, rewrites the simulator file list with the benches
  // appended, and with withScript not 0 also writes "<GetFileName()>_atb.sh",
  // a shell script that runs GHDL on every bench.
  void WriteAutomaticTestBenches(int withScript);
  // The base name of the stimulus files: SanitiseName of the STM base name
  // of the model's entity (or of its first unit that has one), else
  // GetFileName().
  std::string GetSTMFileBaseName() const;

  // ---------------------------------------------------------------- system
  //
  // The models of a run form a tree that the caller builds; the layer keeps
  // it only to write the whole system (see mqx_common/system_build.h).

  // Appends a child (not owned; each model once). A model that would
  // contain itself is an internal restriction.
  void AddSubModel(CModel* child);
  const std::vector<CModel*>& GetSubModels() const { return m_subModels; }
  // Generates every model of the system from this one, children first, each
  // once: a model at level 1 or more that has units is made when it is not
  // and writes its VHDL, project and pin files; a model at level 0 is not
  // touched. Two models whose files would share a path are refused with
  // MQX_SYSTEM_FILE_CLASH before anything is written. Then writes the
  // simulator file list "<GetFileName()>_files.txt".
  void GenerateWholeSystem();
  // Every VHDL source of the system in compile order (children first), the
  // files of level-0 models that exist on disk included.
  std::vector<CFileDesc> GetSystemSourceFiles() const;
  // External memories registered by the caller; BuildExternalMemoryInterface
  // checks those of the system and writes "<GetFileName()>_extmem_pkg.vhd".
  void AddExternalMemoryInterface(const mqx::ExternalMemoryInterface& memory);
  const std::vector<mqx::ExternalMemoryInterface>& GetExternalMemoryInterfaces() const;
  void BuildExternalMemoryInterface();
  // "<GetFileName()>_report.txt" in the output directory.
  void WriteGenerationReport();

protected:
  // Called by Make before expansion: models that wire their own interface
  // (single-entity models) do it here.
  virtual void PrepareMake() {}
  // Called by Execute around the cycle: models that keep fields of their
  // own move them into their bound units before and out after.
  virtual void BeforeCycle() {}
  virtual void AfterCycle() {}
  // Adds interface units created by a derived model to the model's inputs
  // and outputs (in call order).
  void RegisterInputUnit(CPortIn* unit);
  void RegisterOutputUnit(CPortOut* unit);
  void RegisterInputUnit(CGPIn* unit);
  void RegisterOutputUnit(CGPOut* unit);
  // Reports a keyed error of a cycle: to the error callback when one is set
  // (true), else false (the caller rethrows).
  bool ReportCycleError(const std::string& text);
  // Expansion, widths, lint and nested models (steps 1 to 3 of Make); a
  // parent model calls it on its nested models.
  void BuildNetlist();

private:
  friend class CFuncUnit;
  friend class CNet;
  friend class CFuncUnit::Port;
  friend class CModelUnit;
  friend class mqx::CModelCycleStep;

  int registerUnit(CFuncUnit* unit);
  // Frees the name of a removed unit for CreateLocalName.
  void releaseName(const std::string& name);
  void registerNet(CNet* net);
  void touch() { ++m_version; }
  void lintStructure();
  void numberOpenComponents();
  CNet* globalEnableNet();
  void removeInsertedRegisters();
  mqx::CycleSimulator& simulator();

  const CModelOptions* m_options;
  std::string m_name;
  int m_creationId = 0;
  int m_nextNetId = 0;
  std::vector<CFuncUnit*> m_units;
  std::vector<CNet*> m_nets;
  std::vector<std::unique_ptr<vorsk::Type>> m_types;
  std::set<std::string> m_usedNames;
  // Per base name of CreateLocalName, the first number that may be free:
  // every one below it is used (1 stands for the base itself). Look-ups
  // only; never iterated.
  std::unordered_map<std::string, int> m_nextNameNumber;
  std::map<const OptionLabel*, int> m_properties;
  std::vector<CPortIn*> m_inputs;
  std::vector<CPortOut*> m_outputs;
  std::vector<CInOutBase*> m_inputUnits;
  std::vector<CInOutBase*> m_outputUnits;
  CNet* m_vcc = nullptr;
  CGPIn* m_enableInput = nullptr;
  mqx::LintMode m_lintMode = mqx::LintMode::Lenient;
  mqx::LintReport m_makeFindings;
  unsigned long m_version = 0;
  unsigned long m_madeVersion = 0;
  bool m_made = false;
  ModelSchedulerConstraints m_constraints;
  std::unique_ptr<mqx::ModelSchedule, mqx::ModelScheduleDeleter> m_schedule;
  std::unique_ptr<mqx::CycleSimulator, mqx::CycleSimulatorDeleter> m_simulator;
  unsigned long m_simulatorVersion = 0;
  std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
  int m_synthesisStyle = 0;
  bool m_isFloatingPoint = false;
  bool m_nested = false;
  int m_generationLevel = 0;
  std::string m_outputDirectory;
  std::string m_simulinkPath;
  std::string m_library;
  std::string m_helpPath;
  bool m_wideSimulation = false;
  bool m_folded = false;
  bool m_foldedForGeneration = false;
  int m_foldingLatency = 0;
  std::vector<CFileDesc> m_generatedFiles;
  int m_generatedInRun = -1;
  long m_cycleCount = 0;
  CModelErrorCallback m_errorCallback = nullptr;
  void* m_errorUser = nullptr;
  std::FILE* m_log = nullptr;
  std::vector<CModel*> m_subModels;
  std::vector<mqx::ExternalMemoryInterface> m_externalMemories;
  std::unique_ptr<simulation::ExecutionModel> m_executionModel;
  // Moves bound words into the input units and the output units' values
  // into their words.
  void loadBoundInputs();
  void storeBoundOutputs();
  void closeUnitFiles();
  // Writes the simulation bench; the first form also opens the units' word
  // files. The second gives the paths of the output units' ".sim" files.
  bool writeSimulationBench();
  std::vector<std::string> writeSimulationBenchFile();
  // The test bench being written: its handle, its temporary and final paths.
  struct PendingFile {
    std::FILE* file = nullptr;
    std::string temporary;
    std::string path;
  };
  PendingFile m_testbench;
  // Completes the pending test bench: its file in place, or, after a failed
  // write, removed. Gives the failure, empty on success.
  std::string finishTestbench();
};

// A unit holding a nested model (owned): its input ports stand for the
// nested model's data inputs in order, its output ports for its data
// outputs, with their formats. Make builds the nested model first; from then
// on evaluation and scheduling see the nested model's nodes in place of this
// unit (mqx::FlatView). Its resources are the nested model's.
class CModelUnit : public CFuncUnit {
public:
  // The nested model must have its interface units; it must not be made on
  // its own.
  CModelUnit(CModel* model, const std::string& name, CModel* nested);
  ~CModelUnit() override;

  CModel* GetNestedModel() const { return m_nested.get(); }
  osrla_api::ResourceUsage GetResourceUsage() const override;

private:
  std::unique_ptr<CModel> m_nested;
};

// Interface units: a model's inputs and outputs. Each signal port carries a
// component number, the position of the model port it belongs to.
class CInOutBase : public CFuncUnit {
public:
  CInOutBase(CModel* model, const std::string& name, FUTYPE type);
  ~CInOutBase() override;

  // The unique path: the one set (the path of the boundary block the unit
  // stands for), else "<model name>/<unit name>".
  std::string getUniquePath() const;
  void setUniquePath(const std::string& path) { m_uniquePath = path; }
  bool hasOwnUniquePath() const { return !m_uniquePath.empty(); }
  // The component number of the port of that name, -1 when the port has
  // none or does not exist.
  int lookupComponent(const std::string& portName) const;
  void setComponent(const std::string& portName, int component);

  // Values of cycle simulation. An input unit holds one value per output
  // port (set by the caller, read by CModel::Execute); an output unit one per
  // input port (published by Execute). Values are raw bits, cut to the port's
  // width; 0 until set.
  void setValue(int port, mpz_srcptr raw);
  void setValue(int port, long raw);
  mpz_srcptr getValue(int port) const;
  // Whether the unit is an input (its values are those of its outputs).
  bool isInputUnit() const { return m_fuType == FU_PORTIN || m_fuType == FU_GPIN; }
  // Whether the unit has valid and channel (CPortIn, CPortOut).
  bool hasValidAndChannel() const { return m_fuType == FU_PORTIN || m_fuType == FU_PORTOUT; }
  // The index of its first data port (2 with valid and channel, else 0).
  int firstDataPort() const { return hasValidAndChannel() ? 2 : 0; }
  // Its signal ports (the outputs of an input unit, the inputs of an output
  // unit), valid and channel first.
  const std::vector<Port*>& getSignalPorts() const { return isInputUnit() ? getOutPorts() : getInPorts(); }
  int countDataSignals() const { return static_cast<int>(getSignalPorts().size()) - firstDataPort(); }

  CFileDesc getSTMFileDesc() const override;
  // The unit's word file while it is open (CModel::WriteAutomaticKitcoreTestBench
  // with unit stimulus files), else null.
  std::FILE* getStimulusFile() const { return m_stimulusFile; }
  void setStimulusFile(std::FILE* file) { m_stimulusFile = file; }
  // Appends the unit's values as one record of its word file: each signal
  // in order as ceil(w / 32) chunks of 32 bits, least significant first,
  // printed "%d " as signed 32-bit numbers, then a line break.
  void writeStimulusRecord(std::FILE* file) const;

  // Whether the unit is bound to a caller's words.
  bool isBound() const { return m_words != nullptr || m_valid != nullptr || m_channel != nullptr; }
  // Before a cycle: a bound input unit takes data signal i from words[i] (its
  // low w bits, sign-extended beyond 64), valid and the channel's low 8 bits.
  void loadBoundValues();
  // After a cycle: a bound output unit writes words[i] (the value read as
  // signed when its port is signed, its low 64 bits), valid and channel.
  void storeBoundValues();
  // Zeroes the bound words, valid and channel of an output unit.
  void clearBoundValues();

protected:
  void bind(std::int64_t* words, bool* valid, std::int32_t* channel) {
    m_words = words;
    m_valid = valid;
    m_channel = channel;
  }

private:
  std::vector<simulation::MPZ>& values() const;

  std::string m_uniquePath;
  std::map<std::string, int> m_components;
  mutable std::vector<simulation::MPZ> m_values;
  std::FILE* m_stimulusFile = nullptr;
  std::int64_t* m_words = nullptr;
  bool* m_valid = nullptr;
  std::int32_t* m_channel = nullptr;
};

// The base of the units with valid and channel.
class CPortBase : public CInOutBase {
public:
  using CInOutBase::CInOutBase;
  // Binds the caller's words (data signal i to words[i]), valid and channel;
  // not owned, they must stay valid while bound. Null unbinds.
  void SetValuePtr(std::int64_t* words, bool* valid, std::int32_t* channel) { bind(words, valid, channel); }
  // The vector's data (null when it is empty).
  void SetValuePtr(Int64Vector& words, bool* valid, std::int32_t* channel) {
    bind(words.empty() ? nullptr : words.data(), valid, channel);
  }
};

// The base of the general-purpose units (data only).
class CGPBase : public CInOutBase {
public:
  using CInOutBase::CInOutBase;
  void SetValuePtr(std::int64_t* words) { bind(words, nullptr, nullptr); }
  void SetValuePtr(Int64Vector& words) { bind(words.empty() ? nullptr : words.data(), nullptr, nullptr); }
};

// An input with valid and channel: outputs O_VALID (1 bit), O_CHAN (8 bits),
// then the data outputs.
class CPortIn : public CPortBase {
public:
  enum { O_VALID = 0, O_CHAN = 1, O_DATA0 = 2 };
  CPortIn(CModel* model, const std::string& name, const std::vector<std::string>& dataNames);
};

// A general-purpose input: data outputs only.
class CGPIn : public CGPBase {
public:
  enum { O_DATA0 = 0 };
  CGPIn(CModel* model, const std::string& name, const std::vector<std::string>& dataNames);
};

// An output with valid and channel: inputs I_VALID, I_CHAN, then the data
// inputs.
class CPortOut : public CPortBase {
public:
  enum { I_VALID = 0, I_CHAN = 1, I_DATA0 = 2 };
  CPortOut(CModel* model, const std::string& name, const std::vector<std::string>& dataNames);
};

// A general-purpose output: data inputs only.
class CGPOut : public CGPBase {
public:
  enum { I_DATA0 = 0 };
  CGPOut(CModel* model, const std::string& name, const std::vector<std::string>& dataNames);
};

// The models, nets or kit models of a list of signals, one entry per signal
// in order (null where a signal has none of that kind, or is null). A signal
// on a net whose model has died has no model.
std::vector<CModel*> getCModels(const std::vector<vorsk::Signal*>& signals);
std::vector<CNet*> getCNets(const std::vector<vorsk::Signal*>& signals);
std::vector<vorsk::Model*> getVORSKModels(const std::vector<vorsk::Signal*>& signals);
// Whether the list is not empty and every signal lies on the same non-null
// model of that kind.
bool validCModels(const std::vector<vorsk::Signal*>& signals);
bool validVORSKModels(const std::vector<vorsk::Signal*>& signals);
