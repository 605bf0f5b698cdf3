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

// The container of the single-word categories of a form (signed 4, 6, 8;
// unsigned 3, 5, 7) in bytes, 0 for any other category.
int singleWordBytes(int category, bool isSigned) {
  switch (category) {
  case FXP_STORAGE_INT8: return isSigned ? 1 : 0;
  case FXP_STORAGE_UINT8: return isSigned ? 0 : 1;
  case FXP_STORAGE_INT16: return isSigned ? 2 : 0;
  case FXP_STORAGE_UINT16: return isSigned ? 0 : 2;
  case FXP_STORAGE_INT32: return isSigned ? 4 : 0;
  case FXP_STORAGE_UINT32: return isSigned ? 0 : 4;
  default: return 0;
  }
}

std::uint32_t load(const void* buffer, int bytes) {
  std::uint8_t b8;
  std::uint16_t b16;
  std::uint32_t b32;
  switch (bytes) {
  case 1: std::memcpy(&b8, buffer, 1); return b8;
  case 2: std::memcpy(&b16, buffer, 2); return b16;
  default: std::memcpy(&b32, buffer, 4); return b32;
  }
}

void store(void* buffer, int bytes, std::uint32_t v) {
  const auto b8 = static_cast<std::uint8_t>(v);
  const auto b16 = static_cast<std::uint16_t>(v);
  switch (bytes) {
  case 1: std::memcpy(buffer, &b8, 1); break;
  case 2: std::memcpy(buffer, &b16, 2); break;
  default: std::memcpy(buffer, &v, 4); break;
  }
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

// The highest scratch bit of a single-word container: the signed form takes
// the whole container, the unsigned form the word.
int singleWordTop(const PortConversion& r, bool isSigned) {
  return (isSigned ? r.container_length : r.word_length) - 1;
}

// Whether a form handles the category: its single-word categories and
// 9, 11 and 12.
bool handles(int category, bool isSigned) {
  return singleWordBytes(category, isSigned) != 0 || category == FXP_STORAGE_CHUNKARRAY ||
         category == FXP_STORAGE_OTHER_SINGLE_WORD || category == FXP_STORAGE_MULTIWORD;
}

// The buffer's stored bits into the scratch as the form places them (a
// category the form handles).
void bufferIntoScratch(sc_dt::sc_fxnum& scratch, const void* buffer, SimStruct* S, const PortConversion& r,
                       bool isSigned) {
  if (int bytes = singleWordBytes(r.category, isSigned)) {
    setBits(scratch, singleWordTop(r, isSigned), 0, load(buffer, bytes));
  } else if (r.category == FXP_STORAGE_CHUNKARRAY) {
    wordsIntoScratch(scratch, buffer, r.word_length);
  } else {
    regionsIntoScratch(scratch, buffer, S, r);
  }
}

// The scratch's bits into the buffer (category 9: the signed form clears the
// four words first).
void scratchIntoBuffer(const sc_dt::sc_fxnum& scratch, void* buffer, SimStruct* S, const PortConversion& r,
                       bool isSigned) {
  if (int bytes = singleWordBytes(r.category, isSigned)) {
    store(buffer, bytes, bits(scratch, singleWordTop(r, isSigned), 0));
  } else if (r.category == FXP_STORAGE_CHUNKARRAY) {
    scratchIntoWords(scratch, buffer, r.word_length, isSigned);
  } else {
    scratchIntoRegions(scratch, buffer, S, r);
  }
}

sc_dt::sc_fxnum* scratchOfForm(PortConversion& record, bool isSigned) {
  if (isSigned) return record.signed_scratch.get();
  return record.unsigned_scratch.get();
}

// Both forms: the stored bits move through the scratch of the form, which
// the value is then assigned from (its exact value as an sc_fxval) or copied
// into (the scratch's format quantises and wraps).
void toValue(OSRL_Type& value, const void* buffer, SimStruct* S, PortConversion& record, bool isSigned) {
  sc_dt::sc_fxnum* scratch = scratchOfForm(record, isSigned);
  if (!scratch) {
    ssSetErrorStatus(S, kToOsTrelUnsupported);
    return;
  }
  // A category the form does not handle still assigns the scratch as it is.
  if (handles(record.category, isSigned)) {
    bufferIntoScratch(*scratch, buffer, S, record, isSigned);
  } else {
    ssSetErrorStatus(S, kToOsTrelUnsupported);
  }
  if (isSigned) {
    value = *record.signed_scratch;
  } else {
    value = *record.unsigned_scratch;
  }
}

void toSimulink(const OSRL_Type& value, void* buffer, SimStruct* S, PortConversion& record, bool isSigned) {
  sc_dt::sc_fxnum* scratch = scratchOfForm(record, isSigned);
  if (!scratch || !handles(record.category, isSigned)) {
    ssSetErrorStatus(S, kToSimulinkUnsupported);
    return;
  }
  value.copyTo(*scratch);
  scratchIntoBuffer(*scratch, buffer, S, record, isSigned);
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
  toValue(value, buffer, S, record, true);
}

void convertSimulinkToOsTrelUnsigned(OSRL_Type& value, const void* buffer, SimStruct* S, PortConversion& record) {
  toValue(value, buffer, S, record, false);
}

void convertOsTrelToSimulinkSigned(const OSRL_Type& value, void* buffer, SimStruct* S, PortConversion& record) {
  toSimulink(value, buffer, S, record, true);
}

void convertOsTrelToSimulinkUnsigned(const OSRL_Type& value, void* buffer, SimStruct* S, PortConversion& record) {
  toSimulink(value, buffer, S, record, false);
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
