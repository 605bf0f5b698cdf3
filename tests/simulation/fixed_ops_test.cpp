// Fixed-point and bit operator steps: one input, two inputs and n inputs, run
// on model storage, with their transcripts, class names and the restrictions
// on short parameter lists and negative rounding positions.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "op_steps_support.h"
#include "recording_handler.h"
#include "simulation/fixed_ops.h"
#include "simulation/step_factories.h"

namespace simulation {
namespace {

using testing::infoWith;
using testing::StepModelTest;
using testing::transcriptOf;

using UnaryFactory = std::function<ExecutionStep*(const OperatorInfo&, int, int)>;
// The factories return pointers to different step classes. The lambda converts each to
// ExecutionStep*, so that one table type can hold them. The arguments are output first, then
// input.
#define UNARY(f) UnaryFactory([](const OperatorInfo& i, int o, int n) -> ExecutionStep* { return f(i, o, n); })

// One row is a factory, its parameters, one input value and the expected output. Both tests below
// run every row, once with separate locations and once in place.
struct UnaryCase {
  // Used only in failure messages.
  const char* kind;
  UnaryFactory make;
  // Passed to the factory in the order the operator reads them. BitExtract takes flag, width,
  // position: {1, 3, 2} on 52 (110100 in binary) drops two bits, keeps 101, which is 5, and
  // sign-extends it to 5 - 8 = -3.
  std::vector<int> params;
  // Values are text because many rows exceed 64 bits, which no built-in integer type could carry
  // portably.
  const char* in;
  const char* out;
};

// Some rows worked through: ChooseBits {3, 0, 70} puts bit 3 in bit 0, bit 0 in bit 1 and bit 70
// in bit 2, giving 101, or 5. BitExtract at position -1 shifts left: 11 becomes 22, whose low four
// bits are 6. Biased with B = 2 adds 2 and shifts: -6 gives -4 >> 2 = -1. Unbiased takes -6 / 4 =
// -1.5 to the even -2. RedXor of width 3 ignores bit 3 of 14, so it sees two ones and returns 0.
const UnaryCase kUnaryCases[] = {
    // AND reduction: unsigned W = 4 needs the low four bits set and bit 4 clear.
    {"RedAnd", UNARY(createExecStepRedAnd), {4, 0}, "15", "1"},
    {"RedAnd", UNARY(createExecStepRedAnd), {4, 0}, "14", "0"},
    {"RedAnd", UNARY(createExecStepRedAnd), {4, 0}, "31", "0"},
    {"RedAnd", UNARY(createExecStepRedAnd), {4, 0}, "47", "1"},
    {"RedAnd", UNARY(createExecStepRedAnd), {4, 0}, "0", "0"},
    {"RedAnd", UNARY(createExecStepRedAnd), {4, 1}, "-1", "1"},
    {"RedAnd", UNARY(createExecStepRedAnd), {4, 1}, "15", "0"},
    {"RedAnd", UNARY(createExecStepRedAnd), {70, 0}, "0x3fffffffffffffffff", "1"},
    {"RedAnd", UNARY(createExecStepRedAnd), {70, 0}, "0x7fffffffffffffffff", "0"},
    {"RedNand", UNARY(createExecStepRedNand), {4, 0}, "15", "0"},
    {"RedNand", UNARY(createExecStepRedNand), {4, 0}, "14", "1"},
    {"RedNand", UNARY(createExecStepRedNand), {4, 1}, "-1", "0"},
    // OR reduction looks at the whole value, not W bits.
    {"RedOr", UNARY(createExecStepRedOr), {4}, "0", "0"},
    {"RedOr", UNARY(createExecStepRedOr), {4}, "16", "1"},
    {"RedOr", UNARY(createExecStepRedOr), {4}, "-1", "1"},
    {"RedOr", UNARY(createExecStepRedOr), {4}, "0x10000000000000000000000000", "1"},
    {"RedNOr", UNARY(createExecStepRedNOr), {4}, "0", "1"},
    {"RedNOr", UNARY(createExecStepRedNOr), {4}, "16", "0"},
    // XOR reduction: bit 0 is always taken; negative values have leading ones.
    {"RedXor", UNARY(createExecStepRedXor), {0, 0}, "2", "0"},
    {"RedXor", UNARY(createExecStepRedXor), {0, 0}, "3", "1"},
    {"RedXor", UNARY(createExecStepRedXor), {3, 1}, "-1", "1"},
    {"RedXor", UNARY(createExecStepRedXor), {3, 0}, "6", "0"},
    {"RedXor", UNARY(createExecStepRedXor), {3, 0}, "14", "0"},
    {"RedXor", UNARY(createExecStepRedXor), {100, 1}, "-1", "0"},
    {"RedXor", UNARY(createExecStepRedXor), {101, 1}, "-1", "1"},
    {"RedXor", UNARY(createExecStepRedXor), {101, 1}, "-2", "0"},
    {"RedXor", UNARY(createExecStepRedXor), {70, 0}, "0x200000000000000000", "1"},
    {"RedXor", UNARY(createExecStepRedXor), {70, 0}, "0x400000000000000000", "0"},
    {"RedNXor", UNARY(createExecStepRedNXor), {3, 0}, "-1", "0"},
    {"RedNXor", UNARY(createExecStepRedNXor), {3, 0}, "6", "1"},
    // Sign bit: bit W - 1.
    {"Sign", UNARY(createExecStepSign), {4}, "8", "1"},
    {"Sign", UNARY(createExecStepSign), {4}, "7", "0"},
    {"Sign", UNARY(createExecStepSign), {4}, "-1", "1"},
    {"Sign", UNARY(createExecStepSign), {80}, "0x80000000000000000000", "1"},
    {"Sign", UNARY(createExecStepSign), {80}, "0x40000000000000000000", "0"},
    {"NSign", UNARY(createExecStepNSign), {4}, "8", "0"},
    {"NSign", UNARY(createExecStepNSign), {4}, "7", "1"},
    // Complement: -x - 1 whatever the width and mask flag.
    {"Not", UNARY(createExecStepNot), {4, 1}, "5", "-6"},
    {"Not", UNARY(createExecStepNot), {0, 0}, "5", "-6"},
    {"Not", UNARY(createExecStepNot), {4, 1}, "-1", "0"},
    {"Not", UNARY(createExecStepNot), {4, 1}, "0x10000000000000000000000000", "-0x10000000000000000000000001"},
    // Bit reversal of the low W bits.
    {"BitRev", UNARY(createExecStepBitRev), {4, 0}, "1", "8"},
    {"BitRev", UNARY(createExecStepBitRev), {4, 0}, "0x31", "8"},
    {"BitRev", UNARY(createExecStepBitRev), {4, 0}, "6", "6"},
    {"BitRev", UNARY(createExecStepBitRev), {4, 1}, "-1", "15"},
    {"BitRev", UNARY(createExecStepBitRev), {70, 0}, "3", "0x300000000000000000"},
    // Bit fields: flag, width, positions (only the first is used).
    {"BitExtract", UNARY(createExecStepBitExtract), {0, 3, 2}, "52", "5"},
    {"BitExtract", UNARY(createExecStepBitExtract), {1, 3, 2}, "52", "-3"},
    {"BitExtract", UNARY(createExecStepBitExtract), {1, 3, 2}, "44", "3"},
    {"BitExtract", UNARY(createExecStepBitExtract), {0, 4, -1}, "11", "6"},
    {"BitExtract", UNARY(createExecStepBitExtract), {0, 3, 2, 5}, "52", "5"},
    {"BitExtract", UNARY(createExecStepBitExtract), {0, 8, 64}, "0xab0000000000000000", "171"},
    {"BitExtract", UNARY(createExecStepBitExtract), {1, 8, 64}, "0xab0000000000000000", "-85"},
    {"BitExtract", UNARY(createExecStepBitExtract), {0, 70, 1}, "-1", "0x3fffffffffffffffff"},
    {"ChooseBits", UNARY(createExecStepChooseBits), {3, 0, 70}, "0x400000000000000008", "5"},
    {"ChooseBits", UNARY(createExecStepChooseBits), {0, 1}, "-1", "3"},
    {"ChooseBits", UNARY(createExecStepChooseBits), {1, 0}, "1", "2"},
    // Rounding half up after dropping B bits; B <= 0 shifts left.
    {"Biased", UNARY(createExecStepBiased), {2}, "6", "2"},
    {"Biased", UNARY(createExecStepBiased), {2}, "-6", "-1"},
    {"Biased", UNARY(createExecStepBiased), {2}, "5", "1"},
    {"Biased", UNARY(createExecStepBiased), {2}, "10", "3"},
    {"Biased", UNARY(createExecStepBiased), {0}, "7", "7"},
    {"Biased", UNARY(createExecStepBiased), {-3}, "3", "24"},
    {"Biased", UNARY(createExecStepBiased), {64}, "0x38000000000000000", "4"},
    {"Biased", UNARY(createExecStepBiased), {64}, "0x37fffffffffffffff", "3"},
    // Unbiased: ties go to the even neighbour; B = 0 makes every value a tie.
    {"Unbiased", UNARY(createExecStepUnbiased), {2}, "6", "2"},
    {"Unbiased", UNARY(createExecStepUnbiased), {2}, "10", "2"},
    {"Unbiased", UNARY(createExecStepUnbiased), {2}, "14", "4"},
    {"Unbiased", UNARY(createExecStepUnbiased), {2}, "-6", "-2"},
    {"Unbiased", UNARY(createExecStepUnbiased), {2}, "-10", "-2"},
    {"Unbiased", UNARY(createExecStepUnbiased), {2}, "7", "2"},
    {"Unbiased", UNARY(createExecStepUnbiased), {2}, "5", "1"},
    {"Unbiased", UNARY(createExecStepUnbiased), {0}, "4", "4"},
    {"Unbiased", UNARY(createExecStepUnbiased), {0}, "5", "6"},
    {"Unbiased", UNARY(createExecStepUnbiased), {0}, "-3", "-2"},
    {"Unbiased", UNARY(createExecStepUnbiased), {64}, "0x18000000000000000", "2"},
    {"Unbiased", UNARY(createExecStepUnbiased), {64}, "0x28000000000000000", "2"},
    {"Unbiased", UNARY(createExecStepUnbiased), {64}, "0x28000000000000001", "3"},
    {"Id", UNARY(createExecStepId), {}, "-0x10000000000000000000000000", "-0x10000000000000000000000000"},
};

class FixedOpsTest : public StepModelTest {};

TEST_F(FixedOpsTest, UnaryStepsComputeTheirOperatorOnStorage) {
  for (const UnaryCase& c : kUnaryCases) {
    // The factory hands over a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<ExecutionStep> step(c.make(infoWith(c.params), 3, 7));
    EXPECT_EQ(step->getOutputs(), (std::vector<int>{3}));
    EXPECT_EQ(step->getInputs(), (std::vector<int>{7}));
    set(3, "12345");
    set(7, c.in);
    // Location 3 holds 12345 beforehand, a value no row expects, so a step that writes nothing or
    // leaves old bits behind fails the check.
    step->apply(m);
    EXPECT_TRUE(holds(3, c.out)) << c.kind << " params " << ::testing::PrintToString(c.params) << " on " << c.in;
    EXPECT_TRUE(holds(7, c.in)) << c.kind << " changed its input";
  }
}

TEST_F(FixedOpsTest, UnaryStepsMayWriteTheirOwnInput) {
  // Operators that build their result bit by bit must not read a half-written
  // output when the output location is the input location.
  for (const UnaryCase& c : kUnaryCases) {
    // Reversing 1 in width 4 shows the danger: an operator that cleared its output first would
    // also clear its input and yield 0 instead of 8.
    std::unique_ptr<ExecutionStep> step(c.make(infoWith(c.params), 5, 5));
    set(5, c.in);
    step->apply(m);
    EXPECT_TRUE(holds(5, c.out)) << c.kind << " in place on " << c.in;
  }
}

using BinaryFactory = std::function<ExecutionStep*(const OperatorInfo&, int, int, int)>;
// Same idea as the one-input macro, with the two input addresses following the output.
#define BINARY(f)                                                                                    \
  BinaryFactory([](const OperatorInfo& i, int o, int a, int b) -> ExecutionStep* { return f(i, o, a, b); })
// The comparison factories take only the info and the output, so the inputs are appended
// afterwards. a goes first and becomes input 0. The check inside must be an EXPECT, because ASSERT
// needs a function that returns void.
#define COMPARE(f)                                                                                   \
  BinaryFactory([](const OperatorInfo& i, int o, int a, int b) -> ExecutionStep* {                  \
    ExecutionStep* s = f(i, o);                                                                      \
    EXPECT_TRUE(s->getInputs().empty());                                                             \
    s->addInput(a);                                                                                  \
    s->addInput(b);                                                                                  \
    return s;                                                                                        \
  })

// One row for a two-input step; a is read through input 0 and b through input 1, which matters for
// Sub.
struct BinaryCase {
  const char* kind;
  BinaryFactory make;
  // Left empty where the operator reads no parameters, as for Add and the comparisons.
  std::vector<int> params;
  const char* a;
  const char* b;
  const char* out;
};

// Sub fixes the operand order: 3 - (-4) = 7, while the reverse would be -7. And2 of -4 and 7 is
// ...11100 & 00111 = 4, and the row with -1 stays a large negative number even though the mask
// flag is set. The Add row carries out of 64 bits, and the last NEqual row has operands that
// differ only in sign.
const BinaryCase kBinaryCases[] = {
    {"Add", BINARY(createExecStepAdd), {}, "0xffffffffffffffff", "1", "0x10000000000000000"},
    {"Add", BINARY(createExecStepAdd), {}, "-5", "3", "-2"},
    {"Sub", BINARY(createExecStepSub), {}, "0", "0x400000000000000000", "-0x400000000000000000"},
    {"Sub", BINARY(createExecStepSub), {}, "3", "-4", "7"},
    {"Mult", BINARY(createExecStepMult), {}, "0x10000000000", "0x10000000000", "0x100000000000000000000"},
    {"Mult", BINARY(createExecStepMult), {}, "-3", "7", "-21"},
    // The two-input AND carries its width and mask flag but applies no mask.
    {"And2", BINARY(createExecStepAnd2), {4, 1}, "-4", "7", "4"},
    {"And2", BINARY(createExecStepAnd2), {4, 1}, "-1", "-0x400000000000000000", "-0x400000000000000000"},
    // Comparisons look at the whole values: 5 and -11 agree in their low 4 bits.
    {"Equal", COMPARE(createExecStepEqual), {}, "5", "-11", "0"},
    {"Equal", COMPARE(createExecStepEqual), {}, "0x400000000000000000", "0x400000000000000000", "1"},
    {"Equal", COMPARE(createExecStepEqual), {}, "0x400000000000000001", "0x400000000000000000", "0"},
    {"NEqual", COMPARE(createExecStepNEqual), {}, "5", "-11", "1"},
    {"NEqual", COMPARE(createExecStepNEqual), {}, "7", "7", "0"},
    {"NEqual", COMPARE(createExecStepNEqual), {}, "-0x400000000000000000", "0x400000000000000000", "1"},
};
// The table's helper macros end here (a unity batch may define its own).
#undef UNARY
#undef BINARY

TEST_F(FixedOpsTest, TwoInputStepsComputeInputZeroOpInputOne) {
  for (const BinaryCase& c : kBinaryCases) {
    // Inputs and output have three separate locations here; in-place use is not covered for two
    // inputs.
    std::unique_ptr<ExecutionStep> step(c.make(infoWith(c.params), 2, 8, 9));
    EXPECT_EQ(step->getOutputs(), (std::vector<int>{2}));
    EXPECT_EQ(step->getInputs(), (std::vector<int>{8, 9}));
    set(8, c.a);
    set(9, c.b);
    step->apply(m);
    EXPECT_TRUE(holds(2, c.out)) << c.kind << " on " << c.a << ", " << c.b;
  }
}

using NaryFactory = std::function<ExecutionStep*(const OperatorInfo&, int)>;
// These factories take no input addresses at all; the test adds as many as the row lists.
#define NARY(f) NaryFactory([](const OperatorInfo& i, int o) -> ExecutionStep* { return f(i, o); })

// One row for a step with any number of inputs. The length of the input list decides how many
// addresses the step gets.
struct NaryCase {
  const char* kind;
  NaryFactory make;
  // Width and mask flag for the logical operators, but a list of bit positions for BitCombine.
  std::vector<int> params;
  std::vector<const char*> inputs;
  const char* out;
};

// The order is fold, mask, complement. For NAnd, 15 & 14 & 7 = 6, and the complement is -7;
// masking last would give 9 instead. For Xor with width 8, -1 ^ 15 = -16, and the mask leaves 240.
// BitCombine {0, 4, 8} on 0x1f, 0x3, 0x1 forms 0xf | 0x30 | 0x100 = 0x13f. With only two inputs,
// 0x3f at position 4 is cut at 8, giving 0xf0 | 0xf = 0xff.
const NaryCase kNaryCases[] = {
    // A masked NAND keeps the complemented low bits in a negative number.
    {"NAnd", NARY(createExecStepNAnd), {4, 1}, {"15", "14", "7"}, "-7"},
    {"NAnd", NARY(createExecStepNAnd), {4, 0}, {"15", "14", "7"}, "-7"},
    {"NAnd", NARY(createExecStepNAnd), {4, 1}, {"-1", "-2"}, "-15"},
    {"And", NARY(createExecStepAnd), {4, 0}, {"15", "14", "7"}, "6"},
    {"And", NARY(createExecStepAnd), {4, 0}, {"-1", "-2", "-4"}, "-4"},
    {"And", NARY(createExecStepAnd), {4, 1}, {"-1", "-2", "-4"}, "12"},
    {"Or", NARY(createExecStepOr), {4, 1}, {"1", "2", "16"}, "3"},
    {"Or", NARY(createExecStepOr), {4, 0}, {"1", "2", "16"}, "19"},
    {"Or", NARY(createExecStepOr), {0, 0}, {"1", "2", "4", "8"}, "15"},
    {"NOr", NARY(createExecStepNOr), {4, 0}, {"1", "2"}, "-4"},
    {"NOr", NARY(createExecStepNOr), {4, 1}, {"1", "2", "0x400000000000000000"}, "-4"},
    {"Xor", NARY(createExecStepXor), {70, 0}, {"0x200000000000000000", "1", "0x200000000000000000"}, "1"},
    {"Xor", NARY(createExecStepXor), {8, 1}, {"-1", "15"}, "240"},
    {"NXor", NARY(createExecStepNXor), {4, 1}, {"1", "2"}, "-4"},
    {"NXor", NARY(createExecStepNXor), {4, 1}, {"1", "1", "1"}, "-2"},
    // Bit packing: input 0 cut at p1, each later input placed at its
    // position and cut at the next, the last field unmasked when n = m.
    {"BitCombine", NARY(createExecStepBitCombine), {0, 4, 8}, {"0x1f", "0x3", "0x1"}, "0x13f"},
    {"BitCombine", NARY(createExecStepBitCombine), {0, 4, 8}, {"0x1f", "0x3f"}, "0xff"},
    {"BitCombine", NARY(createExecStepBitCombine), {0, 4, 8}, {"0x1f", "0x3", "0x3f"}, "0x3f3f"},
    {"BitCombine", NARY(createExecStepBitCombine), {0, 64}, {"-1", "1"}, "0x1ffffffffffffffff"},
    {"BitCombine", NARY(createExecStepBitCombine), {0, 2, -1}, {"3", "1", "6"}, "3"},
};

TEST_F(FixedOpsTest, NInputStepsFoldEveryInputThenMaskAndComplement) {
  for (const NaryCase& c : kNaryCases) {
    OperatorInfo info = infoWith(c.params);
    // BitCombine cannot be built without an output type. The other operators do not need one, but
    // adding it for every row keeps the loop uniform.
    info.m_outTypes.push_back(&WideFixedType::legacy);
    std::unique_ptr<ExecutionStep> step(c.make(info, 1));
    EXPECT_TRUE(step->getInputs().empty());
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      // addInput returns the position of the new entry, so the inputs keep the order of the row,
      // which BitCombine depends on.
      EXPECT_EQ(step->addInput(static_cast<int>(10 + i)), i);
      set(static_cast<int>(10 + i), c.inputs[i]);
    }
    step->apply(m);
    EXPECT_TRUE(holds(1, c.out)) << c.kind << " params " << ::testing::PrintToString(c.params);
  }
}

TEST_F(FixedOpsTest, TranscriptsListNameParametersInputsThenOutputs) {
  struct Case {
    // The step is built only when the loop calls this, so each one lives just for its own
    // comparison.
    std::function<ExecutionStep*()> make;
    std::vector<std::string> lines;
  };
  const std::vector<std::string> unaryAddresses = {"in 7", "out 3"};
  // Factory and parameters are captured by value, since the returned callable is used after this
  // call has ended. The generic parameter accepts factories with different return types.
  auto unary = [](auto factory, std::vector<int> params) {
    return [factory, params]() -> ExecutionStep* { return factory(infoWith(params), 3, 7); };
  };
  // The text is not a copy of the parameter list. BitRev writes its width twice and turns the flag
  // 2 into 1. BitExtract writes the width before the flag and omits the position, and ChooseBits
  // lists no positions. The AND and OR reductions print -4 as a signed number, while other kinds
  // print their width as unsigned.
  const std::vector<Case> cases = {
      {unary(createExecStepId, {}), {"[Assign]"}},
      {unary(createExecStepRedAnd, {-4, 1}), {"[AndReduce]", "bitwidth=-4 (int)", "signed=1 (int)"}},
      {unary(createExecStepRedNand, {4, 0}), {"[NAndReduce]", "bitwidth=4 (int)", "signed=0 (int)"}},
      {unary(createExecStepRedOr, {-4}), {"[OrReduce]", "bitwidth=-4 (int)"}},
      {unary(createExecStepRedNOr, {4}), {"[NOrReduce]", "bitwidth=4 (int)"}},
      {unary(createExecStepRedXor, {3, 1}), {"[XorReduce]", "bitwidth=3 (uint)", "signed=1 (int)"}},
      {unary(createExecStepRedNXor, {3, 0}), {"[NXorReduce]", "bitwidth=3 (uint)", "signed=0 (int)"}},
      {unary(createExecStepSign, {4}), {"[SignBit]", "bitwidth=4 (uint)"}},
      {unary(createExecStepNSign, {4}), {"[NSignBit]", "bitwidth=4 (uint)"}},
      {unary(createExecStepNot, {4, 1}), {"[Not]", "bitwidth=4 (uint)", "mask_output=1 (int)"}},
      {unary(createExecStepBitRev, {4, 2}),
       {"[BitRev]", "bitwidth=4 (uint)", "bitwidth=4 (uint)", "mask_output=1 (int)"}},
      {unary(createExecStepBitExtract, {1, 3, 2}), {"[BitExtract]", "width=3 (uint)", "sign_extend=1 (int)"}},
      {unary(createExecStepChooseBits, {3, 0}), {"[ChooseBits]"}},
      {unary(createExecStepBiased, {-2}), {"[BiasedRound]", "bit=-2 (int)"}},
      {unary(createExecStepUnbiased, {2}), {"[UnbiasedRound]", "bit=2 (int)"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ExecutionStep> step(c.make());
    std::vector<std::string> want = c.lines;
    // The address lines are the same for each case, so only the operator's own lines are stored in
    // the table.
    want.insert(want.end(), unaryAddresses.begin(), unaryAddresses.end());
    EXPECT_EQ(transcriptOf(*step), want) << step->getClassName();
  }

  // The arithmetic and comparison factories get these parameters too, and their expected lines
  // show that they do not record them.
  const OperatorInfo widthAndMask = infoWith({4, 1});
  const std::vector<std::string> binaryAddresses = {"in 8", "in 9", "out 2"};
  // Holds a raw pointer because the vector is filled from an initializer list, which copies its
  // elements and so cannot take a unique_ptr.
  struct BinaryName {
    ExecutionStep* step;
    std::vector<std::string> lines;
  };
  std::vector<BinaryName> binaries = {
      {createExecStepAdd(widthAndMask, 2, 8, 9), {"[Add]"}},
      {createExecStepSub(widthAndMask, 2, 8, 9), {"[Sub]"}},
      {createExecStepMult(widthAndMask, 2, 8, 9), {"[Mult]"}},
      {createExecStepAnd2(widthAndMask, 2, 8, 9), {"[And]", "bitwidth=4 (int)", "bitwidth=4 (uint)", "mask_output=1 (int)"}},
      {createExecStepEqual(widthAndMask, 2), {"[CompareEQ]"}},
      {createExecStepNEqual(widthAndMask, 2), {"[CompareNE]"}},
  };
  for (BinaryName& b : binaries) {
    // Ownership moves from the table entry to this pointer, which deletes the step at the end of
    // the pass.
    std::unique_ptr<ExecutionStep> step(b.step);
    // Only the comparison steps arrive without inputs. Adding addresses to the others would list 8
    // and 9 twice.
    if (step->getInputs().empty()) {
      step->addInput(8);
      step->addInput(9);
    }
    std::vector<std::string> want = b.lines;
    want.insert(want.end(), binaryAddresses.begin(), binaryAddresses.end());
    EXPECT_EQ(transcriptOf(*step), want) << step->getClassName();
  }

  // The n-input steps add the input count after the operator's lines.
  std::unique_ptr<ExecutionStep> nand(createExecStepNAnd(infoWith({4, 1}), 1));
  // The count is not fixed at construction: three inputs added later appear as bitwise=3.
  nand->addInput(10);
  nand->addInput(11);
  nand->addInput(12);
  EXPECT_EQ(transcriptOf(*nand),
            (std::vector<std::string>{"[NAnd]", "bitwidth=4 (int)", "bitwidth=4 (uint)", "mask_output=1 (int)",
                                      "bitwise=3 (uint)", "in 10", "in 11", "in 12", "out 1"}));
  // Lambdas without captures convert to plain function pointers. They also hide the differing
  // return types of the factories, which could not share this array directly.
  const std::pair<ExecutionStep* (*)(const OperatorInfo&, int), const char*> named[] = {
      {[](const OperatorInfo& i, int o) -> ExecutionStep* { return createExecStepAnd(i, o); }, "[And]"},
      {[](const OperatorInfo& i, int o) -> ExecutionStep* { return createExecStepOr(i, o); }, "[Or]"},
      {[](const OperatorInfo& i, int o) -> ExecutionStep* { return createExecStepNOr(i, o); }, "[NOr]"},
      {[](const OperatorInfo& i, int o) -> ExecutionStep* { return createExecStepXor(i, o); }, "[Xor]"},
      {[](const OperatorInfo& i, int o) -> ExecutionStep* { return createExecStepNXor(i, o); }, "[NXor]"},
  };
  for (const auto& [make, name] : named) {
    std::unique_ptr<ExecutionStep> step(make(infoWith({6, 0}), 1));
    step->addInput(10);
    step->addInput(11);
    EXPECT_EQ(transcriptOf(*step), (std::vector<std::string>{name, "bitwidth=6 (int)", "bitwidth=6 (uint)",
                                                             "mask_output=0 (int)", "bitwise=2 (uint)", "in 10",
                                                             "in 11", "out 1"}));
  }
  OperatorInfo combineInfo = infoWith({0, 4, 8});
  // The bit packing factory throws when this list is empty.
  combineInfo.m_outTypes.push_back(&WideFixedType::legacy);
  std::unique_ptr<ExecutionStep> combine(createExecStepBitCombine(combineInfo, 1));
  combine->addInput(10);
  combine->addInput(11);
  // Every position is written, though two inputs use only 0 and 4 as places; 8 is where the second
  // field is cut.
  EXPECT_EQ(transcriptOf(*combine),
            (std::vector<std::string>{"[BitCombine]", "bitpos=0 (int)", "bitpos=4 (int)", "bitpos=8 (int)",
                                      "bitwise=2 (uint)", "in 10", "in 11", "out 1"}));
}

TEST_F(FixedOpsTest, ClassNamesSpellTheWrapperAndItsOperator) {
  const OperatorInfo info = infoWith({4, 1});
  std::unique_ptr<ExecutionStep> id(createExecStepId(info, 0, 1));
  std::unique_ptr<ExecutionStep> nand(createExecStepRedNand(info, 0, 1));
  std::unique_ptr<ExecutionStep> notStep(createExecStepNot(info, 0, 1));
  std::unique_ptr<ExecutionStep> add(createExecStepAdd(info, 0, 1, 2));
  std::unique_ptr<ExecutionStep> xorStep(createExecStepXor(info, 0));
  // A space separates two closing brackets when the argument is itself a template, as in FixedRef>
  // >, but not after a number, as in PAndReduce<1>. The NAND reduction shares its operator class
  // with the AND reduction and differs by the template argument 1.
  EXPECT_EQ(id->getClassName(),
            "class simulation::ExecStepUnaryOp<class simulation::PIdentity<class simulation::FixedRef> >");
  EXPECT_EQ(nand->getClassName(), "class simulation::ExecStepUnaryOp<class simulation::PAndReduce<1> >");
  EXPECT_EQ(notStep->getClassName(), "class simulation::ExecStepUnaryOp<class simulation::PNot>");
  EXPECT_EQ(add->getClassName(),
            "class simulation::ExecStepBinaryOp<class simulation::PAddOp<class simulation::FixedRef> >");
  EXPECT_EQ(xorStep->getClassName(), "class simulation::ExecStepLogicalBitwise<class simulation::PXOr<0> >");
}

TEST_F(FixedOpsTest, AnEnabledOperatorStepRunsOnlyWhenItsEnableIsSet) {
  // An empty info is enough because addition reads no parameters.
  std::unique_ptr<ExecutionStep> step(createExecStepAdd(OperatorInfo(), 2, 8, 9));
  step->setEnable(4);
  set(8, 5);
  set(9, 6);
  set(2, 0);
  set(4, 2);
  // The enable holds 2, whose bit 0 is clear, so the 0 stays in location 2. With -1 the bit is set
  // and the next apply stores 5 + 6 = 11.
  step->apply(m);
  EXPECT_TRUE(holds(2, "0"));
  set(4, -1);
  step->apply(m);
  EXPECT_TRUE(holds(2, "11"));
}

TEST_F(FixedOpsTest, ACopiedStepHasItsOwnAddressesAndOperator) {
  OperatorInfo info = infoWith({0, 4, 8});
  info.m_outTypes.push_back(&WideFixedType::legacy);
  // The pointer keeps the concrete step type, which the copy constructor below needs and which
  // gives access to getOp.
  std::unique_ptr<ExecStepLogicalBitwise<PBitCombine>> source(createExecStepBitCombine(info, 1));
  source->addInput(10);
  source->addInput(11);
  ExecStepLogicalBitwise<PBitCombine> copy(*source);
  // Changing the copy's output and adding a third input must leave the source with output 1 and
  // inputs 10 and 11.
  copy.modifyOutput(0, 6);
  copy.addInput(12);
  EXPECT_EQ(source->getOutputs(), (std::vector<int>{1}));
  EXPECT_EQ(source->getInputs(), (std::vector<int>{10, 11}));
  EXPECT_EQ(copy.getOp().getBitPositions(), (std::vector<int>{0, 4, 8}));
  // Destroying the source before the copy runs shows that the copy's addresses and bit positions
  // do not depend on it.
  source.reset();
  set(10, "0x1f");
  set(11, "0x3");
  set(12, "0x1");
  // Three fields are packed into location 6: 0x1f cut to 0xf, 0x3 moved to 0x30 and 0x1 moved to
  // 0x100.
  copy.apply(m);
  EXPECT_TRUE(holds(6, "0x13f"));
}

// A default-built step must be inert and still assignable. One step of each wrapper template is
// checked through the common base.
TEST_F(FixedOpsTest, DefaultBuiltStepsHaveNoEnableAndNoAddresses) {
  ExecStepUnaryOp<PBitExtract> unary;
  ExecStepBinaryOp<PAddOp<FixedRef>> binary;
  ExecStepLogicalBitwise<PAnd<1>> nary;
  ExecStepPrimitive<PCounter> primitive;
  ExecStepUpdate<PFIFO> update;
  const ExecutionStep* steps[] = {&unary, &binary, &nary, &primitive, &update};
  for (const ExecutionStep* s : steps) {
    EXPECT_FALSE(s->hasEnabled()) << s->getClassName();
    EXPECT_EQ(s->getEnable(), -1);
    EXPECT_TRUE(s->getInputs().empty());
    EXPECT_TRUE(s->getOutputs().empty());
  }
  // A default extraction covers one bit, not zero, although it has no positions yet.
  EXPECT_EQ(unary.getOp().getWidth(), 1u);
  EXPECT_EQ(primitive.getFrameLocation(), -1);
  EXPECT_TRUE(primitive.getInOps().m_ctrlIndices.empty());
  // Assignment copies the addresses and the operator.
  unary = *std::unique_ptr<ExecStepUnaryOp<PBitExtract>>(createExecStepBitExtract(infoWith({1, 3, 2}), 3, 7));
  // The temporary source step was already destroyed at the end of the assignment, so the address
  // and the -3 computed below come from the assigned step's own data.
  EXPECT_EQ(unary.getOutputs(), (std::vector<int>{3}));
  set(7, 52);
  unary.apply(m);
  EXPECT_TRUE(holds(3, "-3"));
}

TEST_F(FixedOpsTest, OperatorsAreUsableWithoutAStep) {
  // The primitive-block simulation calls these operators directly on
  // references it binds itself.
  FixedRef in(&WideFixedType::legacy);
  // Input, output and accumulator are separate references here, with no storage address or step
  // involved.
  FixedRef out(&WideFixedType::legacy);
  PBitExtract byDefault;
  EXPECT_TRUE(byDefault.getBitPositions().empty());
  EXPECT_EQ(byDefault.getWidth(), 1u);
  EXPECT_FALSE(byDefault.isSignExtended());
  EXPECT_EQ(byDefault.getElement(), 0u);

  // The flag is 1, the width 4 and the positions are 0, 4 and 8, so each element selects one
  // hexadecimal digit of 0x9A5.
  PBitExtract extract(infoWith({1, 4, 0, 4, 8}));
  mpz_set_ui(in.getRef(), 0x9A5u);
  // The digits 5, A and 9 read as signed four-bit numbers: 5 stays, 10 - 16 = -6 and 9 - 16 = -7.
  const long expected[] = {5, -6, -7};
  for (unsigned e = 0; e < 3; ++e) {
    // The element must be chosen before apply1Op, which extracts at the position with that index.
    extract.setElement(e);
    extract.apply1Op(out, in);
    EXPECT_EQ(mpz_get_si(out.getRef()), expected[e]) << "element " << e;
  }

  OperatorInfo info = infoWith({0, 4, 8});
  info.m_outTypes.push_back(&WideFixedType::legacy);
  PBitCombine combine(info);
  FixedRef acc(&WideFixedType::legacy);
  // The accumulator stands for the fields packed so far, and the second operand is the field to be
  // added.
  mpz_set_ui(acc.getRef(), 0x12u);
  mpz_set_ui(in.getRef(), 0x34u);
  combine.setElement(0);
  combine.apply2Op(out, acc, in);
  EXPECT_EQ(mpz_get_ui(out.getRef()), 0x36u) << "index 0 is a plain OR";
  // Index 2 belongs to position 8: 0x34 moves to 0x3400 and joins the 0x12 already in the low
  // eight bits.
  combine.setElement(2);
  combine.apply2Op(out, acc, in);
  EXPECT_EQ(mpz_get_ui(out.getRef()), 0x3412u);

  PBiasedRound round(infoWith({3}));
  EXPECT_EQ(round.getBit(), 3);
  // -12 / 8 is -1.5, a tie that is rounded upwards: (-12 + 4) >> 3 = -1.
  mpz_set_si(in.getRef(), -12);
  round.apply1Op(out, in);
  EXPECT_EQ(mpz_get_si(out.getRef()), -1);
}

TEST_F(FixedOpsTest, ShortParameterListsAreRestrictionsReadAsZero) {
  testing::RecordingHandler handler;
  // Width and flag are both missing, so two reports arise while the step is built, and each value
  // is then taken as 0.
  std::unique_ptr<ExecutionStep> andReduce(createExecStepRedAnd(OperatorInfo(), 3, 7));
  ASSERT_EQ(handler.reports.size(), 2u);
  EXPECT_EQ(handler.reports[0].message, "Missing integer operator parameter.");
  // Width 0, unsigned: 1 exactly when bit 0 of x is clear.
  set(7, 2);
  andReduce->apply(m);
  EXPECT_TRUE(holds(3, "1"));

  handler.reports.clear();
  // Flag and width are given but the position is missing, which has its own message instead of the
  // general one.
  std::unique_ptr<ExecutionStep> extract(createExecStepBitExtract(infoWith({1, 3}), 3, 7));
  ASSERT_FALSE(handler.reports.empty());
  EXPECT_EQ(handler.reports[0].message,
            "A bit extraction needs a sign-extension flag, a width and at least one position.");
  // Clearing the list lets the next count cover only what apply reports.
  handler.reports.clear();
  set(3, 99);
  // The refused run must leave the output alone, so the 99 stored before it survives.
  extract->apply(m);
  EXPECT_EQ(handler.reports.size(), 1u) << "running without a position is refused too";
  EXPECT_TRUE(holds(3, "99"));

  handler.reports.clear();
  // The width is present and only the mask flag is missing, hence a single report.
  std::unique_ptr<ExecutionStep> nand(createExecStepNAnd(infoWith({4}), 1));
  EXPECT_EQ(handler.reports.size(), 1u);
}

TEST_F(FixedOpsTest, NegativeWidthsOfBitLoopsAreRefused) {
  // Read as unsigned they would ask for about 2^32 bits.
  testing::RecordingHandler handler;
  // Both steps report during construction, so exactly two entries exist before anything is
  // applied.
  std::unique_ptr<ExecutionStep> rev(createExecStepBitRev(infoWith({-1, 0}), 3, 7));
  std::unique_ptr<ExecutionStep> extract(createExecStepBitExtract(infoWith({0, -2, 0}), 4, 7));
  ASSERT_EQ(handler.reports.size(), 2u);
  EXPECT_EQ(handler.reports[0].message, "A bit width must not be negative.");
  EXPECT_EQ(handler.reports[1].message, "A bit width must not be negative.");
  set(7, "-0x400000000000000000");
  // After the handler returns, the refused widths act as zero bits. Even this large negative input
  // therefore yields 0 in both outputs, and the loops end at once.
  rev->apply(m);
  extract->apply(m);
  EXPECT_TRUE(holds(3, "0"));
  EXPECT_TRUE(holds(4, "0"));
}

TEST_F(FixedOpsTest, UnbiasedRoundingAtANegativePositionIsRefused) {
  testing::RecordingHandler handler;
  // The position is checked when the operator is built, so the report exists before apply is
  // called.
  std::unique_ptr<ExecutionStep> step(createExecStepUnbiased(infoWith({-3}), 3, 7));
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].expression, "m_bit >= 0");
  // The reported name is the source path without a file extension.
  EXPECT_EQ(handler.reports[0].file, "src/simulation/fixed_ops");
  // Should the handler return, the position shifts left as the biased
  // rounding does instead of asking for 2^32 - 3 bits.
  set(7, 3);
  // A position of -3 multiplies by 8, so 3 becomes 24.
  step->apply(m);
  EXPECT_TRUE(holds(3, "24"));
}

using FixedOpsDeathTest = FixedOpsTest;

// googletest runs suites whose name ends in DeathTest before the others, which is why the fixture
// has this second name.
TEST_F(FixedOpsDeathTest, ByDefaultARefusedRoundingPositionEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The step is built inside the child process and the exit happens in its constructor call. The
  // delete would only matter if the factory returned. The pattern accepts any line number, so
  // moving the check within its source file does not break the test.
  EXPECT_EXIT(delete createExecStepUnbiased(infoWith({-1}), 3, 7), ::testing::ExitedWithCode(1),
              "Simulation restriction: 'm_bit >= 0'\\. Unbiased rounding needs a non-negative rounding position\\. "
              "in .*PUnbiasedRound.* at src/simulation/fixed_ops:[0-9]+\\.");
}

TEST_F(FixedOpsTest, BitPackingWithoutAnOutputTypeThrowsAndBuildsNothing) {
  try {
    // infoWith fills in the parameters only, which leaves the list of output types empty.
    std::unique_ptr<ExecutionStep> step(createExecStepBitCombine(infoWith({0, 4}), 1));
    FAIL() << "expected std::out_of_range";
  } catch (const std::out_of_range& e) {
    // The text is compared exactly, so the wording of the exception is part of what must be kept.
    EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
  }
}

TEST_F(FixedOpsTest, BitPackingWithMoreInputsThanPositionsIsRefused) {
  OperatorInfo info = infoWith({0, 4});
  info.m_outTypes.push_back(&WideFixedType::legacy);
  // Construction sees only the two positions. How many inputs there are is not known until they
  // are added, so the mismatch shows up when the step runs.
  std::unique_ptr<ExecutionStep> step(createExecStepBitCombine(info, 1));
  for (int l : {10, 11, 12})
    step->addInput(l);
  set(10, 0xF);
  set(11, 0x2);
  set(12, 0x7);
  // The handler must exist before apply, because the default reaction to the report would end the
  // process.
  testing::RecordingHandler handler;
  // 0xF stays at position 0 and 0x2 moves to 0x20, giving 0x2f. The third input, 7, has no
  // position and is left out after one report.
  step->apply(m);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].message, "Bit packing input without a position.");
  // The fields that have positions are still packed.
  EXPECT_TRUE(holds(1, "0x2f"));
}

} // namespace
} // namespace simulation
