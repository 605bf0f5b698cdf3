#pragma once
// A structural oracle for passes that rewire a model hierarchy (flattening,
// goto elision, float decomposition): it follows each input port of a leaf
// block through model blocks, input blocks and output blocks to the leaf
// block and wire that finally drive it.
//
// Instances are named by the chain of model blocks from a root model (a
// model that no model block of the design instantiates) down to them,
// written "mb1/mb2" ("" for a root). A leaf is any block that is not an
// input, output or model block; at a root the input and output blocks are
// leaves too (the design's own inputs and outputs), and so is a model block
// whose model is missing, in another design or already on the way down.
//
//   HierarchyResolver before(design);
//   std::string driver = before.driverOf(*port, chain);   // "mb/src.out"
//
// connectivity() compares designs whose leaves were renamed: each leaf
// instance is described by its "leafId" parameter (tagLeaves sets it to
// "<model>.<block>" before the pass; copies carry it) followed by the
// descriptions of what drives its ports, to a fixed depth. Two designs with
// the same leaves wired the same way give the same sorted list.

#include <string>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/wire.h"

namespace hierarchy_oracle {

using Chain = std::vector<const vorsk::Block*>;

// "mb1/mb2", "" for the empty chain.
std::string chainPath(const Chain& chain);

class HierarchyResolver {
public:
  // Leaves are collected below the given roots, or, when none are given,
  // below every model that no model block of the design instantiates.
  explicit HierarchyResolver(const vorsk::Design& design, const std::vector<const vorsk::Model*>& roots = {});

  // "path/leaf.wire" of the leaf wire that drives the port of a block seen
  // in the instance named by the chain ("leaf.wire" at a root); "unconnected"
  // when some step finds no connection (an undriven instance input or
  // output); "loop" for a ring of pure pass-throughs.
  std::string driverOf(const vorsk::Port& port, const Chain& chain) const;

  // Every leaf instance: "path/leaf.port <- driver" for each input port,
  // sorted; a leaf without ports gives "path/leaf".
  std::vector<std::string> connections() const;

  // Every leaf instance described by its "leafId" and, to the given depth,
  // the descriptions of its ports' drivers (a port that resolves to no
  // connection counts as absent); sorted.
  std::vector<std::string> connectivity(int depth = 4) const;

  // The root models and every leaf instance found below them.
  struct Leaf {
    const vorsk::Block* block;
    Chain chain;
  };
  const std::vector<Leaf>& leaves() const { return mLeaves; }

private:
  // The leaf wire that drives the port, the chain moved to its instance; null
  // with the reason in failure.
  const vorsk::Wire* resolve(const vorsk::Port& port, Chain& chain, std::string& failure) const;
  bool descends(const vorsk::Block& block, const Chain& chain) const;
  std::string describe(const vorsk::Block& leaf, const Chain& chain, int depth) const;
  void collect(const vorsk::Model& model, const Chain& chain);

  const vorsk::Design& mDesign;
  std::vector<Leaf> mLeaves;
};

// Sets "leafId" = "<model>.<block>" on every block of the design that is not
// a model block (the input and output blocks included), so that copies can
// be told apart from the blocks they were made from.
void tagLeaves(vorsk::Design& design);

} // namespace hierarchy_oracle
