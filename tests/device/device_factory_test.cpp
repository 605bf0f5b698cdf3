// The device factory: parsing and validating the description, family
// matching, completing a device's identity, its messages and failures, the
// default and unknown devices, the device cache, the shipped schema and the
// shipped device data.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <boost/lexical_cast.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scratch_dir.h"

#include "device/device.h"
#include "device/device_private.h"
#include "device_file_support.h"
#include "device_test_access.h"
#include "recording_handler.h"

namespace {

using device::DevicePrivate;
using device::DeviceTestAccess;
using device_test::fixturePath;
using device_test::RecordingMessages;
using device_test::ScopedGlobalMessages;
using device_test::ScopedRecordingHandler;
using device_test::shippedDescriptionPath;
using device_test::shippedSchemaPath;
using testing::ElementsAre;

// Reaches the private data of a device for reading. The pointer is followed unchecked, so d must
// not be null, and the reference is good for as long as the device lives.
const DevicePrivate& data(const device::Device* d) {
  return DeviceTestAccess::data(*d);
}

// A factory of its own, reading fixture descriptions against the shipped
// schema and reporting to a recording interface.
class FactoryFileTest : public testing::Test {
protected:
  // The factory keeps a pointer to messages. Members are destroyed in reverse order of their
  // declaration, so messages must stay declared before factory to outlive it.
  FactoryFileTest() { factory.m_messageInterface = &messages; }

  // Takes the speed grade and the part ahead of the sub-family, unlike GetDeviceFromFile, so that
  // most tests can leave the last two out. All are strings, so the compiler does not notice two
  // that are swapped.
  device::Device* get(const std::string& description, const std::string& family,
                      const std::string& speedGrade, const std::string& part = "",
                      const std::string& subFamily = "") {
    // The closing true asks the factory to keep the device in its cache, which then owns it; the
    // tests do not delete what they get from here.
    return factory.GetDeviceFromFile(shippedSchemaPath(), description, family, subFamily,
                                     speedGrade, part, true);
  }


  // Writes the text to a file in the test's own temporary directory.
  std::string writeDescription(const std::string& name, const std::string& text) const {
    // The full path is returned because the factory repeats the name it was given in its messages,
    // and tests compare against it.
    const std::string path = (directory / name).string();
    device_test::writeFile(path, text);
    return path;
  }

  // Must stay ahead of directory, which takes its value from scratch when the fixture is built.
  const ostrel_test::ScratchDir scratch{"device_factory"};
  const std::filesystem::path directory = scratch.path();

  ScopedGlobalMessages globalMessages;
  RecordingMessages messages;
  device::DeviceFactoryPrivate factory;
};

TEST_F(FactoryFileTest, FamilyNamesMatchWithoutCaseOrWithoutTheirSpaces) {
  const std::string file = fixturePath("factory_families.xml");
  // Letter case is ignored, and a request may match the element's name with its spaces taken out:
  // "HELVANEIV" meets "Helvane IV" as "HelvaneIV".
  for (const char* request : {"Helvane IV", "helvane iv", "HELVANEIV", "helvaneIV"}) {
    SCOPED_TRACE(request);
    const device::Device* d = get(file, request, "fast");
    ASSERT_NE(d, nullptr);
    // The FAMILY comes from the element's name, not from the request.
    EXPECT_EQ(d->GetFamily(), FAMILY_HELVANE_IV);
    EXPECT_EQ(d->GetRawFamilyText(), "Helvane IV");
    // The request said "fast", yet the device carries the name of the grade that was chosen, here
    // "2".
    EXPECT_EQ(d->GetSpeedGrade(), "2");
  }
  // Starts the record afresh, so that the count of 2 below belongs to the two refused requests.
  messages.messages.clear();
  // Spaces are removed from the element's name only, never from the request.
  EXPECT_EQ(get(file, "Helvane  IV", "fast"), nullptr);
  // The trailing space stays in the request, which then equals neither "Helvane IV" nor
  // "HelvaneIV".
  EXPECT_EQ(get(file, "HelvaneIV ", "fast"), nullptr);
  EXPECT_EQ(messages.count("CANNOT_FIND_DEVICE"), 2);
}

// A name that matches nothing makes the factory walk through the whole description, so the record
// shows the full sequence of messages: the opening, one entry for each of the four families, then
// the error.
TEST_F(FactoryFileTest, UnknownFamilyReportsEveryFamilyThenCannotFind) {
  EXPECT_EQ(get(fixturePath("factory_families.xml"), "Tindal 10", "fast"), nullptr);
  std::vector<std::string> ids;
  for (const auto& m : messages.messages)
    ids.push_back(m.kind + ":" + m.id);
  // ElementsAre checks order and number as well, so an extra message or one out of turn fails
  // here.
  EXPECT_THAT(ids, ElementsAre("info:Opening", "info:Found device", "info:Found device",
                               "info:Found device", "info:Found device",
                               "error:CANNOT_FIND_DEVICE"));
  // The parameters are looked up by position: 0 is the opening, 1 to 4 are the families in the
  // order of the description, and the last is the error.
  EXPECT_EQ(messages.messages[0].parameters,
            (std::map<std::string, std::string>{{"FILENAME", fixturePath("factory_families.xml")}}));
  // The tag name is the family element's own, whatever it is.
  EXPECT_EQ(messages.messages[4].parameters,
            (std::map<std::string, std::string>{{"NAME", "Dorsa II GX"},
                                                {"TAGNAME", "device-family"}}));
  EXPECT_EQ(messages.messages.back().parameters,
            (std::map<std::string, std::string>{{"devicename", "Tindal 10"}}));
  // A request that fails must leave nothing behind in the cache.
  EXPECT_TRUE(factory.m_devices.empty());
}

TEST_F(FactoryFileTest, SearchStopsAtTheFirstMatch) {
  ASSERT_NE(get(fixturePath("factory_families.xml"), "Quorvel V", "-8"), nullptr);
  // A message goes out for each family looked at, so a count of 1 means that the walk ended at the
  // first family element.
  EXPECT_EQ(messages.count("Found device"), 1);
  // The definitions before the family were read; those after it were not.
  EXPECT_EQ(factory.m_definitions.precisions.count("p18"), 1u);
  // The block named "late" is defined behind the family that matched, so the walk never came to
  // it.
  EXPECT_EQ(factory.m_definitions.dspBlocks.count("late"), 0u);
}

// The result of a request depends on what the factory has already read: its m_definitions grow
// along the walk and are kept between requests. The same family therefore gives 0 accumulators at
// first and 3 at the end.
TEST_F(FactoryFileTest, DefinitionsAfterTheFamilyAreNotReadForIt) {
  const std::string file = fixturePath("factory_families.xml");
  {
    // The inner block ends this handler before the last request sets up its own, so the report
    // expected here is not counted there.
    ScopedRecordingHandler handler;
    const device::Device* early = get(file, "Late User", "1");
    ASSERT_NE(early, nullptr);
    // Including a DSP block that has not been read fails this restriction once. With a handler
    // that returns, the device is still built, but without the block's data, hence 0 accumulators.
    EXPECT_THAT(handler.expressions(), ElementsAre("includeDSP"));
    EXPECT_EQ(data(early).m_accumulators, 0);
  }
  // A family after the definitions includes them; so does a later request
  // for the family before them, since the store keeps what it has read.
  const device::Device* later = get(file, "Dorsa II GX", "1");
  // To reach this family the walk passes the definitions, which puts the late block into the
  // store.
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->GetFamily(), FAMILY_DORSA_II_GX);
  EXPECT_EQ(data(later).m_accumulators, 3);
  ScopedRecordingHandler handler;
  // Same request as the first one, now without a report, because the block is found in the store
  // left by the request in between.
  EXPECT_EQ(data(get(file, "Late User", "1")).m_accumulators, 3);
  EXPECT_TRUE(handler.reports.empty());
}

// Which parts of the identity come from the request and which from the description: the sub-family
// is taken as asked, the family and the speed grade are those of the elements found, and the part
// depends on its text.
TEST_F(FactoryFileTest, IdentityOfTheDevice) {
  const std::string file = fixturePath("factory_families.xml");
  // The expected part follows from the requested one: "auto" in any case keeps the default, while
  // other texts, the empty one included, take its place.
  struct Case {
    std::string subFamily, part, expectedPart;
  } cases[] = {
      {"Quorvel V E", "auto", "QV5-TEST-C8"}, // "auto" keeps the family's default part
      {"", "AUTO", "QV5-TEST-C8"},
      {"", "", ""},                           // the empty part clears it
      {"x", "QV5-OTHER", "QV5-OTHER"},        // any other part replaces it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    const device::Device* d = get(file, "quorvel v", "-8", c.part, c.subFamily);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetPartName(), c.expectedPart);
    // The sub-family is stored as given and not checked against anything; "x" is accepted.
    EXPECT_EQ(d->GetSubFamilyText(), c.subFamily);
    EXPECT_EQ(d->GetFamily(), FAMILY_QUORVEL_V);
    EXPECT_EQ(d->GetSpeedGrade(), "-8");
    EXPECT_EQ(data(d).m_labLength, 16);
  }
  // Without a default part, "auto" is stored as it stands.
  EXPECT_EQ(get(file, "Quorvel V", "-7", "auto")->GetPartName(), "auto");
  // A family name outside the family table gives FAMILY 0.
  ScopedRecordingHandler handler;
  // The handler is needed because this factory has so far stopped at Quorvel V and never read the
  // late definitions. This family includes them, so the request reports a failed restriction as
  // well as giving the unknown family.
  EXPECT_EQ(get(file, "Late User", "1")->GetFamily(), FAMILY_UNKNOWN);
}

// The cache is a list of owned devices and not a lookup by name: equal requests give two objects,
// stored in the order in which they were made.
TEST_F(FactoryFileTest, EveryRequestBuildsANewCachedDevice) {
  const std::string file = fixturePath("factory_families.xml");
  device::Device* first = get(file, "Helvane IV", "fast", "auto");
  device::Device* second = get(file, "Helvane IV", "fast", "auto");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_THAT(factory.m_devices, ElementsAre(first, second));
  EXPECT_EQ(messages.count("Opening"), 2); // the file is parsed for each request

  // Without caching the device is the caller's.
  device::Device* own = factory.GetDeviceFromFile(shippedSchemaPath(), file, "Helvane IV", "",
                                                  "3", "", false);
  ASSERT_NE(own, nullptr);
  // Still the two from before, so the uncached device has no owner but this test until the next
  // step.
  EXPECT_EQ(factory.m_devices.size(), 2u);
  // Hands the device over to the factory, whose destruction frees its list; otherwise it would
  // leak.
  factory.m_devices.push_back(own); // freed with the factory
}

// A document that breaks the schema gives one keyed error and no device. The recording interface
// returns from the error, so the factory itself has to stop; the checks on the other messages show
// that it does.
TEST_F(FactoryFileTest, SchemaErrorReportsItsPositionAndBuildsNothing) {
  const std::string file = fixturePath("schema_error.xml");
  EXPECT_EQ(get(file, "Helvane IV", "fast"), nullptr);
  const auto* error = messages.find("ERROR_PARSING_DEVICES_FILE");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, "error");
  EXPECT_EQ(error->parameters.at("filename"), file);
  // The position is that of the offending element in schema_error.xml. Adding or removing lines
  // above it in the fixture changes these two numbers.
  EXPECT_EQ(error->parameters.at("line"), "12");
  EXPECT_EQ(error->parameters.at("column"), "5");
  EXPECT_THAT(error->parameters.at("error"), testing::HasSubstr("x"));
  // Exactly the four parameters checked above, so one added to the message has to be added here
  // too.
  EXPECT_EQ(error->parameters.size(), 4u);
  // The interface returned, yet nothing is read from the partial document.
  EXPECT_EQ(messages.count("Found device"), 0);
  EXPECT_EQ(messages.count("CANNOT_FIND_DEVICE"), 0);
  EXPECT_TRUE(factory.m_devices.empty());
}

TEST_F(FactoryFileTest, MissingOrIllFormedFilesAreParseErrors) {
  const std::string illFormed =
      writeDescription("ill_formed.xml", "<device-families>\n  <family name='A'>\n</device-families>\n");
  // The directory does not exist either, so the file cannot be opened; the factory reports this
  // under the same id as a parse error.
  const std::string missing = "no_such_directory/device.xml";
  for (const std::string& file : {illFormed, missing}) {
    SCOPED_TRACE(file);
    // Cleared in each round, so after the loop the record holds the messages for the missing file
    // alone.
    messages.messages.clear();
    EXPECT_EQ(get(file, "A", "fast"), nullptr);
    ASSERT_NE(messages.find("ERROR_PARSING_DEVICES_FILE"), nullptr);
    // Compares the whole list of errors, so a further CANNOT_FIND_DEVICE after the failed parse
    // would be noticed.
    EXPECT_EQ(messages.ids("error"), std::vector<std::string>{"ERROR_PARSING_DEVICES_FILE"});
  }
  // This is the error of the last round, the missing file. With nothing read there is no position
  // to give, and the line is "0".
  EXPECT_EQ(messages.find("ERROR_PARSING_DEVICES_FILE")->parameters.at("line"), "0");
}

TEST_F(FactoryFileTest, ReaderFailuresAreParseErrorsAtTheirElement) {
  // A family under a tag other than "family" is not checked by the schema,
  // so its values meet the reader's strict conversion: a failure there is
  // the same keyed error, at the element that holds the value, and nothing
  // is built or kept.
  const std::string file = writeDescription(
      "trailing_newline.xml",
      "<device-families><series name='Helvane V'><speed-grade name='2'>\n"
      "  <lab-length>\n    10\n  </lab-length>\n"
      "</speed-grade></series></device-families>\n");
  // The family name matches, so the factory starts to build the device and then meets "\n    10\n
  // ", which the strict conversion refuses because of the white space around the 10.
  EXPECT_EQ(get(file, "Helvane V", "2"), nullptr);
  EXPECT_EQ(messages.ids("error"), std::vector<std::string>{"ERROR_PARSING_DEVICES_FILE"});
  const auto* error = messages.find("ERROR_PARSING_DEVICES_FILE");
  EXPECT_EQ(error->parameters.at("filename"), file);
  // The position is just behind the opening tag: on the second line, two spaces and the twelve
  // characters of <lab-length> end at column 14, which makes it 15.
  EXPECT_EQ(error->parameters.at("line"), "2");
  EXPECT_EQ(error->parameters.at("column"), "15");
  EXPECT_THAT(error->parameters.at("error"), testing::HasSubstr("element \"lab-length\""));
  // The device was already under construction when the conversion failed, so this shows that the
  // half-built one is not kept.
  EXPECT_TRUE(factory.m_devices.empty());
}

// The schema accepts every document of the description's structure and
// refuses malformed ones.
TEST_F(FactoryFileTest, SchemaAcceptsTheStructureAndRefusesMalformedDocuments) {
  // The smallest speed grade the schema takes. A family needs at least one, so most documents
  // below include it to be wrong in the one point they test.
  const std::string grade = "<speed-grade name='1'/>";
  auto doc = [](const std::string& families) {
    return "<device-families>" + families + "</device-families>";
  };
  // Wraps a body in a family named F, which is the name the loop below requests from each
  // document.
  auto fam = [&](const std::string& body) { return doc("<family name='F'>" + body + "</family>"); };
  // Pairs of a document and the verdict on it; the label names the case when it fails. Many
  // refused values sit one step beyond an accepted one: a width of 4294967295 passes and
  // 4294967296 does not, a depth of 4095M passes and 4096m does not. White space around a number
  // has to be refused explicitly, since the built-in number types of XML Schema strip it and would
  // pass "\n  10\n" on to the reader, which does not take it.
  struct Case {
    std::string label;
    std::string text;
    bool valid;
  } cases[] = {
      {"parts in any order and number",
       fam("<memories/><dsp-block/>" + grade + "<logic/><memories/><speed-grade name='2'/><logic/>"),
       true},
      {"every speed grade item",
       fam("<speed-grade name='1'><alternative-name>I1</alternative-name>"
           "<source-cell-out-delay>0.1</source-cell-out-delay><routing-delay>1e-1</routing-delay>"
           "<chain-start-delay>.2</chain-start-delay><chain-end-delay>2.</chain-end-delay>"
           "<per-cell-delay>0</per-cell-delay><inter-lab-delay>1</inter-lab-delay>"
           "<mid-lab-delay>1</mid-lab-delay><lab-length>10</lab-length>"
           "<ternary-chain-start>1</ternary-chain-start><ternary-halflab-skip>1</ternary-halflab-skip>"
           "<dsp-multiblock-fmax>400</dsp-multiblock-fmax><default-device> any text </default-device>"
           "<num-inputs-to-LUT>6</num-inputs-to-LUT><LUT-delay>0.3</LUT-delay>"
           "<DSP-in-delay>1</DSP-in-delay><DSP-out-delay>1</DSP-out-delay>"
           "<mem-in-delay>1</mem-in-delay><mem-out-delay>1</mem-out-delay>"
           "<logram-delay>1</logram-delay><ripple-gradient>0.1</ripple-gradient>"
           "<ripple-offset>0.1</ripple-offset><carrychain-gradient>0.1</carrychain-gradient>"
           "<ripple-carrychain-boundary>12</ripple-carrychain-boundary>"
           "<routing-coefficient><routing-precision width='8' coefficient='1'/>"
           "<routing-precision width='' coefficient=''/><routing-precision/></routing-coefficient>"
           "<unregister-memory-fmax>300</unregister-memory-fmax>"
           "<output-register-threshold>400</output-register-threshold>"
           "<high-speed-adder-threshold>-1</high-speed-adder-threshold>"
           "<mult-splitter tiling='t'><mult-add-qor mode-name='a,b' fmax='' cost-mult='2'/>"
           "<tiling-parameter key='k' value='v'/></mult-splitter>"
           "<memory-speeds><memory-speed name='M' simple-dual-port-fmax='500'/></memory-speeds>"
           "</speed-grade>"),
       true},
      {"memories, logic and DSP block",
       doc("<definitions><define-precision mode-name='p' awidth='1' bwidth='2' products='3'/>"
           "<define-dsp-block name='d'><dsp-block-type>vp2</dsp-block-type></define-dsp-block>"
           "</definitions><family name='F'>" + grade +
           "<memories use-pendric_syncram='true'><memory name='M' size='20K' threshold-group='Large'"
           " lut4-cost='' minimum-fill='-1' unregister-outputs='TRUE' old-data-mode='x'>"
           "<dimensions width='40' depth='512'/><mixable/><mixable><dimensions width='1' depth='16k'/>"
           "</mixable></memory></memories>"
           "<logic><LUT-type>QLM</LUT-type><has-share-chain>TRUE</has-share-chain>"
           "<registers-per-LUT4>2</registers-per-LUT4><has-hyper-registers>yes</has-hyper-registers>"
           "</logic><dsp-block include='d'><hybrid-threshold>1.28</hybrid-threshold>"
           "<precisions><precision-mode awidth='18' bwidth='19' mult-add='' modifier-flags='5'/>"
           "</precisions></dsp-block></family>"
           "<any-tag name='G'><anything/></any-tag><definitions/>"),
       true},
      {"numbers at the edges of their ranges",
       doc("<definitions><define-precision mode-name='p' awidth='4294967295' bwidth='0000000000001'"
           " products='0'/></definitions><family name='F'>"
           "<speed-grade name='1'><lab-length>+2147483647</lab-length>"
           "<num-inputs-to-LUT>-2147483648</num-inputs-to-LUT><DSP-in-delay>2147483647</DSP-in-delay>"
           "<mem-in-delay>-0</mem-in-delay><routing-delay>99999999999999999999.99999999999999999999e99"
           "</routing-delay><LUT-delay>-.00000000000000000001E-99</LUT-delay><per-cell-delay>+7.</per-cell-delay>"
           "</speed-grade><memories><memory name='M' size='4294967295' threshold-group='small'>"
           "<dimensions width='1' depth='4194303k'/><dimensions width='1' depth='4095M'/>"
           "<dimensions width='1' depth='0k'/></memory></memories></family>"),
       true},
      {"white space around a number", fam("<speed-grade name='1'><lab-length>\n  10\n</lab-length></speed-grade>"),
       false},
      {"white space around a number in an attribute",
       fam(grade + "<memories><memory size=' 1K' threshold-group='small'/></memories>"), false},
      {"integer above its range",
       fam("<speed-grade name='1'><num-inputs-to-LUT>2147483648</num-inputs-to-LUT></speed-grade>"), false},
      {"integer below its range",
       fam("<speed-grade name='1'><DSP-in-delay>-2147483649</DSP-in-delay></speed-grade>"), false},
      {"logic-array length above its range",
       fam("<speed-grade name='1'><lab-length>99999999999</lab-length></speed-grade>"), false},
      {"unsigned above its range",
       fam(grade + "<dsp-block><precisions><precision-mode awidth='4294967296' bwidth='1'/></precisions>"
                   "</dsp-block>"),
       false},
      {"memory size beyond 32 bits", fam(grade + "<memories><memory size='4194304k' threshold-group='small'/>"
                                                 "</memories>"),
       false},
      {"memory size beyond 32 bits in megabits",
       fam(grade + "<memories><memory size='1K' threshold-group='small'><dimensions width='1' depth='4096m'/>"
                   "</memory></memories>"),
       false},
      {"real beyond a double", fam("<speed-grade name='1'><routing-delay>1e999</routing-delay></speed-grade>"),
       false},
      {"real with too many digits",
       fam("<speed-grade name='1'><routing-delay>" + std::string(400, '9') + "</routing-delay></speed-grade>"),
       false},
      {"infinity", fam("<speed-grade name='1'><routing-delay>inf</routing-delay></speed-grade>"), false},
      {"family without a speed grade", fam("<memories/>"), false},
      {"logic-array length of zero", fam("<speed-grade name='1'><lab-length>0</lab-length></speed-grade>"), false},
      {"negative logic-array length", fam("<speed-grade name='1'><lab-length>-4</lab-length></speed-grade>"), false},
      {"family without a name", doc("<family>" + grade + "</family>"), false},
      {"unknown element in a family", fam(grade + "<timing/>"), false},
      {"unknown element in a speed grade", fam("<speed-grade name='1'><lab-lenght>1</lab-lenght>"
                                               "</speed-grade>"),
       false},
      {"number that is not one", fam("<speed-grade name='1'><lab-length>ten</lab-length>"
                                     "</speed-grade>"),
       false},
      {"real where an integer belongs", fam("<speed-grade name='1'><lab-length>1.5</lab-length>"
                                            "</speed-grade>"),
       false},
      {"memory without a size",
       fam(grade + "<memories><memory threshold-group='small'/></memories>"), false},
      {"memory size with another suffix",
       fam(grade + "<memories><memory size='2G' threshold-group='small'/></memories>"), false},
      {"memory without a class", fam(grade + "<memories><memory size='1K'/></memories>"), false},
      {"memory class outside the three",
       fam(grade + "<memories><memory size='1K' threshold-group='huge'/></memories>"), false},
      {"shape without a depth",
       fam(grade + "<memories><memory size='1K' threshold-group='small'><dimensions width='1'/>"
                   "</memory></memories>"),
       false},
      {"other element in a mixable group",
       fam(grade + "<memories><memory size='1K' threshold-group='small'><mixable><shape/></mixable>"
                   "</memory></memories>"),
       false},
      {"DSP block type that is no keyword",
       fam(grade + "<dsp-block><dsp-block-type>Forkel</dsp-block-type></dsp-block>"), false},
      {"other element in the precisions",
       fam(grade + "<dsp-block><precisions><mode awidth='1' bwidth='1'/></precisions></dsp-block>"),
       false},
      {"precision mode without a width",
       fam(grade + "<dsp-block><precisions><precision-mode awidth='18'/></precisions></dsp-block>"),
       false},
      {"negative width", fam(grade + "<dsp-block><precisions><precision-mode awidth='18' bwidth='-1'/>"
                                     "</precisions></dsp-block>"),
       false},
      {"named precision without products",
       doc("<definitions><define-precision mode-name='p' awidth='1' bwidth='2'/></definitions>"),
       false},
      {"other element in the definitions", doc("<definitions><define-memory/></definitions>"), false},
      {"other root", "<devices><family name='F'>" + grade + "</family></devices>", false},
  };
  // Numbers the files, so each document has a file of its own and stays apart from those before
  // it.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The recorder is shared by the whole loop, while the counts below are meant for one document.
    messages.messages.clear();
    const std::string file = writeDescription("schema_case_" + std::to_string(n++) + ".xml", c.text);
    // Every document the schema accepts is read: the family gives a device,
    // with no error and no restriction.
    ScopedRecordingHandler restrictions;
    // None of the documents has a grade named "fast"; the word is resolved to one of the grades
    // present, so one request suits them all.
    const device::Device* d = get(file, "F", "fast");
    EXPECT_EQ(d != nullptr, c.valid);
    EXPECT_TRUE(restrictions.reports.empty());
    // Zero or one by the verdict, so a refused document may not report its fault twice.
    EXPECT_EQ(messages.count("ERROR_PARSING_DEVICES_FILE"), c.valid ? 0 : 1);
    if (!c.valid) {
      // A missing file also gives this error, but at line "0". Another number shows that the
      // document was opened and refused for its content.
      EXPECT_NE(messages.find("ERROR_PARSING_DEVICES_FILE")->parameters.at("line"), "0");
    }
    // Some refused documents have no family F at all, such as those with definitions alone. They
    // must end with the parse error and not add CANNOT_FIND_DEVICE to it.
    EXPECT_EQ(messages.ids("error").size(), c.valid ? 0u : 1u);
  }
}

// Unlike the fixture's factory, these get no recording interface, so an error goes to the default
// one, which ends the process with status 1. The first case is a family that is not found, the
// second a document that breaks the schema.
TEST(FactoryDeathTest, ErrorsEndTheProcessWithTheDefaultInterface) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, so its exit does not stop the tests. The empty pattern
  // accepts whatever was written to standard error; only the status is checked.
  EXPECT_EXIT(
      {
        device::DeviceFactoryPrivate factory;
        factory.GetDeviceFromFile(shippedSchemaPath(), fixturePath("factory_families.xml"),
                                  "No Such Family", "", "fast", "", true);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        device::DeviceFactoryPrivate factory;
        factory.GetDeviceFromFile(shippedSchemaPath(), fixturePath("schema_error.xml"),
                                  "Helvane IV", "", "fast", "", true);
      },
      testing::ExitedWithCode(1), "");
}

// ---------------------------------------------------------------------------
// The global factory and the shipped data
// ---------------------------------------------------------------------------

class GlobalFactoryTest : public testing::Test {
protected:
  // The global factory outlives the test, so its cached devices are dropped here. The default and
  // the unknown device are not in the cache and stay.
  void TearDown() override { device::deviceFactory.ClearDevices(); }
  ScopedGlobalMessages messages;
};

// Sends requests through the whole path, from the family name to the multiplier splitter, and
// checks properties that each device from the shipped description must have. The limits are loose
// on purpose of that breadth: they are ranges and signs, not the figures of one family.
TEST_F(GlobalFactoryTest, ShippedDescriptionServesEveryFamily) {
  // The column selected holds the grade that the requested word leads to: "medium" gives "2L" for
  // Helvane 10 and "3" for Dorsa II GX, while a name such as "-8" stands for itself.
  struct Case {
    std::string family, subFamily, speedGrade;
    FAMILY value;
    std::string selected;
  } cases[] = {
      {"Helvane IV", "", "fast", FAMILY_HELVANE_IV, "2"},
      {"Helvane IV", "", "slow", FAMILY_HELVANE_IV, "4"},
      {"Quorvel V", "", "-8", FAMILY_QUORVEL_V, "-8"},
      {"Helvane V", "Helvane V GX", "fast", FAMILY_HELVANE_V, "1"},
      {"Helvane V", "Helvane V GX", "2", FAMILY_HELVANE_V, "2"},
      {"Helvane 10", "", "medium", FAMILY_HELVANE_10, "2L"},
      {"Helvane 10", "", "3", FAMILY_HELVANE_10, "3"},
      {"Dorsa II GX", "", "medium", FAMILY_DORSA_II_GX, "3"},
      {"DorsaIIGX", "", "2", FAMILY_DORSA_II_GX, "2"},
      // The names a user is shown as examples.
      {"DorsaV", "", "fast", FAMILY_DORSA_V, "2"},
      {"QuorvelIVGX", "", "fast", FAMILY_QUORVEL_IV_GX, "-6"},
      {"HelvaneIV", "", "3", FAMILY_HELVANE_IV, "3"},
      {"Dorsa10", "", "medium", FAMILY_DORSA_10, "2L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family + " " + c.speedGrade);
    messages.messages.clear();
    // The part "auto" keeps the default part of the description, which is why the part name must
    // not be empty below.
    device::Device* d = device::deviceFactory.GetDevice(c.family, c.subFamily, c.speedGrade, "auto");
    ASSERT_NE(d, nullptr);
    // Compared with an empty list rather than by count, so a failure prints the ids that were
    // sent.
    EXPECT_EQ(messages.ids("error"), std::vector<std::string>{});
    EXPECT_EQ(messages.ids("warning"), std::vector<std::string>{});
    EXPECT_EQ(d->GetFamily(), c.value);
    EXPECT_EQ(d->GetSpeedGrade(), c.selected);
    EXPECT_EQ(d->GetSubFamilyText(), c.subFamily);
    EXPECT_FALSE(d->GetPartName().empty());
    const DevicePrivate& p = data(d);
    EXPECT_GE(p.m_memoryTypes.size(), 2u);
    EXPECT_LE(p.m_memoryTypes.size(), 4u);
    EXPECT_GE(d->GetPrecisionModeCount(), 2);
    EXPECT_NE(d->GetDSPBlockType(), device::DSP_Unknown);
    EXPECT_TRUE(d->SupportsXLUT() || d->SupportsLE());
    EXPECT_GT(p.m_routingDelay, 0.0);
    EXPECT_GT(p.m_carryChainOffset, 0.0);
    // Every memory type has shapes and clock limits from its speed grade.
    for (const device::MemoryType& type : p.m_memoryTypes) {
      EXPECT_FALSE(type.GetMixableDimensionsLists().empty()) << type.GetName();
      // 9999 is the clock limit that the fake memory of the unknown device carries. A figure below
      // it means that a real limit was set.
      EXPECT_LT(type.GetSimpleDualPortFMax(), 9999.0) << type.GetName();
    }
    // Each memory type holds a class of its own.
    int classes = 0;
    for (const int index : {p.m_smallMemory, p.m_mediumMemory, p.m_largeMemory}) {
      // The class fields are positions in m_memoryTypes, so one at or beyond its size would read
      // past the end; a negative one marks a class that is absent.
      EXPECT_LT(index, static_cast<int>(p.m_memoryTypes.size()));
      classes += index >= 0 ? 1 : 0;
    }
    // There are three classes at most, so equality also keeps the number of memory types to three,
    // below the 4 allowed above.
    EXPECT_EQ(classes, static_cast<int>(p.m_memoryTypes.size()));
    // The multiplier splitter finds every precision that the device names.
    struct CountingQOR : device::MultQORFunc {
      // Counts the calls and ignores the figures, since the number of precisions passed on is what
      // matters here.
      void operator()(int, int, int, int, const device::MultQOR&) override { ++calls; }
      int calls = 0;
    } qor;
    ScopedRecordingHandler handler;
    // The handler must already be in place, because a precision that is not found is reported
    // during this call.
    d->InitializeMultSplitter(qor);
    EXPECT_TRUE(handler.reports.empty());
    // One call for each entry of the table, so none is left out and none is passed twice.
    EXPECT_EQ(qor.calls, static_cast<int>(p.m_multSplitterInfo.qorTable.size()));
  }
}

TEST_F(GlobalFactoryTest, ShippedDescriptionTellsTheFamiliesApart) {
  device::Device* helvane4 = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
  device::Device* helvane10 = device::deviceFactory.GetDevice("Helvane 10", "", "fast", "auto");
  device::Device* quorvel = device::deviceFactory.GetDevice("Quorvel V", "", "-8", "auto");
  // Checked together and fatally, because all three pointers are followed below.
  ASSERT_TRUE(helvane4 && helvane10 && quorvel);
  EXPECT_TRUE(helvane4->SupportsLOGRAM());
  EXPECT_TRUE(helvane4->CanUseLOGRAMClockEnables());
  EXPECT_TRUE(helvane4->SupportsHelvaneIIIDSPBlock());
  EXPECT_TRUE(helvane10->SupportsTensegra());
  EXPECT_TRUE(helvane10->SupportsHyperRegisters());
  EXPECT_TRUE(helvane10->SupportsVariablePrecisionDSPBlock());
  EXPECT_TRUE(helvane10->SupportsSPMultAdd());
  EXPECT_TRUE(quorvel->SupportsLE());
  EXPECT_FALSE(quorvel->SupportsLOGRAM());
  // The request said "auto", so this is the default part from the shipped description.
  EXPECT_EQ(quorvel->GetPartName(), "QV5-E40-F23-C8");
  // The large 144-kbit block of the default family is not ordinary block
  // memory: a 144 x 1024 memory is costed in the medium blocks' widest mode
  // (36 x 256), never as one large block.
  EXPECT_EQ(helvane4->getMemoryName(2), "B144K");
  // Width 144 / 36 = 4 and depth 1024 / 256 = 4, so 4 x 4 = 16 medium blocks. A cost of 1 would
  // mean that the large block had been used.
  EXPECT_EQ(helvane4->BlockMemoryCost(144, 1024), 16);
  // Slower grades are slower.
  device::Device* slowest = device::deviceFactory.GetDevice("Helvane IV", "", "slow", "auto");
  // Compares two grades of one family, "4" for slow with "2" for fast, so the shipped delays must
  // rise with the grade.
  EXPECT_GT(data(slowest).m_routingDelay, data(helvane4).m_routingDelay);
}

// Requests through GetDevice build a new device each time, whereas the default device is one
// object that repeated calls return. It belongs to the factory but not to its cache.
TEST_F(GlobalFactoryTest, DefaultDeviceIsBuiltOnceAndOutlivesTheCache) {
  device::Device* fresh = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
  device::Device* other = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, other);
  // Taken before the default device is requested, so the comparison below shows whether that
  // request adds to the cache.
  const std::size_t cached = DeviceTestAccess::cachedDeviceCount();

  device::Device* byDefault = device::deviceFactory.GetDefaultDevice();
  ASSERT_NE(byDefault, nullptr);
  // An earlier test in the same process may already have built this device, so the test relies on
  // the pointer staying the same and not on seeing it built.
  EXPECT_EQ(device::deviceFactory.GetDefaultDevice(), byDefault);
  EXPECT_EQ(DeviceTestAccess::cachedDeviceCount(), cached); // not in the cache
  EXPECT_EQ(byDefault->GetFamily(), FAMILY_HELVANE_IV);
  EXPECT_EQ(byDefault->GetSpeedGrade(), "2");
  EXPECT_EQ(byDefault->GetPartName(), ""); // asked with the empty part
  device::Device* unknown = device::deviceFactory.GetUnknownDevice();

  device::deviceFactory.ClearDevices();
  EXPECT_EQ(DeviceTestAccess::cachedDeviceCount(), 0u);
  // The same address after the clearing, so the default device was neither destroyed nor built
  // again.
  EXPECT_EQ(device::deviceFactory.GetDefaultDevice(), byDefault);
  EXPECT_EQ(device::deviceFactory.GetUnknownDevice(), unknown);
  // Reads through the old pointer, which would be freed memory if the cache had owned the device.
  EXPECT_EQ(byDefault->GetRawFamilyText(), "Helvane IV"); // still valid
}

// Emptying the cache must destroy its devices, not just forget them: a device
// from a caching request and a factory-made copy of it share one settings
// object, which dies only once both devices have been destroyed.
TEST_F(GlobalFactoryTest, ClearDevicesDestroysCachedDevicesAndCopies) {
  device::Device* cached = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
  ASSERT_NE(cached, nullptr);
  // The copy is made by the factory and therefore cached as well, which gives the count of 2
  // below. That count also needs the cache to be empty at the start, as the fixtures leave it.
  device::Device* copy = DeviceTestAccess::copyDevice(*cached);
  // A weak pointer does not add to the use count, so the 2 checked next is the device and its copy
  // and nothing else.
  const std::weak_ptr<device::SharedDeviceSettings> settings = data(cached).m_sharedSettings;
  ASSERT_EQ(settings.use_count(), 2);
  // lock() makes a temporary owner that is gone at the end of the statement, so it does not keep
  // the settings alive past the clearing.
  EXPECT_EQ(data(copy).m_sharedSettings, settings.lock());
  EXPECT_EQ(DeviceTestAccess::cachedDeviceCount(), 2u);

  // The default device lives outside the cache and keeps its own settings.
  const std::weak_ptr<device::SharedDeviceSettings> defaultSettings =
      data(device::deviceFactory.GetDefaultDevice()).m_sharedSettings;

  device::deviceFactory.ClearDevices();
  EXPECT_EQ(DeviceTestAccess::cachedDeviceCount(), 0u);
  // From here on cached and copy point to destroyed devices and must not be used; the weak pointer
  // is what can still be asked.
  EXPECT_TRUE(settings.expired());
  EXPECT_FALSE(defaultSettings.expired());
}

TEST_F(GlobalFactoryTest, UnknownDevice) {
  const device::Device* unknown = device::deviceFactory.GetUnknownDevice();
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->GetFamily(), FAMILY_UNKNOWN);
  EXPECT_EQ(unknown->GetRawFamilyText(), "Unknown");
  const DevicePrivate& p = data(unknown);
  // Fatal, because the single memory type is taken by index next; the same holds for the two size
  // checks on its shapes.
  ASSERT_EQ(p.m_memoryTypes.size(), 1u);
  const device::MemoryType& fake = p.m_memoryTypes[0];
  EXPECT_EQ(fake.GetName(), "FAKE_MEMORY");
  EXPECT_EQ(DeviceTestAccess::threshold(fake), 0);
  EXPECT_FALSE(fake.IsLUTRAM());
  EXPECT_DOUBLE_EQ(fake.GetSimpleDualPortFMax(), 9999.0);
  ASSERT_EQ(fake.GetMixableDimensionsLists().size(), 1u);
  ASSERT_EQ(fake.GetMixableDimensionsLists()[0].size(), 1u);
  // One shape of 1048576 words by 1024 bits, which is 2 to the power of 30 bits in a block.
  EXPECT_EQ(fake.GetMixableDimensionsLists()[0][0].depth, 1048576u);
  EXPECT_EQ(fake.GetMixableDimensionsLists()[0][0].width, 1024u);
  EXPECT_DOUBLE_EQ(p.m_dspMultiBlockFMax, 1000.0); // the rest keeps the defaults
}

// The families and speed grades a caller lists to a user are those of the
// shipped description, read here from its text; the listing sends no
// message.
TEST_F(GlobalFactoryTest, DescribedFamiliesAreTheShippedOnes) {
  // The expected list is taken from the raw text and not from the factory's reader, so a mistake
  // in that reader cannot show up on both sides.
  std::ifstream in(shippedDescriptionPath());
  // The extra parentheses around the first iterator are needed; without them the line would
  // declare a function named text.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<device::DescribedFamily> expected;
  // Three alternatives with one group each: the name of a family, the name of a speed grade, and
  // an alternative name. The pattern expects double quotes and no attribute besides name, so the
  // shipped file has to keep to that form.
  const std::regex tag("<family name=\"([^\"]*)\">|<speed-grade name=\"([^\"]*)\">|<alternative-name>([^<]*)<");
  // The matches come in the order of the text, so a grade belongs to the family seen last.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
    // Group 1 opens a new family; otherwise group 2 or 3 is added to the current one, so an
    // alternative name is listed right after its grade as a grade of its own. A grade ahead of the
    // first family would be passed over.
    if ((*it)[1].matched)
      expected.push_back({(*it)[1].str(), {}});
    else if (!expected.empty())
      expected.back().speedGrades.push_back((*it)[(*it)[2].matched ? 2 : 3].str());
  }
  const std::vector<device::DescribedFamily> listed = device::deviceFactory.GetDescribedFamilies();
  // Fatal, because the loop indexes both lists with one counter.
  ASSERT_EQ(listed.size(), expected.size());
  for (std::size_t k = 0; k < listed.size(); ++k) {
    EXPECT_EQ(listed[k].name, expected[k].name);
    // Vectors compare element by element, so the grades must also be in the order of the
    // description.
    EXPECT_EQ(listed[k].speedGrades, expected[k].speedGrades) << listed[k].name;
  }
  // A request for a device sends "Opening" and "Found device"; the listing must send neither.
  EXPECT_TRUE(messages.messages.empty());
  // A family name answers requests as GetDevice matches them.
  EXPECT_TRUE(device::familyNameMatches("Helvane IV", "helvane iv"));
  EXPECT_TRUE(device::familyNameMatches("Helvane IV", "HELVANEIV"));
  EXPECT_FALSE(device::familyNameMatches("Helvane IV", "Helvane  IV"));
  // The two arguments are not interchangeable: the first is the element's name, whose spaces may
  // be dropped, and the second is the request, which is taken as it stands.
  EXPECT_FALSE(device::familyNameMatches("HelvaneIV", "Helvane IV"));
}

TEST_F(GlobalFactoryTest, UnknownFamilyOfTheGlobalFactory) {
  EXPECT_EQ(device::deviceFactory.GetDevice("Tindal 10", "", "fast", "auto"), nullptr);
  // One report per family element of the shipped description.
  std::ifstream in(shippedDescriptionPath());
  const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int families = 0;
  // Stepping on by one after a hit keeps find from returning the same position again; npos ends
  // the loop.
  for (std::size_t at = 0; (at = shipped.find("<family name=", at)) != std::string::npos; ++at) ++families;
  // Fixes the number of shipped families, so one added to the description has to be counted here.
  EXPECT_EQ(families, 8);
  // No name matches, so the walk passes each family once and the messages equal the elements
  // counted in the text.
  EXPECT_EQ(messages.count("Found device"), families);
  ASSERT_NE(messages.find("CANNOT_FIND_DEVICE"), nullptr);
  EXPECT_EQ(messages.find("CANNOT_FIND_DEVICE")->parameters.at("devicename"), "Tindal 10");
  // Compares the end of the path alone, since the directories before it depend on where the
  // program runs.
  EXPECT_THAT(messages.find("Opening")->parameters.at("FILENAME"),
              testing::EndsWith("devices/device.xml"));
}

} // namespace
