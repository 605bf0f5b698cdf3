// Test options: completion of the error bounds.

#include "cmd_tools/testing_options.h"

#include <cmath>
#include <utility>

#include "mqx_common/testbench_writer.h"

// Settles the error bound of each output and how many response values it leads to. completeErrors
// fills the list through errorBound, so reading a bound before or after completion gives the same
// value.
float TestingOptions::errorBound(std::size_t j) const {
  if (j < errors.size()) return errors[j];
  if (!errors.empty()) return errors.front();
  return faithful ? 1.0f : 0.5f;
}

std::string TestingOptions::vectorKindsAskedFor() const {
  const std::pair<const char*, bool> kinds[] = {
      {"-randomTests", randomTests},
      {"-exhaustiveTests", exhaustiveTests},
      {"-specialCaseTests", specialCaseTests},
      {"-handTesting", handTesting},
      {"-piTesting", piTestCount >= 1},
      {"-injectTestVector", injectTestVector},
      {"-cancellationTests", cancellationTests},
      {"-nearInfinityTests", nearInfinityTests},
      {"-nearZeroTests", nearZeroTests},
  };
  std::string names;
  for (const auto& [name, asked] : kinds)
    if (asked) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

// Each new entry is computed from the list so far: {2} for three outputs becomes {2, 2, 2}.
void TestingOptions::completeErrors(std::size_t outputCount) {
  while (errors.size() < outputCount) errors.push_back(errorBound(errors.size()));
}

bool rangeForBound(float u) { return mqx::responseIsRange(u); }

int alternativesForBound(float u) {
  // Written as a negation so that NaN also gives 1.
  if (!(u >= 1.0f)) return 1;
  // From kRangeResponseBound on, the lowest and the highest accepted value;
  // an infinite bound the driver refuses.
  if (rangeForBound(u) || !std::isfinite(u)) return 2;
  // Fractions are dropped: a bound of 2.5 gives 4 values.
  return 2 * static_cast<int>(std::floor(u));
}
