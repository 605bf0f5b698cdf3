/*
 * Builds a folded machine from a schedule and its allocations, keeps its wiring and writes it to
 * the log. Inference first gives the stored variables and their reads storage ports, then wires
 * units to storage from those ports, then sizes the select and control ROMs, and last marks the
 * signposts; the ROM steps count drivers, so the wiring must come before them. The wiring is held
 * twice, as sets of wires and as driver and load lists that mirror each other, and edits keep both
 * in step. A port's position in a driver list is its mux port number, so list order carries
 * meaning. The machine owns its ROMs, while units and storage belong to their factory.
 */
#include "sharemill/core/machine_description.h"

#include <algorithm>
#include <memory>

#include <boost/format.hpp>

#include "sharemill/core/folder_log.h"
#include "sharemill/core/input_description.h"
#include "sharemill/core/schedule.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"

namespace folder {

namespace {

// Looks up without inserting, so asking about an unwired port leaves the map as it was. The result
// is a reference, so the empty list passed in must outlive its use; the callers pass a member.
template <class K, class L> const L& listOf(const std::map<K, L>& map, const K& key, const L& empty) {
  auto it = map.find(key);
  return it == map.end() ? empty : it->second;
}

// Compares with ==, which for ports means the component's identifier and the port number, not the
// address of the port object.
template <class T> bool contains(const std::vector<T>& list, const T& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Closes the gap but keeps the order of what remains, which matters because the position in a
// driver list is a mux port number.
template <class T> void eraseEvery(std::vector<T>& list, const T& item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Compares each pair once using nothing but ==. An empty list or a single entry counts as
// distinct.
template <class T> bool driversAreDistinct(const std::vector<T>& list) {
  for (std::size_t i = 0; i < list.size(); ++i)
    for (std::size_t j = i + 1; j < list.size(); ++j)
      if (list[i] == list[j]) return false;
  return true;
}

// Sizes a mux select by its highest value, not by the driver count: 4 drivers are selected by 0 to
// 3, so the width is the one needed for 3. At least two drivers are required; the callers skip
// inputs with fewer, since those have no mux.
int selectBits(std::size_t numDrivers) {
  const long long maxMuxSelectVal = static_cast<long long>(numDrivers) - 1;
  ZARN_ASSERT(maxMuxSelectVal > 0, nullptr);
  return static_cast<int>(simulation::bitsForValue(maxMuxSelectVal));
}

} // namespace

// ---------------------------------------------------------------- interconnect implementation

void FuStorageInterconnectImpl::addInterconnectConnection(const FuPort& fuOutput, const SiPort& siInput) {
  // The set decides whether the wire is new. Stopping here on a repeat keeps a port from being
  // listed twice, which would give one driver two mux positions.
  if (!m_fuToSiConnections.insert(FuToSiWire(fuOutput, siInput)).second) return;
  // Appending makes the order of the calls the mux order: the first output wired to this input is
  // mux port 0, the second is port 1.
  m_siInputDrivers[siInput].push_back(fuOutput);
  m_fuOutputLoads[fuOutput].push_back(siInput);
}

// The same bookkeeping for the other direction, with its own set and its own pair of lists, so
// wires into storage and wires out of it do not mix.
void FuStorageInterconnectImpl::addInterconnectConnection(const SiPort& siOutput, const FuPort& fuInput) {
  if (!m_siToFuConnections.insert(SiToFuWire(siOutput, fuInput)).second) return;
  m_fuInputDrivers[fuInput].push_back(siOutput);
  m_siOutputLoads[siOutput].push_back(fuInput);
}

// The result refers to the stored list, or to a shared empty one if the input has no entry. A
// caller that rewires or removes components while walking it must copy it first.
const FuStorageInterconnectImpl::SiPortList& FuStorageInterconnectImpl::getDrivingPorts(const FuPort& fuInput) const {
  return listOf(m_fuInputDrivers, fuInput, m_emptySiPortList);
}

const FuStorageInterconnectImpl::FuPortList& FuStorageInterconnectImpl::getDrivingPorts(const SiPort& siInput) const {
  return listOf(m_siInputDrivers, siInput, m_emptyFuPortList);
}

const FuStorageInterconnectImpl::SiPortList& FuStorageInterconnectImpl::getDrivenPorts(const FuPort& fuOutput) const {
  return listOf(m_fuOutputLoads, fuOutput, m_emptySiPortList);
}

const FuStorageInterconnectImpl::FuPortList& FuStorageInterconnectImpl::getDrivenPorts(const SiPort& siOutput) const {
  return listOf(m_siOutputLoads, siOutput, m_emptyFuPortList);
}

// Replaces the whole driver list of one unit input, including its order, and repairs the storage
// side to match. A select ROM attached to the input is left as it is, so a caller that changes the
// number or order of drivers has to deal with the ROM itself.
void FuStorageInterconnectImpl::setDrivingPorts(const FuDescription* fud, int input, const SiPortList& drivers) {
  // A driver listed twice would be wired once but selected at two
  // positions; the lists would no longer mirror each other.
  ZARN_ASSERT(driversAreDistinct(drivers), nullptr);
  const FuPort fuInput(fud, input);
  // Creates the entry if the input had none. An empty new list leaves an empty entry behind, which
  // getDrivingPorts reports just as it does a missing one.
  SiPortList& current = m_fuInputDrivers[fuInput];
  // A copy is needed because the next statement overwrites the list, and both loops below compare
  // against the former drivers.
  const SiPortList old = current;
  current = drivers;
  // Only the differences touch the storage side. Going from [A, B] to [B, C] takes this input from
  // A's loads and adds it to C's, while B's load list, and the input's place in it, stay
  // unchanged.
  for (const SiPort& dropped : old) {
    if (contains(drivers, dropped)) continue;
    auto loads = m_siOutputLoads.find(dropped);
    if (loads != m_siOutputLoads.end()) eraseEvery(loads->second, fuInput);
    m_siToFuConnections.erase(SiToFuWire(dropped, fuInput));
  }
  // Runs over the new list for drivers that were not there before. A pure reordering finds none
  // here and none above, so it changes the mux positions and nothing else.
  for (const SiPort& added : drivers) {
    if (contains(old, added)) continue;
    m_siOutputLoads[added].push_back(fuInput);
    m_siToFuConnections.insert(SiToFuWire(added, fuInput));
  }
}

// Cuts each wire at both ends, first those into the unit and then those out of it. The unit stays
// in the database and its select ROMs stay attached; removeFuDescription and clearRomDescription
// handle those.
void FuStorageInterconnectImpl::removeFromInterconnect(const FuDescription* fud) {
  for (int i = 0; i < fud->getOpType().getNumInputs(); ++i) {
    const FuPort fuInput(fud, i);
    auto drivers = m_fuInputDrivers.find(fuInput);
    if (drivers == m_fuInputDrivers.end()) continue;
    for (const SiPort& siOutput : drivers->second) {
      auto loads = m_siOutputLoads.find(siOutput);
      // This edits the load list of the storage output, a different list from the one being
      // walked, so the loop's iterators stay valid.
      if (loads != m_siOutputLoads.end()) eraseEvery(loads->second, fuInput);
      m_siToFuConnections.erase(SiToFuWire(siOutput, fuInput));
    }
    // The entry may go only after the loop, because the loop reads the list stored inside it.
    m_fuInputDrivers.erase(drivers);
  }
  for (int i = 0; i < fud->getOpType().getNumOutputs(); ++i) {
    const FuPort fuOutput(fud, i);
    auto loads = m_fuOutputLoads.find(fuOutput);
    if (loads == m_fuOutputLoads.end()) continue;
    for (const SiPort& siInput : loads->second) {
      auto drivers = m_siInputDrivers.find(siInput);
      // Removing this output from a storage input's drivers moves the later drivers down by one
      // mux position: [A, B, C] without B leaves C at 1 instead of 2. An existing select ROM is
      // not adjusted.
      if (drivers != m_siInputDrivers.end()) eraseEvery(drivers->second, fuOutput);
      m_fuToSiConnections.erase(FuToSiWire(fuOutput, siInput));
    }
    m_fuOutputLoads.erase(loads);
  }
}

// The counterpart for storage. The port counts are asked for at the time of the call, so for a
// delay chain the outputs covered are the taps it has by then.
void FuStorageInterconnectImpl::removeFromInterconnect(const SiDescription* sid) {
  for (int i = 0; i < sid->numInputs(); ++i) {
    const SiPort siInput(sid, i);
    auto drivers = m_siInputDrivers.find(siInput);
    if (drivers == m_siInputDrivers.end()) continue;
    for (const FuPort& fuOutput : drivers->second) {
      auto loads = m_fuOutputLoads.find(fuOutput);
      if (loads != m_fuOutputLoads.end()) eraseEvery(loads->second, siInput);
      m_fuToSiConnections.erase(FuToSiWire(fuOutput, siInput));
    }
    m_siInputDrivers.erase(drivers);
  }
  for (int i = 0; i < sid->numOutputs(); ++i) {
    const SiPort siOutput(sid, i);
    auto loads = m_siOutputLoads.find(siOutput);
    if (loads == m_siOutputLoads.end()) continue;
    for (const FuPort& fuInput : loads->second) {
      auto drivers = m_fuInputDrivers.find(fuInput);
      // Shortens the driver lists of the units that read this storage, so their mux positions can
      // shift as well. An input that loses its last driver keeps an empty entry, which checkValid
      // treats as undriven.
      if (drivers != m_fuInputDrivers.end()) eraseEvery(drivers->second, siOutput);
      m_siToFuConnections.erase(SiToFuWire(siOutput, fuInput));
    }
    m_siOutputLoads.erase(loads);
  }
}

// Attaching a second ROM to a port replaces the first without deleting it. The map holds bare
// pointers; a ROM is freed by the machine whose romDescriptions lists it.
void FuStorageInterconnectImpl::setRomDescription(const FuPort& port, const RomDescription* rom) {
  m_fuInputSelectRomMap.insert_or_assign(port, rom);
}

void FuStorageInterconnectImpl::setRomDescription(const SiPort& port, const RomDescription* rom) {
  m_siInputSelectRomMap.insert_or_assign(port, rom);
}

// The port must have a ROM, or the assertion fails. After inference that holds for inputs with two
// or more drivers and for storage control inputs, so callers test for one of these first.
const RomDescription* FuStorageInterconnectImpl::getDrivingRom(const FuPort& port) const {
  auto it = m_fuInputSelectRomMap.find(port);
  ZARN_ASSERT(it != m_fuInputSelectRomMap.end(), nullptr);
  return it->second;
}

const RomDescription* FuStorageInterconnectImpl::getDrivingRom(const SiPort& port) const {
  auto it = m_siInputSelectRomMap.find(port);
  ZARN_ASSERT(it != m_siInputSelectRomMap.end(), nullptr);
  return it->second;
}

// Detaches without deleting, and does nothing if the port has no ROM. Use isRomAttached afterwards
// to learn whether another port still refers to the same ROM.
void FuStorageInterconnectImpl::clearRomDescription(const FuPort& port) { m_fuInputSelectRomMap.erase(port); }

void FuStorageInterconnectImpl::clearRomDescription(const SiPort& port) { m_siInputSelectRomMap.erase(port); }

// Compares addresses over both maps, since one ROM may be attached to several ports, on units as
// well as on storage. The cost grows with the number of attached ports.
bool FuStorageInterconnectImpl::isRomAttached(const RomDescription* rom) const {
  for (const auto& entry : m_fuInputSelectRomMap)
    if (entry.second == rom) return true;
  for (const auto& entry : m_siInputSelectRomMap)
    if (entry.second == rom) return true;
  return false;
}

// Collects through a set ordered by identifier, so a unit that reads several outputs of the
// storage appears once, and the result is in ascending number whatever order the wires were made
// in.
std::vector<const FuDescription*> FuStorageInterconnectImpl::getDrivenFunctionalUnits(const SiDescription* sid) const {
  std::set<const FuDescription*, FuDescriptionPtrCompare> units;
  for (int o = 0; o < sid->numOutputs(); ++o)
    for (const FuPort& port : getDrivenPorts(SiPort(sid, o))) units.insert(port.getDescription());
  return std::vector<const FuDescription*>(units.begin(), units.end());
}

std::vector<const FuDescription*> FuStorageInterconnectImpl::getDrivingFunctionalUnits(const SiDescription* sid) const {
  std::set<const FuDescription*, FuDescriptionPtrCompare> units;
  // Control inputs are walked too, but add no units after inference: they are fed by ROMs and have
  // no driver list.
  for (int i = 0; i < sid->numInputs(); ++i)
    for (const FuPort& port : getDrivingPorts(SiPort(sid, i))) units.insert(port.getDescription());
  return std::vector<const FuDescription*>(units.begin(), units.end());
}

// Follows the output ports of the unit to the storage they write, again without repeats and in
// ascending number.
std::vector<const SiDescription*> FuStorageInterconnectImpl::getDrivenStorageImplementations(
    const FuDescription* fud) const {
  std::set<const SiDescription*, SiDescriptionPtrCompare> storage;
  for (int o = 0; o < fud->getOpType().getNumOutputs(); ++o)
    for (const SiPort& port : getDrivenPorts(FuPort(fud, o))) storage.insert(port.getDescription());
  return std::vector<const SiDescription*>(storage.begin(), storage.end());
}

// Follows the input ports back to the storage they read. A storage that feeds two inputs of the
// unit is reported once.
std::vector<const SiDescription*> FuStorageInterconnectImpl::getDrivingStorageImplementations(
    const FuDescription* fud) const {
  std::set<const SiDescription*, SiDescriptionPtrCompare> storage;
  for (int i = 0; i < fud->getOpType().getNumInputs(); ++i)
    for (const SiPort& port : getDrivingPorts(FuPort(fud, i))) storage.insert(port.getDescription());
  return std::vector<const SiDescription*>(storage.begin(), storage.end());
}

// ---------------------------------------------------------------- interconnect

FuStorageInterconnect::FuStorageInterconnect() : m_impl(new FuStorageInterconnectImpl()) {}

// The implementation object made by the constructor is owned here. It holds bare pointers to
// components and ROMs, and deleting it frees none of them.
FuStorageInterconnect::~FuStorageInterconnect() { delete m_impl; }

void FuStorageInterconnect::addInterconnectConnection(const FuPort& fuOutput, const SiPort& siInput) {
  m_impl->addInterconnectConnection(fuOutput, siInput);
}
// The overloads that take a component and a number build the port and go on as the port versions
// do, so both forms reach the same entry.
void FuStorageInterconnect::addInterconnectConnection(const FuDescription* fud, int output, const SiDescription* sid,
                                                      int input) {
  m_impl->addInterconnectConnection(FuPort(fud, output), SiPort(sid, input));
}
void FuStorageInterconnect::addInterconnectConnection(const SiPort& siOutput, const FuPort& fuInput) {
  m_impl->addInterconnectConnection(siOutput, fuInput);
}
void FuStorageInterconnect::addInterconnectConnection(const SiDescription* sid, int output, const FuDescription* fud,
                                                      int input) {
  m_impl->addInterconnectConnection(SiPort(sid, output), FuPort(fud, input));
}

// The reference points into the implementation, under the same limits as there: it must not be
// used after the entry is removed or the interconnect is destroyed.
const FuStorageInterconnect::SiPortList& FuStorageInterconnect::getDrivingPorts(const FuPort& fuInput) const {
  return m_impl->getDrivingPorts(fuInput);
}
const FuStorageInterconnect::SiPortList& FuStorageInterconnect::getDrivingPorts(const FuDescription* fud,
                                                                                int input) const {
  return m_impl->getDrivingPorts(FuPort(fud, input));
}
const FuStorageInterconnect::FuPortList& FuStorageInterconnect::getDrivingPorts(const SiPort& siInput) const {
  return m_impl->getDrivingPorts(siInput);
}
const FuStorageInterconnect::FuPortList& FuStorageInterconnect::getDrivingPorts(const SiDescription* sid,
                                                                                int input) const {
  return m_impl->getDrivingPorts(SiPort(sid, input));
}
const FuStorageInterconnect::SiPortList& FuStorageInterconnect::getDrivenPorts(const FuPort& fuOutput) const {
  return m_impl->getDrivenPorts(fuOutput);
}
const FuStorageInterconnect::SiPortList& FuStorageInterconnect::getDrivenPorts(const FuDescription* fud,
                                                                               int output) const {
  return m_impl->getDrivenPorts(FuPort(fud, output));
}
const FuStorageInterconnect::FuPortList& FuStorageInterconnect::getDrivenPorts(const SiPort& siOutput) const {
  return m_impl->getDrivenPorts(siOutput);
}
const FuStorageInterconnect::FuPortList& FuStorageInterconnect::getDrivenPorts(const SiDescription* sid,
                                                                               int output) const {
  return m_impl->getDrivenPorts(SiPort(sid, output));
}

// Position i in the list given becomes mux port i, so the caller chooses the select values by the
// order it passes.
void FuStorageInterconnect::setDrivingPorts(const FuDescription* fud, int input, const SiPortList& drivers) {
  m_impl->setDrivingPorts(fud, input, drivers);
}

void FuStorageInterconnect::removeFromInterconnect(const FuDescription* fud) { m_impl->removeFromInterconnect(fud); }
void FuStorageInterconnect::removeFromInterconnect(const SiDescription* sid) { m_impl->removeFromInterconnect(sid); }

void FuStorageInterconnect::setRomDescription(const FuPort& port, const RomDescription* rom) {
  m_impl->setRomDescription(port, rom);
}
void FuStorageInterconnect::setRomDescription(const FuDescription* fud, int input, const RomDescription* rom) {
  m_impl->setRomDescription(FuPort(fud, input), rom);
}
void FuStorageInterconnect::setRomDescription(const SiPort& port, const RomDescription* rom) {
  m_impl->setRomDescription(port, rom);
}
void FuStorageInterconnect::setRomDescription(const SiDescription* sid, int input, const RomDescription* rom) {
  m_impl->setRomDescription(SiPort(sid, input), rom);
}

const RomDescription* FuStorageInterconnect::getDrivingRom(const FuPort& port) const {
  return m_impl->getDrivingRom(port);
}
const RomDescription* FuStorageInterconnect::getDrivingRom(const FuDescription* fud, int input) const {
  return m_impl->getDrivingRom(FuPort(fud, input));
}
const RomDescription* FuStorageInterconnect::getDrivingRom(const SiPort& port) const {
  return m_impl->getDrivingRom(port);
}
const RomDescription* FuStorageInterconnect::getDrivingRom(const SiDescription* sid, int input) const {
  return m_impl->getDrivingRom(SiPort(sid, input));
}

void FuStorageInterconnect::clearRomDescription(const FuPort& port) { m_impl->clearRomDescription(port); }
void FuStorageInterconnect::clearRomDescription(const FuDescription* fud, int input) {
  m_impl->clearRomDescription(FuPort(fud, input));
}
void FuStorageInterconnect::clearRomDescription(const SiPort& port) { m_impl->clearRomDescription(port); }
void FuStorageInterconnect::clearRomDescription(const SiDescription* sid, int input) {
  m_impl->clearRomDescription(SiPort(sid, input));
}

bool FuStorageInterconnect::isRomAttached(const RomDescription* rom) const { return m_impl->isRomAttached(rom); }

std::vector<const FuDescription*> FuStorageInterconnect::getDrivenFunctionalUnits(const SiDescription* sid) const {
  return m_impl->getDrivenFunctionalUnits(sid);
}
std::vector<const FuDescription*> FuStorageInterconnect::getDrivingFunctionalUnits(const SiDescription* sid) const {
  return m_impl->getDrivingFunctionalUnits(sid);
}
std::vector<const SiDescription*> FuStorageInterconnect::getDrivenStorageImplementations(
    const FuDescription* fud) const {
  return m_impl->getDrivenStorageImplementations(fud);
}
std::vector<const SiDescription*> FuStorageInterconnect::getDrivingStorageImplementations(
    const FuDescription* fud) const {
  return m_impl->getDrivingStorageImplementations(fud);
}

// ---------------------------------------------------------------- machine description

MachineDescription::MachineDescription(boost::shared_ptr<MachineComponentDatabase> database)
    : modulo(0), hasReadySignal(false), componentDatabase(std::move(database)) {}

// Frees just the ROMs the machine has collected. Units and storage are left alone, because the
// database does not own them either and their factory deletes them.
MachineDescription::~MachineDescription() {
  // A ROM that appears twice in the list is deleted once.
  std::set<const RomDescription*> deleted;
  for (const RomDescription* rom : romDescriptions)
    if (deleted.insert(rom).second) delete rom;
}

// The single way to the component set for the queries below. It turns a machine built with a null
// database into an assertion failure here, before the pointer is used.
const MachineComponentDatabase& MachineDescription::database() const {
  const MachineComponentDatabase* px = componentDatabase.get();
  ZARN_ASSERT(px != 0, nullptr);
  return *px;
}

std::vector<const FuDescription*> MachineDescription::getAllFuDescriptions() const {
  return database().getAllFunctionalUnits();
}

std::vector<const SiDescription*> MachineDescription::getAllSiDescriptions() const {
  return database().getAllStorageImplementations();
}

// Filters without reordering, so the units keep their ascending number. Together with the
// non-scheduled list this splits the database's units into two parts without overlap.
std::vector<const FuDescription*> MachineDescription::getScheduledFuDescriptions() const {
  std::vector<const FuDescription*> units;
  for (const FuDescription* fud : getAllFuDescriptions())
    if (fud->getOpType().isScheduledOpType()) units.push_back(fud);
  return units;
}

std::vector<const FuDescription*> MachineDescription::getNonScheduledFuDescriptions() const {
  std::vector<const FuDescription*> units;
  for (const FuDescription* fud : getAllFuDescriptions())
    if (!fud->getOpType().isScheduledOpType()) units.push_back(fud);
  return units;
}

// Takes the unit out of the database only. Its wires have to be removed through the interconnect,
// or checkValid will find ports of a unit the machine no longer has. Other holders of the same
// database see the removal too.
void MachineDescription::removeFuDescription(const FuDescription* fud) {
  // Called for its assertion alone: it stops on a null database before the pointer is used on the
  // next line.
  database();
  // A unit that is not in the database is passed over, so removing one twice does no harm.
  if (componentDatabase->functionalUnitExists(fud)) componentDatabase->removeFunctionalUnit(fud);
}

// Checks that what must be driven is driven, and that wires end at components still in the
// database. It does not stop at the first failure and does not say which check failed. ROMs are
// not examined.
bool MachineDescription::checkValid() {
  const std::vector<const FuDescription*> fuList = getAllFuDescriptions();
  const std::vector<const SiDescription*> siList = getAllSiDescriptions();
  // Membership is tested by identifier, not by address, so this relies on the components coming
  // from one factory, where a unit number occurs once.
  const std::set<const FuDescription*, FuDescriptionPtrCompare> units(fuList.begin(), fuList.end());
  const std::set<const SiDescription*, SiDescriptionPtrCompare> storage(siList.begin(), siList.end());
  bool valid = true;
  for (const FuDescription* fud : units) {
    const OperationType type = fud->getOpType();
    // A constant-ROM unit's input is its ROM address, which the program
    // counter drives, not the interconnect.
    const bool addressedByCounter = dynamic_cast<const ConstRomFuDescription*>(fud) != nullptr;
    for (int i = 0; i < type.getNumInputs(); ++i) {
      const FuStorageInterconnect::SiPortList& drivers = interconnect.getDrivingPorts(fud, i);
      if (drivers.empty() && !addressedByCounter) valid = false;
      // This applies to constant-ROM units as well: they may have no drivers, but a driver they do
      // have must be known storage.
      for (const SiPort& port : drivers)
        if (!storage.count(port.getDescription())) valid = false;
    }
    // An output without loads passes. What fails is a load on storage outside the database.
    for (int o = 0; o < type.getNumOutputs(); ++o)
      for (const SiPort& port : interconnect.getDrivenPorts(fud, o))
        if (!storage.count(port.getDescription())) valid = false;
  }
  for (const SiDescription* sid : storage) {
    for (int i = 0; i < sid->numInputs(); ++i) {
      // Control inputs get their values from ROMs and have no unit drivers, so the test for an
      // empty list would reject them wrongly.
      if (sid->isControlPort(i)) continue;
      const FuStorageInterconnect::FuPortList& drivers = interconnect.getDrivingPorts(sid, i);
      // Each data input must be in use. A register made with 3 data inputs of which inference used
      // 2 leaves input 3 without a driver, and the machine is reported invalid.
      if (drivers.empty()) valid = false;
      for (const FuPort& port : drivers)
        if (!units.count(port.getDescription())) valid = false;
    }
    for (int o = 0; o < sid->numOutputs(); ++o)
      for (const FuPort& port : interconnect.getDrivenPorts(sid, o))
        if (!units.count(port.getDescription())) valid = false;
  }
  return valid;
}

MachineDescription* MachineDescription::inferBasicMachineDescription(
    const boost::shared_ptr<MachineComponentFactory>& /*factory*/,
    const boost::shared_ptr<MachineComponentDatabase>& database, const InputDescription& inputDescription,
    const Schedule& schedule, const FuAllocation& fuAllocation, const StorageAllocation& storageAllocation,
    int modulo, bool hasReadySignal) {
  // The machine comes back as a plain pointer that the caller must delete. The components are
  // expected in the database already, as inference creates ROMs and wires but no units or storage.
  return MachineInferenceImpl(inputDescription, schedule, fuAllocation, storageAllocation)
      .inferBasicMachineDescription(database, modulo, hasReadySignal);
}

// ---------------------------------------------------------------- machine log

void MachineDescription::logMachineDescription(FuNumberMap& fuNumbers, SiNumberMap& siNumbers,
                                               RomNumberMap& romNumbers) const {
  // The log is a global that must be set before this call. Besides writing, the method fills the
  // three number maps, so the caller can later refer to components by the numbers printed.
  ZARN_ASSERT(g_folderLog != NULL, nullptr);
  FolderLog& log = *g_folderLog;
  log.log(2, "Machine Description:\n");
  log.log(2, boost::format("\tmodulo: %d\n") % modulo);
  log.log(2, boost::format("\thasReadySignal: %d\n") % (hasReadySignal ? 1 : 0));

  const std::vector<const FuDescription*> units = getAllFuDescriptions();
  // Log numbers count from 1 in identifier order and have no gaps, unlike identifiers: units 0, 2
  // and 5 are logged as 1, 2 and 3.
  int nextFuNumber = 1;
  // Numbered before the units are split into scheduled and non-scheduled, so both lists draw on
  // one sequence and a number may be skipped within either list.
  for (const FuDescription* fud : units) fuNumbers[fud] = nextFuNumber++;
  auto logUnit = [&](const FuDescription* fud) {
    const OperationType type = fud->getOpType();
    log.log(2, boost::format("\t\t%d. %s") % fuNumbers.at(fud) % type.getBlockTypeRef()->toString());
    type.logOpType();
    log.log(2, "\n");
  };
  log.log(2, "\tFunctional Units:\n");
  for (const FuDescription* fud : getScheduledFuDescriptions()) logUnit(fud);
  log.log(2, "\tNon-Scheduled functional Units:\n");
  for (const FuDescription* fud : getNonScheduledFuDescriptions()) logUnit(fud);

  log.log(2, "\tStorage Implementations:\n");
  const std::vector<const SiDescription*> storage = getAllSiDescriptions();
  int nextSiNumber = 1;
  // Storage has a sequence of its own, also from 1, so a unit and a storage can share a number;
  // the text around it tells them apart.
  for (const SiDescription* sid : storage) {
    const int number = nextSiNumber++;
    log.log(2, boost::format("\t\t%d. ") % number);
    switch (sid->getStorageImplementationType()) {
    case SI_DUAL_MEM: {
      const auto* dualMem = dynamic_cast<const DualMemDescription*>(sid);
      ZARN_ASSERT(dualMem != NULL, nullptr);
      log.log(2, boost::format("DualMem(WordSize: %d, MemSize: %d)\n") % dualMem->getWordSize() %
                     dualMem->getMemorySize());
      // The lookups are guarded because getDrivingRom asserts. Inputs 1, 2 and 3 of a dual memory
      // must have their ROMs by now if level 3 is printed, while at lower levels a missing one
      // goes unnoticed.
      if (log.willPrint(3)) {
        log.log(3, boost::format("\t\t\tWrite enable ROM: %s\n") % interconnect.getDrivingRom(sid, 1)->getLogDescription());
        log.log(3, boost::format("\t\t\tRW address ROM: %s\n") % interconnect.getDrivingRom(sid, 2)->getLogDescription());
        log.log(3, boost::format("\t\t\tRead address ROM: %s\n") % interconnect.getDrivingRom(sid, 3)->getLogDescription());
      }
      break;
    }
    case SI_FEEDTHROUGH: {
      const auto* feedthrough = dynamic_cast<const SiFeedthroughDescription*>(sid);
      ZARN_ASSERT(feedthrough != NULL, nullptr);
      log.log(2, boost::format("Feedthrough(WordSize: %d)\n") % feedthrough->getWordSize());
      break;
    }
    case SI_REGISTER: {
      const auto* reg = dynamic_cast<const RegisterDescription*>(sid);
      ZARN_ASSERT(reg != NULL, nullptr);
      log.log(2, boost::format("Register(WordSize: %d, DataInputs: %d)\n") % reg->getWordSize() % reg->numDataInputs());
      break;
    }
    case SI_DELAY_CHAIN: {
      const auto* chain = dynamic_cast<const DelayChainDescription*>(sid);
      ZARN_ASSERT(chain != NULL, nullptr);
      std::string taps = "[";
      bool first = true;
      // The offsets come in output port order, not sorted by size: taps added as 4 and then 1
      // print as "[4 1]", so the position in the text is the port number.
      for (int offset : chain->getTapOffsets()) {
        if (!first) taps += " ";
        first = false;
        taps += std::to_string(offset);
      }
      taps += "]";
      log.log(2, boost::format("DelayChain(WordSize: %d, DataOutputs: %d , Taps: %s)\n") % chain->getWordSize() %
                     chain->numOutputs() % taps);
      break;
    }
    // A kind without its own case still takes a number, which keeps the numbering the same as the
    // order of the storage list.
    default:
      log.log(2, "Unrecognised\n");
      break;
    }
    // The mux and interconnect sections below look these numbers up, so the storage pass has to
    // come before them.
    siNumbers[sid] = number;
  }

  // ROM numbers are handed out in this block alone, which means that below level 4 romNumbers
  // stays as the caller passed it.
  if (log.willPrint(4)) {
    int nextRomNumber = 1;
    // The number of the ROM: the one it has, else the next free one.
    auto numberRom = [&](const RomDescription* rom) {
      // A ROM that drives more than one mux keeps its first number, so the log shows that it is
      // shared.
      auto it = romNumbers.find(rom);
      if (it != romNumbers.end()) return it->second;
      const int number = nextRomNumber++;
      romNumbers[rom] = number;
      return number;
    };
    log.log(4, "\tFunctional unit input muxes:\n");
    for (const FuDescription* fud : units)
      for (int i = 0; i < fud->getOpType().getNumInputs(); ++i) {
        // With fewer than two drivers there is no mux and, after inference, no select ROM, so the
        // lookup below would fail its assertion.
        if (interconnect.getDrivingPorts(fud, i).size() < 2) continue;
        const RomDescription* rom = interconnect.getDrivingRom(fud, i);
        const int number = numberRom(rom);
        log.log(4, boost::format("\t\tFu %d input %d:\n") % fuNumbers.at(fud) % i);
        log.log(4, boost::format("\t\t\t%d. %s\n") % number % rom->getLogDescription());
      }
    log.log(4, "\tStorage implementation input muxes:\n");
    for (const SiDescription* sid : storage)
      for (int i = 0; i < sid->numInputs(); ++i) {
        // Control inputs do have ROMs but no mux, so they are left out here; those of a dual
        // memory appear in the storage section at level 3.
        if (sid->isControlPort(i) || interconnect.getDrivingPorts(sid, i).size() < 2) continue;
        const RomDescription* rom = interconnect.getDrivingRom(sid, i);
        const int number = numberRom(rom);
        log.log(4, boost::format("\t\tSi %d input %d:\n") % siNumbers.at(sid) % i);
        log.log(4, boost::format("\t\t\t%d. %s\n") % number % rom->getLogDescription());
      }
  }

  // Prints the wires from unit outputs to storage. The reverse direction, from storage to unit
  // inputs, is not listed.
  if (log.willPrint(3)) {
    log.log(3, "\tInterconnect:\n");
    for (const FuDescription* fud : units) {
      const OperationType type = fud->getOpType();
      log.log(3, boost::format("\t\t%d driven (%s):\n") % fuNumbers.at(fud) % type.getBlockTypeRef()->toString());
      for (int o = 0; o < type.getNumOutputs(); ++o) {
        log.log(3, boost::format("\t\tFrom port %d:\n") % o);
        const FuPort fuOutput(fud, o);
        for (const SiPort& siInput : interconnect.getDrivenPorts(fuOutput)) {
          auto number = siNumbers.find(siInput.getDescription());
          // Reached if a wire leads to storage that is not in the database, since only storage
          // from there was numbered above.
          if (number == siNumbers.end()) ZARN_FAIL("Code should be unreachable");
          log.log(3, boost::format("\t\t\t\tTo Sid %d, port %d") % number->second % siInput.getPortNum());
          const FuStorageInterconnect::FuPortList& fudInputPorts = interconnect.getDrivingPorts(siInput);
          // The level is tested again because the ROM numbers needed below exist only if the level
          // 4 block ran.
          if (log.willPrint(4) && fudInputPorts.size() >= 2) {
            // The mux port is the place of this output in the driver list: for drivers [unit 1
            // output 0, unit 3 output 0], the wire from unit 3 goes through port 1.
            const int muxPortNum =
                static_cast<int>(std::find(fudInputPorts.begin(), fudInputPorts.end(), fuOutput) - fudInputPorts.begin());
            // If the output were not found, the position would equal the size. The assertion thus
            // checks that the load list being walked and the driver list mirror each other.
            ZARN_ASSERT(muxPortNum < (int)fudInputPorts.size(), nullptr);
            auto romNumber = romNumbers.find(interconnect.getDrivingRom(siInput));
            ZARN_ASSERT(romNumber != romNumbers.end(), nullptr);
            log.log(4, boost::format(" through mux %d, port %d") % romNumber->second % muxPortNum);
          }
          // The line ends here, not with the text above, so that the mux details can follow on the
          // same line.
          log.log(3, "\n");
        }
      }
    }
  }
}

// ---------------------------------------------------------------- inference: records

int MachineInferenceImpl::VariableOperationsAllocation::getStorageInputPortNum(const Variable& variable) const {
  // Valid for stored variables that determineVariableOperationsAllocation has handled. Asking for
  // one that was not stored fails the assertion instead of yielding port 0.
  auto it = m_writePortMap.find(variable);
  ZARN_ASSERT(it != m_writePortMap.end(), nullptr);
  return it->second;
}

// Kept per read, not per variable, because reads of one variable may use different ports, such as
// two taps of a delay chain.
int MachineInferenceImpl::VariableOperationsAllocation::getStorageOutputPortNum(const VariableRead& read) const {
  auto it = m_readPortMap.find(read);
  ZARN_ASSERT(it != m_readPortMap.end(), nullptr);
  return it->second;
}

int MachineInferenceImpl::RegisterUsage::getAllocatedRegDataPortNum(const FuPort& fudPort) const {
  ZARN_ASSERT(hasAllocatedRegDataPortNum(fudPort), nullptr);
  auto it = m_portMap.find(fudPort);
  ZARN_ASSERT(it != m_portMap.end(), nullptr);
  return it->second;
}

// Hands out data ports in the order in which unit outputs first ask for one. A port may ask once;
// later variables from the same output must go through getAllocatedRegDataPortNum.
int MachineInferenceImpl::RegisterUsage::allocateNextRegDataPortNum(const FuPort& fudPort) {
  ZARN_ASSERT(!hasAllocatedRegDataPortNum(fudPort), nullptr);
  const int port = nextRegDataPortNum++;
  m_portMap.emplace(fudPort, port);
  return port;
}

// ---------------------------------------------------------------- inference: steps

MachineInferenceImpl::MachineInferenceImpl(const InputDescription& inputDescription, const Schedule& schedule,
                                           const FuAllocation& fuAllocation,
                                           const StorageAllocation& storageAllocation)
    : m_inputDescription(inputDescription), m_schedule(schedule), m_fuAllocation(fuAllocation),
      m_storageAllocation(storageAllocation) {}

MachineDescription* MachineInferenceImpl::inferBasicMachineDescription(
    const boost::shared_ptr<MachineComponentDatabase>& database, int modulo, bool hasReadySignal) const {
  // Held by a unique_ptr until it is complete, so if a later step throws, the machine is freed
  // together with the ROMs already in its list.
  std::unique_ptr<MachineDescription> machine(new MachineDescription(database));
  machine->modulo = modulo;
  machine->hasReadySignal = hasReadySignal;
  const VariableOperationsAllocation allocation = determineVariableOperationsAllocation();
  // Must precede the ROM steps for data inputs: they read driver counts from the interconnect, and
  // with no wires yet they would find no muxes.
  generateInterconnect(*machine, allocation);
  generateRomDescriptionsForFuInputs(*machine);
  generateRomDescriptionsForSiDataInputs(*machine, allocation);
  generateRomDescriptionsForSiControlInputs(*machine, allocation);
  generateSignposts(*machine);
  return machine.release();
}

// The order is that of the operations and then of each operation's variables. It matters: it
// decides which variable gets the read-only port of a dual memory first, and which register data
// port a unit output receives.
std::vector<Variable> MachineInferenceImpl::storedVariables() const {
  std::vector<Variable> variables;
  for (const Operation* op : m_inputDescription.getOperationsConst())
    for (const Variable& variable : op->getVariables())
      if (m_storageAllocation.isStoredVariable(variable)) variables.push_back(variable);
  return variables;
}

MachineInferenceImpl::VariableOperationsAllocation MachineInferenceImpl::determineVariableOperationsAllocation() const {
  VariableOperationsAllocation allocation;
  // Usage is kept per storage and outlives the single variable, since variables sharing a register
  // or memory must see the ports earlier ones have taken.
  std::map<const SiDescription*, RegisterUsage, SiDescriptionPtrCompare> registerUsages;
  std::map<const SiDescription*, DualMemPortUsage, SiDescriptionPtrCompare> dualMemUsages;
  for (const Variable& variable : storedVariables()) {
    const int writeTime = m_schedule.getVariableWriteTime(variable);
    const SiDescription* sid = m_storageAllocation.getSiDescription(variable);
    switch (sid->getStorageImplementationType()) {
    case SI_DUAL_MEM: {
      const auto* dualMemDescription = dynamic_cast<const DualMemDescription*>(sid);
      ZARN_ASSERT(dualMemDescription != NULL, nullptr);
      setVariableOperationsAllocationForDualMem(variable, dualMemUsages[sid], allocation);
      break;
    }
    case SI_FEEDTHROUGH: {
      const auto* feedthroughSid = dynamic_cast<const SiFeedthroughDescription*>(sid);
      ZARN_ASSERT(feedthroughSid != NULL, nullptr);
      allocation.setStorageInputPortNum(variable, 0);
      for (const VariableRead& read : m_inputDescription.getVariableReadOps(variable))
        allocation.setStorageOutputPortNum(read, 0);
      break;
    }
    // A delay chain picks the output by age: a variable written at 5 and read at 8 uses the tap
    // with offset 3. The chain must have a tap for each such distance.
    case SI_DELAY_CHAIN: {
      const auto* delayChainDescription = dynamic_cast<const DelayChainDescription*>(sid);
      ZARN_ASSERT(delayChainDescription != NULL, nullptr);
      allocation.setStorageInputPortNum(variable, 0);
      for (const VariableRead& read : m_inputDescription.getVariableReadOps(variable))
        allocation.setStorageOutputPortNum(
            read, delayChainDescription->getPortNum(m_schedule.getVariableReadOpTime(read) - writeTime));
      break;
    }
    case SI_REGISTER: {
      const auto* registerDesc = dynamic_cast<const RegisterDescription*>(sid);
      ZARN_ASSERT(registerDesc != NULL, nullptr);
      setVariableOperationsAllocationForRegister(variable, registerDesc, registerUsages[sid], allocation);
      break;
    }
    default:
      ZARN_FAIL("Code should be unreachable");
    }
  }
  return allocation;
}

// Assigns ports of a two-port memory. Writes go through the read/write port; reads prefer the
// read-only port and fall back to the read/write port when that is taken.
void MachineInferenceImpl::setVariableOperationsAllocationForDualMem(const Variable& variable,
                                                                     DualMemPortUsage& dualMemPortUsage,
                                                                     VariableOperationsAllocation& allocation) const {
  allocation.setStorageInputPortNum(variable, 0);
  // The write occupies the read/write port at this timestep, so a read handled later cannot fall
  // back to it then.
  dualMemPortUsage.rwPortTimesteps.insert(m_schedule.getVariableWriteTime(variable));
  // Reads of one variable at the same timestep want the same value, so they are grouped and take
  // up one port between them.
  std::map<int, std::vector<VariableRead>> readsByTime;
  for (const VariableRead& read : m_inputDescription.getVariableReadOps(variable))
    readsByTime[m_schedule.getVariableReadOpTime(read)].push_back(read);
  for (const auto& [varReadTime, reads] : readsByTime) {
    int port = 1;
    // Say two variables are both read at 7. The first takes output 1, the second gets output 0.
    // Another variable read at 7 fails the assertion below, as would the second if a write at 7
    // were already recorded.
    if (!dualMemPortUsage.readPortTimesteps.count(varReadTime)) {
      dualMemPortUsage.readPortTimesteps.insert(varReadTime);
    } else {
      ZARN_ASSERT(!dualMemPortUsage.rwPortUsedOnTimestep(varReadTime), nullptr);
      dualMemPortUsage.rwPortTimesteps.insert(varReadTime);
      port = 0;
    }
    for (const VariableRead& read : reads) allocation.setStorageOutputPortNum(read, port);
  }
}

// Variables from one unit output share one data input of the register, and each further output
// gets the next one. The register's own write select chooses between them, so no mux is needed in
// front of its data inputs.
void MachineInferenceImpl::setVariableOperationsAllocationForRegister(const Variable& variable,
                                                                      const RegisterDescription* registerDescription,
                                                                      RegisterUsage& usage,
                                                                      VariableOperationsAllocation& allocation) const {
  const FuPort fudPort(m_fuAllocation.getFuDescription(variable.getOperation()), variable.getPortNum());
  int regDataPortNum = 0;
  if (usage.hasAllocatedRegDataPortNum(fudPort)) {
    regDataPortNum = usage.getAllocatedRegDataPortNum(fudPort);
  } else {
    regDataPortNum = usage.allocateNextRegDataPortNum(fudPort);
    // The register was made with a fixed number of data inputs, and more distinct unit outputs
    // than that cannot be connected.
    ZARN_ASSERT(regDataPortNum < registerDescription->numDataInputs(), nullptr);
  }
  // Input 0 is the write select, so data ports are shifted by one: data port 1 is storage input 2.
  allocation.setStorageInputPortNum(variable, regDataPortNum + RegisterDescription::DATA0_INPUT);
  for (const VariableRead& read : m_inputDescription.getVariableReadOps(variable))
    allocation.setStorageOutputPortNum(read, 0);
}

void MachineInferenceImpl::generateInterconnect(MachineDescription& machine,
                                                const VariableOperationsAllocation& allocation) const {
  // Collected in sets first, because many variables can use the same wire. It also makes the
  // driver order, and with it the select values, follow the PortPairLess order and not the order
  // of the operations.
  std::set<std::pair<FuPort, SiPort>, PortPairLess<FuPort, SiPort>> writes;
  std::set<std::pair<SiPort, FuPort>, PortPairLess<SiPort, FuPort>> reads;
  for (const Variable& variable : storedVariables()) {
    const SiDescription* sid = m_storageAllocation.getSiDescription(variable);
    const FuDescription* fud = m_fuAllocation.getFuDescription(variable.getOperation());
    writes.emplace(FuPort(fud, variable.getPortNum()), SiPort(sid, allocation.getStorageInputPortNum(variable)));
    // A variable read by several operations gives a wire for each distinct pair of storage output
    // and unit input; operations sharing a unit and port share the wire.
    for (const VariableRead& read : m_inputDescription.getVariableReadOps(variable))
      reads.emplace(SiPort(sid, allocation.getStorageOutputPortNum(read)),
                    FuPort(m_fuAllocation.getFuDescription(read.getReadingOperation()), read.getReadingPortNum()));
  }
  for (const auto& [fuOutput, siInput] : writes) machine.interconnect.addInterconnectConnection(fuOutput, siInput);
  for (const auto& [siOutput, fuInput] : reads) machine.interconnect.addInterconnectConnection(siOutput, fuInput);
}

void MachineInferenceImpl::generateRomDescriptionsForFuInputs(MachineDescription& machine) const {
  const FuAllocationReverse reverse(m_inputDescription, m_fuAllocation);
  for (const FuDescription* fud : machine.getAllFuDescriptions()) {
    // The latest start among the operations placed on this unit, or 0 if it has none.
    int lastStart = 0;
    for (const Operation* op : reverse.getAllocatedOperations(fud))
      lastStart = std::max(lastStart, m_schedule.getScheduleTime(*op));
    for (int i = 0; i < fud->getOpType().getNumInputs(); ++i) {
      const std::size_t numDrivers = machine.interconnect.getDrivingPorts(fud, i).size();
      if (numDrivers < 2) continue;
      // The select must last from timestep 0 through the run of channels that follows the latest
      // start: with 4 channels and a latest start of 10 the ROM has 14 entries, for 0 to 13.
      // Timesteps at which the unit is idle may hold any select.
      const RomDescription* rom = new RomDescription(m_schedule.getNumChannels() + lastStart, selectBits(numDrivers),
                                                     RomDescription::DEFAULT_DONT_CARE);
      // Listing the ROM is what hands it to the machine for deletion; attaching it to a port does
      // not.
      machine.romDescriptions.push_back(rom);
      machine.interconnect.setRomDescription(fud, i, rom);
    }
  }
}

// Sizes the selects of muxes in front of storage data inputs. After inference a register data
// input has one driver, so the muxes found here belong to the other storage kinds, whose variables
// all arrive at input 0.
void MachineInferenceImpl::generateRomDescriptionsForSiDataInputs(MachineDescription& machine,
                                                                  const VariableOperationsAllocation& allocation) const {
  const StorageAllocationReverse reverse(m_inputDescription, m_storageAllocation);
  for (const SiDescription* sid : machine.getAllSiDescriptions()) {
    // Kept per input port so that each ROM is only as long as the writes to its own input require.
    std::map<int, int> lastWriteByPort;
    for (const Variable& variable : reverse.getAllocatedVariables(sid)) {
      // The first use of a port creates its entry with 0, and the reference lets the next line
      // raise it in place.
      int& last = lastWriteByPort[allocation.getStorageInputPortNum(variable)];
      last = std::max(last, m_schedule.getVariableWriteTime(variable));
    }
    for (int i = 0; i < sid->numInputs(); ++i) {
      if (sid->isControlPort(i)) continue;
      const std::size_t numDrivers = machine.interconnect.getDrivingPorts(sid, i).size();
      if (numDrivers < 2) continue;
      auto last = lastWriteByPort.find(i);
      const int lastWrite = last == lastWriteByPort.end() ? 0 : last->second;
      // Covers timesteps 0 to the last write: a last write at 7 needs 8 entries. The channel count
      // is not added here, unlike for unit inputs.
      const RomDescription* rom =
          new RomDescription(lastWrite + 1, selectBits(numDrivers), RomDescription::DEFAULT_DONT_CARE);
      machine.romDescriptions.push_back(rom);
      machine.interconnect.setRomDescription(sid, i, rom);
    }
  }
}

// Gives each control input a ROM, whatever the wiring. Per input it first picks the ports whose
// accesses that input governs, the width and the default, and then sizes the ROM by the latest
// such access.
void MachineInferenceImpl::generateRomDescriptionsForSiControlInputs(
    MachineDescription& machine, const VariableOperationsAllocation& allocation) const {
  const StorageAllocationReverse reverse(m_inputDescription, m_storageAllocation);
  for (const SiDescription* sid : machine.getAllSiDescriptions()) {
    for (int sidInputNum = 0; sidInputNum < sid->numInputs(); ++sidInputNum) {
      if (!sid->isControlPort(sidInputNum)) continue;
      // These hold storage port numbers: input ports whose write times count towards the ROM's
      // length, and output ports whose read times do.
      std::set<int> writePorts, readPorts;
      int width = 0;
      RomDescription::DefaultValue defaultValue = RomDescription::DEFAULT_DONT_CARE;
      switch (sid->getStorageImplementationType()) {
      case SI_DUAL_MEM: {
        const auto* dualMemDescription = dynamic_cast<const DualMemDescription*>(sid);
        ZARN_ASSERT(dualMemDescription != NULL, nullptr);
        const int memorySize = dualMemDescription->getMemorySize();
        // The width follows from the highest address, which is 7 for a memory size of 8. A size of
        // 1 would have 0 as its highest address, so it is given one bit outright.
        const int addressWidth = memorySize < 2 ? 1 : static_cast<int>(simulation::bitsForValue(memorySize - 1));
        if (sidInputNum == 1) {
          writePorts = {0};
          width = 1;
          // Zero matters for a write enable: timesteps without an entry must not be free to take a
          // value that would start a write.
          defaultValue = RomDescription::DEFAULT_ZERO;
        } else if (sidInputNum == 2) {
          // This address serves both uses of the read/write port: writes through data input 0 and
          // the reads that fell back to output 0.
          writePorts = {0};
          readPorts = {0};
          width = addressWidth;
        } else if (sidInputNum == 3) {
          // Only reads on output 1 use this address, so writes do not lengthen this ROM.
          readPorts = {1};
          width = addressWidth;
        } else {
          ZARN_FAIL("Code should be unreachable");
        }
        break;
      }
      case SI_REGISTER: {
        const auto* registerDesc = dynamic_cast<const RegisterDescription*>(sid);
        ZARN_ASSERT(registerDesc != NULL, nullptr);
        ZARN_ASSERT(sidInputNum == RegisterDescription::WRITE_SELECT_INPUT, nullptr);
        // Data inputs start at 1, so the bound is inclusive: 3 data inputs are ports 1 to 3.
        for (int p = RegisterDescription::DATA0_INPUT; p <= registerDesc->numDataInputs(); ++p) writePorts.insert(p);
        // The highest select equals the number of data inputs: 3 data inputs need room for 0 to 3.
        // That is one value more than there are inputs, and zero is what unset entries default to.
        width = static_cast<int>(simulation::bitsForValue(registerDesc->numInputs() - 1));
        defaultValue = RomDescription::DEFAULT_ZERO;
        break;
      }
      default:
        ZARN_FAIL("Code should be unreachable");
      }
      // Starting at 0 gives the ROM at least one entry, even for storage that holds no variable.
      int last = 0;
      for (const Variable& variable : reverse.getAllocatedVariables(sid)) {
        if (writePorts.count(allocation.getStorageInputPortNum(variable)))
          last = std::max(last, m_schedule.getVariableWriteTime(variable));
        // Write enables and register selects depend on writes alone, so the reads need not be
        // visited.
        if (readPorts.empty()) continue;
        for (const VariableRead& read : m_inputDescription.getVariableReadOps(variable))
          if (readPorts.count(allocation.getStorageOutputPortNum(read)))
            last = std::max(last, m_schedule.getVariableReadOpTime(read));
      }
      // For a dual memory written at 2 and 9 and read on output 0 at 12, the write enable ROM has
      // 10 entries, while the read/write address ROM has 13.
      const RomDescription* rom = new RomDescription(last + 1, width, defaultValue);
      machine.romDescriptions.push_back(rom);
      machine.interconnect.setRomDescription(sid, sidInputNum, rom);
    }
  }
}

// Translates signposts on operations into signposts on unit ports. Folded operations share units,
// so several can land on one port; the first is kept, along with its start or end type, and the
// rest are dropped.
void MachineInferenceImpl::generateSignposts(MachineDescription& machine) const {
  // Two sets are needed because a port does not record its direction: input 0 and output 0 of one
  // unit compare equal.
  std::set<FuPort> inputPorts, outputPorts;
  for (const InputSignpostDescription& signpost : m_inputDescription.getInputSignpostDescriptions()) {
    // A signpost of an operation removed since it was made marks nothing.
    if (!m_inputDescription.signpostIsLive(signpost)) continue;
    // The unit is looked up only after the check above, so an operation that has been removed is
    // not searched for in the allocation.
    const FuPort port(m_fuAllocation.getFuDescription(signpost.getOperation()), signpost.getPortNum());
    const bool isInput = signpost.getIOType() == InputSignpostDescription::Input;
    if (!(isInput ? inputPorts : outputPorts).insert(port).second) continue;
    machine.signposts.emplace_back(isInput ? SignpostDescription::Input : SignpostDescription::Output, port,
                                   signpost.getPostType() == InputSignpostDescription::StartPost
                                       ? SignpostDescription::StartPost
                                       : SignpostDescription::EndPost);
  }
}

} // namespace folder
