// The generation entry: marking the roots of a design, generating a
// prepared design end to end with its schedule times, delay groups and
// component descriptions, failures that pass through and leave nothing
// behind, and the remaining generation on a caller's context.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "emitkit/vorsk_generation.h"
#include "generation_support.h"
#include "mqx_common/modelgen_database.h"
#include "mqx_common/modelgen_services.h"
#include "mqx_common/netlist.h"
#include "vorsk/block.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/pass.h"
#include "vorsk/key_constants.h"

namespace generation_entry_test {

using namespace emitkit_test;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// ---------------------------------------------------------------- roots

class SetSimulinkSynth : public GenerationTest {};

// All models are created first and marked by one call, so the rows share a design and the check
// covers both giving and removing modes side by side.
TEST_F(SetSimulinkSynth, ModelsWithADeviceBlockBecomeInternalRootsAndOthersLoseTheirMode) {
  struct Row {
    const char* model;
    PureValueRef hasDevice;  // empty: not set
    PureValueRef earlierMode;
    const char* expectedMode;  // "" for an empty mode
  };
  // Only the string "true", spelled exactly so, counts as having a device block: "TRUE", the
  // number 1 and a tuple holding "true" end like a missing value. An earlier mode has no say in
  // either direction. For example, withDeviceAndMode goes from the HDL root to the internal root,
  // and missingWithMode goes from the standalone root to no mode at all.
  const std::vector<Row> rows{
      {"withDevice", str("true"), PureValueRef(), "synthOutputInternalRoot"},
      {"withDeviceAndMode", str("true"), key(vorsk::A_SYNTH_OUTPUT_HDL_ROOT), "synthOutputInternalRoot"},
      {"false", str("false"), PureValueRef(), ""},
      {"TRUE", str("TRUE"), key(vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT), ""},
      {"number", num(1L), PureValueRef(), ""},
      {"tupleOfTrue", tuple({str("true")}), PureValueRef(), ""},
      {"missing", PureValueRef(), PureValueRef(), ""},
      {"missingWithMode", PureValueRef(), key(vorsk::A_SYNTH_OUTPUT_STANDALONE_ROOT), ""},
  };
  for (const Row& row : rows) {
    vorsk::Model* m = model(row.model, false);
    // An empty reference leaves the parameter absent instead of storing an empty value, which is
    // the case the "missing" rows need.
    if (row.hasDevice.valid()) set(m, vorsk::A_SIMULINK_HAS_DEVICE_BLOCK, row.hasDevice);
    if (row.earlierMode.valid()) set(m, vorsk::A_SYNTH_OUTPUT_MODE, row.earlierMode);
  }
  vorsk::vorskGenerationSetSimulinkSynth(design);
  // A second loop is needed because the marking works on the whole design at once. The models are
  // found again by name, as the first loop keeps no pointers.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.model);
    const vorsk::Model* m = design.getModel(str(row.model));
    ASSERT_NE(m, nullptr);
    const vorsk::ValueRefBase<const vorsk::Value> mode = m->getParam(key(vorsk::A_SYNTH_OUTPUT_MODE));
    // Reading the first character tells the cases apart: it is the terminating zero for "", which
    // selects the branch that expects no mode.
    if (*row.expectedMode) {
      ASSERT_TRUE(mode.valid());
      EXPECT_EQ(mode.get_ptr(), key(vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT).get_ptr());
    } else {
      EXPECT_FALSE(mode.valid());
    }
  }
}

// ---------------------------------------------------------------- end to end

class RunGeneration : public GenerationTest {
protected:
  // alpha: a + b and a * b (query keys "qSum", "qProd") into delays of 2
  // and 4 cycles of the group "g", through signal blocks; a product whose
  // result nothing reads carries the key "qDead". beta: the single-precision
  // sum of two inputs.
  void buildTwoRoots(vorsk::Design& d) {
    alpha = modelIn(d, "alpha", true);
    // The two fixed-point inputs differ in width and sign. The 10 and 2 of sfix for "a" give the
    // 12 bits that the component description is checked for later.
    std::vector<Wire*> in =
        signalIn(alpha, "sigIn", {input(alpha, "a", sfix(10, 2)), input(alpha, "b", ufix(6, 0))});
    vorsk::Block* sum = block(alpha, "sum", vorsk::A_ADD_BLOCK);
    connect(in[0], sum, 0);
    connect(in[1], sum, 1);
    set(sum, vorsk::A_SCHEDULE_QUERY_KEY, str("qSum"));
    vorsk::Block* prod = block(alpha, "prod", vorsk::A_MULT_BLOCK);
    connect(in[0], prod, 0);
    connect(in[1], prod, 1);
    set(prod, vorsk::A_SCHEDULE_QUERY_KEY, str("qProd"));
    // The output wire is asked for below but connected to no reader, so the key on this block must
    // be absent from the query keys after a run.
    vorsk::Block* dead = block(alpha, "dead", vorsk::A_MULT_BLOCK);
    connect(in[0], dead, 0);
    connect(in[0], dead, 1);
    out(dead);
    set(dead, vorsk::A_SCHEDULE_QUERY_KEY, str("qDead"));
    // Both delays sit in "g" with unequal lengths, so a group delay of 4 shows that the longest
    // was taken, and neither the first (2) nor the sum (6).
    signalOut(alpha, "sigOut",
              {{"y1", delay(alpha, "d1", out(sum), 2, "g")}, {"y2", delay(alpha, "d2", out(prod), 4, "g")}});

    beta = modelIn(d, "beta", true);
    std::vector<Wire*> f = signalIn(beta, "sigIn", {input(beta, "f1", single()), input(beta, "f2", single())});
    // A single-precision sum can be generated only with the unit factory that the fixture binds,
    // so this root is what makes a run fail when the binding is switched off.
    signalOut(beta, "sigOut", {{"s", prim(beta, "fsum", vorsk::A_ADD_BLOCK, {f[0], f[1]})}});
  }
  // The index must name a number in the tuple, because the result of the cast is dereferenced at
  // once. For a block with two inputs, 0 and 1 are the input times and 2 is the output time.
  int cycleOf(const vorsk::ValueRefBase<vorsk::PureTupleValue>& times, std::size_t i) {
    return dynamic_cast<const vorsk::NumberValue*>(times->maybeAt(i).get_ptr())->toInt();
  }

  // Each call of buildTwoRoots overwrites both pointers. A test that builds a second design must
  // save the first pair before it does so.
  vorsk::Model* alpha = nullptr;
  vorsk::Model* beta = nullptr;
};

TEST_F(RunGeneration, TwoRootsGiveTheirCoreModelsTimesDelaysAndDescriptions) {
  buildTwoRoots(design);
  // A negative delay the generation reports for a group is not recorded.
  contextHook() = [&](vorsk::CModelGenContext& context) {
    // The hook runs when the run makes its context, so it has to be set before runVorskGeneration
    // is called. The -3 must later be answered like a group that was never reported.
    context.database().setGroupDelays(*alpha, {{str("negative"), -3}});
  };
  vorsk::SchedulingInfo scheduling(design);
  vorsk::DelayGroupInfo delays;
  // One call fills three results: the handle that maps models to core models, the schedule times
  // by query key, and the delays by model and group.
  const vorsk::CModelDatabaseHandle handle = vorsk::runVorskGeneration(design, scheduling, delays);
  ASSERT_TRUE(handle.valid());
  CModel* alphaCore = handle.getCModel(alpha);
  CModel* betaCore = handle.getCModel(beta);
  ASSERT_NE(alphaCore, nullptr);
  ASSERT_NE(betaCore, nullptr);
  EXPECT_NE(alphaCore, betaCore);
  // The fixture sets this count to zero for each test, so a unit counted here was made by this
  // run.
  EXPECT_GE(floatUnitsMade(), 1) << "the float sum was built by the factory of the run's context";
  // No other model (the float component the sum became among them) has a
  // core model of its own.
  int others = 0;
  // The design is walked after the run, so models that the generation added are visited along with
  // the two roots.
  for (const vorsk::Model& m : design) {
    if (&m == alpha || &m == beta) continue;
    ++others;
    EXPECT_EQ(handle.getCModel(&m), nullptr) << m.getName();
  }
  // Without this check the loop above could pass by finding no further model to look at.
  EXPECT_GE(others, 1);

  // Both keys of live blocks, with the times of the block's input ports and
  // output wire; the product is not read before the sum's inputs are.
  EXPECT_THAT(scheduling.getQueryKeys(), UnorderedElementsAre(str("qSum"), str("qProd")));
  const auto sum = scheduling.getScheduleTimesForQueryKey(str("qSum"));
  const auto prod = scheduling.getScheduleTimesForQueryKey(str("qProd"));
  ASSERT_TRUE(sum.valid());
  ASSERT_TRUE(prod.valid());
  // Three entries are two input ports and one output wire. The size is asserted before cycleOf
  // reads index 2.
  ASSERT_EQ(sum->size(), 3u);
  ASSERT_EQ(prod->size(), 3u);
  EXPECT_EQ(cycleOf(sum, 0), 0);
  // Only the order of input and output is checked, not a latency. An output in the same cycle as
  // the inputs is accepted, so a change of operator timing does not break the test.
  EXPECT_GE(cycleOf(sum, 2), cycleOf(sum, 0));
  EXPECT_GE(cycleOf(prod, 2), cycleOf(prod, 0));

  // The group takes its longest delay; the negative one is left out.
  EXPECT_EQ(delays.getDelayForGroup(alpha, "g"), 4);
  // An answer of -1 means that no delay is recorded. It is expected for the dropped -3 and, on the
  // next line, for "g" asked of beta, since a group belongs to its model.
  EXPECT_EQ(delays.getDelayForGroup(alpha, "negative"), -1);
  EXPECT_EQ(delays.getDelayForGroup(beta, "g"), -1);

  // The component descriptions carry the conduits the conduit set-up found.
  for (const char* name : {"alpha", "beta"}) {
    const std::string tcl = kitgen::readFile(dir.file(std::string(name) + "_component.tcl"));
    EXPECT_THAT(tcl, HasSubstr("add_interface_port clk clk clk Input 1")) << name;
    EXPECT_THAT(tcl, HasSubstr(" conduit end")) << name;
  }
  EXPECT_THAT(kitgen::readFile(dir.file("alpha_component.tcl")), HasSubstr("add_interface_port exp_a a data Input 12"));
  // The width of 32 is that of the single-precision format: 1 sign bit, 8 exponent bits and 23
  // fraction bits.
  EXPECT_THAT(kitgen::readFile(dir.file("beta_component.tcl")), HasSubstr("add_interface_port exp_s s data Output 32"));
  // And the VHDL of both roots.
  EXPECT_TRUE(std::filesystem::exists(dir.file("alpha.vhd")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("beta.vhd")));
  // The streamed front() is evaluated only when the check fails, and then the list holds at least
  // one id, so an empty list is not read.
  EXPECT_TRUE(quiet.ids.empty()) << quiet.ids.front();
}

TEST_F(RunGeneration, ASecondRunWithTheSameInformationKeepsWhatItDoesNotSet) {
  buildTwoRoots(design);
  vorsk::SchedulingInfo scheduling(design);
  vorsk::DelayGroupInfo delays;
  vorsk::runVorskGeneration(design, scheduling, delays);
  // Both results of the first run are held on to, so that the checks after the second run can tell
  // a replaced entry from a kept one.
  const auto firstSum = scheduling.getScheduleTimesForQueryKey(str("qSum"));
  const auto firstProd = scheduling.getScheduleTimesForQueryKey(str("qProd"));
  ASSERT_TRUE(firstProd.valid());

  // A second design in which only the sum carries a key, read in a later
  // cycle (after a product), and a group of its own.
  vorsk::Design second(ctx);
  set(&second, vorsk::A_GENERATE_OUTPUT_PATH, str(dir.path()));
  vorsk::Model* gamma = modelIn(second, "gamma", true);
  Wire* x = input(gamma, "x", sfix(12, 0));
  // The product stands before the sum to push the sum's first input past cycle 0. That makes its
  // times differ from those the first design recorded under the same key.
  Wire* p = prim(gamma, "p", vorsk::A_MULT_BLOCK, {x, x});
  vorsk::Block* s = block(gamma, "s", vorsk::A_ADD_BLOCK);
  connect(p, s, 0);
  connect(x, s, 1);
  set(s, vorsk::A_SCHEDULE_QUERY_KEY, str("qSum"));
  output(gamma, "y", delay(gamma, "d", out(s), 6, "h"));
  // The same two objects are passed again. This design mentions neither "qProd" nor "g", so
  // whatever they hold for these afterwards comes from the first run.
  vorsk::runVorskGeneration(second, scheduling, delays);

  EXPECT_THAT(scheduling.getQueryKeys(), UnorderedElementsAre(str("qSum"), str("qProd")));
  EXPECT_EQ(scheduling.getScheduleTimesForQueryKey(str("qProd")), firstProd);
  const auto secondSum = scheduling.getScheduleTimesForQueryKey(str("qSum"));
  ASSERT_TRUE(secondSum.valid());
  // In the first design the sum reads its inputs at cycle 0, here at cycle 1 or later, so the
  // entry under "qSum" must have been replaced.
  EXPECT_NE(secondSum, firstSum);
  EXPECT_GE(cycleOf(secondSum, 0), 1) << "the product feeds the sum";
  // The delays of the first design's model are still found beside those of the second, because the
  // model is part of what is looked up.
  EXPECT_EQ(delays.getDelayForGroup(alpha, "g"), 4);
  EXPECT_EQ(delays.getDelayForGroup(gamma, "h"), 6);
}

TEST_F(RunGeneration, ADesignWithoutQueryKeysLeavesTheSchedulingInformation) {
  vorsk::Model* m = modelIn(design, "plain", true);
  Wire* a = input(m, "a", sfix(8, 0));
  output(m, "y", prim(m, "n", vorsk::A_NEG_BLOCK, {a}));
  vorsk::SchedulingInfo scheduling(design);
  const vorsk::ValueRefBase<vorsk::PureTupleValue> kept =
      vorsk::PureTupleValue::get(std::vector<PureValueRef>{num(7L)}, ctx);
  // This entry stands for something recorded earlier. The tuple with the single number 7 matches
  // no block of the design, so a run that cleared or rewrote the information would show.
  scheduling.setScheduleTimesForQueryKey(str("earlier"), kept);
  vorsk::DelayGroupInfo delays;
  const vorsk::CModelDatabaseHandle handle = vorsk::runVorskGeneration(design, scheduling, delays);
  // The root must still be generated; otherwise the unchanged scheduling information would prove
  // nothing.
  EXPECT_NE(handle.getCModel(m), nullptr);
  EXPECT_THAT(scheduling.getQueryKeys(), UnorderedElementsAre(str("earlier")));
  EXPECT_EQ(scheduling.getScheduleTimesForQueryKey(str("earlier")), kept);
}

TEST_F(RunGeneration, TheOneArgumentFormGivesTheSameDatabase) {
  buildTwoRoots(design);
  // The twin writes to a directory of its own. Both designs use the same model names, so in a
  // shared directory the second run's files could replace the first's before they are compared.
  kitgen::TempDir otherDir;
  vorsk::Design twin(ctx);
  set(&twin, vorsk::A_GENERATE_OUTPUT_PATH, str(otherDir.path()));
  // Saved now because building the twin points alpha and beta at its own models.
  vorsk::Model* const firstAlpha = alpha;
  vorsk::Model* const firstBeta = beta;
  buildTwoRoots(twin);

  const vorsk::CModelDatabaseHandle one = vorsk::runVorskGeneration(design);
  vorsk::SchedulingInfo scheduling(twin);
  vorsk::DelayGroupInfo delays;
  const vorsk::CModelDatabaseHandle three = vorsk::runVorskGeneration(twin, scheduling, delays);
  ASSERT_TRUE(one.valid());
  EXPECT_EQ(one.database()->size(), three.database()->size());
  // Each model of the first design is paired with its counterpart in the twin, and each is looked
  // up in the handle of its own run.
  const std::pair<const vorsk::Model*, const vorsk::Model*> pairs[] = {{firstAlpha, alpha}, {firstBeta, beta}};
  for (const auto& [a, b] : pairs) {
    CModel* x = one.getCModel(a);
    CModel* y = three.getCModel(b);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(x->GetFuncUnits().size(), y->GetFuncUnits().size());
    EXPECT_EQ(x->inputToOutputLatency(true), y->inputToOutputLatency(true));
    EXPECT_EQ(x->GetResourceUsage(), y->GetResourceUsage());
    // The texts are compared whole, so a difference in any generated line fails the test even when
    // units, latency and resources agree.
    EXPECT_EQ(kitgen::readFile(dir.file(x->GetFileName() + ".vhd")),
              kitgen::readFile(otherDir.file(y->GetFileName() + ".vhd")));
  }
}

// The flag is read when a context is set up, so clearing it before the run is enough. The fixture
// turns it on again for the next test.
TEST_F(RunGeneration, AKeyedErrorPassesThroughAndLeavesNothingAllocated) {
  // Without the factory the float sum cannot be generated.
  bindFloatFactory() = false;
  buildTwoRoots(design);
  // Counted after the design is built and just before the run, so the later comparison covers only
  // the nets that the run itself makes.
  const std::size_t netsBefore = CNet::liveCount();
  vorsk::SchedulingInfo scheduling(design);
  vorsk::DelayGroupInfo delays;
  bool thrown = false;
  // The exception is caught by hand so that its message can be checked for the block type that
  // could not be generated.
  try {
    vorsk::runVorskGeneration(design, scheduling, delays);
  } catch (const OSRLAException& e) {
    thrown = true;
    EXPECT_THAT(e.getMessage(), HasSubstr("addBlock"));
  }
  // The check in the handler is skipped when nothing is thrown, so the flag is what makes a run
  // without an error fail the test.
  EXPECT_TRUE(thrown);
  EXPECT_EQ(CNet::liveCount(), netsBefore);
  // The fixed-point blocks of alpha carry keys too, yet no times may be recorded from a run that
  // failed.
  EXPECT_TRUE(scheduling.getQueryKeys().empty());
}

// Stands in for the conduit set-up, which runs after the core models are
// made, and fails with a keyed error.
class FailingConduits : public vorsk::Pass {
public:
  // Every call makes a new pass and the class keeps no pointer to it, so the caller has to take
  // ownership.
  static vorsk::Pass* create() { return new FailingConduits(); }
  static vorsk::internal::DefaultParamSettings& settings() {
    // A local static lives to the end of the process, so the address handed to registerPass stays
    // valid after the test ends.
    static vorsk::internal::DefaultParamSettings s;
    return s;
  }
  const vorsk::internal::DefaultParamSettings& __get_class_default_param_settings() const override { return settings(); }
  // The name has to equal the one it is registered under, as this pass takes the place of the
  // conduit set-up.
  std::string getName() const override { return "ConduitSetupPass"; }
  void apply(vorsk::PassContext&) override { OSRLA_showErrorMessage("TEST_CONDUITS_FAILED"); }
};

// The failure comes late on purpose: the core models already exist when it is raised, so there is
// something to release.
TEST_F(RunGeneration, AFailingPassAfterGenerationPassesThroughAndLeavesNothingAllocated) {
  buildTwoRoots(design);
  // The registry outlives the test. The built-in passes are therefore registered again right after
  // the run, ahead of the checks, so that later tests get the real conduit set-up.
  vorsk::internal::registerPass("ConduitSetupPass", &FailingConduits::create, &FailingConduits::settings());
  const std::size_t netsBefore = CNet::liveCount();
  std::string message;
  try {
    vorsk::runVorskGeneration(design);
  } catch (const OSRLAException& e) {
    // The message stays empty when nothing is thrown, and the check for its text then fails.
    message = e.getMessage();
  }
  vorsk::internal::registerBuiltinPasses();
  EXPECT_THAT(message, HasSubstr("TEST_CONDUITS_FAILED"));
  EXPECT_GE(floatUnitsMade(), 1) << "the core models were made before the failure";
  EXPECT_EQ(CNet::liveCount(), netsBefore);
  EXPECT_FALSE(std::filesystem::exists(dir.file("alpha_component.tcl")));
}

// ---------------------------------------------------------------- remaining generation

class RemainingGeneration : public GenerationTest {
protected:
  // A root whose single-precision sum only the pre-generation schedule
  // makes into a float component, and a terminal it removes.
  vorsk::Model* floatRoot(const std::string& name) {
    // It is marked as an internal root, so the remaining generation has a model to build a core
    // model for.
    vorsk::Model* m = modelIn(design, name, true);
    Wire* a = input(m, "a", single());
    Wire* b = input(m, "b", single());
    Wire* s = prim(m, "s", vorsk::A_ADD_BLOCK, {a, b});
    // The input feeds both the sum and this terminal, so removing the terminal must leave the
    // wire's other reader in place.
    connect(a, block(m, "term", vorsk::A_TERMINAL_BLOCK), 0);
    output(m, "y", s);
    return m;
  }
  std::size_t models() const { return design.size(); }
};

TEST_F(RemainingGeneration, WithoutOptionsTheRootsAreGeneratedAndNothingIsWritten) {
  vorsk::Model* m = floatRoot("plainRoot");
  // The fixture registered its set-up callback before the test body began, so a context made here
  // also gets the float-addition factory.
  vorsk::CModelGenContext context;
  // The count before the run is fixed at 1, so the 2 or more expected after it can only come from
  // models the generation added.
  ASSERT_EQ(models(), 1u);
  vorsk::runRemainingGeneration(context, design);
  EXPECT_GE(models(), 2u) << "the float sum became a component";
  EXPECT_EQ(m->getBlock(str("term")), nullptr);
  EXPECT_NE(context.getCModelDatabase().getCModel(m), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(RemainingGeneration, WithOptionsTheFilesAreWrittenWhereAsked) {
  vorsk::Model* m = floatRoot("filedRoot");
  // A second directory, apart from the fixture's own, shows that the path in the options decides
  // where the files go.
  kitgen::TempDir target;
  vorsk::HDLGenOptions options;
  options.generateHDL = true;
  options.outputDirectory = target.path();
  vorsk::CModelGenContext context;
  vorsk::runRemainingGeneration(context, design, options);
  CModel* core = context.getCModelDatabase().getCModel(m);
  ASSERT_NE(core, nullptr);
  // The file name is taken from the core model, since that need not be spelled like the name of
  // the model.
  EXPECT_TRUE(std::filesystem::exists(target.file(core->GetFileName() + ".vhd")));
  EXPECT_EQ(m->getBlock(str("term")), nullptr);
}

TEST_F(RemainingGeneration, AssociatingMetaDataChangesNothing) {
  vorsk::Model* m = floatRoot("meta");
  // No generation runs in this test, so the block is the one floatRoot built and the pointer stays
  // good throughout.
  const vorsk::Block* s = m->getBlock(str("s"));
  const std::string before = s->getParam(key(vorsk::A_BLOCK_TYPE))->toString();
  const std::size_t params = s->param_size();
  // The block is passed both as the target and as the only entry of the list, and neither role may
  // add a parameter or alter its type.
  vorsk::associateMetaData(*s, vorsk::ValueRefBase<vorsk::Value>(str("note")), {s});
  EXPECT_EQ(s->param_size(), params);
  EXPECT_EQ(s->getParam(key(vorsk::A_BLOCK_TYPE))->toString(), before);
  EXPECT_EQ(models(), 1u);
}

} // namespace generation_entry_test
