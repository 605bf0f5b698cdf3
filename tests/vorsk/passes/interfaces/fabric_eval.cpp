/*
 * Computes wire values on demand by walking backwards from the wire asked for to whatever drives
 * it. value() looks first at the values given by set(), then at those already worked out in this
 * cycle, and only then calls compute(), which picks a rule by block kind and calls value() again
 * for the inputs. Registers end the walk, because they answer from mState without reading their
 * inputs. set() and tick() empty the per-cycle cache, since either can change what downstream
 * wires carry. Problems go to mErrors and evaluation carries on, so a test should look at errors()
 * as well as the values.
 */
#include "fabric_eval.h"

#include <gmp.h>

#include <algorithm>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace fabric_eval {

using vorsk::Block;
using vorsk::Port;
using vorsk::PureValueRef;
using vorsk::StaticString;
using vorsk::Wire;

namespace {

// A negative width means unknown and keeps all 64 bits, as does 64 or more, where the shift below
// would be undefined. mask(4) is 15 and mask(0) is 0.
std::uint64_t mask(int width) {
  if (width < 0 || width >= 64) return ~std::uint64_t{0};
  return (std::uint64_t{1} << width) - 1;
}

std::string pathOf(const vorsk::Node& node) { return vorsk::NodeValue::get(&node)->getPath(); }

vorsk::ValueRefBase<const vorsk::Value> param(const Block& block, const StaticString& key) {
  return block.getParam(key.get(block.getContext()));
}

// Kinds are compared by pointer, so a block without a type parameter matches none of them.
bool isKind(const Block& block, const StaticString& kind) {
  const auto type = param(block, vorsk::A_BLOCK_TYPE);
  return type.get_ptr() && type.get_ptr() == kind.get_ptr();
}

PureValueRef number(const Block& block, int n) {
  return PureValueRef(vorsk::NumberValue::get(n, block.getContext()));
}

// Port names of the select block are pairs of key and index, such as (selectPortkeyCtrl 0).
PureValueRef keyed(const Block& block, const StaticString& key, int n) {
  return PureValueRef(vorsk::PureTupleValue::get(PureValueRef(key), number(block, n), block.getContext()));
}

// The low 64 bits of an integral number parameter (two's complement).
bool numberBits(const vorsk::ValueRefBase<const vorsk::Value>& value, std::uint64_t& out) {
  // On a missing, non-number or special value the function returns false and leaves out untouched,
  // so callers set their own fallback first.
  const auto* n = dynamic_cast<const vorsk::NumberValue*>(value.get_ptr());
  if (!n || n->isSpecial()) return false;
  mpz_t z;
  mpz_init(z);
  n->toScaledMPZ(z, 0);
  // The floor remainder is never negative, which gives the two's complement pattern: -1 becomes
  // 2^64 - 1.
  mpz_fdiv_r_2exp(z, z, 64);
  // mpz_export writes nothing for zero, so the word has to start at 0.
  std::uint64_t bits = 0;
  mpz_export(&bits, nullptr, -1, sizeof bits, 0, 0, z);
  mpz_clear(z);
  out = bits;
  return true;
}

// The width of a type value: fixed-point or float bits; -1 for none.
int typeWidth(const Block& block, const StaticString& key) {
  const auto type = param(block, key);
  if (!type.get_ptr()) return -1;
  const vorsk::NumTypeSpec spec(type, block.getContext());
  if (spec.isFixed()) return spec.fixedBits();
  if (spec.isFloat()) return spec.floatBits();
  return -1;
}

} // namespace

FabricEvaluator::FabricEvaluator(vorsk::Design& design) : mDesign(design) {}

void FabricEvaluator::fail(const std::string& message) {
  // Each message is kept once, because the same wire may be evaluated again in every cycle.
  if (std::find(mErrors.begin(), mErrors.end(), message) == mErrors.end()) mErrors.push_back(message);
}

void FabricEvaluator::set(const Wire& wire, std::uint64_t value, int width) {
  mDriven[&wire] = Bits{value & mask(width), width};
  mComputed.clear();
}

Bits FabricEvaluator::value(const Port& port) { return value(port.getWire()); }

Bits FabricEvaluator::value(const Wire& wire) {
  // A driven value wins over any rule in compute() and stays through tick() until the wire is set
  // again.
  auto driven = mDriven.find(&wire);
  if (driven != mDriven.end()) return driven->second;
  auto known = mComputed.find(&wire);
  if (known != mComputed.end()) return known->second;
  // Meeting a wire that is still being computed means its value depends on itself. The inner
  // request gets 0 and is not cached; the outer one still finishes and stores its result.
  if (!mInProgress.insert(&wire).second) {
    fail("loop through " + pathOf(wire));
    return Bits{0, -1};
  }
  const Bits result = compute(wire);
  mInProgress.erase(&wire);
  mComputed[&wire] = result;
  return result;
}

Bits FabricEvaluator::input(const Block& block, const std::string& what, const Port* port) {
  if (!port) {
    fail("missing input " + what + " of " + pathOf(block));
    return Bits{0, -1};
  }
  return value(*port);
}

std::uint64_t FabricEvaluator::registerState(const Block& reg) {
  auto it = mState.find(&reg);
  if (it != mState.end()) return it->second;
  // The state is created at first use. It starts at 0 when the register has no initial value or
  // one that is not a number; the latter is also reported.
  std::uint64_t init = 0;
  const auto initValue = param(reg, vorsk::A_SYNC_REGISTER_INIT_VALUE);
  if (initValue.get_ptr() && !numberBits(initValue, init)) fail("initial value of " + pathOf(reg));
  init &= mask(typeWidth(reg, vorsk::A_SYNC_REGISTER_DATA_TYPE));
  mState[&reg] = init;
  return init;
}

const Block* FabricEvaluator::gotoFor(const Block& from) {
  const auto tag = param(from, vorsk::A_GOTO_TAG);
  const auto tagType = param(from, vorsk::A_GOTO_TAG_TYPE);
  // The search covers all models, as the two ends of a pair may lie in different ones. It doesn't
  // stop at the first match, so duplicates are counted and reported.
  std::vector<const Block*> found;
  for (const vorsk::Model& m : mDesign)
    for (const Block& b : m)
      if (isKind(b, vorsk::A_GOTO_BLOCK) && param(b, vorsk::A_GOTO_TAG).get_ptr() == tag.get_ptr() &&
          param(b, vorsk::A_GOTO_TAG_TYPE).get_ptr() == tagType.get_ptr())
        found.push_back(&b);
  if (found.size() != 1) {
    fail(std::to_string(found.size()) + " gotos for " + pathOf(from));
    return nullptr;
  }
  return found.front();
}

Bits FabricEvaluator::compute(const Wire& wire) {
  const Block& b = wire.getBlock();
  const PureValueRef name = wire.getName();

  if (isKind(b, vorsk::A_INPUT_BLOCK)) {
    fail("undriven input " + pathOf(wire));
    return Bits{0, -1};
  }
  if (isKind(b, vorsk::A_BUS_IN_BLOCK) || isKind(b, vorsk::A_BUS_OUT_BLOCK) || isKind(b, vorsk::A_UNSCHED_BLOCK) ||
      isKind(b, vorsk::A_BOUNDARY_BLOCK))
    return input(b, name->toString(), b.getPort(name));
  if (isKind(b, vorsk::A_FROM_BLOCK)) {
    const Block* go = gotoFor(b);
    if (!go) return Bits{0, -1};
    return input(*go, "gotoPortIn", go->getPort(vorsk::A_GOTO_PORT_IN.get(b.getContext())));
  }
  if (isKind(b, vorsk::A_CONST_BLOCK)) {
    std::uint64_t bits = 0;
    if (!numberBits(param(b, vorsk::A_CONST_VALUE), bits)) fail("constant value of " + pathOf(b));
    const int width = typeWidth(b, vorsk::A_CONST_TYPE);
    return Bits{bits & mask(width), width};
  }
  if (isKind(b, vorsk::A_CMP_EQ_BLOCK)) {
    const Bits x = input(b, "0", b.getPort(number(b, 0)));
    const Bits y = input(b, "1", b.getPort(number(b, 1)));
    // Only the bit patterns are compared; inputs of different widths are equal when their values
    // are.
    return Bits{x.value == y.value ? 1u : 0u, 1};
  }
  if (isKind(b, vorsk::A_AND_BLOCK) || isKind(b, vorsk::A_OR_BLOCK)) {
    const bool isAnd = isKind(b, vorsk::A_AND_BLOCK);
    if (b.getPortCount() == 0) fail("no inputs of " + pathOf(b));
    // Each operation starts from its neutral element, all ones for AND and 0 for OR. The result
    // takes the widest known input width.
    Bits result{isAnd ? ~std::uint64_t{0} : 0, -1};
    for (const Port& p : b.ports()) {
      const Bits x = value(p);
      result.value = isAnd ? (result.value & x.value) : (result.value | x.value);
      result.width = std::max(result.width, x.width);
    }
    result.value &= mask(result.width);
    return result;
  }
  if (isKind(b, vorsk::A_BIT_SELECT_BLOCK)) {
    const Bits x = input(b, "0", b.getPort(number(b, 0)));
    std::uint64_t offset = 0;
    // A negative offset arrives here as a huge unsigned number and so fails the same range test.
    // Offset 4 and width 4 on 0xAB select 0xA.
    if (!numberBits(param(b, vorsk::A_BIT_SELECT_BIT_OFFSET), offset) || offset >= 64) fail("offset of " + pathOf(b));
    const int width = typeWidth(b, vorsk::A_BIT_SELECT_OUTPUT_TYPE);
    if (width < 1) fail("output type of " + pathOf(b));
    return Bits{(offset < 64 ? x.value >> offset : 0) & mask(width), width};
  }
  if (isKind(b, vorsk::A_BIT_JOIN_BLOCK)) {
    Bits result{0, 0};
    const int count = static_cast<int>(b.getPortCount());
    for (int i = 0; i < count; ++i) {
      const Bits x = input(b, std::to_string(i), b.getPort(number(b, i)));
      if (x.width < 0 && i + 1 < count) fail("input " + std::to_string(i) + " of unknown width at " + pathOf(b));
      // result.width is also the position of the next input: 0x3 of width 4 followed by 0x12 of
      // width 8 gives 0x123 of width 12. Bits from position 64 on are dropped, and the test avoids
      // an undefined shift.
      if (result.width < 64) result.value |= x.value << result.width;
      // Only the last input may lack a width, since nothing has to be placed above it; the total
      // is then unknown too.
      result.width = x.width < 0 ? -1 : result.width + x.width;
      if (result.width < 0) break;
    }
    return result;
  }
  if (isKind(b, vorsk::A_CAST_BLOCK)) {
    const auto mode = param(b, vorsk::A_CAST_MODE);
    if (mode.get_ptr() != vorsk::A_CAST_MODE_REINTERP.get_ptr()) fail("cast mode of " + pathOf(b));
    const Bits x = input(b, "0", b.getPort(number(b, 0)));
    const int width = typeWidth(b, vorsk::A_CAST_OUTPUT_TYPE);
    return Bits{x.value & mask(width), width};
  }
  if (isKind(b, vorsk::A_SELECT_BLOCK)) {
    std::vector<int> active;
    int dataWidth = -1;
    // Controls are numbered from 0 without gaps, as the first missing index ends the loop. Data
    // inputs are evaluated even when their control is 0, to find the common width.
    for (int k = 0; b.getPort(keyed(b, vorsk::A_SELECT_PORTKEY_CTRL, k)); ++k) {
      if (value(*b.getPort(keyed(b, vorsk::A_SELECT_PORTKEY_CTRL, k))).value != 0) active.push_back(k);
      dataWidth = std::max(dataWidth, input(b, "data", b.getPort(keyed(b, vorsk::A_SELECT_PORTKEY_DATA, k))).width);
    }
    if (active.size() > 1) fail("two active controls at " + pathOf(b));
    if (name.get_ptr() == vorsk::A_SELECT_WIRE_VALID.get_ptr()) return Bits{active.empty() ? 0u : 1u, 1};
    if (active.empty()) {
      const Bits d = input(b, "default", b.getPort(vorsk::A_SELECT_PORT_DEFAULT_DATA.get(b.getContext())));
      // The default is often a constant without a type, so the width comes from the data inputs.
      return Bits{d.value, dataWidth};
    }
    return input(b, "data", b.getPort(keyed(b, vorsk::A_SELECT_PORTKEY_DATA, active.front())));
  }
  if (isKind(b, vorsk::A_SYNC_REGISTER_BLOCK))
    return Bits{registerState(b), typeWidth(b, vorsk::A_SYNC_REGISTER_DATA_TYPE)};

  fail("cannot evaluate " + pathOf(wire));
  return Bits{0, -1};
}

void FabricEvaluator::tick() {
  // Loads are collected first and stored afterwards, so a register fed by another one takes the
  // word from before the edge. With a chain A to B holding 1 and 2, B gets 1 whatever the block
  // order.
  std::vector<std::pair<const Block*, std::uint64_t>> loads;
  for (const vorsk::Model& m : mDesign) {
    for (const Block& b : m) {
      if (!isKind(b, vorsk::A_SYNC_REGISTER_BLOCK)) continue;
      registerState(b);
      const Port* enable = b.getPort(vorsk::A_SYNC_REGISTER_PORT_ICLK_ENABLE.get(b.getContext()));
      // A register without an enable port never loads and keeps its initial value.
      if (!enable || value(*enable).value == 0) continue;
      const Bits data =
          input(b, "data", b.getPort(vorsk::A_SYNC_REGISTER_PORT_ICLK_DATA.get(b.getContext())));
      loads.emplace_back(&b, data.value & mask(typeWidth(b, vorsk::A_SYNC_REGISTER_DATA_TYPE)));
    }
  }
  for (const auto& [reg, word] : loads) mState[reg] = word;
  mComputed.clear();
}

} // namespace fabric_eval
