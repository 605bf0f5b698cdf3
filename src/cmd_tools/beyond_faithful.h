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

// For every fixed-point output j, rn[j] becomes rn[j] * 2^f rounded to the
// nearest integer (ties away from zero) times 2^-f; rd, ru and t are not
// used.
void roundFixedPointOutputs(const PortSpecList& outputs, std::vector<NumValue>& rd, std::vector<NumValue>& ru,
                            std::vector<NumValue>& rn, const TestingOptions& t);
// For every floating-point output j, element j becomes a number of
// precision wF + 1 holding its value rounded to nearest, or +0 when its
// flag is not 0; the flag stays.
void roundFloatingPointOutputs(const PortSpecList& outputs, std::vector<NumValue>& values);
// Appends one list per output port to lists, from the results rounded down
// (rd), up (ru) and in the chosen mode (rn). A list alternates lower and
// upper values: step 0 the two directed results (for a floating-point
// output fitted to the format, a pair that underflows in both directions
// giving -0 and +0), every later step one unit further out on each side.
// rd and ru of fixed-point outputs are truncated onto the output's grid in
// place. precisions is not used.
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
