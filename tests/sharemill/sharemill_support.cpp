/*
 * Builds the hand-made operation types, captured logs and table-driven latencies that tests feed
 * to the folding library, and turns its graphs back into text they can compare. The log capture
 * swaps a process-wide pointer for its own lifetime, so nested captures must end in reverse order.
 * The type makers all go through short type texts and number their ports from 0, inputs and
 * outputs separately. The two listing functions read a graph without changing it.
 */
#include "sharemill_support.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"

namespace sharemill_test {

namespace fs = boost::filesystem;

// Puts a backslash before each regular expression metacharacter and copies the rest, so "a.b(c)"
// becomes "a\.b\(c\)". Empty text gives an empty pattern.
std::string literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

ScratchDir::ScratchDir(bool enter) : m_scratch("sharemill_test", enter), m_path(m_scratch.str()) {}

ScratchDir::~ScratchDir() = default;

// The scratch directory member is declared before the log, so it exists when the log's path is
// formed. The old pointer is saved before the body replaces it.
LogCapture::LogCapture(int level)
    : m_previous(folder::g_folderLog),
      m_log(std::make_unique<folder::FolderLog>(m_dir.path() / "sharemill.log",
                                                static_cast<folder::FolderLog::LogLevel>(level))) {
  folder::g_folderLog = m_log.get();
}

LogCapture::~LogCapture() {
  m_log.reset();
  folder::g_folderLog = m_previous;
}

// Reads the file from disk, so it shows only what the log has already written out. A file that is
// empty or cannot be opened gives an empty string.
std::string LogCapture::text() const {
  std::ifstream in((m_dir.path() / "sharemill.log").string());
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

TableLatencyServices::TableLatencyServices(std::map<std::string, int> latencies, int defaultLatency)
    : folder::LatencyServices(nullptr), m_latencies(std::move(latencies)), m_defaultLatency(defaultLatency) {}

int TableLatencyServices::measureLatency(const folder::OperationType& type) const {
  const std::string blockType = type.getBlockTypeRef()->toString();
  // Counts before the lookup, so types answered by the default are counted too. The key is the
  // block type text alone: types that differ only in parameters or port widths share one count and
  // one latency.
  ++measured[blockType];
  auto it = m_latencies.find(blockType);
  return it == m_latencies.end() ? m_defaultLatency : it->second;
}

folder::OperationType::ParamMap FolderTest::params(
    const std::vector<std::pair<std::string, std::string>>& entries) const {
  folder::OperationType::ParamMap map;
  for (const auto& [key, value] : entries) map.emplace(str(key), pv(value));
  return map;
}

folder::OperationType FolderTest::opType(const std::string& blockType, int numInputs, int numOutputs,
                                         const std::string& shortType,
                                         const std::vector<std::pair<std::string, std::string>>& paramList) const {
  folder::OperationType::NameList inNames, outNames, inTypes, outTypes;
  for (int i = 0; i < numInputs; ++i) {
    inNames.push_back(num(i));
    inTypes.push_back(type(shortType));
  }
  for (int i = 0; i < numOutputs; ++i) {
    outNames.push_back(num(i));
    outTypes.push_back(type(shortType));
  }
  return folder::OperationType(str(blockType), params(paramList), inNames, outNames, inTypes, outTypes);
}

// The lengths of the domain lists set the port counts: two input domains give inputs 0 and 1, in
// list order. The parameter map stays empty.
folder::OperationType FolderTest::opTypeInDomains(const std::string& blockType,
                                                  const std::vector<std::string>& inputDomains,
                                                  const std::vector<std::string>& outputDomains,
                                                  const std::string& shortType) const {
  folder::OperationType::NameList inNames, outNames, inTypes, outTypes, inDomains, outDomains;
  for (std::size_t i = 0; i < inputDomains.size(); ++i) {
    inNames.push_back(num(static_cast<int>(i)));
    inTypes.push_back(type(shortType));
    inDomains.push_back(str(inputDomains[i]));
  }
  for (std::size_t i = 0; i < outputDomains.size(); ++i) {
    outNames.push_back(num(static_cast<int>(i)));
    outTypes.push_back(type(shortType));
    outDomains.push_back(str(outputDomains[i]));
  }
  return folder::OperationType(str(blockType), {}, inNames, outNames, inTypes, outTypes, inDomains, outDomains);
}

// With 8 bits the port type text is "u8.0". The read type differs only in its parameter value,
// which is what tells the two apart.
folder::OperationType FolderTest::sampleWriteType(int bits) const {
  return opType("terminalBlock", 1, 1, "u" + std::to_string(bits) + ".0",
                {{"splitDelayOperation", "splitDelayWrite"}});
}

folder::OperationType FolderTest::sampleReadType(int bits) const {
  return opType("terminalBlock", 1, 1, "u" + std::to_string(bits) + ".0",
                {{"splitDelayOperation", "splitDelayRead"}});
}

// Left in the graph's own order, so a comparison also checks that order.
std::vector<std::string> opList(const folder::InputDescription& graph) {
  std::vector<std::string> result;
  for (const folder::Operation* op : graph.getOperationsConst())
    result.push_back(std::to_string(op->getUniqueIdentifier()) + ":" + op->getName());
  return result;
}

std::vector<std::string> connectionList(const folder::InputDescription& graph) {
  std::vector<std::string> result;
  for (const folder::Operation* op : graph.getOperationsConst())
    for (int q = 0; q < op->numInputs(); ++q)
      for (const folder::TerminalSpecification& driver : op->getDriverList(q))
        result.push_back(driver.getOpPortPair().first->getName() + "." +
                         std::to_string(driver.getOpPortPair().second) + "->" + op->getName() + "." +
                         std::to_string(q));
  // Sorting frees the result from the order of operations and drivers, while repeated entries
  // stay. The order is textual, so "a.10->b.0" comes before "a.2->b.0".
  std::sort(result.begin(), result.end());
  return result;
}

} // namespace sharemill_test
