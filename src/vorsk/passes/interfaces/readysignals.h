#pragma once
// Ready signals. A ready block ("readyBlock") stands for the ready signal of
// a channel; it is used correctly only when its output drives exactly one
// input, and that input belongs to a channel-output block.
//
// CheckReadySignalsUsePass finds the first ready block used in any other way
// (models in design order, blocks in model order) and keeps a text that
// names it for a person. DecomposeReadySignalsPass replaces every ready
// block by a constant 1 of one unsigned bit.

#include <cstdint>
#include <string>

#include "vorsk/pass.h"
#include "vorsk/refbase.h"

namespace vorsk {

class Block;
class Model;

class CheckReadySignalsUsePass : public Pass {
  VORSK_PASS_MEMBERS(CheckReadySignalsUsePass);

public:
  CheckReadySignalsUsePass();
  ~CheckReadySignalsUsePass() override;
  void apply(PassContext& context) override;

  // True until a run found every ready block used correctly.
  bool isWronglyUsedReadyBlock() const;
  // The simulink path of the first wrongly used ready block, or else its
  // name. Asking before a run, or after a run that found nothing, is an
  // internal restriction. The text is taken during the check, so it stays
  // readable after later passes deleted the block.
  std::string firstWronglyUsedReadyBlockHumanIdentifier() const;

private:
  bool m_passHasBeenRun;
  std::int32_t m_checkResult;
  bool m_firstProblematicBlockFound;
  std::string m_firstProblematicBlockHumanId;
};

class DecomposeReadySignalsPass : public ModelPass {
  VORSK_PASS_MEMBERS(DecomposeReadySignalsPass);

public:
  DecomposeReadySignalsPass();
  ~DecomposeReadySignalsPass() override;
  using ModelPass::apply;
  // Replaces each ready block of the model by "<name>_constOne", a constant
  // 1 of type ufixed(1, 0) that every reader of the ready block now reads.
  void apply(ModelPassContext& context) override;

private:
  Block* newConstOneBlock(Model& model, const PureValueRef& name);
};

} // namespace vorsk
