// The data-type registry: binary-point registration under the three storage
// settings, slope-bias and scaled-double types, custom types and their
// registration rules, the access record.

#include "fixedpoint.h"
#include "simhost/simulation.h"
#include "simhost_test_util.h"

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <cmath>

#include <map>
#include <set>

namespace {

using simhost::Model;
using simhost::Simulation;
using simhost::WideStorage;
using simhost_test::linesWith;

// What the storage rules say for a format, written out case by case.
struct Expected {
  // The registered type's name, which is also the key that looks its id up again.
  std::string name;
  // The category is compared with the storage container category, the size is in bytes, and the
  // chunk count is compared just for categories 9, 11 and 12.
  int category, size, containerBits, chunks;
};

// Works in three steps: a built-in integer returns early, otherwise the name is built from
// signedness, word length and fraction, then the container is chosen from the storage setting and
// the width. For a signed 40-bit format with fraction 5 the name is sfix40_En5. Chunks gives it
// category 12 with 2 chunks in 8 bytes, SingleWord gives category 11 in the same 8 bytes, and
// ChunkArray gives category 9 in 16 bytes.
Expected expectedFor(bool isSigned, int w, int f, WideStorage storage) {
  Expected e;
  // The return below comes before the storage setting is looked at, so an int8 stays one byte even
  // under ChunkArray. Width 64 is not in the list: with fraction 0 it is expected as sfix64 or
  // ufix64.
  if (f == 0 && (w == 8 || w == 16 || w == 32)) {
    e.name = std::string(isSigned ? "int" : "uint") + std::to_string(w);
    e.size = w / 8;
    // Unsigned containers have the odd categories 3, 5 and 7 and the signed one is next above, so
    // int16 gives 5 + 1 = 6.
    e.category = (w == 8 ? 3 : w == 16 ? 5 : 7) + (isSigned ? 1 : 0);
    e.containerBits = w;
    e.chunks = 1;
    return e;
  }
  // A negative fraction length loses its sign and the n of the suffix: 5 gives _En5, -3 gives _E3,
  // and 0 gives no suffix.
  e.name = std::string(isSigned ? "sfix" : "ufix") + std::to_string(w) +
           (f > 0 ? "_En" + std::to_string(f) : f < 0 ? "_E" + std::to_string(-f) : std::string());
  // Must be tested before the widths, because this setting gives narrow formats the full 16 bytes
  // as well: sfix7_En5 takes 128 bits here but 8 under the other two settings.
  if (storage == WideStorage::ChunkArray) {
    e.category = 9, e.size = 16, e.containerBits = 128, e.chunks = 4;
  } else if (w <= 8) {
    e.category = isSigned ? 4 : 3, e.size = 1, e.containerBits = 8, e.chunks = 1;
  } else if (w <= 16) {
    e.category = isSigned ? 6 : 5, e.size = 2, e.containerBits = 16, e.chunks = 1;
  } else if (w <= 32) {
    e.category = isSigned ? 8 : 7, e.size = 4, e.containerBits = 32, e.chunks = 1;
  } else if (w <= 64 && storage == WideStorage::SingleWord) {
    // Reached from 33 bits up. At 65 bits a single word no longer fits, so SingleWord then shares
    // the chunk rule below.
    e.category = 11, e.size = 8, e.containerBits = 64, e.chunks = 1;
  } else {
    // Rounds up to whole 32-bit chunks: 33 and 64 bits need 2, 65 needs 3, 128 needs 4.
    e.chunks = (w + 31) / 32;
    // At 128 bits this gives the same 16 bytes and 4 chunks as ChunkArray, so just the category
    // (12 against 9) tells the two layouts apart.
    e.category = 12, e.size = 4 * e.chunks, e.containerBits = 32 * e.chunks;
  }
  return e;
}

// Registers 72 formats (2 signs, 12 widths, 3 fractions) per storage setting and compares what the
// registry answers with expectedFor. The widths sit on both sides of the container boundaries,
// such as 8 and 9 or 64 and 65.
TEST(DataTypes, BinaryPointRegistrationUnderEachStorageSetting) {
  for (WideStorage storage : {WideStorage::Chunks, WideStorage::SingleWord, WideStorage::ChunkArray}) {
    SCOPED_TRACE(static_cast<int>(storage));
    Model m("m");
    // The setting belongs to the model and is made before the simulation is constructed from it,
    // hence a new model on each pass.
    m.wideStorage(storage);
    m.addSFunction("m/b", "sh_minimal");
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    SimStruct* S = sim.block("m/b").simstruct();
    // Maps each id to the first format that received it. It is declared inside the storage loop,
    // so ids are required to be distinct within one simulation and not across the three.
    std::map<DTypeId, std::string> ids;
    for (bool isSigned : {false, true})
      for (int w : {1, 7, 8, 9, 16, 17, 32, 33, 40, 64, 65, 128})
        for (int f : {-3, 0, 5}) {
          Expected e = expectedFor(isSigned, w, f, storage);
          SCOPED_TRACE(e.name);
          DTypeId id = ssRegisterDataTypeFxpBinaryPoint(S, isSigned, w, f, 0);
          // Fatal, because the queries below need a valid id.
          ASSERT_GE(id, 0);
          // The repeat also flips the last argument, the flag for obeying a data type override, so
          // that flag must not lead to a second id either.
          EXPECT_EQ(ssRegisterDataTypeFxpBinaryPoint(S, isSigned, w, f, 1), id); // stable
          // An id given twice makes emplace fail and leaves the iterator on the earlier entry,
          // whose name then appears in the failure text.
          auto [it, fresh] = ids.emplace(id, e.name);
          EXPECT_TRUE(fresh) << "id " << id << " also names " << it->second; // distinct
          EXPECT_STREQ(ssGetDataTypeName(S, id), e.name.c_str());
          EXPECT_EQ(ssGetDataTypeId(S, e.name.c_str()), id);
          EXPECT_EQ(ssGetDataTypeStorageContainCat(S, id), e.category);
          EXPECT_EQ(ssGetDataTypeStorageContainerSize(S, id), e.size);
          EXPECT_EQ(ssGetDataTypeFxpContainWordLen(S, id), e.containerBits);
          // Categories 3 to 8 are one plain integer, and the chunk count is not queried for them.
          if (e.category == 9 || e.category == 11 || e.category == 12) {
            EXPECT_EQ(ssGetDataTypeNumberOfChunks(S, id), e.chunks);
          }
          EXPECT_EQ(ssGetDataTypeFxpWordLength(S, id), w);
          EXPECT_EQ(ssGetDataTypeFxpIsSigned(S, id), isSigned ? 1 : 0);
          // Searching backwards from position 0 is a starts-with test: int8 and uint16 match,
          // while sfix16_En5 does not.
          EXPECT_EQ(ssGetDataTypeFractionLength(S, id), e.name.rfind("int", 0) == 0 || e.name.rfind("uint", 0) == 0 ? 0 : f);
          EXPECT_EQ(ssGetDataTypeIsScalingPow2(S, id), 1);
          EXPECT_EQ(ssGetDataTypeIsFxpFltApiCompat(S, id), 1);
          EXPECT_EQ(ssGetDataTypeIsFloatingPoint(S, id), 0);
        }
    // The built-in names keep their ids; the given names in the issue.
    EXPECT_EQ(ssRegisterDataTypeFxpBinaryPoint(S, 1, 8, 0, 0), SS_INT8);
    EXPECT_EQ(ssRegisterDataTypeFxpBinaryPoint(S, 0, 16, 0, 0), SS_UINT16);
    EXPECT_EQ(ssRegisterDataTypeFxpBinaryPoint(S, 1, 32, 0, 0), SS_INT32);
    EXPECT_STREQ(ssGetDataTypeName(S, ssRegisterDataTypeFxpBinaryPoint(S, 0, 1, 0, 0)), "ufix1");
    EXPECT_STREQ(ssGetDataTypeName(S, ssRegisterDataTypeFxpBinaryPoint(S, 1, 16, 8, 0)), "sfix16_En8");
    EXPECT_STREQ(ssGetDataTypeName(S, ssRegisterDataTypeFxpBinaryPoint(S, 0, 40, 5, 0)), "ufix40_En5");
    EXPECT_STREQ(ssGetDataTypeName(S, ssRegisterDataTypeFxpBinaryPoint(S, 1, 8, -3, 0)), "sfix8_E3");
    // Built-in queries.
    EXPECT_EQ(ssGetDataTypeStorageContainCat(S, SS_DOUBLE), FXP_STORAGE_DOUBLE);
    EXPECT_EQ(ssGetDataTypeStorageContainCat(S, SS_SINGLE), FXP_STORAGE_SINGLE);
    EXPECT_EQ(ssGetDataTypeStorageContainCat(S, SS_BOOLEAN), FXP_STORAGE_UINT8);
    EXPECT_EQ(ssGetDataTypeIsFloatingPoint(S, SS_SINGLE), 1);
    EXPECT_STREQ(ssGetDataTypeName(S, SS_BOOLEAN), "boolean");
  }
}

// A signal of each binary-point type at the container boundaries, under
// each storage setting: the buffer a recorder receives has the registered
// container size and holds the stored integer whole (the most negative value
// and -1 included), read back as a GMP integer of the word length. A
// container registered one step too small cuts the top bits.
TEST(DataTypes, SignalsOfEveryContainerSizeCarryTheirValuesWhole) {
  for (WideStorage storage : {WideStorage::Chunks, WideStorage::SingleWord, WideStorage::ChunkArray}) {
    for (int w : {8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 96, 97, 127, 128}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(storage)) + ": " + std::to_string(w) + " bits");
      // Each value is a power of two in magnitude, so a double holds it exactly even at 128 bits;
      // the largest positive value, 2^(w-1) - 1, would be rounded at the wide widths. For 8 bits
      // the list is -128, -1, 1 and 64.
      const std::vector<double> values = {-std::ldexp(1.0, w - 1), -1.0, 1.0, std::ldexp(1.0, w - 2)};
      Model m("m");
      m.wideStorage(storage);
      auto& x = m.addSource("m/x", simhost::fixdt(true, w, 0), values);
      auto& y = m.addRecorder("m/y");
      m.connect(x.out(0), y.in(0));
      Simulation sim(m);
      // One step per value, so sample k of the recorder belongs to values[k].
      ASSERT_TRUE(sim.run(static_cast<int>(values.size()))) << sim.errorText();
      // The type name comes from the recorder's input and is resolved through the source's
      // SimStruct, so the size below is that of the type which arrived at the far end.
      const DTypeId id = ssGetDataTypeId(sim.block("m/x").simstruct(), sim.block("m/y").input(0).dataTypeName.c_str());
      ASSERT_GE(id, 0);
      const int size = ssGetDataTypeStorageContainerSize(sim.block("m/x").simstruct(), id);
      ASSERT_GE(size * 8, w) << "the container holds the word";
      // Fatal, since the loop indexes the recorded samples by the position in values.
      ASSERT_EQ(y.bytes().size(), values.size());
      for (size_t k = 0; k < values.size(); ++k) {
        const std::vector<uint8_t>& b = y.bytes()[k];
        ASSERT_EQ(b.size(), static_cast<size_t>(size));
        mpz_class raw;
        // Reads the bytes least significant first as one unsigned number, so a negative value
        // arrives as a large positive one. A 9-bit -1 whose upper bits are filled with the sign
        // reads as 65535 from its two bytes.
        mpz_import(raw.get_mpz_t(), b.size(), -1, 1, 0, 0, b.data());
        mpz_class low;
        // Keeps the low w bits, so the comparison does not depend on how the container fills the
        // bits above the word: 65535 modulo 512 is 511.
        mpz_fdiv_r_2exp(low.get_mpz_t(), raw.get_mpz_t(), static_cast<mp_bitcnt_t>(w));
        // Bit w-1 is the sign of the two's complement word. When it is set, 2^w is taken off: for
        // 9 bits 511 becomes -1, and 256 becomes -256, the most negative value.
        if (mpz_tstbit(low.get_mpz_t(), static_cast<mp_bitcnt_t>(w - 1))) {
          mpz_class top;
          mpz_ui_pow_ui(top.get_mpz_t(), 2, static_cast<unsigned long>(w));
          low -= top;
        }
        // The comparison is between GMP integers, so no bits are lost to rounding as they could be
        // if the stored integer were turned into a double.
        EXPECT_EQ(low, mpz_class(values[k])) << "sample " << k;
      }
    }
  }
}

TEST(DataTypes, FormatsOutsideTheLimitsAreRefusedWithTheErrorStatus) {
  Model m("m");
  m.addSFunction("m/b", "sh_minimal");
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  SimStruct* S = sim.block("m/b").simstruct();
  // Writing out the first element as a pair fixes the element type of the list, which lets the
  // others be plain braces.
  for (auto [w, f] : {std::pair{0, 0}, {129, 0}, {-1, 0}, {16, simhost::kMaxFractionLength + 1}}) {
    // Cleared on each pass so that the text checked below must come from this registration and not
    // from the one before.
    ssSetErrorStatus(S, nullptr);
    EXPECT_EQ(ssRegisterDataTypeFxpBinaryPoint(S, 1, w, f, 0), INVALID_DTYPE_ID);
    // Fatal, because the next line builds a std::string from the pointer, which must not be null.
    ASSERT_NE(ssGetErrorStatus(S), nullptr);
    EXPECT_NE(std::string(ssGetErrorStatus(S)).find("ssRegisterDataTypeFxpBinaryPoint"), std::string::npos);
  }
}

// The limits of the data-type registry at the limit and one past it: word
// lengths 1 and 128 (0 and 129 refused), fraction lengths of +-1024 (+-1025
// refused), custom sizes of 1 and 65,536 bytes (0 and 65,537 refused), and
// the thousandth type id given while the next registration is refused.
TEST(DataTypes, EachRegistryLimitAtTheLimitAndOnePast) {
  // Custom sizes are tried by the block's script while the model compiles; the formats and the
  // type count are then tried directly on its SimStruct.
  Model m("m");
  m.addSFunction("m/c", "sh_custom",
                 {"'none'", "''",
                  "'reg:One size:One:1 reg:Zero size:Zero:0 reg:Most size:Most:65536 reg:Past size:Past:65537'",
                  "''"});
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  SimStruct* S = sim.block("m/c").simstruct();
  const std::vector<std::string> printed = simhost_test::lines(sim.host().console());
  auto id = [&](const char* name) { return std::to_string(ssGetDataTypeId(S, name)); };
  // The last number of a size line is the answer of the call: 1 for accepted, 0 for refused.
  // Registering the name is a separate step, so Zero and Past have reg lines of their own although
  // their sizes are refused.
  EXPECT_EQ(printed, (std::vector<std::string>{"reg One " + id("One"), "size One 1 1", "reg Zero " + id("Zero"),
                                               "size Zero 0 0", "reg Most " + id("Most"), "size Most 65536 1",
                                               "reg Past " + id("Past"), "size Past 65537 0"}));
  EXPECT_EQ(ssGetDataTypeSize(S, ssGetDataTypeId(S, "Most")), 65536);
  // The script sets no zero for Most, yet a zero value must be available, here for the largest
  // size allowed.
  ASSERT_NE(ssGetDataTypeZero(S, ssGetDataTypeId(S, "Most")), nullptr);

  struct Format {
    int word, fraction;
    std::string error;  // empty: registered
  };
  const Format formats[] = {
      {1, 0, ""},
      {128, 0, ""},
      {0, 0, "fixed-point word length 0 is outside 1 to 128 bits"},
      {129, 0, "fixed-point word length 129 is outside 1 to 128 bits"},
      {16, 1024, ""},
      {16, -1024, ""},
      {16, 1025, "fixed-point fraction length 1025 is outside -1024 to 1024"},
      {16, -1025, "fixed-point fraction length -1025 is outside -1024 to 1024"},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(std::to_string(f.word) + " bits, fraction " + std::to_string(f.fraction));
    // Needed for the accepted rows too: they expect a null status, and a refused row before them
    // would have left its text.
    ssSetErrorStatus(S, nullptr);
    const DTypeId given = ssRegisterDataTypeFxpBinaryPoint(S, 1, f.word, f.fraction, 0);
    if (f.error.empty()) {
      ASSERT_GE(given, 0);
      EXPECT_EQ(ssGetDataTypeFxpWordLength(S, given), f.word);
      EXPECT_EQ(ssGetDataTypeFractionLength(S, given), f.fraction);
      EXPECT_EQ(ssGetErrorStatus(S), nullptr);
    } else {
      EXPECT_EQ(given, INVALID_DTYPE_ID);
      ASSERT_NE(ssGetErrorStatus(S), nullptr);
      // Looks for the text inside the status, which leaves room for a prefix such as the name of
      // the refusing function.
      EXPECT_NE(std::string(ssGetErrorStatus(S)).find(f.error), std::string::npos) << ssGetErrorStatus(S);
    }
  }

  // Distinct formats until the registry is full: the last id given is the
  // thousandth (999), the next format is refused naming the count.
  ssSetErrorStatus(S, nullptr);
  // Holds the id of the latest successful registration, while refusedAt stays -1 until one is
  // refused and so ends the loop.
  DTypeId last = INVALID_DTYPE_ID;
  int refusedAt = -1;
  // The bound of 2000 is above the registry's capacity, so the loop is meant to end by a refusal;
  // if none comes, refusedAt is still -1 and the check below fails.
  for (int n = 0; n < 2000 && refusedAt < 0; ++n) {
    // Counts through word lengths 1 to 100 within each fraction length 1 to 20: n = 257 gives 58
    // bits with fraction 3. The formats must be new ones, as a repeated format returns its old id
    // and uses no slot. The fraction is never 0, which keeps the built-in integers out, and the
    // rows above were signed while these are unsigned.
    const DTypeId given = ssRegisterDataTypeFxpBinaryPoint(S, 0, 1 + n % 100, 1 + n / 100, 0);
    if (given == INVALID_DTYPE_ID) refusedAt = n;
    else last = given;
  }
  // Ids count from 0. Types registered earlier already hold some of them, so the check is on the
  // last id and not on the number of loop passes.
  EXPECT_EQ(last, simhost::kMaxDataTypes - 1);
  ASSERT_GE(refusedAt, 0);
  ASSERT_NE(ssGetErrorStatus(S), nullptr);
  EXPECT_NE(std::string(ssGetErrorStatus(S)).find("more than 1000 data types"), std::string::npos)
      << ssGetErrorStatus(S);
  ssSetErrorStatus(S, nullptr);
}

// Checks the registry's answers and the recorded samples together for two scalings that are not
// plain binary-point integers, then the case where slope and bias reduce to one.
TEST(DataTypes, SlopeBiasAndScaledDoubleTypes) {
  Model m("m");
  auto& x = m.addSource("m/x", simhost::slopeBias(true, 16, 0.75, 1.0), {1.0, 1.75, -2.0});
  // Two values for a run of three steps: the source repeats its last value, which is why the
  // recorder ends with -3.5 twice.
  auto& d = m.addSource("m/d", simhost::scaledDouble(true, 16, 4), {0.0625, -3.5});
  auto& rx = m.addRecorder("m/rx");
  auto& rd = m.addRecorder("m/rd");
  m.connect(x.out(0), rx.in(0));
  m.connect(d.out(0), rd.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.run(3)) << sim.errorText();
  SimStruct* S = sim.block("m/x").simstruct();
  DTypeId sb = sim.block("m/x").output(0).dataType;
  // The slope 0.75 is not a power of two, yet the type still counts as a fixed-point one in the
  // next check.
  EXPECT_EQ(ssGetDataTypeIsScalingPow2(S, sb), 0);
  EXPECT_EQ(ssGetDataTypeIsFxpFltApiCompat(S, sb), 1);
  EXPECT_EQ(ssGetDataTypeStorageContainCat(S, sb), FXP_STORAGE_INT16);
  // The stored integer is (value - bias) / slope: (1.0 - 1.0) / 0.75 = 0, (1.75 - 1.0) / 0.75 = 1,
  // (-2.0 - 1.0) / 0.75 = -4.
  EXPECT_EQ(rx.storedIntegers(), (std::vector<long long>{0, 1, -4}));
  EXPECT_EQ(rx.values(), (std::vector<double>{1.0, 1.75, -2.0}));
  DTypeId sd = sim.block("m/d").output(0).dataType;
  EXPECT_EQ(ssGetDataTypeStorageContainCat(S, sd), FXP_STORAGE_SCALEDDOUBLE);
  EXPECT_EQ(ssGetDataTypeIsScalingPow2(S, sd), 1);
  // Its container is a double, but the type is still classed as fixed-point and not as
  // floating-point.
  EXPECT_EQ(ssGetDataTypeIsFloatingPoint(S, sd), 0);
  EXPECT_EQ(rd.values(), (std::vector<double>{0.0625, -3.5, -3.5}));
  // A slope that is a power of two without bias is a binary-point type.
  Model p("m");
  auto& y = p.addSource("m/y", simhost::slopeBias(false, 8, 0.25, 0.0), {0.5});
  auto& ry = p.addRecorder("m/ry");
  p.connect(y.out(0), ry.in(0));
  Simulation simp(p);
  ASSERT_TRUE(simp.compile()) << simp.errorText();
  // The slope 0.25 is 2^-2, hence two fraction bits in the name.
  EXPECT_EQ(simp.block("m/y").output(0).dataTypeName, "ufix8_En2");
}

TEST(DataTypes, CustomTypeRegistrationRules) {
  // Scripts of the custom-type module: registration in mdlInitializeSizes,
  // and in a data-type proposal (where only existing names answer an id).
  Model m("m");
  // Each setting makes one registration step fail for one name, so NoSize can still be registered
  // and NoZero can still be given a size.
  m.refuseDataTypeName("Refused").refuseDataTypeSize("NoSize").refuseDataTypeZero("NoZero");
  // One character past the longest accepted name; the 63 characters of okName are the limit
  // itself.
  const std::string longName(64, 'a');
  const std::string okName(63, 'b');
  m.addSFunction("m/c", "sh_custom",
                 {"'none'", "''",
                  "'reg:Foo reg:Foo reg:9bad reg:has-dash reg:Refused reg:" + longName + " reg:" + okName +
                      " size:Foo:8 size:Foo:8 size:Foo:16 reg:Late0 zero:Late0:1 size:Late0:8 getzero:Late0 zero:Late0:1"
                      " zero:Late0:1 zero:Late0:2 getzero:Late0 reg:NoSize size:NoSize:8 reg:NoZero size:NoZero:8"
                      " zero:NoZero:1 getzero:NoZero zero:double:1 size:double:8 size:double:4 id:Foo id:double"
                      " id:Nope'",
                  "''"});
  auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
  // Its script stands in the fourth parameter, the one run during the data-type proposal, whereas
  // m/c has its script in the third, run in mdlInitializeSizes.
  auto& p = m.addSFunction("m/p", "sh_custom", {"'probe'", "''", "''", "'reg:Late reg:Foo id:Late'"});
  m.connect(x.out(0), p.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  const std::vector<std::string> order = simhost_test::lines(sim.host().console());
  SimStruct* S = sim.block("m/c").simstruct();
  const std::string foo = std::to_string(ssGetDataTypeId(S, "Foo"));
  // The script prints -10 for a refused or unknown name. Stopping here keeps a failed lookup from
  // being written into the expected lines, where it would match a failed registration.
  ASSERT_NE(foo, "-10");
  // A size or zero may be set again to the same value but not changed: Foo takes 8 twice and
  // refuses 16, Late0 takes zero 1 twice and refuses 2. A zero needs a size first, and until one
  // is set the zero reads as all zero bytes, also after the refused zero of NoZero. The built-in
  // double accepts its own size 8, but not 4.
  const std::vector<std::string> expected = {
      "reg Foo " + foo, "reg Foo " + foo, "reg 9bad -10", "reg has-dash -10", "reg Refused -10",
      "reg " + longName + " -10", "reg " + okName + " " + std::to_string(ssGetDataTypeId(S, okName.c_str())),
      "size Foo 8 1", "size Foo 8 1", "size Foo 16 0",
      "reg Late0 " + std::to_string(ssGetDataTypeId(S, "Late0")),
      "zero Late0 1 0", // no size yet
      "size Late0 8 1", "getzero Late0 allzero", "zero Late0 1 1", "zero Late0 1 1", "zero Late0 2 0",
      "getzero Late0 zero1", "reg NoSize " + std::to_string(ssGetDataTypeId(S, "NoSize")), "size NoSize 8 0",
      "reg NoZero " + std::to_string(ssGetDataTypeId(S, "NoZero")), "size NoZero 8 1", "zero NoZero 1 0",
      "getzero NoZero allzero", "zero double 1 0", "size double 8 1", "size double 4 0", "id Foo " + foo,
      "id double 0", "id Nope -10",
      // In the propagation callback: a new name is refused, an existing one
      // still answers its id.
      "reg Late -10", "reg Foo " + foo, "id Late -10"};
  // Compared as a whole, so the order counts too: the lines of m/c, printed while sizes are
  // initialized, come before those of m/p.
  EXPECT_EQ(order, expected);
  EXPECT_EQ(ssGetDataTypeIsFxpFltApiCompat(S, ssGetDataTypeId(S, "Foo")), 0);
  EXPECT_EQ(ssGetDataTypeSize(S, ssGetDataTypeId(S, "Foo")), 8);
  EXPECT_EQ(ssGetDataTypeStorageContainCat(S, ssGetDataTypeId(S, "Foo")), FXP_STORAGE_UNKNOWN);
}

// A conversion callback that ignores its arguments and reports success; the tests pass its address
// to dtaSetConvertBetweenFcn and look at what the registration answers.
int convertForTest(slDataTypeAccess*, const char*, DTypeId, DTypeId, int, const void*, const void*, void*) { return 1; }

TEST(DataTypes, AccessRecordStoresConversionsAndErrorTexts) {
  {
    Model m("m");
    m.addSFunction("m/c", "sh_custom", {"'produce'", "'Carrier'", "''", "''"});
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    SimStruct* S = sim.block("m/c").simstruct();
    slDataTypeAccess* access = ssGetDataTypeAccess(S);
    ASSERT_NE(access, nullptr);
    DTypeId id = ssGetDataTypeId(S, "Carrier");
    EXPECT_EQ(dtaSetConvertBetweenFcn(access, ssGetPath(S), id, convertForTest), 1);
    EXPECT_EQ(dtaSetConvertBetweenFcn(access, ssGetPath(S), SS_DOUBLE, convertForTest), 0); // not a custom type
    // No type of this one-block model has the id 999, so an unknown id is refused in the same way
    // as a built-in one.
    EXPECT_EQ(dtaSetConvertBetweenFcn(access, ssGetPath(S), 999, convertForTest), 0);
    EXPECT_EQ(dtaSetErrorString(access, "no conversion"), 1);
  }
  {
    // A test setting refuses the conversion of one name, and only of it.
    Model m("m");
    m.refuseDataTypeConversion("Carrier");
    m.addSFunction("m/c", "sh_custom", {"'produce'", "'Carrier'", "''", "''"});
    m.addSFunction("m/d", "sh_custom", {"'produce'", "'Other'", "''", "''"});
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    SimStruct* S = sim.block("m/c").simstruct();
    slDataTypeAccess* access = ssGetDataTypeAccess(S);
    EXPECT_EQ(dtaSetConvertBetweenFcn(access, ssGetPath(S), ssGetDataTypeId(S, "Carrier"), convertForTest), 0);
    // Other was registered by m/d, but its id and its conversion are reached through m/c's
    // SimStruct: the types belong to the simulation and not to one block.
    EXPECT_EQ(dtaSetConvertBetweenFcn(access, ssGetPath(S), ssGetDataTypeId(S, "Other"), convertForTest), 1);
  }
  Model m("m");
  m.withoutDataTypeAccess();
  m.addSFunction("m/c", "sh_minimal");
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  // With this model setting the block gets a null record, so code that registers conversions has
  // to expect one.
  EXPECT_EQ(ssGetDataTypeAccess(sim.block("m/c").simstruct()), nullptr);
  // A null record is answered with 0, the same as a refused type.
  EXPECT_EQ(dtaSetConvertBetweenFcn(nullptr, "m/c", 9, convertForTest), 0);
}

// Runs one producer and recorder pair with three scripts: a working conversion, a failing one and
// none at all.
TEST(DataTypes, ARecorderReadsACustomTypeThroughItsConversion) {
  // p produces a blockset value whose double is the time; y records it.
  auto build = [](Model& m, const std::string& script) -> simhost::Recorder& {
    auto& p = m.addSFunction("m/p", "sh_custom", {"'produce'", "'OSRL_Type'", "'" + script + "'", "''"});
    auto& y = m.addRecorder("m/y");
    m.connect(p.out(0), y.in(0));
    return y;
  };
  {
    Model m("m");
    auto& y = build(m, "convert");
    Simulation sim(m);
    ASSERT_TRUE(sim.run(3)) << sim.errorText();
    EXPECT_EQ(y.values(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(y.bytes().size(), 3u);
    const std::string id = std::to_string(ssGetDataTypeId(sim.block("m/p").simstruct(), "OSRL_Type"));
    // One line per step, so the conversion runs once for each recorded sample, and it is given the
    // recorder's path m/y, not that of the producer.
    EXPECT_EQ(simhost_test::linesWith(sim, "convert"),
              std::vector<std::string>(3, "convert m/y 0 " + id + " 1 null"));
    EXPECT_EQ(simhost_test::linesWith(sim, "conversion"), std::vector<std::string>{"conversion 1"});
    // The compiled type's name as get_param gives it.
    auto path = simhost_test::text("m/y"), name = simhost_test::text("CompiledPortDataTypes");
    auto r = simhost_test::ask(sim, "get_param", {&path, &name});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(simhost_test::render(r.outputs[0].get()), "<Inport={'OSRL_Type'};Outport={}>");
  }
  {
    // A conversion that answers 0 stops the run with its error text.
    Model m("m");
    build(m, "convfail");
    Simulation sim(m);
    // The registration itself goes through; the run fails at the first sample, so no step is
    // counted, and the error is charged to the recorder that asked for the double.
    EXPECT_FALSE(sim.run(2));
    EXPECT_EQ(sim.errorText(), "sh_custom: this value has no double");
    EXPECT_EQ(sim.errorBlock(), "m/y");
    EXPECT_EQ(sim.steps(), 0);
  }
  {
    // Without a conversion the recorder keeps the bytes only.
    Model m("m");
    auto& y = build(m, "");
    Simulation sim(m);
    ASSERT_TRUE(sim.run(2)) << sim.errorText();
    EXPECT_EQ(y.bytes().size(), 2u);
    EXPECT_EQ(y.bytes()[0].size(), 8u);
    // The run succeeds and just the reading as doubles throws. A try block is used so that the
    // message can be compared as well as the exception type.
    try {
      (void)y.values();
      // Reached when values() returns normally, which would otherwise let the test pass without a
      // check.
      ADD_FAILURE() << "values() of a custom type without a conversion";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "recorder 'm/y': the custom type 'OSRL_Type' has no conversion to double registered "
                             "(dtaSetConvertBetweenFcn): read its bytes()");
    }
  }
}

} // namespace
