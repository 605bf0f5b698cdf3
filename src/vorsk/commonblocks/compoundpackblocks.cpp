#include "vorsk/commonblocks/compoundpackblocks.h"

#include <algorithm>

#include "vorsk/block.h"
#include "vorsk/commonblocks/vectorblocks.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// The shared rule of both complex blocks. The compound side is a port or a
// wire; so are the two parts.
template <class Compound, class Part>
void inferComplex(TypeInferAPI& api, const Compound* compound, const Part* real, const Part* imag) {
  Context* ctx = api.getBlock().getContext();
  const PureValueRef compoundType = api.getConnectedType(compound);
  NumTypeSpec spec(compoundType, ctx);
  if (spec.valid() && spec.isComplex()) {
    api.setType(compound, compoundType);
    spec.setComplex(false);
    const PureValueRef partType = spec.toValue(ctx);
    api.setType(real, partType);
    api.setType(imag, partType);
    return;
  }
  const PureValueRef realType = api.getConnectedType(real);
  const PureValueRef imagType = api.getConnectedType(imag);
  spec = NumTypeSpec::typeOp(NumTypeSpec(realType, ctx), NumTypeSpec(imagType, ctx), NumTypeSpec::OP_WIDEST);
  // A part that is itself complex joins into nothing.
  if (spec.isComplex()) spec.invalidate();
  spec.setComplex(true);
  if (!spec.valid()) return;
  api.setType(real, realType);
  api.setType(imag, imagType);
  api.setType(compound, spec.toValue(ctx));
}

} // namespace

void ComplexPackTypeHandler::inferTypes(TypeInferAPI& api) const {
  inferComplex(api, api.getWire(to_pure(A_CPACK_WIRE_OUT)), api.getPort(to_pure(A_CPACK_PORT_REAL)),
               api.getPort(to_pure(A_CPACK_PORT_IMAG)));
}

void ComplexUnpackTypeHandler::inferTypes(TypeInferAPI& api) const {
  inferComplex(api, api.getPort(to_pure(A_CUNPACK_PORT_IN)), api.getWire(to_pure(A_CUNPACK_WIRE_REAL)),
               api.getWire(to_pure(A_CUNPACK_WIRE_IMAG)));
}

void AggPackTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  int highest = -1;
  for (NameEnumerator ports = api.getPortNames(); ports.next();) {
    int k = 0;
    if (vectorIndexName(ports.get(), k)) highest = std::max(highest, k);
  }
  AggregateTypeSpec spec;
  spec.beginAggregate();
  for (int i = 0; i <= highest && spec.valid(); ++i) spec.addType(api.getPortType(PureValueRef(NumberValue::get(i, ctx))));
  spec.endAggregate();
  api.setWireType(to_pure(A_APACK_WIRE_OUT), spec.toValue(ctx));
}

void AggPackTypeHandler::inferBackward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const AggregateTypeSpec spec(api.getWireType(to_pure(A_APACK_WIRE_OUT)), ctx);
  for (std::size_t i = 0; i < spec.size(); ++i) {
    api.setPortType(PureValueRef(NumberValue::get(static_cast<int>(i), ctx)), spec.at(i));
  }
}

void AggUnpackTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const AggregateTypeSpec spec(api.getPortType(to_pure(A_AUNPACK_PORT_IN)), ctx);
  for (std::size_t i = 0; i < spec.size(); ++i) {
    api.setWireType(PureValueRef(NumberValue::get(static_cast<int>(i), ctx)), spec.at(i));
  }
}

void AggUnpackTypeHandler::inferBackward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  AggregateTypeSpec spec;
  spec.beginAggregate();
  for (NameEnumerator wires = api.getWireNames(); wires.next() && spec.valid();) spec.addType(api.getWireType(wires.get()));
  spec.endAggregate();
  api.setPortType(to_pure(A_AUNPACK_PORT_IN), spec.toValue(ctx));
}

} // namespace internal
} // namespace vorsk
