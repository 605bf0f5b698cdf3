#pragma once
// The engine of the simulation host: compiles one model (structure resolved
// through subsystems, Goto/From and commented blocks; modules loaded, sizes,
// dimension propagation, sample times, data-type and complexity propagation,
// sorted order) and runs it (start, constant outputs, steps, terminate), each
// S-function callback in a call frame of the simulation's own MATLAB host.
//
// The host answers MATLAB's queries of the model through functions it
// registers there: bdroot, gcs, getfullname, get_param, set_param,
// find_system, hilite_system (checked and recorded), the block list
// getBlocksAndParametersForKitcore, pdc_ostrel_internal_get_connectivity
// (recorded; fails on request) and osrla.openProgressBar /
// osrla.closeProgressBar (recorded). Graphical answers (names, handles,
// parameters, ports, connectivity) come from the model as it is; compiled
// answers (port widths, types, complexity, the block list) from the last
// compile.
//
// A simulation refers to its model, which must outlive it; each compile
// takes the model as it is then (blocks handed out by block() stay valid
// until the next compile). Each phase
// answers false when it stopped with an error; errorText() and errorBlock()
// then say what and where. One thread at a time uses a simulation.

#include "simhost/model.h"
#include "simstruc.h"

#include <memory>
#include <string>
#include <vector>

namespace simhost {

// Limits of the host.
inline constexpr int kMaxPorts = 1000;           // ports per direction and block
inline constexpr int kMaxPortWidth = 1 << 20;    // elements of one port
inline constexpr int kMaxDimensions = 32;        // dimensions of one port
inline constexpr int kMaxParameters = 1000;      // dialog parameters of a block
inline constexpr int kMaxWorkSlots = 65536;      // pointer work slots of a block
inline constexpr int kMaxDataTypes = 1000;       // data type ids of a simulation, built-ins included
inline constexpr int kMaxCustomTypeSize = 65536; // bytes of a custom type
inline constexpr int kMaxFractionLength = 1024;  // |fraction length| of a fixed-point type

// The compiled properties of one port.
struct PortInfo {
  int width = -1;
  std::vector<int> dimensions;
  int dataType = -1;
  std::string dataTypeName;
  int complexity = -1; // -1 unknown, 0 real, 1 complex
  bool directFeedthrough = false;
  bool requiredContiguous = false;
  bool connected = false;
};

class Simulation;

// One block of a simulation: its SimStruct (for unit tests of shared
// S-function code), its ports' compiled properties, its work slots, its
// module's callback table.
class CompiledBlock {
public:
  SimStruct* simstruct() const;
  const std::string& path() const;
  int numInputs() const;
  int numOutputs() const;
  PortInfo input(int port) const;
  PortInfo output(int port) const;
  int numPWork() const;
  void* pwork(int index) const;
  // Resolved sample time and task id (the rate's index in the root's table;
  // -2 for a constant block, whose sample time is infinite).
  double sampleTime() const;
  int taskId() const;
  // The module's callback table (null for sources and recorders).
  const SimhostSFunction* callbacks() const;

private:
  friend class Simulation;
  explicit CompiledBlock(SimStruct* s) : s_(s) {}
  SimStruct* s_;
};

// What a sizes-only call of a block declared: its mdlInitializeSizes run
// alone with ssGetSimMode answering SS_SIMMODE_SIZES_CALL_ONLY (types it
// registers go to a scratch registry; nothing of the compiled simulation
// changes).
struct SizesOnlyResult {
  bool ok = false;
  std::string error;  // why the call failed (its error status, exception, parameter count)
  int parameters = 0; // the declared parameter count
  std::vector<PortInfo> inputs, outputs;
  int sampleTimes = 0;
  int pwork = 0;
};

class Simulation {
public:
  explicit Simulation(Model& model);
  ~Simulation(); // terminates a started simulation first
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  bool compile();
  // Starts a compiled simulation: buffers at their types' zero, work slots
  // empty, recorders cleared, mdlStart of every block in sorted order. When
  // a start fails, the blocks started so far (the failing one included) are
  // terminated at once.
  bool start();
  // One step k at t = k * base step: outputs of every block with a hit in
  // sorted order, recorders sample, updates in sorted order.
  bool step();
  // mdlTerminate of every started block in sorted order; all of them run
  // even when one fails (the run's first error is kept). True when no
  // mdlTerminate failed (also when nothing was running).
  bool terminate();
  // Compiles when not compiled yet, starts, steps n times, terminates.
  bool run(int steps);

  // The run's (first) error and the block it came from (empty when none).
  const std::string& errorText() const;
  const std::string& errorBlock() const;

  matlab::Host& host();
  const Model& model() const;

  // A block of the compiled simulation; throws std::out_of_range for a path
  // that names no simulated block, std::logic_error before compile.
  CompiledBlock block(const std::string& path);
  // The simulated blocks' paths in sorted order.
  std::vector<std::string> sortedOrder() const;
  double baseStep() const;
  // Steps taken since the last start.
  long long steps() const;

  // Changes dialog parameter index of an S-function block of the compiled
  // simulation: calls mdlCheckParameters when the module has it; its error
  // (status or exception) refuses the change and keeps the old parameter.
  // A parameter the module marked not tunable cannot change while the
  // simulation runs. Answers false with errorText() set when refused.
  bool setDialogParameter(const std::string& path, int index, const std::string& expression);
  bool setDialogParameter(const std::string& path, int index, const mxArray* value);

  // mdlInitializeSizes of an S-function block alone, as the host calls it
  // when a dialog is applied; throws std::out_of_range for a path that names
  // no S-function block.
  SizesOnlyResult sizesOnlyCall(const std::string& path);

  // Makes pdc_ostrel_internal_get_connectivity fail with this message (an
  // empty message: it succeeds again).
  void failConnectivityQuery(const std::string& message);

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

} // namespace simhost
