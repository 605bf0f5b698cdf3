#pragma once
// Edge-region test sequences of adders (the adders and subtracters,
// component 15, the add/subtract units, 24, and the fused sum and
// difference, 25: isAdderComponent) and multipliers (component 17):
// deterministic walks through massive cancellation, sums next to the
// largest finite value and results next to the smallest normal value. Each
// walk starts from one operand pair and moves the second operand one unit
// in the last place per vector, for a run length drawn from rand. Every
// sequence is repeated K = testCount / 10 times. The select of an
// add/subtract unit (its third input) is 1 throughout: the walks are sums.
//
// Responses: those of every other vector of the run (writeTestVector on the
// model's results rounded down, up and in the chosen mode, evaluated in the
// driver's exponent range: the caller's, with the output's format at the
// bottom for one floating-point output with subnormals), so that a run with
// an enable or split outputs, which makes the walks' responses itself,
// expects the same values.
//
// The walks stay inside the format of input 0: the cancellation walk and
// every "next representable value" step move through the values of the
// format (its subnormals when subnormals is set, then the zeros, and the
// infinities beyond the largest finite value), and a walk of the other
// sequences ends at the first vector whose operands are not values of the
// format (they can leave it in formats with few fraction or exponent bits).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gmp.h>
#include <mpfr.h>

#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/testing_options.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/port_spec.h"
#include "vorsk/generator_types.h"

// Whether the component is an adder the sequences walk: x + y, also beside
// x - y.
// The adders that subtract their second operand: FPSub, FPSubExpert.
bool isSubtractorOperator(const std::string& commandName);
bool isAdderComponent(componentType c);

// Whether the options ask a unit of their component for any edge-region
// vector (K >= 1 and a sequence of the component's type switched on).
bool edgeRegionSequencesRequested(const TestingOptions& t);

// The most vectors the requested sequences write (every walk of random
// length at its longest); 0 when none is requested.
std::uint64_t edgeRegionVectorBound(const TestingOptions& t);

// Refuses (TestVectorError) ports the sequences cannot drive when they are
// requested: inputs 0 and 1 must be floating point of one format, every
// output floating point, and with faithful set every output's error bound
// at least 1 (a bounds line holds two values per output).
void checkEdgeRegionPorts(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t);

// Writes the requested sequences in their order (cancellation, near
// infinity, near zero for adders; near zero for multipliers) and adds their
// vectors to count: 500 per cancellation batch, one per vector otherwise;
// a tally, when given, counts their results and those without a value.
// The walks run under MPFR's default exponent range, their responses in the
// driver's (above); the caller's range is restored afterwards.
void writeEdgeRegionSequences(CFuncUnitFunctionInterface* model, const PortSpecList& inputs,
                              const PortSpecList& outputs, const TestingOptions& t, gmp_randstate_t state,
                              std::FILE* stimulus, std::FILE* response, int& count,
                              ResultTally* tally = nullptr);

// The walks' vectors, the operands in port order, one call per vector, in
// the order writeEdgeRegionSequences writes them (for the cycle-model mode,
// which makes their responses itself).
using EdgeVectorSink = std::function<void(const std::vector<NumValue>& operands)>;
void pushEdgeRegionSequences(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t,
                             gmp_randstate_t state, const EdgeVectorSink& sink);

// Whether v is a value of the format: NaN, an infinity, a zero, or a
// regular number on the format's grid within its exponents (the subnormal
// ones with subnormals).
bool isValueOfFormat(mpfr_srcptr v, const vorsk::FloatingPoint& format, bool subnormals);
// Moves v, a value of the format, to the next value of the format above it
// (up) or below it: from the largest finite value to the infinity, from the
// smallest magnitude to the zero of its sign, from a zero to the smallest
// magnitude; NaN and an infinity in its own direction stay. v's precision
// must be at least wF + 1.
void nextInFormat(mpfr_ptr v, const vorsk::FloatingPoint& format, bool subnormals, bool up);
