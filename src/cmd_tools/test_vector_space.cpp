// The room of the test-vector files and its check against free space.

#include "cmd_tools/test_vector_space.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

#include "cmd_tools/edge_regions.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/stimulus_generators.h"
#include "cmd_tools/test_vector_driver.h"

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > kMax / a ? kMax : a * b;
}

// Digits of 2^width - 1 in the base (at least one digit).
std::uint64_t digitsOfLargest(unsigned width, double bitsPerDigit) {
  if (width == 0) return 1;
  return static_cast<std::uint64_t>(std::ceil(static_cast<double>(width) / bitsPerDigit - 1e-9));
}

// The longest text printIntField writes for a value of that width (valid,
// channel, enable).
std::uint64_t intFieldBytes(unsigned width, int outputType) {
  if (outputType == 1) return 2 + 8;  // "%08llX" of a value below 2^32
  if (outputType == 2) return 2 + digitsOfLargest(width, std::log2(10.0));
  return 2 + width;
}

// The longest text printMPZField writes for a pattern of that width.
std::uint64_t valueFieldBytes(unsigned width, int outputType) {
  switch (outputType) {
  case 0: return 2 + width;
  case 1: return 2 + digitsOfLargest(width, 3.0);
  case 2: return 2 + digitsOfLargest(width, std::log2(10.0));
  default: return 2 + std::max(1u, width);
  }
}

unsigned portWidth(const PortSpec& port) {
  return port.type ? static_cast<unsigned>(std::max(0, port.type->width())) : 0u;
}

FreeSpaceQuery& freeSpaceQuery() {
  static FreeSpaceQuery query;
  return query;
}

std::optional<std::uintmax_t> fileSystemFreeSpace(const std::filesystem::path& directory) {
  std::error_code error;
  const std::filesystem::space_info info = std::filesystem::space(directory, error);
  if (error || info.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
  return info.available;
}

} // namespace

TestVectorFileEstimate estimateTestVectorFiles(const PortSpecList& inputs, const PortSpecList& outputs,
                                               const TestingOptions& t) {
  TestVectorFileEstimate estimate;
  std::uint64_t vectors = 0;
  if (t.randomTests && t.testCount > 0) vectors += static_cast<std::uint64_t>(t.testCount);
  if (t.exhaustiveTests) vectors += static_cast<std::uint64_t>(getExhaustiveTestCount(inputs, t));
  if (piRegionsRequested(t))
    vectors += static_cast<std::uint64_t>(std::max(0, t.piTestCount)) *
               static_cast<std::uint64_t>(std::max(0, t.piTestWidth));
  if (t.handTesting) vectors += static_cast<std::uint64_t>(std::max(0, getHandTestCount(t.component)));
  if (t.specialCaseTests) vectors += static_cast<std::uint64_t>(getSpecialCasesTestCount(inputs, t));
  if (t.injectTestVector) vectors += 1;
  vectors = saturatingAdd(vectors, edgeRegionVectorBound(t));
  estimate.vectors = vectors;

  const std::uint64_t control =
      t.noChanValid ? 0 : intFieldBytes(1, t.testOutputType) + intFieldBytes(8, t.testOutputType);
  std::uint64_t stimulus = control + 1;
  for (const PortSpec& port : inputs) stimulus += valueFieldBytes(portWidth(port), t.testOutputType);
  if (t.enable) stimulus += intFieldBytes(1, t.testOutputType);
  std::uint64_t response = control + 1;
  for (std::size_t j = 0; j < outputs.size(); ++j)
    response = saturatingAdd(response, saturatingMultiply(static_cast<std::uint64_t>(alternativesForBound(t.errorBound(j))),
                                                          valueFieldBytes(portWidth(outputs[j]), t.testOutputType)));
  estimate.stimulusLineBytes = stimulus;
  estimate.responseLineBytes = response;
  estimate.bytes = saturatingMultiply(vectors, saturatingAdd(stimulus, response));
  return estimate;
}

FreeSpaceQuery setFreeSpaceQuery(FreeSpaceQuery query) { return std::exchange(freeSpaceQuery(), std::move(query)); }

void checkTestVectorSpace(const std::string& unitName, const PortSpecList& inputs, const PortSpecList& outputs,
                          const TestingOptions& t) {
  checkUnitName(unitName);
  const TestVectorFileEstimate estimate = estimateTestVectorFiles(inputs, outputs, t);
  if (estimate.bytes == 0) return;
  std::error_code ignored;
  const std::filesystem::path unitDirectory = std::filesystem::path(".") / unitName;
  const std::filesystem::path directory =
      std::filesystem::is_directory(unitDirectory, ignored) ? unitDirectory : std::filesystem::path(".");
  const FreeSpaceQuery& query = freeSpaceQuery();
  const std::optional<std::uintmax_t> free = query ? query(directory) : fileSystemFreeSpace(directory);
  if (!free || estimate.bytes <= *free) return;
  throw TestVectorError("The test bench of " + std::to_string(t.testCount) + " test cases needs about " +
                        describeBytes(estimate.bytes) + " (" + std::to_string(estimate.bytes) +
                        " bytes) of stimulus and response files, up to " + std::to_string(estimate.vectors) +
                        " test vectors, but the file system of '" + directory.string() + "' has " +
                        describeBytes(*free) + " (" + std::to_string(*free) +
                        " bytes) free: ask for fewer test cases or make room");
}

std::string describeBytes(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}
