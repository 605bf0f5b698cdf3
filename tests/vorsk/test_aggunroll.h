#pragma once
// Fixtures of the aggregate and scheduled-model unrolling tests, beside
// those of test_unroll.h (same namespace, same call log):
//  - an aggregate unroll handler on the recording test class, whose
//    unrollers log every call and answer their block's script, and the
//    kit's simple primitive unroller on the delay block;
//  - type rules for the aggregate pack and unpack blocks;
//  - scheduled-model blocks made from a small description of the original
//    model's ports: the handle with its original types and unroll mappings,
//    the block's ports and its consumers.

#include <string>
#include <utility>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/scheduledmodelhandle.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"
#include "test_design.h"
#include "test_unroll.h"

namespace test_design {

// The short type text of the type specification's type ("a(s8.0,u1.0)", "s8.0"),
// "invalid".
std::string aggregateSpecText(const vorsk::AggregateTypeSpec& spec);

// Registers in the context (after registerUnrollTestClasses):
//  - on kUnrollRecordBlock, an aggregate unroll handler whose unrollers
//    answer the modes of their block's script ("port <name>", "wire
//    <name>"; ATTACH_DEEP otherwise), behave as the simple primitive
//    unroller unless the script is passive, and log into log->calls:
//      "originalWire b.w <spec> -> <mode>", "originalPort b.p <spec> -> <mode>",
//      "preAttach b", "attachPort b.p <spec> <index> <- <block>.<wire>",
//      "attachWire b.w <spec> <index> -> <block>.<port>", "postAttach b";
//  - on the delay block, AggregateUnrollHandlerT<SimplePrimAggregateUnroller>;
//  - on the aggregate pack block, a type rule making the aggregate of its
//    numbered inputs, and on the unpack block one giving wire i member i.
void registerAggregateUnrollTestClasses(vorsk::Context* ctx, UnrollTestLog* log);

// One input or output of a scheduled model's original (design-side) form.
struct ScheduledPort {
  ScheduledPort(std::string portName, std::string shortType, vorsk::Wire* drivingWire = nullptr,
                std::vector<std::string> readerPorts = {})
      : name(std::move(portName)), type(std::move(shortType)), driver(drivingWire), readers(std::move(readerPorts)) {}

  std::string name;
  // Original type, short text.
  std::string type;
  // For an input: the wire that drives it. For an output: the ports that
  // read it, "block.port" of the block's model.
  vorsk::Wire* driver = nullptr;
  std::vector<std::string> readers;
};

// The unrolled name that the fixture's mappings give leaf k of a compound
// port: "<name>_<k>".
std::string scheduledLeafName(const std::string& port, int leaf);

// A scheduled-model block in the model: block type "scheduledModelBlock",
// flag "scheduledModelOriginalTypes" = "true", and in "scheduledModelValue"
// a handle whose original types are the ports' types and whose input and
// output unroll mappings name leaf k (deep order) of every compound port
// scheduledLeafName(port, k). The scheduled model's own types give every
// unrolled name leafType. Inputs are connected to their drivers, and one
// output wire per output drives its readers.
vorsk::Block* scheduledModelBlock(DesignBuilder& builder, vorsk::Model* model, const std::string& name,
                                  const std::vector<ScheduledPort>& inputs, const std::vector<ScheduledPort>& outputs,
                                  const std::string& leafType = "s8.0");
// The handle stored on the block.
vorsk::ScheduledModelHandle storedHandle(const vorsk::Block& block);
// Stores the handle on the block.
void storeHandle(vorsk::Block& block, const vorsk::ScheduledModelHandle& handle);

// An unrolling test with the aggregate classes registered too.
class AggregateUnrollDesignTest : public UnrollDesignTest {
protected:
  AggregateUnrollDesignTest();
};

} // namespace test_design
