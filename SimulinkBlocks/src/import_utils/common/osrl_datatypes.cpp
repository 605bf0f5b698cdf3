// The registration of the blockset's data types with the simulation host.

#include "import_utils/common/osrl_datatypes.h"

#include "blockdex/osrl_type.h"

#include <cstring>

static_assert(sizeof(void*) == 8, "a blockset value travels as an eight-byte pointer");

namespace {

const char* const kGenericReal = "OSRL_Type";
const char* const kGenericComplex = "OSRL_Complex_Type";
const int_T kTypeSize = 8;

// The module's zero values, made when first needed and kept for the life of
// the module (the host keeps their addresses as the types' zero values).
OSRL_Unsigned& zeroReal() {
  static OSRL_Unsigned zero(16, 16, sc_dt::SC_WRAP, sc_dt::SC_TRN);
  return zero;
}

OSRL_Unsigned_Complex& zeroComplex() {
  static OSRL_Unsigned_Complex zero(16, 16, sc_dt::SC_WRAP, sc_dt::SC_TRN);
  return zero;
}

struct NameSets {
  std::set<std::string> listedReal, pendingReal, listedComplex, pendingComplex;
};

NameSets& names() {
  static NameSets sets;
  return sets;
}

bool allZeroBytes(const void* bytes) {
  unsigned char copy[kTypeSize];
  std::memcpy(copy, bytes, sizeof copy);
  for (unsigned char b : copy)
    if (b != 0) return false;
  return true;
}

// Registers the name with size 8 and the zero value (unless the host holds a
// non-zero one already): the id, or INVALID_DTYPE_ID at the first refusal.
// zeroSet tells whether this call set the zero value.
DTypeId registerWithZero(SimStruct* S, const std::string& name, OSRL_Type& zero, bool& zeroSet) {
  zeroSet = false;
  DTypeId id = ssRegisterDataType(S, name.c_str());
  if (id == INVALID_DTYPE_ID) return INVALID_DTYPE_ID;
  if (!ssSetDataTypeSize(S, id, kTypeSize)) return INVALID_DTYPE_ID;
  const void* held = ssGetDataTypeZero(S, id);
  if (held && !allZeroBytes(held)) return id;
  void* pointer = &zero;
  if (!ssSetDataTypeZero(S, id, &pointer)) return INVALID_DTYPE_ID;
  zeroSet = true;
  return id;
}

} // namespace

const char* registrationException::what() const noexcept { return "Could not register OsTrel datatype"; }

const char* conversionRegistrationException::what() const noexcept {
  return "Could not register OsTrel datatype conversion functions";
}

DTypeId registerOsTrelComplexType(SimStruct* S, const std::string& name) {
  bool zeroSet = false;
  return registerWithZero(S, name, zeroComplex(), zeroSet);
}

DTypeId registerOsTrelType(SimStruct* S, const std::string& name) {
  bool zeroSet = false;
  DTypeId id = registerWithZero(S, name, zeroReal(), zeroSet);
  if (id == INVALID_DTYPE_ID || !zeroSet) return id;
  slDataTypeAccess* access = ssGetDataTypeAccess(S);
  if (!access || !dtaSetConvertBetweenFcn(access, ssGetPath(S), id, convertBetween))
    throw conversionRegistrationException();
  return id;
}

DTypeId registerPortDataType(SimStruct* S, const std::string& name, bool isComplex) {
  NameSets& sets = names();
  std::set<std::string>& listed = isComplex ? sets.listedComplex : sets.listedReal;
  std::set<std::string>& pending = isComplex ? sets.pendingComplex : sets.pendingReal;
  if (!listed.count(name)) pending.insert(name);
  auto registerName = [&](const std::string& n) {
    return isComplex ? registerOsTrelComplexType(S, n) : registerOsTrelType(S, n);
  };
  DTypeId id = registerName(name);
  if (id == INVALID_DTYPE_ID) id = registerName(isComplex ? kGenericComplex : kGenericReal);
  if (id == INVALID_DTYPE_ID) throw registrationException();
  return id;
}

void registerKnownDataTypes(SimStruct* S) {
  registerOsTrelType(S, kGenericReal);
  registerOsTrelComplexType(S, kGenericComplex);
  NameSets& sets = names();
  sets.listedReal.merge(sets.pendingReal);
  sets.pendingReal.clear();
  sets.listedComplex.merge(sets.pendingComplex);
  sets.pendingComplex.clear();
  for (const std::string& name : sets.listedReal) registerOsTrelType(S, name);
  for (const std::string& name : sets.listedComplex) registerOsTrelComplexType(S, name);
}

int_T convertBetween(slDataTypeAccess* access, const char_T*, DTypeId destinationId, DTypeId, int_T,
                     const void* source, const void*, void* destination) {
  if (destinationId != SS_DOUBLE) {
    if (access)
      dtaSetErrorString(access, "ConvertBetween function only converts from type \"Data\" to type \"double\" or to "
                                "type \"FXP_CHUNK_ARRAY\"");
    return 0;
  }
  double result = 0.0;
  if (source) {
    const OSRL_Type* value = nullptr;
    std::memcpy(&value, source, sizeof value);
    // A null pointer (a signal nobody wrote, of a type whose zero is not a
    // value) reads as 0 rather than being followed.
    if (value) result = value->toDouble();
  }
  if (destination) std::memcpy(destination, &result, sizeof result);
  return 1;
}

namespace osrl_datatypes {
const OSRL_Type& realZero() { return zeroReal(); }
const OSRL_Type& complexZero() { return zeroComplex(); }
const std::set<std::string>& listedRealNames() { return names().listedReal; }
const std::set<std::string>& pendingRealNames() { return names().pendingReal; }
const std::set<std::string>& listedComplexNames() { return names().listedComplex; }
const std::set<std::string>& pendingComplexNames() { return names().pendingComplex; }
} // namespace osrl_datatypes
