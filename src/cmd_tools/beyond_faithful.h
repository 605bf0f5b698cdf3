#pragma once
// Expected outputs of one test vector: the model's results rounded to the
// output formats, and per output port the list of values the hardware may
// legally produce within the error bound of that port (TestingOptions::
// errors, in units in the last place): one value for a bound of exactly
// 0.5 (correct rounding), 2 * floor(u) values for a bound u >= 1, spreading
// out one unit at a time from the results rounded down and up, and none for
// any other bound.

#include <cstdio>
#include <vector>

#include "cmd_tools/testing_options.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/port_spec.h"

// The rounding vectors of a run, one entry per output
// (setupOutputRoundingModes): upward, downward, the chosen mode and the
// precision of each output.
struct Roundings {
  std::vector<mpfr_rnd_t> up, down, chosen;
  std::vector<unsigned> precisions;
};

// The model's results for one vector of inputs, one per output at least:
// rd rounded down, ru rounded up, rn in the chosen mode, each at its
// output's precision. A floating-point result past the largest finite
// number whose error bound reaches the finite numbers (2 and above) has
// its directed result toward zero evaluated again at the spacing of the
// format's top binade (up to 64 binades past it; farther no bound reaches
// back), so that the lists count the units from the largest finite number
// to the overflow exactly (generateOutputsForBeyondFaithfulTesting). A
// model that gives fewer results than there are outputs is an internal
// restriction.
void evaluateModel(CFuncUnitFunctionInterface* model, const PortSpecList& outputs, const std::vector<NumValue>& in,
                   const Roundings& r, const TestingOptions& t, std::vector<NumValue>& rd, std::vector<NumValue>& ru,
                   std::vector<NumValue>& rn);

// For every fixed-point output j, rn[j] becomes rn[j] * 2^f rounded to the
// nearest integer (ties away from zero) times 2^-f; rd, ru and t are not
// used.
void roundFixedPointOutputs(const PortSpecList& outputs, std::vector<NumValue>& rd, std::vector<NumValue>& ru,
                            std::vector<NumValue>& rn, const TestingOptions& t);
// For every floating-point output j, element j becomes a number of
// precision wF + 1 holding its value rounded to nearest, or +0 when its
// flag is not 0; the flag stays. A value past the largest finite number
// (magnitude 2^(emax + 1) and above) keeps its precision: the lists read
// from it how far beyond that number the overflow lies.
void roundFloatingPointOutputs(const PortSpecList& outputs, std::vector<NumValue>& values);
// Appends one list per output port to lists, from the results rounded down
// (rd), up (ru) and in the chosen mode (rn). A list alternates lower and
// upper values: step 0 the two directed results, every later step one unit
// further out on each side. rd and ru of fixed-point outputs are truncated
// onto the output's grid in place. precisions is not used.
//
// A floating-point list holds only values within the bound of the exact
// result on the real line and within its function's range:
//   - a pair that underflows in both directions gives the zero of the
//     result's sign twice, and no list steps from a zero to the other zero
//     or across it: the cores flush to the zero of their sign; an exact
//     zero (both directed results zero) gives both zeros, whose sign is the
//     core's convention;
//   - past the largest finite number the infinity stands for 2^(emax + 1)
//     and the units go on at the spacing of the format's top binade: for a
//     result beyond it the values toward zero are the infinity while they
//     lie at or above 2^(emax + 1) and the finite numbers below only as
//     far as the bound reaches from the result (evaluateModel gives the
//     directed result toward zero on that spacing);
//   - the outputs of the inverse trigonometric functions, the sine and the
//     cosine (of the operator functionCodeOf names) keep within their
//     function's range: a value beyond it becomes the format's value
//     nearest inside it (atan and asin within +-pi/2, atan2 within +-pi,
//     acos within [0, pi], their forms over pi within +-1/2 and [0, 1],
//     the sine and cosine within +-1).
void generateOutputsForBeyondFaithfulTesting(std::vector<std::vector<NumValue>>& lists, const PortSpecList& outputs,
                                             std::vector<NumValue>& rd, std::vector<NumValue>& ru,
                                             std::vector<NumValue>& rn, const std::vector<unsigned>& precisions,
                                             const TestingOptions& t);
// One test vector: rounds the results, builds the lists and writes the
// stimulus line (valid 1, the channel, the inputs, the enable) and the
// response line (valid 1, the same channel, the lists). The channel is not
// advanced. Returns the number of outputs whose list holds no value (every
// value a don't-care), which the line leaves unchecked.
int writeTestVector(const PortSpecList& outputs, std::vector<NumValue>& rd, std::vector<NumValue>& ru,
                     std::vector<NumValue>& rn, const std::vector<unsigned>& precisions, const PortSpecList& inputs,
                     const std::vector<NumValue>& in, const TestingOptions& t, std::FILE* stimulus,
                     std::FILE* response, int& channel, int enable);

// The number of lists that hold no value: every value a don't-care (or no
// value at all).
int listsWithoutValue(const std::vector<std::vector<NumValue>>& lists);

// Frees every number of the lists.
void freeValueLists(std::vector<std::vector<NumValue>>& lists);
