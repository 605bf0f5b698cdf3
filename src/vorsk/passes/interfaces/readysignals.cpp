/*
 * Checks how ready blocks are used and, in a separate pass, rewrites them away; both passes
 * recognise a ready block by its block type alone. The check walks the design without changing it
 * and leaves a verdict and a text in its members, which the accessors read later. The rewrite
 * handles one model at a time and does not consult that verdict, so correctly and wrongly used
 * blocks are replaced alike. In a model already rewritten the check finds no ready block to judge,
 * so its answer is useful only from a run before the rewrite.
 */
#include "vorsk/passes/interfaces/readysignals.h"

#include <vector>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/types.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

// The text of a value for a person: a string's own text, any other value
// in its text form.
std::string humanText(const ValueRefBase<const Value>& value) {
  if (!value.valid()) return std::string();
  if (auto* s = dynamic_cast<const StringValue*>(value.get_ptr())) return s->getString();
  return value->toString();
}

// A ready block is used correctly when its output drives exactly one port,
// and that port belongs to a channel-output block. A ready block without its
// output wire is used wrongly.
bool readyBlockUsedCorrectly(const Block& ready) {
  const Wire* out = ready.getWire(PureValueRef(A_PRIM_WIRE_OUT));
  // The count is tested before the first port is taken, so an unread output never reaches the
  // dereference below. Two readers fail even if both are channel-output blocks.
  if (!out || out->port_size() != 1) return false;
  const Port& reader = *out->port_begin();
  return reader.getBlock()[PureValueRef(A_BLOCK_TYPE)] == A_CHANNEL_OUT_BLOCK;
}

bool isReadyBlock(const Block& block) { return block[PureValueRef(A_BLOCK_TYPE)] == A_READY_BLOCK; }

} // namespace

// ---------------------------------------------------------------- check

VORSK_PASS_DEFINITIONS(CheckReadySignalsUsePass)

CheckReadySignalsUsePass::CheckReadySignalsUsePass()
    : m_passHasBeenRun(false), m_checkResult(1), m_firstProblematicBlockFound(false) {}

CheckReadySignalsUsePass::~CheckReadySignalsUsePass() = default;

void CheckReadySignalsUsePass::apply(PassContext& context) {
  m_passHasBeenRun = true;
  // The constructor starts this at 1; clearing it here lets the loop only ever record a failure,
  // and keeps an earlier run's result out of this one.
  m_checkResult = 0;
  m_firstProblematicBlockFound = false;
  m_firstProblematicBlockHumanId.clear();

  for (const Model& model : context.getDesign()) {
    for (const Block& block : model) {
      if (!isReadyBlock(block) || readyBlockUsedCorrectly(block)) continue;
      m_checkResult = 1;
      m_firstProblematicBlockFound = true;
      ValueRefBase<const Value> path = block[PureValueRef(A_SIMULINK_PATH)];
      m_firstProblematicBlockHumanId = path.valid() ? humanText(path) : humanText(block.getName());
      // Going on would overwrite the text with that of a later block.
      return;
    }
  }
}

bool CheckReadySignalsUsePass::isWronglyUsedReadyBlock() const { return m_checkResult == 1; }

std::string CheckReadySignalsUsePass::firstWronglyUsedReadyBlockHumanIdentifier() const {
  // Needed besides the next assertion, which would hold before any run because the result starts
  // at 1.
  VORSK_ASSERT(m_passHasBeenRun);
  VORSK_ASSERT(isWronglyUsedReadyBlock());
  VORSK_ASSERT(m_firstProblematicBlockFound);
  return m_firstProblematicBlockHumanId;
}

// ---------------------------------------------------------------- decomposition

VORSK_PASS_DEFINITIONS(DecomposeReadySignalsPass)
DecomposeReadySignalsPass::DecomposeReadySignalsPass() = default;
DecomposeReadySignalsPass::~DecomposeReadySignalsPass() = default;

Block* DecomposeReadySignalsPass::newConstOneBlock(Model& model, const PureValueRef& name) {
  Context* ctx = model.getContext();
  Block* one = Block::create(model, name->toString() + "_constOne");
  (*one)[PureValueRef(A_BLOCK_TYPE)] = A_CONST_BLOCK;
  // The caller fetches this wire by the same name and dereferences it unchecked, so it must exist
  // on return.
  Wire::create(*one, PureValueRef(A_PRIM_WIRE_OUT));
  (*one)[PureValueRef(A_CONST_VALUE)] = ValueRefBase<Value>(NumberValue::get(1, ctx));
  (*one)[PureValueRef(A_CONST_TYPE)] = ValueRefBase<Value>(NumTypeSpec::ufixed(1, 0).toValue(ctx));
  return one;
}

void DecomposeReadySignalsPass::apply(ModelPassContext& context) {
  Model& model = context.getModel();
  // Collected first, since the second loop adds and deletes blocks of the model being iterated.
  std::vector<Block*> readyBlocks;
  for (Block& block : model)
    if (isReadyBlock(block)) readyBlocks.push_back(&block);

  for (Block* ready : readyBlocks) {
    Block* one = newConstOneBlock(model, ready->getName());
    // Readers move to the constant before the ready block is deleted. Without an output wire, the
    // constant is still created but nothing reads it.
    if (Wire* out = ready->getWire(PureValueRef(A_PRIM_WIRE_OUT)))
      out->replace(*one->getWire(PureValueRef(A_PRIM_WIRE_OUT)));
    delete ready;
  }
}

} // namespace vorsk
