// The design-kit flow's operator table and its reading of the command line:
// the port-format rules, the parameter conversion, the choice among rows
// that share a name, the option readers and the run records; the words of
// a command line the flow refuses before it reads anything else.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "classic_flow_test_support.h"
#include "cmd_tools/kit_flow.h"
#include "cmd_tools/kit_flow_operators.h"
#include "cmd_tools/kit_flow_records.h"
#include "cmd_tools/operator_table.h"
#include "vorsk/generator_types.h"

namespace {

// "name ieee wE wF", "name fplib wE wF" or "name fxp w f s".
std::string describe(const std::string& name, const vorsk::Type* type) {
  // The order of the casts decides the word: FPLib is tried before FloatingPoint, so a type that
  // passes both casts is printed as fplib.
  if (auto* lib = dynamic_cast<const vorsk::FPLib*>(type))
    return name + " fplib " + std::to_string(lib->exp()) + " " + std::to_string(lib->frac());
  if (auto* fp = dynamic_cast<const vorsk::FloatingPoint*>(type))
    return name + " ieee " + std::to_string(fp->exp()) + " " + std::to_string(fp->frac());
  if (auto* fx = dynamic_cast<const vorsk::FixedPoint*>(type))
    return name + " fxp " + std::to_string(fx->width()) + " " + std::to_string(fx->fraction()) + " " +
           (fx->sign() ? "1" : "0");
  // A null type lands here too, since dynamic_cast of a null pointer gives null: a port without a
  // type reads "q none" and does not crash the test.
  return name + " none";
}

// An empty list gives an empty string, which the refusal tests use to show that no port was made.
std::string describe(const PortSpecList& list) {
  std::string text;
  // The separator goes in front of every port but the first, decided by whether the text is still
  // empty, so there is no trailing comma to strip.
  for (const PortSpec& port : list) text += (text.empty() ? "" : ", ") + describe(port.name, port.type);
  return text;
}

// What fetchUnitOperator made of a command line.
struct Fetched {
  std::vector<std::string> texts;
  std::string inputs, outputs, printed;
  componentType component = 0;
  // Empty when the call returned normally; otherwise the status carried by the ArithforgeStop.
  std::optional<int> stop;
};

// Runs fetchUnitOperator once with its standard output captured and turns both ways out, return
// and ArithforgeStop, into plain strings and numbers to compare. The vector is a copy but the
// words are only pointed to, so the caller's strings must live until the call returns.
Fetched fetch(std::vector<const char*> args) {
  Fetched f;
  PortSpecList in, out;
  TestingOptions t;
  ::testing::internal::CaptureStdout();
  // The stop is caught here so that the capture is ended on a refusal as well; gtest allows only
  // one capture of standard output at a time.
  try {
    // When this throws, texts keeps its empty start value, while in and out hold whatever was
    // added before the throw and are still described and released below.
    f.texts = fetchUnitOperator(args, in, out, t);
  } catch (const ArithforgeStop& stop) {
    f.stop = stop.status;
  }
  f.printed = ::testing::internal::GetCapturedStdout();
  // The descriptions follow the type pointers of the ports, so they are taken before the lists go
  // to releasePortTypes.
  f.inputs = describe(in);
  f.outputs = describe(out);
  f.component = t.component;
  releasePortTypes(in);
  releasePortTypes(out);
  return f;
}

// The last parameter picks the code where several rows share a name. For FPCompare the code is 51
// plus the comparison type, so -2 gives 49 and 3 gives 54; for FPDiv it is 20 plus the version.
// For FPToFXP a sixth parameter of -1 gives 12, while 0 and 1 both give 11.
TEST(KitFlowExceptionHandler, ChoosesTheRowByTheParameters) {
  struct Row {
    std::string name;
    std::vector<std::string> params;
    componentType code;
  };
  // The last three rows expect 0, the answer for a name that needs no choice. FPCompareFused and
  // FPDivSqrt begin with the names of ambiguous operators and carry a third parameter, so they
  // show that the whole name is compared and not its start.
  const std::vector<Row> rows = {
      {"FPCompare", {"8", "23", "-2"}, 49}, {"FPCompare", {"8", "23", "-1"}, 50},
      {"FPCompare", {"8", "23", "0"}, 51},  {"FPCompare", {"8", "23", "1"}, 52},
      {"FPCompare", {"8", "23", "2"}, 53},  {"FPCompare", {"8", "23", "3"}, 54},
      {"FPDiv", {"11", "52", "0"}, 20},     {"FPDiv", {"11", "52", "1"}, 21},
      {"FPToFXP", {"8", "23", "32", "16", "1", "-1"}, 12},
      {"FPToFXP", {"8", "23", "32", "16", "1", "1"}, 11},
      {"FPToFXP", {"8", "23", "32", "16", "1", "0"}, 11},
      {"FPCompareFused", {"8", "23", "4"}, 0},
      {"FPDivSqrt", {"8", "23", "7"}, 0},
      {"FPAdd", {"8", "23"}, 0},
  };
  for (const Row& row : rows) EXPECT_EQ(exceptionHandler(row.name, row.params), row.code) << row.name;
}

// Called directly, exceptionHandler ends the process with status 100, so each call runs in a child
// process. The expected texts are regular expressions matched against the child's standard error,
// hence the escaped parentheses.
TEST(KitFlowExceptionHandlerDeathTest, RefusesWrongCountsAndValues) {
  // In this style the child starts the test binary afresh and runs up to the statement under test,
  // instead of going on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exceptionHandler("FPCompare", {"8", "23"}), ::testing::ExitedWithCode(100), "v.size\\(\\)==3");
  EXPECT_EXIT(exceptionHandler("FPDiv", {"8", "23", "0", "1"}), ::testing::ExitedWithCode(100), "v.size\\(\\)==3");
  EXPECT_EXIT(exceptionHandler("FPToFXP", {"8", "23", "32"}), ::testing::ExitedWithCode(100), "v.size\\(\\)==6");
  EXPECT_EXIT(exceptionHandler("FPCompare", {"8", "23", "4"}), ::testing::ExitedWithCode(100),
              "Compare type unsupported. check help for details");
  EXPECT_EXIT(exceptionHandler("FPDiv", {"11", "52", "2"}), ::testing::ExitedWithCode(100),
              "Architecture type for div is one of 0 or 1. check help for details");
}

TEST(KitFlowParameters, ConvertAsAtoi) {
  // Leading blanks and a sign are accepted, reading ends at the first character that is no digit
  // ("9z" gives 9), and a word without leading digits gives 0 instead of an error.
  EXPECT_EQ(parseIntParameters({"12", " 7", "x", "-3", "+4", "9z", ""}),
            (std::vector<std::int32_t>{12, 7, 0, -3, 4, 9, 0}));
}

// A rule either holds positions in the parameter list or, in the two Val kinds, the width itself.
// With the list below, TypeParamUnsigned(1) looks up position 1 and is 8 bits wide, while
// TypeParamUnsignedVal(1) is 1 bit wide.
TEST(KitFlowTypeParam, EveryKindGivesItsKitType) {
  // The five values differ from one another, so a rule that read the wrong position would show in
  // the description: positions 3 and 4 must give 5 and 10.
  const std::vector<int> p{16, 8, 1, 5, 10};
  struct Row {
    std::unique_ptr<TypeParam> rule;
    std::vector<std::int32_t> held;
    std::string type;
  };
  // The rows are pushed one by one because a unique_ptr cannot be copied out of an initializer
  // list.
  std::vector<Row> rows;
  rows.push_back({std::make_unique<TypeParamFP>(3, 4), {3, 4}, "x ieee 5 10"});
  rows.push_back({std::make_unique<TypeParamFXP>(0, 1, 2), {0, 1, 2}, "x fxp 16 8 1"});
  // Signed exactly when the parameter is 1.
  rows.push_back({std::make_unique<TypeParamFXP>(0, 1, 3), {0, 1, 3}, "x fxp 16 8 0"});
  rows.push_back({std::make_unique<TypeParamBool>(), {}, "x fxp 1 0 0"});
  rows.push_back({std::make_unique<TypeParamUnsigned>(1), {1}, "x fxp 8 0 0"});
  rows.push_back({std::make_unique<TypeParamSigned>(2), {2}, "x fxp 1 0 1"});
  rows.push_back({std::make_unique<TypeParamUnsignedVal>(1), {1}, "x fxp 1 0 0"});
  rows.push_back({std::make_unique<TypeParamSignedVal>(3), {3}, "x fxp 3 0 1"});
  for (const Row& row : rows) {
    // The rule is viewed as the vector it derives from, to check the raw numbers it stores before
    // they are turned into a type. TypeParamBool stores none.
    EXPECT_EQ(static_cast<const std::vector<std::int32_t>&>(*row.rule), row.held);
    // kitTypeOf returns a plain pointer; the test takes ownership of it here.
    std::unique_ptr<vorsk::Type> type(kitTypeOf(*row.rule, p));
    EXPECT_EQ(describe("x", type.get()), row.type);
  }
}

TEST(KitFlowOptions, ValuesAfterTheOption) {
  // "-target" stands here twice, and the second one directly follows the value of "-expRange",
  // which lets one list serve both the first-occurrence case and the case of an option read as a
  // value.
  const Options args{"-target", "Helvane IV", "-expRange", "-5", "-target", "Other", "FPSqrt", "8"};
  EXPECT_EQ(optionValue(args, "-target", "d"), "Helvane IV");  // the first occurrence wins
  EXPECT_EQ(optionValue(args, "-speedgrade", "d"), "d");
  EXPECT_EQ(optionValue(Options{"FPAdd", "-target"}, "-target", "d"), "d");  // the last argument
  // The readers take the words that follow by position and do not ask whether they look like
  // options, so "-target" comes back as the second value.
  EXPECT_EQ(optionValues(args, "-expRange", 2, "0"), (std::vector<std::string>{"-5", "-target"}));
  // Any word can be looked up, an operator name included. Only one word follows FPSqrt, so the
  // second place is filled with the default.
  EXPECT_EQ(optionValues(args, "FPSqrt", 2, "0"), (std::vector<std::string>{"8", "0"}));
  EXPECT_EQ(optionValues(args, "-missing", 3, "0"), (std::vector<std::string>{"0", "0", "0"}));
  // A count of zero or less gives an empty list, even though the option is present.
  EXPECT_TRUE(optionValues(args, "-target", 0, "0").empty());
  EXPECT_TRUE(optionValues(args, "-target", -2, "0").empty());
}

TEST(KitFlowRecords, DeviceAndUnit) {
  DeviceSpec device("Helvane V", "2");
  EXPECT_EQ(device.family, "Helvane V");
  EXPECT_EQ(device.speedGrade, "2");
  EXPECT_EQ(device.part, "AUTO");
  TargetSpec target{&device, 50.0f};
  vorsk::FloatingPoint single(8, 23);
  // All three ports share one type object on the stack; the lists hold pointers to it, so these
  // ports must not go to releasePortTypes.
  PortSpecList in{{"a", &single}, {"b", &single}}, out{{"q", &single}};
  vorsk::FunctionGenerationOptions options;
  vorsk::FunctionGenerationOption subnormals(vorsk::FUNC_GEN_OPT_SUBNORMALS);
  options.push_back(&subnormals);
  UnitSpec unit(15, {"8", "23"}, "topModel", in, out, 0, &target, options);
  // The sources are emptied after the unit is built, so the checks below pass only if the unit
  // holds its own lists of ports and options. The types, the option and the target are still
  // shared by pointer and must outlive the unit.
  in.clear();
  out.clear();
  options.mOptions.clear();
  EXPECT_EQ(unit.type, 15);
  EXPECT_EQ(unit.name, "topModel");
  EXPECT_EQ(describe(unit.getInputs()), "a ieee 8 23, b ieee 8 23");
  EXPECT_EQ(describe(unit.getOutputs()), "q ieee 8 23");
  EXPECT_EQ(unit.getParameters(), (std::vector<std::string>{"8", "23"}));
  EXPECT_EQ(unit.hasEnable, 0);
  EXPECT_EQ(unit.target, &target);
  // The size is asserted, not just expected, because the next line indexes the list.
  ASSERT_EQ(unit.options.mOptions.size(), 1u);
  EXPECT_EQ(unit.options.mOptions[0], &subnormals);
}

// Every row of the table: its parameter count and the formats of its ports.
TEST(KitFlowOperatorTable, EveryRowGivesItsPorts) {
  struct Row {
    std::string name;
    componentType code;
    // The parameters as typed; their number must equal the entry's getParamCount.
    std::vector<const char*> params;
    std::string inputs, outputs;
    // The parameters the design builder reads after the typed ones.
    std::vector<const char*> trailing = {};
  };
  const std::string a = "a ieee 8 23", b = "b ieee 8 23", c = "c ieee 8 23", q = "q ieee 8 23";
  const std::vector<const char*> w{"8", "23"};
  std::vector<Row> rows;
  // The 34 operators with one input a and one output q, both in the format given by the two
  // parameters.
  for (auto [name, code] : std::vector<std::pair<const char*, componentType>>{
           {"FPAbs", 40},     {"FPArccosPi", 67}, {"FPArccosX", 66}, {"FPArcsinPi", 65}, {"FPArcsinX", 64},
           {"FPArctanPi", 70}, {"FPArctanX", 68}, {"FPCbrt", 32},     {"FPSqrt", 31},     {"FPCeil", 35},
           {"FPFloor", 34},   {"FPFrac", 38},     {"FPRound", 36},   {"FPRint", 37},     {"FPSinX", 56},
           {"FPSinPiX", 71},  {"FPTanPiX", 73},   {"FPTanX", 62},    {"FPSinXNoRR", 59}, {"FPInverse", 30},
           {"FPRecipSqrt", 33}, {"FPCosPiX", 72}, {"FPCosX", 57},    {"FPCosXNoRR", 58}, {"FPCotX", 63},
           {"FPCotPiX", 74},  {"FPExp", 89},      {"FPExpM1", 86},   {"FPExp10", 88},    {"FPExp2", 87},
           {"FPLn", 82},      {"FPLn1px", 83},    {"FPLog10", 84},   {"FPLog2", 85}})
    rows.push_back({name, code, w, a, q});
  // The 12 operators with two inputs of the same format as the result.
  for (auto [name, code] : std::vector<std::pair<const char*, componentType>>{
           {"FPArctan2", 69}, {"FPHypot", 76}, {"FPPow", 92}, {"FPPowr", 90}, {"FPDim", 41}, {"FPMin", 42},
           {"FPMax", 43}, {"FPMinAbs", 44}, {"FPMaxAbs", 45}, {"FPMod", 39}, {"FPAdd", 15}, {"FPMul", 17}})
    rows.push_back({name, code, w, a + ", " + b, q});
  rows.push_back({"FPSinCosX", 60, w, a, "s ieee 8 23, c ieee 8 23"});
  rows.push_back({"FPSinCosPiX", 61, w, a, "s ieee 8 23, c ieee 8 23"});
  rows.push_back({"FPHypot3d", 77, w, a + ", " + b + ", " + c, q});
  const char* types[] = {"-2", "-1", "0", "1", "2", "3"};
  // The codes run in step with the comparison types: k = 1 pairs type "-1" with code 50. The
  // result is a single unsigned bit, whatever the input format.
  for (int k = 0; k < 6; ++k) rows.push_back({"FPCompare", 49 + k, {"8", "23", types[k]}, a + ", " + b, "q fxp 1 0 0"});
  rows.push_back({"FPCompareFused", 55, w, a + ", " + b + ", s fxp 3 0 0", "q fxp 1 0 0"});
  rows.push_back({"FPDiv", 20, {"8", "23", "0"}, a + ", " + b, q});
  rows.push_back({"FPDiv", 21, {"8", "23", "1"}, a + ", " + b, q});
  rows.push_back({"FPDivSqrt", 22, w, a + ", " + b + ", s fxp 1 0 0", q});
  rows.push_back({"FPFusedAddSub", 25, w, a + ", " + b, "s ieee 8 23, d ieee 8 23"});
  rows.push_back({"FPMinMaxFused", 46, w, a + ", " + b + ", s fxp 1 0 0", q});
  rows.push_back({"FPMinMaxAbsFused", 47, w, a + ", " + b + ", s fxp 1 0 0", q});
  rows.push_back({"FPFusedMultiFunction", 80, w, a + ", " + b + ", " + c + ", s fxp 2 0 0, sOp fxp 4 0 0",
                  q + ", qfxp fxp 1 0 0"});
  // The third parameter is the width of the signed integer input, so 9 gives "b fxp 9 0 1".
  rows.push_back({"FPLdExp", 75, {"8", "23", "9"}, a + ", b fxp 9 0 1", q});
  // The first three parameters shape the input (width, fraction, sign) and the last two the
  // output, the reverse of FPToFXP.
  rows.push_back({"FXPToFP", 10, {"16", "8", "1", "5", "10"}, "a fxp 16 8 1", "q ieee 5 10"});
  // The three forms of the classic flow; the builder reads the rounding
  // (1 to nearest, -1 from the input rndSel) as a sixth parameter.
  rows.push_back({"FPToFXP", 11, {"8", "23", "32", "16", "1"}, a, "q fxp 32 16 1", {"1"}});
  // Here the rounding is typed as the sixth parameter, so nothing is appended and trailing stays
  // empty. The code is 11, as for FPToFXP, which is why the lookup below compares the name as
  // well.
  rows.push_back({"FPToFXPExpert", 11, {"8", "23", "32", "16", "1", "0"}, a, "q fxp 32 16 1"});
  rows.push_back({"FPToFXPFused", 12, {"8", "23", "32", "16", "0"}, a + ", rndSel fxp 1 0 0", "q fxp 32 16 0", {"-1"}});
  // Only the first two parameters shape the ports; the other three pass through to the texts.
  rows.push_back({"FPAddExpert", 16, {"8", "23", "1", "0", "0"}, a + ", " + b, q});
  // Three pairs of widths give a, b and q a format each: 8 23, 5 10 and 11 52. The seventh
  // parameter leaves the ports unchanged.
  rows.push_back({"FPMulExpert", 18, {"8", "23", "5", "10", "11", "52", "1"}, a + ", b ieee 5 10", "q ieee 11 52"});
  // The trees: n inputs, named so that name order is input order.
  rows.push_back({"FPAddTreeFPCIEEE", 94, {"8", "23", "3"}, "a0 ieee 8 23, a1 ieee 8 23, a2 ieee 8 23", q});
  rows.push_back({"FPAddTreeFPC", 100, {"5", "10", "1"}, "a0 ieee 5 10", "q ieee 5 10"});
  // Eleven inputs reach index 10, so every index is padded to two digits; without that, a10 would
  // sort before a2. With one or three inputs a single digit is enough.
  rows.push_back({"FPAddTreeFPC", 100, {"5", "10", "11"},
                  "a00 ieee 5 10, a01 ieee 5 10, a02 ieee 5 10, a03 ieee 5 10, a04 ieee 5 10, a05 ieee 5 10, "
                  "a06 ieee 5 10, a07 ieee 5 10, a08 ieee 5 10, a09 ieee 5 10, a10 ieee 5 10",
                  "q ieee 5 10"});
  ASSERT_EQ(rows.size(), 73u);

  const OperatorTable table = buildOperatorTable();
  // One fewer than the rows above, because FPAddTreeFPC is tried twice, with 1 and with 11 inputs.
  // A new operator changes both counts.
  ASSERT_EQ(table.size(), 72u);
  // The rows are the operator table's forms by their places: each place
  // once, from 1.
  std::set<int> places;
  for (const OperatorTableRow& row : operatorTable())
    for (const KitForm& form : row.kit) {
      places.insert(form.row);
      // Places count from 1 and vectors from 0. The two bounds are asserted before the place, less
      // one, is used as an index.
      ASSERT_GE(form.row, 1);
      ASSERT_LE(form.row, static_cast<int>(table.size()));
      EXPECT_EQ(table[static_cast<std::size_t>(form.row - 1)].getName(), row.name);
      EXPECT_EQ(table[static_cast<std::size_t>(form.row - 1)].getType(), form.code);
    }
  // All places lie between 1 and the table size, so a set of exactly that size means that none is
  // left out.
  EXPECT_EQ(places.size(), table.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " " + std::to_string(row.code));
    // Neither key is enough alone: the six FPCompare entries share a name, and FPToFXP and
    // FPToFXPExpert share code 11.
    const auto entry = std::find_if(table.begin(), table.end(), [&](const OperatorEntry& e) {
      return e.getType() == row.code && e.getName() == row.name;
    });
    ASSERT_NE(entry, table.end());
    EXPECT_EQ(entry->getName(), row.name);
    EXPECT_EQ(entry->getParamCount(), static_cast<int>(row.params.size()));
    // The pointers lead into row, which outlives the call to fetch.
    std::vector<const char*> args{"-vorsk", row.name.c_str()};
    args.insert(args.end(), row.params.begin(), row.params.end());
    const Fetched f = fetch(args);
    // This asks whether a stop was recorded at all, not what its status is; on failure the
    // captured refusal is shown.
    ASSERT_FALSE(f.stop) << f.printed;
    EXPECT_EQ(f.component, row.code);
    EXPECT_EQ(f.inputs, row.inputs);
    EXPECT_EQ(f.outputs, row.outputs);
    // The texts returned are the typed words followed by the trailing ones: FPToFXP typed with 8
    // 23 32 16 1 must come back as 8 23 32 16 1 1.
    std::vector<std::string> texts(row.params.begin(), row.params.end());
    texts.insert(texts.end(), row.trailing.begin(), row.trailing.end());
    EXPECT_EQ(f.texts, texts);
  }
}

TEST(KitFlowOperatorTable, ReadsTheOperatorFromTheCommandLine) {
  {
    const Fetched f = fetch({"-vorsk", "FPAdd", "8", "23"});
    // Each parameter is followed by a blank, the last one too, so the line ends in a blank before
    // the newline.
    EXPECT_EQ(f.printed, "Detected component FPAdd with param list: 8 23 \n");
    EXPECT_EQ(f.component, 15);
  }
  {
    // An ambiguous row is resolved and read again with its own count.
    const Fetched f = fetch({"-vorsk", "FPCompare", "8", "23", "-1"});
    EXPECT_EQ(f.component, 50);
    EXPECT_EQ(f.printed, "Detected component FPCompare with param list: 8 23 -1 \n");
  }
  {
    // The other spellings of the first table stand for the names.
    const Fetched f = fetch({"-vorsk", "FPSinCosPIX", "8", "23"});
    EXPECT_EQ(f.component, 61);
    EXPECT_EQ(f.printed, "Detected component FPSinCosPiX with param list: 8 23 \n");
    EXPECT_EQ(fetch({"-vorsk", "FPFusedMultifunction", "5", "10"}).component, 80);
  }
  struct Refused {
    std::vector<const char*> args;
    std::string message;
  };
  // Each message is the whole expected output. FPDiv with two values is short by one, since both
  // of its rows take three. A value out of range is quoted in full, even 99999999999, which does
  // not fit in 32 bits. FPCompare with type 4 is stopped here with a message, whereas the same
  // value given straight to exceptionHandler ends the process.
  const std::vector<Refused> refused = {
      {{"-vorsk", "FXPSqrt", "8", "4", "4"}, "    Operator 'FXPSqrt' is not known to the design-kit flow\n"},
      {{"-vorsk", "FPSub", "8", "23"}, "    Operator 'FPSub' is not known to the design-kit flow\n"},
      // Parameters as the classic flow reads them: as many as the operator
      // takes, each a whole number ("-vorsk" is none).
      {{"FPAdd", "8", "-vorsk", "23"}, "    The value '-vorsk' of operator 'FPAdd' is not a whole number\n"},
      {{"-vorsk", "FPSqrt", "8"}, "    Operator 'FPSqrt' lacks 1 value(s) at the end of the command line\n"},
      {{"-vorsk", "FPDiv", "8", "23"}, "    Operator 'FPDiv' lacks 1 value(s) at the end of the command line\n"},
      // The ranges of the classic flow's operator of the same name, before
      // the detected line.
      {{"-vorsk", "FPToFXPExpert", "8", "23", "16", "8", "1", "-1"},
       "    Operator 'FPToFXPExpert' needs a rounding r from 0 to 1, got -1\n"},
      {{"-vorsk", "-testbench", "10"}, "    No operator of the design-kit flow is named on the command line\n"},
      {{"-vorsk", "FPAdd", "8", "23", "FPMul", "8", "23"},
       "    The operators 'FPAdd' and 'FPMul' are both named: one command line builds one operator\n"},
      {{"-vorsk", "FPExp", "8", "99999999999"},
       "    Operator 'FPExp' needs a fraction width from 1 to 52, got 99999999999\n"},
      {{"-vorsk", "FPExp", "1", "23"}, "    Operator 'FPExp' needs an exponent width from 5 to 30, got 1\n"},
      {{"-vorsk", "FXPToFP", "0", "0", "1", "8", "23"}, "    Operator 'FXPToFP' needs a width w from 1 to 128, got 0\n"},
      {{"-vorsk", "FXPToFP", "16", "8", "2", "8", "23"},
       "    Operator 'FXPToFP' needs a sign s (1 signed) from 0 to 1, got 2\n"},
      {{"-vorsk", "FPAddTreeFPC", "8", "23", "0"},
       "    Operator 'FPAddTreeFPC' needs a number of inputs n from 1 to 64, got 0\n"},
      {{"-vorsk", "FPAddTreeFPCIEEE", "8", "23", "65"},
       "    Operator 'FPAddTreeFPCIEEE' needs a number of inputs n from 1 to 64, got 65\n"},
      // The FPC trees and dot products need three exponent bits (their
      // benches failed at two).
      {{"-vorsk", "FPAddTreeFPC", "2", "10", "4"},
       "    Operator 'FPAddTreeFPC' needs an exponent width from 3 to 30, got 2\n"},
      {{"-vorsk", "FPAddTreeFPCIEEE", "2", "52", "4"},
       "    Operator 'FPAddTreeFPCIEEE' needs an exponent width from 3 to 30, got 2\n"},
      {{"-vorsk", "FPLdExp", "8", "23", "200"},
       "    Operator 'FPLdExp' needs an integer width wI from 1 to 128, got 200\n"},
      // The ambiguous rows: only the values they have rows for reach the
      // choice.
      {{"-vorsk", "FPCompare", "8", "23", "4"},
       "    Operator 'FPCompare' needs a comparison type from -2 to 3, got 4\n"},
      {{"-vorsk", "FPCompare", "8", "23", "-3"},
       "    Operator 'FPCompare' needs a comparison type from -2 to 3, got -3\n"},
      {{"-vorsk", "FPDiv", "8", "23", "2"},
       "    Operator 'FPDiv' needs a version (0 polynomial, 1 with Newton-Raphson) from 0 to 1, got 2\n"},
      {{"-vorsk", "FPAddExpert", "8", "23", "2", "1", "0"},
       "    Operator 'FPAddExpert' needs a tie-break tieBreaksToEven (1 to even, 0 away from zero) from 0 to 1, got "
       "2\n"},
  };
  for (const Refused& r : refused) {
    // Every row has at least two words; the second is the operator name or, in the rows that begin
    // otherwise, just the word in that place.
    SCOPED_TRACE(r.args[1]);
    const Fetched f = fetch(r.args);
    // An empty optional never equals -1, so a command line that was accepted fails here as well.
    EXPECT_EQ(f.stop, -1);
    // The comparison is of the complete output, so a "Detected component" line printed before the
    // refusal would fail it.
    EXPECT_EQ(f.printed, r.message);
    EXPECT_EQ(f.inputs, "");
    EXPECT_EQ(f.outputs, "");
  }
}

// The flow run in the process on command lines that could mean nothing: an
// option or the operator given twice (the flow reads the first of each),
// an option or an operator of the classic flow only, a stray word, an
// option without its value. Each returns -1 with its one line last and
// leaves the folder empty, before anything is built.
class KitFlowWords : public arithforge_test::WorkingDirectoryTest {};

TEST_F(KitFlowWords, MeaninglessCommandLinesAreRefusedInTheProcess) {
  // This starts with the closing quote of the option name: each row supplies the text up to the
  // name and appends the rest.
  const std::string twice = "' is given twice: the design-kit flow reads each option once\n";
  struct Row {
    std::vector<const char*> args;
    // Only the end of the output is compared, so the flow may print other lines before the
    // refusal.
    std::string last;
  };
  const std::vector<Row> rows = {
      {{"-vorsk", "-frequency", "100", "-frequency", "200", "FPAdd", "5", "10"}, "    Option '-frequency" + twice},
      {{"-vorsk", "FPAdd", "5", "10", "-vorsk"}, "    Option '-vorsk" + twice},
      {{"-vorsk", "-qnan", "-qnan", "FPAdd", "5", "10"}, "    Option '-qnan" + twice},
      {{"-vorsk", "FPSqrt", "5", "10", "FPSqrt", "5", "10"},
       "    A second operator 'FPSqrt' follows 'FPSqrt': one command line builds one operator\n"},
      {{"-vorsk", "-name", "adder", "FPAdd", "5", "10"},
       "    Option '-name' is not read by the design-kit flow (-vorsk), which reads -testbench, -randomTests, "
       "-exhaustiveTests, -subnormals, -expRange, -positiveStimuli, -negativeStimuli, -target, -enableHardFP, "
       "-speedgrade, -frequency, -pipelining, -correctRounding, -faithfulRounding, -error, -qnan\n"},
      {{"-vorsk", "FXPSqrt", "8", "4", "4"}, "    Operator 'FXPSqrt' is not known to the design-kit flow\n"},
      {{"-vorsk", "FPAdd", "5", "10", "7"},
       "    The word '7' is not read by the design-kit flow (-vorsk): it is no option of the flow, no value of one "
       "and no operator or parameter\n"},
      {{"-vorsk", "FPAdd", "5", "10", "-frequency"},
       "    Option '-frequency' lacks 1 value(s) at the end of the command line\n"},
  };
  for (const Row& row : rows) {
    // arithforgeKitFlow takes arguments as main does, so the program name comes first; the lists
    // given to fetch start without it.
    std::vector<const char*> argv{"arithforge"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    std::string text;
    for (const char* a : row.args) text += std::string(" ") + a;
    SCOPED_TRACE(text);
    ::testing::internal::CaptureStdout();
    const int status = arithforgeKitFlow(static_cast<int>(argv.size()), argv.data());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, -1) << printed;
    // Were the output shorter than the expected line, the unsigned subtraction below would wrap
    // around and substr would throw; the assertion ends the test first.
    ASSERT_GE(printed.size(), row.last.size()) << printed;
    EXPECT_EQ(printed.substr(printed.size() - row.last.size()), row.last);
    EXPECT_TRUE(std::filesystem::is_empty(m_directory)) << "the refused run wrote files";
  }
}

} // namespace
