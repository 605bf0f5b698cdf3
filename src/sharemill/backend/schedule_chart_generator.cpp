/*
 * Turns a finished schedule into an HTML table of time steps against functional units and storage.
 * collectChartTable does the analysis: it picks the rows, names them and records which pairs of
 * time and row are marked. chartText then renders that table without looking at the schedule
 * again, and createHTMLChart runs the two in turn and writes the file. The two halves share only
 * ChartTableInfo, so a row added to its vectors also needs an entry in the matching name map,
 * because the lookup by at() throws for a missing one.
 */
#include "sharemill/backend/schedule_chart_generator.h"

#include <algorithm>

#include <boost/filesystem/fstream.hpp>
#include <boost/format.hpp>

#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/input_description.h"
#include "sharemill/backend/latency_services.h"
#include "sharemill/core/schedule.h"
#include "sharemill/core/storage_allocation.h"
#include "util/zarn_assert.h"
#include "vorsk/key_constants.h"

namespace folder {

namespace {

// Only the relative order of these ranks matters, as they are compared and never stored. A kind
// without a case of its own sorts after the four named ones.
int chartPosition(StorageImplementationType type) {
  switch (type) {
  case SI_DUAL_MEM:
    return 0;
  case SI_REGISTER:
    return 1;
  case SI_DELAY_CHAIN:
    return 2;
  case SI_FEEDTHROUGH:
    return 3;
  default:
    return 5;
  }
}

// The text with the characters that mark up HTML written as references.
std::string escapeHtml(const std::string& text) {
  // The input is read once and the result is built separately, so the ampersand of an inserted
  // reference is not escaped again. A less-than sign between two letters turns three characters
  // into six.
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string rgb(int r, int g, int b) { return (boost::format("rgb(%d,%d,%d)") % r % g % b).str(); }

// The colour goes into the style attribute as it is, without escaping; the callers pass text from
// rgb or a fixed colour name. The inner div gives the otherwise empty cell its width.
std::string cell(const std::string& colour) {
  return "<td style=\"background-color:" + colour + ";\"><div style=\"width:25px;\"></div></td>\n";
}

} // namespace

// The rank decides between different kinds, and the descriptions' own order is consulted only
// within one kind.
bool compareSiDescriptionsForChart(const SiDescription* a, const SiDescription* b) {
  const StorageImplementationType kindA = a->getStorageImplementationType();
  const StorageImplementationType kindB = b->getStorageImplementationType();
  if (kindA != kindB) return chartPosition(kindA) < chartPosition(kindB);
  return *a < *b;
}

ChartGeneratorImpl::ChartTableInfo ChartGeneratorImpl::collectChartTable(
    const boost::shared_ptr<MachineComponentDatabase>& database, const InputDescription& inputDescription,
    const FuAllocation& fuAllocation, const StorageAllocation& storageAllocation, const Schedule& schedule,
    const DelayInformation& delays) {
  ChartTableInfo info;
  // Number of the last column, inclusive. With a last write at 12, a last schedule time of 10 and
  // 4 channels, it is max(12, 10 + 4 - 1) = 13.
  info.lastTimestep =
      std::max(schedule.getLastVariableWriteTime(), schedule.getLastScheduleTime() + schedule.getNumChannels() - 1);
  for (const FuDescription* fud : database->getAllFunctionalUnits()) {
    const OperationType type = fud->getOpType();
    if (!type.isScheduledOpType()) continue;
    info.fus.push_back(fud);
    std::string label = type.getBlockTypeRef()->toString();
    // Model blocks share one block type, so the tag, where valid, is appended after an underscore
    // to tell their rows apart.
    if (type.getBlockTypeRef() == vorsk::PureValueRef(vorsk::A_MODEL_BLOCK) && type.isParam(vorsk::A_FOLDING_KERNEL_TAG)) {
      const vorsk::ValueRefBase<vorsk::Value> tag = type.getParamValue(vorsk::A_FOLDING_KERNEL_TAG);
      if (tag.valid()) label += "_" + tag->toString();
    }
    info.m_fuNameMap.emplace(fud, label);
  }
  for (const SiDescription* sid : database->getAllStorageImplementations()) {
    const StorageImplementationType kind = sid->getStorageImplementationType();
    // Storage skipped here gets no row, and the cell loop below runs over info.sis, so its
    // variables leave no cells either.
    if (kind == SI_FEEDTHROUGH || kind == SI_NONE) continue;
    info.sis.push_back(sid);
    info.m_siNameMap.emplace(sid, sid->getDebugName());
  }
  // Only the storage rows are sorted; the functional units keep the order in which the database
  // lists them.
  std::sort(info.sis.begin(), info.sis.end(), compareSiDescriptionsForChart);

  const FuAllocationReverse fuReverse(inputDescription, fuAllocation);
  for (const FuDescription* fud : info.fus) {
    // The delay depends on the unit's operation type alone, so one lookup serves all operations
    // allocated to the unit.
    const int delay = delays.getDelay(fud->getOpType());
    for (const Operation* op : fuReverse.getAllocatedOperations(fud)) {
      const int start = schedule.getScheduleTime(*op);
      info.fuIssueCells.emplace(start, fud);
      // The issue step itself is not counted as busy: start 3 with delay 2 gives an issue cell at
      // 3 and busy cells at 4 and 5. A delay of 0 gives no busy cell.
      for (int t = start + 1; t <= start + delay; ++t) info.fuBusyCells.emplace(t, fud);
    }
  }
  const StorageAllocationReverse siReverse(inputDescription, storageAllocation);
  for (const SiDescription* sid : info.sis)
    for (const Variable& variable : siReverse.getAllocatedVariables(sid)) {
      const Operation* op = variable.getOperation();
      // A value appears once its producer's delay has passed. Scheduled at 3 with delay 2 and
      // written at 7, it gives an output cell at 5 and pending cells at 6 and 7; written at 5, it
      // gives the output cell alone.
      const int outputTime = schedule.getScheduleTime(*op) + delays.getDelay(op->getOpType());
      const int writeTime = schedule.getVariableWriteTime(variable);
      ZARN_ASSERT(writeTime >= outputTime, nullptr);
      info.siOutputCells.emplace(outputTime, sid);
      for (int t = outputTime + 1; t <= writeTime; ++t) info.siPendingCells.emplace(t, sid);
    }
  return info;
}

std::string ChartGeneratorImpl::chartText(const ChartTableInfo& info) {
  std::string text = "<html>\n<head><title>Machine Schedule Chart</title></head>\n<body>\n";
  text += "<table style=\"border-collapse: collapse; border: 1px solid black;\">\n";
  text += "<tr style=\"border-bottom: 2px solid black;\">\n<th></th>\n";
  for (int t = 0; t <= info.lastTimestep; ++t)
    text += "<th style=\"text-align: center; border-bottom: 2px solid black;\">" + std::to_string(t) + "</th>\n";
  text += "</tr>\n";
  for (const FuDescription* fud : info.fus) {
    text += "<tr style=\"border: 1px solid grey;\">\n<td>" + escapeHtml(info.getFuName(fud)) + "</td>\n";
    // Issue is tested before busy, so a step in which a unit starts one operation while another is
    // still in progress is drawn as an issue.
    for (int t = 0; t <= info.lastTimestep; ++t)
      text += cell(info.fuIssueCells.count({t, fud})  ? rgb(0, 0, 0)
                   : info.fuBusyCells.count({t, fud}) ? rgb(127, 127, 127)
                                                      : "white");
    text += "</tr>\n";
  }
  for (const SiDescription* sid : info.sis) {
    text += "<tr style=\"border: 1px solid grey;\">\n<td>" + escapeHtml(info.getSiName(sid)) + "</td>\n";
    // An arriving value takes precedence over a waiting one when both fall on the same storage and
    // step.
    for (int t = 0; t <= info.lastTimestep; ++t)
      text += cell(info.siOutputCells.count({t, sid})    ? rgb(155, 0, 155)
                   : info.siPendingCells.count({t, sid}) ? rgb(205, 127, 205)
                                                         : "white");
    text += "</tr>\n";
  }
  text += "</table>\n</body>\n</html>\n";
  return text;
}

void ChartGeneratorImpl::createHTMLChart(const boost::filesystem::path& file,
                                         const boost::shared_ptr<MachineComponentDatabase>& database,
                                         const InputDescription& inputDescription, const FuAllocation& fuAllocation,
                                         const StorageAllocation& storageAllocation, const Schedule& schedule,
                                         const DelayInformation& delays) {
  // The table is collected before the file is opened and truncated, so an exception during
  // collection leaves an earlier chart as it was.
  const ChartTableInfo info =
      collectChartTable(database, inputDescription, fuAllocation, storageAllocation, schedule, delays);
  boost::filesystem::ofstream out(file, std::ios::out | std::ios::trunc);
  if (!out) return;
  out << chartText(info);
}

void ScheduleChartGenerator::createHTMLChart(const boost::filesystem::path& file,
                                             const boost::shared_ptr<MachineComponentDatabase>& database,
                                             const InputDescription& inputDescription,
                                             const FuAllocation& fuAllocation,
                                             const StorageAllocation& storageAllocation, const Schedule& schedule,
                                             const DelayInformation& delays) {
  ChartGeneratorImpl::createHTMLChart(file, database, inputDescription, fuAllocation, storageAllocation, schedule,
                                      delays);
}

} // namespace folder
