/*
 * Gives tests the handlers and designs to watch how aggregates are unrolled. A recording unroller
 * writes its callbacks to a shared log and follows a script found there under its block's name,
 * while two type rules cover the pack and unpack blocks. Other helpers build a scheduled-model
 * block whose handle describes scalar leaf ports while the block itself is connected through the
 * compound ones. The fixture's constructor registers the handlers; a script has to be in the log
 * before the unroller of its block is created.
 */
#include "test_aggunroll.h"

#include <map>
#include <typeinfo>

#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/passes/unrolling/unrollaggpass.h"

namespace test_design {

// Helpers of this file only; a named namespace keeps them apart from the
// other files of a unity batch.
namespace aggfix {

// An unset name gives a fixed text, so toString is not called on an invalid reference.
std::string nameOf(const vorsk::PureValueRef& name) { return name.valid() ? name->toString() : "<empty>"; }

std::string portName(const vorsk::Port& port) {
  return nameOf(port.getBlock().getName()) + "." + nameOf(port.getName());
}

std::string wireName(const vorsk::Wire& wire) {
  return nameOf(wire.getBlock().getName()) + "." + nameOf(wire.getName());
}

vorsk::BlockClass* classOf(vorsk::Context* ctx, const vorsk::StaticString& type) {
  return ctx->getBlockClass(vorsk::ValueRefBase<vorsk::Value>(type.get(ctx)));
}

vorsk::BlockClass* classOf(vorsk::Context* ctx, const char* type) {
  return ctx->getBlockClass(vorsk::ValueRefBase<vorsk::Value>(vorsk::StringValue::get(type, ctx)));
}

// A simple primitive unroller that logs every call and answers its block's
// script.
class RecordingAggregateUnroller : public vorsk::SimplePrimAggregateUnroller {
public:
  // The script is copied once, here: later changes to the log's scripts do not reach this
  // unroller. A block without an entry keeps a default script.
  RecordingAggregateUnroller(vorsk::Block& block, UnrollTestLog* log)
      : SimplePrimAggregateUnroller(block), mLog(log), mName(nameOf(block.getName())) {
    auto it = log->scripts.find(mName);
    if (it != log->scripts.end()) mScript = it->second;
  }

  // The base class is asked first in any case, then the script may replace its answer. The mode
  // finally returned is logged as a number, after a start such as "originalWire b.out" for wire
  // out of block b.
  AttachMode originalWire(vorsk::Wire& wire, const vorsk::AggregateTypeSpec& spec) override {
    const AttachMode fallback = SimplePrimAggregateUnroller::originalWire(wire, spec);
    const AttachMode mode = scripted("wire " + nameOf(wire.getName()), fallback);
    record("originalWire " + wireName(wire) + " " + aggregateSpecText(spec) + " -> " + std::to_string(mode));
    return mode;
  }
  AttachMode originalPort(vorsk::Port& port, const vorsk::AggregateTypeSpec& spec) override {
    const AttachMode fallback = SimplePrimAggregateUnroller::originalPort(port, spec);
    const AttachMode mode = scripted("port " + nameOf(port.getName()), fallback);
    record("originalPort " + portName(port) + " " + aggregateSpecText(spec) + " -> " + std::to_string(mode));
    return mode;
  }
  // Logging comes before the passive test, so a passive block still leaves its lines but skips the
  // base class's work. The other attach callbacks follow the same pattern.
  void preAttach() override {
    record("preAttach " + mName);
    if (!mScript.passive) SimplePrimAggregateUnroller::preAttach();
  }
  void attachPort(vorsk::Port& port, const vorsk::AggregateTypeSpec& spec, int index, vorsk::Wire& source) override {
    record("attachPort " + portName(port) + " " + aggregateSpecText(spec) + " " + std::to_string(index) + " <- " +
           wireName(source));
    if (!mScript.passive) SimplePrimAggregateUnroller::attachPort(port, spec, index, source);
  }
  void attachWire(vorsk::Wire& wire, const vorsk::AggregateTypeSpec& spec, int index,
                  vorsk::MaybePort& target) override {
    record("attachWire " + wireName(wire) + " " + aggregateSpecText(spec) + " " + std::to_string(index) + " -> " +
           nameOf(target.getBlock().getName()) + "." + nameOf(target.getName()));
    if (!mScript.passive) SimplePrimAggregateUnroller::attachWire(wire, spec, index, target);
  }
  void postAttach() override {
    record("postAttach " + mName);
    if (!mScript.passive) SimplePrimAggregateUnroller::postAttach();
  }

private:
  // Keys carry the kind, as in "wire x" or "port x", so a wire and a port of one name can be
  // scripted apart. The stored value is cast as it is and has to be a valid AttachMode number.
  AttachMode scripted(const std::string& what, AttachMode fallback) const {
    auto it = mScript.modes.find(what);
    return it == mScript.modes.end() ? fallback : static_cast<AttachMode>(it->second);
  }
  void record(const std::string& line) const { mLog->calls.push_back(line); }

  UnrollTestLog* mLog;
  std::string mName;
  UnrollScript mScript;
};

class RecordingAggregateUnrollHandler : public vorsk::AggregateUnrollHandler {
public:
  explicit RecordingAggregateUnrollHandler(UnrollTestLog* log) : mLog(log) {}
  vorsk::AggregateUnroller* createUnroller(vorsk::Block& block) const override {
    return new RecordingAggregateUnroller(block, mLog);
  }

private:
  UnrollTestLog* mLog;
};

// The aggregate of the numbered inputs 0, 1, ... (every one typed).
class AggregatePackTypeRule : public vorsk::TypeInferHandler2 {
public:
  // Members are fetched by number, not in enumeration order, so the ports have to be named 0 to
  // count - 1. Without ports, or while the spec is not valid, the output wire is not typed.
  void inferForward(vorsk::TypeInferAPI2& api) const override {
    vorsk::Context* ctx = vorsk::ContextMgr::get();
    std::size_t count = 0;
    for (vorsk::NameEnumerator names = api.getPortNames(); names.next();) ++count;
    if (count == 0) return;
    vorsk::AggregateTypeSpec spec;
    spec.beginAggregate();
    for (std::size_t i = 0; i < count; ++i) spec.addType(api.getPortType(vorsk::NumberValue::get(static_cast<int>(i), ctx)));
    spec.endAggregate();
    if (spec.valid()) api.setWireType(vorsk::A_APACK_WIRE_OUT.get(ctx), spec.toValue(ctx));
  }
};

// Wire i gets member i of the input's aggregate.
class AggregateUnpackTypeRule : public vorsk::TypeInferHandler2 {
public:
  void inferForward(vorsk::TypeInferAPI2& api) const override {
    vorsk::Context* ctx = vorsk::ContextMgr::get();
    const vorsk::AggregateTypeSpec spec(api.getPortType(vorsk::A_AUNPACK_PORT_IN.get(ctx)), ctx);
    if (!spec.isAggregate()) return;
    for (vorsk::NameEnumerator names = api.getWireNames(); names.next();) {
      const auto* number = dynamic_cast<const vorsk::NumberValue*>(names.get().get_ptr());
      // The sign is tested before the cast to unsigned, where -1 would become a huge number. With
      // three members, wires 0 to 2 are typed; wire 3 or a name that is no integer is skipped.
      if (!number || !number->isInt() || number->toInt() < 0 ||
          static_cast<std::uint64_t>(number->toInt()) >= spec.size())
        continue;
      api.setWireType(names.get(), spec.at(static_cast<std::size_t>(number->toInt())));
    }
  }
};

// Compound types stay whole here, unlike in leafMappings; a name listed twice keeps its last type.
vorsk::ScheduledModelTypes::ValueMap typeMap(DesignBuilder& builder, const std::vector<ScheduledPort>& ports) {
  vorsk::ScheduledModelTypes::ValueMap map;
  for (const ScheduledPort& port : ports) map[builder.str(port.name)] = builder.type(port.type);
  return map;
}

// The unroll mappings of the compound ports, and the scalar names with the
// leaf type.
vorsk::UnrollMappings leafMappings(DesignBuilder& builder, const std::vector<ScheduledPort>& ports,
                                   const std::string& leafType, vorsk::ScheduledModelTypes::ValueMap& ownTypes,
                                   std::vector<vorsk::PureValueRef>& ownNames) {
  vorsk::UnrollMappings mappings;
  for (const ScheduledPort& port : ports) {
    const vorsk::CompoundTypeInfo info = vorsk::CompoundTypeInfo::createFromValue(builder.type(port.type));
    if (!info.valid()) {
      ownTypes[builder.str(port.name)] = builder.type(port.type);
      ownNames.push_back(builder.str(port.name));
      continue;
    }
    // Leaves are numbered in iteration order: a compound port p with three leaves gives p_0, p_1
    // and p_2.
    int k = 0;
    for (auto it = info.begin(); it != info.end(); ++it, ++k) {
      const vorsk::PureValueRef leafName = builder.str(scheduledLeafName(port.name, k));
      mappings.addMapping(builder.str(port.name), *it, leafName);
      ownTypes[leafName] = builder.type(leafType);
      ownNames.push_back(leafName);
    }
  }
  return mappings;
}

} // namespace aggfix

std::string aggregateSpecText(const vorsk::AggregateTypeSpec& spec) {
  if (!spec.valid()) return "invalid";
  return typeText(spec.toValue(vorsk::ContextMgr::get()));
}

// The recording handler holds the bare log pointer, so the log must live as long as unrolling can
// run in this context. Delay blocks get the plain unroller and leave no lines in the log.
void registerAggregateUnrollTestClasses(vorsk::Context* ctx, UnrollTestLog* log) {
  aggfix::classOf(ctx, kUnrollRecordBlock)
      ->registerOwned<vorsk::AggregateUnrollHandler>(new aggfix::RecordingAggregateUnrollHandler(log));
  aggfix::classOf(ctx, vorsk::A_DELAY_BLOCK)
      ->registerOwned<vorsk::AggregateUnrollHandler>(
          new vorsk::AggregateUnrollHandlerT<vorsk::SimplePrimAggregateUnroller>());
  aggfix::classOf(ctx, vorsk::A_APACK_BLOCK)->registerOwned<vorsk::TypeInferHandler2>(new aggfix::AggregatePackTypeRule());
  aggfix::classOf(ctx, vorsk::A_AUNPACK_BLOCK)
      ->registerOwned<vorsk::TypeInferHandler2>(new aggfix::AggregateUnpackTypeRule());
}

// Leaf 2 of port p is p_2, so no other port on the same side may have that name.
std::string scheduledLeafName(const std::string& port, int leaf) { return port + "_" + std::to_string(leaf); }

// Blocks named as readers must already be in the model, because they are looked up while the
// outputs are connected.
vorsk::Block* scheduledModelBlock(DesignBuilder& builder, vorsk::Model* model, const std::string& name,
                                  const std::vector<ScheduledPort>& inputs, const std::vector<ScheduledPort>& outputs,
                                  const std::string& leafType) {
  vorsk::ScheduledModelTypes::ValueMap ownInputs, ownOutputs;
  std::vector<vorsk::PureValueRef> inputNames, outputNames;
  const vorsk::UnrollMappings inputMappings = aggfix::leafMappings(builder, inputs, leafType, ownInputs, inputNames);
  const vorsk::UnrollMappings outputMappings =
      aggfix::leafMappings(builder, outputs, leafType, ownOutputs, outputNames);
  vorsk::ScheduledModelHandle handle = vorsk::ScheduledModelHandle::createScheduledModelHandle(
      builder.str("generated"), vorsk::ScheduledModelPortList(inputNames, outputNames),
      vorsk::ScheduledModelTypes::createScheduledModelTypes(ownInputs, ownOutputs),
      vorsk::ScheduledModelDomains::createScheduledModelDomains({}, {}),
      vorsk::ScheduledModelTimesteps({}, {}));
  // The handle was created with the leaf ports only. The compound types are added beside them, and
  // the mappings tie the two together; all this precedes storeHandle, which turns the handle into
  // the parameter's value.
  handle.setOriginalModelTypes(vorsk::ScheduledModelTypes::createScheduledModelTypes(
      aggfix::typeMap(builder, inputs), aggfix::typeMap(builder, outputs)));
  handle.setInputUnrollMappings(inputMappings);
  handle.setOutputUnrollMappings(outputMappings);

  vorsk::Block* block = builder.block(model, name, &vorsk::A_SCHEDULED_MODEL_BLOCK);
  storeHandle(*block, handle);
  builder.setParam(block, vorsk::A_SCHEDULED_MODEL_ORIGINAL_TYPES, vorsk::A_TRUE);
  // Connections use the compound port names, not the leaf names; an input without a driver stays
  // unconnected.
  for (const ScheduledPort& input : inputs)
    if (input.driver) builder.connect(input.driver, block, input.name);
  for (const ScheduledPort& output : outputs) {
    vorsk::Wire* wire = builder.wire(block, output.name);
    for (const std::string& reader : output.readers) {
      // A reader is written as block.port and split at the first dot: b.in is port in of block b.
      const std::size_t dot = reader.find('.');
      auto* consumer = dynamic_cast<vorsk::Block*>(model->getChild(builder.str(reader.substr(0, dot))));
      // GoogleTest's fatal ASSERT macros need a function returning void, so a missing block is
      // reported without stopping and its connection is skipped.
      EXPECT_NE(consumer, nullptr) << "no block for reader " << reader;
      if (consumer) builder.connect(wire, consumer, reader.substr(dot + 1));
    }
  }
  return block;
}

// The parameter is decoded anew at each call, so the result reflects what the block holds at that
// moment.
vorsk::ScheduledModelHandle storedHandle(const vorsk::Block& block) {
  vorsk::Context* ctx = block.getContext();
  return vorsk::ScheduledModelHandle::fromValue(vorsk::to_pure(block.getParam(vorsk::A_SCHEDULED_MODEL_VALUE.get(ctx))));
}

void storeHandle(vorsk::Block& block, const vorsk::ScheduledModelHandle& handle) {
  vorsk::Context* ctx = block.getContext();
  block.setParam(vorsk::A_SCHEDULED_MODEL_VALUE.get(ctx), handle.toValue());
}

// GoogleTest constructs a new fixture for each test, so the handlers are in place before the test
// body runs.
AggregateUnrollDesignTest::AggregateUnrollDesignTest() { registerAggregateUnrollTestClasses(ctx, &unrolls); }

} // namespace test_design
