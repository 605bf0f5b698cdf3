#pragma once
// Design utilities shared by passes and the generation flow: schedule
// constraints (gathering them onto the schedule roots, renaming models in
// them, matching their model references) and the copying of parameters,
// models and whole designs.

#include <map>
#include <utility>
#include <vector>

#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Design;
class Model;
class Node;

class VorskUtils {
public:
  // Source node -> its clone.
  using OldNewNodeMap = std::map<const Node*, Node*>;

  VorskUtils() = delete;

  // Switches on, for the rest of the process, the validation of the
  // constraints that every later gathering collects.
  static void requireStrictScheduleConstraints();
  static bool strictScheduleConstraints();

  // Moves the schedule constraints of every inline tree onto its schedule
  // root, qualifying each netpoint with the model it was written in; every
  // inlined model learns its root ("synthRootScheduleModel"). Faults are
  // keyed errors; gathering always completes.
  static void gatherUpScheduleConstraints(Design& design);

  // Rewrites the netpoints of the model's constraints whose model reference
  // is (modelTag oldName) to (modelTag newName); returns how many changed.
  // Constraints and netpoints too short to hold a model reference are kept as
  // they are.
  static int replaceModelNamesInScheduleConstraints(Model& model, const PureValueRef& oldName,
                                                    const PureValueRef& newName);

  // Whether a netpoint's model reference designates the model (modelTag) or
  // the instance reached through the ref chain (refChainTag, compared from
  // the inner end over the length both share). A malformed reference is a
  // keyed error and matches nothing.
  static bool matchesModelOrRefChain(const PureValueRef& modelRef, const Model& model,
                                     const std::vector<const Block*>& refChain);
  // The same with the chain given by names, each model block as (the name
  // of its model, its own name), root first: a chain taken down before its
  // blocks were replaced still matches as it was.
  using RefChainNames = std::vector<std::pair<PureValueRef, PureValueRef>>;
  static RefChainNames refChainNames(const std::vector<const Block*>& refChain);
  static bool matchesModelOrRefChain(const PureValueRef& modelRef, const Model& model,
                                     const RefChainNames& refChainNames);

  // Sets every parameter of the source on the destination (port connections
  // included); parameters only the destination has stay.
  static void copyParams(Node& dest, const Node& src);

  // A copy of the model in the design (a clashing name becomes a duplicate
  // name) with its blocks, wires, parameters and connections; its schedule
  // constraints name the clone. Model references are not re-pointed.
  static Model* cloneModel(Design& dest, const Model& src, OldNewNodeMap* oldNewMap);

  // cloneModel of the model and of every model reachable from it through
  // model references, each cloned once; the clones refer to the clones.
  static Model* deepCloneModel(Design& dest, const Model& src);

  // Replaces the content of dest by a copy of src, model references
  // re-pointed to the copies. Cloning a design into itself changes nothing
  // (the map then records every node as its own clone).
  static void cloneDesign(Design& dest, const Design& src, OldNewNodeMap* oldNewMap);

private:
  static void setOldNewNodeMapping(OldNewNodeMap* oldNewMap, const Node* oldNode, Node* newNode);
};

// The model that a node value refers to, or null where the value is empty, is
// no node value or refers to a node that is no model.
Model* getModelFromParam(const ValueRefBase<const Value>& value);
Model* getModelFromParam(const ValueRefBase<Value>& value);

} // namespace vorsk
