#pragma once
// Work-object factories of the float functions beyond the elementary ones:
// square root, reciprocal and reciprocal square root, sine and cosine of
// pi x together, the integer power, ldexp and ilogb. Each takes the block
// and its port description and answers a new work object, or null for a
// port layout it does not serve (the caller then builds the general work
// object). None of them reports a message.
//
// The kinds each of them serves are the rows of mqx_prim_kinds.def.

#include "mqx_prim_helper.h"

// Reciprocal square root, reciprocal and square root: one input, one real
// output. A float output runs the operator on its kind (the single and
// double reciprocal square root as 1/sqrt, rounded twice); a fixed-point
// output runs the variable-precision operator in a temporary "tmpFloat"
// type (11 exponent bits, the larger port width as fraction bits) with
// parameters [input fraction, output fraction, saturation code].
PWork* createRecipSqrtWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createReciprocalWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createSqrtWork(SimStruct* S, PBlockPortInfo& ports);
// The float cases alone: null for a fixed-point output.
PWork* createFloatRecipSqrtWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createFloatReciprocalWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createFloatSqrtWork(SimStruct* S, PBlockPortInfo& ports);
// sin(pi x) to output 0 and cos(pi x) to output 1: one input, two outputs,
// output 0 real. Float ports compute in variable precision ("float32_m23"
// for single, "float64_m52" for double) with "floatSilver" as the working
// type; fixed-point outputs go through "tmpFloat" and always saturate as
// signed values.
PWork* createSinCosPiXWork(SimStruct* S, PBlockPortInfo& ports);

// x^n with n on input 1: two inputs, one real float output, computed by
// the variable-precision operator at the port's precision (single and
// double included). A fixed-point output is declined.
PWork* createPownWork(SimStruct* S, PBlockPortInfo& ports);
// x * 2^n with n on input 1: two inputs, one real output of any kind.
// Input 1's flag is set so the exponent is never shifted.
PWork* createLdExpWork(SimStruct* S, PBlockPortInfo& ports);
// The integer base-2 exponent of a float input 0 into a fixed-point output,
// limited to [-2^(E-1), 2^(E-1) - 1] for E exponent bits of the input. A
// fixed-point input is declined.
PWork* createILogBWork(SimStruct* S, PBlockPortInfo& ports);
