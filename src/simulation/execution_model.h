#pragma once
// The execution model: the compiled, steppable form of one generated
// subsystem for bit-accurate simulation.
//
// Storage is a flat vector of wide integers: the temporaries first (shared by
// all pages), then one page per instance of the subsystem. A location l >= 0
// is page-relative (index temporaries + pageSize * currentPage + l); a
// location l < 0 is a temporary (index temporaries + l, so -1 is the last
// one). Steps are kept in ordinary segments, each gated by the input groups
// it depends on, and one update segment that runs last in every cycle.
//
// A host takes a label per simulation run (getUniqueSimLabel), selects a
// page with initStorage, then once per cycle and for each in/out group
// exactly once: writes the ports of an input group that answer LOOKUP_OK to
// getLocationExists and calls executeSteps for it; or calls executeSteps for
// an output group and reads its ports.

#include <cstdio>
#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "simulation/amath.h"
#include "simulation/value_refs.h"

class TranscriptionStep;

namespace simulation {

class ExecStepBase;

// One port of a named in/out group.
class ExecModelPortInfo {
public:
  enum EPortType : std::int32_t { OUTPUT_PORT = 0, INPUT_PORT = 1 };

  ExecModelPortInfo() = default;
  ExecModelPortInfo(int location, EPortType type, const std::string& name, bool vhdlEnabled)
      : m_type(type), m_name(name), m_location(location), m_vhdlEnabled(vhdlEnabled) {}
  ExecModelPortInfo(const ExecModelPortInfo&) = default;
  ExecModelPortInfo& operator=(const ExecModelPortInfo&) = default;

  EPortType getPortType() const { return m_type; }
  const std::string& getName() const { return m_name; }
  // Page-relative storage location; -1 when the port has no storage.
  int getLocation() const { return m_location; }
  // Whether the port takes part in stimulus records.
  bool isVHDLEnabled() const { return m_vhdlEnabled; }

private:
  EPortType m_type = OUTPUT_PORT;
  std::string m_name;
  int m_location = -1;
  bool m_vhdlEnabled = false;
};

// A named group of ports that a host accesses together once per cycle.
class InOutLocations {
public:
  InOutLocations() = default;
  explicit InOutLocations(const std::vector<ExecModelPortInfo>& ports) : m_ports(ports) {}
  InOutLocations(const InOutLocations&) = default;
  InOutLocations& operator=(const InOutLocations&) = default;

  unsigned getPortCount() const { return static_cast<unsigned>(m_ports.size()); }

  std::vector<ExecModelPortInfo> m_ports;
  // Used by the C++ model writer; the model never reads it.
  std::string m_label;
  // The group carries model inputs: only input groups gate segments.
  bool m_isInput = false;
};

// The bit width of one page-relative location.
struct LocationInfo {
  int width = 0;
};

// Steps that run together once per cycle when the input groups in depends
// have arrived. The segment owns its steps; it cannot be copied.
struct ExecSegment {
  ExecSegment() = default;
  explicit ExecSegment(std::set<InOutLocations*> d) : depends(std::move(d)) {}
  ExecSegment(const ExecSegment&) = delete;
  ExecSegment& operator=(const ExecSegment&) = delete;
  ~ExecSegment();

  // Slot number, set by setStorageLayout; -1 until then.
  int index = -1;
  std::set<InOutLocations*> depends;
  std::vector<ExecStepBase*> steps;
};

class ExecutionModel {
public:
  enum EExecuteResult { EXECUTED = 0, CYCLE_ALREADY_DONE = 1 };
  enum ELookupResult {
    LOOKUP_OK = 0,
    LOOKUP_NO_PORT = 1,
    LOOKUP_OUTSIDE_STORAGE = 2,
    LOOKUP_TEMPORARY = 3,
  };
  using LocationInfo = simulation::LocationInfo;

  // Creates one ordinary segment without dependencies as the current
  // segment and registers the model under the next id. The working
  // references need the temporary-variable stacks (allocateTempVarStacks).
  explicit ExecutionModel(const std::string& name = "default");
  // The model owns its segments and steps; copying would share them.
  ExecutionModel(const ExecutionModel&) = delete;
  ExecutionModel& operator=(const ExecutionModel&) = delete;
  // Unregisters the model and destroys its segments with their steps. A
  // dump stream passed to beginDump stays open; one the model opened from a
  // path is closed.
  ~ExecutionModel();

  // --- identity ---
  int getId() const;
  // True between the construction and the destruction of m.
  static bool stillExists(ExecutionModel* m);
  const std::string& getName() const { return m_name; }

  // --- layout ---
  void setStorageLayout(int pageSize, int temporarySize);
  // Allocates n page-relative locations and returns the first; allowed only
  // before the first page is created, with n > 0 and a layout set.
  int increasePageSize(int n);
  void resetTemporaries();
  // Width of temporary location -index, for 1 <= index <= temporary size.
  void setTemporaryBitWidth(int index, unsigned width);
  const std::vector<int>& getTemporaryWidths() const { return m_temporaryWidths; }
  int getPageSize() const { return m_pageSize; }
  int getPageCount() const { return m_pageCount; }
  int getTemporarySize() const { return m_temporarySize; }
  int getSlotCount() const { return m_slotCount; }
  int getCurrentPage() const { return m_currentPage; }
  void setLocationInfo(unsigned i, const LocationInfo& info);
  const LocationInfo* getLocationInfo(unsigned i) const;
  const std::vector<LocationInfo>& getLocationInfos() const { return m_locationInfos; }
  // Reset value of page-relative location l (l >= 0).
  void locationResetValue(int l, MPZ& v);
  const std::vector<MPZ>& getResetValues() const { return m_resetValues; }
  void setCycleAccurate(bool on) { m_cycleAccurate = on; }
  bool isCycleAccurate() const { return m_cycleAccurate; }

  // --- pages ---
  // Selects the page of an instance path, creating it on first use; a page
  // is reset when it is new or when its label differs from label.
  void selectStoragePage(const std::vector<unsigned>& path, int label);
  // Selects the page of a top-level instance path (indexed process-wide in
  // order of first use).
  void initStorage(const std::string& topPath, int label);
  // path = the selected page's path followed by i.
  void extendBlackBoxPath(std::vector<unsigned>& path, unsigned i) const;
  const std::vector<unsigned>& getBlackBoxPath() const { return m_blackBoxPath; }
  int currentUniqueSimLabel() const;
  // A new label for a new simulation run.
  static int getUniqueSimLabel();

  // --- binding (unchecked locations) ---
  void bindToStorage(FixedRef& r, int l) { r.bind(m_storage[static_cast<std::size_t>(pagedLocation(l))].value); }
  std::pair<FixedRef::VectorRef, int> getStorageRef(int l) {
    return {FixedRef::VectorRef(&m_storage), pagedLocation(l)};
  }
  // The working references that steps bind to storage while they execute.
  FixedRef& getFirstInputRef() { return m_in0; }
  FixedRef& getSecondInputRef() { return m_in1; }
  FixedRef& getOutputRef() { return m_out; }
  const std::vector<MPZ>& getStorage() const { return m_storage; }

  // --- in/out groups ---
  InOutLocations* createNamedInOutStorage(const std::string& name,
                                          const std::vector<ExecModelPortInfo>& ports);
  InOutLocations* getInOut(const std::string& name);
  std::map<std::string, InOutLocations>& getInOutMap() { return m_inOutGroups; }
  const std::map<std::string, InOutLocations>& getInOutMap() const { return m_inOutGroups; }
  void namePortBlockIndex(const std::string& port, const std::string& block, int index);

  // --- segments ---
  // Appends s to the current segment, which takes ownership.
  void appendStep(ExecStepBase* s);
  void newSegment(InOutLocations* g);
  void mergedSegment(const std::list<ExecSegment*>& segments);
  void updateDepends(const std::list<ExecSegment*>& segments);
  void selectSegment(int u);
  void selectFrontSegment();
  void selectUpdateSegment();
  ExecSegment* getSegment() const { return m_currentSegment; }
  std::list<ExecSegment>& getSegments() { return m_segments; }
  const std::list<ExecSegment>& getSegments() const { return m_segments; }
  ExecSegment& getUpdateSegment() { return m_updateSegment; }
  const ExecSegment& getUpdateSegment() const { return m_updateSegment; }
  void outputRequiresCurrentSegment(InOutLocations* g);
  bool outputDepends(std::string out, std::string in);

  // --- running ---
  EExecuteResult executeSteps(InOutLocations* g);
  std::vector<EExecuteResult> executeSteps(const std::vector<InOutLocations*>& groups);

  // --- port and location access ---
  ELookupResult write(int l, mpz_srcptr v);
  ELookupResult read(int l, mpz_ptr v) const;
  ELookupResult write(InOutLocations* g, unsigned k, mpz_srcptr v);
  ELookupResult read(InOutLocations* g, unsigned k, mpz_ptr v) const;
  ELookupResult getLocationExists(InOutLocations* g, unsigned k) const;

  // --- texts ---
  // One line of stimulus words for g; returns the number of words.
  int writeStimulusRecord(FILE* f, InOutLocations* g) const;
  // Installs a dump stream owned by the caller (level >= 0, f not null).
  void beginDump(FILE* f, int level);
  // Opens path for the dump; the model owns and closes that stream. Returns
  // false (and installs nothing) when the file cannot be created.
  bool beginDump(const std::string& path, int level);
  // Stops dumping; closes the stream only when the model opened it.
  void endDump();
  FILE* getDumpFile() const { return m_dumpFile; }
  int getDumpLevel() const { return m_dumpLevel; }
  void dumpStorage(int page) const;
  void dumpToFile(const std::string& path, int page, int unused) const;
  void transcribe(TranscriptionStep& w) const;

private:
  int pagedLocation(int l) const { return l >= 0 ? m_temporarySize + m_pageSize * m_currentPage + l : m_temporarySize + l; }
  void resetPage(int page, int label);
  void transcribeSegment(TranscriptionStep& w, const ExecSegment& s) const;
  void setCurrentToSegmentWith(const std::set<InOutLocations*>& depends);
  void writePage(FILE* f, int page, bool hexadecimal) const;
  bool isPage(int page) const { return page >= 0 && page < m_pageCount; }
  InOutLocations* groupOfPort(const std::string& port);

  std::list<ExecSegment> m_segments;
  ExecSegment m_updateSegment;
  ExecSegment* m_currentSegment = nullptr;
  std::map<std::string, InOutLocations> m_inOutGroups;
  std::map<std::string, std::pair<std::string, int>> m_portBlocks;
  std::map<InOutLocations*, ExecSegment*> m_outputSegments;
  std::map<int, std::vector<int>> m_ioCycles;
  std::vector<LocationInfo> m_locationInfos;
  std::vector<MPZ> m_storage;
  std::vector<MPZ> m_resetValues;
  std::vector<int> m_segmentCycles;
  std::vector<int> m_pageLabels;
  int m_temporarySize = 0;
  std::vector<int> m_temporaryWidths;
  int m_currentPage = 0;
  int m_pageSize = -1;
  int m_slotCount = 0;
  int m_pageCount = 0;
  std::string m_name;
  std::vector<unsigned> m_blackBoxPath;
  std::map<std::vector<unsigned>, int> m_pageIndex;
  bool m_cycleAccurate = false;
  FixedRef m_in0;
  FixedRef m_in1;
  FixedRef m_out;
  FILE* m_dumpFile = nullptr;
  int m_dumpLevel = -1;
  bool m_ownsDumpFile = false;
  // Scratch set of the ready groups of one run pass (kept to avoid an
  // allocation per pass).
  std::vector<InOutLocations*> m_ready;

  static std::unordered_map<const ExecutionModel*, int>& modelRegistry();
  static std::unordered_map<std::string, unsigned>& topPathIndex();
  static int m_nextUniqueId;
  static int m_nextUniqueSim;
};

} // namespace simulation
