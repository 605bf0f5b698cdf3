#pragma once
// Moving design content between models: the model replacer gives a model the
// contents of another (the folded subsystem keeps its name, place and
// parameters), and the domain move splits a model's schedule-domain list
// when some of its blocks were lifted into another model.

#include "sharemill/frontend/widening_pass.h"

namespace vorsk {
class Model;
}

namespace folder {

class ModelReplacer {
public:
  // Deletes the target's blocks and gives it a copy of every block, wire and
  // connection of the source, with their parameters; the target keeps its
  // own parameters except "synthScheduleDomains", which becomes the
  // source's (none when the source has none).
  void replaceModel(vorsk::Model& target, const vorsk::Model& source);
};

namespace ModelLifting {

// Splits the source's "synthScheduleDomains" (a tuple of entries (domain,
// begin or end, (block name, tag, point name))) between the two models: an
// entry whose block name is among the correspondence's lifted blocks goes to
// the lifted model's list with the block's name there; the others stay.
// Entries that are not tuples, or whose third element is missing or not a
// tuple, are dropped. Both lists are set (the lifted model's replaced,
// possibly by an empty tuple). A source without such a tuple changes
// nothing, and the lifted model's list is not written.
void moveDomainInformation(const LiftedModelCorrespondence& correspondence, vorsk::Model& source,
                           vorsk::Model& lifted);

} // namespace ModelLifting
} // namespace folder
