#pragma once
// Makes a folded design safe for blocks that keep state and for outputs.
// A shared functional unit must see a harmless ("no-op") value on some
// inputs (output blocks, counters, accumulators, enables of memories and
// FIFOs, ...) whenever it executes none of its operations. Two rewrites
// see to it:
// - before scheduling, every stateful operation that serves several
//   channels becomes one single-channel operation per channel;
// - once the machine is inferred, every unit input that needs a no-op value
//   gets a constant unit producing it, routed through a feedthrough as the
//   input's driver 0, and the input's select ROM is created or widened.

#include <boost/shared_ptr.hpp>

#include "sharemill/core/operation_type.h"
#include "vorsk/corevalues.h"

namespace folder {

class FuAllocation;
class InputDescription;
class MachineComponentFactory;
struct MachineDescription;
class Schedule;

class OutputsAndStateHandler {
public:
  // Replaces every stateful operation with two or more channels (output
  // blocks excepted) by one operation per channel, each wired to its own
  // channel's driver and driven terminals.
  static void dechanneliseStatefulOperations(InputDescription& inputDescription);

  // Gives every unit input that needs a no-op value a constant source as
  // driver 0 (constant units shared per value and type, existing ones
  // reused) and a select ROM that covers the new driver.
  static void modifyMachineDescriptionToHandleOutputsAndBlocksWithState(
      MachineDescription* md, const Schedule& schedule, const FuAllocation& fuAllocation,
      boost::shared_ptr<MachineComponentFactory> factory);

  // The type of a constant unit that produces the value at the type: block
  // type "constBlock" with "constValue" and "constType", no inputs and one
  // output "primWireOut" of the type.
  static OperationType constantOperationType(const vorsk::ValueRefBase<vorsk::NumberValue>& value,
                                             const vorsk::PureValueRef& type);
};

} // namespace folder
