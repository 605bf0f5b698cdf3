#pragma once
// Work-object factories of the comparison blocks and of the blocks whose
// operators work on whole operand sets: fused add-subtract, saturation,
// add with synchronous load, three-operand hypotenuse and the float
// classifier. Each takes the block and its port description and answers a
// new work object, or null for a port layout it does not serve (the caller
// then builds the general work object). None of them reports a message.

#include "mqx_prim_helper.h"

// Comparisons of input 0 with input 1, element by element, into a one-bit
// fixed-point result: two inputs, one output. The value kind is input 0's;
// each operand is typed by its own port. Complex operands compare part by
// part and merge the two results (AND, or OR for not-equal) into a real
// output; a complex output over a complex input is declined. No input flag
// is set, so fixed-point operands meet at a common fraction length.
PWork* createCompareLTWork(SimStruct* S, PBlockPortInfo& ports);  // 9
PWork* createCompareGTEWork(SimStruct* S, PBlockPortInfo& ports); // 8
PWork* createCompareEQWork(SimStruct* S, PBlockPortInfo& ports);  // 10
PWork* createCompareNEWork(SimStruct* S, PBlockPortInfo& ports);  // 11

// Output 0 = input 0 + input 1, output 1 = input 0 - input 1 (two inputs,
// two outputs, any kind of output 0).
PWork* createAddSubFusedWork(SimStruct* S, PBlockPortInfo& ports); // 84
// Input 0 limited to input 1 (upper) and then to input 2 (lower): three
// inputs, one output, any kind.
PWork* createSaturateWork(SimStruct* S, PBlockPortInfo& ports); // 32
// Output 0 = input 3 when the control input 2 is non-zero, else input 0 +
// input 1: four inputs, one output, any kind. Input 2's flag is set so the
// control keeps its own fraction length.
PWork* createAddSloadWork(SimStruct* S, PBlockPortInfo& ports); // 43
// sqrt(a^2 + b^2 + c^2) with every step rounded to output 0's float
// precision, computed in variable precision for every float kind: three
// inputs, one real float output.
PWork* createHypot3dWork(SimStruct* S, PBlockPortInfo& ports); // 79
// Zero, sign, infinite and NaN flags of a float input 0 into outputs 0 to
// 3; a complex input classifies its parts separately.
PWork* createFloatClassifierWork(SimStruct* S, PBlockPortInfo& ports); // 110

// Type conversion with a float port on either side: one input, one output.
// Integer parameters [output scale, input scale, saturation code]: fixed to
// float [-f(in), 0, w(out)], float to fixed [0, f(out), -w(out) for a
// signed non-Boolean output else w(out)], float to float [0, 0, w(out)]. A
// complex output converts each part. Fixed to fixed is declined.
PWork* createConvertWork(SimStruct* S, PBlockPortInfo& ports); // 25

// Reciprocal square root, reciprocal and square root: one input, one real
// output. A float output runs the operator on its kind (the single and
// double reciprocal square root as 1/sqrt, rounded twice); a fixed-point
// output runs the variable-precision operator in a temporary "tmpFloat"
// type (11 exponent bits, the larger port width as fraction bits) with
// parameters [input fraction, output fraction, saturation code].
PWork* createRecipSqrtWork(SimStruct* S, PBlockPortInfo& ports);  // 60
PWork* createReciprocalWork(SimStruct* S, PBlockPortInfo& ports); // 26
PWork* createSqrtWork(SimStruct* S, PBlockPortInfo& ports);       // 88
// The float cases alone: null for a fixed-point output.
PWork* createFloatRecipSqrtWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createFloatReciprocalWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createFloatSqrtWork(SimStruct* S, PBlockPortInfo& ports);
// sin(pi x) to output 0 and cos(pi x) to output 1: one input, two outputs,
// output 0 real. Float ports compute in variable precision ("float32_m23"
// for single, "float64_m52" for double) with "floatSilver" as the working
// type; fixed-point outputs go through "tmpFloat" and always saturate as
// signed values.
PWork* createSinCosPiXWork(SimStruct* S, PBlockPortInfo& ports); // 83

// x^n with n on input 1: two inputs, one real float output, computed by
// the variable-precision operator at the port's precision (single and
// double included). A fixed-point output is declined.
PWork* createPownWork(SimStruct* S, PBlockPortInfo& ports); // 99
// x * 2^n with n on input 1: two inputs, one real output of any kind.
// Input 1's flag is set so the exponent is never shifted.
PWork* createLdExpWork(SimStruct* S, PBlockPortInfo& ports); // 107
// The integer base-2 exponent of a float input 0 into a fixed-point output,
// limited to [-2^(E-1), 2^(E-1) - 1] for E exponent bits of the input. A
// fixed-point input is declined.
PWork* createILogBWork(SimStruct* S, PBlockPortInfo& ports); // 108
// Input 1 compared with input 2 under the relation chosen by the control
// on input 0 (0 <, 1 <=, 2 =, 3 >=, 4 >, else ordered and unequal): three
// inputs, one real output. The kind is input 1's; a block whose input 2 is
// of another kind is declined. Input 0's flag is set.
PWork* createCompareCtrlWork(SimStruct* S, PBlockPortInfo& ports); // 34

// Constant multiplier: one input, one output; element e times constant
// e mod n of the block's value parameter (n constants, real or complex).
// A real output scales; a complex output with a real input multiplies by
// the constants' real and imaginary parts (0 for real constants); a complex
// input scales both parts by real constants or forms the full product with
// complex ones. Fixed-point ports compute in "tmpFloat" with [input
// fraction, output fraction, saturation code], a complex input with
// complex constants forming the full product there too. An empty list is
// the keyed error CONSTMULT_EMPTY_CONSTANTS.
PWork* createConstMultWork(SimStruct* S, PBlockPortInfo& ports); // 5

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
PWork* createAccumulatorWork(SimStruct* S, PBlockPortInfo& ports); // 109

// Polynomials by Horner's rule, each product and sum rounded to the output's
// float kind: one real output (null otherwise, and for fixed point). The
// mask parameter "banks" splits the rows of S-function parameter 10 (one
// polynomial per row, coefficient j in column j) into banks chosen by
// input 1; a bank's row e serves element e, or its one row every element.
// Keyed errors: POLYCOEF_BANKS_POS, POLYCOEF_ROWS_MULTIPLE,
// POLYCOEF_VECTOR_WIDTH_INPUT, POLYCOEF_ORDER_TOO_LOW,
// POLYCOEF_FIRSTLAST_COLUMN_ZEROS.
PWork* createPolynomialBankWork(SimStruct* S, PBlockPortInfo& ports); // 106

// Single-precision accumulator (input 0 control, input 1 value) and
// multiply-accumulate (input 0 control, inputs 1 and 2 factors, real
// only), with the simulation library's flush rule. The value input must be
// a float of 8 exponent and 23 fraction bits; other layouts are declined.
PWork* createFloatAccumulatorWork(SimStruct* S, PBlockPortInfo& ports);     // 102
PWork* createFloatMultAccumulatorWork(SimStruct* S, PBlockPortInfo& ports); // 101
