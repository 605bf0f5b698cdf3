#pragma once
// Fixtures shared by the folding library's tests: a kit context with the
// design builders, operation types made by hand from short type texts, a
// folder log on a scratch file that is the process-wide log for the test's
// life, latency services that answer from a table, and a scratch directory
// that is the current directory for a test's life.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "scratch_dir.h"

#include "sharemill/core/folder_log.h"
#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/storage_allocation.h"
#include "sharemill/core/input_description.h"
#include "sharemill/backend/latency_services.h"
#include "sharemill/core/operation_type.h"
#include "test_design.h"

namespace folder {

// Reaches the constructors and operations that belong to the allocation
// algorithms, so that tests can make allocations by hand.
class AllocationTestAccess {
public:
  static FuAllocation makeFuAllocation(boost::shared_ptr<const MachineComponentDatabase> database,
                                       const InputDescription& inputDescription) {
    return FuAllocation(std::move(database), inputDescription);
  }
  static void setValid(DualMemRegisterAllocation& allocation) { allocation.setValid(); }
  static void setRegisterNum(DualMemRegisterAllocation& allocation, const Variable& variable, int regNum) {
    allocation.setRegisterNum(variable, regNum);
  }
};

} // namespace folder

namespace sharemill_test {

using folder::AllocationTestAccess;

// The regular expression that matches the text literally.
std::string literal(const std::string& text);

// The statement ends the process through the internal-restriction handler
// (exit code 100) reporting the expression (quoted) or, for
// EXPECT_UNREACHABLE, the message "Code should be unreachable".
#define EXPECT_RESTRICTION(statement, expression)                                                     \
  do {                                                                                                \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                                   \
    EXPECT_EXIT(statement, ::testing::ExitedWithCode(100),                                            \
                ::sharemill_test::literal(std::string("'") + (expression) + "'"));                    \
  } while (0)
#define EXPECT_UNREACHABLE(statement)                                                                 \
  do {                                                                                                \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                                   \
    EXPECT_EXIT(statement, ::testing::ExitedWithCode(100), "Code should be unreachable");             \
  } while (0)

// Makes a directory of its own under the system's temporary directory and,
// when asked, the current directory; both are undone at the end (a scratch
// folder of the shared helper).
class ScratchDir {
public:
  explicit ScratchDir(bool enter = false);
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  const boost::filesystem::path& path() const { return m_path; }

private:
  ostrel_test::ScratchDir m_scratch;
  boost::filesystem::path m_path;
};

// A folder log on a scratch file, made the process-wide log; the previous
// pointer comes back at the end.
class LogCapture {
public:
  explicit LogCapture(int level);
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  // The file's whole content as it is now.
  std::string text() const;
  folder::FolderLog& log() { return *m_log; }

private:
  ScratchDir m_dir;
  folder::FolderLog* m_previous;
  std::unique_ptr<folder::FolderLog> m_log;
};

// Latency services whose measurement answers from a table keyed by block
// type text (the default for types not in the table) and counts every
// measurement.
class TableLatencyServices : public folder::LatencyServices {
public:
  explicit TableLatencyServices(std::map<std::string, int> latencies = {}, int defaultLatency = 1);

  mutable std::map<std::string, int> measured;

protected:
  int measureLatency(const folder::OperationType& type) const override;

private:
  std::map<std::string, int> m_latencies;
  int m_defaultLatency;
};

// A test with a current kit context, the design builders and makers of
// operation types.
class FolderTest : public test_design::TypeDesignTest {
protected:
  // A type with the block type text, inputs named 0, 1, ... and outputs
  // named 0, 1, ..., each of the short type (e.g. "u8.0"), with the
  // parameters given as (key text, value text) and every port in the
  // default domain.
  folder::OperationType opType(const std::string& blockType, int numInputs, int numOutputs,
                               const std::string& shortType = "u8.0",
                               const std::vector<std::pair<std::string, std::string>>& params = {}) const;
  // The same with the domain of every input (and output) given by name.
  folder::OperationType opTypeInDomains(const std::string& blockType, const std::vector<std::string>& inputDomains,
                                        const std::vector<std::string>& outputDomains,
                                        const std::string& shortType = "u8.0") const;
  // A parameter map from (key text, value text) pairs.
  folder::OperationType::ParamMap params(const std::vector<std::pair<std::string, std::string>>& entries) const;
  // The sample write and read types of the sample-delay splitting.
  folder::OperationType sampleWriteType(int bits = 8) const;
  folder::OperationType sampleReadType(int bits = 8) const;
};

// "id:name" of every operation, in list order.
std::vector<std::string> opList(const folder::InputDescription& graph);

// Every whole-port connection of the graph as "a.p->b.q" with operation
// names (each driver list entry once), sorted.
std::vector<std::string> connectionList(const folder::InputDescription& graph);

} // namespace sharemill_test
