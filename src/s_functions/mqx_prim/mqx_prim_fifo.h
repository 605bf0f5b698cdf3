#pragma once
// The FIFO block (P_FIFO): one first-in first-out buffer per element of the
// data output, each with the depth and the two fill thresholds of its row of
// dialog parameter 10 (element k uses row k modulo the row count).
//
// Ports: inputs 0 write enable, 1 data, 2 read acknowledge, 3 flush (when
// the block has four inputs); outputs 0 valid, 1 data, 2 and 3 the fill at
// or above the first and the second threshold. The outputs come from the
// state alone: the output callback never reads the inputs.

#include "mqx_prim_helper.h"

// Checks the ports (three or four inputs and four outputs, an internal
// restriction otherwise) and parameter 10: neither 3 nor 4 columns is the
// keyed error INVALID_NUMBER_OF_FIFO_PARAMETERS ("block"); a negative depth,
// or depths whose state (the sum of depth + 9 over the channels, for both
// parts of complex data) does not fit a 32-bit count, is FIFO_INVALID_DEPTH
// ("block", "row" counted from 1, "depth").
void validateFIFO(SimStruct* S, PBlockPortInfo& ports);

// The FIFO's work object, or null for other port counts. A fourth column
// (its row-0 value g) makes every FIFO deeper than g start holding g zero
// entries.
PWork* createFIFOWork(SimStruct* S, PBlockPortInfo& ports);
