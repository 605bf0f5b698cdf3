// The single-clock FIFO block through the framework: registered outputs, the
// port order, the clear, and the configurations start refuses.

#include "storage_test_support.h"

#include <deque>

namespace storage_fifo_test {

using namespace storage_test;

PlainParamMap fifoParams(int numwords, bool showAhead, bool lesOnly, bool sclr) {
  PlainParamMap p("model/fifo");
  p.number("numwords", numwords).number("showahead_mode", showAhead ? 1 : 0);
  p.number("use_les_only", lesOnly ? 1 : 0).number("use_sclr", sclr ? 1 : 0);
  return p;
}

// Outputs of one step: q, full, empty, used words.
struct Shown {
  double q, full, empty, used;
  bool operator==(const Shown& o) const { return q == o.q && full == o.full && empty == o.empty && used == o.used; }
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << "{q " << s.q << ", full " << s.full << ", empty " << s.empty << ", used " << s.used << "}";
}

Shown step(ModelDriver& d, const std::vector<Input>& inputs) {
  auto v = d.stepDoubles(inputs);
  return {v.at(0), v.at(1), v.at(2), v.at(3)};
}

const std::vector<PortDesc> kOutputs = {sfix(8, 4), control(), control(), ufix(4, 4)};

// Input 2 writes, input 1 reads; a step's requests show in the next step's
// outputs; after start q 0, full 0, empty 1, used words 0.
TEST(Fifo, RegisteredOutputsAndPortOrder) {
  ModelDriver d(kLibrary, "FIFO", fifoParams(5, false, false, true), {sfix(8, 4), control(), control(), control()},
                kOutputs, {sfix(8, 4)});
  EXPECT_EQ(step(d, {2.5, 0.0, 1.0, 0.0}), (Shown{0, 0, 1, 0})) << "after start; writes 2.5";
  EXPECT_EQ(step(d, {-1.5, 0.0, 1.0, 0.0}), (Shown{0, 0, 0, 1})) << "writes -1.5";
  EXPECT_EQ(step(d, {3.0, 1.0, 0.0, 0.0}), (Shown{0, 0, 0, 2})) << "reads";
  EXPECT_EQ(step(d, {0.0, 1.0, 0.0, 0.0}), (Shown{2.5, 0, 0, 1})) << "q shows the word read in the step before";
  EXPECT_EQ(step(d, {0.0, 0.0, 0.0, 0.0}), (Shown{-1.5, 0, 1, 0}));
  // "numwords" 5: full rises after five writes, used words counts to 5.
  for (int i = 0; i < 5; ++i) {
    Shown s = step(d, {double(i), 0.0, 1.0, 0.0});
    EXPECT_EQ(s.used, i) << i;
    EXPECT_EQ(s.full, 0) << i;
  }
  EXPECT_EQ(step(d, {7.0, 0.0, 1.0, 0.0}), (Shown{-1.5, 1, 0, 5})) << "full; this write is refused";
  // A clear together with both requests empties the FIFO.
  EXPECT_EQ(step(d, {7.0, 1.0, 1.0, 1.0}), (Shown{-1.5, 1, 0, 5}));
  EXPECT_EQ(step(d, {0.0, 0.0, 0.0, 0.0}), (Shown{0, 0, 1, 0}));
}

// Without "use_sclr" the block has three inputs and input 3 is never read.
TEST(Fifo, ThreeInputsWithoutClear) {
  ModelDriver d(kLibrary, "FIFO", fifoParams(4, true, true, false), {ufix(6, 6), control(), control()},
                {ufix(6, 6), control(), control(), ufix(3, 3)}, {ufix(6, 6)});
  step(d, {9.0, 0.0, 1.0});
  EXPECT_EQ(step(d, {12.0, 0.0, 1.0}), (Shown{9, 0, 0, 1})) << "show-ahead in logic: the word shows at once";
  EXPECT_EQ(step(d, {0.0, 1.0, 0.0}), (Shown{9, 0, 0, 2}));
  EXPECT_EQ(step(d, {0.0, 1.0, 0.0}), (Shown{12, 0, 0, 1}));
  EXPECT_EQ(step(d, {0.0, 0.0, 0.0}), (Shown{0, 0, 1, 0}));
}

// Words are kept in extra port 0's format and shown in output 0's.
TEST(Fifo, StorageAndOutputFormats) {
  const PortDesc in = sfix(12, 6), stored = sfix(7, 3, sc_dt::SC_RND, sc_dt::SC_SAT), out = sfix(6, 4);
  ModelDriver d(kLibrary, "FIFO", fifoParams(8, false, false, false), {in, control(), control()},
                {out, control(), control(), ufix(4, 4)}, {stored});
  Format fi = formatOf(in), fs = formatOf(stored), fo = formatOf(out);
  std::mt19937_64 rng(17);
  std::vector<mpq_class> words;
  for (int i = 0; i < 8; ++i) {
    words.push_back(fi.random(rng));
    d.step({fi.input(words.back()), 0.0, 1.0});
  }
  d.step({0.0, 1.0, 0.0});
  for (const mpq_class& w : words) {
    const auto& values = d.step({0.0, 1.0, 0.0});
    EXPECT_EQ(fo.read(values[0]), fo.store(fs.store(w))) << w;
  }
}

// "numwords" 0 and a one-word show-ahead FIFO in a memory block (which would
// lose words) are refused; a one-word FIFO otherwise works.
TEST(Fifo, RefusedConfigurations) {
  const std::vector<PortDesc> in = {ufix(4, 4), control(), control()};
  const std::vector<PortDesc> out = {ufix(4, 4), control(), control(), ufix(2, 2)};
  EXPECT_EQ(raised([&] { ModelDriver(kLibrary, "FIFO", fifoParams(0, false, false, false), in, out, {ufix(4, 4)}); }),
            "numwords > 0");
  EXPECT_EQ(raised([&] { ModelDriver(kLibrary, "FIFO", fifoParams(1, true, false, false), in, out, {ufix(4, 4)}); }),
            "FIFO model/fifo: a FIFO of one word (\"numwords\" 1) in show-ahead mode (\"showahead_mode\" on) in a "
            "memory block (\"use_les_only\" off) would lose words; use two or more words or logic only");
  // Two words in a show-ahead memory block is the least it takes.
  EXPECT_EQ(raised([&] { ModelDriver(kLibrary, "FIFO", fifoParams(2, true, false, false), in, out, {ufix(4, 4)}); }),
            "");
  for (bool showAhead : {false, true}) {
    bool lesOnly = showAhead;
    ModelDriver d(kLibrary, "FIFO", fifoParams(1, showAhead, lesOnly, false), in, out, {ufix(4, 4)});
    d.step({3.0, 0.0, 1.0});
    EXPECT_EQ(step(d, {4.0, 0.0, 1.0}), (Shown{showAhead ? 3.0 : 0.0, 1, 0, 1})) << "full after one word";
    EXPECT_EQ(step(d, {0.0, 1.0, 0.0}), (Shown{showAhead ? 3.0 : 0.0, 1, 0, 1})) << "the second word was refused";
    EXPECT_EQ(step(d, {0.0, 0.0, 0.0}), (Shown{showAhead ? 0.0 : 3.0, 0, 1, 0}));
  }
}

// Seeded random reads, writes and clears through the block, in phases that
// lean towards writing or reading, compared with a reference queue in every
// step: the step's outputs show the FIFO as the requests of the steps before
// left it, so used words, full and empty equal the queue's length, its being
// full and its being empty (in a show-ahead memory block, empty falls only
// at the write after the one that filled an empty FIFO), and q the word the
// last accepted read took (normal mode) or the oldest word shown.
TEST(Fifo, SeededRequestsAgainstAQueueInEveryStep) {
  struct Mode {
    bool showAhead, lesOnly;
    const char* name;
  };
  for (const Mode mode : {Mode{false, false, "normal"}, Mode{true, true, "show-ahead in logic"},
                          Mode{true, false, "show-ahead in a memory block"}}) {
    for (int depth : {2, 3, 5, 8}) {
      SCOPED_TRACE(std::string(mode.name) + ", depth " + std::to_string(depth));
      ModelDriver d(kLibrary, "FIFO", fifoParams(depth, mode.showAhead, mode.lesOnly, true),
                    {ufix(8, 8), control(), control(), control()}, {ufix(8, 8), control(), control(), ufix(4, 4)},
                    {ufix(8, 8)});
      const bool memory = mode.showAhead && !mode.lesOnly;
      std::mt19937_64 rng(700 + static_cast<unsigned>(depth) * 3 + (mode.showAhead ? 1 : 0) + (mode.lesOnly ? 5 : 0));
      std::deque<int> queue;
      int registered = 0;
      bool shownEmpty = true, pending = true;
      int writeBias = 50, readBias = 50;
      long fulls = 0, empties = 0;
      for (int t = 0; t < 6000; ++t) {
        if (t % 300 == 0) {
          writeBias = static_cast<int>(rng() % 100);
          readBias = static_cast<int>(rng() % 100);
        }
        const bool read = static_cast<int>(rng() % 100) < readBias;
        const bool write = static_cast<int>(rng() % 100) < writeBias;
        const bool clear = rng() % 500 == 0;
        const int value = static_cast<int>(rng() % 256);
        const Shown shown = step(d, {double(value), read ? 1.0 : 0.0, write ? 1.0 : 0.0, clear ? 1.0 : 0.0});
        SCOPED_TRACE("step " + std::to_string(t));
        const bool empty = memory ? shownEmpty : queue.empty();
        ASSERT_EQ(shown.used, static_cast<double>(queue.size()));
        ASSERT_EQ(shown.full, static_cast<int>(queue.size()) == depth ? 1 : 0);
        ASSERT_EQ(shown.empty, empty ? 1 : 0);
        ASSERT_EQ(shown.q, mode.showAhead ? (empty ? 0 : queue.front()) : registered);
        fulls += shown.full != 0;
        empties += shown.empty != 0;
        // The queue after this step's clock.
        const bool readAccepted = !clear && read && !empty;
        const bool writeAccepted = !clear && write && static_cast<int>(queue.size()) < depth;
        if (clear) {
          queue.clear();
          registered = 0;
          shownEmpty = pending = true;
          continue;
        }
        if (readAccepted) {
          registered = queue.front();
          queue.pop_front();
        }
        if (writeAccepted) {
          queue.push_back(value);
          shownEmpty = pending;
          pending = false;
        } else if (readAccepted) {
          shownEmpty = pending = queue.empty();
        }
      }
      EXPECT_GT(fulls, 0) << "the run reached full";
      EXPECT_GT(empties, 0) << "the run reached empty";
    }
  }
}

} // namespace storage_fifo_test
