/*
 * Turns loosely typed parameter values into widths, unsigned types and signal names for the bus
 * handlers; unusable input yields an empty reference, false or an empty string, so callers test
 * the result.
 */
#include "vorsk/busblocks/busblock_util.h"

#include "vorsk/context.h"
#include "vorsk/meridel_names.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/static_string.h"
#include "vorsk/types.h"

namespace vorsk {
namespace internal {

PureValueRef unsignedWidthType(int width, Context* ctx) {
  if (width < 1) return PureValueRef();
  // A width of 8 gives ufixed(8, 0), the whole numbers 0 to 255.
  return NumTypeSpec::ufixed(width, 0).toValue(ctx);
}

bool widthOf(const ValueRefBase<const Value>& value, int& width) {
  const NumberValue* number = plainNumber(value);
  if (!number) return false;
  // Written only on success, so after a false return the caller's variable still has its earlier
  // value.
  width = number->toInt();
  return true;
}

PureValueRef unsignedWidthType(const ValueRefBase<const Value>& width, Context* ctx) {
  int w = 0;
  if (!widthOf(width, w)) return PureValueRef();
  return unsignedWidthType(w, ctx);
}

ValueRefBase<StringValue> interfaceNameOf(const ValueRefBase<const Value>& value, Context* ctx) {
  ValueRefBase<StringValue> name = dynamic_ref_cast<ValueRefBase<StringValue>>(to_pure(value));
  // The cast yields an invalid reference for a value of another kind; the fallback gives the name
  // builders a string in either case.
  return name.valid() ? name : StringValue::get(std::string(), ctx);
}

PureValueRef mmSignalName(const StaticString& signalKey, const ValueRefBase<StringValue>& interfaceName,
                          Context* ctx) {
  return PureValueRef(getMeridelMMPortName(ValueRefBase<StringValue>(signalKey.get(ctx)), interfaceName));
}

PureValueRef stSignalName(const StaticString& signalKey, const ValueRefBase<StringValue>& interfaceName,
                          Context* ctx) {
  return PureValueRef(getMeridelSTPortName(ValueRefBase<StringValue>(signalKey.get(ctx)), interfaceName));
}

} // namespace internal
} // namespace vorsk
