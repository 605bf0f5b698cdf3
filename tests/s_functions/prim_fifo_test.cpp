// The FIFO block's factory and validator: the channel records and state
// offsets, the flush port, complex data, the latency of a write, outputs
// from the state alone, and the checks of the parameter.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exec_test_steps.h"
#include "mqx_prim/mqx_prim_fifo.h"
#include "mqx_prim/mqx_prim_ops.h"
#include "mqx_prim/mqx_prim_stallnet.h"
#include "operator_test_support.h"
#include "prim_blocks.h"
#include "simulation/execution_ops.h"

using mqx_prim_testing::expectKeyedError;
using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using mqx_prim_testing::Step;
using simulation::testing::TempStacksGuard;

namespace {

// A FIFO block: write enable, data of the given width, read acknowledge and
// (with four inputs) flush; valid, data and the two threshold flags.
struct FifoBlock : mqx_prim_testing::ValueBlock {
  FifoBlock(int nIn, const std::string& data, int width, const std::string& param, bool complexData = false)
      : ValueBlock("FIFO", nIn, 4, inputs(nIn, data, width, complexData), outputs(data, width, complexData), param) {}
  static std::string port(const std::string& data, int width, bool complexData) {
    return data + ":" + std::to_string(width) + (complexData ? ":c" : "");
  }
  static std::string inputs(int nIn, const std::string& data, int width, bool complexData) {
    return "ufix1:1;" + port(data, width, complexData) + ";ufix1:1" + (nIn == 4 ? ";ufix1:1" : "");
  }
  static std::string outputs(const std::string& data, int width, bool complexData) {
    return "ufix1:1;" + port(data, width, complexData) + ";ufix1:1;ufix1:1";
  }
};

const simulation::PFIFO& fifoOf(PWork& work) {
  auto* d = dynamic_cast<CxDGeneralNonComb<simulation::PFIFO>*>(static_cast<PVectorPrim&>(work).delegate);
  EXPECT_NE(d, nullptr);
  return d->op;
}

} // namespace

TEST(PrimFifo, ChannelRecordsAndStateOffsets) {
  TempStacksGuard stacks;
  // One row for four channels: equal records, offsets 0, depth + 9, ...
  {
    FifoBlock b(3, "sfix16", 4, "[6 2 5]");
    validateFIFO(b.S, *b.ports);
    std::unique_ptr<PWork> work(createFIFOWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    const auto& records = fifoOf(*work).getRecords();
    ASSERT_EQ(records.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(records[static_cast<size_t>(k)].depth, 6);
      EXPECT_EQ(records[static_cast<size_t>(k)].fillThreshold, 2);
      EXPECT_EQ(records[static_cast<size_t>(k)].fullThreshold, 5);
      EXPECT_EQ(records[static_cast<size_t>(k)].writeLatency, 2);
      EXPECT_EQ(records[static_cast<size_t>(k)].userSclr, 0); // three inputs: no flush
      EXPECT_EQ(records[static_cast<size_t>(k)].baseIndex, 15 * k);
    }
    auto* state = dynamic_cast<simulation::OperationFixedState*>(static_cast<PVectorPrim&>(*work).state);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->values().size(), 60u);
    EXPECT_EQ(b.ports->inputFlags, (std::vector<std::uint8_t>{1, 1, 1}));
  }
  // Five rows for two channels: rows 2 to 4 are ignored; a flush port.
  {
    FifoBlock b(4, "sfix16", 2, "[4 1 3; 8 2 7; 1 1 1; 1 1 1; 1 1 1]");
    std::unique_ptr<PWork> work(createFIFOWork(b.S, *b.ports));
    const auto& records = fifoOf(*work).getRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].depth, 8);
    EXPECT_EQ(records[1].baseIndex, 13);
    EXPECT_EQ(records[0].userSclr, 1);
  }
  // Complex data: two FIFOs per channel over 2T cells.
  {
    FifoBlock b(3, "sfix16", 2, "[3 1 2]", true);
    std::unique_ptr<PWork> work(createFIFOWork(b.S, *b.ports));
    auto* d = dynamic_cast<CxDGeneralNonCombElementwise<simulation::PFIFO>*>(static_cast<PVectorPrim&>(*work).delegate);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_imag.op.getStateOffset(), 24);
    auto* state = dynamic_cast<simulation::OperationFixedState*>(static_cast<PVectorPrim&>(*work).state);
    EXPECT_EQ(state->values().size(), 48u);
  }
}

TEST(PrimFifo, AWriteIsVisibleTwoUpdatesLaterAndOutputsReadNoInputs) {
  TempStacksGuard stacks;
  FifoBlock b(4, "sfix16", 1, "[4 1 3]", true);
  std::unique_ptr<PWork> work(createFIFOWork(b.S, *b.ports));
  ASSERT_NE(work, nullptr);
  Step step(8, 8);
  // Inputs: 0 write, 1-2 data (re, im), 3 read acknowledge, 4 flush.
  // Outputs: 0 valid, 1-2 data, 3 and 4 the threshold flags.
  std::vector<long> valid, re, im;
  for (int n = 0; n < 5; ++n) {
    mpz_set_si(step.inputs[0].m_value, n == 0 ? 1 : 0);
    mpz_set_si(step.inputs[1].m_value, n == 0 ? 77 : -1);
    mpz_set_si(step.inputs[2].m_value, n == 0 ? -5 : -1);
    mpz_set_si(step.inputs[3].m_value, 0);
    mpz_set_si(step.inputs[4].m_value, 0);
    EXPECT_FALSE(work->prepareOutputs(step.param)); // outputs from the state alone
    valid.push_back(mpz_get_si(step.outputs[0].m_value));
    re.push_back(mpz_get_si(step.outputs[1].m_value));
    im.push_back(mpz_get_si(step.outputs[2].m_value));
    work->updateStep(step.param);
  }
  // Written at update 0, valid after update 2: seen by the output of step 3.
  EXPECT_EQ(valid, (std::vector<long>{0, 0, 0, 1, 1}));
  EXPECT_EQ(re[3], 77);
  EXPECT_EQ(im[3], -5);
  // A flush empties both parts.
  mpz_set_si(step.inputs[4].m_value, 1);
  work->updateStep(step.param);
  work->prepareOutputs(step.param);
  EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 0);
}

TEST(PrimFifo, ParameterChecks) {
  TempStacksGuard stacks;
  const std::map<std::string, std::string> block = {{"block", "top/b"}};
  for (const char* param : {"[4 1]", "[4 1 2 0 5]"}) {
    FifoBlock b(3, "sfix16", 1, param);
    expectKeyedError([&] { validateFIFO(b.S, *b.ports); }, "INVALID_NUMBER_OF_FIFO_PARAMETERS", block);
  }
  {
    FifoBlock b(3, "sfix16", 2, "[4 1 2; -3 1 2]");
    expectKeyedError([&] { validateFIFO(b.S, *b.ports); }, "FIFO_INVALID_DEPTH",
                     {{"block", "top/b"}, {"row", "2"}, {"depth", "-3"}});
  }
  {
    // Depths whose state does not fit a 32-bit count.
    FifoBlock b(3, "sfix16", 2, "[2000000000 1 2]");
    expectKeyedError([&] { validateFIFO(b.S, *b.ports); }, "FIFO_INVALID_DEPTH",
                     {{"block", "top/b"}, {"row", "1"}, {"depth", "2000000000"}});
  }
  {
    FifoBlock b(3, "sfix16", 1, "[1e300 1 2]");
    expectKeyedError([&] { validateFIFO(b.S, *b.ports); }, "FIFO_INVALID_DEPTH",
                     {{"block", "top/b"}, {"row", "1"}, {"depth", [] {
                        char t[400];
                        std::snprintf(t, sizeof t, "%.0f", 1e300);
                        return std::string(t);
                      }()}});
  }
  FifoBlock ok(4, "sfix16", 3, "[4 1 2 0]");
  EXPECT_NO_THROW(validateFIFO(ok.S, *ok.ports));
  // The depth's bounds: 0 (and what truncates to it) is the least; the
  // largest one channel's state holds in a 32-bit count is 2^31 - 1 - 9.
  for (const char* depth : {"0", "-0.5", "2147483638"}) {
    FifoBlock b(3, "sfix16", 1, std::string("[") + depth + " 1 2]");
    EXPECT_NO_THROW(validateFIFO(b.S, *b.ports)) << depth;
  }
  for (const char* depth : {"-1", "2147483639"}) {
    FifoBlock b(3, "sfix16", 1, std::string("[") + depth + " 1 2]");
    expectKeyedError([&] { validateFIFO(b.S, *b.ports); }, "FIFO_INVALID_DEPTH",
                     {{"block", "top/b"}, {"row", "1"}, {"depth", depth}});
  }
}

TEST(PrimFifoDeathTest, PortCountsAreARestrictionOfTheValidator) {
  EXPECT_EXIT(
      {
        TempStacksGuard stacks;
        ProbeModel m;
        std::vector<std::string> params = probeParameters("FIFO", 2, 4, "ufix1:1;sfix16:1", "ufix1:1;sfix16:1;ufix1:1;ufix1:1");
        params[10] = "[4 1 2]";
        m.probe("b", params);
        m.compile();
        matlab::CurrentHost host(m.sim().host());
        PBlockPortInfo ports(m.block("b"));
        validateFIFO(m.block("b"), ports);
      },
      ::testing::ExitedWithCode(100),
      "blkParam.inputs.size\\(\\) == 3.*' in validateFIFO at src/s_functions/mqx_prim_fifo\\.cpp:[0-9]+\\. ");
}

namespace {

// A FIFO channel as the block's rules describe it: a flush empties it; a
// write stores when the fill is below the depth and becomes visible two
// updates later; a read acknowledge removes the oldest visible value. After
// an update: valid = something visible, the flags = fill at or above the
// thresholds, data = the oldest visible value (kept when none is; a flush
// clears it).
struct ReferenceFifo {
  int depth, first, second;
  std::deque<std::pair<long, int>> queue; // value, update of the write
  long valid = 0, flag1 = 0, flag2 = 0, data = 0;

  void update(int u, bool write, long value, bool ack, bool flush) {
    if (flush) {
      queue.clear();
      valid = 0;
      data = 0;
    } else {
      if (write && static_cast<int>(queue.size()) < depth) queue.push_back({value, u});
      auto visible = [&] {
        int n = 0;
        for (const auto& q : queue)
          if (q.second <= u - 2) ++n;
        return n;
      };
      if (ack && visible() >= 1) queue.pop_front();
      valid = visible() > 0 ? 1 : 0;
      if (valid) data = queue.front().first;
    }
    flag1 = static_cast<long>(queue.size()) >= first ? 1 : 0;
    flag2 = static_cast<long>(queue.size()) >= second ? 1 : 0;
  }
};

// The number of warnings with the id.
int countOf(const simulation::testing::RecordingMessages& m, const std::string& id) {
  int n = 0;
  for (const auto& message : m.messages) n += message.kind == "warning" && message.id == id ? 1 : 0;
  return n;
}

} // namespace

TEST(PrimFifo, SeededPatternsAgainstAReferenceFifo) {
  TempStacksGuard stacks;
  std::mt19937 random(71);
  for (int trial = 0; trial < 16; ++trial) {
    simulation::testing::RecordingMessages warnings;
    const int width = 1 + trial % 4;
    const bool perRow = trial % 2 == 1;
    const bool flushPort = (trial / 2) % 2 == 1;
    const bool complexData = trial >= 8;
    std::vector<std::vector<int>> rows;
    for (int r = 0; r < (perRow ? width : 1); ++r) {
      const int depth = 1 + static_cast<int>(random() % 6);
      rows.push_back({depth, static_cast<int>(random() % (depth + 1)), static_cast<int>(random() % (depth + 1))});
    }
    std::string param = "[";
    for (size_t r = 0; r < rows.size(); ++r)
      param += (r ? "; " : "") + std::to_string(rows[r][0]) + " " + std::to_string(rows[r][1]) + " " +
               std::to_string(rows[r][2]);
    param += "]";
    SCOPED_TRACE("width " + std::to_string(width) + " " + param + (flushPort ? " flush" : "") +
                 (complexData ? " complex" : ""));
    FifoBlock b(flushPort ? 4 : 3, "sfix16", width, param, complexData);
    validateFIFO(b.S, *b.ports);
    std::unique_ptr<PWork> work(createFIFOWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    const int parts = complexData ? 2 : 1;
    std::vector<ReferenceFifo> ref;
    for (int k = 0; k < width * parts; ++k) {
      const auto& row = rows[static_cast<size_t>((k / parts) % static_cast<int>(rows.size()))];
      ref.push_back({row[0], row[1], row[2], {}, 0, 0, 0, 0});
    }
    Step step(32, 32);
    // Flat inputs: 0 write enable, 1 .. the data, then read acknowledge and
    // flush. Flat outputs: 0 valid, 1 .. the data, then the two flags.
    const int data = 1, ack = 1 + width * parts, flush = ack + 1;
    const int outData = 1, flag1 = 1 + width * parts, flag2 = flag1 + 1;
    for (int u = 0; u < 40; ++u) {
      work->prepareOutputs(step.param);
      // Scalar control outputs carry the last channel's flags.
      const ReferenceFifo& last = ref[static_cast<size_t>((width - 1) * parts)];
      ASSERT_EQ(mpz_get_si(step.outputs[0].m_value), last.valid) << "update " << u;
      ASSERT_EQ(mpz_get_si(step.outputs[static_cast<size_t>(flag1)].m_value), last.flag1) << "update " << u;
      ASSERT_EQ(mpz_get_si(step.outputs[static_cast<size_t>(flag2)].m_value), last.flag2) << "update " << u;
      for (int k = 0; k < width * parts; ++k)
        ASSERT_EQ(mpz_get_si(step.outputs[static_cast<size_t>(outData + k)].m_value), ref[static_cast<size_t>(k)].data)
            << "update " << u << " value " << k;
      const bool write = random() % 3 != 0, read = random() % 2 == 0, clear = flushPort && random() % 10 == 0;
      mpz_set_si(step.inputs[0].m_value, write);
      mpz_set_si(step.inputs[static_cast<size_t>(ack)].m_value, read);
      mpz_set_si(step.inputs[static_cast<size_t>(flush)].m_value, clear);
      for (int k = 0; k < width * parts; ++k) {
        const long v = static_cast<long>(random() % 1000) - 500;
        mpz_set_si(step.inputs[static_cast<size_t>(data + k)].m_value, v);
        ref[static_cast<size_t>(k)].update(u, write, v, read, clear);
      }
      work->updateStep(step.param);
    }
    // Each warning comes at most once per FIFO operator (one per part).
    EXPECT_LE(countOf(warnings, "FIFO_WRITE_WHILE_FULL"), parts);
    EXPECT_LE(countOf(warnings, "FIFO_READACK_VALID_LOW"), parts);
    EXPECT_GE(countOf(warnings, "FIFO_READACK_VALID_LOW"), 1); // the first updates acknowledge an empty FIFO
  }
}

TEST(PrimFifo, AFourthColumnPresetsTheFill) {
  TempStacksGuard stacks;
  simulation::testing::RecordingMessages warnings; // the FIFO's warnings stay out of the log
  // Depth 4 and 1 with g = 2: the deeper FIFO starts holding two zeros,
  // visible at once; the shallower one starts empty.
  FifoBlock b(3, "sfix16", 2, "[4 1 2 2; 1 1 1 9]");
  std::unique_ptr<PWork> work(createFIFOWork(b.S, *b.ports));
  ASSERT_NE(work, nullptr);
  Step step(8, 8);
  // Outputs: 0 valid (scalar: the last channel's), 1-2 data, 3 and 4 flags.
  auto update = [&](bool write, long value0, bool ack) {
    mpz_set_si(step.inputs[0].m_value, write);
    mpz_set_si(step.inputs[1].m_value, value0);
    mpz_set_si(step.inputs[2].m_value, value0 + 1);
    mpz_set_si(step.inputs[3].m_value, ack);
    work->updateStep(step.param);
    work->prepareOutputs(step.param);
  };
  update(false, 0, false);
  const auto& records = fifoOf(*work).getRecords();
  ASSERT_EQ(records.size(), 2u);
  // Channel 0: the preset fill of 2 reaches both thresholds (1 and 2).
  auto* state = dynamic_cast<simulation::OperationFixedState*>(static_cast<PVectorPrim&>(*work).state);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(mpz_get_si(state->values()[0].value), 1); // valid
  EXPECT_EQ(mpz_get_si(state->values()[1].value), 1);
  EXPECT_EQ(mpz_get_si(state->values()[2].value), 1);
  EXPECT_EQ(mpz_get_si(state->values()[13].value), 0); // channel 1 (offset 13) is empty
  // A write of 50 with an acknowledge of the first preset zero; two updates
  // later the oldest visible value is still the second zero, and the next
  // acknowledge brings the 50 to the data output.
  update(true, 50, true);
  EXPECT_EQ(mpz_get_si(state->values()[0].value), 1);
  EXPECT_EQ(mpz_get_si(state->values()[3].value), 0);
  update(false, 0, false);
  update(false, 0, false);
  EXPECT_EQ(mpz_get_si(state->values()[3].value), 0);
  update(false, 0, true);
  EXPECT_EQ(mpz_get_si(state->values()[3].value), 50);
  // Without a fourth column nothing is preset.
  FifoBlock plain(3, "sfix16", 1, "[4 1 2]");
  std::unique_ptr<PWork> empty(createFIFOWork(plain.S, *plain.ports));
  auto* plainState = dynamic_cast<simulation::OperationFixedState*>(static_cast<PVectorPrim&>(*empty).state);
  for (const auto& cell : plainState->values()) EXPECT_EQ(mpz_sgn(cell.value), 0);
}
