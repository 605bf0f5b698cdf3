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
  // The type added here is the address of a static object, so the info owns nothing that has to be
  // freed and copies of it can be captured freely by the row factories.
  OperatorInfo info = infoWith(p);
  info.m_outTypes.push_back(&WideFixedType::legacy);
  return info;
}

// Builds a value from decimal text because several tests need numbers beyond what a 64-bit integer
// literal can hold, such as 18446744073709551616, which is 2^64. The text has to be a plain
// base-10 integer, with an optional leading minus sign.
MPZ wide(const char* decimal) {
  MPZ v;
  mpz_set_str(v.value, decimal, 10);
  return v;
}

// Adds the inputs to a step built with its output only.
template <class S> S* with(S* step, std::vector<int> inputs) {
  // The order of the list is the order of the operands in the written line: {2, 3} on a step with
  // output 1 gives Execute(Page.N[1], Page.N[2], Page.N[3]). The same pointer is returned so that
  // calls can be nested inside a row; ownership stays with the caller.
  for (int l : inputs)
    step->addInput(l);
  return step;
}

// Gives the step an enable location, which makes the visitor wrap its lines in an if block with
// one more level of indentation. An enable of 4 becomes "if (Page.N[4] != 0)", and a wide cell
// such as location 9 is tested in the same way, as Page.W[1].
template <class S> S* enabled(S* step, int enable) {
  step->setEnable(enable);
  return step;
}

// Locations 0 .. 7 are native cells Page.N[0 .. 7], 8 and 9 wide cells
// Page.W[0] and Page.W[1].
const std::vector<int> kWidths = {16, 16, 16, 16, 16, 16, 16, 16, 100, 100};

// One expectation: a name for the failure message, a factory and the exact text including the
// final newline. A factory is kept instead of finished steps because written() deletes what it is
// given, and because steps are then created only when their row is run.
struct Row {
  const char* kind;
  std::function<std::vector<ExecStepBase*>()> make;
  std::string text;
};

// Visits the steps in order with one visitor and one function, so a temporary declared by an early
// step can be used by a later one. Takes ownership: each step is deleted right after its visit, so
// a caller must not use the pointers again. The result is the function's text alone; static
// members added to the class are lost with the fixture, which is why the table tests build their
// own.
std::string written(const std::vector<ExecStepBase*>& steps) {
  CModelFixture fx(kWidths);
  StepVisitorCpp03 v(fx.cls, fx.function);
  for (ExecStepBase* s : steps) {
    s->accept(v);
    delete s;
  }
  return fx.function.GetText();
}

// Builds the table that WritesTheLinesOfEveryStepKind walks through. The factories run after this
// function has returned, so those that use the locals below capture them by value; a capture by
// reference would dangle.
std::vector<Row> rows() {
  const OperatorInfo none;
  // Four positions for the four-input bit packing. The expected lines show how they are spread:
  // the first call takes positions 4 and 8, the second 8 and 12, the third 12 and a closing 0,
  // while the running result is fed back from Page.W[0].
  const OperatorInfo typed = typedParams({0, 4, 8, 12});
  OperatorInfo counter = controls({}, 1, 1);
  // The written template arguments use another order than this list: offset, increment, modulo.
  // The values 10, 7, 3 therefore come out as StepCounter<10, 3, 7>, and three different numbers
  // are used so that a swap would show.
  counter.m_int64Params = {10, 7, 3}; // offset, modulo, increment
  const simulation::testing::StatefulInfos stateful;
  // These references are only short names for the members of stateful. Capturing a reference by
  // value copies the object it refers to, so the factories hold their own infos and don't depend
  // on stateful once this function returns.
  const OperatorInfo& sequencer = stateful.sequencer;
  const OperatorInfo& loops = stateful.loops;
  const OperatorInfo& acc = stateful.acc;
  const OperatorInfo& multAcc = stateful.multAcc;
  const OperatorInfo& fifo = stateful.fifo;
  const OperatorInfo& flb = stateful.forLoopB;
  std::vector<int> forty;
  // Bit positions 0 to 39, so that the choose-bits row shifts by more than a 32-bit int could
  // take.
  for (int i = 0; i < 40; ++i)
    forty.push_back(i);

  using V = std::vector<ExecStepBase*>;
  // Rows are grouped by the shape of the step. For chains of three or more inputs, the first line
  // combines two inputs and each later line feeds the output cell back in. In the negated chains
  // only the last line uses the negated operation, since negating earlier would change the result:
  // nor of three inputs is an Or line followed by an NOr line.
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
         // With a wide destination the start value and each term are mp_int, unlike the three-bit
         // row, which uses plain ints. That keeps shifts up to 39 within the type. The text is
         // built in a loop because input bit i lands in output bit i here; the immediately called
         // lambda turns it into an ordinary string for the row.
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
         // Temporaries are addressed by negative locations: number 1 is location -1 and number 2
         // is location -2. The widths 8 and 65 lie on both sides of the 64-bit limit, so one
         // becomes n[0] and the other w[0], each counted within its own array. The reset step adds
         // no line, and the add after it still finds both temporaries. The declarations come first
         // in the text.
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
  // Needed in addition to the guard inside CModelFixture: row.make() is evaluated as the argument
  // of written(), before that function has built its own fixture, so the steps would otherwise be
  // created without the stacks.
  simulation::testing::TempStacksGuard stacks;
};

// Compares whole texts, so a change in spacing, indentation or line breaks fails as well as a
// wrong operand.
TEST_F(CModelVisitor, WritesTheLinesOfEveryStepKind) {
  // The check does not stop the loop, so one run reports all the rows that differ, each under its
  // kind.
  for (const Row& row : rows())
    EXPECT_EQ(written(row.make()), row.text) << row.kind;
}

// Skips the three letters of "lut" and reads the digits after them, so "lut12" gives 12. A name
// without digits there makes std::stoi throw, which fails the test.
int lutNumber(const std::string& name) { return std::stoi(name.substr(3)); }

// The one static member of a class whose name starts with "lut".
const StaticMember& lookupMember(const ClassImpl& c) {
  // Searching backwards from position 0 can match only at the start of the name, which makes this
  // a prefix test. The first match is returned, so the classes used here must hold a single lookup
  // table. The reference must not be used after the class is gone.
  for (const auto& [name, member] : c.GetStaticMembers())
    if (name.rfind("lut", 0) == 0)
      return member;
  // A reference has no null value to signal a missing table, so the absence ends the test with an
  // exception. muxMember returns a pointer instead, because there a missing table is an expected
  // result.
  throw std::runtime_error("no lookup table");
}

// Checks the two halves of a lookup step together: the call written into the function and the
// static member added to the class, which must agree on the table's name.
TEST_F(CModelVisitor, LookupTablesDeclareAProcessWideNumberedStaticMember) {
  CModelFixture first(kWidths);
  StepVisitorCpp03 v(first.cls, first.function);
  // The step writes location 1 and looks up the value of location 2. The test keeps ownership; the
  // visit only reads it.
  std::unique_ptr<ExecStepLookupMap> step(createExecStepLookupMap(1, 2));
  // The larger key is added first on purpose. The expected data lists -3 before 5, so entries are
  // written in key order and not in the order they were added.
  step->addToMap(MPZ(5), MPZ(-50));
  step->addToMap(MPZ(-3), MPZ(30));
  step->accept(v);
  const StaticMember& table = lookupMember(first.cls.GetImpl());
  // The number is read back instead of being written into the expectation, because it depends on
  // how many tables this process has numbered before, and so on which tests ran earlier. Only the
  // step to the next number is fixed.
  const int n = lutNumber(table.name);
  const std::string lut = table.name;
  EXPECT_EQ(first.function.GetText(), "StepLookupMap::Execute(" + lut + ", Page.N[1], Page.N[2]);\n");
  EXPECT_TRUE(table.isConst);
  EXPECT_EQ(table.type, "std::map<int64_t, int64_t>");
  // The map is filled from a separate array, declared in the preamble under the table's name plus
  // "Data". Both parts have to use the same name and pair type.
  EXPECT_EQ(table.preamble, "static const std::pair<int64_t, int64_t> " + lut +
                                "Data[] = { std::pair<int64_t, int64_t>(-3, 30), std::pair<int64_t, int64_t>(5, -50) };");
  // The map is constructed from a pointer range, so the number after the plus sign must equal the
  // count of entries: 2 here. A smaller one would drop entries and a larger one would read past
  // the array.
  EXPECT_EQ(table.init, "std::map<int64_t, int64_t>(" + lut + "Data, " + lut + "Data + 2)");

  // The next lookup step of the process, in another class: the next number;
  // a hit output gives the four-argument form; keys that fit but one value
  // of 65 bits give pairs of int64_t and mp_int.
  CModelFixture second(kWidths);
  // A second visitor on a second class: if numbering belonged to either of them, it would start
  // again here and the n + 1 check below would fail.
  StepVisitorCpp03 w(second.cls, second.function);
  std::unique_ptr<ExecStepLookupMap> hit(createExecStepLookupMap(8, 1));
  // The hit location is placed between the result and the key, giving Page.W[0], Page.N[3],
  // Page.N[1] in the call.
  hit->hitOutput(3);
  // This value is 2^65, which no int64_t holds. It makes the value type of the whole map mp_int
  // while the key type stays int64_t, as the two are chosen separately. The 7 in the next entry is
  // still written as a plain number; only the large value is quoted.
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

// Tests the limit between plain and quoted numbers for keys and values, and how one wide number
// decides the type of its column.
TEST_F(CModelVisitor, LookupKeysAndValuesTooWideForALiteralBecomeText) {
  struct Case {
    // Keys and values as decimal text, since some of them exceed 64-bit literals; wide() converts
    // them when the step is filled.
    std::vector<std::pair<const char*, const char*>> entries;
    std::string type;
    std::string data;
  };
  // An empty table is still declared, with two spaces between its braces. 2^63 - 1 is the largest
  // key that stays a plain literal; one more turns the key type into mp_int. In that case -1
  // remains unquoted and comes first, so the order is numeric and not that of the text. The last
  // row shows that a large negative value is treated by its magnitude.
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
    // Cuts the two type names out of the map type: "std::map<" has 9 characters and the closing
    // bracket is one more, hence size minus 10. For "std::map<int64_t, int64_t>", 26 characters
    // long, this leaves the 16 of "int64_t, int64_t".
    const std::string pairType = c.type.substr(9, c.type.size() - 10);
    EXPECT_EQ(table.preamble, "static const std::pair<" + pairType + "> " + table.name + "Data[] = " + c.data + ";");
    // The end of the range follows the number of entries, so the empty table gives "Data + 0", an
    // empty range.
    EXPECT_EQ(table.init, c.type + "(" + table.name + "Data, " + table.name + "Data + " +
                              std::to_string(c.entries.size()) + ")");
  }
}

// A parameter that does not fit is still written, in a reduced form, and the loss is made known by
// a warning. Each case therefore checks both the line and the warnings, including that there are
// none when nothing is lost.
TEST_F(CModelVisitor, ACounterWarnsOfParametersItsArgumentsCannotCarry) {
  struct Case {
    std::vector<std::int64_t> params; // offset, modulo, increment
    std::string line;
    // The parameters expected to be warned about, in the order in which the warnings arrive; empty
    // when all three are carried unchanged.
    std::vector<std::string> lost;
  };
  // The limit is 32 unsigned bits: 4294967295 passes, while 4294967296 is written as 0 and
  // 4294967305 as 9, the remainder modulo 2^32. Negative values lose their sign, so -1 becomes 1
  // and -3 becomes 3, both with a warning. Two lost parameters in one step give two separate
  // warnings.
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
    // Location 7, the last argument, is the first operand of the written line, ahead of output 1
    // and input 2. The warnings nevertheless name the step by its output, Page.N[1].
    std::unique_ptr<ExecStepBase> step(createExecStepCounter(info, {1}, {2}, 7));
    // Created after the fixture and the step, so that only warnings of the visit are counted.
    // Being local to the loop, it starts empty for each case and gives the previous handler back
    // at the end of it.
    simulation::testing::WarningCollector warnings;
    step->accept(v);
    EXPECT_EQ(fx.function.GetText(), c.line + "::Execute(Page.N[7], Page.N[1], Page.N[2]);\n");
    // Has to stop the test on a mismatch, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(warnings.texts.size(), c.lost.size()) << c.line;
    for (std::size_t i = 0; i < c.lost.size(); ++i) {
      // Only parts of the message are compared: the step's name with the lost value, and the
      // statement of the consequence. The wording between them can change without touching this
      // test.
      EXPECT_NE(warnings.texts[i].find("counter step writing Page.N[1] has " + c.lost[i]), std::string::npos)
          << warnings.texts[i];
      EXPECT_NE(warnings.texts[i].find("counts differently"), std::string::npos);
    }
  }
}

// Covers steps whose operand lists are too short for the form they are written in. Nothing is
// written for them, and each one leaves exactly one report.
TEST_F(CModelVisitor, StepsWithoutTheOperandsTheirFormNeedsAreReported) {
  // The handler records the reports so that the test can go on after each of them. It spans both
  // calls below, so the reports collect in the order of the calls.
  simulation::testing::RecordingHandler handler;
  // One input only, while the written form combines two.
  EXPECT_EQ(written({with(createExecStepAnd(infoWith({4, 0}), 1), {2})}), "");
  // Two inputs but a single position; the number of inputs alone would be enough, so this reaches
  // the second half of the condition named in the message.
  EXPECT_EQ(written({with(createExecStepBitCombine(typedParams({0}), 1), {2, 3})}), "");
  ASSERT_EQ(handler.reports.size(), 2u);
  EXPECT_EQ(handler.reports[0].message, "A logical step needs at least two inputs.");
  EXPECT_EQ(handler.reports[1].message, "A bit packing needs at least two inputs and a position for each.");
}

// --- blocks: dual-port memory, multiplexer, selector -------------------------------------------

// Locations 0 .. 7: Page.N[0 .. 7] (16 bits); 8 and 9: Page.W[0], Page.W[1];
// 10 .. 29: the bytes of memories, Page.N[8 .. 27] (8 bits).
std::vector<int> memoryWidths() {
  // Twenty cells of 8 bits are put behind the ten of kWidths, giving locations 10 to 29. The two
  // wide cells before them take no native index, so location 10 is Page.N[8], not Page.N[10].
  std::vector<int> w = kWidths;
  w.insert(w.end(), 20, 8);
  return w;
}

// A memory of `bytes` bytes from location 10 with the ports present as
// given (one input per present port, from location 1 in port order, the
// enable of port B at 0 when present), read outputs at 8 and 9.
ExecStepDualMemory* memory(std::vector<bool> present, int bytes, int a, int b, int byteWidth, bool separate,
                           int frame = 10) {
  // The parameters in order are the memory size in bytes, the bytes per word of port A and of port
  // B, the bits per byte, the flag for separate enables and the first memory location. The default
  // location 10 appears in the written text as the native index 8.
  OperatorInfo info = infoWith({bytes, a, b, byteWidth, separate ? 1 : 0, frame});
  // Must have eight entries. For port A they are write data, address, write enable and port
  // enable; entries 4 to 7 repeat this for port B.
  info.m_inPortsPresent = present;
  std::vector<int> ins;
  // An absent port adds no input, so the flags are needed to tell which port an input belongs to.
  // Locations stay tied to the port and not to the place in the list: port p reads location p + 1,
  // so the address of port B is Page.N[6] in each expected text. The last port uses 0 because
  // location 8 is already a read output.
  for (int p = 0; p < 8; ++p)
    if (present[static_cast<std::size_t>(p)])
      ins.push_back(p == 7 ? 0 : p + 1);
  return createExecStepDualMemory(info, {8, 9}, ins);
}

// Compares whole blocks for three combinations of ports and enables, since the order of the
// statements inside a block is part of the memory's behaviour.
TEST_F(CModelVisitor, DualPortMemoryBlocks) {
  // Does the same as written(), including the deletion of the step, but with the widths that
  // contain the memory bytes.
  const auto text = [](ExecStepBase* step) {
    CModelFixture fx(memoryWidths());
    StepVisitorCpp03 v(fx.cls, fx.function);
    step->accept(v);
    delete step;
    return fx.function.GetText();
  };
  // Both words are read before either is written, and the outputs are set last. If both ports
  // address the same word and only port A writes, Page.W[0] gets the new data from tmpA while
  // Page.W[1] gets the old word. With separate enables, the enable of port A controls writing
  // through both ports and the enable of port B controls the update of both outputs.
  EXPECT_EQ(text(memory({true, true, true, true, true, true, true, true}, 8, 1, 2, 8, true)),
            "// StepDualMemory\n{\n"
            "    const bool writePortEn = (Page.N[4] != 0);\n"
            "    const bool readPortEn = (Page.N[0] != 0);\n"
            "    const bool wenA = (Page.N[3] != 0);\n"
            "    const bool wenB = (Page.N[7] != 0);\n"
            "    int64_t tmpA;\n"
            "    StepDualMem<1, 8, 8, 8>::GetWord(Page, tmpA, Page.N[2], 1);\n"
            "    int64_t tmpB;\n"
            "    StepDualMem<1, 8, 8, 8>::GetWord(Page, tmpB, Page.N[6], 2);\n"
            "    const bool updateWriteInput = writePortEn;\n"
            "    if (wenA && updateWriteInput)\n    {\n"
            "        Set(tmpA, Page.N[1]);\n"
            "        StepDualMem<1, 8, 8, 8>::PutWord(Page, tmpA, Page.N[2], 1);\n    }\n"
            "    const bool updateReadInput = writePortEn;\n"
            "    if (wenB && updateReadInput)\n    {\n"
            "        Set(tmpB, Page.N[5]);\n"
            "        StepDualMem<1, 8, 8, 8>::PutWord(Page, tmpB, Page.N[6], 2);\n    }\n"
            "    const bool updateReadOutput = readPortEn;\n"
            "    if (updateReadOutput)\n    {\n"
            "        Set(Page.W[0], tmpA);\n        Set(Page.W[1], tmpB);\n    }\n"
            "}\n");
  // Without separate enables, the enable of port A or the write enable of
  // port B: no wenB and no port-B write; a word of 9 bytes of 8 bits is wide.
  EXPECT_EQ(text(memory({true, true, true, false, true, true, false, false}, 18, 9, 8, 8, false)),
            "// StepDualMemory\n{\n"
            "    const bool writePortEn = true;\n"
            "    const bool readPortEn = writePortEn;\n"
            "    const bool wenA = (Page.N[3] != 0);\n"
            "    mp_int tmpA;\n"
            "    StepDualMem<1, 18, 8, 8>::GetWord(Page, tmpA, Page.N[2], 9);\n"
            "    int64_t tmpB;\n"
            "    StepDualMem<1, 18, 8, 8>::GetWord(Page, tmpB, Page.N[6], 8);\n"
            "    const bool updateWriteInput = writePortEn;\n"
            "    if (wenA && updateWriteInput)\n    {\n"
            "        Set(tmpA, Page.N[1]);\n"
            "        StepDualMem<1, 18, 8, 8>::PutWord(Page, tmpA, Page.N[2], 9);\n    }\n"
            "    const bool updateReadOutput = readPortEn;\n"
            "    if (updateReadOutput)\n    {\n"
            "        Set(Page.W[0], tmpA);\n        Set(Page.W[1], tmpB);\n    }\n"
            "}\n");
  // Separate enables without their ports; words of one-bit bytes: 64 bytes
  // fit a native word, 65 do not. Only port B writes.
  EXPECT_EQ(text(memory({false, true, false, false, true, true, true, false}, 20, 64, 65, 1, true)),
            "// StepDualMemory\n{\n"
            "    const bool writePortEn = true;\n"
            "    const bool readPortEn = true;\n"
            "    const bool wenB = (Page.N[7] != 0);\n"
            "    int64_t tmpA;\n"
            "    StepDualMem<1, 20, 1, 8>::GetWord(Page, tmpA, Page.N[2], 64);\n"
            "    mp_int tmpB;\n"
            "    StepDualMem<1, 20, 1, 8>::GetWord(Page, tmpB, Page.N[6], 65);\n"
            "    const bool updateReadInput = writePortEn;\n"
            "    if (wenB && updateReadInput)\n    {\n"
            "        Set(tmpB, Page.N[5]);\n"
            "        StepDualMem<1, 20, 1, 8>::PutWord(Page, tmpB, Page.N[6], 65);\n    }\n"
            "    const bool updateReadOutput = readPortEn;\n"
            "    if (updateReadOutput)\n    {\n"
            "        Set(Page.W[0], tmpA);\n        Set(Page.W[1], tmpB);\n    }\n"
            "}\n");
}

// Each row breaks one condition of the block form. The visit has to give one report naming the
// outputs and the reason, and leave the function without a partial block.
TEST_F(CModelVisitor, MemoriesWithoutACppFormAreRefused) {
  struct Row {
    ExecStepDualMemory* step;
    const char* why;
  };
  // The first row lacks the address of port B, the second has its write enable but no data. The
  // third starts at location 8, so its four bytes span wide and native cells. The fourth needs
  // locations 10 to 49, while the last one is 29. These steps are raw pointers, deleted one by one
  // in the loop.
  const Row rows[] = {
      {memory({true, true, true, false, true, false, false, false}, 8, 1, 1, 8, false),
       "has no C++ model form without both address ports and both read outputs."},
      {memory({true, true, true, false, false, true, true, false}, 8, 1, 1, 8, false),
       "has no C++ model form: a port with a write enable has no write data."},
      // Bytes from location 8: two wide cells, then native ones.
      {memory({true, true, true, false, true, true, false, false}, 4, 1, 1, 8, false, 8),
       "has no C++ model form: its memory bytes are not consecutive page cells of one kind."},
      // Bytes past the last location.
      {memory({true, true, true, false, true, true, false, false}, 40, 1, 1, 8, false),
       "has no C++ model form: its memory bytes are not consecutive page cells of one kind."},
  };
  for (const Row& row : rows) {
    // A new handler for each row, so that the count of one and the index 0 below refer to this row
    // alone.
    simulation::testing::RecordingHandler handler;
    CModelFixture fx(memoryWidths());
    StepVisitorCpp03 v(fx.cls, fx.function);
    row.step->accept(v);
    // Deleted before the checks, because a failing ASSERT leaves the test at once and would skip
    // it.
    delete row.step;
    EXPECT_EQ(fx.function.GetText(), "");
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(handler.reports[0].message, std::string("The dual-port memory step writing Page.W[0], Page.W[1] ") + row.why);
  }
}

// The one static member of a class whose name starts with "muxLookup".
const StaticMember* muxMember(const ClassImpl& c) {
  // Returns null when the class has no such table, which is how the switch cases prove that none
  // was declared. The pointer leads into the class and must not outlive it.
  for (const auto& [name, member] : c.GetStaticMembers())
    if (name.rfind("muxLookup", 0) == 0)
      return &member;
  return nullptr;
}

// A table can stand for the choice only when the data inputs are temporaries of one kind, because
// it maps the selecting value to an index into a single array. Other mixtures of inputs are
// written as a switch.
TEST_F(CModelVisitor, MultiplexerTablesAndSwitches) {
  // The first input is the selecting value and the rest are the data inputs in order, so {2, -1}
  // selects by Page.N[2] among one temporary.
  const auto mux = [](std::vector<int> inputs) { return with(createExecStepMux(infoWith({2}), 1), inputs); };
  // One temporary data input: a one-entry table.
  CModelFixture one(kWidths);
  StepVisitorCpp03 v1(one.cls, one.function);
  // Has to come before the visit, since input -1 refers to this temporary. It is also the source
  // of the "int64_t n[1];" line in the expected text.
  one.function.DeclareTemporary(1, 8);
  std::unique_ptr<ExecutionStep> single(mux({2, -1}));
  single->accept(v1);
  const StaticMember* table = muxMember(one.cls.GetImpl());
  // Stops here when there is no table, as the following lines read through the pointer.
  ASSERT_NE(table, nullptr);
  const std::string name = table->name;
  // The lookup uses at(), which throws std::out_of_range for a value without an entry; an index
  // operator would insert one and could not be used on a const map.
  EXPECT_EQ(one.function.GetText(), "int64_t n[1];\nStepForward::Execute(Page.N[1], n[" + name + ".at(Page.N[2])]);\n");
  EXPECT_TRUE(table->isConst);
  EXPECT_EQ(table->type, "std::map<size_t, size_t>");
  EXPECT_EQ(table->init, "std::map<size_t, size_t>(" + name + "Data, " + name + "Data + 1)");
  EXPECT_EQ(table->preamble, "static const std::pair<size_t, size_t> " + name + "Data[] = { std::pair<size_t, size_t>(0, 0) };");

  // Wide temporaries selected by a wide cell: the next table number, though
  // a lookup table was numbered in between.
  CModelFixture two(kWidths);
  StepVisitorCpp03 v2(two.cls, two.function);
  std::unique_ptr<ExecStepLookupMap> lookup(createExecStepLookupMap(1, 2));
  // Uses up a number for a lookup table between the two multiplexers. The check below then shows
  // that the two kinds of table are counted apart.
  lookup->accept(v2);
  // The three wide temporaries become w[0], w[1] and w[2] in the order of declaration. The
  // multiplexer takes -6 and then -4, skipping number 5, so its entries are (0, 2) and (1, 0) and
  // cannot be confused with a plain count.
  two.function.DeclareTemporary(4, 100);
  two.function.DeclareTemporary(5, 100);
  two.function.DeclareTemporary(6, 100);
  std::unique_ptr<ExecutionStep> wide(mux({8, -6, -4}));
  wide->accept(v2);
  const StaticMember* next = muxMember(two.cls.GetImpl());
  ASSERT_NE(next, nullptr);
  // The prefix "muxLookup" has 9 characters; the digits after it are the table's number.
  EXPECT_EQ(std::stoi(next->name.substr(9)), std::stoi(name.substr(9)) + 1);
  // Searches for the line instead of comparing the whole text, which also holds the lookup step's
  // line and the declarations. A wide selecting cell needs the conversion to int, as the table's
  // keys are of type size_t.
  EXPECT_NE(two.function.GetText().find("StepForward::Execute(Page.N[1], w[" + next->name +
                                        ".at(Page.W[0].convert_to<int>())]);\n"),
            std::string::npos);
  EXPECT_EQ(next->preamble, "static const std::pair<size_t, size_t> " + next->name +
                                "Data[] = { std::pair<size_t, size_t>(0, 2), std::pair<size_t, size_t>(1, 0) };");

  // Mixed inputs, temporaries of two kinds, and page cells alike: switches,
  // without a table.
  const std::string switchText = "switch (Page.N[2])\n{\n"
                                 "case 0:\n    StepForward::Execute(Page.N[1], A);\n    break;\n\n"
                                 "case 1:\n    StepForward::Execute(Page.N[1], B);\n    break;\n\n"
                                 "default:\n    vokra::Fatal(\"Invalid mux input\");\n    break;\n}\n";
  // Every row's function declares one native and one wide temporary.
  const auto expected = [&](const std::string& a, const std::string& b) {
    // Replaces the placeholders A and B together with the comma and the bracket around them, 4
    // characters each, so that no other letter in the switch text can match.
    std::string t = switchText;
    t.replace(t.find(", A)"), 4, ", " + a + ")");
    t.replace(t.find(", B)"), 4, ", " + b + ")");
    return "int64_t n[1];\nmp_int w[1];\n" + t;
  };
  // The rows are a native temporary with a page cell, temporaries of both kinds, page cells of
  // both kinds, and two native page cells. The last one shows that being of one kind is not enough
  // for a table.
  const struct {
    std::vector<int> inputs;
    std::string text;
  } rows[] = {
      {{2, -1, 3}, expected("n[0]", "Page.N[3]")},
      {{2, -1, -2}, expected("n[0]", "w[0]")},
      {{2, 3, 9}, expected("Page.N[3]", "Page.W[1]")},
      {{2, 3, 4}, expected("Page.N[3]", "Page.N[4]")},
  };
  for (const auto& row : rows) {
    CModelFixture fx(kWidths);
    StepVisitorCpp03 v(fx.cls, fx.function);
    // Both temporaries are declared in each row, used or not, which keeps the two declaration
    // lines at the start of the expected text the same.
    fx.function.DeclareTemporary(1, 8);
    fx.function.DeclareTemporary(2, 80);
    std::unique_ptr<ExecutionStep> step(mux(row.inputs));
    step->accept(v);
    EXPECT_EQ(fx.function.GetText(), row.text);
    EXPECT_EQ(muxMember(fx.cls.GetImpl()), nullptr) << "no table for a switch";
  }
  // A multiplexer without data inputs gives 0.
  EXPECT_EQ(written({mux({2})}), "StepConst::Execute(Page.N[1], 0);\n");
}

// A selector is written as an if chain, so the first condition that holds wins. The default data
// comes last and clears the local valid flag in all three cases.
TEST_F(CModelVisitor, SelectorBlocks) {
  // The first input is the default data, followed by pairs of a condition and its data. The count
  // includes the default, so a count of 3 needs 1 + 2 * 2 = 5 inputs.
  const auto selector = [](int count, int firstInvalid, std::vector<int> inputs, bool valid) {
    ExecutionStep* s = with(createExecStepSelector(infoWith({count, firstInvalid}), 1), inputs);
    // The second output receives the valid flag. Without it the flag is still computed in the
    // block, but the closing assignment to a page cell is left out.
    if (valid)
      s->addOutput(7);
    return s;
  };
  // With firstInvalid 2, the first conditional branch leaves the flag true and the second clears
  // it. Inputs 3 and 5 are the conditions, 4 and 6 their data, and input 2 is the default.
  EXPECT_EQ(written({selector(3, 2, {2, 3, 4, 5, 6}, true)}),
            "{\n    // Selector\n    bool valid = true;\n"
            "    if (Page.N[3] != 0)\n    {\n        StepForward::Execute(Page.N[1], Page.N[4]);\n    }\n"
            "    else if (Page.N[5] != 0)\n    {\n        StepForward::Execute(Page.N[1], Page.N[6]);\n"
            "        valid = false;\n    }\n"
            "    else\n    {\n        StepForward::Execute(Page.N[1], Page.N[2]);\n        valid = false;\n    }\n"
            "    Page.N[7] = valid;\n}\n");
  // A firstInvalid of 5 lies beyond the branches, so the conditional one keeps the flag true. Wide
  // cells serve as condition and data.
  EXPECT_EQ(written({selector(2, 5, {2, 8, 9}, false)}),
            "{\n    // Selector\n    bool valid = true;\n"
            "    if (Page.W[0] != 0)\n    {\n        StepForward::Execute(Page.N[1], Page.W[1]);\n    }\n"
            "    else\n    {\n        StepForward::Execute(Page.N[1], Page.N[2]);\n        valid = false;\n    }\n"
            "}\n");
  // With the default as the single choice there is no condition to test, so its statements stand
  // directly in the block, without an if or else.
  EXPECT_EQ(written({selector(1, 1, {2}, true)}),
            "{\n    // Selector\n    bool valid = true;\n"
            "    StepForward::Execute(Page.N[1], Page.N[2]);\n    valid = false;\n"
            "    Page.N[7] = valid;\n}\n");
}

} // namespace
} // namespace simulation::cmodel
