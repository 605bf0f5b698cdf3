// The input type rules of the primitive block kinds.

#include <gtest/gtest.h>

#include <map>

#include "mqx_prim/mqx_prim_helper.h"
#include "probe_model.h"

using mqx_prim_testing::expectKeyedError;
using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using simulation::VarFloatType;

namespace {

// An input: a float precision or fixed point (null) of a width.
struct In {
  const VarFloatType* type;
  // The float helpers give the precision's own size here, 32 for single and 64 for double. For
  // fixed point the width decides whether a boolean port takes the input: width 1 passes, width 2
  // is refused.
  int width;
};

} // namespace

// Fixture around one compiled probe model. Tests hand port lists to check() with a block kind, or
// to checkRule() with a rule string, both on the same SimStruct. The validator is a shared
// instance, so common() reports on the last check made and has to be read before the next one.
class InputRules : public ::testing::Test {
protected:
  // The order matters: the precisions are looked up after the model has compiled, because the
  // dictionary gets its entries from the probe's initialisation. If compiling fails, the fatal
  // assertion ends SetUp and gtest skips the test body, so no test runs with a null S.
  void SetUp() override {
    m = std::make_unique<ProbeModel>(mqx_prim_testing::initializeDictionaryAtSizes);
    m->probe("blk", probeParameters("Add", 0, 0));
    ASSERT_TRUE(m->compile());
    S = m->block("blk");
    single = PFloatPrecisionDict::lookupName("s");
    dbl = PFloatPrecisionDict::lookupName("d");
    f26 = PFloatPrecisionDict::lookupName("float26_m17");
    f32 = PFloatPrecisionDict::lookupName("float32_m23");
  }

  // Splits the inputs into two parallel arrays, since the validator takes raw pointers and a
  // count. The position in the list is the port number that the error parameters name. Where a
  // refusal is expected, the call sits in an expectKeyedError lambda and its result is not used.
  bool check(int kind, const std::vector<In>& inputs) {
    std::vector<const VarFloatType*> types;
    std::vector<int> widths;
    for (const In& in : inputs) {
      types.push_back(in.type);
      widths.push_back(in.width);
    }
    return InputTypeValidation::instance().checkInputTypes(S, types.data(), widths.data(),
                                                           static_cast<int>(inputs.size()), kind);
  }
  // Builds the same arrays as check(), but the caller supplies the rule text itself, so a rule can
  // be tried that is tied to no block kind.
  bool checkRule(const std::string& rule, const std::vector<In>& inputs) {
    std::vector<const VarFloatType*> types;
    std::vector<int> widths;
    for (const In& in : inputs) {
      types.push_back(in.type);
      widths.push_back(in.width);
    }
    return InputTypeValidation::instance().checkRule(S, rule, types.data(), widths.data(),
                                                     static_cast<int>(inputs.size()));
  }
  // Null means that the last check found no floating-point input, as with two fixed-point ports.
  const VarFloatType* common() const { return InputTypeValidation::instance().commonFloatType(); }

  // The default of 16 is for ports where any fixed-point width will do. Boolean ports need
  // fixed(1).
  In fixed(int width = 16) const { return {nullptr, width}; }
  In sp() const { return {single, 32}; }
  In dp() const { return {dbl, 64}; }

  // Owns the model that S was taken from, so it has to stay alive for as long as a test uses S.
  std::unique_ptr<ProbeModel> m;
  SimStruct* S = nullptr;
  const VarFloatType* single = nullptr;
  const VarFloatType* dbl = nullptr;
  // A 26-bit precision, narrower than single. It stands for a float that is neither single nor
  // double.
  const VarFloatType* f26 = nullptr;
  // Looked up under its own name but with single's widths, so it shows that precisions are matched
  // by widths and not by name.
  const VarFloatType* f32 = nullptr;
};

// Compares the validator's table with the one written here in both directions: a listed kind must
// have exactly its rule, and an unlisted kind must have none.
TEST_F(InputRules, TheRuleTableOfTheKinds) {
  InputTypeValidation& v = InputTypeValidation::instance();
  // This test calls rule() without a check before it, so it has the table built itself.
  v.buildRuleTable();
  EXPECT_TRUE(v.built());
  // One character per port, as the cases below show: m ports must be all fixed point or all one
  // precision, M ports may also mix precisions, i is fixed point, b is fixed point of width 1, s
  // is single, and v ports are floats of one precision. A closing digit makes the tail repeat.
  const std::map<std::string, std::vector<int>> table = {
      {"mm", {2, 8, 9, 10, 11, 29, 30, 63, 81, 84, 89, 90}},
      {"MM", {4, 6}},
      {"m1", {1, 52}},
      {"m", {83}},
      {"mi", {107}},
      {"mii", {54}},
      {"mmm", {32}},
      {"mmim", {43, 49}},
      {"mim2", {40}},
      {"im1", {12}},
      {"imi", {55}},
      {"i", {18, 22, 23, 35, 46, 48, 51}},
      {"i1", {14, 15, 16, 17, 19, 20, 24}},
      {"ii", {21, 44}},
      {"iiii", {50}},
      {"ivv", {34}},
      {"bmm", {3, 33}},
      {"bbb", {57}},
      {"bib", {56}},
      {"bbiii", {113}},
      {"bbiiib", {58}},
      {"bss", {101}},
      {"bs", {102}},
      {"v", {61, 62, 64, 65, 66, 67, 70, 71, 72, 73, 74, 76, 77, 82, 85, 86, 91, 92, 93, 94, 95, 96, 100, 103, 104,
             105, 108, 110}},
      {"vv", {78, 80, 87, 97, 98}},
      {"vvv", {79}},
      {"vi", {99, 106}},
      {"vb", {109}},
  };
  // Turned round for lookup by kind, so that 40 gives "mim2". A kind listed under two rules would
  // keep just the later one, so list each kind once.
  std::map<int, std::string> byKind;
  for (const auto& [rule, kinds] : table)
    for (int k : kinds) byKind[k] = rule;
  // Runs past 113, the highest kind with a rule, so that a rule added by mistake just above the
  // table is noticed too.
  for (int kind = 0; kind <= 120; ++kind) {
    const std::string* rule = v.rule(kind);
    auto it = byKind.find(kind);
    if (it == byKind.end()) {
      EXPECT_EQ(rule, nullptr) << kind;
    } else {
      // Has to be fatal, because the next line dereferences the pointer.
      ASSERT_NE(rule, nullptr) << kind;
      EXPECT_EQ(*rule, it->second) << kind;
    }
  }
  // The kinds without a rule.
  for (int kind : {5, 7, 13, 25, 26, 27, 28, 31, 36, 37, 38, 39, 41, 42, 45, 47, 53, 59, 60, 68, 69, 75, 88, 111, 112,
                   114, 115, 116})
    EXPECT_EQ(v.rule(kind), nullptr) << kind;
}

// A closing digit n repeats the last n characters until the inputs are covered: "mim2" for five
// inputs is "mim" plus "im", and "im1" for four is "im" plus "m" twice.
TEST_F(InputRules, RulesEndingInADigitRepeatTheirTail) {
  EXPECT_EQ(InputTypeValidation::expandRule("mim2", 3), "mim");
  EXPECT_EQ(InputTypeValidation::expandRule("mim2", 5), "mimim");
  // Adding two characters at a time to three gives lengths 5, 7 and 9, which never meet eight
  // exactly, so only the first eight are compared.
  EXPECT_EQ(InputTypeValidation::expandRule("mim2", 8).substr(0, 8), "mimimimi");
  // A rule is not shortened for fewer inputs. The single-input check of kind 12 below relies on
  // the spare character being ignored.
  EXPECT_EQ(InputTypeValidation::expandRule("im1", 1), "im");
  EXPECT_EQ(InputTypeValidation::expandRule("im1", 4), "immm");
  EXPECT_EQ(InputTypeValidation::expandRule("i1", 5), "iiiii");
  EXPECT_EQ(InputTypeValidation::expandRule("bmm", 5), "bmm"); // inputs beyond it are not checked

  // Kind 40 ("mim2"): the odd inputs are fixed-point ports.
  EXPECT_TRUE(check(40, {sp(), fixed(), sp()}));
  EXPECT_TRUE(check(40, {sp(), fixed(), sp(), fixed(), sp(), fixed(), sp(), fixed()}));
  // Port 7 falls on an "i" of the repeated tail, so the error is about that one port and not about
  // mixing.
  expectKeyedError([&] { check(40, {sp(), fixed(), sp(), fixed(), sp(), fixed(), sp(), sp()}); },
                   "FLOAT_DRIVES_FIXEDPOINT_PORT", {{"block", "top/blk"}, {"port", "7"}});
  // Only the m ports 0, 2 and 4 are compared and named; the fixed-point ports 1 and 3 stay out of
  // the message. Ports of one class are grouped in order of first appearance.
  expectKeyedError([&] { check(40, {fixed(), fixed(), sp(), fixed(), fixed()}); }, "MIXED_DATATYPE_DRIVES_MULTI_PORTS",
                   {{"block", "top/blk"},
                    {"ports", "0, 2 and 4"},
                    {"rule", "all fixed point, or all floating point without mixing different precisions"},
                    {"violated", "0 and 4 are  fixed point; and 2 is single precision."}});
  // Kind 12 ("im1"): one fixed-point input, then mixing ports.
  EXPECT_TRUE(check(12, {fixed(3)}));
  EXPECT_TRUE(check(12, {fixed(3), sp(), sp(), sp()}));
  // The four singles agree with each other, yet port 0 is an "i" and refuses a float by itself.
  expectKeyedError([&] { check(12, {sp(), sp(), sp(), sp()}); }, "FLOAT_DRIVES_FIXEDPOINT_PORT",
                   {{"block", "top/blk"}, {"port", "0"}});
  expectKeyedError([&] { check(12, {fixed(3), fixed(), sp(), sp()}); }, "MIXED_DATATYPE_DRIVES_MULTI_PORTS",
                   {{"block", "top/blk"},
                    {"ports", "1, 2 and 3"},
                    {"rule", "all fixed point, or all floating point without mixing different precisions"},
                    {"violated", "1 is  fixed point; and 2 and 3 are single precision."}});
}

TEST_F(InputRules, TheCasesOfTheMixingRules) {
  // Kind 2 ("mm"): fixed point and single.
  expectKeyedError([&] { check(2, {fixed(), sp()}); }, "MIXED_DATATYPE_DRIVES_MULTI_PORTS",
                   {{"block", "top/blk"},
                    {"ports", "0 and 1"},
                    {"rule", "both fixed point, or both floating point without mixing different precisions"},
                    {"violated", "0 is  fixed point; and 1 is single precision."}});
  // "MM" takes single with double where "mm" does not.
  EXPECT_TRUE(check(4, {sp(), dp()}));
  // With mixed precisions allowed, the common type is the wider one.
  EXPECT_EQ(common(), dbl);
  expectKeyedError([&] { check(2, {sp(), dp()}); }, "MIXED_DATATYPE_DRIVES_MULTI_PORTS",
                   {{"block", "top/blk"},
                    {"ports", "0 and 1"},
                    {"rule", "both fixed point, or both floating point without mixing different precisions"},
                    {"violated", "0 is single precision; and 1 is double precision."}});
  // "MM" relaxes only the precision: fixed point beside a float is still refused, and the rule
  // text loses its clause about precisions.
  expectKeyedError([&] { check(4, {fixed(), dp()}); }, "MIXED_DATATYPE_DRIVES_MULTI_PORTS",
                   {{"block", "top/blk"},
                    {"ports", "0 and 1"},
                    {"rule", "both fixed point, or both floating point"},
                    {"violated", "0 is  fixed point; and 1 is double precision."}});
  // Three classes.
  expectKeyedError([&] { check(32, {fixed(), sp(), dp()}); }, "MIXED_DATATYPE_DRIVES_MULTI_PORTS",
                   {{"block", "top/blk"},
                    {"ports", "0, 1 and 2"},
                    {"rule", "all fixed point, or all floating point without mixing different precisions"},
                    {"violated", "0 is  fixed point; 1 is single precision; and 2 is double precision."}});
  // One precision compares by its widths: single and float32_m23 mix.
  EXPECT_TRUE(check(2, {sp(), {f32, 32}}));
  // Fixed-point widths play no part in mixing, so 8 and 20 bits go together.
  EXPECT_TRUE(check(2, {fixed(8), fixed(20)}));
  EXPECT_EQ(common(), nullptr);
}

TEST_F(InputRules, TheCasesOfTheOtherRules) {
  expectKeyedError([&] { check(57, {fixed(1), fixed(2), fixed(1)}); }, "BOOLEAN_PORT_TOO_WIDE",
                   {{"block", "top/blk"}, {"port", "1"}, {"width", "2"}});
  EXPECT_TRUE(check(14, {fixed(), fixed(), fixed(), fixed(), fixed()}));
  // The one character of "i1" has been repeated as far as port 4, which is the port reported.
  expectKeyedError([&] { check(14, {fixed(), fixed(), fixed(), fixed(), sp()}); }, "FLOAT_DRIVES_FIXEDPOINT_PORT",
                   {{"block", "top/blk"}, {"port", "4"}});
  expectKeyedError([&] { check(101, {fixed(1), sp(), dp()}); }, "WRONG_PRECISION_DRIVES_SINGLE_PORT",
                   {{"block", "top/blk"}, {"port", "2"}, {"wrong", "double"}});
  expectKeyedError([&] { check(101, {fixed(1), dp(), sp()}); }, "WRONG_PRECISION_DRIVES_SINGLE_PORT",
                   {{"block", "top/blk"}, {"port", "1"}, {"wrong", "double"}});
  // A kind without a rule answers the widest float of its inputs.
  EXPECT_TRUE(check(5, {sp(), dp(), fixed()}));
  EXPECT_EQ(common(), dbl);
  // The wider type comes second here, so taking the first float would fail.
  EXPECT_TRUE(check(88, {{f26, 26}, sp()}));
  EXPECT_EQ(common(), single);
  EXPECT_TRUE(check(88, {fixed()}));
  EXPECT_EQ(common(), nullptr);
}

// Runs one accepted and one refused input list per row. The repeating rules of kinds 12, 14 and 40
// have their cases in the tests above.
TEST_F(InputRules, EveryRuleAcceptsItsInputsAndRefusesOthers) {
  struct Row {
    int kind;
    std::vector<In> accepted;
    const VarFloatType* common; // of the accepted inputs
    std::vector<In> refused;
    // Empty when the row has no refusal to try: the lone "m" of kind 83 has no other port to
    // disagree with.
    std::string id;
    std::map<std::string, std::string> params; // besides "block"
  };
  // The wording follows the number of mixing ports: "both" for two, "all" for three or more.
  const std::string mixRule2 = "both fixed point, or both floating point without mixing different precisions";
  const std::string mixRule3 = "all fixed point, or all floating point without mixing different precisions";
  // The refused lists also fix which port is blamed. For kind 34, "ivv", the inputs fixed, single,
  // double give port0 1 and port1 2, since port 0 is outside the precision comparison. For kind
  // 58, "bbiiib", 16 bits pass on ports 2 to 4 but 3 bits fail on port 5.
  const std::vector<Row> rows = {
      {2, {sp(), sp()}, single, {fixed(), dp()}, "MIXED_DATATYPE_DRIVES_MULTI_PORTS",
       {{"ports", "0 and 1"}, {"rule", mixRule2}, {"violated", "0 is  fixed point; and 1 is double precision."}}},
      {6, {fixed(), fixed(3)}, nullptr, {sp(), fixed()}, "MIXED_DATATYPE_DRIVES_MULTI_PORTS",
       {{"ports", "0 and 1"}, {"rule", "both fixed point, or both floating point"},
        {"violated", "0 is single precision; and 1 is  fixed point."}}},
      {1, {dp(), dp(), dp()}, dbl, {dp(), dp(), sp()}, "MIXED_DATATYPE_DRIVES_MULTI_PORTS",
       {{"ports", "0, 1 and 2"}, {"rule", mixRule3}, {"violated", "0 and 1 are double precision; and 2 is single precision."}}},
      {83, {{f26, 26}}, f26, {}, "", {}},
      {107, {sp(), fixed()}, single, {sp(), sp()}, "FLOAT_DRIVES_FIXEDPOINT_PORT", {{"port", "1"}}},
      {54, {fixed(), fixed(), fixed()}, nullptr, {fixed(), fixed(), dp()}, "FLOAT_DRIVES_FIXEDPOINT_PORT", {{"port", "2"}}},
      {32, {dp(), dp(), dp()}, dbl, {fixed(), sp(), sp()}, "MIXED_DATATYPE_DRIVES_MULTI_PORTS",
       {{"ports", "0, 1 and 2"}, {"rule", mixRule3}, {"violated", "0 is  fixed point; and 1 and 2 are single precision."}}},
      {43, {sp(), sp(), fixed(1), sp()}, single, {sp(), sp(), sp(), sp()}, "FLOAT_DRIVES_FIXEDPOINT_PORT", {{"port", "2"}}},
      {55, {fixed(1), sp(), fixed(1)}, single, {fixed(1), sp(), sp()}, "FLOAT_DRIVES_FIXEDPOINT_PORT", {{"port", "2"}}},
      {18, {fixed()}, nullptr, {sp()}, "FLOAT_DRIVES_FIXEDPOINT_PORT", {{"port", "0"}}},
      {21, {fixed(), fixed()}, nullptr, {fixed(), dp()}, "FLOAT_DRIVES_FIXEDPOINT_PORT", {{"port", "1"}}},
      {50, {fixed(), fixed(), fixed(), fixed()}, nullptr, {fixed(), fixed(), fixed(), sp()},
       "FLOAT_DRIVES_FIXEDPOINT_PORT", {{"port", "3"}}},
      {34, {fixed(2), sp(), sp()}, single, {fixed(2), sp(), dp()}, "MIXED_PRECISION_INPUT_PORTS",
       {{"port0", "1"}, {"prec0", "single"}, {"port1", "2"}, {"prec1", "double"}}},
      {3, {fixed(1), sp(), sp()}, single, {sp(), sp(), sp()}, "FLOAT_DRIVES_BOOLEAN_PORT", {{"port", "0"}}},
      {57, {fixed(1), fixed(1), fixed(1)}, nullptr, {fixed(1), fixed(1), fixed(4)}, "BOOLEAN_PORT_TOO_WIDE",
       {{"port", "2"}, {"width", "4"}}},
      {56, {fixed(1), fixed(9), fixed(1)}, nullptr, {fixed(1), dp(), fixed(1)}, "FLOAT_DRIVES_FIXEDPOINT_PORT",
       {{"port", "1"}}},
      {113, {fixed(1), fixed(1), fixed(), fixed(), fixed()}, nullptr, {fixed(1), sp(), fixed(), fixed(), fixed()},
       "FLOAT_DRIVES_BOOLEAN_PORT", {{"port", "1"}}},
      {58, {fixed(1), fixed(1), fixed(), fixed(), fixed(), fixed(1)}, nullptr,
       {fixed(1), fixed(1), fixed(), fixed(), fixed(), fixed(3)}, "BOOLEAN_PORT_TOO_WIDE", {{"port", "5"}, {"width", "3"}}},
      {101, {fixed(1), sp(), sp()}, single, {fixed(1), fixed(), sp()}, "FIXEDPOINT_DRIVES_SINGLE_PORT", {{"port", "1"}}},
      {102, {fixed(1), {f32, 32}}, single, {fixed(1), {f26, 26}}, "WRONG_PRECISION_DRIVES_SINGLE_PORT",
       {{"port", "1"}, {"wrong", "float26_m17"}}},
      {61, {{f26, 26}}, f26, {fixed()}, "FIXEDPOINT_DRIVES_FLOAT_PORT", {{"port", "0"}}},
      {78, {dp(), dp()}, dbl, {dp(), {f26, 26}}, "MIXED_PRECISION_INPUT_PORTS",
       {{"port0", "0"}, {"prec0", "double"}, {"port1", "1"}, {"prec1", "float26_m17"}}},
      {79, {sp(), sp(), {f32, 32}}, single, {sp(), sp(), fixed()}, "FIXEDPOINT_DRIVES_FLOAT_PORT", {{"port", "2"}}},
      {99, {dp(), fixed()}, dbl, {fixed(), fixed()}, "FIXEDPOINT_DRIVES_FLOAT_PORT", {{"port", "0"}}},
      {109, {sp(), fixed(1)}, single, {sp(), fixed(2)}, "BOOLEAN_PORT_TOO_WIDE", {{"port", "1"}, {"width", "2"}}},
  };
  for (const Row& r : rows) {
    // All rows share the same expectations, so the kind has to be put into the failure message.
    SCOPED_TRACE(r.kind);
    EXPECT_TRUE(check(r.kind, r.accepted));
    // Read before the refused list is checked, as that check goes through the same validator
    // instance.
    EXPECT_EQ(common(), r.common);
    if (r.id.empty()) continue;
    std::map<std::string, std::string> params = r.params;
    params["block"] = "top/blk";
    expectKeyedError([&] { check(r.kind, r.refused); }, r.id, params);
  }
}

TEST_F(InputRules, SingleOrDoubleAndDoubleOnlyPorts) {
  // No kind's rule has these characters; the rule strings serve them.
  EXPECT_TRUE(checkRule("ff", {sp(), dp()}));
  EXPECT_EQ(common(), dbl);
  EXPECT_TRUE(checkRule("f", {{f32, 32}})); // single's widths
  expectKeyedError([&] { checkRule("ff", {sp(), fixed()}); }, "FIXEDPOINT_DRIVES_FLOAT_PORT",
                   {{"block", "top/blk"}, {"port", "1"}});
  // A float, but with the widths of neither single nor double, so the error differs from the one
  // for fixed point.
  expectKeyedError([&] { checkRule("f", {{f26, 26}}); }, "SINGLE_DOUBLE_FLOAT_ONLY", {{"block", "top/blk"}, {"port", "0"}});
  EXPECT_TRUE(checkRule("dd", {dp(), dp()}));
  EXPECT_EQ(common(), dbl);
  expectKeyedError([&] { checkRule("dd", {dp(), fixed()}); }, "FIXEDPOINT_DRIVES_DOUBLE_PORT",
                   {{"block", "top/blk"}, {"port", "1"}});
  expectKeyedError([&] { checkRule("d", {sp()}); }, "WRONG_PRECISION_DRIVES_DOUBLE_PORT",
                   {{"block", "top/blk"}, {"port", "0"}, {"wrong", "single"}});
  EXPECT_TRUE(checkRule("sd", {sp(), dp()}));
  EXPECT_EQ(common(), dbl); // the last port's precision
}

// This ends the process with code 100 instead of raising a keyed error, so the call runs in
// gtest's child process. The first port satisfies "i"; the "x" for the second is what stops it.
TEST_F(InputRules, AnUnknownRuleCharacterIsARestriction) {
  EXPECT_EXIT(checkRule("ix", {fixed(), fixed()}), ::testing::ExitedWithCode(100), "Invalid type character");
}
