#pragma once
// Internals of the simulation host: the data-type registry, the SimStruct
// record of a block (and of the root), and the simulation's state. Only the
// host's sources include this header.

#include "fixedpoint.h"
#include "simhost/simulation.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace simhost::detail {

using i128 = __int128;
using u128 = unsigned __int128;

// ---------------------------------------------------------------------------
// Data types

struct DataTypeInfo {
  enum class Kind { Double, Single, Integer, Boolean, Fixed, ScaledDouble, Custom };
  std::string name;
  Kind kind = Kind::Custom;
  bool isSigned = false;
  int wordLength = 0;
  int fractionLength = 0;
  double slope = 1.0;
  double bias = 0.0;
  bool pow2 = true;
  int category = FXP_STORAGE_UNKNOWN;
  int size = 0;          // container bytes (custom: 0 until set)
  int containerBits = 0; // container word length
  int chunks = 0;
  bool obeyOverride = false;
  // Custom types.
  bool sizeSet = false;
  bool zeroSet = false;
  std::vector<uint8_t> zero; // size bytes once the size is known
  ConvertBetweenFcn convert = nullptr;
  std::string convertPath;

  bool isInteger() const { return kind == Kind::Integer || kind == Kind::Boolean || kind == Kind::Fixed; }
};

class Registry;

} // namespace simhost::detail

struct slDataTypeAccess_tag {
  simhost::detail::Registry* registry = nullptr;
  std::string errorString;
};

namespace simhost::detail {

class Registry {
public:
  Registry(const Model& model);
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Fixed-point types; INVALID_DTYPE_ID with the reason in error.
  DTypeId fixedPoint(bool isSigned, int wordLength, int fractionLength, bool obeyOverride, std::string& error);
  DTypeId slopeBias(bool isSigned, int wordLength, double slope, double bias, std::string& error);
  DTypeId scaledDouble(bool isSigned, int wordLength, int fractionLength, std::string& error);
  // A custom type: the id of an existing name, else a new id when allowed.
  DTypeId custom(const std::string& name, bool mayAddNew);
  int setSize(DTypeId id, int size);
  int setZero(DTypeId id, const void* zero);
  const void* zero(DTypeId id) const;

  const DataTypeInfo* find(DTypeId id) const {
    return id >= 0 && static_cast<size_t>(id) < types_.size() ? &types_[static_cast<size_t>(id)] : nullptr;
  }
  DataTypeInfo* find(DTypeId id) {
    return id >= 0 && static_cast<size_t>(id) < types_.size() ? &types_[static_cast<size_t>(id)] : nullptr;
  }
  DTypeId idOf(const std::string& name) const;
  slDataTypeAccess* access() { return hasAccess_ ? &access_ : nullptr; }
  // A test setting: the conversion of the named type is refused.
  bool conversionRefused(const std::string& name) const { return refusedConversions_.count(name) != 0; }
  size_t count() const { return types_.size(); }

private:
  DTypeId add(DataTypeInfo info);
  DTypeId scaled(DataTypeInfo info, std::string& error);
  void placeInteger(DataTypeInfo& info) const;

  std::deque<DataTypeInfo> types_; // stable addresses: names and zeros are handed out
  std::unordered_map<std::string, DTypeId> byName_;
  WideStorage storage_;
  std::set<std::string> refusedNames_, refusedSizes_, refusedZeros_, refusedConversions_;
  bool hasAccess_ = true;
  slDataTypeAccess access_;
};

// A valid type name: an identifier of at most 63 characters.
bool isValidTypeName(const std::string& name);

// Stored integers in containers (little-endian, two's complement, the bits
// above the word length holding the sign extension).
i128 readStored(const DataTypeInfo& type, const void* data);
void writeStored(const DataTypeInfo& type, i128 value, void* data);
uint32_t getRegion(const DataTypeInfo& type, const void* data, unsigned region);
void setRegion(const DataTypeInfo& type, void* data, uint32_t value, unsigned region);
// Encodes a real value exactly in the type; false (with the reason) when it
// is not exact or out of range.
bool encodeValue(const DataTypeInfo& type, double value, void* data, std::string& why);
// Encodes a value given as 32-bit regions (least significant first); the bits
// above the word length must be the sign extension.
bool encodeRegions(const DataTypeInfo& type, const std::vector<uint32_t>& regions, void* data, std::string& why);
std::string formatNumber(double value);

// ---------------------------------------------------------------------------
// Blocks

enum class Phase {
  None,
  Sizes,
  CheckParameters,
  Dimensions,
  SampleTimes,
  DataTypes,
  Complexity,
  Start,
  Outputs,
  Update,
  Terminate,
};

struct Port {
  // Dimensions: width -1 and numDims -1 while unknown.
  int width = -1;
  int numDims = -1;
  std::vector<int_T> dims{-1};
  DTypeId dataType = -1;
  int complexity = -1;
  // Inputs.
  bool directFeedthrough = false;
  bool contiguous = false;
  uint_T attributes = 0;
  // Connections: an input's driver; an output's consumers.
  SimStruct* driver = nullptr;
  int driverPort = -1;
  std::vector<std::pair<SimStruct*, int>> consumers;
  // Buffers (from start): an output's storage, an input's view of its driver
  // (or its own zeros when unconnected) and its element pointers.
  std::vector<uint64_t> storage;
  uint8_t* data = nullptr;
  size_t bytes = 0;
  std::vector<const void*> pointers;
};

} // namespace simhost::detail

struct SimStruct_tag {
  simhost::Simulation::Impl* sim = nullptr;
  // The data-type registry the block registers in: the simulation's, or a
  // scratch one for a sizes-only call.
  simhost::detail::Registry* registry = nullptr;
  bool isRoot = false;
  // A block of a sizes-only call: outside the compiled simulation.
  bool scratch = false;
  // mdlInitializeSizes declared the block's sizes in this compile.
  bool sized = false;
  // mdlInitializeSizes was called in this compile (whether or not it failed).
  bool sizesCalled = false;
  std::string path;
  simhost::Block* block = nullptr;      // null for the root
  const SimhostSFunction* fn = nullptr; // null for engine blocks and the root

  // Parameters.
  std::vector<matlab::ArrayPtr> params;
  std::vector<bool> tunable;
  int declaredParams = 0;

  // Sizes.
  int contStates = 0, discStates = 0, numSampleTimes = 1, rwork = 0, iwork = 0, modes = 0, zcs = 0;
  uint_T options = 0;
  uint_T blockFlags = 0;
  int numPWork = 0;
  std::vector<void*> pwork;
  std::vector<simhost::detail::Port> inputs, outputs;
  bool regionCompliant = false;
  bool modelRefInheritance = false;
  int simMode = SS_SIMMODE_NORMAL;
  std::vector<double> periods{-1.0};
  std::vector<double> offsets{0.0};

  // Resolved at compile.
  double period = -1.0;
  int taskId = 0;
  int sortedIndex = -1;

  // Run state.
  simhost::detail::Phase phase = simhost::detail::Phase::None;
  bool started = false;
  bool faulted = false;
  std::string faultMessage;

  // Root only.
  void* userData = nullptr;
  const char* errorStatus = nullptr;
};

namespace simhost::detail {

// A port-access fault of a block's module (or of a test calling the
// interface directly): the module's hook, else the error status.
void fault(SimStruct* S, std::string message);

// ---------------------------------------------------------------------------
// Structure: what the model's virtual blocks make of its connections.

// A block of the compiled model is active (simulated, or routing signals),
// left out (commented out, or inside a commented subsystem) or commented
// through.
enum class Presence { Active, Out, Through };

inline bool simulatedKind(BlockKind k) {
  return k == BlockKind::SFunction || k == BlockKind::Source || k == BlockKind::Recorder;
}

struct SubsystemPorts {
  int inputs = 0, outputs = 0;
  bool enable = false, trigger = false;
};

// Signals as nets: every port that a connection, a subsystem's port block,
// a Goto/From pair or a commented-through block joins to another lies in
// one net with at most one driving output (an active S-function, source or
// inert block).
struct Structure {
  struct Node {
    const Block* block;
    int port;
    bool output;
  };
  std::unordered_map<const Block*, Presence> presence;
  std::unordered_map<const Block*, SubsystemPorts> subsystems;
  std::unordered_map<const Block*, const Block*> gotoOf; // From -> Goto
  std::vector<Node> nodes;
  std::vector<int> up;         // union-find parents (roots once resolved)
  std::vector<int> source;     // by root: the driving output's node, or -1
  std::vector<int> firstInput; // by root: the first simulated input in model order, or -1
  std::unordered_map<uint64_t, int> byKey;

  static uint64_t key(const Block* b, int port, bool output) {
    return (static_cast<uint64_t>(b->index()) << 12) | (static_cast<uint64_t>(port + 2) << 1) | (output ? 1u : 0u);
  }
  // The node of a port, or -1 when no net holds it.
  int node(const Block* b, int port, bool output) const {
    auto it = byKey.find(key(b, port, output));
    return it == byKey.end() ? -1 : it->second;
  }
  Presence presenceOf(const Block* b) const {
    auto it = presence.find(b);
    return it == presence.end() ? Presence::Out : it->second;
  }
  bool contains(const Block* b) const { return presence.count(b) != 0; }
};

// Resolves the model's structure; false with the error's text and block.
bool resolveStructure(const Model& model, Structure& structure, std::string& error, std::string& block);

// The counts of a subsystem's ports as the model now holds them (its port
// blocks, whatever their numbers).
SubsystemPorts livePorts(const Model& model, const Block& subsystem);

} // namespace simhost::detail

// ---------------------------------------------------------------------------
// The simulation

struct simhost::Simulation::Impl {
  explicit Impl(Model& m);
  ~Impl();

  Model& model;
  Simulation* owner = nullptr;
  matlab::Host host;
  std::unique_ptr<detail::Registry> registry;
  detail::Structure structure;
  SimStruct root;
  std::vector<std::unique_ptr<SimStruct>> blocks; // simulated blocks, model order
  std::map<std::string, SimStruct*> byPath;
  std::vector<SimStruct*> sorted;
  std::vector<SimStruct*> recorders;
  std::vector<std::vector<std::vector<uint8_t>>> sourceFrames; // per block index (sources only)

  bool compiled = false;
  bool running = false;
  bool failed = false;
  std::string errorText, errorBlock;

  double base = 1.0;
  std::vector<double> rates;      // distinct rates, fastest first (constants have none)
  std::vector<long long> strides; // base steps per hit of each rate
  std::vector<char> hits;
  long long k = 0;
  double t = 0.0;
  std::vector<long long> sourceHits;
  std::vector<uint64_t> scratchOut;
  std::string registrationError;

  // Dialog-parameter evaluation.
  matlab::ArrayPtr captured;
  bool captureCalled = false;

  // The message the connectivity query fails with (none: it succeeds).
  std::string connectivityError;

  // The time of the latest hit of a rate (the current time for a constant).
  double taskTime(int taskId) const {
    if (taskId < 0 || static_cast<size_t>(taskId) >= strides.size()) return t;
    long long stride = strides[static_cast<size_t>(taskId)];
    return static_cast<double>(k - k % stride) * base;
  }

  // The call frame that the callbacks of one step share (see call()).
  struct SharedFrame {
    explicit SharedFrame(matlab::Host& h) : host(h) { open(); }
    void open();
    void after();
    matlab::Host& host;
    std::optional<matlab::CallFrame> frame;
    size_t arrays = 0, blocks = 0;
  };

  // Callback calls: in a call frame of the host (its own, or the step's
  // shared one); false on an error, whose text (read after the callback
  // returned and its temporaries were freed) is then in callError.
  template <class F>
  bool call(SimStruct* s, detail::Phase phase, F&& callback, SharedFrame* shared = nullptr);
  std::string callError;
  bool fail(SimStruct* s, const std::string& text);
  bool failModel(const std::string& text, const std::string& block = {});

  // Compile steps.
  void collectBlocks();
  bool loadModules(std::vector<const SimhostSFunction*>& tables);
  // The module of an S-function block; null with the reason in error.
  const SimhostSFunction* moduleOf(const SFunctionBlock& b, std::string& error);
  bool evaluateParameters(SimStruct* s, const SFunctionBlock& b, std::string& error);
  bool evaluate(const std::string& text, matlab::ArrayPtr& out, std::string& error);
  bool initializeSizes();
  bool engineSizes();
  bool connect();
  bool propagate(int property);
  bool sampleTimes();
  bool checkTypes();
  bool sortBlocks();
  void allocate();

  // Running.
  void outputsOfEngineBlock(SimStruct* s);
  bool recordSamples(SharedFrame& frame);
  void terminateStarted();
  // After a failed compile: mdlTerminate of every block whose size
  // initialisation ran and that asked for SS_OPTION_CALL_TERMINATE_ON_EXIT.
  void terminateOnExit();

  // Sizes-only calls: mdlInitializeSizes alone on a fresh SimStruct with a
  // scratch registry.
  SizesOnlyResult sizesOnly(SFunctionBlock& b);

  // MATLAB's view of the model (queries.cpp): the functions registered in
  // the host, and what they answer from.
  void registerModelFunctions();
  struct PortData {
    int width = 1;
    std::string type = "double";
    int complexity = 0;
  };
  // Compiled properties of a port of any block of the compiled model.
  PortData compiledPort(const Block& b, int port, bool output);
  // The simulated record of a block of the compiled model, or null.
  SimStruct* simulated(const Block& b) const;
};
