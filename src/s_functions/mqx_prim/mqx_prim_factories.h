#pragma once
// Work-object factories and validators of the S-function core. Each factory
// takes the block and its port description and answers a new work object,
// or null for a port layout it does not serve (the caller then builds the
// general work object). Each validator raises the keyed error of the first
// fault it finds in the block's dialog parameters.
//
// The kinds each of them serves are the rows of mqx_prim_kinds.def.

#include "mqx_prim_helper.h"

// Bit-wise logic: null unless the block has exactly one output, real and
// fixed point, and at least one input (NOT and bit reverse: exactly one).
// One input: a PVectorMap over the reduction (AND: all bits set, OR: not
// zero, XOR: parity; the N forms complement) with parameters [input width,
// input signed or boolean]. Several inputs: a PVectorMapInputsReduce over the
// bitwise operator with parameters [output width, output unsigned or
// boolean], which masks to the width and then complements.
PWork* createAndWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createOrWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createNandWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createNorWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createNotWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createXorWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createXnorWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createBitReverseWork(SimStruct* S, PBlockPortInfo& ports);

// P_STALLENTRY and P_STALLEXIT: a PStallBoundary, the ports unchecked.
PWork* createStallBoundaryWork(SimStruct* S, PBlockPortInfo& ports);
// P_SAMPLEDELAY: a PDelayVector, the ports unchecked.
PWork* createSampleDelayWork(SimStruct* S, PBlockPortInfo& ports);

// Add/subtract (P_ADDSUB) and minimum/maximum (P_MINMAX) with a control
// input: null unless the block has one output and three inputs (control,
// first and second operand). A PVectorMap2Input over the folding delegate of
// the output's kind (real or both parts); input 0 takes no part in the
// fraction alignment.
PWork* createAddSubCtrlWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createMinMaxCtrlWork(SimStruct* S, PBlockPortInfo& ports);

// Selection and bit-field blocks. Each factory answers null for ports it
// does not serve:
// - multiplexer (P_MUX): one output, three or more inputs; input 0 selects
//   (width 1 or the output's, real) and keeps its own fraction length;
// - priority selector (P_SELECT): one output, three or more inputs; parameters
//   [k, k] with k = (inputs + 1) / 2; the conditions (odd inputs) keep their
//   fraction lengths;
// - bit extract (P_BITEXTRACT): one output and one input; output element j takes the
//   position min(j, count - 1) of parameter 10 (negative positions count
//   from the top of the input); zero-shift extract (P_BITSELECT): position 0;
// - choose bits (P_CHOOSEBITS): one output and one input; every index of parameter
//   10, negative ones from the top;
// - bit combine (P_BITCOMBINE): one output and one or more inputs; one input combines
//   its elements at offsets i * width, several inputs at the running sums of
//   their widths.
PWork* createMuxWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createSelectorWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createBitExtractWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createZeroShiftExtractWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createChooseBitsWork(SimStruct* S, PBlockPortInfo& ports);
PWork* createBitCombineWork(SimStruct* S, PBlockPortInfo& ports);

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

// Fanout (P_FANOUT): input 0 copied to every output, by input 0's complexity.
PWork* createFanoutWork(SimStruct* S, PBlockPortInfo& ports);
// Constant (P_CONSTANT, P_BOOLEANCONSTANT): one output and no input; the values of parameter 10
// (element i of the real or the imaginary data) converted to the output's
// type.
PWork* createConstantWork(SimStruct* S, PBlockPortInfo& ports);
// Lookup table (P_LUT): one output and one fixed-point address input (null for
// a float address); parameter 10 holds one table per column (or one row).
PWork* createLookupTableWork(SimStruct* S, PBlockPortInfo& ports);

// Sequencer (P_SEQUENCE), counter (P_COUNTER) and loadable counter
// (P_LOADABLECOUNTER): the three numbers of parameter 10 (checked by
// validateSeqCount) give the state's start and the 64-bit parameters; one
// state slot per element and part (three for the loadable counter), the
// imaginary part's slots after the real part's.
PWork* createSeqCountWork(SimStruct* S, PBlockPortInfo& ports);
// The loop-control logic (P_FORLOOPA): three control inputs, two control outputs.
PWork* createForLoopA(SimStruct* S, PBlockPortInfo& ports);

// Dual-port memory (P_DUALMEM): two outputs and four or six inputs. Port roles:
// data input 0 (write data A), control inputs 1 and 2 (address and write
// enable of port A); with six inputs data input 3 and control input 4
// (write data and address of port B) and control input 5 (write enable B),
// with four control input 3 (address B). Each element has its own memory,
// filled from consecutive slices of parameter 10, wrapping around.
PWork* createDualMemWork(SimStruct* S, PBlockPortInfo& ports);
// The dimension checks of the lookup table on the memory's contents.
void validateDualMem(SimStruct* S, PBlockPortInfo& ports);

// The for-loop state machine (P_FORLOOPB): six inputs and six outputs, output 0
// real; parameter 10 the loop test "<", "<=", ">" or ">=" (any case; another
// text is an internal restriction). Outputs come from the state alone.
PWork* createForLoopB(SimStruct* S, PBlockPortInfo& ports);
// Nested loops (P_NESTEDLOOP): three inputs and four outputs, output 0 real; input 1
// and outputs 1 to 3 carry one entry per loop.
PWork* createNestedLoops(SimStruct* S, PBlockPortInfo& ports);
