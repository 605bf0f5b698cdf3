#pragma once
// The parameter sweep of the core generator: for every operator the
// program builds, parameter sets that reach each argument's ends (one
// argument at a time, and every argument at once) and a few seeded points
// inside, each generated as the README says (-testbench N -randomTests,
// with -specialCaseTests where the special values in every combination are
// few) and its bench run in GHDL, in the classic flow and, for the
// operators its table has, in the design-kit flow (-vorsk).
//
// The operators come from the program's own tables (the operator names
// with a case, the design-kit flow's operator table), each argument's
// range from the ranges the operator's row states (the ones the program
// checks every command line against), its bounds evaluated as each earlier
// argument takes its value, so that ranges that depend on earlier
// arguments are followed. A range of a few values (flags, versions,
// methods) is swept at every value; the real constants take their values
// from the table here. The starting point of every operator is its README
// run (readme_runs.h).
//
// The option axis crosses the operators with the options that change a
// core, its ports or its vectors: for every operator, in each flow, each
// option the flow reads (the classic flow all of them, the design-kit flow
// its own few) alone at the operator's starting format and at a drawn
// format of modest widths, and a few seeded pairs; -exhaustiveTests at a
// format of few input patterns (and at the starting format, where the count
// is refused). Its regression rows are command lines users ran that went
// wrong, each with what it must give.
//
// A row's outcome is a bench that passes in GHDL, or a refusal the program
// gives by design before it writes anything (an argument out of range, a
// format the core cannot build, an option the operator does not take or
// that contradicts another: status -1 and one line that names the
// operator's argument or the option); anything else (a crash, an internal
// restriction, a bench that fails, a generation error of another kind, a
// refusal that leaves files or does not name the option of an option row)
// fails the row, and the failure names the row's full command line. Rows of
// faults known and being mended are listed in expectedSweepFailures(): they
// must fail as said, and a listed row that passes fails too, so that the
// list cannot go stale.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace arithforge_sweep {

enum class Flow { Classic, Kit };

struct SweepSettings {
  // The seed of the points inside the ranges.
  std::uint64_t seed = 0;
  // Seeded points per operator and flow.
  int seededRows = 0;
  // Random vectors of each bench.
  int vectors = 0;
  // The wider table: every row in both flows, and (5,10).
  bool corners = false;
  // The argument axis (each argument at its ends, the corners, the seeded
  // points); without it the table holds the option axis and the
  // regression rows.
  bool argumentAxis = true;
  // The option axis: option rows per operator and flow, drawn from the
  // operator's whole option table; kWholeOptionTable: every row of it.
  int optionRows = 0;
};
constexpr int kWholeOptionTable = -1;

// The table CI runs in full on every run. In the classic flow: each
// argument at its ends with the others at their starting values, each
// value of an argument of values, each constant, double precision (11,52);
// in the design-kit flow: the starting point and every argument at its low
// end and at its high end at once; in both, one seeded point per operator,
// a seeded sample of each operator's option table and the regression rows.
SweepSettings ciSettings();
// A larger sample: the CI table's rows in both flows, half precision, the
// corners in the classic flow too, and the settings of
// the environment variables ARITHFORGE_SWEEP_SEED, ARITHFORGE_SWEEP_SIZE
// (seeded points per operator and flow) and ARITHFORGE_SWEEP_VECTORS, the
// CI table's where one is not set; without ARITHFORGE_SWEEP_SIZE the CI
// table itself. ARITHFORGE_SWEEP_OPTIONS gives the option rows per operator
// and flow, "all" the whole option table (then without the argument axis
// unless ARITHFORGE_SWEEP_SIZE is set too).
SweepSettings environmentSettings();

// What a row must give.
enum class Expect {
  // A bench that passes, or a refusal by design.
  PassOrRefusal,
  // A refusal: the program must not build the command line.
  Refusal,
  // Without -testbench: the core's design and nothing else (no bench, no
  // test vectors, no empty folder).
  DesignOnly
};

struct SweepRow {
  std::string op;
  Flow flow = Flow::Classic;
  // The options before the operator, the vector options included.
  std::vector<std::string> options;
  // The operator's arguments, then its words (the Horner coefficients).
  std::vector<std::string> arguments;
  // Why the row is in the table ("wF at its high end", "seeded 1", ...).
  std::string origin;
  // The options of the option axis the row adds (empty for the rows of the
  // argument axis): a refusal of the row must name the operator's argument
  // or one of them.
  std::vector<std::string> axisOptions = {};
  Expect expect = Expect::PassOrRefusal;

  // The command line after the program name.
  std::vector<std::string> commandLine() const;
  // "arithforge ..." as a user types it.
  std::string text() const;
  // The integer argument of the name as the row holds it (the operator's
  // row gives the names); fails the calling test when there is none.
  long long argument(const std::string& name) const;
  bool hasArgument(const std::string& name) const;
};

// A problem of the table itself: an argument without a range the program
// states, an operator without a starting point.
struct TableProblem {
  std::string op;
  std::string problem;
};

// The values an integer argument of an operator takes at its ends in the
// table: its range's ends at the starting point of the other arguments, or
// every value of a range of a few values.
struct ArgumentEnds {
  std::string op;
  std::string argument;
  std::vector<long long> ends;
};

struct SweepTable {
  std::vector<SweepRow> rows;
  std::vector<TableProblem> problems;
  std::vector<ArgumentEnds> ends;
};

// The table of the settings, from the ranges the operators' rows state.
SweepTable buildSweepTable(const SweepSettings& settings);

enum class Outcome {
  // The bench passed in GHDL with a non-zero count of checked cycles (a
  // row without -testbench: the program wrote the design only).
  Passed,
  // The program refused the command line by design.
  Refused,
  // An operator that writes no test vectors generated its files and its
  // bench ran in GHDL without an error.
  NoVectors,
  Failed
};

struct RowResult {
  Outcome outcome = Outcome::Failed;
  // The refusal or the failure: the program's message or the bench's
  // verdict.
  std::string detail;
  double seconds = 0.0;
};

// Generates the row in a new directory under parent (removed afterwards)
// and runs its bench in GHDL (a row without -testbench: looks at the files
// written); a refusal that leaves files fails; a generation or a GHDL step that takes longer
// than the time limit (seconds; 0: 30 s for the generation, 60 s for each
// GHDL step) is stopped and fails the row.
RowResult runSweepRow(const SweepRow& row, const std::filesystem::path& parent, unsigned timeLimit);
// The time limit of a row: its entry's on the list of expected failures,
// else 0.
unsigned timeLimitOf(const SweepRow& row);

// A fault known and being mended: the rows it matches must fail, with a
// detail that holds the text given. Rows of a generation that does not end
// are stopped after timeLimit seconds.
struct ExpectedFailure {
  std::string fault;
  std::string detail;
  std::function<bool(const SweepRow&)> matches;
  unsigned timeLimit = 0;
  // The command lines (after the program's name) of the rows, when the
  // entry lists them.
  std::vector<std::string> rows = {};
};
// The list, read from sweep_known_faults.txt beside this file: sections
// of one fault each, a line "fault: WHAT (who mends it)", an optional line
// "detail: TEXT", then the command lines of its rows, one a line; "#"
// begins a comment line.
const std::vector<ExpectedFailure>& expectedSweepFailures();
// The same read from a text.
std::vector<ExpectedFailure> readExpectedFailures(const std::string& text);

// The entry of the list that matches the row, null for none.
const ExpectedFailure* expectedFailureOf(const SweepRow& row);

// What the row's result says against the list: empty when it is as it
// should be (passed or refused as the row expects and not listed, or
// failed as listed), else the message that names the row's command line.
std::string judgeRow(const SweepRow& row, const RowResult& result);
// The same against the given entry (null for an unlisted row).
std::string judgeRow(const SweepRow& row, const RowResult& result, const ExpectedFailure* expected);

} // namespace arithforge_sweep
