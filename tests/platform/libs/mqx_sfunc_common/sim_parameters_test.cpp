// The design parameters: the default file and a parameter file, read as kit
// values of the current context, renewed by resetInstance.

#include <gtest/gtest.h>

#include "../../host/parameters/temp_dir.h"
#include "mqx_sfunc_common/sim_parameters.h"
#include "parameters/param_keys.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"

namespace {

using parameters::ReadOnlyParameterManager;
using parameters::ReadWriteParameterManager;

// The parameter file and the instance are static state that outlives a test, so both are put back
// before and after each one. TearDown runs before the fixture's members are destroyed, so the
// instance is dropped while the context its values belong to is still current.
struct SimParametersTest : ::testing::Test {
  vorsk::ContextMgr context; // a fresh kit context, current for the test
  void SetUp() override {
    SimParameters::setParameterFile("");
    SimParameters::resetInstance();
  }
  void TearDown() override {
    SimParameters::setParameterFile("");
    SimParameters::resetInstance();
  }
  static std::string defaults() { return parameters::getParameterDefaultFilePath(); }
  static std::string schema() { return parameters::getParameterXSDFilePath(); }
};

// The value the kit should hold for a text of a declared type: a number for
// integers and doubles, else the interned text (by identity).
::testing::AssertionResult holds(const vorsk::PureValueRef& value, const std::string& text, parameters::ParameterType type) {
  // Interned texts are the same object only within one context, so this must be the context that
  // was current when the instance read its values.
  vorsk::Context* ctx = vorsk::ContextMgr::get();
  if (type == parameters::PARAM_TYPE_INTEGER || type == parameters::PARAM_TYPE_DOUBLE) {
    auto* number = dynamic_cast<vorsk::NumberValue*>(value.get_ptr());
    double expected = 0;
    if (!parameters::parseDouble(text, expected)) return ::testing::AssertionFailure() << "'" << text << "' is no number";
    if (!number) return ::testing::AssertionFailure() << "not a number, expected " << text;
    // Exact comparison is right here, since both numbers are read from the same text and no
    // arithmetic lies between.
    if (number->toDouble() != expected) return ::testing::AssertionFailure() << number->toDouble() << " != " << text;
    return ::testing::AssertionSuccess();
  }
  if (value.get_ptr() != vorsk::PureValueRef(vorsk::StringValue::get(text, ctx)).get_ptr())
    return ::testing::AssertionFailure() << "not the interned text '" << text << "'";
  // The check goes by the text, not the declared type. Code that compares a parameter with A_TRUE
  // by pointer relies on this identity.
  if (text == "true" && value.get_ptr() != vorsk::A_TRUE.get_ptr())
    return ::testing::AssertionFailure() << "'true' is not A_TRUE";
  if (text == "false" && value.get_ptr() != vorsk::A_FALSE.get_ptr())
    return ::testing::AssertionFailure() << "'false' is not A_FALSE";
  return ::testing::AssertionSuccess();
}

TEST_F(SimParametersTest, TheInstanceHoldsWhatTheParameterLayerReadsFromTheDefaultFile) {
  // A second, independent reading of the same default file serves as the expected result.
  ReadOnlyParameterManager manager(defaults(), schema());
  SimParameters& p = SimParameters::getInstance();
  EXPECT_EQ(&SimParameters::getInstance(), &p);
  // Without this an empty list would let the loop pass with nothing checked; the groups below have
  // the same guard.
  ASSERT_FALSE(manager.getParamNames().empty());
  for (const std::string& name : manager.getParamNames())
    EXPECT_TRUE(holds(p.getParam(name), manager.getParam(name), manager.getParamType(name))) << name;
  for (const std::string& group : {param::DEVICE, param::MERIDELMMSLAVE}) {
    ASSERT_FALSE(manager.getParamNames(group, param::DEFAULT_ID).empty()) << group;
    for (const std::string& name : manager.getParamNames(group, param::DEFAULT_ID))
      EXPECT_TRUE(holds(p.getParameterGroup(group)[name], manager.getParam(group, param::DEFAULT_ID, name),
                        manager.getParamType(group, param::DEFAULT_ID, name)))
          << group << "/" << name;
  }
}

TEST_F(SimParametersTest, AParameterFileShowsInTheNextInstanceAndChangesOnlyAfterAReset) {
  TempDir dir;
  const std::string file = (dir.path() / "design.xml").string();
  // Each call starts again from the defaults, so a second write replaces the file's content
  // instead of building on the first.
  auto write = [&](const std::string& addressWidth, const std::string& generate) {
    ReadWriteParameterManager manager(defaults(), schema());
    manager.updateParam(param::MERIDELMMSLAVE, param::DEFAULT_ID, param::MDMM_ADDR_WIDTH, addressWidth);
    manager.updateParam(param::GENERATE_HARDWARE, generate);
    manager.writeToFile(file);
  };
  auto addressWidth = [](SimParameters& p) {
    // The reference keeps the value alive while it is read.
    const vorsk::PureValueRef value = p.getParameterGroup(param::MERIDELMMSLAVE)[param::MDMM_ADDR_WIDTH];
    auto* n = dynamic_cast<vorsk::NumberValue*>(value.get_ptr());
    // The -1 for a value that is no number cannot be mistaken for the widths written here, 24 and
    // 16.
    return n ? n->toInt() : -1;
  };
  // The file already exists when the first instance is made, which shows that naming it is what
  // counts.
  write("24", "false");
  // An instance made before the file is named does not see it.
  SimParameters& before = SimParameters::getInstance();
  ReadOnlyParameterManager defaultsOnly(defaults(), schema());
  EXPECT_EQ(std::to_string(addressWidth(before)),
            defaultsOnly.getParam(param::MERIDELMMSLAVE, param::DEFAULT_ID, param::MDMM_ADDR_WIDTH));
  SimParameters::setParameterFile(file);
  EXPECT_EQ(SimParameters::getParameterFile(), file);
  // The new name takes effect through this reset. The reference taken before it is not used again;
  // the instance is fetched anew.
  SimParameters::resetInstance();
  SimParameters& first = SimParameters::getInstance();
  EXPECT_EQ(addressWidth(first), 24);
  EXPECT_EQ(first.getParam(param::GENERATE_HARDWARE).get_ptr(), vorsk::A_FALSE.get_ptr());
  // Together with the line above this proves that the two keys are different objects, so the
  // identity checks can tell false from true.
  EXPECT_NE(first.getParam(param::GENERATE_HARDWARE).get_ptr(), vorsk::A_TRUE.get_ptr());

  // The file changes: the instance keeps its values until it is renewed.
  write("16", "true");
  // The file now says 16, but the instance still answers 24 because it does not read the file
  // again.
  EXPECT_EQ(addressWidth(SimParameters::getInstance()), 24);
  SimParameters::resetInstance();
  EXPECT_EQ(addressWidth(SimParameters::getInstance()), 16);
  EXPECT_EQ(SimParameters::getInstance().getParam(param::GENERATE_HARDWARE).get_ptr(), vorsk::A_TRUE.get_ptr());
}

TEST_F(SimParametersTest, AnUnreadableFileGivesTheParameterLayersErrorAndNoInstance) {
  TempDir dir;
  const std::string broken = dir.write("broken.xml", "<parameters><unclosed>");
  for (const std::string& file : {(dir.path() / "missing.xml").string(), broken}) {
    SimParameters::setParameterFile(file);
    SimParameters::resetInstance();
    EXPECT_THROW(SimParameters::getInstance(), parameters::ParameterError) << file;
    // The second call must throw too: a failed first call may not leave a half-made instance
    // behind for the next one to return.
    EXPECT_THROW(SimParameters::getInstance(), parameters::ParameterError) << file;
  }
  // No reset follows, on purpose for the check: since the failures kept no instance, the next call
  // builds one from the file setting as it now stands.
  SimParameters::setParameterFile("");
  EXPECT_NO_THROW(SimParameters::getInstance());
}

} // namespace
