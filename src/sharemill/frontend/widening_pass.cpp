/*
 * Widens the operations of models marked for folding, so that blocks of one kind can share
 * hardware, and then lifts the widened part into a model of its own. FolderWideningPass gives each
 * block a FoldableUnit as a key and joins the types of blocks with equal keys in a
 * UnitTypeInformation. It then casts the block inputs to the joined types and lets a handler,
 * registered per block type, rewrite the block. The input and output handlers leave tagged casts
 * or terminals at the edge of the region. FolderLiftWidenedPass depends on these tags: it moves
 * what lies between them into the new model and puts a reference in its place.
 */
#include "sharemill/frontend/widening_pass.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/kit_generator.h"
#include "sharemill/folder_key_constants.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/folder_module_key_constants.h"
#include "sharemill/frontend/model_replacer.h"
#include "sharemill/sharemill_exception.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/util.h"
#include "vorsk/utilimpl.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::Context;
using vorsk::Model;
using vorsk::NumberValue;
using vorsk::NumTypeSpec;
using vorsk::Port;
using vorsk::PureTupleValue;
using vorsk::PureValueRef;
using vorsk::StaticString;
using vorsk::StringValue;
using vorsk::Value;
using vorsk::ValueRefBase;
using vorsk::Wire;
using vorsk::util::hasParamValue;
using vorsk::util::internal::hasBlockType;

namespace {

PureValueRef key(const StaticString& constant, Context* ctx) { return constant.get(ctx); }

PureValueRef number(int n, Context* ctx) { return NumberValue::get(n, ctx); }

// One-bit fixed-point signals form a class of their own, so flags never share a unit with numbers
// and are not widened along with them. Floats are sorted out first, before the fixed-point width
// is asked for.
FoldableUnit::SimplifiedDataType classOf(const NumTypeSpec& spec) {
  if (spec.isFloat()) return FoldableUnit::FLOAT_DATA_TYPE;
  if (spec.fixedBits() != 1) return FoldableUnit::FIXED_DATA_TYPE;
  return FoldableUnit::ONE_BIT_DATA_TYPE;
}

// The value m * 2^-f, exactly.
PureValueRef scaledNumber(const mpz_class& m, int f, Context* ctx) {
  // With m = 5, f = 2 gives 1.25. A negative f means that the lowest bit is worth more than one,
  // so the value is a whole number: f = -3 gives 5 << 3 = 40.
  if (f >= 0) return NumberValue::fromMPZ(m.get_mpz_t(), static_cast<unsigned>(f), ctx);
  const mpz_class whole = m << static_cast<unsigned>(-f);
  return NumberValue::get(whole.get_mpz_t(), ctx);
}

// A new cast block in convert mode to the type.
Block* newConvertCast(Model& model, const PureValueRef& name, const PureValueRef& outputType) {
  Context* ctx = model.getContext();
  Block* cast = Block::create(model, name);
  cast->setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(vorsk::A_CAST_BLOCK, ctx));
  cast->setParam(key(vorsk::A_CAST_MODE, ctx), key(vorsk::A_CAST_MODE_CONVERT, ctx));
  cast->setParam(key(vorsk::A_CAST_OUTPUT_TYPE, ctx), outputType);
  return cast;
}

} // namespace

// Drops the vector and complex decorations, so that a vector block can share a unit with a scalar
// one of the same number format. Whoever uses a joined type for a real port or wire has to put the
// decorations back, as insertWideningCast does with mergeDecors.
NumTypeSpec scalarReal(const PureValueRef& type, Context* ctx) {
  NumTypeSpec spec(type, ctx);
  spec.stripVectors();
  spec.setComplex(false);
  return spec;
}

// This is the highest numbered port plus one, not the number of ports: ports 0 and 2 give 3, and a
// block with named ports alone gives 0. A caller that needs both operands must therefore still
// look for the ports themselves.
int countNumberedInputs(const Block& block) {
  int count = 0;
  for (const Port& port : block.ports()) {
    const auto* n = dynamic_cast<const NumberValue*>(port.getName().get_ptr());
    if (n && n->isInt() && n->toInt() >= 0) count = std::max(count, n->toInt() + 1);
  }
  return count;
}

// ---------------------------------------------------------------- foldable units

FoldableUnit::FoldableUnit(Block& block, vorsk::GlobalTypePass& types, const vorsk::DomainAnalysisInfo& domains,
                           const RefChain& refChain) {
  Context* ctx = block.getContext();
  const PureValueRef ignore = key(vorsk::A_SCHEDULE_DOMAIN_IGNORE, ctx);
  const PureValueRef defaultDomain = key(vorsk::A_SCHEDULE_DOMAIN_DEFAULT, ctx);
  m_blockType = vorsk::to_pure(block[key(vorsk::A_BLOCK_TYPE, ctx)]);
  // Subtractors are filed under the adder's type, so both can share one unit. Which of the two a
  // block performs is later told by the opcode constant that AddWideningHandler makes.
  m_unitBlockType = m_blockType == key(vorsk::A_SUB_BLOCK, ctx) ? key(vorsk::A_ADD_BLOCK, ctx) : m_blockType;
  for (const Port& port : block.ports()) {
    const NumTypeSpec spec = scalarReal(types.getType(port, refChain), ctx);
    PureValueRef domain = domains.getDomain(port, refChain);
    // Signals without an inferred domain are put in the default domain, so they compare equal to
    // signals that were assigned to it.
    if (!domain.valid()) domain = defaultDomain;
    const PureValueRef name = port.getName();
    SimplifiedDataType simplified = classOf(spec);
    // An input in the ignored domain is not widened, so blocks can share a unit only if they agree
    // on its exact scalar type. That type becomes part of the key, in place of the coarse class
    // used for the other inputs.
    if (domain == ignore) {
      simplified = REGISTER_FREE_DATA_TYPE;
      m_registerFreeInputTypesMap[name] = spec.toValue(ctx);
    }
    m_inputNamesSet.insert(name);
    m_inputPortTypesMap[name] = simplified;
    m_inputPortDomainsMap[name] = domain;
  }
  // Outputs keep their coarse class even in the ignored domain; their domain still takes part in
  // the comparison.
  for (const Wire& wire : block) {
    const NumTypeSpec spec = scalarReal(types.getType(wire, refChain), ctx);
    PureValueRef domain = domains.getDomain(wire, refChain);
    if (!domain.valid()) domain = defaultDomain;
    m_outputNamesSet.insert(wire.getName());
    m_outputPortTypesMap[wire.getName()] = classOf(spec);
    m_outputPortDomainsMap[wire.getName()] = domain;
  }
}

// The name must be one of the block's wires at the time the unit was built; an unknown name is a
// programming error and not an empty answer.
FoldableUnit::SimplifiedDataType FoldableUnit::getSimplifiedOutputType(PureValueRef outputName) const {
  ZARN_ASSERT(m_outputNamesSet.find(outputName) != m_outputNamesSet.end(), nullptr);
  auto it = m_outputPortTypesMap.find(outputName);
  ZARN_ASSERT(it != m_outputPortTypesMap.end(), nullptr);
  return it->second;
}

bool FoldableUnit::isInputOnRegisterFreeDomain(PureValueRef inputName) const {
  ZARN_ASSERT(m_inputNamesSet.find(inputName) != m_inputNamesSet.end(), nullptr);
  auto it = m_inputPortDomainsMap.find(inputName);
  ZARN_ASSERT(it != m_inputPortDomainsMap.end(), nullptr);
  return it->second == vorsk::A_SCHEDULE_DOMAIN_IGNORE;
}

// The block's own type, m_blockType, is left out on purpose of the comparison: an adder and a
// subtractor with equal ports are equal units.
bool FoldableUnit::operator==(const FoldableUnit& other) const {
  return m_unitBlockType == other.m_unitBlockType && m_inputNamesSet == other.m_inputNamesSet &&
         m_outputNamesSet == other.m_outputNamesSet && m_inputPortTypesMap == other.m_inputPortTypesMap &&
         m_outputPortTypesMap == other.m_outputPortTypesMap && m_inputPortDomainsMap == other.m_inputPortDomainsMap &&
         m_outputPortDomainsMap == other.m_outputPortDomainsMap &&
         m_registerFreeInputTypesMap == other.m_registerFreeInputTypesMap;
}

// Orders units for the unit table, field by field. It must look at the same fields as operator==:
// a field missing here would let the table merge two units that operator== tells apart, and their
// types would be joined.
bool FoldableUnit::operator<(const FoldableUnit& other) const {
  if (m_unitBlockType != other.m_unitBlockType) return m_unitBlockType < other.m_unitBlockType;
  if (m_inputNamesSet != other.m_inputNamesSet) return m_inputNamesSet < other.m_inputNamesSet;
  if (m_outputNamesSet != other.m_outputNamesSet) return m_outputNamesSet < other.m_outputNamesSet;
  if (m_inputPortTypesMap != other.m_inputPortTypesMap) return m_inputPortTypesMap < other.m_inputPortTypesMap;
  if (m_outputPortTypesMap != other.m_outputPortTypesMap) return m_outputPortTypesMap < other.m_outputPortTypesMap;
  if (m_inputPortDomainsMap != other.m_inputPortDomainsMap) return m_inputPortDomainsMap < other.m_inputPortDomainsMap;
  if (m_outputPortDomainsMap != other.m_outputPortDomainsMap)
    return m_outputPortDomainsMap < other.m_outputPortDomainsMap;
  return m_registerFreeInputTypesMap < other.m_registerFreeInputTypesMap;
}

void UnitTypeInformation::addBlock(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain) {
  Context* ctx = block.getContext();
  // The first block with a port or wire of this name sets the type, and later ones can only widen
  // it. Two unsigned types, one of 4 integer and 4 fraction bits and one of 8 integer and 2
  // fraction bits, meet in 8 integer and 4 fraction bits, which holds the values of both.
  auto merge = [](std::map<PureValueRef, NumTypeSpec>& map, const PureValueRef& name, const NumTypeSpec& spec) {
    auto it = map.find(name);
    if (it == map.end())
      map.emplace(name, spec);
    else
      it->second.applyOp(spec, NumTypeSpec::OP_WIDEST);
  };
  // Inputs and outputs are joined separately and by name, never with each other, so a wide result
  // does not widen the operands.
  for (const Port& port : block.ports()) merge(m_inputSpecMap, port.getName(), scalarReal(types.getType(port, refChain), ctx));
  for (const Wire& wire : block) merge(m_outputSpecMap, wire.getName(), scalarReal(types.getType(wire, refChain), ctx));
}

// Meant for names of blocks that were added to this unit. Blocks with equal keys have equal port
// names, so any of them may ask.
NumTypeSpec UnitTypeInformation::getInputTypeSpec(const PureValueRef& inputName) const {
  auto it = m_inputSpecMap.find(inputName);
  ZARN_ASSERT(it != m_inputSpecMap.end(), nullptr);
  return it->second;
}

NumTypeSpec UnitTypeInformation::getOutputTypeSpec(const PureValueRef& outputName) const {
  auto it = m_outputSpecMap.find(outputName);
  ZARN_ASSERT(it != m_outputSpecMap.end(), nullptr);
  return it->second;
}

// Puts a cast between the wire and the block's port. The number format comes from the unit, the
// vector and complex shape from the port's own type: a vector of 8-bit elements in a 12-bit unit
// becomes a vector of the same length with 12-bit elements.
void insertWideningCast(Block& block, PureValueRef portName, Wire& wire, const NumTypeSpec& unitType,
                        const NumTypeSpec& ownType) {
  Context* ctx = block.getContext();
  NumTypeSpec t = unitType;
  t.mergeDecors(ownType);
  Block* cast = newConvertCast(block.getModel(), StringValue::get("wideningCast", ctx), t.toValue(ctx));
  (*cast)[number(0, ctx)] = wire;
  block[portName] = *Wire::create(*cast, key(vorsk::A_PRIM_WIRE_OUT, ctx));
}

// ---------------------------------------------------------------- handlers

FolderWideningHandler::~FolderWideningHandler() = default;

namespace {

// A block of the handled block's model named (role, block name, signal
// name), tagged as a boundary of the wide region.
Block* newBoundary(Block& block, const char* role, const PureValueRef& signal, const StaticString& blockType) {
  Context* ctx = block.getContext();
  Block* boundary =
      Block::create(block.getModel(), PureTupleValue::get(StringValue::get(role, ctx), block.getName(), signal, ctx));
  boundary->setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(blockType, ctx));
  return boundary;
}

// The lift recognises the edge of the wide region by this tag alone. newBoundary does not set it,
// so its callers must call this as well; a cast without the tag would count as an inner block and
// the walks would run past it.
void tagBoundary(Block& boundary) {
  Context* ctx = boundary.getContext();
  boundary.setParam(key(local_keys::A_WIDEMODEL_BOUNDARY_TAG, ctx), key(vorsk::A_TRUE, ctx));
}

// The type of every input port of the model being widened, read before the
// pass changed anything, by block and port name. The frozen type pass reads
// a port without a type of its own from the block that drives it now, and
// knows nothing of the casts and delimiters the pass inserts in front of
// ports; the handlers read the ports' former types from here.
using PortTypes = std::map<std::pair<const Block*, PureValueRef>, PureValueRef>;
// Set by FolderWideningPass::apply for the time its handlers run and null otherwise. It points to
// a local map of apply, so it must be reset before that function is left.
thread_local const PortTypes* tPortTypesBefore = nullptr;

// A missing port yields an invalid type. Ports that are not in the map, such as those of blocks
// the pass made itself, or all ports when no map is published, are typed by the pass instead.
PureValueRef ownPortType(vorsk::GlobalTypePass& types, const Port* port, const RefChain& refChain) {
  if (!port) return PureValueRef();
  if (tPortTypesBefore) {
    auto it = tPortTypesBefore->find({&port->getBlock(), port->getName()});
    if (it != tPortTypesBefore->end()) return it->second;
  }
  return types.getType(*port, refChain);
}

} // namespace

// Places a boundary behind each wire by which data enters the region. Fixed-point wires keep their
// type here, since the casts in front of the reading blocks widen them; float wires are brought to
// the unit's joined type at once.
void InputWideningHandler::widenBlock(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                                      const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const {
  Context* ctx = block.getContext();
  const bool isInputBlock = hasBlockType(block, vorsk::A_INPUT_BLOCK);
  std::vector<Wire*> wires;
  for (Wire& wire : block) wires.push_back(&wire);
  for (Wire* w : wires) {
    // Input wires that lead to signal blocks, even through packs, get no boundary here. The signal
    // input blocks have this handler too, so the boundary is placed behind them.
    if (isInputBlock &&
        (vorsk::util::traceWireForward(*w, vorsk::util::TRACE_SIGNAL_IO | vorsk::util::TRACE_THROUGH_PACK) &
         vorsk::util::TRACE_SIGNAL_IO))
      continue;
    const PureValueRef unwidened = types.getType(*w, refChain);
    const NumTypeSpec spec(unwidened, ctx);
    NumTypeSpec target = spec;
    if (unit.getSimplifiedOutputType(w->getName()) == FoldableUnit::FLOAT_DATA_TYPE) {
      // The joined type is a plain scalar, so the wire's own vector and complex shape is put back
      // before the comparison below; otherwise a vector would look like a change of type.
      target = unitTypes.getOutputTypeSpec(w->getName());
      target.setVectors(spec);
      target.setComplex(spec.isComplex());
    }
    const PureValueRef targetType = target.toValue(ctx);
    if (targetType == unwidened) {
      // No conversion is needed, but the lift still needs a mark for the edge, so a terminal that
      // passes the signal through stands where the cast would.
      Block* delim = newBoundary(block, "inputDelim", w->getName(), vorsk::A_TERMINAL_BLOCK);
      tagBoundary(*delim);
      // The readers move to the boundary before the boundary reads the wire. In the opposite order
      // the boundary would be among the readers that replace moves, and would end up reading its
      // own output.
      w->replace(*Wire::create(*delim, number(0, ctx)));
      (*delim)[number(0, ctx)] = *w;
    } else {
      Block* cast = newBoundary(block, "widenCast", w->getName(), vorsk::A_CAST_BLOCK);
      cast->setParam(key(vorsk::A_CAST_MODE, ctx), key(vorsk::A_CAST_MODE_CONVERT, ctx));
      cast->setParam(key(vorsk::A_CAST_OUTPUT_TYPE, ctx), targetType);
      tagBoundary(*cast);
      w->replace(*Wire::create(*cast, key(vorsk::A_PRIM_WIRE_OUT, ctx)));
      (*cast)[number(0, ctx)] = *w;
    }
  }
}

// The counterpart at the outputs: each port gets a boundary in front of it that returns the signal
// to the type the port had before the widening.
void OutputNarrowingHandler::widenBlock(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                                        const FoldableUnit& unit, const UnitTypeInformation&) const {
  Context* ctx = block.getContext();
  const bool isOutputBlock = hasBlockType(block, vorsk::A_OUTPUT_BLOCK);
  std::vector<Port*> ports;
  for (Port& port : block.ports()) ports.push_back(&port);
  for (Port* port : ports) {
    if (isOutputBlock &&
        (vorsk::util::tracePortBackward(*port, vorsk::util::TRACE_SIGNAL_IO | vorsk::util::TRACE_THROUGH_PACK) &
         vorsk::util::TRACE_SIGNAL_IO))
      continue;
    const PureValueRef name = port->getName();
    // The wire is fetched before the port is changed. Once the port reads the boundary, getWire
    // would return the boundary's own output, and the boundary would be connected to itself.
    Wire& w = port->getWire();
    Block* boundary = nullptr;
    Wire* carried = nullptr;
    // A port in the ignored domain was never widened, so a terminal is enough to mark the edge.
    if (unit.isInputOnRegisterFreeDomain(name)) {
      boundary = newBoundary(block, "outputDelim", name, vorsk::A_TERMINAL_BLOCK);
      carried = Wire::create(*boundary, number(0, ctx));
    } else {
      boundary = newBoundary(block, "narrowCast", name, vorsk::A_CAST_BLOCK);
      boundary->setParam(key(vorsk::A_CAST_MODE, ctx), key(vorsk::A_CAST_MODE_CONVERT, ctx));
      // The driver may already be wide, and signal output blocks already have a widening cast in
      // front of this port, so the type must be the one read before the pass changed anything.
      boundary->setParam(key(vorsk::A_CAST_OUTPUT_TYPE, ctx), ownPortType(types, port, refChain));
      carried = Wire::create(*boundary, key(vorsk::A_PRIM_WIRE_OUT, ctx));
    }
    tagBoundary(*boundary);
    block[name] = *carried;
    (*boundary)[number(0, ctx)] = w;
  }
}

// The pass has widened all ports of the multiplexer, including the select. The data inputs may
// stay wide, but the select chooses an input by its value in its original format, so it is cast
// back.
void MuxWideningHandler::widenBlock(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                                    const FoldableUnit&, const UnitTypeInformation&) const {
  Context* ctx = block.getContext();
  const PureValueRef selectName = key(vorsk::A_MUX_PORT_SELECT, ctx);
  Port* select = block.getPort(selectName);
  if (!select) return;
  const PureValueRef selectType = ownPortType(types, select, refChain);
  Wire& w = select->getWire();
  Block* cast = Block::create(block.getModel(), "muxCastToOriginal");
  cast->setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(vorsk::A_CAST_BLOCK, ctx));
  cast->setParam(key(vorsk::A_CAST_MODE, ctx), key(vorsk::A_CAST_MODE_CONVERT, ctx));
  // The select only gained bits by the widening, so cutting them off restores it exactly; rounding
  // or saturation would have nothing to do.
  cast->setParam(key(vorsk::A_CAST_ROUNDING_MODE, ctx), key(vorsk::A_ROUNDING_TRUNC, ctx));
  cast->setParam(key(vorsk::A_CAST_SATURATE_MODE, ctx), key(vorsk::A_SATURATE_NONE, ctx));
  cast->setParam(key(vorsk::A_CAST_OUTPUT_TYPE, ctx), selectType);
  (*cast)[number(0, ctx)] = w;
  block[selectName] = *Wire::create(*cast, key(vorsk::A_PRIM_WIRE_OUT, ctx));
}

// Float adders become add/subtract blocks at once, while fixed-point ones become adder units that
// DecomposeWideUnitsPass resolves later. Adders with a number of inputs other than two keep their
// type and merely have widened inputs.
void AddWideningHandler::widenBlock(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                                    const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const {
  Context* ctx = block.getContext();
  if (countNumberedInputs(block) != 2) return;
  const PureValueRef outName = key(vorsk::A_PRIM_WIRE_OUT, ctx);
  // An adder whose result has no wire is read by nobody; it stays.
  const Wire* out = block.getWire(outName);
  if (!out) return;
  const NumTypeSpec outSpec(types.getType(*out, refChain), ctx);
  if (unit.getSimplifiedOutputType(outName) == FoldableUnit::FLOAT_DATA_TYPE)
    convertToAddSub(block);
  else
    convertToAdderUnit(block, unitTypes, outSpec);
}

// Must be called while the block still has its own type, as the value is read from it: 1 for an
// adder, 0 for a subtractor. Both conversions below therefore make the constant before they set
// the new type.
Block* AddWideningHandler::makeOpcodeConst(Block& block) {
  Context* ctx = block.getContext();
  Block* opcode = Block::create(block.getModel(), PureTupleValue::get(StringValue::get("opcode", ctx), block.getName(), ctx));
  opcode->setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(vorsk::A_CONST_BLOCK, ctx));
  opcode->setParam(key(vorsk::A_CONST_VALUE, ctx), number(hasBlockType(block, vorsk::A_ADD_BLOCK) ? 1 : 0, ctx));
  opcode->setParam(key(vorsk::A_CONST_TYPE, ctx), NumTypeSpec::ufixed(1, 0).toValue(ctx));
  return opcode;
}

// After this, adders and subtractors are blocks of the same type that differ only in the constant
// at their select port.
void AddWideningHandler::convertToAddSub(Block& block) {
  Context* ctx = block.getContext();
  Block* opcode = makeOpcodeConst(block);
  block.setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(vorsk::A_ADDSUB_BLOCK, ctx));
  block[key(vorsk::A_ADDSUB_PORT_SELECT, ctx)] = *Wire::create(*opcode, key(vorsk::A_PRIM_WIRE_OUT, ctx));
}

void AddWideningHandler::convertToAdderUnit(Block& block, const UnitTypeInformation& unitTypes,
                                            const NumTypeSpec& outSpec) {
  Context* ctx = block.getContext();
  Block* opcode = makeOpcodeConst(block);
  block.setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(A_ADDER_UNIT_BLOCK, ctx));
  block[key(A_ADDER_UNIT_PORT_OPCODE, ctx)] = *Wire::create(*opcode, key(vorsk::A_PRIM_WIRE_OUT, ctx));
  // A one-bit result gets no output type, in which case the unit's type handler falls back on the
  // union of the input types. Other results take the type joined over all blocks of the unit.
  if (outSpec.fixedBits() != 1)
    block.setParam(key(A_WIDE_UNIT_OUTPUT_TYPE, ctx),
                   unitTypes.getOutputTypeSpec(key(vorsk::A_PRIM_WIRE_OUT, ctx)).toValue(ctx));
}

void MultWideningHandler::widenBlock(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                                     const FoldableUnit&, const UnitTypeInformation& unitTypes) const {
  Context* ctx = block.getContext();
  // A multiply unit multiplies its inputs 0 and 1: a multiplier of any
  // other number of inputs, or without a result wire, stays as it is.
  const Wire* out = block.getWire(key(vorsk::A_PRIM_WIRE_OUT, ctx));
  if (countNumberedInputs(block) != 2 || !block.getPort(number(0, ctx)) || !block.getPort(number(1, ctx)) || !out)
    return;
  // By now the ports read the casts in front of them, so the operand types are taken from the
  // snapshot made before the pass changed anything.
  const NumTypeSpec in0(ownPortType(types, block.getPort(number(0, ctx)), refChain), ctx);
  const NumTypeSpec in1(ownPortType(types, block.getPort(number(1, ctx)), refChain), ctx);
  const NumTypeSpec own(types.getType(*out, refChain), ctx);
  // Float multipliers stay ordinary blocks. Their inputs have already been cast to the joined
  // type, so they agree in format without a unit.
  if (in0.isFloat() || in1.isFloat()) return;
  block.setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(A_MULTIPLY_UNIT_BLOCK, ctx));
  // These joined types become the casts "preCast0" and "preCast1" when the unit is decomposed.
  block.setParam(key(A_MULTIPLY_UNIT_INPUT0_TYPE, ctx), unitTypes.getInputTypeSpec(number(0, ctx)).toValue(ctx));
  block.setParam(key(A_MULTIPLY_UNIT_INPUT1_TYPE, ctx), unitTypes.getInputTypeSpec(number(1, ctx)).toValue(ctx));
  if (own.fixedBits() != 1)
    block.setParam(key(A_WIDE_UNIT_OUTPUT_TYPE, ctx),
                   unitTypes.getOutputTypeSpec(key(vorsk::A_PRIM_WIRE_OUT, ctx)).toValue(ctx));
}

// Turns the cast into a double-cast unit that still converts to its own type first and only then
// to the wide one. Casting straight to the wide type would lose the rounding and overflow of the
// original cast.
void CastWideningHandler::widenBlock(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                                     const FoldableUnit&, const UnitTypeInformation& unitTypes) const {
  Context* ctx = block.getContext();
  const PureValueRef inputType = ownPortType(types, block.getPort(number(0, ctx)), refChain);
  const PureValueRef castType = vorsk::to_pure(block[key(vorsk::A_CAST_OUTPUT_TYPE, ctx)]);
  const NumTypeSpec castSpec(castType, ctx);
  const PureValueRef outName = key(vorsk::A_PRIM_WIRE_OUT, ctx);
  // A cast whose result has no wire (only its clip flag is read) has no
  // wide output type.
  const bool widened =
      !(castSpec.isFixed() && castSpec.fixedBits() == 1) && !castSpec.isFloat() && block.getWire(outName);
  // Just the type is replaced. Mode, rounding, saturation and the original output type must stay
  // on the block, because Decomposer::doubleCast copies them to its main cast.
  block.setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(A_DBLCAST_UNIT_BLOCK, ctx));
  // Reinterpreting depends on the bit layout. The value 2.5 is 0101 with 4 bits and 1 fraction
  // bit, but 00010100 once widened to 8 bits and 3 fraction bits, so the former input type is kept
  // for a cast back. Converting casts work on the value and need none.
  if (hasParamValue(block, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP))
    block.setParam(key(A_DBLCAST_UNIT_PRE_TYPE, ctx), inputType);
  // This type is recorded in any case, also for one-bit and float results, because the unit's type
  // handler has no other source for its result wire.
  block.setParam(key(A_DBLCAST_UNIT_POST_TYPE, ctx),
                 widened ? unitTypes.getOutputTypeSpec(outName).toValue(ctx) : castType);
  if (block.getWire(key(vorsk::A_CAST_WIRE_CLIP, ctx)))
    block.setParam(key(A_DBLCAST_UNIT_CLIP_TYPE, ctx), NumTypeSpec::ufixed(1, 0).toValue(ctx));
}

// A table's contents belong to its original address format, so the former address type is recorded
// and the address is cut back to it later. The data is not touched here.
void LutWideningHandler::widenBlock(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                                    const FoldableUnit&, const UnitTypeInformation& unitTypes) const {
  Context* ctx = block.getContext();
  const PureValueRef outName = key(vorsk::A_PRIM_WIRE_OUT, ctx);
  const PureValueRef addressType = ownPortType(types, block.getPort(key(vorsk::A_LUT_PORT_ADDR, ctx)), refChain);
  const NumTypeSpec own(types.getType(block.getWire(outName), refChain), ctx);
  block.setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(A_WIDE_LUT_UNIT_BLOCK, ctx));
  block.setParam(key(A_WIDE_LUT_INPUT_TYPE, ctx), addressType);
  // Float and one-bit tables get no output type; their decomposition then makes no cast behind the
  // table.
  if (own.isFixed() && own.fixedBits() != 1)
    block.setParam(key(A_WIDE_UNIT_OUTPUT_TYPE, ctx), unitTypes.getOutputTypeSpec(outName).toValue(ctx));
}

// Gives the constant the unit's joined type, while its value stays exactly what the old type could
// represent.
void ConstWideningHandler::widenBlock(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                                      const FoldableUnit&, const UnitTypeInformation& unitTypes) const {
  Context* ctx = block.getContext();
  const PureValueRef outName = key(vorsk::A_PRIM_WIRE_OUT, ctx);
  const Wire* out = block.getWire(outName);
  // A constant without a result wire, or of a type nobody knows, keeps its
  // own settings.
  if (!out) return;
  const NumTypeSpec old(types.getType(*out, refChain), ctx);
  if (!old.valid()) return;
  const bool keepsType = (old.isFixed() && old.fixedBits() == 1) || old.isFloat();
  const NumTypeSpec widened = keepsType ? old : unitTypes.getOutputTypeSpec(outName);
  // The type is written even if it is kept, so that a constant whose type had been inferred now
  // states it.
  block.setParam(key(vorsk::A_CONST_TYPE, ctx), widened.toValue(ctx));
  if (!old.isFixed()) return;
  const PureValueRef valueKey = key(vorsk::A_CONST_VALUE, ctx);
  const auto* value = dynamic_cast<const NumberValue*>(block.getParam(valueKey).get_ptr());
  // Values that are not ordinary numbers cannot be put on the old type's grid and stay as they
  // are.
  if (!value || value->isSpecial()) return;
  mpz_class scaled;
  // The value is brought to whole steps of the old type. A constant 0.3 with 2 fraction bits is
  // 1.2 steps, becomes 1 and is stored as 0.25. Without this step the wider type would keep more
  // of 0.3 than the original constant had, and results would change.
  value->toScaledMPZ(scaled.get_mpz_t(), old.fracBits());
  block.setParam(valueKey, scaledNumber(scaled, old.fracBits(), ctx));
}

namespace {

[[noreturn]] void rejectRawShift(const Block& block) {
  throw SharemillException(block.getModel(), "ALU Folding does not support the raw shift block \"" +
                                                 mqx::kitNameText(block.getName()) + "\".");
}

} // namespace

// The pass looks for these blocks before it changes anything, so the exception normally comes from
// there; a direct call of the handler ends in the same one.
void RawShiftWideningHandler::widenBlock(Block& block, vorsk::GlobalTypePass&, const RefChain&, const FoldableUnit&,
                                         const UnitTypeInformation&) const {
  rejectRawShift(block);
}

// The block keeps its type and the casts in front of its ports; a single flag is added.
void BoolPortWideningHandler::widenBlock(Block& block, vorsk::GlobalTypePass&, const RefChain&, const FoldableUnit&,
                                         const UnitTypeInformation&) const {
  Context* ctx = block.getContext();
  block.setParam(key(vorsk::A_PRIM_RELAX_BOOLS, ctx), key(vorsk::A_TRUE, ctx));
}

// The results of these blocks depend on the width of their inputs and not on the value alone.
// Reversing 001 gives 100, while the same value in 8 bits, 00000001, gives 10000000. The former
// port types are therefore recorded, so that the decomposition can cast the inputs back.
void SensitiveWideningHandler::widenBlock(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                                          const FoldableUnit&, const UnitTypeInformation& unitTypes) const {
  Context* ctx = block.getContext();
  const PureValueRef blockTypeKey = key(vorsk::A_BLOCK_TYPE, ctx);
  // The original type is saved before the next line overwrites it; Decomposer::sensitive rebuilds
  // the block from it.
  block.setParam(key(A_SENSITIVE_UNIT_BLOCK_TYPE, ctx), block.getParam(blockTypeKey));
  block.setParam(blockTypeKey, key(A_SENSITIVE_UNIT_BLOCK, ctx));
  const PureValueRef portKey = key(A_SENSITIVE_UNIT_PORT_KEY, ctx);
  const PureValueRef wireKey = key(A_SENSITIVE_UNIT_WIRE_KEY, ctx);
  // The settings are gathered first and written after both loops, so that no parameter is added
  // while the block's ports and wires are being read.
  std::vector<std::pair<PureValueRef, PureValueRef>> settings;
  for (const Port& port : block.ports())
    settings.emplace_back(PureTupleValue::get(portKey, port.getName(), ctx), ownPortType(types, &port, refChain));
  for (const Wire& wire : block) {
    const PureValueRef own = types.getType(wire, refChain);
    // Float results keep their own type, while the others are widened to the unit's joined type by
    // the cast behind the rebuilt block.
    const PureValueRef stored =
        NumTypeSpec(own, ctx).isFloat() ? own : unitTypes.getOutputTypeSpec(wire.getName()).toValue(ctx);
    settings.emplace_back(PureTupleValue::get(wireKey, wire.getName(), ctx), stored);
  }
  for (const auto& [settingKey, type] : settings) block.setParam(settingKey, type);
}

PureValueRef ReducingAndWideningHandler::allOnesMask(const NumTypeSpec& type, Context* ctx) {
  // The pattern of w ones read in the type: 2^w - 1 unsigned, -1 signed,
  // scaled by the fraction bits.
  mpz_class pattern = -1;
  if (!type.isSigned()) pattern = (mpz_class(1) << static_cast<unsigned>(type.fixedBits())) - 1;
  // With 8 bits and 4 fraction bits, the unsigned mask is 255 / 16 = 15.9375 and the signed one is
  // -1 / 16 = -0.0625.
  return scaledNumber(pattern, type.fracBits(), ctx);
}

// Replaces a reduction over all bits by a comparison with the value whose bits are all ones, which
// does not change when the input is widened. For a 4-bit 15, widened to 00001111, an AND over the
// wide bits would give 0, while 15 == 15 still gives 1.
void ReducingAndWideningHandler::widenBlock(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                                            const FoldableUnit&, const UnitTypeInformation& unitTypes) const {
  Context* ctx = block.getContext();
  const Port* input = block.getPort(number(0, ctx));
  if (!input) return;
  const NumTypeSpec inputType(ownPortType(types, input, refChain), ctx);
  // The mask is a fixed-point pattern; a reduction of anything else stays.
  if (!inputType.isFixed()) return;
  const NumTypeSpec wide = unitTypes.getInputTypeSpec(number(0, ctx));
  const PureValueRef blockTypeKey = key(vorsk::A_BLOCK_TYPE, ctx);
  // An AND over all bits is true if the input equals the mask, a NAND if it differs.
  block.setParam(blockTypeKey, hasBlockType(block, vorsk::A_NAND_REDUCE_BLOCK) ? key(vorsk::A_CMP_NE_BLOCK, ctx)
                                                                               : key(vorsk::A_CMP_EQ_BLOCK, ctx));
  Block* mask = Block::create(block.getModel(), PureTupleValue::get(block.getName(), StringValue::get("constMask", ctx), ctx));
  mask->setParam(blockTypeKey, key(vorsk::A_CONST_BLOCK, ctx));
  // The mask has the wide type, to match the other input of the comparison, but its value comes
  // from the former input type. The ones of the wide type would never equal a widened input.
  mask->setParam(key(vorsk::A_CONST_TYPE, ctx), wide.toValue(ctx));
  mask->setParam(key(vorsk::A_CONST_VALUE, ctx), allOnesMask(inputType, ctx));
  block[number(1, ctx)] = *Wire::create(*mask, key(vorsk::A_PRIM_WIRE_OUT, ctx));
}

// ---------------------------------------------------------------- the widening pass

VORSK_PASS_DEFINITIONS(FolderWideningPass)
FolderWideningPass::FolderWideningPass() = default;
FolderWideningPass::~FolderWideningPass() = default;

void FolderWideningPass::declare(vorsk::PassDeclarations& declarations) { declareModelTreeThenTypes(declarations); }

// Runs in two rounds. The first one reads: it builds the units, the joined types and the former
// port types of the whole model. The second one changes the blocks. They cannot be merged, since a
// joined type is final only when the last block of its unit has been added.
void FolderWideningPass::apply(vorsk::ModelPassContext& context) {
  auto* tree = context.getPass<vorsk::ModelTreePass>();
  auto* types = context.getPass<vorsk::GlobalTypePass>();
  Model& model = context.getModel();
  if (!isMarkedForFolding(model)) return;
  RefChain refChain;
  // Types and domains are looked up along the reference chain, so a model without one cannot be
  // widened.
  if (!tree->getRefChain(model, refChain)) return;
  Context* ctx = model.getContext();

  // A raw shift cannot share a unit with anything; the design is rejected
  // before anything of the model changes.
  for (const Block& block : model)
    if (hasBlockType(block, vorsk::A_RAW_SHIFT_BLOCK)) rejectRawShift(block);

  // The domains are inferred while the design is still as it came in; casts added later do not
  // influence the units.
  const vorsk::DomainAnalysisInfo domains = vorsk::DomainInference::inferDomains(model.getDesign());

  // The unit of every block and the unit table, with the snapshot of the
  // model's blocks: blocks made from here on are not visited. The own type
  // of every input port is read now, before any port changes its wire.
  struct Entry {
    Block* block;
    FoldableUnit unit;
    // One type per port, in the order in which the block lists its ports. The loops that read this
    // vector by index rely on that order.
    std::vector<PureValueRef> portTypes;
  };
  std::vector<Entry> snapshot;
  snapshot.reserve(model.size());
  std::map<FoldableUnit, UnitTypeInformation> unitTable;
  // Type pins reading a wire of an input block, with the wire's type: they
  // are made again after the pass removed every type pin.
  std::vector<std::pair<Wire*, PureValueRef>> inputPins;
  const PureValueRef typePinType = key(vorsk::A_TYPE_PIN_TYPE, ctx);
  for (Block& block : model) {
    Entry entry{&block, FoldableUnit(block, *types, domains, refChain), {}};
    for (const Port& port : block.ports()) entry.portTypes.push_back(types->getType(port, refChain));
    unitTable[entry.unit].addBlock(block, *types, refChain);
    // The wire and its type are noted now, because the pin itself will be gone and the readers of
    // the wire will have been moved to a boundary.
    if (hasBlockType(block, vorsk::A_TYPE_PIN_BLOCK))
      if (Port* pinned = block.getPort(number(0, ctx)))
        if (hasBlockType(pinned->getWire().getBlock(), vorsk::A_INPUT_BLOCK))
          inputPins.emplace_back(&pinned->getWire(), types->getType(pinned->getWire(), refChain));
    snapshot.push_back(std::move(entry));
  }

  PortTypes portTypesBefore;
  for (const Entry& entry : snapshot) {
    std::size_t i = 0;
    for (const Port& port : entry.block->ports()) portTypesBefore[{entry.block, port.getName()}] = entry.portTypes[i++];
  }
  // Publishes the former port types to ownPortType and withdraws them whenever apply is left, also
  // through an exception, so that the pointer cannot outlive the map.
  struct Publish {
    explicit Publish(const PortTypes* types) { tPortTypesBefore = types; }
    ~Publish() { tPortTypesBefore = nullptr; }
  } publish(&portTypesBefore);

  // The handlers keep asking for wire types while blocks are being rewired. Frozen, the type pass
  // keeps answering from the state before the changes until thaw at the end.
  types->freeze(false);
  std::vector<Block*> removals;
  const PureValueRef cacheKeys = key(vorsk::A_SIMULINK_EXTRA_CACHE_KEYS, ctx);
  for (Entry& entry : snapshot) {
    Block& block = *entry.block;
    const UnitTypeInformation unitTypes = unitTable.at(entry.unit);
    const bool isTypePin = hasBlockType(block, vorsk::A_TYPE_PIN_BLOCK);
    // Outputs are not widened, as their handler narrows the signals in front of them. Type pins
    // are deleted below, so casts for them would be left without a reader.
    if (!isTypePin && !hasBlockType(block, vorsk::A_OUTPUT_BLOCK)) {
      // The port names and wires are copied first, because each cast that is inserted reconnects a
      // port of the block being looped over. The index still matches entry.portTypes.
      std::vector<std::pair<PureValueRef, Wire*>> inputs;
      for (Port& port : block.ports()) inputs.emplace_back(port.getName(), &port.getWire());
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto& [name, wire] = inputs[i];
        // These inputs keep their exact type, which is already part of the unit's key.
        if (entry.unit.isInputOnRegisterFreeDomain(name)) continue;
        insertWideningCast(block, name, *wire, unitTypes.getInputTypeSpec(name), NumTypeSpec(entry.portTypes[i], ctx));
      }
    }
    if (isTypePin) removals.push_back(&block);
    // The handler runs after the casts are in place and builds on them: the multiplexer handler,
    // for example, takes the widened select wire and casts it back. Blocks without a handler are
    // done once their inputs are cast.
    if (const FolderWideningHandler* handler = block.getHandler<FolderWideningHandler>())
      handler->widenBlock(block, *types, refChain, entry.unit, unitTypes);
    block.setParam(cacheKeys, ValueRefBase<Value>());
  }
  // Pins are deleted after the loop, so that none disappears while the snapshot is still being
  // worked through.
  for (Block* pin : removals) delete pin;
  // An input wire's type pin declares the type that reaches the model from
  // outside (in a model nobody instantiates, the only source of its input
  // types): it is made again, on the input wire itself.
  for (const auto& [wire, type] : inputPins) {
    // A wire that had no type has nothing to declare, so its pin is not made again.
    if (!type.valid()) continue;
    Block* pin = Block::create(model, "typePinBlock");
    pin->setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(vorsk::A_TYPE_PIN_BLOCK, ctx));
    pin->setParam(typePinType, type);
    (*pin)[number(0, ctx)] = *wire;
  }
  types->thaw();
}

VORSK_PASS_DEFINITIONS(TestSetFoldingFlagPass)
TestSetFoldingFlagPass::TestSetFoldingFlagPass() = default;
TestSetFoldingFlagPass::~TestSetFoldingFlagPass() = default;

// Marks scheduled models for folding by setting the flag that lift clears again on the outer
// model.
void TestSetFoldingFlagPass::apply(vorsk::ModelPassContext& context) {
  Model& model = context.getModel();
  if (vorsk::util::isScheduledModel(model))
    model.setParam(key(vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, model.getContext()),
                   key(vorsk::A_TRUE, model.getContext()));
}

// ---------------------------------------------------------------- lifting

VORSK_PASS_DEFINITIONS(FolderLiftWidenedPass)
FolderLiftWidenedPass::FolderLiftWidenedPass() = default;
FolderLiftWidenedPass::~FolderLiftWidenedPass() = default;

namespace {

bool isBoundary(const Block& block) {
  return hasParamValue(block, local_keys::A_WIDEMODEL_BOUNDARY_TAG, vorsk::A_TRUE);
}

// The name of the signal a boundary sits on: the last element of a name
// (role, block, signal) of the given roles, else the boundary's own name.
PureValueRef signalName(const Block& boundary, const char* castRole, const char* delimRole) {
  const auto* tuple = dynamic_cast<const PureTupleValue*>(boundary.getName().get_ptr());
  if (tuple && tuple->size() > 0) {
    const PureValueRef role = tuple->at(0);
    Context* ctx = boundary.getContext();
    // For a boundary named ("widenCast", b, x) this gives x, which becomes the port name at the
    // reference and the wire name in the wide model's input block.
    if (role == PureValueRef(StringValue::get(castRole, ctx)) || role == PureValueRef(StringValue::get(delimRole, ctx)))
      return tuple->at(tuple->size() - 1);
  }
  return boundary.getName();
}

// Breadth first from the start block, never beyond a boundary block: every
// block met joins the outside set, the boundaries met are listed.
void walk(Block* start, bool bothWays, std::set<Block*>& outside, std::vector<Block*>& boundaries) {
  std::vector<Block*> level;
  if (start) level.push_back(start);
  std::vector<Block*> next;
  // A block is queued only when it is new to the set, so loops in the model end and no block is
  // expanded twice.
  auto reach = [&](Block* neighbour) {
    if (outside.insert(neighbour).second) next.push_back(neighbour);
  };
  while (!level.empty()) {
    for (Block* block : level) {
      outside.insert(block);
      // A boundary is listed and counted as outside, but its neighbours are not visited; what lies
      // behind it remains for the lift.
      if (isBoundary(*block)) {
        boundaries.push_back(block);
        continue;
      }
      // Going backwards as well picks up blocks that feed the output side without being reachable
      // from the input block.
      if (bothWays)
        for (Port& port : block->ports()) reach(&port.getWire().getBlock());
      for (Wire& wire : *block)
        for (Port& port : wire.ports()) reach(&port.getBlock());
    }
    level.swap(next);
    next.clear();
  }
}

// Moves the blocks between the boundaries into a new model and leaves a reference block in their
// place. The order matters: the copies and their wires come first, then the connections at the
// edge, then the parameters of the copies, and the originals are deleted last because all earlier
// steps read from them.
void lift(vorsk::Design& design, Model& model) {
  using vorsk::A_BLOCK_TYPE;
  using vorsk::A_TERMINAL_BLOCK;
  Context* ctx = model.getContext();
  const PureValueRef blockTypeKey = key(vorsk::A_BLOCK_TYPE, ctx);
  const PureValueRef zero = number(0, ctx);
  const PureValueRef out = key(vorsk::A_PRIM_WIRE_OUT, ctx);

  std::set<Block*> outside;
  std::vector<Block*> inputBoundaries;
  std::vector<Block*> outputBoundaries;
  // Both walks share the outside set, so a boundary is listed by the walk that reaches it first
  // and is not treated as an input and an output at once.
  walk(model.getInputBlock(), false, outside, inputBoundaries);
  walk(model.getOutputBlock(), true, outside, outputBoundaries);

  Model* wide = Model::create(design, PureTupleValue::get(model.getName(), StringValue::get("wideModel", ctx), ctx));
  vorsk::VorskUtils::copyParams(*wide, model);
  wide->setParam(key(vorsk::A_SYNTH_OUTPUT_MODE, ctx), ValueRefBase<Value>());
  wide->setParam(key(vorsk::A_SIMULINK_HAS_ENHPREC_BLOCK, ctx), key(vorsk::A_FALSE, ctx));

  Block* reference = Block::create(model, "wideModelRef");
  reference->setParam(blockTypeKey, key(vorsk::A_MODEL_BLOCK, ctx));
  reference->setParam(key(vorsk::A_MODEL_NODE, ctx), *wide);
  // The reference is created in the model that is scanned below. Without this line it would be
  // lifted into the very model it refers to.
  outside.insert(reference);

  ModelLifting::LiftedModelCorrespondence correspondence;
  // Leads from a wire of the old model to the wire that carries the same signal in the wide model.
  // It must hold all inner wires and input boundaries before the outputs are connected.
  std::map<vorsk::ValueRefBase<const vorsk::NodeValue>, Wire*> map;
  std::vector<Block*> lifted;
  // Everything the walks did not reach is lifted, including blocks such as constants that no path
  // from the input block leads to.
  for (Block& block : model)
    if (!outside.count(&block)) lifted.push_back(&block);
  for (Block* block : lifted) {
    // The copies start empty, with just their wires. Their parameters follow in a second loop,
    // since a block may read a wire of another block that is copied later, or lie on a loop.
    Block* copy = Block::create(*wide, block->getName());
    for (const Wire& wire : *block) map[vorsk::NodeValue::get(&wire)] = Wire::create(*copy, wire.getName());
    correspondence.liftedBlocks.insert(block->getName());
    correspondence.nameMap[block->getName()] = copy->getName();
  }

  Block* input = Block::create(*wide, "input");
  input->setParam(blockTypeKey, key(vorsk::A_INPUT_BLOCK, ctx));
  for (Block* boundary : inputBoundaries) {
    Block& delimBlk = *boundary;
    const PureValueRef s = signalName(delimBlk, "widenCast", "inputDelim");
    Wire* v = nullptr;
    if (hasBlockType(delimBlk, vorsk::A_CAST_BLOCK)) {
      // A widening cast stays in the outer model and feeds the reference. Inner blocks that read
      // its result will read the new input wire instead.
      v = delimBlk.getWire(out);
      (*reference)[s] = *v;
    } else {
      ZARN_ASSERT(delimBlk[A_BLOCK_TYPE] == A_TERMINAL_BLOCK, nullptr);
      Port* delimBlkInPtr = delimBlk.getPort(zero);
      ZARN_ASSERT(delimBlkInPtr != NULL, nullptr);
      (*reference)[s] = delimBlkInPtr->getWire();
      // A terminal is bypassed: the reference reads what the terminal read, and the inner readers
      // of the terminal's output are the ones mapped to the input wire. The terminal itself is
      // deleted further down.
      v = delimBlk.getWire(zero);
    }
    map[vorsk::NodeValue::get(v)] = Wire::create(*input, s);
  }

  Block* output = Block::create(*wide, "output");
  output->setParam(blockTypeKey, key(vorsk::A_OUTPUT_BLOCK, ctx));
  for (Block* boundary : outputBoundaries) {
    Block& delimBlk = *boundary;
    const PureValueRef s = signalName(delimBlk, "narrowCast", "outputDelim");
    const Wire& wire = delimBlk.getPort(zero)->getWire();
    // What drives an output boundary must be an inner block or an input boundary. Another source
    // has no counterpart in the wide model and could not be connected.
    ZARN_ASSERT(map.find(vorsk::NodeValue::get(&wire)) != map.end(), nullptr);
    (*output)[s] = *map.at(vorsk::NodeValue::get(&wire));
    Wire* r = Wire::create(*reference, s);
    if (hasBlockType(delimBlk, vorsk::A_CAST_BLOCK)) {
      // A narrowing cast stays outside too and now converts the wide result that the reference
      // delivers.
      delimBlk[zero] = *r;
    } else {
      ZARN_ASSERT(delimBlk[A_BLOCK_TYPE] == A_TERMINAL_BLOCK, nullptr);
      // The terminal's readers move to the reference's wire, so the terminal can be deleted
      // without leaving them unconnected.
      delimBlk.getWire(zero)->replace(*r);
    }
  }

  for (Block* block : lifted) {
    Block* copy = wide->getBlock(block->getName());
    const Block& source = *block;
    for (auto param = source.param_begin(); param != source.param_end(); ++param) {
      ValueRefBase<Value> value = param->second;
      // Connections are parameters whose value is a wire. Those with a counterpart are redirected
      // to it; all other values are copied unchanged.
      if (const auto* node = dynamic_cast<const vorsk::NodeValue*>(value.get_ptr()))
        if (const auto* wire = dynamic_cast<const Wire*>(node->getNode())) {
          auto it = map.find(vorsk::NodeValue::get(wire));
          if (it != map.end()) value = vorsk::NodeValue::get(it->second);
        }
      copy->setParam(param->first, value);
    }
  }

  // Goes with the lifted originals and the terminal boundaries. Boundaries that are casts remain,
  // as they now convert between the outer signals and the reference.
  std::vector<Block*> removed = lifted;
  for (Block& block : model)
    if (outside.count(&block) && isBoundary(block) && hasBlockType(block, vorsk::A_TERMINAL_BLOCK))
      removed.push_back(&block);
  for (Block* block : removed) delete block;

  // The outer model loses its folding mark. The wide model took its parameters over before this
  // point and is the one to be folded.
  model.setParam(key(vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, ctx), ValueRefBase<Value>());
  ModelLifting::moveDomainInformation(correspondence, model, *wide);
}

} // namespace

void FolderLiftWidenedPass::apply(vorsk::PassContext& context) {
  vorsk::Design& design = context.getDesign();
  // The models are collected first because lift adds a model to the design. That new model takes
  // over the folding mark, so a loop that met it would lift it again.
  std::vector<Model*> marked;
  for (Model& model : design)
    if (isMarkedForFolding(model)) marked.push_back(&model);
  for (Model* model : marked) lift(design, *model);
}

} // namespace folder

// ---------------------------------------------------------------- registration

namespace {

// The handler is filed under the type of the base class, since the pass asks for a
// FolderWideningHandler. Filed under H, it would not be found.
template <class H> void registerWidening(vorsk::Context* context, const vorsk::StaticString& blockType) {
  context->getBlockClass(blockType.get(context))
      ->registerHandler(typeid(folder::FolderWideningHandler), new H(), true);
}

} // namespace

// Assigns the handlers by block type, one per type. A block type that is missing from the list is
// still widened at its inputs but not rewritten, so an operation whose result depends on the width
// of its inputs needs an entry here.
extern "C" void init_cfunc_widening_pass(vorsk::Context* context) {
  using namespace folder;
  registerPassClass<FolderWideningPass>();
  registerPassClass<FolderLiftWidenedPass>();
  registerPassClass<TestSetFoldingFlagPass>();
  vorsk::ContextMgr scope(context);
  registerWidening<InputWideningHandler>(context, vorsk::A_INPUT_BLOCK);
  registerWidening<InputWideningHandler>(context, vorsk::A_SIGNAL_IN_BLOCK);
  registerWidening<InputWideningHandler>(context, vorsk::A_CHANNEL_IN_BLOCK);
  registerWidening<OutputNarrowingHandler>(context, vorsk::A_OUTPUT_BLOCK);
  registerWidening<OutputNarrowingHandler>(context, vorsk::A_SIGNAL_OUT_BLOCK);
  registerWidening<OutputNarrowingHandler>(context, vorsk::A_CHANNEL_OUT_BLOCK);
  registerWidening<MuxWideningHandler>(context, vorsk::A_MUX_BLOCK);
  registerWidening<AddWideningHandler>(context, vorsk::A_ADD_BLOCK);
  registerWidening<AddWideningHandler>(context, vorsk::A_SUB_BLOCK);
  registerWidening<MultWideningHandler>(context, vorsk::A_MULT_BLOCK);
  registerWidening<CastWideningHandler>(context, vorsk::A_CAST_BLOCK);
  registerWidening<LutWideningHandler>(context, vorsk::A_LUT_BLOCK);
  registerWidening<ConstWideningHandler>(context, vorsk::A_CONST_BLOCK);
  registerWidening<RawShiftWideningHandler>(context, vorsk::A_RAW_SHIFT_BLOCK);
  registerWidening<SensitiveWideningHandler>(context, vorsk::A_BARREL_LEFT_BLOCK);
  registerWidening<SensitiveWideningHandler>(context, vorsk::A_BARREL_RIGHT_BLOCK);
  registerWidening<SensitiveWideningHandler>(context, vorsk::A_BIT_JOIN_BLOCK);
  registerWidening<SensitiveWideningHandler>(context, vorsk::A_BIT_SELECT_BLOCK);
  registerWidening<SensitiveWideningHandler>(context, vorsk::A_BIT_COUNT_BLOCK);
  registerWidening<SensitiveWideningHandler>(context, vorsk::A_REVERSE_BLOCK);
  registerWidening<ReducingAndWideningHandler>(context, vorsk::A_AND_REDUCE_BLOCK);
  registerWidening<ReducingAndWideningHandler>(context, vorsk::A_NAND_REDUCE_BLOCK);
  registerWidening<BoolPortWideningHandler>(context, vorsk::A_SELECT_BLOCK);
  registerWidening<BoolPortWideningHandler>(context, vorsk::A_DUAL_MEM_BLOCK);
  registerWidening<BoolPortWideningHandler>(context, vorsk::A_COUNTER_BLOCK);
  registerWidening<BoolPortWideningHandler>(context, vorsk::A_SEQUENCE_BLOCK);
  registerWidening<BoolPortWideningHandler>(context, vorsk::A_LD_COUNTER_BLOCK);
  registerWidening<BoolPortWideningHandler>(context, vorsk::A_FIFO_BLOCK);
}
