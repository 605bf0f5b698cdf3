/*
 * Answers two questions about an input of an operation: whether it needs a no-op value, and which
 * number that is. The constructor fills two tables with zeros, one keyed by block type alone and
 * one by block type and input name, and the const queries only read them. An input that neither
 * table covers can still get its value from the protected-ports parameter of an external interface
 * block. Callers ask inputRequiresNoOpValue first, since noOpValueOfInput asserts when no source
 * has a value.
 */
#include "sharemill/core/blockspecific_noop_query.h"

#include "util/zarn_assert.h"
#include "vorsk/context.h"
#include "vorsk/key_constants.h"

namespace folder {

using vorsk::PureValueRef;

// Lexicographic order: the input name decides only when neither block type is less than the other.
// A freshly built key therefore finds the stored entry whose two parts both match.
bool NoOpQuery::EntryLess::operator()(const NoOpInputTableEntry& a, const NoOpInputTableEntry& b) const {
  const PureValueContentLess less{};
  if (less(a.first, b.first)) return true;
  if (less(b.first, a.first)) return false;
  return less(a.second, b.second);
}

NoOpQuery::NoOpQuery() {
  vorsk::Context* ctx = vorsk::ContextMgr::get();
  const vorsk::ValueRefBase<vorsk::NumberValue> zero = vorsk::NumberValue::get(0, ctx);
  // For these types the block type alone decides, so every input name matches.
  for (const vorsk::StaticString* blockType :
       {&vorsk::A_OUTPUT_BLOCK, &vorsk::A_ACC_BLOCK, &vorsk::A_COUNTER_BLOCK, &vorsk::A_SEQUENCE_BLOCK})
    mAllInputsTable.emplace(PureValueRef(*blockType), zero);
  const std::pair<const vorsk::StaticString*, const vorsk::StaticString*> inputs[] = {
      {&vorsk::A_DUAL_MEM_BLOCK, &vorsk::A_DUAL_MEM_PORT_WRITE1_EN},
      {&vorsk::A_FIFO_BLOCK, &vorsk::A_FIFO_PORT_WRITE_EN},
      {&vorsk::A_FIFO_BLOCK, &vorsk::A_FIFO_PORT_READ_ACK},
      {&vorsk::A_LD_COUNTER_BLOCK, &vorsk::A_LD_COUNTER_PORT_ENABLE},
      {&vorsk::A_LD_COUNTER_BLOCK, &vorsk::A_LD_COUNTER_PORT_LOAD},
      {&vorsk::A_LOOP_BLOCK, &vorsk::A_LOOP_PORT_GO},
      {&vorsk::A_LOOP_BLOCK, &vorsk::A_LOOP_PORT_ENABLE},
  };
  // Here only the listed inputs match; a FIFO's other inputs, for example, get no entry.
  for (const auto& [blockType, input] : inputs)
    mInputTable.emplace(constructTableEntry(PureValueRef(*blockType), PureValueRef(*input)), zero);
}

NoOpQuery::NoOpInputTableEntry NoOpQuery::constructTableEntry(const PureValueRef& blockType,
                                                              const PureValueRef& inputName) {
  return NoOpInputTableEntry(blockType, inputName);
}

// Turns the input number into its name, because the table is keyed by name.
NoOpQuery::NoOpInputTableEntry NoOpQuery::constructTableEntry(const OperationType& opType, int inputNum) {
  return constructTableEntry(opType.getBlockTypeRef(), opType.getInputName(inputNum));
}

// Returns an invalid reference when there is no value. The first pair with a matching name and a
// numeric value wins: for input a, the pairs (a, non-number), (b, 0), (a, 1) give 1.
vorsk::ValueRefBase<vorsk::NumberValue> NoOpQuery::protectedPortValue(const OperationType& opType, int inputNum) {
  if (!(opType.getBlockTypeRef() == PureValueRef(vorsk::A_EXT_IFACE_BLOCK)) ||
      !opType.isParam(vorsk::A_EXT_IFACE_PROTECTED_PORTS))
    return {};
  const auto ports = vorsk::dynamic_ref_cast<vorsk::ValueRefBase<vorsk::TupleValue>>(
      opType.getParamValue(vorsk::A_EXT_IFACE_PROTECTED_PORTS));
  if (!ports.valid()) return {};
  const PureValueRef name = opType.getInputName(inputNum);
  for (const vorsk::ValueRefBase<vorsk::Value>& item : ports->elements()) {
    const auto pair = vorsk::dynamic_ref_cast<vorsk::ValueRefBase<vorsk::TupleValue>>(item);
    if (!pair.valid() || pair->size() != 2) continue;
    if (!(name == pair->elements()[0])) continue;
    // A pair whose value is not a number gives the input no no-op value:
    // it is passed over like a malformed item.
    const auto value = vorsk::dynamic_ref_cast<vorsk::ValueRefBase<vorsk::NumberValue>>(pair->elements()[1]);
    if (value.valid()) return value;
  }
  return {};
}

bool NoOpQuery::inputRequiresNoOpValue(OperationType opType, int inputNum) const {
  ZARN_ASSERT(inputNum >= 0 && inputNum < opType.getNumInputs(), nullptr);
  // Tested before the tables, so an ignored schedule domain overrides even a listed input.
  if (opType.getInputDomain(inputNum) == PureValueRef(vorsk::A_SCHEDULE_DOMAIN_IGNORE)) return false;
  if (mInputTable.count(constructTableEntry(opType, inputNum))) return true;
  if (mAllInputsTable.count(opType.getBlockTypeRef())) return true;
  return protectedPortValue(opType, inputNum).valid();
}

vorsk::ValueRefBase<vorsk::NumberValue> NoOpQuery::noOpValueOfInput(OperationType opType, int inputNum) const {
  ZARN_ASSERT(inputNum >= 0 && inputNum < opType.getNumInputs(), nullptr);
  auto entry = mInputTable.find(constructTableEntry(opType, inputNum));
  if (entry != mInputTable.end()) return entry->second;
  auto all = mAllInputsTable.find(opType.getBlockTypeRef());
  if (all != mAllInputsTable.end()) return all->second;
  const vorsk::ValueRefBase<vorsk::NumberValue> value = protectedPortValue(opType, inputNum);
  if (value.valid()) return value;
  ZARN_FAIL("Code should be unreachable");
}

} // namespace folder
