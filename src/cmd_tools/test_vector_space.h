#pragma once
// The room that the stimulus and response files of a run take, estimated
// from the options and the ports before anything is written, and the check
// of that room against the free space of the file system the files go to.
// A count typed with one digit too many would otherwise run for hours and
// fill the disk; a run whose files fit is not limited.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cmd_tools/testing_options.h"
#include "mqx_common/port_spec.h"

// What the test-vector files of a run take at most.
struct TestVectorFileEstimate {
  // Test vectors of every category requested, the edge-region walks at
  // their longest.
  std::uint64_t vectors = 0;
  // The longest stimulus and response line, line end included.
  std::uint64_t stimulusLineBytes = 0;
  std::uint64_t responseLineBytes = 0;
  // Both files (vectors times both line lengths, held at the largest
  // 64-bit value; with an enable half as many lines again for the cycles
  // that hold a vector), without the pipeline-fill and flush lines (one
  // pair per pipeline stage, unknown before the model is made).
  std::uint64_t bytes = 0;
  // The option whose category gives the most vectors ("-randomTests",
  // "-exhaustiveTests", "-specialCaseTests", ...; empty without vectors)
  // and its share.
  std::string largestCategory;
  std::uint64_t largestCategoryVectors = 0;
};

// The estimate for a run of the test-vector driver with these ports and
// options (as populateStmFilesFP writes them).
TestVectorFileEstimate estimateTestVectorFiles(const PortSpecList& inputs, const PortSpecList& outputs,
                                               const TestingOptions& t);

// Whether a run of the test-vector driver with these options writes any
// test vector: in the direct mode a category with vectors (the estimate's),
// with an enable or split outputs random or exhaustive ones, in the
// accumulator's mode random ones, in the folded unit's its operations.
bool writesTestVectors(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t);

// Answers the free space, in bytes, of the file system that holds the
// directory, or nothing when it cannot be found out.
using FreeSpaceQuery = std::function<std::optional<std::uintmax_t>(const std::filesystem::path&)>;
// Replaces the query that checkTestVectorSpace asks (tests stand in a small
// file system with it); an empty function puts back the file system's own
// answer (the space available to the user). Returns the query replaced.
FreeSpaceQuery setFreeSpaceQuery(FreeSpaceQuery query);

// Raises TestVectorError when the estimated files would not fit in the free
// space of the directory they go to ("./<unitName>", or the current
// directory while that does not exist), naming the test count, the
// estimate and the free space, and, where special values or exhaustive
// values give most of the vectors, that option and how to get a smaller
// bench. Nothing is checked when the free space
// cannot be found out: the writers then report what goes wrong.
void checkTestVectorSpace(const std::string& unitName, const PortSpecList& inputs, const PortSpecList& outputs,
                          const TestingOptions& t);

// A byte count for people: "512 bytes", "3.4 KB", "337.2 GB" (powers of
// 1000).
std::string describeBytes(std::uint64_t bytes);
