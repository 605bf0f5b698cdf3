#pragma once
// The automatic test bench of a model.
//
// The bench "<entity>_tb" drives the model's entity from the core
// generator's stimulus file "./<stm>/<stm>_xIn.stm" and compares its outputs
// with the response file "./<stm>/<stm>_xOut.stm", or, when outputs are
// split, with one file "./<stm>/<stm>_xOut<k>.stm" per output (paths
// relative to the directory the simulator runs in).
//   - Stimulus line: [valid (1 bit), channel (8 bits)] when the model has
//     valid and channel, the inputs in port order, then [enable] with the
//     global enable input. Response line: [valid, channel], then for output
//     k its c_k alternatives. Fields are blank-separated bit strings, most
//     significant bit first; "-" in a response is a don't-care.
//   - Reset is held for two cycles. Each cycle the bench applies a stimulus
//     line after the rising edge and 1 ns later compares valid and channel
//     exactly and each output with std_match against any of its
//     alternatives. Data are not compared on the first L_k lines of output
//     k (the pipeline is filling) nor on lines whose valid is 0.
//   - At the end it reports "checked <n> cycles, <m> errors" and fails
//     (severity failure, a non-zero exit status) unless m = 0 and n > 0. A
//     missing file fails at once; an empty stimulus file checks nothing; a
//     malformed line (a field of the wrong length or with other characters,
//     too few or too many fields) and a response file shorter or longer
//     than the stimulus file count as errors.
//   - With writeResults the bench compares nothing: it writes
//     "./<stm>/<stm>_xOut.stm.sim", one line per stimulus line (fill cycles
//     included): [valid, channel] of the first output when the model has
//     them, then one token per output, most significant bit first, a token
//     with a bit other than 0 or 1 written as '-' characters. It reports
//     "wrote <n> cycles" and fails when n = 0.
//   - Only bit-string files are read: without bitStrings the bench fails at
//     once with a message saying so.

#include <ostream>
#include <string>
#include <vector>

#include "mqx_common/vhdl_writer.h"

namespace mqx {

struct TestBenchSettings {
  // SanitiseName of the stimulus base name.
  std::string stimulusBase;
  // Alternatives per output of the response lines (each at least 1).
  std::vector<int> alternatives;
  // Outputs whose two alternatives are the lowest and the highest accepted
  // value (responseIsRange): any value between them in the order of the
  // output's values passes.
  std::vector<bool> ranges;
  // One response file per output (outputs split).
  bool perOutputFiles = false;
  // Write the outputs to the ".sim" file instead of comparing
  // (CModelOptions::vsimResultsToFile).
  bool writeResults = false;
  // The files are bit strings (CModelOptions::stimulusBase2).
  bool bitStrings = true;
  // Report every failing cycle (CModelOptions::testBenchFlag1); otherwise
  // the first ten, then only the count.
  bool reportEveryError = false;
  // Stop at the first failing cycle (CModelOptions::testBenchFlag2).
  bool stopAtFirstError = false;
};

// The error bound of output k: entry k of the list, else a copy of its
// first entry, 1.0 for an empty list (as the core generator completes it).
float outputErrorBound(const std::vector<float>& errors, std::size_t k);
// Alternatives a response line holds for a bound: 1 for 0.5 (correct
// rounding), 2 * floor(bound) for a bound from 1 up to kRangeResponseBound,
// 2 (the ends of the accepted range) from there on, 0 for any other bound
// (the core generator writes no values for it).
int responseAlternatives(float bound);
// From this bound on a response holds the lowest and the highest accepted
// value of an output instead of every accepted value.
constexpr float kRangeResponseBound = 33.0f;
bool responseIsRange(float bound);

// Paths of the stimulus, response and results files relative to the
// simulator's directory.
std::string stimulusFilePath(const std::string& base);
// k < 0: the single response file; else that of output k.
std::string responseFilePath(const std::string& base, int k);
std::string resultsFilePath(const std::string& base);

// The text of the bench file.
std::string testBenchText(const ModelInterface& iface, const TestBenchSettings& settings);

// The cycles between two progress lines of a bench.
constexpr int kBenchProgressCycles = 10000;
// A line of progress every kBenchProgressCycles cycles: the cycles read and
// the errors so far (VHDL statements of the driver's loop, after the cycle
// count has gone up).
void writeBenchProgress(std::ostream& o, const std::string& cycle, const std::string& errors);

// The end of a bench's driver: the report of the cycles checked and the
// errors, the clock stopped, and the assertion that fails the run unless
// there were no errors and at least one cycle was checked (VHDL statements
// at the driver's indentation).
void writeBenchVerdict(std::ostream& o, const std::string& checked, const std::string& errors,
                       const std::string& running, const std::string& entity);

} // namespace mqx
