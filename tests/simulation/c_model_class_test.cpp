// The class model of the C++ model generator: cells of the storage page,
// IO sets, functions and their ready inputs, static members, the location
// queries of the step visitor, and the failures of the build.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include "cmodel_test_support.h"
#include "simulation/c_model_class.h"
#include "simulation/step_factories.h"

namespace simulation::cmodel {
namespace {

using Port = ExecModelPortInfo;
using simulation::testing::CModelFixture;

// Returns a Config by value, so each test can change its formats without affecting another test.
Config config() { return CModelFixture::defaultConfig(); }

// Execution models need the temporary-variable stacks.
class CModelClass : public ::testing::Test {
protected:
  // gtest builds a new fixture object for each test, so as a member the guard exists before the
  // test body creates its models and goes away after it.
  simulation::testing::TempStacksGuard stacks;
};

// The page cell names of locations 0 .. n-1.
std::vector<std::string> cellNames(const ClassImpl& c) {
  std::vector<std::string> names;
  for (const auto& [location, cell] : c.GetCells())
    names.push_back(cell.name);
  return names;
}

TEST_F(CModelClass, NativeAndWideCellsAreNumberedApartInLocationOrder) {
  struct Row {
    // The position in this list is the location number.
    std::vector<int> widths;
    bool nativeNegativeWidths;
    std::vector<std::string> names;
    std::vector<int> cellWidths;
  };
  // Width 64 is the last native one and 65 the first wide one. A negative width makes a wide cell
  // of width 0, unless nativeNegativeWidths keeps it native with its -1. Each kind counts from 0
  // on its own, so location 2 of {8, 100, 16, -1} is N[1], not N[2].
  const Row rows[] = {
      {{8, 100, 16, -1}, false, {"Page.N[0]", "Page.W[0]", "Page.N[1]", "Page.W[1]"}, {8, 100, 16, 0}},
      {{8, 100, 16, -1}, true, {"Page.N[0]", "Page.W[0]", "Page.N[1]", "Page.N[2]"}, {8, 100, 16, -1}},
      {{0, 1, 64, 65}, false, {"Page.N[0]", "Page.N[1]", "Page.N[2]", "Page.W[0]"}, {0, 1, 64, 65}},
      {{}, false, {}, {}},
  };
  for (const Row& row : rows) {
    Config cfg = config();
    cfg.nativeNegativeWidths = row.nativeNegativeWidths;
    ExecutionModel model("m");
    for (std::size_t i = 0; i < row.widths.size(); ++i)
      model.setLocationInfo(static_cast<unsigned>(i), LocationInfo{row.widths[i]});
    Class c(cfg);
    c.Build(model);
    const ClassImpl& impl = c.GetImpl();
    EXPECT_EQ(cellNames(impl), row.names);
    std::vector<int> widths;
    for (const auto& [location, cell] : impl.GetCells()) {
      widths.push_back(cell.width);
      EXPECT_FALSE(cell.IsTemporary());
      // Rebuilding the name from kind and index shows that the three fields agree with each other.
      EXPECT_EQ(cell.name, (cell.kind == Native ? "Page.N[" : "Page.W[") + cell.index + "]");
    }
    EXPECT_EQ(widths, row.cellWidths);
    // The expected counts come from the names column: rfind at position 0 matches a prefix only,
    // and each match adds 1.
    std::size_t native = 0;
    for (const std::string& n : row.names)
      native += n.rfind("Page.N", 0) == 0;
    EXPECT_EQ(impl.GetNativeCount(), native);
    EXPECT_EQ(impl.GetWideCount(), row.names.size() - native);
    EXPECT_EQ(impl.GetPageCount(), 1u);
  }
}

TEST_F(CModelClass, NamesFilesAndResetValues) {
  Config cfg = config();
  // The model name takes the place of %s, and the extensions are given without their dot, so fir
  // yields CfirModel.hpp.
  cfg.classNameFormat = "C%sModel";
  cfg.headerExtension = "hpp";
  cfg.sourceExtension = "cc";
  ExecutionModel model("fir");
  for (unsigned i = 0; i < 4; ++i)
    model.setLocationInfo(i, LocationInfo{i == 2 ? 80 : 16});
  MPZ minusFive(-5);
  // Values are set for locations 0 and 2 only. Location 1 falls in the gap between them and must
  // read as 0, just like location 3 past the end.
  model.locationResetValue(0, minusFive);
  MPZ seven(7);
  model.locationResetValue(2, seven); // the list ends after location 2
  Class c(cfg);
  c.Build(model);
  const ClassImpl& impl = c.GetImpl();
  EXPECT_EQ(impl.GetName(), "CfirModel");
  EXPECT_EQ(impl.GetHeaderFileName(), "CfirModel.hpp");
  EXPECT_EQ(impl.GetSourceFileName(), "CfirModel.cc");
  std::vector<long> resets;
  for (const auto& [location, cell] : impl.GetCells())
    resets.push_back(mpz_get_si(cell.reset.value));
  EXPECT_EQ(resets, (std::vector<long>{-5, 0, 7, 0})) << "locations past the reset list read as 0";
}

TEST_F(CModelClass, AModelWithoutSegmentsOrStoragesHasOnlyTheUpdateFunction) {
  ExecutionModel model("empty");
  // A new model already has a first segment, which would become a function of its own; clearing
  // the list leaves the update segment alone.
  model.getSegments().clear();
  model.getUpdateSegment().steps.push_back(createExecStepConst(MPZ(3), 0));
  model.setLocationInfo(0, LocationInfo{8});
  Config cfg = config();
  Class c(cfg);
  c.Build(model);
  const ClassImpl& impl = c.GetImpl();
  ASSERT_EQ(impl.GetFunctions().size(), 1u);
  EXPECT_EQ(impl.GetFunctions()[0].GetName(), "FUpdate");
  EXPECT_EQ(impl.GetFunctions()[0].GetText(), "StepConst::Execute(Page.N[0], 3);\n");
  EXPECT_TRUE(impl.GetIoSets().empty());
  // A function that waits for nothing still has an entry, so at() finds an empty list here instead
  // of throwing.
  EXPECT_TRUE(impl.GetFunctionReadyInputs().at("FUpdate").empty());
  std::vector<std::string> members;
  for (const auto& [name, member] : impl.GetStaticMembers()) {
    members.push_back(name);
    EXPECT_EQ(member.type, "bool");
    EXPECT_FALSE(member.isConst);
    EXPECT_EQ(member.init, "{}");
    EXPECT_EQ(member.preamble, "");
  }
  // The size in ReadyIO is the number of IO sets and the one in CycleState the number of functions
  // besides FUpdate. Both members exist even when the size is 0.
  EXPECT_EQ(members, (std::vector<std::string>{"CycleState[0]", "ReadyIO[0]"}));
}

TEST(CModelIdentifier, MakeIdentifierKeepsLettersDigitsAndUnderscores) {
  // Slashes and backslashes become underscores; other characters outside letters, digits and
  // underscores are dropped, including both bytes of a non-ASCII letter. Different texts can
  // therefore give one identifier: a/b and a_b both end as a_b.
  const std::pair<const char*, const char*> rows[] = {
      {"a/b c.d", "a_bcd"},
      {"top/in\\x-1", "top_in_x1"},
      {"plain_Name9", "plain_Name9"},
      {"", ""},
      {"(x+y)*z; \"q\"", "xyzq"},
      {"\xc3\xa4u", "u"},
  };
  for (const auto& [text, id] : rows)
    EXPECT_EQ(MakeIdentifier(text), id) << text;
}

// A model with in/out storages "top/in\x-1" (inputs Din, Valid) and "out"
// (output Q), three page locations and two segments.
struct IoModel {
  IoModel() : model("io") {
    // Widths 12 and 1 become the native cells N[0] and N[1], and 70 becomes the wide cell W[0], so
    // location 2 has cell index 0. The tests below count on these numbers.
    model.setLocationInfo(0, LocationInfo{12});
    model.setLocationInfo(1, LocationInfo{1});
    model.setLocationInfo(2, LocationInfo{70});
    in = model.createNamedInOutStorage("top/in\\x-1", {Port(0, Port::INPUT_PORT, "Din", true),
                                                        Port(1, Port::INPUT_PORT, "Valid", true)});
    in->m_label = "stim/in.stm";
    out = model.createNamedInOutStorage("out", {Port(2, Port::OUTPUT_PORT, "Q", true)});
    out->m_label = "stim/out.stm";
  }
  ExecutionModel model;
  // These are the pointers createNamedInOutStorage returned. Tests pass them on to say which
  // storage a segment waits for.
  InOutLocations* in;
  InOutLocations* out;
};

TEST_F(CModelClass, IoSetsCarryTheirPortsConstantsAndFields) {
  IoModel io;
  Config cfg = config();
  Class c(cfg);
  c.Build(io.model);
  const ClassImpl& impl = c.GetImpl();
  ASSERT_EQ(impl.GetIoSets().size(), 2u);
  const IoSet& out = impl.GetIoSets()[0]; // storage-name order: "out" < "top/..."
  const IoSet& in = impl.GetIoSets()[1];
  EXPECT_EQ(out.name, "out");
  EXPECT_FALSE(out.isInput);
  EXPECT_EQ(out.readyIndex, 0u);
  EXPECT_EQ(out.stimulusPath, "stim/out.stm");
  EXPECT_EQ(in.name, "top_in_x1");
  EXPECT_TRUE(in.isInput);
  // The ready index follows the sorted order, not the order of creation: this storage was created
  // first and still gets 1.
  EXPECT_EQ(in.readyIndex, 1u);
  ASSERT_EQ(in.ports.size(), 2u);
  // One port name yields two spellings: the field din in lower case, and further down the index
  // constant DIN in upper case.
  EXPECT_EQ(in.ports[0].fieldName, "din");
  EXPECT_EQ(in.ports[0].index.name, "Page.N[0]");
  EXPECT_EQ(in.ports[1].fieldName, "valid");
  EXPECT_EQ(out.ports[0].index.name, "Page.W[0]");
  std::map<std::string, std::string> constants;
  // Keying by cell name makes the comparison below independent of how the class orders its cells.
  for (const auto& [cell, name] : impl.GetIndexConstants())
    constants[cell.name] = name;
  EXPECT_EQ(constants, (std::map<std::string, std::string>{
                           {"Page.N[0]", "DIN"}, {"Page.N[1]", "VALID"}, {"Page.W[0]", "Q"}}));

  // Port cells are named by their constants, other cells by position.
  Function f("F");
  EXPECT_EQ(c.GetVariableName(f, 0), "Page.N[DIN]");
  // Q sits at location 2 but is the first wide cell, so the constant stands for index 0 of Page.W.
  EXPECT_EQ(c.GetVariableName(f, 2), "Page.W[Q]");
}

TEST_F(CModelClass, VariableExpressionsConvertOnlyAWideCellAskedAsNative) {
  // The widths put location 1 at W[0] and location 2 at W[1], which is why the wide variable below
  // has index 1.
  CModelFixture fx({8, 100, 100});
  Function& f = fx.function;
  const Variable& native = fx.cls.GetVariable(f, 0);
  const Variable& wide = fx.cls.GetVariable(f, 2);
  EXPECT_EQ(fx.cls.GetVariableExpression(native, Native), "Page.N[0]");
  EXPECT_EQ(fx.cls.GetVariableExpression(native, Wide), "Page.N[0]");
  EXPECT_EQ(fx.cls.GetVariableExpression(wide, Native), "Page.W[1].convert_to<int>()");
  EXPECT_EQ(fx.cls.GetVariableExpression(wide, Wide), "Page.W[1]");
  // Temporaries are declared with positive numbers and looked up with negative ones, so 1 is found
  // as -1. At 90 bits it is wide and at 9 bits the second is native; both get index 0 because the
  // kinds are counted apart.
  f.DeclareTemporary(1, 90);
  f.DeclareTemporary(2, 9);
  EXPECT_EQ(fx.cls.GetVariableExpression(fx.cls.GetVariable(f, -1), Native), "w[0].convert_to<int>()");
  EXPECT_EQ(fx.cls.GetVariableExpression(fx.cls.GetVariable(f, -2), Native), "n[0]");
  EXPECT_EQ(fx.cls.GetVariableName(f, -2), "n[0]");
}

TEST_F(CModelClass, SegmentsBecomeFunctionsWithTheirReadyInputs) {
  IoModel io;
  ExecutionModel& m = io.model;
  m.setLocationInfo(3, LocationInfo{8});
  // This name sorts before the other two, so out moves to ready index 1 and top/in\x-1 to 2.
  InOutLocations* extra = m.createNamedInOutStorage("a_extra", {Port(3, Port::INPUT_PORT, "E", true)});
  // Segment 0 (the model's first, without dependencies), then one that waits
  // for all three sets, then one that waits for "top/in\x-1" alone.
  m.appendStep(createExecStepConst(MPZ(1), 1));
  m.newSegment(io.in);
  // newSegment made the segment wait for io.in alone; this assignment replaces that with all three
  // storages.
  m.getSegment()->depends = {io.in, io.out, extra};
  m.appendStep(createExecStepConst(MPZ(2), 1));
  m.newSegment(io.in);
  m.appendStep(createExecStepConst(MPZ(3), 1));
  // From here on appendStep adds to the update segment, so this step ends up in FUpdate and not in
  // F2.
  m.selectUpdateSegment();
  m.appendStep(createExecStepConst(MPZ(4), 1));
  // This call is what gives the segments their ids 0 to 2. Without it they would keep -1 and fall
  // together into one function, as in the next test.
  m.setStorageLayout(3, 0);

  Config cfg = config();
  Class c(cfg);
  c.Build(m);
  const ClassImpl& impl = c.GetImpl();
  std::vector<std::string> names;
  for (const Function& f : impl.GetFunctions())
    names.push_back(f.GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"F0", "F1", "F2", "FUpdate"}));
  EXPECT_EQ(impl.GetFunctions()[1].GetText(), "StepConst::Execute(Page.N[VALID], 2);\n");
  // Sets: "a_extra" 0, "out" 1, "top/in\x-1" 2; ready inputs in that order
  // whatever the order of the segment's set.
  const auto& ready = impl.GetFunctionReadyInputs();
  EXPECT_TRUE(ready.at("F0").empty());
  EXPECT_EQ(ready.at("F1"), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(ready.at("F2"), (std::vector<std::size_t>{2}));
  // No storage was named for the update segment, yet its function waits for each IO set of the
  // model.
  EXPECT_EQ(ready.at("FUpdate"), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(impl.GetStaticMembers().count("ReadyIO[3]"), 1u);
  EXPECT_EQ(impl.GetStaticMembers().count("CycleState[3]"), 1u);
}

TEST_F(CModelClass, SegmentsWhoseNamesFormatAlikeShareOneFunction) {
  IoModel io;
  ExecutionModel& m = io.model;
  m.appendStep(createExecStepConst(MPZ(1), 1));
  m.newSegment(io.in);
  m.appendStep(createExecStepConst(MPZ(2), 1));
  m.newSegment(io.out);
  m.appendStep(createExecStepConst(MPZ(3), 1));
  // No storage layout: every segment keeps the id -1.
  Config cfg = config();
  Class c(cfg);
  c.Build(m);
  const ClassImpl& impl = c.GetImpl();
  // The two are the shared F-1 and FUpdate. The steps of the three segments are joined in the
  // order of the segments.
  ASSERT_EQ(impl.GetFunctions().size(), 2u);
  EXPECT_EQ(impl.GetFunctions()[0].GetName(), "F-1");
  EXPECT_EQ(impl.GetFunctions()[0].GetText(), "StepConst::Execute(Page.N[VALID], 1);\n"
                                              "StepConst::Execute(Page.N[VALID], 2);\n"
                                              "StepConst::Execute(Page.N[VALID], 3);\n");
  // The shared function waits for the sets of all its segments.
  EXPECT_EQ(impl.GetFunctionReadyInputs().at("F-1"), (std::vector<std::size_t>{0, 1}));
  // CycleState counts functions, not segments: three segments that share F-1 leave a size of 1.
  EXPECT_EQ(impl.GetStaticMembers().count("CycleState[1]"), 1u);
}

TEST_F(CModelClass, AddFunctionAndStaticMembersKeepTheFirstOfAName) {
  CModelFixture fx({8});
  Function& a = fx.cls.AddFunction("G");
  a.WriteLine("x;");
  // Equal addresses show that a repeated call hands back the stored function and not a copy; the
  // next line shows that its text was kept too.
  EXPECT_EQ(&fx.cls.AddFunction("G"), &fx.cls.GetImpl().GetFunctions().back());
  EXPECT_EQ(fx.cls.AddFunction("G").GetText(), "x;\n");
  fx.cls.AddStaticMember("lut9", "std::map<int64_t, int64_t>", true, "first", "pre");
  // This call differs from the first in every argument but the name, and it is dropped without an
  // error.
  fx.cls.AddStaticMember("lut9", "other", false, "second", "");
  const StaticMember& m = fx.cls.GetImpl().GetStaticMembers().at("lut9");
  EXPECT_TRUE(m.isConst);
  EXPECT_EQ(m.init, "first");
  EXPECT_EQ(m.preamble, "pre");
}

TEST_F(CModelClass, CopiesHoldTheirOwnClassModel) {
  CModelFixture fx({8});
  Class copy(fx.cls);
  copy.AddFunction("Extra");
  // One function more in the copy than in the source shows that the two no longer share their
  // list.
  EXPECT_EQ(copy.GetImpl().GetFunctions().size(), fx.cls.GetImpl().GetFunctions().size() + 1);
  Class assigned(fx.config);
  assigned = copy;
  EXPECT_EQ(assigned.GetImpl().GetFunctions().back().GetName(), "Extra");
  // Assignment brings over the whole class model, its name included, and not just the functions.
  EXPECT_EQ(assigned.GetImpl().GetName(), "fixture");
}

// --- failures ---------------------------------------------------------------------------------

class CModelClassDeathTest : public CModelClass {
protected:
  // gtest restores its flags after each test, so the style has to be set again for each one.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CModelClassDeathTest, AMissingLocationIsARestriction) {
  CModelFixture fx({8, 8});
  // An internal restriction ends the process with code 100, the port error in the next test with
  // 1. The parentheses are escaped because the text is matched as a regular expression.
  EXPECT_EXIT(fx.cls.GetVariableName(fx.function, 9), ::testing::ExitedWithCode(100),
              "Internal Restriction: 'm_execToCModelIndex.count\\(index\\) > 0'. Model does not contain index 9 in "
              "simulation::cmodel::ClassImpl::GetVariable at src/simulation/c_model_class");
  // A step that writes a location the class does not hold stops the build.
  ExecutionModel model("m");
  model.setLocationInfo(0, LocationInfo{8});
  model.appendStep(createExecStepConst(MPZ(1), 4));
  Config cfg = config();
  Class c(cfg);
  // Appending the step raises nothing; its location 4 is looked up only when Build turns the step
  // into text. That is why the setup can stand outside the death test.
  EXPECT_EXIT(c.Build(model), ::testing::ExitedWithCode(100), "Model does not contain index 4");
}

TEST_F(CModelClassDeathTest, MixedPortTypesInOneStorageAreAnError) {
  ExecutionModel model("m");
  model.setLocationInfo(0, LocationInfo{8});
  model.setLocationInfo(1, LocationInfo{8});
  // An IO set is an input or an output as a whole, as its single isInput flag shows, so a storage
  // with both kinds of port cannot be expressed.
  model.createNamedInOutStorage("g", {Port(0, Port::INPUT_PORT, "a", true), Port(1, Port::OUTPUT_PORT, "b", true)});
  Config cfg = config();
  Class c(cfg);
  EXPECT_EXIT(c.Build(model), ::testing::ExitedWithCode(1),
              "Unexpected ExecModelPortInfo structure for C simulation model generation with mix of port types");
}

TEST_F(CModelClass, BadFormatsAndUnknownStoragesPropagateAsExceptions) {
  ExecutionModel model("m");
  model.setLocationInfo(0, LocationInfo{8});
  // Boost.Format throws in both directions: "F" has no place for the argument, and "F%s%s" keeps
  // one place unfilled.
  for (const char* format : {"F", "F%s%s"}) {
    Config cfg = config();
    cfg.functionNameFormat = format;
    Class c(cfg);
    EXPECT_THROW(c.Build(model), boost::io::format_error) << format;
  }
  Config badClassName = config();
  badClassName.classNameFormat = "%s_%s";
  Class withBadName(badClassName);
  EXPECT_THROW(withBadName.Build(model), boost::io::format_error);

  // A segment that waits for a storage the model does not hold.
  InOutLocations stranger;
  // The storage was never created through the model, so it has no IO set to wait for and its
  // lookup fails during Build.
  model.newSegment(&stranger);
  Config cfg = config();
  Class c(cfg);
  // EXPECT_THROW would check the type only; the catch block also compares the text, and FAIL
  // covers the case that nothing is thrown.
  try {
    c.Build(model);
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid map<K, T> key");
  }

  // A port whose location has no cell (a port without storage).
  ExecutionModel ports("p");
  ports.setLocationInfo(0, LocationInfo{8});
  // Location -1 has no cell on the page. Unlike a step with a missing location, which ends the
  // process, this lookup throws and the caller can catch it.
  ports.createNamedInOutStorage("g", {Port(-1, Port::INPUT_PORT, "a", true)});
  Class d(cfg);
  EXPECT_THROW(d.Build(ports), std::out_of_range);
}

} // namespace
} // namespace simulation::cmodel
