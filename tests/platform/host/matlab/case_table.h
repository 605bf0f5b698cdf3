#pragma once
// The case tables shared with the Octave scripts (format: data/README.md),
// read for our layer: lines tagged "=" and "m", errors "error" and "merror",
// expected results "result".

#include "matlab/host.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace matlab_test {

struct CaseArgument {
  enum class Kind { Expression, Text, Rows };
  Kind kind = Kind::Expression;
  std::string text;
};

struct CaseRow {
  std::string title;
  int line = 0;
  std::vector<std::string> setup;
  std::vector<CaseArgument> arguments;
  int nargout = 0;
  std::vector<std::string> lines;
  std::optional<std::string> error;
  // The expected results, in order, as MATLAB expressions.
  std::vector<std::string> results;
};

// Throws std::runtime_error naming the file and line of a malformed table.
std::vector<CaseRow> readCaseTable(const std::string& path);

// "{N*unit}" stands for unit repeated N times.
std::string expandRepeats(const std::string& text);

// The argument as an array: expressions are evaluated by our evaluator in a
// host of their own.
matlab::ArrayPtr makeArgument(const CaseArgument& argument);

// The lines of a console text (the last line end closes the last line).
std::vector<std::string> consoleLines(const std::string& console);

// Registers the functions the probe tables call: ostrel_probe_fn,
// ostrel_probe_fail, fi, gcs, osrla.openProgressBar, set_param and
// pdc_ostrel_internal_VCD_launch, each as its M-file in tests/octave does.
void addProbeFunctions(matlab::Host& host);

// Runs every row of the table against the MEX module in a new host per row,
// with GoogleTest expectations naming the row.
void runCaseTable(const std::string& module, const std::string& tableFile);

} // namespace matlab_test
