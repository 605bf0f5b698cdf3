// The pre-generation schedule: the passes it requests, in order, under the
// two feature settings; a hierarchical design taken through the whole
// schedule; the boundary unroll mappings it returns; and a failing pass.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "emitkit/generation_impl.h"
#include "generation_support.h"
#include "mqx_common/messages.h"
#include "test_design.h"
#include "util/feature_map.h"
#include "vorsk/block.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace schedule_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace vorsk;

// Every pass the schedule requests, once.
const char* const kScheduled[] = {
    "DeadModelPass",           "FlattenSimulinkPass",           "BusModelSetupPass",
    "DecodeMagicBusWiringPass", "ElideFromGotoPass",            "BusWiringPass",
    "ExportExtMemIfcPass",     "UnrollScheduledModelPass",      "UnrollAggregateCrossModelPass",
    "UnrollAggregatePass",     "UnrollVectorCrossModelPass",    "UnrollVectorPass",
    "UnrollComplexCrossModelPass", "UnrollComplexPass",         "ElideUnpackPass",
    "PrecisionAdjustmentPass", "ConstMultPass",                 "AggressiveDeadBlockLatePass",
    "PrepareTierPass",         "DecomposeReadySignalsPass",     "DecomposeCompositePass",
    "FuseFloatSplitPass",      "FuseFloatNegPass",              "FuseFloatJoinPass",
    "DecomposeFloatPass",      "FlattenExplicitPass",           "StandaloneModelPass"};
// The length follows the table, so a name added there gets its own recorder without a change
// elsewhere. It is 27 now; the full schedule has 33 requests because DeadModelPass occurs five
// times in it, and BusModelSetupPass and FuseFloatNegPass twice each.
constexpr std::size_t kScheduledCount = sizeof kScheduled / sizeof kScheduled[0];

// The 33 requests with both settings on, in order.
const std::vector<std::string> kFullSchedule{
    "DeadModelPass", "FlattenSimulinkPass", "DeadModelPass", "BusModelSetupPass", "DecodeMagicBusWiringPass",
    "ElideFromGotoPass", "BusModelSetupPass", "BusWiringPass", "ExportExtMemIfcPass", "UnrollScheduledModelPass",
    "UnrollAggregateCrossModelPass", "UnrollAggregatePass", "UnrollVectorCrossModelPass", "UnrollVectorPass",
    "UnrollComplexCrossModelPass", "UnrollComplexPass", "ElideUnpackPass", "PrecisionAdjustmentPass",
    "ConstMultPass", "AggressiveDeadBlockLatePass", "DeadModelPass", "PrepareTierPass", "DecomposeReadySignalsPass",
    "DecomposeCompositePass", "FuseFloatSplitPass", "FuseFloatNegPass", "FuseFloatJoinPass", "FuseFloatNegPass",
    "DecomposeFloatPass", "DeadModelPass", "FlattenExplicitPass", "DeadModelPass", "StandaloneModelPass"};

// One log shared by all recorders. It lives as long as the program, so it has to be cleared before
// each run whose requests are compared.
std::vector<std::string>& requestLog() {
  static std::vector<std::string> log;
  return log;
}

// Static because the passes return a reference to it and registration takes its address; a local
// object would leave both dangling.
internal::DefaultParamSettings& recorderSettings() {
  static internal::DefaultParamSettings settings;
  return settings;
}

// Stands in for the scheduled pass of index I and logs each run.
template <std::size_t I> class Recorder : public Pass {
public:
  // Registration takes a plain function, which cannot carry an index. Making the index a template
  // argument gives each name a create function of its own.
  static Pass* create() { return new Recorder<I>(); }
  const internal::DefaultParamSettings& __get_class_default_param_settings() const override {
    return recorderSettings();
  }
  std::string getName() const override { return kScheduled[I]; }
  void apply(PassContext&) override { requestLog().push_back(kScheduled[I]); }
};

// The fold expands to one registration for each index, in ascending order.
template <std::size_t... I> void registerRecorders(std::index_sequence<I...>) {
  (internal::registerPass(kScheduled[I], &Recorder<I>::create, &recorderSettings()), ...);
}

// A pass that fails, in place of one scheduled pass.
class Failing : public Pass {
public:
  static Pass* create() { return new Failing(); }
  const internal::DefaultParamSettings& __get_class_default_param_settings() const override {
    return recorderSettings();
  }
  // Has to be the name under which the test registers this class.
  std::string getName() const override { return "ConstMultPass"; }
  void apply(PassContext&) override { throw std::runtime_error("failing pass"); }
};

// Keeps what the generation layer reports (the device library's
// information among it) off standard output.
using emitkit_test::QuietHandler;

// Saves the process-wide state these tests change, namely the message handler and two features,
// and puts it back at the end together with the built-in passes. Without that, a test running
// later in the same process would meet the recorders or the failing pass.
class ScheduleTest : public test_design::TypeDesignTest {
protected:
  ScheduleTest() {
    mPreviousHandler = OSRLAMessageHandler::setMessageHandler(&quiet);
    // Whether a feature is defined is saved apart from its value, since the value read for an
    // undefined one is just the default passed here.
    for (const char* feature : {"DecodeMagic", "UseHardFloatingPoint"})
      mSaved.push_back({feature, ::util::FeatureIsDefined(feature), ::util::GetFeatureBooleanWithDefault(feature, true)});
  }
  ~ScheduleTest() override {
    // The real passes, the message handler and the feature settings as they
    // were.
    internal::registerBuiltinPasses();
    // The quiet handler is a member and is destroyed after this body, so it must be uninstalled
    // here, or the global pointer would outlive it.
    OSRLAMessageHandler::setMessageHandler(mPreviousHandler);
    for (const Saved& s : mSaved) {
      // A feature that was undefined is removed again and not set to false. The two are different:
      // unset gives the full schedule, while false shortens it.
      if (s.defined)
        ::util::SetFeatureBoolean(s.name, s.value);
      else
        ::util::RemoveFeature(s.name);
    }
  }

  // The value has a meaning only where defined is true.
  struct Saved {
    std::string name;
    bool defined;
    bool value;
  };
  std::vector<Saved> mSaved;
  QuietHandler quiet;
  OSRLAMessageHandler* mPreviousHandler = nullptr;
};

TEST_F(ScheduleTest, TheRequestsFollowTheFeatureSettings) {
  registerRecorders(std::make_index_sequence<kScheduledCount>());
  // Works on its own copy of the list and removes count entries from position first on. With 4 and
  // 3 it drops DecodeMagicBusWiringPass, ElideFromGotoPass and the second BusModelSetupPass; with
  // 24 and 4 it drops the four fusing passes, FuseFloatNegPass among them twice.
  auto without = [](std::vector<std::string> list, std::size_t first, std::size_t count) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(first),
               list.begin() + static_cast<std::ptrdiff_t>(first + count));
    return list;
  };
  struct Row {
    const char* what;
    int decodeMagic;  // -1 unset, else the setting
    int hardFloat;
    std::vector<std::string> expected;
  };
  // In the last row the later range is removed first, so that position 4 still means the same
  // entry for the second removal. The other way round, everything from position 24 on would have
  // moved down by three. That row expects 26 requests.
  const std::vector<Row> rows{
      {"both unset", -1, -1, kFullSchedule},
      {"both on", 1, 1, kFullSchedule},
      {"no decode magic", 0, 1, without(kFullSchedule, 4, 3)},
      {"no hard floating point", 1, 0, without(kFullSchedule, 24, 4)},
      {"both off", 0, 0, without(without(kFullSchedule, 24, 4), 4, 3)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A negative setting removes the feature, so a row does not inherit what the row before it has
    // set.
    for (auto [name, setting] : {std::pair{"DecodeMagic", row.decodeMagic}, std::pair{"UseHardFloatingPoint", row.hardFloat}}) {
      if (setting < 0)
        ::util::RemoveFeature(name);
      else
        ::util::SetFeatureBoolean(name, setting != 0);
    }
    requestLog().clear();
    // A design without models is enough, because the recorders only log their names and the
    // schedule requests them all the same.
    Design empty(ctx);
    generation_internal::runPreCModelGen(empty);
    EXPECT_EQ(requestLog(), row.expected);
    EXPECT_EQ(requestLog().size(), row.expected.size());
  }
  // Checks the helper itself: three of 33 entries gone leave 30, and after the removal of
  // positions 24 to 27 the former entry 28 moves up to 24.
  EXPECT_EQ(without(kFullSchedule, 4, 3).size(), 30u);
  EXPECT_EQ(without(kFullSchedule, 24, 4)[24], "DecomposeFloatPass");
}

TEST_F(ScheduleTest, APassThatThrowsEndsTheRunAndTheErrorPassesThrough) {
  // Only this pass is replaced; those before it are the real ones and run on the small design
  // below. It is part of the schedule under every feature setting, so the failure is reached
  // whatever the features are.
  internal::registerPass("ConstMultPass", &Failing::create, &recorderSettings());
  Model* top = model("top");
  setParam(top, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_INTERNAL_ROOT);
  connect(sourceWire(top, "x", "s8.4"), outputBlock(top, "output"), "y");
  EXPECT_THROW(generation_internal::runPreCModelGen(design), std::runtime_error);
}

// ---------------------------------------------------------------- the whole schedule

class PreGenerationTest : public ScheduleTest {
protected:
  // The fusing passes ask every model's device.
  void onDevice(Model* m) {
    m->setParam(key(A_SYNTH_DEVICE_FAMILY), str("Helvane IV"));
    m->setParam(key(A_SYNTH_DEVICE_SPEED_GRADE), str("fast"));
  }

  // Fixes the type of a wire by hanging a pin block on it. The pin gets no output here, so the
  // wire's other readers are not affected.
  Block* typePin(Model* m, const std::string& name, Wire* in, const std::string& shortType) {
    Block* pin = block(m, name, &A_TYPE_PIN_BLOCK);
    pin->setParam(key(A_TYPE_PIN_TYPE), type(shortType));
    connect(in, pin, 0);
    return pin;
  }
  Block* binary(Model* m, const std::string& name, const StaticString& kind, Wire* a, Wire* b) {
    Block* x = block(m, name, &kind);
    connect(a, x, 0);
    // A null second operand makes a block with one input, as the absolute value needs.
    if (b) connect(b, x, 1);
    wire(x, "primWireOut");
    return x;
  }
  static Wire* out(Block* b) { return b->getWire(PureValueRef(A_PRIM_WIRE_OUT)); }
  // Whether any port or wire of the design has a vector or complex type.
  std::vector<std::string> compoundTypes() {
    // Runs the type passes anew on each call, so the answer reflects the design as it is at that
    // moment, before or after the schedule.
    test_design::TypeRun run = runTypePasses();
    std::vector<std::string> found;
    for (const Model& m : design) {
      std::vector<const Block*> chain;
      // A model for which no reference chain is found is left out, as its types are listed
      // relative to such a chain.
      if (!run.tree->getRefChain(m, chain)) continue;
      for (const std::string& line : typeLines(*run.types, m, chain)) {
        // The type is the last word of the line. A line ending in "v2:s8.4" counts as a vector by
        // its first letter and one ending in "cs8.4" as complex, while "s8.4" and "f23.8" are
        // scalars and are passed over.
        const std::string typeText = line.substr(line.rfind(' ') + 1);
        if (typeText[0] == 'v' || typeText[0] == 'c') found.push_back(line);
      }
    }
    return found;
  }
  std::vector<std::string> blocksOfType(std::initializer_list<const StaticString*> kinds) {
    // Collects "model/block" for each block whose type is one of the given kinds. The values are
    // compared by pointer, which relies on equal keys being one interned value.
    std::vector<std::string> found;
    for (const Model& m : design)
      for (const Block& b : m)
        for (const StaticString* kind : kinds)
          if (b.findParam(key(A_BLOCK_TYPE).get_ptr()) == key(*kind).get_ptr())
            found.push_back(text(m.getName()) + "/" + text(b.getName()));
    return found;
  }
};

TEST_F(PreGenerationTest, AHierarchicalDesignBecomesFlatScalarAndDecomposed) {
  // The synthesisable subsystem "top" and its scheduled subsystem "sub".
  Model* top = model("top");
  top->setParam(key(A_SIMULINK_PATH), str("design/top"));
  setParam(top, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_INTERNAL_ROOT);
  onDevice(top);
  Model* sub = model("sub");
  sub->setParam(key(A_SIMULINK_PATH), str("design/top/sub"));

  // top: inputs v (a vector), c (complex) and f (float) through a signal
  // input block; outputs through a signal output block.
  Block* in = inputBlock(top, "input", {"v", "c", "f"});
  typePin(top, "pin_v", in->getWire(str("v")), "v2:s8.4");
  typePin(top, "pin_c", in->getWire(str("c")), "cs8.4");
  typePin(top, "pin_f", in->getWire(str("f")), "f23.8");
  Block* sigIn = block(top, "sigIn", &A_SIGNAL_IN_BLOCK);
  connect(in->getWire(str("v")), sigIn, 0);
  connect(in->getWire(str("c")), sigIn, 1);
  connect(in->getWire(str("f")), sigIn, 2);
  // The output wires are named by the numbers 0 to 2 in the order of the inputs, so num(0) is the
  // vector, num(1) the complex value and num(2) the float.
  for (int k = 0; k < 3; ++k) wire(sigIn, k);
  // The vector goes into sub, whose result comes back through goto/from.
  Block* subBlock = modelBlock(top, "subBlock", sub);
  connect(sigIn->getWire(num(0)), subBlock, "v");
  // No wire leads from sub to this block. It is tied to the goto block in sub only by the tag
  // "absolute", so the two tags have to stay equal.
  Block* from = block(top, "from", &A_FROM_BLOCK);
  Wire::create(*from, key(A_FROM_WIRE_OUT));
  from->setParam(key(A_GOTO_TAG), str("absolute"));
  // The complex sum and the float sum.
  Block* csum = binary(top, "csum", A_ADD_BLOCK, sigIn->getWire(num(1)), sigIn->getWire(num(1)));
  Block* fsum = binary(top, "fsum", A_ADD_BLOCK, sigIn->getWire(num(2)), sigIn->getWire(num(2)));
  Block* sigOut = block(top, "sigOut", &A_SIGNAL_OUT_BLOCK);
  connect(from->getWire(key(A_FROM_WIRE_OUT)), sigOut, 0);
  connect(out(csum), sigOut, 1);
  connect(out(fsum), sigOut, 2);
  Block* output = outputBlock(top, "output");
  // Names the top's outputs o0, o1 and o2 for the vector result, the complex sum and the float
  // sum. The mapping checks at the end depend on this order.
  for (int k = 0; k < 3; ++k) connect(wire(sigOut, k), output, std::string("o") + std::to_string(k));
  // A terminal.
  connect(sigIn->getWire(num(1)), block(top, "term", &A_TERMINAL_BLOCK), 0);

  // sub: the absolute value (a composite block) of its vector input,
  // published under a global tag.
  Block* subIn = inputBlock(sub, "input", {"v"});
  Block* abs = binary(sub, "abs", A_ABS_BLOCK, subIn->getWire(str("v")), nullptr);
  Block* gotoBlock = block(sub, "goto", &A_GOTO_BLOCK);
  connect(out(abs), gotoBlock, A_GOTO_PORT_IN.getString());
  gotoBlock->setParam(key(A_GOTO_TAG), str("absolute"));
  // The tag has to be global, because the from block that reads it is in another model.
  setParam(gotoBlock, A_GOTO_TAG_TYPE, A_GOTO_TAG_TYPE_GLOBAL);
  outputBlock(sub, "output");

  // Shows that the search does find compound types in this design beforehand; otherwise the check
  // for none after the run would prove nothing.
  ASSERT_FALSE(compoundTypes().empty());
  const generation_internal::PreCModelGenInfo info = generation_internal::runPreCModelGen(design);

  EXPECT_THAT(listener.lines(), IsEmpty());
  EXPECT_THAT(quiet.ids, IsEmpty());
  EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
  // Only the top and the float component models are left; in the top the
  // only model blocks are float component instances.
  for (const Model& m : design) {
    const std::string name = text(m.getName());
    if (&m == top) continue;
    // Searching backwards from position 0 can match only at the start of the name, so this tests
    // for a prefix.
    EXPECT_EQ(name.rfind("(floatComponent top addBlock", 0), 0u) << name;
  }
  std::vector<std::string> modelBlocks = blocksOfType({&A_MODEL_BLOCK});
  // Without a model block in the design the loop below would pass without checking anything.
  ASSERT_FALSE(modelBlocks.empty());
  for (const Block& b : *top) {
    if (b.findParam(key(A_BLOCK_TYPE).get_ptr()) != key(A_MODEL_BLOCK).get_ptr()) continue;
    // The cast is needed because the parameter reference takes a non-const block; the block is
    // only read through it.
    const Model* referred = getModelFromParam(NodeParamRef(const_cast<Block*>(&b), key(A_MODEL_NODE)));
    ASSERT_NE(referred, nullptr);
    EXPECT_EQ(text(referred->getName()).rfind("(floatComponent", 0), 0u) << text(b.getName());
  }
  EXPECT_THAT(compoundTypes(), IsEmpty());
  // Each of these kinds was in the design before the run, so finding none shows that the goto/from
  // pair, the terminal and the absolute value have all been resolved or removed.
  EXPECT_THAT(blocksOfType({&A_GOTO_BLOCK, &A_FROM_BLOCK, &A_TERMINAL_BLOCK, &A_ABS_BLOCK}), IsEmpty());
  // The mappings name the unrolled pieces of the top model's ports; the
  // scalar ones have none.
  auto pieces = [&](const UnrollMappings& mappings, const char* port) {
    std::vector<std::string> names;
    for (const PureValueRef& name : mappings.getUnrolledPortNameList(str(port))) names.push_back(text(name));
    return names;
  };
  // The mappings are looked up by the model as it was before the run, which works because the top
  // model itself stays in the design while its ports are split.
  const UnrollMappings inputs = info.boundaryUnrollMappings.getInputUnrollMapping(top);
  const UnrollMappings outputs = info.boundaryUnrollMappings.getOutputUnrollMapping(top);
  EXPECT_THAT(pieces(inputs, "v"), ElementsAre("(v 0)", "(v 1)"));
  EXPECT_THAT(pieces(inputs, "c"), ElementsAre("(c real)", "(c imag)"));
  EXPECT_THAT(pieces(inputs, "f"), IsEmpty());
  // The vector reaches o0 through the subsystem and the goto/from pair and still arrives as two
  // elements, numbered from 0.
  EXPECT_THAT(pieces(outputs, "o0"), ElementsAre("(o0 0)", "(o0 1)"));
  EXPECT_THAT(pieces(outputs, "o1"), ElementsAre("(o1 real)", "(o1 imag)"));
  EXPECT_THAT(pieces(outputs, "o2"), IsEmpty());
}

TEST_F(PreGenerationTest, AScalarDesignGivesEmptyMappings) {
  Model* top = model("top");
  setParam(top, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_INTERNAL_ROOT);
  onDevice(top);
  Block* in = inputBlock(top, "input", {"a"});
  typePin(top, "pin", in->getWire(str("a")), "s8.4");
  Block* sum = binary(top, "sum", A_ADD_BLOCK, in->getWire(str("a")), in->getWire(str("a")));
  connect(out(sum), outputBlock(top, "output"), "y");
  const generation_internal::PreCModelGenInfo info = generation_internal::runPreCModelGen(design);
  // Compared as text with a mapping built by default, so a scalar port must leave no entry at all,
  // not even one with an empty list.
  EXPECT_EQ(text(info.boundaryUnrollMappings.getInputUnrollMapping(top).toValue()),
            text(UnrollMappings().toValue()));
  EXPECT_EQ(text(info.boundaryUnrollMappings.getOutputUnrollMapping(top).toValue()),
            text(UnrollMappings().toValue()));
  // A copy of the record is independent of the design.
  generation_internal::PreCModelGenInfo copy = info;
  // Assigns over a record that already has content, after the copy construction above.
  copy = info;
  EXPECT_EQ(text(copy.boundaryUnrollMappings.getInputUnrollMapping(top).toValue()),
            text(info.boundaryUnrollMappings.getInputUnrollMapping(top).toValue()));
}

} // namespace schedule_test
