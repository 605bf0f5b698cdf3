#pragma once
// Designs and models. A Design is the root of a design graph: it belongs to
// one Context, holds the models as its children and hands every notification
// of its nodes to its DesignListeners. A Model is one model of the design;
// its children are its blocks.

#include <cstddef>
#include <string>
#include <vector>

#include "vorsk/context.h"
#include "vorsk/node.h"
#include "vorsk/refbase.h"
#include "vorsk/signal.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Design;
class Model;

// Observer of the changes of one design. Every operation does nothing by
// default.
class DesignListener {
public:
  DesignListener() = default;
  DesignListener(const DesignListener&) = default;
  DesignListener& operator=(const DesignListener&) = default;

  // A marked block, model or the design itself lost processed marks.
  virtual void notifyUnprocessed(Block* block);
  virtual void notifyUnprocessed(Model* model);
  virtual void notifyUnprocessed(Design* design);
  // A node was just created; it is still inside its base construction (only
  // its name and parent may be read) and not yet among its parent's children.
  virtual void notifyBirth(Node* node);
  // A node is about to be destroyed; it is still complete and in the graph.
  virtual void notifyDying(Node* node);
  virtual ~DesignListener();
};

class Design : public Node {
public:
  using iterator = internal::NodeMapIterator<Model, ChildMap::iterator>;
  using const_iterator = internal::NodeMapIterator<const Model, ChildMap::const_iterator>;

  explicit Design(Context* ctx = ContextMgr::get());
  ~Design() override;

  Context* getContext() const override { return mContext; }
  // A design keeps the name "root".
  void setName(const PureValueRef& name) override;

  Model* getModel(const PureValueRef& name);
  const Model* getModel(const PureValueRef& name) const;
  iterator begin() { return iterator(children().begin()); }
  iterator end() { return iterator(children().end()); }
  const_iterator begin() const { return const_iterator(children().begin()); }
  const_iterator end() const { return const_iterator(children().end()); }

  // Listeners are not owned; the same listener may be added more than once
  // and is then called once per entry.
  void addDesignListener(DesignListener* listener) const;
  // Removes the first entry of the listener, which must be registered.
  void removeDesignListener(DesignListener* listener) const;

  // The block-type key in the design's context, kept for the blocks' look-ups.
  const Value* blockTypeKey() const { return mBlockTypeKey.get_ptr(); }

protected:
  void notifyUnprocessed() override;
  void notifyBirth(Node* node) override;
  void notifyDying(Node* node) override;

private:
  friend class Model;
  void notifyUnprocessed(Model* model);
  void notifyUnprocessed(Block* block);
  void registerModel(Model* model);
  void unregisterModel(Model* model);

  template <class F> void forEachListener(F call);

  Context* mContext;
  mutable std::vector<DesignListener*> mListeners;
  PureValueRef mBlockTypeKey;
};

// Also a GenericModel, the view of a model that the arithmetic generators
// build into; deleting it through that base deletes the model.
class Model : public Node, public GenericModel {
public:
  using iterator = internal::NodeMapIterator<Block, ChildMap::iterator>;
  using const_iterator = internal::NodeMapIterator<const Block, ChildMap::const_iterator>;

  // The design owns the new model; a clashing name becomes (dupName n name).
  static Model* create(Design& design, const PureValueRef& name);
  static Model* create(Design& design, const std::string& name);
  ~Model() override;

  Design& getDesign() { return *static_cast<Design*>(getParent()); }
  const Design& getDesign() const { return *static_cast<const Design*>(getParent()); }
  Context* getContext() const override { return getDesign().getContext(); }
  void setName(const PureValueRef& name) override { rename(name); }

  Block* getBlock(const PureValueRef& name);
  const Block* getBlock(const PureValueRef& name) const;
  iterator begin() { return iterator(children().begin()); }
  iterator end() { return iterator(children().end()); }
  const_iterator begin() const { return const_iterator(children().begin()); }
  const_iterator end() const { return const_iterator(children().end()); }

  // The first block in name order whose block type is the input (output)
  // block type of the current context, or null.
  Block* getInputBlock();
  const Block* getInputBlock() const;
  Block* getOutputBlock();
  const Block* getOutputBlock() const;
  // The first block in name order of the given type (any type when empty)
  // whose name, stripped of unroller suffixes, is the prefix (any name when
  // empty).
  Block* getBlockByPrefix(const PureValueRef& prefix, ValueRefBase<const Value> blockType);
  const Block* getBlockByPrefix(const PureValueRef& prefix, ValueRefBase<const Value> blockType) const;

protected:
  void notifyUnprocessed() override;

private:
  Model(const PureValueRef& name, Design* design);
  friend class Block;
  void notifyUnprocessed(Block* block);
  void registerBlock(Block* block);
  void unregisterBlock(Block* block);
  const Block* firstBlockOfType(const Value* blockType) const;
};

} // namespace vorsk
