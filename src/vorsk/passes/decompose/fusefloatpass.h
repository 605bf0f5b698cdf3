#pragma once
// The fuse-float passes reshape single-precision floating-point arithmetic
// for devices whose DSP blocks do single-precision multiply-add: split
// breaks combined add/subtract blocks apart, join fuses a multiply into the
// add or subtract it drives, negation folds negations into the blocks around
// them. Each walks the blocks of a model in the model's order and hands each
// block to its class's handler of the pass's kind; the handlers rewrite. A
// pass acts only when the model's device (from its "synthDevice..."
// parameters) supports single-precision multiply-add and the model has a
// unique reference chain.

#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>

#include "vorsk/pass.h"

namespace vorsk {

class Block;
class Model;

namespace internal {

// The blocks still to visit, first in first out. A block deleted while it
// waits is never handed out, also where the list holds it more than once or
// a new block took its address.
class FuseFloatWorkList {
public:
  void clear();
  void push(Block& block);
  // Forgets every waiting entry of the block.
  void dropDying(Block& block);
  // The next waiting block, or null when none is left.
  Block* pop();

private:
  std::list<std::pair<Block*, std::uint64_t>> mEntries;
  // Bumped by each deletion of a block that was ever queued.
  std::unordered_map<const Block*, std::uint64_t> mGeneration;
};

} // namespace internal

class FuseFloatSplitPass : public ModelPass {
  VORSK_PASS_MEMBERS(FuseFloatSplitPass);

public:
  FuseFloatSplitPass();
  ~FuseFloatSplitPass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
  void declare(PassDeclarations& declarations) override;

private:
  internal::FuseFloatWorkList mWorkList;
};

class FuseFloatJoinPass : public ModelPass {
  VORSK_PASS_MEMBERS(FuseFloatJoinPass);

public:
  FuseFloatJoinPass();
  ~FuseFloatJoinPass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
  void declare(PassDeclarations& declarations) override;

private:
  internal::FuseFloatWorkList mWorkList;
};

// Also visits every block of the model that the design reports as created or
// changed while the pass runs, so that negation folds chain.
class FuseFloatNegPass : public ModelPass {
  VORSK_PASS_MEMBERS(FuseFloatNegPass);

public:
  FuseFloatNegPass();
  ~FuseFloatNegPass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
  void invalidate(Block& block) override;
  void declare(PassDeclarations& declarations) override;

private:
  // The model being processed; null outside apply for a model.
  Model* mCurrentModel = nullptr;
  internal::FuseFloatWorkList mWorkList;
};

} // namespace vorsk
