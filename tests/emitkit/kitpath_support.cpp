// The kit path of the signal builders under test: kernels run on both
// paths, the one-model design, and the bit-for-bit comparison.

#include "kitpath_support.h"

#include <algorithm>
#include <ostream>

#include <gmock/gmock.h>

#include <mpfr.h>

#include "emitkit/vorsk_generation.h"
#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/kit_blocks.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "mqx_common/units.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace kitpath {

using mqx::Format;
using vorsk::Signal;

// Lets a failed comparison of two MadeSignal lists print readable entries. The signal pointer is
// left out, as it is in operator==, because the two paths make distinct objects.
std::ostream& operator<<(std::ostream& os, const MadeSignal& s) { return os << s.name << " " << s.format.toString(); }

namespace {

// The registered signals made since `first` (an index into createdSignals).
std::vector<MadeSignal> madeSince(std::size_t first) {
  // Names and formats are copied out here, so the two runs can be compared later although both
  // register their signals in the one shared list.
  std::vector<MadeSignal> made;
  const std::vector<Signal*>& all = SignalManager::createdSignals;
  // The scan starts at an index and not at an iterator, since a kernel appends to the list between
  // the moment `first` is taken and this call, and a growing vector may reallocate. If nothing was
  // appended the result is empty.
  for (std::size_t i = first; i < all.size(); ++i) made.push_back({all[i]->name(), Format::of(all[i]->getType()), all[i]});
  return made;
}

// Both paths go through this function, so a kernel sees the same options and a null enable on
// either side, and a difference in the results comes from the signals it was given.
void runKernel(const KernelCase& c, std::vector<Signal*>& os, const std::vector<Signal*>& is) {
  vorsk::FunctionGenerationOptions options;
  vorsk::FunctionGenerationOption subnormals(vorsk::FUNC_GEN_OPT_SUBNORMALS);
  // The list holds the address of a local, so the option is valid just until this function
  // returns. A kernel must not keep `options` beyond its call.
  if (c.subnormals) options.mOptions.push_back(&subnormals);
  c.kernel(os, is, nullptr, options);
}

} // namespace

// Gives the reference side of the comparison. The result owns the options and the model. In
// LayerRun the options are declared first, so they are destroyed after the model that was given
// their address.
LayerRun runOnLayer(const KernelCase& c) {
  LayerRun run;
  run.options = std::make_unique<CModelOptions>(true);
  run.model = std::make_unique<CModel>(run.options.get(), c.name + "_layer");
  std::vector<Signal*> is;
  // Named as the core generator names them: the unit's name as their
  // component.
  for (std::size_t i = 0; i < c.inputs.size(); ++i) {
    // The port's connection, type and name are wrapped in a new signal whose component is the case
    // name. buildUnitDesign does the same for its inputs, so names derived from the component can
    // match on the two paths.
    Signal* port = run.model->AddInputPort("x" + std::to_string(i), run.model->newType(c.inputs[i]));
    is.push_back(new Signal(run.model.get(), port->getConnection(), port->getType(), port->name(), c.name));
  }
  // Taken after the input signals exist, so that `made` begins with the kernel's own first signal.
  // Moving it above the loop could mix inputs into the list compared with the kit run.
  const std::size_t first = SignalManager::createdSignals.size();
  std::vector<Signal*> os;
  runKernel(c, os, is);
  run.made = madeSince(first);
  // Results become ports in kernel order: os[0] is q0, os[1] is q1. The kit design uses the same
  // order, and expectSameOutputs pairs outputs by index alone.
  for (std::size_t k = 0; k < os.size(); ++k) run.model->AddOutputPort("q" + std::to_string(k), os[k]);
  run.model->Make();
  return run;
}

// Wires up input block, channel-in block, kernel, channel-out block and output block in that
// order, since each stage takes wires of the one before. The design owns none of the input types;
// those stay in the returned KitRun.
KitRun buildUnitDesign(vorsk::Design& design, const KernelCase& c) {
  vorsk::Context* ctx = design.getContext();
  auto str = [&](const std::string& s) { return vorsk::PureValueRef(vorsk::StringValue::get(s, ctx)); };
  auto num = [&](int n) { return vorsk::PureValueRef(vorsk::NumberValue::get(n, ctx)); };
  auto key = [&](const vorsk::StaticString& k) { return vorsk::PureValueRef(k.get(ctx)); };
  // Parameters and ports share one call, setParam: a key with a value sets a parameter, a key with
  // a wire connects an input. This helper covers the first kind.
  auto setKey = [&](vorsk::Node* node, const vorsk::StaticString& k, const vorsk::PureValueRef& v) {
    node->setParam(key(k), vorsk::ValueRefBase<vorsk::Value>(v));
  };
  auto block = [&](vorsk::Model* m, const std::string& name, const vorsk::StaticString& type) {
    vorsk::Block* b = vorsk::Block::create(*m, name);
    setKey(b, vorsk::A_BLOCK_TYPE, key(type));
    return b;
  };

  KitRun run;
  // The model takes the case name, which is also how a test finds it again in a design read back
  // from XML.
  vorsk::Model* m = vorsk::Model::create(design, c.name);
  run.model = m;
  setKey(m, vorsk::A_SYNTH_OUTPUT_MODE, key(vorsk::A_SYNTH_OUTPUT_HDL_ROOT));
  setKey(m, vorsk::A_SYNTH_CLOCK_FREQ, vorsk::NumberValue::get(400.0, ctx));
  // The family comes from the case, so a case can choose a device on which the pre-generation
  // passes behave differently. The layer run does not read this field.
  setKey(m, vorsk::A_SYNTH_DEVICE_FAMILY, str(c.family));
  setKey(m, vorsk::A_SYNTH_DEVICE_SPEED_GRADE, str("fast"));
  setKey(m, vorsk::A_SYNTH_ATB_STM_FILE_MODE, key(vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY));

  // 1-3: the input block, its wires (valid, channel, the data) and a type pin
  // on each.
  vorsk::Block* inBlock = block(m, "inBlock", vorsk::A_INPUT_BLOCK);
  auto pinned = [&](const std::string& name, const Format& f) {
    // The wire is created by name alone. Its format is stated by a separate pin block that reads
    // the wire at input 0, for example pin_x0 for wire x0.
    vorsk::Wire* w = vorsk::Wire::create(*inBlock, name);
    vorsk::Block* pin = block(m, "pin_" + name, vorsk::A_TYPE_PIN_BLOCK);
    setKey(pin, vorsk::A_TYPE_PIN_TYPE, mqx::kitTypeOfFormat(f, ctx));
    pin->setParam(num(0), *w);
    return w;
  };
  // Valid is one unsigned bit and channel eight. They run beside the data from block to block and
  // are not handed to the kernel.
  vorsk::Wire* valid = pinned("xIn_v", Format::fixed(1, 0, false));
  vorsk::Wire* channel = pinned("xIn_c", Format::fixed(8, 0, false));
  std::vector<vorsk::Wire*> data;
  // data[i] follows c.inputs[i], and this index is kept through the channel-in block to is[i].
  // Kernels pick operands by position, so a changed order would give them other formats.
  for (std::size_t i = 0; i < c.inputs.size(); ++i) data.push_back(pinned("x" + std::to_string(i), c.inputs[i]));
  // 4-5: the channel-in block and the unit's input wires.
  vorsk::Block* xIn = block(m, "xIn", vorsk::A_CHANNEL_IN_BLOCK);
  // Valid and channel go in under their own keys, while data inputs are numbered from 0, so a
  // kernel may have any number of inputs without a clash.
  xIn->setParam(key(vorsk::A_PORT_VALID), *valid);
  xIn->setParam(key(vorsk::A_PORT_CHANNEL), *channel);
  for (std::size_t i = 0; i < data.size(); ++i) xIn->setParam(num(static_cast<int>(i)), *data[i]);
  // The unit's side of the channel-in block gets wires of its own. The kernel and the channel-out
  // block read these and not the wires of the input block.
  vorsk::Wire* unitValid = vorsk::Wire::create(*xIn, key(vorsk::A_WIRE_VALID));
  vorsk::Wire* unitChannel = vorsk::Wire::create(*xIn, key(vorsk::A_WIRE_CHANNEL));
  std::vector<Signal*> is;
  for (std::size_t i = 0; i < data.size(); ++i) {
    vorsk::Wire* w = vorsk::Wire::create(*xIn, num(static_cast<int>(i)));
    // The signal below gets a raw pointer to this type. Growth of the vector moves the unique_ptrs
    // but not the types they own, so pointers handed out for earlier inputs stay valid while the
    // loop runs.
    run.inputTypes.emplace_back(c.inputs[i].newType());
    is.push_back(new Signal(m, w, run.inputTypes.back().get(), "x" + std::to_string(i), c.name));
  }
  // 6: the kernel.
  const std::size_t first = SignalManager::createdSignals.size();
  std::vector<Signal*> os;
  runKernel(c, os, is);
  run.made = madeSince(first);
  // 7-9: the channel-out block, its wires and the output block.
  vorsk::Block* xOut = block(m, "xOut", vorsk::A_CHANNEL_OUT_BLOCK);
  xOut->setParam(key(vorsk::A_PORT_VALID), *unitValid);
  xOut->setParam(key(vorsk::A_PORT_CHANNEL), *unitChannel);
  for (std::size_t k = 0; k < os.size(); ++k) {
    // A result without bits has a null connection, and dynamic_cast turns null into null, so such
    // a result is reported below in the same way as one on some other kind of connection.
    auto* w = dynamic_cast<vorsk::Wire*>(os[k]->getConnection());
    // An ASSERT macro needs a function returning void, and this one returns the KitRun. The
    // failure is therefore recorded, input k stays unconnected and the build goes on.
    EXPECT_NE(w, nullptr) << "output " << k << " of " << c.name << " is on no kit wire";
    if (w) xOut->setParam(num(static_cast<int>(k)), *w);
  }
  vorsk::Block* outputBlock = block(m, "outputBlock", vorsk::A_OUTPUT_BLOCK);
  // The string keys name the design's outputs; for valid and channel they are made from the block
  // name xOut and a suffix, as xIn_v and xIn_c are on the input side.
  outputBlock->setParam(str("xOut_v"), *vorsk::Wire::create(*xOut, key(vorsk::A_WIRE_VALID)));
  outputBlock->setParam(str("xOut_c"), *vorsk::Wire::create(*xOut, key(vorsk::A_WIRE_CHANNEL)));
  for (std::size_t k = 0; k < os.size(); ++k)
    outputBlock->setParam(str("q" + std::to_string(k)), *vorsk::Wire::create(*xOut, num(static_cast<int>(k))));
  return run;
}

// Returns the number of vectors evaluated, not the number that agreed; differences are reported as
// test failures. Callers also check the count, so a run that compared nothing cannot pass
// unnoticed.
int expectSameOutputs(CModel& layer, CModel& kit, unsigned seed) {
  mqx::Evaluator a(layer);
  mqx::Evaluator b(kit);
  EXPECT_EQ(a.numInputs(), b.numInputs());
  EXPECT_EQ(a.numOutputs(), b.numOutputs());
  // The loops below take their bounds from `a` and index `b` with them, so unequal counts must
  // stop here. The 0 returned also fails the callers' check for more than 300 vectors.
  if (a.numInputs() != b.numInputs() || a.numOutputs() != b.numOutputs()) return 0;
  for (int k = 0; k < a.numInputs(); ++k) EXPECT_EQ(a.inputFormat(k), b.inputFormat(k)) << "input " << k;
  for (int k = 0; k < a.numOutputs(); ++k) EXPECT_EQ(a.outputFormat(k), b.outputFormat(k)) << "output " << k;
  // The vectors are made from the first model alone and fed to both, which is why the input
  // formats were compared first. The same seed is used again on a rerun, and 300 is a request: the
  // callers expect more lines than that back.
  const std::vector<mqx::testing::StimulusLine> lines = mqx::testing::seededStimulus(layer, 300, seed);
  int failures = 0;
  for (const mqx::testing::StimulusLine& line : lines) {
    for (int k = 0; k < a.numInputs(); ++k) {
      a.setInput(k, line.inputs[static_cast<std::size_t>(k)]);
      b.setInput(k, line.inputs[static_cast<std::size_t>(k)]);
    }
    a.evaluate();
    b.evaluate();
    // The limit of five counts over the whole run and not per vector. Once it is reached the
    // remaining vectors are still evaluated but no longer compared, which keeps a broken kernel
    // from flooding the log.
    for (int k = 0; k < a.numOutputs() && failures < 5; ++k) {
      if (mpz_cmp(a.output(k), b.output(k)) == 0) continue;
      ++failures;
      std::string inputs;
      // Inputs are printed in hexadecimal in port order, so a failing vector can be replayed by
      // hand.
      for (const simulation::MPZ& v : line.inputs) inputs += mpz_class(v.get()).get_str(16) + " ";
      ADD_FAILURE() << "output " << k << " differs on inputs " << inputs << ": layer "
                    << mpz_class(a.output(k)).get_str(16) << ", kit " << mpz_class(b.output(k)).get_str(16);
    }
  }
  return static_cast<int>(lines.size());
}

// Used as a fingerprint of the placed blocks: taken before and after the passes, it shows a
// changed opcode as well as a new or missing block. Casts are not operator blocks and do not
// appear.
std::vector<std::string> operatorBlocks(const vorsk::Model& model) {
  vorsk::Context* ctx = model.getContext();
  std::vector<std::string> lines;
  for (const vorsk::Block& b : model) {
    // Types are compared by pointer, which works because a key yields one value object per
    // context; a model must be checked with keys of its own context. A block such as the one for
    // range(x2, 2, 3) has no wire and is skipped, since its removal would mean nothing.
    if (b.findParam(vorsk::A_BLOCK_TYPE.get(ctx).get_ptr()) != vorsk::A_MQX_OPERATOR_BLOCK.get(ctx).get_ptr() ||
        b.getWireCount() == 0)
      continue;
    lines.push_back(b.getName()->toString() + " " + b.getParam(vorsk::A_MQX_OPCODE.get(ctx))->toString());
  }
  return lines;
}

// ---------------------------------------------------------------- the oracle

namespace {

// The kit type of every wire of the model's builder blocks and retyping
// casts differs from what the block says nowhere: "block wire: problem"
// lines.
std::vector<std::string> wireTypeProblems(vorsk::Design& design, const vorsk::Model& model) {
  // Type inference is run afresh on each call, so the check before generation and the one after it
  // each see the design as it stands then.
  vorsk::PassScheduler scheduler;
  scheduler.requirePass(vorsk::GlobalTypePass::sName);
  vorsk::PassResults results = scheduler.apply(design);
  // The pointer belongs to `results`, which must stay in scope for as long as types are asked for.
  auto* types = results.getPass<vorsk::GlobalTypePass>();
  vorsk::Context* ctx = design.getContext();
  std::vector<std::string> problems;
  for (const vorsk::Block& b : model) {
    const vorsk::Value* type = b.findParam(vorsk::A_BLOCK_TYPE.get(ctx).get_ptr());
    if (type == vorsk::A_MQX_OPERATOR_BLOCK.get(ctx).get_ptr()) {
      mqx::KitOperator op;
      std::string bad;
      // An operator that cannot be read has no usable result formats, so it becomes one problem
      // line and its wires are skipped.
      if (!mqx::readKitOperator(b, op, bad)) {
        problems.push_back(b.getName()->toString() + ": unreadable " + bad);
        continue;
      }
      for (const vorsk::Wire& w : b) {
        // Result wires are named by number: wire 1 is checked against op.results[1]. A number
        // beyond the results makes at() throw, and a wire with another kind of name is held
        // against a default Format.
        const auto* n = dynamic_cast<const vorsk::NumberValue*>(w.getName().get_ptr());
        const mqx::Format f = n ? op.results.at(static_cast<std::size_t>(n->toInt())) : mqx::Format();
        if (types->getType(w, {}) != mqx::kitTypeOfFormat(f, ctx))
          problems.push_back(b.getName()->toString() + " " + w.getName()->toString() + ": " +
                             types->getType(w, {})->toString() + " for " + f.toString());
      }
    } else if (type == vorsk::A_CAST_BLOCK.get(ctx).get_ptr()) {
      // Casts come from the retyping builders and record their target type as a parameter, so that
      // parameter is the yardstick here instead of an operator's result format. A cast without an
      // output wire has nothing to check.
      const vorsk::Wire* w = b.getWire(vorsk::A_PRIM_WIRE_OUT.get(ctx));
      if (w && types->getType(*w, {}) != vorsk::to_pure(b.getParam(vorsk::A_CAST_OUTPUT_TYPE.get(ctx))))
        problems.push_back(b.getName()->toString() + ": the cast's wire is " + types->getType(*w, {})->toString());
    }
  }
  return problems;
}

} // namespace

// The checks run from structure to behaviour: signal names and formats, wire types, surviving
// blocks, then bits. A failure early in the list usually explains the later ones, and most checks
// are EXPECT so that the rest still runs.
void expectBothPathsAgree(vorsk::Design& design, const KernelCase& kernelCase, unsigned seed) {
  LayerRun layer = runOnLayer(kernelCase);
  KitRun kit = buildUnitDesign(design, kernelCase);

  // One signal per result, with the layer's name and format, in order.
  EXPECT_EQ(kit.made, layer.made);
  EXPECT_THAT(wireTypeProblems(design, *kit.model), ::testing::IsEmpty()) << "before generation";
  // Generation works on this same model in place, so the list has to be taken before it. The check
  // below rejects a kernel that placed no operator at all, for which the later comparison would
  // show nothing.
  const std::vector<std::string> placed = operatorBlocks(*kit.model);
  EXPECT_FALSE(placed.empty());

  const vorsk::CModelDatabaseHandle handle = vorsk::runVorskGeneration(design);
  // The core model is looked up through the handle by its kit model. The handle stays in scope
  // until the comparison at the end is done.
  CModel* core = handle.getCModel(kit.model);
  ASSERT_NE(core, nullptr);
  // The pre-generation schedule rewrote no placed block and retyped no wire:
  // every block left is one placed, with its opcode (dead-block removal may
  // take blocks whose results nothing reads; the same bits below show that
  // they were dead).
  std::vector<std::string> left = operatorBlocks(*kit.model), before = placed;
  // std::includes needs both ranges sorted, and model order may change when blocks are removed.
  // Sorting copies leaves `placed` in its original order.
  std::sort(left.begin(), left.end());
  std::sort(before.begin(), before.end());
  // The test is one of inclusion: with a, b and c placed, a and c left passes, while a block with
  // a changed opcode gives a line that is not in the first list and fails.
  EXPECT_TRUE(std::includes(before.begin(), before.end(), left.begin(), left.end()))
      << ::testing::PrintToString(left) << " not all in " << ::testing::PrintToString(before);
  // An empty list is included in any other, so the check above would pass if generation had
  // removed every operator.
  EXPECT_FALSE(left.empty());
  EXPECT_THAT(wireTypeProblems(design, *kit.model), ::testing::IsEmpty()) << "after the pre-generation schedule";

  EXPECT_GT(expectSameOutputs(*layer.model, *core, seed), 300);
}

// ---------------------------------------------------------------- kernels

namespace {

// The parent model the outside units are made for (as the core generator
// makes a dummy one); never evaluated.
struct DummyParent {
  // Declared before the model because the model's initializer takes its address; members are built
  // in declaration order and destroyed in reverse.
  CModelOptions options{true};
  CModel model{&options, "dummyModel"};
};

DummyParent& dummyParent() {
  // Built on the first call and shared by the units of the different cases, so it exists before
  // any of them is constructed.
  static DummyParent parent;
  return parent;
}

// Eight exponent bits and 23 fraction bits, which with the sign make 32.
const Format single = Format::ieee(8, 23);

} // namespace

// The outside units are owned by the dummy model.
KernelCase floatAddCase() {
  // Static, so repeated calls reuse one unit; oracleCases() is called again for each test and each
  // test name. The lambda below can use it without a capture because of that static storage.
  static CFloatAdd* unit = new CFloatAdd(&dummyParent().model, "dummyAdd", 8, 23, 2, true, 0, 0, false, false);
  return {"FPAdd", {single, single},
          [](std::vector<Signal*>& os, std::vector<Signal*> is, Signal* enable,
                 vorsk::FunctionGenerationOptions& options) { unit->decomposeKernel(os, is, enable, options); }};
}

KernelCase floatMultCase() {
  static CFloatMult* unit = new CFloatMult(&dummyParent().model, "dummyMult", 8, 23, 2, true, false);
  return {"FPMul", {single, single},
          [](std::vector<Signal*>& os, std::vector<Signal*> is, Signal* enable,
                 vorsk::FunctionGenerationOptions& options) {
            // This option is a local of the lambda and the list holds its address. It is therefore
            // taken out again after the kernel, so that the caller's options do not keep a pointer
            // to a dead object.
            vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFPType> out(
                vorsk::FUNC_GEN_OPT_OUT_FP_TYPE, {8, 23});
            options.mOptions.insert(options.mOptions.begin(), &out);
            unit->decomposeKernel(os, is, enable, options);
            // Removes whatever is first, so it relies on the kernel leaving the front of the list
            // as it was. Options the caller had pushed, such as the one for subnormals, remain.
            options.mOptions.erase(options.mOptions.begin());
          }};
}

namespace {

// Types made by the every-builder kernel, kept for the process.
vorsk::Type* keep(vorsk::Type* type) {
  // Signals made by a kernel refer to these types after the kernel has returned, so they cannot be
  // locals. The store grows with each run of the kernel, and growth does not move the types
  // themselves.
  static std::vector<std::unique_ptr<vorsk::Type>> types;
  types.emplace_back(type);
  return type;
}
vorsk::Type* fixedType(int w, int f, bool s) { return keep(Format::fixed(w, f, s).newType()); }

// An MPFR number of the value at 200 bits.
struct Real {
  // A double has 53 significant bits, so it is held exactly at 200 bits and the rounding mode has
  // no effect here.
  explicit Real(double v) {
    mpfr_init2(x, 200);
    mpfr_set_d(x, v, MPFR_RNDN);
  }
  ~Real() { mpfr_clear(x); }
  // A copy would share the number's storage and clear it twice.
  Real(const Real&) = delete;
  Real& operator=(const Real&) = delete;
  mpfr_t x;
};

// Calls every builder family once at least; each family's results leave
// concatenated as one output.
void everyBuilder(std::vector<Signal*>& os, std::vector<Signal*> is, Signal*, vorsk::FunctionGenerationOptions&) {
  Signal* x0 = is[0];  // (70, 10, s): wider than 64 bits
  Signal* x1 = is[1];  // (12, -3, u): a negative fraction count
  Signal* x2 = is[2];  // (5, 0, u): a shift amount and table address
  Signal* x3 = is[3];  // ieee(8, 23)
  Signal* x4 = is[4];  // ieee(8, 23)
  Signal* x5 = is[5];  // (1, 0, u): an enable
  Signal* x6 = is[6];  // fplib(5, 10)
  Signal* x7 = is[7];  // (9, 4, s)
  // Constants have no operand to take a model from, so they are given the model of an input; this
  // lets the same code run on either path.
  vorsk::GenericModel* m = x0->getModel();

  // Floats and their fields.
  Signal* s3 = sign(x3);
  Signal* e3 = exponent(x3, "e3");
  Signal* f3 = fraction(x3);
  std::vector<Signal*> floats{s3, e3, f3, fracPadSignExtend2C(f3, s3, nullptr, "pad")};
  for (Signal* flag : getExceptions(x3, true)) floats.push_back(flag);
  for (Signal* flag : getExceptions(x6, x5, false, false, "ex6")) floats.push_back(flag);
  Signal* fa = fpAdd(x3, x4, nullptr, "fa");
  floats.push_back(fa);
  floats.push_back(fpSub(x3, x4, nullptr, "fs", false, true));
  floats.push_back(fpMul(x3, x4, x5, "fm", true, false));
  floats.push_back(fpMultAdd(x3, x4, fa, nullptr, "fma", false, true));
  floats.push_back(fpMultSub(x3, x4, fa, nullptr, "fms"));
  floats.push_back(fpMul(x6, x6, nullptr, "f6", false, false));
  floats.push_back(fpAdd(x3, x3, nullptr, "fa"));  // the same name again

  // Constants.
  simulation::MPZ wide;
  // 25 hexadecimal digits with a leading 5 need 99 bits, more than std::int64_t holds, and stay
  // positive in the signed 100-bit type of c2. The XML test finds this constant again by the name
  // c2.
  mpz_set_str(wide, "5a5a5a5a5a5a5a5a5a5a5a5a5", 16);
  std::vector<Signal*> constants{constant(m, fixedType(12, 0, false), 0xabc, "c1"),
                                 constant(m, fixedType(100, 7, true), wide, "c2"),
                                 constant(m, fixedType(6, 0, false), std::string("101101"), "c3"),
                                 constant(m, keep(new vorsk::FloatingPoint(8, 23)), std::int64_t{0x40490fdb}, "c4"),
                                 zero(m),
                                 one(m),
                                 constantFXP(m, -2.71828, 12, "cf"),
                                 constantPi(m, 80),
                                 constantPiO2(m, 20),
                                 constantPiO4(m, 30),
                                 constantOOPi(m, 70),
                                 constantAtan2ToMi(m, 70, 3)};

  // Bits.
  Signal* r0 = range(x2, 2, 3);  // no bits
  // The 32 bits of the float are read as an integer here and turned back into a float in the list
  // below, so one cast also has another cast as its operand.
  Signal* ri = reinterpret(x3, fixedType(32, 0, false), "ri");
  // The first range takes bits 68 down to 3, which is 68 - 3 + 1 = 66 bits, so the result is wider
  // than 64 bits as well. r0 takes part in the joins with zero bits and adds nothing to their
  // width.
  std::vector<Signal*> bits{range(x0, 68, 3),
                            r0,
                            of(x0, 69),
                            msb(x7),
                            lsb(x7),
                            msbU(x1),
                            lsbU(x1),
                            topRange(x0, 65),
                            topRangeS(x0, msbIdx(x7) + 10),
                            bottomRangeS(x7, 5),
                            rangeS(x0, fixedType(30, 4, true)),
                            rangeSE(x7, fixedType(14, 8, true), x5, "rse"),
                            signExtend(x7, 80),
                            truncateToLSB(x0, lsbIdx(x7) + 9),
                            rev(x1),
                            addLeadingOne(x1),
                            ulp(x7),
                            ri,
                            reinterpret(ri, keep(new vorsk::FloatingPoint(8, 23)), "rf"),
                            CastSigned(x1),
                            CastUnsigned(x7),
                            mul2si(x7, 3),
                            conc(s3, e3),
                            conc(s3, e3, f3, "cc3", keep(new vorsk::FloatingPoint(8, 23))),
                            conc(of(x0, 0), r0, x2, x5),
                            conc(std::vector<Signal*>{x5, x2, x1})};

  // Logic.
  std::vector<Signal*> logic{inv(x7),
                             And(x7, x1, nullptr, "a2"),
                             Or(x7, x1, x2, nullptr, "o3"),
                             Xor(x7, x1, x2, x5, nullptr, "xo4"),
                             Nand(x7, x1, x2, x5, x7, nullptr, "na5"),
                             Nor(x7, x1, x2, x5, x7, x1, x5, "no6"),
                             Xnor(x7, x1, x2, x5, x7, x1, x2, x5, nullptr, "xn8"),
                             And(std::vector<Signal*>{x0, x7, x5}),
                             AndR(x1),
                             OrR(x0),
                             NOrR(x2, x5)};

  // Arithmetic.
  Signal* product = mult(x1, x7);
  Real pi(3.14159265358979323846);
  // Replaces the start value, which is cut to a double, by pi rounded to the full 200 bits. The
  // wide constant multiplication below asks for 90 bits, more than a double could supply.
  mpfr_const_pi(pi.x, MPFR_RNDN);
  std::vector<Signal*> arithmetic{add(x0, x7, nullptr, "ad2"),
                                  add(x1, x7, x2, nullptr, "ad3"),
                                  add(std::vector<Signal*>{x1, x2, x7}),
                                  sub(x1, x7),
                                  addSub(x7, x1, x5),
                                  addWithCarryAndReset(x7, x1, x5, lsbU(x2)),
                                  mult(x0, x0, nullptr, "square"),
                                  product,
                                  truncMult(x7, x1, 10),
                                  multNormNoLeadOne(product, 8),
                                  fxpCstMult(x7, 0.7071067811865476, 16),
                                  fxpCstMult(x0, pi.x, 90, nullptr, "cm2", true),
                                  Min(x7, x1),
                                  Max(x7, x1),
                                  compareEQ(x7, x1),
                                  compareLT(x7, x1),
                                  compareLTE(x7, x1),
                                  compareGT(x7, x1),
                                  compareGTE(x7, x1)};

  // Selection.
  Signal* a2 = range(x2, 1, 0);
  // Three address bits reach eight entries and the two of a2 reach four, which are the sizes of
  // wideEntries and reals.
  Signal* a3 = range(x2, 2, 0);
  std::vector<simulation::MPZ> wideEntries(8);
  for (std::size_t i = 0; i < wideEntries.size(); ++i) {
    // Entry i is 3^(60+i) - i. Entry 0 needs 96 bits, while entry 4, 3^64 - 4, needs 102 and is
    // wrapped into the table's 100 bits, so the list covers both entries that fit and entries that
    // do not.
    mpz_ui_pow_ui(wideEntries[i], 3, 60 + static_cast<unsigned long>(i));
    mpz_sub_ui(wideEntries[i], wideEntries[i], static_cast<unsigned long>(i));
  }
  // The first two values are exact in the 18 fraction bits of the fixed-point table: 0.375 is
  // 98304 and -0.9921875 is -260096 in units of 2^-18. The other two have to be rounded.
  Real e1(0.375), e2(-0.9921875), e3r(1.5e-3), e4(0.7071067811865476);
  // These are pointers into the four locals above, which live until both tables have been built
  // from them.
  const std::vector<mpfr_ptr> reals{e1.x, e2.x, e3r.x, e4.x};
  // Edge cases among the selections: three mux inputs under a two-bit select, where code 3 has no
  // input of its own, and a table addressed by r0, whose zero bits reach exactly one entry.
  std::vector<Signal*> selection{mux(x7, x1, x5),
                                 mux(x1, x2, x7, addLeadingOne(x1), a2),
                                 mux(std::vector<Signal*>{x2, x5, x7}, a2),
                                 muxSelectEnc(a2, "3 1 2 0", fixedType(4, 0, false)),
                                 table(range(x2, 3, 0), std::vector<std::int64_t>{5, -3, 7, 100, -2048, 2047, 0, 1, 9, 8,
                                                                                  7, 6, 5, 4, 3},
                                       fixedType(12, 0, true), x5, "t1"),
                                 table(a3, wideEntries, fixedType(100, 0, false)),
                                 table(a2, reals, fixedType(20, 18, true)),
                                 table(a2, reals, keep(new vorsk::FloatingPoint(8, 23))),
                                 table(r0, std::vector<std::int64_t>{5}, fixedType(4, 0, false), nullptr, "t0")};

  // Shifts.
  std::vector<Signal*> shifts{leftShift(x0, x2, 5),
                              rightShiftNoSticky(x7, x2, 4),
                              rightShift(x1, x2, 5),
                              lzc(x0)};
  // This builder returns several signals, and each is joined to the output so that a difference in
  // any of them shows.
  for (Signal* s : lzcShifter(x1)) shifts.push_back(s);
  shifts.push_back(saturateShiftValue(x7, 20));
  for (Signal* s : saturateShiftValueReportSat(x7, 7)) shifts.push_back(s);

  // One output per family, in this order, tells which family differs: a failure on output 3 lies
  // in `logic`, one on output 6 in `shifts`. Joining also gives the results in the lists a reader,
  // so they are not dead.
  for (auto* family : {&floats, &constants, &bits, &logic, &arithmetic, &selection, &shifts})
    os.push_back(conc(*family));
}

} // namespace

KernelCase everyBuilderCase() {
  // The formats follow the order in which everyBuilder reads is[0] to is[7]. The case name becomes
  // a prefix of block names, and the XML test looks up everyBuilder_table, so renaming the case
  // changes that name too.
  return {"everyBuilder",
          {Format::fixed(70, 10, true), Format::fixed(12, -3, false), Format::fixed(5, 0, false), single, single,
           Format::fixed(1, 0, false), Format::fplib(5, 10), Format::fixed(9, 4, true)},
          &everyBuilder};
}

namespace {

// What the pre-generation passes would rewrite were it built of the kit's
// primitives: a single-precision product into a sum (fused into one
// multiply-add where the device has hard floating point, rounding once
// instead of twice), a product by a constant (constant multiplication) and
// a sum cut to fewer bits (precision adjustment).
void fusable(std::vector<Signal*>& os, std::vector<Signal*> is, Signal*, vorsk::FunctionGenerationOptions&) {
  Signal* product = fpMul(is[0], is[1], nullptr, "p", true);
  os.push_back(fpAdd(product, is[2], nullptr, "s", true));
  // The constant is an ordinary signal fed to mult, not a call of fxpCstMult, so this is a general
  // product that happens to have a constant operand.
  Signal* scaled = mult(is[3], constantFXP(is[3]->getModel(), 0.3, 10, "k"));
  os.push_back(truncateToLSB(add(scaled, is[3], nullptr, "acc"), -2));
}

} // namespace

KernelCase fusableCase() {
  // The false is the default of `subnormals`, written out because the family comes after it in the
  // aggregate.
  return {"passesKeptOff", {single, single, single, Format::fixed(16, 6, true)}, &fusable, false, "Helvane 10"};
}

// The test suite calls this anew for its size, for the test names and for each test, so order and
// count must be the same on every call. The index also picks the seed: case 2 runs with 9. Names
// become test names and must be unique.
std::vector<KernelCase> oracleCases() {
  // A copy of the plain adder case that shares its unit; the two differ in name and in the option
  // runKernel pushes.
  KernelCase subnormalAdd = floatAddCase();
  subnormalAdd.name = "FPAddSubnormals";
  subnormalAdd.subnormals = true;
  // The kernel is empty until it is assigned below; calling an empty std::function throws.
  KernelCase correctAdd{"FPAddCorrect", {single, single}, nullptr};
  // A second adder is needed because the settings that differ are constructor arguments, the sixth
  // and seventh, and not options of the kernel.
  static CFloatAdd* unit =
      new CFloatAdd(&dummyParent().model, "dummyAddCorrect", 8, 23, 2, false, 1, 0, false, false);
  correctAdd.kernel = [](std::vector<Signal*>& os, std::vector<Signal*> is, Signal* enable,
                             vorsk::FunctionGenerationOptions& options) {
    unit->decomposeKernel(os, is, enable, options);
  };
  return {floatAddCase(), subnormalAdd, correctAdd, floatMultCase(), everyBuilderCase(), fusableCase()};
}

} // namespace kitpath
