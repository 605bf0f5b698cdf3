// The parts the two RAM S-functions share (see ram_sfunction.h).

#include "sOffchipRAM/ram_sfunction.h"

#include <cmath>
#include <cstdio>

namespace ram_sfunction {

namespace {

// The formatted empty-parameter message; the error status points here after
// the callback returns. One per module, shared by its block instances.
char emptyParameterText[128];

// The order must match the parameter indices, since checkParameters pairs names[i] with parameter
// i. The single-port block has no interface counts and starts at the third name.
const char* const kExternalNames[] = {"Number Of Write Interfaces",
                                      "Number Of Read Interfaces",
                                      "Data Width",
                                      "Address Width",
                                      "Wait States Per Write",
                                      "Maximum Latency",
                                      "Size",
                                      "Offset"};

} // namespace

// Converting a negative or too large double straight to uint32_t is undefined, so the value is
// first brought into 0 to 2^32 - 1. For example, -1.5 truncates to -1 and becomes 4294967295,
// while 4294967297 becomes 1. NaN and infinities give 0.
uint32_t low32(double x) {
  if (!std::isfinite(x)) return 0;
  // fmod is exact, so this is the truncated value modulo 2^32 for any
  // magnitude.
  double r = std::fmod(std::trunc(x), 4294967296.0);
  if (r < 0) r += 4294967296.0;
  return static_cast<uint32_t>(r);
}

// The finite mark is kept beside the value because low32 turns NaN into 0, which would otherwise
// pass as a valid wait-state count or offset.
Parameter readParameter(SimStruct* S, int index) {
  const double x = mxGetScalar(ssGetSFcnParam(S, index));
  return Parameter{low32(x), std::isfinite(x)};
}

// Returns the text of the first failed check, or null when all pass. Fractions are dropped before
// the checks, so a width of 8.7 counts as 8. Small negative numbers become values near 2^32 and
// fail the upper limits: -1 wait states reads as 4294967295, which is above 10.
const char* checkParameters(SimStruct* S, bool withInterfaces, const char* widthText) {
  // The names of the checked parameters, write count first when present.
  const char* const* names = withInterfaces ? kExternalNames : kExternalNames + 2;
  const int count = withInterfaces ? 8 : 6;
  // Must run before any readParameter call, since mxGetScalar needs a non-empty array.
  for (int i = 0; i < count; ++i) {
    const mxArray* p = ssGetSFcnParam(S, i);
    if (!p || mxIsEmpty(p)) {
      std::snprintf(emptyParameterText, sizeof emptyParameterText, "Error!  Parameter was not defined : %s", names[i]);
      return emptyParameterText;
    }
  }
  int next = 0;
  if (withInterfaces) {
    const Parameter writes = readParameter(S, 0), reads = readParameter(S, 1);
    if (!writes.finite || writes.value > 5) return "Number of write interfaces must be less than or equal to 5.";
    if (!reads.finite || reads.value > 5) return "Number of read interfaces must be less than or equal to 5.";
    next = 2;
  }
  const Parameter width = readParameter(S, next), addressWidth = readParameter(S, next + 1),
                  waitStates = readParameter(S, next + 2), latency = readParameter(S, next + 3),
                  size = readParameter(S, next + 4), offset = readParameter(S, next + 5);
  const uint32_t w = width.value;
  if (!width.finite || (w != 8 && w != 16 && w != 32 && w != 64 && w != 128)) return widthText;
  if (!addressWidth.finite || addressWidth.value < 1 || addressWidth.value > 32)
    return "Address width parameter cannot be less than 1 or greater than 32 ";
  if (!waitStates.finite || waitStates.value > 10)
    return "Wait states per write parameter cannot be less than 0 or greater than 10 ";
  if (!latency.finite || latency.value < 1 || latency.value > 255)
    return "Latency parameter cannot be less than 1 or greater than 255 ";
  // The address space and the sums are exact in doubles (below 2^33).
  const double space = std::ldexp(1.0, static_cast<int>(addressWidth.value));
  if (!size.finite || size.value == 0 || size.value > space) return "Incorrect value of parameter 'size' ";
  if (!offset.finite || offset.value > space) return "Incorrect value of parameter 'offset' ";
  // The sum may equal the space. With address width 4 the space is 16, so size 12 with offset 4
  // passes and offset 5 fails.
  if (static_cast<double>(offset.value) + static_cast<double>(size.value) > space)
    return "SIZE + OFFSET must be smaller than the maximum address ";
  return nullptr;
}

// The count is compared first because checkParameters reads every index up to the expected count.
// On false the error status is already set, and the caller only has to return.
bool declareAndCheckParameters(SimStruct* S, int count, bool withInterfaces, const char* widthText) {
  ssSetNumSFcnParams(S, count);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) {
    ssSetErrorStatus(S, kParameterCountText);
    return false;
  }
  if (const char* text = checkParameters(S, withInterfaces, widthText)) {
    ssSetErrorStatus(S, text);
    return false;
  }
  return true;
}

// The blocks keep their whole state in C++ objects behind pwork pointers, so no real, integer or
// mode work is requested.
void declareWork(SimStruct* S, int pwork) {
  ssSetNumSampleTimes(S, 1);
  ssSetNumRWork(S, 0);
  ssSetNumIWork(S, 0);
  ssSetNumPWork(S, pwork);
  ssSetNumModes(S, 0);
  ssSetNumNonsampledZCs(S, 0);
  ssSetOptions(S, 0);
}

void inheritSampleTime(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}

// Wide words get an unsigned type of dataWidth bits with no fraction bits, exempt from data type
// override. Registration can fail, so callers compare the result with INVALID_DTYPE_ID.
DTypeId dataPortType(SimStruct* S, uint32_t dataWidth) {
  if (dataWidth <= 32 || ssGetSimMode(S) == SS_SIMMODE_SIZES_CALL_ONLY) return SS_DOUBLE;
  return ssRegisterDataTypeFxpBinaryPoint(S, 0, static_cast<int_T>(dataWidth), 0, 0);
}

// Tests the storage category rather than the type id, so a port type other than the one
// dataPortType returns fits if it is stored the same way.
bool categoryFits(SimStruct* S, DTypeId id, uint32_t dataWidth) {
  const int category = ssGetDataTypeStorageContainCat(S, id);
  return dataWidth <= 32 ? isDoubleCategory(category) : isWideCategory(category);
}

// Region 0 holds the lowest bits, and each region is split from its low byte up: 0x04030201
// becomes 1, 2, 3, 4. This gives the least-significant-first order of the models, whatever the
// host's byte order.
void readRegions(SimStruct* S, const void* value, DTypeId id, uint8_t bytes[16]) {
  for (uint_T r = 0; r < 4; ++r) {
    const uint32_T region = ssFxpGetU32BitRegion(S, value, id, r);
    for (int b = 0; b < 4; ++b) bytes[4 * r + static_cast<uint_T>(b)] = static_cast<uint8_t>(region >> (8 * b));
  }
}

// The word is copied into a zeroed buffer first, so a count of 8 leaves regions 2 and 3 zero and
// nothing past the caller's bytes is read. A count above 16 is cut off.
void writeRegions(SimStruct* S, void* value, DTypeId id, const uint8_t* word, uint32_t count) {
  uint8_t bytes[16] = {};
  for (uint32_t i = 0; i < count && i < 16; ++i) bytes[i] = word[i];
  for (uint_T r = 0; r < 4; ++r) {
    uint32_T region = 0;
    // Starts at the highest byte so that byte 0 ends in the lowest bits, the reverse of
    // readRegions.
    for (int b = 3; b >= 0; --b) region = (region << 8) | bytes[4 * r + static_cast<uint_T>(b)];
    ssFxpSetU32BitRegion(S, value, id, region, r);
  }
}

} // namespace ram_sfunction
