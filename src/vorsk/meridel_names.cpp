#include "vorsk/meridel_names.h"

#include <string>

#include "vorsk/context.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_name_tables.h"
#include "vorsk/static_string.h"

namespace vorsk {

namespace {

// Find-or-insert: a text the table lacks becomes a row with an empty name.
const std::string& lookupName(internal::MeridelNameTable& table, const ValueRefBase<StringValue>& key) {
  return table[key.valid() ? key->getString() : std::string()];
}

ValueRefBase<PureTupleValue> portName(internal::MeridelNameTable& table, const ValueRefBase<StringValue>& signalKey,
                                      const ValueRefBase<StringValue>& interfaceName) {
  Context* ctx = ContextMgr::get();
  ValueRefBase<StringValue> tag = StringValue::get(lookupName(table, signalKey), ctx);
  return PureTupleValue::get(PureValueRef(interfaceName), PureValueRef(tag), ctx);
}

ValueRefBase<StringValue> stringAt(const ValueRefBase<PureTupleValue>& tuple, std::size_t index) {
  if (!tuple.valid()) return ValueRefBase<StringValue>();
  return dynamic_ref_cast<ValueRefBase<StringValue>>(tuple->maybeAt(index));
}

std::string textAt(const ValueRefBase<PureTupleValue>& tuple, std::size_t index) {
  ValueRefBase<StringValue> text = stringAt(tuple, index);
  return text.valid() ? text->getString() : std::string();
}

} // namespace

ValueRefBase<PureTupleValue> getMeridelMMPortName(ValueRefBase<StringValue> signalKey,
                                                  ValueRefBase<StringValue> interfaceName) {
  return portName(internal::gMeridelMMSignalNames, signalKey, interfaceName);
}

ValueRefBase<PureTupleValue> getMeridelSTPortName(ValueRefBase<StringValue> signalKey,
                                                  ValueRefBase<StringValue> interfaceName) {
  return portName(internal::gMeridelSTSignalNames, signalKey, interfaceName);
}

ValueRefBase<StringValue> getMeridelMMPropertyName(ValueRefBase<StringValue> propertyKey) {
  return StringValue::get(lookupName(internal::gMeridelMMPropertyNames, propertyKey), ContextMgr::get());
}

ValueRefBase<StringValue> getMeridelSTPropertyName(ValueRefBase<StringValue> propertyKey) {
  return StringValue::get(lookupName(internal::gMeridelSTPropertyNames, propertyKey), ContextMgr::get());
}

ValueRefBase<StringValue> getMeridelMMInterfaceName(ValueRefBase<PureTupleValue> nameTuple) {
  return stringAt(nameTuple, 0);
}

ValueRefBase<StringValue> getMeridelMMPortTag(ValueRefBase<PureTupleValue> nameTuple) {
  return stringAt(nameTuple, 1);
}

ValueRefBase<StringValue> getMeridelSTPortNameFromTuple(ValueRefBase<PureTupleValue> tuple) {
  if (!tuple.valid() || tuple->size() == 0) return ValueRefBase<StringValue>();
  return stringAt(tuple, tuple->size() - 1);
}

ValueRefBase<StringValue> getMeridelSTRoleFromTuple(ValueRefBase<PureTupleValue> roleTuple) {
  ValueRefBase<StringValue> role;
  if (!roleTuple.valid()) return role;
  const Value* roleKey = A_MERIDEL_IFACE_ROLE.get_ptr();
  for (std::size_t i = 0; i < roleTuple->size() && !role.valid(); ++i) {
    ValueRefBase<PureTupleValue> entry = dynamic_ref_cast<ValueRefBase<PureTupleValue>>(roleTuple->maybeAt(i));
    if (entry.valid() && entry->maybeAt(0).get_ptr() == roleKey) role = stringAt(entry, 1);
  }
  return role;
}

bool isMeridelMMSignal(ValueRefBase<PureTupleValue> tuple) {
  ValueRefBase<StringValue> tag = getMeridelMMPortTag(tuple);
  return tag.valid() && internal::gMeridelMMSignalNames.count(tag->getString()) != 0;
}

ValueRefBase<StringValue> getMeridelMMTopLevelHDLName(ValueRefBase<PureTupleValue> nameTuple, bool input) {
  std::string name = textAt(nameTuple, 0) + (input ? "In" : "Out") + "_" + textAt(nameTuple, 1);
  return StringValue::get(name, ContextMgr::get());
}

} // namespace vorsk
