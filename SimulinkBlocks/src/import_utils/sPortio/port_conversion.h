#pragma once
// One sample per port and step between a Simulink port buffer and a
// blockset value (OSRL_Type). The Simulink side is bit-exact: the stored
// integer moves bit by bit into, or out of, a SystemC number with the
// Simulink type's fraction length (the scratch), and the blockset value is
// assigned from, or copied into, that number, so that the receiving side's
// quantisation and overflow rules apply.
//
// Storage categories and their handling (C the container's word length, W
// the word length, F the fraction length):
//   1 double: the value takes the double; the buffer receives toDouble().
//   3, 5, 7 unsigned 8, 16, 32 bits (unsigned form): scratch bits W-1..0 and
//     the container's bits W-1..0.
//   4, 6, 8 signed 8, 16, 32 bits (signed form): scratch bits C-1..0 and the
//     whole container (so a value wraps at the container's width).
//   9 four 32-bit words (both forms): with k = (W - 1) / 32, word r holds
//     bits 32r+31..32r for r < k and word k bits W-1..32k; the signed form
//     clears all four words before writing, the unsigned form leaves the
//     words above k as they were.
//   11, 12 (both forms): the 32-bit regions 0 .. (C - 1) / 32 of the host.
// Any other category sets the direction's error status at every conversion;
// to Simulink the buffer is left as it is.
//
// The scratch is N = C bits for categories 4, 6, 8, 11 and 12 and W bits
// otherwise, with F fraction bits, SC_TRN and SC_WRAP.

#include "blockdex/systemc.h"

#include "simstruc.h"

#include <cstdint>
#include <memory>
#include <vector>

class OSRL_Type;

// What one port's conversion needs, built on its first conversion and kept
// (with its scratch number) until mdlTerminate.
struct PortConversion {
  bool built = false;
  // The scratch: an sc_fix when the type is signed, an sc_ufix otherwise
  // (none for a double port, or for a type without a word).
  std::unique_ptr<sc_dt::sc_fix> signed_scratch;
  std::unique_ptr<sc_dt::sc_ufix> unsigned_scratch;
  std::int32_t word_length = 0;
  std::int32_t integer_length = 0;
  std::int32_t container_length = 0;
  std::int32_t category = 0;
  std::int32_t data_type = -1;
  bool is_signed = false;
  // Filled for category 12 only.
  std::int32_t chunk_count = 0;

  // Whichever scratch exists, or null.
  sc_dt::sc_fxnum* scratch() const;
};

// Fills the record for a data type. A double type (category 1) stores only
// its category and leaves the record unbuilt (it is described again at each
// use). A scaling that is not a power of two sets its error status and is
// converted with the fraction length alone.
void describeSimulinkType(PortConversion& record, SimStruct* S, DTypeId id);

// The value receives the Simulink sample in the buffer.
void convertSimulinkToOsTrelSigned(OSRL_Type& value, const void* buffer, SimStruct* S, PortConversion& record);
void convertSimulinkToOsTrelUnsigned(OSRL_Type& value, const void* buffer, SimStruct* S, PortConversion& record);
// The buffer receives the value.
void convertOsTrelToSimulinkSigned(const OSRL_Type& value, void* buffer, SimStruct* S, PortConversion& record);
void convertOsTrelToSimulinkUnsigned(const OSRL_Type& value, void* buffer, SimStruct* S, PortConversion& record);

// Input port i's sample into the value (describing the port on its first
// use; records[i] is the port's record).
void readInputValue(SimStruct* S, int port, OSRL_Type& value, std::vector<PortConversion>& records);
// The value into output port i's buffer. When an error status is set
// already, its text is written to standard output first (no newline).
void writeOutputValue(SimStruct* S, int port, const OSRL_Type& value, std::vector<PortConversion>& records);
