#include "vorsk/primblocks/multtyperules.h"

#include <mpfr.h>

#include <climits>
#include <cstdint>

#include "vorsk/bitwidth.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// One MPFR number of 53 bits, released on every way out of its scope.
class ConstantFactor {
public:
  ConstantFactor() { mpfr_init2(mValue, 53); }
  ~ConstantFactor() { mpfr_clear(mValue); }
  ConstantFactor(const ConstantFactor&) = delete;
  ConstantFactor& operator=(const ConstantFactor&) = delete;

  // The constant's sign, exponent and leading 53 bits (rounded toward zero,
  // which keeps the exponent), taken from its exact value rather than from a
  // double, so that a constant beyond the double range keeps its exponent.
  // False when the exponent is outside MPFR's range.
  bool set(const NumberValue& constant) {
    mpf_srcptr exact = constant.getMPF();
    if (mpf_sgn(exact) == 0) {
      mpfr_set_zero(mValue, 1);
      return true;
    }
    long exponent = 0;
    const double mantissa = mpf_get_d_2exp(&exponent, exact);
    mpfr_set_d(mValue, mantissa, MPFR_RNDZ);
    return mpfr_set_exp(mValue, static_cast<mpfr_exp_t>(exponent)) == 0;
  }

  mpfr_srcptr get() const { return mValue; }

private:
  mpfr_t mValue;
};

} // namespace

void MultiplyTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  NumTypeSpec result = accumInputs(api, ACCUM_MULTIPLY);
  if (!result.valid()) return;
  NumTypeSpec given(api.getParam(A_MULT_TYPE), ctx);
  if (given.valid()) {
    // The given numeric type, shaped like the inputs.
    given.stripVectors();
    given.setComplex(false);
    given.mergeDecors(result);
    result = given;
  }
  setSpec(api, api.getWire(A_PRIM_WIRE_OUT), result);
}

void DivideTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const NumTypeSpec dividend = typeSpec(api.getConnectedType(api.getPort(numberName(0, ctx))), ctx);
  const NumTypeSpec divisor = typeSpec(api.getConnectedType(api.getPort(numberName(1, ctx))), ctx);
  if (!dividend.valid() || !divisor.valid()) return;
  NumTypeSpec result;
  if (dividend.isFixed() && divisor.isFixed()) {
    const bool isSigned = dividend.isSigned() || divisor.isSigned();
    // The widths are set in 64 bits; a quotient too wide for a type has none.
    result = NumTypeSpec::fixed(isSigned, 1, 0);
    setCheckedFixedBits(result,
                        static_cast<std::int64_t>(dividend.intBits()) + divisor.fracBits() + (isSigned ? 1 : 0),
                        static_cast<std::int64_t>(dividend.fracBits()) + divisor.intBits());
    // A fixed-point "divideType" replaces the type whole, decorations
    // included; a floating-point one is ignored.
    const NumTypeSpec given(api.getParam(A_DIVIDE_TYPE), ctx);
    if (given.isFixed()) result = given;
    // The vector lengths of the inputs; their complex flags are not carried.
    result.mergeVectors(dividend);
    result.mergeVectors(divisor);
  } else {
    result = accumInputs(api, ACCUM_FLOAT);
  }
  setSpec(api, api.getWire(A_PRIM_WIRE_OUT), result);
}

void UnaryConstMultTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const ValueRefBase<const Value> constant = api.getParam(A_CONST_VALUE);
  // The type of the constant, whose vector lengths and complex flag shape
  // the output.
  NumTypeSpec constantType;
  constantType.fromFixedValue(constant, false);

  const Port* in = api.getPort(numberName(0, ctx));
  const PureValueRef inType = api.getConnectedType(in);
  NumTypeSpec result = typeSpec(inType, ctx);

  const NumberValue* factor = plainNumber(constant);
  if (result.valid() && !result.isFloat() && factor) {
    const ValueRefBase<const Value> precisionParam = api.getParam(A_OUTPUT_PRECISION);
    const TupleValue* precision = dynamic_cast<const TupleValue*>(precisionParam.get_ptr());
    if (precision && precision->size() > 1) {
      const Value* mode = precision->at(0).get_ptr();
      const NumTypeSpec given(precision->at(1), ctx);
      if (mode == static_cast<const Value*>(A_TYPE_SPECIFIED.get_ptr())) {
        NumTypeSpec shaped = given;
        shaped.mergeDecors(result);
        result = shaped;
      } else if (mode == static_cast<const Value*>(A_FRACTION_SPECIFIED.get_ptr())) {
        ConstantFactor c;
        if (c.set(*factor))
          result = result.multiplyByConstant(c.get(), given.fracBits(), true);
        else
          result.invalidate();
      }
    }
  }

  if (!constantType.valid() || !result.valid()) return;
  result.mergeDecors(constantType);
  api.setType(in, inType);
  setSpec(api, api.getWire(A_PRIM_WIRE_OUT), result);
}

void ScalarProductTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  NumTypeSpec result;
  std::uint32_t count = 0;
  for (std::int64_t i = 0; i < INT32_MAX; i += 2) {
    const PureValueRef a = api.getPortType(numberName(static_cast<int>(i), ctx));
    const PureValueRef b = api.getPortType(numberName(static_cast<int>(i + 1), ctx));
    if (!a.valid() && !b.valid()) break;
    const NumTypeSpec product = NumTypeSpec::typeOp(typeSpec(a, ctx), typeSpec(b, ctx), NumTypeSpec::OP_MULT);
    if (!product.valid() || (i > 0 && !(product == result))) {
      result.invalidate();
      break;
    }
    result = product;
    if (result.isVector()) {
      // A vector scalar product has one pair of vector inputs.
      count = static_cast<std::uint32_t>(result.removeVector());
      break;
    }
    ++count;
  }
  if (result.valid() && count >= 2) {
    // A balanced adder tree over the products: one carry bit per level.
    for (unsigned level = ::util::addrWidth(count); level > 0; --level)
      result = NumTypeSpec::typeOp(result, result, NumTypeSpec::OP_ADD);
  }
  NumTypeSpec given(api.getParam(A_MULT_TYPE), ctx);
  if (given.valid()) {
    // Unlike the multiplier's, this type keeps its own shape.
    given.mergeDecors(result);
    result = given;
  }
  api.setWireType(A_PRIM_WIRE_OUT, typeValue(result, ctx));
}

void AccTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const PureValueRef value = api.getPortType(numberName(0, ctx));
  NumTypeSpec control = typeSpec(api.getPortType(numberName(1, ctx)), ctx);
  control.requireBool(false);
  NumTypeSpec result = typeSpec(value, ctx);
  result.mergeDecors(control);
  if (result.valid()) {
    api.setPortType(numberName(0, ctx), value);
    api.setPortType(numberName(1, ctx), typeValue(control, ctx));
    api.setWireType(A_PRIM_WIRE_OUT, typeValue(result, ctx));
  }
  // The flags have the output's shape, and are plain one-bit flags while the
  // output has no type.
  setFlagWires(api, result, {&A_ACC_WIRE_XOVERFLOW, &A_ACC_WIRE_XUNDERFLOW, &A_ACC_WIRE_OVERFLOW});
}

void FloatAccTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  NumTypeSpec control = typeSpec(api.getPortType(numberName(0, ctx)), ctx);
  control.requireBool(false);
  const PureValueRef value = api.getPortType(numberName(1, ctx));
  NumTypeSpec result = typeSpec(value, ctx);
  result.mergeDecors(control);
  if (!result.valid()) return;
  api.setPortType(numberName(0, ctx), typeValue(control, ctx));
  api.setPortType(numberName(1, ctx), value);
  api.setWireType(A_PRIM_WIRE_OUT, typeValue(result, ctx));
}

void FloatMultAccTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  NumTypeSpec control = typeSpec(api.getPortType(numberName(0, ctx)), ctx);
  control.requireBool(false);
  const PureValueRef a = api.getPortType(numberName(1, ctx));
  const PureValueRef b = api.getPortType(numberName(2, ctx));
  NumTypeSpec result = typeSpec(a, ctx);
  result.mergeVectors(control);
  // Port 2 shapes the output; its numeric type is not compared.
  result.mergeDecors(typeSpec(b, ctx));
  if (!result.valid()) return;
  api.setPortType(numberName(0, ctx), typeValue(control, ctx));
  api.setPortType(numberName(1, ctx), a);
  api.setPortType(numberName(2, ctx), b);
  api.setWireType(A_PRIM_WIRE_OUT, typeValue(result, ctx));
}

void FloatMultAddTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const PureValueRef single = typeValue(NumTypeSpec::sfloatIEEE(23, 8), ctx);
  api.setPortType(numberName(0, ctx), single);
  api.setPortType(numberName(1, ctx), single);
  api.setPortType(numberName(2, ctx), single);
  api.setWireType(A_PRIM_WIRE_OUT, single);
}

} // namespace internal
} // namespace vorsk
