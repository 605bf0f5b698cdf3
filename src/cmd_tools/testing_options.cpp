// Test options: completion of the error bounds.

#include "cmd_tools/testing_options.h"

#include <cmath>

float TestingOptions::errorBound(std::size_t j) const {
  if (j < errors.size()) return errors[j];
  if (!errors.empty()) return errors.front();
  return faithful ? 1.0f : 0.5f;
}

void TestingOptions::completeErrors(std::size_t outputCount) {
  while (errors.size() < outputCount) errors.push_back(errorBound(errors.size()));
}

int alternativesForBound(float u) {
  if (!(u >= 1.0f)) return 1;
  // Bounds the driver refuses anyway; kept from overflowing an int.
  if (!(u < 1073741824.0f)) return 2147483646;
  return 2 * static_cast<int>(std::floor(u));
}
