// Conversion between Simulink port buffers and blockset values.

#include "import_utils/sPortio/port_conversion.h"

#include "blockdex/osrl_type.h"

#include "fixedpoint.h"

#include <cstring>
#include <iostream>

namespace {

const char* const kNotPowerOfTwo =
    "Ostrel can only convert from Simulink Fixed Point Types with power of 2 scale factors";
const char* const kToOsTrelUnsupported = "convertSimulinkToOsTrel : this data type is not currently supported.";
const char* const kToSimulinkUnsupported = "convertOsTrelToSimulink : this data type is not currently supported.";

template <typename T> std::uint32_t load(const void* buffer) {
  T v;
  std::memcpy(&v, buffer, sizeof v);
  return static_cast<std::uint32_t>(v);
}

template <typename T> void store(void* buffer, std::uint32_t v) {
  T t = static_cast<T>(v);
  std::memcpy(buffer, &t, sizeof t);
}

// The bits hi..lo of the scratch as a number; a word put into them keeps only
// its low bits.
std::uint32_t bits(const sc_dt::sc_fxnum& scratch, int hi, int lo) { return scratch.range(hi, lo).to_uint(); }
void setBits(sc_dt::sc_fxnum& scratch, int hi, int lo, std::uint32_t v) { scratch.range(hi, lo) = v; }

// Category 9: word r holds bits 32r+31..32r for r below k = (W - 1) / 32,
// word k the bits W-1..32k.
void wordsIntoScratch(sc_dt::sc_fxnum& scratch, const void* buffer, int w) {
  std::uint32_t words[4];
  std::memcpy(words, buffer, sizeof words);
  const int k = (w - 1) / 32;
  for (int r = 0; r < k; ++r) setBits(scratch, 32 * r + 31, 32 * r, words[r]);
  setBits(scratch, w - 1, 32 * k, words[k]);
}

void scratchIntoWords(const sc_dt::sc_fxnum& scratch, void* buffer, int w, bool clearFirst) {
  std::uint32_t words[4];
  if (clearFirst) {
    std::memset(words, 0, sizeof words);
  } else {
    std::memcpy(words, buffer, sizeof words);
  }
  const int k = (w - 1) / 32;
  for (int r = 0; r < k; ++r) words[r] = bits(scratch, 32 * r + 31, 32 * r);
  words[k] = bits(scratch, w - 1, 32 * k);
  std::memcpy(buffer, words, sizeof words);
}

// Categories 11 and 12: the host's 32-bit regions 0 .. (C - 1) / 32.
void regionsIntoScratch(sc_dt::sc_fxnum& scratch, const void* buffer, SimStruct* S, const PortConversion& r) {
  for (int region = 0; region <= (r.container_length - 1) / 32; ++region)
    setBits(scratch, 32 * region + 31, 32 * region,
            ssFxpGetU32BitRegion(S, buffer, r.data_type, static_cast<uint_T>(region)));
}

void scratchIntoRegions(const sc_dt::sc_fxnum& scratch, void* buffer, SimStruct* S, const PortConversion& r) {
  for (int region = 0; region <= (r.container_length - 1) / 32; ++region)
    ssFxpSetU32BitRegion(S, buffer, r.data_type, bits(scratch, 32 * region + 31, 32 * region),
                         static_cast<uint_T>(region));
}

} // namespace

sc_dt::sc_fxnum* PortConversion::scratch() const {
  if (signed_scratch) return signed_scratch.get();
  return unsigned_scratch.get();
}

void describeSimulinkType(PortConversion& record, SimStruct* S, DTypeId id) {
  const int category = ssGetDataTypeStorageContainCat(S, id);
  record.category = category;
  if (category == FXP_STORAGE_DOUBLE) return;
  if (!ssGetDataTypeIsScalingPow2(S, id)) ssSetErrorStatus(S, kNotPowerOfTwo);
  const int w = ssGetDataTypeFxpWordLength(S, id);
  const int f = ssGetDataTypeFractionLength(S, id);
  const int c = ssGetDataTypeFxpContainWordLen(S, id);
  record.word_length = w;
  record.integer_length = w - f;
  record.container_length = c;
  const bool wholeContainer = category == FXP_STORAGE_INT8 || category == FXP_STORAGE_INT16 ||
                              category == FXP_STORAGE_INT32 || category == FXP_STORAGE_OTHER_SINGLE_WORD ||
                              category == FXP_STORAGE_MULTIWORD;
  const int n = wholeContainer ? c : w;
  record.is_signed = ssGetDataTypeFxpIsSigned(S, id) != 0;
  record.signed_scratch.reset();
  record.unsigned_scratch.reset();
  // A type without a word (a custom type) has no scratch: its conversions
  // set their error texts and move nothing.
  if (n >= 1) {
    if (record.is_signed) {
      record.signed_scratch = std::make_unique<sc_dt::sc_fix>(n, n - f, sc_dt::SC_TRN, sc_dt::SC_WRAP);
    } else {
      record.unsigned_scratch = std::make_unique<sc_dt::sc_ufix>(n, n - f, sc_dt::SC_TRN, sc_dt::SC_WRAP);
    }
  }
  record.data_type = id;
  if (category == FXP_STORAGE_MULTIWORD) record.chunk_count = ssGetDataTypeNumberOfChunks(S, id);
  record.built = true;
}

void convertSimulinkToOsTrelSigned(OSRL_Type& value, const void* buffer, SimStruct* S, PortConversion& record) {
  sc_dt::sc_fix* scratch = record.signed_scratch.get();
  if (!scratch) {
    ssSetErrorStatus(S, kToOsTrelUnsupported);
    return;
  }
  switch (record.category) {
  case FXP_STORAGE_INT8: setBits(*scratch, record.container_length - 1, 0, load<std::uint8_t>(buffer)); break;
  case FXP_STORAGE_INT16: setBits(*scratch, record.container_length - 1, 0, load<std::uint16_t>(buffer)); break;
  case FXP_STORAGE_INT32: setBits(*scratch, record.container_length - 1, 0, load<std::uint32_t>(buffer)); break;
  case FXP_STORAGE_CHUNKARRAY: wordsIntoScratch(*scratch, buffer, record.word_length); break;
  case FXP_STORAGE_OTHER_SINGLE_WORD:
  case FXP_STORAGE_MULTIWORD: regionsIntoScratch(*scratch, buffer, S, record); break;
  default: ssSetErrorStatus(S, kToOsTrelUnsupported); break;
  }
  value = *scratch;
}

void convertSimulinkToOsTrelUnsigned(OSRL_Type& value, const void* buffer, SimStruct* S, PortConversion& record) {
  sc_dt::sc_ufix* scratch = record.unsigned_scratch.get();
  if (!scratch) {
    ssSetErrorStatus(S, kToOsTrelUnsupported);
    return;
  }
  const int top = record.word_length - 1;
  switch (record.category) {
  case FXP_STORAGE_UINT8: setBits(*scratch, top, 0, load<std::uint8_t>(buffer)); break;
  case FXP_STORAGE_UINT16: setBits(*scratch, top, 0, load<std::uint16_t>(buffer)); break;
  case FXP_STORAGE_UINT32: setBits(*scratch, top, 0, load<std::uint32_t>(buffer)); break;
  case FXP_STORAGE_CHUNKARRAY: wordsIntoScratch(*scratch, buffer, record.word_length); break;
  case FXP_STORAGE_OTHER_SINGLE_WORD:
  case FXP_STORAGE_MULTIWORD: regionsIntoScratch(*scratch, buffer, S, record); break;
  default: ssSetErrorStatus(S, kToOsTrelUnsupported); break;
  }
  value = *scratch;
}

void convertOsTrelToSimulinkSigned(const OSRL_Type& value, void* buffer, SimStruct* S, PortConversion& record) {
  sc_dt::sc_fix* scratch = record.signed_scratch.get();
  const int c = record.container_length;
  switch (scratch ? record.category : -1) {
  case FXP_STORAGE_INT8: value.copyTo(*scratch); store<std::uint8_t>(buffer, bits(*scratch, c - 1, 0)); break;
  case FXP_STORAGE_INT16: value.copyTo(*scratch); store<std::uint16_t>(buffer, bits(*scratch, c - 1, 0)); break;
  case FXP_STORAGE_INT32: value.copyTo(*scratch); store<std::uint32_t>(buffer, bits(*scratch, c - 1, 0)); break;
  case FXP_STORAGE_CHUNKARRAY:
    value.copyTo(*scratch);
    scratchIntoWords(*scratch, buffer, record.word_length, true);
    break;
  case FXP_STORAGE_OTHER_SINGLE_WORD:
  case FXP_STORAGE_MULTIWORD:
    value.copyTo(*scratch);
    scratchIntoRegions(*scratch, buffer, S, record);
    break;
  default: ssSetErrorStatus(S, kToSimulinkUnsupported); break;
  }
}

void convertOsTrelToSimulinkUnsigned(const OSRL_Type& value, void* buffer, SimStruct* S, PortConversion& record) {
  sc_dt::sc_ufix* scratch = record.unsigned_scratch.get();
  const int top = record.word_length - 1;
  switch (scratch ? record.category : -1) {
  case FXP_STORAGE_UINT8: value.copyTo(*scratch); store<std::uint8_t>(buffer, bits(*scratch, top, 0)); break;
  case FXP_STORAGE_UINT16: value.copyTo(*scratch); store<std::uint16_t>(buffer, bits(*scratch, top, 0)); break;
  case FXP_STORAGE_UINT32: value.copyTo(*scratch); store<std::uint32_t>(buffer, bits(*scratch, top, 0)); break;
  case FXP_STORAGE_CHUNKARRAY:
    value.copyTo(*scratch);
    scratchIntoWords(*scratch, buffer, record.word_length, false);
    break;
  case FXP_STORAGE_OTHER_SINGLE_WORD:
  case FXP_STORAGE_MULTIWORD:
    value.copyTo(*scratch);
    scratchIntoRegions(*scratch, buffer, S, record);
    break;
  default: ssSetErrorStatus(S, kToSimulinkUnsupported); break;
  }
}

void readInputValue(SimStruct* S, int port, OSRL_Type& value, std::vector<PortConversion>& records) {
  const void* signal = ssGetInputPortSignal(S, port);
  PortConversion& record = records.at(static_cast<std::size_t>(port));
  if (!record.built) describeSimulinkType(record, S, ssGetInputPortDataType(S, port));
  if (record.category == FXP_STORAGE_DOUBLE) {
    double d;
    std::memcpy(&d, signal, sizeof d);
    value = d;
  } else if (record.is_signed) {
    convertSimulinkToOsTrelSigned(value, signal, S, record);
  } else {
    convertSimulinkToOsTrelUnsigned(value, signal, S, record);
  }
}

void writeOutputValue(SimStruct* S, int port, const OSRL_Type& value, std::vector<PortConversion>& records) {
  if (const char* status = ssGetErrorStatus(S)) std::cout << status;
  PortConversion& record = records.at(static_cast<std::size_t>(port));
  if (!record.built) describeSimulinkType(record, S, ssGetOutputPortDataType(S, port));
  void* signal = ssGetOutputPortSignal(S, port);
  if (record.category == FXP_STORAGE_DOUBLE) {
    double d = value.toDouble();
    std::memcpy(signal, &d, sizeof d);
  } else if (record.is_signed) {
    convertOsTrelToSimulinkSigned(value, signal, S, record);
  } else {
    convertOsTrelToSimulinkUnsigned(value, signal, S, record);
  }
}
