// Factories and validators of the primitive blocks built from the delegate
// families: bit-wise logic, stall boundary, sample delay, controlled
// add/subtract and minimum/maximum, selection and bit fields, fanout,
// constant, lookup table, sequencer and counters, loop control and the
// dual-port memory.

#include "mqx_prim_factories.h"

#include <algorithm>
#include <strings.h>

#include "mqx_common/messages.h"
#include "mqx_prim_delay.h"
#include "mqx_prim_ops.h"
#include "mqx_prim_stallnet.h"
#include "sim_util/sim_util_internal.h"
#include "simulation/dualmem_ops.h"
#include "simulation/execution_ops.h"
#include "simulation/loop_ops.h"

using simulation::FixedRef;

namespace {

// One real fixed-point output and the input count the kind takes.
bool servesLogic(const PBlockPortInfo& ports, bool oneInputOnly) {
  if (ports.outputs.size() != 1 || ports.inputs.empty()) return false;
  if (oneInputOnly && ports.inputs.size() != 1) return false;
  const PPortInfo* out = ports.outputs[0];
  return out->complexity == 1 && !out->dataType->isFloat();
}

// The description of a logic operator: the legacy fixed type, and [width,
// flag] as the caller gives them.
POperatorInfo logicInfo(int width, bool flag) {
  POperatorInfo info;
  info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
  info.m_intParams = {width, flag ? 1 : 0};
  return info;
}

// [output width, output unsigned or boolean].
POperatorInfo outputLogicInfo(const PBlockPortInfo& ports) {
  const PDataType& t = *ports.outputs[0]->dataType;
  return logicInfo(t.width, !t.isSigned || t.isBoolean);
}

template <class Reduction, class Bitwise>
PWork* createLogicWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!servesLogic(ports, false)) return nullptr;
  if (ports.inputs.size() == 1) {
    const PDataType& in = *ports.inputs[0]->dataType;
    POperatorInfo info = logicInfo(in.width, in.isSigned || in.isBoolean);
    return new PVectorMap(S, ports, new CxDUnary<Reduction, FixedRef>(info, false));
  }
  POperatorInfo info = outputLogicInfo(ports);
  return new PVectorMapInputsReduce(S, ports, new CxDReduce2Op<Bitwise, FixedRef>(info, false, false));
}

template <class Op>
PWork* createOneInputLogicWork(SimStruct* S, PBlockPortInfo& ports) {
  if (!servesLogic(ports, true)) return nullptr;
  POperatorInfo info = outputLogicInfo(ports);
  return new PVectorMap(S, ports, new CxDUnary<Op, FixedRef>(info, false));
}

// The kind of the output's data type: single, double, another float
// precision or fixed point.
template <template <class> class Op>
PWork* createCtrl2InputsWork(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.outputs.size() != 1 || ports.inputs.size() != 3) return nullptr;
  const PPortInfo& out = *ports.outputs[0];
  const PDataType& type = *out.dataType;
  POperatorInfo info;
  info.m_outTypes.push_back(POperatorInfo::portVarType(type, 1));
  const bool complex = out.complexity == 2;
  auto make = [&](auto* tag) -> CxDReduce* {
    using Ref = std::remove_pointer_t<decltype(tag)>;
    if (complex) return new CxDCtrl2InputsElementwise<Op<Ref>, Ref>(info);
    return new CxDCtrl2Inputs<Op<Ref>, Ref>(info, false);
  };
  CxDReduce* delegate = nullptr;
  if (type.isSingle())
    delegate = make(static_cast<simulation::SingleRef*>(nullptr));
  else if (type.isDouble())
    delegate = make(static_cast<simulation::DoubleRef*>(nullptr));
  else if (type.isFloat())
    delegate = make(static_cast<simulation::VarFloatRef*>(nullptr));
  else
    delegate = make(static_cast<FixedRef*>(nullptr));
  // The control keeps its own fraction length.
  if (ports.inputFlags.size() < ports.inputs.size()) ports.inputFlags.resize(ports.inputs.size(), 0);
  ports.inputFlags[0] = 1;
  return new PVectorMap2Input(S, ports, delegate);
}

} // namespace

PWork* createAddSubCtrlWork(SimStruct* S, PBlockPortInfo& ports) {
  return createCtrl2InputsWork<simulation::PAddSubCtrl>(S, ports);
}
PWork* createMinMaxCtrlWork(SimStruct* S, PBlockPortInfo& ports) {
  return createCtrl2InputsWork<mqx_prim::PMinMaxCtrl>(S, ports);
}

PWork* createAndWork(SimStruct* S, PBlockPortInfo& ports) {
  return createLogicWork<simulation::PAndReduce<0>, simulation::PAnd<0>>(S, ports);
}
PWork* createNandWork(SimStruct* S, PBlockPortInfo& ports) {
  return createLogicWork<simulation::PAndReduce<1>, simulation::PAnd<1>>(S, ports);
}
PWork* createOrWork(SimStruct* S, PBlockPortInfo& ports) {
  return createLogicWork<simulation::POrReduce<0>, simulation::POr<0>>(S, ports);
}
PWork* createNorWork(SimStruct* S, PBlockPortInfo& ports) {
  return createLogicWork<simulation::POrReduce<1>, simulation::POr<1>>(S, ports);
}
PWork* createXorWork(SimStruct* S, PBlockPortInfo& ports) {
  return createLogicWork<simulation::PXOrReduce<0>, simulation::PXOr<0>>(S, ports);
}
PWork* createXnorWork(SimStruct* S, PBlockPortInfo& ports) {
  return createLogicWork<simulation::PXOrReduce<1>, simulation::PXOr<1>>(S, ports);
}
PWork* createNotWork(SimStruct* S, PBlockPortInfo& ports) {
  return createOneInputLogicWork<simulation::PNot>(S, ports);
}
PWork* createBitReverseWork(SimStruct* S, PBlockPortInfo& ports) {
  return createOneInputLogicWork<simulation::PBitRev>(S, ports);
}

PWork* createStallBoundaryWork(SimStruct* S, PBlockPortInfo& ports) { return new PStallBoundary(S, ports); }

PWork* createSampleDelayWork(SimStruct* S, PBlockPortInfo& ports) { return new PDelayVector(S, ports); }

// ---------------------------------------------------------------------------
// Selection and bit-field blocks

namespace {

POperatorInfo legacyInfo(std::vector<int> params) {
  POperatorInfo info;
  info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
  info.m_intParams = std::move(params);
  return info;
}

bool complexOutput(const PBlockPortInfo& ports) { return ports.outputs[0]->complexity == 2; }

// A unary fixed-point delegate of the output's complexity.
template <class Op>
ComplexDelegate* unaryDelegate(const PBlockPortInfo& ports, const POperatorInfo& info) {
  if (complexOutput(ports)) return new CxDUnaryElementwise<Op, FixedRef>(info);
  return new CxDUnary<Op, FixedRef>(info, false);
}

template <class Op>
ComplexDelegate* selectDelegate(const PBlockPortInfo& ports, const POperatorInfo& info) {
  if (complexOutput(ports)) return new CxDSelUnaryElementwise<Op>(info);
  return new CxDSelUnary<Op>(info, false);
}

void flagInputs(PBlockPortInfo& ports, const std::vector<size_t>& inputs) {
  if (ports.inputFlags.size() < ports.inputs.size()) ports.inputFlags.resize(ports.inputs.size(), 0);
  for (size_t i : inputs) ports.inputFlags[i] = 1;
}

// Position p of a bit field, negative ones counted from the top of the
// input; false outside [0, width).
bool bitPosition(double value, int width, int& p) {
  p = static_cast<int>(std::max(std::min(value, 1e9), -1e9));
  if (p < 0) p += width;
  return p >= 0 && p < width;
}

[[noreturn]] void positionError(SimStruct* S, const char* id, int p, int width) {
  OSRLA_showErrorMessage(id, {{"block", ssGetPath(S)}, {"pos", std::to_string(p)}, {"msb", std::to_string(width - 1)}});
}

} // namespace

PWork* createMuxWork(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.outputs.size() != 1 || ports.inputs.size() < 3) return nullptr;
  const int select = ports.inputs[0]->vecWidth;
  SIM_RESTRICT(select == 1 || select == ports.outputs[0]->vecWidth,
               "selectVecWidth == 1 || selectVecWidth ==dataVecWidth", nullptr);
  SIM_RESTRICT(ports.inputs[0]->complexity != 2, "blkParam.inputs[0]->complexity != 2", nullptr);
  const POperatorInfo info = legacyInfo({static_cast<int>(ports.inputs.size()) - 1});
  ComplexDelegate* d = selectDelegate<simulation::PMux>(ports, info);
  flagInputs(ports, {0});
  return new PVectorMap(S, ports, d);
}

PWork* createSelectorWork(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.outputs.size() != 1 || ports.inputs.size() < 3) return nullptr;
  const int k = static_cast<int>((ports.inputs.size() + 1) / 2);
  const POperatorInfo info = legacyInfo({k, k});
  ComplexDelegate* d = selectDelegate<simulation::PSelector>(ports, info);
  std::vector<size_t> conditions;
  for (size_t i = 1; i < ports.inputs.size(); i += 2) conditions.push_back(i);
  flagInputs(ports, conditions);
  return new PVectorMap(S, ports, d);
}

namespace {

PWork* extractWork(SimStruct* S, PBlockPortInfo& ports, bool zeroShift) {
  if (ports.outputs.size() != 1 || ports.inputs.size() != 1) return nullptr;
  const PDataType& out = *ports.outputs[0]->dataType;
  const int inWidth = ports.inputs[0]->dataType->width;
  std::vector<int> params = {out.isSigned ? 1 : 0, out.width};
  const int elements = ports.outputs[0]->vecWidth;
  if (zeroShift) {
    params.insert(params.end(), static_cast<size_t>(elements), 0);
  } else {
    const MatrixParam positions = getMatrixParam(S, 10);
    const int count = positions.getNumElements();
    SIM_RESTRICT(count >= 1, "nElem >= 1", nullptr);
    for (int j = 0; j < elements; ++j) {
      int p = 0;
      const bool inside = bitPosition(positions.getRealData()[std::min(j, count - 1)], inWidth, p);
      SIM_RESTRICT(inside, "shiftAmount >= 0 && shiftAmount < inWidth", nullptr);
      params.push_back(p);
    }
  }
  const POperatorInfo info = legacyInfo(params);
  ComplexDelegate* d = unaryDelegate<simulation::PBitExtract>(ports, info);
  ports.setAllInputFlags();
  return new PVectorMap(S, ports, d);
}

} // namespace

PWork* createBitExtractWork(SimStruct* S, PBlockPortInfo& ports) { return extractWork(S, ports, false); }
PWork* createZeroShiftExtractWork(SimStruct* S, PBlockPortInfo& ports) { return extractWork(S, ports, true); }

PWork* createChooseBitsWork(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.outputs.size() != 1 || ports.inputs.size() != 1) return nullptr;
  const int inWidth = ports.inputs[0]->dataType->width;
  const MatrixParam indices = getMatrixParam(S, 10);
  SIM_RESTRICT(indices.getNumElements() >= 1, "nElem >= 1", nullptr);
  std::vector<int> params;
  for (int i = 0; i < indices.getNumElements(); ++i) {
    int p = 0;
    const bool inside = bitPosition(indices.getRealData()[i], inWidth, p);
    SIM_RESTRICT(inside, "shiftAmount >= 0 && shiftAmount < inWidth", nullptr);
    params.push_back(p);
  }
  const POperatorInfo info = legacyInfo(params);
  ComplexDelegate* d = unaryDelegate<simulation::PChooseBits>(ports, info);
  ports.setAllInputFlags();
  return new PVectorMap(S, ports, d);
}

PWork* createBitCombineWork(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.outputs.size() != 1 || ports.inputs.empty()) return nullptr;
  std::vector<int> offsets;
  if (ports.inputs.size() == 1) {
    const int width = ports.inputs[0]->dataType->width;
    for (int i = 0; i < ports.inputs[0]->vecWidth; ++i) offsets.push_back(i * width);
  } else {
    int sum = 0;
    for (const PPortInfo* in : ports.inputs) {
      offsets.push_back(sum);
      sum += in->dataType->width;
    }
  }
  const POperatorInfo info = legacyInfo(offsets);
  CxDReduce* d = nullptr;
  if (complexOutput(ports))
    d = new CxD2InputsElementwise<simulation::PBitCombine, FixedRef>(info);
  else
    d = new CxDReduce2Op<simulation::PBitCombine, FixedRef>(info, false, false);
  const bool oneInput = ports.inputs.size() == 1;
  ports.setAllInputFlags();
  if (oneInput) return new PVectorReduce(S, ports, d);
  return new PVectorMapInputsReduce(S, ports, d);
}

void validateMux(SimStruct* S, PBlockPortInfo& ports) {
  SIM_RESTRICT(ports.outputs.size() == 1 && ports.inputs.size() >= 3,
               "blkParam.outputs.size() == 1 && blkParam.inputs.size() >= 3", nullptr);
  const int select = ports.inputs[0]->vecWidth;
  if (select != 1 && select != ports.outputs[0]->vecWidth)
    OSRLA_showErrorMessage("MUX_SELECT_VECTOR_MISMATCH", {{"block", ssGetPath(S)}});
  if (ports.inputs[0]->complexity == 2) OSRLA_showErrorMessage("MUX_SELECT_COMPLEX", {{"block", ssGetPath(S)}});
}

void validateBitExtract(SimStruct* S, PBlockPortInfo& ports) {
  const MatrixParam positions = getMatrixParam(S, 10);
  const int count = positions.getNumElements();
  if (count < 1) OSRLA_showErrorMessage("MISSING_INITIALIZATION_BITEXTRACT", {{"block", ssGetPath(S)}});
  const int inWidth = ports.inputs.empty() ? 0 : ports.inputs[0]->dataType->width;
  const int elements = ports.outputs.empty() ? 0 : ports.outputs[0]->vecWidth;
  for (int j = 0; j < elements; ++j) {
    int p = 0;
    if (!bitPosition(positions.getRealData()[std::min(j, count - 1)], inWidth, p))
      positionError(S, "BITEXTRACT_OUT_OF_RANGE", p, inWidth);
  }
}

void validateChooseBits(SimStruct* S, PBlockPortInfo& ports) {
  SIM_RESTRICT(ports.outputs.size() == 1 && ports.inputs.size() == 1,
               "blkParam.outputs.size() == 1 && blkParam.inputs.size() == 1", nullptr);
  const MatrixParam indices = getMatrixParam(S, 10);
  if (indices.getNumElements() < 1)
    OSRLA_showErrorMessage("MISSING_INITIALIZATION_CHOOSEBITS", {{"block", ssGetPath(S)}});
  const int inWidth = ports.inputs[0]->dataType->width;
  for (int i = 0; i < indices.getNumElements(); ++i) {
    int p = 0;
    if (!bitPosition(indices.getRealData()[i], inWidth, p)) positionError(S, "CHOOSEBITS_OUT_OF_RANGE", p, inWidth);
  }
}

namespace {

// Raises the keyed error of contents (parameter 10) whose dimensions give
// no memory for vlen elements.
void checkContentDimensions(SimStruct* S, int vlen) {
  const MatrixParam table = getMatrixParam(S, 10);
  int size = 0;
  if (table.getNumDims() == 1) {
    size = table.getNumElements();
  } else if (table.getNumDims() == 2) {
    if (table.getCols() == table.getNumElements())
      size = table.getNumElements();
    else if (table.getCols() == 1 || table.getCols() == vlen)
      size = table.getRows();
    else
      OSRLA_showErrorMessage(
          "DUALMEM_INIT_DIMENSIONS_MISMATCH",
          {{"block", ssGetPath(S)}, {"vecsize", std::to_string(vlen)}, {"initcols", std::to_string(table.getCols())}});
  } else {
    OSRLA_showErrorMessage("INVALID_INIT_DIMENSIONS", {{"block", ssGetPath(S)}});
  }
  if (size == 0) OSRLA_showErrorMessage("ZERO_SIZE_DUALMEM_LUT", {{"block", ssGetPath(S)}});
}

} // namespace

void validateLookupTable(SimStruct* S, PBlockPortInfo& ports) {
  SIM_RESTRICT(ports.outputs.size() == 1 && ports.inputs.size() == 1,
               "blkParam.outputs.size() == 1 && blkParam.inputs.size() == 1", nullptr);
  checkContentDimensions(S, ports.outputs[0]->vecWidth);
}

void validateDualMem(SimStruct* S, PBlockPortInfo& ports) {
  checkContentDimensions(S, ports.outputs.empty() ? 0 : ports.outputs[0]->vecWidth);
}

// ---------------------------------------------------------------------------
// Fanout, constant and lookup table

PWork* createFanoutWork(SimStruct* S, PBlockPortInfo& ports) {
  POperatorInfo info;
  info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
  info.addDataPortIn(0, &simulation::WideFixedType::legacy);
  for (size_t o = 0; o < ports.outputs.size(); ++o)
    info.addDataPortOut(static_cast<unsigned>(o), &simulation::WideFixedType::legacy);
  ComplexDelegate* d = nullptr;
  if (!ports.inputs.empty() && ports.inputs[0]->complexity == 2)
    d = new CxDGeneralElementwise<mqx_prim::PFanout<FixedRef>, FixedRef>(info);
  else
    d = new CxDGeneralScalar<mqx_prim::PFanout<FixedRef>, FixedRef>(info, false);
  ports.setAllInputFlags();
  return new PVectorMap(S, ports, d);
}

PWork* createConstantWork(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.outputs.size() != 1 || !ports.inputs.empty()) return nullptr;
  const MatrixParam values = getMatrixParam(S, 10);
  const PDataType& type = *ports.outputs[0]->dataType;
  auto describe = [&](int part) {
    POperatorArrayInit info(values, type, ssGetPath(S));
    info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
    info.m_intParams = {values.getNumElements(), part};
    return info;
  };
  const POperatorArrayInit real = describe(0);
  ComplexDelegate* d = nullptr;
  if (complexOutput(ports))
    d = new CxDSourceElementwise<simulation::PConst>(real, describe(1));
  else
    d = new CxDSource<simulation::PConst>(real, false);
  return new PVectorMap(S, ports, d);
}

PWork* createLookupTableWork(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.outputs.size() != 1 || ports.inputs.size() != 1) return nullptr;
  if (ports.inputs[0]->dataType->isFloat()) return nullptr;
  const MatrixParam table = getMatrixParam(S, 10);
  const int vlen = ports.outputs[0]->vecWidth;
  const int count = table.getNumElements();
  int size = 0;
  if (table.getNumDims() == 1) {
    size = count;
  } else if (table.getNumDims() == 2) {
    if (table.getCols() == count) {
      size = count;
    } else {
      SIM_RESTRICT(table.getCols() == 1 || table.getCols() == vlen,
                   "nColumns == 1 || static_cast<int>(nColumns) == vlen", nullptr);
      size = table.getRows();
    }
  } else {
    SIM_RESTRICT(false, "false", "Code should be unreachable");
  }
  SIM_RESTRICT(size != 0, "nMemSize != 0", nullptr);
  SIM_RESTRICT(size == 0 || count % size == 0, "nMemSize == 0 || nInitSize % nMemSize == 0", nullptr);
  const PDataType& type = *ports.outputs[0]->dataType;
  auto describe = [&](int part) {
    POperatorArrayInit info(table, type, ssGetPath(S));
    info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
    info.m_intParams = {size, count, part};
    return info;
  };
  const POperatorArrayInit real = describe(0);
  ComplexDelegate* d = nullptr;
  if (complexOutput(ports))
    d = new CxDCtrlSourceElementwise<simulation::PLookup>(real, describe(1));
  else
    d = new CxDCtrlSource<simulation::PLookup>(real, false);
  ports.setAllInputFlags();
  return new PVectorMap(S, ports, d);
}

// ---------------------------------------------------------------------------
// Sequencer, counters and loop control

namespace {

// a mod m with a non-negative result.
std::int64_t positiveModulo(std::int64_t a, std::int64_t m) {
  const std::int64_t r = a % m;
  return r < 0 ? r + m : r;
}

template <class Op>
PWork* seqCountWork(SimStruct* S, PBlockPortInfo& ports, bool sequencer, bool loadable) {
  const MatrixParam param = getMatrixParam(S, 10);
  SIM_RESTRICT(param.getNumElements() == 3, "nSize == 3", nullptr);
  const double limit = 9007199254740992.0;
  const int modulusIndex = sequencer ? 2 : 1;
  std::int64_t v[3];
  for (int i = 0; i < 3; ++i) {
    const double d = param.getRealData()[i];
    const double low = i == modulusIndex ? 0.0 : -limit;
    SIM_RESTRICT(d <= limit && d >= low, "data[i] <= maxVal && data[i] >= minParam", nullptr);
    v[i] = static_cast<std::int64_t>(d);
  }
  // Counters: [initial, modulo, step]; sequencer: [initial, period, step]
  // from [initial, step, period].
  std::int64_t w[3] = {v[0], sequencer ? v[2] : v[1], sequencer ? v[1] : v[2]};
  SIM_RESTRICT(w[1] != 0, "modulus != 0", nullptr);
  w[2] = positiveModulo(w[2], w[1]);
  if (!sequencer) w[0] = positiveModulo(w[0], w[1]);

  const int width = ports.outputs[0]->vecWidth;
  const int parts = ports.outputs[0]->complexity == 2 ? 2 : 1;
  const int perElement = loadable ? 3 : 1;
  auto* state = new simulation::OperationFixedState(parts * width * perElement);
  for (int k = 0; k < parts * width; ++k)
    for (int j = 0; j < perElement; ++j)
      mpz_set_si(state->values()[static_cast<size_t>(k * perElement + j)].value, static_cast<long>(w[j]));

  POperatorInfo info;
  info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
  info.addControlPortIn(0);
  if (loadable)
    for (unsigned p = 1; p <= 4; ++p) info.addControlPortIn(p);
  info.addControlPortOut(0);
  info.m_int64Params = {0, w[1], w[2]};
  info.m_state = state;
  info.m_stateOffset = 0;
  ComplexDelegate* d = nullptr;
  if (parts == 2) {
    POperatorInfo imag = info;
    imag.m_stateOffset = width * perElement;
    d = new CxDCtrlGeneralElementwise<Op, FixedRef>(info, imag);
  } else {
    d = new CxDCtrlGeneralScalar<Op, FixedRef>(info, false);
  }
  ports.setAllInputFlags();
  auto* work = new PVectorMap(S, ports, d);
  work->state = state;
  return work;
}

} // namespace

PWork* createSeqCountWork(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.outputs.empty()) return nullptr;
  switch (static_cast<int>(getPrimBlockType(S))) {
  case P_SEQUENCE: return seqCountWork<simulation::PSequencer>(S, ports, true, false);
  case P_LOADABLECOUNTER: return seqCountWork<simulation::PLoadableCounter>(S, ports, false, true);
  default: return seqCountWork<simulation::PCounter>(S, ports, false, false);
  }
}

PWork* createForLoopA(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.inputs.size() != 3 || ports.outputs.size() != 2 || ports.outputs[0]->complexity == 2) return nullptr;
  POperatorInfo info;
  info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
  for (unsigned p = 0; p < 3; ++p) info.addControlPortIn(p);
  info.addControlPortOut(0);
  info.addControlPortOut(1);
  ports.setAllInputFlags();
  return new PVectorMap(S, ports, new CxDGeneralScalar<simulation::PForLoopA, FixedRef>(info, false));
}

// ---------------------------------------------------------------------------
// Dual-port memory

PWork* createDualMemWork(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.outputs.size() != 2 || (ports.inputs.size() != 4 && ports.inputs.size() != 6)) return nullptr;
  const bool six = ports.inputs.size() == 6;
  const MatrixParam contents = getMatrixParam(S, 10);
  const int count = contents.getNumElements();
  int size = 0;
  if (contents.getNumDims() == 1)
    size = count;
  else if (contents.getNumDims() == 2)
    size = contents.getCols() == count ? count : contents.getRows();
  else
    SIM_RESTRICT(false, "false", "Code should be unreachable");
  SIM_RESTRICT(size != 0, "nMemSize != 0", nullptr);
  SIM_RESTRICT(size == 0 || count % size == 0, "nMemSize == 0 || nInitSize % nMemSize == 0", nullptr);

  const int c = ports.outputs[0]->vecWidth;
  const int parts = ports.outputs[0]->complexity == 2 ? 2 : 1;
  auto* state = new simulation::OperationFixedState(parts * size * c);
  InitParamToWideTypedFormat convert(*ports.outputs[0]->dataType);
  convert.setParam(&contents, ssGetPath(S));
  for (int part = 0; part < parts; ++part)
    for (int k = 0; k < c; ++k)
      for (int j = 0; j < size; ++j) {
        convert.roundSatArray(static_cast<unsigned>((k * size + j) % count), part == 1);
        mpz_set(state->values()[static_cast<size_t>((part * c + k) * size + j)].value, convert.value.m_value);
      }

  POperatorInfo info;
  info.m_outTypes.push_back(&simulation::WideFixedType::legacy);
  info.m_inPortsPresent = {true, true, true, false, six, true, six, false};
  const auto* legacy = &simulation::WideFixedType::legacy;
  info.addDataPortIn(0, legacy);
  info.addControlPortIn(1);
  info.addControlPortIn(2);
  if (six) {
    info.addDataPortIn(3, legacy);
    info.addControlPortIn(4);
    info.addControlPortIn(5);
  } else {
    info.addControlPortIn(3);
  }
  info.addDataPortOut(0, legacy);
  info.addDataPortOut(1, legacy);
  // One word of one byte per address. The simulation's memory needs a byte
  // of at least one bit; a one-byte word is kept as written whatever the
  // byte width, which is the output's width here.
  info.m_intParams = {size, 1, 1, std::max(ports.outputs[0]->dataType->width, 1), 0};
  info.m_state = state;
  info.m_stateOffset = 0;
  ComplexDelegate* d = nullptr;
  if (parts == 2) {
    POperatorInfo imag = info;
    imag.m_stateOffset = size * c;
    d = new CxDCtrlGeneralElementwise<simulation::PDualMemory, FixedRef>(info, imag);
  } else {
    d = new CxDCtrlGeneralScalar<simulation::PDualMemory, FixedRef>(info, false);
  }
  ports.setAllInputFlags();
  auto* work = new PVectorMap(S, ports, d);
  work->state = state;
  return work;
}

PWork* createForLoopB(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.inputs.size() != 6 || ports.outputs.size() != 6 || ports.outputs[0]->complexity == 2) return nullptr;
  char text[40] = {0};
  const mxArray* p = ssGetSFcnParamsCount(S) > 10 ? ssGetSFcnParam(S, 10) : nullptr;
  const bool read = p && mxIsChar(p) && mxGetString(p, text, sizeof text) == 0;
  SIM_RESTRICT(read, "result", nullptr);
  int code = -1;
  const char* tests[] = {"<", "<=", ">", ">="};
  for (int i = 0; i < 4; ++i)
    if (strcasecmp(text, tests[i]) == 0) code = i;
  SIM_RESTRICT(code >= 0, "false", "Code should be unreachable");
  const int width = ports.outputs[0]->vecWidth;
  auto* state = new simulation::OperationFixedState(8 * width);
  const auto* legacy = &simulation::WideFixedType::legacy;
  POperatorInfo info;
  info.m_outTypes.push_back(legacy);
  info.m_intParams = {code};
  info.addControlPortIn(0);
  info.addControlPortIn(1);
  for (unsigned q = 2; q <= 4; ++q) info.addDataPortIn(q, legacy);
  info.addControlPortIn(5);
  for (unsigned q = 0; q <= 4; ++q) info.addControlPortOut(q);
  info.addDataPortOut(5, legacy);
  info.m_state = state;
  info.m_stateOffset = 0;
  if (ports.inputFlags.size() < ports.inputs.size()) ports.inputFlags.resize(ports.inputs.size(), 0);
  for (size_t i : {0u, 1u, 5u}) ports.inputFlags[i] = 1;
  auto* work = new PVectorMapNonComb(S, ports, new CxDGeneralNonComb<simulation::PForLoopB>(info, false));
  work->state = state;
  return work;
}

PWork* createNestedLoops(SimStruct* S, PBlockPortInfo& ports) {
  if (ports.inputs.size() != 3 || ports.outputs.size() != 4 || ports.outputs[0]->complexity == 2) return nullptr;
  const int m = ports.inputs[1]->vecWidth;
  auto* state = new simulation::OperationFixedState(2 * m + 2);
  const auto* legacy = &simulation::WideFixedType::legacy;
  POperatorInfo info;
  info.m_outTypes.push_back(legacy);
  info.m_inTypes.push_back(legacy);
  info.m_intParams = {m};
  info.addControlPortIn(0);
  info.addControlPortIn(2);
  info.addControlPortOut(0);
  for (int k = 0; k < m; ++k) {
    info.addDataPortIn(1, legacy);
    info.addDataPortOut(1, legacy);
    info.addControlPortOut(2);
  }
  for (int k = 0; k < m; ++k) info.addControlPortOut(3);
  info.m_state = state;
  info.m_stateOffset = 0;
  if (ports.inputFlags.size() < ports.inputs.size()) ports.inputFlags.resize(ports.inputs.size(), 0);
  ports.inputFlags[0] = 1;
  ports.inputFlags[2] = 1;
  auto* work =
      new PVectorUnroll(S, ports, new CxDUnrolledScalar<simulation::PNestedLoops, FixedRef, FixedRef>(info, false));
  work->state = state;
  return work;
}
