#pragma once
// The accuracy of the core generator's operators: the error bound each
// operator's core meets, in units in the last place of each output, which a
// run reports ("@error N@") and its test bench accepts when the command line
// gives no bound of its own ("-error", "-errors").
//
// A bound of 0.5 is a correctly rounded result: the test bench expects that
// one value. A bound N >= 1 accepts the two values of the output's format
// around the exact result (a faithful result, N = 1) and N - 1 further
// values beyond each of them. The bounds are those measured against MPFR by
// the accuracy tables of the tests; the README's table of operators lists
// them.

#include <cstddef>
#include <string>
#include <vector>

struct AccuracySetting {
  // The operator's name on the command line of either flow.
  std::string operatorName;
  // The run's floating-point format; -1 for an operator without one.
  int wE = -1;
  int wF = -1;
  // Correct rounding asked for ("-correctRounding").
  bool correctRounding = false;
  // The core is built on the hard floating-point nodes of the device (hard
  // floating point enabled on a device that has single-precision
  // multiply-add).
  bool hardFloatingPoint = false;
  std::size_t outputs = 1;
};

// One bound per output.
std::vector<float> operatorErrorBounds(const AccuracySetting& setting);

// The operators whose bounds differ from the default (1, or 0.5 with
// -correctRounding, for every output), by name.
std::vector<std::string> operatorsWithOwnBounds();
