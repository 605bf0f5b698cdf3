// The step visitor's texts: one row per step kind with the exact lines it
// writes, the enable wrapping, the lookup tables with their static members,
// and the counter's warning for parameters its template arguments cannot
// carry.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmodel_test_support.h"
#include "op_steps_support.h"
#include "recording_handler.h"
#include "simulation/c_model_class.h"
#include "simulation/step_factories.h"
#include "util/zarn_assert.h"

namespace simulation::cmodel {
namespace {

using simulation::testing::CModelFixture;
using simulation::testing::controls;
using simulation::testing::infoWith;

// Bit packing needs its output type.
OperatorInfo typedParams(const std::vector<int>& p) {
  OperatorInfo info = infoWith(p);
  info.m_outTypes.push_back(&WideFixedType::legacy);
  return info;
}

MPZ wide(const char* decimal) {
  MPZ v;
  mpz_set_str(v.value, decimal, 10);
  return v;
}

// Adds the inputs to a step built with its output only.
template <class S> S* with(S* step, std::vector<int> inputs) {
  for (int l : inputs)
    step->addInput(l);
  return step;
}

template <class S> S* enabled(S* step, int enable) {
  step->setEnable(enable);
  return step;
}

// Locations 0 .. 7 are native cells Page.N[0 .. 7], 8 and 9 wide cells
// Page.W[0] and Page.W[1].
const std::vector<int> kWidths = {16, 16, 16, 16, 16, 16, 16, 16, 100, 100};

struct Row {
  const char* kind;
  std::function<std::vector<ExecStepBase*>()> make;
  std::string text;
};

std::string written(const std::vector<ExecStepBase*>& steps) {
  CModelFixture fx(kWidths);
  StepVisitorCpp03 v(fx.cls, fx.function);
  for (ExecStepBase* s : steps) {
    s->accept(v);
    delete s;
  }
  return fx.function.GetText();
}

std::vector<Row> rows() {
  const OperatorInfo none;
  const OperatorInfo typed = typedParams({0, 4, 8, 12});
  OperatorInfo counter = controls({}, 1, 1);
  counter.m_int64Params = {10, 7, 3}; // offset, modulo, increment
  const simulation::testing::StatefulInfos stateful;
  const OperatorInfo& sequencer = stateful.sequencer;
  const OperatorInfo& loops = stateful.loops;
  const OperatorInfo& acc = stateful.acc;
  const OperatorInfo& multAcc = stateful.multAcc;
  const OperatorInfo& fifo = stateful.fifo;
  const OperatorInfo& flb = stateful.forLoopB;
  std::vector<int> forty;
  for (int i = 0; i < 40; ++i)
    forty.push_back(i);

  using V = std::vector<ExecStepBase*>;
  return {
      // --- one input ---
      {"mask", [] { return V{createExecStepMask(12, 1, 2)}; }, "StepMask<12>::Execute(Page.N[1], Page.N[2]);\n"},
      {"mask with enable", [] { return V{enabled(createExecStepMask(3000000000u, 1, 8), 4)}; },
       "if (Page.N[4] != 0)\n{\n    StepMask<3000000000>::Execute(Page.N[1], Page.W[0]);\n}\n"},
      {"enable by a wide cell",
       [] { return V{enabled(createExecStepReduce(7, 9, 0), 9)}; },
       "if (Page.W[1] != 0)\n{\n    StepReduce<7>::Execute(Page.W[1], Page.N[0]);\n}\n"},
      {"set bit", [] { return V{createExecStepSetBit(70, 8, 1)}; }, "StepSetBit<70>::Execute(Page.W[0], Page.N[1]);\n"},
      {"test bit", [] { return V{createExecStepTestBit(3, 1, 8)}; },
       "StepTestBit<3>::Execute(Page.N[1], Page.W[0]);\n"},
      {"shift right, negative", [] { return V{createExecStepShift(-5, 1, 2)}; },
       "StepShiftRight<-5>::Execute(Page.N[1], Page.N[2]);\n"},
      {"identity", [=] { return V{createExecStepId(none, 1, 2)}; }, "StepForward::Execute(Page.N[1], Page.N[2]);\n"},
      {"not", [] { return V{createExecStepNot(infoWith({16, 1}), 1, 2)}; }, "StepNot::Execute(Page.N[1], Page.N[2]);\n"},
      {"bit reverse", [] { return V{createExecStepBitRev(infoWith({9, 0}), 1, 2)}; },
       "StepBitReverse<9>::Execute(Page.N[1], Page.N[2]);\n"},
      {"sign bit", [] { return V{createExecStepSign(infoWith({16}), 1, 2)}; },
       "StepSignBit<16>::Execute(Page.N[1], Page.N[2]);\n"},
      {"negated sign bit", [] { return V{createExecStepNSign(infoWith({100}), 1, 8)}; },
       "StepNSignBit<100>::Execute(Page.N[1], Page.W[0]);\n"},
      {"biased round", [] { return V{createExecStepBiased(infoWith({-3}), 1, 2)}; },
       "StepBiasedRound<-3>::Execute(Page.N[1], Page.N[2]);\n"},
      {"unbiased round", [] { return V{createExecStepUnbiased(infoWith({4}), 1, 2)}; },
       "StepUnbiasedRound<4>::Execute(Page.N[1], Page.N[2]);\n"},
      {"xor reduce", [] { return V{createExecStepRedXor(infoWith({5, 1}), 1, 2)}; },
       "StepXOrReduce<5>::Execute(Page.N[1], Page.N[2]);\n"},
      {"xnor reduce", [] { return V{createExecStepRedNXor(infoWith({5, 0}), 1, 2)}; },
       "StepNXOrReduce<5>::Execute(Page.N[1], Page.N[2]);\n"},
      {"and reduce, unsigned", [] { return V{createExecStepRedAnd(infoWith({6, 0}), 1, 2)}; },
       "StepAndReduce<6, false>::Execute(Page.N[1], Page.N[2]);\n"},
      {"nand reduce, signed", [] { return V{createExecStepRedNand(infoWith({6, 1}), 1, 2)}; },
       "StepNAndReduce<6, true>::Execute(Page.N[1], Page.N[2]);\n"},
      {"or reduce", [] { return V{createExecStepRedOr(infoWith({6}), 1, 2)}; },
       "StepOrReduce::Execute(Page.N[1], Page.N[2]);\n"},
      {"nor reduce", [] { return V{createExecStepRedNOr(infoWith({6}), 1, 2)}; },
       "StepNOrReduce::Execute(Page.N[1], Page.N[2]);\n"},
      {"bit extract", [] { return V{createExecStepBitExtract(infoWith({1, 5, -2, 9}), 1, 8)}; },
       "StepBitExtract<5, true, -2>::Execute(Page.N[1], Page.W[0]);\n"},
      {"bit extract, unsigned", [] { return V{createExecStepBitExtract(infoWith({0, 70, 3}), 8, 1)}; },
       "StepBitExtract<70, false, 3>::Execute(Page.W[0], Page.N[1]);\n"},
      {"choose bits", [] { return V{createExecStepChooseBits(infoWith({3, -1, 0}), 1, 2)}; },
       "Set(Page.N[1], 0 | ((TestBit<3>(Page.N[2]) ? 1 : 0) << 0) | ((TestBit<-1>(Page.N[2]) ? 1 : 0) << 1)"
       " | ((TestBit<0>(Page.N[2]) ? 1 : 0) << 2)); // ChooseBits\n"},
      {"choose bits, empty", [] { return V{createExecStepChooseBits(infoWith({}), 1, 2)}; },
       "Set(Page.N[1], 0); // ChooseBits\n"},
      {"choose bits, forty", [=] { return V{createExecStepChooseBits(infoWith(forty), 8, 9)}; },
       [&] {
         std::string e = "Set(Page.W[0], mp_int(0)";
         for (int i = 0; i < 40; ++i)
           e += " | (mp_int(TestBit<" + std::to_string(i) + ">(Page.W[1]) ? 1 : 0) << " + std::to_string(i) + ")";
         return e + "); // ChooseBits\n";
       }()},
      // --- two inputs ---
      {"add", [=] { return V{createExecStepAdd(none, 8, 1, 2)}; }, "StepAdd::Execute(Page.W[0], Page.N[1], Page.N[2]);\n"},
      {"sub", [=] { return V{createExecStepSub(none, 1, 2, 3)}; }, "StepSub::Execute(Page.N[1], Page.N[2], Page.N[3]);\n"},
      {"mul", [=] { return V{createExecStepMult(none, 9, 8, 1)}; }, "StepMul::Execute(Page.W[1], Page.W[0], Page.N[1]);\n"},
      {"and", [] { return V{createExecStepAnd2(infoWith({16, 1}), 1, 2, 3)}; },
       "StepAnd::Execute(Page.N[1], Page.N[2], Page.N[3]);\n"},
      {"equal", [=] { return V{with(createExecStepEqual(none, 1), {2, 3})}; },
       "StepEqual::Execute(Page.N[1], Page.N[2], Page.N[3]);\n"},
      {"not equal", [=] { return V{with(createExecStepNEqual(none, 1), {2, 8})}; },
       "StepNotEqual::Execute(Page.N[1], Page.N[2], Page.W[0]);\n"},
      {"ldexp", [] { return V{with(createExecStepLdExp(infoWith({0}), 1), {2, 3})}; },
       "StepLdExp<false>::Execute(Page.N[1], Page.N[2], Page.N[3]);\n"},
      {"ldexp, reversed", [] { return V{with(createExecStepLdExp(infoWith({1}), 1), {2, 3})}; },
       "StepLdExp<true>::Execute(Page.N[1], Page.N[2], Page.N[3]);\n"},
      // --- chains ---
      {"and, two inputs", [] { return V{with(createExecStepAnd(infoWith({16, 0}), 1), {2, 3})}; },
       "StepLogicalAnd<16, false>::Execute(Page.N[1], Page.N[2], Page.N[3]);\n"},
      {"nand, two inputs", [] { return V{with(createExecStepNAnd(infoWith({16, 1}), 1), {2, 3})}; },
       "StepLogicalNAnd<16, true>::Execute(Page.N[1], Page.N[2], Page.N[3]);\n"},
      {"or, three inputs", [] { return V{with(createExecStepOr(infoWith({4, 1}), 1), {2, 3, 4})}; },
       "StepLogicalOr<4, true>::Execute(Page.N[1], Page.N[2], Page.N[3]);\n"
       "StepLogicalOr<4, true>::Execute(Page.N[1], Page.N[1], Page.N[4]);\n"},
      {"nor, three inputs", [] { return V{with(createExecStepNOr(infoWith({4, 0}), 8), {2, 3, 4})}; },
       "StepLogicalOr<4, false>::Execute(Page.W[0], Page.N[2], Page.N[3]);\n"
       "StepLogicalNOr<4, false>::Execute(Page.W[0], Page.W[0], Page.N[4]);\n"},
      {"xor, two inputs", [] { return V{with(createExecStepXor(infoWith({8, 0}), 1), {2, 3})}; },
       "StepLogicalXOr<8, false>::Execute(Page.N[1], Page.N[2], Page.N[3]);\n"},
      {"xnor, four inputs", [] { return V{with(createExecStepNXor(infoWith({8, 1}), 1), {2, 3, 4, 5})}; },
       "StepLogicalXOr<8, true>::Execute(Page.N[1], Page.N[2], Page.N[3]);\n"
       "StepLogicalXOr<8, true>::Execute(Page.N[1], Page.N[1], Page.N[4]);\n"
       "StepLogicalNXOr<8, true>::Execute(Page.N[1], Page.N[1], Page.N[5]);\n"},
      {"bit combine, two inputs", [=] { return V{with(createExecStepBitCombine(typedParams({0, 4}), 1), {2, 3})}; },
       "StepBitCombine<2, 1, 4, 0>::Execute(Page.N[1], Page.N[2], Page.N[3]);\n"},
      {"bit combine, four inputs", [=] { return V{with(createExecStepBitCombine(typed, 8), {2, 3, 4, 5})}; },
       "StepBitCombine<4, 1, 4, 8>::Execute(Page.W[0], Page.N[2], Page.N[3]);\n"
       "StepBitCombine<4, 2, 8, 12>::Execute(Page.W[0], Page.W[0], Page.N[4]);\n"
       "StepBitCombine<4, 3, 12, 0>::Execute(Page.W[0], Page.W[0], Page.N[5]);\n"},
      // --- state, constants ---
      {"counter", [=] { return V{createExecStepCounter(counter, {1}, {2}, 7)}; },
       "StepCounter<10, 3, 7>::Execute(Page.N[7], Page.N[1], Page.N[2]);\n"},
      {"constant 0", [] { return V{createExecStepConst(MPZ(SINT(0)), 1)}; }, "StepConst::Execute(Page.N[1], 0);\n"},
      {"constant -5", [] { return V{createExecStepConst(MPZ(-5), 1)}; }, "StepConst::Execute(Page.N[1], -5);\n"},
      {"constant 2^63 - 1", [] { return V{createExecStepConst(wide("9223372036854775807"), 1)}; },
       "StepConst::Execute(Page.N[1], 9223372036854775807);\n"},
      {"constant -(2^63 - 1)", [] { return V{createExecStepConst(wide("-9223372036854775807"), 1)}; },
       "StepConst::Execute(Page.N[1], -9223372036854775807);\n"},
      {"constant 2^63", [] { return V{createExecStepConst(wide("9223372036854775808"), 1)}; },
       "{ mp_int const_value(\"9223372036854775808\"); StepConst::Execute(Page.N[1], const_value); }\n"},
      {"constant -2^63", [] { return V{createExecStepConst(wide("-9223372036854775808"), 1)}; },
       "{ mp_int const_value(\"-9223372036854775808\"); StepConst::Execute(Page.N[1], const_value); }\n"},
      {"constant 2^64 - 1", [] { return V{createExecStepConst(wide("18446744073709551615"), 8)}; },
       "{ mp_int const_value(\"18446744073709551615\"); StepConst::Execute(Page.W[0], const_value); }\n"},
      {"constant -(2^64 - 1)", [] { return V{createExecStepConst(wide("-18446744073709551615"), 8)}; },
       "{ mp_int const_value(\"-18446744073709551615\"); StepConst::Execute(Page.W[0], const_value); }\n"},
      {"constant 2^64", [] { return V{createExecStepConst(wide("18446744073709551616"), 8)}; },
       "{ mp_int const_value(\"18446744073709551616\"); StepConst::Execute(Page.W[0], const_value); }\n"},
      // --- temporaries ---
      {"temporaries", [] {
         return V{createExecModelTemporary(8, 1), createExecModelTemporary(65, 2), createExecResetTemporaries(),
                  createExecStepAdd(OperatorInfo(), -2, -1, 1)};
       },
       "int64_t n[1];\nmp_int w[1];\nStepAdd::Execute(w[0], n[0], Page.N[1]);\n"},
      // --- markers ---
      {"nested model read", [] { return V{new ExecStepModelRead()}; }, "StepModelRead\n"},
      {"nested model write", [] { return V{new ExecStepModelWrite()}; }, "StepModelWrite\n"},
      {"add/sub", [=] { return V{createExecStepAddSub(none, 1, 2, 3, 4)}; }, "StepAddSub\n"},
      {"decode", [] { return V{createExecStepDecode(controls({7, 4}, 2, 2), {1, 2}, {3, 4}, 5)}; }, "StepDecode\n"},
      {"loadable counter",
       [] { return V{createExecStepLoadableCounter(controls({}, 5, 1), {1}, {2, 3, 4, 5, 6}, 7)}; },
       "StepLoadableCounter\n"},
      {"sequencer", [=] { return V{createExecStepSequencer(sequencer, {1}, {2}, 7)}; }, "StepSequencer\n"},
      {"loops", [=] { return V{createExecStepLoops(loops, {1, 2, 3, 4}, {5, 6, 7}, 7)}; }, "StepLoops\n"},
      {"for loop A", [=] { return V{createExecStepFLA(controls({}, 1, 1), {1}, {2})}; }, "StepForLoopA\n"},
      {"for loop B", [=] { return V{createExecStepFLB(flb, {1, 2, 3, 4, 5, 6}, 7)}; }, "StepForLoopB\n"},
      {"FIFO", [=] { return V{createExecStepFIFO(fifo, {1, 2, 3, 4}, 7)}; }, "StepFIFO\n"},
      {"float add", [=] { return V{createExecStepFPAdd(none, 1, 2, 3)}; }, "StepFPAdd\n"},
      {"float mult", [=] { return V{createExecStepFPMult(none, 1, 2, 3)}; }, "StepFPMult\n"},
      {"float sub", [=] { return V{createExecStepFPSub(none, 1, 2, 3)}; }, "StepFPSub\n"},
      {"float acc", [=] { return V{createExecStepFPAcc(acc, {1}, {2, 3}, 7)}; }, "StepFPAcc\n"},
      {"float mult acc", [=] { return V{createExecStepFPMultAcc(multAcc, {1}, {2, 3, 4}, 7)}; }, "StepFPMultAcc\n"},
      {"marker under enable", [=] { return V{enabled(createExecStepFPAdd(none, 1, 2, 3), 6)}; },
       "if (Page.N[6] != 0)\n{\n    StepFPAdd\n}\n"},
  };
}


// Steps and execution models need the temporary-variable stacks.
class CModelVisitor : public ::testing::Test {
protected:
  simulation::testing::TempStacksGuard stacks;
};

TEST_F(CModelVisitor, WritesTheLinesOfEveryStepKind) {
  for (const Row& row : rows())
    EXPECT_EQ(written(row.make()), row.text) << row.kind;
}

int lutNumber(const std::string& name) { return std::stoi(name.substr(3)); }

// The one static member of a class whose name starts with "lut".
const StaticMember& lookupMember(const ClassImpl& c) {
  for (const auto& [name, member] : c.GetStaticMembers())
    if (name.rfind("lut", 0) == 0)
      return member;
  throw std::runtime_error("no lookup table");
}

TEST_F(CModelVisitor, LookupTablesDeclareAProcessWideNumberedStaticMember) {
  CModelFixture first(kWidths);
  StepVisitorCpp03 v(first.cls, first.function);
  std::unique_ptr<ExecStepLookupMap> step(createExecStepLookupMap(1, 2));
  step->addToMap(MPZ(5), MPZ(-50));
  step->addToMap(MPZ(-3), MPZ(30));
  step->accept(v);
  const StaticMember& table = lookupMember(first.cls.GetImpl());
  const int n = lutNumber(table.name);
  const std::string lut = table.name;
  EXPECT_EQ(first.function.GetText(), "StepLookupMap::Execute(" + lut + ", Page.N[1], Page.N[2]);\n");
  EXPECT_TRUE(table.isConst);
  EXPECT_EQ(table.type, "std::map<int64_t, int64_t>");
  EXPECT_EQ(table.preamble, "static const std::pair<int64_t, int64_t> " + lut +
                                "Data[] = { std::pair<int64_t, int64_t>(-3, 30), std::pair<int64_t, int64_t>(5, -50) };");
  EXPECT_EQ(table.init, "std::map<int64_t, int64_t>(" + lut + "Data, " + lut + "Data + 2)");

  // The next lookup step of the process, in another class: the next number;
  // a hit output gives the four-argument form; keys that fit but one value
  // of 65 bits give pairs of int64_t and mp_int.
  CModelFixture second(kWidths);
  StepVisitorCpp03 w(second.cls, second.function);
  std::unique_ptr<ExecStepLookupMap> hit(createExecStepLookupMap(8, 1));
  hit->hitOutput(3);
  hit->addToMap(MPZ(1), wide("36893488147419103232"));
  hit->addToMap(MPZ(2), MPZ(7));
  hit->accept(w);
  const StaticMember& other = lookupMember(second.cls.GetImpl());
  EXPECT_EQ(lutNumber(other.name), n + 1);
  const std::string lut2 = other.name;
  EXPECT_EQ(second.function.GetText(), "StepLookupMap::Execute(" + lut2 + ", Page.W[0], Page.N[3], Page.N[1]);\n");
  EXPECT_EQ(other.type, "std::map<int64_t, mp_int>");
  EXPECT_EQ(other.preamble, "static const std::pair<int64_t, mp_int> " + lut2 +
                                "Data[] = { std::pair<int64_t, mp_int>(1, \"36893488147419103232\"), "
                                "std::pair<int64_t, mp_int>(2, 7) };");
}

TEST_F(CModelVisitor, LookupKeysAndValuesTooWideForALiteralBecomeText) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> entries;
    std::string type;
    std::string data;
  };
  const Case cases[] = {
      {{}, "std::map<int64_t, int64_t>", "{  }"},
      {{{"9223372036854775807", "1"}}, "std::map<int64_t, int64_t>",
       "{ std::pair<int64_t, int64_t>(9223372036854775807, 1) }"},
      // 64 significant bits: no plain literal holds them.
      {{{"9223372036854775808", "1"}, {"-1", "2"}}, "std::map<mp_int, int64_t>",
       "{ std::pair<mp_int, int64_t>(-1, 2), std::pair<mp_int, int64_t>(\"9223372036854775808\", 1) }"},
      {{{"3", "-18446744073709551615"}}, "std::map<int64_t, mp_int>",
       "{ std::pair<int64_t, mp_int>(3, \"-18446744073709551615\") }"},
  };
  for (const Case& c : cases) {
    CModelFixture fx(kWidths);
    StepVisitorCpp03 v(fx.cls, fx.function);
    std::unique_ptr<ExecStepLookupMap> step(createExecStepLookupMap(8, 9));
    for (const auto& [key, value] : c.entries)
      step->addToMap(wide(key), wide(value));
    step->accept(v);
    const StaticMember& table = lookupMember(fx.cls.GetImpl());
    EXPECT_EQ(table.type, c.type);
    const std::string pairType = c.type.substr(9, c.type.size() - 10);
    EXPECT_EQ(table.preamble, "static const std::pair<" + pairType + "> " + table.name + "Data[] = " + c.data + ";");
    EXPECT_EQ(table.init, c.type + "(" + table.name + "Data, " + table.name + "Data + " +
                              std::to_string(c.entries.size()) + ")");
  }
}

// Collects warnings for the lifetime of the object.
class WarningCollector : public MessageHandler {
public:
  WarningCollector() : m_previous(MessageHandlerRegister::warnings.GetCurrentHandler()) {
    MessageHandlerRegister::warnings.RegisterHandler(this);
  }
  ~WarningCollector() override { MessageHandlerRegister::warnings.RegisterHandler(m_previous); }
  void HandleMessage(const char* text) override { texts.push_back(text); }
  std::vector<std::string> texts;

private:
  MessageHandler* m_previous;
};

TEST_F(CModelVisitor, ACounterWarnsOfParametersItsArgumentsCannotCarry) {
  struct Case {
    std::vector<std::int64_t> params; // offset, modulo, increment
    std::string line;
    std::vector<std::string> lost;
  };
  const Case cases[] = {
      {{0, 4294967295, 1}, "StepCounter<0, 1, 4294967295>", {}},
      {{5, -7, 2}, "StepCounter<5, 2, 7>", {}}, // the counter uses |modulo|
      {{0, 4294967296, 1}, "StepCounter<0, 1, 0>", {"the modulo 4294967296"}},
      {{-1, 10, -3}, "StepCounter<1, 3, 10>", {"the offset -1", "the increment -3"}},
      {{4294967296 + 9, 10, 1}, "StepCounter<9, 1, 10>", {"the offset 4294967305"}},
  };
  for (const Case& c : cases) {
    OperatorInfo info = controls({}, 1, 1);
    info.m_int64Params = c.params;
    CModelFixture fx(kWidths);
    StepVisitorCpp03 v(fx.cls, fx.function);
    std::unique_ptr<ExecStepBase> step(createExecStepCounter(info, {1}, {2}, 7));
    WarningCollector warnings;
    step->accept(v);
    EXPECT_EQ(fx.function.GetText(), c.line + "::Execute(Page.N[7], Page.N[1], Page.N[2]);\n");
    ASSERT_EQ(warnings.texts.size(), c.lost.size()) << c.line;
    for (std::size_t i = 0; i < c.lost.size(); ++i) {
      EXPECT_NE(warnings.texts[i].find("counter step writing Page.N[1] has " + c.lost[i]), std::string::npos)
          << warnings.texts[i];
      EXPECT_NE(warnings.texts[i].find("counts differently"), std::string::npos);
    }
  }
}

TEST_F(CModelVisitor, StepsWithoutTheOperandsTheirFormNeedsAreReported) {
  simulation::testing::RecordingHandler handler;
  EXPECT_EQ(written({with(createExecStepAnd(infoWith({4, 0}), 1), {2})}), "");
  EXPECT_EQ(written({with(createExecStepBitCombine(typedParams({0}), 1), {2, 3})}), "");
  ASSERT_EQ(handler.reports.size(), 2u);
  EXPECT_EQ(handler.reports[0].message, "A logical step needs at least two inputs.");
  EXPECT_EQ(handler.reports[1].message, "A bit packing needs at least two inputs and a position for each.");
}

} // namespace
} // namespace simulation::cmodel
