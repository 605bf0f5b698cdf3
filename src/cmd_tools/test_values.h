#pragma once
// Test values of the core generator: port kinds, packing of real values into
// the bit patterns of floating-point, FPLib and fixed-point ports, the
// reverse reading, fitting into a format, and the field printers of the
// stimulus and response files.
//
// Values are MPFR numbers on the C heap (NumValue::allocateMPFR); bit
// patterns are unsigned wide integers. Internal restrictions end the process
// through zarn_assert_handler (exit status 100).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <mpfr.h>

#include "cmd_tools/testing_options.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/port_spec.h"
#include "simulation/amath.h"
#include "vorsk/generator_types.h"

// Port kinds. A floating-point port may be FPLib (FPLib derives from
// FloatingPoint), so isFPLib is false for every type there is and FPLib
// ports count as floating point. A type that is none of the kinds (null
// included) is an internal restriction.
bool isFixedPoint(const PortSpec& port);
bool isFloatingPoint(const PortSpec& port);
bool isFPLib(const PortSpec& port);

// The IEEE pattern of x (sign | exponent | fraction, wE + wF + 1 bits), or
// with withException the FPLib layout with the exception code on top
// (00 zero, 01 finite, 10 infinity, 11 NaN). x is taken as a number of the
// format: its significand is truncated onto the grid, never rounded, and a
// regular value outside the format's exponents (the subnormal ones when
// t.subnormals is set) stops the process with "packFloatingPointToMPZ input
// is out of FP range". NaN has sign 0 and fraction 1, or 2^(wF-1) with
// t.qnan.
simulation::MPZ packFloatingPointToMPZ(mpfr_srcptr x, const vorsk::FloatingPoint& format, const TestingOptions& t,
                                       bool withException);
simulation::MPZ packFPLibToMPZ(mpfr_srcptr x, const vorsk::FloatingPoint& format, const TestingOptions& t);
// The two's-complement (or unsigned) pattern of x: x * 2^f truncated
// toward zero (NaN, infinities and zeros give 0); a negative value adds 2^w
// in a signed format and packs as 0 in an unsigned one; a result above
// 2^w - 1 becomes 2^w - 1. So -inf packs as all ones in a signed format and
// a positive value above the signed maximum keeps its low bits. A pattern
// that stays negative is an internal restriction.
simulation::MPZ packFixedPointToMPZ(mpfr_srcptr x, const vorsk::FixedPoint& format);

// The value of v.bits read in the type: an IEEE pattern for a
// floating-point type (subnormal patterns read as signed zeros, every NaN as
// NaN; precision wF + 1), a two's-complement or unsigned pattern divided by
// 2^f for a fixed-point type (precision w, 2 when w is 1); for another type
// a record with null fp. The result keeps v.flag, with zero bits and spare.
NumValue bitsToValue(NumValue v, const vorsk::Type* type);
NumValue bitsToFloatingPointValue(NumValue v, const vorsk::FloatingPoint& format);
NumValue bitsToFixedPointValue(NumValue v, const vorsk::FixedPoint& format);

// v saturated to the format's range, at v.fp's precision: NaN and both
// infinities give the maximum (a null fp gives a record with null fp).
// Unless keepInput, v.fp is freed.
NumValue saturateToFixedPoint(NumValue v, const vorsk::FixedPoint& format, bool keepInput);
// v rounded to nearest at wF + 1 bits; then an exponent below emin - lib -
// (wF with subnormals) gives a zero of v's sign and one above emax + lib an
// infinity of v's sign (lib is 1 for an FPLib format). Values in the
// subnormal range keep their full wF + 1 bits. A null fp gives a record with
// null fp and v's bits, flag and spare. Unless keepInput, v.fp is freed.
NumValue fitToFloatingPoint(NumValue v, const vorsk::FloatingPoint& format, bool subnormals, bool keepInput);

// New numbers of precision wF + 1: the smallest positive value (2^(emin-1)
// for FPLib, else the smallest subnormal with subnormals, else the smallest
// normal) and the largest finite value ((2 - 2^-wF) * 2^emax, or
// 2^(emax+1) times that for FPLib).
mpfr_ptr smallestFloatingPoint(int wE, int wF, bool fpLib, bool subnormals);
mpfr_ptr largestFloatingPoint(int wE, int wF, bool fpLib);

// Frees the number of every record whose fp is set and clears fp; the
// records stay.
void freeValues(std::vector<NumValue>& values);
// A record holding a new number of v's precision and value (none when v
// has none), with v's flag and spare.
NumValue copyValue(const NumValue& v);
// A don't-care: a zero of 2-bit precision with flag 1 and spare 0.
NumValue dontCareValue();

// Value records whose numbers are freed when it goes.
struct OwnedValues {
  OwnedValues() = default;
  explicit OwnedValues(std::size_t n) : values(n) {}
  ~OwnedValues() { freeValues(values); }
  OwnedValues(const OwnedValues&) = delete;
  OwnedValues& operator=(const OwnedValues&) = delete;
  std::vector<NumValue> values;
};

// A control field (valid, channel, enable) between two blanks: output type
// 1 " %08X ", 2 " %d " (signed decimal), any other type width base-2
// digits, a value of 2^width or more as all ones.
void printIntField(std::FILE* stream, std::uint64_t v, unsigned width, int outputType);
// A value field between two blanks: output type 0 the text of
// mpzToBitString(v, width, flag), 1 octal, 2 decimal, any other base 2
// without leading zeros.
void printMPZField(std::FILE* stream, simulation::MPZ v, unsigned width, int outputType, int flag);
// Exactly width characters: with mode 0 the bits width-1 down to 0 of v (a
// negative v taken as v + 2^width), with mode 1 all '-' (a don't-care).
// Any other mode (a value record whose flag was never set) is an internal
// restriction.
std::string mpzToBitString(simulation::MPZ v, unsigned width, int mode);
