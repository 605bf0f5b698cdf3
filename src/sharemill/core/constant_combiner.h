#pragma once
// Combines the constants of a folded machine. In a basic machine every
// constant is a unit of its own that writes a feedthrough from which the
// consuming unit reads it through its input multiplexer. Combining gives
// every unit input that consumes constants one look-up-table unit driven
// by a ROM of constants (its contents, the constant each step needs, are
// filled when the machine is programmed, from the allocation of the
// constant operations to that unit), feeding one feedthrough in place of
// all the constant feedthroughs; the constant units leave the machine,
// but for a unit that carries a constant nothing reads, which stays
// unconnected so that its operation keeps a unit.

#include <boost/shared_ptr.hpp>

namespace folder {

class FuAllocation;
class MachineComponentFactory;
struct MachineDescription;
class Schedule;
class StorageAllocation;

class ConstantCombiner {
public:
  ConstantCombiner() = default;
  ConstantCombiner(const ConstantCombiner&) = default;
  ConstantCombiner& operator=(const ConstantCombiner&) = default;

  // Rewrites the machine, the unit allocation (constant operations move to
  // the ROM-driven units) and the storage allocation (variables of replaced
  // feedthroughs move to the new one) in place. The allocation must be
  // valid and complete, and every constant operation must drive at most
  // one port.
  void combineConstants(MachineDescription* md, FuAllocation& fuAllocation, const Schedule& schedule,
                        boost::shared_ptr<MachineComponentFactory> factory,
                        StorageAllocation& storageAllocation) const;
};

} // namespace folder
