// The NCO against MPFR's sine and cosine, driven through its fields as the
// NCO block drives it.

#include <gtest/gtest.h>

#include <mpfr.h>

#include "frontend_support.h"
#include "ip_support.h"
#include "mqx_common/memory_map.h"

namespace ip_nco_test {

// The increment table holds banks * channels entries. Each cycle serves one slot of up to `wires`
// channels, so 3 channels on 2 wires need two cycles to be served once.
struct Config {
  int accumulator, tableBits, width, channels, banks, wires;
};

// round(a * sin(2 pi q / 2^T)), round(a * cos(...)), a = 2^(W-1) - 1, to
// nearest, ties away from zero, from mpfr_sin_cos at 256 bits.
std::pair<long, long> reference(long q, int T, int W) {
  // q counts steps of a turn of 2^T points. With T = 2, W = 8 and q = 1 the angle is pi/2 and a is
  // 127, which gives {127, 0}: the tiny cosine left by the rounded pi becomes 0 in mpfr_round.
  mpfr_t pi, x, s, c;
  mpfr_inits2(256, pi, x, s, c, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_mul_si(x, pi, 2 * q, MPFR_RNDN);
  mpfr_div_2si(x, x, T, MPFR_RNDN);
  mpfr_sin_cos(s, c, x, MPFR_RNDN);
  const long a = (1L << (W - 1)) - 1;
  mpfr_mul_si(s, s, a, MPFR_RNDN);
  mpfr_mul_si(c, c, a, MPFR_RNDN);
  mpfr_round(s, s);
  mpfr_round(c, c);
  const std::pair<long, long> out{mpfr_get_si(s, MPFR_RNDN), mpfr_get_si(c, MPFR_RNDN)};
  mpfr_clears(pi, x, s, c, static_cast<mpfr_ptr>(nullptr));
  return out;
}

// The reference oscillator: per channel an accumulator.
struct Oscillator {
  int A, T, W, C, B;
  std::vector<double> table;  // B x C, column-major
  std::vector<std::uint64_t> acc;
  std::uint64_t mask() const { return A >= 64 ? ~0ULL : (1ULL << A) - 1; }
  // The outputs of channel c in a valid cycle.
  std::pair<long, long> step(int c, int bank, std::uint64_t phase, bool sync) {
    const int b = bank < B ? bank : 0;
    const auto entry = static_cast<std::uint64_t>(table[static_cast<std::size_t>(b + B * c)]);
    std::uint64_t& a = acc[static_cast<std::size_t>(c)];
    // The accumulator moves before it is read, so the first output after a zero state already
    // includes one increment. A sync yields 0 itself, with no increment added in that cycle.
    a = sync ? 0 : (a + (entry & mask())) & mask();
    // The phase offset enters this sum but not acc, so it shifts a single output and leaves later
    // cycles alone.
    const std::uint64_t p = (a + phase) & mask();
    // The top T bits pick the point of the turn: with A = 16 and T = 8, p = 0x4000 gives q = 64, a
    // quarter of 256. Lower bits are dropped, not rounded.
    const long q = static_cast<long>(p >> (A - T));

    std::pair<long, long> v = reference(q, T, W);
    // Bit A of an entry inverts the sine, bit A + 1 the cosine. Negation cannot leave the W-bit
    // range, because the amplitude ends at 2^(W-1) - 1.
    if ((entry >> A) & 1) v.first = -v.first;
    if ((entry >> (A + 1)) & 1) v.second = -v.second;
    return v;
  }
};

void PrintTo(const Config& c, std::ostream* os) {
  *os << "accumulator " << c.accumulator << ", table " << c.tableBits << " bits, width " << c.width << ", "
      << c.channels << " channels, " << c.banks << " banks, " << c.wires << " wires";
}

class MqxNco : public ::testing::TestWithParam<Config> {};

TEST_P(MqxNco, SineAndCosineOfEveryChannelMatchMpfr) {
  const Config c = GetParam();
  frontend::SignalScope signals;
  CModelOptions options(true);
  std::mt19937_64 random(static_cast<unsigned>(c.accumulator * 7 + c.tableBits));
  std::vector<double> table;
  for (int i = 0; i < c.banks * c.channels; ++i) {
    const std::uint64_t inc = random() & ((1ULL << c.accumulator) - 1);
    const std::uint64_t flips = random() % 4;
    table.push_back(static_cast<double>(inc | (flips << c.accumulator)));
  }
  CNCO nco(&options, "nco", c.channels, c.banks, c.wires, c.accumulator, c.tableBits, c.width, false, false, true,
           table.data(), false, false, 0, "bus");
  nco.Make();
  nco.Reset();
  Oscillator ref{c.accumulator, c.tableBits, c.width, c.channels, c.banks, table,
                 std::vector<std::uint64_t>(static_cast<std::size_t>(c.channels), 0)};
  // Rounded up: 3 channels on 2 wires give (3 + 1) / 2 = 2 slots, and the second slot has a lane
  // without a channel.
  const int slots = (c.channels + c.wires - 1) / c.wires;
  const int latency = nco.inputToOutputLatency(true);
  struct Expected {
    bool valid;
    int channel;
    std::vector<std::pair<long, long>> lanes;
    long bank;
  };
  std::vector<Expected> expected;
  // The additional latency cycles are idle and push the last of the 60 stimuli out, so that each
  // one is compared.
  for (int t = 0; t < 60 + latency; ++t) {
    // Slots in order; now and then an idle cycle and a slot beyond the
    // channels' slots.
    const bool valid = t < 60 && t % 5 != 4;
    // In cycles 3, 8, 13 and so on the slot is one past the last while valid stays set. Valid and
    // the channel number must still come out, but the lanes are zero and no accumulator advances.
    const int slot = t % 5 == 3 ? slots : t % slots;
    nco.validIn = valid;
    nco.channelIn = slot;
    // The range includes c.banks, one past the last bank. The increment then comes from bank 0,
    // yet bankOut must show the number as it was sent.
    nco.bankIn = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(c.banks + 1));
    Expected e{valid, slot, {}, nco.bankIn};
    for (int w = 0; w < c.wires; ++w) {
      nco.phaseIn[static_cast<std::size_t>(w)] = static_cast<std::int64_t>(random() & ((1ULL << c.accumulator) - 1));
      nco.syncIn[static_cast<std::size_t>(w)] = random() % 7 == 0 ? 1 : 0;
      const int ch = slot * c.wires + w;
      // step() changes the accumulator, so it must run once per lane and not at all for idle or
      // unused lanes. Those still need their {0, 0}, because the comparison below indexes lanes by
      // wire.
      if (valid && slot < slots && ch < c.channels)
        e.lanes.push_back(ref.step(ch, static_cast<int>(nco.bankIn),
                                   static_cast<std::uint64_t>(nco.phaseIn[static_cast<std::size_t>(w)]),
                                   nco.syncIn[static_cast<std::size_t>(w)] != 0));
      else
        e.lanes.push_back({0, 0});
    }
    expected.push_back(e);
    nco.Execute();
    nco.StepTestbench();
    if (t < latency) continue;
    const Expected& want = expected[static_cast<std::size_t>(t - latency)];
    ASSERT_EQ(nco.validOut, want.valid) << "cycle " << t;
    ASSERT_EQ(nco.channelOut, static_cast<std::uint8_t>(want.channel)) << "cycle " << t;
    ASSERT_EQ(nco.bankOut, want.bank) << "cycle " << t;
    for (int w = 0; w < c.wires; ++w) {
      ASSERT_EQ(nco.sinOut[static_cast<std::size_t>(w)], want.lanes[static_cast<std::size_t>(w)].first)
          << "sine, cycle " << t << ", wire " << w;
      ASSERT_EQ(nco.cosOut[static_cast<std::size_t>(w)], want.lanes[static_cast<std::size_t>(w)].second)
          << "cosine, cycle " << t << ", wire " << w;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Configurations, MqxNco,
                         ::testing::Values(Config{16, 8, 12, 1, 1, 1}, Config{32, 12, 18, 3, 2, 2},
                                           Config{24, 10, 32, 5, 3, 1}, Config{40, 14, 2, 2, 1, 2},
                                           Config{3, 2, 8, 4, 2, 4}),
                         [](const ::testing::TestParamInfo<Config>& info) { return "case" + std::to_string(info.index); });

// An increment of 2^(A-2) is a quarter turn, so q runs through 256, 512, 768 and 0 of 1024, where
// sine and cosine are exactly 0 or plus or minus 32767. The sequence starts at 256 because the
// increment is added before the output.
TEST(MqxNcoQuarterTurn, GivesExactlyPlusMinusAmplitudeAndZero) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  const int A = 20, T = 10, W = 16;
  const double table[] = {static_cast<double>(1 << (A - 2))};
  CNCO nco(&options, "quarter", 1, 1, 1, A, T, W, false, false, true, table, false, false, 0, "bus");
  nco.Make();
  nco.Reset();
  const long a = (1L << (W - 1)) - 1;
  const std::vector<std::pair<long, long>> turn{{a, 0}, {0, -a}, {-a, 0}, {0, a}};
  std::vector<std::pair<long, long>> seen;
  for (int t = 0; t < 12 + nco.inputToOutputLatency(true); ++t) {
    nco.validIn = true;
    nco.channelIn = 0;
    nco.Execute();
    // Results are gathered by validOut, not by counted latency, so the check below concerns their
    // order.
    if (nco.validOut) seen.push_back({nco.sinOut[0], nco.cosOut[0]});
  }
  // Two full turns at least, which includes the wrap through 0; an empty list would otherwise pass
  // the loop.
  ASSERT_GE(seen.size(), 8u);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], turn[i % 4]) << "step " << i;
}

TEST(MqxNcoBus, IncrementsWrittenAndReadAndErrorsReachTheCallback) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  const int A = 16, T = 8, W = 12, C = 2, B = 2;
  // e(b, c) at increments[b + B c]; on the bus at base + b C + c.
  const double table[] = {100, 200, 300, 400};
  CNCO nco(&options, "bus", C, B, 1, A, T, W, true, true, true, table, true, false, 8, "bus");
  // An error inside Execute reaches the callback with its text.
  std::string seen;
  nco.setErrorCallback([](CModel*, int, const char* text, void* user) { *static_cast<std::string*>(user) = text; },
                       &seen);
  nco.Execute();
  EXPECT_NE(seen.find("'bus' is not made"), std::string::npos) << seen;
  nco.Make();
  nco.Reset();
  // One cycle with the given bus inputs. validIn stays false so that the accumulators keep their
  // 0, on which the check of the written entry further down depends.
  auto cycle = [&](const MeridelMMPortValues& bus) {
    nco.setMeridelInputValues(bus);
    nco.validIn = false;
    nco.Execute();
    return nco.readMeridelValues();
  };
  MeridelMMPortValues read;
  read.read = 1;
  for (int b = 0; b < B; ++b)
    for (int c = 0; c < C; ++c) {
      // Table order and bus order differ: e(1, 0) is table[1] = 200 and sits at address 8 + 1 * 2
      // + 0 = 10, while e(0, 1) is table[2] = 300 at address 9.
      read.address = 8 + b * C + c;
      cycle(read);
      // The answer to a read appears one cycle after the request, so a cycle with an idle bus
      // collects it.
      const MeridelMMPortValues answer = cycle(MeridelMMPortValues());
      EXPECT_EQ(answer.readDataValid, 1);
      EXPECT_EQ(answer.readData, static_cast<std::int64_t>(table[b + B * c])) << "e(" << b << ", " << c << ")";
    }
  // A write of e(1, 0) with both inversion bits: read back, and in force.
  MeridelMMPortValues write;
  write.write = 1;
  write.address = 8 + 1 * C + 0;
  // With A = 16 this is 3 * 65536 + 16384 = 212992, the increment part being a quarter of 65536.
  write.writeData = (3LL << A) | (1LL << (A - 2));
  cycle(write);
  read.address = 8 + 1 * C + 0;
  cycle(read);
  EXPECT_EQ(cycle(MeridelMMPortValues()).readData, write.writeData);
  // The written entry drives channel 0 in bank 1: a quarter turn, inverted
  // (the accumulators still hold 0: no valid cycle went by). A reset would
  // restore the configured entries.
  const long a = (1L << (W - 1)) - 1;
  std::vector<std::pair<long, long>> seen2;
  for (int t = 0; t < 6 + nco.inputToOutputLatency(true); ++t) {
    nco.validIn = true;
    nco.channelIn = 0;
    nco.bankIn = 1;
    nco.Execute();
    if (nco.validOut) seen2.push_back({nco.sinOut[0], nco.cosOut[0]});
  }
  ASSERT_GE(seen2.size(), 4u);
  // The plain quarter turn (2047, 0) becomes (-2047, 0) through the inversion bits, and the next
  // step (0, -2047) becomes (0, 2047).
  EXPECT_EQ(seen2[0], std::make_pair(-a, 0L));
  EXPECT_EQ(seen2[1], std::make_pair(0L, a));
  // The memory map range of the exposed bus.
  MemoryMap map(16, 32, false);
  nco.SetSimulinkPath("top/NCO");
  nco.AddToMemoryMap(map);
  ASSERT_EQ(map.entries().size(), 1u);
  // The range covers B * C = 4 words from base 8, each 18 bits wide: the 16-bit increment and its
  // two inversion bits.
  EXPECT_EQ(map.entries()[0].address, 8u);
  EXPECT_EQ(map.entries()[0].words, 4u);
  EXPECT_EQ(map.entries()[0].width, A + 2);
  EXPECT_EQ(map.entries()[0].mode, 3);
  EXPECT_EQ(map.entries()[0].owner, "top/NCO");
}

TEST(MqxNcoRefusals, EachCheckNamesItsParameter) {
  struct Row {
    const char* what;
    int A, T, W, C, B, o;
    double entry;
    int base;
    const char* parameter;
  };
  // Each row puts one parameter out of range. 262144 is 2^18, one more than 16 + 2 bits can hold,
  // and 65536 is the first address that needs 17 bits.
  const std::vector<Row> rows = {
      {"accumulator of 61 bits", 61, 8, 12, 1, 1, 1, 1, 0, "'accumulatorWidth'"},
      {"table of 1 bit", 16, 1, 12, 1, 1, 1, 1, 0, "'tableSize'"},
      {"table wider than the accumulator", 8, 9, 12, 1, 1, 1, 1, 0, "'tableSize'"},
      {"table of 17 bits", 24, 17, 12, 1, 1, 1, 1, 0, "'tableSize'"},
      {"output of 33 bits", 16, 8, 33, 1, 1, 1, 1, 0, "'outputWidth'"},
      {"no bank", 16, 8, 12, 1, 0, 1, 1, 0, "'rows'"},
      {"no channel", 16, 8, 12, 0, 1, 1, 1, 0, "'channels'"},
      {"no output wire", 16, 8, 12, 1, 1, 0, 1, 0, "'outputWires'"},
      {"300 slots", 16, 8, 12, 300, 1, 1, 1, 0, "'channels'"},
      {"a fractional entry", 16, 8, 12, 1, 1, 1, 2.5, 0, "'increments'"},
      {"an entry beyond A + 2 bits", 16, 8, 12, 1, 1, 1, 262144, 0, "'increments'"},
      {"a bus range beyond the address width", 16, 8, 12, 1, 1, 1, 1, 65536, "'address'"},
  };
  CModelOptions options(true);
  for (const Row& r : rows) {
    frontend::SignalScope signals;
    std::vector<double> table(static_cast<std::size_t>(std::max(r.C * r.B, 0)), r.entry);
    CNCO nco(&options, "nco", r.C, r.B, r.o, r.A, r.T, r.W, true, true, true, table.data(), true, false, r.base, "bus");
    const std::string error = iptest::errorOf([&] { nco.Make(); });
    EXPECT_NE(error.find("parameter " + std::string(r.parameter)), std::string::npos) << r.what << ": " << error;
  }
  // A constant NCO has no bus, whatever its address.
  frontend::SignalScope signals;
  const double one[] = {1};
  // The base 65536 is the one refused in the last row; here the second flag after the table is
  // set, and Make has to accept it.
  CNCO constant(&options, "constant", 1, 1, 1, 16, 8, 12, true, true, true, one, true, true, 65536, "bus");
  EXPECT_NO_THROW(constant.Make());
  MemoryMap map(16, 32, false);
  constant.AddToMemoryMap(map);
  EXPECT_TRUE(map.entries().empty());
}

} // namespace ip_nco_test
