// Block constructors and argument lists of the model-script export.

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "mbits_support.h"
#include "util/feature_map.h"
#include "vorsk/key_constants.h"
#include "ostrel_test_paths.h"

namespace mbits_mapping {

using folder::MbitsPass;
using kitgen::sfix;
using kitgen::ufix;
using mbits_test::MbitsTest;
using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::Wire;

// The fixture builds blocks with just enough ports for a generator to look at; the signal names
// handed to the generator are made up and need not match the wires.
class MbitsMapping : public MbitsTest {
protected:
  MbitsMapping() {
    // A missing type gives an empty type argument and writes no trace, so
    // that untyped blocks can be asked for their arguments.
    util::SetFeatureBoolean("TypeDebug", false);
    util::SetFeatureBoolean("TypeDebugStopAfterFailure", false);
  }
  // The settings are made through free functions and not on the fixture, so they would outlast the
  // test if they were not taken out here.
  ~MbitsMapping() override {
    util::RemoveFeature("TypeDebug");
    util::RemoveFeature("TypeDebugStopAfterFailure");
  }
  // A block of the type with `inputs` ports 0, 1, ... read from sources and
  // `outputs` wires 0, 1, ...
  Block* withPorts(Model* m, const std::string& name, const vorsk::StaticString& type, int inputs, int outputs) {
    // With zero inputs or outputs the loops simply add nothing, which is how blocks without ports
    // are made.
    Block* b = block(m, name, type);
    // Each port reads its own input block, named after the block under test, so the names do not
    // clash across rows: block "d" reads from "d_s0".
    for (int i = 0; i < inputs; ++i) connect(input(m, name + "_s" + std::to_string(i), sfix(8, 0)), b, i);
    for (int i = 0; i < outputs; ++i) wire(b, i);
    return b;
  }
  static std::vector<std::string> signals(int n) {
    std::vector<std::string> s;
    for (int i = 0; i < n; ++i) s.push_back("s" + std::to_string(i));
    return s;
  }
};

// Compares the whole table of constructors with a text file, so that an added, removed or renamed
// entry shows up in either direction.
TEST_F(MbitsMapping, EveryBlockTypeHasTheConstructorOfTheGoldenList) {
  std::ifstream golden(ostrel_test::testDataDir() + "/constructors_golden.txt");
  // An assertion and not an expectation: without the file the comparison below would only report
  // noise.
  ASSERT_TRUE(golden) << "golden list";
  std::map<std::string, std::string> expected;
  // Empty lines and lines starting with "#" are skipped. The first space separates the block type
  // from its constructor.
  for (std::string line; std::getline(golden, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.find(' ');
    expected[line.substr(0, space)] = line.substr(space + 1);
  }
  // A block type listed twice would overwrite its first entry in the map, so the size also reveals
  // duplicates in the file.
  ASSERT_EQ(expected.size(), 94u);
  MbitsPass pass;
  std::map<std::string, std::string> actual;
  // The keys are turned into their text so that they compare with the file and print readably on a
  // failure.
  for (const auto& [type, constructor] : pass.getConstructorMapping()) actual[type->getString()] = constructor;
  EXPECT_EQ(actual, expected);
  // The type pin and unsupported blocks have none.
  EXPECT_EQ(actual.count(vorsk::A_TYPE_PIN_BLOCK.getString()), 0u);
  EXPECT_EQ(actual.count(vorsk::A_UNSUPPORTED_BLOCK.getString()), 0u);
}

// Flattens the mapping to one string per block type, so that the order of the keys is checked
// along with their options.
TEST_F(MbitsMapping, ParameterListsAndTheirOptions) {
  MbitsPass pass;
  std::map<std::string, std::string> lists;
  for (const auto& [type, keys] : pass.getParameterMapping()) {
    std::string text;
    for (const PureValueRef& k : keys) {
      const unsigned options = pass.getParameterOptions(type, k);
      // Each key is written with its option mask behind a slash, and the keys are separated by a
      // space, as in "key/0 key/0".
      text += (text.empty() ? "" : " ") + k->toString() + "/" + std::to_string(options);
    }
    lists[type->getString()] = text;
  }
  const auto name = [](const vorsk::StaticString& s) { return s.getString(); };
  // Mask 2 asks for a scalar when the tuple has one element, mask 1 for quotes around the value.
  // The order of the three sequence keys is the order of the arguments in the script: phase, step,
  // period.
  const std::map<std::string, std::string> expected = {
      {name(vorsk::A_CONST_BLOCK), name(vorsk::A_CONST_VALUE) + "/2"},
      {name(vorsk::A_DELAY_BLOCK), name(vorsk::A_DELAY_LENGTH) + "/2"},
      {name(vorsk::A_RAW_SHIFT_BLOCK), name(vorsk::A_RAW_SHIFT_VALUE) + "/2"},
      {name(vorsk::A_LUT_BLOCK), name(vorsk::A_LUT_DATA) + "/1"},
      {name(vorsk::A_DUAL_MEM_BLOCK), name(vorsk::A_DUAL_MEM_DATA) + "/1"},
      {name(vorsk::A_SEQUENCE_BLOCK), name(vorsk::A_SEQUENCE_PHASE) + "/0 " + name(vorsk::A_SEQUENCE_STEP) + "/0 " +
                                          name(vorsk::A_SEQUENCE_PERIOD) + "/0"},
  };
  EXPECT_EQ(lists, expected);
  // A key without an entry has no options.
  EXPECT_EQ(pass.getParameterOptions(vorsk::A_ADD_BLOCK.get(ctx), key(vorsk::A_CONST_VALUE)), 0u);
}

// All blocks are built first, then types are inferred once for the whole design, and only then are
// the arguments generated. A new row must therefore be added before the type inference.
TEST_F(MbitsMapping, ArgumentListsOfTheGenerators) {
  Model* top = model("top");
  // `inputs` is the number of made-up signals passed to the generator; `args` is the complete list
  // in its order.
  struct Row {
    const char* what;
    Block* block;
    int inputs;
    std::vector<std::string> args;
  };
  std::vector<Row> rows;
  // Blocks with parameters.
  Block* k = block(top, "k", vorsk::A_CONST_BLOCK);
  set(k, vorsk::A_CONST_VALUE, tuple({num(5L)}));
  set(k, vorsk::A_CONST_TYPE, type(sfix(8, 0)));
  out(k);
  // The one-element tuple appears as 5 and not [5]. The type reads as width, fraction bits and
  // signedness, here those of sfix(8, 0).
  rows.push_back({"constant with a one-element value", k, 0, {"5", "Type(8, 0, true)", "'block_k'"}});
  // No constant type is set on this one. The larger element, 2, needs two bits and nothing is
  // negative, which gives Type(2, 0, false).
  Block* kv = block(top, "kv", vorsk::A_CONST_BLOCK);
  set(kv, vorsk::A_CONST_VALUE, tuple({num(1L), num(2L)}));
  out(kv);
  // Its type comes from the value.
  rows.push_back({"constant with a vector", kv, 0, {"[1 2]", "Type(2, 0, false)", "'block_kv'"}});
  // Shows the common order: parameters first, then the signals, and the block name last.
  Block* d = withPorts(top, "d", vorsk::A_DELAY_BLOCK, 1, 1);
  set(d, vorsk::A_DELAY_LENGTH, num(3L));
  rows.push_back({"delay", d, 1, {"3", "s0", "'block_d'"}});
  Block* rs = withPorts(top, "rs", vorsk::A_RAW_SHIFT_BLOCK, 1, 1);
  set(rs, vorsk::A_RAW_SHIFT_VALUE, tuple({num(-2L)}));
  rows.push_back({"raw shift", rs, 1, {"-2", "s0", "'block_rs'"}});
  // The table goes into the script as quoted text, and the run of four zeros is shortened inside
  // the quotes. The empty string is the type argument, left empty because no type is known.
  Block* lut = withPorts(top, "lut", vorsk::A_LUT_BLOCK, 1, 1);
  set(lut, vorsk::A_LUT_DATA, tuple({num(0L), num(0L), num(0L), num(0L), num(7L)}));
  rows.push_back({"table data quoted", lut, 1, {"'[zeros(1, 4) 7]'", "s0", "", "'block_lut'"}});
  Block* seq = withPorts(top, "seq", vorsk::A_SEQUENCE_BLOCK, 0, 1);
  set(seq, vorsk::A_SEQUENCE_PHASE, num(1L));
  set(seq, vorsk::A_SEQUENCE_STEP, num(2L));
  set(seq, vorsk::A_SEQUENCE_PERIOD, num(5L));
  rows.push_back({"sequence", seq, 0, {"1", "2", "5", "'block_seq'"}});
  // Inputs and the block name; "'grow'" for the growing arithmetic.
  rows.push_back({"multiplier", withPorts(top, "m", vorsk::A_MULT_BLOCK, 2, 1), 2, {"s0", "s1", "'block_m'"}});
  // The word "'grow'" stands between the signals and the block name; the multiplier above and the
  // adder reduce below go without it.
  rows.push_back({"adder", withPorts(top, "a", vorsk::A_ADD_BLOCK, 2, 1), 2, {"s0", "s1", "'grow'", "'block_a'"}});
  rows.push_back({"subtracter", withPorts(top, "s", vorsk::A_SUB_BLOCK, 2, 1), 2, {"s0", "s1", "'grow'", "'block_s'"}});
  rows.push_back({"absolute value", withPorts(top, "ab", vorsk::A_ABS_BLOCK, 1, 1), 1, {"s0", "'grow'", "'block_ab'"}});
  rows.push_back({"adder with load", withPorts(top, "al", vorsk::A_ADD_SLOAD_BLOCK, 4, 1), 4,
                  {"s0", "s1", "s2", "s3", "'grow'", "'block_al'"}});
  rows.push_back({"adder reduce", withPorts(top, "ar", vorsk::A_ADD_REDUCE_BLOCK, 1, 1), 1, {"s0", "'block_ar'"}});
  // Special generators.
  rows.push_back({"select of five ports", withPorts(top, "sel5", vorsk::A_SELECT_BLOCK, 5, 1), 5,
                  {"2", "s0", "s1", "s2", "s3", "s4", "'block_sel5'"}});
  // The leading number is worked out from the port count and is not a parameter of the block: one,
  // four and five ports give 0, 1 and 2.
  rows.push_back({"select of one port", withPorts(top, "sel1", vorsk::A_SELECT_BLOCK, 1, 1), 1, {"0", "s0", "'block_sel1'"}});
  rows.push_back({"select of four ports", withPorts(top, "sel4", vorsk::A_SELECT_BLOCK, 4, 1), 4,
                  {"1", "s0", "s1", "s2", "s3", "'block_sel4'"}});
  // The quoted list has the order initial, limit, step, unlike the order of the settings below: 0,
  // 1 and 9 become [0 9 1].
  Block* counter = withPorts(top, "cnt", vorsk::A_COUNTER_BLOCK, 0, 1);
  set(counter, vorsk::A_COUNTER_INITIAL, num(0L));
  set(counter, vorsk::A_COUNTER_STEP, num(1L));
  set(counter, vorsk::A_COUNTER_LIMIT, num(9L));
  rows.push_back({"counter", counter, 0, {"'[0 9 1]'", "", "'block_cnt'"}});
  // The first argument counts the outputs, so the wires made by withPorts matter here: three wires
  // give 3.
  rows.push_back({"vector unpack", withPorts(top, "vu", vorsk::A_VUNPACK_BLOCK, 1, 3), 1, {"3", "s0", "'block_vu'"}});
  rows.push_back({"vector split", withPorts(top, "vs", vorsk::A_VSPLIT_BLOCK, 1, 2), 1, {"2", "s0", "'block_vs'"}});
  // These block types pass their function as a quoted first argument. Each block has one input,
  // even for HYPOT and ARCTAN2, since the list follows the signals passed in.
  const std::vector<std::pair<const vorsk::StaticString*, const char*>> functions = {
      {&vorsk::A_COT_BLOCK, "COT"},           {&vorsk::A_SINPIX_BLOCK, "SINPIX"},
      {&vorsk::A_COSPIX_BLOCK, "COSPIX"},     {&vorsk::A_TANPIX_BLOCK, "TANPIX"},
      {&vorsk::A_COTPIX_BLOCK, "COTPIX"},     {&vorsk::A_ARCCOSPI_BLOCK, "ARCCOSPI"},
      {&vorsk::A_ARCSINPI_BLOCK, "ARCSINPI"}, {&vorsk::A_ARCTANPI_BLOCK, "ARCTANPI"},
      {&vorsk::A_HYPOT_BLOCK, "HYPOT"},       {&vorsk::A_ARCTAN2_BLOCK, "ARCTAN2"},
      {&vorsk::A_SINCOSFUSED_BLOCK, "SINCOSFUSED"}};
  int f = 0;
  for (const auto& [type, function] : functions) {
    const std::string name = "f" + std::to_string(f++);
    rows.push_back({function, withPorts(top, name, *type, 1, 1), 1, {"'" + std::string(function) + "'", "s0", "'block_" + name + "'"}});
  }
  // The last entry is a value that is no counting mode; it gives an empty quoted text and no
  // error.
  const std::vector<std::pair<const vorsk::StaticString*, const char*>> modes = {
      {&vorsk::A_BIT_COUNT_MODE_LEAD_ZEROS, "'Count Leading Zeros'"},
      {&vorsk::A_BIT_COUNT_MODE_LEAD_ONES, "'Count Leading Ones'"},
      {&vorsk::A_BIT_COUNT_MODE_LEAD_DIGITS, "'Count Leading Digits'"},
      {&vorsk::A_TRUE, "''"}};
  int c = 0;
  for (const auto& [mode, text] : modes) {
    const std::string name = "bc" + std::to_string(c++);
    Block* bc = withPorts(top, name, vorsk::A_BIT_COUNT_BLOCK, 1, 1);
    set(bc, vorsk::A_BIT_COUNT_MODE, *mode);
    rows.push_back({text, bc, 1, {text, "s0", "'block_" + name + "'"}});
  }
  // An absent mode is treated like an unknown one, unlike the absent mapped parameters in the next
  // test.
  Block* noMode = withPorts(top, "bcn", vorsk::A_BIT_COUNT_BLOCK, 1, 1);
  rows.push_back({"bit count without a mode", noMode, 1, {"''", "s0", "'block_bcn'"}});
  // A name the kit prints in quotes.
  rows.push_back({"quoted name", withPorts(top, "my mul", vorsk::A_MULT_BLOCK, 0, 1), 0, {"'block_m_my_mul_'"}});

  MbitsPass pass;
  // The pass works with the inferred types from here on. The fixture keeps the results alive, so
  // the pointer stays valid through the loop below.
  pass.setTypeContext(inferTypes(), {});
  for (const Row& row : rows) EXPECT_EQ(pass.generateParameters(row.block, signals(row.inputs)), row.args) << row.what;
}

// Both blocks are left incomplete on purpose: the constant has no value and the counter has only
// one of its three settings. The generator must refuse each with the failed condition as text, and
// must not write an argument list with a gap.
TEST_F(MbitsMapping, AMissingMappedParameterOrCounterSettingIsARestriction) {
  Model* top = model("top");
  Block* k = block(top, "k", vorsk::A_CONST_BLOCK);
  out(k);
  // The condition joins all three settings, so the single one set here is not enough to satisfy
  // it.
  Block* counter = block(top, "cnt", vorsk::A_COUNTER_BLOCK);
  set(counter, vorsk::A_COUNTER_INITIAL, num(0L));
  out(counter);
  MbitsPass pass;
  pass.setTypeContext(inferTypes(), {});
  EXPECT_RESTRICTION(pass.generateParameters(k, {}), "paramValue.valid()");
  EXPECT_RESTRICTION(pass.generateParameters(counter, {}),
                          "initialValueRef.valid() && stepValueRef.valid() && limitValueRef.valid()");
}

} // namespace mbits_mapping
