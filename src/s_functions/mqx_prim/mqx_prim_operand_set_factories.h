#pragma once
// Work-object factories of the blocks whose operators work on whole operand
// sets: fused add-subtract, saturation, add with synchronous load,
// three-operand hypotenuse and the float classifier. Each takes the block
// and its port description and answers a new work object, or null for a
// port layout it does not serve (the caller then builds the general work
// object). None of them reports a message.
//
// The kinds each of them serves are the rows of mqx_prim_kinds.def.

#include "mqx_prim_helper.h"

// Output 0 = input 0 + input 1, output 1 = input 0 - input 1 (two inputs,
// two outputs, any kind of output 0).
PWork* createAddSubFusedWork(SimStruct* S, PBlockPortInfo& ports);
// Input 0 limited to input 1 (upper) and then to input 2 (lower): three
// inputs, one output, any kind.
PWork* createSaturateWork(SimStruct* S, PBlockPortInfo& ports);
// Output 0 = input 3 when the control input 2 is non-zero, else input 0 +
// input 1: four inputs, one output, any kind. Input 2's flag is set so the
// control keeps its own fraction length.
PWork* createAddSloadWork(SimStruct* S, PBlockPortInfo& ports);
// sqrt(a^2 + b^2 + c^2) with every step rounded to output 0's float
// precision, computed in variable precision for every float kind: three
// inputs, one real float output.
PWork* createHypot3dWork(SimStruct* S, PBlockPortInfo& ports);
// Zero, sign, infinite and NaN flags of a float input 0 into outputs 0 to
// 3; a complex input classifies its parts separately.
PWork* createFloatClassifierWork(SimStruct* S, PBlockPortInfo& ports);
