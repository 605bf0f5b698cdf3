#pragma once
// What the two RAM S-functions (the external RAM and the single-port RAM)
// share: reading their numeric parameters, the parameter check, the data
// type of their data ports, the storage categories of the two forms, the
// transport of wide words through four 32-bit regions, and reading the
// address and enable inputs.

#include "fixedpoint.h"
#include "simstruc.h"

#include <cstdint>

namespace ram_sfunction {

// The low 32 bits of x truncated toward zero, as an unsigned number
// (negative values wrap: -1 is 0xFFFFFFFF). Not-a-number and infinities
// have no whole number: 0.
uint32_t low32(double x);

// A numeric parameter: the first element of its value truncated toward
// zero, its low 32 bits; `finite` is false for not-a-number and infinities,
// which fail every range check.
struct Parameter {
  uint32_t value = 0;
  bool finite = true;
};
Parameter readParameter(SimStruct* S, int index);

// The parameter check of both RAM S-functions over the parameters from
// `first` on: the interface counts (when `withInterfaces`; `first` is then
// the write count's index), then data width, address width, wait states,
// latency, size and offset. Answers null when they pass, else the text of
// the first failure (a static text, or the module-wide buffer of the
// empty-parameter message, so it outlives the callback). `widthText` is the
// data-width message of the caller.
const char* checkParameters(SimStruct* S, bool withInterfaces, const char* widthText);

inline constexpr const char* kExternalWidthText = "Data width parameter must be 8, 16, 32, 64 or 128.";
inline constexpr const char* kSinglePortWidthText = "Data width parameter must be 8, 16, 32, 64 or 128 ";
inline constexpr const char* kParameterCountText = "Error - incorrect number of parameters";
inline constexpr const char* kInputPortsText = "Error - incorrect number of input ports";
inline constexpr const char* kOutputPortsText = "Error - incorrect number of output ports";
inline constexpr const char* kTypeMismatchText = "Data width parameter did not match either input or output data type ";
inline constexpr const char* kUnsupportedTypeText = "This block only supports data types double and fixed-point ";

// The start of both modules' mdlInitializeSizes: declares `count`
// parameters, reports a different count, then runs the parameter check.
// Answers false after a report.
bool declareAndCheckParameters(SimStruct* S, int count, bool withInterfaces, const char* widthText);

// The sizes both modules declare besides their ports and states: one
// sample time, `pwork` pointer work slots, nothing else.
void declareWork(SimStruct* S, int pwork);

// Their one sample time: inherited, offset 0.
void inheritSampleTime(SimStruct* S);

// The data type of the data ports: double up to 32 bits and in the host's
// sizes-only call, else the unsigned fixed-point type of that word length
// with binary point 0.
DTypeId dataPortType(SimStruct* S, uint32_t dataWidth);

// Storage categories of the two forms. Wide words are accepted in every
// category the host may give a type of 64 or 128 bits: chunk array (9), one
// 64-bit word (11) or multi-word (12).
inline bool isDoubleCategory(int category) { return category == FXP_STORAGE_DOUBLE; }
inline bool isWideCategory(int category) {
  return category == FXP_STORAGE_CHUNKARRAY || category == FXP_STORAGE_OTHER_SINGLE_WORD ||
         category == FXP_STORAGE_MULTIWORD;
}
// Whether a port type fits the form of a data width.
bool categoryFits(SimStruct* S, DTypeId id, uint32_t dataWidth);

// A wide value of type id as 16 bytes: region r (0 least significant) in
// bytes 4r to 4r + 3, least significant byte first. Regions beyond the
// value's container read as the host gives them (0 for unsigned types).
void readRegions(SimStruct* S, const void* value, DTypeId id, uint8_t bytes[16]);
// Writes the first `count` bytes of a word (the rest zero) as the four
// regions of a value of type id.
void writeRegions(SimStruct* S, void* value, DTypeId id, const uint8_t* word, uint32_t count);

// An address input: truncated, low 32 bits (0 for not-a-number).
inline uint32_t addressOf(double x) { return low32(x); }
// An enable input: set when non-zero (not-a-number included).
inline bool isSet(double x) { return x != 0.0; }

} // namespace ram_sfunction
