#include "vorsk/primblocks/addertyperules.h"

#include <algorithm>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

bool noGrowth(const TypeInferAPI& api) { return isTrueKey(api.getBlock()[A_ADD_NO_GROWTH]); }

// With a valid "addType", its numeric type with the result's vector lengths
// and complex flag; an invalid result stays invalid.
NumTypeSpec applyAddType(const TypeInferAPI& api, const NumTypeSpec& result, Context* ctx) {
  NumTypeSpec fixedType(api.getParam(A_ADD_TYPE), ctx);
  if (!fixedType.valid()) return result;
  fixedType.stripVectors();
  fixedType.setComplex(false);
  fixedType.mergeDecors(result);
  return fixedType;
}

void setOut(TypeInferAPI& api, const StaticString& wireName, const NumTypeSpec& type, Context* ctx) {
  api.setType(api.getWire(wireName), typeValue(type, ctx));
}

// Sets each port's type, in port order, while every port has a valid one;
// false at the first port without (the ports before it keep their types).
// anyFloat tells whether a floating-point input was seen.
bool typeEveryPort(TypeInferAPI& api, bool numberedOnly, std::vector<NumTypeSpec>* specs, bool& anyFloat) {
  Context* ctx = api.getBlock().getContext();
  anyFloat = false;
  for (const Port& port : api.getBlock().ports()) {
    int n = 0;
    if (numberedOnly && !nameNumber(port.getName(), n)) continue;
    const PureValueRef type = api.getConnectedType(port);
    const NumTypeSpec spec = typeSpec(type, ctx);
    if (!spec.valid()) return false;
    api.setType(port, type);
    if (specs) specs->push_back(spec);
    anyFloat = anyFloat || spec.isFloat();
  }
  return true;
}

// The rule of the adder/subtractor and the minimum/maximum selector.
void selectableSumRule(TypeInferAPI& api, const StaticString& selectName) {
  Context* ctx = api.getBlock().getContext();
  const Port* a = api.getPort(numberName(0, ctx));
  const Port* b = api.getPort(numberName(1, ctx));
  const Port* c = api.getPort(selectName);
  const NumTypeSpec aSpec = typeSpec(api.getConnectedType(a), ctx);
  const NumTypeSpec bSpec = typeSpec(api.getConnectedType(b), ctx);
  NumTypeSpec cSpec = typeSpec(api.getConnectedType(c), ctx);
  NumTypeSpec result = NumTypeSpec::typeOp(aSpec, bSpec, NumTypeSpec::OP_ADD);
  result.mergeVectors(cSpec);
  cSpec.requireReal();
  cSpec.requireFixed();
  api.setType(a, typeValue(aSpec, ctx));
  api.setType(b, typeValue(bSpec, ctx));
  api.setType(c, typeValue(cSpec, ctx));
  setOut(api, A_PRIM_WIRE_OUT, result, ctx);
}

} // namespace

void AddTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  std::vector<NumTypeSpec> level;
  bool anyFloat = false;
  if (!typeEveryPort(api, true, &level, anyFloat)) return;
  if (anyFloat) {
    level.assign(1, accumInputs(api, ACCUM_FLOAT));
  } else if (noGrowth(api)) {
    level.assign(1, accumInputs(api, ACCUM_WIDEST));
  } else {
    // A balanced adder tree: the narrowest inputs are paired first, and an
    // unpaired last element is carried to the next level unchanged.
    std::stable_sort(level.begin(), level.end(),
                     [](const NumTypeSpec& x, const NumTypeSpec& y) { return x.intBits() < y.intBits(); });
    while (level.size() > 1) {
      std::vector<NumTypeSpec> next;
      std::size_t k = 0;
      for (; k + 1 < level.size(); k += 2) next.push_back(NumTypeSpec::typeOp(level[k], level[k + 1], NumTypeSpec::OP_ADD));
      if (k < level.size()) next.push_back(level[k]);
      level.swap(next);
    }
  }
  if (level.empty()) return;
  setOut(api, A_PRIM_WIRE_OUT, applyAddType(api, level.front(), ctx), ctx);
}

void SubtractTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  bool anyFloat = false;
  if (!typeEveryPort(api, false, nullptr, anyFloat)) return;
  const AccumMode mode = anyFloat ? ACCUM_FLOAT : noGrowth(api) ? ACCUM_WIDEST : ACCUM_ADD_SIGNED;
  const NumTypeSpec result = accumInputs(api, mode);
  if (!result.valid()) return;
  setOut(api, A_PRIM_WIRE_OUT, applyAddType(api, result, ctx), ctx);
}

void AddSubTypeHandler::inferTypes(TypeInferAPI& api) const { selectableSumRule(api, A_ADDSUB_PORT_SELECT); }

void MinMaxTypeHandler::inferTypes(TypeInferAPI& api) const { selectableSumRule(api, A_MINMAX_PORT_SELECT); }

void AddSubFusedTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  bool anyFloat = false;
  if (!typeEveryPort(api, false, nullptr, anyFloat)) return;
  const NumTypeSpec result = accumInputs(api, anyFloat ? ACCUM_FLOAT : ACCUM_ADD_SIGNED);
  if (!result.valid()) return;
  setOut(api, A_PRIM_WIRE_OUT, result, ctx);
  setOut(api, A_PRIM_WIRE_AUX, result, ctx);
}

void AddSloadTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* a = api.getPort(numberName(0, ctx));
  const Port* b = api.getPort(numberName(1, ctx));
  const Port* control = api.getPort(A_ADD_SLOAD_PORT_LOAD_CTRL);
  const Port* load = api.getPort(A_ADD_SLOAD_PORT_LOAD_VALUE);
  const NumTypeSpec aSpec = typeSpec(api.getConnectedType(a), ctx);
  const NumTypeSpec bSpec = typeSpec(api.getConnectedType(b), ctx);
  NumTypeSpec controlSpec = typeSpec(api.getConnectedType(control), ctx);
  const NumTypeSpec loadSpec = typeSpec(api.getConnectedType(load), ctx);
  NumTypeSpec result = NumTypeSpec::typeOp(aSpec, bSpec, NumTypeSpec::OP_ADD);
  result.mergeVectors(controlSpec);
  controlSpec.requireReal();
  controlSpec.requireFixed();
  result = NumTypeSpec::typeOp(result, loadSpec, NumTypeSpec::OP_WIDEST);
  api.setType(a, typeValue(aSpec, ctx));
  api.setType(b, typeValue(bSpec, ctx));
  api.setType(control, typeValue(controlSpec, ctx));
  api.setType(load, typeValue(loadSpec, ctx));
  setOut(api, A_PRIM_WIRE_OUT, result, ctx);
}

void AddReduceTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* in = api.getPort(numberName(0, ctx));
  const PureValueRef type = api.getConnectedType(in);
  NumTypeSpec spec = typeSpec(type, ctx);
  if (spec.isVector()) {
    // One carry bit per bit of the element count: the depth of a balanced
    // adder tree over the elements, plus one.
    for (int k = spec.removeVector(); k > 0; k /= 2) spec = NumTypeSpec::typeOp(spec, spec, NumTypeSpec::OP_ADD);
  }
  if (!spec.valid()) return;
  api.setType(in, type);
  setOut(api, A_PRIM_WIRE_OUT, spec, ctx);
}

void NegateTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* in = api.getPort(numberName(0, ctx));
  const PureValueRef type = api.getConnectedType(in);
  const NumTypeSpec spec = typeSpec(type, ctx);
  api.setType(in, type);
  if (spec.isFloat()) {
    api.setType(api.getWire(A_PRIM_WIRE_OUT), type);
    return;
  }
  setOut(api, A_PRIM_WIRE_OUT, NumTypeSpec::typeOp(spec, spec, NumTypeSpec::OP_ADD), ctx);
}

void AbsTypeHandler::inferTypes(TypeInferAPI& api) const {
  Context* ctx = api.getBlock().getContext();
  const Port* in = api.getPort(numberName(0, ctx));
  const PureValueRef type = api.getConnectedType(in);
  NumTypeSpec spec = typeSpec(type, ctx);
  if (spec.isFixed()) setCheckedFixedBits(spec, static_cast<std::int64_t>(spec.intBits()) + 1, spec.fracBits());
  if (!spec.valid()) return;
  api.setType(in, type);
  setOut(api, A_PRIM_WIRE_OUT, spec, ctx);
}

} // namespace internal
} // namespace vorsk
