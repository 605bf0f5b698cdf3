// The device description reader: definitions, speed grade selection, timing
// values, memories, logic, DSP blocks and the mult-splitter information, read
// from documents parsed without validation so that the reader's own rules
// show (the schema is tested with the factory).

#include <memory>
#include <string>
#include <vector>

#include <boost/lexical_cast.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/device.h"
#include "device/device_private.h"
#include "device/device_reader.h"
#include "device_file_support.h"
#include "device_test_access.h"
#include "recording_handler.h"

namespace {

using device::DevicePrivate;
using device::DeviceTestAccess;
using device_test::ParsedDocument;
using device_test::RecordingMessages;
using device_test::ScopedGlobalMessages;
using device_test::ScopedRecordingHandler;
using testing::ElementsAre;

std::string family(const std::string& body, const std::string& name = "Helvane IV") {
  return "<device-families><family name='" + name + "'>" + body + "</family></device-families>";
}

std::string grade(const std::string& name, const std::string& body = "") {
  return "<speed-grade name='" + name + "'>" + body + "</speed-grade>";
}

class ReaderTest : public testing::Test {
protected:
  ReaderTest() { factory.m_messageInterface = &messages; }

  // Reads every "definitions" child of the document's root, then builds the
  // device from the first other child. A device for the caller is handed to
  // the local factory so that it is freed with it.
  device::Device* read(const std::string& text, const std::string& speedGrade, bool cache = true) {
    documents.push_back(std::make_unique<ParsedDocument>(text));
    xercesc::DOMElement* familyElement = nullptr;
    for (auto* e = documents.back()->root()->getFirstElementChild(); e != nullptr;
         e = e->getNextElementSibling()) {
      if (device::GetString(e->getTagName()) == "definitions")
        factory.ReadDefinitionsFromXML(e);
      else if (familyElement == nullptr)
        familyElement = e;
    }
    device::Device* result = factory.GetDeviceFromXML(familyElement, "", speedGrade, cache);
    if (!cache && result != nullptr)
      factory.m_devices.push_back(result);
    return result;
  }

  static const DevicePrivate& data(const device::Device* d) { return DeviceTestAccess::data(*d); }

  ScopedGlobalMessages globalMessages; // receives the logic reader's reports
  RecordingMessages messages;          // the local factory's interface
  device::DeviceFactoryPrivate factory;
  std::vector<std::unique_ptr<ParsedDocument>> documents;
};

// ---------------------------------------------------------------------------
// Speed grades
// ---------------------------------------------------------------------------

TEST_F(ReaderTest, KeywordsSelectFromTheSortedNames) {
  // Each grade has its own lab length, so the element that was read shows.
  const std::string numbered = family(grade("2", "<lab-length>20</lab-length>") +
                                      grade("3", "<lab-length>30</lab-length>") +
                                      grade("1", "<lab-length>10</lab-length>"));
  const std::string aliased = family(
      grade("C1", "<alternative-name>I1</alternative-name><lab-length>11</lab-length>") +
      grade("C2", "<lab-length>22</lab-length>"));
  struct Case {
    const std::string* document;
    std::string request;
    std::string speedGrade;
    int labLength;
  } cases[] = {
      {&numbered, "fast", "1", 10},   {&numbered, "medium", "2", 20}, {&numbered, "slow", "3", 30},
      {&numbered, "3", "3", 30},      {&aliased, "fast", "C1", 11},   {&aliased, "medium", "C2", 22},
      // The names are C1, C2, I1: "slow" selects I1, which C1 has as its
      // alternative name.
      {&aliased, "slow", "I1", 11},   {&aliased, "I1", "I1", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const device::Device* d = read(*c.document, c.request);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(data(d).m_speedGrade, c.speedGrade);
    EXPECT_EQ(data(d).m_labLength, c.labLength);
  }
  EXPECT_EQ(messages.count("NO_DEFINITION_FOR_SPEED_GRADE_IN_FAMILY"), 0);
}

TEST_F(ReaderTest, SpeedGradeNamesIncludeNestedAlternativeNames) {
  const ParsedDocument doc(family(
      grade("C1", "<notes><alternative-name>I1</alternative-name></notes>"
                  "<alternative-name>A1</alternative-name>") +
      "<memories/>" + grade("C2") + grade("")));
  EXPECT_THAT(device::GetSpeedGradeNames(doc.first("family")),
              ElementsAre("C1", "I1", "A1", "C2", ""));
}

TEST_F(ReaderTest, UnknownSpeedGradeIsARestrictionThenNotFound) {
  const std::string text = family(grade("fast", "<lab-length>7</lab-length>") + grade("2"));
  {
    // "Fast" with a capital is not a keyword and no grade has that name.
    ScopedRecordingHandler handler;
    const device::Device* d = read(text, "Fast");
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(handler.reports[0].expression,
              "std::find(speedGrades.begin(), speedGrades.end(), speedGradeStr) != "
              "speedGrades.end()");
    EXPECT_THAT(handler.reports[0].function,
                testing::HasSubstr("device::DeviceFactoryPrivate::GetDeviceFromXML"));
    // A factory-owned device comes back with default timings after the error.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(data(d).m_speedGrade, "Fast");
    EXPECT_EQ(data(d).m_labLength, 0);
    const auto* error = messages.find("NO_DEFINITION_FOR_SPEED_GRADE_IN_FAMILY");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, "error");
    EXPECT_EQ(error->parameters, (std::map<std::string, std::string>{
                                     {"familyname", "Helvane IV"}, {"speedgrade", "Fast"}}));
  }
  {
    // Read for a caller, no device is returned.
    ScopedRecordingHandler handler;
    EXPECT_EQ(read(text, "9", false), nullptr);
    EXPECT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(messages.count("NO_DEFINITION_FOR_SPEED_GRADE_IN_FAMILY"), 2);
  }
}

TEST_F(ReaderTest, FamilyWithoutSpeedGradesIsNotFoundForEveryKeyword) {
  const std::string text = family("<logic><registers-per-LUT4>3</registers-per-LUT4></logic>");
  for (const char* keyword : {"fast", "medium", "slow"}) {
    SCOPED_TRACE(keyword);
    messages.messages.clear();
    ScopedRecordingHandler handler;
    const device::Device* cached = read(text, keyword, true);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(data(cached).m_speedGrade, keyword);
    EXPECT_EQ(data(cached).m_registersPerLUT4, 3); // the rest is read all the same
    EXPECT_EQ(read(text, keyword, false), nullptr);
    EXPECT_EQ(messages.count("NO_DEFINITION_FOR_SPEED_GRADE_IN_FAMILY"), 2);
    EXPECT_TRUE(handler.reports.empty());
  }
}

TEST_F(ReaderTest, SecondMatchingSpeedGradeIsWarnedOnceAndNotRead) {
  const device::Device* d =
      read(family(grade("2", "<lab-length>20</lab-length>") + grade("3") +
                  grade("2", "<lab-length>99</lab-length>")),
           "2");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(data(d).m_labLength, 20);
  EXPECT_THAT(messages.ids("warning"), ElementsAre("IGNORING_SECOND_SPEED_GRADE_DEFINITION"));
  EXPECT_EQ(messages.find("IGNORING_SECOND_SPEED_GRADE_DEFINITION")->parameters.at("speedgrade"),
            "2");
  // Every speed grade is reported as found, in document order.
  std::vector<std::string> found;
  for (const auto& m : messages.messages)
    if (m.id == "foundSpeedGrade")
      found.push_back(m.parameters.at("SPEED_GRADE"));
  EXPECT_THAT(found, ElementsAre("2", "3", "2"));
}

TEST_F(ReaderTest, ReportsEachPartAfterReadingIt) {
  read(family("<memories/>" + grade("1") + "<logic/><dsp-block/><unknown/><memories/>"), "1");
  EXPECT_THAT(messages.ids("info"), ElementsAre("found Memories", "foundSpeedGrade", "found Logic",
                                                "found DSP Block", "found Memories"));
  for (const auto& m : messages.messages) {
    if (m.id.rfind("found ", 0) == 0) {
      EXPECT_TRUE(m.parameters.empty()) << m.id;
    }
  }
}

// ---------------------------------------------------------------------------
// Timing values
// ---------------------------------------------------------------------------

TEST_F(ReaderTest, TimingValuesOfTheSelectedSpeedGrade) {
  const device::Device* d = read(
      family(grade("1", "<source-cell-out-delay>0.11</source-cell-out-delay>"
                        "<routing-delay>0.12</routing-delay>"
                        "<chain-start-delay>0.13</chain-start-delay>"
                        "<chain-end-delay>0.14</chain-end-delay>"
                        "<per-cell-delay>0.015</per-cell-delay>"
                        "<inter-lab-delay>0.16</inter-lab-delay>"
                        "<mid-lab-delay>0.17</mid-lab-delay>"
                        "<lab-length>18</lab-length>"
                        "<dsp-multiblock-fmax>450.5</dsp-multiblock-fmax>"
                        "<default-device> PART-1 </default-device>"
                        "<num-inputs-to-LUT>6</num-inputs-to-LUT>"
                        "<LUT-delay>0.19</LUT-delay>"
                        "<DSP-in-delay>2</DSP-in-delay><DSP-out-delay>3</DSP-out-delay>"
                        "<mem-in-delay>4</mem-in-delay><mem-out-delay>5</mem-out-delay>"
                        "<logram-delay>-6</logram-delay>"
                        "<unregister-memory-fmax>321.5</unregister-memory-fmax>"
                        "<output-register-threshold>500</output-register-threshold>"
                        "<high-speed-adder-threshold>1.5</high-speed-adder-threshold>"
                        "<no-such-value>1</no-such-value>") +
             grade("2", "<lab-length>99</lab-length>")),
      "1");
  ASSERT_NE(d, nullptr);
  const DevicePrivate& p = data(d);
  EXPECT_DOUBLE_EQ(p.m_sourceCellOutDelay, 0.11);
  EXPECT_DOUBLE_EQ(p.m_routingDelay, 0.12);
  EXPECT_DOUBLE_EQ(p.m_chainStartDelay, 0.13);
  EXPECT_DOUBLE_EQ(p.m_chainEndDelay, 0.14);
  EXPECT_DOUBLE_EQ(p.m_perCellDelay, 0.015);
  EXPECT_DOUBLE_EQ(p.m_interLABDelay, 0.16);
  EXPECT_DOUBLE_EQ(p.m_midLABDelay, 0.17);
  EXPECT_EQ(p.m_labLength, 18);
  EXPECT_DOUBLE_EQ(p.m_dspMultiBlockFMax, 450.5);
  EXPECT_EQ(p.m_partName, " PART-1 "); // text as written
  EXPECT_EQ(p.m_lutInputs, 6);
  EXPECT_DOUBLE_EQ(p.m_lutDelay, 0.19);
  EXPECT_EQ(p.m_dspInHops, 2);
  EXPECT_EQ(p.m_dspOutHops, 3);
  EXPECT_EQ(p.m_memInHops, 4);
  EXPECT_EQ(p.m_memOutHops, 5);
  EXPECT_EQ(p.m_logramHops, -6);
  EXPECT_DOUBLE_EQ(p.m_unregisterMemoryFMax, 321.5);
  EXPECT_DOUBLE_EQ(p.m_outputRegisterThreshold, 500.0);
  EXPECT_DOUBLE_EQ(p.m_highSpeedAdderThreshold, 1.5);
  // Without ternary items the ternary adder is not supported.
  EXPECT_FALSE(p.m_supportsTernaryAdder);
  EXPECT_DOUBLE_EQ(p.m_ternaryChainStart, 1.0);
  EXPECT_EQ(p.m_speedGrade, "1");
}

TEST_F(ReaderTest, LogicArrayLengthBelowOneIsARestriction) {
  // The adder models divide by this length, so the reader refuses it.
  for (const char* length : {"0", "-3"}) {
    ScopedRecordingHandler handler;
    read(family(grade("2", std::string("<lab-length>") + length + "</lab-length>")), "2");
    ASSERT_EQ(handler.reports.size(), 1u) << length;
    EXPECT_EQ(handler.reports[0].expression, "m_labLength > 0");
    EXPECT_EQ(handler.reports[0].message, "The logic-array length of a speed grade must be positive.");
  }
  ScopedRecordingHandler handler;
  read(family(grade("2", "<lab-length>1</lab-length>")), "2");
  EXPECT_TRUE(handler.reports.empty());
}

TEST_F(ReaderTest, DefaultsWhenTheSpeedGradeGivesNothing) {
  const DevicePrivate& p = data(read(family(grade("1")), "1"));
  EXPECT_DOUBLE_EQ(p.m_routingDelay, 0.0);
  EXPECT_EQ(p.m_labLength, 0);
  EXPECT_DOUBLE_EQ(p.m_dspMultiBlockFMax, 1000.0);
  EXPECT_EQ(p.m_lutInputs, -1);
  EXPECT_DOUBLE_EQ(p.m_rippleGradient, -1.0);
  EXPECT_DOUBLE_EQ(p.m_carryChainOffset, -1.0);
  EXPECT_EQ(p.m_rippleCarryChainBoundary, -1);
  EXPECT_DOUBLE_EQ(p.m_unregisterMemoryFMax, 0.0);
  EXPECT_DOUBLE_EQ(p.m_outputRegisterThreshold, -1.0);
  EXPECT_DOUBLE_EQ(p.m_highSpeedAdderThreshold, -1.0);
  EXPECT_TRUE(p.m_partName.empty());
  EXPECT_TRUE(p.m_routingCoefficientsByWidth.empty());
  EXPECT_EQ(p.m_definitions, &factory.m_definitions);
  EXPECT_EQ(p.m_rawFamilyText, "Helvane IV");
}

TEST_F(ReaderTest, EitherTernaryItemMarksTheTernaryAdder) {
  const DevicePrivate& start =
      data(read(family(grade("1", "<ternary-chain-start>1.4</ternary-chain-start>")), "1"));
  EXPECT_TRUE(start.m_supportsTernaryAdder);
  EXPECT_DOUBLE_EQ(start.m_ternaryChainStart, 1.4);
  EXPECT_DOUBLE_EQ(start.m_ternaryHalfLABSkip, 1.0);
  const DevicePrivate& skip =
      data(read(family(grade("1", "<ternary-halflab-skip>1.2</ternary-halflab-skip>")), "1"));
  EXPECT_TRUE(skip.m_supportsTernaryAdder);
  EXPECT_DOUBLE_EQ(skip.m_ternaryHalfLABSkip, 1.2);
}

TEST_F(ReaderTest, CarryChainOffsetFollowsTheBoundary) {
  const std::string lines = "<ripple-gradient>0.05</ripple-gradient><ripple-offset>0.2</ripple-offset>"
                            "<carrychain-gradient>0.01</carrychain-gradient>";
  const DevicePrivate& at16 = data(read(
      family(grade("1", lines + "<ripple-carrychain-boundary>16</ripple-carrychain-boundary>")), "1"));
  EXPECT_NEAR(at16.m_carryChainOffset, 0.84, 1e-12);
  EXPECT_EQ(at16.m_rippleCarryChainBoundary, 16);
  // The boundary may come before the lines it joins.
  const DevicePrivate& first = data(read(
      family(grade("1", "<ripple-carrychain-boundary>16</ripple-carrychain-boundary>" + lines)), "1"));
  EXPECT_NEAR(first.m_carryChainOffset, 0.84, 1e-12);
  const DevicePrivate& at0 = data(read(
      family(grade("1", lines + "<ripple-carrychain-boundary>0</ripple-carrychain-boundary>")), "1"));
  EXPECT_DOUBLE_EQ(at0.m_carryChainOffset, -1.0);
  EXPECT_DOUBLE_EQ(at0.m_rippleGradient, 0.05);
}

TEST_F(ReaderTest, RoutingCoefficientsKeepOnlyValidEntries) {
  const DevicePrivate& p = data(read(
      family(grade("1", "<routing-coefficient>"
                        "<routing-precision width='8' coefficient='0.9'/>"
                        "<routing-precision width='0' coefficient='0.5'/>"
                        "<routing-precision width='16' coefficient='-0.1'/>"
                        "<routing-precision width='' coefficient='1.0'/>"
                        "<routing-precision width='32'/>"
                        "<routing-precision width='64' coefficient='0'/>"
                        "<routing-precision width='8' coefficient='1.1'/>"
                        "</routing-coefficient>")),
      "1"));
  EXPECT_EQ(p.m_routingCoefficientsByWidth,
            (std::map<int, double>{{8, 1.1}, {64, 0.0}}));
}

TEST_F(ReaderTest, StrictConversionsThrowNamingTheElementAndKeepNothing) {
  // Values written on their own indented line, or with anything left over,
  // fail to convert; the conversion failure leaves the reader naming the
  // element (and attribute) that holds the value.
  const struct {
    std::string text;
    const char* element;
    const char* says;
  } cases[] = {
      {family(grade("1", "<lab-length>\n        12\n      </lab-length>")), "lab-length", "an integer"},
      {family(grade("1", "<routing-delay>0.3 </routing-delay>")), "routing-delay", "\"0.3 \" is not a real"},
      {family(grade("1", "<lab-length>12ns</lab-length>")), "lab-length", "\"12ns\""},
      {family(grade("1", "<num-inputs-to-LUT>2147483648</num-inputs-to-LUT>")), "num-inputs-to-LUT",
       "an integer"},
      {family(grade("1") + "<logic><registers-per-LUT4>2\n</registers-per-LUT4></logic>"),
       "registers-per-LUT4", "an integer"},
      {family(grade("1") + "<memories><memory size='1K' threshold-group='small' lut4-cost=' 1'/>"
                           "</memories>"),
       "memory", "attribute \"lut4-cost\""},
      {family(grade("1") + "<memories><memory size='1 K' threshold-group='small'/></memories>"), "memory",
       "a memory size"},
      {family(grade("1") + "<dsp-block><precisions><precision-mode awidth='18' bwidth='-1'/>"
                           "</precisions></dsp-block>"),
       "precision-mode", "attribute \"bwidth\""},
      {family(grade("1") + "<dsp-block><precisions><precision-mode awidth='18'/>"
                           "</precisions></dsp-block>"),
       "precision-mode", "\"\" is not an unsigned integer"},
      {family(grade("1", "<routing-coefficient><routing-precision width='8x'/></routing-coefficient>")),
       "routing-precision", "attribute \"width\""},
      {family(grade("1", "<memory-speeds><memory-speed name='M' true-dual-port-fmax='1e999'/>"
                         "</memory-speeds>")),
       "memory-speed", "a real"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::size_t before = factory.m_devices.size();
    try {
      read(c.text, "1");
      ADD_FAILURE() << "read";
    } catch (const device::DescriptionValueError& error) {
      // Still the conversion failure of the lexical cast.
      EXPECT_NE(dynamic_cast<const boost::bad_lexical_cast*>(&error), nullptr);
      ASSERT_NE(error.node(), nullptr);
      EXPECT_EQ(device::GetString(error.node()->getNodeName()), c.element);
      EXPECT_THAT(error.what(), testing::HasSubstr("element \"" + std::string(c.element) + "\""));
      EXPECT_THAT(error.what(), testing::HasSubstr(c.says));
    }
    // The partly read, factory-owned device is taken out of the cache.
    EXPECT_EQ(factory.m_devices.size(), before);
  }
  // Read for a caller, the failure leaves the same way and nothing is kept.
  EXPECT_THROW(read(cases[0].text, "1", false), boost::bad_lexical_cast);
  EXPECT_TRUE(factory.m_devices.empty());

  // A DSP block definition that fails partway is not kept either: the
  // name stays free for a definition that reads.
  EXPECT_THROW(read("<device-families><definitions><define-dsp-block name='blk'>"
                    "<accumulators>3</accumulators><required-delay>x</required-delay>"
                    "</define-dsp-block></definitions>" +
                        family(grade("1")).substr(std::string("<device-families>").size()),
                    "1"),
               device::DescriptionValueError);
  EXPECT_EQ(factory.m_definitions.dspBlocks.count("blk"), 0u);
  const ParsedDocument good("<definitions><define-dsp-block name='blk'>"
                            "<accumulators>5</accumulators></define-dsp-block></definitions>");
  factory.ReadDefinitionsFromXML(good.root());
  EXPECT_EQ(factory.m_definitions.dspBlocks.at("blk").accumulators, 5);
}

// ---------------------------------------------------------------------------
// Memories
// ---------------------------------------------------------------------------

TEST_F(ReaderTest, MemoryAttributesAndDefaults) {
  const DevicePrivate& p = data(read(
      family(grade("1", "<unregister-memory-fmax>350</unregister-memory-fmax>") +
             "<memories use-pendric_syncram='TRUE'>"
             "<memory name='LOGRAM' size='640' lut4-cost='10' supports-init-file='false'"
             " old-data-mode='false' write-port-data-can-be-read='no' has-output-registers='False'"
             " unregister-outputs='true' threshold-group='Small' minimum-fill='-3'/>"
             "<memory name='BR20' size='20K' threshold-group='LARGE'/>"
             "</memories>"),
      "1"));
  EXPECT_TRUE(p.m_useSyncram);
  ASSERT_EQ(p.m_memoryTypes.size(), 2u);
  const device::MemoryType& lut = p.m_memoryTypes[0];
  EXPECT_EQ(lut.GetName(), "LOGRAM");
  EXPECT_EQ(lut.LUT4Cost(), 10);
  EXPECT_TRUE(lut.IsLUTRAM());
  EXPECT_FALSE(lut.SupportsInitFiles());
  EXPECT_FALSE(lut.GetSupportsOldDataMode());
  EXPECT_FALSE(lut.CanWritePortDataBeRead());
  EXPECT_FALSE(lut.DoesMemoryHaveOutputRegisters());
  EXPECT_TRUE(lut.CanMemoryBeUnregistered(350.0));
  EXPECT_FALSE(lut.CanMemoryBeUnregistered(350.1));
  EXPECT_EQ(DeviceTestAccess::threshold(lut), -3);

  const device::MemoryType& block = p.m_memoryTypes[1];
  EXPECT_EQ(block.GetName(), "BR20");
  EXPECT_EQ(block.LUT4Cost(), 0);
  EXPECT_TRUE(block.SupportsInitFiles());
  EXPECT_TRUE(block.GetSupportsOldDataMode());
  EXPECT_TRUE(block.CanWritePortDataBeRead());
  EXPECT_TRUE(block.DoesMemoryHaveOutputRegisters());
  EXPECT_FALSE(block.CanMemoryBeUnregistered(0.0));
  EXPECT_EQ(DeviceTestAccess::threshold(block), 0);
  EXPECT_DOUBLE_EQ(block.GetSimpleDualPortFMax(), 9999.0);
  EXPECT_DOUBLE_EQ(block.GetTrueDualPortFMax(), 9999.0);

  EXPECT_EQ(p.m_smallMemory, 0);
  EXPECT_EQ(p.m_mediumMemory, -1);
  EXPECT_EQ(p.m_largeMemory, 1);
}

TEST_F(ReaderTest, MemoryClassesAccumulateAcrossMemoriesElements) {
  // The last memory type of a class holds it; a later "memories" element
  // sets the synchronous RAM flag again.
  const DevicePrivate& p = data(read(
      family("<memories use-pendric_syncram='true'>"
             "<memory name='A' size='1K' threshold-group='small'/>"
             "<memory name='B' size='2k' threshold-group='medium'/></memories>" +
             grade("1") +
             "<memories><memory name='C' size='1M' threshold-group='small'/>"
             "<memory name='D' size='4' threshold-group='large'/></memories>"),
      "1"));
  ASSERT_EQ(p.m_memoryTypes.size(), 4u);
  EXPECT_EQ(p.m_smallMemory, 2);
  EXPECT_EQ(p.m_mediumMemory, 1);
  EXPECT_EQ(p.m_largeMemory, 3);
  EXPECT_FALSE(p.m_useSyncram);
  EXPECT_EQ(DeviceTestAccess::data(*read(family(grade("1")), "1")).m_smallMemory, -1);
}

TEST_F(ReaderTest, ThresholdGroupOutsideTheClassesIsARestriction) {
  ScopedRecordingHandler handler;
  const DevicePrivate& p = data(read(
      family(grade("1") + "<memories><memory name='A' size='1K'/>"
                          "<memory name='B' size='1K' threshold-group='huge'/></memories>"),
      "1"));
  ASSERT_EQ(handler.reports.size(), 2u);
  for (const auto& report : handler.reports) {
    EXPECT_EQ(report.expression, "util::caseInsensitiveEquals(thresholdGroup, \"large\")");
    EXPECT_THAT(report.function,
                testing::HasSubstr("device::DevicePrivate::InitializeMemoryFromXML"));
  }
  EXPECT_EQ(p.m_largeMemory, 1); // read as large should the handler return
  EXPECT_EQ(p.m_memoryTypes.size(), 2u);
}

TEST_F(ReaderTest, EveryMemoryChildOpensAShapeGroup) {
  const DevicePrivate& p = data(read(
      family(grade("1") + "<memories><memory name='M' size='9216' threshold-group='medium'>"
                          "<dimensions width='36' depth='256'/>"
                          "<mixable><dimensions width='18' depth='512'/>"
                          "<dimensions width='9' depth='1K'/></mixable>"
                          "<comment/>"
                          "<dimensions width='1' depth='8k'/>"
                          "</memory></memories>"),
      "1"));
  const auto& groups = p.m_memoryTypes.at(0).GetMixableDimensionsLists();
  ASSERT_EQ(groups.size(), 4u);
  ASSERT_EQ(groups[0].size(), 1u);
  EXPECT_EQ(groups[0][0].width, 36u);
  EXPECT_EQ(groups[0][0].depth, 256u);
  ASSERT_EQ(groups[1].size(), 2u);
  EXPECT_EQ(groups[1][1].width, 9u);
  EXPECT_EQ(groups[1][1].depth, 1024u);
  EXPECT_TRUE(groups[2].empty()); // an element of another tag opens an empty group
  ASSERT_EQ(groups[3].size(), 1u);
  EXPECT_EQ(groups[3][0].depth, 8192u);
}

TEST_F(ReaderTest, MixableChildOfAnotherTagIsARestrictionAndReadAsAShape) {
  ScopedRecordingHandler handler;
  const DevicePrivate& p = data(read(
      family(grade("1") + "<memories><memory name='M' size='1K' threshold-group='small'>"
                          "<mixable><shape width='2' depth='512'/></mixable>"
                          "</memory></memories>"),
      "1"));
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].expression, "GetString(de->getTagName()) == \"dimensions\"");
  const auto& groups = p.m_memoryTypes.at(0).GetMixableDimensionsLists();
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].size(), 1u);
  EXPECT_EQ(groups[0][0].width, 2u);
}

TEST_F(ReaderTest, UnregisterFmaxComesOnlyFromASpeedGradeReadBefore) {
  const std::string memories = "<memories><memory name='M' size='1K' threshold-group='small'"
                               " unregister-outputs='true'/></memories>";
  const std::string speed = grade("1", "<unregister-memory-fmax>300</unregister-memory-fmax>");
  const DevicePrivate& before = data(read(family(speed + memories), "1"));
  EXPECT_TRUE(before.m_memoryTypes[0].CanMemoryBeUnregistered(300.0));
  const DevicePrivate& after = data(read(family(memories + speed), "1"));
  EXPECT_TRUE(after.m_memoryTypes[0].CanMemoryBeUnregistered(0.0));
  EXPECT_FALSE(after.m_memoryTypes[0].CanMemoryBeUnregistered(1.0));
}

TEST_F(ReaderTest, MemorySpeedsApplyToNamedMemoryTypesInAnyOrder) {
  const DevicePrivate& p = data(read(
      family("<memories><memory name='BR9' size='9K' threshold-group='medium'/>"
             "<memory name='LOGRAM' size='640' threshold-group='small'/></memories>" +
             grade("1", "<memory-speeds>"
                        "<memory-speed name='BR9' simple-dual-port-fmax='550' true-dual-port-fmax='500'/>"
                        "<memory-speed name='LOGRAM' true-dual-port-fmax=''/>"
                        "<memory-speed name='LOGRAM' simple-dual-port-fmax='450'/>"
                        "<memory-speed name='NOPE' simple-dual-port-fmax='1'/>"
                        "</memory-speeds>")),
      "1"));
  EXPECT_DOUBLE_EQ(p.m_memoryTypes[0].GetSimpleDualPortFMax(), 550.0);
  EXPECT_DOUBLE_EQ(p.m_memoryTypes[0].GetTrueDualPortFMax(), 500.0);
  EXPECT_DOUBLE_EQ(p.m_memoryTypes[1].GetSimpleDualPortFMax(), 450.0);
  EXPECT_DOUBLE_EQ(p.m_memoryTypes[1].GetTrueDualPortFMax(), 9999.0);
  EXPECT_EQ(p.m_simpleDualPortFMaxByName.count("NOPE"), 1u); // kept, but changes no memory
}

// ---------------------------------------------------------------------------
// Logic
// ---------------------------------------------------------------------------

TEST_F(ReaderTest, LogicValuesAndTheirReports) {
  struct Case {
    std::string body;
    bool qlm, le, share, hyper, wysiwyg, syncReset;
    int registers;
  } cases[] = {
      {"<LUT-type>QLM</LUT-type><has-share-chain>true</has-share-chain>"
       "<has-hyper-registers>TRUE</has-hyper-registers><registers-per-LUT4>2</registers-per-LUT4>"
       "<requires-WYSIWYG-for-add-with-load>True</requires-WYSIWYG-for-add-with-load>"
       "<requires-synchronous-reset>true</requires-synchronous-reset>",
       true, false, true, true, true, true, 2},
      // Lower-case QLM means logic elements; share chain needs exactly "true".
      {"<LUT-type>qlm</LUT-type><has-share-chain>TRUE</has-share-chain>"
       "<has-hyper-registers>1</has-hyper-registers>",
       false, true, false, false, false, false, 1},
      {"<has-share-chain>1</has-share-chain>", false, false, false, false, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    globalMessages.messages.clear();
    const DevicePrivate& p = data(read(family(grade("1") + "<logic>" + c.body + "</logic>"), "1"));
    EXPECT_EQ(p.m_logicIsQLM, c.qlm);
    EXPECT_EQ(p.m_logicIsLE, c.le);
    EXPECT_EQ(p.m_hasShareChain, c.share);
    EXPECT_EQ(p.m_hasHyperRegisters, c.hyper);
    EXPECT_EQ(p.m_requiresWYSIWYGForAddWithLoad, c.wysiwyg);
    EXPECT_EQ(p.m_requiresSynchronousReset, c.syncReset);
    EXPECT_EQ(p.m_registersPerLUT4, c.registers);
  }
  // The logic reader reports through the global factory, with the texts.
  const auto* share = globalMessages.find("foundShareChain");
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(share->parameters.at("SHARE_CHAIN"), "1");
  globalMessages.messages.clear();
  read(family(grade("1") + "<logic><LUT-type>LE</LUT-type></logic>"), "1");
  ASSERT_NE(globalMessages.find("foundLUTtype"), nullptr);
  EXPECT_EQ(globalMessages.find("foundLUTtype")->kind, "info");
  EXPECT_EQ(globalMessages.find("foundLUTtype")->parameters.at("LUT_TYPE"), "LE");
  EXPECT_EQ(messages.count("foundLUTtype"), 0);
}

// ---------------------------------------------------------------------------
// Definitions and DSP blocks
// ---------------------------------------------------------------------------

TEST_F(ReaderTest, SignBitsOfNamedPrecisions) {
  const std::pair<std::string, unsigned> cases[] = {
      {"U,S", 9}, {"S", 2}, {"US,U", 7}, {"UU", 1}, {"", 0},
      {"S,U", 6}, {"x", 0}, {"s,s", 10}, {",U", 4},
  };
  for (const auto& [signs, bits] : cases)
    EXPECT_EQ(device::SignBitsFromText(signs), bits) << signs;
}

TEST_F(ReaderTest, DefinitionsStoreLastPrecisionAndFirstDSPBlock) {
  const ParsedDocument doc(
      "<definitions>"
      "<define-precision mode-name='p' awidth='27' bwidth='18' products='2' signs='U,S'/>"
      "<define-precision mode-name='p' awidth='9' bwidth='10' products='1'/>"
      "<define-precision mode-name='q' awidth='18' bwidth='27' products='1' signs='S'/>"
      "<define-dsp-block name='blk'><accumulators>3</accumulators></define-dsp-block>"
      "<define-dsp-block name='blk'><accumulators>7</accumulators></define-dsp-block>"
      "<define-dsp-block name=''><accumulators>9</accumulators></define-dsp-block>"
      "<something-else/>"
      "</definitions>");
  factory.ReadDefinitionsFromXML(doc.root());
  const auto& precisions = factory.m_definitions.precisions;
  ASSERT_EQ(precisions.size(), 2u);
  EXPECT_EQ(precisions.at("p").aWidth, 9u);
  EXPECT_EQ(precisions.at("p").bWidth, 10u);
  EXPECT_EQ(precisions.at("p").products, 1u);
  EXPECT_EQ(precisions.at("p").signBits, 0u);
  // Widths are stored as written, never swapped.
  EXPECT_EQ(precisions.at("q").aWidth, 18u);
  EXPECT_EQ(precisions.at("q").bWidth, 27u);
  EXPECT_EQ(precisions.at("q").signBits, 2u);
  ASSERT_EQ(factory.m_definitions.dspBlocks.size(), 1u);
  EXPECT_EQ(factory.m_definitions.dspBlocks.at("blk").accumulators, 3);

  // Reading the same definitions again keeps those rules.
  const ParsedDocument again("<definitions><define-dsp-block name='blk'>"
                             "<accumulators>5</accumulators></define-dsp-block></definitions>");
  EXPECT_EQ(factory.m_definitions.AddDSPBlockDefinition("blk", again.first("define-dsp-block")), -2);
  EXPECT_EQ(factory.m_definitions.AddDSPBlockDefinition("", again.first("define-dsp-block")), -1);
  EXPECT_EQ(factory.m_definitions.AddDSPBlockDefinition("new", again.first("define-dsp-block")), 0);
  EXPECT_EQ(factory.m_definitions.dspBlocks.at("blk").accumulators, 3);
  EXPECT_EQ(factory.m_definitions.dspBlocks.at("new").accumulators, 5);
}

TEST_F(ReaderTest, DSPBlockValuesAndPrecisionModes) {
  const DevicePrivate& p = data(read(
      family(grade("1") +
             "<dsp-block>"
             "<dsp-block-type>vp3</dsp-block-type><accumulators>2</accumulators>"
             "<has-mult-add>true</has-mult-add><has-chain-mult-add>TRUE</has-chain-mult-add>"
             "<has-mult-add-round>true</has-mult-add-round><has-sp-mult-add>true</has-sp-mult-add>"
             "<has-biased-mult-round>true</has-biased-mult-round>"
             "<has-direction-port>true</has-direction-port><write-lpm-for-mult>yes</write-lpm-for-mult>"
             "<dsp-blocks-per-block>2</dsp-blocks-per-block>"
             "<multiplier-cost-per-dsp-block>3</multiplier-cost-per-dsp-block>"
             "<max-dsp-block-chain-length>12</max-dsp-block-chain-length>"
             "<output-register-threshold>410</output-register-threshold>"
             "<required-delay>4</required-delay>"
             "<precisions>"
             "<precision-mode awidth='18' bwidth='27' mult-add='2' mult-per-block='3'"
             " mult-add-per-block='1' chain-blocks='1' chain-block-size='2'/>"
             "</precisions>"
             "<hybrid-threshold>1.5</hybrid-threshold>"
             "<precisions>"
             "<precision-mode awidth='10' bwidth='9' modifier-flags='12'/>"
             "<precision-mode awidth='9' bwidth='9' modifier-flags='0'/>"
             "</precisions>"
             "</dsp-block>"),
      "1"));
  EXPECT_EQ(p.m_dspType, device::DSP_VP3);
  EXPECT_EQ(p.m_accumulators, 2);
  EXPECT_TRUE(p.m_hasMultAdd);
  EXPECT_TRUE(p.m_hasChainMultAdd);
  EXPECT_TRUE(p.m_hasMultAddRound);
  EXPECT_TRUE(p.m_hasSPMultAdd);
  EXPECT_TRUE(p.m_hasBiasedMultRound);
  EXPECT_TRUE(p.m_hasDirectionPort);
  EXPECT_FALSE(p.m_writeLPMForMult);
  EXPECT_DOUBLE_EQ(p.m_hybridThreshold, 1.5);
  EXPECT_EQ(p.m_dspBlocksPerBlock, 2u);
  EXPECT_EQ(p.m_multiplierCostPerDSPBlock, 3u);
  EXPECT_EQ(p.m_maxChainLength, 12u);
  EXPECT_DOUBLE_EQ(p.m_dspOutputRegisterThreshold, 410.0);
  EXPECT_EQ(p.m_requiredDelay, 4u);
  // The speed grade gave no threshold: the device takes the block's.
  EXPECT_DOUBLE_EQ(p.m_outputRegisterThreshold, 410.0);

  ASSERT_EQ(p.m_precisionModes.size(), 3u);
  const PrecisionMode& wide = p.m_precisionModes[0];
  EXPECT_EQ(wide.getWidthA(), 27u); // the larger operand is A
  EXPECT_EQ(wide.getWidthB(), 18u);
  EXPECT_EQ(wide.getMultAdd(), 2u);
  EXPECT_EQ(wide.getMultsPerBlock(), 3u);
  EXPECT_EQ(wide.getMultAddsPerBlock(), 1u);
  EXPECT_EQ(wide.getChainBlocksPerDSP(), 1u);
  EXPECT_EQ(wide.getMultsPerChainBlock(), 2u);
  EXPECT_EQ(wide.getHybridWidthA(), 34u); // 27 x 1.28, read before the new threshold
  EXPECT_EQ(wide.getHybridWidthB(), 23u);
  const PrecisionMode& flagged = p.m_precisionModes[1];
  EXPECT_EQ(flagged.getFlags(), 12u);
  EXPECT_EQ(flagged.getHybridWidthA(), 15u); // 10 x 1.5
  EXPECT_EQ(flagged.getMultsPerBlock(), 1u);
  EXPECT_EQ(flagged.getMultAdd(), 0u);
  // Flags 0 keep the default word.
  EXPECT_EQ(p.m_precisionModes[2].getFlags(),
            PrecisionMode(9, 9, 1.5, 0, 1, 0, 0, 0).getFlags());
}

TEST_F(ReaderTest, DSPBlockDefaultsWithoutADSPBlock) {
  const DevicePrivate& p = data(read(family(grade("1")), "1"));
  EXPECT_EQ(p.m_dspType, device::DSP_Unknown);
  EXPECT_DOUBLE_EQ(p.m_dspOutputRegisterThreshold, 2000.0);
  EXPECT_DOUBLE_EQ(p.m_outputRegisterThreshold, -1.0);
  EXPECT_TRUE(p.m_precisionModes.empty());
}

TEST_F(ReaderTest, IncludedDefinitionComesFirstAndIsCopied) {
  const std::string text =
      "<device-families><definitions>"
      "<define-dsp-block name='base'><dsp-block-type>forkel</dsp-block-type>"
      "<accumulators>4</accumulators>"
      "<precisions><precision-mode awidth='9' bwidth='9'/><precision-mode awidth='18' bwidth='18'/>"
      "</precisions></define-dsp-block></definitions>" +
      family(grade("1") + "<dsp-block include='base'><accumulators>1</accumulators>"
                          "<precisions><precision-mode awidth='36' bwidth='36'/></precisions>"
                          "</dsp-block>")
          .substr(std::string("<device-families>").size());
  const DevicePrivate& p = data(read(text, "1"));
  EXPECT_EQ(p.m_dspType, device::DSP_Forkel);
  EXPECT_EQ(p.m_accumulators, 1);
  ASSERT_EQ(p.m_precisionModes.size(), 3u);
  EXPECT_EQ(p.m_precisionModes[0].getWidthA(), 9u);
  EXPECT_EQ(p.m_precisionModes[1].getWidthA(), 18u);
  EXPECT_EQ(p.m_precisionModes[2].getWidthA(), 36u);
  // The stored definition is not changed by the family's own content.
  EXPECT_EQ(factory.m_definitions.dspBlocks.at("base").precisionModes.size(), 2u);
  EXPECT_EQ(factory.m_definitions.dspBlocks.at("base").accumulators, 4);
}

TEST_F(ReaderTest, DSPBlockRestrictions) {
  struct Case {
    std::string body;
    std::string expression;
    std::string function;
  } cases[] = {
      {"<dsp-block><dsp-block-type>Forkel</dsp-block-type></dsp-block>", "m_dspType != DSP_Unknown",
       "device::DSPBlockDefinition::initializeFromXML"},
      {"<dsp-block><precisions><mode awidth='9' bwidth='9'/></precisions></dsp-block>",
       "GetString(de->getTagName()) == \"precision-mode\"",
       "device::DSPBlockDefinition::initializeFromXML"},
      {"<dsp-block include='missing'><accumulators>2</accumulators></dsp-block>", "includeDSP",
       "device::DevicePrivate::InitializeDSPFromXML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ScopedRecordingHandler handler;
    const DevicePrivate& p = data(read(family(grade("1") + c.body), "1"));
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(handler.reports[0].expression, c.expression);
    EXPECT_THAT(handler.reports[0].function, testing::HasSubstr(c.function));
    EXPECT_EQ(p.m_dspType, device::DSP_Unknown);
  }
  // The child of another tag is read as a precision mode; the missing
  // definition leaves the block's own content on the defaults.
  ScopedRecordingHandler handler;
  EXPECT_EQ(data(read(family(grade("1") + cases[1].body), "1")).m_precisionModes.size(), 1u);
  EXPECT_EQ(data(read(family(grade("1") + cases[2].body), "1")).m_accumulators, 2);
}

TEST_F(ReaderTest, IncludeWithoutADefinitionsStoreIsARestriction) {
  // A device that was not read from the description has no store.
  device::Device* byHand = DeviceTestAccess::createDevice();
  const ParsedDocument doc("<dsp-block include='base'><accumulators>2</accumulators></dsp-block>");
  ScopedRecordingHandler handler;
  DeviceTestAccess::data(*byHand).InitializeDSPFromXML(doc.root());
  EXPECT_THAT(handler.expressions(), ElementsAre("m_definitions != NULL"));
  EXPECT_EQ(DeviceTestAccess::data(*byHand).m_accumulators, 2);
  device::deviceFactory.ClearDevices();
}

TEST_F(ReaderTest, OutputRegisterThresholdOfTheSpeedGradeWinsInEitherOrder) {
  const std::string block = "<dsp-block><output-register-threshold>420</output-register-threshold>"
                            "</dsp-block>";
  const std::string speed = grade("1", "<output-register-threshold>500</output-register-threshold>");
  EXPECT_DOUBLE_EQ(data(read(family(speed + block), "1")).m_outputRegisterThreshold, 500.0);
  EXPECT_DOUBLE_EQ(data(read(family(block + speed), "1")).m_outputRegisterThreshold, 500.0);
  EXPECT_DOUBLE_EQ(data(read(family(grade("1") + block), "1")).m_outputRegisterThreshold, 420.0);
  EXPECT_DOUBLE_EQ(data(read(family(grade("1") + "<dsp-block/>"), "1")).m_outputRegisterThreshold,
                   2000.0);
}

// ---------------------------------------------------------------------------
// Mult-splitter information
// ---------------------------------------------------------------------------

TEST_F(ReaderTest, ModeNameListsAreSplitAtCommas) {
  struct Case {
    std::string list;
    std::vector<std::string> names;
  } cases[] = {
      {"p1,p2", {"p1", "p2"}}, {"p1,", {"p1"}},         {",p1", {"", "p1"}},
      {"p1,,p2", {"p1", "", "p2"}}, {" p1", {" p1"}},   {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const ParsedDocument doc("<mult-splitter><mult-add-qor mode-name='" + c.list +
                             "' fmax='400'/></mult-splitter>");
    device::MultSplitterInfo info;
    DevicePrivate::MultSplitterInfoFromXML(doc.root(), &info);
    std::vector<std::string> names;
    for (const auto& entry : info.qorTable)
      names.push_back(entry.first);
    EXPECT_THAT(names, testing::UnorderedElementsAreArray(c.names));
    for (const auto& entry : info.qorTable) {
      EXPECT_DOUBLE_EQ(entry.second.fmax, 400.0);
      EXPECT_DOUBLE_EQ(entry.second.costMultiplier, -1.0);
    }
  }
}

TEST_F(ReaderTest, MultSplitterEntriesCombineWithinOneElement) {
  const ParsedDocument doc("<mult-splitter tiling='greedy'>"
                           "<mult-add-qor mode-name='p' fmax='400' cost-mult='2'/>"
                           "<mult-add-qor mode-name='p' fmax='450'/>"
                           "<mult-add-qor mode-name='q' cost-mult='-1'/>"
                           "<tiling-parameter key='k' value='1'/>"
                           "<tiling-parameter key='' value='ignored'/>"
                           "<tiling-parameter key='k' value='2'/>"
                           "</mult-splitter>");
  device::MultSplitterInfo info;
  info.tilingParameters["old"] = "x";
  DevicePrivate::MultSplitterInfoFromXML(doc.root(), &info);
  EXPECT_EQ(info.tilingStrategy, "greedy");
  // A new strategy drops the parameters of the old one.
  EXPECT_EQ(info.tilingParameters, (std::map<std::string, std::string>{{"k", "2"}}));
  EXPECT_DOUBLE_EQ(info.qorTable.at("p").fmax, 450.0);
  EXPECT_DOUBLE_EQ(info.qorTable.at("p").costMultiplier, 2.0);
  EXPECT_DOUBLE_EQ(info.qorTable.at("q").fmax, -1.0);

  // The same strategy again keeps the parameters.
  const ParsedDocument same("<mult-splitter tiling='greedy'/>");
  DevicePrivate::MultSplitterInfoFromXML(same.root(), &info);
  EXPECT_EQ(info.tilingParameters.size(), 1u);
}

TEST_F(ReaderTest, SpeedGradeAndDSPBlockSplitterInformationInEitherOrder) {
  const std::string block = "<dsp-block><mult-splitter tiling='blockwise'>"
                            "<mult-add-qor mode-name='p' fmax='300' cost-mult='1.5'/>"
                            "<mult-add-qor mode-name='r' fmax='200' cost-mult='3'/>"
                            "<tiling-parameter key='a' value='block'/>"
                            "<tiling-parameter key='b' value='block'/>"
                            "</mult-splitter></dsp-block>";
  const std::string speed = grade("1", "<mult-splitter tiling='gradewise'>"
                                       "<mult-add-qor mode-name='p' fmax='420'/>"
                                       "<tiling-parameter key='a' value='grade'/>"
                                       "</mult-splitter>");
  // Speed grade first: its values win; the block fills the gaps under the
  // speed grade's strategy.
  const device::MultSplitterInfo& gradeFirst = data(read(family(speed + block), "1")).m_multSplitterInfo;
  EXPECT_EQ(gradeFirst.tilingStrategy, "gradewise");
  EXPECT_EQ(gradeFirst.tilingParameters,
            (std::map<std::string, std::string>{{"a", "grade"}, {"b", "block"}}));
  EXPECT_DOUBLE_EQ(gradeFirst.qorTable.at("p").fmax, 420.0);
  EXPECT_DOUBLE_EQ(gradeFirst.qorTable.at("p").costMultiplier, 1.5);
  EXPECT_DOUBLE_EQ(gradeFirst.qorTable.at("r").fmax, 200.0);
  // Block first: the speed grade overrides what it gives, and its other
  // strategy drops the block's parameters.
  const device::MultSplitterInfo& blockFirst = data(read(family(block + speed), "1")).m_multSplitterInfo;
  EXPECT_EQ(blockFirst.tilingStrategy, "gradewise");
  EXPECT_EQ(blockFirst.tilingParameters, (std::map<std::string, std::string>{{"a", "grade"}}));
  EXPECT_DOUBLE_EQ(blockFirst.qorTable.at("p").fmax, 420.0);
  EXPECT_DOUBLE_EQ(blockFirst.qorTable.at("p").costMultiplier, 1.5);
  EXPECT_DOUBLE_EQ(blockFirst.qorTable.at("r").costMultiplier, 3.0);
}

TEST_F(ReaderTest, MergeKeepsTheDestinationsGivenValues) {
  device::MultSplitterInfo device;
  device.tilingParameters["a"] = "device";
  device.qorTable["p"] = {-1.0, 2.0};
  device::MultSplitterInfo block;
  block.tilingStrategy = "blockwise";
  block.tilingParameters = {{"a", "block"}, {"b", "block"}};
  block.qorTable["p"] = {300.0, 1.0};
  block.qorTable["q"] = {100.0, -1.0};
  device::MergeMultSplitterInfo(&device, &block);
  EXPECT_EQ(device.tilingStrategy, "blockwise");
  EXPECT_EQ(device.tilingParameters,
            (std::map<std::string, std::string>{{"a", "device"}, {"b", "block"}}));
  EXPECT_DOUBLE_EQ(device.qorTable.at("p").fmax, 300.0);
  EXPECT_DOUBLE_EQ(device.qorTable.at("p").costMultiplier, 2.0);
  EXPECT_DOUBLE_EQ(device.qorTable.at("q").costMultiplier, -1.0);
}

} // namespace
