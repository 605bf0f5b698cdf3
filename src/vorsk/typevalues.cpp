// The value form of types: reading and writing NumTypeSpec and the vector,
// complex and aggregate decorations as nests of tagged pure tuples, and the
// types of constant data values.

#include <algorithm>
#include <climits>
#include <vector>

#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"

namespace vorsk {

namespace {

using ConstRef = ValueRefBase<const Value>;

const TupleValue* asTuple(const ConstRef& value) { return dynamic_cast<const TupleValue*>(value.get_ptr()); }

const PureTupleValue* asPureTuple(const ConstRef& value) {
  return dynamic_cast<const PureTupleValue*>(value.get_ptr());
}

const NumberValue* asNumber(const ConstRef& value) { return dynamic_cast<const NumberValue*>(value.get_ptr()); }

// The tuple's first item is the tag's string value in ctx.
bool hasTag(const TupleValue* tuple, const StaticString& tag, Context* ctx) {
  // The tag is matched by address, not by text, so ctx has to be the context in which the tuple's
  // tag was made; an equal string held by another value object does not match.
  if (!tuple || tuple->size() == 0) return false;
  return tuple->elements()[0].get_ptr() == tag.get(ctx).get_ptr();
}

// A width or length item: a finite number inside the 32-bit range, truncated
// toward zero.
bool readInt(const ConstRef& item, int& out) {
  const NumberValue* number = asNumber(item);
  if (!number || number->isSpecial()) return false;
  const double d = number->toDouble();
  // The bounds are exclusive and one beyond the int range: 2147483647.5 passes, its integer part
  // still fitting, while 2147483648 fails. The negated form turns away a NaN too, for which both
  // comparisons are false.
  if (!(d > static_cast<double>(INT_MIN) - 1.0 && d < static_cast<double>(INT_MAX) + 1.0)) return false;
  out = number->toInt();
  return true;
}

// Every length positive and the number of elements within the 32-bit range.
bool shapeFits(const std::vector<std::int32_t>& lengths) {
  // The 64-bit product is tested after each factor, so what goes into the next multiplication is
  // already within the limit and cannot overflow. Lengths 65536 and 65536 give 2^32 at the second
  // step and fail. An empty list passes.
  std::int64_t count = 1;
  for (std::int32_t len : lengths) {
    if (len <= 0) return false;
    count *= len;
    if (count > VectorDecorSpec::kMaxElementCount) return false;
  }
  return true;
}

// Peels (typeVector n element) layers off value, outermost first. A layer
// whose length is not a number ends the peeling. pureOnly restricts the
// layers to pure tuples. Returns false when a length is out of range.
bool peelVectorLayers(ConstRef& value, std::vector<std::int32_t>& lengthsOuterFirst, bool pureOnly, Context* ctx) {
  // A bad length is only remembered here and the peeling goes on, so value still ends at the
  // innermost element, which VectorDecorSpec hands out even when the result is false.
  bool ok = true;
  for (;;) {
    const TupleValue* tuple = pureOnly ? asPureTuple(value) : asTuple(value);
    if (!tuple || tuple->size() != 3 || !hasTag(tuple, A_TYPE_VECTOR, ctx)) break;
    ConstRef lengthItem = tuple->at(1);
    if (!asNumber(lengthItem)) break;
    int len = 0;
    if (!readInt(lengthItem, len)) ok = false;
    lengthsOuterFirst.push_back(len);
    value = tuple->at(2);
  }
  return ok;
}

PureValueRef number(int n, Context* ctx) { return PureValueRef(NumberValue::get(n, ctx)); }

PureValueRef wrapVector(int len, const PureValueRef& element, Context* ctx) {
  return PureValueRef(PureTupleValue::get(PureValueRef(A_TYPE_VECTOR.get(ctx)), number(len, ctx), element, ctx));
}

} // namespace

// ---------------------------------------------------------------- NumTypeSpec

PureValueRef NumTypeSpec::toValue(Context* ctx) const {
  const StaticString* tag = nullptr;
  switch (mTypeClass) {
  case UFIXED:
    tag = &A_TYPE_UFIXED;
    break;
  case SFIXED:
    tag = &A_TYPE_SFIXED;
    break;
  // SFLOAT_ANY shares the IEEE tag, so reading the value back with setToValue gives SFLOAT_IEEE.
  case SFLOAT_ANY:
  case SFLOAT_IEEE:
    tag = &A_TYPE_SFLOAT_IEEE;
    break;
  case SFLOAT_FPLIB:
    tag = &A_TYPE_SFLOAT_FPLIB;
    break;
  default:
    return PureValueRef();
  }
  PureValueRef result(PureTupleValue::get(PureValueRef(tag->get(ctx)), number(mIntOrSignificandBits, ctx),
                                          number(mFracOrExponentBits, ctx), ctx));
  if (mComplex) result = PureValueRef(PureTupleValue::get(PureValueRef(A_TYPE_COMPLEX.get(ctx)), result, ctx));
  // mVectors runs from the innermost layer to the outermost and each pass wraps what is there so
  // far: lengths {4, 2} give a vector of 2 vectors of 4. The complex tuple is built first and so
  // lies beneath these layers, where setToValue looks for it.
  for (std::int32_t len : mVectors) result = wrapVector(len, result, ctx);
  return result;
}

void NumTypeSpec::setToValue(ValueRefBase<const Value> value, Context* ctx) {
  // Invalidated first, so that every early return below leaves an invalid type; class, widths and
  // lengths are written only once all checks have passed.
  invalidate();
  ConstRef current = value;
  std::vector<std::int32_t> lengths;
  const bool layersOk = peelVectorLayers(current, lengths, false, ctx);

  const TupleValue* tuple = asTuple(current);
  if (tuple && tuple->size() == 2 && hasTag(tuple, A_TYPE_COMPLEX, ctx)) {
    mComplex = true;
    current = tuple->at(1);
    tuple = asTuple(current);
  }
  if (!tuple) return;

  TypeClass found = INVALID;
  if (hasTag(tuple, A_TYPE_UFIXED, ctx))
    found = UFIXED;
  else if (hasTag(tuple, A_TYPE_SFIXED, ctx))
    found = SFIXED;
  else if (hasTag(tuple, A_TYPE_SFLOAT, ctx) || hasTag(tuple, A_TYPE_SFLOAT_IEEE, ctx))
    found = SFLOAT_IEEE;
  else if (hasTag(tuple, A_TYPE_SFLOAT_FPLIB, ctx))
    found = SFLOAT_FPLIB;
  if (found == INVALID) return;

  // One of the two fixed-point widths may be negative as long as the sum is positive: 10 and -2
  // make an 8-bit type, 4 and -4 are rejected. The sum is formed in 64 bits because two ints can
  // overflow one.
  int first = 0, second = 0;
  if (!readInt(tuple->maybeAt(1), first) || !readInt(tuple->maybeAt(2), second)) return;
  // A type needs at least one bit: a fixed-point type a positive total
  // width, a float positive significand and exponent widths.
  const bool widthsOk = found == UFIXED || found == SFIXED
                            ? static_cast<std::int64_t>(first) + second > 0 &&
                                  static_cast<std::int64_t>(first) + second <= INT_MAX
                            : first > 0 && second > 0;
  // Peeling lists the outermost length first, mVectors the innermost first: a vector of 2 vectors
  // of 4 arrives as {2, 4} and is kept as {4, 2}.
  std::reverse(lengths.begin(), lengths.end());
  if (!widthsOk || !layersOk || !shapeFits(lengths)) return;

  mTypeClass = found;
  mIntOrSignificandBits = first;
  mFracOrExponentBits = second;
  mVectors = std::move(lengths);
}

// Works by recursion. A number gives a fixed-point type from its own bit widths, a tuple the
// widest type over its elements, or with firstOnly the type of its first element alone. A roll tag
// in front then adds a vector layer or complex to that type.
void NumTypeSpec::fromFixedValue(ValueRefBase<const Value> value, bool firstOnly) {
  if (const NumberValue* number = asNumber(value)) {
    invalidate();
    if (number->isSpecial()) return;
    const std::pair<int, int> widths = number->getBitWidths();
    setToFixed(number->isNegative(), widths.first, widths.second);
    return;
  }
  const TupleValue* tuple = asTuple(value);
  if (!tuple) {
    invalidate();
    return;
  }
  Context* ctx = tuple->getContext();
  const bool rolledVector = hasTag(tuple, A_VECTOR_ROLL_TAG, ctx);
  const bool rolledComplex = !rolledVector && hasTag(tuple, A_COMPLEX_ROLL_TAG, ctx);
  const std::size_t first = rolledVector || rolledComplex ? 1 : 0;
  const std::size_t n = tuple->size();
  if (first >= n) {
    // A rolled constant without elements holds no data and has no type; an
    // empty plain tuple leaves the type as it was.
    if (first > 0) invalidate();
    return;
  }

  fromFixedValue(tuple->at(first), firstOnly);
  if (!firstOnly) {
    for (std::size_t i = first + 1; i < n; ++i) {
      NumTypeSpec element;
      element.fromFixedValue(tuple->at(i), false);
      *this = typeOp(*this, element, OP_WIDEST);
    }
  }
  if (!valid()) return;
  if (rolledVector) {
    // The tag is not an element, hence n - 1. The recursion has already added the inner layers, so
    // this count goes last, as the outermost: with firstOnly, a rolled pair whose first item is a
    // rolled triple of numbers is tested as {3, 2}.
    const std::size_t count = n - 1;
    std::vector<std::int32_t> shape = mVectors;
    if (count > static_cast<std::size_t>(INT32_MAX)) {
      invalidate();
      return;
    }
    shape.push_back(static_cast<std::int32_t>(count));
    if (!shapeFits(shape)) {
      invalidate();
      return;
    }
    addVector(static_cast<int>(count));
  } else if (rolledComplex) {
    mComplex = true;
  }
}

// ------------------------------------------------------------ VectorDecorSpec

VectorDecorSpec::VectorDecorSpec(ValueRefBase<const Value> value, Context* ctx) : mValid(true) {
  setToValue(value, nullptr, ctx);
}

VectorDecorSpec::VectorDecorSpec(ValueRefBase<const Value> value, PureValueRef& rest, Context* ctx)
    : mValid(true) {
  setToValue(value, &rest, ctx);
}

void VectorDecorSpec::setToValue(ValueRefBase<const Value> value, Context* ctx) { setToValue(value, nullptr, ctx); }

void VectorDecorSpec::setToValue(ValueRefBase<const Value> value, PureValueRef& rest, Context* ctx) {
  setToValue(value, &rest, ctx);
}

void VectorDecorSpec::setToValue(ValueRefBase<const Value> value, PureValueRef* rest, Context* ctx) {
  ConstRef current = value;
  std::vector<std::int32_t> lengths;
  const bool layersOk = peelVectorLayers(current, lengths, true, ctx);
  if (current.valid()) {
    // New layers go outside those the object already holds: holding {4} and reading a vector of 2
    // gives {4, 2}. In the constructors nothing is held yet, so the shape is that of the value
    // alone.
    std::vector<std::int32_t> shape = mVectors;
    shape.insert(shape.end(), lengths.rbegin(), lengths.rend());
    if (layersOk && shapeFits(shape)) {
      mValid = true;
      mVectors = std::move(shape);
    } else {
      invalidate();
    }
  } else {
    invalidate();
  }
  // Written on failure too, with whatever lies beneath the peeled layers, so callers have to test
  // valid() and not rest.
  if (rest) *rest = to_pure(current);
}

PureValueRef VectorDecorSpec::toValue(PureValueRef element, Context* ctx) const {
  if (!element.valid()) return PureValueRef();
  for (std::int32_t len : mVectors) element = wrapVector(len, element, ctx);
  return element;
}

void VectorDecorSpec::fromRolledValue(ValueRefBase<const Value> value) {
  mValid = true;
  mVectors.clear();
  ConstRef current = value;
  std::vector<std::int32_t> lengthsOuterFirst;
  bool countsOk = true;
  // Only the first item of each layer is followed; the other items are not compared with it, so
  // the shape relies on their being rolled alike.
  for (;;) {
    const TupleValue* tuple = asTuple(current);
    if (!tuple || !hasTag(tuple, A_VECTOR_ROLL_TAG, tuple->getContext())) break;
    const std::size_t count = tuple->size() - 1;
    if (count > static_cast<std::size_t>(INT32_MAX)) countsOk = false;
    // The cap keeps the cast within range, and countsOk remembers that the recorded length is not
    // the real one.
    lengthsOuterFirst.push_back(static_cast<std::int32_t>(std::min<std::size_t>(count, INT32_MAX)));
    current = tuple->maybeAt(1);
  }
  std::vector<std::int32_t> shape(lengthsOuterFirst.rbegin(), lengthsOuterFirst.rend());
  if (!current.valid() || !countsOk || !shapeFits(shape)) {
    invalidate();
    return;
  }
  mVectors = std::move(shape);
}

// ----------------------------------------------------------- ComplexDecorSpec

ComplexDecorSpec::ComplexDecorSpec(ValueRefBase<const Value> value, Context* ctx) { setToValue(value, nullptr, ctx); }

ComplexDecorSpec::ComplexDecorSpec(ValueRefBase<const Value> value, PureValueRef& rest, Context* ctx) {
  setToValue(value, &rest, ctx);
}

void ComplexDecorSpec::setToValue(ValueRefBase<const Value> value, Context* ctx) { setToValue(value, nullptr, ctx); }

void ComplexDecorSpec::setToValue(ValueRefBase<const Value> value, PureValueRef& rest, Context* ctx) {
  setToValue(value, &rest, ctx);
}

void ComplexDecorSpec::setToValue(ValueRefBase<const Value> value, PureValueRef* rest, Context* ctx) {
  mState = INVALID_STATE;
  PureValueRef element;
  VectorDecorSpec vectors(value, element, ctx);
  // On this return rest keeps what the caller had in it, unlike in VectorDecorSpec.
  if (!vectors.valid()) return;
  mState = REAL;
  const PureTupleValue* tuple = asPureTuple(ConstRef(element));
  if (tuple && tuple->size() == 2 && hasTag(tuple, A_TYPE_COMPLEX, ctx)) {
    mState = COMPLEX;
    element = tuple->at(1);
  }
  // The type without its complex tag but with its vector layers put back: a vector of 4 complex T
  // gives a vector of 4 T and the state COMPLEX.
  if (rest) *rest = vectors.toValue(element, ctx);
}

PureValueRef ComplexDecorSpec::toValue(PureValueRef type, Context* ctx) const {
  if (mState == INVALID_STATE) return PureValueRef();
  if (mState == REAL) return type;
  PureValueRef element;
  VectorDecorSpec vectors(type, element, ctx);
  if (!vectors.valid() || !element.valid()) return PureValueRef();
  // The vector layers were taken off so that the complex tuple can go beneath them: a vector of 4
  // T becomes a vector of 4 complex T, not a complex of a vector.
  return vectors.toValue(PureValueRef(PureTupleValue::get(PureValueRef(A_TYPE_COMPLEX.get(ctx)), element, ctx)),
                         ctx);
}

// ---------------------------------------------------------- AggregateTypeSpec

AggregateTypeSpec::AggregateTypeSpec(ValueRefBase<const Value> value, Context* ctx) {
  const PureTupleValue* tuple = asPureTuple(value);
  if (tuple && hasTag(tuple, A_TYPE_AGGREGATE, ctx)) {
    beginAggregate();
    for (std::size_t i = 1; i < tuple->size(); ++i) {
      PureValueRef member = tuple->maybeAt(i);
      // One null member makes the whole aggregate invalid, so later members never move up into its
      // place. A tuple with the tag alone is an aggregate without members.
      if (!member.valid()) {
        invalidate();
        return;
      }
      mTypes.push_back(member);
    }
    return;
  }
  // Anything without the aggregate tag is kept whole as one type. When to_pure gives null, no type
  // is added and the state is not touched here.
  PureValueRef single = to_pure(value);
  if (single.valid()) {
    mState = SINGLE;
    mTypes.push_back(single);
  }
}

PureValueRef AggregateTypeSpec::toValue(Context* ctx) const {
  switch (mState) {
  case AGGREGATE: {
    std::vector<PureValueRef> items;
    items.reserve(mTypes.size() + 1);
    items.push_back(PureValueRef(A_TYPE_AGGREGATE.get(ctx)));
    items.insert(items.end(), mTypes.begin(), mTypes.end());
    return PureValueRef(PureTupleValue::get(items, ctx));
  }
  case SINGLE:
    return mTypes.front();
  default:
    return PureValueRef();
  }
}

} // namespace vorsk
