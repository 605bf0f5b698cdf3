#pragma once
// Work-object factories of the comparison blocks, with the comparison whose
// relation a control input chooses. Each takes the block and its port
// description and answers a new work object, or null for a port layout it
// does not serve (the caller then builds the general work object). None of
// them reports a message.
//
// The kinds each of them serves are the rows of mqx_prim_kinds.def.

#include "mqx_prim_helper.h"

// Comparisons of input 0 with input 1, element by element, into a one-bit
// fixed-point result: two inputs, one output. The value kind is input 0's;
// each operand is typed by its own port. Complex operands compare part by
// part and merge the two results (AND, or OR for not-equal) into a real
// output; a complex output over a complex input is declined. No input flag
// is set, so fixed-point operands meet at a common fraction length.
PWork* createCompareLTWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createCompareGTEWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createCompareEQWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createCompareNEWork(SimStruct* S, PBlockPortInfo& ports);

// Input 1 compared with input 2 under the relation chosen by the control
// on input 0 (0 <, 1 <=, 2 =, 3 >=, 4 >, else ordered and unequal): three
// inputs, one real output. The kind is input 1's; a block whose input 2 is
// of another kind is declined. Input 0's flag is set.
PWork* createCompareCtrlWork(SimStruct* S, PBlockPortInfo& ports);
