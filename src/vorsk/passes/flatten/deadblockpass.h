#pragma once
// Removal of dead blocks, model by model. A block is immortal when its
// class's DeadBlockHandler says so for the running pass (isImmortal with the
// pass's isLatePass); immortal blocks are never removed.
//  - DeadBlockPass, DeadBlockLatePass: remove every block that is not
//    immortal and whose outputs nothing reads, again and again, so chains
//    that fed only removed blocks go too.
//  - AggressiveDeadBlockPass, AggressiveDeadBlockLatePass: keep only the
//    immortal blocks and the blocks that drive them, directly or through
//    others; everything else goes, feedback loops included.
// The late passes ask the handlers with the late flag set, under which the
// base rule keeps nothing.
//  - DeadModelPass: removes every model that no model marked for output
//    ("synthOutputMode" set, whatever its value) instantiates, directly or
//    through other models.

#include "vorsk/pass.h"

namespace vorsk {

class Block;

class DeadBlockPass : public ModelPass {
  VORSK_PASS_MEMBERS(DeadBlockPass);

public:
  DeadBlockPass();
  ~DeadBlockPass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
  // The flag handed to DeadBlockHandler::isImmortal: false here.
  virtual bool isLatePass() const;

protected:
  // Whether the class's dead-block handler keeps the block in this pass.
  bool isImmortal(const Block& block) const;
};

class DeadBlockLatePass : public DeadBlockPass {
  VORSK_PASS_MEMBERS(DeadBlockLatePass);

public:
  DeadBlockLatePass();
  ~DeadBlockLatePass() override;

  bool isLatePass() const override;
};

class AggressiveDeadBlockPass : public DeadBlockPass {
  VORSK_PASS_MEMBERS(AggressiveDeadBlockPass);

public:
  AggressiveDeadBlockPass();
  ~AggressiveDeadBlockPass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
};

class AggressiveDeadBlockLatePass : public AggressiveDeadBlockPass {
  VORSK_PASS_MEMBERS(AggressiveDeadBlockLatePass);

public:
  AggressiveDeadBlockLatePass();
  ~AggressiveDeadBlockLatePass() override;

  bool isLatePass() const override;
};

class DeadModelPass : public Pass {
  VORSK_PASS_MEMBERS(DeadModelPass);

public:
  DeadModelPass();
  ~DeadModelPass() override;

  void apply(PassContext& context) override;
};

} // namespace vorsk
