#pragma once
// Work-object factories of the type conversion and of the constant
// multiplier. Each takes the block and its port description and answers a
// new work object, or null for a port layout it does not serve (the caller
// then builds the general work object).
//
// The kinds each of them serves are the rows of mqx_prim_kinds.def.

#include "mqx_prim_helper.h"

// Type conversion with a float port on either side: one input, one output.
// Integer parameters [output scale, input scale, saturation code]: fixed to
// float [-f(in), 0, w(out)], float to fixed [0, f(out), -w(out) for a
// signed non-Boolean output else w(out)], float to float [0, 0, w(out)]. A
// complex output converts each part. Fixed to fixed is declined.
PWork* createConvertWork(SimStruct* S, PBlockPortInfo& ports);

// Constant multiplier: one input, one output; element e times constant
// e mod n of the block's value parameter (n constants, real or complex).
// A real output scales; a complex output with a real input multiplies by
// the constants' real and imaginary parts (0 for real constants); a complex
// input scales both parts by real constants or forms the full product with
// complex ones. Fixed-point ports compute in "tmpFloat" with [input
// fraction, output fraction, saturation code], a complex input with
// complex constants forming the full product there too. An empty list is
// the keyed error CONSTMULT_EMPTY_CONSTANTS.
PWork* createConstMultWork(SimStruct* S, PBlockPortInfo& ports);
