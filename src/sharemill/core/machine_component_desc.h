#pragma once
// The components of a folded machine: functional units that execute the
// operations one after another, storage implementations that keep each
// variable from its write to its reads, and ROMs that give the select,
// control and constant values timestep by timestep. Components are numbered
// by the factory that makes and owns them, and identified and ordered by
// that number, never by address. The database is the set of components a
// machine currently uses; it owns nothing.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "sharemill/core/operation_type.h"

namespace folder {

class MachineComponentFactory;

// ---------------------------------------------------------------- functional units

class FuDescription {
public:
  FuDescription(const FuDescription&) = delete;
  FuDescription& operator=(const FuDescription&) = delete;
  virtual ~FuDescription();

  int numInputs() const { return m_opType.getNumInputs(); }
  int numOutputs() const { return m_opType.getNumOutputs(); }
  OperationType getOpType() const { return m_opType; }
  int getIdentifier() const { return m_identifier; }
  // The pure tuple ("fu" <operation type name>).
  vorsk::PureValueRef getName() const;
  // "<name text>_<identifier>".
  std::string getDebugName() const;

  // Equal identifiers; two units with one identifier must have equal
  // operation types.
  bool operator==(const FuDescription& other) const;
  bool operator<(const FuDescription& other) const { return m_identifier < other.m_identifier; }

protected:
  friend class MachineComponentFactory;
  FuDescription(int identifier, const OperationType& opType);

private:
  OperationType m_opType;
  int m_identifier;
};

class RomDescription;

// A unit whose output at each timestep is read from a ROM of constants.
class ConstRomFuDescription : public FuDescription {
public:
  const RomDescription* getRomDescription() const { return m_rom; }

private:
  friend class MachineComponentFactory;
  ConstRomFuDescription(int identifier, const OperationType& opType, const RomDescription* rom);

  const RomDescription* m_rom;
};

// Orders unit pointers by identifier.
struct FuDescriptionPtrCompare {
  bool operator()(const FuDescription* a, const FuDescription* b) const {
    return a->getIdentifier() < b->getIdentifier();
  }
};

// ---------------------------------------------------------------- storage

enum StorageImplementationType : int {
  SI_NONE = 0,
  SI_DUAL_MEM = 1,
  SI_FEEDTHROUGH = 2,
  SI_DELAY_CHAIN = 3,
  SI_REGISTER = 4
};

// The latency a storage kind adds to every stored variable: 3 for a dual
// memory, 0 for the other kinds.
int getSiTypeLatency(const StorageImplementationType& type);

class SiDescription {
public:
  SiDescription(const SiDescription&) = delete;
  SiDescription& operator=(const SiDescription&) = delete;

  virtual StorageImplementationType getStorageImplementationType() const { return m_storageImplementationType; }
  virtual int numInputs() const = 0;
  virtual int numOutputs() const = 0;
  // Whether the input carries a control value (address, select) rather
  // than data.
  virtual bool isControlPort(int input) const = 0;
  virtual ~SiDescription();
  // Equal identifiers; two with one identifier must be of one kind.
  virtual bool operator==(const SiDescription& other) const;
  virtual bool operator<(const SiDescription& other) const;

  int getIdentifier() const { return m_identifier; }
  // "<kind word>_<identifier>", e.g. "Register_7".
  std::string getDebugName() const;

protected:
  SiDescription(int identifier, StorageImplementationType type);

private:
  StorageImplementationType m_storageImplementationType;
  int m_identifier;
};

// Orders storage pointers through the descriptions' order (by identifier).
struct SiDescriptionPtrCompare {
  bool operator()(const SiDescription* a, const SiDescription* b) const { return *a < *b; }
};

class DualMemDescription : public SiDescription {
public:
  static constexpr int NUM_INPUTS = 4;
  static constexpr int NUM_OUTPUTS = 2;
  // Input 0 is the data; 1 the write enable, 2 the read/write address, 3 the
  // read address (control ports). Output 0 reads the read/write port,
  // output 1 the read-only port.
  static constexpr int DATA_INPUT = 0;

  int numInputs() const override { return NUM_INPUTS; }
  int numOutputs() const override { return NUM_OUTPUTS; }
  bool isControlPort(int input) const override;
  int getWordSize() const { return m_wordSize; }
  int getMemorySize() const { return m_memorySize; }
  // "DualMem(WordSize: <w>, MemSize: <n>)".
  std::string getLogDescription() const;

private:
  friend class MachineComponentFactory;
  DualMemDescription(int identifier, int wordSize, int memorySize);

  int m_memorySize;
  int m_wordSize;
};

class RegisterDescription : public SiDescription {
public:
  static constexpr int WRITE_SELECT_INPUT = 0;
  static constexpr int DATA0_INPUT = 1;

  RegisterDescription(int identifier, int wordSize, int numDataInputs);
  int numInputs() const override { return m_numDataInputs + 1; }
  int numOutputs() const override { return 1; }
  bool isControlPort(int input) const override;
  int getWordSize() const { return m_wordSize; }
  int numDataInputs() const { return m_numDataInputs; }

private:
  int m_wordSize;
  int m_numDataInputs;
};

class SiFeedthroughDescription : public SiDescription {
public:
  SiFeedthroughDescription(int identifier, int wordSize, bool onRegisterFreeDomain);
  int numInputs() const override { return 1; }
  int numOutputs() const override { return 1; }
  bool isControlPort(int input) const override;
  int getWordSize() const { return m_wordSize; }
  // It carries the output of an operation whose output is register free.
  bool getOnRegisterFreeDomain() const { return m_onRegisterFreeDomain; }

private:
  int m_wordSize;
  bool m_onRegisterFreeDomain;
};

// Delays its input; each tap is an output port offering the input delayed
// by the tap's offset in timesteps.
class DelayChainDescription : public SiDescription {
public:
  DelayChainDescription(int identifier, int wordSize);
  int numInputs() const override { return 1; }
  int numOutputs() const override { return static_cast<int>(m_tapOffsetToPortNumMap.size()); }
  bool isControlPort(int input) const override;
  int getWordSize() const { return m_wordSize; }
  // A new offset gets the next output port; a known one changes nothing.
  void addTap(int offset);
  int getPortNum(int offset) const;
  // Element p is the offset of the tap on output port p.
  std::vector<int> getTapOffsets() const;

private:
  std::map<int, int> m_tapOffsetToPortNumMap;
  int m_wordSize;
};

// ---------------------------------------------------------------- ROMs, ports, signposts

class RomDescription {
public:
  enum DefaultValue : int { DEFAULT_DONT_CARE = 0, DEFAULT_ZERO = 1 };

  RomDescription(int romSize, int outputBitWidth, DefaultValue defaultValue)
      : m_romSize(romSize), m_outputBitWidth(outputBitWidth), m_defaultValue(defaultValue) {}

  int getRomSize() const { return m_romSize; }
  int getOutputBitWidth() const { return m_outputBitWidth; }
  DefaultValue getDefaultValue() const { return m_defaultValue; }
  // "ROM(Size: <n>, OutputBitWidth: <w>, DEFAULT_DONT_CARE|DEFAULT_ZERO)".
  std::string getLogDescription() const;

private:
  int m_romSize;
  int m_outputBitWidth;
  DefaultValue m_defaultValue;
};

// One port of one component (an input or an output, as the use says).
template <class T> class MachineComponentPort {
public:
  MachineComponentPort(const T* description, int portNum) : m_description(description), m_portNum(portNum) {}
  MachineComponentPort(const MachineComponentPort&) = default;
  MachineComponentPort& operator=(const MachineComponentPort&) = default;

  const T* getDescription() const { return m_description; }
  int getPortNum() const { return m_portNum; }

  bool operator==(const MachineComponentPort& other) const {
    return *m_description == *other.m_description && m_portNum == other.m_portNum;
  }
  // Component identifier, then port number.
  bool operator<(const MachineComponentPort& other) const {
    if (*m_description == *other.m_description) return m_portNum < other.m_portNum;
    return *m_description < *other.m_description;
  }

private:
  const T* m_description;
  int m_portNum;
};

// A unit port at which a scheduled domain begins or ends.
class SignpostDescription {
public:
  enum InputOrOutput : int { Input = 0, Output = 1 };
  enum StartOrEndPost : int { StartPost = 0, EndPost = 1 };

  SignpostDescription(InputOrOutput ioType, const MachineComponentPort<FuDescription>& port, StartOrEndPost postType)
      : m_ioType(ioType), m_port(port), m_postType(postType) {}
  SignpostDescription(const SignpostDescription&) = default;
  SignpostDescription& operator=(const SignpostDescription&) = default;

  InputOrOutput getIOType() const { return m_ioType; }
  MachineComponentPort<FuDescription> getFudPort() const { return m_port; }
  StartOrEndPost getPostType() const { return m_postType; }

private:
  InputOrOutput m_ioType;
  MachineComponentPort<FuDescription> m_port;
  StartOrEndPost m_postType;
};

// ---------------------------------------------------------------- factory and database

// Creates, numbers and owns every unit and storage description of one
// folding attempt. Units (plain and constant-ROM) and storage have separate
// counters, both from 0; a number is never reused.
class MachineComponentFactory {
public:
  static boost::shared_ptr<MachineComponentFactory> createFactory();
  MachineComponentFactory(const MachineComponentFactory&) = delete;
  MachineComponentFactory& operator=(const MachineComponentFactory&) = delete;
  // Deletes every unit, then every storage description it made.
  ~MachineComponentFactory();

  FuDescription* createFuDescription(const OperationType& opType);
  ConstRomFuDescription* createConstRomFuDescription(const OperationType& opType, const RomDescription* rom);
  DualMemDescription* createDualMemDescription(int wordSize, int memorySize);
  SiFeedthroughDescription* createFeedthroughDescription(int wordSize, bool onRegisterFreeDomain);
  DelayChainDescription* createDelayChainDescription(int wordSize);
  RegisterDescription* createRegisterDescription(int wordSize, int numDataInputs);

private:
  MachineComponentFactory() = default;
  template <class T> T* keepUnit(T* unit);
  template <class T> T* keepStorage(T* storage);

  int m_nextFuIdentifier = 0;
  int m_nextSiIdentifier = 0;
  std::vector<FuDescription*> m_fuDescriptions;
  std::vector<SiDescription*> m_siDescriptions;
};

// The units and storage a machine uses, by number; a database must hold
// components of one factory only. It never deletes a description.
class MachineComponentDatabase {
public:
  static boost::shared_ptr<MachineComponentDatabase> createDatabase();

  void addFunctionalUnit(const FuDescription* fud);
  void addStorageImplementation(const SiDescription* sid);
  void removeFunctionalUnit(const FuDescription* fud);
  void removeStorageImplementation(const SiDescription* sid);
  bool functionalUnitExists(const FuDescription* fud) const;
  bool storageImplementationExists(const SiDescription* sid) const;
  // In ascending number.
  std::vector<const FuDescription*> getAllFunctionalUnits() const;
  std::vector<const SiDescription*> getAllStorageImplementations() const;

private:
  MachineComponentDatabase() = default;

  std::set<const FuDescription*, FuDescriptionPtrCompare> m_fuDescriptionSet;
  std::set<const SiDescription*, SiDescriptionPtrCompare> m_siDescriptionSet;
};

} // namespace folder
