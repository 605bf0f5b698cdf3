// The text conventions of the model-script export: output names of the
// format managers, values as script expressions, identifiers and the
// process-wide unique names.

#include <string>
#include <vector>

#include "mbits_support.h"
#include "vorsk/key_constants.h"

namespace folder {

// Reaches the unique-name register, which only a run uses.
class MbitsPassTestAccess {
public:
  // A plain pass-through: the caller picks the pass object, so a test can ask two of them for
  // names in turn.
  static std::string nameFor(MbitsPass& pass, const std::string& name) { return pass.getNameForMatlab(name); }
};

} // namespace folder

namespace mbits_formats {

using folder::MbitsPass;
using mbits_test::MbitsTest;
using vorsk::PureValueRef;

// The helpers build long element lists for the tuple rows, so that a run of equal values is
// visible by its count.
class MbitsFormats : public MbitsTest {
protected:
  PureValueRef tuple(const std::vector<PureValueRef>& elements) const { return kitgen::KitBuilder::tuple(elements); }
  // The n elements are copies of one value reference, so they form a run of equal values:
  // repeat(3, zero) gives 0 0 0.
  std::vector<PureValueRef> repeat(int n, const PureValueRef& v) const { return std::vector<PureValueRef>(n, v); }
  // Takes the first list by value and appends to that copy, so the caller's list stays as it was:
  // concat(repeat(4, zero), {one}) gives 0 0 0 0 1.
  std::vector<PureValueRef> concat(std::vector<PureValueRef> a, const std::vector<PureValueRef>& b) const {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

// Asks each manager three things for a variable name: the left side of the assignment, the name of
// each output, and the path to the hardware property.
TEST_F(MbitsFormats, OutputNamesOfTheFourManagers) {
  MbitsPass pass;
  const folder::MbitsFormatManagerRegistry& registry = pass.getFormatManagers();
  EXPECT_TRUE(registry.initialised());
  // The reference in the return type is needed: a deduced return type would be the plain base
  // class, and the overrides of the derived manager would be lost.
  const auto manager = [&](const vorsk::StaticString& type) -> const folder::MbitsFormatManager& {
    return registry.getFormatManager(key(type));
  };
  // One expectation per row; `names` must hold exactly `outputs` entries, because it is compared
  // as a whole list with one generated name per output index.
  struct Row {
    const char* what;
    const vorsk::StaticString* type;
    const char* var;
    int outputs;
    const char* lhs;
    std::vector<std::string> names;
    const char* hardware;
  };
  // Output indices are zero-based in the calls and one-based in the script, so index 0 of three
  // outputs is "x(1)". Channels have two plain variables and then a third that holds the remaining
  // outputs: of five outputs, index 2 is "ch_3(1)" and index 4 is "ch_3(3)".
  const std::vector<Row> rows = {
      {"base, one output", &vorsk::A_NEG_BLOCK, "x", 1, "x", {"x"}, "x(1).p_hardware"},
      {"base, three outputs", &vorsk::A_NEG_BLOCK, "x", 3, "x", {"x(1)", "x(2)", "x(3)"}, "x(1).p_hardware"},
      {"multiplier gets the base manager", &vorsk::A_MULT_BLOCK, "x", 2, "x", {"x(1)", "x(2)"}, "x(1).p_hardware"},
      {"input, one output", &vorsk::A_INPUT_BLOCK, "in", 1, "in", {"in"}, "in.p_hardware"},
      {"input, two outputs", &vorsk::A_INPUT_BLOCK, "in", 2, "[in_1 in_2]", {"in_1", "in_2"}, "in.p_hardware"},
      {"output, three", &vorsk::A_OUTPUT_BLOCK, "o", 3, "[o_1 o_2 o_3]", {"o_1", "o_2", "o_3"}, "o.p_hardware"},
      {"subsystem, one output", &vorsk::A_MODEL_BLOCK, "s", 1, "s", {"s.p_outPorts(1)"}, "s"},
      {"subsystem, two outputs", &vorsk::A_MODEL_BLOCK, "s", 2, "s", {"s.p_outPorts(1)", "s.p_outPorts(2)"}, "s"},
      {"channel in, three outputs", &vorsk::A_CHANNEL_IN_BLOCK, "c", 3, "[c_1 c_2 c_3]", {"c_1", "c_2", "c_3(1)"},
       "c_1.p_hardware"},
      {"channel out, five outputs", &vorsk::A_CHANNEL_OUT_BLOCK, "ch", 5, "[ch_1 ch_2 ch_3]",
       {"ch_1", "ch_2", "ch_3(1)", "ch_3(2)", "ch_3(3)"}, "ch_1.p_hardware"},
  };
  for (const Row& row : rows) {
    const folder::MbitsFormatManager& m = manager(*row.type);
    EXPECT_EQ(m.getOutputsFormat(row.var, row.outputs), row.lhs) << row.what;
    std::vector<std::string> names;
    for (int i = 0; i < row.outputs; ++i) names.push_back(m.getOutputNameFromIndex(row.var, row.outputs, i));
    EXPECT_EQ(names, row.names) << row.what;
    EXPECT_EQ(m.getHardwareFormat(row.var), row.hardware) << row.what;
  }
  // A value that is no block-type string gets the base manager.
  EXPECT_EQ(registry.getFormatManager(num(3L)).getHardwareFormat("v"), "v(1).p_hardware");
}

// Only the name function is overridden, so the expected list arises only if the inherited
// getOutputsFormat calls it virtually for the indices 0 and 1. A manager that adds its own naming
// then needs no second override for the left side.
TEST_F(MbitsFormats, AFurtherIOManagerNamesItsListThroughItsOwnOutputNames) {
  struct Renamed : folder::IOFormatManager {
    std::string getOutputNameFromIndex(std::string name, int, int i) const override {
      return name + "x" + std::to_string(i);
    }
  };
  EXPECT_EQ(Renamed().getOutputsFormat("v", 2), "[vx0 vx1]");
}

// Pins the exact text for each value and option mask. Numbers, strings and tuples nest freely, and
// the options act on the outermost value as well as on what is inside it, as the rows with single
// elements show.
TEST_F(MbitsFormats, ValuesAsScriptExpressions) {
  MbitsPass pass;
  const PureValueRef zero = num(0L), one = num(1L), three = num(3L), five = num(5L), seven = num(7L);
  const PureValueRef a = str("a");
  struct Row {
    const char* what;
    PureValueRef value;
    unsigned options;
    const char* text;
  };
  // Runs of zeros or ones are shortened from four elements on, anywhere in the tuple; three stay
  // written out. A run of another number is shortened only when it fills the whole tuple: five
  // times 3 becomes ones(1, 5)*3, but with a 7 behind it each element is written. Equal strings
  // and equal nested tuples are never shortened in these rows. The long text for 0.1 is the exact
  // decimal value of the nearest double, so no digit may be rounded away.
  const std::vector<Row> rows = {
      {"1 2 3", tuple({one, num(2L), three}), 0, "[1 2 3]"},
      {"six zeros", tuple(repeat(6, zero)), 0, "[zeros(1, 6)]"},
      {"four zeros then 1", tuple(concat(repeat(4, zero), {one})), 0, "[zeros(1, 4) 1]"},
      {"six ones then 0 0", tuple(concat(repeat(6, one), {zero, zero})), 0, "[ones(1, 6) 0 0]"},
      {"three zeros stay", tuple(repeat(3, zero)), 0, "[0 0 0]"},
      {"three ones then 2", tuple(concat(repeat(3, one), {num(2L)})), 0, "[1 1 1 2]"},
      {"four ones in the middle", tuple(concat(concat({three}, repeat(4, one)), {three})), 0, "[3 ones(1, 4) 3]"},
      {"five times 3", tuple(repeat(5, three)), 0, "[ones(1, 5)*3]"},
      {"five times 3 then 7", tuple(concat(repeat(5, three), {seven})), 0, "[3 3 3 3 3 7]"},
      {"7 then four times 3", tuple(concat({seven}, repeat(4, three))), 0, "[7 3 3 3 3]"},
      {"four equal strings", tuple(repeat(4, a)), 0, "['a' 'a' 'a' 'a']"},
      {"nested tuples", tuple({tuple({one, num(2L)}), tuple({one, num(2L)})}), 0, "[[1 2] [1 2]]"},
      {"one element, scalar if single", tuple({five}), folder::PARAM_OPTION_SCALAR_IF_SINGLE, "5"},
      {"one element", tuple({five}), 0, "[5]"},
      {"no elements", tuple({}), 0, "[]"},
      {"no elements, scalar if single", tuple({}), folder::PARAM_OPTION_SCALAR_IF_SINGLE, "[]"},
      {"quoted number", five, folder::PARAM_OPTION_QUOTED, "'5'"},
      {"quoted string", str("abc"), folder::PARAM_OPTION_QUOTED, "''abc''"},
      {"quoted tuple", tuple({one, num(2L)}), folder::PARAM_OPTION_QUOTED, "'[1 2]'"},
      {"quoted tuple of strings", tuple({a, str("b")}), folder::PARAM_OPTION_QUOTED, "'['a' 'b']'"},
      {"both options on one element", tuple({five}), folder::PARAM_OPTION_QUOTED | folder::PARAM_OPTION_SCALAR_IF_SINGLE,
       "'5'"},
      {"single in single collapses", tuple({tuple({five})}), folder::PARAM_OPTION_SCALAR_IF_SINGLE, "5"},
      {"single inside several keeps brackets", tuple({tuple({five}), seven}), folder::PARAM_OPTION_SCALAR_IF_SINGLE,
       "[[5] 7]"},
      {"a half", num(0.5), 0, "0.5"},
      {"minus three", num(-3L), 0, "-3"},
      {"a tenth", num(0.1), 0, "0.1000000000000000055511151231257827021181583404541015625"},
      {"string", str("my text"), 0, "'my text'"},
      {"string quotes are not doubled", str("it's"), 0, "'it's'"},
      {"options on a number are ignored but quoting", five, folder::PARAM_OPTION_SCALAR_IF_SINGLE, "5"},
  };
  for (const Row& row : rows) EXPECT_EQ(pass.getSimulinkSerialisation(row.value, row.options), row.text) << row.what;
}

TEST_F(MbitsFormats, UnsetParamOptionClearsTheMaskOnly) {
  MbitsPass pass;
  // The bit 8 belongs to neither of the two options named here and must survive both calls.
  unsigned options = folder::PARAM_OPTION_QUOTED | folder::PARAM_OPTION_SCALAR_IF_SINGLE | 8u;
  pass.unsetParamOption(options, folder::PARAM_OPTION_QUOTED);
  EXPECT_EQ(options, folder::PARAM_OPTION_SCALAR_IF_SINGLE | 8u);
  // Clearing an option that is already clear must change nothing; an implementation that toggled
  // the bit would set it again here.
  pass.unsetParamOption(options, folder::PARAM_OPTION_QUOTED);
  EXPECT_EQ(options, folder::PARAM_OPTION_SCALAR_IF_SINGLE | 8u);
}

// Names are turned into text the script can use as a variable.
TEST_F(MbitsFormats, Identifiers) {
  struct Row {
    PureValueRef name;
    const char* identifier;
  };
  // A name that already is an identifier stays as it is. Otherwise it gets the prefix "m_" and a
  // closing underscore, and characters that are not allowed become underscores; "1st" needs this
  // only for its leading digit. A plain number stays a bare number.
  const std::vector<Row> rows = {
      {str("add_1"), "add_1"},
      {str("my block"), "m_my_block_"},
      {str("1st"), "m_1st_"},
      {str("a.b-c"), "m_a_b_c_"},
      {num(7L), "7"},
      {tuple({str("a"), num(2L)}), "m_a_2_"},
  };
  for (const Row& row : rows) EXPECT_EQ(folder::getMatlabIdentifier(row.name), row.identifier) << row.name->toString();
}

// The register of used names belongs to the process and not to a pass object, so the calls run in
// a child whose register ends with it.
TEST_F(MbitsFormats, UniqueNamesOfThirtyCharactersWithSuffixes) {
  const auto names = [&] {
    MbitsPass pass;
    std::string log;
    const std::string long31 = "abcdefghijklmnopqrstuvwxyz01234";   // 31 characters
    const std::string exact30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";   // 30 characters
    // A repeated name gets a counter as suffix, starting at 1 for the second use. The limit of 30
    // characters applies after the suffix is added and cuts from the front: the second use of the
    // 31-character name has 32 characters with its "1" and loses "ab", while the second use of the
    // 30-character one loses only "A".
    for (const std::string& name : {std::string("a"), std::string("a"), std::string("a"), std::string("_x"),
                                    std::string("_x"), long31, long31, exact30, exact30, exact30})
      log += folder::MbitsPassTestAccess::nameFor(pass, name) + "\n";
    // A second pass object sees the names of the first.
    MbitsPass second;
    // The name was handed out three times above, as "a", "a1" and "a2", so the next one is "a3"
    // although another pass object asks.
    log += folder::MbitsPassTestAccess::nameFor(second, "a") + "\n";
    // Three uses above and nine here bring the next suffix to 12. Two digits push out two letters,
    // so the last name starts with "C".
    for (int i = 0; i < 9; ++i) folder::MbitsPassTestAccess::nameFor(second, exact30);
    log += folder::MbitsPassTestAccess::nameFor(second, exact30) + "\n";
    return log;
  };
  // The order of the lines is the order of the calls: ten from the loop, then the two of the
  // second pass object.
  EXPECT_CHILD_TEXT(names, "a\n"
                  "a1\n"
                  "a2\n"
                  "m_x\n"
                  "m_x1\n"
                  "bcdefghijklmnopqrstuvwxyz01234\n"
                  "cdefghijklmnopqrstuvwxyz012341\n"
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\n"
                  "BCDEFGHIJKLMNOPQRSTUVWXYZ01231\n"
                  "BCDEFGHIJKLMNOPQRSTUVWXYZ01232\n"
                  "a3\n"
                  "CDEFGHIJKLMNOPQRSTUVWXYZ012312\n");
}

} // namespace mbits_formats
