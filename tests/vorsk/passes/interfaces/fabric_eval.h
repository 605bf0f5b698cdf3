#pragma once
// A test-only, cycle-by-cycle evaluator of the blocks a generated bus slave
// fabric and its design-side routing are made of: input and output blocks,
// bus-in and bus-out blocks, unscheduled and boundary blocks (each output
// carries the input of the same name), goto/from pairs matched by tag and
// tag type anywhere in the design, constants, the equality comparator,
// bitwise AND and OR, bit select, bit join (input 0 least significant),
// reinterpreting cast, the read-back select block and the sync register,
// taken as one register loaded on its enable at each clock edge (both of
// its data outputs show the stored word).
//
// Values are bit patterns of at most 64 bits with a known width where the
// network gives one (a constant without a type has none). The test drives
// wires that no evaluated block drives (outputs of input blocks), reads any
// wire or port, and advances the clock with tick(). Whatever the evaluator
// cannot evaluate (an unknown block kind, an undriven input, a from without
// exactly one goto, a loop without a register, a join of an input of
// unknown width) is listed in errors() and evaluates to 0.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vorsk {
class Block;
class Design;
class Port;
class Wire;
} // namespace vorsk

namespace fabric_eval {

struct Bits {
  std::uint64_t value = 0;
  int width = -1;  // -1: unknown
};

class FabricEvaluator {
public:
  explicit FabricEvaluator(vorsk::Design& design);

  // The value a wire carries from now on (until set again).
  void set(const vorsk::Wire& wire, std::uint64_t value, int width);
  // The value on the wire, or on the wire driving the port, in this cycle.
  Bits value(const vorsk::Wire& wire);
  Bits value(const vorsk::Port& port);
  // A clock edge: every sync register whose enable input is 1 loads its
  // data input (kept in its data type's width); all registers load at once.
  void tick();

  const std::vector<std::string>& errors() const { return mErrors; }

private:
  Bits compute(const vorsk::Wire& wire);
  Bits input(const vorsk::Block& block, const std::string& what, const vorsk::Port* port);
  std::uint64_t registerState(const vorsk::Block& reg);
  const vorsk::Block* gotoFor(const vorsk::Block& from);
  void fail(const std::string& message);

  vorsk::Design& mDesign;
  std::map<const vorsk::Wire*, Bits> mDriven;
  std::map<const vorsk::Wire*, Bits> mComputed;
  std::set<const vorsk::Wire*> mInProgress;
  std::map<const vorsk::Block*, std::uint64_t> mState;
  std::vector<std::string> mErrors;
};

} // namespace fabric_eval
