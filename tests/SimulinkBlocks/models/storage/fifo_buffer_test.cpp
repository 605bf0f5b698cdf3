// The FIFO buffer against a plain queue of the accepted words, in its three
// timings, and its edge cases.

#include "blockdex/FifoBuffer.h"
#include "storage_test_support.h"

#include <deque>

namespace storage_fifo_buffer_test {

using namespace storage_test;
using sc_dt::sc_ufix;

enum class Mode { Normal, ShowAheadLogic, ShowAheadMemory };

const char* modeName(Mode m) {
  switch (m) {
  case Mode::Normal: return "normal";
  case Mode::ShowAheadLogic: return "show_ahead_logic";
  case Mode::ShowAheadMemory: return "show_ahead_memory";
  }
  return "";
}

void PrintTo(Mode m, std::ostream* os) { *os << modeName(m); }

// A buffer of 16-bit words with its output value.
struct Fixture {
  Fixture(int depth, Mode mode) : output(16, 16) {
    output = 0;
    buffer = std::make_unique<FifoBuffer<sc_ufix>>(depth, &output, mode != Mode::Normal, mode == Mode::ShowAheadLogic);
  }
  void clock(long value, bool read, bool write, bool clear) {
    sc_ufix word(16, 16);
    word = value;
    buffer->clock(word, read, write, clear);
  }
  long shown() const { return output.to_long(); }

  sc_ufix output;
  std::unique_ptr<FifoBuffer<sc_ufix>> buffer;
};

class FifoBufferAgainstQueue : public ::testing::TestWithParam<std::tuple<int, Mode>> {};

// Seeded random read, write and clear requests for 10^5 clocks, in phases
// that lean towards writing or towards reading so that the buffer runs full
// and empty. The queue holds the accepted words: a read is accepted exactly
// when the FIFO shows itself not empty and a write exactly when it holds
// fewer words than its depth. In normal mode the output is the word that the
// last accepted read took (0 after a clear); in show-ahead mode it is the
// oldest word shown, or 0. In a memory block the empty flag falls only at
// the write after the one that filled an empty FIFO.
TEST_P(FifoBufferAgainstQueue, SeededRequests) {
  const int depth = std::get<0>(GetParam());
  const Mode mode = std::get<1>(GetParam());
  Fixture f(depth, mode);
  std::mt19937_64 rng(91 + static_cast<unsigned>(depth) * 7 + static_cast<unsigned>(mode));
  std::deque<long> queue;
  long registered = 0;   // normal mode: the last word read
  bool shownEmpty = true;  // memory block: the empty flag
  bool pending = true;     // memory block: the empty state at the next write
  int writeBias = 50, readBias = 50;
  long fulls = 0, empties = 0;
  for (long clock = 0; clock < 100000; ++clock) {
    if (clock % 2500 == 0) {
      writeBias = static_cast<int>(rng() % 100);
      readBias = static_cast<int>(rng() % 100);
    }
    bool read = static_cast<int>(rng() % 100) < readBias;
    bool write = static_cast<int>(rng() % 100) < writeBias;
    bool clear = rng() % 700 == 0;
    long value = static_cast<long>(rng() % 65536);
    bool empty = mode == Mode::ShowAheadMemory ? shownEmpty : queue.empty();
    bool readAccepted = !clear && read && !empty;
    bool writeAccepted = !clear && write && static_cast<int>(queue.size()) < depth;
    f.clock(value, read, write, clear);
    if (clear) {
      queue.clear();
      registered = 0;
      shownEmpty = pending = true;
    } else {
      if (readAccepted) {
        registered = queue.front();
        queue.pop_front();
      }
      if (writeAccepted) queue.push_back(value);
      if (writeAccepted) {
        shownEmpty = pending;
        pending = false;
      } else if (readAccepted) {
        shownEmpty = pending = queue.empty();
      }
    }
    const FifoBuffer<sc_ufix>& b = *f.buffer;
    bool expectedEmpty = mode == Mode::ShowAheadMemory ? shownEmpty : queue.empty();
    ASSERT_EQ(b.empty, expectedEmpty) << "clock " << clock;
    ASSERT_EQ(b.full, static_cast<int>(queue.size()) == depth) << "clock " << clock;
    ASSERT_EQ(b.used_words, queue.size()) << "clock " << clock;
    long expectedOutput = mode == Mode::Normal ? registered : (expectedEmpty ? 0 : queue.front());
    ASSERT_EQ(f.shown(), expectedOutput) << "clock " << clock;
    fulls += b.full;
    empties += b.empty;
  }
  EXPECT_GT(fulls, 0) << "the run reached full";
  EXPECT_GT(empties, 0) << "the run reached empty";
}

std::vector<std::tuple<int, Mode>> queueCases() {
  std::vector<std::tuple<int, Mode>> cases;
  for (Mode mode : {Mode::Normal, Mode::ShowAheadLogic, Mode::ShowAheadMemory})
    for (int depth : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 1000})
      // A one-word memory block loses words (its own test below).
      if (!(mode == Mode::ShowAheadMemory && depth == 1)) cases.emplace_back(depth, mode);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(DepthsAndModes, FifoBufferAgainstQueue, ::testing::ValuesIn(queueCases()), [](const auto& info) {
  return std::string(modeName(std::get<1>(info.param))) + "_depth_" + std::to_string(std::get<0>(info.param));
});

// The store has P + 1 slots for the depth rounded up to the power of two P,
// and the indices run through all of them.
TEST(FifoBuffer, SlotsAndIndexCycle) {
  struct Row {
    int depth;
    std::uint32_t slots;
  };
  for (Row row : {Row{5, 9}, Row{4, 5}, Row{1, 2}, Row{1000, 1025}}) {
    Fixture f(row.depth, Mode::Normal);
    EXPECT_EQ(f.buffer->slot_count, row.slots) << row.depth;
    EXPECT_EQ(f.buffer->slots.size(), row.slots);
    std::vector<std::uint32_t> seen;
    for (std::uint32_t i = 0; i < 2 * row.slots; ++i) {
      f.clock(static_cast<long>(i), false, true, false);
      seen.push_back(f.buffer->write_index);
      f.clock(0, true, false, false);
    }
    for (std::uint32_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], (i + 1) % row.slots) << row.depth;
  }
  EXPECT_EQ(raised([] { Fixture(0, Mode::Normal); }), "depth > 0");
  EXPECT_EQ(raised([] { Fixture(-4, Mode::ShowAheadLogic); }), "depth > 0");
}

// The cases spelled out: each row a clock (value, read, write, clear) and
// what the buffer shows after it (output, empty, full, used words).
TEST(FifoBuffer, EdgeCases) {
  struct Clock {
    long value;
    bool read, write, clear;
    long shown;
    bool empty, full;
    std::uint32_t used;
  };
  struct Row {
    std::string title;
    int depth;
    Mode mode;
    std::vector<Clock> clocks;
  };
  const Row rows[] = {
      {"normal: A, B written; reads show A then B; B stays", 4, Mode::Normal,
       {{10, false, true, false, 0, false, false, 1},
        {11, false, true, false, 0, false, false, 2},
        {0, true, false, false, 10, false, false, 1},
        {0, true, false, false, 11, true, false, 0},
        {0, true, false, false, 11, true, false, 0}}},
      {"full on the last of depth writes; a further write refused; a read clears full", 2, Mode::Normal,
       {{1, false, true, false, 0, false, false, 1},
        {2, false, true, false, 0, false, true, 2},
        {3, false, true, false, 0, false, true, 2},
        {0, true, false, false, 1, false, false, 1}}},
      {"both requests on an empty FIFO: only the write", 3, Mode::Normal,
       {{7, true, true, false, 0, false, false, 1}}},
      {"both requests on a full FIFO: only the read", 2, Mode::Normal,
       {{1, false, true, false, 0, false, false, 1},
        {2, false, true, false, 0, false, true, 2},
        {3, true, true, false, 1, false, false, 1},
        {0, true, false, false, 2, true, false, 0}}},
      {"show-ahead in logic: A shown at once; reading it shows 0", 4, Mode::ShowAheadLogic,
       {{5, false, true, false, 5, false, false, 1}, {0, true, false, false, 0, true, false, 0}}},
      {"show-ahead in a memory block: A hidden until B; a read of A refused before", 4, Mode::ShowAheadMemory,
       {{5, false, true, false, 0, true, false, 1},
        {0, true, false, false, 0, true, false, 1},
        {6, false, true, false, 5, false, false, 2},
        {0, true, false, false, 6, false, false, 1},
        {0, true, false, false, 0, true, false, 0}}},
      {"one-word memory block: a second word is taken and lost", 1, Mode::ShowAheadMemory,
       {{5, false, true, false, 0, true, false, 1},
        {6, false, true, false, 5, false, false, 0},
        {0, true, false, false, 0, true, false, 0}}},
      {"a clear with both requests empties the FIFO", 4, Mode::Normal,
       {{5, false, true, false, 0, false, false, 1},
        {0, true, false, false, 5, true, false, 0},
        {6, false, true, false, 5, false, false, 1},
        {7, true, true, true, 0, true, false, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    Fixture f(row.depth, row.mode);
    for (std::size_t i = 0; i < row.clocks.size(); ++i) {
      const Clock& c = row.clocks[i];
      f.clock(c.value, c.read, c.write, c.clear);
      EXPECT_EQ(f.shown(), c.shown) << "clock " << i;
      EXPECT_EQ(f.buffer->empty, c.empty) << "clock " << i;
      EXPECT_EQ(f.buffer->full, c.full) << "clock " << i;
      EXPECT_EQ(f.buffer->used_words, c.used) << "clock " << i;
    }
  }
}

// Words are stored in the output's format (quantised and overflow-handled
// as the oracle computes), whatever the offered word's format.
TEST(FifoBuffer, WordsTakeTheOutputsFormat) {
  sc_dt::sc_fix output(6, 3, sc_dt::SC_RND, sc_dt::SC_SAT);
  output = 0;
  FifoBuffer<sc_dt::sc_fix> buffer(4, &output, false, false);
  FixedOracle oracle({6, 3, true, sc_dt::SC_RND, sc_dt::SC_SAT});
  const double words[] = {1.3125, -5.0, 3.9375, -0.0625};
  for (double w : words) {
    sc_dt::sc_fix word(12, 6);
    word = w;
    buffer.clock(word, false, true, false);
  }
  for (double w : words) {
    buffer.clock(output, true, false, false);
    EXPECT_EQ(mpq_class(output.to_double()), exactValue(oracle.store(mpq_class(w)).stored, 6, 3)) << w;
  }
}

} // namespace storage_fifo_buffer_test
