#pragma once
// Signals of the arithmetic generators, the model and connection interfaces
// they are built on, and the keyed options handed to a function-core
// generator.
//
// A generator describes a datapath as signals: each names a value of a
// number format (Type) that a model produces on a connection. Signals made
// with the registering constructors are recorded in
// SignalManager::createdSignals and freed together by
// SignalManager::clearCreatedSignals.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorsk {

class Type;
class FixedPoint;
class FloatingPoint;

// A model that produces signals (the kit's Model, or a generation-library
// model).
class GenericModel {
public:
  GenericModel() = default;
  GenericModel(const GenericModel&) = default;
  GenericModel& operator=(const GenericModel&) = default;
  virtual ~GenericModel() = default;
};

// A connection that carries a signal (the kit's Wire, or a net).
class GenericConnection {
public:
  GenericConnection() = default;
  GenericConnection(const GenericConnection&) = default;
  GenericConnection& operator=(const GenericConnection&) = default;
  virtual ~GenericConnection() = default;
};

// A signal owns its connection jointly with every other signal that carries
// the same connection object: the connection is deleted when the last of
// them goes, so copies and signals made from one another never delete it
// twice. A design-kit wire is the exception: its block owns it, and signals
// on it neither hold nor delete it. Signals, their counts and createdSignals are used on one thread,
// the one that runs the generators.
class Signal {
public:
  // Registers the signal. A format narrower than one bit is reported on
  // standard output; the signal is made all the same.
  Signal(GenericModel* model, GenericConnection* connection, Type* type, std::string name, std::string basename);
  // A registered signal with the other's connection, model, type and names.
  explicit Signal(Signal* other);
  // Copies are not registered.
  Signal(const Signal& other);
  Signal& operator=(const Signal& other);
  // Releases the connection and, for a registered signal, leaves
  // createdSignals.
  ~Signal();

  GenericConnection* getConnection() const { return mConnection; }
  GenericModel* getModel() const { return mModel; }
  Type* getType() const { return mType; }
  std::string name() const { return mName; }
  std::string basename() const { return mBasename; }

  // The format as a fixed-point or floating-point format, null when it is
  // none (an FPLib format is a floating-point format).
  FixedPoint* fxp() const;
  FloatingPoint* fp() const;
  bool isFixedPoint() const { return fxp() != nullptr; }
  bool isFloatingPoint() const { return fp() != nullptr; }
  bool isFPL() const;

private:
  void registerSignal();

  GenericConnection* mConnection;
  GenericModel* mModel;
  Type* mType;
  std::string mName;
  std::string mBasename;
  bool mRegistered = false;
};

// Joint ownership of a connection by a holder that is not a signal (a
// generation-library model holds one share of each of its nets): a share
// counts like a signal carrying the connection, and the connection is deleted
// when the last share or signal goes.
void holdConnectionShare(GenericConnection* connection);
void releaseConnectionShare(GenericConnection* connection);
// Signals and shares holding the connection; 0 for one nobody holds.
std::size_t connectionShareCount(const GenericConnection* connection);

// Keys of the function-generation options. What each asks for, and the type
// of the value it carries if any, belongs to the cores that read it.
enum FunctionGenerationOptionKey : std::int32_t {
  FUNC_GEN_OPT_CORRECT_ROUNDING = 0,
  FUNC_GEN_OPT_SUBNORMALS = 1,
  FUNC_GEN_OPT_CMPTYPE = 3,
  FUNC_GEN_OPT_NO_RANGE_RED = 4,
  FUNC_GEN_OPT_USE_MEMORY_BLOCKS = 5,
  FUNC_GEN_OPT_RANGE_RED_WFOUT = 6,
  FUNC_GEN_OPT_DIV_PANR = 7,
  // Results in the FPLib encoding; the conversion cores call the same key
  // the FPLib port.
  FUNC_GEN_OPT_OUT_FPLIB = 8,
  FUNC_GEN_OPT_FPLIB_PORT = 8,
  // Value: functionGenerationOptionOutFPType.
  FUNC_GEN_OPT_OUT_FP_TYPE = 9,
  // Value: functionGenerationOptionOutFXPType.
  FUNC_GEN_OPT_OUT_FXP_TYPE = 10,
  FUNC_GEN_OPT_MAGNITUDE = 11,
  FUNC_GEN_OPT_GREATER = 12,
  FUNC_GEN_OPT_FPTOFXP_RND_TYPE = 14,
  // Ties of an adder or multiplier break to even.
  FUNC_GEN_OPT_TIE_BREAK_EVEN = 15,
  // An adder may give up accuracy for area.
  FUNC_GEN_OPT_DEGRADE_ACCURACY = 16,
  // Value: FunctionGenerationOptionFPAddTypes.
  FUNC_GEN_OPT_ADD_ARCHITECTURE = 17,
};

// The architecture of an adder, carried as the value of
// FUNC_GEN_OPT_ADD_ARCHITECTURE.
enum FunctionGenerationOptionFPAddTypes : std::int32_t {
  FUNC_GEN_ADD_SINGLE_PATH = 0,
  FUNC_GEN_ADD_DUAL_PATH = 1,
};

// The relation a comparison core builds, carried as the value of
// FUNC_GEN_OPT_CMPTYPE.
enum FunctionGenerationOptionCmpTypes : std::int32_t {
  FUNC_GEN_CMP_LT = 0,
  FUNC_GEN_CMP_LE = 1,
  FUNC_GEN_CMP_EQ = 2,
  FUNC_GEN_CMP_GE = 3,
  FUNC_GEN_CMP_GT = 4,
  FUNC_GEN_CMP_NEQ = 5,
};

// Base of the typed option values; generators cast to the type they expect.
class FunctionGenerationOption {
public:
  explicit FunctionGenerationOption(FunctionGenerationOptionKey key) : mKey(key) {}
  FunctionGenerationOption(const FunctionGenerationOption&) = default;
  FunctionGenerationOption& operator=(const FunctionGenerationOption&) = default;
  virtual ~FunctionGenerationOption() = default;

  FunctionGenerationOptionKey getKey() const { return mKey; }

protected:
  FunctionGenerationOptionKey mKey;
};

// Options of a function-core generator, in insertion order. The options are
// not owned: the caller keeps them alive while the set is used.
class FunctionGenerationOptions {
public:
  FunctionGenerationOptions() = default;
  FunctionGenerationOptions(const FunctionGenerationOptions&) = default;
  FunctionGenerationOptions& operator=(const FunctionGenerationOptions&) = default;

  bool isOptionValid(FunctionGenerationOptionKey key) const;
  // The first option with the key, or null.
  FunctionGenerationOption* getOption(FunctionGenerationOptionKey key) const;
  // Appends the option; the set keeps the pointer and does not own it.
  void push_back(FunctionGenerationOption* option) { mOptions.push_back(option); }

  std::vector<FunctionGenerationOption*> mOptions;
};

// An option with a value after its key; a core finds it with getOption and
// a dynamic cast to the value type it expects.
template <class T> class FunctionGenerationOptionValue : public FunctionGenerationOption {
public:
  FunctionGenerationOptionValue(FunctionGenerationOptionKey key, const T& value)
      : FunctionGenerationOption(key), mValue(value) {}

  const T& getValue() const { return mValue; }

  T mValue;
};

// Output formats carried by the options FUNC_GEN_OPT_OUT_FXP_TYPE and
// FUNC_GEN_OPT_OUT_FP_TYPE.
struct functionGenerationOptionOutFXPType {
  std::int32_t width = 0;
  std::int32_t fraction = 0;
  // Nonzero for a signed format.
  std::int32_t sign = 0;
};

struct functionGenerationOptionOutFPType {
  std::int32_t exponentWidth = 0;
  std::int32_t fractionWidth = 0;
};

} // namespace vorsk

namespace SignalManager {

// Every registered signal, in creation order (a list that is never
// destroyed).
extern std::vector<vorsk::Signal*>& createdSignals;

// Frees every registered signal once and each distinct connection once, then
// empties createdSignals. The formats are not freed.
void clearCreatedSignals();

} // namespace SignalManager
