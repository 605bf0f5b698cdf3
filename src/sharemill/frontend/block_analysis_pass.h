#pragma once
// A diagnostic pass of the folding preparation: for every model of the design
// that has a reference chain it writes into "block_analysis.log" (in the
// current directory) a line "<model name>:" and then, once each and in the
// kit's deep value order, the signature of every distinct kind of block in
// it, indented by one tab:
//   (<block type> (<port names>) (<wire names>) (<port types>) (<wire types>)
//    ((<parameter> <value>) ...))
// The ports are the block's parameters that hold a node value (a model
// block's model reference among them, with no type); the types are those
// the global type pass infers for the model's instance.
//
// modelOfNodeParam reads the model that a model block's "modelNode" refers
// to.

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "vorsk/pass.h"
#include "vorsk/refbase.h"

namespace vorsk {
class Block;
class GlobalTypePass;
class Model;
class Node;
} // namespace vorsk

namespace folder {

// The model the parameter's node value refers to; null when the parameter
// is absent, holds no node value or its node is not a model.
vorsk::Model* modelOfNodeParam(const vorsk::ValueRefBase<const vorsk::Value>& param);

class BlockAnalysisPass : public vorsk::Pass {
  VORSK_PASS_MEMBERS(BlockAnalysisPass);

public:
  BlockAnalysisPass();
  ~BlockAnalysisPass() override;
  void declare(vorsk::PassDeclarations& declarations) override;
  void apply(vorsk::PassContext& context) override;
};

namespace BlockAnalysisPassImpl {

using RefChain = std::vector<const vorsk::Block*>;

// The signature of one block.
class Blockdex {
public:
  Blockdex(const vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& chain);

  // (block type, (port names), (wire names), (port types), (wire types),
  //  ((parameter value) ...)).
  vorsk::ValueRefBase<vorsk::Value> constructKey() const;

  vorsk::ValueRefBase<vorsk::Value> m_blockType;
  std::vector<vorsk::ValueRefBase<vorsk::Value>> m_paramNames;
  std::map<vorsk::ValueRefBase<vorsk::Value>, vorsk::ValueRefBase<vorsk::Value>> m_paramValueMap;
  std::vector<vorsk::ValueRefBase<vorsk::Value>> m_portNames;
  std::vector<vorsk::ValueRefBase<vorsk::Value>> m_wireNames;
  std::vector<vorsk::ValueRefBase<vorsk::Value>> m_portTypes;
  std::vector<vorsk::ValueRefBase<vorsk::Value>> m_wireTypes;
};

// The deep value order of the two signatures' keys.
bool keyLess(const Blockdex& lhs, const Blockdex& rhs);

void analyseModel(std::ostream& os, const vorsk::Model& model, const RefChain& chain, vorsk::GlobalTypePass& types);
void writeModelHeader(std::ostream& os, int depth, const vorsk::Node& node);
void writeKeyLine(const Blockdex& signature, std::ostream& os, int depth);
std::string makeIndent(int depth);

} // namespace BlockAnalysisPassImpl
} // namespace folder
