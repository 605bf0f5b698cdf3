#pragma once
// Helpers that every advanced S-function compiles in: the data types of
// ports and the float precisions they may carry, the custom host types that
// carry wide fixed-point values and custom floats, the conversion of port
// buffers to and from arrays of simulation::WideTypedFormat, the checks that
// a port's type can be simulated, the process-wide scratch values, and the
// way to the model's control object.
//
// Each module links its own copy (static library, hidden symbols), so the
// process-wide objects below are per module. Everything runs on MATLAB's
// thread inside host callbacks, without locks.
//
// Port values: a fixed-point value's integer is the signed stored integer
// (port type 0, the legacy wide fixed type); a single or double value's
// integer is its IEEE bit pattern (port types 1 and 2); a value of a custom
// float precision carries that precision's type and its packed pattern.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simstruc.h"

#include "simulation/port_values.h"
#include "simulation/value_types.h"

class CControl;
class OSRLAException;

// The data type ids of the host that these helpers name.
inline constexpr DTypeId kDoubleTypeId = 0;  // SS_DOUBLE
inline constexpr DTypeId kSingleTypeId = 1;  // SS_SINGLE
inline constexpr DTypeId kBooleanTypeId = 8; // SS_BOOLEAN

// The widest wide fixed-point type (its zero value is a block of 260 bytes)
// and the widest custom float (128 bytes).
inline constexpr int kMaxWideTypeBits = 2080;
inline constexpr int kMaxFloatTypeBits = 1024;

// ---------------------------------------------------------------------------
// Float precisions

// The process-wide dictionary of float precisions: the built-in IEEE single
// and double, which every name lookup tries first, and an ordered list of
// precisions owned by the dictionary (appended, never removed).
class PFloatPrecisionDict {
public:
  // Creates and registers with the host the eight precisions of the system,
  // in this order (exponent, fraction, synthesizable): "float16_m10" (5, 10),
  // "float26_m17" (8, 17), "float32_m23" (8, 23), "float35_m26" (8, 26),
  // "float46_m35" (10, 35), "float55_m44" (10, 44), "float64_m52" (11, 52),
  // all synthesizable, and "floatSilver" (23, 1000), not synthesizable; then
  // checks that the host's names of data types 1 and 0 are those of the
  // built-in single and double. Repeated runs find the existing entries.
  static void initialize(SimStruct* S);
  // newPrecision then registerFloatType; a result of -10 is an internal
  // restriction.
  static DTypeId createFloatType(SimStruct* S, const char* name, int exponentWidth, int fractionWidth,
                                 bool synthesizable);
  // The entry of that name when its widths match (other widths are an
  // internal restriction), else a new entry appended.
  static const simulation::VarFloatType* newPrecision(const char* name, int exponentWidth, int fractionWidth,
                                                      bool synthesizable);
  // 0 for the built-in double, 1 for the built-in single; otherwise the
  // precision's name registered with the host as a custom type of
  // ceil(width / 32) * 4 bytes with a zero value (the total width must be at
  // most 1024 bits); -10 when the host refuses the name or a setting.
  static DTypeId registerFloatType(SimStruct* S, const simulation::VarFloatType* precision);
  // "d" and "s" give the built-in double and single; any other name goes to
  // find. A null name is an internal restriction.
  static const simulation::VarFloatType* lookupName(const char* name);
  // Exact, case-sensitive: the built-in double's name, the built-in single's
  // name, then the list in order; null when absent.
  static const simulation::VarFloatType* find(const std::string& name);
  // The first list entry of that total width (exponent + fraction + 1) and
  // fraction width, or null; the built-in types are not searched.
  static const simulation::VarFloatType* lookupWidths(int totalWidth, int fractionWidth);
  // The list in order (ours, for inspection).
  static std::vector<const simulation::VarFloatType*> entries();
};

// ---------------------------------------------------------------------------
// Host type registration

// Registers a custom host type for a wide fixed-point value: its size is
// ceil(bitWidth / 32) * 4 bytes and its zero value a zeroed block; -10 when
// the host refuses the name or a setting. A width above 2080 bits is an
// internal restriction.
DTypeId registerWideType(SimStruct* S, const char* typeName, int bitWidth);
// A fixed-point type: up to 128 bits the host's power-of-two scaled type;
// 129 to 2080 bits the wide type named by setWideTypeName; above 2080 bits
// the keyed error OUTPUT_BITWIDTH_EXCEEDED (block, width, limit "2080"),
// which does not return.
DTypeId registerFixedPointType(SimStruct* S, bool isSigned, int width, int fractionBits);
// Boolean gives 8; a float gives 1 for width 32, else 0; a negative fraction
// is the keyed error NEGATIVE_FRACLEN_FIXEDPOINT_TYPE (path, signbit, width,
// fraclen); otherwise registerFixedPointType.
DTypeId getFixedPointDataTypeId(SimStruct* S, bool isBoolean, bool isFloat, bool isSigned, int width, int fractionBits);

// ---------------------------------------------------------------------------
// Port data types

// The data type of one port.
class PDataType {
public:
  // From a host data type id: boolean (id 8); a wide fixed-point name; a
  // float precision name; else the host's fixed-point word length, fraction
  // length and signedness. A host that cannot name the id is an internal
  // restriction.
  PDataType(SimStruct* S, DTypeId id);
  // With isBool the boolean type whatever the other arguments; otherwise the
  // fixed-point type.
  PDataType(int width, int fractionBits, bool isSigned, bool isBool);

  // The float type of a precision (a null precision is an internal
  // restriction): width exponent + fraction + 1, frac 0, both flags false;
  // intBits is left as it was.
  void init(const simulation::VarFloatType* precision);

  const simulation::VarFloatType* getFloatPrecision() const { return floatPrecision; }
  bool isSingle() const { return floatPrecision == &simulation::SysSingleType::builtIn; }
  bool isDouble() const { return floatPrecision == &simulation::SysDoubleType::builtIn; }
  bool isFloat() const { return floatPrecision != nullptr; }
  // The host id of the type: getFixedPointDataTypeId for fixed point and
  // boolean, the host's id of the precision's name for a float (-10 when it
  // has none).
  DTypeId getDataTypeId(SimStruct* S) const;

  int width = 0;
  int frac = 0;
  bool isSigned = false;
  bool isBoolean = false;
  int intBits = 0;
  const simulation::VarFloatType* floatPrecision = nullptr;
};

// A type chosen by a dialog (getDataTypeAndScale) or read from a legacy type
// name (parseLegacyTypeName).
struct dataType_t {
  bool inherited = false;
  bool isBoolean = false;
  bool isSigned = true;
  bool mode6 = false;
  const simulation::VarFloatType* floatPrecision = nullptr;
  int width = 0;
  int frac = 0;
  int mode5 = 0;

  // The float type of a precision (a null precision is an internal
  // restriction): not inherited, width exponent + fraction + 1, frac the
  // fraction width, mode6 cleared; isSigned and the rest are kept.
  void SetFloat(const simulation::VarFloatType* precision);
  // SetFloat with the dictionary's "s" and "d".
  void SetSingle();
  void SetDouble();
};

// One port of a block.
class PPortInfo {
public:
  // Reads the port's width, complexity and data type from the host.
  PPortInfo(SimStruct* S, int port, bool isInput);
  virtual ~PPortInfo();
  PPortInfo(const PPortInfo&) = delete;
  PPortInfo& operator=(const PPortInfo&) = delete;

  // For an input: bits by which each value is shifted left before a step.
  int alignShift = 0;
  std::unique_ptr<PDataType> dataType;
  int vecWidth = 0;
  // 2 for a complex port, else 1.
  int complexity = 1;
};

// The type a dialog chooses: the type mode from S-function parameter
// modeParam (a negative number: mode 0 without asking) and, for mode 0, the
// type specification of parameters widthParam and fractionParam. Always
// answers true.
bool getDataTypeAndScale(SimStruct* S, int modeParam, int widthParam, int fractionParam, dataType_t& type);

// ---------------------------------------------------------------------------
// Port values

// Reads input port `port` into consecutive values (real then imaginary part
// of each element for a complex port); answers the number of values written.
int readInputPortValues(SimStruct* S, int port, int width, bool isSigned, simulation::WideTypedFormat* values);
// Writes output port `port` from consecutive values; answers the number of
// values read, 0 without touching the port when the error status is set.
int writeOutputPortValues(SimStruct* S, int port, int width, bool isSigned, const simulation::WideTypedFormat* values);
// False, with the error status set, for a type the S-functions cannot
// simulate.
bool checkDataTypeSupported(SimStruct* S, DTypeId id);
// False, with the error status set, when a port's data type is unknown.
bool checkPortDataTypesKnown(SimStruct* S);

// The storage cache: the host's storage category and container size of each
// data type id below 1000, asked once between two resets. Ids of 1000 and
// more are asked from the host each time.
void initDataTypeStorageCache();
void resetDataTypeStorageCache();
namespace sim_util {
inline constexpr int kStorageCacheEntries = 1000;
struct Storage {
  int category = -1;
  int size = -1;
};
// The storage of an id, from the cache (filled on first use).
Storage dataTypeStorage(SimStruct* S, DTypeId id);
// How many times the host has been asked for a storage category (ours, so
// that the cache can be checked).
long storageQueryCount();
} // namespace sim_util

// Copies at most 1999 characters of the exception's message into a
// process-wide buffer and makes it the block's error status.
void reportExceptionToSimulink(SimStruct* S, const OSRLAException& exception);

// ---------------------------------------------------------------------------
// Process-wide scratch values

class GlobalTempVars {
public:
  // Raises the capacities to at least the counts.
  static void Reserve(int inputs, int outputs);
  // Takes one use; the first allocates both value arrays (with the C
  // allocator) and the ten scratch values.
  static void Alloc();
  // Releases one use; the last clears every value and frees both arrays,
  // clears the allocated flag and both capacities. A release without a use
  // does nothing.
  static void Free();

  static int refCount();
  static bool allocated();
  static int maxInputs();
  static int maxOutputs();
  // Null while not allocated.
  static simulation::WideTypedFormat* inputs();
  static simulation::WideTypedFormat* outputs();
  // Scratch value i (0 to 9) while allocated.
  static simulation::WideTypedFormat& scratch(int i);
  static constexpr int kScratchValues = 10;
};

// ---------------------------------------------------------------------------
// The control object

// The control object of the block's model: null when the root model carries
// no model cache or the cache holds no control object under its control
// path.
CControl* getControl(SimStruct* S);
