// The float precision dictionary and the registration of host types.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "fixedpoint.h"
#include "mqx_sfunc_common/type_readers.h"
#include "probe_model.h"
#include "sim_util/sim_util.h"

using mqx_prim_testing::expectKeyedError;
using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using simulation::SysDoubleType;
using simulation::SysSingleType;

namespace {

// fraction leaves out the sign bit, so a type's width is exponent + fraction + 1: 5 + 10 + 1 = 16
// for float16_m10 and 23 + 1000 + 1 = 1024 for floatSilver.
struct PrecisionRow {
  const char* name;
  int exponent;
  int fraction;
  bool synthesizable;
};

// The system's precisions, in order.
const PrecisionRow kRows[] = {
    {"float16_m10", 5, 10, true},  {"float26_m17", 8, 17, true}, {"float32_m23", 8, 23, true},
    {"float35_m26", 8, 26, true},  {"float46_m35", 10, 35, true}, {"float55_m44", 10, 44, true},
    {"float64_m52", 11, 52, true}, {"floatSilver", 23, 1000, false},
};

// p must point to at least size readable bytes. A size of 0 gives true, so the tests check the
// type's size separately.
bool allZero(const void* p, int size) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (int i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

} // namespace

TEST(FloatPrecisionDict, InitializeRegistersTheEightPrecisionsWithTheHost) {
  ProbeModel m(mqx_prim_testing::initializeDictionaryAtSizes);
  m.probe("a", probeParameters("Add", 0, 0));
  m.probe("b", probeParameters("Add", 0, 0)); // a second block runs initialize again
  ASSERT_TRUE(m.compile());
  SimStruct* S = m.block("a");

  const auto entries = PFloatPrecisionDict::entries();
  ASSERT_EQ(entries.size(), 8u);
  // Row i is compared with entry i, so the order of the dictionary is part of what is tested, not
  // just its content. The count is asserted first because the loop indexes both lists.
  for (size_t i = 0; i < 8; ++i) {
    const PrecisionRow& row = kRows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(entries[i]->getName(), row.name);
    EXPECT_EQ(entries[i]->getWE(), row.exponent);
    EXPECT_EQ(entries[i]->getWF(), row.fraction);
    EXPECT_EQ(entries[i]->isSynthesizable(), row.synthesizable);
    EXPECT_EQ(PFloatPrecisionDict::find(row.name), entries[i]);

    const DTypeId id = ssGetDataTypeId(S, row.name);
    ASSERT_NE(id, INVALID_DTYPE_ID);
    const int width = row.exponent + row.fraction + 1;
    // Storage is whole 32-bit words: 16 bits still take 4 bytes, 35 bits take 8, and the 1024 bits
    // of floatSilver take 128.
    EXPECT_EQ(ssGetDataTypeSize(S, id), (width + 31) / 32 * 4);
    const void* zero = ssGetDataTypeZero(S, id);
    ASSERT_NE(zero, nullptr);
    EXPECT_TRUE(allZero(zero, ssGetDataTypeSize(S, id)));
    // Registering again finds the same host type.
    EXPECT_EQ(PFloatPrecisionDict::registerFloatType(S, entries[i]), id);
  }

  // A further run, after compilation, finds every entry and host type.
  PFloatPrecisionDict::initialize(S);
  // The lists hold pointers, so this fails if a rerun appends an entry or replaces one by an equal
  // object. Pointers taken earlier must still be the dictionary's own.
  EXPECT_EQ(PFloatPrecisionDict::entries(), entries);
}

TEST(FloatPrecisionDict, NamesOfTheBuiltInTypesAndOfTheCustomPrecisions) {
  ProbeModel m(mqx_prim_testing::initializeDictionaryAtSizes);
  m.probe("a", probeParameters("Add", 0, 0));
  ASSERT_TRUE(m.compile());

  // Held as base class pointers, so that the comparisons below are between pointers of the same
  // type and test identity, not equal widths.
  const simulation::VarFloatType* single = &SysSingleType::builtIn;
  const simulation::VarFloatType* dbl = &SysDoubleType::builtIn;
  EXPECT_EQ(PFloatPrecisionDict::lookupName("s"), single);
  EXPECT_EQ(PFloatPrecisionDict::lookupName("d"), dbl);
  EXPECT_EQ(PFloatPrecisionDict::lookupName(SysSingleType::builtIn.getName().c_str()), single);
  EXPECT_EQ(PFloatPrecisionDict::lookupName(SysDoubleType::builtIn.getName().c_str()), dbl);
  // The built-in types carry the host's names of types 1 and 0.
  EXPECT_STREQ(ssGetDataTypeName(m.block("a"), 1), SysSingleType::builtIn.getName().c_str());
  EXPECT_STREQ(ssGetDataTypeName(m.block("a"), 0), SysDoubleType::builtIn.getName().c_str());

  // The custom 32- and 64-bit precisions have the IEEE layouts but are other
  // types.
  const simulation::VarFloatType* f32 = PFloatPrecisionDict::lookupName("float32_m23");
  ASSERT_NE(f32, nullptr);
  EXPECT_NE(f32, single);
  EXPECT_EQ(f32->getWE(), 8);
  EXPECT_EQ(f32->getWF(), 23);
  // The built-in types map to the host's fixed ids 1 and 0, even though a custom precision with
  // the same layout exists for each.
  EXPECT_EQ(PFloatPrecisionDict::registerFloatType(m.block("a"), single), 1);
  EXPECT_EQ(PFloatPrecisionDict::registerFloatType(m.block("a"), dbl), 0);

  // Exact, case-sensitive names.
  EXPECT_EQ(PFloatPrecisionDict::lookupName("S"), nullptr);
  EXPECT_EQ(PFloatPrecisionDict::lookupName("float32_M23"), nullptr);
  EXPECT_EQ(PFloatPrecisionDict::lookupName(""), nullptr);

  // By widths: list entries only, never the built-in types.
  EXPECT_EQ(PFloatPrecisionDict::lookupWidths(32, 23), f32);
  // The arguments are the total width and the fraction, not the exponent and the fraction:
  // float64_m52 is found by 64 and 52.
  EXPECT_EQ(PFloatPrecisionDict::lookupWidths(64, 52), PFloatPrecisionDict::lookupName("float64_m52"));
  EXPECT_EQ(PFloatPrecisionDict::lookupWidths(16, 10), PFloatPrecisionDict::lookupName("float16_m10"));
  EXPECT_EQ(PFloatPrecisionDict::lookupWidths(1024, 1000), PFloatPrecisionDict::lookupName("floatSilver"));
  // Both numbers must match an entry; there is no nearest fit. Here the total is right and the
  // fraction one too small, and in the next line the fraction is right and the total one too
  // large.
  EXPECT_EQ(PFloatPrecisionDict::lookupWidths(32, 22), nullptr);
  EXPECT_EQ(PFloatPrecisionDict::lookupWidths(33, 23), nullptr);
}

// The child can report back through its exit code alone, so all conditions are folded into ok. The
// second call must return the first call's pointer and leave the list one entry longer; the total
// of 20 used in the lookup is 7 + 12 + 1.
TEST(FloatPrecisionDict, NewPrecisionAppendsAnUnknownNameOnce) {
  // In a child process, so that the dictionary of the other tests keeps the
  // system's eight precisions.
  EXPECT_EXIT(
      {
        const size_t before = PFloatPrecisionDict::entries().size();
        const auto* p = PFloatPrecisionDict::newPrecision("float20_m12", 7, 12, false);
        const auto* q = PFloatPrecisionDict::newPrecision("float20_m12", 7, 12, false);
        const bool ok = p && p == q && p->getWE() == 7 && p->getWF() == 12 && !p->isSynthesizable() &&
                        PFloatPrecisionDict::entries().size() == before + 1 &&
                        PFloatPrecisionDict::entries().back() == p && PFloatPrecisionDict::lookupWidths(20, 12) == p;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The first call adds the entry and the second asks for the same name with a fraction of 17
// instead of 16. The child must then end with code 100, and its error output must match the
// pattern, in which the parentheses are escaped because it is a regular expression.
TEST(FloatPrecisionDictDeathTest, AKnownNameWithOtherWidthsIsARestriction) {
  EXPECT_EXIT(
      {
        PFloatPrecisionDict::newPrecision("float24_m16", 7, 16, true);
        PFloatPrecisionDict::newPrecision("float24_m16", 7, 17, true);
      },
      ::testing::ExitedWithCode(100), "fp0->getWE\\(\\) == we && fp0->getWF\\(\\) == wf");
  // The report names the helpers' source file, without its folder.
  EXPECT_EXIT(PFloatPrecisionDict::lookupName(nullptr), ::testing::ExitedWithCode(100),
              "'n != NULL' in PFloatPrecisionDict::lookupName at src/s_functions/sim_util\\.cpp:[0-9]+\\. ");
}

TEST(FloatPrecisionDictDeathTest, AHostThatRefusesAPrecisionEndsTheInitialisation) {
  // The host refuses the name, or its size: createFloatType cannot continue.
  for (int refuse = 0; refuse < 2; ++refuse) {
    EXPECT_EXIT(
        {
          ProbeModel m(mqx_prim_testing::initializeDictionaryAtSizes);
          if (refuse == 0) m.model().refuseDataTypeName("float46_m35");
          else m.model().refuseDataTypeZero("float46_m35");
          m.probe("a", probeParameters("Add", 0, 0));
          simhost::Simulation sim(m.model());
          sim.compile();
        },
        ::testing::ExitedWithCode(100), "tid != INVALID_DTYPE_ID");
  }
}

// ---------------------------------------------------------------------------

namespace {

struct Registration {
  bool isSigned;
  int width;
  int fraction;
};

// The widths sit on both sides of 32, 64 and 128, where the storage or the kind of type can
// change, and end at the limit of 2080. Fractions may be negative or as large as the width.
const Registration kRegistrations[] = {
    {true, 1, 0},   {false, 1, 0},    {true, 8, 0},    {false, 8, 3},    {true, 16, 15},   {false, 16, -2},
    {true, 32, 0},  {false, 32, 31},  {true, 33, 10},  {false, 33, 0},   {true, 64, 60},   {false, 64, 64},
    {true, 100, 4}, {false, 100, 99}, {true, 128, 0},  {false, 128, 127}, {true, 129, 7},  {false, 129, 0},
    {true, 500, 3}, {false, 500, -5}, {true, 2080, 1}, {false, 2080, 0},
};

} // namespace

TEST(TypeRegistration, WidthsUpTo128AreBinaryPointTypesAndWiderOnesWideTypes) {
  // The callback stores into ids through a reference during compilation, so the map is declared
  // before the model. The key is the row's index in kRegistrations.
  std::map<size_t, DTypeId> ids;
  ProbeModel m([&](SimStruct* S, const std::string& phase) {
    if (phase != "sizes" || std::string(ssGetPath(S)) != "top/a") return;
    for (size_t i = 0; i < std::size(kRegistrations); ++i) {
      const Registration& r = kRegistrations[i];
      ids[i] = registerFixedPointType(S, r.isSigned, r.width, r.fraction);
    }
  });
  m.probe("a", probeParameters("Add", 0, 0));
  ASSERT_TRUE(m.compile());
  SimStruct* S = m.block("a");

  for (size_t i = 0; i < std::size(kRegistrations); ++i) {
    const Registration& r = kRegistrations[i];
    SCOPED_TRACE(std::to_string(r.width) + (r.isSigned ? " signed" : " unsigned"));
    const DTypeId id = ids.at(i);
    ASSERT_GE(id, 0);
    // 128 bits is the last width handled by the host's own fixed-point types, so 129 is the first
    // row to take the other branch.
    if (r.width <= 128) {
      // The host's own binary-point type of that format.
      EXPECT_EQ(id, ssRegisterDataTypeFxpBinaryPoint(S, r.isSigned, r.width, r.fraction, 0));
      EXPECT_EQ(ssGetDataTypeFxpWordLength(S, id), r.width);
      EXPECT_EQ(ssGetDataTypeFractionLength(S, id), r.fraction);
      EXPECT_EQ(ssGetDataTypeFxpIsSigned(S, id) != 0, r.isSigned);
      EXPECT_TRUE(ssGetDataTypeIsScalingPow2(S, id));
    } else {
      // A custom type under the support library's wide name.
      EXPECT_STREQ(ssGetDataTypeName(S, id), setWideTypeName(r.isSigned, r.width, r.fraction).c_str());
      EXPECT_EQ(ssGetDataTypeSize(S, id), (r.width + 31) / 32 * 4);
      ASSERT_NE(ssGetDataTypeZero(S, id), nullptr);
      EXPECT_TRUE(allZero(ssGetDataTypeZero(S, id), ssGetDataTypeSize(S, id)));
    }
  }

  // The limit is inclusive: 2080 is registered above, while one bit more raises an error instead
  // of returning an invalid id.
  expectKeyedError([&] { registerFixedPointType(S, true, 2081, 0); }, "OUTPUT_BITWIDTH_EXCEEDED",
                   {{"block", "top/a"}, {"width", "2081"}, {"limit", "2080"}});
}

TEST(TypeRegistration, AWideTypeTheHostRefusesIsInvalid) {
  std::map<std::string, DTypeId> ids;
  ProbeModel m([&](SimStruct* S, const std::string& phase) {
    if (phase != "sizes") return;
    // The host is told to refuse the first three types at different steps: the name, the size and
    // the zero value. The fourth is not refused and shows that the failures come from those
    // settings and not from wide types in general.
    ids["name"] = registerFixedPointType(S, true, 200, 3);
    ids["size"] = registerFixedPointType(S, true, 300, 3);
    ids["zero"] = registerFixedPointType(S, false, 400, 0);
    ids["ok"] = registerFixedPointType(S, false, 401, 0);
  });
  m.model()
      .refuseDataTypeName(setWideTypeName(true, 200, 3))
      .refuseDataTypeSize(setWideTypeName(true, 300, 3))
      .refuseDataTypeZero(setWideTypeName(false, 400, 0));
  m.probe("a", probeParameters("Add", 0, 0));
  // Compilation still succeeds, so a refused wide type is reported through the returned id alone
  // and the caller has to check it. A refused float precision, by contrast, ends the process.
  ASSERT_TRUE(m.compile());
  EXPECT_EQ(ids["name"], INVALID_DTYPE_ID);
  EXPECT_EQ(ids["size"], INVALID_DTYPE_ID);
  EXPECT_EQ(ids["zero"], INVALID_DTYPE_ID);
  EXPECT_GE(ids["ok"], 0);
  // Outside size initialisation the host takes no new names.
  EXPECT_EQ(registerWideType(m.block("a"), "wideLater", 300), INVALID_DTYPE_ID);
}

TEST(TypeRegistrationDeathTest, AWideTypeBeyondItsZeroValueIsARestriction) {
  EXPECT_EXIT(
      {
        ProbeModel m([](SimStruct* S, const std::string& phase) {
          // registerFixedPointType would raise its own error for 2081 bits, so registerWideType is
          // called directly to reach the check behind it. That check keeps a type from being wider
          // than wide_zero.
          if (phase == "sizes") registerWideType(S, "wideTooWide", 2081);
        });
        m.probe("a", probeParameters("Add", 0, 0));
        simhost::Simulation sim(m.model());
        sim.compile();
      },
      ::testing::ExitedWithCode(100), "bitWidth <= static_cast<int>\\(sizeof\\(wide_zero\\) \\* 8\\)");
}

TEST(TypeRegistration, FixedPointDataTypeIds) {
  ProbeModel m;
  m.probe("a", probeParameters("Add", 0, 0));
  ASSERT_TRUE(m.compile());
  SimStruct* S = m.block("a");

  EXPECT_EQ(getFixedPointDataTypeId(S, true, false, true, 1, 0), 8);
  // The fraction of -3 raises no error here, because the boolean case is decided before the
  // fraction is looked at; the float flag loses to it as well.
  EXPECT_EQ(getFixedPointDataTypeId(S, true, true, false, 32, -3), 8); // boolean first
  // Width 32 selects the host's single. The two lines after it expect double, for 16 as well as
  // for 64, so a width that is neither built-in size does not fail.
  EXPECT_EQ(getFixedPointDataTypeId(S, false, true, true, 32, 0), 1);
  EXPECT_EQ(getFixedPointDataTypeId(S, false, true, true, 64, 0), 0);
  EXPECT_EQ(getFixedPointDataTypeId(S, false, true, true, 16, 0), 0);
  EXPECT_EQ(getFixedPointDataTypeId(S, false, false, true, 20, 6),
            ssRegisterDataTypeFxpBinaryPoint(S, 1, 20, 6, 0));
  EXPECT_EQ(getFixedPointDataTypeId(S, false, false, false, 16, 0), 5); // the host's uint16

  // A negative fraction is an error here, although registerFixedPointType accepts one. The
  // expected fields carry the signedness as "1" or "0" and the numbers as text.
  expectKeyedError([&] { getFixedPointDataTypeId(S, false, false, true, 12, -1); },
                   "NEGATIVE_FRACLEN_FIXEDPOINT_TYPE",
                   {{"path", "top/a"}, {"signbit", "1"}, {"width", "12"}, {"fraclen", "-1"}});
  expectKeyedError([&] { getFixedPointDataTypeId(S, false, false, false, 7, -4); },
                   "NEGATIVE_FRACLEN_FIXEDPOINT_TYPE",
                   {{"path", "top/a"}, {"signbit", "0"}, {"width", "7"}, {"fraclen", "-4"}});
}
