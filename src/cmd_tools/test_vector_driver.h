#pragma once
// The test-vector driver: writes the complete stimulus and response files
// of one unit from its bit-accurate model.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <mpfr.h>

#include "cmd_tools/testing_options.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/port_spec.h"

// The largest number of acceptable values a response line carries for one
// output: error bounds up to 32 units in the last place; larger bounds give
// the two ends of their range (rangeForBound), which FPC outputs do not
// take.
constexpr int kMaxAlternativesPerOutput = 64;

// How the driver models the unit's cycles (selectTestVectorMode):
//   - Accumulator (component 26 FPMultAcc, 29 FPAccHard): random vectors
//     only (a run asking for another kind is refused); the unit's model gets
//     each vector's inputs followed by the running accumulator, which takes
//     the correctly rounded result in enabled cycles; latency n is n - 1
//     cycles before the accumulator and one after it (none for n = 0); with
//     an enable a vector stays on the inputs until an enabled cycle takes it
//     (writeAccumulatorVectors).
//   - MultiCycle (component 78 FPFoldedALUNR): inside the direct mode, with
//     no fill, category or flush lines: testCount operations, each a start
//     line and as many lines as the operation's cycle count, the result on
//     the last response line and don't-cares before it (random operands
//     only: a run asking for another kind is refused).
//   - CycleModel (an enable input, or one latency per output in
//     TestingOptions::outLatency): the vectors of the direct mode (the
//     edge-region sequences and every category, in the same order and drawn
//     alike) through delay lines that advance only in enabled cycles, one
//     line of depth n for the whole unit or one per output with its own
//     latency and response file; the enable is 1 in the first n cycles and
//     then 1 with probability 81/101 (a generator of its own, seeded with
//     the test count, so that the vectors are those of the run without an
//     enable); a vector is written again in each cycle without enable until
//     an enabled one takes it; flush cycles (valid 0) follow until no test
//     vector is left in a line (CycleModelWriter, cycle_modes.h).
//   - Direct: every other run.
enum class TestVectorMode { Direct, MultiCycle, CycleModel, Accumulator };
TestVectorMode selectTestVectorMode(const TestingOptions& t);

// Writes the test vectors of a unit into "./<unitName>/" (see
// stimulus_files.h) and returns their number (pipeline-fill and flush lines
// not counted, nor the cycles in which the cycle model holds a vector or
// the accumulator mode's flush cycles). When some response lines of test
// vectors hold no value for an output, it prints "N of M results are not
// checked: <reason>" (M the results of the test vectors, one per vector and
// output; uncheckedResultsReason).
//
// Direct mode, in order: n = latency pipeline-fill lines open the response
// file; the edge-region sequences of adders and multipliers
// (edge_regions.h); then the categories random (testCount vectors),
// exhaustive, regions around multiples of pi/2 (trigonometric components),
// hand tests, special values and the injected vector, each with channels
// from 0 (wrapping from 255 to 0), a progress bar on standard output and a
// final "\n"; n flush lines close the stimulus file. Every vector's
// response comes from three evaluations of model->Function (rounded down,
// up and in the mode of roundType) and lists the values each output may
// take within its error bound. When the unit has exactly one output,
// floating point, and subnormals is set, MPFR's exponent range is set to
// that output's format before the categories (at the start of the other
// modes) and left so.
//
// Refused before any file is opened (TestVectorError): a roundType outside
// 0 to 3, an error bound that is not finite, negative, neither 0.5 nor at
// least 1, or above kMaxAlternativesPerOutput / 2 on an FPC output; a
// category count above
// 2^31 - 1; a pi/2 width below 1; an exponent range that does not meet a
// floating-point input's exponents (random and edge-region values) or
// leaves them (exhaustive values); a negative bound of a value range in
// force; fewer injected values than input ports, or an injected value
// outside its input's format once rounded to the input's precision (a
// floating-point input takes zeros, infinities, NaN and the magnitudes of
// its exponents, the subnormal ones only with subnormals; a fixed-point
// input its smallest to its largest number); ports of a type no writer
// handles or FPLib outputs; edge-region ports the sequences cannot drive;
// output latencies that are negative or not one per output; an accumulator
// without one floating-point output; a folded unit without the inputs x, y,
// op and n; split outputs of an accumulator or folded unit; the options
// that FPC ports do not take (checkFPCPorts); a unit name that would leave
// the current directory. A write that fails raises TestVectorError (in the
// direct mode's categories within 1024 vectors, else when the files are
// closed), and the stimulus and response files of a run that does not end
// with all of them closed completely are removed.
int populateStmFilesFP(CFuncUnitFunctionInterface* model, std::string unitName, const PortSpecList& inputs,
                       const PortSpecList& outputs, int latency, TestingOptions t);

// Why a unit's model gives results without a value, by component (and for
// the CORDIC rotations by their inputs, whose widths the reason's bit
// patterns follow): the inputs left unchecked and, where one keeps the
// vectors inside, the option.
std::string uncheckedResultsReason(componentType component, const PortSpecList& inputs);

// The refusals of populateStmFilesFP, without writing anything: raises
// TestVectorError for a run that populateStmFilesFP would refuse. The error
// bounds are completed as errorBound says.
void checkTestVectorRun(const std::string& unitName, const PortSpecList& inputs, const PortSpecList& outputs,
                        const TestingOptions& t);
// Runs the checks of a run's test bench before anything is written: a
// refusal they raise (TestVectorError) is raised again naming the operator
// first, "Operator 'NAME' cannot take the test bench asked for: ...".
void checkTestBenchOf(const std::string& operatorName, const std::function<void()>& checks);

// Whether the options ask for the regions around multiples of pi/2: a
// count of at least 1 and a trigonometric component.
bool piRegionsRequested(const TestingOptions& t);

// A kind of test vector the options ask for that writes no vector for their
// component: the option, why, and what to do.
struct KindWithoutVectors {
  std::string option;
  std::string reason;
  std::string remedy;
};
// Those kinds, in the order of the usage: -handTesting for a component
// without hand-selected values, -piTesting outside the trigonometric
// functions of x, the edge-region options outside the adders (and
// -nearZeroTests the multipliers), and below ten test cases, where their
// walks repeat no time.
std::vector<KindWithoutVectors> kindsWithoutVectors(const TestingOptions& t);

// The error-bound refusal alone: a bound of an output that is not finite,
// negative, neither 0.5 nor at least 1, or above kMaxAlternativesPerOutput
// / 2 on an FPC output raises TestVectorError naming the output and the
// bound.
void checkErrorBounds(const PortSpecList& outputs, const TestingOptions& t);

// The evaluation vectors, one entry per output port appended to each:
// upward (MPFR_RNDU), downward (MPFR_RNDD), the chosen mode (roundType 0
// nearest, 1 down, 2 up, 3 toward zero) and the precision (wF + 1 for a
// floating-point output, 200 bits otherwise). Another roundType prints
// "Rounding mode is an option in the range 0-3" and ends the program with
// exit status -1.
void setupOutputRoundingModes(const PortSpecList& outputs, const TestingOptions& t, std::vector<mpfr_rnd_t>& up,
                              std::vector<mpfr_rnd_t>& down, std::vector<mpfr_rnd_t>& chosen,
                              std::vector<unsigned>& precisions);

// On a terminal, when done is a multiple of interval (at least 1): the
// percentage floor(100 * done / total) right-aligned in three columns,
// "% [", one '=' per filled fortieth (of width), blanks for the rest,
// "]\r", flushed. A total of 0 or less shows a full bar. Into a file or a
// pipe it prints nothing: the bar would pile up carriage returns there.
void printProgressBar(int done, int total, int width, int interval);
// The end of a run of vectors: on a terminal the full bar and a line end,
// elsewhere the full bar once as a line of its own.
void finishProgressBar(int total, int width);
// Whether the bar is drawn: standard output is a terminal. A test may fix
// the answer (no value: ask the terminal again).
bool progressBarOnTerminal();
void setProgressBarOnTerminal(std::optional<bool> onTerminal);
