/*
 * Keeps the top two levels of the design graph, models under a design and blocks under a model,
 * and passes change notifications to the design's listeners. A model adds itself to its design
 * while it is constructed and takes itself out when it is destroyed. Notifications travel upward:
 * a model hands lost marks, its own and its blocks', to the design, whose listener list is where
 * they fan out. Look-ups by block type or prefix compare value addresses, so they depend on equal
 * values of one context being the same object.
 */
#include "vorsk/design.h"

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/module_key_constants.h"
#include "vorsk/static_string.h"

namespace vorsk {

// ---------------------------------------------------------------- listeners

void DesignListener::notifyUnprocessed(Block*) {}
void DesignListener::notifyUnprocessed(Model*) {}
void DesignListener::notifyUnprocessed(Design*) {}
void DesignListener::notifyBirth(Node*) {}
void DesignListener::notifyDying(Node*) {}
DesignListener::~DesignListener() = default;

// ---------------------------------------------------------------- designs

Design::Design(Context* ctx)
    : Node(local_keys::L_ROOT.get(ctx), nullptr), mContext(ctx), mBlockTypeKey(A_BLOCK_TYPE.get(ctx)) {}

// Cleanup has to run in this body: once it ends, the listener list is destroyed and virtual calls
// no longer reach the overrides of Design. The listeners are dropped after it, so they are still
// registered while it runs.
Design::~Design() {
  cleanup();
  mListeners.clear();
  mBlockTypeKey = PureValueRef();
}

void Design::setName(const PureValueRef&) {}

Model* Design::getModel(const PureValueRef& name) { return static_cast<Model*>(getChild(name)); }

const Model* Design::getModel(const PureValueRef& name) const { return static_cast<const Model*>(getChild(name)); }

void Design::addDesignListener(DesignListener* listener) const { mListeners.push_back(listener); }

void Design::removeDesignListener(DesignListener* listener) const {
  const std::size_t oldSize = mListeners.size();
  // The loop must stop at the first match because erase invalidates the iterator. With entries A,
  // B, A, removing A leaves B, A.
  for (auto it = mListeners.begin(); it != mListeners.end(); ++it) {
    if (*it == listener) {
      mListeners.erase(it);
      break;
    }
  }
  VORSK_ASSERT(mListeners.size() == oldSize-1);
}

// Calls every listener registered when the notification began, in
// registration order.
template <class F> void Design::forEachListener(F call) {
  // A listener may add others during its call: the fixed count leaves the new ones out, and
  // indexing survives a reallocation of the vector. The second bound ends the loop if removals
  // have shortened the list.
  const std::size_t count = mListeners.size();
  for (std::size_t i = 0; i < count && i < mListeners.size(); ++i) call(mListeners[i]);
}

void Design::notifyUnprocessed() {
  forEachListener([this](DesignListener* l) { l->notifyUnprocessed(this); });
}

void Design::notifyUnprocessed(Model* model) {
  forEachListener([model](DesignListener* l) { l->notifyUnprocessed(model); });
}

void Design::notifyUnprocessed(Block* block) {
  forEachListener([block](DesignListener* l) { l->notifyUnprocessed(block); });
}

void Design::notifyBirth(Node* node) {
  forEachListener([node](DesignListener* l) { l->notifyBirth(node); });
}

void Design::notifyDying(Node* node) {
  forEachListener([node](DesignListener* l) { l->notifyDying(node); });
}

void Design::registerModel(Model* model) { addChild(model); }

void Design::unregisterModel(Model* model) { removeChild(model); }

// ---------------------------------------------------------------- models

Model::Model(const PureValueRef& name, Design* design) : Node(name, design) { design->registerModel(this); }

// Cleanup comes first, while the model is still a child of its design. Unregistering needs the
// parent link, which lives in the Node base and so outlasts this body.
Model::~Model() {
  cleanup();
  getDesign().unregisterModel(this);
}

// The pointer is not lost if the caller ignores it, since the constructor has already registered
// the model with the design.
Model* Model::create(Design& design, const PureValueRef& name) { return new Model(name, &design); }

Model* Model::create(Design& design, const std::string& name) {
  return create(design, PureValueRef(StringValue::get(name, design.getContext())));
}

Block* Model::getBlock(const PureValueRef& name) { return static_cast<Block*>(getChild(name)); }

const Block* Model::getBlock(const PureValueRef& name) const { return static_cast<const Block*>(getChild(name)); }

void Model::registerBlock(Block* block) { addChild(block); }

void Model::unregisterBlock(Block* block) { removeChild(block); }

void Model::notifyUnprocessed() { getDesign().notifyUnprocessed(this); }

void Model::notifyUnprocessed(Block* block) { getDesign().notifyUnprocessed(block); }

const Block* Model::firstBlockOfType(const Value* blockType) const {
  // The key and the wanted type come from the current context, and the match is by address, so the
  // design should belong to that same context.
  const Value* typeKey = A_BLOCK_TYPE.get_ptr();
  for (const Block& block : *this)
    if (block.findParam(typeKey) == blockType) return &block;
  return nullptr;
}

Block* Model::getInputBlock() { return const_cast<Block*>(firstBlockOfType(A_INPUT_BLOCK.get_ptr())); }

const Block* Model::getInputBlock() const { return firstBlockOfType(A_INPUT_BLOCK.get_ptr()); }

Block* Model::getOutputBlock() { return const_cast<Block*>(firstBlockOfType(A_OUTPUT_BLOCK.get_ptr())); }

const Block* Model::getOutputBlock() const { return firstBlockOfType(A_OUTPUT_BLOCK.get_ptr()); }

Block* Model::getBlockByPrefix(const PureValueRef& prefix, ValueRefBase<const Value> blockType) {
  // The cast to const selects the other overload; without it this method would call itself without
  // end.
  return const_cast<Block*>(static_cast<const Model*>(this)->getBlockByPrefix(prefix, std::move(blockType)));
}

const Block* Model::getBlockByPrefix(const PureValueRef& prefix, ValueRefBase<const Value> blockType) const {
  const Value* typeKey = blockType.valid() ? static_cast<const Value*>(A_BLOCK_TYPE.get_ptr()) : nullptr;
  for (const Block& block : *this) {
    if (blockType.valid() && block.findParam(typeKey) != blockType.get_ptr()) continue;
    // An empty prefix or type switches its own test off, so with both empty the first block is
    // returned.
    if (prefix.valid() && util::getPreUnrolledPrefix(block.getName()).get_ptr() != prefix.get_ptr()) continue;
    return &block;
  }
  return nullptr;
}

} // namespace vorsk
