/*
 * Runs a step-based simulation model cycle by cycle and keeps its state in pages. Building comes
 * first: groups are created, steps are appended to the current segment, and setStorageLayout then
 * numbers the segments. selectStoragePage, called directly or through initStorage, creates or
 * resets a page, and executeSteps counts port accesses and runs segments against that page.
 * Progress is kept as cycle numbers per page, in m_ioCycles for port locations and in
 * m_segmentCycles for segments; comparing them with the update segment's number decides what may
 * run. Ids, run labels and top path numbers are shared by the whole process.
 */
#include "simulation/execution_model.h"

#include <algorithm>
#include <cstdint>

#include "simulation/execution_steps.h"
#include "simulation/simulation_messages.h"
#include "simulation/transcript.h"
#include "simulation/value_types.h"

namespace simulation {

namespace {
constexpr const char* kSource = "src/simulation/execution_model";
}

// Both counters only grow, so an id or label is not handed out again when its model or run is
// gone.
int ExecutionModel::m_nextUniqueId = 0;
int ExecutionModel::m_nextUniqueSim = 0;

// A function-local static is built on first use, so a model that is itself a static object can
// register whatever the initialisation order. It is also destroyed after such a model, whose
// destructor still needs it.
std::unordered_map<const ExecutionModel*, int>& ExecutionModel::modelRegistry() {
  static std::unordered_map<const ExecutionModel*, int> registry;
  return registry;
}

std::unordered_map<std::string, unsigned>& ExecutionModel::topPathIndex() {
  static std::unordered_map<std::string, unsigned> index;
  return index;
}

// The steps are owned through raw pointers, so a step may be appended to one segment only; in two
// it would be deleted twice.
ExecSegment::~ExecSegment() {
  for (ExecStepBase* s : steps)
    delete s;
}

// ---------------------------------------------------------------------------
// Construction and identity

ExecutionModel::ExecutionModel(const std::string& name)
    : m_name(name), m_in0(&WideFixedType::legacy), m_in1(&WideFixedType::legacy),
      m_out(&WideFixedType::legacy) {
  // This first segment has no dependencies and stays at the front of the list, where
  // selectFrontSegment expects it.
  m_segments.emplace_back();
  m_currentSegment = &m_segments.back();
  modelRegistry()[this] = m_nextUniqueId++;
}

ExecutionModel::~ExecutionModel() {
  // The entry goes before the members are destroyed, so stillExists already answers false while
  // the steps are being deleted.
  modelRegistry().erase(this);
  if (m_ownsDumpFile && m_dumpFile)
    std::fclose(m_dumpFile);
}

int ExecutionModel::getId() const {
  const auto& registry = modelRegistry();
  auto it = registry.find(this);
  return it == registry.end() ? -1 : it->second;
}

// The pointer serves only as a lookup key and is not dereferenced; null gives false.
bool ExecutionModel::stillExists(ExecutionModel* m) { return modelRegistry().count(m) != 0; }

// ---------------------------------------------------------------------------
// Layout

void ExecutionModel::setStorageLayout(int pageSize, int temporarySize) {
  m_pageSize = pageSize;
  m_temporarySize = temporarySize;
  // This sets all widths back to 0, so setTemporaryBitWidth has to be called after the layout is
  // set.
  resetTemporaries();
  // One slot per ordinary segment plus one for the update segment: three segments get slots 0 to
  // 2, the update segment gets 3 and the count is 4. Page offsets are computed from these sizes,
  // so the layout must be final before the first page is created.
  m_slotCount = static_cast<int>(m_segments.size()) + 1;
  int index = 0;
  for (ExecSegment& s : m_segments)
    s.index = index++;
  m_updateSegment.index = index;
}

int ExecutionModel::increasePageSize(int n) {
  // Existing pages would shift if the page size changed, hence the demand for an empty store. A
  // page size of -1 means that no layout is set yet.
  if (!SIM_CHECK(m_storage.size() == 0 && n > 0 && m_pageSize >= 0, kSource))
    return -1;
  // The new locations follow the old ones: with a page size of 10 and n = 3 the result is 10 and
  // the page size becomes 13.
  const int first = m_pageSize;
  m_pageSize += n;
  return first;
}

void ExecutionModel::resetTemporaries() {
  m_temporaryWidths.assign(static_cast<std::size_t>(std::max(m_temporarySize, 0)), 0);
}

void ExecutionModel::setTemporaryBitWidth(int index, unsigned width) {
  if (index >= 1 && index <= m_temporarySize &&
      static_cast<std::size_t>(m_temporarySize) == m_temporaryWidths.size())
    m_temporaryWidths[static_cast<std::size_t>(m_temporarySize - index)] = static_cast<int>(width);
}

// Locations skipped by the growth get width 0. Growing can move the elements, so a pointer from
// getLocationInfo does not outlive this call.
void ExecutionModel::setLocationInfo(unsigned i, const LocationInfo& info) {
  if (m_locationInfos.size() < std::size_t{i} + 1)
    m_locationInfos.resize(std::size_t{i} + 1);
  m_locationInfos[i] = info;
}

const LocationInfo* ExecutionModel::getLocationInfo(unsigned i) const {
  return i < m_locationInfos.size() ? &m_locationInfos[i] : nullptr;
}

// The value reaches storage when a page is next reset; pages already in use keep their contents
// until then.
void ExecutionModel::locationResetValue(int l, MPZ& v) {
  if (!SIM_CHECK(l >= 0, kSource))
    return;
  const std::size_t at = static_cast<std::size_t>(l);
  if (at >= m_resetValues.size())
    m_resetValues.resize(at + 1);
  m_resetValues[at] = v;
}

// ---------------------------------------------------------------------------
// Pages

void ExecutionModel::selectStoragePage(const std::vector<unsigned>& path, int label) {
  m_blackBoxPath = path;
  auto it = m_pageIndex.find(path);
  int page;
  if (it == m_pageIndex.end()) {
    page = m_pageCount;
    // The page becomes current before resetPage runs, and its arrays are grown first because the
    // reset writes into them.
    m_currentPage = page;
    m_pageIndex.emplace(path, page);
    ++m_pageCount;
    m_segmentCycles.resize(static_cast<std::size_t>(m_slotCount) * static_cast<std::size_t>(m_pageCount));
    // With 4 temporaries and a page size of 10, the third page starts at 24 and the store grows to
    // 34 values. Growth can move the elements, so addresses of elements taken earlier are no
    // longer valid.
    m_storage.resize(static_cast<std::size_t>(m_temporarySize) +
                     static_cast<std::size_t>(std::max(m_pageSize, 0)) * static_cast<std::size_t>(m_pageCount));
    m_pageLabels.resize(static_cast<std::size_t>(m_pageCount));
  } else {
    page = it->second;
    m_currentPage = page;
    // The same label means the same run, so going back to a page keeps its state. A new page skips
    // this test, since its fresh label entry of 0 could equal a real label.
    if (m_pageLabels[static_cast<std::size_t>(page)] == label)
      return;
  }
  resetPage(page, label);
}

// Puts one page back to the state before its first cycle: all cycle numbers become -1 and the
// values become their reset values, or 0 where none was given. The temporaries are shared by the
// pages and are left alone.
void ExecutionModel::resetPage(int page, int label) {
  const std::size_t p = static_cast<std::size_t>(page);
  m_pageLabels[p] = label;
  const std::size_t slots = static_cast<std::size_t>(m_slotCount);
  std::fill(m_segmentCycles.begin() + static_cast<std::ptrdiff_t>(p * slots),
            m_segmentCycles.begin() + static_cast<std::ptrdiff_t>((p + 1) * slots), -1);
  for (auto& [location, counters] : m_ioCycles) {
    (void)location;
    // A location's list reaches only as far as the highest page on which it was accessed; a
    // shorter list has nothing to reset.
    if (p < counters.size())
      counters[p] = -1;
  }
  const std::size_t base = static_cast<std::size_t>(m_temporarySize) + static_cast<std::size_t>(m_pageSize) * p;
  for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(m_pageSize, 0)); ++i) {
    if (i < m_resetValues.size())
      mpz_set(m_storage[base + i].value, m_resetValues[i].value);
    else
      mpz_set_ui(m_storage[base + i].value, 0);
  }
}

// The path's number becomes a one-element page path. Models given the same topPath use the same
// number, but each looks it up in its own m_pageIndex.
void ExecutionModel::initStorage(const std::string& topPath, int label) {
  auto& index = topPathIndex();
  auto it = index.find(topPath);
  if (it == index.end())
    it = index.emplace(topPath, static_cast<unsigned>(index.size())).first;
  selectStoragePage({it->second}, label);
}

void ExecutionModel::extendBlackBoxPath(std::vector<unsigned>& path, unsigned i) const {
  path = m_blackBoxPath;
  path.push_back(i);
}

int ExecutionModel::currentUniqueSimLabel() const {
  // The current page number starts at 0 while no page exists, so this check fails until a page has
  // been selected.
  if (!SIM_CHECK(isPage(m_currentPage), kSource))
    return -1;
  return m_pageLabels[static_cast<std::size_t>(m_currentPage)];
}

int ExecutionModel::getUniqueSimLabel() { return m_nextUniqueSim++; }

// ---------------------------------------------------------------------------
// In/out groups

InOutLocations* ExecutionModel::createNamedInOutStorage(const std::string& name,
                                                        const std::vector<ExecModelPortInfo>& ports) {
  // For a known name the existing group is returned and ports is ignored. Map nodes do not move,
  // so the pointer can serve as a key in depends and m_outputSegments.
  auto it = m_inOutGroups.find(name);
  if (it == m_inOutGroups.end())
    it = m_inOutGroups.emplace(name, InOutLocations(ports)).first;
  return &it->second;
}

InOutLocations* ExecutionModel::getInOut(const std::string& name) {
  auto it = m_inOutGroups.find(name);
  return it == m_inOutGroups.end() ? nullptr : &it->second;
}

void ExecutionModel::namePortBlockIndex(const std::string& port, const std::string& block, int index) {
  m_portBlocks[port] = std::make_pair(block, index);
}

// ---------------------------------------------------------------------------
// Segments

void ExecutionModel::appendStep(ExecStepBase* s) { m_currentSegment->steps.push_back(s); }

// Segments with equal dependency sets are shared, so steps added at different times for the same
// inputs end up in one segment. The list keeps segment addresses stable, which m_currentSegment
// and m_outputSegments rely on.
void ExecutionModel::setCurrentToSegmentWith(const std::set<InOutLocations*>& depends) {
  for (ExecSegment& s : m_segments) {
    if (s.depends == depends) {
      m_currentSegment = &s;
      return;
    }
  }
  m_segments.emplace_back(depends);
  m_currentSegment = &m_segments.back();
}

void ExecutionModel::newSegment(InOutLocations* g) { setCurrentToSegmentWith({g}); }

// The result depends on the union of the given sets; an empty list therefore selects the segment
// without dependencies.
void ExecutionModel::mergedSegment(const std::list<ExecSegment*>& segments) {
  std::set<InOutLocations*> depends;
  for (const ExecSegment* s : segments)
    depends.insert(s->depends.begin(), s->depends.end());
  setCurrentToSegmentWith(depends);
}

// executeSteps does not consult these dependencies, since the update segment waits for all
// ordinary segments anyway. They serve outputDepends.
void ExecutionModel::updateDepends(const std::list<ExecSegment*>& segments) {
  for (const ExecSegment* s : segments)
    m_updateSegment.depends.insert(s->depends.begin(), s->depends.end());
}

void ExecutionModel::selectSegment(int u) {
  if (u != 0)
    selectUpdateSegment();
  else
    selectFrontSegment();
}

void ExecutionModel::selectFrontSegment() { m_currentSegment = &m_segments.front(); }

void ExecutionModel::selectUpdateSegment() { m_currentSegment = &m_updateSegment; }

void ExecutionModel::outputRequiresCurrentSegment(InOutLocations* g) { m_outputSegments[g] = m_currentSegment; }

// A port without a block entry is taken to be a group of its own name.
InOutLocations* ExecutionModel::groupOfPort(const std::string& port) {
  auto block = m_portBlocks.find(port);
  return getInOut(block == m_portBlocks.end() ? port : block->second.first);
}

// An empty out asks about the update segment, and an empty in asks whether the segment has no
// dependencies at all. An output that was never tied to a segment gives false.
bool ExecutionModel::outputDepends(std::string out, std::string in) {
  const ExecSegment* segment = &m_updateSegment;
  if (!out.empty()) {
    InOutLocations* group = groupOfPort(out);
    if (!group)
      return false;
    auto it = m_outputSegments.find(group);
    if (it == m_outputSegments.end())
      return false;
    segment = it->second;
  }
  if (in.empty())
    return segment->depends.empty();
  return segment->depends.count(groupOfPort(in)) != 0;
}

// ---------------------------------------------------------------------------
// Running

ExecutionModel::EExecuteResult ExecutionModel::executeSteps(InOutLocations* g) {
  if (!SIM_CHECK_MSG(isPage(m_currentPage) && m_slotCount > 0 && g != nullptr, kSource,
                     "Run the model only with a storage layout, a selected page and a group."))
    return EXECUTED;
  const std::size_t p = static_cast<std::size_t>(m_currentPage);
  const std::size_t pageSlots = p * static_cast<std::size_t>(m_slotCount);
  // u is the last cycle completed on this page, -1 after a reset. A port counter equal to u has
  // not been accessed in the cycle under way. u and s refer into m_segmentCycles, so no step may
  // add a page to this model while it runs.
  int& u = m_segmentCycles[pageSlots + static_cast<std::size_t>(m_updateSegment.index)];

  // 1. Count this access of g's located ports: all of them must agree.
  int nextCycle = -1;
  for (const ExecModelPortInfo& port : g->m_ports) {
    const int l = port.getLocation();
    if (l < 0)
      continue;
    std::vector<int>& counters = m_ioCycles[l];
    if (counters.size() < p + 1)
      counters.resize(p + 1, -1);
    // After a reset the counter goes from -1 to 0 while u is -1, so the call goes on. Once the
    // cycle completes u is 0, and an output group accessed afterwards also counts to 0 and runs
    // nothing.
    const int ioCycle = ++counters[p];
    SIM_CHECK(nextCycle == -1 || nextCycle == ioCycle, kSource);
    nextCycle = ioCycle;
  }

  // 2. The update segment already completed the cycle of this access.
  if (u == nextCycle)
    return CYCLE_ALREADY_DONE;

  // 3. Input groups whose every located port was accessed in this cycle.
  m_ready.clear();
  for (auto& [name, group] : m_inOutGroups) {
    (void)name;
    // A group must be flagged as input before running if segments depend on it; otherwise it does
    // not become ready and they keep waiting.
    if (!group.m_isInput)
      continue;
    bool ready = true;
    for (const ExecModelPortInfo& port : group.m_ports) {
      const int l = port.getLocation();
      if (l < 0)
        continue;
      auto it = m_ioCycles.find(l);
      if (it == m_ioCycles.end() || it->second.size() <= p || it->second[p] == u) {
        ready = false;
        break;
      }
    }
    if (ready)
      m_ready.push_back(&group);
  }
  // The lambda searches m_ready at the time of the call, so it sees groups added during the loop
  // below.
  auto isReady = [this](InOutLocations* group) {
    return std::find(m_ready.begin(), m_ready.end(), group) != m_ready.end();
  };

  // 4. Ordinary segments that have not run in this cycle and have all their
  // inputs run now; those that already ran count their inputs as ready.
  bool allRan = true;
  for (ExecSegment& segment : m_segments) {
    if (!SIM_CHECK_MSG(segment.index >= 0 && segment.index < m_slotCount, kSource,
                       "Segments added after setStorageLayout have no slot."))
      continue;
    int& s = m_segmentCycles[pageSlots + static_cast<std::size_t>(segment.index)];
    // Say one segment has no dependencies and a second needs group a. Accessing an output group
    // first runs the first segment (s becomes 0) and leaves u at -1; the later access of a runs
    // only the second, and then the update segment.
    if (s == u) {
      if (std::all_of(segment.depends.begin(), segment.depends.end(), isReady)) {
        // The segment without dependencies is the first in the list, so the dump shows the page
        // before any step of the cycle has run.
        if (segment.depends.empty())
          dumpStorage(m_currentPage);
        for (ExecStepBase* step : segment.steps)
          step->apply(*this);
        ++s;
      } else {
        allRan = false;
      }
    } else {
      for (InOutLocations* group : segment.depends)
        if (!isReady(group))
          m_ready.push_back(group);
    }
  }

  // 5. The cycle completes with the update segment.
  if (allRan) {
    for (ExecStepBase* step : m_updateSegment.steps)
      step->apply(*this);
    // u catches up with the segments that ran, which makes them due again for the next cycle.
    ++u;
  }
  return EXECUTED;
}

// Groups run in the given order, and result i belongs to group i.
std::vector<ExecutionModel::EExecuteResult> ExecutionModel::executeSteps(const std::vector<InOutLocations*>& groups) {
  std::vector<EExecuteResult> results;
  results.reserve(groups.size());
  for (InOutLocations* g : groups)
    results.push_back(executeSteps(g));
  return results;
}

// ---------------------------------------------------------------------------
// Port and location access

ExecutionModel::ELookupResult ExecutionModel::write(int l, mpz_srcptr v) {
  // The check covers the whole store, not the page, so l must stay below the page size. Before the
  // first page exists the store is empty and the answer is LOOKUP_OUTSIDE_STORAGE.
  const int i = pagedLocation(l);
  if (i < 0 || static_cast<std::size_t>(i) >= m_storage.size())
    return LOOKUP_OUTSIDE_STORAGE;
  mpz_set(m_storage[static_cast<std::size_t>(i)].value, v);
  return LOOKUP_OK;
}

ExecutionModel::ELookupResult ExecutionModel::read(int l, mpz_ptr v) const {
  const int i = pagedLocation(l);
  if (i < 0 || static_cast<std::size_t>(i) >= m_storage.size())
    return LOOKUP_OUTSIDE_STORAGE;
  mpz_set(v, m_storage[static_cast<std::size_t>(i)].value);
  return LOOKUP_OK;
}

ExecutionModel::ELookupResult ExecutionModel::write(InOutLocations* g, unsigned k, mpz_srcptr v) {
  if (k >= g->getPortCount())
    return LOOKUP_NO_PORT;
  // A port without storage has location -1, which resolves to the last temporary if there are any;
  // callers ask getLocationExists first.
  return write(g->m_ports[k].getLocation(), v);
}

ExecutionModel::ELookupResult ExecutionModel::read(InOutLocations* g, unsigned k, mpz_ptr v) const {
  if (k >= g->getPortCount())
    return LOOKUP_NO_PORT;
  return read(g->m_ports[k].getLocation(), v);
}

ExecutionModel::ELookupResult ExecutionModel::getLocationExists(InOutLocations* g, unsigned k) const {
  if (k >= g->getPortCount())
    return LOOKUP_NO_PORT;
  const int l = g->m_ports[k].getLocation();
  const int i = pagedLocation(l);
  if (i < 0 || static_cast<std::size_t>(i) >= m_storage.size())
    return LOOKUP_OUTSIDE_STORAGE;
  return l < 0 ? LOOKUP_TEMPORARY : LOOKUP_OK;
}

// ---------------------------------------------------------------------------
// Texts

int ExecutionModel::writeStimulusRecord(FILE* f, InOutLocations* g) const {
  int words = 0;
  MPZ piece;
  for (const ExecModelPortInfo& port : g->m_ports) {
    if (!port.isVHDLEnabled())
      continue;
    const int l = port.getLocation();
    // A port without storage still takes up one word, a 0.
    if (l == -1) {
      std::fprintf(f, "%d ", 0);
      ++words;
      continue;
    }
    // Temporaries other than -1 have no location info: width 0, no words.
    const LocationInfo* info = l >= 0 ? getLocationInfo(static_cast<unsigned>(l)) : nullptr;
    const int n = info ? info->width : 0;
    MPZ value;
    read(l, value.value); // a location outside the store leaves 0
    // Words go out lowest first. Floor division keeps two's-complement bits for negative values:
    // -1 in 40 bits gives -1 for the low word and 255 for the remaining 8 bits, which are not
    // sign-extended.
    for (int k = 0; 32 * k < n; ++k) {
      // Bits 32k .. 32k+31 of the two's-complement value.
      mpz_fdiv_q_2exp(piece.value, value.value, static_cast<mp_bitcnt_t>(32 * k));
      const int remaining = n - 32 * k;
      mpz_fdiv_r_2exp(piece.value, piece.value, static_cast<mp_bitcnt_t>(remaining < 32 ? remaining : 32));
      const auto bits = static_cast<std::uint32_t>(mpz_get_ui(piece.value));
      std::fprintf(f, "%d ", static_cast<int>(static_cast<std::int32_t>(bits)));
      ++words;
    }
  }
  std::fprintf(f, "\n");
  return words;
}

void ExecutionModel::beginDump(FILE* f, int level) {
  if (level < 0 || f == nullptr)
    return;
  endDump();
  m_dumpFile = f;
  m_dumpLevel = level;
  m_ownsDumpFile = false;
}

bool ExecutionModel::beginDump(const std::string& path, int level) {
  if (level < 0)
    return false;
  // The new file is opened before the running dump ends, so a failed open leaves that dump in
  // place.
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f)
    return false;
  endDump();
  m_dumpFile = f;
  m_dumpLevel = level;
  m_ownsDumpFile = true;
  return true;
}

void ExecutionModel::endDump() {
  if (m_dumpFile) {
    if (m_ownsDumpFile)
      std::fclose(m_dumpFile);
    else
      std::fflush(m_dumpFile);
  }
  m_dumpFile = nullptr;
  m_dumpLevel = -1;
  m_ownsDumpFile = false;
}

// Writes the page's segment cycle numbers on one line, then one line per location; temporaries are
// not included. The caller must have checked the page number.
void ExecutionModel::writePage(FILE* f, int page, bool hexadecimal) const {
  const std::size_t p = static_cast<std::size_t>(page);
  std::fprintf(f, hexadecimal ? "PAGE %d :" : "PAGE %d", page);
  for (int slot = 0; slot < m_slotCount; ++slot)
    std::fprintf(f, " %d", m_segmentCycles[p * static_cast<std::size_t>(m_slotCount) + static_cast<std::size_t>(slot)]);
  std::fprintf(f, "\n");
  const std::size_t base = static_cast<std::size_t>(m_temporarySize) + static_cast<std::size_t>(m_pageSize) * p;
  for (int i = 0; i < m_pageSize; ++i)
    std::fprintf(f, "%d: %s\n", i,
                 mpzToString(m_storage[base + static_cast<std::size_t>(i)], hexadecimal ? -16 : 10).c_str());
}

void ExecutionModel::dumpStorage(int page) const {
  if (m_dumpLevel < 0 || !m_dumpFile || !isPage(page))
    return;
  writePage(m_dumpFile, page, true);
}

void ExecutionModel::dumpToFile(const std::string& path, int page, int) const {
  if (!isPage(page))
    return;
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f)
    return;
  writePage(f, page, false);
  std::fclose(f);
}

// Segments appear in list order with the update segment last, the order in which executeSteps
// visits them.
void ExecutionModel::transcribe(TranscriptionStep& w) const {
  for (const ExecSegment& s : m_segments) {
    w.putName(TranscriptionStep::s_segment);
    transcribeSegment(w, s);
  }
  w.putName(TranscriptionStep::s_segment);
  transcribeSegment(w, m_updateSegment);
}

void ExecutionModel::transcribeSegment(TranscriptionStep& w, const ExecSegment& s) const {
  for (const ExecStepBase* step : s.steps) {
    w.putName("[" + step->getClassName() + "]");
    step->transcribe(w);
  }
}

} // namespace simulation
