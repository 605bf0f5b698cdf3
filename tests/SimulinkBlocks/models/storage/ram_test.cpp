// The RAM block: each kind against a plain array over seeded random streams,
// the collisions of the true dual-port kind, and the set-up (pre-load of the
// output registers, port layouts, initialisation and its messages).

#include "storage_test_support.h"

#include <deque>
#include <filesystem>
#include <map>
#include <fstream>
#include <unistd.h>

namespace storage_ram_test {

using namespace storage_test;

enum Kind { ROM = 0, SINGLE = 1, DUAL = 2, TRUE_DUAL = 3 };

// The text doubles as the block's "ram_type" value and as the name in test traces, so it must
// match what the block recognises. TRUE_DUAL comes out through the default branch, which also
// gives the compiler a return for every path.
const char* kindText(Kind k) {
  switch (k) {
  case ROM: return "ROM";
  case SINGLE: return "SingleRAM";
  case DUAL: return "DualRAM";
  default: return "TrueDualRAM";
  }
}

// The defaults describe a blank 20-word ROM with latency 1 and no clock enable, so a test sets
// just the fields it is about. "array" matters with "From MATLAB array" and "file" with "From HEX
// file"; ramParams passes both regardless.
struct RamSetup {
  Kind kind = ROM;
  int numwords = 20;
  std::string memoryType = "AUTO";
  std::string initialization = "Blank";
  std::vector<double> array;
  std::string file;
  bool ena = false;
  bool registered = false;
  bool dontCare = false;
  std::string phase = "1";
  std::string ramType;  // when not empty: the "ram_type" text instead of the kind's
};

// Every parameter is written on each call, also those that the chosen kind or initialisation has
// no use for. Flags travel as the numbers 1 and 0.
PlainParamMap ramParams(const RamSetup& s) {
  PlainParamMap p("model/ram");
  p.text("ram_type", s.ramType.empty() ? kindText(s.kind) : s.ramType).number("numwords", s.numwords);
  p.text("memory_type", s.memoryType).text("initialization", s.initialization);
  p.text("init_file", s.file).number("init_array", s.array);
  p.number("use_ena", s.ena ? 1 : 0).number("register_outputs", s.registered ? 1 : 0);
  p.number("dont_care", s.dontCare ? 1 : 0).text("ClockPhase", s.phase);
  return p;
}

// The ports of a kind: data inputs and outputs of the data port, addresses of
// the address port, control inputs one bit.
std::vector<PortDesc> ramInputs(Kind kind, const PortDesc& data, const PortDesc& address, bool ena) {
  std::vector<PortDesc> in;
  switch (kind) {
  case ROM: in = {address}; break;
  case SINGLE: in = {data, address, control()}; break;
  // The first address is the read address and the second the write address. The reference model
  // and the LOGRAM test rely on this order.
  case DUAL: in = {data, address, address, control()}; break;
  case TRUE_DUAL: in = {data, address, control(), data, address, control()}; break;
  }
  // The enable is the last input for every kind. Tests append it with push_back or set it through
  // inputs.back(), so moving it would break them without a compile error.
  if (ena) in.push_back(control());
  return in;
}

std::vector<PortDesc> ramOutputs(Kind kind, const PortDesc& data) {
  return kind == TRUE_DUAL ? std::vector<PortDesc>{data, data} : std::vector<PortDesc>{data};
}

// "data" types the data inputs, while "stored" types the outputs and the memory words. When the
// two differ, a write has to convert, which the random test uses to check rounding and saturation.
// The ports come from s.kind, so a setup with a "ramType" text of its own builds its driver
// directly instead.
std::unique_ptr<ModelDriver> makeRam(const RamSetup& s, const PortDesc& data, const PortDesc& stored, const PortDesc& address) {
  return std::make_unique<ModelDriver>(kLibrary, "RAM", ramParams(s), ramInputs(s.kind, data, address, s.ena),
                                       ramOutputs(s.kind, stored), std::vector<PortDesc>{stored, address});
}

// ------------------------------------------------------ against an array

struct RandomCase {
  // Used as the test name suffix, so it must be unique and made of letters, digits and
  // underscores. Its length also seeds the random generator ("rom" gives 99 + 3 = 102), so
  // renaming a case changes its stream.
  std::string name;
  Kind kind;
  std::string memoryType;
  bool dontCare;
  bool blank;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class RamAgainstArray : public ::testing::TestWithParam<RandomCase> {};

// Seeded random addresses (some beyond the 20 words), data, write enables
// and clock enables, for output latencies 1 and 2 and the phase patterns "1"
// (with a clock enable) and "10" (without): the outputs and every warning
// against a plain array of exact values that follows the kind's rules.
TEST_P(RamAgainstArray, SeededStreams) {
  const RandomCase& c = GetParam();
  // The stored type has one integer bit and one fraction bit fewer than the input, so writes both
  // round and saturate. The 5-bit address reaches 31, past the last word, 19.
  const PortDesc in = sfix(12, 6), stored = sfix(10, 5, sc_dt::SC_RND, sc_dt::SC_SAT), address = ufix(5, 5);
  Format fin = formatOf(in), fd = formatOf(stored);
  const int n = 20;
  std::mt19937_64 rng(99 + c.name.size());
  for (bool registered : {false, true}) {
    for (std::string pattern : {"1", "10"}) {
      bool ena = pattern == "1";
      SCOPED_TRACE(std::string(registered ? "latency 2" : "latency 1") + ", pattern " + pattern);
      RamSetup s;
      s.kind = c.kind;
      s.numwords = n;
      s.memoryType = c.memoryType;
      s.dontCare = c.dontCare;
      s.ena = ena;
      s.registered = registered;
      s.phase = pattern;
      std::vector<mpq_class> memory(n, mpq_class(0));
      if (!c.blank) {
        s.initialization = "From MATLAB array";
        for (int i = 0; i < n; ++i) {
          memory[static_cast<std::size_t>(i)] = fd.random(rng);
          // Values drawn from the stored type fit a double exactly, and there are as many as
          // words. Neither the count message nor the inexact-value message can therefore appear,
          // as the empty console check below requires.
          s.array.push_back(memory[static_cast<std::size_t>(i)].get_d());
        }
      }
      auto driver = makeRam(s, in, stored, address);
      EXPECT_EQ(driver->console(), "");
      PhasePattern phase(pattern);
      bool g = ena || !phase.active();
      int latency = registered ? 2 : 1;
      // The pre-load: the word shown first is zero when the first cycle may
      // be disabled (g), except on LOGRAM in DONT_CARE mode.
      mpq_class m = (g && !(c.memoryType == "LOGRAM" && c.dontCare)) ? mpq_class(0) : memory[0];
      // The front of each chain is the newest result and the back is the word now shown. With
      // latency 2 the chain starts as {m, 0}: zero is shown first, then m after one enabled cycle,
      // then the first read result.
      std::deque<mpq_class> chainA(1, m), chainB(1, m);
      if (latency == 2) {
        chainA.push_back(0);
        chainB.push_back(0);
      }
      // The console text accumulates, so each step compares just what was added since this
      // position. A warning that is missing, extra or late then fails at its own step.
      std::size_t consoleAt = driver->console().size();
      const std::string range = " is out of range (0 to 19)";
      for (int step = 0; step < 300; ++step) {
        // Of the 32 possible addresses 12 are out of range, so roughly three in eight accesses
        // take the warning path.
        int aa = static_cast<int>(rng() % 32), ab = static_cast<int>(rng() % 32);
        // Equal addresses would need the collision rules, which this reference does not model. The
        // neighbour wraps round: aa = 31 gives ab = 0.
        if (c.kind == TRUE_DUAL && ab == aa) ab = (aa + 1) % 32;  // no collisions here
        // Both data words and both write enables are drawn for every kind, used or not, so the
        // number of draws in a step does not depend on the kind.
        mpq_class da = fin.random(rng), db = fin.random(rng);
        bool wa = rng() % 2 == 0, wb = rng() % 2 == 0, enable = rng() % 4 != 0;
        std::vector<Input> inputs;
        switch (c.kind) {
        case ROM: inputs = {mpz_class(aa)}; break;
        case SINGLE: inputs = {fin.input(da), mpz_class(aa), wa ? 1.0 : 0.0}; break;
        case DUAL: inputs = {fin.input(da), mpz_class(aa), mpz_class(ab), wa ? 1.0 : 0.0}; break;
        case TRUE_DUAL:
          inputs = {fin.input(da), mpz_class(aa), wa ? 1.0 : 0.0, fin.input(db), mpz_class(ab), wb ? 1.0 : 0.0};
          break;
        }
        if (ena) inputs.push_back(enable ? 1.0 : 0.0);
        // The step returns the outputs as they stand before this cycle takes effect. That is why
        // they are compared with the chains first and the reference cycle is run afterwards.
        const auto& values = driver->step(inputs);
        ASSERT_EQ(fd.read(values[0]), chainA.back()) << "step " << step;
        if (c.kind == TRUE_DUAL) {
          ASSERT_EQ(fd.read(values[1]), chainB.back()) << "step " << step;
        }

        // The reference's cycle.
        bool ev = !ena || enable;
        // Both the clock enable and an active phase are needed. Without them nothing is written
        // and the chains stand still, but the range warnings below are still expected, since those
        // tests do not look at "enabled".
        bool enabled = ev && phase.active();
        bool writeA = c.kind != ROM && enabled && wa, writeB = c.kind == TRUE_DUAL && enabled && wb;
        bool inA = aa < n, inB = ab < n;
        std::size_t ia = static_cast<std::size_t>(aa), ib = static_cast<std::size_t>(ab);
        std::string warnings;
        auto warn = [&](const std::string& t) { warnings += warning(t); };
        mpq_class ra = 0, rb = 0;
        switch (c.kind) {
        case ROM:
          if (inA) {
            ra = memory[ia];
          } else {
            warn("ROM model/ram: address " + std::to_string(aa) + range);
          }
          break;
        case SINGLE:
          if (!inA) warn("Single-Port RAM model/ram: address " + std::to_string(aa) + range);
          if (writeA && inA) memory[ia] = fd.store(da);
          // The write has already happened, so a read of the written word shows the new data. Out
          // of range, a write shows its own data converted to the stored type, and a plain read
          // gives zero.
          ra = writeA && !inA ? fd.store(da) : inA ? memory[ia] : mpq_class(0);
          break;
        case DUAL: {
          // aa is the read address, ab the write address.
          if (!inA) warn("Dual-Port RAM model/ram: read address " + std::to_string(aa) + range);
          if (!inB) warn("Dual-Port RAM model/ram: write address " + std::to_string(ab) + range);
          // The old word is saved before the write, because by default a read of the address being
          // written returns the previous contents.
          mpq_class old = inA ? memory[ia] : mpq_class(0);
          if (writeA && inB) memory[ib] = fd.store(da);
          // LOGRAM with DONT_CARE is the exception: it reads after the write. If word 4 holds 1
          // and a cycle writes 2 there while reading it, this mode shows 2 where the others show
          // 1.
          ra = c.memoryType == "LOGRAM" && c.dontCare ? (inA ? memory[ia] : mpq_class(0)) : old;
          // A collision counts when the write really takes place in range. Grandram is tested
          // first, so its zero result and its own message take precedence over the DONT_CARE
          // warning.
          if (writeA && inA && inB && aa == ab) {
            if (c.memoryType == "Grandram") {
              ra = 0;
              warn("Dual-Port Grandram model/ram: Simultaneously writing and reading the same memory addresss will "
                   "give Unknown (X) read result output in hardware, zero in simulation.");
            } else if (c.dontCare) {
              warn("Dual-Port RAM model/ram: writing while reading to address " + std::to_string(aa) +
                   " with DONT_CARE option. Output may not match hardware.");
            }
          }
          break;
        }
        case TRUE_DUAL:
          if (!inA) warn("True Dual-Port RAM model/ram: a-side address " + std::to_string(aa) + range);
          if (!inB) warn("True Dual-Port RAM model/ram: b-side address " + std::to_string(ab) + range);
          // Both writes come before both reads. The order of the two ports has no effect here, as
          // their addresses were made to differ above.
          if (writeA && inA) memory[ia] = fd.store(da);
          if (writeB && inB) memory[ib] = fd.store(db);
          ra = inA ? memory[ia] : writeA ? fd.store(da) : mpq_class(0);
          rb = inB ? memory[ib] : writeB ? fd.store(db) : mpq_class(0);
          break;
        }
        // Results computed in a cycle that is not enabled are dropped here, so the shown word
        // holds its value.
        if (enabled) {
          chainA.push_front(ra);
          chainA.pop_back();
          chainB.push_front(rb);
          chainB.pop_back();
        }
        // The phase moves on after "enabled" has been taken from it. Clocking it earlier would
        // judge this cycle by the next phase.
        phase.clock(ev, false);
        ASSERT_EQ(driver->console().substr(consoleAt), warnings) << "step " << step;
        consoleAt = driver->console().size();
      }
    }
  }
}

// The columns are name, kind, memory type, dontCare and blank. The Grandram case must be blank:
// given an array, the block would warn at set-up and the empty console check would fail.
const RandomCase kRandomCases[] = {
    {"rom", ROM, "AUTO", false, false},
    {"single_port", SINGLE, "AUTO", false, false},
    {"dual_port_old_word", DUAL, "B20K", false, false},
    {"dual_port_logram_dont_care_new_word", DUAL, "LOGRAM", true, false},
    {"dual_port_b10k_dont_care_old_word", DUAL, "B10K", true, false},
    {"dual_port_grandram_zero", DUAL, "Grandram", false, true},
    {"true_dual_port", TRUE_DUAL, "AUTO", false, false},
};

INSTANTIATE_TEST_SUITE_P(Kinds, RamAgainstArray, ::testing::ValuesIn(kRandomCases),
                         [](const auto& info) { return info.param.name; });

// ----------------------------------------------------------- collisions

// True dual-port RAM of 8 words (word 3 holds 8), latency 1: each step's
// inputs, the outputs a and b shown after it, and its warnings.
TEST(Ram, TrueDualPortCollisions) {
  struct Step {
    double da;
    int aa;
    bool wa;
    double db;
    int ab;
    bool wb;
    // What the two outputs show once the step has been clocked, not what the step itself returns.
    double outA, outB;
    std::string warnings;
  };
  struct Row {
    std::string title;
    bool dontCare;
    std::vector<Step> steps;
  };
  const std::string head = "True Dual-Port RAM model/ram: ";
  const std::string unknown = ". Memory contents at this address will be Unknown (X) in hardware.";
  const std::string corruptA = warning(head + "a-side reading corrupt RAM data at address 3" + unknown);
  const std::string corruptB = warning(head + "b-side reading corrupt RAM data at address 3" + unknown);
  const std::string dontCare =
      warning(head + "writing while reading to address 3 with DONT_CARE option. Output may not match hardware.");
  // In the first row both ports write word 3, each shows its own data, and the word becomes
  // corrupt: later reads give 0 with a warning. In the fifth step b writes 9, which ends the
  // corruption. Port a, reading in that same cycle, still shows 0 but no longer warns, and the
  // last step reads 9 on both sides. In the one-writer rows the reading port shows the old word,
  // 8, and DONT_CARE adds a warning without changing the values.
  const Row rows[] = {
      {"both ports write one word; reads warn until a write",
       false,
       {{1, 3, true, 2, 3, true, 1, 2, warning(head + "simultaneous a and b side writing to address 3" + unknown)},
        {0, 3, false, 0, 5, false, 0, 5, corruptA},
        {0, 5, false, 0, 3, false, 5, 0, corruptB},
        {0, 3, false, 0, 3, false, 0, 0, corruptA + corruptB},
        {0, 3, false, 9, 3, true, 0, 9, ""},
        {0, 3, false, 0, 3, false, 9, 9, ""}}},
      {"port a writes what port b reads", false, {{5, 3, true, 0, 3, false, 5, 8, ""}, {0, 3, false, 0, 3, false, 5, 5, ""}}},
      {"port a writes what port b reads, DONT_CARE", true, {{5, 3, true, 0, 3, false, 5, 8, dontCare}}},
      {"port b writes what port a reads", false, {{0, 3, false, 6, 3, true, 8, 6, ""}, {0, 3, false, 0, 3, false, 6, 6, ""}}},
      {"port b writes what port a reads, DONT_CARE", true, {{0, 3, false, 6, 3, true, 8, 6, dontCare}}},
      {"two writes to different words", false,
       {{7, 1, true, 9, 2, true, 7, 9, ""}, {0, 2, false, 0, 1, false, 9, 7, ""}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    RamSetup s;
    s.kind = TRUE_DUAL;
    s.numwords = 8;
    s.initialization = "From MATLAB array";
    s.array = {0, 5, 0, 8, 0, 5, 0, 0};
    s.dontCare = row.dontCare;
    // A new block for each row, so neither writes nor corruption carry over into the next.
    auto d = makeRam(s, sfix(8, 8), sfix(8, 8), ufix(3, 3));
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
      const Step& t = row.steps[i];
      std::size_t at = d->console().size();
      d->step({t.da, double(t.aa), t.wa ? 1.0 : 0.0, t.db, double(t.ab), t.wb ? 1.0 : 0.0});
      EXPECT_EQ(d->console().substr(at), t.warnings) << "step " << i;
      // With latency 1 the result of the step just made is now at the outputs, so the input values
      // given here are fillers. The console was compared before this call, so the check above
      // covers the step alone.
      auto shown = d->outputsOnly({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
      EXPECT_EQ(asDouble(shown[0]), t.outA) << "step " << i;
      EXPECT_EQ(asDouble(shown[1]), t.outB) << "step " << i;
    }
  }
}

// An address of 2^32 + 5 in a 40-bit address type is out of range (not word
// 5): warned with its full value, read as zero, and a write stores nothing.
TEST(Ram, WideAddressesAreComparedWhole) {
  RamSetup s;
  s.kind = SINGLE;
  s.numwords = 8;
  s.initialization = "From MATLAB array";
  s.array = {0, 0, 0, 0, 0, 7, 0, 0};
  auto d = makeRam(s, ufix(8, 8), ufix(8, 8), ufix(40, 40));
  // This is 2^32 + 5, which a double holds exactly. Cut to 32 bits it would be 5, and word 5 holds
  // 7 so that such a wrap would be visible.
  const double wide = 4294967301.0;
  const std::string w = warning("Single-Port RAM model/ram: address 4294967301 is out of range (0 to 7)");
  d->step({0.0, wide, 0.0});
  EXPECT_EQ(d->console(), w);
  // Each step returns the result of the one before. This line therefore checks the first read
  // while clocking in the write of 9, whose result appears on the next line.
  EXPECT_EQ(d->stepDoubles({9.0, wide, 1.0})[0], 0.0) << "read as zero, not word 5";
  EXPECT_EQ(d->stepDoubles({0.0, 5.0, 0.0})[0], 9.0) << "the out-of-range write shows its data";
  EXPECT_EQ(d->stepDoubles({0.0, 5.0, 0.0})[0], 7.0) << "and stored nothing: word 5 is still 7";
  // One warning for the read and one for the write; the two later accesses to word 5 add nothing.
  EXPECT_EQ(d->console(), w + w);
}

// ------------------------------------------------------------------ set-up

// The word shown before the first read result, by memory type and kind, with
// g (the first cycle may be disabled: here a clock enable) and "dont_care"
// varied; w0 is word 0 (5), z zero. With latency 2 the first output is zero
// and the second the pre-load word.
TEST(Ram, PreloadTable) {
  // Columns: ROM, single-port, dual-port latency 1, dual-port latency 2,
  // true dual-port.
  const std::map<std::string, std::vector<std::string>> table = {
      {"AUTO", {"g", "g", "g", "g", "g"}},
      {"B9K", {"g", "w0", "w0", "g|dc", "g"}},
      {"B10K", {"g", "w0", "g|dc", "g|dc", "g"}},
      {"B20K", {"g", "w0", "g", "g", "g"}},
      {"B144K", {"g", "g", "g|dc", "g|dc", "g"}},
      {"LOGRAM", {"w0", "w0", "w0", "g&!dc", "g"}},
      {"Grandram", {"g", "w0", "w0", "z", "g"}},
      {"UNLISTED", {"g", "w0", "w0", "z", "g"}},
  };
  for (const auto& [type, columns] : table) {
    for (int column = 0; column < 5; ++column) {
      // Columns 2 and 3 are both the dual-port kind, split by latency, since its rule depends on
      // whether the outputs are registered. The other kinds use one column for both latencies.
      Kind kind = column == 0 ? ROM : column == 1 ? SINGLE : column < 4 ? DUAL : TRUE_DUAL;
      for (bool g : {false, true}) {
        for (bool dc : {false, true}) {
          for (bool registered : {false, true}) {
            // Keeps column 2 to latency 1 and column 3 to latency 2.
            if (kind == DUAL && registered != (column == 3)) continue;
            if (kind == DUAL && type == "LOGRAM" && !registered && !dc) continue;  // made registered; below
            SCOPED_TRACE(type + " column " + std::to_string(column) + (g ? " g" : "") + (dc ? " dc" : "") +
                         (registered ? " registered" : ""));
            RamSetup s;
            s.kind = kind;
            s.numwords = 4;
            s.memoryType = type;
            s.initialization = "From MATLAB array";
            s.array = {5, 6, 7, 8};
            s.ena = g;
            s.dontCare = dc;
            s.registered = registered;
            auto d = makeRam(s, ufix(8, 8), ufix(8, 8), ufix(2, 2));
            const std::string& rule = columns[static_cast<std::size_t>(column)];
            bool dcUsed = dc && (kind == DUAL || kind == TRUE_DUAL);
            // Decodes the table entry. "z" is zero in every case, and "w0" matches no condition,
            // so word 0 is shown. For example, "g|dc" without a clock enable but with DONT_CARE
            // gives zero, while "g&!dc" with both gives word 0.
            bool zero = rule == "z" || (rule == "g" && g) || (rule == "g|dc" && (g || dcUsed)) ||
                        (rule == "g&!dc" && g && !dcUsed);
            double w0 = type == "Grandram" ? 0.0 : 5.0;  // Grandram takes no initialisation
            double m = zero ? 0.0 : w0;
            std::vector<Input> inputs(ramInputs(kind, ufix(8, 8), ufix(2, 2), g).size(), Input(0.0));
            // The enable is high in both steps. The rule depends on whether the block has an
            // enable input at all, not on the level it has in the first cycle.
            if (g) inputs.back() = 1.0;
            auto first = d->stepDoubles(inputs);
            // Only the registered case looks at this value. With latency 1 the second output is
            // already the read of word 0 and says nothing about the pre-load.
            auto second = d->stepDoubles(inputs);
            for (std::size_t port = 0; port < first.size(); ++port) {
              EXPECT_EQ(first[port], registered ? 0.0 : m) << "port " << port;
              if (registered) {
                EXPECT_EQ(second[port], m) << "port " << port;
              }
            }
          }
        }
      }
    }
  }
}

// Each kind's ports, with and without a clock enable: a write through the
// write port (the ROM: the array) reads back; with a clock enable a cycle
// with the enable low neither writes nor reads.
TEST(Ram, PortLayouts) {
  for (Kind kind : {ROM, SINGLE, DUAL, TRUE_DUAL}) {
    for (bool ena : {false, true}) {
      SCOPED_TRACE(std::string(kindText(kind)) + (ena ? " with enable" : ""));
      RamSetup s;
      s.kind = kind;
      s.numwords = 4;
      s.ena = ena;
      s.initialization = "From MATLAB array";
      s.array = {0, 0, 3, 0};
      auto d = makeRam(s, ufix(4, 4), ufix(4, 4), ufix(2, 2));
      auto inputs = [&](double data, double address, bool write, double enable) {
        std::vector<Input> v;
        switch (kind) {
        case ROM: v = {address}; break;
        case SINGLE: v = {data, address, write ? 1.0 : 0.0}; break;
        case DUAL: v = {data, address, address, write ? 1.0 : 0.0}; break;
        // The b side stays on address 1 without writing, away from word 2, so no collision
        // disturbs the a side.
        case TRUE_DUAL: v = {data, address, write ? 1.0 : 0.0, 0.0, 1.0, 0.0}; break;
        }
        if (ena) v.push_back(enable);
        return v;
      };
      d->step(inputs(9, 2, true, 0.0));
      // This shows the result of the write cycle. Without an enable the single-port and true
      // dual-port kinds show the written 9, the dual-port kind the old word 3, and the ROM its
      // array word 3. With an enable that cycle was skipped, so the pre-load zero is still shown.
      EXPECT_EQ(d->stepDoubles(inputs(0, 2, false, 1.0))[0], ena ? 0.0 : (kind == ROM || kind == DUAL ? 3.0 : 9.0))
          << "with the enable low nothing was clocked";
      // The second read shows what is really stored: 9 for every writable kind without an enable,
      // the dual-port one included, and 3 where the write was skipped or cannot exist.
      double stored = kind == ROM || ena ? 3.0 : 9.0;
      EXPECT_EQ(d->stepDoubles(inputs(0, 2, false, 1.0))[0], stored);
    }
  }
}

// Unknown "ram_type" and "initialization" texts: a ROM (one input) that
// starts blank; "numwords" below 1 is refused.
TEST(Ram, UnknownTextsAndNoWords) {
  RamSetup s;
  s.ramType = "Quad RAM";
  // Differs from the known text by one lower-case letter, so this also checks that the comparison
  // is case-sensitive. Had the array been taken, the words would read 4.
  s.initialization = "from MATLAB array";
  s.array = {4, 4, 4, 4};
  s.numwords = 4;
  ModelDriver d(kLibrary, "RAM", ramParams(s), {ufix(2, 2)}, {ufix(4, 4)}, {ufix(4, 4), ufix(2, 2)});
  for (int a = 0; a < 4; ++a) d.step({double(a)});
  // Returns the read of address 3, clocked in by the last pass of the loop.
  EXPECT_EQ(d.stepDoubles({0.0})[0], 0.0) << "blank";
  EXPECT_EQ(d.console(), "");
  s.numwords = 0;
  EXPECT_EQ(raised([&] { ModelDriver(kLibrary, "RAM", ramParams(s), {ufix(2, 2)}, {ufix(4, 4)}, {ufix(4, 4), ufix(2, 2)}); }),
            "numwords>0");
  // One word is the least: it starts and holds its value.
  s.numwords = 1;
  s.initialization = "From MATLAB array";
  s.array = {9};
  ModelDriver one(kLibrary, "RAM", ramParams(s), {ufix(2, 2)}, {ufix(4, 4)}, {ufix(4, 4), ufix(2, 2)});
  one.step({0.0});
  EXPECT_EQ(one.stepDoubles({0.0})[0], 9.0);
  EXPECT_EQ(one.console(), "");
}

// "From MATLAB array": the counts and their messages, and the values that
// the data type cannot hold exactly (counted against the oracle).
TEST(Ram, MatlabArray) {
  struct Row {
    int numwords;
    std::size_t values;
    std::string console;
    std::string error;
  };
  const std::string head = "SingleRAM model/ram: The number of data values specified by the MATLAB expression (";
  // The rows pin down when extra values become an error: more than 100 extra and a total of at
  // least the square of the word count. 109 values for 8 words meet both (101 extra, 109 >= 64).
  // 350 values for 200 words are 150 extra but far below 40000, so they just warn.
  const Row rows[] = {
      {8, 3,
       warning(head + "3) is less than the number of words in the SingleRAM (8). The remaining 5 memory contents will "
                      "be set to zero."),
       ""},
      {8, 10,
       warning(head + "10) is greater than the number of words in the SingleRAM (8). The 2 extra values will be "
                      "discarded."),
       ""},
      {8, 108,
       warning(head + "108) is greater than the number of words in the SingleRAM (8). The 100 extra values will be "
                      "discarded."),
       ""},
      {8, 109, "",
       head + "109) is much greater than the number of words in the SingleRAM (8). Please check that the number of "
              "values specified by the MATLAB expression is correct."},
      {200, 350,
       warning(head + "350) is greater than the number of words in the SingleRAM (200). The 150 extra values will be "
                      "discarded."),
       ""},
      // The other bound: more than 100 extra values, one short of the square
      // of the word count, and the square.
      {12, 143,
       warning(head + "143) is greater than the number of words in the SingleRAM (12). The 131 extra values will be "
                      "discarded."),
       ""},
      {12, 144, "",
       head + "144) is much greater than the number of words in the SingleRAM (12). Please check that the number of "
              "values specified by the MATLAB expression is correct."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.values);
    RamSetup s;
    s.kind = SINGLE;
    s.numwords = row.numwords;
    s.initialization = "From MATLAB array";
    // Values 0 to 15 fit the 4-bit word exactly, so the inexact-value message cannot mix with the
    // count messages.
    for (std::size_t i = 0; i < row.values; ++i) s.array.push_back(double(i % 16));
    std::string error;
    std::string console;
    try {
      // For the error rows this throws, so the word checks are skipped and "console" stays empty,
      // as those rows expect.
      auto d = makeRam(s, ufix(4, 4), ufix(4, 4), ufix(8, 8));
      console = d->console();
      // The words: the values, zero past them.
      for (int a = 0; a < row.numwords; ++a) {
        double expected = static_cast<std::size_t>(a) < row.values ? double(a % 16) : 0.0;
        // The first step clocks the read in and the second returns it, since the latency is 1.
        d->step({0.0, double(a), 0.0});
        EXPECT_EQ(d->stepDoubles({0.0, double(a), 0.0})[0], expected) << a;
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(console, row.console);
  }

  // 0.5 and other values for an integer type: the count is the oracle's.
  RamSetup s;
  s.kind = ROM;
  s.numwords = 5;
  s.initialization = "From MATLAB array";
  s.array = {0.5, 3, -1.25, 2.75, 15};
  // The range is -8 to 7 with rounding and saturation, so 15 is stored as 7, 2.75 as 3 and 0.5 as
  // 1, while 3 is exact. The expected words below come from f.store, so they follow these modes.
  const PortDesc word = sfix(4, 4, sc_dt::SC_RND, sc_dt::SC_SAT);
  Format f = formatOf(word);
  int inexact = 0;
  for (double v : s.array) inexact += !f.exact(mpq_class(v));
  auto d = makeRam(s, word, word, ufix(3, 3));
  EXPECT_EQ(d->console(), warning("ROM model/ram: " + std::to_string(inexact) +
                                  " data value(s) specified by the MATLAB expression cannot be expressed exactly in "
                                  "the chosen data type.Data values that cannot be exactly represented are truncated "
                                  "to fit the data type"));
  for (std::size_t a = 0; a < s.array.size(); ++a) {
    d->step({double(a)});
    EXPECT_EQ(f.read(d->step({double(a)})[0]), f.store(mpq_class(s.array[a]))) << a;
  }
}

// "From HEX file": the reader's words; its errors pass out of start.
// "Grandram" takes no initialisation (a warning; no file is opened).
TEST(Ram, HexFileAndGrandram) {
  // The process id keeps test processes that run at the same time from writing each other's file.
  std::string path = ::testing::TempDir() + "/pendric_ram_" + std::to_string(::getpid()) + ".hex";
  {
    // The inner block closes the stream, so the contents are on disk before the block under test
    // reads them.
    std::ofstream out(path);
    // Intel HEX records of two bytes each, whose addresses 0, 1 and 2 count words, not bytes. The
    // checksum makes all bytes of a record sum to zero modulo 256: 02 + 12 + 34 is 48 hex, so B8
    // closes the first one. FFFF reads as -1 in the signed 16-bit type.
    out << ":020000001234B8\n:0200010056782F\n:02000200FFFFFE\n:00000001FF\n";
  }
  RamSetup s;
  s.numwords = 3;
  s.initialization = "From HEX file";
  s.file = path;
  auto d = makeRam(s, sfix(16, 16), sfix(16, 16), ufix(2, 2));
  const double expected[] = {0x1234, 0x5678, -1};
  for (int a = 0; a < 3; ++a) {
    d->step({double(a)});
    EXPECT_EQ(d->stepDoubles({double(a)})[0], expected[a]) << a;
  }
  EXPECT_EQ(d->console(), "");

  {
    std::ofstream out(path);
    out << ":0200010056782E\n:00000001FF\n";
  }
  EXPECT_EQ(raised([&] { makeRam(s, sfix(16, 16), sfix(16, 16), ufix(2, 2)); }),
            "model/ram: Invalid checksum while reading " + path + ", line number 1");
  s.file = path + ".missing";
  EXPECT_EQ(raised([&] { makeRam(s, sfix(16, 16), sfix(16, 16), ufix(2, 2)); }),
            "model/ram: Can't open file " + s.file + " for reading");
  std::filesystem::remove(path);

  // s.file still names the missing file, which has just been shown to raise an error when opened.
  // That this set-up succeeds proves that the file is not touched.
  s.memoryType = "Grandram";
  auto g = makeRam(s, sfix(16, 16), sfix(16, 16), ufix(2, 2));
  EXPECT_EQ(g->console(), warning("ROM: Cannot use Memory Initialization with Grandram block. The memory contents "
                                  "will be set to zero in simulation, Unknown (X) in hardware."));
  g->step({0.0});
  EXPECT_EQ(g->stepDoubles({0.0})[0], 0.0);
}

// A simple dual-port RAM on LOGRAM without registered outputs and without
// DONT_CARE: the warning, and outputs that lag two cycles behind the read
// address.
TEST(Ram, DualMemLogramIsRegistered) {
  RamSetup s;
  s.kind = DUAL;
  s.numwords = 4;
  s.memoryType = "LOGRAM";
  s.initialization = "From MATLAB array";
  s.array = {1, 2, 3, 4};
  auto d = makeRam(s, ufix(4, 4), ufix(4, 4), ufix(2, 2));
  EXPECT_EQ(d->console(), warning("Dual-Mem model/ram: LOGRAM outputs must be registered if not using DONT_CARE mixed "
                                  "read/write mode."));
  std::vector<double> seen;
  // "registered" was left false, yet the outputs behave as with latency 2: zero first, then the
  // pre-load word 0 (1), then words 2 and 3 (3 and 4). The last two addresses just clock the
  // earlier reads through.
  for (int a : {2, 3, 1, 0}) seen.push_back(d->stepDoubles({0.0, double(a), 0.0, 0.0})[0]);
  EXPECT_EQ(seen, (std::vector<double>{0, 1, 3, 4}));
}

} // namespace storage_ram_test
