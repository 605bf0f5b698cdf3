#include "vorsk/primblocks/tabletyperules.h"

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// The parameter when it is a tuple, else the empty value (no contents).
ValueRefBase<const Value> tupleParam(const ValueRefBase<const Value>& param) {
  return dynamic_cast<const TupleValue*>(param.get_ptr()) ? param : ValueRefBase<const Value>();
}

// The type of a contents tuple: every entry looked at, or only the first of
// each level (the shape).
NumTypeSpec contentsType(const ValueRefBase<const Value>& contents, bool shapeOnly) {
  NumTypeSpec spec;
  if (contents.valid()) spec.fromFixedValue(contents, shapeOnly);
  return spec;
}

// A read type parameter without its own shape, shaped like the data port.
NumTypeSpec readType(NumTypeSpec given, const NumTypeSpec& data) {
  given.stripVectors();
  given.setComplex(false);
  if (data.valid()) given.mergeDecors(data);
  return given;
}

void mergeIfValid(NumTypeSpec& target, const NumTypeSpec& source) {
  if (source.valid()) target.mergeDecors(source);
}

} // namespace

void LUTTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const ValueRefBase<const Value> contents = tupleParam(api.getParam(A_LUT_DATA));
  const Port* addressPort = api.getPort(A_LUT_PORT_ADDR);
  const PureValueRef addressType = api.getConnectedType(addressPort);
  NumTypeSpec address = typeSpec(addressType, ctx);
  address.requireReal();
  address.requireFixed();
  setSpec(api, addressPort, address);
  setSpec(api, api.getPort(A_LUT_PORT_HIT_EN), boolSpec());

  NumTypeSpec out(api.getParam(A_LUT_TYPE), ctx);
  if (out.valid())
    out.mergeDecors(contentsType(contents, true));
  else
    out = contentsType(contents, false);
  // A vector of addresses reads a vector of entries. The rule runs at every
  // visit, also before the address is typed: the first type recorded stays,
  // so the output waits for the address's shape.
  if (address.valid()) out.mergeVectors(address);
  if (addressPort && !addressType.valid()) out.invalidate();
  setSpec(api, api.getWire(A_PRIM_WIRE_OUT), out);
  setSpec(api, api.getWire(A_LUT_WIRE_EN_HIT), boolSpec());
  setSpec(api, api.getWire(A_LUT_WIRE_PURE_HIT), boolSpec());
}

void DualMemTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const NumTypeSpec first(api.getParam(A_DUAL_MEM_TYPE_DATA1), ctx);
  const NumTypeSpec second(api.getParam(A_DUAL_MEM_TYPE_DATA2), ctx);
  api.setWireType(A_DUAL_MEM_WIRE_DATA1, typeValue(first, ctx));
  api.setWireType(A_DUAL_MEM_WIRE_DATA2, typeValue(second.valid() ? second : first, ctx));
}

void DualMemTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const bool relaxed = isTrueKey(api.getParam(A_PRIM_RELAX_BOOLS));
  NumTypeSpec write1 = typeSpec(api.getPortType(A_DUAL_MEM_PORT_WRITE1_EN), ctx);
  NumTypeSpec address1 = typeSpec(api.getPortType(A_DUAL_MEM_PORT_ADDR1), ctx);
  NumTypeSpec address2 = typeSpec(api.getPortType(A_DUAL_MEM_PORT_ADDR2), ctx);
  const PureValueRef data1Type = api.getPortType(A_DUAL_MEM_PORT_DATA1);
  NumTypeSpec write2 = typeSpec(api.getPortType(A_DUAL_MEM_PORT_WRITE2_EN), ctx);
  const PureValueRef data2Type = api.getPortType(A_DUAL_MEM_PORT_DATA2);
  const NumTypeSpec data1 = typeSpec(data1Type, ctx);
  const NumTypeSpec data2 = typeSpec(data2Type, ctx);
  write1.requireBool(relaxed);
  write2.requireBool(relaxed);
  address1.requireReal();
  address1.requireFixed();
  address2.requireReal();
  address2.requireFixed();
  const NumTypeSpec shape = contentsType(tupleParam(api.getParam(A_DUAL_MEM_DATA)), true);
  const NumTypeSpec given1(api.getParam(A_DUAL_MEM_TYPE_DATA1), ctx);
  const NumTypeSpec given2(api.getParam(A_DUAL_MEM_TYPE_DATA2), ctx);

  // The scalar type of port 1's read data: its parameter, else the data
  // written into port 1; port 2's: its own parameter, else port 1's.
  NumTypeSpec out1 = given1.valid() ? readType(given1, data1) : data1;
  const NumTypeSpec first = given1.valid() ? out1 : NumTypeSpec();
  NumTypeSpec out2 = given2.valid() ? readType(given2, data2) : first;

  // Port 1's output is shaped by every input and the contents, port 2's by
  // the second port's inputs.
  mergeIfValid(out1, write1);
  mergeIfValid(out1, address1);
  mergeIfValid(out1, address2);
  mergeIfValid(out2, address2);
  mergeIfValid(out1, shape);
  mergeIfValid(out1, write2);
  mergeIfValid(out2, write2);
  mergeIfValid(out1, data2);
  mergeIfValid(out2, data2);

  if (out1.valid()) {
    api.setPortType(A_DUAL_MEM_PORT_WRITE1_EN, typeValue(write1, ctx));
    api.setPortType(A_DUAL_MEM_PORT_WRITE2_EN, typeValue(write2, ctx));
    api.setPortType(A_DUAL_MEM_PORT_ADDR1, typeValue(address1, ctx));
    api.setPortType(A_DUAL_MEM_PORT_ADDR2, typeValue(address2, ctx));
    api.setPortType(A_DUAL_MEM_PORT_DATA1, data1Type);
    api.setPortType(A_DUAL_MEM_PORT_DATA2, data2Type);
    api.setWireType(A_DUAL_MEM_WIRE_DATA1, typeValue(out1, ctx));
    if (!out2.valid()) api.setWireType(A_DUAL_MEM_WIRE_DATA2, typeValue(out1, ctx));
  }
  if (out2.valid()) api.setWireType(A_DUAL_MEM_WIRE_DATA2, typeValue(out2, ctx));
}

} // namespace internal
} // namespace vorsk
