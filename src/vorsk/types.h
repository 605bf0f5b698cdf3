#pragma once
// Number types of ports, wires and typed parameters, and the vector, complex
// and aggregate decorations of type values.
//
// A type is stored in a design as a kit value: a nest of pure tuples whose
// first items are the type tags, e.g. (typeSFixed 16 15),
// (typeVector 4 (typeComplex (typeSFloatIEEE 23 8))) or
// (typeAggregate (typeUFixed 1 0) (typeSFixed 8 7)). The classes here
// translate between that form and a small value type that type inference can
// combine and query. Input of the wrong shape gives an invalid spec, never a
// failure; callers test valid().

#include <mpfr.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Context;

class NumTypeSpec {
public:
  enum TypeClass : std::int32_t {
    INVALID = 0,
    UFIXED = 1,
    SFIXED = 2,
    // A float whose encoding is not settled.
    SFLOAT_ANY = 3,
    // Sign, exponent and significand: total width significand + exponent + 1.
    SFLOAT_IEEE = 4,
    // The FPLib encoding: total width significand + exponent + 3.
    SFLOAT_FPLIB = 5
  };

  enum TypeOp : std::int32_t {
    // A type that holds either operand (multiplexers, min/max, packing).
    OP_WIDEST = 0,
    // Bitwise logic.
    OP_LOGICAL = 1,
    // Sums, differences, negation, accumulation.
    OP_ADD = 2,
    // Products.
    OP_MULT = 3
  };

  // Invalid: both widths 0, real, no vector layers.
  NumTypeSpec() = default;
  // The class is taken as given; real, no vector layers.
  NumTypeSpec(TypeClass typeClass, int first, int second)
      : mTypeClass(typeClass), mIntOrSignificandBits(first), mFracOrExponentBits(second) {}
  // Reads a type value (see setToValue).
  NumTypeSpec(ValueRefBase<const Value> value, Context* ctx);
  NumTypeSpec(const NumTypeSpec&) = default;
  NumTypeSpec& operator=(const NumTypeSpec&) = default;

  static NumTypeSpec fixed(bool isSigned, int intBits, int fracBits);
  static NumTypeSpec ufixed(int intBits, int fracBits);
  static NumTypeSpec sfixed(int intBits, int fracBits);
  static NumTypeSpec sfloatIEEE(int significandWidth, int exponentWidth);
  static NumTypeSpec sfloatFPLib(int significandWidth, int exponentWidth);
  // The same as sfloatIEEE: a float written without an encoding is IEEE-style.
  static NumTypeSpec sfloatAny(int significandWidth, int exponentWidth);

  TypeClass typeClass() const { return mTypeClass; }
  bool valid() const { return mTypeClass != INVALID; }
  bool isFixed() const { return mTypeClass == UFIXED || mTypeClass == SFIXED; }
  bool isFloat() const {
    return mTypeClass == SFLOAT_ANY || mTypeClass == SFLOAT_IEEE || mTypeClass == SFLOAT_FPLIB;
  }
  bool isFloatIEEE() const { return mTypeClass == SFLOAT_IEEE; }
  bool isFloatFPLib() const { return mTypeClass == SFLOAT_FPLIB; }
  bool isSigned() const { return mTypeClass == SFIXED || isFloat(); }

  int intBits() const { return isFixed() ? mIntOrSignificandBits : 0; }
  int fracBits() const { return isFixed() ? mFracOrExponentBits : 0; }
  int fixedBits() const { return isFixed() ? mIntOrSignificandBits + mFracOrExponentBits : 0; }
  int significandWidth() const { return isFloat() ? mIntOrSignificandBits : 0; }
  int exponentWidth() const { return isFloat() ? mFracOrExponentBits : 0; }
  int floatBits() const;
  bool canbeHardFloatSingle() const;
  // Valid, same class and widths; the complex flag and vectors are ignored.
  bool scalarEquals(const NumTypeSpec& other) const;

  bool isComplex() const { return mComplex; }
  bool isVector() const { return valid() && !mVectors.empty(); }
  std::uint64_t vectorDepth() const { return valid() ? mVectors.size() : 0; }
  // Layer i counted from the innermost (0); 1 beyond the depth, 0 when invalid.
  int vectorLength(std::size_t i) const;
  // Layer i counted from the outermost (0); 1 beyond the depth, 0 when invalid.
  int vectorLengthRev(std::size_t i) const;
  // The vector lengths, innermost first.
  const std::vector<std::int32_t>& vectors() const { return mVectors; }

  // Keep the complex flag and the vector layers, also on an invalid spec.
  void setToFixed(bool isSigned, int intBits, int fracBits);
  void setToFloat(int significandWidth, int exponentWidth);
  // c must be SFLOAT_IEEE or SFLOAT_FPLIB; anything else is an internal
  // restriction.
  void setToFloat(TypeClass c, int significandWidth, int exponentWidth);
  // On a non-fixed spec these invalidate.
  void setIntBits(int intBits);
  void setFracBits(int fracBits);
  void setFixedBits(int intBits, int fracBits);
  // Floats cannot be unsigned: setSigned(false) invalidates a float.
  void setSigned(bool isSigned);
  // Only on a valid spec.
  void setComplex(bool isComplex);
  void invalidate();

  void requireFixed();
  void requireFloat();
  void requireReal();
  void requireComplex();
  void requireScalar();
  // Fixed, real and, unless anyWidth, exactly one integer bit and no fraction.
  void requireBool(bool anyWidth);

  // Appends a new outermost layer; len must be positive.
  void addVector(int len);
  // Removes and returns the outermost length; without layers invalidates and
  // returns 0.
  int removeVector();
  void stripVectors() { mVectors.clear(); }
  void setVectors(const NumTypeSpec& other);
  // The layers must agree from the innermost outward; the deeper shape wins.
  void mergeVectors(const NumTypeSpec& other);
  // mergeVectors, then complex when either is.
  void mergeDecors(const NumTypeSpec& other);
  void applyOp(const NumTypeSpec& other, TypeOp op) { *this = typeOp(*this, other, op); }

  // The type of the result of combining a and b with op. Operands that cannot
  // be combined (fixed with float, floats of different encodings, invalid
  // operands, disagreeing vector layers) give an invalid type.
  static NumTypeSpec typeOp(const NumTypeSpec& a, const NumTypeSpec& b, TypeOp op);
  // The fixed-point type of this number times the constant c, with `bits`
  // total bits, or `bits` fraction bits when bitsAreFraction. Invalid when
  // this spec is invalid or c is not a finite number.
  NumTypeSpec multiplyByConstant(mpfr_srcptr c, int bits, bool bitsAreFraction) const;

  // The type value; an empty reference for an invalid spec.
  PureValueRef toValue(Context* ctx) const;
  // Replaces the whole spec by the type read from the value.
  void setToValue(ValueRefBase<const Value> value, Context* ctx);
  // Replaces the type by the smallest type that holds the constant data value
  // (a number, or a rolled vector or complex constant). With firstOnly only
  // the first element of each tuple is looked at.
  void fromFixedValue(ValueRefBase<const Value> value, bool firstOnly);

  bool operator==(const NumTypeSpec& other) const = default;

private:
  TypeClass mTypeClass = INVALID;
  std::int32_t mIntOrSignificandBits = 0;
  std::int32_t mFracOrExponentBits = 0;
  bool mComplex = false;
  std::vector<std::int32_t> mVectors;
};

// The vector layers of a type, whatever its element type.
class VectorDecorSpec {
public:
  VectorDecorSpec() = default;
  // Valid; one layer of len when len is positive, else none.
  explicit VectorDecorSpec(int len);
  // Valid without layers, then setToValue.
  VectorDecorSpec(ValueRefBase<const Value> value, Context* ctx);
  VectorDecorSpec(ValueRefBase<const Value> value, PureValueRef& rest, Context* ctx);
  VectorDecorSpec(const VectorDecorSpec&) = default;
  VectorDecorSpec& operator=(const VectorDecorSpec&) = default;

  bool valid() const { return mValid; }
  bool isVector() const { return mValid && !mVectors.empty(); }
  std::uint64_t vectorDepth() const { return mValid ? mVectors.size() : 0; }
  int vectorLength(std::size_t i) const;
  int vectorLengthRev(std::size_t i) const;
  const std::vector<std::int32_t>& vectors() const { return mVectors; }
  // Product of the lengths (1 without layers); 0 when invalid.
  std::int32_t elementCount() const;
  // Flat index of the element with index idx[k] in layer k (innermost first,
  // the innermost index varying fastest). idx needs an entry per layer.
  std::int32_t elementIndex(const std::vector<int>& idx) const;

  void invalidate();
  void setVector(int len);
  // Only on a valid spec; len must then be positive.
  void addVector(int len);
  int removeVector();
  void stripVectors() { mVectors.clear(); }
  void mergeVectors(const VectorDecorSpec& other);

  // The element type wrapped in the layers, innermost first.
  PureValueRef toValue(PureValueRef element, Context* ctx) const;
  void setToValue(ValueRefBase<const Value> value, Context* ctx);
  // rest receives the element type with every vector layer removed.
  void setToValue(ValueRefBase<const Value> value, PureValueRef& rest, Context* ctx);
  // The layers from the shape of a rolled data value (vectorRollTag ...).
  void fromRolledValue(ValueRefBase<const Value> value);

  bool operator==(const VectorDecorSpec& other) const = default;

  // Largest number of elements a vector shape may describe.
  static constexpr std::int64_t kMaxElementCount = INT32_MAX;

private:
  void setToValue(ValueRefBase<const Value> value, PureValueRef* rest, Context* ctx);

  bool mValid = false;
  std::vector<std::int32_t> mVectors;
};

// Whether a type is complex, whatever its element type.
class ComplexDecorSpec {
public:
  ComplexDecorSpec() = default;
  explicit ComplexDecorSpec(bool isComplex) : mState(isComplex ? COMPLEX : REAL) {}
  ComplexDecorSpec(ValueRefBase<const Value> value, Context* ctx);
  // rest receives the type with its complex wrapper removed.
  ComplexDecorSpec(ValueRefBase<const Value> value, PureValueRef& rest, Context* ctx);
  ComplexDecorSpec(const ComplexDecorSpec&) = default;
  ComplexDecorSpec& operator=(const ComplexDecorSpec&) = default;

  bool valid() const { return mState != INVALID_STATE; }
  bool isComplex() const { return mState == COMPLEX; }
  void invalidate() { mState = INVALID_STATE; }
  // Complex or real, whatever the state was.
  void setToComplex(bool isComplex) { mState = isComplex ? COMPLEX : REAL; }
  // Only on a valid spec.
  void setComplex(bool isComplex) {
    if (valid()) setToComplex(isComplex);
  }

  // Invalid: empty; real: the type; complex: the type's element wrapped as
  // (typeComplex element) inside its vector layers.
  PureValueRef toValue(PureValueRef type, Context* ctx) const;
  void setToValue(ValueRefBase<const Value> value, Context* ctx);
  void setToValue(ValueRefBase<const Value> value, PureValueRef& rest, Context* ctx);

  bool operator==(const ComplexDecorSpec& other) const = default;

private:
  void setToValue(ValueRefBase<const Value> value, PureValueRef* rest, Context* ctx);

  enum State : std::int32_t { INVALID_STATE = 0, REAL = 1, COMPLEX = 2 };
  std::int32_t mState = INVALID_STATE;
};

// The member types of an aggregate type, or a single non-aggregate type.
class AggregateTypeSpec {
public:
  AggregateTypeSpec() = default;
  AggregateTypeSpec(ValueRefBase<const Value> value, Context* ctx);
  AggregateTypeSpec(const AggregateTypeSpec&) = default;
  AggregateTypeSpec& operator=(const AggregateTypeSpec&) = default;

  bool valid() const { return mState != INVALID_STATE; }
  bool isAggregate() const { return mState == AGGREGATE; }
  std::uint64_t size() const { return mState == AGGREGATE ? mTypes.size() : 0; }
  // Member i; i must be below size().
  PureValueRef at(std::size_t i) const;

  // An aggregate is built by beginAggregate, one addType per member and
  // endAggregate; an empty member or an empty aggregate makes it invalid.
  void beginAggregate();
  void addType(PureValueRef type);
  void endAggregate();
  void invalidate();

  // Number of non-aggregate leaves of the whole nest (members are read in the
  // thread's current context).
  std::uint64_t getFlatSize() const;
  // An aggregate with at least one aggregate member.
  bool isNestedAggregateSpec() const;

  PureValueRef toValue(Context* ctx) const;

private:
  enum State : std::int32_t { INVALID_STATE = 0, AGGREGATE = 1, SINGLE = 2 };
  std::int32_t mState = INVALID_STATE;
  std::vector<PureValueRef> mTypes;
};

} // namespace vorsk
