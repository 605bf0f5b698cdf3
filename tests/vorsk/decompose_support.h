#pragma once
// Shared helpers of the decomposition and rewrite tests: a listener that
// records the blocks a pass creates, in creation order, and a one-line
// description of a block (name, type, parameters, input drivers, outputs).

#include <string>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/pass.h"

namespace decompose_support {

// Records the blocks born in a design, in order; a block that dies is
// struck off (its address may serve a later block).
class BlockBirths : public vorsk::DesignListener {
public:
  void notifyBirth(vorsk::Node* node) override;
  void notifyDying(vorsk::Node* node) override;
  // The blocks that still live, in creation order.
  std::vector<vorsk::Block*> living() const;
  std::vector<vorsk::Node*> born;
};

// Runs the composite decomposition (with type inference) on the design and
// gives the pass results; births records the blocks it creates.
vorsk::PassResults runCompositeDecomposition(vorsk::Design& design, BlockBirths& births);

// "name type key=value ... port<-block.wire ... ->wire ...": parameters and
// ports sorted by key, types in short text, wires in name order.
std::string describeBlock(const vorsk::Block& b);

// Where the input of the block now reads from: "block.wire", or
// "<unconnected>".
std::string driverOf(const vorsk::Block& consumer, const vorsk::PureValueRef& port);

} // namespace decompose_support
