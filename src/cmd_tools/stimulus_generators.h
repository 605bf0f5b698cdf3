#pragma once
// Stimulus generators of the core generator: the number of vectors of each
// category and the generators that fill one input vector (one NumValue per
// input port, in port order) given its index within the category; the
// random value generators; the pipeline-fill lines and the bounds line.
//
// A generator replaces every element of the vector it is given: fp becomes
// a new number (NumValue::allocateMPFR), bits, flag and spare zero.
// Releasing the numbers of earlier vectors is the caller's business.
//
// Random sources: the Mersenne-Twister state the caller seeds with
// testCount (significand bits, fixed-point integers) and the C library's
// rand, which is never seeded here (exponents, signs, the 1-in-100
// replacements, the one-bit significand of the smallest subnormals).

#include <cstdint>
#include <cstdio>
#include <vector>

#include <gmp.h>
#include <mpfr.h>

#include "cmd_tools/testing_options.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/port_spec.h"
#include "nomora/fused/fpc_format.h"
#include "simulation/amath.h"
#include "vorsk/generator_types.h"

// Counts. Each is formed exactly; a count above 2^31 - 1 raises
// TestVectorError.
//
// Exhaustive: the product over the input ports of a factor: a fixed-point
// port 2^w, or span + 1 with a value range in force (span = valMax -
// valMin); a floating-point port span + 1 with a value range and no
// exponent range, 2^wF * 2^wE * signs with neither, 2^wF * signs * (espan
// + 1) with an exponent range (espan = expMax - expMin; the value range is
// then ignored). signs is 2 when positiveStimuli equals negativeStimuli,
// else 1. No input ports give 0.
int getExhaustiveTestCount(const PortSpecList& inputs, const TestingOptions& t);
// The exhaustive count as an exact integer (never refused).
simulation::MPZ exactExhaustiveTestCount(const PortSpecList& inputs, const TestingOptions& t);
// Hand tests of the component; 0 for a component without hand tests.
int getHandTestCount(componentType component);
// The product over the input ports of the number of special values a
// floating-point port takes (allowedSpecialValues) and 2^w for a
// fixed-point port; a product of 1 gives 0. An FPC number of
// TestingOptions::fpcInputs counts its allowed FPC special values
// (allowedFPCSpecialValues) and its code port 1 (fpc_vectors.h). So a
// fixed-point input takes every value of its format. A count above
// 2^31 - 1 is refused naming the fixed-point inputs and random vectors as
// the smaller bench.
int getSpecialCasesTestCount(const PortSpecList& inputs, const TestingOptions& t);
simulation::MPZ exactSpecialCasesTestCount(const PortSpecList& inputs, const TestingOptions& t);

// Generators; i is the index within the category. The exhaustive generator
// takes the index apart port by port, port 0 the least significant digit,
// each port's digit ranging over that port's factor of the exhaustive count;
// a floating-point digit is read as a bit pattern (sign, exponent index,
// fraction) whose exponent index runs over the exponent range when one is
// in force. The special-case generator gives the last port the least
// significant digit (it varies fastest). The random and special-case
// generators draw the FPC numbers of TestingOptions::fpcInputs as FPC-IEEE
// values and give their code ports the codes of those values.
void generateRandomStimuli(std::vector<NumValue>& vector, gmp_randstate_t state, const PortSpecList& inputs,
                           const TestingOptions& t);
void generateExhaustiveStimuli(std::vector<NumValue>& vector, const PortSpecList& inputs, const TestingOptions& t,
                               int i);
void generatePiOverTwoRegionStimuli(std::vector<NumValue>& vector, const PortSpecList& inputs,
                                    const TestingOptions& t, int i);
void generateHandTestStimuli(std::vector<NumValue>& vector, const PortSpecList& inputs, const TestingOptions& t,
                             int i);
void generateSpecialCasesStimuli(std::vector<NumValue>& vector, const PortSpecList& inputs, const TestingOptions& t,
                                 int i, int count);
// i and count are not used.
void generateInjectedStimuli(std::vector<NumValue>& vector, const PortSpecList& inputs, const TestingOptions& t,
                             int i, int count);

// Entry d of the special-value list of a floating-point format: +0, -0,
// +-3.141592, +-inf, NaN, +-1, +-2^(bias-5), 2 - 2^-wF, 1 + 2^-wF, then
// (used with subnormals) the smallest positive number of MPFR's current
// exponent range, but never one below the format's smallest subnormal, and
// its negative; NaN from 15 on. A new number of precision wF + 1.
mpfr_ptr specialFloatingPointValue(const vorsk::FloatingPoint& format, int d);
// The special values a floating-point port takes in a run, new numbers of
// precision wF + 1 in this order: the entries 0 to 12 (14 with subnormals)
// of specialFloatingPointValue that the run's random values could be (an
// infinity only with genInf, NaN only with genNaN, only values of the sign
// that -positiveStimuli or -negativeStimuli leave, and with an exponent
// range in force only zeros and numbers of its exponents), then with an
// exponent range the smallest and the largest number of it, +2^eMin,
// +(2 - 2^-wF) 2^eMax and their negatives, as the same rules allow; a
// value already listed is not listed again. Without any of these options
// the list is the 13 (15) entries. The caller frees the numbers.
std::vector<mpfr_ptr> allowedSpecialValues(const vorsk::FloatingPoint& format, const TestingOptions& t);
// The entries d of specialFPCValue an FPC number of the layout takes in a
// run, in order: as allowedSpecialValues (FPC runs refuse ranges).
std::vector<int> allowedFPCSpecialValues(const nomora::FPCLayout& layout, const TestingOptions& t);

// A random value of the format: exponent from rand within the exponent
// range in force (else from emin, or emin - wF with subnormals, to emax),
// significand from the state, sign from the sign options or rand, and once
// in 100 draws each a signed zero, a signed infinity or NaN as genZero,
// genInf and genNaN allow. With a value range and no exponent range, a bit
// pattern from valMin to valMax drawn from the state instead, read as the
// exhaustive generator reads one (its sign as the sign options force it),
// with the same replacements. An exponent range that does not meet the
// format's exponents is an internal restriction (the driver refuses such
// runs first).
mpfr_ptr randomFloatingPointValue(gmp_randstate_t state, const vorsk::FloatingPoint& format, const TestingOptions& t);
// A random value of the format: a random w-bit pattern, or valMin plus a
// uniform integer up to valMax - valMin with a value range in force; a
// signed pattern with its top bit set wraps to a negative value.
mpfr_ptr randomFixedPointValue(gmp_randstate_t state, const vorsk::FixedPoint& format, const TestingOptions& t);

// n pipeline-fill lines: [valid 0] [channel 0], then for each output port a
// don't-care field at the port's width, 2 * floor(e) of them when its error
// bound e is at least 1, else one.
void initialOutputPipelineFill(std::FILE* stream, const PortSpecList& outputs, int n, const TestingOptions& t);
// One response line with two values per output: [valid 1] [channel], then
// for each output j lower[j] and upper[j] packed in formats[j] (IEEE, no
// exception bits) with their records' flags; an output whose error bound u
// is at least 1 gets the pair floor(u) times, so that the line holds the
// 2 * floor(u) values a response line carries for it. Frees the numbers of
// both vectors.
void printBoundsLine(std::FILE* stream, std::vector<NumValue>& lower, std::vector<NumValue>& upper,
                     const std::vector<vorsk::FloatingPoint*>& formats, int channel, const TestingOptions& t);

// The hand-test values of a component: groups of one double per input
// port, count groups in all; an empty list for a component without a table
// entry. portsPerTest receives the group size (0 without an entry).
const std::vector<double>& handTestValues(componentType component, int& portsPerTest);
