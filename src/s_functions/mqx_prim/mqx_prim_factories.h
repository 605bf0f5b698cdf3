#pragma once
// Work-object factories and validators of the S-function core. Each factory
// takes the block and its port description and answers a new work object,
// or null for a port layout it does not serve (the caller then builds the
// general work object). Each validator raises the keyed error of the first
// fault it finds in the block's dialog parameters.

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

// Selection and bit-field blocks. Each factory answers null for ports it
// does not serve:
// - multiplexer (12): one output, three or more inputs; input 0 selects
//   (width 1 or the output's, real) and keeps its own fraction length;
// - priority selector (40): one output, three or more inputs; parameters
//   [k, k] with k = (inputs + 1) / 2; the conditions (odd inputs) keep their
//   fraction lengths;
// - bit extract (22): one output and one input; output element j takes the
//   position min(j, count - 1) of parameter 10 (negative positions count
//   from the top of the input); zero-shift extract (111): position 0;
// - choose bits (23): one output and one input; every index of parameter
//   10, negative ones from the top;
// - bit combine (24): one output and one or more inputs; one input combines
//   its elements at offsets i * width, several inputs at the running sums of
//   their widths.
PWork* createMuxWork(SimStruct* S, PBlockPortInfo& ports);               // 12
PWork* createSelectorWork(SimStruct* S, PBlockPortInfo& ports);          // 40
PWork* createBitExtractWork(SimStruct* S, PBlockPortInfo& ports);        // 22
PWork* createZeroShiftExtractWork(SimStruct* S, PBlockPortInfo& ports);  // 111
PWork* createChooseBitsWork(SimStruct* S, PBlockPortInfo& ports);        // 23
PWork* createBitCombineWork(SimStruct* S, PBlockPortInfo& ports);        // 24

// Validators, raising the keyed error of the first fault with "block":
// - multiplexer: MUX_SELECT_VECTOR_MISMATCH when the select input's width
//   is neither 1 nor the output's, MUX_SELECT_COMPLEX when it is complex;
// - bit extract: MISSING_INITIALIZATION_BITEXTRACT without positions,
//   BITEXTRACT_OUT_OF_RANGE ("pos", "msb") for a position outside the input;
// - choose bits: MISSING_INITIALIZATION_CHOOSEBITS, CHOOSEBITS_OUT_OF_RANGE;
// - lookup table: DUALMEM_INIT_DIMENSIONS_MISMATCH ("vecsize", "initcols"),
//   INVALID_INIT_DIMENSIONS, ZERO_SIZE_DUALMEM_LUT.
void validateMux(SimStruct* S, PBlockPortInfo& ports);
void validateBitExtract(SimStruct* S, PBlockPortInfo& ports);
void validateChooseBits(SimStruct* S, PBlockPortInfo& ports);
void validateLookupTable(SimStruct* S, PBlockPortInfo& ports);

// Fanout (13): input 0 copied to every output, by input 0's complexity.
PWork* createFanoutWork(SimStruct* S, PBlockPortInfo& ports);
// Constant (38, 114): one output and no input; the values of parameter 10
// (element i of the real or the imaginary data) converted to the output's
// type.
PWork* createConstantWork(SimStruct* S, PBlockPortInfo& ports);
// Lookup table (35): one output and one fixed-point address input (null for
// a float address); parameter 10 holds one table per column (or one row).
PWork* createLookupTableWork(SimStruct* S, PBlockPortInfo& ports);

// Sequencer (41), counter (46) and loadable counter (113): the three numbers
// of parameter 10 (checked by validateSeqCount) give the state's start and
// the 64-bit parameters; one state slot per element and part (three for the
// loadable counter), the imaginary part's slots after the real part's.
PWork* createSeqCountWork(SimStruct* S, PBlockPortInfo& ports);
// The loop-control logic (57): three control inputs, two control outputs.
PWork* createForLoopA(SimStruct* S, PBlockPortInfo& ports);

// Dual-port memory (28): two outputs and four or six inputs. Port roles:
// data input 0 (write data A), control inputs 1 and 2 (address and write
// enable of port A); with six inputs data input 3 and control input 4
// (write data and address of port B) and control input 5 (write enable B),
// with four control input 3 (address B). Each element has its own memory,
// filled from consecutive slices of parameter 10, wrapping around.
PWork* createDualMemWork(SimStruct* S, PBlockPortInfo& ports);
// The dimension checks of the lookup table on the memory's contents.
void validateDualMem(SimStruct* S, PBlockPortInfo& ports);

// The for-loop state machine (58): six inputs and six outputs, output 0
// real; parameter 10 the loop test "<", "<=", ">" or ">=" (any case; another
// text is an internal restriction). Outputs come from the state alone.
PWork* createForLoopB(SimStruct* S, PBlockPortInfo& ports);
// Nested loops (56): three inputs and four outputs, output 0 real; input 1
// and outputs 1 to 3 carry one entry per loop.
PWork* createNestedLoops(SimStruct* S, PBlockPortInfo& ports);
