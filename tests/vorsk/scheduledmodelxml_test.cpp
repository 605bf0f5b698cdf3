// A scheduled-model handle stored in a block's "scheduledModelValue" through
// the design XML file: it reads back as the handle that was written, and
// the file comes out the same whatever order values were made in and in
// whichever process writes it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/key_constants.h"
#include "vorsk/scheduledmodelhandle.h"
#include "vorsk/xmlservices.h"

namespace scheduledmodelxml_test {

using vorsk::PureValueRef;
using vorsk::ScheduledModelDomains;
using vorsk::ScheduledModelHandle;
using vorsk::ScheduledModelPortList;
using vorsk::ScheduledModelTimesteps;
using vorsk::ScheduledModelTypes;
using vorsk::UnrollMappings;

// A handle with every field set, made with the builder's context.
ScheduledModelHandle fullHandle(const test_design::DesignBuilder& b) {
  ScheduledModelHandle handle = ScheduledModelHandle::createScheduledModelHandle(
      b.pv("(core (7 -8) \"a name\")"),
      ScheduledModelPortList({b.pv("(x 0)"), b.pv("(x 1)"), b.str("e")}, {b.str("y"), b.pv("(z re)")}),
      ScheduledModelTypes::createScheduledModelTypes({{b.pv("(x 0)"), b.type("s8.4")}, {b.str("e"), b.type("u1.0")}},
                                                     {{b.str("y"), b.type("f23.8")}}),
      ScheduledModelDomains::createScheduledModelDomains({{b.str("e"), b.str("clk")}}, {{b.str("y"), b.str("bus")}}),
      ScheduledModelTimesteps({{b.pv("(x 0)"), 2}, {b.pv("(x 1)"), 3}}, {{b.str("y"), 9}, {b.pv("(z re)"), 0}}));
  UnrollMappings inputs;
  inputs.addMapping(b.str("x"), test_design::indexFromText("[vector 0]"), b.pv("(x 0)"));
  inputs.addMapping(b.str("x"), test_design::indexFromText("[vector 1]"), b.pv("(x 1)"));
  handle.setInputUnrollMappings(inputs);
  UnrollMappings outputs;
  outputs.addMapping(b.str("z"), test_design::indexFromText("[complex real]"), b.pv("(z re)"));
  handle.setOutputUnrollMappings(outputs);
  handle.setOriginalModelTypes(ScheduledModelTypes::createScheduledModelTypes({{b.str("x"), b.type("v2:s8.4")}},
                                                                              {{b.str("z"), b.type("cs9.0")}}));
  handle.setOriginalModelDomains(
      ScheduledModelDomains::createScheduledModelDomains({{b.str("x"), b.str("clk")}}, {{b.str("z"), b.str("clk")}}));
  return handle;
}

// A design whose block "core" in model "top" holds the handle.
void storeHandle(const test_design::DesignBuilder& b, const ScheduledModelHandle& handle) {
  vorsk::Model* top = b.model("top");
  vorsk::Block* core = b.block(top, "core", &vorsk::A_SCHEDULED_MODEL_BLOCK);
  b.setParam(core, vorsk::A_SCHEDULED_MODEL_VALUE, handle.toValue());
}

class ScheduledModelXmlTest : public test_design::DesignTest {
protected:
  // The handle stored in the design's block "core" of "top".
  ScheduledModelHandle storedIn(const vorsk::Design& d) {
    const vorsk::Model* top = d.getModel(vorsk::StringValue::get("top", d.getContext()));
    if (!top) return ScheduledModelHandle::fromValue(PureValueRef());
    const vorsk::Block* core = top->getBlock(vorsk::StringValue::get("core", d.getContext()));
    if (!core) return ScheduledModelHandle::fromValue(PureValueRef());
    return ScheduledModelHandle::fromValue(to_pure(core->getParam(vorsk::A_SCHEDULED_MODEL_VALUE.get(d.getContext()))));
  }
  std::string handleText(const ScheduledModelHandle& handle) { return text(handle.toValue()); }
};

TEST_F(ScheduledModelXmlTest, HandleSurvivesTheRoundTrip) {
  const ScheduledModelHandle written = fullHandle(*this);
  storeHandle(*this, written);
  const std::string xmlText = test_design::designXml(design);
  ASSERT_FALSE(xmlText.empty());

  vorsk::Design readBack(ctx);
  std::istringstream in(xmlText);
  vorsk::XMLServices().fromXML(in, readBack, vorsk::XMLServices::silentErrorFunc);
  ASSERT_FALSE(in.fail());

  const ScheduledModelHandle decoded = storedIn(readBack);
  ASSERT_TRUE(decoded.valid());
  // Read into the same context, the stored form is the very same interned value.
  EXPECT_EQ(decoded.toValue(), written.toValue());
  EXPECT_EQ(decoded.getInputTimestep(pv("(x 1)")), 3);
  EXPECT_EQ(decoded.getOutputTimestep(pv("(z re)")), 0);
  EXPECT_EQ(decoded.getScheduledModelTypes().getInputPortType(pv("(x 0)")), type("s8.4"));
  EXPECT_EQ(decoded.getScheduledModelTypes().getOutputPortType(str("y")), type("f23.8"));
  EXPECT_EQ(text(decoded.getGenerationInfoValue()), text(pv("(core (7 -8) \"a name\")")));
  EXPECT_EQ(text(decoded.getCompoundOutputIndexName(str("z"), test_design::indexFromText("[complex real]"))),
            "(z re)");
  ASSERT_NE(decoded.getOriginalModelDomains(), nullptr);
  EXPECT_EQ(text(decoded.getOriginalModelDomains()->getOutputPortDomain(str("z"))), "clk");
  // Writing the read design gives the same file again.
  EXPECT_TRUE(test_design::sameText(test_design::designXml(readBack), xmlText));

  // Read into another context, the handle decodes to the same form.
  vorsk::ContextMgr otherScope;
  vorsk::Design elsewhere(otherScope.context());
  std::istringstream again(xmlText);
  vorsk::XMLServices().fromXML(again, elsewhere, vorsk::XMLServices::silentErrorFunc);
  const ScheduledModelHandle decodedElsewhere = storedIn(elsewhere);
  ASSERT_TRUE(decodedElsewhere.valid());
  EXPECT_EQ(handleText(decodedElsewhere), handleText(written));
}

TEST_F(ScheduledModelXmlTest, SameTextInEveryContextAndProcess) {
  storeHandle(*this, fullHandle(*this));
  const std::string xmlText = test_design::designXml(design);
  ASSERT_FALSE(xmlText.empty());

  // A context that made the handle's names in the opposite order.
  {
    vorsk::ContextMgr otherScope;
    vorsk::Design other(otherScope.context());
    test_design::DesignBuilder b(other);
    for (const char* name : {"z", "y", "x", "e", "(z re)", "(x 1)", "(x 0)", "bus", "clk"}) b.pv(name);
    storeHandle(b, fullHandle(b));
    EXPECT_TRUE(test_design::sameText(test_design::designXml(other), xmlText));
  }

  // A new process (the death-test child runs the program afresh) writes the
  // same text between the markers.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::cerr << "<<<" << xmlText << ">>>" << std::flush;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), ::testing::HasSubstr("<<<" + xmlText + ">>>"));
  GTEST_FLAG_SET(death_test_style, style);
}

} // namespace scheduledmodelxml_test
