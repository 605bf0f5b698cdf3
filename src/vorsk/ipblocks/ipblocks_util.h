#pragma once
// Helpers shared by the IP blocks' type rules.

#include <cstdint>

#include "vorsk/corevalues.h"
#include "vorsk/refbase.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"

namespace vorsk {

class StaticString;

namespace internal {

// The double truncated toward zero, or 0 when it is not a finite number in
// the int range (converting such a double to int is undefined).
int ipTruncate(double x);
// A number parameter's value, or the fallback when it is absent, not a
// number, or NaN or an infinity.
double ipDoubleParam(const ValueRefBase<const Value>& value, double fallback);
// The same truncated toward zero and saturated to the int range.
int ipIntParam(const ValueRefBase<const Value>& value, int fallback);
// The model's synthesis clock frequency, 0 when absent.
double ipClockRate(TypeInferAPI2& api);
// The block's parameter when it is a tuple, else empty.
ValueRefBase<const TupleValue> ipTupleParam(TypeInferAPI2& api, const StaticString& key);
// The block's parameter as a type specification (invalid when it is no type).
NumTypeSpec ipTypeParam(TypeInferAPI2& api, const StaticString& key);
// The block's parameter when it is a string, else the empty string.
ValueRefBase<StringValue> ipStringParam(TypeInferAPI2& api, const StaticString& key);
// (key, c).
PureValueRef ipChannelName(const PureValueRef& key, int c, Context* ctx);
// Record the type of a type specification (nothing for an invalid one).
void ipSetPortSpec(TypeInferAPI2& api, const PureValueRef& name, const NumTypeSpec& spec);
void ipSetWireSpec(TypeInferAPI2& api, const PureValueRef& name, const NumTypeSpec& spec);
// The type specification with a vector level of the length added when the length is
// above 1.
NumTypeSpec ipVectorOf(NumTypeSpec spec, int length);
// A fixed-point type specification whose widths come from 64-bit arithmetic; invalid when
// a width is beyond the int range or the total is below one bit.
NumTypeSpec ipFixedSpec(bool isSigned, std::int64_t intBits, std::int64_t fracBits);

} // namespace internal
} // namespace vorsk
