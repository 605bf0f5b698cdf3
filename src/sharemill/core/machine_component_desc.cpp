/*
 * Describes the functional units, storage elements and ROMs of a machine, and manages their
 * lifetime and selection. The factory creates units and storage, numbers each kind with its own
 * counter and deletes them in its destructor. The database merely registers pointers to chosen
 * descriptions, so the factory has to outlive any use of them through it. Identity rests on the
 * identifier, which makes comparisons meaningful among descriptions from one factory.
 */
#include "sharemill/core/machine_component_desc.h"

#include <boost/format.hpp>

#include "util/zarn_assert.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"

namespace folder {

// ---------------------------------------------------------------- functional units

FuDescription::FuDescription(int identifier, const OperationType& opType)
    : m_opType(opType), m_identifier(identifier) {}

FuDescription::~FuDescription() = default;

// Builds a tuple of "fu" and the type's name. Units of the same type therefore share a name, and
// getDebugName adds the identifier to tell them apart.
vorsk::PureValueRef FuDescription::getName() const {
  vorsk::Context* ctx = vorsk::ContextMgr::get();
  return vorsk::PureTupleValue::get(vorsk::StringValue::get("fu", ctx), m_opType.getName(), ctx);
}

std::string FuDescription::getDebugName() const {
  return (boost::format("%s_%d") % getName()->toString() % m_identifier).str();
}

bool FuDescription::operator==(const FuDescription& other) const {
  if (m_identifier != other.m_identifier) return false;
  // Equal identifiers must mean the same type. A mismatch points to units numbered by different
  // factories, which must not be compared.
  ZARN_ASSERT(m_opType == other.m_opType, nullptr);
  return true;
}

ConstRomFuDescription::ConstRomFuDescription(int identifier, const OperationType& opType, const RomDescription* rom)
    : FuDescription(identifier, opType), m_rom(rom) {}

// ---------------------------------------------------------------- storage

int getSiTypeLatency(const StorageImplementationType& type) {
  // There is no default branch: a new storage type needs its own case here, or it reaches the
  // failure below.
  switch (type) {
  case SI_NONE:
  case SI_FEEDTHROUGH:
  case SI_DELAY_CHAIN:
  case SI_REGISTER:
    return 0;
  // The one storage type here with a latency other than zero.
  case SI_DUAL_MEM:
    return 3;
  }
  ZARN_FAIL("Code should be unreachable");
}

SiDescription::SiDescription(int identifier, StorageImplementationType type)
    : m_storageImplementationType(type), m_identifier(identifier) {}

SiDescription::~SiDescription() = default;

bool SiDescription::operator==(const SiDescription& other) const {
  if (m_identifier != other.m_identifier) return false;
  // As with functional units, one identifier may not stand for two storage types.
  ZARN_ASSERT(m_storageImplementationType == other.m_storageImplementationType, nullptr);
  return true;
}

// Orders by identifier, which for storage from one factory is creation order.
bool SiDescription::operator<(const SiDescription& other) const { return m_identifier < other.m_identifier; }

std::string SiDescription::getDebugName() const {
  const char* word = nullptr;
  switch (m_storageImplementationType) {
  case SI_DUAL_MEM:
    word = "DualMem";
    break;
  case SI_FEEDTHROUGH:
    word = "Feedthrough";
    break;
  case SI_DELAY_CHAIN:
    word = "DelayChain";
    break;
  case SI_REGISTER:
    word = "Register";
    break;
  // SI_NONE also ends here: it has a latency but no printable name.
  default:
    ZARN_FAIL("Code should be unreachable");
  }
  return (boost::format("%s_%d") % word % m_identifier).str();
}

DualMemDescription::DualMemDescription(int identifier, int wordSize, int memorySize)
    : SiDescription(identifier, SI_DUAL_MEM), m_memorySize(memorySize), m_wordSize(wordSize) {}

bool DualMemDescription::isControlPort(int input) const {
  ZARN_ASSERT(input >= 0 && input < NUM_INPUTS, nullptr);
  // Every input apart from the data input steers the memory.
  return input != DATA_INPUT;
}

std::string DualMemDescription::getLogDescription() const {
  return (boost::format("DualMem(WordSize: %d, MemSize: %d)") % m_wordSize % m_memorySize).str();
}

RegisterDescription::RegisterDescription(int identifier, int wordSize, int numDataInputs)
    : SiDescription(identifier, SI_REGISTER), m_wordSize(wordSize), m_numDataInputs(numDataInputs) {}

bool RegisterDescription::isControlPort(int input) const {
  // The number of valid inputs depends on the instance, because a register can have several data
  // inputs; the write select is the one control input.
  ZARN_ASSERT(input >= 0 && input < numInputs(), nullptr);
  return input == WRITE_SELECT_INPUT;
}

SiFeedthroughDescription::SiFeedthroughDescription(int identifier, int wordSize, bool onRegisterFreeDomain)
    : SiDescription(identifier, SI_FEEDTHROUGH), m_wordSize(wordSize), m_onRegisterFreeDomain(onRegisterFreeDomain) {}

bool SiFeedthroughDescription::isControlPort(int input) const {
  // There is a single input, number 0, and it carries data.
  ZARN_ASSERT(input == 0, nullptr);
  return false;
}

DelayChainDescription::DelayChainDescription(int identifier, int wordSize)
    : SiDescription(identifier, SI_DELAY_CHAIN), m_wordSize(wordSize) {}

bool DelayChainDescription::isControlPort(int input) const {
  ZARN_ASSERT(input == 0, nullptr);
  return false;
}

// Ports are numbered in the order in which new offsets arrive, the next number being the map's
// size before the insertion. A repeated offset keeps its first port: adding 5, 2, 5 and 9 gives
// ports 0, 1 and 2 to offsets 5, 2 and 9.
void DelayChainDescription::addTap(int offset) {
  m_tapOffsetToPortNumMap.emplace(offset, static_cast<int>(m_tapOffsetToPortNumMap.size()));
}

int DelayChainDescription::getPortNum(int offset) const {
  auto it = m_tapOffsetToPortNumMap.find(offset);
  // The offset must have been added with addTap before; asking does not create a tap.
  ZARN_ASSERT(it != m_tapOffsetToPortNumMap.end(), nullptr);
  return it->second;
}

// Inverts the map, so the result is indexed by port and not sorted by offset. After adding 5, 2
// and 9 it is {5, 2, 9}. The indexing relies on the port numbers running from 0 without gaps, as
// addTap assigns them.
std::vector<int> DelayChainDescription::getTapOffsets() const {
  std::vector<int> offsets(m_tapOffsetToPortNumMap.size());
  for (const auto& [offset, port] : m_tapOffsetToPortNumMap) offsets[port] = offset;
  return offsets;
}

// ---------------------------------------------------------------- ROMs

std::string RomDescription::getLogDescription() const {
  // The log knows two defaults, so any value other than DEFAULT_DONT_CARE is printed as
  // DEFAULT_ZERO.
  return (boost::format("ROM(Size: %d, OutputBitWidth: %d, %s)") % m_romSize % m_outputBitWidth %
          (m_defaultValue == DEFAULT_DONT_CARE ? "DEFAULT_DONT_CARE" : "DEFAULT_ZERO"))
      .str();
}

// ---------------------------------------------------------------- factory

boost::shared_ptr<MachineComponentFactory> MachineComponentFactory::createFactory() {
  return boost::shared_ptr<MachineComponentFactory>(new MachineComponentFactory());
}

// Pointers handed out by the create methods end their life here, including those still registered
// in a database.
MachineComponentFactory::~MachineComponentFactory() {
  for (FuDescription* fud : m_fuDescriptions) delete fud;
  for (SiDescription* sid : m_siDescriptions) delete sid;
}

// Takes ownership and advances the counter. The argument was constructed with the current counter
// value before this call, so a create method must pass m_nextFuIdentifier to the constructor and
// then hand the unit over exactly once.
template <class T> T* MachineComponentFactory::keepUnit(T* unit) {
  m_fuDescriptions.push_back(unit);
  ++m_nextFuIdentifier;
  return unit;
}

// The counterpart for storage, with a separate counter. A functional unit and a storage element
// may thus carry the same number.
template <class T> T* MachineComponentFactory::keepStorage(T* storage) {
  m_siDescriptions.push_back(storage);
  ++m_nextSiIdentifier;
  return storage;
}

FuDescription* MachineComponentFactory::createFuDescription(const OperationType& opType) {
  return keepUnit(new FuDescription(m_nextFuIdentifier, opType));
}

ConstRomFuDescription* MachineComponentFactory::createConstRomFuDescription(const OperationType& opType,
                                                                            const RomDescription* rom) {
  // The ROM description is not taken over: the factory's destructor deletes units and storage, so
  // the ROM's owner must keep it alive as long as the unit uses it.
  return keepUnit(new ConstRomFuDescription(m_nextFuIdentifier, opType, rom));
}

DualMemDescription* MachineComponentFactory::createDualMemDescription(int wordSize, int memorySize) {
  return keepStorage(new DualMemDescription(m_nextSiIdentifier, wordSize, memorySize));
}

SiFeedthroughDescription* MachineComponentFactory::createFeedthroughDescription(int wordSize,
                                                                               bool onRegisterFreeDomain) {
  return keepStorage(new SiFeedthroughDescription(m_nextSiIdentifier, wordSize, onRegisterFreeDomain));
}

DelayChainDescription* MachineComponentFactory::createDelayChainDescription(int wordSize) {
  return keepStorage(new DelayChainDescription(m_nextSiIdentifier, wordSize));
}

RegisterDescription* MachineComponentFactory::createRegisterDescription(int wordSize, int numDataInputs) {
  return keepStorage(new RegisterDescription(m_nextSiIdentifier, wordSize, numDataInputs));
}

// ---------------------------------------------------------------- database

boost::shared_ptr<MachineComponentDatabase> MachineComponentDatabase::createDatabase() {
  return boost::shared_ptr<MachineComponentDatabase>(new MachineComponentDatabase());
}

void MachineComponentDatabase::addFunctionalUnit(const FuDescription* fud) {
  // Registering a unit twice is an error of the caller, not a silent no-op; functionalUnitExists
  // can be asked first.
  ZARN_ASSERT(m_fuDescriptionSet.find(fud) == m_fuDescriptionSet.end(), nullptr);
  m_fuDescriptionSet.insert(fud);
}

void MachineComponentDatabase::addStorageImplementation(const SiDescription* sid) {
  ZARN_ASSERT(m_siDescriptionSet.find(sid) == m_siDescriptionSet.end(), nullptr);
  m_siDescriptionSet.insert(sid);
}

// The unit must be registered. Removing it drops the entry but does not delete the description,
// which still belongs to its factory.
void MachineComponentDatabase::removeFunctionalUnit(const FuDescription* fud) {
  ZARN_ASSERT(m_fuDescriptionSet.find(fud) != m_fuDescriptionSet.end(), nullptr);
  m_fuDescriptionSet.erase(fud);
}

void MachineComponentDatabase::removeStorageImplementation(const SiDescription* sid) {
  // Removing storage that was not added, or removing it twice, fails here.
  ZARN_ASSERT(m_siDescriptionSet.find(sid) != m_siDescriptionSet.end(), nullptr);
  m_siDescriptionSet.erase(sid);
}

bool MachineComponentDatabase::functionalUnitExists(const FuDescription* fud) const {
  return m_fuDescriptionSet.count(fud) != 0;
}

bool MachineComponentDatabase::storageImplementationExists(const SiDescription* sid) const {
  return m_siDescriptionSet.count(sid) != 0;
}

// Returns a copy, so the database may be changed while the caller walks the result. The order is
// that of the underlying set.
std::vector<const FuDescription*> MachineComponentDatabase::getAllFunctionalUnits() const {
  return std::vector<const FuDescription*>(m_fuDescriptionSet.begin(), m_fuDescriptionSet.end());
}

std::vector<const SiDescription*> MachineComponentDatabase::getAllStorageImplementations() const {
  return std::vector<const SiDescription*>(m_siDescriptionSet.begin(), m_siDescriptionSet.end());
}

} // namespace folder
