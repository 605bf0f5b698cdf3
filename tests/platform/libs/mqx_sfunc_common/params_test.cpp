// The parameter readers and the matrix parameter, on a compiled model of the
// simulation host whose blocks carry the parameter forms the readers meet.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "matlab/fi_object.h"
#include "mqx_sfunc_common/params.h"
#include "sfunc_test_util.h"
#include "simhost/simulation.h"

namespace {

using sfunc_test::keyedError;
using sfunc_test::matrix;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// `std::vector<bool>` packs its bits and has no bool array to copy from, so the values go over one
// at a time. The result is a 1-by-n logical array.
matlab::ArrayPtr logicalRow(const std::vector<bool>& values) {
  matlab::ArrayPtr a(mxCreateLogicalMatrix(1, values.size()));
  for (size_t i = 0; i < values.size(); ++i) mxGetLogicals(a.get())[i] = values[i];
  return a;
}

// Builds a real array, or a complex one when `im` is not empty. Values are given in storage order,
// column by column: {1, 2, 3, 4} as 2x2 has 1 and 2 in its first column. Neither list may be
// longer than the product of `dims`, as nothing here checks the length.
matlab::ArrayPtr numeric(std::vector<mwSize> dims, mxClassID id, const std::vector<double>& re,
                         const std::vector<double>& im = {}) {
  matlab::ArrayPtr a(mxCreateNumericArray(dims.size(), dims.data(), id, im.empty() ? mxREAL : mxCOMPLEX));
  // Converts from double to the element type of `id`. Double, int16 and uint8 are handled; for
  // another class the data keeps the zeros that mxCreateNumericArray put there, so a new class
  // needs its own branch.
  auto put = [&](void* data, const std::vector<double>& v) {
    for (size_t i = 0; i < v.size(); ++i) {
      if (id == mxDOUBLE_CLASS) static_cast<double*>(data)[i] = v[i];
      else if (id == mxINT16_CLASS) static_cast<int16_t*>(data)[i] = static_cast<int16_t>(v[i]);
      else if (id == mxUINT8_CLASS) static_cast<uint8_t*>(data)[i] = static_cast<uint8_t>(v[i]);
    }
  };
  put(mxGetData(a.get()), re);
  if (!im.empty()) put(mxGetImagData(a.get()), im);
  return a;
}

// A 1x1 structure with or without the field "wordGrowth". Both forms carry the text field "other",
// so that a missing field and a field that is not a number can be told apart.
matlab::ArrayPtr options(bool withWordGrowth) {
  const char* withField[] = {"wordGrowth", "other"};
  const char* withoutField[] = {"other"};
  matlab::ArrayPtr s(withWordGrowth ? mxCreateStructMatrix(1, 1, 2, withField)
                                    : mxCreateStructMatrix(1, 1, 1, withoutField));
  // mxSetField hands the new value over to the structure, which frees it with itself; the value
  // must not be destroyed separately.
  if (withWordGrowth) mxSetField(s.get(), 0, "wordGrowth", mxCreateDoubleScalar(3));
  mxSetField(s.get(), 0, "other", mxCreateString("x"));
  return s;
}

// The fixed-point values of the tests: signed, 16 bits, 8 of them fraction.
const std::vector<double> kFixedValues = {1.5, -2.25, 0.00390625, -128.0, 127.99609375, -0.00390625, 3.3984375};

// A compiled model whose block "m/b" carries every form, as mask parameters
// (texts) or as dialog parameters bound to names (arrays).
struct ReaderModel {
  simhost::Model m{"m"};
  // Points at the block held by `m` and is read for its handle after more blocks have been added.
  // A copy of a ReaderModel would still point into the model it was copied from.
  simhost::SFunctionBlock* block = nullptr;
  ReaderModel() {
    m.parameter("StopTime", "10");
    auto& b = m.addSFunction("m/b", "sfc_test_prim", {"'Add'", "0", "0"});
    block = &b;
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"text16", "16"},     {"expr", "2*8"},          {"mat", "[1 2; 3 4]"}, {"var", "readerVariable"},
        {"broken", "nosuchfunction_xyz + 1"}, {"switchOn", "on"}, {"switchOff", "off"}, {"switchCapital", "On"},
        {"negText", "-12"},   {"fiText", "fi([1.5 -2.25], 1, 16, 8)"}};
    for (const auto& [name, value] : texts) b.param(name, value);
    // The three S-function parameters given above take positions 0 to 2, so the bound arrays start
    // at 3.
    int index = 3;
    // Gives value and name the same index and then moves on, so each call fills the next dialog
    // position. The array is moved in and no longer belongs to the caller.
    auto bind = [&](const std::string& name, matlab::ArrayPtr value) {
      b.dialogParameter(index, std::move(value));
      b.dialogParameterName(index, name);
      ++index;
    };
    bind("num", sfunc_test::number(3));
    bind("logical", logicalRow({true}));
    bind("empty", matrix(0, 0, {}));
    bind("cube", numeric({2, 2, 2}, mxDOUBLE_CLASS, {1, 2, 3, 4, 5, 6, 7, 8}));
    bind("opts", options(true));
    bind("optsWithout", options(false));
    bind("nan", sfunc_test::number(kNaN));
    // 1e10 lies beyond the range of a 32-bit int, so a double reader can return it and an int
    // reader cannot.
    bind("big", sfunc_test::number(1e10));
    bind("reg_msb", sfunc_test::number(7.5));
    bind("ports4", matrix(1, 4, {1, 1, 1, 1}));
    bind("complex", numeric({1, 2}, mxDOUBLE_CLASS, {1, -2}, {5, 6}));
    bind("int16s", numeric({1, 2}, mxINT16_CLASS, {-3, 4}));
    // Stored by columns, this is the matrix [1 2 3; 4 5 6].
    bind("m23", matrix(2, 3, {1, 4, 2, 5, 3, 6}));
    bind("fixed", matlab::testing::fiObject(kFixedValues, true, 16, 8));
    // An enabled subsystem, for the host's own "Ports".
    m.addSubsystem("m/en");
    // One inport, one outport and one enable port give the subsystem the first three counts of its
    // "Ports", 1 1 1.
    auto& in = m.addInport("m/en/in", 1);
    auto& out = m.addOutport("m/en/out", 1);
    m.addBuiltin("m/en/Enable", "EnablePort", 0, 0);
    m.connect(in.out(0), out.in(0));
  }
};

// A compiled simulation of the reader model whose host is current.
// Arrays the host keeps as the record of the calls made to the functions
// the readers call (copies of their arguments).
size_t recordedArguments(matlab::Host& host) {
  // Counts one array for each argument of each recorded call to the three functions. The record
  // grows with every read, so a leak check has to subtract this number from the live arrays before
  // and after. If a reader starts to call another recorded function, its name belongs in this
  // list.
  size_t n = 0;
  for (const char* f : {"get_param", "double", "get"})
    for (const auto& record : host.calls(f)) n += record.arguments.size();
  return n;
}

struct ReaderFixture : ::testing::Test {
  // The order of the members matters: `sim` is built from `model.m`, and `scope` refers to the
  // host of `sim`. Destruction runs in reverse, so the host stops being current before the
  // simulation goes, and the simulation goes before the model.
  ReaderModel model;
  simhost::Simulation sim{model.m};
  std::unique_ptr<matlab::CurrentHost> scope;
  void SetUp() override {
    // A failed ASSERT here ends SetUp, and googletest then skips the test body, so the tests can
    // rely on a compiled model.
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    matlab::testing::addFiFunction(sim.host());
    auto variable = matrix(1, 3, {5, 6, 7});
    // The host gets the bare pointer and `variable` ends with SetUp, so the later reads of "var"
    // rely on the host holding its own copy.
    ASSERT_TRUE(sim.host().setVariable("base", "readerVariable", variable.get()));
    // Must come before mexEvalString below, which takes no host argument and works on the current
    // one.
    scope = std::make_unique<matlab::CurrentHost>(sim.host());
    // The scratch variable exists from here on, so that reads add no array.
    ASSERT_EQ(mexEvalString((std::string(mqx::sfunc::detail::kScratchVariable) + " = 0;").c_str()), 0);
  }
};

// 17 significant digits keep different doubles apart in the text, while short values stay short: 3
// gives "3" and 1e10 gives "10000000000", because its exponent is below the precision.
std::string render(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

// Keeps three outcomes apart: null with count 0 gives "null", null with another count gives "null
// with a count", and an array without elements gives "[]". A reader that returns null but leaves
// the count alone therefore shows up in the comparison.
std::string render(const double* values, int count) {
  if (!values) return count == 0 ? "null" : "null with a count";
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += (i ? " " : "") + render(values[i]);
  return out + "]";
}

// Every reader of one block and parameter, rendered; "!" marks a default
// that the reader gives for a missing or unreadable parameter (the keyed
// error when asked). The block-value readers run with the path as text and
// with the block's handle, and must agree with the path readers.
struct Answers {
  // The fields follow the column order of the case table, which fills them by position: double,
  // int, int without evaluation, switch without evaluation, evaluated switch, text, array. Moving
  // a field means moving its column in each row.
  std::string d, i, n, b0, b, s, a;
  bool operator==(const Answers&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answers& x) {
  return out << "{" << x.d << ", " << x.i << ", " << x.n << ", " << x.b0 << ", " << x.b << ", '" << x.s << "', " << x.a
             << "}";
}

// Runs a reader without and with reportMissing: the rendered answer, "!"
// when it raised the keyed error (whose message names block and parameter).
template <typename F> std::string answer(F reader, const std::string& block, const std::string& parameter) {
  // The quiet answer is taken first and serves as the reference. The "!" is what separates a
  // default from a real value: a parameter holding 0 would give "0", an unreadable one gives "!0",
  // and a text reader with nothing to read gives "!" before an empty text.
  std::string quiet = reader(false);
  std::string raisedText;
  // When the reader raises the error, the assignment does not happen and `raisedText` stays empty;
  // it is compared just when no error came.
  auto raised = keyedError([&] { raisedText = reader(true); });
  if (!raised) {
    EXPECT_EQ(raisedText, quiet) << parameter << ": asking for the error changed the answer";
    return quiet;
  }
  EXPECT_EQ(raised->id, "SFUNC_PARAMETER_UNREADABLE");
  EXPECT_NE(raised->message.find(block), std::string::npos) << raised->message;
  EXPECT_NE(raised->message.find("'" + parameter + "'"), std::string::npos) << raised->message;
  return "!" + quiet;
}

// Reads one parameter through the block value and through the path, checks that both agree, and
// returns the answers for the caller to compare with its table row. `blockValue` must denote the
// same block as `path`, as text or as handle.
Answers readAll(const std::string& path, const mxArray* blockValue, const std::string& name) {
  const char* p = path.c_str();
  const char* n = name.c_str();
  // The text by which error messages must name the block: the path itself, or the handle in the
  // form `render` gives it.
  const std::string shown = mxIsChar(blockValue) ? path : render(mxGetScalar(blockValue));
  // The array readers return memory from new[] that the caller owns, so it is released once
  // rendered. For a null result the delete[] does nothing.
  auto arrayText = [](double* values, int count) {
    std::string t = render(values, count);
    delete[] values;
    return t;
  };
  Answers byValue{
      answer([&](bool r) { return render(getDoubleParam(blockValue, n, r)); }, shown, name),
      answer([&](bool r) { return std::to_string(getIntParam(blockValue, n, r)); }, shown, name),
      answer([&](bool r) { return std::to_string(getIntParamNoEval(blockValue, n, r)); }, shown, name),
      answer([&](bool r) { return std::string(getBoolParamNoEval(blockValue, n, r) ? "true" : "false"); }, shown, name),
      "", // evaluated switches are read by path only
      answer([&](bool r) { return getStringParam(blockValue, n, r); }, shown, name),
      answer([&](bool r) {
        // Starts at a value no reader should return, so that a count left unset is rendered
        // differently from a count set to 0.
        int count = -1;
        double* values = getArrayParam(blockValue, n, count, r);
        return arrayText(values, count);
      }, shown, name)};
  // The two readers without evaluation are called by block value alone, so their answers are
  // copied in here; the evaluated switch is copied the other way further down. The comparison of
  // the two sets thus weighs the double, int, text and array answers, while the copied ones are
  // checked by the caller against the table.
  Answers byPath{
      answer([&](bool r) { return render(getDoubleParamFromPath(p, n, r)); }, path, name),
      answer([&](bool r) { return std::to_string(getIntParamFromPath(p, n, r)); }, path, name),
      byValue.n,
      byValue.b0,
      answer([&](bool r) { return std::string(getBoolParamFromPath(p, n, r) ? "true" : "false"); }, path, name),
      answer([&](bool r) { return getStringParamFromPath(p, n, r); }, path, name),
      answer([&](bool r) {
        int count = -1;
        double* values = getArrayParamFromPath(p, n, count, r);
        return arrayText(values, count);
      }, path, name)};
  // This reader has no column of its own and is held to the answer of the ordinary double reader.
  EXPECT_EQ(byValue.d, answer([&](bool r) { return render(getDoubleParamFromBase(blockValue, n, r)); }, shown, name));
  byValue.b = byPath.b;
  EXPECT_EQ(byValue, byPath) << name << " of " << shown;
  return byPath;
}

// One row per parameter form. For "expr", the text "2*8" gives 16 where it is evaluated, "!0" to
// the int reader without evaluation, and itself as text. "switchOn" is a valid switch but no
// number, and "On" with a capital is neither. An empty array gives "null" without an error,
// whereas a missing parameter gives "!null". Forms with several elements answer the scalar readers
// with their first one.
struct ReaderCase {
  const char* name;
  Answers expected;
};

// What the readers answer for each form (the design's rules of reading).
const ReaderCase kReaderCases[] = {
    // parameter      double      int    noEval  bool0     bool      string            array
    {"num", {"3", "3", "3", "true", "true", "!", "[3]"}},
    {"text16", {"16", "16", "16", "false", "true", "16", "[16]"}},
    {"expr", {"16", "16", "!0", "false", "true", "2*8", "[16]"}},
    {"mat", {"1", "1", "!0", "false", "true", "[1 2; 3 4]", "[1 3 2 4]"}},
    {"var", {"5", "5", "!0", "false", "true", "readerVariable", "[5 6 7]"}},
    {"broken", {"!0", "!0", "!0", "false", "!false", "nosuchfunction_xyz + 1", "!null"}},
    {"negText", {"-12", "-12", "-12", "false", "true", "-12", "[-12]"}},
    {"logical", {"1", "1", "1", "true", "true", "!", "[1]"}},
    {"switchOn", {"!0", "!0", "!0", "true", "true", "on", "!null"}},
    {"switchOff", {"!0", "!0", "!0", "false", "false", "off", "!null"}},
    {"switchCapital", {"!0", "!0", "!0", "false", "!false", "On", "!null"}},
    {"empty", {"!0", "!0", "!0", "!false", "!false", "!", "null"}},
    {"cube", {"1", "1", "1", "true", "true", "!", "[1 2 3 4 5 6 7 8]"}},
    {"opts", {"!0", "!0", "!0", "!false", "!false", "!", "!null"}},
    {"nan", {"nan", "!0", "!0", "true", "true", "!", "[nan]"}},
    {"big", {"10000000000", "!0", "!0", "true", "true", "!", "[10000000000]"}},
    {"reg_msb", {"7.5", "7", "7", "true", "true", "!", "[7.5]"}},
    {"ports4", {"1", "1", "1", "true", "true", "!", "[1 1 1 1]"}},
    {"complex", {"1", "1", "1", "true", "true", "!", "[1 -2]"}},
    {"int16s", {"-3", "-3", "-3", "true", "true", "!", "[-3 4]"}},
    {"nosuch", {"!0", "!0", "!0", "!false", "!false", "!", "!null"}},
};

TEST_F(ReaderFixture, EveryReaderAnswersEachFormAsTheRulesSay) {
  // The baseline leaves out the arrays kept in the call record, since that record grows during the
  // loop.
  const size_t arraysBefore = matlab::liveArrayCount() - recordedArguments(sim.host());
  for (const ReaderCase& c : kReaderCases) {
    // Both block values live inside the loop, so each pass frees them and they do not count in the
    // final balance.
    matlab::ArrayPtr byPathText = sfunc_test::text("m/b");
    matlab::ArrayPtr byHandle = sfunc_test::number(model.block->handle());
    EXPECT_EQ(readAll("m/b", byPathText.get(), c.name), c.expected) << c.name << " by path";
    EXPECT_EQ(readAll("m/b", byHandle.get(), c.name), c.expected) << c.name << " by handle";
  }
  // A missing block.
  matlab::ArrayPtr missing = sfunc_test::text("m/nosuch");
  // A block that does not exist must answer exactly like a missing parameter of an existing block.
  EXPECT_EQ(readAll("m/nosuch", missing.get(), "num"), (Answers{"!0", "!0", "!0", "!false", "!false", "!", "!null"}));
  // Freed before the count below, which would otherwise be one above the baseline.
  missing.reset();
  // Readers leave no array behind but the host's record of the calls.
  EXPECT_EQ(matlab::liveArrayCount() - recordedArguments(sim.host()), arraysBefore);
}

TEST_F(ReaderFixture, ReadsTheCallersParametersAsTheyNeedThem) {
  // The host's "Ports" of an enabled subsystem: eight counts, the enable
  // count third (as the block-tree creation reads it).
  matlab::ArrayPtr en = sfunc_test::text("m/en");
  int count = 0;
  double* ports = getArrayParam(en.get(), "Ports", count, false);
  EXPECT_EQ(render(ports, count), "[1 1 1 0 0 0 0 0]");
  delete[] ports;
  // A bit read as a double and as an int disagrees for 7.5 (so the check of
  // register bits can fail) and for 1e10 (no undefined conversion).
  EXPECT_NE(getDoubleParamFromPath("m/b", "reg_msb", false), getIntParamFromPath("m/b", "reg_msb", false));
  EXPECT_NE(getDoubleParamFromPath("m/b", "big", false), getIntParamFromPath("m/b", "big", false));
  // The model's "StopTime" "10" through resolveBeyondChar.
  mxArray* stop = resolveBeyondChar("m", "StopTime");
  // ASSERT rather than EXPECT, because the next lines use the pointer. The array belongs to the
  // caller and is destroyed after the checks.
  ASSERT_NE(stop, nullptr);
  EXPECT_TRUE(mxIsDouble(stop));
  EXPECT_EQ(mxGetScalar(stop), 10.0);
  mxDestroyArray(stop);
  // The dimensions of a three-dimensional array.
  std::vector<int> dims;
  double* cube = getArrayAndDimsParamFromPath("m/b", "cube", count, dims, false);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(dims, (std::vector<int>{2, 2, 2}));
  delete[] cube;
  // `dims` still holds {2, 2, 2} from the cube, so expecting {2, 3} also shows that the reader
  // replaces the old contents instead of appending.
  double* m23 = getArrayAndDimsParamFromPath("m/b", "m23", count, dims, false);
  EXPECT_EQ(render(m23, count), "[1 4 2 5 3 6]");
  EXPECT_EQ(dims, (std::vector<int>{2, 3}));
  delete[] m23;
  // A failed read must reset both outputs: `count` enters as 6 and `dims` as {2, 3}.
  EXPECT_EQ(getArrayAndDimsParamFromPath("m/b", "nosuch", count, dims, false), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(dims.empty());
  // Option fields of a structure parameter.
  EXPECT_EQ(getScalarOptionParamFromPath("m/b", "opts", "wordGrowth", 0, false), 3.0);
  // The fourth argument is the default, and it comes back for a missing field, a text field, a
  // parameter that is no structure and a missing parameter. The defaults differ from the stored 3,
  // so a returned default is easy to recognise.
  EXPECT_EQ(getScalarOptionParamFromPath("m/b", "optsWithout", "wordGrowth", -4, false), -4.0);
  EXPECT_EQ(getScalarOptionParamFromPath("m/b", "opts", "other", 9, false), 9.0); // text, not a number
  EXPECT_EQ(getScalarOptionParamFromPath("m/b", "num", "wordGrowth", 1, false), 1.0);
  EXPECT_EQ(getScalarOptionParamFromPath("m/b", "nosuch", "wordGrowth", 2, false), 2.0);
  EXPECT_TRUE(keyedError([] { getScalarOptionParamFromPath("m/b", "nosuch", "wordGrowth", 2, true); }));
  // A structure without the field is a normal case and raises nothing even when errors are asked
  // for; the missing parameter above does raise.
  EXPECT_FALSE(keyedError([] { getScalarOptionParamFromPath("m/b", "optsWithout", "wordGrowth", 2, true); }));
}

// Readers inside a MATLAB call (as in an S-function callback): a parameter
// that is missing or does not evaluate never ends the call.
TEST_F(ReaderFixture, AReaderNeverEndsTheCallThatCallsIt) {
  sim.host().addFunction("readBadParameters", [](int, mxArray** plhs, int, const mxArray**) {
    // Three unreadable reads in one call: text that does not evaluate, a missing block and a
    // switch with the wrong case. They contribute 0 + 0 + 0, so the sum is 5 only if each gave its
    // default and the function ran to its end.
    const double sum = getDoubleParamFromPath("m/b", "broken", false) + getIntParamFromPath("m/nosuch", "x", false) +
                       (getBoolParamFromPath("m/b", "switchCapital", false) ? 1 : 0) + 5;
    plhs[0] = mxCreateDoubleScalar(sum);
  });
  matlab::CallResult r = sim.host().call("readBadParameters", 1);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(mxGetScalar(r.outputs.at(0).get()), 5.0);
}

TEST_F(ReaderFixture, RawValuesAreTheCallersAndTextsAreEvaluatedOnlyWhenResolved) {
  matlab::ArrayPtr block = sfunc_test::text("m/b");
  // The class names tell whether a text was evaluated: "expr" is "char" when read raw and "double"
  // when resolved. Values that are not text keep their class either way. In the two embedded.fi
  // rows `resolvedFirst` is a filler and is not compared.
  struct Case {
    const char* name;
    const char* rawClass;
    const char* resolvedClass;
    double resolvedFirst;
  };
  const Case cases[] = {{"expr", "char", "double", 16},     {"num", "double", "double", 3},
                        {"logical", "logical", "logical", 1}, {"var", "char", "double", 5},
                        {"fixed", "embedded.fi", "embedded.fi", 0}, {"fiText", "char", "embedded.fi", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mxArray* raw = getParam(block.get(), c.name, false);
    mxArray* rawByPath = getParamFromPath("m/b", c.name, false);
    mxArray* resolved = resolveBeyondChar(block.get(), c.name);
    mxArray* resolvedByPath = resolveBeyondChar("m/b", c.name);
    // Stops the test on a null pointer, since the class names below are read from all four arrays.
    ASSERT_TRUE(raw && rawByPath && resolved && resolvedByPath);
    EXPECT_STREQ(mxGetClassName(raw), c.rawClass);
    EXPECT_STREQ(mxGetClassName(rawByPath), c.rawClass);
    EXPECT_STREQ(mxGetClassName(resolved), c.resolvedClass);
    EXPECT_STREQ(mxGetClassName(resolvedByPath), c.resolvedClass);
    if (std::strcmp(c.resolvedClass, "embedded.fi") != 0) {
      EXPECT_EQ(mxGetScalar(resolved), c.resolvedFirst);
    }
    // A resolved value is a copy: the next evaluation does not change it.
    const double before = std::strcmp(c.resolvedClass, "double") == 0 ? mxGetScalar(resolved) : 0;
    // Evaluates another text between the two looks at `resolved`. "var" shows the effect best: its
    // 5 must not turn into the 16 read here.
    EXPECT_EQ(getDoubleParamFromPath("m/b", "text16", false), 16.0);
    if (std::strcmp(c.resolvedClass, "double") == 0) {
      EXPECT_EQ(mxGetScalar(resolved), before);
    }
    // Raw and resolved values alike belong to the caller, so all four are destroyed in each pass.
    for (mxArray* a : {raw, rawByPath, resolved, resolvedByPath}) mxDestroyArray(a);
  }
  EXPECT_EQ(getParam(block.get(), "nosuch", false), nullptr);
  // A text that fails to evaluate gives null when resolved, although its raw text can be read;
  // with the last argument true it raises the keyed error instead.
  EXPECT_EQ(resolveBeyondChar(block.get(), "broken"), nullptr);
  EXPECT_TRUE(keyedError([&] { getParam(block.get(), "nosuch", true); }));
  EXPECT_TRUE(keyedError([&] { resolveBeyondChar(block.get(), "broken", true); }));
}

TEST_F(ReaderFixture, ATextIsCopiedIntoABufferOnlyWhenItFitsWhole) {
  matlab::ArrayPtr block = sfunc_test::text("m/b");
  char buffer[16];
  // Filled anew before each successful copy, so that neither the text nor its terminator can be
  // left over from an earlier call.
  std::memset(buffer, 'x', sizeof buffer);
  // "2*8" and its terminator need 4 characters.
  EXPECT_EQ(getStringParam(block.get(), "expr", buffer, 4, false), buffer);
  EXPECT_STREQ(buffer, "2*8");
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(getStringParamFromPath("m/b", "expr", buffer, 4, false), buffer);
  EXPECT_STREQ(buffer, "2*8");
  std::memset(buffer, 'x', sizeof buffer);
  // The size argument decides, not the real size of the buffer: 3 characters hold "2*8" but not
  // its terminator, so the call returns null.
  EXPECT_EQ(getStringParam(block.get(), "expr", buffer, 3, false), nullptr);
  EXPECT_EQ(getStringParamFromPath("m/b", "expr", buffer, 3, false), nullptr);
  EXPECT_EQ(buffer[0], 'x'); // never a cut text
  EXPECT_EQ(getStringParam(block.get(), "num", buffer, 16, false), nullptr);
  EXPECT_EQ(getStringParam(block.get(), "nosuch", buffer, 16, false), nullptr);
  // A null buffer and a size of 0 are answered with null like an unreadable parameter, not treated
  // as a misuse.
  EXPECT_EQ(getStringParam(block.get(), "expr", nullptr, 16, false), nullptr);
  EXPECT_EQ(getStringParam(block.get(), "expr", buffer, 0, false), nullptr);
  // A text that does not fit counts as unreadable, so it raises the same key as a missing
  // parameter.
  auto raised = keyedError([&] { getStringParamFromPath("m/b", "expr", buffer, 3, true); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->id, "SFUNC_PARAMETER_UNREADABLE");
}

// A plain TEST without the fixture, so no host is made current here. The first check also requires
// that earlier tests have given up theirs.
TEST(ReadersWithoutHost, AnswerTheirDefaultsOrTheKeyedError) {
  ASSERT_EQ(matlab::currentHost(), nullptr);
  const size_t arraysBefore = matlab::liveArrayCount();
  matlab::ArrayPtr block = sfunc_test::text("m/b");
  EXPECT_EQ(readAll("m/b", block.get(), "num"), (Answers{"!0", "!0", "!0", "!false", "!false", "!", "!null"}));
  EXPECT_EQ(getParam(block.get(), "num", false), nullptr);
  EXPECT_EQ(resolveBeyondChar("m", "StopTime"), nullptr);
  MatrixParam p;
  EXPECT_EQ(p.initializeParamFromPath("m/b", "m23"), -1);
  // `block` is released before the count but `p` is still alive, so the failed read must not have
  // left an array behind in it.
  block.reset();
  EXPECT_EQ(matlab::liveArrayCount(), arraysBefore);
}

// ------------------------------------------------------------ MatrixParam

struct MatrixExpectation {
  // `result` is 0 for a successful read, -2 for more than two dimensions and -1 for everything
  // else that cannot be read. An empty `real` or `imag` means that the matching pointer must be
  // null.
  int result;
  int elements, dims, rows, cols;
  std::vector<double> real, imag;
};

// For plain numeric parameters only, as the last check demands that the value is not fixed point.
// The ASSERTs guard the reads through the data pointers; in a helper they leave the helper, not
// the calling test.
void expectMatrix(const MatrixParam& p, const MatrixExpectation& e, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(p.getNumElements(), e.elements);
  EXPECT_EQ(p.getNumDims(), e.dims);
  EXPECT_EQ(p.getRows(), e.rows);
  EXPECT_EQ(p.getCols(), e.cols);
  if (e.real.empty()) {
    EXPECT_EQ(p.getRealData(), nullptr);
  } else {
    ASSERT_NE(p.getRealData(), nullptr);
    EXPECT_EQ(std::vector<double>(p.getRealData(), p.getRealData() + p.getNumElements()), e.real);
  }
  if (e.imag.empty()) {
    EXPECT_EQ(p.getImagData(), nullptr);
  } else {
    ASSERT_NE(p.getImagData(), nullptr);
    EXPECT_EQ(std::vector<double>(p.getImagData(), p.getImagData() + p.getNumElements()), e.imag);
  }
  EXPECT_FALSE(p.isFixedPoint());
}

TEST(MatrixParamTable, ReadsNumericArraysOfOneOrTwoDimensionsAndRefusesOthers) {
  const char* fields[] = {"a"};
  struct Case {
    const char* name;
    matlab::ArrayPtr value;
    MatrixExpectation expected;
  };
  std::vector<Case> cases;
  cases.push_back({"2x3 double", matrix(2, 3, {1, 4, 2, 5, 3, 6}), {0, 6, 2, 2, 3, {1, 4, 2, 5, 3, 6}, {}}});
  // Rows, columns and scalars count as one-dimensional, while `rows` and `cols` still tell them
  // apart: 1 by 3 here, 3 by 1 in the next case.
  cases.push_back({"row vector", matrix(1, 3, {7, 8, 9}), {0, 3, 1, 1, 3, {7, 8, 9}, {}}});
  cases.push_back({"column vector", matrix(3, 1, {7, 8, 9}), {0, 3, 1, 3, 1, {7, 8, 9}, {}}});
  cases.push_back({"scalar", sfunc_test::number(-0.5), {0, 1, 1, 1, 1, {-0.5}, {}}});
  cases.push_back({"complex 2x2", numeric({2, 2}, mxDOUBLE_CLASS, {1, 2, 3, 4}, {-1, 0, 0.5, 8}),
                   {0, 4, 2, 2, 2, {1, 2, 3, 4}, {-1, 0, 0.5, 8}}});
  // Includes both ends of the int16 range; each value must arrive in double unchanged.
  cases.push_back({"int16", numeric({2, 2}, mxINT16_CLASS, {-3, 4, 32767, -32768}),
                   {0, 4, 2, 2, 2, {-3, 4, 32767, -32768}, {}}});
  cases.push_back({"uint8", numeric({1, 2}, mxUINT8_CLASS, {255, 0}), {0, 2, 1, 1, 2, {255, 0}, {}}});
  cases.push_back({"logical", logicalRow({true, false, true}), {0, 3, 1, 1, 3, {1, 0, 1}, {}}});
  // An empty array is a successful read. It leaves the same state as a refused one, with no
  // elements, one dimension and null data, so only the result code separates the two.
  cases.push_back({"empty", matrix(0, 0, {}), {0, 0, 1, 0, 0, {}, {}}});
  cases.push_back({"three dimensions", numeric({2, 2, 2}, mxDOUBLE_CLASS, {1, 2, 3, 4, 5, 6, 7, 8}), {-2, 0, 1, 0, 0, {}, {}}});
  cases.push_back({"text", sfunc_test::text("abc"), {-1, 0, 1, 0, 0, {}, {}}});
  cases.push_back({"cell", matlab::ArrayPtr(mxCreateCellMatrix(1, 2)), {-1, 0, 1, 0, 0, {}, {}}});
  cases.push_back({"structure", matlab::ArrayPtr(mxCreateStructMatrix(1, 1, 1, fields)), {-1, 0, 1, 0, 0, {}, {}}});
  for (const Case& c : cases) {
    MatrixParam p;
    // A failed read after a good one leaves the parameter empty.
    ASSERT_EQ(p.initializeFromArray(sfunc_test::number(1).get()), 0);
    EXPECT_EQ(p.initializeFromArray(c.value.get()), c.expected.result) << c.name;
    expectMatrix(p, c.expected, c.name);
  }
  MatrixParam none;
  // Null is accepted and refused with -1, so the result of a failed resolveBeyondChar can be
  // passed on without a check.
  EXPECT_EQ(none.initializeFromArray(nullptr), -1);
}

TEST(MatrixParamFixedPoint, StoredIntegersMoveToTheTargetFractionAsExactShifts) {
  matlab::Host host;
  matlab::CurrentHost scope(host);
  matlab::ArrayPtr value = matlab::testing::fiObject(kFixedValues, true, 16, 8);
  MatrixParam p;
  ASSERT_EQ(p.initializeFromArray(value.get()), 0);
  EXPECT_TRUE(p.isFixedPoint());
  EXPECT_TRUE(p.isSigned());
  EXPECT_EQ(p.getWordLength(), 16);
  EXPECT_EQ(p.getFractionLength(), 8);
  ASSERT_EQ(p.getNumElements(), static_cast<int>(kFixedValues.size()));
  // 8 fraction bits fit into a double exactly, so the values are compared without a tolerance.
  // -128 and 127.99609375 are the ends of the format, stored as -32768 and 32767.
  EXPECT_EQ(std::vector<double>(p.getRealData(), p.getRealData() + p.getNumElements()), kFixedValues);
  EXPECT_EQ(p.getImagData(), nullptr);
  for (size_t i = 0; i < kFixedValues.size(); ++i) {
    // The stored integer, exact, and GMP's own shifts of it.
    mpz_class stored(std::ldexp(kFixedValues[i], 8));
    // The targets cover no shift, a left shift and two right shifts. 1.5 is stored as 384: 11
    // fraction bits give 384 * 8 = 3072, and 5 give 384 / 8 = 48.
    for (int target : {8, 11, 5, 0}) {
      mpz_class expected;
      // The right shift rounds toward minus infinity. -0.00390625 is stored as -1 and stays -1 at
      // 5 fraction bits, where rounding toward zero would give 0.
      if (target >= 8) mpz_mul_2exp(expected.get_mpz_t(), stored.get_mpz_t(), target - 8);
      else mpz_fdiv_q_2exp(expected.get_mpz_t(), stored.get_mpz_t(), 8 - target);
      mpz_class actual;
      p.getFixedPoint(static_cast<unsigned>(i), false, target, actual.get_mpz_t());
      EXPECT_EQ(actual, expected) << "element " << i << " to " << target << " fraction bits";
    }
  }
  // Unsigned objects are read unsigned.
  MatrixParam u;
  // The object is a temporary that is gone after this statement, yet `u` is read afterwards, so
  // the parameter must hold its own copy of the stored integers.
  ASSERT_EQ(u.initializeFromArray(matlab::testing::fiObject({3.5, 0.25}, false, 12, 2).get()), 0);
  EXPECT_FALSE(u.isSigned());
  mpz_class v;
  // 0.25 with 2 fraction bits is stored as 1; without fraction bits it becomes 1 >> 2 = 0.
  u.getFixedPoint(1, false, 0, v.get_mpz_t());
  EXPECT_EQ(v, 0);
}

TEST(MatrixParamFixedPointDeathTest, ReadsOutsideTheParameterEndTheProcess) {
  // The "threadsafe" style starts the test program again for each death test instead of only
  // forking, so the child runs the setup below once more before it reaches its statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  matlab::Host host;
  matlab::CurrentHost scope(host);
  MatrixParam p;
  ASSERT_EQ(p.initializeFromArray(matlab::testing::fiObject({1.0, 2.0}, true, 8, 2).get()), 0);
  mpz_class v;
  // The parameter has two elements, so index 2 is the first one outside. The process must end with
  // exit code 100 and an error text that contains "element".
  EXPECT_EXIT(p.getFixedPoint(2, false, 2, v.get_mpz_t()), ::testing::ExitedWithCode(100), "element");
  // Index 0 is valid here; what fails is asking for the imaginary part of a real parameter.
  EXPECT_EXIT(p.getFixedPoint(0, true, 2, v.get_mpz_t()), ::testing::ExitedWithCode(100), "imaginary");
  MatrixParam plain;
  ASSERT_EQ(plain.initializeFromArray(sfunc_test::number(1).get()), 0);
  EXPECT_EXIT(plain.getFixedPoint(0, false, 2, v.get_mpz_t()), ::testing::ExitedWithCode(100), "fixed point");
}

TEST_F(ReaderFixture, AParameterReadByPathEqualsItsValueReadDirectly) {
  // Mixes arrays, texts to evaluate, fixed-point values and forms that are refused. Both ways must
  // give the same result code, also for the failures.
  for (const char* name : {"m23", "complex", "int16s", "cube", "empty", "logical", "mat", "var", "fixed", "fiText",
                           "expr", "broken", "nosuch", "opts"}) {
    SCOPED_TRACE(name);
    MatrixParam byPath, direct;
    const int r = byPath.initializeParamFromPath("m/b", name);
    // Null for "broken" and "nosuch"; the direct read then has to return the same code as the read
    // by path.
    mxArray* value = resolveBeyondChar("m/b", name);
    EXPECT_EQ(direct.initializeFromArray(value), r);
    // Destroyed before the comparisons, which therefore also show that `direct` does not depend on
    // the array it was read from.
    if (value) mxDestroyArray(value);
    EXPECT_EQ(byPath.getNumElements(), direct.getNumElements());
    EXPECT_EQ(byPath.getNumDims(), direct.getNumDims());
    EXPECT_EQ(byPath.getRows(), direct.getRows());
    EXPECT_EQ(byPath.getCols(), direct.getCols());
    EXPECT_EQ(byPath.isFixedPoint(), direct.isFixedPoint());
    // Refused and empty values have no elements, so the loop does not run and their null data
    // pointers are not touched.
    for (int i = 0; i < byPath.getNumElements(); ++i) {
      EXPECT_EQ(byPath.getRealData()[i], direct.getRealData()[i]);
      EXPECT_EQ(byPath.getImagData() != nullptr, direct.getImagData() != nullptr);
    }
  }
  MatrixParam text;
  // The text "[1 2; 3 4]" is evaluated first and then stored by columns, which gives 1 3 2 4.
  EXPECT_EQ(text.initializeParamFromPath("m/b", "mat"), 0);
  EXPECT_EQ(text.getNumDims(), 2);
  EXPECT_EQ(std::vector<double>(text.getRealData(), text.getRealData() + 4), (std::vector<double>{1, 3, 2, 4}));
  MatrixParam fi;
  // A text that evaluates to a fixed-point object ends up as a fixed-point parameter, just like an
  // object bound directly.
  EXPECT_EQ(fi.initializeParamFromPath("m/b", "fiText"), 0);
  EXPECT_TRUE(fi.isFixedPoint());
  EXPECT_EQ(std::vector<double>(fi.getRealData(), fi.getRealData() + 2), (std::vector<double>{1.5, -2.25}));
  MatrixParam missing;
  EXPECT_EQ(missing.initializeParamFromPath("m/b", "nosuch"), -1);
  EXPECT_TRUE(keyedError([&] { missing.initializeParamFromPath("m/b", "nosuch", true); }));
}

} // namespace
