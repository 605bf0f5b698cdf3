#pragma once
// The floating-point operators at narrow formats: every one- and two-input
// floating-point operator at formats whose exponent range is short beside
// the fraction ((3,2) to (6,12)), where a core's intermediate values and
// results fall below the smallest normal number or wrap around their
// exponent fields, in both flows, with and without -correctRounding where
// it changes the operator's bound and with and without -subnormals 1 where
// the operator takes it.
//
// A row is judged three ways, each against MPFR:
//   - the program's bench in GHDL (its own verdict): every pattern of a
//     one-input operator, every pair of a two-input one at the tiniest
//     formats (at most 2^16 pairs), else random vectors;
//   - its stimulus and response files: every value a response line accepts
//     lies within the operator's bound of the exact result, and the
//     nearest value is among them (a bench that accepts a wrong result or
//     refuses the right one is as wrong as a core);
//   - in the classic flow, the made unit evaluated bit for bit on the same
//     inputs (every pattern, or every pair of a seeded sample) and held to
//     the bound (faithful where the operator says so), no subnormal result
//     in a run without subnormal numbers.
// A row whose format the operator refuses by design (a format below its
// range, a table that reads more bits than the format has) is refused, not
// failed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "accuracy_table_support.h"

namespace narrow_formats {

struct Format {
  int wE = 0;
  int wF = 0;
};

struct Operator {
  std::string name;
  // The arguments after (wE, wF).
  std::vector<std::string> extra;
  // Floating-point data inputs (1 or 2); the other inputs of a two-input
  // operator (an integer) count as its second.
  int inputs = 1;
  accuracy_table::Oracle oracle;
  // The core compares or passes the patterns of subnormal operands as
  // values also without subnormal numbers (comparisons, minimum and
  // maximum, the absolute value): its evaluated unit is measured on the
  // other patterns there, as its benches are.
  bool subnormalPatternsAsValues = false;
  // Formats of its own beside the sweep's, where its results were wrong
  // (the forms over pi next to the smallest normal number); the sample of
  // CI leaves them to the full run.
  std::vector<Format> ownFormats;
  // Its evaluated unit is faithful at every narrow format, whatever its
  // bound (the forms over pi).
  bool faithful = false;
};

// Every one- and two-input floating-point operator, with the MPFR oracle
// of its function.
const std::vector<Operator>& operators();
const Operator* findOperator(const std::string& name);

// The narrow formats of the sweep.
const std::vector<Format>& formats();

struct Row {
  const Operator* op = nullptr;
  Format format;
  bool kit = false;
  bool correctRounding = false;
  bool subnormals = false;
  // A one-input operator's patterns from first to last alone (-valRange),
  // in the classic flow; none: every pattern.
  std::optional<std::pair<long, long>> window;

  // The options of the run before the vectors' (-vorsk, -correctRounding,
  // -subnormals 1).
  std::vector<std::string> options() const;
  // The operator and its arguments.
  std::vector<std::string> command() const;
  // "arithforge ..." with the vector options of the settings.
  std::string text(int randomVectors) const;
  // Every pattern (or pair) in the bench: one input, or two of at most 16
  // bits together.
  bool exhaustive() const;
};

// Every row of the sweep: the operators at every format and at their own,
// in each flow that builds them, with the options they take.
std::vector<Row> allRows();
// A seeded sample of count rows of allRows() at the sweep's formats.
std::vector<Row> sampleRows(std::uint64_t seed, std::size_t count);

struct Settings {
  // Random vectors of a bench that does not take every pair.
  int randomVectors = 4000;
  // Patterns of each input of a two-input operator whose every pair the
  // evaluator takes where the bench does not.
  int pairSample = 256;
  // Seconds a program run or a GHDL step may take.
  unsigned timeLimit = 1200;
};

enum class Outcome { Passed, Refused, Failed };

struct Result {
  Outcome outcome = Outcome::Failed;
  std::string detail;
  double seconds = 0.0;
};

// Runs the row in the directory (empty, kept empty afterwards) and judges
// it; the failures are the result's detail, not test assertions.
Result runRow(const Row& row, const Settings& settings, const std::filesystem::path& directory);

// The response files of a run against MPFR: the problems found (empty when
// every line is right), at most a few described.
std::string checkVectors(const Row& row, const std::filesystem::path& directory);

} // namespace narrow_formats
