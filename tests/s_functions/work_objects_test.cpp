// Work objects and port flattening: flat indexing, fraction alignment, the
// operator description, buffers, channel layouts and buffers, signals in
// hardware order, channel state, the folding context and the latency
// queries of the set-up commands.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <gmpxx.h>

#include <random>

#include "exec_test_steps.h"
#include "folding_tree.h"
#include "frontend_support.h"
#include "mqx_common/netlist.h"
#include "mqx_common/schedule.h"
#include "mqx_prim/mqx_prim_helper.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "probe_model.h"
#include "simulation/execution_model.h"

using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using mqx_prim_testing::valueOf;
using simulation::WideTypedFormat;

namespace {

// A work object that computes nothing.
class TestWork : public PWork {
public:
  using PWork::PWork;
  // PWork needs a concrete executeStep before it can be instantiated; the 0 differs from the -1
  // that a channel vector returns for its own step.
  int executeStep(StepParam&) override { return 0; }
};

// A work object over the ports of a probe block with the given port
// descriptions.
struct WorkOnProbe {
  // The order matters: the block exists once the model has compiled, the port info is read from
  // the block, and the work object then takes the port descriptions out of the port info. The
  // check is an EXPECT because a gtest ASSERT returns from the function, which a constructor does
  // not allow.
  WorkOnProbe(const std::string& inputs, const std::string& outputs, int nIn, int nOut) {
    model.probe("b", probeParameters("Add", nIn, nOut, inputs, outputs));
    EXPECT_TRUE(model.compile());
    S = model.block("b");
    ports = std::make_unique<PBlockPortInfo>(S);
    work = std::make_unique<TestWork>(S, *ports);
  }
  // Declared first so that it is destroyed last: the work object and the port info go before the
  // model whose block S points into. Reordering the members would change that.
  ProbeModel model{mqx_prim_testing::initializeDictionaryAtSizes};
  SimStruct* S = nullptr;
  std::unique_ptr<PBlockPortInfo> ports;
  std::unique_ptr<TestWork> work;
};

} // namespace

// A flat index counts real and imaginary parts as separate slots, port after port. The inputs take
// 4*1, 1*2 and 3*2 slots, so they start at 0, 4 and 6 and end at 12; the outputs take 2*2 and 2*1,
// which makes 6.
TEST(FlatIndex, TheInputsAndOutputsOfTheLayoutExample) {
  // Inputs of widths 4 (real), 1 (complex) and 3 (complex); outputs of
  // widths 2 (complex) and 2 (real).
  WorkOnProbe w("sfix8:4;sfix8:1:c;sfix8:3:c", "sfix8:2:c;sfix8:2", 3, 2);
  const PWork& work = *w.work;
  EXPECT_EQ(work.type, P_ADD);
  EXPECT_EQ(work.nInputs, 3);
  EXPECT_EQ(work.nOutputs, 2);
  EXPECT_EQ(work.inputOffsets, (std::vector<int>{0, 4, 6}));
  EXPECT_EQ(work.flatInputCount(), 12);
  EXPECT_EQ(work.flatOutputCount(), 6);
  // The port descriptions moved into the work object.
  for (PPortInfo* p : w.ports->inputs) EXPECT_EQ(p, nullptr);
  // The vectors keep their length but hold null pointers, so after a work object is built the
  // descriptions must be read from it and not from the port info.
  for (PPortInfo* p : w.ports->outputs) EXPECT_EQ(p, nullptr);

  // Port 2 starts at 6, element 1 adds 1*2 and the imaginary part adds 1, which gives 9.
  EXPECT_EQ(work.flatInputIndex(2, 1, true, false), 9);
  EXPECT_EQ(work.flatInputIndex(1, 3, false, false), 4); // the scalar serves element 3
  // A real port has no imaginary slot. The last argument chooses the answer: -1 when it is false,
  // the slot of the real part when it is true, here 0 + 2 = 2.
  EXPECT_EQ(work.flatInputIndex(0, 2, true, false), -1);
  EXPECT_EQ(work.flatInputIndex(0, 2, true, true), 2);
  EXPECT_EQ(work.flatInputIndex(1, 0, true, false), 5);
  // Output 1 is real and starts after the 4 slots of the complex output 0, so its element 1 is 4 +
  // 1 = 5.
  EXPECT_EQ(work.flatOutputIndex(1, 1, false), 5);
  EXPECT_EQ(work.flatOutputIndex(0, 1, true), 3);
}

TEST(FlatIndexDeathTest, OutOfRangeOutputsElementsAndPartsAreRestrictions) {
  // The whole fixture is built inside the statement under test, so it lives in the child process
  // that exits. A broken restriction ends the process with code 100 and prints the failed
  // condition, which the patterns match.
  auto run = [](const std::function<void(const PWork&)>& f) {
    WorkOnProbe w("sfix8:4;sfix8:1:c;sfix8:3:c", "sfix8:2:c;sfix8:2", 3, 2);
    f(*w.work);
  };
  // Output 1 is real. Unlike the input query, the output query has no -1 answer for a missing
  // imaginary part and stops instead.
  EXPECT_EXIT(run([](const PWork& w) { w.flatOutputIndex(1, 1, true); }), ::testing::ExitedWithCode(100),
              "outputs\\[output\\]->complexity == 2");
  EXPECT_EXIT(run([](const PWork& w) { w.flatOutputIndex(2, 0, false); }), ::testing::ExitedWithCode(100),
              "output < static_cast<unsigned int>\\(nOutputs\\)");
  // Output 0 has width 2, so element 2 is the first one past its end.
  EXPECT_EXIT(run([](const PWork& w) { w.flatOutputIndex(0, 2, false); }), ::testing::ExitedWithCode(100),
              "element < static_cast<unsigned int>\\(outputs\\[output\\]->vecWidth\\)");
  // An element beyond the width is accepted for a scalar input, so the condition that fails for
  // the 4-wide input 0 is the one on width 1.
  EXPECT_EXIT(run([](const PWork& w) { w.flatInputIndex(0, 4, false, false); }), ::testing::ExitedWithCode(100),
              "inputs\\[input\\]->vecWidth == 1");
}

// Recomputes each index from the plain lists of widths and part counts, without using the offsets
// stored in the work object. The fixed seed gives the same 20 layouts on each run, so a failure
// can be repeated.
TEST(FlatIndex, AgreesWithIndicesComputedFromThePortListOverSeededLayouts) {
  std::mt19937 random(11);
  for (int layout = 0; layout < 20; ++layout) {
    const int nIn = 1 + static_cast<int>(random() % 5);
    const int nOut = 1 + static_cast<int>(random() % 4);
    std::vector<int> inWidth, inCx, outWidth, outCx;
    std::string inSpec, outSpec;
    for (int i = 0; i < nIn; ++i) {
      inWidth.push_back(1 + static_cast<int>(random() % 6));
      // The complexity is kept as the number of parts, 1 or 2, so that width times complexity is
      // directly the number of slots of the port.
      inCx.push_back(random() % 2 ? 2 : 1);
      inSpec += (i ? ";" : "") + std::string("int8:") + std::to_string(inWidth.back()) + (inCx.back() == 2 ? ":c" : "");
    }
    for (int i = 0; i < nOut; ++i) {
      outWidth.push_back(1 + static_cast<int>(random() % 6));
      outCx.push_back(random() % 2 ? 2 : 1);
      outSpec +=
          (i ? ";" : "") + std::string("int8:") + std::to_string(outWidth.back()) + (outCx.back() == 2 ? ":c" : "");
    }
    // Puts the port lists into the failure message, since the random layout could not be
    // recognised from the indices alone.
    SCOPED_TRACE(inSpec + " / " + outSpec);
    WorkOnProbe w(inSpec, outSpec, nIn, nOut);
    const PWork& work = *w.work;
    for (int q = 0; q < 60; ++q) {
      const int port = static_cast<int>(random() % static_cast<unsigned>(nIn));
      // Scalars serve every element up to 7.
      const int limit = inWidth[port] == 1 ? 8 : inWidth[port];
      const int element = static_cast<int>(random() % static_cast<unsigned>(limit));
      const bool imag = random() % 2;
      const bool realForImag = random() % 2;
      int expected = 0;
      // With a real port of width 2 before a complex port of width 3, element 2 of the second port
      // has its real part at 2*1 + 2*2 = 6 and its imaginary part at 7.
      for (int p = 0; p < port; ++p) expected += inWidth[p] * inCx[p];
      expected += (inWidth[port] == 1 ? 0 : element) * inCx[port];
      // Three cases for an imaginary part: a complex port gives the next slot, a real port gives
      // its real slot if the caller allows that, and otherwise -1.
      if (imag) expected = inCx[port] == 2 ? expected + 1 : (realForImag ? expected : -1);
      ASSERT_EQ(work.flatInputIndex(port, element, imag, realForImag), expected)
          << port << " " << element << " " << imag << " " << realForImag;
    }
    for (int q = 0; q < 30; ++q) {
      const int port = static_cast<int>(random() % static_cast<unsigned>(nOut));
      const int element = static_cast<int>(random() % static_cast<unsigned>(outWidth[port]));
      // An imaginary part is requested for complex outputs only, because the query on a real
      // output would end the process. Elements likewise stay below the width, as outputs have no
      // scalar exception.
      const bool imag = outCx[port] == 2 && random() % 2;
      int expected = 0;
      for (int p = 0; p < port; ++p) expected += outWidth[p] * outCx[p];
      expected += element * outCx[port] + (imag ? 1 : 0);
      ASSERT_EQ(work.flatOutputIndex(port, element, imag), expected);
    }
  }
}

// The shift of an input is the largest fraction minus its own, so all shifts are zero or positive.
// For fractions 3, 5 and 0 without flags the largest is 5 and the shifts are 2, 0 and 5; a flagged
// input keeps 0. A suffix E2 counts as fraction -2, so beside a fraction of 4 it is shifted by 6.
TEST(AlignInputFractions, ShiftsTheUnflaggedFixedPointInputsToTheLargestFraction) {
  struct Row {
    std::string inputs;
    std::vector<std::uint8_t> flags;
    std::vector<int> shifts;
  };
  const Row rows[] = {
      // Three inputs of fractions 3, 5 and 0 with input 0 flagged.
      {"sfix16_En3;sfix16_En5;sfix16", {1, 0, 0}, {0, 0, 5}},
      {"sfix16_En3;sfix16_En5;sfix16", {0, 0, 0}, {2, 0, 5}},
      {"sfix16_En3;sfix16_En5;sfix16", {1, 1, 1}, {0, 0, 0}},
      // Float inputs keep 0 and do not count.
      {"sfix16_En3;double;ufix8_En1", {0, 0, 0}, {0, 0, 2}},
      {"single;float26_m17", {0, 0}, {0, 0}},
      // Negative fractions: the largest among them.
      {"sfix16_E2;sfix16_E5", {0, 0}, {0, 3}},
      {"sfix16_E2;sfix16_En4;boolean", {0, 0, 0}, {6, 0, 4}},
      {"sfix16_En7", {0}, {0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.inputs);
    const int n = static_cast<int>(r.flags.size());
    WorkOnProbe w(r.inputs, "", n, 0);
    // The flags are replaced after the work object was built. This works because
    // alignInputFractions reads them from the port info at the call, while the shifts go to the
    // descriptions that now belong to the work object.
    w.ports->inputFlags = r.flags;
    w.work->alignInputFractions(*w.ports);
    for (int i = 0; i < n; ++i) EXPECT_EQ(w.work->inputs[static_cast<size_t>(i)]->alignShift, r.shifts[static_cast<size_t>(i)]) << i;
  }
  // With no inputs there is no largest fraction to find; the call must return without touching
  // anything.
  WorkOnProbe none("", "int8:1", 0, 1);
  none.work->alignInputFractions(*none.ports);
  EXPECT_TRUE(none.work->inputs.empty());
}

TEST(PBlockPortInfo, FlagsAndFloatPorts) {
  ProbeModel m(mqx_prim_testing::initializeDictionaryAtSizes);
  m.probe("fixed", probeParameters("Mult", 2, 1, "int8:1;sfix9_En2:1", "int16:1"));
  m.probe("floatOut", probeParameters("Mult", 1, 1, "int8:1", "single:1"));
  m.probe("floatIn", probeParameters("Mult", 1, 1, "float26_m17:1", "int8:1"));
  ASSERT_TRUE(m.compile());
  PBlockPortInfo fixed(m.block("fixed"));
  EXPECT_EQ(fixed.type, P_MULT);
  // Each input gets one flag and starts unflagged, so alignment applies to an input until someone
  // sets its flag.
  EXPECT_EQ(fixed.inputFlags, (std::vector<std::uint8_t>{0, 0}));
  EXPECT_FALSE(fixed.hasFloatPort());
  fixed.setAllInputFlags();
  EXPECT_EQ(fixed.inputFlags, (std::vector<std::uint8_t>{1, 1}));
  // One floating-point port on either side is enough; the two blocks have it on opposite sides, so
  // a query that looked at inputs alone or outputs alone would fail here.
  EXPECT_TRUE(PBlockPortInfo(m.block("floatOut")).hasFloatPort());
  EXPECT_TRUE(PBlockPortInfo(m.block("floatIn")).hasFloatPort());
}

TEST(PrimBlockType, TheKindParameterAndTheMultiFunctionMask) {
  ProbeModel m;
  m.probe("sub", probeParameters("Sub", 0, 0));
  m.probe("stall", probeParameters("StallExit", 0, 0));
  m.probe("unknown", probeParameters("NoSuchKind", 0, 0));
  // The name is 43 characters long and begins with a valid kind. It must not be taken for that
  // kind after being cut short.
  m.probe("long", probeParameters(std::string("Sub") + std::string(40, 'x'), 0, 0));
  // For the Math kind the name alone does not decide the type; the function parameter does, so
  // Sqrt leads to P_SQRT.
  m.probe("math", probeParameters("Math", 0, 0)).param("functionExpr", "Sqrt");
  ASSERT_TRUE(m.compile());
  matlab::CurrentHost host(m.sim().host());
  EXPECT_EQ(getPrimBlockType(m.block("sub")), P_SUB);
  EXPECT_EQ(getPrimBlockType(m.block("stall")), P_STALLEXIT);
  EXPECT_EQ(getPrimBlockType(m.block("unknown")), P_UNKNOWN);
  EXPECT_EQ(getPrimBlockType(m.block("long")), P_UNKNOWN); // 29 characters take part
  EXPECT_EQ(getPrimBlockType(m.block("math")), P_SQRT);
}

// ---------------------------------------------------------------------------

TEST(OperatorInfo, PortTypesAndTheInnerDescription) {
  ProbeModel m(mqx_prim_testing::initializeDictionaryAtSizes);
  m.probe("a", probeParameters("Add", 0, 0));
  ASSERT_TRUE(m.compile());
  // Must come after compile, which fills the precision dictionary for this model: initializeClass
  // looks up three precisions and stops the process if one is missing.
  POperatorInfo::initializeClass();
  POperatorInfo::initializeClass(); // later calls return at once
  const auto* silver = PFloatPrecisionDict::lookupName("floatSilver");
  const auto* sp = PFloatPrecisionDict::lookupName("float32_m23");
  const auto* dp = PFloatPrecisionDict::lookupName("float64_m52");
  const auto* f26 = PFloatPrecisionDict::lookupName("float26_m17");
  // Pointers are compared, not contents: the class refers to the dictionary's own entries, so
  // types obtained either way can be compared by address.
  EXPECT_EQ(POperatorInfo::vTypeSilver, silver);
  EXPECT_EQ(POperatorInfo::vTypeSP, sp);
  EXPECT_EQ(POperatorInfo::vTypeDP, dp);

  PDataType single(0, 0, false, false), dbl(0, 0, false, false), custom(0, 0, false, false);
  single.init(&simulation::SysSingleType::builtIn);
  dbl.init(&simulation::SysDoubleType::builtIn);
  custom.init(f26);
  const PDataType fixed(12, 3, true, false), boolean(1, 0, true, true);
  const simulation::VarType* legacy = &simulation::WideFixedType::legacy;
  // The flags are two independent bits. Bit 1 (value 2) turns the built-in single and double into
  // the dictionary precisions; bit 0 (value 1) gives fixed-point and boolean types the legacy type
  // where they otherwise have none. A custom precision ignores both. Value 3 on a single therefore
  // gives the same as value 2.
  struct Row {
    const PDataType* type;
    int flags;
    const simulation::VarType* expected;
  };
  const Row rows[] = {
      {&single, 0, &simulation::SysSingleType::builtIn}, {&single, 1, &simulation::SysSingleType::builtIn},
      {&single, 2, sp},                                  {&single, 3, sp},
      {&dbl, 0, &simulation::SysDoubleType::builtIn},    {&dbl, 2, dp},
      {&custom, 0, f26},                                 {&custom, 3, f26},
      {&fixed, 0, nullptr},                              {&fixed, 1, legacy},
      {&fixed, 2, nullptr},                              {&fixed, 3, legacy},
      {&boolean, 1, legacy},
  };
  for (const Row& r : rows) EXPECT_EQ(POperatorInfo::portVarType(*r.type, r.flags), r.expected) << r.flags;

  // The inner description is not copied with the description.
  simulation::OperatorInfo innerA, innerB;
  // The inner descriptions are locals declared before the descriptions that point to them, so they
  // outlive them.
  POperatorInfo a;
  a.innerInfo = &innerA;
  a.m_intParams = {1, 2, 3};
  a.m_outTypes = {legacy};
  // Copy construction starts with a null inner pointer, while the parameters and types come along.
  // Whoever copies a description must attach an inner one itself.
  const POperatorInfo b(a);
  EXPECT_EQ(b.innerInfo, nullptr);
  EXPECT_EQ(b.m_intParams, a.m_intParams);
  POperatorInfo c;
  c.innerInfo = &innerB;
  // Assignment differs from construction: the target already has an inner description and keeps
  // it, taking neither the source's pointer nor null.
  c = a;
  EXPECT_EQ(c.innerInfo, &innerB);
  EXPECT_EQ(c.m_intParams, a.m_intParams);
  EXPECT_EQ(c.getVarTypeOut(0), legacy);
}

TEST(OperatorInfoDeathTest, InitializingBeforeThePrecisionsExistIsARestriction) {
  // A fresh process has an empty dictionary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The thread-safe style starts the test program anew for the child. A plain fork would inherit a
  // dictionary that an earlier test had filled, and the restriction would not fire.
  EXPECT_EXIT(POperatorInfo::initializeClass(), ::testing::ExitedWithCode(100),
              "vTypeSilver != NULL && vTypeSP != NULL && vTypeDP != NULL");
}

// ---------------------------------------------------------------------------
// Buffers

TEST(InOutBuffer, BufferedRewriteDelaysByDepthMinusOne) {
  // Depth 1 hands back the values of the same call, depth 2 those of the call before, and so on.
  for (int depth : {1, 2, 3}) {
    SCOPED_TRACE(depth);
    // A new buffer for each depth, because the first rewrite fixes the value count and the stored
    // history would carry over.
    PInOutBuffer buffer;
    buffer.depth = depth;
    // The delay line of the test: each call's values, oldest first.
    std::vector<std::vector<long>> line;
    for (int call = 0; call < 7; ++call) {
      // Each call has its own decade, so a value shows which call it came from: call 3 passes 31,
      // -32 and 33. The negative middle value checks that the sign survives.
      std::vector<long> in = {10 * call + 1, -(10 * call + 2), 10 * call + 3};
      std::vector<WideTypedFormat> values(3);
      for (size_t i = 0; i < 3; ++i) mpz_set_si(values[i].m_value, in[i]);
      values[1].setSimPortType(simulation::SPT_DOUBLE); // the caller's types stay
      buffer.bufferedRewrite(values.data(), 3);
      line.push_back(in);
      // With depth 3, call 2 looks back to call 0 and must return 1, -2 and 3. Calls 0 and 1 give
      // a negative index: nothing has been stored that long, and the result is 0.
      const int from = call - (depth - 1);
      for (size_t i = 0; i < 3; ++i) {
        const long expected = from >= 0 ? line[static_cast<size_t>(from)][i] : 0;
        EXPECT_EQ(valueOf(values[i]), expected) << "call " << call << " value " << i;
      }
      // The rewrite replaces the numbers but leaves the port type of each slot as the caller set
      // it, even though the number came from another call.
      EXPECT_EQ(values[1].getSimPortType(), simulation::SPT_DOUBLE);
      EXPECT_EQ(values[0].getSimPortType(), simulation::SPT_FIXED);
    }
    // The first call fixed the count at 3; the storage then holds depth times that many records.
    EXPECT_EQ(buffer.m_nData, 3);
    EXPECT_EQ(buffer.m_data.size(), static_cast<size_t>(3 * depth));
  }
}

TEST(InOutBufferDeathTest, ARewriteWithAnotherCountIsARestriction) {
  // A second call with fewer values would no longer match the stored records, so the count may not
  // change once the first call has set it.
  EXPECT_EXIT(
      {
        PInOutBuffer buffer;
        std::vector<WideTypedFormat> values(3);
        buffer.bufferedRewrite(values.data(), 3);
        buffer.bufferedRewrite(values.data(), 2);
      },
      ::testing::ExitedWithCode(100), "m_nData == count");
}

namespace {

// An execution model: group "in" (ports a and b at locations 0 and 1) and
// group "out" (location 3), which gives the running sum of a + b.
struct SumModel {
  // Location 4 takes a + b, and location 3 adds the state in location 2 to it. The update segment
  // then carries location 3 back to location 2 for the next run, which is what makes the sum run
  // on. That makes five locations, 0 to 4, as given to setStorageLayout. The storage is
  // initialised last, once steps and layout are complete.
  SumModel() : model("sum") {
    in = model.createNamedInOutStorage("in", {simulation::ExecModelPortInfo(0, simulation::ExecModelPortInfo::INPUT_PORT, "a", true),
                                              simulation::ExecModelPortInfo(1, simulation::ExecModelPortInfo::INPUT_PORT, "b", true)});
    in->m_isInput = true;
    out = model.createNamedInOutStorage("out", {simulation::ExecModelPortInfo(3, simulation::ExecModelPortInfo::OUTPUT_PORT, "sum", true)});
    model.newSegment(in);
    model.appendStep(new simulation::testing::AddTestStep(4, 0, 1));
    model.appendStep(new simulation::testing::AddTestStep(3, 4, 2));
    model.selectUpdateSegment();
    model.appendStep(new simulation::testing::IncrementTestStep(2, 3, 0));
    model.setStorageLayout(5, 0);
    model.initStorage("top/sum_instance", simulation::ExecutionModel::getUniqueSimLabel());
  }
  // Declared before the model, so the guard is in place when the model is built and is released
  // after the model is gone.
  simulation::testing::TempStacksGuard stacks;
  simulation::ExecutionModel model;
  simulation::InOutLocations* in;
  simulation::InOutLocations* out;
};

} // namespace

TEST(InOutBuffer, ReadsAndWritesABoundModelOnItsPhaseOnly) {
  SumModel sum;
  PInOutBuffer writer, reader;
  std::vector<WideTypedFormat> values(3);
  mpz_set_si(values[0].m_value, 5);
  mpz_set_si(values[1].m_value, -7);
  mpz_set_si(values[2].m_value, 100); // no port 2: not written

  // Unbound: nothing happens.
  writer.writeToModel(values.data(), 3, true);
  reader.readFromModel(values.data(), 1, true);
  EXPECT_EQ(valueOf(values[0]), 5);

  // The buffers hold plain pointers to the model and its groups; sum is declared before them and
  // so outlives them.
  writer.model = &sum.model;
  writer.locations = sum.in;
  reader.model = &sum.model;
  reader.locations = sum.out;
  // The order of the two rounds matters, as the second one starts from the port values and the sum
  // that the first one left.
  for (bool cycleAccurate : {true, false}) {
    SCOPED_TRACE(cycleAccurate);
    sum.model.setCycleAccurate(cycleAccurate);
    mpz_class port;
    // The other phase: the model is not touched.
    writer.writeToModel(values.data(), 3, !cycleAccurate);
    sum.model.read(sum.in, 0, port.get_mpz_t());
    EXPECT_EQ(port, cycleAccurate ? 0 : 5) << "written in the first round only";
    std::vector<WideTypedFormat> result(1);
    // The value 42 cannot come from the sum, so finding it afterwards shows that the read left the
    // caller's value alone.
    mpz_set_si(result[0].m_value, 42);
    reader.readFromModel(result.data(), 1, !cycleAccurate);
    EXPECT_EQ(valueOf(result[0]), 42);

    // The model's phase: written, run, read.
    writer.writeToModel(values.data(), 3, cycleAccurate);
    sum.model.read(sum.in, 0, port.get_mpz_t());
    EXPECT_EQ(port, 5);
    sum.model.read(sum.in, 1, port.get_mpz_t());
    EXPECT_EQ(port, -7);
    reader.readFromModel(result.data(), 1, cycleAccurate);
    // Each round adds 5 - 7 = -2, hence -2 and then -4. The second number also shows that the
    // calls on the other phase did not run the model, since an extra run would have moved the sum
    // further.
    EXPECT_EQ(valueOf(result[0]), cycleAccurate ? -2 : -4) << "the running sum";
  }
}

TEST(ChannelIn, PacksTheControlsThenEveryDataRecord) {
  // Record 0 holds the two control values; each data port has a record after it. Widths 2 and 1
  // with the second port complex give 2 + 2 + 1*2 = 6 packed values, the real part ahead of the
  // imaginary one.
  PChannelIn in({2, 1}, {false, true});
  ASSERT_EQ(in.records.size(), 3u);
  mpz_set_si(in.records[0].real[0].m_value, 1);
  mpz_set_si(in.records[0].real[1].m_value, 6);
  mpz_set_si(in.records[1].real[0].m_value, 10);
  mpz_set_si(in.records[1].real[1].m_value, 11);
  mpz_set_si(in.records[2].real[0].m_value, 20);
  mpz_set_si(in.records[2].imag[0].m_value, -21);
  std::vector<WideTypedFormat> out(6);
  EXPECT_EQ(in.pack(out.data()), 6);
  std::vector<long> got;
  for (const auto& v : out) got.push_back(mpz_get_si(v.m_value));
  EXPECT_EQ(got, (std::vector<long>{1, 6, 10, 11, 20, -21}));
  // Packing takes the value out of the record, which reads 0 afterwards. A caller that wants the
  // same value in the next step has to store it again; the count returned stays 6 either way.
  EXPECT_EQ(mpz_get_si(in.records[0].real[0].m_value), 0);
  EXPECT_EQ(in.pack(out.data()), 6);
  EXPECT_EQ(mpz_get_si(out[0].m_value), 0);
}

TEST(ChannelOut, FlatCaptureAndEmit) {
  // The list gives one width and one complex flag for each data output. Both ports come to two
  // flat values here, one through its width and one through its two parts.
  PChannelOutFlat buffer(2, {2, 1}, {false, true});
  ASSERT_EQ(buffer.records.size(), 2u);
  std::vector<WideTypedFormat> port0(2), port1(2);
  mpz_set_si(port0[0].m_value, 7);
  mpz_set_si(port0[1].m_value, -8);
  mpz_set_si(port1[0].m_value, 9);
  mpz_set_si(port1[1].m_value, -10);
  port1[1].setSimPortType(simulation::SPT_SINGLE);
  // After the port number come packet begin, valid and channel, as the emitted values below show.
  // The result is the number of values taken from the array.
  EXPECT_EQ(buffer.capture(0, 1, 1, 3, port0.data()), 2);
  EXPECT_EQ(buffer.capture(1, 0, 1, 4, port1.data()), 2);

  // The output array is larger than the 7 values that can be emitted, so the returned count
  // decides how much is read back. The type check shows that the port type of the last captured
  // value travels with its number.
  auto emitted = [&](bool packetBegin) {
    std::vector<WideTypedFormat> out(8);
    const int n = buffer.emit(ChannelBlockdex(P_CHANNELOUT, packetBegin, 5, 5), out.data());
    std::vector<long> values;
    for (int i = 0; i < n; ++i) values.push_back(mpz_get_si(out[static_cast<size_t>(i)].m_value));
    if (n > 0) {
      EXPECT_EQ(out[static_cast<size_t>(n - 1)].getSimPortType(), simulation::SPT_SINGLE);
    }
    return values;
  };
  // The last capture's controls, then every record's values.
  EXPECT_EQ(emitted(true), (std::vector<long>{0, 1, 4, 7, -8, 9, -10}));
  // The same data appears again, so emitting does not empty the records, unlike packing on the
  // input side. Without a packet-begin port its value is dropped and the rest moves up by one.
  EXPECT_EQ(emitted(false), (std::vector<long>{1, 4, 7, -8, 9, -10}));
}

TEST(ChannelOutDeathTest, ListsOfAnotherLengthAreRestrictions) {
  // The other list has the right length in each case, so the condition named in the pattern is the
  // one that fails.
  EXPECT_EXIT(PChannelOutFlat(2, {1}, {false, false}), ::testing::ExitedWithCode(100),
              "\\(size_t\\)numDataOutputs == vecWidths.size\\(\\)");
  EXPECT_EXIT(PChannelOutFlat(2, {1, 1}, {false}), ::testing::ExitedWithCode(100),
              "\\(size_t\\)numDataOutputs == complexities.size\\(\\)");
}

TEST(ChannelOut, SignalsGoBackToThePortsWithThePacketBeginLast) {
  // Outputs: packet begin, valid, channel and one real data port of width 2.
  WorkOnProbe w("", "boolean:1;boolean:1;uint8:1;sfix16_En4:2", 0, 4);
  // The four ports come to 1 + 1 + 1 + 2 = 5 flat outputs, and one signal is needed for each.
  SignalsInHardwareOrder signals(5);
  for (int i = 0; i < 5; ++i) {
    mpz_set_si(signals.getWidePtrSignal(i).m_value, 100 + i);
    signals.setSignalBitWidth(i, i + 1);
  }
  EXPECT_EQ(signals.getNumSignals(), 5);
  EXPECT_EQ(signals.getSignalBitWidth(3), 4);
  std::vector<WideTypedFormat> outputs(5);
  // The hardware order has packet begin at the end and the port order has it first. Signal 4
  // therefore goes to output 0, and signals 0 to 3 move up to outputs 1 to 4.
  PChannelOut::untransformOutputsIfRequired(outputs.data(), w.work.get(), ChannelBlockdex(P_CHANNELOUT, true, 4, 4),
                                            signals);
  std::vector<long> got;
  for (const auto& v : outputs) got.push_back(mpz_get_si(v.m_value));
  EXPECT_EQ(got, (std::vector<long>{104, 100, 101, 102, 103}));
  // Without a packet-begin port: one to one.
  PChannelOut::untransformOutputsIfRequired(outputs.data(), w.work.get(), ChannelBlockdex(P_CHANNELOUT, false, 4, 4),
                                            signals);
  got.clear();
  for (const auto& v : outputs) got.push_back(mpz_get_si(v.m_value));
  EXPECT_EQ(got, (std::vector<long>{100, 101, 102, 103, 104}));
}

TEST(ChannelOutDeathTest, APacketBeginPortMustBeScalarAndRealAndTheSignalsMustSuffice) {
  // The first two cases provide at least as many signals as there are flat outputs, so the check
  // on the packet-begin port fires. The last has 5 outputs but 4 signals, and the signal index
  // runs past the end.
  auto run = [](const std::string& outputs, int signalCount) {
    WorkOnProbe w("", outputs, 0, 4);
    SignalsInHardwareOrder signals(signalCount);
    std::vector<WideTypedFormat> out(8);
    PChannelOut::untransformOutputsIfRequired(out.data(), w.work.get(), ChannelBlockdex(P_CHANNELOUT, true, 4, 4),
                                              signals);
  };
  EXPECT_EXIT(run("boolean:2;boolean:1;uint8:1;int8:1", 5), ::testing::ExitedWithCode(100),
              "basePWork->outputs\\[pbOutputNum\\]->vecWidth == 1");
  EXPECT_EXIT(run("int8:1:c;boolean:1;uint8:1;int8:1", 6), ::testing::ExitedWithCode(100),
              "basePWork->outputs\\[pbOutputNum\\]->complexity == 1");
  EXPECT_EXIT(run("boolean:1;boolean:1;uint8:1;int8:2", 4), ::testing::ExitedWithCode(100),
              "signalIndex < m_numSignals");
}

TEST(ChannelBlockdex, PortLayoutWithAndWithoutAPacketBeginPort) {
  // The last two numbers count input and output ports, not flat values. A packet-begin port takes
  // index 0 and pushes valid, channel and data back by one.
  const ChannelBlockdex with(P_CHANNELOUT, true, 5, 5);
  const ChannelBlockdex without(P_CHANNELIN, false, 4, 4);
  EXPECT_TRUE(with.hasPacketBeginIn());
  EXPECT_TRUE(with.hasPacketBeginOut());
  EXPECT_EQ(with.getPacketBeginInIndex(), 0);
  EXPECT_EQ(with.getPacketBeginOutIndex(), 0);
  EXPECT_EQ(std::vector<int>({with.getValidPortIndex(), with.getChannelPortIndex(), with.getFirstDataPortIndex()}),
            std::vector<int>({1, 2, 3}));
  EXPECT_FALSE(without.hasPacketBeginIn());
  EXPECT_EQ(std::vector<int>({without.getValidPortIndex(), without.getChannelPortIndex(),
                              without.getFirstDataPortIndex()}),
            std::vector<int>({0, 1, 2}));
  EXPECT_EQ(with.getOutputIndexOfInput(4), 4);
  // A channel output beyond the valid port.
  EXPECT_TRUE(ChannelBlockdex(P_CHANNELOUT, true, 3, 3).hasChannelOut());
  EXPECT_FALSE(ChannelBlockdex(P_CHANNELOUT, true, 2, 2).hasChannelOut());
  EXPECT_TRUE(ChannelBlockdex(P_CHANNELOUT, false, 2, 2).hasChannelOut());
  EXPECT_FALSE(ChannelBlockdex(P_CHANNELOUT, false, 1, 1).hasChannelOut());
}

TEST(ChannelBlockdexDeathTest, PacketBeginIndicesNeedThePort) {
  // The index getters stop rather than return a made-up index, so callers must ask
  // hasPacketBeginIn or hasPacketBeginOut first.
  EXPECT_EXIT(ChannelBlockdex(P_CHANNELIN, false, 3, 3).getPacketBeginInIndex(), ::testing::ExitedWithCode(100),
              "hasPacketBeginIn\\(\\)");
  EXPECT_EXIT(ChannelBlockdex(P_CHANNELOUT, false, 3, 3).getPacketBeginOutIndex(), ::testing::ExitedWithCode(100),
              "hasPacketBeginOut\\(\\)");
}

TEST(SignalsDeathTest, IndicesOutsideTheSignalsAndUnrecordedWidthsAreRestrictions) {
  // Three signals have the indices 0 to 2; -1 and 3 are the nearest values outside, each caught by
  // its own condition.
  EXPECT_EXIT(SignalsWrapper(3).getWidePtrSignal(-1), ::testing::ExitedWithCode(100), "signalIndex >= 0");
  EXPECT_EXIT(SignalsWrapper(3).getWidePtrSignal(3), ::testing::ExitedWithCode(100), "signalIndex < m_numSignals");
  // The same bound holds when the wrapper is const.
  EXPECT_EXIT(
      {
        const SignalsWrapper w(2);
        w.getWidePtrSignal(2);
      },
      ::testing::ExitedWithCode(100), "signalIndex < m_numSignals");
  // Index 1 is a valid signal, but its width is kept apart in a map and has to be recorded with
  // setSignalBitWidth before it can be read.
  EXPECT_EXIT(SignalsInHardwareOrder(3).getSignalBitWidth(1), ::testing::ExitedWithCode(100),
              "it != m_signalWidthMap.end\\(\\)");
}

TEST(Signals, CopiesShareTheArray) {
  SignalsWrapper a(4);
  mpz_set_si(a.getWidePtrSignal(3).m_value, -9);
  // The copy refers to the same array, so a value written through one wrapper is seen through the
  // other. Code that needs its own values must build a new wrapper.
  const SignalsWrapper b = a;
  EXPECT_EQ(b.getSignals(), a.getSignals());
  EXPECT_EQ(mpz_get_si(b.getWidePtrSignal(3).m_value), -9);
}

// ---------------------------------------------------------------------------
// Channel state, channel vector, stimulus file

TEST(ChannelState, AdvancesOncePerNewTime) {
  WorkOnProbe w("", "int8:1", 0, 1);
  // A work object starts with one channel and is not channelised. The reference stays the same
  // from call to call, so the state can be advanced in place.
  PWork::ChannelState& fresh = w.work->getChannelState();
  EXPECT_EQ(fresh.channelised, 0);
  EXPECT_EQ(fresh.channelCount, 1);
  EXPECT_EQ(&w.work->getChannelState(), &fresh);

  PWork::ChannelState state;
  state.channelCount = 2;
  std::vector<int> channels;
  // The channel moves on when the time differs from the last one, so repeated calls at one time
  // agree. With two channels, time 0 gives 0 twice, time 1 gives 1, and time 2 wraps to 0.
  for (double t : {0.0, 0.0, 1.0, 2.0, 3.0}) channels.push_back(state.advance(t));
  EXPECT_EQ(channels, (std::vector<int>{0, 0, 1, 0, 1}));
  state.channelCount = 3;
  channels.clear();
  // The state carries over the change of count: time 3 was the last one seen, so it gives 1 again.
  // Time 4 then gives 2, and time 5 wraps to 0 under the new count.
  for (double t : {3.0, 4.0, 4.0, 5.0, 6.0}) channels.push_back(state.advance(t));
  EXPECT_EQ(channels, (std::vector<int>{1, 2, 2, 0, 1}));
}

TEST(ChannelVector, OneWorkObjectPerChannel) {
  ProbeModel m;
  m.probe("b", probeParameters("Counter", 0, 1, "", "int8:1"));
  ASSERT_TRUE(m.compile());
  SimStruct* S = m.block("b");
  PBlockPortInfo ports(S);
  PWorkChannelVector vector(S, ports, 3);
  std::vector<PWork*> works;
  for (int c = 0; c < 3; ++c) {
    // Each channel needs its own port info, because building a work object moves the descriptions
    // out of the one it is given.
    PBlockPortInfo own(S);
    works.push_back(new TestWork(S, own));
    vector.addChannel(works.back());
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(vector.getPWork(c), works[static_cast<size_t>(c)]);
  PWork::StepParam step;
  // The vector only holds the channels' work objects. Its own step gives -1, where a channel's
  // TestWork would give 0, so callers must fetch the channel with getPWork and run that.
  EXPECT_EQ(vector.executeStep(step), -1);
  EXPECT_EQ(vector.getChannelState().channelised, 1);
  EXPECT_EQ(vector.getChannelState().channelCount, 3);
  EXPECT_EQ(vector.type, P_COUNTER);
}

TEST(ChannelVectorDeathTest, ChannelsOutsideTheVectorAreRestrictions) {
  // No channel is added, so the limit that applies is the count of 2 given to the constructor and
  // not the number of objects stored.
  auto run = [](int channel) {
    ProbeModel m;
    m.probe("b", probeParameters("Counter", 0, 1, "", "int8:1"));
    m.compile();
    PBlockPortInfo ports(m.block("b"));
    PWorkChannelVector vector(m.block("b"), ports, 2);
    vector.getPWork(channel);
  };
  EXPECT_EXIT(run(-1), ::testing::ExitedWithCode(100), "chanNum >= 0");
  EXPECT_EXIT(run(2), ::testing::ExitedWithCode(100), "chanNum < m_numChannels");
}

TEST(StimulusFile, TheStreamClosesWhenTheLastHolderLetsGo) {
  // The pipe makes the closing visible from outside: its read end reports end of file once the
  // write end is closed.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Without this the first read would wait for ever, since the write end is still open and no data
  // arrives.
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  // The stream takes over the write descriptor, so closing the stream closes it and the test
  // closes just the read end itself.
  std::FILE* stream = fdopen(fds[1], "w");
  ASSERT_NE(stream, nullptr);
  std::shared_ptr<std::FILE> kept;
  {
    WorkOnProbe w("", "int8:1", 0, 1);
    EXPECT_EQ(w.work->recordStimulus, 1);
    w.work->setFile(stream);
    kept = w.work->getFile();
    EXPECT_EQ(kept.get(), stream);
    WorkOnProbe other("", "int8:1", 0, 1);
    // Sharing passes on the same ownership. Calling setFile on the second object with the raw
    // pointer would be a separate claim on the stream.
    other.work->shareFile(w.work->getFile());
    EXPECT_EQ(other.work->getFile().get(), stream);
  }
  char c;
  // Both work objects are gone by now, yet the stream is open because kept still holds it. An open
  // but empty pipe makes a non-blocking read return -1.
  EXPECT_EQ(read(fds[0], &c, 1), -1) << "still open";
  // Drops the last reference, which closes the stream; the next read then returns 0.
  kept.reset();
  EXPECT_EQ(read(fds[0], &c, 1), 0) << "closed: end of file";
  close(fds[0]);
}

// ---------------------------------------------------------------------------
// Folding context

using mqx_prim_testing::FoldingTree;

TEST(FoldingContext, ChannelsOfTheFoldingBlockBesideTheBlock) {
  FoldingTree t;
  ASSERT_NE(t.subsystem("top/sub"), nullptr);
  // Two cases are prepared: a folding of 4 channels beside blk, and a folding of 1 beside blk2.
  // The second shows that a folding block alone does not make a block channelised; the count has
  // to exceed 1.
  t.addFolding(t.subsystem("top/sub"), 4.0);
  t.addFolding(t.subsystem("top/other"), 1.0);
  SimStruct* blk = t.m.block("sub/blk");
  SimStruct* blk2 = t.m.block("other/blk2");
  SimStruct* blk3 = t.m.block("sub/inner/blk3");
  SimStruct* outside = t.m.block("outside");

  EXPECT_TRUE(PWorkFactory::isChannelisedInContext(t.control.get(), blk));
  EXPECT_EQ(PWorkFactory::getNumChannelsInContext(t.control.get(), blk), 4);
  EXPECT_FALSE(PWorkFactory::isChannelisedInContext(t.control.get(), blk2));
  EXPECT_EQ(PWorkFactory::getNumChannelsInContext(t.control.get(), blk2), 1);
  // Only the block's own subsystem counts.
  EXPECT_FALSE(PWorkFactory::isChannelisedInContext(t.control.get(), blk3));
  EXPECT_FALSE(PWorkFactory::isChannelisedInContext(t.control.get(), outside));
  // Without a control object the answer is simply no, whereas the query for the number of channels
  // stops the process in that case.
  EXPECT_FALSE(PWorkFactory::isChannelisedInContext(nullptr, blk));
}

TEST(FoldingContextDeathTest, ChannelsWithoutAFoldingBlockOrSubsystemAreRestrictions) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // This tree has no folding added, so the subsystem is found but no folding block is. Callers
  // must ask isChannelisedInContext before they ask for the number.
  EXPECT_EXIT(
      {
        FoldingTree t;
        PWorkFactory::getNumChannelsInContext(t.control.get(), t.m.block("sub/inner/blk3"));
      },
      ::testing::ExitedWithCode(100), "siblingFoldingBlock != NULL");
  // Without a control object no subsystem can be looked up, so the earlier of the two conditions
  // fails.
  EXPECT_EXIT(
      {
        FoldingTree t;
        PWorkFactory::getNumChannelsInContext(nullptr, t.m.block("sub/blk"));
      },
      ::testing::ExitedWithCode(100), "parentSubsystem != NULL");
}

// ---------------------------------------------------------------------------
// Latency queries of the set-up commands

namespace {

class TestSetup : public ChannelOutSetupAluFold {
public:
  using ChannelOutSetupAluFold::ChannelOutSetupAluFold;
  // Left empty so that the class can be instantiated; the test calls the latency queries and not
  // the command itself.
  void execute(CControl*) override {}
};
class TestBufferSetup : public InOutBufferSetup {
public:
  using InOutBufferSetup::InOutBufferSetup;
  void execute(CControl*) override {}
};

} // namespace

TEST(LatencyQueries, TheNearestGeneratedModelUpTheParents) {
  // Declared first, so it outlives the models built below.
  frontend::SignalScope signals;
  FoldingTree t;
  SimStruct* blk3 = t.m.block("sub/inner/blk3");
  SimStruct* blk2 = t.m.block("other/blk2");
  CModelOptions options(true);
  options.clockFrequencyMHz = 500.0;
  // The outer subsystem's model holds the block's output unit; a second
  // model for a sibling subsystem.
  std::unique_ptr<frontend::UnitModel> outer = frontend::streamModel(&options, "outer", 3);
  // The path ties the unit to the block and is set before Make; the latency is later looked up by
  // this same path.
  frontend::unitNamed(*outer, "qOut")->setUniquePath("top/sub/inner/blk3");
  outer->Make();
  const int outputLatency = outer->bufferIOCorrection("top/sub/inner/blk3");
  // A latency of 0 could not be told apart from the answer given when there is no model, so the
  // checks below need a positive one.
  ASSERT_GT(outputLatency, 0);
  // Taken before the folding is set, as the base value. The argument chooses whether the folding
  // latency of 7 is added, as the check after the set-up confirms.
  const int latency = outer->testbenchLatency(false);
  outer->setFolded(true);
  outer->setFoldedForGeneration(true, 7);
  ASSERT_EQ(outer->testbenchLatency(true), latency + 7);

  PInOutBuffer buffer;
  // The two commands are asked about the same block, so any difference in their answers comes from
  // their own rules.
  TestBufferSetup plain(blk3, &buffer);
  TestSetup fold(blk3, &buffer);
  // No generated model anywhere above: 0.
  EXPECT_EQ(nearestGeneratedModel(t.control.get(), blk3), nullptr);
  EXPECT_EQ(plain.getLatencyCorrection(t.control.get()), 0);
  EXPECT_EQ(plain.getTestbenchLatency(t.control.get()), 0);
  EXPECT_EQ(fold.getLatencyCorrection(t.control.get()), 0);
  EXPECT_EQ(fold.getTestbenchLatency(t.control.get()), 0);

  // The model goes two levels above the block. The inner subsystem has none yet, so the search has
  // to pass it and go on to top/sub.
  t.subsystem("top/sub")->SetModel(outer.get());
  EXPECT_EQ(nearestGeneratedModel(t.control.get(), blk3), outer.get());
  EXPECT_EQ(plain.getLatencyCorrection(t.control.get()), outputLatency);
  // The plain command answers both queries with the latency at the block's output; the fold
  // command below uses the latency of the whole bench.
  EXPECT_EQ(plain.getTestbenchLatency(t.control.get()), outputLatency);
  EXPECT_EQ(TestBufferSetup(blk2, &buffer).getLatencyCorrection(t.control.get()), 0) << "another branch";

  // The fold variant: bit-accurate and cycle-accurate gives 0; otherwise the
  // bench latency, with the folding latency unless the model is
  // bit-accurate.
  struct Row {
    bool bitAccurate;
    bool cycleAccurate;
    int correction;
  };
  for (const Row& r : {Row{true, true, 0}, Row{true, false, latency}, Row{false, true, latency + 7},
                       Row{false, false, latency + 7}}) {
    // Bit accuracy is set on the model and cycle accuracy on the control object, so the query has
    // to read both. With a bench latency of 10, for example, the four rows would give 0, 10, 17
    // and 17.
    outer->setWideSimulation(r.bitAccurate);
    t.control->m_cycleAccurate = r.cycleAccurate;
    EXPECT_EQ(fold.getLatencyCorrection(t.control.get()), r.correction) << r.bitAccurate << r.cycleAccurate;
    // The bench latency itself does not depend on the two settings and includes the folding in all
    // four rows.
    EXPECT_EQ(fold.getTestbenchLatency(t.control.get()), latency + 7);
  }

  // A nearer generated model wins.
  std::unique_ptr<frontend::UnitModel> inner = frontend::streamModel(&options, "inner", 1);
  // Both models now have a unit with the block's path, so a search that went on past the inner
  // subsystem would also find an answer, but the wrong one.
  frontend::unitNamed(*inner, "gp")->setUniquePath("top/sub/inner/blk3");
  inner->Make();
  // Done last, since the checks above rely on the inner subsystem having no model.
  t.subsystem("top/sub/inner")->SetModel(inner.get());
  EXPECT_EQ(plain.getLatencyCorrection(t.control.get()), inner->bufferIOCorrection("top/sub/inner/blk3"));
  // The address settles which model was chosen, even if the two latencies happened to be equal.
  EXPECT_EQ(nearestGeneratedModel(t.control.get(), blk3), inner.get());
}
