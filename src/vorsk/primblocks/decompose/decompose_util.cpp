/*
 * Small helpers the block rewrites share: they create a block and set its type, give it an output
 * wire, attach its inputs and build names. The overloads taking text or a number turn it into a
 * value and pass it to the overload that works on values.
 */
#include "vorsk/primblocks/decompose/decompose_util.h"

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

std::string nameText(const Block& block) { return block.getName()->toString(); }

std::string formatName(const std::string& format, const Block& block) {
  const std::string text = nameText(block);
  std::string result;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // The inserted name is not scanned again, and a '%' without an 's' after it is copied as it
    // stands: for a block named m, "%s_a%" gives "m_a%".
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      result += text;
      ++i;
    } else {
      result += format[i];
    }
  }
  return result;
}

Block& createPrimBlock(Model& model, const PureValueRef& name, const StaticString& blockType) {
  Block* block = Block::create(model, name);
  Context* ctx = model.getContext();
  block->setParam(A_BLOCK_TYPE.get(ctx), blockType.get(ctx));
  return *block;
}

Block& createPrimBlock(Model& model, const std::string& name, const StaticString& blockType) {
  return createPrimBlock(model, PureValueRef(StringValue::get(name, model.getContext())), blockType);
}

Wire& createPrimOutput(Block& block) { return *Wire::create(block, A_PRIM_WIRE_OUT.get(block.getContext())); }

void connectInput(Block& block, const PureValueRef& portName, Wire& wire) { block.setParam(portName, wire); }

void connectInput(Block& block, int portNumber, Wire& wire) {
  connectInput(block, numberName(portNumber, block.getContext()), wire);
}

bool isKey(const ValueRefBase<Value>& value, const StaticString& key, Context* ctx) {
  // Pointers are compared, not texts, so an equal text held in another object does not match; an
  // empty value gives false.
  return value.valid() && value.get_ptr() == static_cast<const Value*>(key.get(ctx).get_ptr());
}

} // namespace internal
} // namespace vorsk
