#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "cmodel_test_support.h"
#include "exec_test_steps.h"
#include "recording_handler.h"
#include "simulation/cmodel_visitor.h"
#include "simulation/execution_model.h"
#include "simulation/plain_steps.h"
#include "simulation/transcript.h"

namespace simulation {
namespace {

using testing::uniquePath;

using testing::AddTestStep;
using testing::IncrementTestStep;
using testing::readAll;
using testing::setAt;
using testing::valueAt;

using Port = ExecModelPortInfo;

// A wide integer from decimal text (an optional leading "-").
MPZ big(const char* text) {
  MPZ v;
  mpz_set_str(v.value, text, 10);
  return v;
}

std::string text(const MPZ& v) { return mpzToString(v, 10); }

// 2^n as decimal text, computed independently of the steps.
std::string pow2Text(unsigned n, long add = 0) {
  MPZ v;
  mpz_ui_pow_ui(v.value, 2, n);
  if (add >= 0)
    mpz_add_ui(v.value, v.value, static_cast<unsigned long>(add));
  else
    mpz_sub_ui(v.value, v.value, static_cast<unsigned long>(-add));
  return text(v);
}

// v * 2^n as decimal text, by multiplication.
std::string timesPow2(const char* v, unsigned n) {
  MPZ r = big(v);
  MPZ p;
  mpz_ui_pow_ui(p.value, 2, n);
  mpz_mul(r.value, r.value, p.value);
  return text(r);
}

std::string negate(const std::string& t) { return t[0] == '-' ? t.substr(1) : "-" + t; }

// A model with one page of `pageSize` locations and `temporaries`
// temporaries, ready for steps to be applied to it directly.
class PlainStepsTest : public ::testing::Test {
protected:
  void makeModel(int pageSize = 16, int temporaries = 0) {
    m_model = std::make_unique<ExecutionModel>("plain");
    m_model->setStorageLayout(pageSize, temporaries);
    m_model->selectStoragePage({0}, ExecutionModel::getUniqueSimLabel());
  }
  ExecutionModel& model() { return *m_model; }

  void put(int l, const MPZ& v) { ASSERT_EQ(m_model->write(l, v.value), ExecutionModel::LOOKUP_OK); }
  MPZ at(int l) const {
    MPZ v;
    m_model->read(l, v.value);
    return v;
  }

  // Everything step writes through the library's file writer.
  static std::string transcriptOf(const ExecStepBase& step) {
    FILE* f = std::tmpfile();
    ExecModelFileWriter w(f);
    step.transcribe(w);
    std::string result = readAll(f);
    std::fclose(f);
    return result;
  }

  testing::TempStacksGuard m_stacks;
  std::unique_ptr<ExecutionModel> m_model;
};

// --- one-value bit steps --------------------------------------------------------

enum class Kind { Reduce, Mask, Shift, SetBit, TestBit };

struct BitCase {
  Kind kind;
  long long parameter; // width, shift amount or bit position
  std::string in;
  std::string outBefore; // the output's value before the step runs
  std::string expected;
};

std::unique_ptr<ExecutionStep> makeBitStep(Kind kind, long long p, int out, int in) {
  switch (kind) {
  case Kind::Reduce:
    return std::make_unique<ExecStepReduce>(static_cast<unsigned>(p), out, in);
  case Kind::Mask:
    return std::make_unique<ExecStepMask>(static_cast<unsigned>(p), out, in);
  case Kind::Shift:
    return std::make_unique<ExecStepShiftRight>(static_cast<int>(p), out, in);
  case Kind::SetBit:
    return std::make_unique<ExecStepSetBit>(static_cast<unsigned>(p), out, in);
  case Kind::TestBit:
    return std::make_unique<ExecStepTestBit>(static_cast<unsigned>(p), out, in);
  }
  return nullptr;
}

std::string describe(const BitCase& c) {
  static const char* const names[] = {"Reduce", "Mask", "Shift", "SetBit", "TestBit"};
  return std::string(names[static_cast<int>(c.kind)]) + "(" + std::to_string(c.parameter) + ") in=" + c.in +
         " out=" + c.outBefore;
}

TEST_F(PlainStepsTest, BitStepsComputeOnWideTwosComplementValues) {
  const BitCase cases[] = {
      // Reduce: the low w bits read as a w-bit two's-complement number.
      {Kind::Reduce, 8, "200", "0", "-56"},
      {Kind::Reduce, 8, "-1", "0", "-1"},
      {Kind::Reduce, 8, "261", "0", "5"},
      {Kind::Reduce, 8, "127", "0", "127"},
      {Kind::Reduce, 8, "128", "0", "-128"},
      {Kind::Reduce, 1, "1", "0", "-1"},
      {Kind::Reduce, 1, "2", "0", "0"},
      {Kind::Reduce, 100, pow2Text(100, 5), "0", "5"},                    // bit 100 dropped
      {Kind::Reduce, 100, pow2Text(99, 5), "0", negate(pow2Text(99, -5))}, // 2^99 + 5 - 2^100
      {Kind::Reduce, 100, "-7", "9", "-7"},
      {Kind::Reduce, 0, "12345", "9", "0"}, // no bits: 0
      // Mask: the low w bits read as unsigned.
      {Kind::Mask, 4, "-1", "0", "15"},
      {Kind::Mask, 4, "37", "0", "5"},
      {Kind::Mask, 70, "-1", "0", pow2Text(70, -1)},
      {Kind::Mask, 70, pow2Text(70, 3), "0", "3"},
      {Kind::Mask, 0, "-5", "7", "0"},
      // Shift: right for s > 0 (floor), left for s <= 0.
      {Kind::Shift, 2, "-5", "0", "-2"},
      {Kind::Shift, 2, "5", "0", "1"},
      {Kind::Shift, -3, "3", "0", "24"},
      {Kind::Shift, 0, "-77", "0", "-77"},
      {Kind::Shift, -80, "3", "0", timesPow2("3", 80)},
      {Kind::Shift, -80, "-3", "0", timesPow2("-3", 80)},
      {Kind::Shift, 70, negate(pow2Text(75)), "0", "-32"},
      {Kind::Shift, 200, "-1", "0", "-1"},
      {Kind::Shift, 200, "12345", "0", "0"},
      // SetBit: only bit p of the output changes.
      {Kind::SetBit, 3, "7", "0", "8"},
      {Kind::SetBit, 3, "0", "15", "7"},
      {Kind::SetBit, 3, "-2", "1", "9"},
      {Kind::SetBit, 80, "1", "5", pow2Text(80, 5)},
      {Kind::SetBit, 0, "0", "-1", "-2"}, // negative outputs keep their other bits
      // TestBit: bit p of the input as 1 or 0.
      {Kind::TestBit, 70, "-1", "5", "1"},
      {Kind::TestBit, 70, pow2Text(69), "5", "0"},
      {Kind::TestBit, 69, pow2Text(69), "5", "1"},
      {Kind::TestBit, 0, "-2", "5", "0"},
  };
  makeModel();
  for (const BitCase& c : cases) {
    SCOPED_TRACE(describe(c));
    const std::string& expected = c.expected;
    put(0, big(c.in.c_str()));
    put(1, big(c.outBefore.c_str()));
    std::unique_ptr<ExecutionStep> step = makeBitStep(c.kind, c.parameter, 1, 0);
    step->apply(model());
    EXPECT_EQ(text(at(1)), expected);
    EXPECT_EQ(text(at(0)), text(big(c.in.c_str()))) << "the input is left unchanged";
  }
}

TEST_F(PlainStepsTest, BitStepsMayWriteTheirOwnInputLocation) {
  struct Case {
    Kind kind;
    long long p;
    const char* in;
    const char* expected;
  };
  const Case cases[] = {
      {Kind::Reduce, 8, "200", "-56"}, {Kind::Mask, 4, "-1", "15"},  {Kind::Shift, 2, "-5", "-2"},
      {Kind::SetBit, 0, "6", "7"},     {Kind::TestBit, 2, "4", "1"},
  };
  makeModel();
  for (const Case& c : cases) {
    put(3, big(c.in));
    makeBitStep(c.kind, c.p, 3, 3)->apply(model());
    EXPECT_EQ(text(at(3)), c.expected) << describe({c.kind, c.p, c.in, c.in, c.expected});
  }
}

TEST_F(PlainStepsTest, ConstantWritesItsValueAndAnEnableGatesEveryKind) {
  makeModel();
  const MPZ wide = big(negate(pow2Text(90, 1)).c_str());
  ExecStepConst c(wide, 4);
  EXPECT_EQ(text(c.getValue()), text(wide));
  EXPECT_TRUE(c.getInputs().empty());
  EXPECT_EQ(c.getOutputs(), std::vector<int>{4});
  c.apply(model());
  EXPECT_EQ(text(at(4)), text(wide));

  // With the enable cleared nothing is written.
  ExecStepMask mask(4, 5, 6);
  mask.setEnable(7);
  put(6, big("-1"));
  put(5, big("99"));
  put(7, big("2"));
  mask.apply(model());
  EXPECT_EQ(text(at(5)), "99");
  put(7, big("-1"));
  mask.apply(model());
  EXPECT_EQ(text(at(5)), "15");
}

TEST_F(PlainStepsTest, AccessorsDefaultsAndCopiesOfTheBitKinds) {
  ExecStepReduce r(12, 1, 2);
  ExecStepMask m(13, 3, 4);
  ExecStepShiftRight s(-14, 5, 6);
  ExecStepSetBit sb(15, 7, 8);
  ExecStepTestBit tb(16, 9, 10);
  EXPECT_EQ(r.getWidth(), 12u);
  EXPECT_EQ(m.getWidth(), 13u);
  EXPECT_EQ(s.getShiftAmount(), -14);
  EXPECT_EQ(sb.getPosition(), 15u);
  EXPECT_EQ(tb.getPosition(), 16u);
  // The output address comes first in every constructor.
  EXPECT_EQ(s.getOutputs(), std::vector<int>{5});
  EXPECT_EQ(s.getInputs(), std::vector<int>{6});

  EXPECT_EQ(ExecStepReduce().getWidth(), 0u);
  EXPECT_EQ(ExecStepShiftRight().getShiftAmount(), 0);
  EXPECT_TRUE(ExecStepTestBit().getOutputs().empty());
  EXPECT_TRUE(ExecStepConst().getOutputs().empty());
  EXPECT_EQ(text(ExecStepConst().getValue()), "0");
  EXPECT_FALSE(ExecStepSetBit().hasEnabled());

  ExecStepShiftRight copy(s);
  copy.modifyOutput(0, 40);
  copy.setEnable(3);
  EXPECT_EQ(copy.getShiftAmount(), -14);
  EXPECT_EQ(s.getOutputs(), std::vector<int>{5});
  EXPECT_FALSE(s.hasEnabled());
  ExecStepShiftRight assigned;
  assigned = copy;
  EXPECT_EQ(assigned.getOutputs(), std::vector<int>{40});
  EXPECT_EQ(assigned.getEnable(), 3);

  ExecStepConst c(big(pow2Text(70).c_str()), 1);
  ExecStepConst constCopy;
  constCopy = c;
  EXPECT_EQ(text(constCopy.getValue()), pow2Text(70));
}

// --- transcripts ------------------------------------------------------------------

TEST_F(PlainStepsTest, TranscriptsWriteNameParametersThenAddresses) {
  ExecStepLookupMap lookup(6, 5);
  lookup.addToMap(big("10"), big("-1"));
  lookup.addToMap(big("-3"), big("7"));
  lookup.addToMap(big(pow2Text(80).c_str()), big("2"));
  lookup.hitOutput(9);
  ExecStepMask enabledMask(4, 2, 1);
  enabledMask.setEnable(3); // the enable is never transcribed

  struct Case {
    std::unique_ptr<ExecStepBase> step;
    std::string expected;
  };
  Case cases[] = {
      {std::make_unique<ExecStepConst>(big("-42"), 3), "[Constant]\nvalue=-42\nout 3\n"},
      {std::make_unique<ExecStepReduce>(8, 2, 1), "[Reduce]\nwidth=8\nin 1\nout 2\n"},
      {std::make_unique<ExecStepMask>(enabledMask), "[Mask]\nwidth=4\nin 1\nout 2\n"},
      {std::make_unique<ExecStepShiftRight>(-3, 2, -1), "[Shift]\nshift=-3\nin -1\nout 2\n"},
      {std::make_unique<ExecStepSetBit>(70, 2, 1), "[SetBit]\npos=70\nin 1\nout 2\n"},
      {std::make_unique<ExecStepTestBit>(4294967295u, 2, 1), "[TestBit]\npos=4294967295\nin 1\nout 2\n"},
      {std::make_unique<ExecStepLookupMap>(lookup),
       "[LookUpTable]\n-3:7\n10:-1\n" + pow2Text(80) + ":2\nin 5\nout 6\nout 9\n"},
      {std::make_unique<ExecModelTemporary>(8, 3), "index=3\nwidth=8\n"},
      {std::make_unique<ExecResetTemporaries>(), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(transcriptOf(*c.step), c.expected) << c.step->getClassName();
}

TEST_F(PlainStepsTest, ClassNamesAreSpelledPerKind) {
  const std::pair<std::unique_ptr<ExecStepBase>, const char*> cases[] = {
      {std::make_unique<ExecStepConst>(), "ExecStepConst"},
      {std::make_unique<ExecStepReduce>(), "ExecStepReduce"},
      {std::make_unique<ExecStepMask>(), "ExecStepMask"},
      {std::make_unique<ExecStepShiftRight>(), "ExecStepShiftRight"},
      {std::make_unique<ExecStepSetBit>(), "ExecStepSetBit"},
      {std::make_unique<ExecStepTestBit>(), "ExecStepTestBit"},
      {std::make_unique<ExecStepLookupMap>(), "ExecStepLookupMap"},
      {std::make_unique<ExecStepModelRead>(), "ExecStepModelRead"},
      {std::make_unique<ExecStepModelWrite>(), "ExecStepModelWrite"},
      {std::make_unique<ExecStepDualMemory>(), "ExecStepDualMemory"},
      {std::make_unique<ExecModelTemporary>(), "ExecModelTemporary"},
      {std::make_unique<ExecResetTemporaries>(), "ExecResetTemporaries"},
  };
  for (const auto& [step, name] : cases)
    EXPECT_EQ(step->getClassName(), std::string("class simulation::") + name);
}

// --- look-up map --------------------------------------------------------------------

TEST_F(PlainStepsTest, LookupMapGivesTheValueOrZeroAndReportsHitsOnTheHitOutput) {
  makeModel();
  ExecStepLookupMap step(1, 0);
  EXPECT_TRUE(step.getMap().empty());
  const MPZ wideKey = big(negate(pow2Text(100)).c_str());
  step.addToMap(big("5"), big("50"));
  step.addToMap(wideKey, big(pow2Text(90).c_str()));
  step.addToMap(big("5"), big("55")); // overwrites
  ASSERT_EQ(step.getMap().size(), 2u);
  EXPECT_EQ(text(step.getMap().begin()->first), text(wideKey)); // ordered by value

  // Without a hit output only the first output is written.
  put(9, big("123"));
  put(0, big("5"));
  step.apply(model());
  EXPECT_EQ(text(at(1)), "55");
  put(0, wideKey);
  step.apply(model());
  EXPECT_EQ(text(at(1)), pow2Text(90));
  put(0, big("6"));
  step.apply(model());
  EXPECT_EQ(text(at(1)), "0");
  EXPECT_EQ(text(at(9)), "123");

  // With a hit output: 1 on a hit, 0 on a miss.
  step.hitOutput(9);
  EXPECT_EQ(step.getOutputs(), (std::vector<int>{1, 9}));
  step.apply(model());
  EXPECT_EQ(text(at(1)), "0");
  EXPECT_EQ(text(at(9)), "0");
  put(0, big("5"));
  step.apply(model());
  EXPECT_EQ(text(at(1)), "55");
  EXPECT_EQ(text(at(9)), "1");

  // A second call replaces the hit output instead of adding one.
  step.hitOutput(8);
  EXPECT_EQ(step.getOutputs(), (std::vector<int>{1, 8}));
  step.apply(model());
  EXPECT_EQ(text(at(8)), "1");
}

TEST_F(PlainStepsTest, LookupMapReadsItsKeyBeforeWritingIntoTheSameLocation) {
  makeModel();
  ExecStepLookupMap step(2, 2);
  step.addToMap(big("1"), big("2"));
  step.addToMap(big("2"), big("3"));
  step.hitOutput(2); // the hit flag lands on the same location last
  put(2, big("1"));
  step.apply(model());
  EXPECT_EQ(text(at(2)), "1"); // value 2 then hit flag 1
  ExecStepLookupMap chain(3, 3);
  chain.addToMap(big("1"), big("2"));
  chain.addToMap(big("2"), big("3"));
  put(3, big("1"));
  chain.apply(model());
  chain.apply(model());
  EXPECT_EQ(text(at(3)), "3");
}

TEST_F(PlainStepsTest, LookupMapCopiesOwnTheirTable) {
  makeModel();
  auto source = std::make_unique<ExecStepLookupMap>(1, 0);
  source->addToMap(big(pow2Text(70).c_str()), big("-9"));
  source->setEnable(4);
  ExecStepLookupMap copy(*source);
  ExecStepLookupMap assigned;
  assigned = *source;
  source->addToMap(big("1"), big("1"));
  source.reset(); // the copies keep their tables

  for (ExecStepLookupMap* s : {&copy, &assigned}) {
    EXPECT_EQ(s->getMap().size(), 1u);
    EXPECT_EQ(s->getEnable(), 4);
    EXPECT_EQ(s->getInputs(), std::vector<int>{0});
    put(4, big("1"));
    put(0, big(pow2Text(70).c_str()));
    s->apply(model());
    EXPECT_EQ(text(at(1)), "-9");
  }
  copy.addToMap(big("2"), big("2"));
  EXPECT_EQ(assigned.getMap().size(), 1u);
}

// --- nested models --------------------------------------------------------------------

// A nested model that sums its inputs: group "in" (ports a, b at locations 0
// and 1) is an input group; group "out" (location 3) gives the running sum
// of a + b over the cycles of the run, kept at location 2.
class NestedSum {
public:
  NestedSum() : model("nested") {
    in = model.createNamedInOutStorage(
        "in", {Port(0, Port::INPUT_PORT, "a", true), Port(1, Port::INPUT_PORT, "b", true)});
    in->m_isInput = true;
    out = model.createNamedInOutStorage("out", {Port(3, Port::OUTPUT_PORT, "sum", true)});
    model.newSegment(in);
    model.appendStep(new AddTestStep(4, 0, 1));
    model.appendStep(new AddTestStep(3, 4, 2));
    model.selectUpdateSegment();
    model.appendStep(new IncrementTestStep(2, 3, 0));
    model.setStorageLayout(5, 0);
  }

  ExecutionModel model;
  InOutLocations* in;
  InOutLocations* out;
};

TEST_F(PlainStepsTest, ModelWriteAndReadDriveANestedInstanceThatKeepsItsStateWithinALabel) {
  NestedSum nested;
  // Outer locations: 0, 1 the values written; 2 and 3 the sums read back
  // from instances 1 and 2 of the nested model.
  ExecutionModel outer("outer");
  outer.setStorageLayout(4, 0);
  ExecStepModelWrite write1(std::vector<int>{0, 1}, &nested.model, nested.in, 1);
  ExecStepModelRead read1(2, &nested.model, nested.out, 1);
  ExecStepModelWrite write2(std::vector<int>{1, 0}, &nested.model, nested.in, 2);
  ExecStepModelRead read2(std::vector<int>{3}, &nested.model, nested.out, 2);
  EXPECT_EQ(write1.getInputs(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(write1.getOutputs().empty());
  EXPECT_EQ(read1.getOutputs(), std::vector<int>{2});
  EXPECT_EQ(read2.getModel(), &nested.model);
  EXPECT_EQ(read2.getInOut(), nested.out);
  EXPECT_EQ(read2.getIndex(), 2u);

  const std::string path = uniquePath("plain_steps_nested");
  outer.initStorage(path, ExecutionModel::getUniqueSimLabel());
  long sum1 = 0;
  long sum2 = 0;
  for (long cycle = 0; cycle < 6; ++cycle) {
    const long a = 3 * cycle + 1;
    const long b = 10 - cycle * cycle;
    setAt(outer, 0, a);
    setAt(outer, 1, b);
    write1.apply(outer);
    read1.apply(outer);
    // Instance 2 runs only on even cycles: its state is its own.
    if (cycle % 2 == 0) {
      write2.apply(outer);
      read2.apply(outer);
      sum2 += a + b;
    }
    sum1 += a + b;
    EXPECT_EQ(valueAt(outer, 2), sum1) << "cycle " << cycle;
    EXPECT_EQ(valueAt(outer, 3), sum2) << "cycle " << cycle;
  }
  // The last cycle ran instance 1 on the page below the outer page; the
  // write stored the ports of the group there.
  std::vector<unsigned> page1;
  outer.extendBlackBoxPath(page1, 1);
  EXPECT_EQ(nested.model.getBlackBoxPath(), page1);
  EXPECT_EQ(nested.model.getPageCount(), 2);
  MPZ port;
  nested.model.read(nested.in, 0, port.value);
  EXPECT_EQ(text(port), "16"); // a of cycle 5
  nested.model.read(nested.in, 1, port.value);
  EXPECT_EQ(text(port), "-15"); // b of cycle 5

  // A new label for the outer model starts every nested instance afresh.
  outer.initStorage(path, ExecutionModel::getUniqueSimLabel());
  setAt(outer, 0, 5);
  setAt(outer, 1, 6);
  write1.apply(outer);
  read1.apply(outer);
  EXPECT_EQ(valueAt(outer, 2), 11);
}

TEST_F(PlainStepsTest, ModelStepsTranscribeTheNestedModelPortsAndIndex) {
  NestedSum nested;
  ExecStepModelWrite write(std::vector<int>{7, 8}, &nested.model, nested.in, 3);
  ExecStepModelRead read(9, &nested.model, nested.out, 4);
  const std::string id = std::to_string(nested.model.getId());
  EXPECT_EQ(transcriptOf(write), "[ModelWrite]\nmodel=" + id + "\nport_loc=0\nport_loc=1\nbb_index=3\nin 7\nin 8\n");
  EXPECT_EQ(transcriptOf(read), "[ModelRead]\nmodel=" + id + "\nport_loc=3\nbb_index=4\nout 9\n");
  ExecStepModelRead copy(read);
  copy.modifyOutput(0, 1);
  EXPECT_EQ(read.getOutputs(), std::vector<int>{9});
  EXPECT_EQ(copy.getModel(), &nested.model);
}

TEST_F(PlainStepsTest, AModelStepWithoutANestedModelIsRefusedAndDoesNothing) {
  makeModel();
  testing::RecordingHandler handler;
  ExecStepModelWrite write(0, nullptr, nullptr, 0);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].expression, "model != nullptr && group != nullptr");
  write.apply(model()); // no crash, nothing to do
  ExecStepModelRead defaulted;
  defaulted.apply(model());
  EXPECT_EQ(handler.reports.size(), 1u);
}

// --- dual memory -----------------------------------------------------------------------

// Integer parameters: memory bytes, port-A and port-B bytes per word, bits
// per byte, separate enables, frame location.
OperatorInfo memoryInfo(const std::vector<bool>& present, int frame, int bytes = 8, int aBytes = 1, int bBytes = 1) {
  OperatorInfo info;
  info.m_intParams = {bytes, aBytes, bBytes, 8, 0, frame};
  info.m_inPortsPresent = present;
  return info;
}

TEST_F(PlainStepsTest, DualMemoryOperandsFollowThePresentPortsInPortOrder) {
  // Present: data A, address A, write enable A, address B.
  const std::vector<bool> present = {true, true, true, false, false, true, false, false};
  ExecStepDualMemory step(memoryInfo(present, 20), {10, 11}, {0, 1, 2, 3});
  EXPECT_EQ(step.getFrameLocation(), 20);
  EXPECT_EQ(step.getInOps().m_dataIndices, std::vector<unsigned>{0});
  EXPECT_EQ(step.getInOps().m_ctrlIndices, (std::vector<unsigned>{1, 2, 3}));
  EXPECT_EQ(step.getOutOps().m_dataIndices, (std::vector<unsigned>{0, 1}));
  EXPECT_TRUE(step.getOutOps().m_ctrlIndices.empty());
  EXPECT_EQ(step.getPrimitive().getMemorySizeInBytes(), 8);
  EXPECT_EQ(step.getInputs(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(step.getOutputs(), (std::vector<int>{10, 11}));
  EXPECT_EQ(transcriptOf(step), "[DualMem]\nin 0\nin 1\nin 2\nin 3\nout 10\nout 11\n");

  const std::vector<bool> all(8, true);
  ExecStepDualMemory full(memoryInfo(all, 20), {10, 11}, {0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(full.getInOps().m_dataIndices, (std::vector<unsigned>{0, 4}));
  EXPECT_EQ(full.getInOps().m_ctrlIndices, (std::vector<unsigned>{1, 2, 3, 5, 6, 7}));
}

TEST_F(PlainStepsTest, DualMemoryKeepsItsBytesInTheStoreAtTheFrameOfEachPage) {
  // Locations: 0 data A, 1 address A, 2 write enable A, 3 address B;
  // outputs 10 (read A) and 11 (read B); the 8 bytes at 20..27.
  const std::vector<bool> present = {true, true, true, false, false, true, false, false};
  ExecStepDualMemory step(memoryInfo(present, 20), {10, 11}, {0, 1, 2, 3});
  ExecutionModel m("memory");
  m.setStorageLayout(28, 0);
  const int label = ExecutionModel::getUniqueSimLabel();
  m.selectStoragePage({0}, label);

  auto cycle = [&](long data, long addressA, long writeA, long addressB) {
    setAt(m, 0, data);
    setAt(m, 1, addressA);
    setAt(m, 2, writeA);
    setAt(m, 3, addressB);
    step.apply(m);
  };
  cycle(42, 3, 1, 3); // both ports read the old byte, then A writes
  EXPECT_EQ(valueAt(m, 23), 42);
  EXPECT_EQ(valueAt(m, 10), 42); // a writing port shows its new data
  EXPECT_EQ(valueAt(m, 11), 0);
  cycle(7, 5, 1, 3);
  EXPECT_EQ(valueAt(m, 11), 42);
  EXPECT_EQ(valueAt(m, 25), 7);
  cycle(0, 5, 0, 9); // no write; B outside the memory
  EXPECT_EQ(valueAt(m, 10), 7);
  EXPECT_EQ(valueAt(m, 11), static_cast<long>(PDualMemory::kInvalidMarker));

  // Another page has its own memory.
  m.selectStoragePage({1}, label);
  cycle(0, 3, 0, 5);
  EXPECT_EQ(valueAt(m, 10), 0);
  EXPECT_EQ(valueAt(m, 11), 0);
  m.selectStoragePage({0}, label);
  cycle(0, 3, 0, 5);
  EXPECT_EQ(valueAt(m, 10), 42);
  EXPECT_EQ(valueAt(m, 11), 7);

  // A copy drives the same storage with its own operands.
  ExecStepDualMemory copy(step);
  cycle(0, 0, 0, 0);
  setAt(m, 1, 5);
  copy.apply(m);
  EXPECT_EQ(valueAt(m, 10), 7);
}

TEST_F(PlainStepsTest, DualMemoryWithInconsistentAddressesIsRefusedAndDoesNothing) {
  makeModel(32);
  const std::vector<bool> present = {true, true, true, false, false, true, false, false};
  struct Case {
    OperatorInfo info;
    std::vector<int> outs;
    std::vector<int> ins;
    const char* expression;
  };
  OperatorInfo noFrame = memoryInfo(present, 20);
  noFrame.m_intParams.resize(5);
  const Case cases[] = {
      {memoryInfo(present, 20), {10, 11}, {0, 1, 2}, "ins.size() == present"},
      {memoryInfo(present, 20), {10}, {0, 1, 2, 3}, "outs.size() >= 2"},
      {noFrame, {10, 11}, {0, 1, 2, 3}, "info.m_intParams.size() > 5"},
  };
  for (const Case& c : cases) {
    testing::RecordingHandler handler;
    ExecStepDualMemory step(c.info, c.outs, c.ins);
    ASSERT_EQ(handler.reports.size(), 1u) << c.expression;
    EXPECT_EQ(handler.reports[0].expression, c.expression);
    setAt(model(), 0, 42);
    setAt(model(), 2, 1);
    setAt(model(), 10, 5);
    step.apply(model());
    EXPECT_EQ(valueAt(model(), 10), 5) << c.expression;
    EXPECT_EQ(valueAt(model(), 20), 0) << c.expression;
  }
}

// --- temporaries --------------------------------------------------------------------

TEST_F(PlainStepsTest, TemporaryStepsSetAndResetTheModelsTemporaryWidths) {
  makeModel(2, 4);
  ExecModelTemporary t(8, 3);
  EXPECT_EQ(t.getWidth(), 8u);
  EXPECT_EQ(t.getIndex(), 3);
  t.apply(model());
  ExecModelTemporary(33, 1).apply(model());
  EXPECT_EQ(model().getTemporaryWidths(), (std::vector<int>{0, 8, 0, 33}));
  ExecModelTemporary copy;
  copy = t;
  EXPECT_EQ(copy.getIndex(), 3);
  ExecResetTemporaries reset;
  reset.apply(model());
  EXPECT_EQ(model().getTemporaryWidths(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(PlainStepsTest, AcceptHandsEachKindToTheWriter) {
  testing::CModelFixture c({8, 8, 8, 8, 8});
  cmodel::StepVisitorCpp03 v(c.cls, c.function);
  ExecModelTemporary(8, 3).accept(v);
  ExecModelTemporary(16, 3).accept(v); // the same native temporary
  ExecModelTemporary(5, 1).accept(v);
  ExecResetTemporaries().accept(v);
  EXPECT_EQ(c.cls.GetVariableName(c.function, -3), "n[0]");
  EXPECT_EQ(c.cls.GetVariableName(c.function, -1), "n[1]");
  EXPECT_EQ(c.function.GetText(), "int64_t n[2];\n") << "temporaries write no enable block and no statement";

  ExecStepSetBit setBit(1, 2, 3);
  setBit.setEnable(4);
  setBit.accept(v);
  ExecStepModelRead read;
  read.accept(v);
  EXPECT_EQ(c.function.GetText(), "int64_t n[2];\n"
                                  "if (Page.N[4] != 0)\n{\n    StepSetBit<1>::Execute(Page.N[2], Page.N[3]);\n}\n"
                                  "StepModelRead\n");
}

} // namespace
} // namespace simulation
