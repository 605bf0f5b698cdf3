/*
 * Translates between a flat list of wide values, ordered by block port, and the word buffers of
 * the model's interface units. The constructor numbers the components as ports, then builds one
 * map per unit that says which ports it serves and where their words start. On each step
 * UpdateInputData comes first, then the model's own execution if it has no execution model, then
 * UpdateOutputData. Two offsets must not be confused: mInputOffset and mOutputOffset index the
 * value lists of the whole block, while portOffset indexes the words of a single unit. The units
 * hold raw pointers into the maps until the destructor clears them.
 */
#include "kitcore_from_file_container.h"

#include <algorithm>
#include <cstddef>

#include "simulation/amath.h"
#include "simulation/execution_model.h"
#include "util/zarn_assert.h"

namespace {

// The unit kinds under the names the internal restrictions print.
constexpr int FU_PORTIN = CFuncUnit::FU_PORTIN;
constexpr int FU_GPIN = CFuncUnit::FU_GPIN;
constexpr int FU_PORTOUT = CFuncUnit::FU_PORTOUT;
constexpr int FU_GPOUT = CFuncUnit::FU_GPOUT;

bool isInputUnit(int kind) { return kind == FU_PORTIN || kind == FU_GPIN; }
bool isOutputUnit(int kind) { return kind == FU_PORTOUT || kind == FU_GPOUT; }

// The interface units of the model in its unit order.
std::vector<CInOutBase*> interfaceUnits(const CModel& model) {
  std::vector<CInOutBase*> units;
  for (CFuncUnit* unit : model.GetFuncUnits()) {
    // The kind is tested as well as the class, so that signalsOf may treat every listed unit that
    // is not an input as an output.
    auto* io = dynamic_cast<CInOutBase*>(unit);
    if (io && (isInputUnit(unit->m_fuType) || isOutputUnit(unit->m_fuType))) units.push_back(io);
  }
  return units;
}

// The unit's signals: the outputs of an input unit, the inputs of an output
// unit (valid and channel first on port units).
const std::vector<CFuncUnit::Port*>& signalsOf(const CInOutBase* unit) {
  return isInputUnit(unit->m_fuType) ? unit->getOutPorts() : unit->getInPorts();
}

// The execution model's locations are looked up under this name too, so the fallback to the plain
// name has to stay the same for messages and lookups.
std::string groupName(const CInOutBase* unit) {
  std::string name = unit->getUniquePath();
  return name.empty() ? unit->GetName() : name;
}

// The unit receives addresses inside the map itself. The map must therefore stay where it is while
// bound: growing its vector would move valid and channel and leave the unit with stale pointers.
void bindUnit(KitcoreFromFileContainer::FuPortMap& map) {
  if (map.isPort)
    static_cast<CPortBase*>(map.fu)->SetValuePtr(map.words, &map.valid, &map.channel);
  else
    static_cast<CGPBase*>(map.fu)->SetValuePtr(map.words);
}

// Needed because the model outlives the container; a unit still bound would keep pointers to freed
// words.
void unbindUnit(KitcoreFromFileContainer::FuPortMap& map) {
  if (map.isPort)
    static_cast<CPortBase*>(map.fu)->SetValuePtr(static_cast<std::int64_t*>(nullptr), nullptr, nullptr);
  else
    static_cast<CGPBase*>(map.fu)->SetValuePtr(static_cast<std::int64_t*>(nullptr));
}

// Numbers the distinct components in ascending order as ports, counting the
// elements of each.
void numberPorts(std::vector<std::int32_t>& components, std::map<std::int32_t, std::int32_t>& componentPort,
                 std::map<std::int32_t, std::int32_t>& widths, std::map<std::int32_t, std::int32_t>& offsets) {
  // Sorting first makes port numbers rise with component numbers. Components 5, 2, 5 become 2, 5,
  // 5: component 2 is port 0 with width 1, component 5 is port 1 with width 2, and the offsets are
  // 0 and 1.
  std::sort(components.begin(), components.end());
  for (std::int32_t c : components) {
    // For a repeated component emplace inserts nothing and returns the existing entry, so only the
    // width grows. The map size passed in is taken before the insertion, which makes numbering
    // start at 0.
    const auto it = componentPort.emplace(c, static_cast<std::int32_t>(componentPort.size())).first;
    ++widths[it->second];
  }
  std::int32_t sum = 0;
  for (std::int32_t p = 0; p < static_cast<std::int32_t>(componentPort.size()); ++p) {
    offsets[p] = sum;
    sum += widths[p];
  }
}

} // namespace

// The two strings are written only when the answer is true.
bool KitcoreFromFileContainer::findSignalWithoutComponent(const CModel& model, std::string& unit, std::string& port) {
  for (const CInOutBase* io : interfaceUnits(model))
    for (const CFuncUnit::Port* p : signalsOf(io))
      if (io->lookupComponent(p->getName()) < 0) {
        unit = groupName(io);
        port = p->getName();
        return true;
      }
  return false;
}

KitcoreFromFileContainer::KitcoreFromFileContainer(CModel* model) : mModel(model) {
  const std::vector<CInOutBase*> units = interfaceUnits(*model);
  std::vector<std::int32_t> inList, outList;
  for (const CInOutBase* unit : units)
    for (const CFuncUnit::Port* p : signalsOf(unit)) {
      // Valid and channel signals are listed like data signals, so they take up elements and ports
      // of their own.
      const int component = unit->lookupComponent(p->getName());
      ZARN_ASSERT(component >= 0, nullptr);
      (isInputUnit(unit->m_fuType) ? inList : outList).push_back(component);
    }
  mNumInputElements = static_cast<std::int32_t>(inList.size());
  mNumOutputElements = static_cast<std::int32_t>(outList.size());
  numberPorts(inList, mInputComponentPort, mInputWidth, mInputOffset);
  numberPorts(outList, mOutputComponentPort, mOutputWidth, mOutputOffset);
  mNumInputPorts = static_cast<std::int32_t>(mInputComponentPort.size());
  mNumOutputPorts = static_cast<std::int32_t>(mOutputComponentPort.size());
  // Types are indexed by port although the lists are sized by elements. The indices fit because
  // every port has at least one element.
  mInputTypes.assign(static_cast<std::size_t>(mNumInputElements), PortType());
  mOutputTypes.assign(static_cast<std::size_t>(mNumOutputElements), PortType());

  // This second pass relies on final port numbers and widths, which exist only after all units
  // have been counted.
  for (CInOutBase* unit : units) {
    const bool input = isInputUnit(unit->m_fuType);
    FuPortMap map;
    map.fu = unit;
    map.isPort = unit->m_fuType == (input ? CFuncUnit::FU_PORTIN : CFuncUnit::FU_PORTOUT);
    const auto& componentPort = input ? mInputComponentPort : mOutputComponentPort;
    auto& widths = input ? mInputWidth : mOutputWidth;
    auto& types = input ? mInputTypes : mOutputTypes;
    const std::vector<CFuncUnit::Port*>& signals = signalsOf(unit);
    auto portOf = [&](const CFuncUnit::Port* p) { return componentPort.at(unit->lookupComponent(p->getName())); };
    auto typeOf = [](const CFuncUnit::Port* p) { return PortType{p->getWidth(), p->isSigned()}; };
    std::size_t first = 0;
    // Port units carry valid and channel as their first two signals; the general-purpose kinds
    // have data only, so their data starts at signal 0.
    if (map.isPort) {
      map.validPort = portOf(signals[0]);
      map.channelPort = portOf(signals[1]);
      types.at(static_cast<std::size_t>(map.validPort)) = typeOf(signals[0]);
      types.at(static_cast<std::size_t>(map.channelPort)) = typeOf(signals[1]);
      first = 2;
    }
    // Each port gets its word range at its first signal and later signals reuse it. Take an input
    // port unit with components 0, 1, 2, 2: the two data signals share port 2 of width 2, so
    // portOffset[2] is 0, running ends at 2 and extra at 2. That gives max(2, 2) = 2 words; an
    // output unit of the same shape gets 2 + 2 = 4.
    std::int32_t running = 0;
    std::size_t extra = 0;
    for (std::size_t i = first; i < signals.size(); ++i) {
      const std::int32_t p = portOf(signals[i]);
      map.dataPorts.push_back(p);
      // The last signal visited determines the port's type.
      types.at(static_cast<std::size_t>(p)) = typeOf(signals[i]);
      map.portWidth[p] = widths[p];
      if (!map.portOffset.count(p)) {
        map.portOffset[p] = running;
        running += widths[p];
      }
      extra += static_cast<std::size_t>(widths[p] - 1);
    }
    const std::size_t data = signals.size() - first;
    // Never fewer words than the unit's ports have elements.
    map.words.assign(input ? std::max<std::size_t>(data, static_cast<std::size_t>(running)) : data + extra, 0);
    (input ? mInputMaps : mOutputMaps).push_back(std::move(map));
  }
  // Output units are bound once, to the words where they now live.
  for (FuPortMap& map : mOutputMaps) bindUnit(map);
  mInputValues.resize(static_cast<std::size_t>(mNumInputElements));
  mOutputValues.resize(static_cast<std::size_t>(mNumOutputElements));
}

// Unbinding happens in the body because the word buffers are destroyed right after it. The model
// must still exist at this point.
KitcoreFromFileContainer::~KitcoreFromFileContainer() {
  for (FuPortMap& map : mOutputMaps) unbindUnit(map);
  for (FuPortMap& map : mInputMaps) unbindUnit(map);
  for (auto& v : mInputValues) mpz_set_ui(v.m_value, 0);
  for (auto& v : mOutputValues) mpz_set_ui(v.m_value, 0);
  mModel->CloseLog();
  mModel->CloseTestbenchHandles();
}

// The bound words are filled in either mode, but an execution model also gets the full wide
// values, which a 64-bit word could not always hold.
void KitcoreFromFileContainer::UpdateInputData() {
  simulation::ExecutionModel* em = mModel->GetExecutionModel();
  for (FuPortMap& map : mInputMaps) {
    for (std::int32_t p : map.dataPorts)
      for (std::int32_t j = 0; j < mInputWidth.at(p); ++j)
        map.words.at(static_cast<std::size_t>(map.portOffset.at(p) + j)) =
            simulation::mpzToSINT(mInputValues.at(static_cast<std::size_t>(mInputOffset.at(p) + j)).m_value);
    if (map.isPort) {
      const mpz_srcptr v = mInputValues.at(static_cast<std::size_t>(mInputOffset.at(map.validPort))).m_value;
      // Only the low 32 bits decide: 2 counts as valid, 4294967296 does not.
      map.valid = (mpz_get_ui(v) & 0xffffffffu) != 0;
      const mpz_srcptr c = mInputValues.at(static_cast<std::size_t>(mInputOffset.at(map.channelPort))).m_value;
      // The low 32 bits are reinterpreted as signed, so 4294967295 becomes channel -1.
      // UpdateOutputData reverses this by widening through an unsigned type.
      map.channel = static_cast<std::int32_t>(static_cast<std::uint32_t>(mpz_get_ui(c)));
    }
    bindUnit(map);
    if (!em) continue;
    ZARN_ASSERT(map.fu->m_fuType == FU_PORTIN || map.fu->m_fuType == FU_GPIN, nullptr);
    simulation::InOutLocations* inLocs = em->getInOut(groupName(map.fu));
    ZARN_ASSERT(inLocs != NULL, nullptr);
    unsigned base = 0;
    if (map.isPort) {
      em->write(inLocs, 0, mInputValues.at(static_cast<std::size_t>(mInputOffset.at(map.validPort))).m_value);
      em->write(inLocs, 1, mInputValues.at(static_cast<std::size_t>(mInputOffset.at(map.channelPort))).m_value);
      // Locations 0 and 1 hold valid and channel, so data moves up by two: element 1 of a port at
      // offset 0 goes to location 3.
      base = 2;
    }
    for (std::int32_t p : map.dataPorts)
      for (std::int32_t j = 0; j < mInputWidth.at(p); ++j)
        em->write(inLocs, static_cast<unsigned>(map.portOffset.at(p) + j) + base,
                  mInputValues.at(static_cast<std::size_t>(mInputOffset.at(p) + j)).m_value);
    // The steps run once all locations of this unit are written, so that they see a complete set
    // of inputs.
    em->executeSteps(inLocs);
    if (std::FILE* file = map.fu->getStimulusFile()) em->writeStimulusRecord(file, inLocs);
  }
}

// The bound words are copied out first. With an execution model, the reads further down replace
// those values with the wide results.
void KitcoreFromFileContainer::UpdateOutputData() {
  simulation::ExecutionModel* em = mModel->GetExecutionModel();
  for (FuPortMap& map : mOutputMaps) {
    for (std::int32_t p : map.dataPorts)
      for (std::int32_t j = 0; j < mOutputWidth.at(p); ++j)
        simulation::BIGNUM_SetLong(mOutputValues.at(static_cast<std::size_t>(mOutputOffset.at(p) + j)),
                                   map.words.at(static_cast<std::size_t>(map.portOffset.at(p) + j)));
    if (map.isPort) {
      simulation::BIGNUM_SetLong(mOutputValues.at(static_cast<std::size_t>(mOutputOffset.at(map.validPort))),
                                 map.valid ? 1 : 0);
      simulation::BIGNUM_SetLong(mOutputValues.at(static_cast<std::size_t>(mOutputOffset.at(map.channelPort))),
                                 static_cast<std::uint32_t>(map.channel));
    }
    if (!em) continue;
    ZARN_ASSERT(map.fu->m_fuType == FU_PORTOUT || map.fu->m_fuType == FU_GPOUT, nullptr);
    simulation::InOutLocations* outLocs = em->getInOut(groupName(map.fu));
    ZARN_ASSERT(outLocs != NULL, nullptr);
    // Must come before the reads, which fetch what these steps produce.
    em->executeSteps(outLocs);
    unsigned base = 0;
    if (map.isPort) {
      em->read(outLocs, 0, mOutputValues.at(static_cast<std::size_t>(mOutputOffset.at(map.validPort))).m_value);
      em->read(outLocs, 1, mOutputValues.at(static_cast<std::size_t>(mOutputOffset.at(map.channelPort))).m_value);
      base = 2;
    }
    for (std::int32_t p : map.dataPorts)
      for (std::int32_t j = 0; j < mOutputWidth.at(p); ++j)
        em->read(outLocs, static_cast<unsigned>(map.portOffset.at(p) + j) + base,
                 mOutputValues.at(static_cast<std::size_t>(mOutputOffset.at(p) + j)).m_value);
    if (std::FILE* file = map.fu->getStimulusFile()) em->writeStimulusRecord(file, outLocs);
  }
}
