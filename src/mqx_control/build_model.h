#pragma once
// The library IP model dispatch: every subsystem node of the block tree
// gets its synthesis model and every library IP block node the model of the
// generation layer that its builder makes; each handled model is registered
// in the root model's model cache under the block's path. Problems the user
// must fix become the control block's error status.

#include <map>
#include <string>

#include "simstruc.h"

class CModel;
class CModelOptions;
class TBlock;
class TModelBlock;

// What a builder gets for one library block.
struct BuildModelInfo {
  TModelBlock* block;
  SimStruct* simStruct;
  CModelOptions* options;
  // The block's full path as an identifier: the model's name.
  std::string name;
  // A builder clears it to refuse the block, with the reason in message.
  bool ok = true;
  std::string message;
};

using ModelBuilder = CModel* (*)(BuildModelInfo& info);

// The callback of TBlock::ApplyToAllBlocks; the context is the control
// block's SimStruct.
void buildBlockModel(TBlock* node, void* context);

// The builders by library model name (filled by the first dispatch).
const std::map<std::string, ModelBuilder>& modelBuilderTable();

// The builders.
CModel* buildDecimatingCIC(BuildModelInfo& info);
CModel* buildInterpolatingCIC(BuildModelInfo& info);
CModel* buildSingleRateFIR(BuildModelInfo& info);
CModel* buildInterpolatingFIR(BuildModelInfo& info);
CModel* buildDecimatingFIR(BuildModelInfo& info);
CModel* buildFractionalFIR(BuildModelInfo& info);
CModel* buildScale(BuildModelInfo& info);
CModel* buildMixer(BuildModelInfo& info);
CModel* buildComplexMixer(BuildModelInfo& info);
CModel* buildNCO(BuildModelInfo& info);
CModel* buildChannelViewer(BuildModelInfo& info);
CModel* buildReciprocal(BuildModelInfo& info);
CModel* buildDivide(BuildModelInfo& info);
