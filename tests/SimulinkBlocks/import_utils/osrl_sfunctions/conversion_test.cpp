// The conversion between Simulink buffers and blockset values, on the
// SimStruct of a compiled block, against GMP: the value a stored integer
// stands for (stored x 2^-F) and the framework's FixedOracle, which computes
// SystemC's quantisation and overflow rules on GMP integers, give the
// expected stored integers of the blockset value and of the buffer.

#include "import_utils/sPortio/port_conversion.h"
#include "osrl_test_support.h"

#include "fixedpoint.h"
#include "simhost/model.h"
#include "simhost/simulation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

namespace simhost {
// The storage as the rows of the parameterised tests print it.
void PrintTo(WideStorage storage, std::ostream* os) {
  *os << (storage == WideStorage::Chunks ? "chunks" : storage == WideStorage::SingleWord ? "single word" : "chunk array");
}
} // namespace simhost

namespace {

using blockdex::testing::asRaw;
using blockdex::testing::FixedFormat;
using blockdex::testing::FixedOracle;
using blockdex::testing::setRaw;
using osrl_test::bytesOf;
using osrl_test::Hooks;
using osrl_test::numberOf;
using osrl_test::realOf;
using simhost::Model;
using simhost::Simulation;
using simhost::WideStorage;

// A compiled model with one block that declared region compliance (and the
// ports a test asks for); its SimStruct is where the conversions run.
class Compiled {
public:
  explicit Compiled(WideStorage storage, std::function<void(SimStruct*)> ports = {}) : model_("m") {
    hooks_.sizes = [ports](SimStruct* S) {
      ssFxpSetU32BitRegionCompliant(S, 1);
      ssSetNumInputPorts(S, 0);
      ssSetNumOutputPorts(S, 0);
      if (ports) ports(S);
    };
    model_.wideStorage(storage);
    model_.addSFunction("m/conv", "osrl_hook").dialogParameter(0, hooks_.parameter());
    // Types a source registers: slope and bias, single, scaled double.
    model_.addSource("m/slope", simhost::slopeBias(true, 16, 0.3, 0.0), {0.0});
    model_.addSource("m/single", simhost::singleType(), {0.0});
    model_.addSource("m/scaled", simhost::scaledDouble(true, 16, 4), {0.0});
    sim_ = std::make_unique<Simulation>(model_);
    if (!sim_->compile()) throw std::runtime_error(sim_->errorText());
    S = sim_->block("m/conv").simstruct();
  }

  DTypeId fixed(bool isSigned, int w, int f) { return ssRegisterDataTypeFxpBinaryPoint(S, isSigned, w, f, 0); }
  DTypeId sourceType(const std::string& path) { return sim_->block(path).output(0).dataType; }
  // The error status, cleared.
  std::string takeStatus() {
    const char* status = ssGetErrorStatus(S);
    std::string text = status ? status : "";
    ssSetErrorStatus(S, nullptr);
    return text;
  }

  SimStruct* S = nullptr;

private:
  Hooks hooks_;
  Model model_;
  std::unique_ptr<Simulation> sim_;
};

// A blockset value of a fixed-point format.
std::unique_ptr<OSRL_Type> makeValue(const FixedFormat& f) {
  if (f.isSigned) return std::make_unique<OSRL_Signed>(f.wl, f.iwl, f.o, f.q);
  return std::make_unique<OSRL_Unsigned>(f.wl, f.iwl, f.o, f.q);
}

std::string formatText(const FixedFormat& f) {
  std::ostringstream s;
  s << (f.isSigned ? "s" : "u") << f.wl << "." << f.iwl << " q" << f.q << " o" << f.o;
  return s.str();
}

void toValue(OSRL_Type& value, const void* buffer, SimStruct* S, PortConversion& r) {
  if (r.is_signed) {
    convertSimulinkToOsTrelSigned(value, buffer, S, r);
  } else {
    convertSimulinkToOsTrelUnsigned(value, buffer, S, r);
  }
}

void toBuffer(const OSRL_Type& value, void* buffer, SimStruct* S, PortConversion& r) {
  if (r.is_signed) {
    convertOsTrelToSimulinkSigned(value, buffer, S, r);
  } else {
    convertOsTrelToSimulinkUnsigned(value, buffer, S, r);
  }
}

// The Simulink side of a row: the type and where its bits live.
struct SimulinkType {
  bool isSigned;
  int w;
  int f;
  int category;
  int containerBits; // C
  int size;          // bytes of the buffer
};

// The buffer a conversion to Simulink writes, from the value's exact
// rational: the scratch (N bits, F fraction bits, truncation and wrap-around)
// holds t; the categories place its bits. `before` is the buffer's earlier
// content (kept by the unsigned form of category 9 above word k).
std::vector<std::uint8_t> expectedBuffer(const SimulinkType& t, const mpq_class& exact,
                                         const std::vector<std::uint8_t>& before) {
  const bool wholeContainer = t.category == FXP_STORAGE_INT8 || t.category == FXP_STORAGE_INT16 ||
                              t.category == FXP_STORAGE_INT32 || t.category == FXP_STORAGE_OTHER_SINGLE_WORD ||
                              t.category == FXP_STORAGE_MULTIWORD;
  const int n = wholeContainer ? t.containerBits : t.w;
  const mpz_class scratch = FixedOracle({n, n - t.f, t.isSigned, sc_dt::SC_TRN, sc_dt::SC_WRAP}).store(exact).stored;
  if (t.category != FXP_STORAGE_CHUNKARRAY) return bytesOf(osrl_test::modulo2(scratch, n), static_cast<std::size_t>(t.size));
  // Category 9: words 0..k from the scratch's W bits; the signed form clears
  // the other words, the unsigned form keeps them.
  std::vector<std::uint8_t> out = bytesOf(osrl_test::modulo2(scratch, t.w), 16);
  if (!t.isSigned) {
    const std::size_t kept = static_cast<std::size_t>(4 * ((t.w - 1) / 32 + 1));
    for (std::size_t i = kept; i < 16; ++i) out[i] = before[i];
  }
  return out;
}

// One row: the Simulink type and the value's formats it is converted into.
// Each stored integer goes into each value (checked against the oracle on
// stored x 2^-F), and that value back into the buffer (checked against the
// oracle of the scratch on the value's own exact rational).
void checkRow(Compiled& c, bool isSigned, int w, int f, int samples, std::uint64_t seed) {
  SCOPED_TRACE((isSigned ? "sfix" : "ufix") + std::to_string(w) + " F " + std::to_string(f));
  SimStruct* S = c.S;
  const DTypeId id = c.fixed(isSigned, w, f);
  ASSERT_NE(id, INVALID_DTYPE_ID);
  const SimulinkType t{isSigned, w, f, ssGetDataTypeStorageContainCat(S, id), ssGetDataTypeFxpContainWordLen(S, id),
                       ssGetDataTypeStorageContainerSize(S, id)};
  PortConversion record;
  describeSimulinkType(record, S, id);
  ASSERT_TRUE(record.built);
  EXPECT_EQ(record.word_length, w);
  EXPECT_EQ(record.integer_length, w - f);
  EXPECT_EQ(record.container_length, t.containerBits);
  EXPECT_EQ(record.category, t.category);
  EXPECT_EQ(record.is_signed, isSigned);
  EXPECT_EQ(record.chunk_count, t.category == FXP_STORAGE_MULTIWORD ? (w + 31) / 32 : 0);
  ASSERT_NE(record.scratch(), nullptr);
  EXPECT_EQ(record.signed_scratch != nullptr, isSigned);
  EXPECT_EQ(c.takeStatus(), "");

  const std::vector<FixedFormat> formats = {
      {w, w - f, isSigned, sc_dt::SC_TRN, sc_dt::SC_WRAP},                          // the same format
      {w + 7, w - f + 3, isSigned, sc_dt::SC_TRN, sc_dt::SC_WRAP},                  // wider on both sides
      {std::max(1, w - 3), w - f - 1, isSigned, sc_dt::SC_RND, sc_dt::SC_SAT},      // narrower: rounding, saturation
      {w + 2, w - f + 1, !isSigned, sc_dt::SC_RND, sc_dt::SC_SAT},                  // the other signedness
      {std::max(1, w - 1), w - f + 2, isSigned, sc_dt::SC_TRN, sc_dt::SC_WRAP},     // fewer fraction bits, wrapping
  };

  gmp_randclass random(gmp_randinit_default);
  random.seed(static_cast<unsigned long>(seed));
  std::vector<mpz_class> stored;
  if (samples == 0) {
    const mpz_class low = isSigned ? mpz_class(-osrl_test::power2(w - 1)) : mpz_class(0);
    const mpz_class high = isSigned ? mpz_class(osrl_test::power2(w - 1)) : osrl_test::power2(w);
    for (mpz_class s = low; s < high; ++s) stored.push_back(s);
  } else {
    stored.push_back(isSigned ? mpz_class(-osrl_test::power2(w - 1)) : mpz_class(0));
    stored.push_back(isSigned ? mpz_class(osrl_test::power2(w - 1) - 1) : mpz_class(osrl_test::power2(w) - 1));
    for (int i = 0; i < samples; ++i) stored.push_back(osrl_test::randomStored(random, w, isSigned));
  }

  for (const FixedFormat& format : formats) {
    SCOPED_TRACE("value " + formatText(format));
    auto value = makeValue(format);
    const FixedOracle oracle(format);
    for (const mpz_class& s : stored) {
      // The host's buffer: the stored integer, its sign extended over the
      // container.
      std::vector<std::uint8_t> buffer = bytesOf(s, static_cast<std::size_t>(t.size));
      toValue(*value, buffer.data(), S, record);
      const mpz_class expected = oracle.store(realOf(s, f)).stored;
      ASSERT_EQ(asRaw(value.get()), expected) << "stored " << s.get_str();

      // Back: into a buffer filled with a pattern first.
      std::vector<std::uint8_t> out(static_cast<std::size_t>(t.size));
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(0xA5 ^ (37 * i));
      const std::vector<std::uint8_t> before = out;
      toBuffer(*value, out.data(), S, record);
      ASSERT_EQ(out, expectedBuffer(t, realOf(expected, format.wl - format.iwl), before))
          << "stored " << s.get_str() << ", value " << expected.get_str();
      if (&format == &formats[0]) {
        // Equal formats: the round trip gives the stored bits back.
        ASSERT_EQ(osrl_test::fromBits(numberOf(out.data(), out.size()), w, isSigned), s);
      }
      ASSERT_EQ(c.takeStatus(), "");
    }
  }
}

class ConversionTable : public ::testing::TestWithParam<WideStorage> {};

// Word lengths 1 to 128, fraction lengths negative, zero, inside and beyond
// the word; every stored integer up to 8 bits, seeded random ones above.
TEST_P(ConversionTable, EveryCategoryBothWaysAgainstTheOracle) {
  Compiled c(GetParam());
  std::set<int> seen;
  std::uint64_t seed = 1;
  for (int w : {1, 2, 3, 5, 7, 8, 9, 12, 16, 17, 24, 31, 32, 33, 40, 53, 63, 64, 65, 96, 100, 127, 128}) {
    for (int f : {-3, 0, w / 2, w + 4}) {
      for (bool isSigned : {true, false}) {
        const int samples = w <= 8 ? 0 : 40;
        checkRow(c, isSigned, w, f, samples, seed++);
        seen.insert(ssGetDataTypeStorageContainCat(c.S, c.fixed(isSigned, w, f)));
      }
    }
  }
  // 8, 16 and 32 bits without fraction bits are the built-in integers in
  // every setting.
  const std::set<int> expected = GetParam() == WideStorage::ChunkArray
                                     ? std::set<int>{3, 4, 5, 6, 7, 8, FXP_STORAGE_CHUNKARRAY}
                                 : GetParam() == WideStorage::SingleWord
                                     ? std::set<int>{3, 4, 5, 6, 7, 8, FXP_STORAGE_OTHER_SINGLE_WORD, FXP_STORAGE_MULTIWORD}
                                     : std::set<int>{3, 4, 5, 6, 7, 8, FXP_STORAGE_MULTIWORD};
  EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Storage, ConversionTable,
                         ::testing::Values(WideStorage::Chunks, WideStorage::SingleWord, WideStorage::ChunkArray),
                         [](const auto& info) {
                           return info.param == WideStorage::Chunks       ? std::string("Chunks")
                                  : info.param == WideStorage::SingleWord ? std::string("SingleWord")
                                                                          : std::string("ChunkArray");
                         });

TEST(Conversion, EdgeCases) {
  Compiled c(WideStorage::Chunks);
  SimStruct* S = c.S;
  {
    // -3 in a signed 5-bit type with 2 fraction bits, 8-bit container: the
    // scratch is 8 bits with 6 integer bits and holds 0xFD; -0.75.
    PortConversion r;
    describeSimulinkType(r, S, c.fixed(true, 5, 2));
    ASSERT_NE(r.signed_scratch, nullptr);
    EXPECT_EQ(r.signed_scratch->wl(), 8);
    EXPECT_EQ(r.signed_scratch->iwl(), 6);
    OSRL_Signed value(5, 3);
    const std::int8_t byte = -3;
    convertSimulinkToOsTrelSigned(value, &byte, S, r);
    EXPECT_EQ(r.signed_scratch->range(7, 0).to_uint(), 0xFDu);
    EXPECT_EQ(value.toDouble(), -0.75);
  }
  {
    // Unsigned 12 bits, 4 fraction bits, 16-bit container: the top four bits
    // of the halfword are ignored.
    PortConversion r;
    describeSimulinkType(r, S, c.fixed(false, 12, 4));
    OSRL_Unsigned value(16, 12);
    const std::uint16_t halfword = 0xF123;
    convertSimulinkToOsTrelUnsigned(value, &halfword, S, r);
    EXPECT_EQ(value.toDouble(), 0x123 / 16.0);
  }
  {
    // 2.5 into an unsigned 8-bit type with one fraction bit: 5.
    PortConversion r;
    describeSimulinkType(r, S, c.fixed(false, 8, 1));
    OSRL_Double value;
    value = 2.5;
    std::uint8_t byte = 0;
    convertOsTrelToSimulinkUnsigned(value, &byte, S, r);
    EXPECT_EQ(byte, 5);
  }
  {
    // -1.25 into a signed 8-bit type with one fraction bit: truncation
    // toward minus infinity gives -1.5, 0xFD.
    PortConversion r;
    describeSimulinkType(r, S, c.fixed(true, 8, 1));
    OSRL_Double value;
    value = -1.25;
    std::uint8_t byte = 0;
    convertOsTrelToSimulinkSigned(value, &byte, S, r);
    EXPECT_EQ(byte, 0xFD);
  }
  {
    // 3000 into a signed 12-bit integer type in a 16-bit container: the
    // halfword receives 3000 (the wrap-around is at 16 bits, not at 12).
    PortConversion r;
    describeSimulinkType(r, S, c.fixed(true, 12, 0));
    EXPECT_EQ(r.category, FXP_STORAGE_INT16);
    OSRL_Double value;
    value = 3000;
    std::int16_t halfword = 0;
    convertOsTrelToSimulinkSigned(value, &halfword, S, r);
    EXPECT_EQ(halfword, 3000);
    value = 40000; // wraps at 16 bits
    convertOsTrelToSimulinkSigned(value, &halfword, S, r);
    EXPECT_EQ(halfword, 40000 - 65536);
  }
  {
    // A 40-bit type in a four-word array: word 0 bits 31..0, word 1 bits
    // 39..32 in its low byte; the signed form leaves words 2 and 3 zero, the
    // unsigned form as they were.
    Compiled words(WideStorage::ChunkArray);
    for (bool isSigned : {true, false}) {
      SCOPED_TRACE(isSigned ? "signed" : "unsigned");
      PortConversion r;
      describeSimulinkType(r, words.S, words.fixed(isSigned, 40, 0));
      EXPECT_EQ(r.category, FXP_STORAGE_CHUNKARRAY);
      OSRL_Double value;
      value = isSigned ? -0x1234567890LL : 0xAB12345678LL;
      std::uint32_t out[4] = {1, 2, 3, 4};
      if (isSigned) {
        convertOsTrelToSimulinkSigned(value, out, words.S, r);
        const std::uint64_t bits = static_cast<std::uint64_t>(-0x1234567890LL) & 0xFFFFFFFFFFULL;
        EXPECT_EQ(out[0], static_cast<std::uint32_t>(bits));
        EXPECT_EQ(out[1], static_cast<std::uint32_t>(bits >> 32));
        EXPECT_EQ(out[2], 0u);
        EXPECT_EQ(out[3], 0u);
      } else {
        convertOsTrelToSimulinkUnsigned(value, out, words.S, r);
        EXPECT_EQ(out[0], 0x12345678u);
        EXPECT_EQ(out[1], 0xABu);
        EXPECT_EQ(out[2], 3u);
        EXPECT_EQ(out[3], 4u);
      }
      EXPECT_EQ(words.takeStatus(), "");
    }
  }
}

TEST(Conversion, SlopeBiasSingleAndScaledDouble) {
  Compiled c(WideStorage::Chunks);
  SimStruct* S = c.S;
  {
    // A slope that is not a power of two: the text is set once, when the
    // record is built, and the stored integer is read with the fraction
    // length alone (slope 0.3 = 0.6 x 2^-1: fraction length 2).
    PortConversion r;
    const DTypeId id = c.sourceType("m/slope");
    EXPECT_EQ(ssGetDataTypeIsScalingPow2(S, id), 0);
    describeSimulinkType(r, S, id);
    EXPECT_EQ(c.takeStatus(), "Ostrel can only convert from Simulink Fixed Point Types with power of 2 scale factors");
    OSRL_Signed value(16, 14);
    const std::int16_t stored = -7;
    for (int step = 0; step < 2; ++step) {
      convertSimulinkToOsTrelSigned(value, &stored, S, r);
      EXPECT_EQ(value.toDouble(), -7 / 4.0);
      EXPECT_EQ(c.takeStatus(), "") << "step " << step;
    }
  }
  // Single (2) and scaled double (10): the direction's text at every
  // conversion; to Simulink the buffer is left as it is.
  for (const char* path : {"m/single", "m/scaled"}) {
    SCOPED_TRACE(path);
    PortConversion r;
    describeSimulinkType(r, S, c.sourceType(path));
    EXPECT_EQ(c.takeStatus(), "");
    OSRL_Signed value(16, 8);
    value = 2.5;
    for (int step = 0; step < 2; ++step) {
      std::uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      convertOsTrelToSimulinkSigned(value, buffer, S, r);
      EXPECT_EQ(c.takeStatus(), "convertOsTrelToSimulink : this data type is not currently supported.");
      EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
      convertSimulinkToOsTrelSigned(value, buffer, S, r);
      EXPECT_EQ(c.takeStatus(), "convertSimulinkToOsTrel : this data type is not currently supported.");
    }
    // The unsigned forms say the same.
    std::uint8_t buffer[8] = {};
    convertOsTrelToSimulinkUnsigned(value, buffer, S, r);
    EXPECT_EQ(c.takeStatus(), "convertOsTrelToSimulink : this data type is not currently supported.");
  }
}

TEST(Conversion, PortsThroughTheirRecords) {
  // Input 0 double, input 1 sfix16_En8; output 0 double, output 1 ufix10_En3.
  Compiled c(WideStorage::Chunks, [](SimStruct* S) {
    ssSetNumInputPorts(S, 2);
    ssSetNumOutputPorts(S, 2);
    const DTypeId in1 = ssRegisterDataTypeFxpBinaryPoint(S, 1, 16, 8, 0);
    const DTypeId out1 = ssRegisterDataTypeFxpBinaryPoint(S, 0, 10, 3, 0);
    for (int i = 0; i < 2; ++i) {
      ssSetInputPortWidth(S, i, 1);
      ssSetInputPortRequiredContiguous(S, i, 1);
      ssSetInputPortDirectFeedThrough(S, i, 1);
      ssSetOutputPortWidth(S, i, 1);
    }
    ssSetInputPortDataType(S, 0, SS_DOUBLE);
    ssSetInputPortDataType(S, 1, in1);
    ssSetOutputPortDataType(S, 0, SS_DOUBLE);
    ssSetOutputPortDataType(S, 1, out1);
  });
  SimStruct* S = c.S;
  std::vector<PortConversion> inputs(2), outputs(2);
  // The unconnected inputs have buffers of their own: prepare them.
  const double x = -3.375;
  std::memcpy(const_cast<void*>(ssGetInputPortSignal(S, 0)), &x, sizeof x);
  const std::int16_t stored = -300; // -1.171875
  std::memcpy(const_cast<void*>(ssGetInputPortSignal(S, 1)), &stored, sizeof stored);

  OSRL_Signed a(12, 6, sc_dt::SC_SAT, sc_dt::SC_RND), b(12, 6, sc_dt::SC_SAT, sc_dt::SC_RND);
  readInputValue(S, 0, a, inputs);
  EXPECT_EQ(a.toDouble(), -3.375);
  // A double port needs no scratch and is described again at each use.
  EXPECT_FALSE(inputs[0].built);
  EXPECT_EQ(inputs[0].scratch(), nullptr);
  EXPECT_EQ(inputs[0].category, FXP_STORAGE_DOUBLE);

  readInputValue(S, 1, b, inputs);
  EXPECT_EQ(b.toDouble(), -1.171875);
  ASSERT_TRUE(inputs[1].built);
  const sc_dt::sc_fxnum* scratch = inputs[1].scratch();
  ASSERT_NE(scratch, nullptr);

  writeOutputValue(S, 0, b, outputs);
  double y = 0;
  std::memcpy(&y, ssGetOutputPortSignal(S, 0), sizeof y);
  EXPECT_EQ(y, -1.171875);
  EXPECT_EQ(outputs[0].scratch(), nullptr);

  a = 6.3; // 6.3 -> 6.296875 in a (6 fraction bits), -> 6.25 (3 fraction bits, truncated)
  writeOutputValue(S, 1, a, outputs);
  std::uint16_t out1 = 0;
  std::memcpy(&out1, ssGetOutputPortSignal(S, 1), sizeof out1);
  EXPECT_EQ(out1, 50);
  const sc_dt::sc_fxnum* outScratch = outputs[1].scratch();

  // Later steps reuse the records and their scratch numbers.
  for (int step = 0; step < 3; ++step) {
    readInputValue(S, 1, b, inputs);
    writeOutputValue(S, 1, b, outputs);
    EXPECT_EQ(inputs[1].scratch(), scratch);
    EXPECT_EQ(outputs[1].scratch(), outScratch);
  }
  // -1.171875 into an unsigned 10-bit type with 3 fraction bits: truncated to
  // -1.25, wrapped at 10 bits: 1024 - 10.
  std::memcpy(&out1, ssGetOutputPortSignal(S, 1), sizeof out1);
  EXPECT_EQ(out1, 1024 - 10);

  // An error status set already is written to standard output first.
  ssSetErrorStatus(S, "earlier failure");
  ::testing::internal::CaptureStdout();
  writeOutputValue(S, 0, a, outputs);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "earlier failure");
  EXPECT_EQ(c.takeStatus(), "earlier failure");
}

} // namespace
