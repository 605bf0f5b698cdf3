// Dual-port memory, FIFO, lookup and constant operators.

#include <deque>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "operator_test_support.h"
#include "recording_handler.h"
#include "simulation/dualmem_ops.h"
#include "simulation/execution_ops.h"

namespace simulation {
namespace {

using testing::OperatorTest;
using testing::RecordingHandler;
using testing::RecordingMessages;
using testing::RecordingTranscript;
using Values = std::vector<std::int64_t>;

// What a read from an invalid address or table returns. It is a positive 64-bit number here, so it
// must not be narrowed to a signed 32-bit value.
constexpr std::int64_t kMarker = 0xCDCDCDCDLL;

// --- PDualMemory -------------------------------------------------------------------

class DualMemory : public OperatorTest {
protected:
  // A memory with every port present.
  void build(int bytes, int aBytes, int bBytes, int byteWidth, bool separate = false, int elements = 1,
             std::vector<bool> present = std::vector<bool>(8, true)) {
    // One block holds the bytes of all elements one after the other; element 1 starts at index
    // bytes.
    state = std::make_unique<OperationFixedState>(bytes * elements);
    info = OperatorInfo();
    info.m_outTypes = {&WideFixedType::legacy};
    // Memory size, word sizes of port A and port B in bytes, bits per byte, and the switch for
    // separate write and output enables.
    info.m_intParams = {bytes, aBytes, bBytes, byteWidth, separate ? 1 : 0, 17};
    info.m_inPortsPresent = std::move(present);
    info.m_state = state.get();
    mem = std::make_unique<PDualMemory>(info);
    // Operands come in two groups: the two data ports, and the addresses and enables as controls.
    // Absent ports get no operand, so the numbers depend on the presence list.
    std::size_t controls = 0, data = 0;
    for (int p = 0; p < 8; ++p)
      if (mem->hasInputPort(static_cast<PDualMemory::InputPort>(p)))
        ++(p == PDualMemory::I_DATA_A || p == PDualMemory::I_DATA_B ? data : controls);
    in = fixedOperands(controls, data);
    // Both outputs exist whichever ports are present. They are kept between cycles, which lets the
    // tests see a held output.
    out = fixedOperands(0, 2);
  }
  // Writes to an absent port are ignored. A data port also gets a control index, which really
  // belongs to the next control port, so the second branch must exclude data ports or a data value
  // would overwrite an address.
  void setPort(PDualMemory::InputPort p, std::int64_t v) {
    const int d = mem->getDataPortIndex(p);
    if (d >= 0)
      mpz_set_si(in.m_dataRefs[static_cast<std::size_t>(d)]->getRef(), v);
    const int c = mem->getCtrlPortIndex(p);
    if (c >= 0 && d < 0)
      mpz_set_si(in.m_ctrlRefs[static_cast<std::size_t>(c)]->getRef(), v);
  }
  // One cycle; returns the two outputs.
  Values cycle(std::int64_t addrA, bool weA, std::int64_t dataA, std::int64_t addrB, bool weB, std::int64_t dataB,
               bool enA = true, bool enB = true) {
    setPort(PDualMemory::I_ADDR_A, addrA);
    setPort(PDualMemory::I_WE_A, weA);
    setPort(PDualMemory::I_DATA_A, dataA);
    setPort(PDualMemory::I_EN_A, enA);
    setPort(PDualMemory::I_ADDR_B, addrB);
    setPort(PDualMemory::I_WE_B, weB);
    setPort(PDualMemory::I_DATA_B, dataB);
    setPort(PDualMemory::I_EN_B, enB);
    mem->applyOp(out, in);
    return {data(out, 0), data(out, 1)};
  }
  Values bytes() const {
    Values v;
    for (const MPZ& b : state->values())
      v.push_back(valueOf(b));
    return v;
  }

  std::unique_ptr<OperationFixedState> state;
  OperatorInfo info;
  std::unique_ptr<PDualMemory> mem;
  POperands<FixedRef> in, out;
};

TEST_F(DualMemory, ReadsTheParametersAndMapsPortsToOperands) {
  // Order: data, address, write enable and enable of port A, then the same for port B. An index
  // counts the present ports of its group before it, so with three ports absent the controls are
  // address A 0, enable A 1, address B 2 and write enable B 3.
  std::vector<bool> present{false, true, false, true, true, true, true, false};
  build(16, 2, 4, 8, true, 1, present);
  EXPECT_EQ(mem->getMemorySizeInBytes(), 16);
  EXPECT_EQ(mem->getPortASizeInBytes(), 2);
  EXPECT_EQ(mem->getPortBSizeInBytes(), 4);
  EXPECT_EQ(mem->getByteWidth(), 8);
  EXPECT_TRUE(mem->hasSeparateInputAndOutputEnables());
  EXPECT_EQ(mem->getInOutPortsPresent(), present);
  using P = PDualMemory;
  const std::vector<std::pair<P::InputPort, std::pair<int, int>>> expected = {
      // port, (data index, control index)
      {P::I_DATA_A, {-1, -1}}, {P::I_ADDR_A, {-1, 0}}, {P::I_WE_A, {-1, -1}}, {P::I_EN_A, {-1, 1}},
      {P::I_DATA_B, {0, 2}},   {P::I_ADDR_B, {-1, 2}}, {P::I_WE_B, {-1, 3}},  {P::I_EN_B, {-1, -1}},
  };
  for (const auto& [port, idx] : expected) {
    EXPECT_EQ(mem->getDataPortIndex(port), idx.first) << port;
    if (port != P::I_DATA_B) { // a data port's control index is not used
      EXPECT_EQ(mem->getCtrlPortIndex(port), idx.second) << port;
    }
  }
  build(8, 1, 1, 8);
  EXPECT_EQ(mem->getDataPortIndex(P::I_DATA_B), 1);
  // With every port present there are six controls, and the last one is enable B.
  EXPECT_EQ(mem->getCtrlPortIndex(P::I_EN_B), 5);
  EXPECT_FALSE(mem->hasSeparateInputAndOutputEnables());
  // With one-byte words in 8 bytes the valid addresses are 0 to 7.
  EXPECT_TRUE(mem->isAddressValid(0));
  EXPECT_TRUE(mem->isAddressValid(7));
  EXPECT_FALSE(mem->isAddressValid(8));
  EXPECT_FALSE(mem->isAddressValid(-1));
}

TEST_F(DualMemory, WideWordsArePlacedLeastSignificantByteFirst) {
  build(8, 4, 1, 8);
  // Port A writes and shows its data; port B reads the old byte 7.
  EXPECT_EQ(cycle(1, true, 0x11223344, 7, false, 0), (Values{0x11223344, 0}));
  // Addresses count words of the port's own size: address 1 of the 4-byte port starts at byte 4,
  // and the lowest byte 0x44 goes there.
  EXPECT_EQ(bytes(), (Values{0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(cycle(1, false, 0, 7, false, 0), (Values{0x11223344, 0x11}));
  EXPECT_EQ(cycle(0, false, 0, 4, false, 0), (Values{0, 0x44}));
}

TEST_F(DualMemory, WhenBothPortsWriteTheSameBytesPortBWins) {
  build(8, 4, 1, 8);
  // Port A stores DD CC BB AA in bytes 0 to 3 and port B then replaces byte 2. Each output still
  // shows what its own port was given, so the clash is visible only in the next cycle's read.
  EXPECT_EQ(cycle(0, true, 0xAABBCCDDLL, 2, true, 0x77), (Values{0xAABBCCDDLL, 0x77}));
  EXPECT_EQ(cycle(0, false, 0, 1, false, 0), (Values{0xAA77CCDDLL, 0xCC}));
  // Reads see the memory as it was before this cycle's writes.
  EXPECT_EQ(cycle(1, true, 0x01020304, 0, false, 0), (Values{0x01020304, 0xDD}));
  // Byte 7 is the top byte of port A's word 1, so the word written before as 0x01020304 reads as
  // 0x55020304 next.
  EXPECT_EQ(cycle(0, false, 0, 7, true, 0x55), (Values{0xAA77CCDDLL, 0x55}));
  EXPECT_EQ(cycle(1, false, 0, 7, false, 0), (Values{0x55020304, 0x55}));
}

TEST_F(DualMemory, InvalidAddressesReadTheMarkerAndIgnoreWrites) {
  build(8, 4, 1, 8);
  cycle(0, true, 0x04030201, 0, false, 0);
  const Values before = bytes();
  // Port A address 2 with 4-byte words lies past the 8-byte memory; a
  // writing port still shows the data it was given.
  EXPECT_EQ(cycle(2, false, 0, 8, false, 0), (Values{kMarker, kMarker}));
  EXPECT_EQ(cycle(2, true, 99, -1, true, 98), (Values{99, 98}));
  // The low 32 bits of 2^40 are zero. If the address were narrowed, it would turn into the valid
  // address 0 instead of giving the marker.
  EXPECT_EQ(cycle(-1, false, 0, std::int64_t{1} << 40, false, 0), (Values{kMarker, kMarker}));
  EXPECT_EQ(bytes(), before);
}

TEST_F(DualMemory, AWordNeverReachesIntoTheNextElement) {
  // 10 bytes per element: the 4-byte word at address 2 would cover bytes
  // 8..11, two of them in element 1's block.
  build(10, 4, 1, 8, false, 2);
  // Address 0 of element 1 is index 10 of the shared block, right behind element 0. The value
  // there would change if element 0 wrote past its end.
  mem->setElement(1);
  cycle(0, false, 0, 0, true, 0x5A);
  mem->setElement(0);
  // The word is refused as a whole: bytes 8 and 9 are not written either, although they belong to
  // this element.
  EXPECT_EQ(cycle(2, true, 0x7F7F7F7F, 9, false, 0), (Values{0x7F7F7F7F, 0}));
  EXPECT_EQ(cycle(2, false, 0, 8, false, 0), (Values{kMarker, 0}));
  Values expected(20, 0);
  expected[10] = 0x5A;
  EXPECT_EQ(bytes(), expected);
  // The last whole word of an element is valid.
  EXPECT_EQ(cycle(1, true, 0x01020304, 0, false, 0), (Values{0x01020304, 0}));
  // Address 1 covers bytes 4 to 7, and the top byte of the word ends up in byte 7.
  EXPECT_EQ(bytes()[7], 0x01);
}

TEST_F(DualMemory, EnablesGateWritesAndOutputs) {
  // With separate enables, the port A enable gates the writes of both ports and the port B enable
  // gates both outputs.
  build(4, 1, 1, 8, true);
  EXPECT_EQ(cycle(0, true, 5, 1, true, 6), (Values{5, 6}));
  // Read enable off: outputs hold while the write still happens.
  EXPECT_EQ(cycle(0, true, 7, 1, false, 0, true, false), (Values{5, 6}));
  // Shows that the 7 was stored while the outputs were held.
  EXPECT_EQ(cycle(0, false, 0, 1, false, 0), (Values{7, 6}));
  // Write enable off: no write, outputs still follow the reads.
  EXPECT_EQ(cycle(0, true, 9, 1, true, 9, false, true), (Values{7, 6}));
  EXPECT_EQ(bytes(), (Values{7, 6, 0, 0}));

  // One enable for both: off means no write and held outputs.
  build(4, 1, 1, 8, false);
  // Fills bytes 2 and 3 and leaves 3 and 4 on the outputs, so that the next cycle can show both as
  // held.
  cycle(2, true, 3, 3, true, 4);
  // Enable B is on here, yet port B neither writes nor changes its output: in this mode enable A
  // governs both ports.
  EXPECT_EQ(cycle(2, true, 8, 3, true, 8, false, true), (Values{3, 4}));
  EXPECT_EQ(bytes(), (Values{0, 0, 3, 4}));
}

TEST_F(DualMemory, AbsentEnableAndWritePortsReadAsOnAndOff) {
  //                        dA    aA    weA    enA    dB    aB    weB   enB
  build(4, 1, 1, 8, true, 1, {true, true, false, false, true, true, true, false});
  // The write request for port A is dropped because that port has no write enable, so its output
  // shows the stored 0 and not the 5.
  EXPECT_EQ(cycle(0, true, 5, 1, true, 6), (Values{0, 6})); // port A cannot write
  EXPECT_EQ(bytes(), (Values{0, 6, 0, 0}));
}

TEST_F(DualMemory, BytesAreCutToTheByteWidthAndNegativeWordsUseTwosComplement) {
  build(4, 2, 1, 4);
  // The outputs show the data as given; cutting happens only on the way into the bytes. -1 is
  // split into two 4-bit bytes of 15.
  EXPECT_EQ(cycle(0, true, -1, 2, true, 300), (Values{-1, 300}));
  EXPECT_EQ(bytes(), (Values{15, 15, 300, 0})); // one-byte words are stored as given
  // Joined without a sign: 15 + 15 * 16 = 255, not the -1 that was written.
  EXPECT_EQ(cycle(0, false, 0, 0, false, 0), (Values{0xFF, 15}));
  EXPECT_EQ(cycle(1, false, 0, 0, false, 0), (Values{12, 15})); // 300 mod 16 = 12
  // 0x1A5 gives the byte 5 and then 10; the leading 1 lies beyond the two 4-bit bytes and is lost.
  cycle(1, true, 0x1A5, 0, false, 0);
  EXPECT_EQ(bytes(), (Values{15, 15, 5, 10}));
}

TEST_F(DualMemory, APresenceListOfTheWrongSizeIsARealCheck) {
  {
    RecordingHandler handler;
    // The recording handler returns, so construction goes on after the report, and the short list
    // must then be filled up with an absent port to keep all eight indices usable.
    build(4, 1, 1, 8, false, 1, std::vector<bool>(7, true));
    ASSERT_FALSE(handler.reports.empty());
    EXPECT_EQ(handler.reports[0].expression, "m_inPortsPresent.size() == (I_EN_B + 1)");
    EXPECT_EQ(handler.reports[0].file, "src/simulation/dualmem_ops");
    EXPECT_EQ(mem->getInOutPortsPresent().size(), 8u);
    EXPECT_FALSE(mem->hasInputPort(PDualMemory::I_EN_B));
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No recording handler is installed here, so the default one prints the report and ends the
  // child process.
  EXPECT_EXIT(build(4, 1, 1, 8, false, 1, std::vector<bool>(9, true)), ::testing::ExitedWithCode(1),
              "Simulation restriction: 'm_inPortsPresent.size\\(\\) == \\(I_EN_B \\+ 1\\)'");
}

// --- PFIFO -------------------------------------------------------------------------

class Fifo : public OperatorTest {
protected:
  // Records of (depth, fill, full, latency, clear, base); state after offset.
  void build(const std::vector<std::vector<int>>& records, int offset = 0) {
    int size = offset;
    info = OperatorInfo();
    info.m_outTypes = {&WideFixedType::legacy};
    for (const auto& r : records) {
      // The records of the elements are joined into one list of six numbers each.
      info.m_intParams.insert(info.m_intParams.end(), r.begin(), r.end());
      // An element needs its depth, its latency and seven more places, counted from its base. For
      // depth 3, latency 1, base 2 and offset 1 that is 1 + 2 + 3 + 1 + 7 = 14. The maximum is
      // taken because the highest base need not come last.
      size = std::max(size, offset + r[5] + r[0] + r[3] + 7);
    }
    state = std::make_unique<OperationFixedState>(size);
    info.m_state = state.get();
    info.m_stateOffset = offset;
    fifo = std::make_unique<PFIFO>(info);
    in = fixedOperands(3, 1);
    out = fixedOperands(3, 1);
  }
  // One cycle; returns valid, fill flag, full flag, data.
  Values cycle(bool write, std::int64_t value, bool ack, bool clear = false) {
    // The controls are write, read acknowledge and clear, in this order.
    setControls(in, {write, ack, clear});
    setData(in, {value});
    // The update has to run before the outputs are fed, so the returned values already include
    // this cycle's write and acknowledge.
    fifo->updateState(in);
    EXPECT_FALSE(fifo->feedOutput(out));
    Values v = controls(out);
    v.push_back(data(out, 0));
    return v;
  }

  OperatorInfo info;
  std::unique_ptr<OperationFixedState> state;
  std::unique_ptr<PFIFO> fifo;
  POperands<FixedRef> in, out;
};

TEST_F(Fifo, FullAndEmptyQueuesWarnOnceWithPathAndTime) {
  RecordingMessages messages;
  testing::BlockPathGuard where("top/dsp/fifo", 42);
  build({{2, 1, 2, 0, 0, 0}});
  EXPECT_EQ(cycle(true, 10, false), (Values{1, 1, 0, 10}));
  EXPECT_EQ(cycle(true, 20, false), (Values{1, 1, 1, 10}));
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(cycle(true, 30, false), (Values{1, 1, 1, 10})); // dropped
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].kind, "warning");
  EXPECT_EQ(messages.messages[0].id, "FIFO_WRITE_WHILE_FULL");
  EXPECT_EQ(messages.messages[0].parameters,
            (util::MessageInterface::Parameters{{"path", "top/dsp/fifo"}, {"time", "42"}}));
  EXPECT_EQ(cycle(true, 40, false), (Values{1, 1, 1, 10}));
  EXPECT_EQ(messages.messages.size(), 1u); // only once
  // The next value is 20, and the cycle after it finds the queue empty, so 30 and 40 were dropped
  // and not stored.
  EXPECT_EQ(cycle(false, 0, true), (Values{1, 1, 0, 20}));
  EXPECT_EQ(cycle(false, 0, true), (Values{0, 0, 0, 20})); // empty: the data holds
  // The time is read when the warning is given, so the second message carries -3 while the first
  // carried 42.
  OperatorInfo::m_sampleTime = -3;
  EXPECT_EQ(cycle(false, 0, true), (Values{0, 0, 0, 20}));
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[1].id, "FIFO_READACK_VALID_LOW");
  EXPECT_EQ(messages.messages[1].parameters.at("time"), "-3");
  cycle(false, 0, true);
  // Each of the two warnings has its own once-only state: the full warning did not silence this
  // one.
  EXPECT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(fifo->getMaxFill(), 2);
}

TEST_F(Fifo, AWrittenValueBecomesValidAfterTheLatencyWhileTheFillCountsItAtOnce) {
  RecordingMessages quiet;
  build({{4, 1, 4, 2, 0, 0}});
  // With latency 2 the value is not yet valid, but the fill threshold of 1 is already reached.
  EXPECT_EQ(cycle(true, 5, false), (Values{0, 1, 0, 0}));
  // An acknowledge without a valid value removes nothing; it gives the single warning counted at
  // the end, and the 5 still appears in the next cycle.
  EXPECT_EQ(cycle(false, 0, true), (Values{0, 1, 0, 0})); // nothing readable yet
  EXPECT_EQ(cycle(false, 0, false), (Values{1, 1, 0, 5}));
  EXPECT_EQ(cycle(false, 0, true), (Values{0, 0, 0, 5}));
  EXPECT_EQ(quiet.messages.size(), 1u);
}

TEST_F(Fifo, SynchronousClearOnlyWhenSwitchedOn) {
  RecordingMessages quiet;
  build({{3, 1, 3, 1, 0, 0}});
  cycle(true, 1, false);
  cycle(true, 2, false);
  // The record has its clear switch at 0, so the request leaves the queue as it was and the first
  // value becomes readable as usual.
  EXPECT_EQ(cycle(false, 0, false, true), (Values{1, 1, 0, 1})); // clear ignored

  build({{3, 1, 3, 1, 1, 2}}, 1);
  cycle(true, 1, false);
  cycle(true, 2, false);
  cycle(true, 3, false);
  // The clear also sets the data output to 0, whereas an empty queue would keep showing its last
  // value.
  EXPECT_EQ(cycle(false, 0, false, true), (Values{0, 0, 0, 0}));
  for (const MPZ& v : state->values())
    EXPECT_EQ(valueOf(v), 0);
  // After the clear the queue works from scratch.
  EXPECT_EQ(cycle(true, 8, false), (Values{0, 1, 0, 0}));
  EXPECT_EQ(cycle(false, 0, false), (Values{1, 1, 0, 8}));
  EXPECT_EQ(fifo->getMaxFill(), 3); // the high-water mark survives
  EXPECT_TRUE(quiet.messages.empty());
}

// A queue model over whole entries: an entry written in cycle w is readable
// from cycle w + latency on.
TEST_F(Fifo, RandomTrafficMatchesAQueueModel) {
  RecordingMessages quiet;
  // Depth, fill threshold, full threshold, latency, clear switch and base. In the last record the
  // full flag rises at 4 entries although a fifth still fits, so the flag and the refusal of
  // writes are separate.
  for (const std::vector<int>& rec : {std::vector<int>{3, 2, 3, 1, 0, 0}, std::vector<int>{1, 1, 1, 0, 0, 4},
                                      std::vector<int>{5, 3, 4, 3, 0, 1}}) {
    build({rec});
    const int D = rec[0], F = rec[1], U = rec[2], L = rec[3];
    std::mt19937 rng(1234 + D);
    std::deque<std::pair<std::int64_t, int>> model;
    std::int64_t shown = 0;
    for (int t = 0; t < 400; ++t) {
      const bool write = rng() % 3 != 0;
      const bool ack = rng() % 2 == 0;
      const std::int64_t value = static_cast<std::int64_t>(rng() % 1000);
      // Whether there is room is decided before the acknowledge is handled. A write to a full
      // queue is lost even if a value leaves in the same cycle.
      if (write && static_cast<int>(model.size()) < D)
        model.emplace_back(value, t);
      // Entries are in order of their write cycle, so the readable ones are at the front. With
      // latency 3, an entry written in cycle 4 counts from cycle 7 on.
      auto readable = [&] {
        int n = 0;
        for (const auto& e : model)
          n += e.second <= t - L;
        return n;
      };
      // With latency 0, a value written in this cycle can be acknowledged in the same cycle and is
      // then not shown.
      if (ack && readable() >= 1)
        model.pop_front();
      // Has to be counted again, because the acknowledge may have removed the last readable entry.
      const int avail = readable();
      // With nothing readable the output keeps the last value shown.
      if (avail > 0)
        shown = model.front().first;
      const int fill = static_cast<int>(model.size());
      const Values expected{avail > 0, fill >= F, fill >= U, shown};
      ASSERT_EQ(cycle(write, value, ack), expected) << "depth " << D << " cycle " << t;
    }
    // Writes are tried in about two cycles of three and reads in one of two, so the queue runs
    // full within 400 cycles.
    EXPECT_EQ(fifo->getMaxFill(), D);
  }
}

TEST_F(Fifo, EachElementHasItsOwnRecordAndBlock) {
  RecordingMessages messages;
  // Element 0 uses 1 + 0 + 7 = 8 places, so base 8 puts element 1 directly behind it. An overlap
  // would show in the checks below.
  build({{1, 1, 1, 0, 0, 0}, {2, 1, 2, 0, 0, 8}}, 2);
  fifo->setElement(1);
  cycle(true, 71, false);
  EXPECT_EQ(cycle(true, 72, false), (Values{1, 1, 1, 71}));
  fifo->setElement(0);
  EXPECT_EQ(cycle(true, 9, false), (Values{1, 1, 1, 9}));
  cycle(true, 10, false); // full: warns
  fifo->setElement(1);
  cycle(true, 73, false); // full too: the warning was already given
  // The once-only state of the warning belongs to the operator and not to the element.
  EXPECT_EQ(messages.messages.size(), 1u);
  // Offset, then the element's base, then place 3 of its block, which holds the data output.
  EXPECT_EQ(valueOf(state->values()[2 + 3]), 9);      // data output of element 0
  EXPECT_EQ(valueOf(state->values()[2 + 8 + 3]), 71); // data output of element 1
  // There are just two records, so element 2 must throw and not read past them.
  fifo->setElement(2);
  EXPECT_THROW(cycle(true, 1, false), std::out_of_range);

  RecordingTranscript t;
  fifo->transcribeOp(t);
  EXPECT_EQ(t.lines, (std::vector<std::string>{"[Fifo]", "depth=1", "fill_threshold=1", "full_threshold=1",
                                               "write_latency=0", "user_sclr=0", "base_index=0", "depth=2",
                                               "fill_threshold=1", "full_threshold=2", "write_latency=0",
                                               "user_sclr=0", "base_index=8"}));
}

TEST_F(Fifo, ADepthOfZeroIsRefusedAndNeverDivides) {
  RecordingHandler handler;
  build({{0, 1, 1, 0, 0, 0}});
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].message, "A FIFO needs a depth of at least 1 and a non-negative write latency.");
  // The refused queue still runs, but a write together with an acknowledge leaves validity, flags
  // and data at 0.
  EXPECT_EQ(cycle(true, 3, true), (Values{0, 0, 0, 0}));

  // Five numbers do not make a full record of six. The list is refused as a whole, so no record is
  // kept.
  info.m_intParams = {2, 1, 1, 0, 0};
  PFIFO partial(info);
  EXPECT_EQ(handler.reports.size(), 2u);
  EXPECT_TRUE(partial.getRecords().empty());
}

// --- PLookup and PConst ---------------------------------------------------------------

// Array parameter: value i is 100 + i, its imaginary part -i.
struct TableInfo : OperatorInfo {
  // Makes a value reveal its index, so a wrong table or entry shows directly in the result.
  void initFixedParam(mpz_ptr value, unsigned index, bool imaginary) const override {
    mpz_set_si(value, imaginary ? -static_cast<long>(index) : 100 + static_cast<long>(index));
  }
};

using Tables = OperatorTest;

TEST_F(Tables, LookupSelectsTheTableByElementAndTheEntryByAddress) {
  TableInfo info;
  // Table size, total number of values, and the switch for the imaginary part. 8 values in tables
  // of 4 make 2 tables.
  info.m_intParams = {4, 8, 0};
  PLookup lookup(info);
  EXPECT_EQ(lookup.getTableSize(), 4);
  EXPECT_EQ(lookup.getTableCount(), 2);
  ASSERT_NE(lookup.controlVector(), nullptr);
  EXPECT_EQ(lookup.controlVector()->m_ctrlPorts, (std::vector<unsigned>{0}));
  FixedRef out(&WideFixedType::legacy);
  struct Case {
    unsigned element;
    int address;
    std::int64_t value;
  };
  // The index is (element mod 2) * 4 + address: element 1 with address 2 reads value 6, which is
  // 106, and element 5 uses table 1. Address 4 gives the marker and does not run on into the next
  // table.
  const std::vector<Case> cases = {
      {0, 2, 102}, {1, 2, 106}, {2, 0, 100}, {3, 3, 107},
      {1, 4, kMarker}, {0, -1, kMarker}, {5, 3, 107},
  };
  for (const Case& c : cases) {
    lookup.setElement(c.element);
    lookup.controlVector()->m_ctrlValues[0] = c.address;
    lookup.applyOp(out);
    EXPECT_EQ(mpz_get_si(out.getRef()), c.value) << "element " << c.element << " address " << c.address;
  }

  TableInfo imaginary;
  imaginary.m_intParams = {2, 2, 1};
  PLookup im(imaginary);
  im.controlVector()->m_ctrlValues[0] = 1;
  im.applyOp(out);
  EXPECT_EQ(mpz_get_si(out.getRef()), -1);

  // Without an array parameter the values stay 0.
  OperatorInfo plain;
  plain.m_intParams = {2, 2, 0};
  PLookup zeros(plain);
  zeros.applyOp(out);
  EXPECT_EQ(mpz_get_si(out.getRef()), 0);
}

TEST_F(Tables, ConstantIndexesItsValuesByElementModuloTheCount) {
  TableInfo info;
  info.m_intParams = {3, 0};
  PConst c(info);
  FixedRef out(&WideFixedType::legacy);
  for (unsigned e : {0u, 1u, 2u, 3u, 4u, 8u}) {
    c.setElement(e);
    c.applyOp(out);
    // The element wraps at three values: 4 gives index 1 and 8 gives index 2.
    EXPECT_EQ(mpz_get_si(out.getRef()), 100 + static_cast<long>(e % 3)) << e;
  }
  // The copy carries the values with it and has its own element, which is set again here because
  // the loop left the original at 8.
  PConst copy(c);
  copy.setElement(1);
  copy.applyOp(out);
  EXPECT_EQ(mpz_get_si(out.getRef()), 101);

  info.m_intParams = {2, 1};
  PConst im(info);
  im.setElement(1);
  im.applyOp(out);
  EXPECT_EQ(mpz_get_si(out.getRef()), -1);
}

TEST_F(Tables, EmptyTablesAreRefusedAndNeverDivide) {
  RecordingHandler handler;
  TableInfo info;
  FixedRef out(&WideFixedType::legacy);
  // In turn: a table size of 0, no values at all, fewer values than one table needs, and a
  // negative size. Each would leave the table count or the size unusable as a divisor.
  for (const std::vector<int>& params : {std::vector<int>{0, 8, 0}, std::vector<int>{4, 0, 0},
                                         std::vector<int>{4, 3, 0}, std::vector<int>{-1, 4, 0}}) {
    handler.reports.clear();
    info.m_intParams = params;
    PLookup lookup(info);
    EXPECT_EQ(handler.reports.size(), 1u) << params[0] << "," << params[1];
    // A non-zero element would need the modulo by the table count, so this run shows that a
    // refused table returns the marker before dividing.
    lookup.setElement(3);
    lookup.applyOp(out);
    EXPECT_EQ(mpz_get_si(out.getRef()), kMarker);
  }
  handler.reports.clear();
  info.m_intParams = {0, 0};
  PConst c(info);
  EXPECT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].message, "A constant needs at least one value.");
  c.setElement(5);
  c.applyOp(out);
  // An empty constant gives 0, unlike an empty lookup table, which gives the marker.
  EXPECT_EQ(mpz_get_si(out.getRef()), 0);
}

} // namespace
} // namespace simulation
