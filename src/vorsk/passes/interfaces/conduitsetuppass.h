#pragma once
// The conduits of a design's external ports. For every model, each input or
// output that reaches a channel block, a signal block or an IP block gets
// the role of its signal on the conduit ("data", "valid", "channel",
// "ready" or a streaming role) and the conduit's name; the records are then
// carried up through every model block that instantiates the model, so that
// each model of the hierarchy knows the roles of its own ports. The pass
// changes nothing in the design; its result is the table it keeps, which
// later runs on the same object add to.

#include <map>

#include "vorsk/corevalues.h"
#include "vorsk/pass.h"
#include "vorsk/refbase.h"

namespace vorsk {

class Block;
class Model;

struct ConduitInfo {
  ValueRefBase<StringValue> role;
  ValueRefBase<StringValue> conduitName;
};

class ConduitSetupPass : public Pass {
  VORSK_PASS_MEMBERS(ConduitSetupPass);

public:
  // Port names are interned values ordered by identity, so the order of a
  // model's records carries no meaning.
  using ModelConduits = std::map<PureValueRef, ConduitInfo>;
  using ConduitTable = std::map<const Model*, ModelConduits>;

  ConduitSetupPass();
  ~ConduitSetupPass() override;
  // Requires ModelTreePass.
  void declare(PassDeclarations& declarations) override;
  // Adds the records of the context's design to the table. A model
  // hierarchy that loops back on itself is reported as
  // "RECURSIVE_MODEL_REFERENCE" once per closing block, and records are not
  // carried through that block.
  void apply(PassContext& context) override;

  ConduitTable& getConduitInfos() { return mConduitInfos; }
  // The model's records; an empty map is entered for a model without any.
  ModelConduits& getConduitInfosForModel(const Model* model) { return mConduitInfos[model]; }

protected:
  // Records the ports of the model that reach the conduit block.
  void setupBlockConduits(const Block& block, const Model& model);
  // Copies the records of the model the block instantiates to the ports of
  // the holding model that reach the block.
  void setupModelConduits(const Block& block, const Model& model);

private:
  ConduitTable mConduitInfos;
};

} // namespace vorsk
