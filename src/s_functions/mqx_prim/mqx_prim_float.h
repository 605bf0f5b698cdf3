#pragma once
// Work-object factories of the floating-point accumulators and of the
// polynomial bank, and the accumulator's range validator. Each factory takes
// the block and its port description and answers a new work object, or null
// for a port layout it does not serve (the caller then builds the general
// work object).
//
// The kinds each of them serves are the rows of mqx_prim_kinds.def.

#include "mqx_prim_helper.h"

// The accumulator's range values, S-function parameter 10: exactly three
// (ACCUMULATOR_WRONG_NUMBER_INITVALUES otherwise), each within the 32-bit
// integer range and truncated toward zero to a, b, c with a < c <= b
// (ACCUMULATOR_INITVALUES_BAD_RANGE otherwise). The ports are not read.
void validateAccumulator(SimStruct* S, PBlockPortInfo& ports);

// Float accumulator with three sticky range flags: input 0 the value, input
// 1 the load control (non-zero restarts the sum at the value), output 0 the
// sum, outputs 1 to 3 the flags (input above, input below, sum above its
// range) as integers. The range values of parameter 10 become the
// operator's integer parameters; each slot (element and part) keeps its
// value and three flags, the imaginary part's after the real part's. Single,
// double and every other float precision of input 0 each compute in their
// own kind; a fixed-point value input is declined. Other port counts, and
// range values the validator refuses, are internal restrictions.
PWork* createAccumulatorWork(SimStruct* S, PBlockPortInfo& ports);

// Polynomials by Horner's rule, each product and sum rounded to the output's
// float kind: one real output (null otherwise, and for fixed point). The
// mask parameter "banks" splits the rows of S-function parameter 10 (one
// polynomial per row, coefficient j in column j) into banks chosen by
// input 1; a bank's row e serves element e, or its one row every element.
// Keyed errors: POLYCOEF_BANKS_POS, POLYCOEF_ROWS_MULTIPLE,
// POLYCOEF_VECTOR_WIDTH_INPUT, POLYCOEF_ORDER_TOO_LOW,
// POLYCOEF_FIRSTLAST_COLUMN_ZEROS.
PWork* createPolynomialBankWork(SimStruct* S, PBlockPortInfo& ports);

// Single-precision accumulator (input 0 control, input 1 value) and
// multiply-accumulate (input 0 control, inputs 1 and 2 factors, real
// only), with the simulation library's flush rule. The value input must be
// a float of 8 exponent and 23 fraction bits; other layouts are declined.
PWork* createFloatAccumulatorWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createFloatMultAccumulatorWork(SimStruct* S, PBlockPortInfo& ports);
