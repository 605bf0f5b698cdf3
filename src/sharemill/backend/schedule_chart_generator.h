#pragma once
// The schedule chart of a folded machine, a report for the designer: an
// HTML table with one column per step of the program, one row per scheduled
// functional unit and one per register, delay chain and dual memory, each
// cell coloured by what the unit (issue, busy) or the storage (a value
// arrives, a value waits for its write) does in that step.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include "sharemill/core/machine_component_desc.h"

namespace folder {

class DelayInformation;
class FuAllocation;
class InputDescription;
class Schedule;
class StorageAllocation;

// The order of the chart's storage rows: dual memories, registers, delay
// chains, feedthroughs, then storage of no kind; within a kind by number.
bool compareSiDescriptionsForChart(const SiDescription* a, const SiDescription* b);

class ChartGeneratorImpl {
public:
  struct ChartTableInfo {
    int lastTimestep = 0;
    // The rows, in order.
    std::vector<const FuDescription*> fus;
    std::vector<const SiDescription*> sis;
    std::map<const FuDescription*, std::string, FuDescriptionPtrCompare> m_fuNameMap;
    std::map<const SiDescription*, std::string, SiDescriptionPtrCompare> m_siNameMap;
    std::set<std::pair<int, const FuDescription*>> fuIssueCells;
    std::set<std::pair<int, const FuDescription*>> fuBusyCells;
    std::set<std::pair<int, const SiDescription*>> siOutputCells;
    std::set<std::pair<int, const SiDescription*>> siPendingCells;

    const std::string& getFuName(const FuDescription* fud) const { return m_fuNameMap.at(fud); }
    const std::string& getSiName(const SiDescription* sid) const { return m_siNameMap.at(sid); }
  };

  static void createHTMLChart(const boost::filesystem::path& file,
                              const boost::shared_ptr<MachineComponentDatabase>& database,
                              const InputDescription& inputDescription, const FuAllocation& fuAllocation,
                              const StorageAllocation& storageAllocation, const Schedule& schedule,
                              const DelayInformation& delays);
  // The table of the chart.
  static ChartTableInfo collectChartTable(const boost::shared_ptr<MachineComponentDatabase>& database,
                                          const InputDescription& inputDescription, const FuAllocation& fuAllocation,
                                          const StorageAllocation& storageAllocation, const Schedule& schedule,
                                          const DelayInformation& delays);
  // The HTML text of the table; labels are escaped.
  static std::string chartText(const ChartTableInfo& info);
};

class ScheduleChartGenerator {
public:
  // Writes the chart to the file, replacing an earlier file; a file that
  // cannot be written gives no chart and no message.
  static void createHTMLChart(const boost::filesystem::path& file,
                              const boost::shared_ptr<MachineComponentDatabase>& database,
                              const InputDescription& inputDescription, const FuAllocation& fuAllocation,
                              const StorageAllocation& storageAllocation, const Schedule& schedule,
                              const DelayInformation& delays);
};

} // namespace folder
