// The data-type registry of a simulation (built-in, fixed-point, slope-bias,
// scaled-double and custom types with their storage containers) and the
// stored-integer helpers: containers, 32-bit regions, exact encoding.

#include "internal.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstring>

namespace simhost::detail {

namespace {

DataTypeInfo builtin(const char* name, DataTypeInfo::Kind kind, bool isSigned, int word, int category, int size) {
  DataTypeInfo t;
  t.name = name;
  t.kind = kind;
  t.isSigned = isSigned;
  t.wordLength = word;
  t.category = category;
  t.size = size;
  t.containerBits = 8 * size;
  t.chunks = 1;
  t.sizeSet = true;
  t.zero.assign(static_cast<size_t>(size), 0);
  return t;
}

std::string fractionSuffix(int fraction) {
  if (fraction > 0) return "_En" + std::to_string(fraction);
  if (fraction < 0) return "_E" + std::to_string(-fraction);
  return "";
}

// A number in a type name: '.' as 'p', '-' as 'n'.
std::string nameNumber(double v) {
  std::string s = formatNumber(v);
  std::string out;
  for (char c : s) {
    if (c == '.')
      out += 'p';
    else if (c == '-')
      out += 'n';
    else if (c == '+')
      continue;
    else
      out += c;
  }
  return out;
}

bool checkFormat(int wordLength, int fractionLength, std::string& error) {
  if (wordLength < 1 || wordLength > 128) {
    error = "fixed-point word length " + std::to_string(wordLength) + " is outside 1 to 128 bits";
    return false;
  }
  if (fractionLength < -kMaxFractionLength || fractionLength > kMaxFractionLength) {
    error = "fixed-point fraction length " + std::to_string(fractionLength) + " is outside -" +
            std::to_string(kMaxFractionLength) + " to " + std::to_string(kMaxFractionLength);
    return false;
  }
  return true;
}

} // namespace

std::string formatNumber(double value) {
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

bool isValidTypeName(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

Registry::Registry(const Model& model)
    : storage_(model.wideStorage()), refusedNames_(model.refusedDataTypeNames()),
      refusedSizes_(model.refusedDataTypeSizes()), refusedZeros_(model.refusedDataTypeZeros()),
      refusedConversions_(model.refusedDataTypeConversions()), hasAccess_(model.hasDataTypeAccess()) {
  using K = DataTypeInfo::Kind;
  add(builtin("double", K::Double, true, 64, FXP_STORAGE_DOUBLE, 8));
  add(builtin("single", K::Single, true, 32, FXP_STORAGE_SINGLE, 4));
  add(builtin("int8", K::Integer, true, 8, FXP_STORAGE_INT8, 1));
  add(builtin("uint8", K::Integer, false, 8, FXP_STORAGE_UINT8, 1));
  add(builtin("int16", K::Integer, true, 16, FXP_STORAGE_INT16, 2));
  add(builtin("uint16", K::Integer, false, 16, FXP_STORAGE_UINT16, 2));
  add(builtin("int32", K::Integer, true, 32, FXP_STORAGE_INT32, 4));
  add(builtin("uint32", K::Integer, false, 32, FXP_STORAGE_UINT32, 4));
  add(builtin("boolean", K::Boolean, false, 1, FXP_STORAGE_UINT8, 1));
  access_.registry = this;
}

DTypeId Registry::add(DataTypeInfo info) {
  if (types_.size() >= static_cast<size_t>(kMaxDataTypes)) return INVALID_DTYPE_ID;
  DTypeId id = static_cast<DTypeId>(types_.size());
  byName_.emplace(info.name, id);
  types_.push_back(std::move(info));
  return id;
}

DTypeId Registry::idOf(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? INVALID_DTYPE_ID : it->second;
}

// Container of an integer type by its word length and the model's storage
// setting for wide types.
void Registry::placeInteger(DataTypeInfo& t) const {
  const int w = t.wordLength;
  if (storage_ == WideStorage::ChunkArray) {
    t.category = FXP_STORAGE_CHUNKARRAY;
    t.size = 16;
    t.chunks = 4;
  } else if (w <= 8) {
    t.category = t.isSigned ? FXP_STORAGE_INT8 : FXP_STORAGE_UINT8;
    t.size = 1;
    t.chunks = 1;
  } else if (w <= 16) {
    t.category = t.isSigned ? FXP_STORAGE_INT16 : FXP_STORAGE_UINT16;
    t.size = 2;
    t.chunks = 1;
  } else if (w <= 32) {
    t.category = t.isSigned ? FXP_STORAGE_INT32 : FXP_STORAGE_UINT32;
    t.size = 4;
    t.chunks = 1;
  } else if (w <= 64 && storage_ == WideStorage::SingleWord) {
    t.category = FXP_STORAGE_OTHER_SINGLE_WORD;
    t.size = 8;
    t.chunks = 1;
  } else {
    t.category = FXP_STORAGE_MULTIWORD;
    t.chunks = (w + 31) / 32;
    t.size = 4 * t.chunks;
  }
  t.containerBits = 8 * t.size;
  t.sizeSet = true;
  t.zero.assign(static_cast<size_t>(t.size), 0);
}

// A scaled type under its name: the existing id of that name when it holds
// a type of the same kind, else a new one.
DTypeId Registry::scaled(DataTypeInfo t, std::string& error) {
  if (DTypeId id = idOf(t.name); id != INVALID_DTYPE_ID) {
    if (types_[static_cast<size_t>(id)].kind == t.kind) return id;
    error = "the name '" + t.name + "' is registered as a type of another kind";
    return INVALID_DTYPE_ID;
  }
  if (t.kind == DataTypeInfo::Kind::ScaledDouble) {
    t.category = FXP_STORAGE_SCALEDDOUBLE;
    t.size = 8;
    t.containerBits = 64;
    t.chunks = 1;
    t.sizeSet = true;
    t.zero.assign(8, 0);
  } else {
    placeInteger(t);
  }
  DTypeId id = add(std::move(t));
  if (id == INVALID_DTYPE_ID) error = "more than " + std::to_string(kMaxDataTypes) + " data types";
  return id;
}

DTypeId Registry::fixedPoint(bool isSigned, int wordLength, int fractionLength, bool obeyOverride, std::string& error) {
  if (!checkFormat(wordLength, fractionLength, error)) return INVALID_DTYPE_ID;
  if (fractionLength == 0 && (wordLength == 8 || wordLength == 16 || wordLength == 32)) {
    int k = wordLength == 8 ? 0 : wordLength == 16 ? 1 : 2;
    return static_cast<DTypeId>(SS_INT8 + 2 * k + (isSigned ? 0 : 1));
  }
  DataTypeInfo t;
  t.name = std::string(isSigned ? "sfix" : "ufix") + std::to_string(wordLength) + fractionSuffix(fractionLength);
  t.kind = DataTypeInfo::Kind::Fixed;
  t.isSigned = isSigned;
  t.wordLength = wordLength;
  t.fractionLength = fractionLength;
  t.slope = std::ldexp(1.0, -fractionLength);
  t.obeyOverride = obeyOverride;
  return scaled(std::move(t), error);
}

DTypeId Registry::slopeBias(bool isSigned, int wordLength, double slope, double bias, std::string& error) {
  if (!std::isfinite(slope) || slope <= 0 || !std::isfinite(bias)) {
    error = "a slope-bias type needs a positive finite slope and a finite bias";
    return INVALID_DTYPE_ID;
  }
  int exponent = 0;
  double mantissa = std::frexp(slope, &exponent); // slope = mantissa * 2^exponent, mantissa in [0.5, 1)
  int fraction = 1 - exponent;
  if (mantissa == 0.5 && bias == 0.0) return fixedPoint(isSigned, wordLength, fraction, false, error);
  if (!checkFormat(wordLength, fraction, error)) return INVALID_DTYPE_ID;
  DataTypeInfo t;
  t.name = std::string(isSigned ? "sfix" : "ufix") + std::to_string(wordLength) + "_S" + nameNumber(slope) + "_B" +
           nameNumber(bias);
  t.kind = DataTypeInfo::Kind::Fixed;
  t.isSigned = isSigned;
  t.wordLength = wordLength;
  t.fractionLength = fraction;
  t.slope = slope;
  t.bias = bias;
  t.pow2 = false;
  return scaled(std::move(t), error);
}

DTypeId Registry::scaledDouble(bool isSigned, int wordLength, int fractionLength, std::string& error) {
  if (!checkFormat(wordLength, fractionLength, error)) return INVALID_DTYPE_ID;
  DataTypeInfo t;
  t.name = std::string(isSigned ? "sflts" : "uflts") + std::to_string(wordLength) + fractionSuffix(fractionLength);
  t.kind = DataTypeInfo::Kind::ScaledDouble;
  t.isSigned = isSigned;
  t.wordLength = wordLength;
  t.fractionLength = fractionLength;
  t.slope = std::ldexp(1.0, -fractionLength);
  return scaled(std::move(t), error);
}

DTypeId Registry::custom(const std::string& name, bool mayAddNew) {
  if (DTypeId id = idOf(name); id != INVALID_DTYPE_ID) return id;
  if (!mayAddNew || !isValidTypeName(name) || refusedNames_.count(name)) return INVALID_DTYPE_ID;
  DataTypeInfo t;
  t.name = name;
  t.kind = DataTypeInfo::Kind::Custom;
  return add(std::move(t));
}

int Registry::setSize(DTypeId id, int size) {
  DataTypeInfo* t = find(id);
  if (!t) return 0;
  if (t->kind != DataTypeInfo::Kind::Custom || t->sizeSet) return size == t->size ? 1 : 0;
  if (refusedSizes_.count(t->name) || size < 1 || size > kMaxCustomTypeSize) return 0;
  t->size = size;
  t->sizeSet = true;
  t->zero.assign(static_cast<size_t>(size), 0);
  return 1;
}

int Registry::setZero(DTypeId id, const void* zero) {
  DataTypeInfo* t = find(id);
  if (!t || !zero || !t->sizeSet) return 0;
  bool same = std::memcmp(t->zero.data(), zero, t->zero.size()) == 0;
  if (t->kind != DataTypeInfo::Kind::Custom || t->zeroSet) return same ? 1 : 0;
  if (refusedZeros_.count(t->name)) return 0;
  std::memcpy(t->zero.data(), zero, t->zero.size());
  t->zeroSet = true;
  return 1;
}

const void* Registry::zero(DTypeId id) const {
  const DataTypeInfo* t = find(id);
  if (!t || !t->sizeSet) return nullptr;
  return t->zero.data();
}

// ---------------------------------------------------------------------------
// Stored integers

namespace {

u128 rawBits(const DataTypeInfo& t, const void* data) {
  u128 raw = 0;
  std::memcpy(&raw, data, static_cast<size_t>(t.size));
  return raw;
}

u128 lowMask(int bits) { return bits >= 128 ? ~u128(0) : ((u128(1) << bits) - 1); }

} // namespace

i128 readStored(const DataTypeInfo& t, const void* data) {
  u128 raw = rawBits(t, data) & lowMask(t.wordLength);
  if (t.isSigned && ((raw >> (t.wordLength - 1)) & 1)) raw |= ~lowMask(t.wordLength);
  return static_cast<i128>(raw);
}

void writeStored(const DataTypeInfo& t, i128 value, void* data) {
  u128 raw = static_cast<u128>(value);
  // The container above the word length holds the sign extension (zeros for
  // an unsigned type).
  raw &= lowMask(t.wordLength);
  if (t.isSigned && ((raw >> (t.wordLength - 1)) & 1)) raw |= ~lowMask(t.wordLength);
  std::memcpy(data, &raw, static_cast<size_t>(t.size));
}

uint32_t getRegion(const DataTypeInfo& t, const void* data, unsigned region) {
  u128 raw = rawBits(t, data);
  bool negative = t.isSigned && ((raw >> (t.wordLength - 1)) & 1);
  if (region >= 4) return negative ? 0xFFFFFFFFu : 0u;
  if (t.containerBits < 128 && negative) raw |= ~lowMask(t.containerBits);
  if (t.containerBits < 128 && !negative) raw &= lowMask(t.containerBits);
  return static_cast<uint32_t>(raw >> (32 * region));
}

void setRegion(const DataTypeInfo& t, void* data, uint32_t value, unsigned region) {
  const int low = 32 * static_cast<int>(region);
  if (low >= t.containerBits) return; // beyond the container: dropped
  int width = std::min(32, t.containerBits - low);
  u128 mask = lowMask(width) << low;
  u128 raw = rawBits(t, data);
  raw = (raw & ~mask) | ((u128(value) << low) & mask);
  std::memcpy(data, &raw, static_cast<size_t>(t.size));
}

namespace {

// The integer range of a fixed-point type.
bool inRange(const DataTypeInfo& t, i128 q, bool viaUnsigned, u128 uq) {
  if (t.isSigned) {
    if (t.wordLength == 128) return true;
    i128 limit = i128(1) << (t.wordLength - 1);
    return q >= -limit && q < limit;
  }
  if (viaUnsigned) return t.wordLength == 128 || uq <= lowMask(t.wordLength);
  if (q < 0) return false;
  return t.wordLength >= 127 || static_cast<u128>(q) <= lowMask(t.wordLength);
}

std::string valueText(double v) { return formatNumber(v); }

} // namespace

bool encodeValue(const DataTypeInfo& t, double value, void* data, std::string& why) {
  using K = DataTypeInfo::Kind;
  switch (t.kind) {
  case K::Double: std::memcpy(data, &value, 8); return true;
  case K::Single: {
    float f = static_cast<float>(value);
    if (static_cast<double>(f) != value && !(std::isnan(value) && std::isnan(f))) {
      why = "value " + valueText(value) + " is not exact in single";
      return false;
    }
    std::memcpy(data, &f, 4);
    return true;
  }
  case K::ScaledDouble: {
    double q = std::ldexp(value, t.fractionLength);
    // -2^127, the most negative stored integer of 128 bits, is in range.
    if (!std::isfinite(q) || q != std::trunc(q) || q < -std::ldexp(1.0, 127) || q >= std::ldexp(1.0, 127) ||
        !inRange(t, static_cast<i128>(q), false, 0)) {
      why = "value " + valueText(value) + " is not exact in " + t.name;
      return false;
    }
    std::memcpy(data, &value, 8);
    return true;
  }
  case K::Boolean:
  case K::Integer:
  case K::Fixed: {
    double q = t.pow2 ? std::ldexp(value, t.fractionLength) : (value - t.bias) / t.slope;
    bool exact = std::isfinite(q) && q == std::trunc(q);
    if (exact && !t.pow2) exact = q * t.slope + t.bias == value;
    if (exact && q >= -std::ldexp(1.0, 127) && q < std::ldexp(1.0, 127)) {
      i128 iq = static_cast<i128>(q);
      if (inRange(t, iq, false, 0)) {
        writeStored(t, iq, data);
        return true;
      }
    } else if (exact && q > 0 && q < std::ldexp(1.0, 128) && !t.isSigned && t.wordLength == 128) {
      u128 uq = static_cast<u128>(q);
      std::memcpy(data, &uq, static_cast<size_t>(t.size));
      return true;
    }
    why = "value " + valueText(value) + " is not exact in " + t.name;
    return false;
  }
  case K::Custom: break;
  }
  why = "type " + t.name + " is a custom type: a source gives it no values";
  return false;
}

bool encodeRegions(const DataTypeInfo& t, const std::vector<uint32_t>& regions, void* data, std::string& why) {
  auto text = [&] {
    std::string s = "{";
    char buffer[16];
    for (size_t i = 0; i < regions.size(); ++i) {
      std::snprintf(buffer, sizeof buffer, "0x%08X", regions[i]);
      s += (i ? ", " : "") + std::string(buffer);
    }
    return s + "}";
  };
  if (!t.isInteger()) {
    why = "regions " + text() + " given for " + t.name + ", which is not a fixed-point type";
    return false;
  }
  const size_t needed = static_cast<size_t>((t.wordLength + 31) / 32);
  if (regions.size() != needed) {
    why = "regions " + text() + " are not the " + std::to_string(needed) + " regions of " + t.name;
    return false;
  }
  u128 raw = 0;
  for (size_t r = 0; r < regions.size(); ++r) raw |= u128(regions[r]) << (32 * r);
  const int top = 32 * static_cast<int>(needed);
  u128 above = raw & ~lowMask(t.wordLength) & lowMask(top);
  bool negative = t.isSigned && ((raw >> (t.wordLength - 1)) & 1);
  u128 expected = negative ? (~lowMask(t.wordLength) & lowMask(top)) : 0;
  if (t.wordLength < top && above != expected) {
    why = "regions " + text() + " are not exact in " + t.name + " (the bits above the word length are not " +
          (t.isSigned ? "its sign extension" : "zero") + ")";
    return false;
  }
  writeStored(t, static_cast<i128>(raw), data);
  return true;
}

} // namespace simhost::detail
