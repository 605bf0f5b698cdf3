// Helpers of the tests of core models from design-kit models.

#include "kitgen_support.h"

#include <cstdlib>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>

#include "mqx_common/messages.h"
#include "mqx_common/modelgen_passes.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/netlist.h"
#include "mqx_common/synth.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "mqx_common/unit_factory_protocol.h"
#include "mqx_common/units.h"
#include "mqx_test_cores.h"
#include "mqx_test_support.h"
#include "vorsk/nons.h"
#include "vorsk/pass.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace kitgen {

// Members are initialised in declaration order, so m_dir has to be declared ahead of m_path, which
// is read from it.
TempDir::TempDir() : m_dir("mqx_kitgen"), m_path(m_dir.str()) {}

TempDir::~TempDir() = default;

// Binary mode keeps line ends as stored, so texts compare byte for byte. A path that can't be
// opened yields an empty string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// ---------------------------------------------------------------- builder

KitBuilder::KitBuilder() = default;
KitBuilder::~KitBuilder() = default;

PureValueRef KitBuilder::str(const std::string& s) const { return vorsk::StringValue::get(s, ctx); }
PureValueRef KitBuilder::num(long n) const { return vorsk::NumberValue::fromInt64(n, 0, ctx); }
PureValueRef KitBuilder::num(double d) const { return vorsk::NumberValue::get(d, ctx); }
PureValueRef KitBuilder::exact(const mpz_class& m, unsigned f) const {
  return vorsk::NumberValue::fromMPZ(m.get_mpz_t(), f, ctx);
}
PureValueRef KitBuilder::tuple(const std::vector<PureValueRef>& elements) const {
  return vorsk::PureTupleValue::get(elements, ctx);
}

// A model carries the HDL root output mode only when root is true; otherwise the attribute is left
// unset.
vorsk::Model* KitBuilder::model(const std::string& name, bool root) {
  vorsk::Model* m = vorsk::Model::create(design, name);
  if (root) set(m, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
  return m;
}

vorsk::Block* KitBuilder::block(vorsk::Model* m, const std::string& name, const vorsk::StaticString& type) {
  vorsk::Block* b = vorsk::Block::create(*m, name);
  set(b, vorsk::A_BLOCK_TYPE, type);
  return b;
}

vorsk::Wire* KitBuilder::wire(vorsk::Block* b, const std::string& name) { return vorsk::Wire::create(*b, str(name)); }
vorsk::Wire* KitBuilder::wire(vorsk::Block* b, int number) {
  return vorsk::Wire::create(*b, PureValueRef(vorsk::NumberValue::get(number, ctx)));
}
vorsk::Wire* KitBuilder::keyWire(vorsk::Block* b, const vorsk::StaticString& name) {
  return vorsk::Wire::create(*b, key(name));
}

// Reuses the output wire if the block has one, so repeated calls give the same wire instead of
// creating a second one under the same key.
vorsk::Wire* KitBuilder::out(vorsk::Block* b) {
  if (vorsk::Wire* existing = b->getWire(key(vorsk::A_PRIM_WIRE_OUT))) return existing;
  return keyWire(b, vorsk::A_PRIM_WIRE_OUT);
}

// A port is a parameter of the consumer whose value is the wire. The other overloads only turn a
// number, string or static key into the port name and end here. RefSim looks ports up by the same
// kinds of name, so number 0 and the string "0" are different ports.
void KitBuilder::connect(vorsk::Wire* w, vorsk::Block* consumer, const PureValueRef& port) {
  consumer->setParam(port, *w);
}
void KitBuilder::connect(vorsk::Wire* w, vorsk::Block* consumer, int port) {
  connect(w, consumer, PureValueRef(vorsk::NumberValue::get(port, ctx)));
}
void KitBuilder::connect(vorsk::Wire* w, vorsk::Block* consumer, const std::string& port) {
  connect(w, consumer, str(port));
}
void KitBuilder::connect(vorsk::Wire* w, vorsk::Block* consumer, const vorsk::StaticString& port) {
  connect(w, consumer, key(port));
}

void KitBuilder::set(vorsk::Node* node, const vorsk::StaticString& k, const PureValueRef& value) {
  node->setParam(key(k), value);
}
void KitBuilder::set(vorsk::Node* node, const vorsk::StaticString& k, const vorsk::StaticString& value) {
  node->setParam(key(k), key(value));
}

// All inputs of a model are wires of one shared block named "in", made on the first call. The wire
// gets its type from a pin block attached as an extra consumer, not from a parameter of the input
// block.
vorsk::Wire* KitBuilder::input(vorsk::Model* m, const std::string& name, const NumTypeSpec& t) {
  vorsk::Block* in = m->getBlock(str("in"));
  if (!in) in = block(m, "in", vorsk::A_INPUT_BLOCK);
  vorsk::Wire* w = wire(in, name);
  vorsk::Block* pin = block(m, "pin_" + name, vorsk::A_TYPE_PIN_BLOCK);
  set(pin, vorsk::A_TYPE_PIN_TYPE, type(t));
  connect(w, pin, 0);
  return w;
}

// Like the inputs, all outputs share one block, "out", made on demand. No type is pinned here, so
// the wire's type has to come from elsewhere in the model.
void KitBuilder::output(vorsk::Model* m, const std::string& name, vorsk::Wire* w) {
  vorsk::Block* out = m->getBlock(str("out"));
  if (!out) out = block(m, "out", vorsk::A_OUTPUT_BLOCK);
  connect(w, out, name);
}

// The position in inputs becomes the port number, so the order matters for blocks such as
// subtraction.
vorsk::Wire* KitBuilder::prim(vorsk::Model* m, const std::string& name, const vorsk::StaticString& type,
                              const std::vector<vorsk::Wire*>& inputs) {
  vorsk::Block* b = block(m, name, type);
  for (std::size_t i = 0; i < inputs.size(); ++i) connect(inputs[i], b, static_cast<int>(i));
  return out(b);
}

vorsk::Wire* KitBuilder::constant(vorsk::Model* m, const std::string& name, const PureValueRef& value,
                                  const NumTypeSpec& t) {
  vorsk::Block* b = block(m, name, vorsk::A_CONST_BLOCK);
  set(b, vorsk::A_CONST_VALUE, value);
  set(b, vorsk::A_CONST_TYPE, type(t));
  return out(b);
}

// Puts the caller's context into the scheduler state, where the generation passes find it by key.
// The names in added are scheduled first; an empty required name requests no further pass.
vorsk::PassResults runWithContext(vorsk::Design& design, vorsk::CModelGenContext& context,
                                  const std::vector<std::string>& added, const std::string& required) {
  vorsk::internal::registerPass(vorsk::CModelGenPass::sName, &vorsk::CModelGenPass::create,
                                &vorsk::CModelGenPass::__get_param_settings());
  vorsk::internal::registerPass(vorsk::HwTclGenPass::sName, &vorsk::HwTclGenPass::create,
                                &vorsk::HwTclGenPass::__get_param_settings());
  // The state is given the address of item, and item the address of the context, so all three have
  // to stay alive until apply returns.
  vorsk::PassSchedulerState state;
  vorsk::CModelGenContextStateItem item(&context);
  state.setItemOfState(vorsk::A_MODELGEN_CONTEXT_STATE_KEY, &item);
  vorsk::PassScheduler scheduler(&state);
  for (const std::string& name : added) scheduler.addPass(name);
  if (!required.empty()) scheduler.requirePass(required);
  return scheduler.apply(design);
}

// The pass results are a temporary that ends with this return statement; the database handle is
// what the caller keeps.
vorsk::CModelDatabaseHandle runGenerationPass(vorsk::Design& design, vorsk::CModelGenContext& context) {
  return runWithContext(design, context, {}, vorsk::CModelGenPass::sName)
      .getPass<vorsk::CModelGenPass>()
      ->getCModelDatabase();
}

// Maps each port name to its position in the core's port lists. set() and get() use that position
// to index the ports of m_core, so both lists must have the same order. m_outputNames keeps the
// outputs in that order too.
CoreDriver::CoreDriver(const Generation& g, const vorsk::Model* kit) : m_core(g.model(kit)) {
  const mqx::GeneratedCore& core = g.core(kit);
  for (std::size_t i = 0; i < core.inputs.size(); ++i) m_inputs[core.inputs[i].name->toString()] = i;
  for (std::size_t i = 0; i < core.outputs.size(); ++i) {
    m_outputs[core.outputs[i].name->toString()] = i;
    m_outputNames.push_back(core.outputs[i].name->toString());
  }
}

// Takes the stored integer, not the scaled value: 1.5 with one fraction bit is passed as 3. An
// unknown name makes at() throw rather than add an entry.
void CoreDriver::set(const std::string& name, const mpz_class& raw) {
  m_core->GetInputPorts().at(m_inputs.at(name))->setValue(CPortIn::O_DATA0, raw.get_mpz_t());
}

mpz_class CoreDriver::get(const std::string& name) {
  return mpz_class(m_core->GetOutputPorts().at(m_outputs.at(name))->getValue(CPortOut::I_DATA0));
}

// A null context is replaced by a default one. The context is stored in the result before the pass
// runs, so it lives on with the handle produced from it.
Generation generate(vorsk::Design& design, std::unique_ptr<vorsk::CModelGenContext> context) {
  Generation g;
  g.context = context ? std::move(context) : std::make_unique<vorsk::CModelGenContext>();
  g.handle = runGenerationPass(design, *g.context);
  return g;
}

// The factory is registered by address while the context moves into the returned Generation.
// Ownership stays with the caller, who has to keep the factory alive while the context may use it.
Generation generateWithFactory(vorsk::Design& design, const vorsk::StaticString& blockType,
                               vorsk::CModelGenContext::UnitFactory& factory, bool flag) {
  auto context = std::make_unique<vorsk::CModelGenContext>();
  context->setUnitFactory(blockType, &factory, flag);
  return generate(design, std::move(context));
}

// An empty result means that the call ended without an OSRLAException. Exceptions of other types
// pass through to the test.
std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const OSRLAException& e) {
    return e.getMessage();
  }
  return std::string();
}

mqx::testing::GhdlRun runBench(CModel& core, const std::string& directory) {
  const std::string entity = core.GetFileName();
  EXPECT_TRUE(core.WriteAutomaticKitcoreTestBench());
  // The handles are closed before GHDL reads the bench, so that buffered text has reached the
  // files.
  core.CloseTestbenchHandles();
  mqx::testing::writeStimulusFiles(core, directory, mqx::testing::seededStimulus(core, 150, 21),
                                   mqx::testing::ResponseSource::Evaluator);
  // The design file precedes the bench, because VHDL needs an entity analysed before a bench that
  // instantiates it.
  return mqx::testing::runGhdl(directory, {core.GetFileInModelDir(entity + ".vhd"), core.GetFileInModelDir(entity + "_tb.vhd")},
                               entity + "_tb");
}

// ---------------------------------------------------------------- float components

vorsk::Model* floatComponent(KitBuilder& k, vorsk::Model* holder, const vorsk::StaticString& blockType,
                             const std::vector<NumTypeSpec>& inputs, const NumTypeSpec& output) {
  // The model's name is a tuple of the holder's name, the block type and all port types, so
  // components that differ in any of these get different names. Two inputs give 3 + 2 + 1 = 6
  // elements.
  std::vector<PureValueRef> key{k.str("floatComponent"), holder->getName(), k.key(blockType)};
  for (const NumTypeSpec& t : inputs) key.push_back(k.type(t));
  key.push_back(k.type(output));
  vorsk::Model* m = vorsk::Model::create(k.design, k.tuple(key));
  k.set(m, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_FALSE);
  vorsk::Block* in = k.block(m, "input", vorsk::A_INPUT_BLOCK);
  vorsk::Block* out = k.block(m, "output", vorsk::A_OUTPUT_BLOCK);
  vorsk::Block* b = k.block(m, "block", blockType);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Input wires are numbered, not named as in KitBuilder::input, because instance() connects its
    // inputs by number.
    vorsk::Wire* w = k.wire(in, static_cast<int>(i));
    vorsk::Block* pin = k.block(m, "pin", vorsk::A_TYPE_PIN_BLOCK);
    k.set(pin, vorsk::A_TYPE_PIN_TYPE, k.type(inputs[i]));
    k.connect(w, b, static_cast<int>(i));
    k.connect(w, pin, 0);
  }
  vorsk::Wire* w = k.out(b);
  vorsk::Block* pin = k.block(m, "pin", vorsk::A_TYPE_PIN_BLOCK);
  k.set(pin, vorsk::A_TYPE_PIN_TYPE, k.type(output));
  // The output port uses the same key as a primitive's output wire, which is the key instance()
  // asks for through out().
  k.connect(w, out, vorsk::A_PRIM_WIRE_OUT);
  k.connect(w, pin, 0);
  return m;
}

// The model block refers to its component through a node parameter. Input i meets the component's
// input wire i, so the order must be that given to floatComponent().
vorsk::Wire* instance(KitBuilder& k, vorsk::Model* m, const std::string& name, vorsk::Model* component,
                      const std::vector<vorsk::Wire*>& inputs) {
  vorsk::Block* b = k.block(m, name, vorsk::A_MODEL_BLOCK);
  b->setParam(k.key(vorsk::A_MODEL_NODE), *component);
  for (std::size_t i = 0; i < inputs.size(); ++i) k.connect(inputs[i], b, static_cast<int>(i));
  return k.out(b);
}

namespace {

// x + y rounded once into x's format, built by the CFloatAdd kernel of a
// unit that lives in a model of its own.
class FloatAddCore : public DMBinaryFunc {
public:
  int getTypeId() const override { return classId.getId(); }
  // Options, model and kernel are function statics, built on the first call and shared by every
  // later one. Each call takes the unit's input signals, lets the kernel append its results to os
  // and binds the first to output 0; at() throws if the kernel appended none.
  bool decompose(CMathFunc* unit) override {
    // The kernel works on the signals' own formats.
    static CModelOptions options(true);
    // Holds the address of options and is therefore defined after it: statics are destroyed in
    // reverse order, so the options outlast the model.
    static CSynth kernelModel(&options, "dummyModel");
    static CFloatAdd* kernel = new CFloatAdd(&kernelModel, "dummy", 8, 23, 0, false, 1, 0, false, false);
    mqx_test::UnitInputs in = mqx_test::takeInputs(unit);
    std::vector<vorsk::Signal*> os;
    vorsk::FunctionGenerationOptions generation;
    kernel->decomposeKernel(os, in.data, in.enable, generation);
    mqx_test::bindOutput(unit, 0, os.at(0), "faddR_uid%d");
    return true;
  }
  // Reference value of the unit. mpfr_add rounds the exact sum once, in the requested precision
  // and direction. With 24 bits and round to nearest, 1 + 2^-24 is a tie and gives 1, the even
  // neighbour.
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool) override {
    mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
    mpfr_add(r, in[0].fp, in[1].fp, roundings[0]);
    out.emplace_back(r);
  }
  static inline DMFUniqueId classId;
};

} // namespace

// The counter lets a test see how often the factory was asked for a unit.
CMathFunc* FloatAddFactory::create(CModel* model, const std::string& name, FuncUnitInfo& info) {
  ++created;
  EXPECT_GT(info.wE, 0u) << "the layer fills the float widths";
  auto* unit = new CMathFunc(model, name, new FloatAddCore(), true);
  // Only the last input port is tied here, to constant high; the other ports are left for the
  // caller.
  unit->getInPort(unit->countInPorts() - 1)->Connect(unit->GetVCC());
  return unit;
}

// Sets the output path on the design as the fixture is built, so it is in place before a test body
// runs a generation.
KitTest::KitTest() { set(&design, vorsk::A_GENERATE_OUTPUT_PATH, str(dir.path())); }
KitTest::~KitTest() = default;

// ---------------------------------------------------------------- reference

namespace {

// Returns v times 2^shift without rounding. The GMP shift counts are unsigned, so a negative shift
// needs the division branch: 3 with shift -2 becomes 3/4.
mpq_class scaled(const mpq_class& v, int shift) {
  mpq_class out = v;
  if (shift >= 0)
    mpq_mul_2exp(out.get_mpq_t(), out.get_mpq_t(), static_cast<mp_bitcnt_t>(shift));
  else
    mpq_div_2exp(out.get_mpq_t(), out.get_mpq_t(), static_cast<mp_bitcnt_t>(-shift));
  return out;
}

} // namespace

// Wraps first, so any integer is accepted. With 4 signed bits and one fraction bit, 25 wraps to 9,
// pattern 1001, which stands for -7 and thus -3.5.
mpq_class valueOfRaw(const mpz_class& raw, const mqx::Format& format) {
  const mpz_class bits = mqx_test::wrap(raw, format.w);
  return mqx_test::valueOf(bits.get_mpz_t(), format);
}

// Rounds toward minus infinity, then wraps instead of saturating. With 4 signed bits and one
// fraction bit, -0.3 becomes -0.5, and 4.3 floors to raw 8, whose pattern reads as -4.
mpq_class cutTo(const mpq_class& value, const mqx::Format& format) {
  return valueOfRaw(mqx_test::floorOnGrid(value, format.f), format);
}

// The bit pattern as a non-negative integer: -0.5 in 4 bits with one fraction bit floors to -1 and
// wraps to 15. Callers that join or count bits depend on the missing sign.
mpz_class RefValue::raw() const { return mqx_test::wrap(mqx_test::floorOnGrid(value, format.f), format.w); }

// Uses one draw per 32 bits begun and cuts the surplus, so 40 bits take two draws. The same
// generator state and width repeat the same value.
mpz_class randomRaw(std::mt19937_64& random, const mqx::Format& format) {
  mpz_class raw = 0;
  for (int bit = 0; bit < format.width(); bit += 32) {
    raw <<= 32;
    raw += static_cast<unsigned long>(random() & 0xffffffffu);
  }
  return mqx_test::wrap(raw, format.width());
}

// State with three lifetimes: inputs hold until set again, memo holds the values of the current
// cycle, and lines carry the delay contents from one cycle to the next.
struct RefSim::Impl {
  // Types are computed once, here, so the model has to be complete before its simulator is
  // created.
  Impl(vorsk::Design& d, const vorsk::Model& m) : design(d), model(m), ctx(d.getContext()) {
    vorsk::PassScheduler scheduler;
    scheduler.requirePass(vorsk::GlobalTypePass::sName);
    results = scheduler.apply(design);
    types = results.getPass<vorsk::GlobalTypePass>();
    nons.populate();
  }

  vorsk::Design& design;
  const vorsk::Model& model;
  vorsk::Context* ctx;
  vorsk::PassResults results;
  // Points into results, which is why the results are kept as a member for as long as types is
  // used.
  vorsk::GlobalTypePass* types = nullptr;
  vorsk::NONSBlockMap nons;
  std::map<const vorsk::Wire*, mpq_class> inputs;
  std::map<const vorsk::Wire*, RefValue> memo;
  // Contents of each delay or register, oldest value at the front. A block without an entry has
  // not committed yet and reads as zero.
  std::map<const vorsk::Block*, std::deque<mpq_class>> lines;
  // Wires whose evaluation is in progress; meeting one again means a loop with no delay in it.
  std::set<const vorsk::Wire*> busy;
};

RefSim::RefSim(vorsk::Design& design, const vorsk::Model& model) : m_impl(std::make_unique<Impl>(design, model)) {}
RefSim::~RefSim() = default;

mqx::Format RefSim::formatOf(const vorsk::Wire* wire) {
  return mqx::formatOfKitType(m_impl->types->getType(*wire), m_impl->ctx);
}

// Any memoised value may depend on this wire, so all are dropped; delay contents stay. The value
// is cut to the wire's format when read. value() checks inputs before blocks, so setting an inner
// wire overrides the block that drives it.
void RefSim::setInput(const vorsk::Wire* wire, const mpq_class& value) {
  m_impl->inputs[wire] = value;
  m_impl->memo.clear();
}

namespace {

// Compares by identity, which relies on equal keys being one object within a context. A null value
// matches nothing.
bool isKey(const vorsk::Value* v, const vorsk::StaticString& k, vorsk::Context* ctx) {
  return v && v == static_cast<const vorsk::Value*>(k.get(ctx).get_ptr());
}

} // namespace

// Evaluates on demand: the memo first, then set inputs, then the driving block, whose inputs come
// from recursive calls. Blocks compute with exact rationals, and the result is cut to the wire's
// format once at the end. A delay returns stored state, not its input, so feedback through one
// ends the recursion.
RefValue RefSim::value(const vorsk::Wire* wire) {
  Impl& s = *m_impl;
  auto known = s.memo.find(wire);
  if (known != s.memo.end()) return known->second;
  const mqx::Format fmt = formatOf(wire);
  RefValue out{0, fmt};
  auto input = s.inputs.find(wire);
  if (input != s.inputs.end()) {
    out.value = cutTo(input->second, fmt);
    s.memo[wire] = out;
    return out;
  }
  // On re-entry the wire is already in busy. The failure is recorded and an unmemoised zero lets
  // the outer call finish; that call also removes the wire from busy.
  if (!s.busy.insert(wire).second) {
    ADD_FAILURE() << "the reference meets a loop without a delay at " << wire->getName();
    return out;
  }
  const vorsk::Block& b = wire->getBlock();
  vorsk::Context* ctx = s.ctx;
  const vorsk::Value* ownType = b.findParam(vorsk::A_BLOCK_TYPE.get(ctx).get_ptr());
  // A block type with an entry in the map is evaluated as its twin, others as themselves. step()
  // has to resolve types in the same way.
  const vorsk::ValueRefBase<const vorsk::Value> twin =
      s.nons.lookup(vorsk::ValueRefBase<const vorsk::Value>(vorsk::FromPtr<const vorsk::Value>(ownType)));
  const vorsk::Value* type = twin.valid() ? twin.get_ptr() : ownType;
  auto is = [&](const vorsk::StaticString& k) { return isKey(type, k, ctx); };
  auto param = [&](const vorsk::StaticString& k) { return b.findParam(k.get(ctx).get_ptr()); };
  auto number = [&](const vorsk::StaticString& k) { return dynamic_cast<const vorsk::NumberValue*>(param(k)); };
  // A missing port records a failure and reads as a one-bit zero, so the evaluation can go on and
  // report more.
  auto in = [&](const PureValueRef& name) -> RefValue {
    const vorsk::Port* p = b.getPort(name);
    if (!p) {
      ADD_FAILURE() << "block " << b.getName() << " has no input " << name;
      return RefValue{0, mqx::Format::fixed(1, 0, false)};
    }
    return value(&p->getWire());
  };
  auto inN = [&](int n) { return in(PureValueRef(vorsk::NumberValue::get(n, ctx))); };
  auto inK = [&](const vorsk::StaticString& k) { return in(k.get(ctx)); };
  // Skips ports with non-numeric names, such as selects, and keeps the block's port order.
  auto numbered = [&]() {
    std::vector<RefValue> values;
    for (const vorsk::Port& p : b.ports())
      if (dynamic_cast<const vorsk::NumberValue*>(p.getName().get_ptr())) values.push_back(value(&p.getWire()));
    return values;
  };
  auto exactNumber = [&](const vorsk::NumberValue& n) {
    mpz_class m;
    const int f = n.toUpscaledMPZ(m.get_mpz_t(), true);
    return scaled(mpq_class(m), -f);
  };
  // The integer a pattern stands for, extended by its format's sign.
  auto signedRaw = [&](const RefValue& v) { return mqx_test::floorOnGrid(v.value, v.format.f); };
  auto rawOut = [&](const mpz_class& raw) { return valueOfRaw(raw, fmt); };
  // Stays zero where a branch assigns nothing, as for a table address past the end.
  mpq_class v = 0;

  if (is(vorsk::A_CONST_BLOCK)) {
    v = exactNumber(*number(vorsk::A_CONST_VALUE));
  } else if (is(vorsk::A_ADD_BLOCK)) {
    for (const RefValue& t : numbered()) v += t.value;
  } else if (is(vorsk::A_SUB_BLOCK)) {
    bool first = true;
    for (const vorsk::Port& p : b.ports()) {
      const mpq_class t = value(&p.getWire()).value;
      // The first port is the minuend and every later one is subtracted, so the result depends on
      // port order.
      v = first ? t : v - t;
      first = false;
    }
  } else if (is(vorsk::A_NEG_BLOCK)) {
    v = -inN(0).value;
  } else if (is(vorsk::A_MULT_BLOCK)) {
    v = 1;
    for (const RefValue& t : numbered()) v *= t.value;
  } else if (is(vorsk::A_CONSTMULT_BLOCK)) {
    v = inN(0).value * exactNumber(*number(vorsk::A_CONST_VALUE));
  } else if (is(vorsk::A_SCALAR_PRODUCT_BLOCK)) {
    // Multiplies ports in pairs, 0 with 1 and 2 with 3, and stops at the first even number without
    // a port.
    for (int i = 0; b.getPort(PureValueRef(vorsk::NumberValue::get(i, ctx))); i += 2) v += inN(i).value * inN(i + 1).value;
  } else if (is(vorsk::A_MIN_BLOCK) || is(vorsk::A_MAX_BLOCK)) {
    const mpq_class a = inN(0).value, c = inN(1).value;
    v = is(vorsk::A_MIN_BLOCK) ? std::min(a, c) : std::max(a, c);
  } else if (is(vorsk::A_ABS_BLOCK)) {
    v = abs(inN(0).value);
  } else if (is(vorsk::A_CAST_BLOCK)) {
    const RefValue x = inN(0);
    // Reinterpretation keeps the bits: -4 in 4 signed bits is raw 12 and reads as 12 in an
    // unsigned 4-bit output. Any other mode keeps the value and leaves fitting it to the final
    // cut.
    if (isKey(param(vorsk::A_CAST_MODE), vorsk::A_CAST_MODE_REINTERP, ctx))
      v = rawOut(x.raw());
    else
      v = x.value;
  } else if (is(vorsk::A_TRUNCATE_BLOCK) || is(vorsk::A_TRUNCATE_TO_ZERO_BLOCK) || is(vorsk::A_BIASED_ROUND_BLOCK) ||
             is(vorsk::A_UNBIASED_ROUND_BLOCK)) {
    const RefValue x = inN(0);
    const int n = number(vorsk::A_ROUND_BITS)->toInt();
    // Dropping n fraction bits leaves f, and y is the input counted in units of the new last
    // place. If y is -2.5, the floor q is -3 and rest is 0.5: truncation keeps -3, while the other
    // three modes give -2. If y is 2.5, only biased rounding gives 3.
    const int f = x.format.f - n;
    const mpq_class y = scaled(x.value, f);
    mpz_class q = mqx_test::floorOnGrid(y, 0);
    // Since q is a floor, rest lies in [0, 1) for negative y as well, so one set of comparisons
    // serves both signs.
    const mpq_class rest = y - mpq_class(q);
    if (is(vorsk::A_TRUNCATE_TO_ZERO_BLOCK) && y < 0 && rest != 0) q += 1;
    if (is(vorsk::A_BIASED_ROUND_BLOCK) && rest >= mpq_class(1, 2)) q += 1;
    if (is(vorsk::A_UNBIASED_ROUND_BLOCK) &&
        (rest > mpq_class(1, 2) || (rest == mpq_class(1, 2) && mpz_odd_p(q.get_mpz_t()))))
      q += 1;
    v = scaled(mpq_class(q), -f);
  } else if (is(vorsk::A_BIT_SELECT_BLOCK)) {
    const RefValue x = inN(0);
    int d = number(vorsk::A_BIT_SELECT_BIT_OFFSET) ? number(vorsk::A_BIT_SELECT_BIT_OFFSET)->toInt() : 0;
    // A negative offset counts from the top: -1 on an 8-bit input selects from bit 7.
    if (d < 0) d += x.format.width();
    mpz_class shifted;
    // Floor division acts as an arithmetic shift, so positions above the input's width repeat its
    // sign: -4 shifted by 1 is -2, not a large positive number.
    mpz_fdiv_q_2exp(shifted.get_mpz_t(), signedRaw(x).get_mpz_t(), static_cast<mp_bitcnt_t>(d));
    v = rawOut(shifted);
  } else if (is(vorsk::A_BIT_JOIN_BLOCK)) {
    mpz_class joined = 0;
    int position = 0;
    for (const RefValue& t : numbered()) {
      // The first numbered port supplies the lowest bits: 2-bit inputs 3 and 1 give 3 + (1 << 2) =
      // 7.
      joined += t.raw() << position;
      position += t.format.width();
    }
    v = rawOut(joined);
  } else if (is(vorsk::A_AND_BLOCK) || is(vorsk::A_OR_BLOCK) || is(vorsk::A_XOR_BLOCK) || is(vorsk::A_NAND_BLOCK) ||
             is(vorsk::A_NOR_BLOCK) || is(vorsk::A_XNOR_BLOCK)) {
    const std::vector<RefValue> ops = numbered();
    // Operands are extended by their own sign to the output width and aligned at their lowest
    // bits; binary points play no part.
    mpz_class r = mqx_test::wrap(signedRaw(ops[0]), fmt.w);
    for (std::size_t i = 1; i < ops.size(); ++i) {
      const mpz_class o = mqx_test::wrap(signedRaw(ops[i]), fmt.w);
      if (is(vorsk::A_AND_BLOCK) || is(vorsk::A_NAND_BLOCK)) r &= o;
      if (is(vorsk::A_OR_BLOCK) || is(vorsk::A_NOR_BLOCK)) r |= o;
      if (is(vorsk::A_XOR_BLOCK) || is(vorsk::A_XNOR_BLOCK)) r ^= o;
    }
    // Inversion comes after all operands are folded, so a three-input NAND is not (a and b and c).
    // ~ makes a GMP integer negative, and wrap turns it back into a pattern.
    if (is(vorsk::A_NAND_BLOCK) || is(vorsk::A_NOR_BLOCK) || is(vorsk::A_XNOR_BLOCK)) r = mqx_test::wrap(~r, fmt.w);
    v = rawOut(r);
  } else if (is(vorsk::A_NOT_BLOCK)) {
    v = rawOut(mqx_test::wrap(~mqx_test::wrap(signedRaw(inN(0)), fmt.w), fmt.w));
  } else if (is(vorsk::A_AND_REDUCE_BLOCK) || is(vorsk::A_NAND_REDUCE_BLOCK) || is(vorsk::A_OR_REDUCE_BLOCK) ||
             is(vorsk::A_NOR_REDUCE_BLOCK) || is(vorsk::A_XOR_REDUCE_BLOCK) || is(vorsk::A_XNOR_REDUCE_BLOCK)) {
    const RefValue x = inN(0);
    const mpz_class r = x.raw();
    const int w = x.format.width();
    // The six reductions follow from the count of ones in the non-negative pattern. For 1011,
    // three ones in four bits give AND 0, OR 1 and XOR 1.
    const int ones = static_cast<int>(mpz_popcount(r.get_mpz_t()));
    int bit = 0;
    if (is(vorsk::A_AND_REDUCE_BLOCK)) bit = ones == w;
    if (is(vorsk::A_NAND_REDUCE_BLOCK)) bit = ones != w;
    if (is(vorsk::A_OR_REDUCE_BLOCK)) bit = ones > 0;
    if (is(vorsk::A_NOR_REDUCE_BLOCK)) bit = ones == 0;
    if (is(vorsk::A_XOR_REDUCE_BLOCK)) bit = ones % 2;
    if (is(vorsk::A_XNOR_REDUCE_BLOCK)) bit = 1 - ones % 2;
    v = rawOut(bit);
  } else if (is(vorsk::A_CMP_EQ_BLOCK) || is(vorsk::A_CMP_NE_BLOCK) || is(vorsk::A_CMP_GE_BLOCK) ||
             is(vorsk::A_CMP_LT_BLOCK)) {
    // The operands are exact values, so inputs with different binary points need no alignment.
    const mpq_class a = inN(0).value, c = inN(1).value;
    bool r = false;
    if (is(vorsk::A_CMP_EQ_BLOCK)) r = a == c;
    if (is(vorsk::A_CMP_NE_BLOCK)) r = a != c;
    if (is(vorsk::A_CMP_GE_BLOCK)) r = a >= c;
    if (is(vorsk::A_CMP_LT_BLOCK)) r = a < c;
    v = rawOut(r ? 1 : 0);
  } else if (is(vorsk::A_COMPARECTRL_BLOCK)) {
    // The select's stored integer chooses the relation: 0 <, 1 <=, 2 =,
    // 3 >=, 4 >, any other !=.
    const mpq_class a = inN(0).value, c = inN(1).value;
    // The sign of the select's format counts: pattern 11 means 3, thus >=, in two unsigned bits,
    // but -1, thus !=, in two signed bits.
    const mpz_class code = signedRaw(inK(vorsk::A_COMPARE_PORT_SELECT));
    bool r = a != c;
    if (code == 0) r = a < c;
    if (code == 1) r = a <= c;
    if (code == 2) r = a == c;
    if (code == 3) r = a >= c;
    if (code == 4) r = a > c;
    v = rawOut(r ? 1 : 0);
  } else if (is(vorsk::A_MINMAX_BLOCK)) {
    const mpq_class a = inN(0).value, c = inN(1).value;
    v = inK(vorsk::A_MINMAX_PORT_SELECT).value == 0 ? std::min(a, c) : std::max(a, c);
  } else if (is(vorsk::A_ADD_SLOAD_BLOCK)) {
    v = inK(vorsk::A_ADD_SLOAD_PORT_LOAD_CTRL).value != 0 ? inK(vorsk::A_ADD_SLOAD_PORT_LOAD_VALUE).value
                                                           : inN(0).value + inN(1).value;
  } else if (is(vorsk::A_MUX_BLOCK)) {
    const mpz_class k = inK(vorsk::A_MUX_PORT_SELECT).raw();
    const vorsk::Port* chosen =
        mpz_fits_slong_p(k.get_mpz_t()) ? b.getPort(PureValueRef(vorsk::NumberValue::get(static_cast<int>(k.get_si()), ctx)))
                                        : nullptr;
    // Only the chosen input is evaluated. A select value with no matching port gives zero.
    v = chosen ? value(&chosen->getWire()).value : mpq_class(0);
  } else if (is(vorsk::A_SELECT_BLOCK)) {
    bool taken = false;
    // Control ports are scanned from index 0 and the first nonzero one wins, so lower indices have
    // priority. The scan ends at the first missing index; ports beyond a gap are not seen.
    for (int i = 0; !taken; ++i) {
      const PureValueRef index = vorsk::NumberValue::get(i, ctx);
      const PureValueRef ctrl = vorsk::PureTupleValue::get(vorsk::A_SELECT_PORTKEY_CTRL.get(ctx), index, ctx);
      if (!b.getPort(ctrl)) break;
      if (in(ctrl).raw() != 0) {
        taken = true;
        v = in(vorsk::PureTupleValue::get(vorsk::A_SELECT_PORTKEY_DATA.get(ctx), index, ctx)).value;
      }
    }
    // The block has two kinds of output wire. The valid wire reports whether a control was set,
    // replacing the data found above; another wire falls back to the default input when none was.
    if (wire->getName().get_ptr() == static_cast<const vorsk::Value*>(vorsk::A_SELECT_WIRE_VALID.get(ctx).get_ptr()))
      v = rawOut(taken ? 1 : 0);
    else if (!taken)
      v = inK(vorsk::A_SELECT_PORT_DEFAULT_DATA).value;
  } else if (is(vorsk::A_BARREL_LEFT_BLOCK) || is(vorsk::A_BARREL_RIGHT_BLOCK)) {
    const long a = inK(vorsk::A_BARREL_PORT_SHIFT).raw().get_si();
    // The shift itself loses nothing; the final cut drops what the output can't hold. 5 shifted
    // right by 1 is 2.5 and becomes 2 in an integer format.
    v = scaled(inN(0).value, is(vorsk::A_BARREL_LEFT_BLOCK) ? static_cast<int>(a) : -static_cast<int>(a));
  } else if (is(vorsk::A_RAW_SHIFT_BLOCK)) {
    int e = number(vorsk::A_RAW_SHIFT_VALUE)->toInt();
    if (isKey(param(vorsk::A_RAW_SHIFT_MODE), vorsk::A_RAW_SHIFT_MODE_SPECIAL_RIGHT, ctx)) e = -e;
    v = scaled(inN(0).value, e);
  } else if (is(vorsk::A_LUT_BLOCK)) {
    const auto* data = dynamic_cast<const vorsk::PureTupleValue*>(param(vorsk::A_LUT_DATA));
    const mpz_class k = inK(vorsk::A_LUT_PORT_ADDR).raw();
    if (mpz_cmp_ui(k.get_mpz_t(), data->size()) < 0)
      v = exactNumber(*dynamic_cast<const vorsk::NumberValue*>(data->maybeAt(k.get_ui()).get_ptr()));
  } else if (is(vorsk::A_DELAY_BLOCK) || is(vorsk::A_REGISTER_BLOCK)) {
    const vorsk::NumberValue* length = number(vorsk::A_DELAY_LENGTH);
    // In combinational mode, or with length zero, the block acts as a plain wire and so no longer
    // breaks a loop.
    if (m_combinational || (length && length->toInt() == 0))
      v = inN(0).value;
    else {
      std::deque<mpq_class>& line = s.lines[&b];
      v = line.empty() ? mpq_class(0) : line.front();
    }
  } else if (is(vorsk::A_SIGNAL_IN_BLOCK) || is(vorsk::A_SIGNAL_OUT_BLOCK) || is(vorsk::A_CHANNEL_IN_BLOCK) ||
             is(vorsk::A_CHANNEL_OUT_BLOCK) || is(vorsk::A_FANOUT_BLOCK)) {
    // These blocks pass data through: an output wire takes the input port of the same name, except
    // that the valid and channel wires have port keys of their own. All wires of a fan-out copy
    // port 0.
    PureValueRef source = wire->getName();
    if (is(vorsk::A_FANOUT_BLOCK)) source = vorsk::NumberValue::get(0, ctx);
    if (source.get_ptr() == static_cast<const vorsk::Value*>(vorsk::A_WIRE_VALID.get(ctx).get_ptr()))
      source = vorsk::A_PORT_VALID.get(ctx);
    if (source.get_ptr() == static_cast<const vorsk::Value*>(vorsk::A_WIRE_CHANNEL.get(ctx).get_ptr()))
      source = vorsk::A_PORT_CHANNEL.get(ctx);
    v = in(source).value;
  } else {
    ADD_FAILURE() << "the reference does not know block " << b.getName();
  }
  s.busy.erase(wire);
  out.value = cutTo(v, fmt);
  s.memo[wire] = out;
  return out;
}

// Advances one clock in two phases: sample every delay input, then commit. If the first of two
// chained one-cycle delays holds 5 and receives 7, the second must take 5; committing while
// sampling could hand it the 7 a cycle early.
void RefSim::step() {
  Impl& s = *m_impl;
  vorsk::Context* ctx = s.ctx;
  // Inputs of every delay line in this cycle, then the commit.
  std::vector<std::pair<const vorsk::Block*, std::pair<mpq_class, bool>>> commits;
  for (const vorsk::Block& b : s.model) {
    const vorsk::Value* ownType = b.findParam(vorsk::A_BLOCK_TYPE.get(ctx).get_ptr());
    const vorsk::ValueRefBase<const vorsk::Value> twin =
        s.nons.lookup(vorsk::ValueRefBase<const vorsk::Value>(vorsk::FromPtr<const vorsk::Value>(ownType)));
    const vorsk::Value* type = twin.valid() ? twin.get_ptr() : ownType;
    const bool isDelay = isKey(type, vorsk::A_DELAY_BLOCK, ctx);
    if (!isDelay && !isKey(type, vorsk::A_REGISTER_BLOCK, ctx)) continue;
    const vorsk::Port* data = b.getPort(PureValueRef(vorsk::NumberValue::get(0, ctx)));
    const vorsk::Port* enable = isDelay ? nullptr : b.getPort(vorsk::A_REGISTER_PORT_ENABLE.get(ctx));
    // A register without an enable port is always enabled. A disabled one is sampled too, but its
    // line is left unchanged below.
    const bool enabled = !enable || value(&enable->getWire()).raw() != 0;
    const auto* length = dynamic_cast<const vorsk::NumberValue*>(b.findParam(vorsk::A_DELAY_LENGTH.get(ctx).get_ptr()));
    // A zero length holds no state, since value() passes such a block through.
    if (length && length->toInt() == 0) continue;
    commits.push_back({&b, {value(&data->getWire()).value, enabled}});
  }
  for (const auto& [b, commit] : commits) {
    if (!commit.second) continue;
    const auto* length = dynamic_cast<const vorsk::NumberValue*>(b->findParam(vorsk::A_DELAY_LENGTH.get(ctx).get_ptr()));
    const std::size_t n = length ? static_cast<std::size_t>(length->toInt()) : 1;
    std::deque<mpq_class>& line = s.lines[b];
    // The first commit fills the line with zeros to its full length. For n = 2, pushing 7 and then
    // 8 turns 0,0 into 0,7 and then 7,8, so 7 reaches the front after two steps.
    if (line.size() < n) line.resize(n, mpq_class(0));
    line.push_back(commit.first);
    line.pop_front();
  }
  // The memo belongs to the old cycle. Inputs are kept and apply to the next cycle unless set
  // again.
  s.memo.clear();
}

} // namespace kitgen
