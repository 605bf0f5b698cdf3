// The parameter maps over the dialog parameters of a compiled S-function
// block (MATLAB arrays as the host holds them), without Java: a name that is
// no dialog parameter reaches the block's Java side, which a block without
// peer refuses with the framework's runtime error.

#include "import_utils/common/simulink_param_map.h"
#include "osrl_test_support.h"

#include "simhost/model.h"
#include "simhost/simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

namespace {

using osrl_test::Hooks;
using osrl_test::matrix;
using osrl_test::number;
using osrl_test::numeric;
using osrl_test::RegisteredBlock;
using osrl_test::text;
using simhost::Model;
using simhost::Simulation;

// A compiled osrl_hook block "m/blk" whose dialog parameters 1, 2, ... are the
// given arrays, and its description, which lists "hook" and the given names
// (the parameter count is the list's length unless given).
class Dialog {
public:
  // Builds, describes and compiles the block in one go. A failed compile throws, so a Dialog that
  // exists has a valid S. The callback "more" can still change the block, because it runs before
  // the simulation is created.
  Dialog(std::vector<std::pair<std::string, matlab::ArrayPtr>> parameters, int count = -1,
         const std::function<void(simhost::SFunctionBlock&)>& more = {})
      : block_("m/blk"), model_("m") {
    // Slot 0 belongs to the hook, so the given arrays start at slot 1. "hook" heads the name list
    // for the same reason: a name's index must equal its array's slot.
    auto& b = model_.addSFunction("m/blk", "osrl_hook").dialogParameter(0, hooks_.parameter());
    std::vector<std::string> names = {"hook"};
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      names.push_back(parameters[i].first);
      b.dialogParameter(static_cast<int>(i + 1), std::move(parameters[i].second));
    }
    if (more) more(b);
    block_->param_names = names;
    // Any negative count means the length of the list: for a single parameter "p" the names are
    // hook and p, and the count is 2.
    block_->param_count = count < 0 ? static_cast<std::int32_t>(names.size()) : count;
    // Two different numbers, so that a map that mixed up inputs and outputs would be noticed.
    block_->input_count = 2;
    block_->output_count = 3;
    sim_ = std::make_unique<Simulation>(model_);
    if (!sim_->compile()) throw std::runtime_error(sim_->errorText());
    S = sim_->block("m/blk").simstruct();
  }

  // The map reads the description and the SimStruct at each call, so a later change through
  // block() shows in a map made before it.
  SimulinkParamMap map() const { return SimulinkParamMap(block_.get(), S); }
  Simulation& sim() { return *sim_; }
  Blockdex& block() { return *block_; }

  SimStruct* S = nullptr;

private:
  // The order of these members matters: they are destroyed from the last to the first, so the
  // simulation goes before the model, the registered block and the hooks it was built from.
  Hooks hooks_;
  RegisteredBlock block_;
  Model model_;
  std::unique_ptr<Simulation> sim_;
};

// What a getter answers, or the text of the exception it raised.
template <typename F> std::string outcome(F&& getter) {
  try {
    std::ostringstream s;
    // The default stream format applies: a bool becomes "1" or "0", and a double has at most six
    // significant digits, so expected values must be short enough to print exactly.
    s << getter();
    return s.str();
  } catch (const std::exception& e) {
    return std::string("raised: ") + e.what();
  }
}

matlab::ArrayPtr logical(bool v) { return matlab::ArrayPtr(mxCreateLogicalScalar(v)); }
// Numeric but without elements, which separates the "is empty" error from the "is not numeric"
// one.
matlab::ArrayPtr emptyDouble() { return matlab::ArrayPtr(mxCreateDoubleMatrix(0, 0, mxREAL)); }
matlab::ArrayPtr cell() {
  matlab::ArrayPtr c(mxCreateCellMatrix(1, 1));
  // The cell array takes over the scalar itself, not a copy, and frees it with itself; wrapping
  // the scalar in an ArrayPtr as well would free it twice.
  mxSetCell(c.get(), 0, mxCreateDoubleScalar(1));
  return c;
}
// Field "a" is left unset; the getters are to refuse the array for its class alone.
matlab::ArrayPtr structure() {
  const char* fields[] = {"a"};
  return matlab::ArrayPtr(mxCreateStructMatrix(1, 1, 1, fields));
}

struct Case {
  const char* what;
  // A function rather than an array, so that each case creates its own array just when its Dialog
  // takes it over.
  std::function<matlab::ArrayPtr()> array;
  std::string expected; // the getter's answer as text, or "raised: <text>"
};

// One dialog parameter "p" per case, read with the getter.
void checkCases(const std::vector<Case>& cases, const std::function<std::string(const ParamMap&)>& getter) {
  // Each case compiles a fresh Dialog, which is gone before the next one registers "m/blk" again.
  // A wrong answer does not stop the remaining cases, and the trace names the case it belongs to.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, matlab::ArrayPtr>> parameters;
    parameters.emplace_back("p", c.array());
    Dialog d(std::move(parameters));
    const SimulinkParamMap map = d.map();
    EXPECT_EQ(getter(map), c.expected);
  }
}

// These two texts name the parameter "p", so they fit only getters run through checkCases.
const std::string kEmpty = "raised: Internal error: parameter 'p' is empty";
const std::string kNotNumeric = "raised: Internal error: parameter 'p' is not numeric";

TEST(ParamMaps, GetBool) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Text is true only if it is exactly "on", and this is decided before the check for emptiness:
  // empty text gives 0, while an empty double raises. For numbers the first element alone counts,
  // and anything but zero is true: [0 1] gives 0, and NaN gives 1 because it does not compare
  // equal to zero.
  checkCases(
      {
          {"text on", [] { return text("on"); }, "1"},
          {"text On", [] { return text("On"); }, "0"},
          {"text on with a blank", [] { return text("on "); }, "0"},
          {"text off", [] { return text("off"); }, "0"},
          {"empty text", [] { return text(""); }, "0"},
          {"0", [] { return number(0); }, "0"},
          {"2.5", [] { return number(2.5); }, "1"},
          {"-1", [] { return number(-1); }, "1"},
          {"NaN", [nan] { return number(nan); }, "1"},
          {"first element of [0 1]", [] { return matrix(1, 2, {0, 1}); }, "0"},
          {"logical true", [] { return logical(true); }, "1"},
          {"logical false", [] { return logical(false); }, "0"},
          {"int8 0", [] { return numeric<std::int8_t>(mxINT8_CLASS, {0}); }, "0"},
          {"int8 -3", [] { return numeric<std::int8_t>(mxINT8_CLASS, {-3}); }, "1"},
          {"uint64 0", [] { return numeric<std::uint64_t>(mxUINT64_CLASS, {0}); }, "0"},
          {"empty double", [] { return emptyDouble(); }, kEmpty},
          {"cell", [] { return cell(); }, kNotNumeric},
          {"struct", [] { return structure(); }, kNotNumeric},
      },
      [](const ParamMap& m) { return outcome([&] { return m.get_bool("p"); }); });
}

TEST(ParamMaps, GetStringAndPortType) {
  // An array that is not text answers "1" whatever its value, as 7 and false show; empty text
  // stays an empty string and is no error.
  checkCases({{"text", [] { return text("Some text"); }, "Some text"},
              {"number", [] { return number(7); }, "1"},
              {"logical", [] { return logical(false); }, "1"},
              {"empty text", [] { return text(""); }, ""}},
             [](const ParamMap& m) { return outcome([&] { return m.get_string("p"); }); });
  // The whole text must match, with case and blanks; anything else gives 0 instead of raising. A
  // number is not taken as a type code: 4 gives 0, although "Signed Integer" answers 4.
  checkCases({{"Signed Integer", [] { return text("Signed Integer"); }, "4"},
              {"Unsigned Integer", [] { return text("Unsigned Integer"); }, "3"},
              {"Signed Fractional", [] { return text("Signed Fractional"); }, "5"},
              {"other case", [] { return text("signed integer"); }, "0"},
              {"trailing blank", [] { return text("Signed Integer "); }, "0"},
              {"a number", [] { return number(4); }, "0"}},
             [](const ParamMap& m) { return outcome([&] { return m.get_port_type("p"); }); });
}

TEST(ParamMaps, NumbersAsMatlabConvertsThemToDouble) {
  // Fractions are cut towards zero, so -2.9 gives -2 and not -3. The range is checked before the
  // conversion, since converting a double outside the int range, or NaN, is undefined in C++:
  // -2147483648 is still accepted, 3e9 is not.
  checkCases({{"2.9", [] { return number(2.9); }, "2"},
              {"-2.9", [] { return number(-2.9); }, "-2"},
              {"int32 7", [] { return numeric<std::int32_t>(mxINT32_CLASS, {7}); }, "7"},
              {"char A", [] { return text("A"); }, "65"},
              {"logical true", [] { return logical(true); }, "1"},
              {"the smallest int", [] { return number(-2147483648.0); }, "-2147483648"},
              {"beyond int", [] { return number(3e9); }, "raised: Internal error: parameter 'p' is not a number that fits an int"},
              {"NaN", [] { return number(std::nan("")); }, "raised: Internal error: parameter 'p' is not a number that fits an int"},
              {"empty", [] { return emptyDouble(); }, kEmpty},
              {"struct", [] { return structure(); }, kNotNumeric}},
             [](const ParamMap& m) { return outcome([&] { return m.get_int("p"); }); });
  // The elements are converted according to their class, not reinterpreted: 65535 stays positive,
  // and a character gives its code, 65 for "A".
  checkCases({{"single 1.5", [] { return numeric<float>(mxSINGLE_CLASS, {1.5f}); }, "1.5"},
              {"uint16 65535", [] { return numeric<std::uint16_t>(mxUINT16_CLASS, {65535}); }, "65535"},
              {"int64 -5", [] { return numeric<std::int64_t>(mxINT64_CLASS, {-5}); }, "-5"},
              {"char A", [] { return text("A"); }, "65"},
              {"complex: the real part",
               [] {
                 matlab::ArrayPtr a(mxCreateDoubleMatrix(1, 1, mxCOMPLEX));
                 mxGetPr(a.get())[0] = -0.25;
                 // The imaginary part is not zero, so an answer that used it would differ from
                 // -0.25.
                 mxGetPi(a.get())[0] = 3;
                 return a;
               },
               "-0.25"},
              {"empty int8", [] { return numeric<std::int8_t>(mxINT8_CLASS, {}); }, kEmpty},
              {"cell", [] { return cell(); }, kNotNumeric}},
             [](const ParamMap& m) { return outcome([&] { return m.get_double("p"); }); });
  // Formats each element as the scalar cases do, with one blank between elements: {-1, 300}
  // becomes "-1 300".
  auto joined = [](const std::vector<double>& v) {
    std::string s;
    for (double x : v) s += (s.empty() ? "" : " ") + outcome([x] { return x; });
    return s;
  };
  // MATLAB stores a matrix column by column, so the rows 1 2 3 and 4 5 6 come out as 1 4 2 5 3 6;
  // the vector keeps that order and drops the shape.
  checkCases({{"2 x 3 matrix in column-major order", [] { return matrix(2, 3, {1, 4, 2, 5, 3, 6}); }, "1 4 2 5 3 6"},
              {"int16 row", [] { return numeric<std::int16_t>(mxINT16_CLASS, {-1, 300}); }, "-1 300"},
              {"text", [] { return text("AB"); }, "65 66"},
              {"empty", [] { return emptyDouble(); }, kEmpty},
              {"cell", [] { return cell(); }, kNotNumeric}},
             [&](const ParamMap& m) {
               try {
                 return joined(m.get_vector("p"));
               } catch (const std::exception& e) {
                 // The same prefix as in outcome(), so that kEmpty and kNotNumeric fit here too.
                 return std::string("raised: ") + e.what();
               }
             });
}

TEST(ParamMaps, NamesAreMatchedAmongTheDeclaredParameters) {
  // Names: hook, dup (7), dup (8), beyond (9); the parameter count 3 leaves
  // "beyond" out.
  std::vector<std::pair<std::string, matlab::ArrayPtr>> parameters;
  parameters.emplace_back("dup", number(7));
  parameters.emplace_back("dup", number(8));
  parameters.emplace_back("beyond", number(9));
  // Count 3 covers the indices 0 to 2, that is hook and both dups; "beyond" sits at index 3
  // although its array was passed.
  Dialog d(std::move(parameters), 3);
  const SimulinkParamMap map = d.map();
  EXPECT_EQ(map.get_double("dup"), 7);
  // The first match wins: slot 1 with the value 7. The second dup can be reached only by its
  // position, as get_param_at(2) does below.
  EXPECT_EQ(map.find_param("dup"), ssGetSFcnParam(d.S, 1));
  EXPECT_EQ(map.get_required_param("dup"), ssGetSFcnParam(d.S, 1));
  EXPECT_EQ(map.get_param_at(2), ssGetSFcnParam(d.S, 2));
  EXPECT_EQ(map.find_param("beyond"), nullptr);
  EXPECT_EQ(map.find_param("Dup"), nullptr) << "case counts";
  // The index counts "hook" too, so it can be used directly as the slot of ssGetSFcnParam.
  EXPECT_EQ(findParamIndex(d.block(), "dup"), 1);
  EXPECT_EQ(findParamIndex(d.block(), "beyond"), -1);
  // Where find_param answers null, these getters raise, and the text carries the name asked for.
  for (auto getter : std::vector<std::function<void()>>{[&] { map.get_double("beyond"); },
                                                         [&] { map.get_int("beyond"); },
                                                         [&] { map.get_vector("beyond"); },
                                                         [&] { map.get_port_type("beyond"); },
                                                         [&] { map.get_required_param("beyond"); }}) {
    try {
      getter();
      ADD_FAILURE() << "no exception";
    } catch (const undefined_param_exception& e) {
      EXPECT_STREQ(e.what(), "Internal error: parameter 'beyond' does not exist");
    }
  }
  // A name list shorter than the count is searched as far as it goes.
  d.block().param_count = 10;
  // The count of 10 now exceeds the four names; the search ends with the list and finds "beyond"
  // at index 3.
  EXPECT_EQ(map.get_double("beyond"), 9);
  // Only hook and dup are left. The array 9 is still in slot 3, but without a name it can no
  // longer be found.
  d.block().param_names.resize(2);
  EXPECT_EQ(map.find_param("beyond"), nullptr);
  EXPECT_EQ(map.get_double("dup"), 7);
  // A name beyond the parameters that Simulink passed has no array.
  d.block().param_names = {"hook", "dup", "dup", "beyond", "later"};
  // "later" has index 4 and is within the count of 10, but only the slots 0 to 3 were passed: the
  // lookup must compare the index with the passed parameters too, or it would read past them.
  EXPECT_EQ(map.find_param("later"), nullptr);

  EXPECT_EQ(map.get_number_of_inputs(), 2);
  EXPECT_EQ(map.get_number_of_outputs(), 3);
  EXPECT_EQ(map.get_block_name(), "m/blk");
}

TEST(ParamMaps, OnlyBoolAndStringAskTheJavaSideForDynamicParameters) {
  // No parameters are given, so "hook" is the only declared name and "elsewhere" cannot match.
  Dialog d({});
  const SimulinkParamMap map = d.map();
  const std::string java = "Attempt to call a method on an object that has been garbage collected";
  EXPECT_EQ(outcome([&] { return map.get_bool("elsewhere"); }), "raised: " + java);
  EXPECT_EQ(outcome([&] { return map.get_string("elsewhere"); }), "raised: " + java);
  EXPECT_EQ(outcome([&] { return map.get_double("elsewhere"); }),
            "raised: Internal error: parameter 'elsewhere' does not exist");
  EXPECT_EQ(outcome([&] { return map.get_int("elsewhere"); }),
            "raised: Internal error: parameter 'elsewhere' does not exist");
  EXPECT_EQ(outcome([&] { return map.get_port_type("elsewhere"); }),
            "raised: Internal error: parameter 'elsewhere' does not exist");
}

TEST(ParamMaps, TheMutableMapSetsBlockParametersThroughMatlab) {
  std::vector<std::pair<std::string, matlab::ArrayPtr>> parameters;
  parameters.emplace_back("Gain", number(2));
  parameters.emplace_back("Label", text("old"));
  // Both settings have to be in place before the compile. Only Gain is tied to its dialog slot, so
  // setting it later changes the array that the map reads; Label is checked through get_param
  // instead.
  Dialog d(std::move(parameters), -1, [](simhost::SFunctionBlock& b) {
    b.dialogParameterName(1, "Gain").param("Label", "old");
  });
  const SimulinkParamMap map = d.map();
  // The caller owns the object that create_mutable returns, so it goes straight into a unique_ptr.
  std::unique_ptr<MutableParamMap> mutableMap(map.create_mutable());
  ASSERT_NE(dynamic_cast<MutableSimulinkParamMap*>(mutableMap.get()), nullptr);

  // Stays in force to the end of the test, so that the set calls below run against this
  // simulation's host.
  matlab::CurrentHost scope(d.sim().host());
  // A value holding single quotes arrives unchanged.
  mutableMap->set("Label", "it's 'quoted'");
  matlab::ArrayPtr block(mxCreateString("m/blk")), name(mxCreateString("Label"));
  matlab::CallResult read = d.sim().host().call("get_param", 1, {block.get(), name.get()});
  // Must hold before outputs[0] is read below.
  ASSERT_TRUE(read.ok) << read.error;
  // mxArrayToString allocates a new string, which the caller has to release with mxFree.
  char* value = mxArrayToString(read.outputs[0].get());
  EXPECT_STREQ(value, "it's 'quoted'");
  mxFree(value);
  const auto& calls = d.sim().host().calls("set_param");
  // The sizes are asserted before indexing; the value is the third argument, after the block and
  // the parameter name.
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].arguments.size(), 3u);
  char* recorded = mxArrayToString(calls[0].arguments[2].get());
  EXPECT_STREQ(recorded, "it's 'quoted'");
  mxFree(recorded);
  // Each inner quote is doubled and the whole is put in quotes, so the three quotes at the end are
  // one doubled quote and the closing one.
  EXPECT_EQ(matlabQuoted("it's 'quoted'"), "'it''s ''quoted'''");

  // A parameter bound to the dialog parameter changes it.
  mutableMap->set("Gain", "5");
  // The text "5" arrives as the number 5, and the map made before the change sees it.
  EXPECT_EQ(map.get_double("Gain"), 5);
  // A name the block does not list raises, without calling MATLAB.
  EXPECT_THROW(mutableMap->set("Unknown", "1"), undefined_param_exception);
  // One call for Label and one for Gain; the refused name added none.
  EXPECT_EQ(d.sim().host().calls("set_param").size(), 2u);
}

} // namespace
