/*
 * Expands model blocks flagged as componentwise vector operations into one instance per vector
 * element. The pass entry picks the candidates of a marked model that has a single instance chain
 * and derives a common element count from the input types. splitBlock then builds unpack blocks,
 * cloned element instances and pack blocks, moves the readers and deletes the original. Type
 * inference stays frozen from before the first rewrite until the pass returns.
 */
#include "sharemill/frontend/split_componentwise_vectors_pass.h"

#include <algorithm>
#include <string>
#include <vector>

#include "mqx_common/kit_generator.h"
#include "sharemill/frontend/block_analysis_pass.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/utilimpl.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::Context;
using vorsk::Model;
using vorsk::NumberValue;
using vorsk::PureValueRef;
using vorsk::Wire;

namespace {

// Type queries answer from the types inferred before the pass while it
// rewrites the model.
class FrozenTypes {
public:
  explicit FrozenTypes(vorsk::GlobalTypePass& types) : m_types(types) { m_types.freeze(false); }
  FrozenTypes(const FrozenTypes&) = delete;
  FrozenTypes& operator=(const FrozenTypes&) = delete;
  // Thawing in the destructor covers each way out of the scope, and the deleted copy operations
  // keep it to one thaw per freeze.
  ~FrozenTypes() { m_types.thaw(); }

private:
  vorsk::GlobalTypePass& m_types;
};

// One input of a componentwise block.
struct ElementInput {
  PureValueRef name;
  Wire* wire;
  // Element count of the input's type; below 2 the wire is passed on without unpacking.
  int count;
};

Block* makeBlock(Model& model, const std::string& name, const vorsk::StaticString& type) {
  Block* block = Block::create(model, name);
  block->setParam(vorsk::A_BLOCK_TYPE.get(model.getContext()), type.get(model.getContext()));
  return block;
}

// Replaces the block by its element instances; the inputs agree in length.
void splitBlock(Model& model, Block& block, Model& referenced, const std::vector<ElementInput>& inputs, int count) {
  Context* ctx = model.getContext();
  const std::string base = mqx::kitNameText(block.getName());
  std::vector<Block*> unpackers(inputs.size(), nullptr);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // A null unpacker marks an input that the instances share. With counts 4 and 1, only the first
    // input gets an unpack block, and the second wire feeds all four instances directly.
    if (inputs[i].count < 2) continue;
    unpackers[i] = makeBlock(model, base + "_vunpack_" + std::to_string(i), vorsk::A_VUNPACK_BLOCK);
    (*unpackers[i])[vorsk::A_VUNPACK_PORT_IN.get(ctx)] = *inputs[i].wire;
  }
  std::vector<Wire*> outputs;
  for (Wire& wire : block) outputs.push_back(&wire);
  const PureValueRef kernelTag = vorsk::A_FOLDING_KERNEL_TAG.get(ctx);
  // Indexed by element, then by output in the order of the outputs vector; the packers below rely
  // on that same order.
  std::vector<std::vector<Wire*>> elementOutputs(static_cast<std::size_t>(count));
  for (int e = 0; e < count; ++e) {
    Block* instance = makeBlock(model, base + "_scalar_" + std::to_string(e), vorsk::A_MODEL_BLOCK);
    // Each instance gets its own deep copy, so no two instances share a model and the referenced
    // one is not changed here.
    instance->setParam(vorsk::A_MODEL_NODE.get(ctx), *vorsk::VorskUtils::deepCloneModel(model.getDesign(), referenced));
    (*instance)[kernelTag] = block[kernelTag];
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      Wire* source = unpackers[i] ? Wire::create(*unpackers[i], NumberValue::get(e, ctx)) : inputs[i].wire;
      (*instance)[inputs[i].name] = *source;
    }
    for (Wire* output : outputs)
      elementOutputs[static_cast<std::size_t>(e)].push_back(Wire::create(*instance, output->getName()));
  }
  std::vector<Block*> packers;
  for (std::size_t k = 0; k < outputs.size(); ++k)
    packers.push_back(makeBlock(model, base + "_pack_" + std::to_string(k), vorsk::A_VPACK_BLOCK));
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    Wire* packed = Wire::create(*packers[k], vorsk::A_VPACK_WIRE_OUT.get(ctx));
    vorsk::VorskUtils::copyParams(*packed, *outputs[k]);
    // Must happen before the block is deleted: the output wires belong to it, and their readers
    // have to be on the packed wire by then.
    outputs[k]->replace(*packed);
  }
  // Input e of packer k takes output k of instance e, so elements are packed in the order they
  // were unpacked. Four elements and two outputs make eight connections.
  for (std::size_t k = 0; k < outputs.size(); ++k)
    for (int e = 0; e < count; ++e)
      (*packers[k])[NumberValue::get(e, ctx)] = *elementOutputs[static_cast<std::size_t>(e)][k];
  delete &block;
}

} // namespace

VORSK_PASS_DEFINITIONS(SplitComponentwiseVectorsPass)
SplitComponentwiseVectorsPass::SplitComponentwiseVectorsPass() = default;
SplitComponentwiseVectorsPass::~SplitComponentwiseVectorsPass() = default;

void SplitComponentwiseVectorsPass::declare(vorsk::PassDeclarations& declarations) {
  declareModelTreeThenTypes(declarations);
}

bool SplitComponentwiseVectorsPass::modelPredicate(const Model& model) const { return isMarkedForFolding(model); }

void SplitComponentwiseVectorsPass::apply(vorsk::ModelPassContext& context) {
  auto* tree = context.getPass<vorsk::ModelTreePass>();
  auto* types = context.getPass<vorsk::GlobalTypePass>();
  Model& model = context.getModel();
  if (!modelPredicate(model)) return;
  // A model instantiated more than once has no single instance whose types
  // could be read; it is left alone, as every other folding pass does.
  std::vector<const Block*> chain;
  if (!tree->getRefChain(model, chain)) return;
  Context* ctx = model.getContext();
  const FrozenTypes frozen(*types);

  // Splitting adds blocks and deletes the current one, which would disturb a walk over the model
  // itself. The snapshot visits a pointer once, so a deleted block is not read again.
  std::vector<Block*> snapshot;
  for (Block& block : model) snapshot.push_back(&block);
  for (Block* block : snapshot) {
    if (!vorsk::util::internal::hasBlockType(*block, vorsk::A_MODEL_BLOCK) ||
        !vorsk::util::hasParamValue(*block, vorsk::A_FOLDING_COMPONENTWISE_VECTOR_OPERATION, vorsk::A_TRUE))
      continue;
    Model* referenced = modelOfNodeParam((*block)[vorsk::A_MODEL_NODE.get(ctx)]);
    if (!referenced) continue;
    std::vector<ElementInput> inputs;
    int count = 0;
    bool agree = true;
    for (vorsk::Port& port : block->ports()) {
      // A count of 1 fits any other: 1, 4, 1 agree on 4, while 4 and 2 do not. Once agree is false
      // it stays false, and the block is skipped after the loop.
      const int elements = vorsk::VectorDecorSpec(types->getType(port, chain), ctx).elementCount();
      if (inputs.empty())
        count = elements;
      else if (count != 1 && elements != 1 && count != elements)
        agree = false;
      count = std::max(count, elements);
      inputs.push_back({port.getName(), &port.getWire(), elements});
    }
    // Without an input (or a typed one) no element instance could feed the
    // packers: such a block stays, as do blocks whose inputs disagree.
    if (!agree || count < 1) continue;
    splitBlock(model, *block, *referenced, inputs, count);
  }
}

} // namespace folder
