#pragma once
// Names of the signals and properties of the Meridel interfaces: a port or
// wire of an interface block is named by the tuple (interface name, port
// tag), the tag being the standard's name of the signal. Results are values
// of the thread's current context.

#include "vorsk/corevalues.h"
#include "vorsk/refbase.h"

namespace vorsk {

// (interface name, port tag of the memory-mapped signal key). A key the
// table lacks is entered with an empty tag, which is returned.
ValueRefBase<PureTupleValue> getMeridelMMPortName(ValueRefBase<StringValue> signalKey,
                                                  ValueRefBase<StringValue> interfaceName);
// The same over the streaming signals.
ValueRefBase<PureTupleValue> getMeridelSTPortName(ValueRefBase<StringValue> signalKey,
                                                  ValueRefBase<StringValue> interfaceName);
// The standard name of a memory-mapped (streaming) property key; a key the
// table lacks is entered with an empty name, which is returned.
ValueRefBase<StringValue> getMeridelMMPropertyName(ValueRefBase<StringValue> propertyKey);
ValueRefBase<StringValue> getMeridelSTPropertyName(ValueRefBase<StringValue> propertyKey);

// Element 0, element 1 and the last element of a name tuple as strings;
// empty where the element is missing or not a string.
ValueRefBase<StringValue> getMeridelMMInterfaceName(ValueRefBase<PureTupleValue> nameTuple);
ValueRefBase<StringValue> getMeridelMMPortTag(ValueRefBase<PureTupleValue> nameTuple);
ValueRefBase<StringValue> getMeridelSTPortNameFromTuple(ValueRefBase<PureTupleValue> tuple);
// The string of the first (interface role, string) pair among the tuple's
// elements; empty when there is none.
ValueRefBase<StringValue> getMeridelSTRoleFromTuple(ValueRefBase<PureTupleValue> roleTuple);
// Whether element 1 of the tuple is a key of the memory-mapped signal table
// (a key text such as "meridelMMReadData", not a tag). The table is not
// changed.
bool isMeridelMMSignal(ValueRefBase<PureTupleValue> tuple);
// "<interface>In_<tag>" or "<interface>Out_<tag>".
ValueRefBase<StringValue> getMeridelMMTopLevelHDLName(ValueRefBase<PureTupleValue> nameTuple, bool input);

} // namespace vorsk
