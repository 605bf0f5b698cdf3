// Port buffers to and from arrays of WideTypedFormat, and the checks that a
// port's type can be simulated.
//
// Two kinds of buffer: types the float precision dictionary names (the
// built-in single and double among them) and the wide fixed-point types are
// arrays of 32-bit words, ceil(bits / 32) per value, least significant word
// first; every other type is read and written by the host's storage
// container category: native containers with machine arithmetic, multi-word
// containers through the host's 32-bit regions.

#include <cstring>

#include "fixedpoint.h"

#include "mqx_sfunc_common/type_readers.h"
#include "sim_util.h"
#include "sim_util_internal.h"

using simulation::VarFloatType;
using simulation::WideTypedFormat;

namespace {

const char* const kNotSupported = "This data type is not supported by this sfunction.";

// The type of a port as the word-array conversions see it: a float
// precision, or a wide fixed-point type of `bits` bits; bits 0 for any other
// type. Only the first 29 characters of the host's name take part.
struct WordType {
  const VarFloatType* precision = nullptr;
  int bits = 0;
};

WordType wordTypeOf(SimStruct* S, DTypeId id) {
  WordType t;
  const char* full = ssGetDataTypeName(S, id);
  if (!full) return t;
  char name[30];
  std::strncpy(name, full, sizeof name - 1);
  name[sizeof name - 1] = '\0';
  if ((t.precision = PFloatPrecisionDict::lookupName(name))) {
    t.bits = t.precision->getW();
    return t;
  }
  bool isSigned = false;
  int width = 0;
  int fraction = 0;
  if (getWideTypeInfo(name, isSigned, width, fraction)) t.bits = width;
  return t;
}

int wordsOf(int bits) { return (bits + 31) / 32; }

std::uint64_t lowMask(int bits) {
  if (bits <= 0) return 0;
  return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// The low `bits` bits of v sign-extended from bit bits - 1 (0 for no bits).
std::int64_t signExtend(std::uint64_t v, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 64) return static_cast<std::int64_t>(v);
  const std::uint64_t mask = lowMask(bits);
  const bool negative = (v >> (bits - 1)) & 1u;
  return static_cast<std::int64_t>(negative ? (v | ~mask) : (v & mask));
}

// A native container's bytes (1, 2 or 4) as an unsigned number.
std::uint64_t readContainer(const void* p, int size) {
  switch (size) {
  case 1: {
    std::uint8_t v;
    std::memcpy(&v, p, 1);
    return v;
  }
  case 2: {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  default: {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  }
}

void writeContainer(void* p, int size, std::uint64_t v) {
  switch (size) {
  case 1: {
    const std::uint8_t b = static_cast<std::uint8_t>(v);
    std::memcpy(p, &b, 1);
    break;
  }
  case 2: {
    const std::uint16_t b = static_cast<std::uint16_t>(v);
    std::memcpy(p, &b, 2);
    break;
  }
  default: {
    const std::uint32_t b = static_cast<std::uint32_t>(v);
    std::memcpy(p, &b, 4);
    break;
  }
  }
}

// The low 64 bits of the two's-complement value.
std::uint64_t low64(mpz_srcptr v) {
  if (mpz_fits_slong_p(v)) return static_cast<std::uint64_t>(mpz_get_si(v));
  mpz_ptr t = sim_util::scratchInteger();
  mpz_fdiv_r_2exp(t, v, 64);
  return mpz_get_ui(t);
}

// The number of 32-bit regions of a multi-word value of `width` bits.
int regionsOf(int width) { return 1 + (width > 32) + (width > 64) + (width > 96); }

// The element pointers of an input port and the byte offset of each part.
const char* partAddress(InputPtrsType pointers, int value, bool complex, int size) {
  const int element = complex ? value / 2 : value;
  const int part = complex ? value % 2 : 0;
  return static_cast<const char*>(pointers[element]) + static_cast<size_t>(part) * static_cast<size_t>(size);
}

} // namespace

int readInputPortValues(SimStruct* S, int port, int width, bool isSigned, WideTypedFormat* values) {
  const DTypeId id = ssGetInputPortDataType(S, port);
  const bool complex = ssGetInputPortComplexSignal(S, port) == COMPLEX_YES;
  const int count = ssGetInputPortWidth(S, port) * (complex ? 2 : 1);
  InputPtrsType pointers = ssGetInputPortSignalPtrs(S, port);

  const WordType wt = wordTypeOf(S, id);
  if (wt.bits > 0) {
    const int words = wordsOf(wt.bits);
    const int size = 4 * words;
    const int topBits = wt.bits - 32 * (words - 1);
    std::vector<std::uint32_t> buffer(static_cast<size_t>(words));
    for (int k = 0; k < count; ++k) {
      WideTypedFormat& out = values[k];
      std::memcpy(buffer.data(), partAddress(pointers, k, complex, size), static_cast<size_t>(size));
      const bool negative = !wt.precision && isSigned && ((buffer.back() >> (topBits - 1)) & 1u);
      if (negative) {
        // Two's complement: complement, keep the type's bits, add one, negate.
        for (std::uint32_t& w : buffer) w = ~w;
        buffer.back() &= static_cast<std::uint32_t>(lowMask(topBits));
        mpz_import(out.m_value, static_cast<size_t>(words), -1, 4, 0, 0, buffer.data());
        mpz_add_ui(out.m_value, out.m_value, 1);
        mpz_neg(out.m_value, out.m_value);
      } else {
        // A wide fixed-point value keeps the type's bits only, as a negative
        // one does; a float's pattern is taken whole.
        if (!wt.precision) buffer.back() &= static_cast<std::uint32_t>(lowMask(topBits));
        if (words == 1)
          mpz_set_ui(out.m_value, buffer[0]);
        else if (words == 2)
          mpz_set_ui(out.m_value, (std::uint64_t{buffer[1]} << 32) | buffer[0]);
        else
          mpz_import(out.m_value, static_cast<size_t>(words), -1, 4, 0, 0, buffer.data());
      }
      if (wt.precision)
        out.setVarType(wt.precision);
      else
        out.setSimPortType(simulation::SPT_FIXED);
    }
    return count;
  }

  const sim_util::Storage storage = sim_util::dataTypeStorage(S, id);
  switch (storage.category) {
  case FXP_STORAGE_DOUBLE:
    for (int k = 0; k < count; ++k) {
      std::uint64_t bits;
      std::memcpy(&bits, partAddress(pointers, k, complex, 8), 8);
      mpz_set_ui(values[k].m_value, bits);
      values[k].setSimPortType(simulation::SPT_DOUBLE);
    }
    return count;
  case FXP_STORAGE_SINGLE:
    for (int k = 0; k < count; ++k) {
      std::uint32_t bits;
      std::memcpy(&bits, partAddress(pointers, k, complex, 4), 4);
      mpz_set_ui(values[k].m_value, bits);
      values[k].setSimPortType(simulation::SPT_SINGLE);
    }
    return count;
  case FXP_STORAGE_UINT8:
  case FXP_STORAGE_UINT16:
  case FXP_STORAGE_UINT32: {
    const std::uint64_t mask = lowMask(width);
    for (int k = 0; k < count; ++k) {
      const std::uint64_t raw = readContainer(partAddress(pointers, k, complex, storage.size), storage.size);
      mpz_set_ui(values[k].m_value, raw & mask);
      values[k].setSimPortType(simulation::SPT_FIXED);
    }
    return count;
  }
  case FXP_STORAGE_INT8:
  case FXP_STORAGE_INT16:
  case FXP_STORAGE_INT32: {
    for (int k = 0; k < count; ++k) {
      const std::uint64_t raw = readContainer(partAddress(pointers, k, complex, storage.size), storage.size);
      mpz_set_si(values[k].m_value, signExtend(raw, width));
      values[k].setSimPortType(simulation::SPT_FIXED);
    }
    return count;
  }
  case FXP_STORAGE_OTHER_SINGLE_WORD:
  case FXP_STORAGE_MULTIWORD: {
    const int regions = regionsOf(width);
    const int topBits = width - 32 * (regions - 1);
    for (int k = 0; k < count; ++k) {
      const void* value = partAddress(pointers, k, complex, storage.size);
      mpz_ptr out = values[k].m_value;
      const std::uint64_t top = ssFxpGetU32BitRegion(S, value, id, static_cast<uint_T>(regions - 1));
      if (isSigned) {
        mpz_set_si(out, signExtend(top, topBits));
      } else {
        mpz_set_ui(out, regions > 1 ? (top & lowMask(topBits)) : top);
      }
      for (int r = regions - 2; r >= 0; --r) {
        mpz_mul_2exp(out, out, 32);
        mpz_add_ui(out, out, ssFxpGetU32BitRegion(S, value, id, static_cast<uint_T>(r)));
      }
      values[k].setSimPortType(simulation::SPT_FIXED);
    }
    return count;
  }
  default: ssSetErrorStatus(S, kNotSupported); return 0;
  }
}

int writeOutputPortValues(SimStruct* S, int port, int width, bool isSigned, const WideTypedFormat* values) {
  if (ssGetErrorStatus(S)) return 0;
  const DTypeId id = ssGetOutputPortDataType(S, port);
  const bool complex = ssGetOutputPortComplexSignal(S, port) == COMPLEX_YES;
  const int count = ssGetOutputPortWidth(S, port) * (complex ? 2 : 1);
  char* base = static_cast<char*>(ssGetOutputPortSignal(S, port));

  const WordType wt = wordTypeOf(S, id);
  if (wt.bits > 0) {
    const int words = wordsOf(wt.bits);
    const size_t size = 4 * static_cast<size_t>(words);
    std::vector<std::uint32_t> buffer(static_cast<size_t>(words));
    mpz_ptr t = sim_util::scratchInteger();
    for (int k = 0; k < count; ++k) {
      // The value's two's complement over the whole words: the same as
      // exporting value + 1 and complementing every word for a negative
      // value, and never more words than the value has room for.
      mpz_fdiv_r_2exp(t, values[k].m_value, static_cast<mp_bitcnt_t>(32 * words));
      std::fill(buffer.begin(), buffer.end(), 0u);
      mpz_export(buffer.data(), nullptr, -1, 4, 0, 0, t);
      std::memcpy(base + static_cast<size_t>(k) * size, buffer.data(), size);
    }
    return count;
  }

  const sim_util::Storage storage = sim_util::dataTypeStorage(S, id);
  const size_t size = storage.size > 0 ? static_cast<size_t>(storage.size) : 0;
  switch (storage.category) {
  case FXP_STORAGE_DOUBLE:
    for (int k = 0; k < count; ++k) {
      const std::uint64_t bits = low64(values[k].m_value);
      std::memcpy(base + static_cast<size_t>(k) * 8, &bits, 8);
    }
    return count;
  case FXP_STORAGE_SINGLE:
    for (int k = 0; k < count; ++k) {
      const std::uint32_t bits = static_cast<std::uint32_t>(low64(values[k].m_value));
      std::memcpy(base + static_cast<size_t>(k) * 4, &bits, 4);
    }
    return count;
  case FXP_STORAGE_UINT8:
  case FXP_STORAGE_UINT16:
  case FXP_STORAGE_UINT32:
  case FXP_STORAGE_INT8:
  case FXP_STORAGE_INT16:
  case FXP_STORAGE_INT32: {
    const bool boolean = storage.category == FXP_STORAGE_UINT8 && id == kBooleanTypeId;
    const std::uint64_t mask = lowMask(width);
    for (int k = 0; k < count; ++k) {
      std::uint64_t v = low64(values[k].m_value);
      if (boolean) v = (v & mask) != 0 ? 1 : 0;
      writeContainer(base + static_cast<size_t>(k) * size, storage.size, v);
    }
    return count;
  }
  case FXP_STORAGE_OTHER_SINGLE_WORD:
  case FXP_STORAGE_MULTIWORD: {
    const int regions = regionsOf(width);
    const int topBits = width - 32 * (regions - 1);
    const std::uint64_t topMask = lowMask(topBits);
    mpz_ptr t = sim_util::scratchInteger();
    for (int k = 0; k < count; ++k) {
      void* value = base + static_cast<size_t>(k) * size;
      mpz_fdiv_r_2exp(t, values[k].m_value, static_cast<mp_bitcnt_t>(32 * regions));
      for (int r = 0; r < regions; ++r) {
        std::uint64_t region = mpz_getlimbn(t, 0) & 0xFFFFFFFFu;
        mpz_fdiv_q_2exp(t, t, 32);
        if (r == regions - 1)
          region = isSigned ? static_cast<std::uint64_t>(signExtend(region, topBits)) : (region & topMask);
        ssFxpSetU32BitRegion(S, value, id, static_cast<uint32_T>(region), static_cast<uint_T>(r));
      }
    }
    return count;
  }
  default: ssSetErrorStatus(S, kNotSupported); return 0;
  }
}

bool checkDataTypeSupported(SimStruct* S, DTypeId id) {
  if (wordTypeOf(S, id).bits > 0 || ssGetDataTypeIsFloatingPoint(S, id)) return true;
  if (!ssGetDataTypeIsFxpFltApiCompat(S, id)) {
    ssSetErrorStatus(S, "Unrecognized data type.");
    return false;
  }
  switch (sim_util::dataTypeStorage(S, id).category) {
  case FXP_STORAGE_DOUBLE:
  case FXP_STORAGE_SINGLE: return true;
  case FXP_STORAGE_UINT8:
  case FXP_STORAGE_INT8:
  case FXP_STORAGE_UINT16:
  case FXP_STORAGE_INT16:
  case FXP_STORAGE_UINT32:
  case FXP_STORAGE_INT32:
    if (ssGetDataTypeIsScalingPow2(S, id)) return true;
    ssSetErrorStatus(S, "Only fixed point data types with power of two scaling are supported.");
    return false;
  case FXP_STORAGE_SCALEDDOUBLE: ssSetErrorStatus(S, "Scaled doubles data types are not supported."); return false;
  case FXP_STORAGE_OTHER_SINGLE_WORD:
  case FXP_STORAGE_MULTIWORD:
    if (ssGetDataTypeFxpWordLength(S, id) <= 128) return true;
    ssSetErrorStatus(S, "Fixed-point data types wider than 128 bits are not supported.");
    return false;
  default: ssSetErrorStatus(S, "Unanticipated data storage type (unconnected input)."); return false;
  }
}

bool checkPortDataTypesKnown(SimStruct* S) {
  bool known = true;
  for (int i = 0; i < ssGetNumInputPorts(S); ++i) known = known && ssGetInputPortDataType(S, i) >= 0;
  for (int i = 0; i < ssGetNumOutputPorts(S); ++i) known = known && ssGetOutputPortDataType(S, i) >= 0;
  if (!known) ssSetErrorStatus(S, "Unable to determine data types for some ports, cannot continue.");
  return known;
}
