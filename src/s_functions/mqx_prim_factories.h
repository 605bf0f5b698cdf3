#pragma once
// Work-object factories of the S-function core: the bit-wise logic blocks,
// the stall boundary and the sample delay. Each takes the block and its port
// description and answers a new work object, or null for a port layout it
// does not serve (the caller then builds the general work object).

#include "mqx_prim_helper.h"

// Bit-wise logic: null unless the block has exactly one output, real and
// fixed point, and at least one input (NOT and bit reverse: exactly one).
// One input: a PVectorMap over the reduction (AND: all bits set, OR: not
// zero, XOR: parity; the N forms complement) with parameters [input width,
// input signed or boolean]. Several inputs: a PVectorMapInputsReduce over the
// bitwise operator with parameters [output width, output unsigned or
// boolean], which masks to the width and then complements.
PWork* createAndWork(SimStruct* S, PBlockPortInfo& ports);        // 14
PWork* createOrWork(SimStruct* S, PBlockPortInfo& ports);         // 15
PWork* createNandWork(SimStruct* S, PBlockPortInfo& ports);       // 16
PWork* createNorWork(SimStruct* S, PBlockPortInfo& ports);        // 17
PWork* createNotWork(SimStruct* S, PBlockPortInfo& ports);        // 18
PWork* createXorWork(SimStruct* S, PBlockPortInfo& ports);        // 19
PWork* createXnorWork(SimStruct* S, PBlockPortInfo& ports);       // 20
PWork* createBitReverseWork(SimStruct* S, PBlockPortInfo& ports); // 51

// Kinds 115 and 116: a PStallBoundary, the ports unchecked.
PWork* createStallBoundaryWork(SimStruct* S, PBlockPortInfo& ports);
// Kind 45: a PDelayVector, the ports unchecked.
PWork* createSampleDelayWork(SimStruct* S, PBlockPortInfo& ports);

// Add/subtract (kind 3) and minimum/maximum (kind 33) with a control input:
// null unless the block has one output and three inputs (control, first and
// second operand). A PVectorMap2Input over the folding delegate of the
// output's kind (real or both parts); input 0 takes no part in the fraction
// alignment.
PWork* createAddSubCtrlWork(SimStruct* S, PBlockPortInfo& ports); // 3
PWork* createMinMaxCtrlWork(SimStruct* S, PBlockPortInfo& ports); // 33
