// Stored integers and 32-bit regions, with GMP as the oracle: multi-word
// values of every word length from 33 to 128 bits cross a chain of region
// blocks under categories 9, 11 and 12; regions beyond the container; the
// conversion examples of narrow and four-word containers; exact source
// values; compliance.

#include "fixedpoint.h"
#include "simhost/simulation.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using simhost::Model;
using simhost::Simulation;
using simhost::WideStorage;

// The two's complement of v modulo 2^bits, exported by GMP in 32-bit words,
// least significant first, padded to bits / 32 words.
std::vector<uint32_t> gmpWords(const mpz_t v, int bits) {
  mpz_t t, m;
  mpz_init_set(t, v);
  mpz_init(m);
  mpz_ui_pow_ui(m, 2, static_cast<unsigned long>(bits));
  mpz_mod(t, t, m);
  std::vector<uint32_t> words(static_cast<size_t>(bits / 32), 0);
  size_t count = 0;
  mpz_export(words.data(), &count, -1, 4, -1, 0, t);
  mpz_clear(t);
  mpz_clear(m);
  return words;
}

std::vector<uint8_t> bytesOf(const std::vector<uint32_t>& words, size_t size) {
  std::vector<uint8_t> out(size);
  std::memcpy(out.data(), words.data(), size);
  return out;
}

int containerBits(int w, WideStorage storage) {
  if (storage == WideStorage::ChunkArray) return 128;
  if (storage == WideStorage::SingleWord && w <= 64) return 64;
  return 32 * ((w + 31) / 32);
}

TEST(Regions, MultiWordValuesCrossARegionChainBitExactAgainstGmp) {
  const int kValues = 5;
  for (WideStorage storage : {WideStorage::Chunks, WideStorage::SingleWord, WideStorage::ChunkArray}) {
    SCOPED_TRACE(static_cast<int>(storage));
    gmp_randstate_t random;
    gmp_randinit_mt(random);
    gmp_randseed_ui(random, 20261218u + static_cast<unsigned long>(storage));
    Model m("m");
    m.wideStorage(storage);
    struct Chain {
      int w;
      bool isSigned;
      std::vector<std::vector<uint32_t>> expected; // container words per value
      simhost::Recorder* recorder;
    };
    std::vector<Chain> chains;
    for (int w = 33; w <= 128; ++w) {
      for (bool isSigned : {false, true}) {
        Chain c{w, isSigned, {}, nullptr};
        std::vector<std::vector<uint32_t>> regions;
        mpz_t v;
        mpz_init(v);
        for (int i = 0; i < kValues; ++i) {
          mpz_urandomb(v, random, static_cast<mp_bitcnt_t>(w));
          if (i == 1) mpz_set_ui(v, 0);
          if (i == 2) { // all ones: -1 when signed, the maximum otherwise
            mpz_ui_pow_ui(v, 2, static_cast<unsigned long>(w));
            mpz_sub_ui(v, v, 1);
          }
          if (isSigned) { // the value of the w random bits as two's complement
            mpz_t half;
            mpz_init(half);
            mpz_ui_pow_ui(half, 2, static_cast<unsigned long>(w - 1));
            if (mpz_cmp(v, half) >= 0) {
              mpz_mul_2exp(half, half, 1);
              mpz_sub(v, v, half);
            }
            mpz_clear(half);
          }
          regions.push_back(gmpWords(v, 32 * ((w + 31) / 32)));
          c.expected.push_back(gmpWords(v, containerBits(w, storage)));
        }
        mpz_clear(v);
        std::string tag = std::to_string(w) + (isSigned ? "s" : "u");
        auto& x = m.addRegionSource("m/x" + tag, simhost::fixdt(isSigned, w, w % 7), std::move(regions));
        auto& r1 = m.addSFunction("m/a" + tag, "sh_region", {"4", "1"});
        auto& r2 = m.addSFunction("m/b" + tag, "sh_region", {"4", "1"});
        auto& r3 = m.addSFunction("m/c" + tag, "sh_region", {"4", "1"});
        c.recorder = &m.addRecorder("m/y" + tag);
        m.connect(x.out(0), r1.in(0));
        m.connect(r1.out(0), r2.in(0));
        m.connect(r2.out(0), r3.in(0));
        m.connect(r3.out(0), c.recorder->in(0));
        chains.push_back(std::move(c));
      }
    }
    gmp_randclear(random);
    Simulation sim(m);
    ASSERT_TRUE(sim.run(kValues)) << sim.errorText();
    for (const Chain& c : chains) {
      SCOPED_TRACE(std::to_string(c.w) + (c.isSigned ? " signed" : " unsigned"));
      ASSERT_EQ(c.recorder->bytes().size(), static_cast<size_t>(kValues));
      DTypeId id = sim.block(c.recorder->path()).input(0).dataType;
      SimStruct* S = sim.block(c.recorder->path()).simstruct();
      int expectedCategory = storage == WideStorage::ChunkArray ? 9 : storage == WideStorage::SingleWord && c.w <= 64 ? 11 : 12;
      EXPECT_EQ(ssGetDataTypeStorageContainCat(S, id), expectedCategory);
      size_t size = static_cast<size_t>(containerBits(c.w, storage) / 8);
      for (int i = 0; i < kValues; ++i)
        EXPECT_EQ(c.recorder->bytes()[static_cast<size_t>(i)], bytesOf(c.expected[static_cast<size_t>(i)], size)) << "value " << i;
    }
  }
}

TEST(Regions, BeyondTheContainerReadsTheSignAndDropsWrites) {
  Model m("m");
  m.addSFunction("m/r", "sh_region", {"4", "1"});
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  SimStruct* S = sim.block("m/r").simstruct();
  // Signed 40 bits in two chunks holding -2: regions 0 and 1 from the
  // container, 2 and 3 the sign extension; writes to 2 and 3 are dropped.
  DTypeId s40 = ssRegisterDataTypeFxpBinaryPoint(S, 1, 40, 0, 0);
  DTypeId u40 = ssRegisterDataTypeFxpBinaryPoint(S, 0, 40, 0, 0);
  uint8_t buffer[12];
  std::memset(buffer, 0xA5, sizeof buffer); // bytes 8 to 11 lie beyond the container
  uint32_t words[2] = {0xFFFFFFFEu, 0xFFFFFFFFu};
  std::memcpy(buffer, words, 8);
  EXPECT_EQ(ssFxpGetU32BitRegion(S, buffer, s40, 0), 0xFFFFFFFEu);
  EXPECT_EQ(ssFxpGetU32BitRegion(S, buffer, s40, 1), 0xFFFFFFFFu);
  EXPECT_EQ(ssFxpGetU32BitRegion(S, buffer, s40, 2), 0xFFFFFFFFu);
  EXPECT_EQ(ssFxpGetU32BitRegion(S, buffer, s40, 3), 0xFFFFFFFFu);
  EXPECT_EQ(ssFxpGetU32BitRegion(S, buffer, s40, 7), 0xFFFFFFFFu);
  ssFxpSetU32BitRegion(S, buffer, s40, 0x12345678u, 2);
  ssFxpSetU32BitRegion(S, buffer, s40, 0x12345678u, 3);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(buffer[i], 0xA5) << i;
  ssFxpSetU32BitRegion(S, buffer, s40, 0x000000ABu, 1);
  ssFxpSetU32BitRegion(S, buffer, s40, 0x12345678u, 0);
  std::memcpy(words, buffer, 8);
  EXPECT_EQ(words[0], 0x12345678u);
  EXPECT_EQ(words[1], 0x000000ABu);
  // An unsigned type reads zeros beyond its container.
  std::memset(buffer, 0xFF, 8);
  EXPECT_EQ(ssFxpGetU32BitRegion(S, buffer, u40, 2), 0u);
  // A signed 5-bit type with 2 fraction bits in an 8-bit container holding
  // the byte -3: region 0 reads the sign-extended word; a write keeps only
  // the container's byte.
  DTypeId s5 = ssRegisterDataTypeFxpBinaryPoint(S, 1, 5, 2, 0);
  EXPECT_EQ(ssGetDataTypeStorageContainCat(S, s5), FXP_STORAGE_INT8);
  EXPECT_EQ(ssGetDataTypeStorageContainerSize(S, s5), 1);
  uint8_t byte[2] = {0xFD, 0x5A};
  EXPECT_EQ(ssFxpGetU32BitRegion(S, byte, s5, 0), 0xFFFFFFFDu);
  EXPECT_EQ(ssFxpGetU32BitRegion(S, byte, s5, 1), 0xFFFFFFFFu);
  ssFxpSetU32BitRegion(S, byte, s5, 0x00000102u, 0);
  EXPECT_EQ(byte[0], 0x02);
  EXPECT_EQ(byte[1], 0x5A);
  EXPECT_EQ(ssGetErrorStatus(S), nullptr);
}

TEST(Regions, ConversionExamplesThroughSourcesAndRecorders) {
  // -0.75 in a signed 5-bit type with 2 fraction bits is the byte -3 in an
  // 8-bit container; a 40-bit value in the four-word array has bits 31..0
  // in word 0, bits 39..32 in the low byte of word 1, words 2 and 3 zero.
  Model m("m");
  m.wideStorage(WideStorage::ChunkArray);
  auto& a = m.addSource("m/a", simhost::fixdt(true, 5, 2), {-0.75, 3.75, -4.0});
  auto& b = m.addSource("m/b", simhost::fixdt(false, 40, 0), {static_cast<double>(0xAB12345678ull)});
  auto& c = m.addSource("m/c", simhost::fixdt(true, 40, 0), {static_cast<double>(0x2B12345678ull), -1.0});
  auto& ra = m.addRecorder("m/ra");
  auto& rb = m.addRecorder("m/rb");
  auto& rc = m.addRecorder("m/rc");
  m.connect(a.out(0), ra.in(0));
  m.connect(b.out(0), rb.in(0));
  m.connect(c.out(0), rc.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  ASSERT_EQ(ra.bytes().size(), 2u);
  // Category 9 holds even the 5-bit type in four words: -3 sign-extended.
  std::vector<uint8_t> minus3(16, 0xFF);
  minus3[0] = 0xFD;
  EXPECT_EQ(ra.bytes()[0], minus3);
  EXPECT_EQ(ra.storedIntegers(), (std::vector<long long>{-3, 15}));
  EXPECT_EQ(ra.values(), (std::vector<double>{-0.75, 3.75}));
  std::vector<uint32_t> words(4);
  std::memcpy(words.data(), rb.bytes()[0].data(), 16);
  EXPECT_EQ(words, (std::vector<uint32_t>{0x12345678u, 0xABu, 0, 0}));
  std::memcpy(words.data(), rc.bytes()[0].data(), 16);
  EXPECT_EQ(words, (std::vector<uint32_t>{0x12345678u, 0x2Bu, 0, 0}));
  EXPECT_EQ(rc.storedIntegers(), (std::vector<long long>{0x2B12345678ll, -1}));

  // The same 5-bit example in its own 8-bit container.
  Model n("m");
  auto& a2 = n.addSource("m/a", simhost::fixdt(true, 5, 2), {-0.75});
  auto& r2 = n.addRecorder("m/r");
  n.connect(a2.out(0), r2.in(0));
  Simulation sim2(n);
  ASSERT_TRUE(sim2.run(1)) << sim2.errorText();
  EXPECT_EQ(r2.bytes()[0], std::vector<uint8_t>{0xFD});
  EXPECT_EQ(r2.values(), std::vector<double>{-0.75});
}

TEST(Regions, SourceValuesArriveAsExactStoredIntegersAndInexactOnesAreRefused) {
  // Stored integers of fixed-point sources against GMP's exact rationals.
  struct Case {
    bool isSigned;
    int w, f;
    std::vector<double> values;
  };
  for (const Case& c : {Case{true, 16, 8, {1.5, -2.0, 0.25, -128.0, 127.99609375}},
                        Case{false, 12, 4, {0.0625, 255.9375, 3.0}}, Case{true, 8, -3, {-1024.0, 8.0, 1016.0}},
                        Case{true, 53, 20, {-4294967296.0, 1.0 / 1048576}}, Case{false, 64, 0, {18446744073709549568.0}}}) {
    Model m("m");
    auto& x = m.addSource("m/x", simhost::fixdt(c.isSigned, c.w, c.f), c.values);
    auto& y = m.addRecorder("m/y");
    m.connect(x.out(0), y.in(0));
    Simulation sim(m);
    ASSERT_TRUE(sim.run(static_cast<int>(c.values.size()))) << sim.errorText();
    std::vector<long long> expected;
    for (double v : c.values) {
      mpq_t q;
      mpq_init(q);
      mpq_set_d(q, v);
      if (c.f >= 0)
        mpq_mul_2exp(q, q, static_cast<mp_bitcnt_t>(c.f));
      else
        mpq_div_2exp(q, q, static_cast<mp_bitcnt_t>(-c.f));
      ASSERT_EQ(mpz_cmp_ui(mpq_denref(q), 1), 0);
      mpz_t low;
      mpz_init(low);
      mpz_fdiv_r_2exp(low, mpq_numref(q), 64); // the 64-bit pattern
      uint64_t bits = 0;
      mpz_export(&bits, nullptr, -1, 8, 0, 0, low);
      expected.push_back(static_cast<long long>(bits));
      mpz_clear(low);
      mpq_clear(q);
    }
    EXPECT_EQ(y.storedIntegers(), expected);
  }
  for (auto [type, value, text] : {std::tuple{simhost::fixdt(true, 16, 8), 0.3, "value 0.3 is not exact in sfix16_En8"},
                                   {simhost::fixdt(true, 8, 0), 128.0, "value 128 is not exact in int8"},
                                   {simhost::fixdt(false, 8, 1), -0.5, "value -0.5 is not exact in ufix8_En1"},
                                   {simhost::singleType(), 0.1, "value 0.1 is not exact in single"},
                                   {simhost::booleanType(), 2.0, "value 2 is not exact in boolean"}}) {
    Model m("m");
    m.addSource("m/x", type, {0.0, value});
    Simulation sim(m);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), std::string("source 'm/x': ") + text);
    EXPECT_EQ(sim.errorBlock(), "m/x");
  }
  Model m("m");
  m.addRegionSource("m/x", simhost::fixdt(true, 40, 0), {{0u, 0x00000080u}});
  Simulation sim(m);
  EXPECT_FALSE(sim.compile());
  EXPECT_NE(sim.errorText().find("source 'm/x': regions {0x00000000, 0x00000080} are not exact in sfix40"),
            std::string::npos)
      << sim.errorText();
}

TEST(Regions, RegionAccessWithoutComplianceStopsTheRunNamingTheBlock) {
  Model m("m");
  auto& x = m.addSource("m/x", simhost::fixdt(true, 40, 0), {5.0});
  auto& r = m.addSFunction("m/r", "sh_region", {"2", "0"});
  m.connect(x.out(0), r.in(0));
  Simulation sim(m);
  EXPECT_FALSE(sim.run(1));
  EXPECT_EQ(sim.errorBlock(), "m/r");
  EXPECT_EQ(sim.errorText(),
            "block 'm/r': ssFxpGetU32BitRegion without declaring 32-bit region compliance (ssFxpSetU32BitRegionCompliant)");
}

} // namespace
