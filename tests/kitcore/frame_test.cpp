// The shared frame of the Kitcore S-functions: setInput and setOutput over
// the host's containers (the expected words computed from the host's own
// storage), the model lookup and the type record of the blocks.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixedpoint.h"
#include "kitcore/kitcore_common.h"
#include "mqx_control/model_cache.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "probe_model.h"

using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;

namespace {

// A driver probe whose one output has the type `spec`, feeding a consumer probe.
void addPair(ProbeModel& m, const std::string& name, const std::string& spec) {
  // Drivers are named "d" plus the name and consumers "c" plus the name, and the tests fetch the
  // blocks by exactly these names. The consumer is given no type of its own; what it reads depends
  // on the connected driver.
  auto& d = m.probe("d" + name, probeParameters("Add", 0, 1, "", spec));
  auto& c = m.probe("c" + name, probeParameters("Add", 1, 0));
  m.model().connect(d.out(0), c.in(0));
}

// The host's value of element k of an output as a signed 64-bit word, read
// from its container (regions for multi-word containers).
std::int64_t hostWord(SimStruct* S, int k) {
  const DTypeId id = ssGetOutputPortDataType(S, 0);
  const int category = ssGetDataTypeStorageContainCat(S, id);
  const int size = ssGetDataTypeStorageContainerSize(S, id);
  // k counts stored words, not port elements: a complex element takes two, real part first, so
  // int16:3:c is walked with k from 0 to 5 in steps of two bytes.
  const auto* p = static_cast<const char*>(ssGetOutputPortSignal(S, 0)) + static_cast<std::size_t>(k * size);
  switch (category) {
  case FXP_STORAGE_INT8: return *reinterpret_cast<const std::int8_t*>(p);
  case FXP_STORAGE_UINT8: return *reinterpret_cast<const std::uint8_t*>(p);
  case FXP_STORAGE_INT16: return *reinterpret_cast<const std::int16_t*>(p);
  case FXP_STORAGE_UINT16: return *reinterpret_cast<const std::uint16_t*>(p);
  case FXP_STORAGE_INT32: return *reinterpret_cast<const std::int32_t*>(p);
  case FXP_STORAGE_UINT32: return *reinterpret_cast<const std::uint32_t*>(p);
  default: {
    // Region 0 is the low half. For sfix40 the upper region has to arrive sign-extended: -2^39 + 5
    // is held as 0xFFFFFF80 above 0x00000005, and joining the two gives the negative 64-bit word
    // again.
    const std::uint64_t low = ssFxpGetU32BitRegion(S, p, id, 0), high = ssFxpGetU32BitRegion(S, p, id, 1);
    return static_cast<std::int64_t>((high << 32) | low);
  }
  }
}

} // namespace

// Integer containers keep the low bits of the word, without saturation: -129 into int8 becomes
// 127, 257 into uint8 becomes 1. Booleans instead store whether the word is nonzero, so 256 gives
// 1 although its low byte is 0.
TEST(KitcoreFrame, SetOutputAndSetInputOverTheHostsContainers) {
  struct Case {
    const char* name;
    const char* spec;
    std::vector<std::int64_t> written;  // words handed to setOutput
    std::vector<std::int64_t> stored;   // what the host then holds, element by element
    std::vector<std::int64_t> read;     // what setInput gives back
    bool complex;
  };
  const std::int64_t big = -(std::int64_t{1} << 39) + 5;
  const Case cases[] = {
      {"cplx", "int16:3:c", {1, -2, 300, -400, 32767, -32768}, {1, -2, 300, -400, 32767, -32768},
       {1, -2, 300, -400, 32767, -32768}, true},
      {"s16", "int16", {-2}, {-2}, {-2}, false},
      {"u16", "uint16", {65534}, {65534}, {65534}, false},
      {"s40", "sfix40:2", {big, (std::int64_t{1} << 39) - 1}, {big, (std::int64_t{1} << 39) - 1},
       {big, (std::int64_t{1} << 39) - 1}, false},
      {"bool", "boolean:3", {256, 0, -1}, {1, 0, 1}, {1, 0, 1}, false},
      {"u8", "uint8:3", {256, 255, 257}, {0, 255, 1}, {0, 255, 1}, false},
      {"s8", "int8", {-129}, {127}, {127}, false},
      {"u32", "uint32", {-1}, {4294967295}, {4294967295}, false},
  };
  ProbeModel m;
  for (const Case& c : cases) addPair(m, c.name, c.spec);
  ASSERT_TRUE(m.start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimStruct* driver = m.block(std::string("d") + c.name);
    SimStruct* consumer = m.block(std::string("c") + c.name);
    const int n = static_cast<int>(c.written.size());
    EXPECT_TRUE(setOutput(driver, 0, c.written.data(), n));
    for (int k = 0; k < n; ++k) EXPECT_EQ(hostWord(driver, k), c.stored[static_cast<std::size_t>(k)]) << k;
    // Two spare words preset to 77 show whether setInput writes past the n values it was asked
    // for; n counts real and imaginary parts, six for the complex case.
    std::vector<std::int64_t> words(static_cast<std::size_t>(n) + 2, 77);
    EXPECT_EQ(setInput(consumer, 0, words.data(), n), c.complex);
    for (int k = 0; k < n; ++k) EXPECT_EQ(words[static_cast<std::size_t>(k)], c.read[static_cast<std::size_t>(k)]) << k;
    EXPECT_EQ(words[static_cast<std::size_t>(n)], 77) << "nothing beyond the port's values";
    EXPECT_EQ(ssGetErrorStatus(driver), nullptr);
  }
}

TEST(KitcoreFrame, DoubleOutputsGetZeroInTheirFirstElementOnly) {
  ProbeModel m;
  addPair(m, "dbl", "double:3");
  ASSERT_TRUE(m.start());
  auto* buffer = static_cast<double*>(ssGetOutputPortSignal(m.block("ddbl"), 0));
  // Nonzero start values, all different from the words 7, 8 and 9, tell an untouched element from
  // one that was written or cleared. The call still reports success and sets no error.
  buffer[0] = 1.5;
  buffer[1] = 2.5;
  buffer[2] = 3.5;
  const std::int64_t words[] = {7, 8, 9};
  EXPECT_TRUE(setOutput(m.block("ddbl"), 0, words, 3));
  EXPECT_EQ(buffer[0], 0.0);
  EXPECT_EQ(buffer[1], 2.5);
  EXPECT_EQ(buffer[2], 3.5);
  EXPECT_EQ(ssGetErrorStatus(m.block("ddbl")), nullptr);
}

TEST(KitcoreFrame, UnhandledContainersAndEarlierErrors) {
  ProbeModel m;
  addPair(m, "sgl", "single:2");
  addPair(m, "i32", "int32:2");
  ASSERT_TRUE(m.start());
  // A single input: error status, nothing copied.
  std::int64_t words[2] = {5, 6};
  // This failing read has to come first: the error status it sets through csgl is what later makes
  // setOutput refuse di32, a block that did not fail itself. The status thus counts beyond the
  // block that raised it.
  setInput(m.block("csgl"), 0, words, 2);
  EXPECT_STREQ(ssGetErrorStatus(m.block("csgl")), "This data type is not supported by this sfunction.");
  EXPECT_EQ(words[0], 5);
  EXPECT_EQ(words[1], 6);
  // With the error status set, an output returns false and changes nothing.
  auto* buffer = static_cast<std::int32_t*>(ssGetOutputPortSignal(m.block("di32"), 0));
  buffer[0] = 11;
  buffer[1] = 12;
  const std::int64_t out[] = {1, 2};
  EXPECT_FALSE(setOutput(m.block("di32"), 0, out, 2));
  EXPECT_EQ(buffer[0], 11);
  EXPECT_EQ(buffer[1], 12);
}

// The port is four elements wide, the caller's words three.
void narrowRead(bool input) {
  ProbeModel m;
  addPair(m, "w", "int16:4");
  // Exit code 1 keeps a model that fails to start from passing as the expected exit with code 100.
  if (!m.start()) std::exit(1);
  std::int64_t words[3] = {0, 0, 0};
  if (input)
    setInput(m.block("cw"), 0, words, 3);
  else
    setOutput(m.block("dw"), 0, words, 3);
}

TEST(KitcoreFrameDeathTest, PortsWiderThanTheCallersWordsAreInternalRestrictions) {
  // The threadsafe style runs the test again in a fresh process up to the exit statement, so
  // narrowRead builds its model inside the child and no threads or state of the parent are carried
  // over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(narrowRead(true), ::testing::ExitedWithCode(100),
              "'iWidth <= dataCount' in setInput at src/s_functions/kitcore_common\\.cpp:[0-9]+\\. ");
  EXPECT_EXIT(narrowRead(false), ::testing::ExitedWithCode(100), "oWidth <= dataCount");
}

TEST(KitcoreFrame, ModelLookupByExactPath) {
  ProbeModel m;
  m.probe("a", probeParameters("Add", 0, 0));
  ASSERT_TRUE(m.compile());
  SimStruct* S = m.block("a");
  EXPECT_EQ(lookupBlockModel(S, "top/a"), nullptr) << "no model cache";
  CModelOptions options(false);
  CModelCache cache(nullptr);
  // The lookup finds the cache through the user data of the root SimStruct. It is cleared at the
  // end, because the cache is a local that goes out of scope before m and would leave a dangling
  // pointer there.
  ssSetUserData(ssGetRootSS(S), &cache);
  auto* model = new CModel(&options, "x");
  cache.registerModel("top/a", model);
  EXPECT_EQ(lookupBlockModel(S, "top/a"), model);
  EXPECT_EQ(lookupBlockModel(S, "top/a/"), nullptr);
  EXPECT_EQ(lookupBlockModel(S, "top"), nullptr);
  ssSetUserData(ssGetRootSS(S), nullptr);
}

TEST(KitcoreFrame, NewTypeRecordIsInheritedAndUnsigned) {
  const dataType_t t = newKitcoreDataType();
  EXPECT_TRUE(t.inherited);
  EXPECT_FALSE(t.isBoolean);
  EXPECT_FALSE(t.isSigned);
  EXPECT_EQ(t.floatPrecision, nullptr);
  EXPECT_EQ(t.width, -1);
  EXPECT_EQ(t.frac, 0);
}
