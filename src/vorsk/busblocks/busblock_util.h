#pragma once
// Small helpers of the bus, register, shared-memory and external-memory
// handlers: widths read from parameters, unsigned types of a width, and the
// names of memory-mapped interface signals.

#include "vorsk/corevalues.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Context;
class StaticString;

namespace internal {

// The unsigned type of the width (integer bits, no fraction) as a value of
// the context; empty for a width below 1, so that such a width types nothing.
PureValueRef unsignedWidthType(int width, Context* ctx);
// The same for a width parameter: empty when the value is absent, not a
// plain number (a text, NaN, an infinity) or below 1.
PureValueRef unsignedWidthType(const ValueRefBase<const Value>& width, Context* ctx);
// True with the width when the value is a plain number.
bool widthOf(const ValueRefBase<const Value>& value, int& width);

// The interface name held by the value: its string, or the empty string when
// the value is absent or not a string.
ValueRefBase<StringValue> interfaceNameOf(const ValueRefBase<const Value>& value, Context* ctx);
// The name of the memory-mapped interface signal of the key on the interface.
PureValueRef mmSignalName(const StaticString& signalKey, const ValueRefBase<StringValue>& interfaceName,
                          Context* ctx);
// The name of the streaming interface signal of the key on the interface.
PureValueRef stSignalName(const StaticString& signalKey, const ValueRefBase<StringValue>& interfaceName,
                          Context* ctx);

} // namespace internal
} // namespace vorsk
