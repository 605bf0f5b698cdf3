// The dual-clock FIFO block: the example timing in both modes, seeded random
// requests under several clock-presence patterns against a plain queue, the
// output numbering, the asynchronous clear and a second start.

#include "storage_test_support.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>

namespace storage_dual_clock_fifo_test {

using namespace storage_test;

const char* const kSignals[] = {"rdempty", "rdfull", "wrempty", "wrfull", "wrusedw", "rdusedw"};

PlainParamMap dcParams(int numwords, bool aclr, bool showAhead, const std::vector<std::string>& enabled = {
                                                                    "rdempty", "rdfull", "wrempty", "wrfull", "wrusedw", "rdusedw"}) {
  PlainParamMap p("model/dcfifo");
  p.number("numwords", numwords).number("use_user_aclr", aclr ? 1 : 0);
  for (const char* s : {"rdusedw", "rdempty", "rdfull", "wrusedw", "wrempty", "wrfull"})
    p.number(std::string("use_") + s, std::find(enabled.begin(), enabled.end(), s) != enabled.end() ? 1 : 0);
  p.number("showahead_mode", showAhead ? 1 : 0).number("use_les_only", 0);
  return p;
}

std::vector<PortDesc> dcInputs(const PortDesc& data, bool aclr) {
  std::vector<PortDesc> in = {data, control(), control()};
  if (aclr) in.push_back(control());
  return in;
}

std::vector<PortDesc> dcOutputs(const PortDesc& data, std::size_t optional) {
  std::vector<PortDesc> out = {data};
  for (std::size_t i = 0; i < optional; ++i) out.push_back(ufix(8, 8));
  return out;
}

// One step's outputs with all six optional outputs enabled.
struct Shown {
  double q;
  std::map<std::string, double> s;
};

Shown readAll(const std::vector<double>& v) {
  Shown shown{v.at(0), {}};
  // q, rdempty, rdfull, wrempty, wrfull, wrusedw, rdusedw
  for (std::size_t i = 0; i < 6; ++i) shown.s[kSignals[i]] = v.at(i + 1);
  return shown;
}

// The example: "numwords" 4, both clocks in every step, A written in step 1
// and a read requested in step 8. One character per step 1 to 13.
TEST(DualClockFifo, TheExampleTiming) {
  struct Row {
    bool showAhead;
    std::map<std::string, std::string> series;
    std::string q;  // 'A' or '0'
  };
  const std::map<std::string, std::string> common = {
      {"wrempty", "1000000000001"}, {"wrusedw", "0011111111110"}, {"rdempty", "1111100011111"},
      {"rdusedw", "0000001110000"}, {"rdfull", "0000000000000"},  {"wrfull", "0000000000000"}};
  const Row rows[] = {{false, common, "00000000AAAAA"}, {true, common, "0AAAAAAAAAAAA"}};
  const double A = 5.75;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.showAhead ? "show-ahead" : "normal");
    ModelDriver d(kLibrary, "DualClockFIFO", dcParams(4, false, row.showAhead), dcInputs(sfix(8, 4), false),
                  dcOutputs(sfix(8, 4), 6), {sfix(8, 4), ufix(8, 8)});
    std::map<std::string, std::string> seen;
    std::string q;
    for (int step = 1; step <= 13; ++step) {
      Shown s = readAll(d.stepDoubles({step == 1 ? A : 0.0, step == 1 ? 1.0 : 0.0, step == 8 ? 1.0 : 0.0}));
      for (auto& [name, value] : s.s) seen[name] += value == 0 ? '0' : '1';
      q += s.q == A ? 'A' : s.q == 0 ? '0' : '?';
    }
    EXPECT_EQ(seen, row.series);
    EXPECT_EQ(q, row.q);
  }
}

// Which clock domains have an edge in a step.
enum class Presence { WriteEveryReadThird, ReadEveryWriteThird, Random };

struct RandomCase {
  Presence presence;
  bool showAhead;
  bool clears;
  std::string name;
};

// Seeded random requests for 10^4 steps under a presence pattern (a domain
// whose input is absent has no edge). From the registered flags that a step
// shows, a write is accepted when it has an edge, a request and wrfull 0, a
// read likewise with rdempty 0, neither while a clear is in force (the step
// of an asynchronous clear and the one after). The accepted words then come
// out of q, in order, as a plain queue gives them: in show-ahead mode in the
// step of the read, in normal mode in the step after. The used-word counts
// never exceed "numwords"; a domain without an edge keeps its outputs; and
// when the writes stop while reads go on, every word comes out and both
// domains settle at empty. Once settled (each domain has had kSettle clock
// edges since the queue last changed: enough for a pointer to cross the
// synchroniser and reach the registered status), both domains' used-word
// counts equal the queue's length in every step, empty is set exactly for an
// empty queue and full exactly for a queue of "numwords" words; phases
// without requests let the FIFO settle at every fill level and pointer
// position, before and after the pointers wrap.
void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class DualClockFifoAgainstQueue : public ::testing::TestWithParam<RandomCase> {};

// Clock edges of each domain after the last change of the queue from which
// the status outputs show the queue as it is.
constexpr int kSettle = 8;

TEST_P(DualClockFifoAgainstQueue, SeededRequests) {
  const RandomCase& c = GetParam();
  const int numwords = 8;
  const PortDesc data = c.showAhead ? dbl() : sfix(10, 10);
  Format f = formatOf(data);
  ModelDriver d(kLibrary, "DualClockFIFO", dcParams(numwords, true, c.showAhead), dcInputs(data, true),
                dcOutputs(data, 6), {data, ufix(8, 8)});
  std::mt19937_64 rng(555 + static_cast<unsigned>(c.presence) * 13 + (c.showAhead ? 7 : 0) + (c.clears ? 3 : 0));
  std::deque<mpq_class> queue;
  std::optional<mpq_class> expectNext;  // normal mode: the word q shows in the next step
  bool clearBefore = false;
  int writeBias = 50, readBias = 50;
  long accepted = 0, fullSeen = 0;
  // Edges of the write and the read domain since the queue last changed.
  int writeEdgesSince = 0, readEdgesSince = 0;
  long settledChecks = 0;
  std::set<std::size_t> settledLengths;
  std::optional<Shown> previous;
  bool previousWriteEdge = true, previousReadEdge = true, previousClear = true;
  const int steps = 10000, drain = 400;
  for (int step = 0; step < steps + drain; ++step) {
    if (step % 400 == 0) {
      writeBias = static_cast<int>(rng() % 100);
      readBias = static_cast<int>(rng() % 100);
    }
    bool writeEdge, readEdge;
    switch (c.presence) {
    case Presence::WriteEveryReadThird: writeEdge = true, readEdge = step % 3 == 0; break;
    case Presence::ReadEveryWriteThird: writeEdge = step % 3 == 0, readEdge = true; break;
    default: writeEdge = rng() % 3 != 0, readEdge = rng() % 3 != 0; break;
    }
    bool draining = step >= steps;
    // The last 40 steps of every 400 make no requests: the FIFO settles.
    bool quiet = !draining && step % 400 >= 360;
    bool writeRequest = !draining && static_cast<int>(rng() % 100) < writeBias && !quiet;
    bool readRequest = (draining || static_cast<int>(rng() % 100) < readBias) && !quiet;
    bool aclr = c.clears && !draining && rng() % 300 == 0;
    bool clearNow = aclr || clearBefore;
    mpq_class word = f.random(rng);

    std::vector<Input> inputs = {f.input(word), writeEdge ? Input(writeRequest ? 1.0 : 0.0) : Input(absent),
                                 readEdge ? Input(readRequest ? 1.0 : 0.0) : Input(absent), aclr ? 1.0 : 0.0};
    const auto& values = d.outputsOnly(inputs);
    std::vector<double> v;
    for (const OSRL_Type* value : values) v.push_back(asDouble(value));
    Shown shown = readAll(v);
    mpq_class q = f.read(values[0]);
    SCOPED_TRACE("step " + std::to_string(step));

    ASSERT_LE(shown.s["wrusedw"], numwords);
    ASSERT_LE(shown.s["rdusedw"], numwords);
    // (A clear in force shows the reset values, checked below.)
    if (!clearNow && writeEdgesSince >= kSettle && readEdgesSince >= kSettle) {
      const double words = static_cast<double>(queue.size());
      for (const char* count : {"wrusedw", "rdusedw"}) ASSERT_EQ(shown.s[count], words) << count << ", settled";
      for (const char* flag : {"wrempty", "rdempty"}) ASSERT_EQ(shown.s[flag], queue.empty() ? 1 : 0) << flag;
      for (const char* flag : {"wrfull", "rdfull"})
        ASSERT_EQ(shown.s[flag], queue.size() == static_cast<std::size_t>(numwords) ? 1 : 0) << flag;
      ++settledChecks;
      settledLengths.insert(queue.size());
    }
    if (clearNow) {
      for (const char* flag : {"rdempty", "wrempty"}) ASSERT_EQ(shown.s[flag], 1) << flag;
      for (const char* flag : {"rdfull", "wrfull", "wrusedw", "rdusedw"}) ASSERT_EQ(shown.s[flag], 0) << flag;
      if (!c.showAhead) {
        ASSERT_EQ(q, 0);
      }
    }
    if (expectNext && !clearNow) {
      ASSERT_EQ(q, *expectNext) << "the word read in the step before";
    }
    expectNext.reset();
    // A domain without an edge in the step before kept its outputs.
    if (previous && !clearNow && !previousClear) {
      if (!previousReadEdge) {
        for (const char* s : {"rdempty", "rdfull", "rdusedw"}) {
          ASSERT_EQ(shown.s[s], previous->s[s]) << s;
        }
        if (!c.showAhead) {
          ASSERT_EQ(shown.q, previous->q);
        }
      }
      if (!previousWriteEdge) {
        for (const char* s : {"wrempty", "wrfull", "wrusedw"}) ASSERT_EQ(shown.s[s], previous->s[s]) << s;
      }
    }

    bool writeAccepted = !clearNow && writeEdge && writeRequest && shown.s["wrfull"] == 0;
    bool readAccepted = !clearNow && readEdge && readRequest && shown.s["rdempty"] == 0;
    fullSeen += shown.s["wrfull"] != 0;
    if (readAccepted) {
      ASSERT_FALSE(queue.empty()) << "a read accepted with no word written";
      if (c.showAhead) {
        ASSERT_EQ(q, queue.front()) << "show-ahead: the word read is on q in its step";
      } else {
        expectNext = queue.front();
      }
      queue.pop_front();
      ++accepted;
    }
    d.updateOnly(inputs);
    if (clearNow) queue.clear();
    if (writeAccepted) {
      queue.push_back(f.store(word));
      ASSERT_LE(queue.size(), static_cast<std::size_t>(numwords));
    }
    if (clearNow || writeAccepted || readAccepted) {
      writeEdgesSince = readEdgesSince = 0;
    } else {
      writeEdgesSince += writeEdge;
      readEdgesSince += readEdge;
    }
    clearBefore = aclr;
    previous = shown;
    previousWriteEdge = writeEdge;
    previousReadEdge = readEdge;
    previousClear = clearNow;
    if (draining && step == steps + drain - 1) {
      EXPECT_TRUE(queue.empty()) << queue.size() << " words never came out";
      for (const char* flag : {"rdempty", "wrempty"}) EXPECT_EQ(shown.s[flag], 1) << flag;
      for (const char* flag : {"rdfull", "wrfull", "wrusedw", "rdusedw"}) EXPECT_EQ(shown.s[flag], 0) << flag;
    }
  }
  EXPECT_GT(accepted, 500) << "words went through";
  EXPECT_GT(fullSeen, 0) << "the FIFO ran full";
  EXPECT_GT(settledChecks, 500) << "steps compared once settled";
  // Settled at most fill levels, the empty and the full FIFO among them.
  EXPECT_GE(settledLengths.size(), 6u);
  EXPECT_EQ(settledLengths.count(0), 1u);
  EXPECT_EQ(settledLengths.count(static_cast<std::size_t>(numwords)), 1u);
}

std::vector<RandomCase> randomCases() {
  std::vector<RandomCase> cases;
  const std::pair<Presence, const char*> presences[] = {{Presence::WriteEveryReadThird, "write_every_read_third"},
                                                        {Presence::ReadEveryWriteThird, "read_every_write_third"},
                                                        {Presence::Random, "random_presence"}};
  for (auto [presence, name] : presences)
    for (bool showAhead : {false, true})
      for (bool clears : {false, true})
        cases.push_back({presence, showAhead, clears,
                         std::string(name) + (showAhead ? "_show_ahead" : "_normal") + (clears ? "_with_clears" : "")});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Patterns, DualClockFifoAgainstQueue, ::testing::ValuesIn(randomCases()),
                         [](const auto& info) { return info.param.name; });

// The optional outputs are numbered from 1 in the order rdempty, rdfull,
// wrempty, wrfull, wrusedw, rdusedw, only the enabled ones counting. Each
// output of a subset carries the series that the signal of its number
// carries with all six enabled.
TEST(DualClockFifo, OutputNumbering) {
  // Writes in steps 1 to 5 (the fifth refused: "numwords" 4), reads in steps
  // 14 to 18; both clocks in every step.
  auto run = [](const std::vector<std::string>& enabled) {
    ModelDriver d(kLibrary, "DualClockFIFO", dcParams(4, false, false, enabled), dcInputs(ufix(4, 4), false),
                  dcOutputs(ufix(4, 4), enabled.size()), {ufix(4, 4), ufix(8, 8)});
    std::vector<std::string> series(enabled.size() + 1);
    for (int step = 1; step <= 30; ++step) {
      auto v = d.stepDoubles({double(step), step <= 5 ? 1.0 : 0.0, step >= 14 && step <= 18 ? 1.0 : 0.0});
      for (std::size_t i = 0; i < v.size() && i < series.size(); ++i) series[i] += std::to_string(int(v[i])) + ",";
    }
    return series;
  };
  std::vector<std::string> all = run({"rdempty", "rdfull", "wrempty", "wrfull", "wrusedw", "rdusedw"});
  std::map<std::string, std::string> bySignal;
  for (std::size_t i = 0; i < 6; ++i) bySignal[kSignals[i]] = all[i + 1];
  EXPECT_EQ(std::set<std::string>(all.begin() + 1, all.end()).size(), 6u) << "the six series differ";

  struct Row {
    std::vector<std::string> enabled;
    // The signals at outputs 1, 2, ...
    std::vector<std::string> order;
  };
  const Row rows[] = {
      {{"wrfull", "rdusedw"}, {"wrfull", "rdusedw"}},
      {{"rdusedw", "wrfull"}, {"wrfull", "rdusedw"}},
      {{"rdempty"}, {"rdempty"}},
      {{"wrusedw", "wrempty"}, {"wrempty", "wrusedw"}},
      {{"rdusedw", "rdfull", "wrempty"}, {"rdfull", "wrempty", "rdusedw"}},
      {{}, {}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> series = run(row.enabled);
    ASSERT_EQ(series.size(), row.order.size() + 1);
    EXPECT_EQ(series[0], all[0]) << "q is output 0";
    for (std::size_t i = 0; i < row.order.size(); ++i) EXPECT_EQ(series[i + 1], bySignal[row.order[i]]) << row.order[i];
  }
}

TEST(DualClockFifo, NumwordsFourAcceptedThreeRefused) {
  EXPECT_EQ(raised([] {
              ModelDriver(kLibrary, "DualClockFIFO", dcParams(4, false, false), dcInputs(ufix(4, 4), false),
                          dcOutputs(ufix(4, 4), 6), {ufix(4, 4), ufix(8, 8)});
            }),
            "");
  EXPECT_EQ(raised([] {
              ModelDriver(kLibrary, "DualClockFIFO", dcParams(3, false, false), dcInputs(ufix(4, 4), false),
                          dcOutputs(ufix(4, 4), 6), {ufix(4, 4), ufix(8, 8)});
            }),
            "numwords > 3");
}

// An asynchronous clear asserted for one step is in force in that step and
// the next: the outputs show the reset values and the registers of both
// domains are reset, also of a domain whose clock has no edge in those steps
// (its pointers then count no word that the clear removed).
TEST(DualClockFifo, AsynchronousClear) {
  for (bool readClockDuringClear : {true, false}) {
    SCOPED_TRACE(readClockDuringClear ? "read clock present" : "read clock absent during the clear");
    ModelDriver d(kLibrary, "DualClockFIFO", dcParams(4, true, false), dcInputs(ufix(4, 4), true),
                  dcOutputs(ufix(4, 4), 6), {ufix(4, 4), ufix(8, 8)});
    for (int i = 1; i <= 3; ++i) d.step({double(i), 1.0, 0.0, 0.0});
    for (int i = 0; i < 8; ++i) d.step({0.0, 0.0, 0.0, 0.0});
    Shown before = readAll(d.stepDoubles({0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(before.s["rdusedw"], 3);
    EXPECT_EQ(before.s["rdempty"], 0);
    Input read = readClockDuringClear ? Input(0.0) : Input(absent);
    for (int step = 0; step < 2; ++step) {
      Shown s = readAll(d.stepDoubles({0.0, 0.0, read, step == 0 ? 1.0 : 0.0}));
      EXPECT_EQ(s.s["rdempty"], 1) << step;
      EXPECT_EQ(s.s["wrempty"], 1) << step;
      EXPECT_EQ(s.s["rdusedw"], 0) << step;
      EXPECT_EQ(s.s["wrusedw"], 0) << step;
    }
    // After the clear: empty in both domains; read requests find no word.
    for (int step = 0; step < 10; ++step) {
      Shown s = readAll(d.stepDoubles({0.0, 0.0, 1.0, 0.0}));
      EXPECT_EQ(s.s["rdempty"], 1) << step;
      EXPECT_EQ(s.s["rdusedw"], 0) << step;
      EXPECT_EQ(s.s["wrempty"], 1) << step;
      EXPECT_EQ(s.q, 0) << step;
    }
    // A new word goes through.
    d.step({9.0, 1.0, 0.0, 0.0});
    double q = 0;
    for (int step = 0; step < 12 && q == 0; ++step) q = d.stepDoubles({0.0, 0.0, 1.0, 0.0})[0];
    EXPECT_EQ(q, 9.0);
  }
}

// A second start empties the store: no word of the first run comes out.
TEST(DualClockFifo, SecondStartEmptiesTheStore) {
  for (bool showAhead : {false, true}) {
    SCOPED_TRACE(showAhead ? "show-ahead" : "normal");
    ModelDriver d(kLibrary, "DualClockFIFO", dcParams(4, false, showAhead), dcInputs(ufix(4, 4), false),
                  dcOutputs(ufix(4, 4), 6), {ufix(4, 4), ufix(8, 8)});
    d.step({7.0, 1.0, 0.0});
    EXPECT_EQ(d.stepDoubles({0.0, 0.0, 0.0})[0], showAhead ? 7.0 : 0.0);
    std::vector<OSRL_Type*> outputs, extras = {d.extra(0), d.extra(1)};
    for (std::size_t i = 0; i < 7; ++i) outputs.push_back(d.output(i));
    d.model().start(d.params(), outputs, d.block(), extras);
    EXPECT_EQ(d.stepDoubles({3.0, 1.0, 0.0})[0], 0.0) << "no word shown after the second start";
    double q = 0;
    for (int step = 0; step < 12 && q == 0; ++step) q = d.stepDoubles({0.0, 0.0, 1.0})[0];
    EXPECT_EQ(q, 3.0) << "the first word read is the one written after the second start";
  }
}

} // namespace storage_dual_clock_fifo_test
