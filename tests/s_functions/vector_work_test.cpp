// The delegate framework and the vector work objects: calling sequences
// recorded by test delegates, the tree order against the recursive rule,
// operand binding with the simulation library's references, the stall
// boundary and the order of destruction.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <sstream>

#include "exec_test_steps.h"
#include "mqx_prim/mqx_prim_stallnet.h"
#include "prim_blocks.h"
#include "probe_model.h"
#include "simulation/operator_info.h"
#include "simulation/temp_stacks.h"

using mqx_prim_testing::Block;
using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::Step;
using mqx_prim_testing::probeParameters;
using mqx_prim_testing::valueOf;
using simulation::WideTypedFormat;

namespace {

using Log = std::vector<std::string>;

// Builds one log entry, such as apply(2,0) for element 2 and output 0, so that calling sequences
// compare as plain strings.
std::string call(const std::string& name, std::initializer_list<unsigned> args = {}) {
  std::string s = name + "(";
  bool first = true;
  for (unsigned a : args) {
    s += (first ? "" : ",") + std::to_string(a);
    first = false;
  }
  return s + ")";
}

// Records every call with its arguments (and checks that work and step are
// the ones the work object runs with).
class RecordingReduce : public CxDReduce {
public:
  // The tag tells delegates apart that share a log. The log is held by reference and the
  // destructor still writes to it, so it has to be declared before the work object that deletes
  // the delegate.
  explicit RecordingReduce(Log& log, std::string tag = "") : m_log(log), m_tag(std::move(tag)) {}
  ~RecordingReduce() override { m_log.push_back(m_tag + "~"); }

  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    lastWork = &work;
    lastStep = &step;
    m_log.push_back(m_tag + call("apply", {element, output}));
  }
  void writeOutputs() override { m_log.push_back(m_tag + call("writeOutputs")); }
  bool feedOutput(PWork&, PWork::StepParam&, unsigned element) override {
    m_log.push_back(m_tag + call("feedOutput", {element}));
    // True means that the element needs the input and must wait for the step; this is the answer
    // when a test sets none.
    return feedAnswer ? feedAnswer(element) : true;
  }
  void updateState(PWork&, PWork::StepParam&, unsigned element) override {
    m_log.push_back(m_tag + call("updateState", {element}));
  }
  void loadOperand(unsigned port, unsigned element) override { m_log.push_back(m_tag + call("loadOperand", {port, element})); }
  void loadIdentity() override { m_log.push_back(m_tag + call("loadIdentity")); }
  void accumulate(unsigned port, unsigned element) override { m_log.push_back(m_tag + call("accumulate", {port, element})); }

  std::function<bool(unsigned)> feedAnswer;
  PWork* lastWork = nullptr;
  PWork::StepParam* lastStep = nullptr;

private:
  Log& m_log;
  std::string m_tag;
};

// A stack delegate that records its calls, builds the expression of the
// additions it is asked for and keeps the leaves' sum on the simulation
// library's fixed-point stack, checking that the stacks are empty when a
// pass begins.
class RecordingStack : public CxDStack {
public:
  // The pass count is what passCount reports to the reducer. The reference is the delegate's
  // working value, with which it loads leaves, adds and takes the result.
  RecordingStack(Log& log, unsigned passes, std::string tag = "") : m_log(log), m_passes(passes), m_tag(std::move(tag)), m_ref(&simulation::WideFixedType::legacy) {}
  ~RecordingStack() override { m_log.push_back(m_tag + "~"); }

  void apply(PWork&, PWork::StepParam&, unsigned element, unsigned output) override {
    m_log.push_back(m_tag + call("apply", {element, output}));
  }
  void writeOutputs() override {
    m_log.push_back(m_tag + call("writeOutputs"));
    results.push_back(expressions.back());
    // Takes the result off the stack, so that the next pass begins with an empty one. The
    // expression stays until beginPass clears the list.
    m_ref.pop();
    sums.push_back(mpz_get_si(m_ref.getRef()));
  }
  unsigned passCount() override {
    m_log.push_back(m_tag + call("passCount"));
    return m_passes;
  }
  void beginPass(unsigned pass) override {
    m_log.push_back(m_tag + call("beginPass", {pass}));
    // Looks at the depth before anything is pushed; a value left from the previous pass shows up
    // as false.
    stackEmptyAtPassStart.push_back(simulation::getTempVarStacks()->fixedStack().depth() == 0);
    expressions.clear();
  }
  void pushOperand(unsigned port, unsigned element) override {
    m_log.push_back(m_tag + call("pushOperand", {port, element}));
    // Without leafName or leafValue a leaf is known by its element and has the element's index as
    // value.
    expressions.push_back("x" + std::to_string(leafName ? leafName(port, element) : element));
    m_ref.setValue(static_cast<int>(leafValue ? leafValue(port, element) : element));
    m_ref.push();
  }
  void combineTop() override {
    m_log.push_back(m_tag + call("combineTop"));
    // The operand pushed last is on top, so the right side comes off first. After x0 and x1 the
    // text becomes (x0+x1), not (x1+x0).
    const std::string b = expressions.back();
    expressions.pop_back();
    const std::string a = expressions.back();
    expressions.pop_back();
    expressions.push_back("(" + a + "+" + b + ")");
    // The library's stack is popped in the same order as the expressions, so text and sum describe
    // the same operands.
    simulation::FixedRef second(&simulation::WideFixedType::legacy), first(&simulation::WideFixedType::legacy);
    second.pop();
    first.pop();
    m_ref.setAdd(first, second);
    m_ref.push();
  }

  // Both functions take the port and then the element.
  std::function<unsigned(unsigned, unsigned)> leafName;
  std::function<long(unsigned, unsigned)> leafValue;
  std::vector<std::string> expressions;
  std::vector<std::string> results;
  std::vector<long> sums;
  std::vector<bool> stackEmptyAtPassStart;

private:
  Log& m_log;
  unsigned m_passes;
  std::string m_tag;
  simulation::FixedRef m_ref;
};

// The addition order of leaves a .. a + m - 1: one leaf alone, else the
// first k leaves (k the largest power of two below m) plus the rest.
std::string treeRule(unsigned a, unsigned m) {
  if (m == 1) return "x" + std::to_string(a);
  // For m = 6, k goes 1, 2, 4 and stops because 8 is not below 6: four leaves plus two. The
  // comparison is strict, so m = 4 stops at k = 2 and splits evenly.
  unsigned k = 1;
  while (2 * k < m) k *= 2;
  return "(" + treeRule(a, k) + "+" + treeRule(a + k, m - k) + ")";
}

} // namespace

// ---------------------------------------------------------------------------
// Calling sequences

TEST(VectorWork, MapAppliesAndWritesEachElement) {
  Log log;
  // The second output has width 2, yet the log below shows applies for output 0 alone. The scalar
  // second input does not narrow the work, whose width is 3.
  Block b("Add", 2, 2, "int8:3;int8:1", "int8:3;int8:2");
  auto* d = new RecordingReduce(log);
  PVectorMap work(b.S, *b.ports, d);
  EXPECT_EQ(work.width, 3);
  Step step;
  // A plain map needs its step and does nothing beforehand: the log compared below begins with the
  // calls of executeStep.
  EXPECT_TRUE(work.prepareOutputs(step.param));
  EXPECT_FALSE(work.hasUpdate());
  EXPECT_EQ(work.executeStep(step.param), 0);
  // An element is written before the next is applied, so a delegate may keep its bindings to one
  // element at a time.
  EXPECT_EQ(log, (Log{"apply(0,0)", "writeOutputs()", "apply(1,0)", "writeOutputs()", "apply(2,0)", "writeOutputs()"}));
  EXPECT_EQ(d->lastWork, &work);
  EXPECT_EQ(d->lastStep, &step.param);
  log.clear();
  // Without state the update makes no call to the delegate.
  work.updateStep(step.param);
  EXPECT_TRUE(log.empty());
}

TEST(VectorWork, MapNonCombWritesStateOnlyElementsBeforeTheStep) {
  Log log;
  Block b("ForLoopB", 1, 1, "int8:3", "int8:3");
  auto* d = new RecordingReduce(log);
  PVectorMapNonComb work(b.S, *b.ports, d);
  Step step;
  // Only element 1 needs the input. Elements 0 and 2 are written at once from the state, element 1
  // is left for the step, and that one element is enough for the answer true.
  d->feedAnswer = [](unsigned e) { return e == 1; };
  EXPECT_TRUE(work.prepareOutputs(step.param));
  EXPECT_EQ(log, (Log{"feedOutput(0)", "writeOutputs()", "feedOutput(1)", "feedOutput(2)", "writeOutputs()"}));
  log.clear();
  d->feedAnswer = [](unsigned) { return false; };
  EXPECT_FALSE(work.prepareOutputs(step.param)); // the input-dependent step is not needed
  EXPECT_EQ(log, (Log{"feedOutput(0)", "writeOutputs()", "feedOutput(1)", "writeOutputs()", "feedOutput(2)",
                      "writeOutputs()"}));
  log.clear();
  // The step applies and writes all three elements again, including those already written from the
  // state.
  EXPECT_EQ(work.executeStep(step.param), 0);
  EXPECT_EQ(log, (Log{"apply(0,0)", "writeOutputs()", "apply(1,0)", "writeOutputs()", "apply(2,0)", "writeOutputs()"}));
  log.clear();
  EXPECT_TRUE(work.hasUpdate());
  work.updateStep(step.param);
  // The update visits the elements without writing outputs.
  EXPECT_EQ(log, (Log{"updateState(0)", "updateState(1)", "updateState(2)"}));
}

TEST(VectorWork, UnrollHandsTheWholeVectorOver) {
  Log log;
  Block b("NestedLoop", 0, 2, "", "int8:4;int8:4");
  PVectorUnroll work(b.S, *b.ports, new RecordingReduce(log));
  Step step;
  work.executeStep(step.param);
  // The first argument is the vector's width, 4, and not an index. One call covers the whole
  // vector and the delegate loops over it itself.
  EXPECT_EQ(log, (Log{"apply(4,0)", "writeOutputs()"}));
}

TEST(VectorWork, ReducingFormsFollowTheirSequences) {
  // One row per reducing form. The factory lets the loop below build different work classes from
  // the same arguments.
  struct Row {
    std::string name;
    int nIn;
    std::string inputs;
    std::string outputs;
    std::function<PWork*(SimStruct*, PBlockPortInfo&, CxDReduce*)> make;
    Log expected;
  };
  std::vector<Row> rows;
  // One apply for the whole vector, then the identity, then the five elements of port 0 and a
  // single write.
  rows.push_back({"reduce", 1, "int8:5", "int8:1",
                  [](SimStruct* S, PBlockPortInfo& p, CxDReduce* d) { return new PVectorReduce(S, p, d); },
                  {"apply(0,0)", "loadIdentity()", "accumulate(0,0)", "accumulate(0,1)", "accumulate(0,2)",
                   "accumulate(0,3)", "accumulate(0,4)", "writeOutputs()"}});
  // Port 0 is loaded and port 1 accumulated onto it. The scalar port 1 still gets the running
  // element; reducing it to the one value is up to the operand binding.
  Log map2;
  for (unsigned e = 0; e < 3; ++e)
    map2.insert(map2.end(), {call("apply", {e, 0}), call("loadOperand", {0, e}), call("accumulate", {1, e}), "writeOutputs()"});
  rows.push_back({"map2", 2, "int8:3;int8:1", "int8:3",
                  [](SimStruct* S, PBlockPortInfo& p, CxDReduce* d) { return new PVectorMap2Input(S, p, d); }, map2});
  // The same pattern with four inputs: for element 1 the calls are loadOperand(0,1) and then
  // accumulate on ports 1, 2 and 3.
  Log inputs;
  for (unsigned e = 0; e < 2; ++e)
    inputs.insert(inputs.end(), {call("apply", {e, 0}), call("loadOperand", {0, e}), call("accumulate", {1, e}),
                                 call("accumulate", {2, e}), call("accumulate", {3, e}), "writeOutputs()"});
  rows.push_back({"inputsReduce", 4, "int8:2;int8:2;int8:1;int8:2", "int8:2",
                  [](SimStruct* S, PBlockPortInfo& p, CxDReduce* d) { return new PVectorMapInputsReduce(S, p, d); },
                  inputs});
  // Differs from the form above in its start: it loads the identity, so port 0 is accumulated like
  // the others.
  Log identity;
  for (unsigned e = 0; e < 2; ++e)
    identity.insert(identity.end(), {call("apply", {e, 0}), "loadIdentity()", call("accumulate", {0, e}),
                                     call("accumulate", {1, e}), call("accumulate", {2, e}), "writeOutputs()"});
  rows.push_back({"inputReduce", 3, "int8:2;int8:1;int8:2", "int8:2",
                  [](SimStruct* S, PBlockPortInfo& p, CxDReduce* d) { return new PVectorMapInputReduce(S, p, d); },
                  identity});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Log log;
    Block b("Add", r.nIn, 1, r.inputs, r.outputs);
    // The work object is deleted through its base class and takes the delegate with it, before the
    // log goes out of scope.
    std::unique_ptr<PWork> work(r.make(b.S, *b.ports, new RecordingReduce(log)));
    Step step;
    EXPECT_EQ(work->executeStep(step.param), 0);
    EXPECT_EQ(log, r.expected);
  }
}

TEST(VectorWork, TreeFormsReduceEveryPassAndWriteItsResult) {
  // In place before the delegates push, since they work on the library's own temporary stacks.
  simulation::testing::TempStacksGuard stacks;
  {
    Log log;
    Block b("Add", 1, 1, "int8:3", "int8:1");
    // With two passes the pass count is asked for once, and the same three leaves are then reduced
    // and written twice. The third leaf is pushed after the first pair has been combined.
    auto* d = new RecordingStack(log, 2);
    PVectorTreeReduce work(b.S, *b.ports, d);
    Step step;
    EXPECT_EQ(work.executeStep(step.param), 0);
    Log expected = {"apply(0,0)", "passCount()"};
    for (unsigned pass = 0; pass < 2; ++pass)
      expected.insert(expected.end(), {call("beginPass", {pass}), "pushOperand(0,0)", "pushOperand(0,1)",
                                       "combineTop()", "pushOperand(0,2)", "combineTop()", "writeOutputs()"});
    EXPECT_EQ(log, expected);
    EXPECT_EQ(d->stackEmptyAtPassStart, (std::vector<bool>{true, true}));
    EXPECT_EQ(d->results, (std::vector<std::string>{"((x0+x1)+x2)", "((x0+x1)+x2)"}));
  }
  {
    // Three inputs, one of them scalar, over two elements.
    Log log;
    Block b("Add", 3, 1, "int8:2;int8:1;int8:2", "int8:2");
    auto* d = new RecordingStack(log, 1);
    // In this form the leaves are the ports at one element, so the port names the leaf.
    d->leafName = [](unsigned port, unsigned) { return port; };
    PVectorMapInputTree work(b.S, *b.ports, d);
    Step step;
    work.executeStep(step.param);
    Log expected;
    for (unsigned e = 0; e < 2; ++e)
      expected.insert(expected.end(), {call("apply", {e, 0}), "passCount()", "beginPass(0)", call("pushOperand", {0, e}),
                                       call("pushOperand", {1, e}), "combineTop()", call("pushOperand", {2, e}),
                                       "combineTop()", "writeOutputs()"});
    EXPECT_EQ(log, expected);
  }
}

TEST(VectorWork, TwoStageReductionRunsItsListsThenTheFinalDelegate) {
  simulation::testing::TempStacksGuard stacks;
  for (bool withFinal : {true, false}) {
    SCOPED_TRACE(withFinal);
    Log log;
    Block b("ScalarProduct", 2, 1, "int8:3;int8:2", "int8:1");
    // The work object takes these delegates over and deletes them, as the entries compared at the
    // end show.
    std::vector<CxDReduce*> first = {new RecordingReduce(log, "m1."), new RecordingReduce(log, "m2.")};
    std::vector<CxDStack*> second = {new RecordingStack(log, 1, "s.")};
    CxDReduce* final = withFinal ? new RecordingReduce(log, "f.") : nullptr;
    {
      // The inner scope ends the work object before the log of deletions is compared.
      PVectorReduce2InputReduce work(b.S, *b.ports, first, second, final);
      EXPECT_EQ(work.width, 3); // the wider of inputs 0 and 1
      Step step;
      work.executeStep(step.param);
      Log expected;
      // The first delegate goes through the three elements before the second starts, and neither
      // writes outputs in this stage.
      for (const std::string m : {"m1.", "m2."})
        for (unsigned e = 0; e < 3; ++e)
          expected.insert(expected.end(), {m + call("apply", {e, 0}), m + call("loadOperand", {0, e}), m + call("accumulate", {1, e})});
      // The tree then adds one leaf per element, three here, with one pass for its single
      // delegate.
      expected.insert(expected.end(), {"s.apply(0,0)", "s.passCount()", "s.beginPass(0)", "s.pushOperand(0,0)",
                                       "s.pushOperand(0,1)", "s.combineTop()", "s.pushOperand(0,2)", "s.combineTop()"});
      // With a final delegate the tree does not write: its result is handed on, and the final
      // delegate's write is the one that reaches the outputs. Without one the tree writes itself.
      if (withFinal)
        expected.insert(expected.end(), {"f.apply(0,0)", "f.loadOperand(0,0)", "f.accumulate(0,1)", "f.writeOutputs()"});
      else
        expected.push_back("s.writeOutputs()");
      EXPECT_EQ(log, expected);
      log.clear();
    }
    // Both lists go first, then the final delegate.
    Log deaths = {"m1.~", "m2.~", "s.~"};
    if (withFinal) deaths.push_back("f.~");
    EXPECT_EQ(log, deaths);
  }
}

// ---------------------------------------------------------------------------
// Tree order

TEST(TreeReducer, EveryLeafCountAddsInTheOrderOfTheRecursiveRule) {
  simulation::testing::TempStacksGuard stacks;
  Log log;
  RecordingStack stack(log, 1);
  // The values 1, 2, 5, 10 and so on are all positive, so a lost or repeated leaf changes the sum.
  // For three leaves it is 8.
  stack.leafValue = [](unsigned, unsigned e) { return static_cast<long>(e * e + 1); };
  // The reducer gets a pointer to a delegate that lives in this test and does not own it.
  TreeReduceVector tree(&stack);
  // Up to 64 the range holds powers of two, their neighbours and many uneven splits. The second
  // argument of reduce asks for the result to be written.
  for (unsigned n = 1; n <= 64; ++n) {
    log.clear();
    tree.reduce(n, true);
    ASSERT_EQ(stack.results.back(), treeRule(0, n)) << n;
    // The sum of the leaves, added exactly.
    long sum = 0;
    for (unsigned e = 0; e < n; ++e) sum += static_cast<long>(e * e + 1);
    ASSERT_EQ(stack.sums.back(), sum) << n;
    // n pushes and n - 1 combinations.
    ASSERT_EQ(std::count(log.begin(), log.end(), "combineTop()"), static_cast<long>(n - 1));
  }
  // The rows of the order table, outer parentheses left out.
  const std::pair<unsigned, std::string> table[] = {
      {1, "x0"},
      {2, "x0+x1"},
      {3, "(x0+x1)+x2"},
      {4, "(x0+x1)+(x2+x3)"},
      {5, "((x0+x1)+(x2+x3))+x4"},
      {6, "((x0+x1)+(x2+x3))+(x4+x5)"},
      {7, "((x0+x1)+(x2+x3))+((x4+x5)+x6)"},
      {9, "(((x0+x1)+(x2+x3))+((x4+x5)+(x6+x7)))+x8"},
      {11, "(((x0+x1)+(x2+x3))+((x4+x5)+(x6+x7)))+((x8+x9)+x10)"},
  };
  for (const auto& [n, text] : table) {
    tree.reduce(n, true);
    const std::string got = stack.results.back();
    // Cuts the outer pair of parentheses, turning ((x0+x1)+x2) into (x0+x1)+x2. A single leaf has
    // none to cut.
    EXPECT_EQ(n == 1 ? got : got.substr(1, got.size() - 2), text) << n;
  }
}

TEST(TreeReducer, AReductionWithoutWritingLeavesTheResultOnTheStack) {
  simulation::testing::TempStacksGuard stacks;
  Log log;
  RecordingStack stack(log, 2);
  TreeReduceInput tree(&stack);
  // The count given to reduce is the number of ports here; the element stays fixed for the whole
  // tree and has to be set beforehand.
  tree.element = 5;
  tree.reduce(4, false);
  EXPECT_EQ(std::count(log.begin(), log.end(), "writeOutputs()"), 0);
  // One value after two passes: the result of the last pass, which the caller now has to take off.
  EXPECT_EQ(simulation::getTempVarStacks()->fixedStack().depth(), 1u);
  EXPECT_EQ(stack.expressions.back(), "((x5+x5)+(x5+x5))"); // every input at element 5
  // Nothing was written after the first pass, yet the second began with an empty stack, so the
  // reducer itself drops the earlier result.
  EXPECT_EQ(stack.stackEmptyAtPassStart, (std::vector<bool>{true, true}));
}

// A tree without leaves has no value to leave on the stack, so the count must be at least 1.
TEST(TreeReducerDeathTest, ZeroLeavesAreARestriction) {
  EXPECT_EXIT(
      {
        simulation::testing::TempStacksGuard stacks;
        Log log;
        RecordingStack stack(log, 1);
        TreeReduceVector(&stack).reduce(0, true);
      },
      ::testing::ExitedWithCode(100), "n >= 1");
}

// ---------------------------------------------------------------------------
// Operand binding

namespace {

// A block with a real scalar input, a complex input of width 2 and a real
// input of width 2; a complex output of width 2 and a real output of width 8.
struct BindingFixture {
  BindingFixture()
      : stacks(), block("Mult", 3, 2, "sfix16:1;sfix16:2:c;sfix16:2", "sfix16:2:c;sfix16:8"),
        work(block.S, *block.ports, nullptr) {
    // The seven flat values are 1 for the scalar, 2 * 2 for the complex port and 2 for the last.
    // Index i holds 10 * (i + 1), so index 6 holds 70.
    for (int i = 0; i < 7; ++i) mpz_set_si(step.inputs[static_cast<size_t>(i)].m_value, 10 * (i + 1));
    binding.work = &work;
    binding.step = &step.param;
  }
  // The members are built in this order: the stacks before the references that may use them, and
  // the block before the work object that reads its ports.
  simulation::testing::TempStacksGuard stacks;
  Block block;
  PVectorMap work;
  Step step;
  DelegateBinding<simulation::FixedRef> binding;
};

} // namespace

TEST(Binding, FixedInputsAndOutputsUseTheBlockValuesThemselves) {
  BindingFixture f;
  simulation::FixedRef in(&simulation::WideFixedType::legacy), out(&simulation::WideFixedType::legacy);
  // Flat inputs: 0 the scalar; 1..4 the complex port (re, im, re, im); 5, 6.
  bindDelegateInput(in, f.binding, 1, 1, true, false);
  // Port 1 starts at 1, and the imaginary part of element 1 follows at 2 * 1 + 1, which gives 4.
  EXPECT_EQ(in.getRef(), f.step.inputs[4].m_value);
  bindDelegateInput(in, f.binding, 0, 5, false, false); // the scalar serves element 5
  EXPECT_EQ(in.getRef(), f.step.inputs[0].m_value);
  // A real input's imaginary part: zero, or its real value with realForImag.
  bindDelegateInput(in, f.binding, 2, 1, true, false);
  // A null IO shows that the reference is not tied to a block value. Clearing the real value
  // instead would damage the input.
  EXPECT_EQ(in.getIO(), nullptr);
  EXPECT_TRUE(in.isZero());
  EXPECT_EQ(mpz_get_si(f.step.inputs[6].m_value), 70); // the block's value untouched
  bindDelegateInput(in, f.binding, 2, 1, true, true);
  // Port 2 starts at 5 and is real, so element 1 is at 6 for both parts.
  EXPECT_EQ(in.getRef(), f.step.inputs[6].m_value);

  // Outputs: 0..3 the complex port, 4..11 the real one.
  bindDelegateOutput(out, f.binding, 0, 1, true);
  out.setValue(-5);
  // Element 1 of the complex output has its imaginary part at 2 * 1 + 1 = 3. A fixed-point
  // reference writes straight through, without a separate write.
  EXPECT_EQ(mpz_get_si(f.step.outputs[3].m_value), -5);
  bindDelegateOutput(out, f.binding, 1, 7, false);
  // The complex port takes four places, so element 7 of the real output is at 4 + 7 = 11.
  EXPECT_EQ(out.getRef(), f.step.outputs[11].m_value);
}

TEST(BindingDeathTest, TheImaginaryPartOfARealOutputIsARestriction) {
  EXPECT_EXIT(
      {
        BindingFixture f;
        simulation::FixedRef out(&simulation::WideFixedType::legacy);
        bindDelegateOutput(out, f.binding, 1, 0, true);
      },
      ::testing::ExitedWithCode(100), "outputs\\[output\\]->complexity == 2");
  // Port 2 has width 2, so element 2 lies outside it. Going past the width is allowed for scalars
  // alone, as with element 5 of port 0 above.
  EXPECT_EXIT(
      {
        BindingFixture f;
        simulation::FixedRef in(&simulation::WideFixedType::legacy);
        bindDelegateInput(in, f.binding, 2, 2, false, false);
      },
      ::testing::ExitedWithCode(100), "inputs\\[input\\]->vecWidth == 1");
}

TEST(Binding, FloatReferencesReadTheValueAndWriteWhenTold) {
  simulation::testing::TempStacksGuard stacks;
  // The flat inputs are the two singles at 0 and 1, then the two parts of the double at 2 and 3.
  Block block("Mult", 2, 1, "single:2;double:1:c", "single:2");
  PVectorMap work(block.S, *block.ports, nullptr);
  Step step;
  // The bit pattern and the port type are set by hand, since no host fills this step.
  simulation::IEEE_Single(1.5f).Set(step.inputs[0]);
  step.inputs[0].setSimPortType(simulation::SPT_SINGLE);
  simulation::IEEE_Single(-2.25f).Set(step.inputs[1]);
  step.inputs[1].setSimPortType(simulation::SPT_SINGLE);
  simulation::IEEE_Double(3.0).Set(step.inputs[2]);
  step.inputs[2].setSimPortType(simulation::SPT_DOUBLE);
  simulation::IEEE_Double(-0.5).Set(step.inputs[3]);
  step.inputs[3].setSimPortType(simulation::SPT_DOUBLE);

  DelegateBinding<simulation::SingleRef> single;
  single.work = &work;
  single.step = &step.param;
  simulation::SingleRef s(&simulation::SysSingleType::builtIn);
  bindDelegateInput(s, single, 0, 1, false, false);
  EXPECT_EQ(s.getRef(), -2.25f);
  bindDelegateInput(s, single, 0, 1, true, false);
  // The imaginary part of a real input is zero and replaces the -2.25 read before; the reference
  // keeps nothing from its last binding.
  EXPECT_EQ(s.getRef(), 0.0f);

  DelegateBinding<simulation::DoubleRef> dbl;
  dbl.work = &work;
  dbl.step = &step.param;
  simulation::DoubleRef d(&simulation::SysDoubleType::builtIn);
  // Element 3 of a scalar falls back to element 0, whose imaginary part is at 2 + 1 = 3.
  bindDelegateInput(d, dbl, 1, 3, true, false); // the scalar complex input's imaginary part
  EXPECT_EQ(d.getRef(), -0.5);

  DelegateBinding<simulation::VarFloatRef> var;
  var.work = &work;
  var.step = &step.param;
  // The variable-precision reference reads the same double input, here into an MPFR value; 3.0 is
  // exact in it.
  simulation::VarFloatRef v(&simulation::SysDoubleType::builtIn);
  bindDelegateInput(v, var, 1, 0, false, false);
  EXPECT_EQ(mpfr_get_d(v.value(), MPFR_RNDN), 3.0);
  bindDelegateInput(v, var, 0, 0, true, false);
  EXPECT_TRUE(v.isZero());

  // An output computes in the reference until it is written.
  bindDelegateOutput(s, single, 0, 1, false);
  // Unlike the fixed-point reference, this one holds a value of its own. Without the call to write
  // the result would not reach the block.
  s.getRef() = 6.5f;
  EXPECT_EQ(mpz_get_ui(step.outputs[1].m_value), 0u);
  s.write();
  // The output holds the bit pattern and not the number: 6.5f is stored as the integer 0x40D00000.
  EXPECT_EQ(mpz_get_ui(step.outputs[1].m_value), std::bit_cast<std::uint32_t>(6.5f));
}

TEST(Binding, IntermediatesWrapTheCellCoordinates) {
  BindingFixture f;
  // 1 row, 2 columns, 2 parts: four cells in one row.
  DelegateIntermediate<simulation::FixedRef> cells(&simulation::WideFixedType::legacy, 1, 2, 2);
  EXPECT_EQ(cells.values.getCols(), 4u);
  f.binding.inputIntermediate = &cells;
  // With intermediates set the binding goes to the cells and not to the ports, so the port number
  // is just a row. Ports 3 and 5 do not exist on this block and both wrap to row 0.
  f.binding.outputIntermediate = &cells;
  simulation::FixedRef ref(&simulation::WideFixedType::legacy), cell(&simulation::WideFixedType::legacy);
  for (unsigned e = 0; e < 6; ++e) {
    for (bool imag : {false, true}) {
      bindDelegateInput(ref, f.binding, 3, e, imag, false); // any port: one row
      // For element 3 and the imaginary part the column is 2 * (3 % 2) + 1 = 3.
      cells.values.bindElem(cell, 0, 2 * (e % 2) + (imag ? 1 : 0));
      EXPECT_EQ(ref.getRef(), cell.getRef()) << e << imag;
      bindDelegateOutput(ref, f.binding, 5, e, imag);
      EXPECT_EQ(ref.getRef(), cell.getRef()) << e << imag;
    }
  }
  // Offsets move the cell before wrapping: column + 1, part + 1.
  f.binding.inputOffset = DelegateOffset{0, 1, 1};
  // Element 0, real part: the column becomes 1 and the part 1, so the cell is 2 * 1 + 1 = 3.
  bindDelegateInput(ref, f.binding, 0, 0, false, false);
  cells.values.bindElem(cell, 0, 3);
  EXPECT_EQ(ref.getRef(), cell.getRef());
  // Element 1, imaginary part: column 2 and part 2 both wrap to 0. Column and part wrap
  // separately; the part does not carry into the column.
  bindDelegateInput(ref, f.binding, 0, 1, true, false);
  cells.values.bindElem(cell, 0, 0);
  EXPECT_EQ(ref.getRef(), cell.getRef());
}

// ---------------------------------------------------------------------------
// Wrapper, defaults and ownership

namespace {

class PartDelegate : public ComplexDelegate {
public:
  // The flag for the part comes last. The test gives the wrapper the log alone, and the wrapper
  // adds the flag for the two delegates it creates.
  PartDelegate(Log* log, bool imagPart) : m_log(log), m_part(imagPart ? "im." : "re.") {}
  void apply(PWork&, PWork::StepParam&, unsigned element, unsigned output) override {
    // Records realForImag as it stands at the call, which shows whether the wrapper has passed its
    // own flag down by then.
    m_log->push_back(m_part + call("apply", {element, output}) + (realForImag ? " realForImag" : ""));
  }
  void writeOutputs() override { m_log->push_back(m_part + "writeOutputs()"); }
  bool feedOutput(PWork&, PWork::StepParam&, unsigned) override {
    m_log->push_back(m_part + "feedOutput");
    // False on purpose: if the wrapper forwarded this call, prepareOutputs would answer false and
    // the log would not stay empty.
    return false;
  }
  void updateState(PWork&, PWork::StepParam&, unsigned) override { m_log->push_back(m_part + "updateState"); }

private:
  Log* m_log;
  std::string m_part;
};

} // namespace

TEST(Componentwise, RealPartFirstWithTheWrappersFlag) {
  Log log;
  Block b("Mult", 1, 1, "int8:1:c", "int8:1:c");
  auto* d = new CxDComponentwise<PartDelegate>(&log);
  // Set after the two parts were created, so the wrapper has to hand the flag over at the step and
  // not at construction.
  d->realForImag = true;
  PVectorMapNonComb work(b.S, *b.ports, d);
  Step step;
  work.executeStep(step.param);
  // Both parts are applied before either is written, so a delegate must hold its result between
  // the two calls.
  EXPECT_EQ(log, (Log{"re.apply(0,0) realForImag", "im.apply(0,0) realForImag", "re.writeOutputs()",
                      "im.writeOutputs()"}));
  log.clear();
  // State operations are not forwarded: the defaults answer.
  EXPECT_TRUE(work.prepareOutputs(step.param));
  work.updateStep(step.param);
  EXPECT_TRUE(log.empty());
  // Clearing the flag takes effect at the next step, without building the delegate anew.
  d->realForImag = false;
  work.executeStep(step.param);
  EXPECT_EQ(log.front(), "re.apply(0,0)");
}

namespace {

class LoggedResource : public DelegateResource {
public:
  LoggedResource(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  // The name in the log marks the moment of deletion.
  ~LoggedResource() override { m_log.push_back(m_name); }

private:
  Log& m_log;
  std::string m_name;
};

class LoggedState : public simulation::OperationFixedState {
public:
  explicit LoggedState(Log& log) : simulation::OperationFixedState(4), m_log(log) {}
  ~LoggedState() override { m_log.push_back("state"); }

private:
  Log& m_log;
};

} // namespace

TEST(VectorWork, DeletesTheDelegateThenTheResourcesThenTheState) {
  Log log;
  {
    Block b("Add", 1, 1, "int8:2", "int8:2");
    // Created with new so that the test can delete it through the base class and see the whole
    // chain of destructors run.
    auto* work = new PVectorMap(b.S, *b.ports, new RecordingReduce(log, "delegate"));
    work->addResource(new LoggedResource(log, "first resource"));
    // An intermediate is a resource like the others but leaves no log entry: three resources, two
    // names in the log.
    work->addResource(new DelegateIntermediate<simulation::FixedRef>(&simulation::WideFixedType::legacy, 1, 4, 1));
    work->addResource(new LoggedResource(log, "last resource"));
    // The state is handed over by plain assignment, and the work object deletes it.
    work->state = new LoggedState(log);
    EXPECT_EQ(work->extras.size(), 3u);
    delete static_cast<PWork*>(work);
  }
  // Resources go in the order they were added. Bindings refer to intermediates by bare pointer, so
  // the delegate that may hold them goes first.
  EXPECT_EQ(log, (Log{"delegate~", "first resource", "last resource", "state"}));
}

// ---------------------------------------------------------------------------
// Stall boundary

TEST(StallBoundary, WritesItsFlagAndCopiesEveryOtherValue) {
  for (const char* kind : {"StallExit", "StallEntry"}) {
    SCOPED_TRACE(kind);
    Block b(kind, 3, 3, "boolean:1;sfix20_En3:2:c;int8:3", "boolean:1;sfix20_En3:2:c;int8:3");
    PStallBoundary work(b.S, *b.ports);
    // Port 0 is the flag and is not counted as data. The flat values number 1 + 2 * 2 + 3 = 8, the
    // size of the step below.
    EXPECT_EQ(work.dataPorts, 2);
    Step step(8, 8);
    // The fixed seed gives the same values in each run.
    std::mt19937 random(3);
    for (int k = 0; k < 8; ++k) {
      // The inputs lie between -1000 and 999. The outputs start at 99999, outside that range, so a
      // value that was not copied cannot match by chance.
      mpz_set_si(step.inputs[static_cast<size_t>(k)].m_value, static_cast<long>(random() % 2000) - 1000);
      mpz_set_si(step.outputs[static_cast<size_t>(k)].m_value, 99999);
    }
    step.outputs[5].setSimPortType(simulation::SPT_SINGLE); // the outputs keep their types
    EXPECT_EQ(work.executeStep(step.param), 0);
    // The flag depends on the kind of block alone: 1 for StallExit and 0 for StallEntry, whatever
    // input 0 holds.
    EXPECT_EQ(valueOf(step.outputs[0]), std::string(kind) == "StallExit" ? 1 : 0);
    for (size_t k = 1; k < 8; ++k) EXPECT_EQ(valueOf(step.outputs[k]), valueOf(step.inputs[k])) << k;
    // Copying the whole value instead of its number would have replaced this type.
    EXPECT_EQ(step.outputs[5].getSimPortType(), simulation::SPT_SINGLE);
  }
}

// ---------------------------------------------------------------------------
// A scalar input on a vector map, with a delegate that binds its operands.

namespace {

// out = in, through the binding rules.
class CopyDelegate : public ComplexDelegate {
public:
  CopyDelegate() : m_in(&simulation::WideFixedType::legacy), m_out(&simulation::WideFixedType::legacy) {}
  void apply(PWork& work, PWork::StepParam& step, unsigned element, unsigned output) override {
    // The binding is pointed at the current work and step on each call, because a reference bound
    // for one step must not reach into another's values.
    m_binding.work = &work;
    m_binding.step = &step;
    bindDelegateInput(m_in, m_binding, 0, element, false, realForImag);
    bindDelegateOutput(m_out, m_binding, output, element, false);
    // The reference is tied to the block's output, so this already stores the result and
    // writeOutputs has nothing left to do.
    m_out.setValue(m_in);
    ++calls;
  }
  void writeOutputs() override {}
  int calls = 0;

private:
  DelegateBinding<simulation::FixedRef> m_binding;
  simulation::FixedRef m_in, m_out;
};

} // namespace

TEST(VectorWork, AScalarInputServesEveryElementOfAWideOutput) {
  simulation::testing::TempStacksGuard stacks;
  Block b("Add", 1, 1, "int16:1", "int16:8");
  auto* d = new CopyDelegate;
  PVectorMap work(b.S, *b.ports, d);
  // The width comes from the output here, 8 against the input's 1.
  EXPECT_EQ(work.width, 8);
  Step step(1, 8);
  mpz_set_si(step.inputs[0].m_value, -321);
  work.executeStep(step.param);
  // The delegate runs once per output element; the binding turns the elements 1 to 7 back to the
  // one input value.
  EXPECT_EQ(d->calls, 8);
  for (size_t e = 0; e < 8; ++e) EXPECT_EQ(valueOf(step.outputs[e]), -321) << e;
}
