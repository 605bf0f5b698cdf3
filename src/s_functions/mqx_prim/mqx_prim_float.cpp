// Factories of the floating-point accumulators and the polynomial bank, and
// the accumulator's range validator: each describes its operator in a
// POperatorInfo on its stack (with the state object the work object owns),
// builds the delegate of the chosen value kind and wraps it in a PVectorMap.

#include "mqx_prim_float.h"

#include <string>
#include <type_traits>

#include "mqx_common/messages.h"
#include "mqx_prim_factory_kinds.h"
#include "mqx_prim_ops.h"
#include "simulation/float_arith_ops.h"
#include "simulation/float_flush_ops.h"
#include "simulation/operator_base.h"

using simulation::FixedRef;
using simulation::SingleRef;

namespace {

using mqx_prim::factory::byKind;
using mqx_prim::factory::hasPorts;
using mqx_prim::factory::typeOf;

} // namespace

namespace {

// The accumulator's three range values truncated toward zero, in parameter
// order; false when one lies outside the 32-bit range (or is NaN): such a
// value has no integer to truncate to and is never converted. The validator
// and the factory convert through this one function.
bool accumulatorRange(const MatrixParam& range, int (&v)[3]) {
  for (int i = 0; i < 3; ++i) {
    const double x = range.getRealData()[i];
    if (!(x > -2147483649.0 && x < 2147483648.0)) return false;
    v[i] = static_cast<int>(x);
  }
  return true;
}

bool ordered(const int (&v)[3]) { return v[0] < v[2] && v[2] <= v[1]; }

} // namespace

void validateAccumulator(SimStruct* S, PBlockPortInfo&) {
  const MatrixParam range = getMatrixParam(S, 10);
  if (range.getNumElements() != 3)
    OSRLA_showErrorMessage("ACCUMULATOR_WRONG_NUMBER_INITVALUES", {{"block", ssGetPath(S)}});
  int v[3];
  if (!accumulatorRange(range, v) || !ordered(v))
    OSRLA_showErrorMessage("ACCUMULATOR_INITVALUES_BAD_RANGE", {{"block", ssGetPath(S)}});
}

PWork* createAccumulatorWork(SimStruct* S, PBlockPortInfo& ports) {
  MQX_PRIM_REQUIRE(ports.outputs.size() == 4 && ports.inputs.size() == 2,
                   "blkParam.outputs.size() == 4 && blkParam.inputs.size() == 2");
  const MatrixParam range = getMatrixParam(S, 10);
  MQX_PRIM_REQUIRE(range.getNumElements() == 3, "nSize == 3");
  int v[3] = {0, 0, 0};
  // The validator has refused these parameters with a message already.
  MQX_PRIM_REQUIRE(accumulatorRange(range, v) && ordered(v), "(iVals[0] < iVals[2]) && (iVals[2] <= iVals[1])");
  const PDataType& in = typeOf(ports.inputs[0]);
  if (!in.isFloat()) return nullptr;
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_intParams = {v[0], v[1], v[2]};
  info.addInputVarType(in, 1);
  const simulation::VarType* t = in.getFloatPrecision();
  info.addDataPortIn(0, t);
  info.addDataPortOut(0, t);
  // The flags; the operator lists its control input (port 1) itself.
  for (unsigned q = 1; q <= 3; ++q) info.addControlPortOut(q);
  const int width = ports.outputs[0]->vecWidth;
  const int slots = width * ports.outputs[0]->complexity;
  simulation::OperationState* state = nullptr;
  ComplexDelegate* d = byKind(in, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    if constexpr (std::is_same_v<R, FixedRef>) {
      return nullptr; // declined above
    } else {
      state = new simulation::OperationFloatAccState<R>(t, slots, 3 * slots);
      info.m_state = state;
      info.m_stateOffset = 0;
      using Op = simulation::PAccumulator<R>;
      if (ports.outputs[0]->complexity != 2) return new CxDCtrlGeneralScalar<Op, R, R>(info, false);
      // The imaginary part's values and flags follow the real part's.
      POperatorInfo imag = info;
      imag.m_stateOffset = width;
      return new CxDCtrlGeneralElementwise<Op, R, R>(info, imag);
    }
  });
  auto* work = new PVectorMap(S, ports, d);
  work->state = state;
  return work;
}

PWork* createPolynomialBankWork(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.outputs.size() != 1 || ports.outputs[0]->complexity != 1 || ports.inputs.empty()) return nullptr;
  const std::string block = ssGetPath(S);
  const int banks = PrimMaskParameters::banks(S);
  if (banks < 1) OSRLA_showErrorMessage("POLYCOEF_BANKS_POS", {{"block", block}, {"banks", std::to_string(banks)}});
  const MatrixParam table = getMatrixParam(S, 10);
  const int rows = table.getRows();
  const int cols = table.getCols();
  if (rows % banks != 0)
    OSRLA_showErrorMessage("POLYCOEF_ROWS_MULTIPLE",
                           {{"block", block}, {"rows", std::to_string(rows)}, {"banks", std::to_string(banks)}});
  const int perBank = rows / banks;
  const int width = ports.inputs[0]->vecWidth;
  if (perBank != 1 && perBank != width)
    OSRLA_showErrorMessage("POLYCOEF_VECTOR_WIDTH_INPUT",
                           {{"block", block}, {"vwidth", std::to_string(perBank)}, {"vinput", std::to_string(width)}});
  if (cols < 3) OSRLA_showErrorMessage("POLYCOEF_ORDER_TOO_LOW", {{"block", block}, {"ncols", std::to_string(cols)}});
  const double* data = table.getRealData();
  for (int r = 0; r < rows; ++r)
    if (data[r] == 0.0 || data[r + (cols - 1) * rows] == 0.0)
      OSRLA_showErrorMessage("POLYCOEF_FIRSTLAST_COLUMN_ZEROS", {{"block", block}});
  const PDataType& out = typeOf(ports.outputs[0]);
  if (!out.isFloat()) return nullptr;
  POperatorInfo::initializeClass();
  POperatorArrayInit info(table, out, block);
  info.m_outTypes.push_back(POperatorInfo::portVarType(out, 1));
  info.m_intParams = {banks, rows, cols};
  ComplexDelegate* d = byKind(out, [&](auto tag) -> ComplexDelegate* {
    using R = typename decltype(tag)::Ref;
    if constexpr (std::is_same_v<R, FixedRef>)
      return nullptr; // declined above
    else
      return new CxDCtrlUnary<mqx_prim::PPolynomialBank<R>, R, R>(info, false);
  });
  return new PVectorMap(S, ports, d);
}

namespace {

// A float of 8 exponent and 23 fraction bits (the built-in single or a
// custom precision of that shape).
bool singleShaped(const PDataType& type) {
  const simulation::VarFloatType* p = type.getFloatPrecision();
  return p && p->getWE() == 8 && p->getWF() == 23;
}

template <class Op>
PWork* createSingleAccWork(SimStruct* S, PBlockPortInfo& ports, std::initializer_list<unsigned> data) {
  const simulation::VarType* single = &simulation::SysSingleType::builtIn;
  POperatorInfo::initializeClass();
  POperatorInfo info;
  info.m_outTypes.push_back(single);
  for (unsigned p : data) info.addDataPortIn(p, single);
  info.addDataPortOut(0, single);
  const int width = ports.outputs[0]->vecWidth;
  auto* state = new simulation::OperationFloatAccState<SingleRef>(single, width * ports.outputs[0]->complexity, 0);
  info.m_state = state;
  info.m_stateOffset = 0;
  ComplexDelegate* d;
  if (ports.outputs[0]->complexity == 2) {
    POperatorInfo imag = info;
    imag.m_stateOffset = width;
    d = new CxDCtrlGeneralElementwise<Op, SingleRef, SingleRef>(info, imag);
  } else {
    d = new CxDCtrlGeneralScalar<Op, SingleRef, SingleRef>(info, false);
  }
  auto* work = new PVectorMap(S, ports, d);
  work->state = state;
  return work;
}

} // namespace

PWork* createFloatAccumulatorWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 2, 1) || !singleShaped(typeOf(ports.inputs[1]))) return nullptr;
  return createSingleAccWork<simulation::PFloatAcc>(S, ports, {1});
}

PWork* createFloatMultAccumulatorWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!hasPorts(ports, 3, 1) || !singleShaped(typeOf(ports.inputs[1])) || ports.outputs[0]->complexity != 1)
    return nullptr;
  return createSingleAccWork<simulation::PFloatMultAcc>(S, ports, {1, 2});
}
