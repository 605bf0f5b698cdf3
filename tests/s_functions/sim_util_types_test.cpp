// Port data types: PDataType from host ids, PPortInfo, the dialog's type
// (getDataTypeAndScale and PDialogDataTypeInfo) and dataType_t::SetFloat.

#include <gtest/gtest.h>

#include <optional>

#include "fixedpoint.h"
#include "mqx_prim/mqx_prim_helper.h"
#include "mqx_sfunc_common/type_readers.h"
#include "probe_model.h"
#include "sim_util/sim_util.h"

using mqx_prim_testing::expectKeyedError;
using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using simulation::SysDoubleType;
using simulation::SysSingleType;
using simulation::VarFloatType;

namespace {

// The types have to exist before the ports are declared, because port formats such as float26_m17
// name them. The three fixed-point types are wider than the 128 bits of the host's own fixed-point
// formats and are therefore registered by name.
void registerTypesAtSizes(SimStruct* S, const std::string& phase) {
  if (phase != "sizes") return;
  PFloatPrecisionDict::initialize(S);
  registerFixedPointType(S, true, 500, 3);
  registerFixedPointType(S, false, 129, 0);
  registerFixedPointType(S, true, 2080, -7);
}

// A null precision means a type that is not floating point. For fixed point intBits is width -
// frac, so it exceeds the width when frac is negative and turns negative when frac exceeds the
// width.
struct Expected {
  int width;
  int frac;
  bool isSigned;
  bool isBoolean;
  const VarFloatType* precision;
  int intBits;
};

void expectType(const PDataType& t, const Expected& e) {
  EXPECT_EQ(t.width, e.width);
  EXPECT_EQ(t.frac, e.frac);
  EXPECT_EQ(t.isSigned, e.isSigned);
  EXPECT_EQ(t.isBoolean, e.isBoolean);
  // Precisions are compared by address: there is one object per precision, and isSingle and
  // isDouble hold just for the two built-in ones.
  EXPECT_EQ(t.getFloatPrecision(), e.precision);
  EXPECT_EQ(t.intBits, e.intBits);
  EXPECT_EQ(t.isFloat(), e.precision != nullptr);
  EXPECT_EQ(t.isSingle(), e.precision == &SysSingleType::builtIn);
  EXPECT_EQ(t.isDouble(), e.precision == &SysDoubleType::builtIn);
}

} // namespace

TEST(PDataType, FromTheHostsTypeIds) {
  ProbeModel m(registerTypesAtSizes);
  m.probe("a", probeParameters("Add", 0, 0));
  ASSERT_TRUE(m.compile());
  SimStruct* S = m.block("a");
  // Registering a format again gives the id it already has; the round trip at the end of the test
  // relies on this.
  auto fixdt = [&](bool s, int w, int f) { return ssRegisterDataTypeFxpBinaryPoint(S, s, w, f, 0); };
  const VarFloatType* single = &SysSingleType::builtIn;
  const VarFloatType* dbl = &SysDoubleType::builtIn;

  // Ids 0 to 8 are Simulink's built-in types, from double and single through the integers to
  // boolean. Floats read from an id carry frac 0 and intBits 0. Examples for intBits: 8 - 12 = -4,
  // 10 + 2 = 12 and 2080 + 7 = 2087.
  const std::vector<std::pair<DTypeId, Expected>> rows = {
      {8, {1, 0, true, true, nullptr, 1}},
      {2, {8, 0, true, false, nullptr, 8}},
      {3, {8, 0, false, false, nullptr, 8}},
      {4, {16, 0, true, false, nullptr, 16}},
      {5, {16, 0, false, false, nullptr, 16}},
      {6, {32, 0, true, false, nullptr, 32}},
      {7, {32, 0, false, false, nullptr, 32}},
      {0, {64, 0, false, false, dbl, 0}},
      {1, {32, 0, false, false, single, 0}},
      {fixdt(true, 12, 3), {12, 3, true, false, nullptr, 9}},
      {fixdt(false, 12, 3), {12, 3, false, false, nullptr, 9}},
      {fixdt(true, 10, -2), {10, -2, true, false, nullptr, 12}},
      {fixdt(false, 20, 0), {20, 0, false, false, nullptr, 20}},
      {fixdt(true, 8, 12), {8, 12, true, false, nullptr, -4}},
      {fixdt(false, 1, 0), {1, 0, false, false, nullptr, 1}},
      {fixdt(true, 100, 40), {100, 40, true, false, nullptr, 60}},
      {ssGetDataTypeId(S, setWideTypeName(true, 500, 3).c_str()), {500, 3, true, false, nullptr, 497}},
      {ssGetDataTypeId(S, setWideTypeName(false, 129, 0).c_str()), {129, 0, false, false, nullptr, 129}},
      {ssGetDataTypeId(S, setWideTypeName(true, 2080, -7).c_str()), {2080, -7, true, false, nullptr, 2087}},
  };
  for (const auto& [id, expected] : rows) {
    SCOPED_TRACE(ssGetDataTypeName(S, id) ? ssGetDataTypeName(S, id) : "?");
    // A name the host does not know gives a negative id. Stopping here keeps it away from the
    // constructor, which ends the process on an id without a name.
    ASSERT_GE(id, 0);
    expectType(PDataType(S, id), expected);
  }
  for (const VarFloatType* p : PFloatPrecisionDict::entries()) {
    SCOPED_TRACE(p->getName());
    const PDataType t(S, ssGetDataTypeId(S, p->getName().c_str()));
    // The width counts the sign bit too: 8 exponent and 23 fraction bits make 32.
    expectType(t, {p->getWE() + p->getWF() + 1, 0, false, false, p, 0});
    // Back to the host's id of the precision.
    EXPECT_EQ(t.getDataTypeId(S), ssGetDataTypeId(S, p->getName().c_str()));
  }
  // Fixed-point and boolean types give their ids back.
  EXPECT_EQ(PDataType(S, 8).getDataTypeId(S), 8);
  // The format is registered anew for the comparison, so both sides go through the host's table
  // and not through a remembered number.
  EXPECT_EQ(PDataType(S, fixdt(true, 12, 3)).getDataTypeId(S), fixdt(true, 12, 3));
  EXPECT_EQ(PDataType(S, 0).getDataTypeId(S), 0);
  EXPECT_EQ(PDataType(S, 1).getDataTypeId(S), 1);
}

TEST(PDataType, FromItsFieldsAndFromAPrecision) {
  expectType(PDataType(16, 5, false, false), {16, 5, false, false, nullptr, 11});
  // The boolean flag wins over the other arguments.
  expectType(PDataType(16, 5, false, true), {1, 0, true, true, nullptr, 1});
  // Starts with intBits 12 - 4 = 8. A float read from a host id has 0 there, so intBits tells
  // nothing reliable about a floating-point type.
  PDataType t(12, 4, true, false);
  t.init(&SysSingleType::builtIn);
  expectType(t, {32, 0, false, false, &SysSingleType::builtIn, 8}); // intBits is left as it was
}

// A restriction prints its condition and ends the process with code 100, so nothing can be caught.
// EXPECT_EXIT runs the statement in a child process and matches the text on its stderr.
TEST(PDataTypeDeathTest, NullPrecisionsAndUnnamedIdsAreRestrictions) {
  EXPECT_EXIT(PDataType(1, 0, false, false).init(nullptr), ::testing::ExitedWithCode(100), "fpreci != NULL");
  EXPECT_EXIT(dataType_t().SetFloat(nullptr), ::testing::ExitedWithCode(100), "fpreci != NULL");
  // The model is built inside the statement because the host has to live in the child process.
  EXPECT_EXIT(
      {
        ProbeModel m;
        m.probe("a", probeParameters("Add", 0, 0));
        simhost::Simulation sim(m.model());
        sim.compile();
        PDataType(sim.block("top/a").simstruct(), 555);
      },
      ::testing::ExitedWithCode(100), "constTypeName != NULL");
}

TEST(DataTypeT, SetFloatAndItsShorthands) {
  dataType_t t;
  // The fields start with values that differ from the expected ones, or that must survive, so that
  // a field left alone can be told from one that was set.
  t.inherited = true;
  t.isSigned = false;
  t.mode6 = true;
  t.mode5 = 1;
  t.SetSingle();
  EXPECT_FALSE(t.inherited);
  EXPECT_FALSE(t.mode6);
  EXPECT_EQ(t.floatPrecision, &SysSingleType::builtIn);
  EXPECT_EQ(t.width, 32);
  // Here frac holds the fraction bits of the precision (23 and 52), whereas a PDataType of the
  // same precision has frac 0.
  EXPECT_EQ(t.frac, 23);
  EXPECT_FALSE(t.isSigned); // kept
  EXPECT_EQ(t.mode5, 1);    // kept
  t.SetDouble();
  EXPECT_EQ(t.floatPrecision, &SysDoubleType::builtIn);
  EXPECT_EQ(t.width, 64);
  EXPECT_EQ(t.frac, 52);
}

TEST(PPortInfo, ReadsWidthComplexityAndType) {
  ProbeModel m(registerTypesAtSizes);
  // A port is written as format, width and an optional c for complex; semicolons separate the
  // ports. The first input is thus 12 bits with 3 fraction bits, four elements, real.
  m.probe("a", probeParameters("Add", 2, 2, "sfix12_En3:4;double:2:c", "boolean:1;float26_m17:3:c"));
  ASSERT_TRUE(m.compile());
  SimStruct* S = m.block("a");
  const PPortInfo in0(S, 0, true), in1(S, 1, true), out0(S, 0, false), out1(S, 1, false);
  EXPECT_EQ(in0.vecWidth, 4);
  // Complexity counts the parts of an element: 1 for real, 2 for complex.
  EXPECT_EQ(in0.complexity, 1);
  EXPECT_EQ(in0.alignShift, 0);
  expectType(*in0.dataType, {12, 3, true, false, nullptr, 9});
  EXPECT_EQ(in1.vecWidth, 2);
  EXPECT_EQ(in1.complexity, 2);
  EXPECT_TRUE(in1.dataType->isDouble());
  EXPECT_EQ(out0.vecWidth, 1);
  EXPECT_EQ(out0.complexity, 1);
  EXPECT_TRUE(out0.dataType->isBoolean);
  EXPECT_EQ(out1.vecWidth, 3);
  EXPECT_EQ(out1.complexity, 2);
  // The port must point at the dictionary's own entry, since code elsewhere compares precisions by
  // address.
  EXPECT_EQ(out1.dataType->getFloatPrecision(), PFloatPrecisionDict::lookupName("float26_m17"));
}

// ---------------------------------------------------------------------------
// The dialog's type

namespace {

// A block whose parameters 3, 4 and 5 are the mode, the type and the fraction
// (MATLAB expressions), with an optional mask parameter "floatPrecision".
struct DialogCase {
  std::string name;
  std::string mode;
  // An empty MATLAB string, for the modes that take no type name.
  std::string type = "''";
  std::string fraction = "0";
  // When empty, the block gets no such mask parameter. Mode 7 is the one that reads it.
  std::optional<std::string> floatPrecision = std::nullopt;
};

} // namespace

TEST(DialogType, EveryModeOfGetDataTypeAndScale) {
  const VarFloatType* single = &SysSingleType::builtIn;
  const VarFloatType* dbl = &SysDoubleType::builtIn;
  struct Row {
    DialogCase dialog;
    dataType_t expected;
    // PDialogDataTypeInfo: validity and kind.
    bool valid;
    // Kind 3 is a definite type, the one case with a dataType object. Kinds 0, 1 and 2 are the
    // inherited forms from modes 4, 5 and 6.
    int kind;
  };
  // The builders start from a default dataType_t, so the fields they do not set are expected to
  // come back with their defaults.
  auto fixed = [](bool s, int w, int f) {
    dataType_t t;
    t.isSigned = s;
    t.width = w;
    t.frac = f;
    return t;
  };
  // The fraction stays at its default for single and double alike, so a type from the dialog does
  // not carry the 23 or 52 that SetSingle and SetDouble store.
  auto floating = [](const VarFloatType* p, int w) {
    dataType_t t;
    t.floatPrecision = p;
    t.width = w;
    return t;
  };
  auto inherited = [](int mode5, bool mode6) {
    dataType_t t;
    t.inherited = true;
    t.mode5 = mode5;
    t.mode6 = mode6;
    return t;
  };
  dataType_t boolean;
  boolean.isBoolean = true;
  boolean.width = 1;

  // The precisions exist once a probe has initialised the dictionary.
  ProbeModel warmUp(registerTypesAtSizes);
  warmUp.probe("w", probeParameters("Add", 0, 0));
  ASSERT_TRUE(warmUp.compile());
  // These pointers are taken before the second model compiles, and its sizes hook initialises the
  // dictionary again. The comparisons below rely on the entries staying at their addresses.
  const VarFloatType* f26 = PFloatPrecisionDict::lookupName("float26_m17");
  const VarFloatType* silver = PFloatPrecisionDict::lookupName("floatSilver");

  // In mode 0 the name decides: sfix16_En5 has fraction 5, sfix8_E2 has fraction -2, and ufix10,
  // which names none, takes the 3 of the fraction parameter. Mode 8 is unknown:
  // getDataTypeAndScale still succeeds and reports an inherited type, while the dialog object is
  // invalid. The last row gives the mode as text instead of a number.
  const std::vector<Row> rows = {
      {{"m0fixed", "0", "'sfix16_En5'"}, fixed(true, 16, 5), true, 3},
      {{"m0unsigned", "0", "'ufix10'", "3"}, fixed(false, 10, 3), true, 3},
      {{"m0negative", "0", "'sfix8_E2'"}, fixed(true, 8, -2), true, 3},
      {{"m0single", "0", "'single'"}, floating(single, 32), true, 3},
      {{"m0double", "0", "'double'"}, floating(dbl, 64), true, 3},
      {{"m0custom", "0", "'float26_m17'"}, floating(f26, 26), true, 3},
      {{"m1", "1"}, floating(single, 32), true, 3},
      {{"m2", "2"}, floating(dbl, 64), true, 3},
      {{"m3", "3"}, boolean, true, 3},
      {{"m4", "4"}, inherited(0, false), true, 0},
      {{"m5", "5"}, inherited(1, false), true, 1},
      {{"m6", "6"}, inherited(0, true), true, 2},
      {{"m7", "7", "''", "0", "floatSilver"}, floating(silver, 1024), true, 3},
      {{"m7double", "7", "''", "0", "d"}, floating(dbl, 64), true, 3},
      {{"m8", "8"}, inherited(0, false), false, 0},
      {{"mText", "'Double'"}, floating(dbl, 64), true, 3},
  };

  ProbeModel m(registerTypesAtSizes);
  for (const Row& r : rows) {
    auto& b = m.probe(r.dialog.name, probeParameters("Add", 0, 0, "", "", r.dialog.mode, r.dialog.type, r.dialog.fraction));
    // Set before compilation, and just for the rows that name a precision.
    if (r.dialog.floatPrecision) b.param("floatPrecision", *r.dialog.floatPrecision);
  }
  ASSERT_TRUE(m.compile());
  // The mask parameters are read through MATLAB's get_param.
  matlab::CurrentHost host(m.sim().host());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dialog.name);
    SimStruct* S = m.block(r.dialog.name);
    dataType_t t;
    t.frac = 99; // every field is set
    t.width = 99;
    ASSERT_TRUE(getDataTypeAndScale(S, 3, 4, 5, t));
    EXPECT_EQ(t.inherited, r.expected.inherited);
    EXPECT_EQ(t.isBoolean, r.expected.isBoolean);
    EXPECT_EQ(t.isSigned, r.expected.isSigned);
    EXPECT_EQ(t.mode6, r.expected.mode6);
    EXPECT_EQ(t.mode5, r.expected.mode5);
    EXPECT_EQ(t.floatPrecision, r.expected.floatPrecision);
    EXPECT_EQ(t.width, r.expected.width);
    EXPECT_EQ(t.frac, r.expected.frac);

    const PDialogDataTypeInfo dialog(S);
    EXPECT_EQ(dialog.isValid, r.valid);
    // An invalid dialog type has no kind or type to compare, and asking it for an id would end the
    // process.
    if (!r.valid) continue;
    EXPECT_EQ(dialog.kind, r.kind);
    if (r.kind != 3) {
      EXPECT_EQ(dialog.dataType, nullptr);
      // -1 is Simulink's dynamically typed id: the port takes its type from its surroundings.
      EXPECT_EQ(dialog.GetDataTypeId(S), -1);
      continue;
    }
    ASSERT_NE(dialog.dataType, nullptr);
    EXPECT_EQ(dialog.dataType->getFloatPrecision(), r.expected.floatPrecision);
    EXPECT_EQ(dialog.dataType->width, r.expected.isBoolean ? 1 : r.expected.width);
    EXPECT_EQ(dialog.dataType->isBoolean, r.expected.isBoolean);
    // Floats and booleans have a fraction and sign of their own in PDataType, so those fields
    // match the dialog's values for fixed point alone.
    if (!r.expected.floatPrecision && !r.expected.isBoolean) {
      EXPECT_EQ(dialog.dataType->frac, r.expected.frac);
      EXPECT_EQ(dialog.dataType->isSigned, r.expected.isSigned);
    }
    // The host's id of the chosen type.
    if (!r.expected.floatPrecision && r.expected.frac < 0) {
      // The host has no id for a negative fraction length.
      expectKeyedError([&] { dialog.GetDataTypeId(S); }, "NEGATIVE_FRACLEN_FIXEDPOINT_TYPE",
                       {{"path", ssGetPath(S)}, {"signbit", "1"}, {"width", "8"}, {"fraclen", "-2"}});
      continue;
    }
    // The expected id is worked out from the host alone: 8 for boolean, the registered name for a
    // precision, and a fresh registration for fixed point.
    DTypeId expectedId;
    if (r.expected.isBoolean) expectedId = 8;
    else if (r.expected.floatPrecision) expectedId = ssGetDataTypeId(S, r.expected.floatPrecision->getName().c_str());
    else expectedId = ssRegisterDataTypeFxpBinaryPoint(S, r.expected.isSigned, r.expected.width, r.expected.frac, 0);
    EXPECT_EQ(dialog.GetDataTypeId(S), expectedId);
  }

  // A negative mode parameter is mode 0 without asking for the mode.
  dataType_t t;
  ASSERT_TRUE(getDataTypeAndScale(m.block("m0fixed"), -1, 4, 5, t));
  EXPECT_EQ(t.width, 16);
  EXPECT_EQ(t.frac, 5);
}

TEST(DialogType, UnsupportedFloatWidthsAndUnreadablePrecisionNames) {
  ProbeModel m(registerTypesAtSizes);
  // The name is well formed, so its width 20 and fraction 10 reach the error's arguments; it is
  // the format that is not supported.
  m.probe("ieee20", probeParameters("Add", 0, 0, "", "", "0", "'float20_m10'"));
  // Mode 7 without the floatPrecision mask parameter leaves no name to convert.
  m.probe("noName", probeParameters("Add", 0, 0, "", "", "7"));
  ASSERT_TRUE(m.compile());
  matlab::CurrentHost host(m.sim().host());
  dataType_t t;
  expectKeyedError([&] { getDataTypeAndScale(m.block("ieee20"), 3, 4, 5, t); }, "SPECIFY_UNSUPPORTED_FLOAT_TYPE",
                   {{"block", "top/ieee20"}, {"width", "20"}, {"frac", "10"}});
  // The constructor reads the same parameters and must report the same key as the function.
  expectKeyedError([&] { PDialogDataTypeInfo dialog(m.block("ieee20")); }, "SPECIFY_UNSUPPORTED_FLOAT_TYPE",
                   {{"block", "top/ieee20"}, {"width", "20"}, {"frac", "10"}});
  expectKeyedError([&] { getDataTypeAndScale(m.block("noName"), 3, 4, 5, t); }, "COULD_NOT_CONVERT_TYPE_STRING_DATA",
                   {});
  expectKeyedError([&] { PDialogDataTypeInfo dialog(m.block("noName")); }, "COULD_NOT_CONVERT_TYPE_STRING_DATA", {});
}

TEST(DialogTypeDeathTest, ANameTheDictionaryLacksAndAnInvalidTypeAreRestrictions) {
  // A well-formed name that the dictionary lacks gives a null precision in mode 7. That ends in
  // the check of SetFloat and not in the keyed error that mode 0 raises.
  EXPECT_EXIT(
      {
        ProbeModel m(registerTypesAtSizes);
        m.probe("a", probeParameters("Add", 0, 0, "", "", "7")).param("floatPrecision", "float99_m90");
        simhost::Simulation sim(m.model());
        sim.compile();
        matlab::CurrentHost host(sim.host());
        dataType_t t;
        getDataTypeAndScale(sim.block("top/a").simstruct(), 3, 4, 5, t);
      },
      ::testing::ExitedWithCode(100), "fpreci != NULL");
  // Building the object with an unknown mode is allowed; the restriction applies once its id is
  // asked for.
  EXPECT_EXIT(
      {
        ProbeModel m;
        m.probe("a", probeParameters("Add", 0, 0, "", "", "9"));
        simhost::Simulation sim(m.model());
        sim.compile();
        SimStruct* S = sim.block("top/a").simstruct();
        PDialogDataTypeInfo(S).GetDataTypeId(S);
      },
      ::testing::ExitedWithCode(100), "isValid");
}
