// Core models from kit models: feedback loops, nested float components
// through a unit factory, refusals of designs that cannot be generated and
// names that must not clash.

#include <bit>
#include <functional>
#include <random>
#include <set>
#include <string>

#include <mpfr.h>

#include "kitgen_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "mqx_common/schedule.h"
#include "mqx_test_cores.h"

namespace kitgen_structure {

using namespace kitgen;
using vorsk::Wire;

// ---------------------------------------------------------------- loops

class KitLoops : public KitTest {};

TEST_F(KitLoops, AnAccumulatorSumsCycleByCycleWithNoRegisterInsideItsLoop) {
  vorsk::Model* m = model("acc");
  set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(500.0));
  // Eight signed bits hold -128 to 127, which covers the stimulus of -100 to 99 used below.
  Wire* x = input(m, "x", sfix(8, 0));
  vorsk::Block* sum = block(m, "sum", vorsk::A_ADD_BLOCK);
  vorsk::Block* delay = block(m, "delay", vorsk::A_DELAY_BLOCK);
  set(delay, vorsk::A_DELAY_LENGTH, num(1L));
  // The cast fixes the type inside the loop, which would otherwise depend on itself through the
  // adder. Its 24 bits are ample: 40 values of magnitude 100 at most add up to no more than 4000.
  vorsk::Block* narrow = block(m, "narrow", vorsk::A_CAST_BLOCK);
  set(narrow, vorsk::A_CAST_OUTPUT_TYPE, type(sfix(24, 0)));
  connect(x, sum, 0);
  connect(out(delay), sum, 1);
  connect(out(sum), narrow, 0);
  connect(out(narrow), delay, 0);
  // The running sum also goes through a multiplier outside the loop, which
  // the schedule pipelines.
  Wire* scaled = prim(m, "scaled", vorsk::A_MULT_BLOCK, {out(narrow), x});
  output(m, "total", out(narrow));
  output(m, "scaled", scaled);
  Generation g = generate(design);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  const int latency = core->inputToOutputLatency(true);
  EXPECT_GT(latency, 0) << "the multiplier is pipelined at 500 MHz";

  // The loop closes without a register of the schedule: from the delay's
  // input back to its output only the design's own nodes.
  const COperator* reg = nullptr;
  for (CFuncUnit* unit : core->GetFuncUnits())
    if (auto* op = dynamic_cast<COperator*>(unit); op && op->GetOpcode() == mqx::Opcode::Reg && op->KeepsCycle())
      reg = op;
  // The delay block is the one register that keeps its cycle, so this finds it among the registers
  // the schedule added for the multiplier.
  ASSERT_NE(reg, nullptr);
  const CNet* regOut = reg->GetResultNet(0);
  // Walks backwards from a net through its driver and that unit's inputs until it meets the output
  // of the delay's register. A register inserted by the schedule ends the path, as does a net
  // without a driver. The limit of 12 levels bounds the recursion.
  std::function<bool(const CNet*, int)> reaches = [&](const CNet* net, int depth) {
    if (net == regOut) return true;
    if (!net || !net->GetDriver() || depth > 12) return false;
    const CFuncUnit* unit = net->GetDriver()->GetUnit();
    if (auto* op = dynamic_cast<const COperator*>(unit); op && op->IsInsertedRegister()) return false;
    for (const CFuncUnit::Port* port : unit->getInPorts())
      if (reaches(port->GetNet(), depth + 1)) return true;
    return false;
  };
  // The walk starts at the register's input, so success means that the loop closes without a
  // scheduled register on the way. An extra one would make the sum lag and add values from the
  // wrong cycles.
  EXPECT_TRUE(reaches(reg->getInPort(0)->GetNet(), 0));
  // Registers were inserted somewhere in the model, so the check above is not satisfied merely by
  // a netlist that has none.
  EXPECT_GT(core->GetSchedule()->insertedRegisters, 0);

  // Output ports come in name order: find "total" by its correspondence.
  const std::string totalUnit = g.context->getOutputCorrespondFuName(m, str("total"));
  CPortOut* total = nullptr;
  for (CPortOut* unit : core->GetOutputPorts())
    if (unit->GetName() == totalUnit) total = unit;
  ASSERT_NE(total, nullptr);
  std::mt19937_64 random(3);
  // The reference sum starts at 0, so the loop's register must be reset before the first cycle.
  core->Reset();
  long running = 0;
  std::vector<long> totals;
  const int cycles = 40;
  for (int t = 0; t < cycles; ++t) {
    const long value = static_cast<long>(random() % 200) - 100;
    // The total of a cycle already includes that cycle's input, because "total" is taken after the
    // adder and not behind the delay. Inputs of 5 and then -3 give totals of 5 and 2.
    totals.push_back(running + value);
    running += value;
    core->GetInputPorts()[0]->setValue(CPortIn::O_DATA0, value);
    core->Execute();
    // Results lag the inputs by the latency. With a latency of 3, cycle 3 shows the total of cycle
    // 0, and the cycles before that have no expected value yet.
    if (t < latency) continue;
    // The port holds a raw integer. The format read from the port turns it into an exact rational
    // number, so the comparison does not depend on how wide the output became.
    const mqx::Format f = total->getInPort(CPortOut::I_DATA0)->getFormat();
    EXPECT_EQ(valueOfRaw(mpz_class(total->getValue(CPortOut::I_DATA0)), f),
              mpq_class(totals[static_cast<std::size_t>(t - latency)]))
        << "cycle " << t;
  }
}

TEST_F(KitLoops, ALoopWithoutADelayIsACombinationalCycleOfTheModel) {
  vorsk::Model* m = model("spin");
  Wire* x = input(m, "x", ufix(4, 0));
  vorsk::Block* a = block(m, "a", vorsk::A_ADD_BLOCK);
  // The cast gives the loop a fixed type, so the refusal is about the missing register and not
  // about an unresolved type.
  vorsk::Block* b = block(m, "b", vorsk::A_CAST_BLOCK);
  set(b, vorsk::A_CAST_OUTPUT_TYPE, type(ufix(4, 0)));
  connect(x, a, 0);
  connect(out(b), a, 1);
  connect(out(a), b, 0);
  output(m, "y", out(b));
  vorsk::CModelGenContext context;
  const std::string message = errorOf([&] { runGenerationPass(design, context); });
  // The message is matched only up to the unit's name, which leaves open which unit of the loop is
  // reported.
  EXPECT_NE(message.find("Model 'spin' has a combinational cycle through unit '"), std::string::npos) << message;
  EXPECT_EQ(context.database().size(), 0u);
}

// ---------------------------------------------------------------- nested models

std::uint32_t floatBits(std::mt19937_64& random) {
  // Normal numbers of moderate exponent: sums stay normal.
  const std::uint32_t sign = static_cast<std::uint32_t>(random() & 1u) << 31;
  // The stored exponent lies between 100 and 149, well away from 0 and 255, the two values that
  // encode zeros, subnormals, infinities and NaNs. With the bias of 127 this is a range of 2^-27
  // to 2^22.
  const std::uint32_t exponent = static_cast<std::uint32_t>(100 + random() % 50) << 23;
  return sign | exponent | static_cast<std::uint32_t>(random() & 0x7fffffu);
}

// The bits are reinterpreted and not converted, so a pattern survives the trip to float and back
// and results can be compared bit for bit.
float asFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t asBits(float f) { return std::bit_cast<std::uint32_t>(f); }

class KitNested : public KitTest {};

TEST_F(KitNested, AFloatComponentBecomesAParentUnitThroughAFlaggedFactory) {
  const NumTypeSpec single = NumTypeSpec::sfloatIEEE(23, 8);
  vorsk::Model* m = model("top");
  Wire* a = input(m, "a", single);
  Wire* b = input(m, "b", single);
  Wire* c = input(m, "c", single);
  Wire* i = input(m, "i", sfix(6, 2));
  Wire* j = input(m, "j", sfix(4, 3));
  // The component is a model of its own around one float adder. Its two instances below are
  // chained, so the second adds c to the first one's result.
  vorsk::Model* component = floatComponent(*this, m, vorsk::A_ADD_BLOCK, {single, single}, single);
  // The same component twice, and a fixed-point adder of the same type.
  Wire* ab = instance(*this, m, "fadd1", component, {a, b});
  Wire* abc = instance(*this, m, "fadd2", component, {ab, c});
  output(m, "ab", ab);
  output(m, "abc", abc);
  output(m, "ij", prim(m, "ij", vorsk::A_ADD_BLOCK, {i, j}));

  FloatAddFactory factory;
  // With the flag set the factory serves the float adders but not the fixed-point adder "ij",
  // although all three have the same block type. The count of 2 checked below shows this.
  Generation g = generateWithFactory(design, vorsk::A_ADD_BLOCK, factory, true);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(factory.created, 2) << "one unit per float instance, none for the fixed-point adder";
  // Counts the units that wrap a nested core model and expects one for each instance. Their
  // resource estimate must be above zero, so the inner logic is accounted for in the parent.
  int parents = 0;
  for (CFuncUnit* unit : core->GetFuncUnits())
    if (unit->GetFuType() == CFuncUnit::FU_MODEL) {
      ++parents;
      EXPECT_EQ(std::string(CFuncUnit::GetFuTypeName(unit->GetFuType())), "CModelUnit");
      EXPECT_GT(unit->GetResourceUsage().get(osrla_api::ResourceUsage::LUTS), 0);
    }
  EXPECT_EQ(parents, 2);
  EXPECT_EQ(g.model(component), nullptr) << "nested models are not recorded on their own";

  mqx::Evaluator evaluator(*core, mqx::LintMode::Structural);
  std::mt19937_64 random(5);
  for (int n = 0; n < 400; ++n) {
    const std::uint32_t xa = floatBits(random), xb = floatBits(random), xc = floatBits(random);
    const long vi = static_cast<long>(random() % 64), vj = static_cast<long>(random() % 128);
    // Inputs are set by index in name order, a, b, c, i, j. The outputs follow the same rule: 0 is
    // "ab", 1 is "abc" and 2 is "ij".
    evaluator.setInput(0, static_cast<long>(xa));
    evaluator.setInput(1, static_cast<long>(xb));
    evaluator.setInput(2, static_cast<long>(xc));
    evaluator.setInput(3, vi);
    evaluator.setInput(4, vj);
    evaluator.evaluate();
    // Native float addition is the reference. The sum is rounded to single precision here and
    // again after c is added, just as the two chained units do, so the result bits must match
    // exactly.
    const float sum = asFloat(xa) + asFloat(xb);
    ASSERT_EQ(mpz_get_ui(evaluator.output(0)), asBits(sum)) << n;
    ASSERT_EQ(mpz_get_ui(evaluator.output(1)), asBits(sum + asFloat(xc))) << n;
    // These formats restate the declared inputs as total width and fraction bits: sfix(6, 2) is 8
    // bits with 2 of fraction and sfix(4, 3) is 7 bits with 3. Raw values of j from 64 to 127 have
    // the sign bit set and count as negative.
    const mqx::Format fi = mqx::Format::fixed(8, 2, true), fj = mqx::Format::fixed(7, 3, true);
    const mpq_class expected = valueOfRaw(vi, fi) + valueOfRaw(vj, fj);
    const mqx::Format fo = core->GetOutputPorts()[2]->getInPort(CPortOut::I_DATA0)->getFormat();
    ASSERT_EQ(valueOfRaw(mpz_class(evaluator.output(2)), fo), expected) << n;
  }
}

// Builds the tests' mean core for every block it serves.
class MeanFactory : public vorsk::CModelGenContext::UnitFactory {
public:
  int numInputs() override { return 2; }
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo&) override {
    // Counting the calls lets a test prove how many blocks the factory served, including none at
    // all.
    ++created;
    auto* unit = new CMathFunc(model, name, new mqx_test::TestMeanCore(), true);
    // The last in port is tied to constant one here, so the tests have to drive only the two
    // operands.
    unit->getInPort(unit->countInPorts() - 1)->Connect(unit->GetVCC());
    return unit;
  }
  int created = 0;
};

TEST_F(KitNested, AnUnflaggedFactoryServesEveryBlockOfItsType) {
  vorsk::Model* m = model("top");
  Wire* i = input(m, "i", ufix(4, 0));
  Wire* j = input(m, "j", ufix(4, 0));
  output(m, "mean", prim(m, "mean", vorsk::A_ADD_BLOCK, {i, j}));
  MeanFactory factory;
  // Without the flag the factory also serves this fixed-point adder, which a flagged one would
  // leave alone.
  Generation g = generateWithFactory(design, vorsk::A_ADD_BLOCK, factory, false);
  EXPECT_EQ(factory.created, 1);
  mqx::Evaluator evaluator(*g.model(m));
  for (long a = 0; a < 16; ++a)
    for (long b = 0; b < 16; ++b) {
      evaluator.setInput(0, a);
      evaluator.setInput(1, b);
      evaluator.evaluate();
      const long s = a + b;
      // The block was declared as an adder, so getting a mean shows that the factory's unit took
      // its place. An odd sum is rounded up when a is odd: 3 and 4 give 3 + 1 = 4, but 4 and 3
      // give 3. The operand order is therefore checked as well.
      EXPECT_EQ(mpz_get_si(evaluator.output(0)), s / 2 + (s % 2 == 1 && a % 2 == 1 ? 1 : 0)) << a << " " << b;
    }
}

// A reinterpreting cast between a float and a fixed-point type of one
// width moves the raw bits, also where the cast block type has a flagged
// factory that converts values (as the floating-point cores' registry
// installs one): the factory serves none of them.
TEST_F(KitNested, AReinterpretingCastMovesTheBitsWhateverTheCastFactory) {
  const NumTypeSpec single = NumTypeSpec::sfloatIEEE(23, 8);
  vorsk::Model* m = model("top");
  Wire* x = input(m, "x", single);
  Wire* u = input(m, "u", ufix(32, 0));
  // Builds a cast whose mode asks for reinterpretation. Source and target are both 32 bits wide,
  // so the bits can pass through unchanged.
  auto cast = [&](const std::string& name, Wire* in, const NumTypeSpec& to) {
    vorsk::Block* c = block(m, name, vorsk::A_CAST_BLOCK);
    connect(in, c, 0);
    set(c, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP);
    set(c, vorsk::A_CAST_OUTPUT_TYPE, type(to));
    return out(c);
  };
  output(m, "bits", cast("bits", x, ufix(32, 0)));
  output(m, "pattern", cast("pattern", u, single));
  // The factory is here to be ignored. If the generator called it, its counter would leave 0 and
  // the outputs would be means and not copies of the inputs.
  MeanFactory factory;
  Generation g = generateWithFactory(design, vorsk::A_CAST_BLOCK, factory, true);
  CModel* core = g.model(m);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(factory.created, 0);
  mqx::Evaluator evaluator(*core);
  std::mt19937_64 random(11);
  // NaN and infinity patterns among random ones.
  for (std::uint32_t bits : {0x7f800001u, 0xff800000u, 0x80000000u, 0x61bf8e10u}) {
    // Each fixed pattern is followed by a random one, and both inputs get the same bits. A
    // conversion of values in either direction would change them, so both outputs must return the
    // pattern as it went in.
    for (const std::uint32_t v : {bits, static_cast<std::uint32_t>(random())}) {
      evaluator.setInput(0, static_cast<long>(v));
      evaluator.setInput(1, static_cast<long>(v));
      evaluator.evaluate();
      EXPECT_EQ(mpz_get_ui(evaluator.output(0)), v);
      EXPECT_EQ(mpz_get_ui(evaluator.output(1)), v);
    }
  }
}

// ---------------------------------------------------------------- refusals

class KitRefusals : public KitTest {
protected:
  // The message of the generation's keyed error; no core model recorded.
  std::string refusal() {
    // A new context is made for each call, so a test can change the design and ask again without
    // leftovers from the previous attempt. The empty database shows that a refused design leaves
    // no partial result.
    vorsk::CModelGenContext context;
    const std::string message = errorOf([&] { runGenerationPass(design, context); });
    EXPECT_EQ(context.database().size(), 0u) << message;
    return message;
  }
};

TEST_F(KitRefusals, AnUnsupportedBlockTypeIsNamedWithItsType) {
  vorsk::Model* m = model("top");
  Wire* x = input(m, "x", sfix(8, 0));
  // The block is a divider with both operands connected, so its type is the one thing left to
  // refuse. The message names the model, the block and the type.
  vorsk::Block* fifo = block(m, "queue", vorsk::A_DIVIDE_BLOCK);
  connect(x, fifo, 0);
  connect(x, fifo, 1);
  output(m, "y", out(fifo));
  EXPECT_EQ(refusal(), "Model 'top': block 'queue' of type 'divideBlock' cannot be generated.");
}

TEST_F(KitRefusals, AFloatBlockWithoutAFactoryIsUnsupported) {
  const NumTypeSpec single = NumTypeSpec::sfloatIEEE(23, 8);
  vorsk::Model* m = model("top");
  Wire* a = input(m, "a", single);
  // The same block type is generated for fixed-point inputs without any help. With float operands
  // it needs a factory, and this run installs none.
  output(m, "y", prim(m, "fsum", vorsk::A_ADD_BLOCK, {a, a}));
  EXPECT_EQ(refusal(), "Model 'top': block 'fsum' of type 'addBlock' cannot be generated.");
}

TEST_F(KitRefusals, AParameterThatCannotBeGeneratedIsNamed) {
  vorsk::Model* m = model("top");
  Wire* x = input(m, "x", sfix(8, 0));
  vorsk::Block* delay = block(m, "long", vorsk::A_DELAY_BLOCK);
  connect(x, delay, 0);
  set(delay, vorsk::A_DELAY_LENGTH, num(2000000000L));
  output(m, "y", out(delay));
  // The length is a whole number that fits a 32-bit integer, so it is refused for its size. The
  // message repeats the parameter's name and value.
  EXPECT_EQ(refusal(), "Model 'top': block 'long' of type 'delayBlock' has the parameter 'delayLength' = 2000000000, "
                       "which cannot be generated.");
  set(delay, vorsk::A_DELAY_LENGTH, num(1.5));
  // A delay of one and a half cycles is refused too. Only the part up to the parameter's name is
  // matched, so the printed form of the fraction is left open.
  const std::string fraction = refusal();
  EXPECT_NE(fraction.find("block 'long' of type 'delayBlock' has the parameter 'delayLength'"), std::string::npos)
      << fraction;
  set(delay, vorsk::A_DELAY_LENGTH, num(2L));
  // The delay has been given a length of 2 before this, so the next refusal can only come from the
  // cast and its saturation mode.
  vorsk::Block* cast = block(m, "saturating", vorsk::A_CAST_BLOCK);
  set(cast, vorsk::A_CAST_OUTPUT_TYPE, type(sfix(4, 0)));
  set(cast, vorsk::A_CAST_SATURATE_MODE, vorsk::A_SATURATE_SYM);
  connect(x, cast, 0);
  output(m, "z", out(cast));
  EXPECT_EQ(refusal(), "Model 'top': block 'saturating' of type 'castBlock' has the parameter 'castSaturateMode' = "
                       "saturateSymmetric, which cannot be generated.");
}

TEST_F(KitRefusals, AWireWithoutATypeIsNamed) {
  vorsk::Model* m = model("top");
  vorsk::Block* in = block(m, "in", vorsk::A_INPUT_BLOCK);
  // The wire is taken straight from the input block with no type pin attached, unlike the wires
  // made by input().
  Wire* x = wire(in, "x");
  output(m, "y", prim(m, "n", vorsk::A_NOT_BLOCK, {x}));
  EXPECT_EQ(refusal(), "Model 'top': the wire 'x' of block 'in' has no type.");
}

TEST_F(KitRefusals, AnInnerWireWithoutATypeIsNamed) {
  vorsk::Model* m = model("top");
  Wire* x = input(m, "x", sfix(8, 0));
  // An output type that is no type leaves the selection's wire untyped.
  vorsk::Block* select = block(m, "bits", vorsk::A_BIT_SELECT_BLOCK);
  set(select, vorsk::A_BIT_SELECT_OUTPUT_TYPE, str("wide"));
  connect(x, select, 0);
  output(m, "y", prim(m, "n", vorsk::A_NOT_BLOCK, {out(select)}));
  // The error is placed at the block that produces the wire, not at the inverter that reads it.
  EXPECT_EQ(refusal(), "Model 'top': the wire 'primWireOut' of block 'bits' has no type.");
}

TEST_F(KitRefusals, AModelBlockWithoutItsModelIsNamed) {
  vorsk::Model* m = model("top");
  Wire* x = input(m, "x", sfix(8, 0));
  // The block is connected like an instance, but its model parameter is never set.
  vorsk::Block* orphan = block(m, "orphan", vorsk::A_MODEL_BLOCK);
  connect(x, orphan, 0);
  output(m, "y", out(orphan));
  EXPECT_EQ(refusal(), "Model 'top': the model block 'orphan' refers to no model of the design.");
  // A model of another design counts as none.
  vorsk::Design other(ctx);
  vorsk::Model* elsewhere = vorsk::Model::create(other, "elsewhere");
  // Now the parameter is set, but to a model that belongs to a second design. The message has to
  // be the same as for no model.
  orphan->setParam(key(vorsk::A_MODEL_NODE), *elsewhere);
  EXPECT_EQ(refusal(), "Model 'top': the model block 'orphan' refers to no model of the design.");
}

TEST_F(KitRefusals, ARecursiveHierarchyIsNamedAtTheBlockThatClosesIt) {
  vorsk::Model* m = model("top");
  vorsk::Model* inner = model("inner", false);
  vorsk::Model* deeper = model("deeper", false);
  Wire* x = input(m, "x", sfix(8, 0));
  // The hierarchy runs from top to inner, from inner to deeper and from deeper back to inner. The
  // top model is not part of the cycle; it only leads into it.
  output(m, "y", instance(*this, m, "first", inner, {x}));
  for (vorsk::Model* level : {inner, deeper}) {
    Wire* w = wire(block(level, "in", vorsk::A_INPUT_BLOCK), 0);
    vorsk::Block* pin = block(level, "pin", vorsk::A_TYPE_PIN_BLOCK);
    set(pin, vorsk::A_TYPE_PIN_TYPE, type(sfix(8, 0)));
    connect(w, pin, 0);
    // The loop gives both levels the same shape and differs in the instance alone: inner gets
    // "down" to deeper, and deeper gets "back" to inner. The second one closes the cycle, so it is
    // the one the message names.
    Wire* result = instance(*this, level, level == inner ? "down" : "back", level == inner ? deeper : inner, {w});
    connect(result, block(level, "out", vorsk::A_OUTPUT_BLOCK), vorsk::A_PRIM_WIRE_OUT);
  }
  EXPECT_EQ(refusal(), "Model 'deeper': the model block 'back' instantiates model 'inner', which contains it.");
}

// ---------------------------------------------------------------- names

class KitNames : public KitTest {};

TEST_F(KitNames, NamesThatSanitiseAlikeAreNumberedApart) {
  // Both model names turn into "x_y" once the dot is replaced. The first keeps the plain name and
  // the second gets the suffix "_2", so their files do not overwrite each other.
  vorsk::Model* first = model("x.y");
  vorsk::Model* second = model("x_y");
  for (vorsk::Model* m : {first, second}) {
    Wire* a = input(m, "a.b", ufix(4, 0));
    Wire* b = input(m, "a_b", ufix(4, 0));
    Wire* tuple = wire(m->getBlock(str("in")), "t");
    // A tuple name, as unrolling makes them.
    tuple->setName(this->tuple({str("t"), num(1L)}));
    vorsk::Block* pin = block(m, "pin_t", vorsk::A_TYPE_PIN_BLOCK);
    set(pin, vorsk::A_TYPE_PIN_TYPE, type(ufix(4, 0)));
    connect(tuple, pin, 0);
    // The output's name clashes with the inputs as well, since "a.b" also sanitises to "a_b".
    output(m, "a.b", prim(m, "s", vorsk::A_ADD_BLOCK, {a, b, tuple}));
  }
  Generation g = generate(design);
  const mqx::GeneratedCore& one = g.core(first);
  const mqx::GeneratedCore& two = g.core(second);
  EXPECT_EQ(one.model->GetFileName(), "x_y");
  EXPECT_EQ(two.model->GetFileName(), "x_y_2");
  EXPECT_TRUE(std::filesystem::exists(dir.file("x_y.vhd")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("x_y_2.vhd")));
  std::vector<std::string> ports;
  for (const mqx::GeneratedCore::InterfacePoint& p : one.inputs) ports.push_back(p.entityPort);
  // Wires in the kit's order (the tuple name first); a tuple's text form
  // "(t 1)" sanitises to "n_t_1".
  EXPECT_EQ(ports, (std::vector<std::string>{"n_t_1", "a_b", "a_b_2"}));
  // The correspondence gives the unit and port really used.
  const std::string port = g.context->getInputCorrespondPortName(first, str("a_b"));
  const std::string unit = g.context->getInputCorrespondFuName(first, str("a_b"));
  EXPECT_EQ(port, "a_b_2");
  bool found = false;
  // The reported unit and port must exist together in the netlist, so the pair is looked up there
  // and not just compared as text.
  for (CFuncUnit* u : one.model->GetFuncUnits())
    if (u->GetName() == unit)
      for (CFuncUnit::Port* p : u->getOutPorts()) found = found || p->getName() == port;
  EXPECT_TRUE(found) << unit << "." << port;
  // The numbered names must also reach the entity's port list in the written file, not just the
  // core model in memory.
  const std::string vhdl = readFile(dir.file("x_y.vhd"));
  EXPECT_NE(vhdl.find("a_b_2 : in"), std::string::npos);
  EXPECT_NE(vhdl.find("n_t_1 : in"), std::string::npos);
}

} // namespace kitgen_structure
