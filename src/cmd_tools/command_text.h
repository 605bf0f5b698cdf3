#pragma once
// Readers of command-line texts shared by the options and the operator
// cases of the classic flow. Each refusal prints its message and stops the
// run with exit status -1 (ArithforgeStop).

#include <optional>
#include <string>
#include <vector>

#include "cmd_tools/printable_text.h"
#include "cmd_tools/test_vector_driver.h"

// The text read as a whole number the way atoi reads it: blanks, a sign and
// the digits that follow. A text that is not a whole number ("x", "",
// "12x", "0.5"; blanks around the number are allowed) and a number beyond
// 32 bits are refused, naming the text and the owner (an option or
// operator).
int commandLineInteger(const std::string& text, const std::string& owner);
// The same without the 32-bit limit: a number beyond 64 bits is clamped to
// the largest or smallest long long; a text that is no whole number is
// refused as above.
long long commandLineWideInteger(const std::string& text, const std::string& owner);

// The text read as atof reads it (a text that is no number gives 0).
double commandLineReal(const std::string& text);
// The text as a decimal number, whole (blanks around it allowed); none when
// it is no number or is not finite.
std::optional<double> commandLineNumber(const std::string& text);


// Prints the message and stops the run with exit status -1.
[[noreturn]] void refuseCommandLine(const std::string& message);

// The message of an option value outside its range: "    Option 'NAME'
// needs WHAT from LO to HI, got VALUE\n", then the run stops with status -1.
// With a text, the refusal shows it (as typed) in place of the value.
void requireOptionInRange(const std::string& option, const std::string& what, long long value, long long lo,
                          long long hi, const std::string& text = std::string());

// The value of an option as a whole number from lo to hi, read alike by
// both flows: a text that is no whole number is refused as
// commandLineWideInteger refuses it, a number outside the range (beyond 32
// bits too) as requireOptionInRange does.
int optionInteger(const std::string& option, const std::string& what, const std::string& text, long long lo,
                  long long hi);
// The value of an option that switches something off (0) or on (1).
bool optionFlag(const std::string& option, const std::string& text);
// An error bound of "-error" or "-errors" (both flows): a decimal number,
// 0.5 (correct rounding) or from 1 to kMaxErrorBound units in the last
// place, fractions too; any other text, a number outside these and one
// that is not finite are refused: "    Option 'NAME' needs a bound of 0.5
// (correct rounding) or from 1 to 1073741824 units in the last place, got
// TEXT".
float errorBoundValue(const std::string& option, const std::string& text);

// Two options that contradict each other: "    Options 'FIRST' and
// 'SECOND' contradict each other: give one" and the advice, then the run
// stops with status -1.
[[noreturn]] void refuseContradictingOptions(const std::string& first, const std::string& second,
                                             const std::string& advice = std::string());
// An exponent range whose bounds are inverted is refused naming both.
void requireOrderedExponentRange(long long eMin, long long eMax);
// A test bench of count test cases with no kind of test vector would be
// written empty: refused, naming the count and, as remedies, -randomTests
// and the options not given that ask for vectors (kinds, as the flow reads
// them); givenWithout names the kinds given that write no vector here.
[[noreturn]] void refuseTestBenchWithoutVectors(long long count, const std::string& kinds,
                                                const std::string& givenWithout = std::string());
// The kinds of test vector asked for that write no vector for the operator
// (kindsWithoutVectors), when there are any, are refused in one line naming
// the first with its reason and remedy, then the others: "    Option
// '-handTesting' writes no test vector for operator 'FPMultAdd': it has no
// hand-selected vectors; leave it out".
void refuseKindsWithoutVectors(const std::string& operatorName, const std::vector<KindWithoutVectors>& kinds);
// "-testbench 0" writes no test bench: the kinds of test vector given with
// it (named as the command line names them) would write nothing. Refused
// in both flows, naming the option and the kinds.
[[noreturn]] void refuseEmptyTestBench(const std::string& kinds);

// The ranges of the numeric options: a clock far beyond any device and a
// latency constraint of more stages than any core takes would only make
// the scheduler fill the model with registers.
constexpr int kMaxFrequencyMHz = 2000;
// The largest error bound, in units in the last place, that the test
// vectors can hold: up to 32 units every value within the bound is written
// out, from 33 on the lowest and highest accepted values (a float holds
// this bound exactly).
constexpr int kMaxErrorBound = 1 << 30;
constexpr int kMaxConstrainedLatency = 4096;

// The family and speed grade a run asks for, checked against the families
// of the device descriptions before a device is requested: a family that
// none of them answers, and a speed grade that is neither one of the
// family's nor "fast", "medium" or "slow", are refused naming the value and
// listing what exists.
void requireDescribedDevice(const std::string& family, const std::string& grade);
// The families of the device descriptions with their speed grades, as the
// refusal lists them: "Helvane IV (speed grades 2, 3, 4), ...".
std::string describedFamiliesText();

// A function core's refusal of the format or coefficients it is given (the
// keyed errors NOMORA_FORMAT_UNSUPPORTED and
// NOMORA_HORNER_COEFFICIENTS_UNSUPPORTED of the error's id and text) as
// the command line's refusals read: "    Operator 'NAME' cannot be built
// ..." with its reason, naming the operator in place of the core's class.
// Empty for any other error.
std::string operatorRefusalOfCore(const std::string& id, const std::string& text, const std::string& operatorName);
// The first operator named among the arguments (an other spelling as the
// name it stands for); empty without one.
std::string namedOperator(const std::vector<std::string>& args);

// Whether the text can name a model: it becomes a file name, a directory
// name and a VHDL entity name. A letter, then letters, digits and single
// underscores, not ending in one, and no reserved word of VHDL.
bool isUsableModelName(const std::string& name);

// The prefix followed by the index in decimal without leading zeros: the
// names of indexed ports ("a0", "a10").
std::string indexedName(const std::string& prefix, int index);
