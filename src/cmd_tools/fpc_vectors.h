#pragma once
// Test vectors of units with FPC-IEEE ports (TestingOptions::fpcInputs and
// fpcOutputs): the values of their number ports, drawn and listed as valid
// FPC-IEEE numbers, the codes that follow them, and the packing of both
// into the stimulus and response lines.
//
// The number port of a pair is a floating-point port (wE, wF) that stands
// for the IEEE format (wE - 2, wF): its exponent field holds the biased
// exponent of that format, read as a two's-complement number, so that a
// value packed as an IEEE word of wE exponent bits would be wrong. The
// values carry their class (NaN, a signed zero or infinity, or a regular
// number) and the code port gets the class's one-bit code (NaN 1, zero 2,
// infinity 4, regular 0). The models of the FPC cores take the pair so.
//
// Regular values keep their biased exponents within fpcTestExponents, so
// that a sum or difference of two of them, rounded, still has an FPC-IEEE
// form: an adder of FPC numbers carries exponents beyond the IEEE range on
// to the cast back, and only the field's own width ends that range.
//
// Expected values: a regular number is packed as the FPC encoder packs it;
// a zero or an infinity is its sign with the other bits don't-cares (the
// exponent and mantissa of a number that is not regular carry no meaning);
// a NaN is don't-cares throughout (as an IEEE NaN, its sign is not kept).
// Stimuli give every special class the bits the cast from IEEE gives it,
// NaN with sign 0.

#include <cstdio>
#include <string>
#include <vector>

#include <gmp.h>
#include <mpfr.h>

#include "cmd_tools/testing_options.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/port_spec.h"
#include "nomora/fused/fpc_format.h"
#include "simulation/amath.h"
#include "vorsk/generator_types.h"

// The pair whose number port, or whose code port, stands at position
// port of its list; null when none does.
const FPCPortPair* fpcNumberAt(const std::vector<FPCPortPair>& pairs, std::size_t port);
const FPCPortPair* fpcCodeAt(const std::vector<FPCPortPair>& pairs, std::size_t port);

// The FPC-IEEE layout of a number port (wE, wF): the origin (wE - 2, wF).
nomora::FPCLayout fpcLayoutOf(const vorsk::FloatingPoint& number);

// The biased exponents of the regular values drawn for a layout: from
// max(1 - 2^(wEi - 1), fieldMin + wF + 2) to min(2^wEi - 2 + 2^(wEi - 1),
// fieldMax - 1), fieldMin and fieldMax the limits of the exponent field.
// They reach beyond both ends of the IEEE exponents, by half their range
// where the field has room, and leave the sum, the difference and its
// cancellation inside the field. lo > hi where the field is too narrow.
struct FPCExponentRange {
  long lo = 0;
  long hi = 0;
};
FPCExponentRange fpcTestExponents(const nomora::FPCLayout& layout);

// The class of a value, as the FPC cores code it.
nomora::FPCClass fpcClassOfValue(mpfr_srcptr value);

// A random FPC-IEEE value of the layout, a new number of precision wF + 1:
// a biased exponent uniform in fpcTestExponents (from C rand), or with
// near set, half the time within wF + 3 of near's exponent (so that the
// operands of an adder overlap and cancel); the significand from the
// state; the sign from the sign options or rand; and once in 100 draws
// each a signed zero, a signed infinity or NaN (sign 0) as genZero, genInf
// and genNaN allow.
mpfr_ptr randomFPCValue(gmp_randstate_t state, const nomora::FPCLayout& layout, const TestingOptions& t,
                        mpfr_srcptr near);

// The special values of an FPC-IEEE port: +0, -0, +inf, -inf, NaN, +1,
// -1, the largest IEEE number, -(1 + 2^-wF) times the smallest IEEE
// normal, 1.5 with biased exponent 0 and -1.5 with 2^wEi - 1 (just outside
// the IEEE exponents), 1 + 2^-wF, the largest and minus the smallest value
// of fpcTestExponents, pi, and -(2 - 2^-wF); exponents clamped to
// fpcTestExponents. A new number of precision wF + 1.
constexpr int kFPCSpecialValueCount = 16;
mpfr_ptr specialFPCValue(const nomora::FPCLayout& layout, int d);

// Gives every code input of t.fpcInputs the code of its number's value.
void setFPCInputCodes(std::vector<NumValue>& vector, const TestingOptions& t);

// The stimulus bits of an FPC-IEEE value (its class from the value); a
// regular value without an FPC-IEEE form raises TestVectorError naming
// the port.
simulation::MPZ packFPCStimulus(mpfr_srcptr value, const PortSpec& port);

// One expected value of an FPC-IEEE number output as a field of a
// response line (between blanks, base-2 digits with don't-cares): a value
// with flag 1 is don't-cares throughout, else as the header says. A
// regular value without an FPC-IEEE form raises TestVectorError naming
// the port.
void printFPCResponseField(std::FILE* stream, const NumValue& value, const PortSpec& port);

// The refusals of a run with FPC ports (TestVectorError): pairs that do not
// name a floating-point number port of at least 4 exponent bits and an
// unsigned 3-bit code port; options the FPC values do not take
// (exhaustive vectors, a value or exponent range, subnormal numbers, an
// injected vector, hand-test values, a field form other than base-2
// digits, which the don't-care bits of the expected values need); a layout
// too narrow for fpcTestExponents.
void checkFPCPorts(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t);
