/*
 * Gives the wide unit blocks their types while they sit in a model and later puts kit blocks in
 * their place. The handlers read the types recorded in a unit's parameters and pass arriving types
 * on to its input ports. DecomposeWideUnitsPass first lists the units with their result types,
 * then hands each to a Decomposer, which builds the operation with its casts, gives it the unit's
 * readers and, except for a look-up table, deletes the unit. The Decomposers append to one shared
 * list of moved points, and the schedule-domain boundaries are rewritten from that list last.
 * Registration installs one handler per unit block type and then runs the widening and mapping
 * registrations.
 */
#include "sharemill/frontend/wide_units.h"

#include <utility>
#include <vector>

#include "sharemill/folder_key_constants.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/frontend/mapping_pass.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "sharemill/frontend/widening_pass.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/utilimpl.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::Context;
using vorsk::Model;
using vorsk::NameEnumerator;
using vorsk::NumberValue;
using vorsk::NumTypeSpec;
using vorsk::Port;
using vorsk::PureTupleValue;
using vorsk::PureValueRef;
using vorsk::StaticString;
using vorsk::StringValue;
using vorsk::TypeInferAPI2;
using vorsk::Value;
using vorsk::ValueRefBase;
using vorsk::Wire;

namespace {

// The type handlers get only the inference API, with no block or model to ask, so they take the
// context that is current in ContextMgr. The Decomposer uses its unit's context instead.
Context* current() { return vorsk::ContextMgr::get(); }

PureValueRef key(const StaticString& constant, Context* ctx) { return constant.get(ctx); }

// Callers test the result with valid() to tell a recorded setting from one that was never made.
PureValueRef param(const TypeInferAPI2& api, const PureValueRef& name) { return vorsk::to_pure(api.getParam(name)); }

bool hasPortNamed(const TypeInferAPI2& api, const PureValueRef& name) {
  NameEnumerator ports = api.getPortNames();
  while (ports.next())
    if (ports.get() == name) return true;
  return false;
}

} // namespace

// ---------------------------------------------------------------- type handlers

void AddMulUnitTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = current();
  // Multiply units share this handler and have no opcode port.
  const PureValueRef opcode = key(A_ADDER_UNIT_PORT_OPCODE, ctx);
  if (hasPortNamed(api, opcode)) api.setPortType(opcode, NumTypeSpec::ufixed(1, 0).toValue(ctx));
}

void AddMulUnitTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = current();
  const PureValueRef port0 = NumberValue::get(0, ctx);
  const PureValueRef port1 = NumberValue::get(1, ctx);
  NumTypeSpec a(api.getPortType(port0), ctx);
  NumTypeSpec b(api.getPortType(port1), ctx);
  // Both inputs have to be fixed-point: the union formed below is a union of fixed-point formats,
  // and float adders and multipliers are not turned into units by the widening.
  a.requireFixed();
  b.requireFixed();
  api.setPortType(port0, a.toValue(ctx));
  api.setPortType(port1, b.toValue(ctx));
  // applyOp writes the union into a itself, so port 0 must have been given its own type before
  // this step; setting it afterwards would give the port the union instead of the type that
  // arrives.
  a.applyOp(b, NumTypeSpec::OP_WIDEST);
  const PureValueRef outputType = param(api, key(A_WIDE_UNIT_OUTPUT_TYPE, ctx));
  api.setWireType(key(vorsk::A_PRIM_WIRE_OUT, ctx), outputType.valid() ? outputType : a.toValue(ctx));
}

// Both wire types are known from the parameters alone, whatever arrives at the input, so they are
// set in the static step and the forward step has just the input port to type.
void DblCastUnitTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = current();
  api.setWireType(key(vorsk::A_PRIM_WIRE_OUT, ctx), param(api, key(A_DBLCAST_UNIT_POST_TYPE, ctx)));
  api.setWireType(key(vorsk::A_CAST_WIRE_CLIP, ctx), param(api, key(A_DBLCAST_UNIT_CLIP_TYPE, ctx)));
}

void DblCastUnitTypeHandler::inferForward(TypeInferAPI2& api) const {
  const PureValueRef port0 = NumberValue::get(0, current());
  api.setPortType(port0, api.getPortType(port0));
}

void WideLutUnitTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = current();
  const PureValueRef out = key(vorsk::A_PRIM_WIRE_OUT, ctx);
  const PureValueRef outputType = param(api, key(A_WIDE_UNIT_OUTPUT_TYPE, ctx));
  if (outputType.valid()) {
    api.setWireType(out, outputType);
    return;
  }
  // The table's declared type t wins over d, the type derived from its data; d then contributes no
  // more than its decorations. Without a valid t, d is taken as a whole.
  NumTypeSpec t(api.getParam(key(vorsk::A_LUT_TYPE, ctx)), ctx);
  NumTypeSpec d;
  d.fromFixedValue(api.getParam(key(vorsk::A_LUT_DATA, ctx)), false);
  if (t.valid())
    t.mergeDecors(d);
  else
    t = d;
  api.setWireType(out, t.toValue(ctx));
}

void WideLutUnitTypeHandler::inferForward(TypeInferAPI2& api) const {
  // The unit's only input is its address: it takes the type that arrives.
  const PureValueRef address = key(vorsk::A_LUT_PORT_ADDR, current());
  api.setPortType(address, api.getPortType(address));
}

// The recorded types are stored under the pair (wire key, wire name), the same pair that the
// widening writes and that Decomposer::sensitive reads and clears.
void SensitiveUnitTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = current();
  const PureValueRef wireKey = key(A_SENSITIVE_UNIT_WIRE_KEY, ctx);
  NameEnumerator wires = api.getWireNames();
  while (wires.next()) api.setWireType(wires.get(), param(api, PureTupleValue::get(wireKey, wires.get(), ctx)));
}

void SensitiveUnitTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = current();
  const PureValueRef portKey = key(A_SENSITIVE_UNIT_PORT_KEY, ctx);
  NameEnumerator ports = api.getPortNames();
  while (ports.next()) {
    const PureValueRef p = ports.get();
    const PureValueRef required = param(api, PureTupleValue::get(portKey, p, ctx));
    const PureValueRef forwarded = api.getPortType(p);
    // The comparison is between whole types: a port that requires 8 bits and receives 12 is an
    // error too, since the handler makes no conversion. The loop goes on after an error, so one
    // run reports all mismatching ports of the unit.
    if (!required.valid() || required == forwarded) {
      api.setPortType(p, forwarded);
      continue;
    }
    vorsk::log::error("SENSITIVE_UNIT_WRONG_INPUT_TYPE", vorsk::log::LogParams("portName", p) %
                                                             vorsk::log::LogParams("requiredType", required) %
                                                             vorsk::log::LogParams("forwardingType", forwarded));
  }
}

// ---------------------------------------------------------------- decomposition

VORSK_PASS_DEFINITIONS(DecomposeWideUnitsPass)
DecomposeWideUnitsPass::DecomposeWideUnitsPass() = default;
DecomposeWideUnitsPass::~DecomposeWideUnitsPass() = default;

void DecomposeWideUnitsPass::declare(vorsk::PassDeclarations& declarations) { declareModelTreeThenTypes(declarations); }

namespace {

// Where a point of a unit (one of its input ports or output wires) went: the
// block that now stands in the unit's place there and its port or wire.
struct MovedPoint {
  // Points are recorded by name, not by pointer, because most units are deleted before the list is
  // used. If a multiply unit u has a cast in front of input 1, the entry reads: unit u, port tag,
  // point 1, block (u, "preCast1"), moved point 0.
  PureValueRef unit;
  PureValueRef tag;  // A_PORT_TAG or A_WIRE_TAG
  PureValueRef point;
  PureValueRef block;
  PureValueRef movedPoint;
};

// The blocks that take a unit's place, in its model, named after it. Every
// input port and output wire of the unit that a replacement takes over is
// recorded, so that the schedule-domain boundaries placed on the unit can
// follow.
class Decomposer {
public:
  // One Decomposer serves one unit and one call: adder, multiply, doubleCast and sensitive end by
  // deleting the unit, after which m_unit must not be touched. The list behind moves belongs to
  // the caller and collects the points of all units of the model.
  Decomposer(Block& unit, const NumTypeSpec& resultType, std::vector<MovedPoint>& moves)
      : m_unit(unit), m_model(unit.getModel()), m_ctx(unit.getContext()), m_name(unit.getName()),
        m_resultType(resultType), m_moves(moves) {}

  // The operand and opcode wires are taken over as they are, with no cast in front. All inputs
  // must be moved before castResult, which deletes the unit they are read from.
  void adder() {
    Block* op = operation("wideAddSub", vorsk::A_ADDSUB_BLOCK);
    takeInput(*op, number(0), number(0));
    takeInput(*op, number(1), number(1));
    takeInput(*op, key(vorsk::A_ADDSUB_PORT_SELECT), key(A_ADDER_UNIT_PORT_OPCODE));
    castResult(*op);
  }

  // The two inputs are handled independently: one may get a cast while the other goes straight
  // into the multiplier, depending on which input types are recorded.
  void multiply() {
    Block* op = operation("wideMult", vorsk::A_MULT_BLOCK);
    const StaticString* inputTypes[] = {&A_MULTIPLY_UNIT_INPUT0_TYPE, &A_MULTIPLY_UNIT_INPUT1_TYPE};
    const char* roles[] = {"preCast0", "preCast1"};
    for (int i = 0; i < 2; ++i) {
      const PureValueRef type = unitParam(*inputTypes[i]);
      if (type.valid()) {
        Block* pre = cast(tuple(roles[i]), type);
        // A cast has its single input at port 0, so input i of the unit arrives at port 0 of the
        // cast and leaves through the cast's result for port i of the multiplier.
        takeInput(*pre, number(0), number(i));
        (*op)[number(i)] = out(*pre);
      } else {
        takeInput(*op, number(i), number(i));
      }
    }
    castResult(*op);
  }

  // Rebuilds the cast that the unit replaced. The main cast converts exactly as that cast did,
  // because the widening changes the block type and adds settings but leaves the cast's own mode,
  // rounding, saturation and output type on the unit. castResult then brings the result to the
  // unit's wider type.
  void doubleCast() {
    Block* main = cast(tuple("mainCast"), PureValueRef());
    // These settings overwrite the empty output type and the convert mode that cast() gave the
    // block. Without the copied mode, a reinterpreting cast would turn into a converting one.
    for (const StaticString* copied : {&vorsk::A_CAST_OUTPUT_TYPE, &vorsk::A_CAST_MODE, &vorsk::A_CAST_ROUNDING_MODE,
                                       &vorsk::A_CAST_SATURATE_MODE})
      main->setParam(key(*copied), m_unit.getParam(key(*copied)));
    const PureValueRef clipName = key(vorsk::A_CAST_WIRE_CLIP);
    // The clip flag comes from the main cast, where overflow against the original output type
    // shows, and not from the cast behind it. If nothing reads the flag, the wire does not exist
    // and no clip wire is made.
    if (Wire* clip = m_unit.getWire(clipName)) {
      const PureValueRef clipType = unitParam(A_DBLCAST_UNIT_CLIP_TYPE);
      if (clipType.valid()) {
        Block* clipCast = cast(tuple("clipCast"), clipType);
        (*clipCast)[number(0)] = *Wire::create(*main, clipName);
        clip->replace(out(*clipCast));
        moveWire(clipName, *clipCast, key(vorsk::A_PRIM_WIRE_OUT));
      } else {
        clip->replace(*Wire::create(*main, clipName));
        moveWire(clipName, *main, clipName);
      }
    }
    // The widening records this type for reinterpreting casts. Their result depends on the bit
    // layout of the input, so the widened value must return to its former type before the main
    // cast reads its bits.
    const PureValueRef preType = unitParam(A_DBLCAST_UNIT_PRE_TYPE);
    if (preType.valid()) {
      Block* pre = cast(tuple("preCast"), preType);
      takeInput(*pre, number(0), number(0));
      (*main)[number(0)] = out(*pre);
    } else {
      takeInput(*main, number(0), number(0));
    }
    castResult(*main);
  }

  // The unit block itself becomes the look-up table again, so its name, data and remaining
  // settings survive. The widened address is first cut back to the type the table was built for.
  void wideLut() {
    const PureValueRef address = key(vorsk::A_LUT_PORT_ADDR);
    Block* pre = truncatingCast(tuple("preCast"), unitParam(A_WIDE_LUT_INPUT_TYPE));
    takeInput(*pre, number(0), address);
    // The cast must have taken the old address wire before the port is set to the cast's result.
    // In the opposite order takeInput would read the new wire, and the cast would feed itself.
    m_unit[address] = out(*pre);
    // An empty value clears the setting; the block is a plain look-up table from here on.
    m_unit.setParam(key(A_WIDE_LUT_INPUT_TYPE), ValueRefBase<Value>());
    m_unit.setParam(key(vorsk::A_BLOCK_TYPE), key(vorsk::A_LUT_BLOCK));
    const PureValueRef outputType = unitParam(A_WIDE_UNIT_OUTPUT_TYPE);
    // Without an output type the result wire stays on the table. The table keeps the unit's name,
    // so boundaries on that wire still match and no move is recorded.
    if (!outputType.valid()) return;
    Block* post = truncatingCast(tuple("postCast"), outputType);
    Wire* postCastWire = &out(*post);
    Wire* originalBlockWire = m_unit.getWire(key(vorsk::A_PRIM_WIRE_OUT));
    // A table with a recorded output type must have a result wire; this case is not skipped as it
    // is in castResult.
    ZARN_ASSERT(postCastWire != NULL && originalBlockWire != NULL, nullptr);
    // The readers go over to the cast's result before the cast is connected to the table. If the
    // cast were connected first, it would be one of those readers, and replace would wire its
    // input to its own output.
    originalBlockWire->replace(*postCastWire);
    (*post)[number(0)] = *originalBlockWire;
    moveWire(key(vorsk::A_PRIM_WIRE_OUT), *post, key(vorsk::A_PRIM_WIRE_OUT));
  }

  // Builds a new block of the stored type and deletes the unit. Inputs with a recorded type are
  // cast back to it, because these operations look at single bits, and results with a recorded
  // type are cast to that.
  void sensitive() {
    Block* s = Block::create(m_model, tuple("sensitive"));
    const PureValueRef portKey = key(A_SENSITIVE_UNIT_PORT_KEY);
    const PureValueRef wireKey = key(A_SENSITIVE_UNIT_WIRE_KEY);
    // The names are copied out first because the loop clears parameters of the unit while it works
    // through its ports.
    std::vector<PureValueRef> ports;
    for (const Port& port : m_unit.ports()) ports.push_back(port.getName());
    for (const PureValueRef& p : ports) {
      const PureValueRef requiredKey = PureTupleValue::get(portKey, p, m_ctx);
      const PureValueRef required = unitParam(requiredKey);
      if (!required.valid()) {
        takeInput(*s, p, p);
        continue;
      }
      Block* pre = cast(PureTupleValue::get(m_name, p, StringValue::get("preCast", m_ctx), m_ctx), required);
      takeInput(*pre, number(0), p);
      // Types that have been used are cleared from the unit, so that the copy of the remaining
      // settings below does not carry them into the rebuilt block.
      m_unit.setParam(requiredKey, ValueRefBase<Value>());
      (*s)[p] = out(*pre);
    }
    std::vector<Wire*> wires;
    for (Wire& wire : m_unit) wires.push_back(&wire);
    for (Wire* w : wires) {
      const PureValueRef typeKey = PureTupleValue::get(wireKey, w->getName(), m_ctx);
      const PureValueRef type = unitParam(typeKey);
      // A wire without a recorded type goes over to the rebuilt block as it
      // is, with its readers.
      if (!type.valid()) {
        w->replace(*Wire::create(*s, w->getName()));
        moveWire(w->getName(), *s, w->getName());
        continue;
      }
      Block* post = cast(PureTupleValue::get(m_name, w->getName(), StringValue::get("postCast", m_ctx), m_ctx), type);
      (*post)[number(0)] = *Wire::create(*s, w->getName());
      m_unit.setParam(typeKey, ValueRefBase<Value>());
      w->replace(out(*post));
      moveWire(w->getName(), *post, key(vorsk::A_PRIM_WIRE_OUT));
    }
    const PureValueRef storedType = key(A_SENSITIVE_UNIT_BLOCK_TYPE);
    // The stored type has to be back in the block type setting before the settings are collected:
    // this is how the rebuilt block gets its type, as nothing else sets it.
    m_unit.setParam(key(vorsk::A_BLOCK_TYPE), m_unit.getParam(storedType));
    m_unit.setParam(storedType, ValueRefBase<Value>());
    std::vector<std::pair<PureValueRef, ValueRefBase<Value>>> settings;
    const Block& unit = m_unit;
    for (auto it = unit.param_begin(); it != unit.param_end(); ++it) {
      ValueRefBase<Value> value = it->second;
      // Parameters that hold a node are connections, and the inputs were connected above. Copying
      // them would overwrite the casts in front of the ports with the uncast wires.
      if (!dynamic_cast<const vorsk::NodeValue*>(value.get_ptr())) settings.emplace_back(it->first, value);
    }
    for (const auto& [settingKey, value] : settings) s->setParam(settingKey, value);
    delete &m_unit;
  }

private:
  PureValueRef key(const StaticString& constant) const { return constant.get(m_ctx); }
  PureValueRef number(int n) const { return NumberValue::get(n, m_ctx); }
  // Names built on the unit's own name keep the parts of different units apart.
  PureValueRef tuple(const char* role) const { return PureTupleValue::get(m_name, StringValue::get(role, m_ctx), m_ctx); }
  PureValueRef unitParam(const StaticString& constant) const { return unitParam(key(constant)); }
  PureValueRef unitParam(const PureValueRef& name) const {
    return vorsk::to_pure(static_cast<const Block&>(m_unit).getParam(name));
  }

  Block* operation(const char* role, const StaticString& blockType) {
    Block* op = Block::create(m_model, tuple(role));
    op->setParam(key(vorsk::A_BLOCK_TYPE), key(blockType));
    return op;
  }

  Block* cast(const PureValueRef& name, const PureValueRef& outputType) {
    Block* c = Block::create(m_model, name);
    c->setParam(key(vorsk::A_BLOCK_TYPE), key(vorsk::A_CAST_BLOCK));
    c->setParam(key(vorsk::A_CAST_MODE), key(vorsk::A_CAST_MODE_CONVERT));
    c->setParam(key(vorsk::A_CAST_OUTPUT_TYPE), outputType);
    return c;
  }

  // Widening adds bits without changing the value, so dropping them gives the old value back. An
  // address 5 of 3 bits that was widened to 8 bits, 00000101, returns as 101 without rounding or
  // saturation.
  Block* truncatingCast(const PureValueRef& name, const PureValueRef& outputType) {
    Block* c = cast(name, outputType);
    c->setParam(key(vorsk::A_CAST_ROUNDING_MODE), key(vorsk::A_ROUNDING_TRUNC));
    c->setParam(key(vorsk::A_CAST_SATURATE_MODE), key(vorsk::A_SATURATE_NONE));
    return c;
  }

  // A new result wire of the block.
  Wire& out(Block& block) { return *Wire::create(block, key(vorsk::A_PRIM_WIRE_OUT)); }

  // Gives the block's port the wire that drives the unit's port, if any.
  void takeInput(Block& block, const PureValueRef& port, const PureValueRef& unitPort) {
    // A port the unit does not have leaves the new block's port unconnected and records no move.
    if (Port* source = m_unit.getPort(unitPort)) {
      block[port] = source->getWire();
      m_moves.push_back({m_name, key(vorsk::A_PORT_TAG), unitPort, block.getName(), port});
    }
  }

  // The unit's output wire of the name is now the block's wire of the name.
  void moveWire(const PureValueRef& unitWire, Block& block, const PureValueRef& wire) {
    m_moves.push_back({m_name, key(vorsk::A_WIRE_TAG), unitWire, block.getName(), wire});
  }

  // The operation's result cast to the unit's result type takes over the
  // unit's readers; the unit goes. A unit whose result nobody reads gets no
  // cast.
  void castResult(Block& op) {
    if (Wire* result = m_unit.getWire(key(vorsk::A_PRIM_WIRE_OUT))) {
      // The type comes from the list made at the start of apply, because the unit's result can no
      // longer be typed in its old surroundings once other units have been replaced.
      Block* post = cast(tuple("postCast"), m_resultType.toValue(m_ctx));
      (*post)[number(0)] = out(op);
      result->replace(out(*post));
      moveWire(key(vorsk::A_PRIM_WIRE_OUT), *post, key(vorsk::A_PRIM_WIRE_OUT));
    }
    delete &m_unit;
  }

  Block& m_unit;
  Model& m_model;
  Context* m_ctx;
  PureValueRef m_name;
  NumTypeSpec m_resultType;
  std::vector<MovedPoint>& m_moves;
};

// Moves the model's schedule-domain boundaries that name a point of a
// decomposed unit onto the block and point that took it over. A boundary
// on a point that nothing took over is left as it was.
void moveDomainBoundaries(Model& model, const std::vector<MovedPoint>& moves) {
  if (moves.empty()) return;
  Context* ctx = model.getContext();
  const PureValueRef domainsKey = key(vorsk::A_SYNTH_SCHEDULE_DOMAINS, ctx);
  // A model without the setting, or with a value that is no tuple, has no boundaries to move.
  const vorsk::TupleValue* list = dynamic_cast<const vorsk::TupleValue*>(model.findParam(domainsKey.get_ptr()));
  if (!list) return;
  vorsk::TupleValue::Elements entries;
  bool changed = false;
  for (const ValueRefBase<const Value>& entry : *list) {
    ValueRefBase<Value> kept(vorsk::FromPtr<Value>(const_cast<Value*>(entry.get_ptr())));
    const vorsk::TupleValue* spec = dynamic_cast<const vorsk::TupleValue*>(entry.get_ptr());
    // Entries that are not triples, or whose third element is not a (block, tag, point) triple,
    // are carried over unchanged.
    const vorsk::TupleValue* post =
        spec && spec->size() == 3 ? dynamic_cast<const vorsk::TupleValue*>(spec->maybeAt(2).get_ptr()) : nullptr;
    if (post && post->size() == 3) {
      const PureValueRef block = vorsk::to_pure(post->maybeAt(0));
      const PureValueRef tag = vorsk::to_pure(post->maybeAt(1));
      const PureValueRef point = vorsk::to_pure(post->maybeAt(2));
      for (const MovedPoint& move : moves) {
        if (!(move.unit == block && move.tag == tag && move.point == point)) continue;
        vorsk::TupleValue::Elements moved = spec->elements();
        // Just the third element changes. With the multiply unit u from above, (x, y, (u, port
        // tag, 1)) becomes (x, y, ((u, "preCast1"), port tag, 0)).
        moved[2] = ValueRefBase<Value>(PureTupleValue::get(move.block, move.tag, move.movedPoint, ctx));
        kept = ValueRefBase<Value>(vorsk::TupleValue::get(moved, ctx));
        changed = true;
        break;
      }
    }
    entries.push_back(kept);
  }
  if (changed) model.setParam(domainsKey, ValueRefBase<Value>(vorsk::TupleValue::get(entries, ctx)));
}

} // namespace

// Works in two rounds, first collecting and then replacing, so that the loop over the model never
// runs while blocks are added or deleted. A model without a reference chain is left alone, since
// its wires cannot be typed.
void DecomposeWideUnitsPass::apply(vorsk::ModelPassContext& context) {
  auto* tree = context.getPass<vorsk::ModelTreePass>();
  auto* types = context.getPass<vorsk::GlobalTypePass>();
  Model& model = context.getModel();
  RefChain refChain;
  if (!tree->getRefChain(model, refChain)) return;
  Context* ctx = model.getContext();
  // The position in this array is the kind stored with the unit, so it must stay in step with the
  // cases of the switch below; 4, the sensitive units, falls to the default.
  const StaticString* unitTypes[] = {&A_ADDER_UNIT_BLOCK, &A_MULTIPLY_UNIT_BLOCK, &A_DBLCAST_UNIT_BLOCK,
                                     &A_WIDE_LUT_UNIT_BLOCK, &A_SENSITIVE_UNIT_BLOCK};
  // The units with the type of their result wire, read before anything
  // changes; the blocks made in their place are never units.
  struct Unit {
    Block* block;
    int kind;
    NumTypeSpec resultType;
  };
  std::vector<Unit> units;
  for (Block& block : model)
    for (int kind = 0; kind < 5; ++kind)
      if (vorsk::util::internal::hasBlockType(block, *unitTypes[kind])) {
        const Wire* result = block.getWire(key(vorsk::A_PRIM_WIRE_OUT, ctx));
        // A unit without a result wire gets an empty type, which is never used: castResult makes
        // no cast for it.
        units.push_back({&block, kind, result ? NumTypeSpec(types->getType(*result, refChain), ctx) : NumTypeSpec()});
        break;
      }
  std::vector<MovedPoint> moves;
  for (const Unit& unit : units) {
    Decomposer decomposer(*unit.block, unit.resultType, moves);
    switch (unit.kind) {
    case 0: decomposer.adder(); break;
    case 1: decomposer.multiply(); break;
    case 2: decomposer.doubleCast(); break;
    case 3: decomposer.wideLut(); break;
    default: decomposer.sensitive(); break;
    }
  }
  // Runs once after all units, when the list of moves is complete.
  moveDomainBoundaries(model, moves);
}

} // namespace folder

// ---------------------------------------------------------------- registration

extern "C" void init_cfunc_wide_units(vorsk::Context* context) {
  using namespace folder;
  registerPassClass<DecomposeWideUnitsPass>();
  {
    // Makes the context current for the registrations in this block, including the two called at
    // its end.
    vorsk::ContextMgr scope(context);
    auto handle = [context](const vorsk::StaticString& blockType, const vorsk::TypeInferHandler2* handler) {
      context->getBlockClass(blockType.get(context))->registerHandler(typeid(vorsk::TypeInferHandler2), handler, true);
    };
    handle(A_ADDER_UNIT_BLOCK, new AddMulUnitTypeHandler());
    handle(A_MULTIPLY_UNIT_BLOCK, new AddMulUnitTypeHandler());
    handle(A_WIDE_LUT_UNIT_BLOCK, new WideLutUnitTypeHandler());
    handle(A_DBLCAST_UNIT_BLOCK, new DblCastUnitTypeHandler());
    handle(A_SENSITIVE_UNIT_BLOCK, new SensitiveUnitTypeHandler());
    init_cfunc_widening_pass(context);
    init_cfunc_mapping_pass(context);
  }
}
