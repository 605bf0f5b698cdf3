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

// Bounds the bytes that the stimulus and response files can take and stops a run whose files
// exceed the free space. estimateTestVectorFiles adds up the vectors of the requested categories,
// multiplies them by the longest line lengths and remembers the largest category;
// checkTestVectorSpace compares the product with the free space and uses that category for the
// advice in its refusal. Sums and products that can grow large stop at this ceiling, so a huge
// request still compares as too large. The one shared state is the replaceable query behind
// freeSpaceQuery.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The comparison subtracts because a + b would already have wrapped before it could be tested.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
// The test on a keeps the division from dividing by zero; a * b passes the ceiling exactly when b
// exceeds the truncated quotient.
std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > kMax / a ? kMax : a * b;
}

// Digits of 2^width - 1 in the base (at least one digit).
std::uint64_t digitsOfLargest(unsigned width, double bitsPerDigit) {
  if (width == 0) return 1;
  // The small slack keeps a quotient that rounding left just above a whole number from gaining a
  // digit. Ten bits in decimal give 3.01, hence 4 digits (1023); nine bits in octal give 3 (777).
  return static_cast<std::uint64_t>(std::ceil(static_cast<double>(width) / bitsPerDigit - 1e-9));
}

// The longest text printIntField writes for a value of that width (valid,
// channel, enable).
std::uint64_t intFieldBytes(unsigned width, int outputType) {
  // The padding makes the width irrelevant: a 1-bit field also takes eight digits.
  if (outputType == 1) return 2 + 8;  // "%08llX" of a value below 2^32
  if (outputType == 2) return 2 + digitsOfLargest(width, std::log2(10.0));
  return 2 + width;
}

// The longest text printMPZField writes for a pattern of that width.
std::uint64_t valueFieldBytes(unsigned width, int outputType) {
  // Type 1 means octal here, unlike in intFieldBytes. A 16-bit value takes 18, 8 or 7 bytes for
  // types 0, 1 and 2.
  switch (outputType) {
  case 0: return 2 + width;
  case 1: return 2 + digitsOfLargest(width, 3.0);
  case 2: return 2 + digitsOfLargest(width, std::log2(10.0));
  default: return 2 + std::max(1u, width);
  }
}

// A missing type or a negative width counts as 0, since a negative number cast to unsigned would
// become a huge width.
unsigned portWidth(const PortSpec& port) {
  return port.type ? static_cast<unsigned>(std::max(0, port.type->width())) : 0u;
}

// Returned by reference so that setFreeSpaceQuery can swap the stored function; while it is empty,
// checkTestVectorSpace asks the file system.
FreeSpaceQuery& freeSpaceQuery() {
  static FreeSpaceQuery query;
  return query;
}

std::optional<std::uintmax_t> fileSystemFreeSpace(const std::filesystem::path& directory) {
  std::error_code error;
  const std::filesystem::space_info info = std::filesystem::space(directory, error);
  // The library marks an unknown figure with -1, which must not be read as an enormous free space.
  if (error || info.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
  return info.available;
}

} // namespace

TestVectorFileEstimate estimateTestVectorFiles(const PortSpecList& inputs, const PortSpecList& outputs,
                                               const TestingOptions& t) {
  TestVectorFileEstimate estimate;
  std::uint64_t vectors = 0;
  // The strict comparison lets the earlier category win a tie and keeps a count of 0 from ever
  // being named the largest.
  auto category = [&](const char* option, std::uint64_t count) {
    vectors = saturatingAdd(vectors, count);
    if (count > estimate.largestCategoryVectors) {
      estimate.largestCategory = option;
      estimate.largestCategoryVectors = count;
    }
  };
  // The sign is tested before the cast, which would turn a negative count into nearly 2^64.
  if (t.randomTests && t.testCount > 0) category("-randomTests", static_cast<std::uint64_t>(t.testCount));
  if (t.exhaustiveTests) category("-exhaustiveTests", static_cast<std::uint64_t>(getExhaustiveTestCount(inputs, t)));
  // Both factors are clamped and widened first, so the product stays below 2^62: 3 multiples of
  // width 8 add 24 vectors.
  if (piRegionsRequested(t))
    category("-piTesting", static_cast<std::uint64_t>(std::max(0, t.piTestCount)) *
                               static_cast<std::uint64_t>(std::max(0, t.piTestWidth)));
  if (t.handTesting) category("-handTesting", static_cast<std::uint64_t>(std::max(0, getHandTestCount(t.component))));
  if (t.specialCaseTests)
    category("-specialCaseTests", static_cast<std::uint64_t>(getSpecialCasesTestCount(inputs, t)));
  if (t.injectTestVector) category("-injectTestVector", 1);
  // Called without testing a flag here; a bound of 0 changes nothing.
  category("the edge-region options", edgeRegionVectorBound(t));
  estimate.vectors = vectors;

  const std::uint64_t control =
      t.noChanValid ? 0 : intFieldBytes(1, t.testOutputType) + intFieldBytes(8, t.testOutputType);
  // The 1 is the line end. In base 2 with valid and channel (3 + 10 bytes), two 32-bit inputs give
  // 14 + 2 * 34 = 82 bytes, and an enable adds 3.
  std::uint64_t stimulus = control + 1;
  for (const PortSpec& port : inputs) stimulus += valueFieldBytes(portWidth(port), t.testOutputType);
  if (t.enable) stimulus += intFieldBytes(1, t.testOutputType);
  std::uint64_t response = control + 1;
  // Each output takes one field per acceptable value: a 32-bit output with bound 1.0 has two, 68
  // bytes in base 2.
  for (std::size_t j = 0; j < outputs.size(); ++j)
    response = saturatingAdd(response, saturatingMultiply(static_cast<std::uint64_t>(alternativesForBound(t.errorBound(j))),
                                                          valueFieldBytes(portWidth(outputs[j]), t.testOutputType)));
  estimate.stimulusLineBytes = stimulus;
  estimate.responseLineBytes = response;
  // With an enable the cycle model writes a vector again in each cycle
  // without enable: a quarter as many lines again on average, counted here
  // as half as many.
  const std::uint64_t lines = t.enable ? saturatingAdd(vectors, vectors / 2 + 1) : vectors;
  // For 1000 vectors, an enable raises the lines counted to 1000 + 501 = 1501.
  estimate.bytes = saturatingMultiply(lines, saturatingAdd(stimulus, response));
  return estimate;
}

bool writesTestVectors(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t) {
  switch (selectTestVectorMode(t)) {
  case TestVectorMode::Direct:
  case TestVectorMode::CycleModel: return estimateTestVectorFiles(inputs, outputs, t).vectors > 0;
  case TestVectorMode::Accumulator: return t.randomTests && t.testCount > 0;
  // The folded unit's operations depend on the count alone, so randomTests is not asked for here.
  case TestVectorMode::MultiCycle: return t.testCount > 0;
  }
  return false;
}

// Handing the returned function back to this call restores the earlier state.
FreeSpaceQuery setFreeSpaceQuery(FreeSpaceQuery query) { return std::exchange(freeSpaceQuery(), std::move(query)); }

namespace {

// How to get a smaller bench: the option that gives most of the vectors
// when that is one of the enumerating ones.
std::string adviceFor(const TestVectorFileEstimate& estimate, const PortSpecList& inputs) {
  const std::string share = std::to_string(estimate.largestCategoryVectors) + " of the vectors come from " +
                            estimate.largestCategory;
  const std::string random = "ask for random vectors instead (-randomTests with a -testbench count) for a smaller "
                             "bench, or make room";
  if (estimate.largestCategory == "-specialCaseTests") {
    // Collects the quoted names, such as 'a', 'b'; it stays empty when no input is fixed-point,
    // and the advice then leaves out the enumeration.
    std::string fixed;
    for (const PortSpec& port : inputs)
      if (port.asFixedPoint()) fixed += (fixed.empty() ? "'" : ", '") + port.name + "'";
    if (!fixed.empty())
      return share + ", which enumerates every value of the fixed-point input(s) " + fixed + ": " + random;
    return share + ": " + random;
  }
  if (estimate.largestCategory == "-exhaustiveTests")
    return share + ", every combination of the inputs' values: narrow it with -valRange or -expRange, " + random;
  return "ask for fewer test cases or make room";
}

} // namespace

void checkTestVectorSpace(const std::string& unitName, const PortSpecList& inputs, const PortSpecList& outputs,
                          const TestingOptions& t) {
  // Must come before the name becomes part of a path below.
  checkUnitName(unitName);
  const TestVectorFileEstimate estimate = estimateTestVectorFiles(inputs, outputs, t);
  if (estimate.bytes == 0) return;
  std::error_code ignored;
  const std::filesystem::path unitDirectory = std::filesystem::path(".") / unitName;
  // Asking about a directory that does not exist yet would fail and thereby skip the check, so the
  // current directory stands in for it.
  const std::filesystem::path directory =
      std::filesystem::is_directory(unitDirectory, ignored) ? unitDirectory : std::filesystem::path(".");
  const FreeSpaceQuery& query = freeSpaceQuery();
  const std::optional<std::uintmax_t> free = query ? query(directory) : fileSystemFreeSpace(directory);
  // An exact fit passes.
  if (!free || estimate.bytes <= *free) return;
  throw TestVectorError("The test bench of " + std::to_string(t.testCount) + " test cases needs about " +
                        describeBytes(estimate.bytes) + " (" + std::to_string(estimate.bytes) +
                        " bytes) of stimulus and response files, up to " + std::to_string(estimate.vectors) +
                        " test vectors, but the file system of '" + directory.string() + "' has " +
                        describeBytes(*free) + " (" + std::to_string(*free) + " bytes) free: " +
                        adviceFor(estimate, inputs));
}

std::string describeBytes(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  // The limit is 999.95, not 1000, because one decimal would print 999.96 as 1000.0: 999960 bytes
  // become "1.0 MB".
  while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}
