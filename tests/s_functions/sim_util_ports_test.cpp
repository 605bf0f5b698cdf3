// Port buffers to and from WideTypedFormat values. The expected integers and
// bytes are computed here with GMP from the two's-complement definition; the
// buffers are the host's own (a driver block's output feeding a consumer
// block's input), and multi-word values are also read back through the
// host's 32-bit regions.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "fixedpoint.h"
#include "mqx_sfunc_common/type_readers.h"
#include "probe_model.h"
#include "sim_util/sim_util.h"

using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using mqx_prim_testing::valueOf;
using simulation::WideTypedFormat;

namespace {

// The port's values read by the helper.
std::vector<WideTypedFormat> readPort(SimStruct* S, int port, int width, bool isSigned) {
  // A complex element gives two values, so a complex port of width 3 needs room for 6. The helper
  // receives a bare pointer without a length, so the vector must have its full size before the
  // call.
  const int n = ssGetInputPortWidth(S, port) * (ssGetInputPortComplexSignal(S, port) == COMPLEX_YES ? 2 : 1);
  std::vector<WideTypedFormat> values(static_cast<size_t>(n));
  EXPECT_EQ(readInputPortValues(S, port, width, isSigned, values.data()), n);
  return values;
}

void setValue(WideTypedFormat& w, const mpz_class& v) { mpz_set(w.m_value, v.get_mpz_t()); }

// The low `bits` bits of v (two's complement) as a non-negative number.
mpz_class lowBits(const mpz_class& v, unsigned long bits) {
  mpz_class r;
  // The floor remainder lies in 0 to 2^bits - 1 for negative v as well, which makes it the two's
  // complement pattern: -3 with 8 bits gives 253. A truncating remainder would keep the sign and
  // return -3.
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), bits);
  return r;
}

// The low w bits of v read as a signed (two's complement) or unsigned number.
mpz_class interpret(const mpz_class& v, int w, bool isSigned) {
  mpz_class r = lowBits(v, static_cast<unsigned long>(w));
  // With the top bit set, the pattern stands for itself minus 2^w. For w = 4 the pattern 9 (1001)
  // becomes 9 - 16 = -7; for w = 1 a signed type holds 0 and -1. w must be at least 1, since w - 1
  // is a bit index.
  if (isSigned && mpz_tstbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(w - 1))) r -= mpz_class(1) << w;
  return r;
}

// `size` bytes holding the low 8 * size bits of v, least significant first.
std::vector<unsigned char> bytesOf(const mpz_class& v, int size) {
  // mpz_export writes as many bytes as the number needs, and none for zero, so the rest must be
  // zero beforehand. With the least significant byte first, the untouched bytes are the high ones:
  // 258 in 4 bytes gives 02 01 00 00.
  std::vector<unsigned char> bytes(static_cast<size_t>(size), 0);
  // mpz_export ignores the sign, so a negative v is turned into its pattern first: -2 in one byte
  // must give FE, not 02. The same step keeps the export within the buffer.
  const mpz_class low = lowBits(v, 8ul * static_cast<unsigned long>(size));
  size_t count = 0;
  mpz_export(bytes.data(), &count, -1, 1, 0, 0, low.get_mpz_t());
  return bytes;
}

// The result is non-negative whatever the bytes mean: FF FF gives 65535, not -1. It has to be
// compared with a pattern, not with a signed value.
mpz_class fromBytes(const unsigned char* bytes, int size) {
  mpz_class v;
  mpz_import(v.get_mpz_t(), static_cast<size_t>(size), -1, 1, 0, 0, bytes);
  return v;
}

// Random values of a w-bit type, its extremes, 0 and -1 among them.
std::vector<mpz_class> randomValues(gmp_randclass& random, int w, bool isSigned, int count) {
  std::vector<mpz_class> values;
  const mpz_class span = mpz_class(1) << w;
  // For w = 8 the range starts at -128 or 0 and ends span - 1 higher, at 127 or 255, so adding w
  // random bits to low stays inside it. The fixed values are kept even if count is smaller; a
  // caller needing exactly count values asks for at least 4.
  const mpz_class low = isSigned ? -(span / 2) : mpz_class(0);
  values.push_back(low);
  values.push_back(low + span - 1);
  values.push_back(0);
  if (isSigned) values.push_back(-1);
  while (static_cast<int>(values.size()) < count) values.push_back(low + random.get_z_bits(w));
  return values;
}

// A driver block "d<name>" with one output of `spec` feeding a consumer
// "c<name>" that inherits it.
void addPair(ProbeModel& m, const std::string& name, const std::string& spec) {
  // In the specification a number after the type sets the port width, and a further "c" makes the
  // port complex. Pairs must be added before the model is started; the tests find both blocks
  // again by the "d" and "c" prefixes.
  auto& d = m.probe("d" + name, probeParameters("Add", 0, 1, "", spec));
  auto& c = m.probe("c" + name, probeParameters("Add", 1, 0));
  m.model().connect(d.out(0), c.in(0));
}

struct Container {
  const char* type;
  int bits;
  bool isSigned;
};

const Container kContainers[] = {{"int8", 8, true},   {"uint8", 8, false},  {"int16", 16, true},
                                 {"uint16", 16, false}, {"int32", 32, true}, {"uint32", 32, false}};

} // namespace

// The ports have 4096 = 2^12 elements, one for each pattern of the widest width tried. A narrower
// width fills and checks the first 2^w elements; the others are read too but not compared.
TEST(PortValues, NativeContainersReadEveryBitPatternOfWidthsUpTo12) {
  ProbeModel m;
  for (const Container& c : kContainers) addPair(m, c.type, std::string(c.type) + ":4096");
  ASSERT_TRUE(m.start());
  std::mt19937_64 junk(7);

  for (const Container& c : kContainers) {
    SimStruct* driver = m.block(std::string("d") + c.type);
    SimStruct* consumer = m.block(std::string("c") + c.type);
    auto* buffer = static_cast<unsigned char*>(ssGetOutputPortSignal(driver, 0));
    const int size = c.bits / 8;
    for (int w = 1; w <= std::min(12, c.bits); ++w) {
      SCOPED_TRACE(std::string(c.type) + " width " + std::to_string(w));
      // Every pattern of w bits, with random bits above them in the container.
      for (int p = 0; p < (1 << w); ++p) {
        // With w = 12, p = 0x800 and junk whose lowest hex digit is 7, the int16 container holds
        // 0x7800: positive as an int16, yet -2048 as a 12-bit value. bytesOf drops what lies
        // beyond the container, so at w = c.bits no junk is left.
        const mpz_class raw = mpz_class(p) + (mpz_class(static_cast<unsigned long>(junk())) << w);
        const auto bytes = bytesOf(raw, size);
        std::memcpy(buffer + static_cast<size_t>(p) * static_cast<size_t>(size), bytes.data(), bytes.size());
      }
      // The flag passed is the opposite of the container's own signedness, which the expected
      // value uses. For int8 at width 8 the byte FF must come back as -1 although false was
      // passed.
      const auto values = readPort(consumer, 0, w, !c.isSigned /* ignored for native containers */);
      for (int p = 0; p < (1 << w); ++p) {
        const WideTypedFormat& v = values[static_cast<size_t>(p)];
        ASSERT_EQ(valueOf(v), interpret(p, w, c.isSigned)) << "pattern " << p;
        ASSERT_EQ(v.getSimPortType(), simulation::SPT_FIXED);
        ASSERT_EQ(v.getVarType(), &simulation::WideFixedType::legacy);
      }
    }
  }
  // A signed 12-bit value with bit 11 set in an int16 container is negative.
  SimStruct* consumer = m.block("cint16");
  auto* buffer = static_cast<std::int16_t*>(ssGetOutputPortSignal(m.block("dint16"), 0));
  buffer[0] = 0x0800;
  buffer[1] = static_cast<std::int16_t>(0x7FFF); // bits above 12 ignored: -1
  const auto values = readPort(consumer, 0, 12, true);
  EXPECT_EQ(valueOf(values[0]), -2048);
  EXPECT_EQ(valueOf(values[1]), -1);
}

TEST(PortValues, NativeContainersWriteTheLowBitsOfTheTwosComplement) {
  ProbeModel m;
  for (const Container& c : kContainers) addPair(m, c.type, std::string(c.type) + ":4096");
  ASSERT_TRUE(m.start());
  for (const Container& c : kContainers) {
    SimStruct* driver = m.block(std::string("d") + c.type);
    SimStruct* consumer = m.block(std::string("c") + c.type);
    const auto* buffer = static_cast<const unsigned char*>(ssGetOutputPortSignal(driver, 0));
    const int size = c.bits / 8;
    for (int w = 1; w <= std::min(12, c.bits); ++w) {
      SCOPED_TRACE(std::string(c.type) + " width " + std::to_string(w));
      // The helper writes the whole port, so all 4096 elements must exist even when w needs fewer.
      // Those from 2^w on keep their constructed value, and their storage is checked as well.
      std::vector<WideTypedFormat> values(4096);
      for (int p = 0; p < (1 << w); ++p) setValue(values[static_cast<size_t>(p)], interpret(p, w, c.isSigned));
      ASSERT_EQ(writeOutputPortValues(driver, 0, w, c.isSigned, values.data()), 4096);
      for (int p = 0; p < 4096; ++p) {
        const mpz_class stored = fromBytes(buffer + static_cast<size_t>(p) * static_cast<size_t>(size), size);
        // A negative value is sign-extended through the container, not cut at w bits. At w = 3 the
        // pattern 5 is -3, stored in an int16 as 0xFFFD, so lowBits takes the container's size and
        // not the width.
        ASSERT_EQ(stored, lowBits(valueOf(values[static_cast<size_t>(p)]), 8ul * static_cast<unsigned long>(size)))
            << "value " << p;
      }
      // Read back through the consumer.
      const auto back = readPort(consumer, 0, w, c.isSigned);
      for (int p = 0; p < (1 << w); ++p)
        ASSERT_EQ(valueOf(back[static_cast<size_t>(p)]), valueOf(values[static_cast<size_t>(p)]));
    }
  }
}

TEST(PortValues, MultiWordValuesRoundTripThroughTheHostsRegions) {
  struct Layout {
    simhost::WideStorage storage;
    std::vector<int> widths;
    int category;
  };
  const Layout layouts[] = {
      {simhost::WideStorage::Chunks, {33, 64, 65, 100, 128}, 12},
      {simhost::WideStorage::SingleWord, {33, 48, 64}, 11},
  };
  gmp_randclass random(gmp_randinit_default);
  random.seed(2024);
  for (const Layout& layout : layouts) {
    ProbeModel m;
    // The storage setting belongs to the whole model, so each layout gets a model of its own, set
    // up before the start.
    m.model().wideStorage(layout.storage);
    for (int w : layout.widths)
      for (bool s : {true, false}) {
        const std::string type = (s ? "sfix" : "ufix") + std::to_string(w);
        addPair(m, type, type + ":40");
      }
    ASSERT_TRUE(m.start());
    for (int w : layout.widths) {
      for (bool s : {true, false}) {
        const std::string type = (s ? "sfix" : "ufix") + std::to_string(w);
        SCOPED_TRACE(type + " category " + std::to_string(layout.category));
        SimStruct* driver = m.block("d" + type);
        SimStruct* consumer = m.block("c" + type);
        const DTypeId id = ssGetOutputPortDataType(driver, 0);
        // Confirms that the setting took effect. Without this the round trip could pass on another
        // layout and leave the intended one untested.
        ASSERT_EQ(ssGetDataTypeStorageContainCat(driver, id), layout.category);
        const int size = ssGetDataTypeStorageContainerSize(driver, id);
        auto* buffer = static_cast<unsigned char*>(ssGetOutputPortSignal(driver, 0));

        const auto expected = randomValues(random, w, s, 40);
        std::vector<WideTypedFormat> values(40);
        for (size_t i = 0; i < 40; ++i) setValue(values[i], expected[i]);
        ASSERT_EQ(writeOutputPortValues(driver, 0, w, s, values.data()), 40);
        for (size_t i = 0; i < 40; ++i) {
          // The host's regions: the value's two's complement, sign-extended.
          const void* stored = buffer + i * static_cast<size_t>(size);
          for (unsigned r = 0; r < 4; ++r) {
            // The shift of an mpz_class rounds down, so a negative number continues in ones. For
            // -2^32 in sfix33, region 0 is 0 and regions 1 to 3 are 0xFFFFFFFF, although the type
            // ends one bit into region 1.
            const mpz_class region = lowBits(expected[i] >> (32 * r), 32);
            ASSERT_EQ(ssFxpGetU32BitRegion(driver, stored, id, r), region.get_ui()) << "value " << i << " region " << r;
          }
        }
        auto back = readPort(consumer, 0, w, s);
        for (size_t i = 0; i < 40; ++i) ASSERT_EQ(valueOf(back[i]), expected[i]) << "value " << i;

        // Bits above the width in the container do not count.
        for (size_t i = 0; i < 40; ++i) {
          // The random bits replace the sign extension that the write left, so the read has to
          // rebuild the sign from bit w - 1. Where the width fills the container, bytesOf cuts all
          // the junk off and this is a plain second read.
          const mpz_class raw = lowBits(expected[i], static_cast<unsigned long>(w)) +
                                (random.get_z_bits(8 * size) << w);
          const auto bytes = bytesOf(raw, size);
          std::memcpy(buffer + i * static_cast<size_t>(size), bytes.data(), bytes.size());
        }
        back = readPort(consumer, 0, w, s);
        for (size_t i = 0; i < 40; ++i) ASSERT_EQ(valueOf(back[i]), expected[i]) << "value " << i;
      }
    }
  }
}

TEST(PortValues, WideTypesAreArraysOfWords) {
  const int widths[] = {129, 500, 2080};
  // The port specifications below name these types, so they are registered during size
  // initialisation. The callback refers to widths while the model compiles, which is why widths is
  // declared before m.
  ProbeModel m([&](SimStruct* S, const std::string& phase) {
    if (phase != "sizes") return;
    for (int w : widths)
      for (bool s : {true, false}) registerFixedPointType(S, s, w, 0);
  });
  for (int w : widths)
    for (bool s : {true, false}) addPair(m, setWideTypeName(s, w, 0), setWideTypeName(s, w, 0) + ":12");
  ASSERT_TRUE(m.start());
  gmp_randclass random(gmp_randinit_default);
  random.seed(99);
  for (int w : widths) {
    for (bool s : {true, false}) {
      const std::string type = setWideTypeName(s, w, 0);
      SCOPED_TRACE(type);
      SimStruct* driver = m.block("d" + type);
      SimStruct* consumer = m.block("c" + type);
      // The width is rounded up to whole 32-bit words: 129 bits take 5 words or 20 bytes, 500 take
      // 64 bytes, and 2080 fill 65 words or 260 bytes exactly.
      const int size = (w + 31) / 32 * 4;
      auto* buffer = static_cast<unsigned char*>(ssGetOutputPortSignal(driver, 0));
      const auto expected = randomValues(random, w, s, 12);

      std::vector<WideTypedFormat> values(12);
      for (size_t i = 0; i < 12; ++i) setValue(values[i], expected[i]);
      ASSERT_EQ(writeOutputPortValues(driver, 0, w, s, values.data()), 12);
      for (size_t i = 0; i < 12; ++i) {
        // The two's complement over the whole words.
        const auto bytes = bytesOf(expected[i], size);
        // The spare bits of the top word count here too. A -1 of 129 bits must fill all 20 bytes
        // with FF, while an unsigned value must leave the 31 spare bits zero.
        ASSERT_EQ(std::memcmp(buffer + i * static_cast<size_t>(size), bytes.data(), bytes.size()), 0) << i;
      }
      auto back = readPort(consumer, 0, w, s);
      for (size_t i = 0; i < 12; ++i) {
        ASSERT_EQ(valueOf(back[i]), expected[i]) << i;
        ASSERT_EQ(back[i].getSimPortType(), simulation::SPT_FIXED);
      }
      // Junk above the width in the top word does not count.
      for (size_t i = 0; i < 12; ++i) {
        const mpz_class raw =
            lowBits(expected[i], static_cast<unsigned long>(w)) + (random.get_z_bits(8 * size) << w);
        const auto bytes = bytesOf(raw, size);
        std::memcpy(buffer + i * static_cast<size_t>(size), bytes.data(), bytes.size());
      }
      back = readPort(consumer, 0, w, s);
      for (size_t i = 0; i < 12; ++i) ASSERT_EQ(valueOf(back[i]), expected[i]) << i;
    }
  }
}

TEST(PortValues, FloatPortsCarryTheirBitPatterns) {
  // The callback registers the custom precisions with the host during size initialisation; the
  // last three specifications refer to them by name.
  ProbeModel m(mqx_prim_testing::initializeDictionaryAtSizes);
  addPair(m, "single", "single:10");
  addPair(m, "double", "double:10");
  addPair(m, "custom26", "float26_m17:4");
  addPair(m, "custom64", "float64_m52:3");
  addPair(m, "silver", "floatSilver:2");
  ASSERT_TRUE(m.start());

  const std::uint32_t singles[] = {0x3F800000u, 0xBFC00000u, 0x00000000u, 0x80000000u, 0x00000001u,
                                   0x807FFFFFu, 0x7F800000u, 0xFF800000u, 0x7FC00001u, 0x7F800001u};
  const std::uint64_t doubles[] = {0x3FF0000000000000u, 0xC00921FB54442D18u, 0x0000000000000001u,
                                   0x800FFFFFFFFFFFFFu, 0x7FF0000000000000u, 0x7FF8000000000123u,
                                   0x7FF0000000000001u, 0x8000000000000000u, 0x0010000000000000u,
                                   0x7FEFFFFFFFFFFFFFu};
  {
    auto* buffer = static_cast<float*>(ssGetOutputPortSignal(m.block("dsingle"), 0));
    for (size_t i = 0; i < 10; ++i) buffer[i] = std::bit_cast<float>(singles[i]);
    const auto values = readPort(m.block("csingle"), 0, 32, true);
    std::vector<WideTypedFormat> out(10);
    for (size_t i = 0; i < 10; ++i) {
      // The value is the bit pattern as a non-negative integer, not the number it encodes:
      // 0x80000000 must read as 2147483648 although isSigned is true. A conversion by value could
      // lose the sign of a zero or the payload of a NaN.
      EXPECT_EQ(valueOf(values[i]), mpz_class(static_cast<unsigned long>(singles[i]))) << i;
      EXPECT_EQ(values[i].getSimPortType(), simulation::SPT_SINGLE);
      EXPECT_EQ(values[i].getVarType(), &simulation::SysSingleType::builtIn);
      // The output gets the patterns in reverse order, so the buffer's earlier content cannot pass
      // for a successful write: element 0 must change from singles[0] to singles[9].
      setValue(out[i], mpz_class(static_cast<unsigned long>(singles[9 - i])));
    }
    ASSERT_EQ(writeOutputPortValues(m.block("dsingle"), 0, 32, true, out.data()), 10);
    // Bits are compared, because a float comparison fails for a NaN even against itself and takes
    // 0 and -0 as equal.
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(buffer[i]), singles[9 - i]) << i;
  }
  {
    auto* buffer = static_cast<double*>(ssGetOutputPortSignal(m.block("ddouble"), 0));
    for (size_t i = 0; i < 10; ++i) buffer[i] = std::bit_cast<double>(doubles[i]);
    const auto values = readPort(m.block("cdouble"), 0, 64, true);
    std::vector<WideTypedFormat> out(10);
    for (size_t i = 0; i < 10; ++i) {
      EXPECT_EQ(valueOf(values[i]), mpz_class(static_cast<unsigned long>(doubles[i]))) << i;
      EXPECT_EQ(values[i].getSimPortType(), simulation::SPT_DOUBLE);
      EXPECT_EQ(values[i].getVarType(), &simulation::SysDoubleType::builtIn);
      setValue(out[i], mpz_class(static_cast<unsigned long>(doubles[9 - i])));
    }
    ASSERT_EQ(writeOutputPortValues(m.block("ddouble"), 0, 64, true, out.data()), 10);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(std::bit_cast<std::uint64_t>(buffer[i]), doubles[9 - i]) << i;
  }
  // Custom precisions: words of the packed pattern, typed by the precision.
  gmp_randclass random(gmp_randinit_default);
  random.seed(5);
  for (const char* name : {"custom26", "custom64", "silver"}) {
    SCOPED_TRACE(name);
    SimStruct* driver = m.block(std::string("d") + name);
    const simulation::VarFloatType* precision =
        PFloatPrecisionDict::find(ssGetDataTypeName(driver, ssGetOutputPortDataType(driver, 0)));
    ASSERT_NE(precision, nullptr);
    const int bits = precision->getW();
    const int size = (bits + 31) / 32 * 4;
    const int n = ssGetOutputPortWidth(driver, 0);
    auto* buffer = static_cast<unsigned char*>(ssGetOutputPortSignal(driver, 0));
    std::vector<mpz_class> patterns;
    std::vector<WideTypedFormat> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      // With isSigned true, a read that took the pattern for two's complement would give a
      // negative number. The forced top bit makes that show in each element.
      patterns.push_back(random.get_z_bits(bits) | (mpz_class(1) << (bits - 1))); // sign bit set
      setValue(out[static_cast<size_t>(i)], patterns.back());
    }
    ASSERT_EQ(writeOutputPortValues(driver, 0, bits, true, out.data()), n);
    // Whole words are compared, so the bits above the pattern must be zero. For the 26-bit
    // precision a sign-extending write would set the upper 6 bits of the word and fail here.
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(fromBytes(buffer + static_cast<size_t>(i) * static_cast<size_t>(size), size),
                patterns[static_cast<size_t>(i)]);
    const auto values = readPort(m.block(std::string("c") + name), 0, bits, true);
    for (int i = 0; i < n; ++i) {
      // A float's pattern is never read as a negative number.
      EXPECT_EQ(valueOf(values[static_cast<size_t>(i)]), patterns[static_cast<size_t>(i)]);
      EXPECT_EQ(values[static_cast<size_t>(i)].getVarType(), precision);
      EXPECT_EQ(values[static_cast<size_t>(i)].getSimPortType(), simulation::SPT_CUSTOM);
    }
  }
}

TEST(PortValues, ComplexPortsInterleaveRealAndImaginaryParts) {
  ProbeModel m;
  addPair(m, "int16", "int16:3:c");
  addPair(m, "double", "double:2:c");
  addPair(m, "sfix40", "sfix40_En3:2:c");
  ASSERT_TRUE(m.start());
  {
    auto* buffer = static_cast<std::int16_t*>(ssGetOutputPortSignal(m.block("dint16"), 0));
    const std::int16_t parts[] = {1, -2, 300, -400, 32767, -32768};
    std::memcpy(buffer, parts, sizeof parts);
    const auto values = readPort(m.block("cint16"), 0, 16, true);
    ASSERT_EQ(values.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(valueOf(values[i]), parts[i]) << i;
    std::vector<WideTypedFormat> out(6);
    // parts[i] is promoted to int before the negation, so -32768 gives 32768 / 2 = 16384, which
    // fits an int16 again. The division truncates: 1 becomes 0 and 32767 becomes -16383.
    for (size_t i = 0; i < 6; ++i) setValue(out[i], -parts[i] / 2);
    ASSERT_EQ(writeOutputPortValues(m.block("dint16"), 0, 16, true, out.data()), 6);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(buffer[i], -parts[i] / 2) << i;
  }
  {
    auto* buffer = static_cast<double*>(ssGetOutputPortSignal(m.block("ddouble"), 0));
    const double parts[] = {1.5, -0.0, 1e-310, std::numeric_limits<double>::infinity()};
    std::memcpy(buffer, parts, sizeof parts);
    const auto values = readPort(m.block("cdouble"), 0, 64, true);
    ASSERT_EQ(values.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(valueOf(values[i]), mpz_class(static_cast<unsigned long>(std::bit_cast<std::uint64_t>(parts[i]))));
  }
  {
    std::vector<WideTypedFormat> out(4);
    // The last two are the extremes of a signed 40-bit number. The type's fraction bits play no
    // part: the helpers carry the stored integer, so -5 comes back as -5, unscaled.
    const long parts[] = {-5, 7, (1L << 39) - 1, -(1L << 39)};
    for (size_t i = 0; i < 4; ++i) setValue(out[i], parts[i]);
    ASSERT_EQ(writeOutputPortValues(m.block("dsfix40"), 0, 40, true, out.data()), 4);
    const auto values = readPort(m.block("csfix40"), 0, 40, true);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(valueOf(values[i]), parts[i]) << i;
  }
}

TEST(PortValues, BooleanOutputsStoreOneForAnySetLowBit) {
  ProbeModel m;
  addPair(m, "bool", "boolean:6");
  ASSERT_TRUE(m.start());
  SimStruct* driver = m.block("dbool");
  const auto* buffer = static_cast<const std::uint8_t*>(ssGetOutputPortSignal(driver, 0));
  std::vector<WideTypedFormat> out(6);
  const long values[] = {0, 1, 2, 3, -1, 256};
  for (size_t i = 0; i < 6; ++i) setValue(out[i], values[i]);
  // The low `width` bits decide: width 1 is bit 0 alone.
  ASSERT_EQ(writeOutputPortValues(driver, 0, 1, true, out.data()), 6);
  // Bit 0 of the six values is 0, 1, 0, 1, 1, 0, so 2 and 256 store 0, while 3 and -1 store 1 and
  // not their own value.
  EXPECT_EQ(std::vector<int>(buffer, buffer + 6), (std::vector<int>{0, 1, 0, 1, 1, 0}));
  ASSERT_EQ(writeOutputPortValues(driver, 0, 8, true, out.data()), 6);
  // With eight bits, 2 now stores 1, whereas the one set bit of 256 is bit 8, above the width, and
  // it still stores 0.
  EXPECT_EQ(std::vector<int>(buffer, buffer + 6), (std::vector<int>{0, 1, 1, 1, 1, 0}));
  // A boolean input reads 0 and 1.
  const auto back = readPort(m.block("cbool"), 0, 1, true);
  // A signed one-bit pattern 1 would be -1 in a fixed-point port; a boolean port gives 1 even with
  // isSigned true.
  EXPECT_EQ(valueOf(back[1]), 1);
  EXPECT_EQ(valueOf(back[5]), 0);
}

TEST(PortValues, AWriteAfterAnErrorStatusChangesNothing) {
  ProbeModel m;
  addPair(m, "int32", "int32:2");
  ASSERT_TRUE(m.start());
  SimStruct* driver = m.block("dint32");
  auto* buffer = static_cast<std::int32_t*>(ssGetOutputPortSignal(driver, 0));
  buffer[0] = 11;
  buffer[1] = 12;
  std::vector<WideTypedFormat> out(2);
  setValue(out[0], 5);
  setValue(out[1], 6);
  ssSetErrorStatus(driver, "an earlier error");
  EXPECT_EQ(writeOutputPortValues(driver, 0, 32, true, out.data()), 0);
  EXPECT_EQ(buffer[0], 11);
  EXPECT_EQ(buffer[1], 12);
  EXPECT_STREQ(ssGetErrorStatus(driver), "an earlier error");
}

// ---------------------------------------------------------------------------
// Supported types

TEST(PortTypes, TypesTheSFunctionsCannotSimulateAreRefused) {
  ProbeModel m([](SimStruct* S, const std::string& phase) {
    // The callback runs for each block and phase. The path test leaves the registration to the one
    // block whose SimStruct the table below uses.
    if (phase != "sizes" || std::string(ssGetPath(S)) != "top/custom") return;
    PFloatPrecisionDict::initialize(S);
    registerFixedPointType(S, true, 300, 2);
    const DTypeId id = ssRegisterDataType(S, "someOtherType");
    ssSetDataTypeSize(S, id, 4);
  });
  m.probe("custom", probeParameters("Add", 0, 0));
  // The consumer ports inherit these two types from the connected sources, and the table reads the
  // ids from the ports. The slope of 0.3 is not a power of two, which is what the check objects
  // to.
  auto& slope = m.model().addSource("top/slope", simhost::slopeBias(true, 16, 0.3, 0.0), {0.3});
  auto& scaled = m.model().addSource("top/scaled", simhost::scaledDouble(true, 16, 4), {0.5});
  auto& cs = m.probe("cslope", probeParameters("Add", 1, 0));
  auto& cd = m.probe("cscaled", probeParameters("Add", 1, 0));
  m.model().connect(slope.out(0), cs.in(0));
  m.model().connect(scaled.out(0), cd.in(0));
  ASSERT_TRUE(m.start());
  SimStruct* S = m.block("custom");

  struct Row {
    DTypeId id;
    bool supported;
    const char* status;
  };
  const std::vector<Row> rows = {
      {0, true, nullptr},
      {1, true, nullptr},
      {8, true, nullptr},
      {4, true, nullptr},
      {ssRegisterDataTypeFxpBinaryPoint(S, 1, 20, 4, 0), true, nullptr},
      {ssRegisterDataTypeFxpBinaryPoint(S, 0, 100, 4, 0), true, nullptr},
      {ssGetDataTypeId(S, setWideTypeName(true, 300, 2).c_str()), true, nullptr},
      {ssGetDataTypeId(S, "float26_m17"), true, nullptr},
      {ssGetDataTypeId(S, "someOtherType"), false, "Unrecognized data type."},
      {ssGetInputPortDataType(m.block("cslope"), 0), false,
       "Only fixed point data types with power of two scaling are supported."},
      {ssGetInputPortDataType(m.block("cscaled"), 0), false, "Scaled doubles data types are not supported."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(ssGetDataTypeName(S, r.id));
    // A refused row leaves its message on the block and would make a following supported row fail,
    // so the status is cleared before each check.
    ssSetErrorStatus(S, nullptr);
    EXPECT_EQ(checkDataTypeSupported(S, r.id), r.supported);
    if (r.status)
      EXPECT_STREQ(ssGetErrorStatus(S), r.status);
    else
      EXPECT_EQ(ssGetErrorStatus(S), nullptr);
  }
  ssSetErrorStatus(S, nullptr);
}

TEST(PortTypes, TheFourWordSettingIsRefusedForReadingAndChecking) {
  ProbeModel m;
  m.model().wideStorage(simhost::WideStorage::ChunkArray);
  addPair(m, "sfix12", "sfix12_En3:2");
  ASSERT_TRUE(m.start());
  SimStruct* consumer = m.block("csfix12");
  const DTypeId id = ssGetInputPortDataType(consumer, 0);
  // The 12-bit type would fit a native container, but under this setting the host reports a chunk
  // array. The assertion ties the refusals below to the storage and not to the width.
  ASSERT_EQ(ssGetDataTypeStorageContainCat(consumer, id), FXP_STORAGE_CHUNKARRAY);
  EXPECT_FALSE(checkDataTypeSupported(consumer, id));
  EXPECT_STREQ(ssGetErrorStatus(consumer), "Unanticipated data storage type (unconnected input).");
  ssSetErrorStatus(consumer, nullptr);
  std::vector<WideTypedFormat> values(2);
  EXPECT_EQ(readInputPortValues(consumer, 0, 12, true, values.data()), 0);
  EXPECT_STREQ(ssGetErrorStatus(consumer), "This data type is not supported by this sfunction.");
  // The read and the write are expected to leave the same text, and both are looked up through the
  // consumer. Without clearing it here, the read's message would satisfy the check after the
  // write.
  ssSetErrorStatus(consumer, nullptr);
  EXPECT_EQ(writeOutputPortValues(m.block("dsfix12"), 0, 12, true, values.data()), 0);
  EXPECT_STREQ(ssGetErrorStatus(consumer), "This data type is not supported by this sfunction.");
  ssSetErrorStatus(consumer, nullptr);
}

TEST(PortTypes, PortsOfUnknownTypeStopTheBlock) {
  // Checked at the end of size initialisation: the dynamically typed ports
  // are still unknown, the declared ones known.
  std::map<std::string, bool> known;
  ProbeModel m([&](SimStruct* S, const std::string& phase) {
    if (phase == "declared") known[ssGetPath(S)] = checkPortDataTypesKnown(S);
  });
  m.probe("typed", probeParameters("Add", 1, 1, "int8:1", "double:1"));
  // One open port is enough to stop the block: its int8 input is known, but the empty output
  // specification leaves the output without a type.
  m.probe("untyped", probeParameters("Add", 1, 1, "int8:1", ""));
  simhost::Simulation sim(m.model());
  EXPECT_FALSE(sim.compile());
  EXPECT_TRUE(known["top/typed"]);
  EXPECT_FALSE(known["top/untyped"]);
  EXPECT_NE(sim.errorText().find("Unable to determine data types for some ports, cannot continue."), std::string::npos)
      << sim.errorText();
}
