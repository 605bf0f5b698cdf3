#pragma once
// Models of generated cores (CModel) and their latency constraints.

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
#include "mqx_common/func_unit.h"
#include "mqx_common/lint.h"
#include "mqx_common/options.h"
#include "mqx_common/resources.h"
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
