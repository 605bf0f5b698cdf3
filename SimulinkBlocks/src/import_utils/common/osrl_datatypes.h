#pragma once
// The blockset's values on Simulink signals: custom data types of eight bytes
// whose signals hold a pointer to an OSRL_Type owned by the producing block.
// The S-functions register the generic types "OSRL_Type" (real) and
// "OSRL_Complex_Type" (complex) and one type per port type name.
//
// Every registered type has size 8 and, as its zero value, the address of a
// value of this module: an OSRL_Unsigned (complex: OSRL_Unsigned_Complex) of
// 16 bits with 16 integer bits, SC_WRAP and SC_TRN, holding 0. A zero value
// that the host already holds for the type is kept. Real types also get a
// conversion to double (convertBetween), through which the host reads such a
// signal as a double.
//
// The host registers new names only in mdlInitializeSizes. A port type name
// asked for elsewhere (during data-type propagation) falls back to the
// generic type and is remembered as pending; the next registerKnownDataTypes
// (run at the start of every mdlInitializeSizes) lists it and registers it up
// front from then on. The zero values and the four name sets are process-wide
// state of the module that links this code: each S-function module has its
// own (the library is linked with hidden visibility).

#include "simstruc.h"

#include <exception>
#include <set>
#include <string>

class OSRL_Type;

// No type could be registered for a port, not even the generic one.
class registrationException : public std::exception {
public:
  const char* what() const noexcept override;
};

// The conversion to double of a real type could not be given to the host (no
// data-type access, or the host refused it).
class conversionRegistrationException : public std::exception {
public:
  const char* what() const noexcept override;
};

// Registers a real type under the name: its id, or INVALID_DTYPE_ID when the
// host refuses the name, its size or its zero value. When this call set the
// zero value it also sets the conversion to double, and raises
// conversionRegistrationException when that fails.
DTypeId registerOsTrelType(SimStruct* S, const std::string& name);
// Registers a complex type under the name (no conversion): its id or
// INVALID_DTYPE_ID.
DTypeId registerOsTrelComplexType(SimStruct* S, const std::string& name);
// The type of a port with the name: the name's own type when the host
// accepts it, else the generic type of the kind; registrationException when
// neither can be registered. A name not listed yet becomes pending.
DTypeId registerPortDataType(SimStruct* S, const std::string& name, bool isComplex);
// Registers the generic types, lists the pending names and registers every
// listed name, in the sets' order; only conversionRegistrationException is
// raised, every other refusal is ignored.
void registerKnownDataTypes(SimStruct* S);

// The conversion of a real type, as the host calls it: (access, block path,
// destination id, source id, element count, source, options, destination).
// Converts only to double (destination id 0; otherwise the access's error
// text is set and 0 answered): the toDouble of the value that the source's
// first pointer points to (0.0 for a null source or a null pointer). The
// count and the options are not used. Answers 1.
int_T convertBetween(slDataTypeAccess* access, const char_T* blockPath, DTypeId destinationId,
                     DTypeId sourceId, int_T count, const void* source, const void* options, void* destination);

// The module's state, for inspection.
namespace osrl_datatypes {
const OSRL_Type& realZero();
const OSRL_Type& complexZero();
const std::set<std::string>& listedRealNames();
const std::set<std::string>& pendingRealNames();
const std::set<std::string>& listedComplexNames();
const std::set<std::string>& pendingComplexNames();
} // namespace osrl_datatypes
