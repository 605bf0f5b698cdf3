#pragma once
// The record of blocks that a folding pass moved from one model into a new
// model, by name, so that the schedule-domain entries of those blocks can
// follow them (ModelLifting::moveDomainInformation, model_replacer.h).

#include <map>
#include <set>

#include "vorsk/node.h"
#include "vorsk/refbase.h"

namespace folder {
namespace ModelLifting {

// Both passes that fill it keep a moved block's name in the new model, so
// every entry of nameMap maps a name to itself and its keys are exactly the
// members of liftedBlocks. Names are ordered by content.
struct LiftedModelCorrespondence {
  // The name of a moved block in the model it came from -> its name in the
  // new model.
  std::map<vorsk::PureValueRef, vorsk::PureValueRef, vorsk::NameCmp> nameMap;
  // The names, in the model they came from, of all moved blocks.
  std::set<vorsk::PureValueRef, vorsk::NameCmp> liftedBlocks;
};

} // namespace ModelLifting
} // namespace folder
