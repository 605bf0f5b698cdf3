// Hostile and malformed device descriptions, tried as an attacker would:
// through GetDeviceFromFile, through GetDevice on a data folder of the test's
// own (in a child process), and as seeded mutations of the shipped file.
// Every one is read or ends with the keyed error at its place in the file:
// no device from a bad file, no abort, no file named by the document read,
// no network connection, bounded time.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scratch_dir.h"

#include "../xmlinput/hostile_xml.h"
#include "device/device.h"
#include "device/device_private.h"
#include "device_file_support.h"
#include "recording_handler.h"
#include "ostrel_test_paths.h"

// Named, not anonymous: the test programs compile their sources in unity
// batches, where helpers of the same name in other files would clash.
namespace hostile_description {

namespace fs = std::filesystem;
using device_test::RecordingMessages;
using device_test::ScopedGlobalMessages;
using device_test::ScopedRecordingHandler;
using device_test::shippedDescriptionPath;
using device_test::shippedSchemaPath;
using testing::HasSubstr;

const char* const kSecret = "SECRET-PART-NAME";

struct HostileCase {
  std::string label;
  std::string text;
  bool readable;      // a device is built (from a file whose hostile part is ignored)
  std::uint64_t line; // the error's line; 0: any line
  std::string says;   // a fragment of the error text
};

std::string family(const std::string& tag, const std::string& speedGrade) {
  return "<" + tag + " name=\"Fam\">\n  <speed-grade name=\"1\">" + speedGrade + "</speed-grade>\n</" + tag +
         ">\n";
}

std::string document(const std::string& body, const std::string& prolog = "") {
  return "<?xml version=\"1.0\"?>\n" + prolog + "<device-families>\n" + body + "</device-families>\n";
}

// Requests are for the family "Fam", speed grade "1". A family under the
// tag "series" is not checked by the schema; one under "family" is.
std::vector<HostileCase> hostileCases(const hostile_xml::LoopbackListener& listener, const std::string& secret) {
  const std::string shipped = hostile_xml::readFile(shippedDescriptionPath());
  std::string deep = "<series name=\"Fam\"><speed-grade name=\"1\">";
  for (int i = 0; i < 100000; ++i)
    deep += "<x>";
  return {
      {"external entity naming a file",
       document(family("series", "<default-device>&x;</default-device>"),
                "<!DOCTYPE device-families [ <!ENTITY x SYSTEM \"file://" + secret + "\"> ]>\n"),
       false, 2, "DOCTYPE"},
      {"external entity over the network",
       document(family("family", "<default-device>&x;</default-device>"),
                "<!DOCTYPE device-families [ <!ENTITY x SYSTEM \"" + listener.url("entity") + "\"> ]>\n"),
       false, 2, "DOCTYPE"},
      {"external DTD", document(family("family", ""), "<!DOCTYPE device-families SYSTEM \"" +
                                                          listener.url("device.dtd") + "\">\n"),
       false, 2, "DOCTYPE"},
      {"parameter entity",
       document(family("family", ""), "<!DOCTYPE device-families [ <!ENTITY % p SYSTEM \"" +
                                          listener.url("parameter") + "\"> %p; ]>\n"),
       false, 2, "DOCTYPE"},
      {"nested entities", hostile_xml::billionLaughs("device-families"), false, 2, "DOCTYPE"},
      {"XML version 1.5", "<?xml version=\"1.5\"?>\n<device-families/>\n", false, 1, "version 1.5"},
      {"white space around a number",
       document(family("family", "\n    <lab-length> 10 </lab-length>")), false, 5, "' 10 '"},
      {"white space around a number, unchecked family",
       document(family("series", "\n    <lab-length> 10 </lab-length>")), false, 5,
       "element \"lab-length\": \" 10 \" is not an integer"},
      {"integer out of range",
       document(family("family", "\n    <num-inputs-to-LUT>4294967296</num-inputs-to-LUT>")), false, 5,
       "'4294967296'"},
      {"integer out of range, unchecked family",
       document(family("series", "\n    <num-inputs-to-LUT>4294967296</num-inputs-to-LUT>")), false, 5,
       "is not an integer"},
      {"real out of range, unchecked family",
       document(family("series", "\n    <routing-delay>1e999</routing-delay>")), false, 5, "is not a real"},
      {"attribute out of range, unchecked family",
       document("<series name=\"Fam\">\n  <speed-grade name=\"1\"/>\n  <memories>\n"
                "    <memory size=\"1K\" threshold-group=\"small\" lut4-cost=\"99999999999\"/>\n"
                "  </memories>\n</series>\n"),
       false, 6, "attribute \"lut4-cost\""},
      {"truncated file", shipped.substr(0, shipped.size() * 3 / 5), false, 0, ""},
      {"empty file", "", false, 0, ""},
      {"bytes that are not XML", hostile_xml::notXml(), false, 0, ""},
      {"very deep nesting", document(deep), false, 3, "nested deeper than"},
      {"schema hint over the network is ignored",
       "<?xml version=\"1.0\"?>\n<device-families xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xsi:noNamespaceSchemaLocation=\"" +
           listener.url("device.xsd") + "\">\n" + family("family", "<default-device>P1</default-device>") +
           "</device-families>\n",
       true, 0, ""},
  };
}

class HostileDescriptionTest : public testing::Test {
protected:
  HostileDescriptionTest() {
    factory.m_messageInterface = &messages;
    secret = write("secret.txt", kSecret);
  }

  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = (directory / name).string();
    hostile_xml::writeFile(path, text);
    return path;
  }

  const ostrel_test::ScratchDir scratch{"hostile_device"};
  const fs::path directory = scratch.path();
  std::string secret;
  hostile_xml::LoopbackListener listener;
  ScopedGlobalMessages globalMessages;
  RecordingMessages messages;
  device::DeviceFactoryPrivate factory;
};

TEST_F(HostileDescriptionTest, GetDeviceFromFileGivesTheKeyedErrorAndNothingElse) {
  for (const HostileCase& c : hostileCases(listener, secret)) {
    SCOPED_TRACE(c.label);
    messages.messages.clear();
    ScopedRecordingHandler restrictions;
    const std::string file = write("device.xml", c.text);
    const device::Device* d = factory.GetDeviceFromFile(shippedSchemaPath(), file, "Fam", "", "1", "auto", true);
    EXPECT_TRUE(restrictions.reports.empty());
    for (const auto& m : messages.messages)
      for (const auto& [key, value] : m.parameters)
        EXPECT_THAT(value, testing::Not(HasSubstr(kSecret))) << m.id << " " << key;
    if (c.readable) {
      ASSERT_NE(d, nullptr);
      EXPECT_TRUE(messages.ids("error").empty());
      EXPECT_EQ(d->GetPartName(), "P1");
      factory.ClearDevices();
      continue;
    }
    EXPECT_EQ(d, nullptr);
    EXPECT_TRUE(factory.m_devices.empty());
    ASSERT_EQ(messages.ids("error"), std::vector<std::string>{"ERROR_PARSING_DEVICES_FILE"});
    const auto& parameters = messages.find("ERROR_PARSING_DEVICES_FILE")->parameters;
    EXPECT_EQ(parameters.at("filename"), file);
    if (c.line != 0) {
      EXPECT_EQ(parameters.at("line"), std::to_string(c.line)) << parameters.at("error");
      EXPECT_NE(parameters.at("column"), "0");
    }
    EXPECT_THAT(parameters.at("error"), HasSubstr(c.says));
  }
  EXPECT_EQ(listener.connections(), 0);
}

// GetDevice finds "devices" above the folder of the libraries: the program
// and the libraries are copied into a folder of the test's own, beside a
// "devices" folder that holds each hostile file in turn.
TEST_F(HostileDescriptionTest, GetDeviceOnADataFolderOfItsOwn) {
  const fs::path build(ostrel_test::buildDir());
  fs::create_directories(directory / "bin");
  fs::create_directories(directory / "lib");
  fs::create_directories(directory / "devices");
  const fs::path probe = directory / "bin" / "device_request_probe";
  fs::copy_file(build / "bin" / "device_request_probe", probe);
  for (const char* library : {"libdevice.so", "libutil.so", "libsimulation.so", "libxmlinput.so"})
    fs::copy_file(build / "lib" / library, directory / "lib" / library);
  fs::copy_file(shippedSchemaPath(), directory / "devices" / "device.xsd");
  const std::string description = (directory / "devices" / "device.xml").string();
  const std::string output = (directory / "output.txt").string();

  // The folder works: the shipped description gives the default family.
  hostile_xml::writeFile(description, hostile_xml::readFile(shippedDescriptionPath()));
  hostile_xml::ChildResult shipped = hostile_xml::runChild({probe.string(), "Helvane IV", "fast"}, output, 60);
  ASSERT_TRUE(shipped.exited) << shipped.output;
  EXPECT_THAT(shipped.output, HasSubstr("device: built part=HV4-"));

  for (const HostileCase& c : hostileCases(listener, secret)) {
    SCOPED_TRACE(c.label);
    hostile_xml::writeFile(description, c.text);
    // Far more processor time than a request needs; an endless expansion
    // would end by SIGXCPU instead of by an exit.
    const hostile_xml::ChildResult result = hostile_xml::runChild({probe.string(), "Fam", "1"}, output, 60);
    EXPECT_TRUE(result.exited) << "signal " << result.status << "\n" << result.output;
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_THAT(result.output, testing::Not(HasSubstr(kSecret)));
    if (c.readable) {
      EXPECT_THAT(result.output, HasSubstr("device: built part=P1"));
      continue;
    }
    EXPECT_THAT(result.output, HasSubstr("device: none"));
    EXPECT_THAT(result.output, HasSubstr("error ERROR_PARSING_DEVICES_FILE column="));
    EXPECT_THAT(result.output, HasSubstr("filename=" + description));
    if (c.line != 0) {
      EXPECT_THAT(result.output, HasSubstr(" line=" + std::to_string(c.line)));
    }
  }

  // With the default interface the keyed error ends the process with its
  // exit code, not by an abort.
  hostile_xml::writeFile(description, "<?xml version=\"1.5\"?>\n<device-families/>\n");
  const hostile_xml::ChildResult ended =
      hostile_xml::runChild({probe.string(), "Fam", "1", "default-interface"}, output, 60);
  EXPECT_TRUE(ended.exited) << "signal " << ended.status;
  EXPECT_EQ(ended.status, 1) << ended.output;
  EXPECT_EQ(listener.connections(), 0);
}

// Seeded mutations of the shipped description, in shards that run in
// parallel. Each either gives a device without an error, or ends with keyed
// errors; no exception, no abort. The only restriction a file the schema
// accepts can still raise is an include that names no definition read
// before it (a reference the schema cannot follow).
class MutatedDescriptionTest : public HostileDescriptionTest, public testing::WithParamInterface<int> {};

TEST_P(MutatedDescriptionTest, IsReadOrEndsWithAKeyedError) {
  const std::string shipped = hostile_xml::readFile(shippedDescriptionPath());
  const char* const families[] = {"Helvane IV", "Quorvel V", "Helvane V", "Helvane 10", "Dorsa II GX"};
  const std::set<std::string> keyedErrors = {"ERROR_PARSING_DEVICES_FILE", "CANNOT_FIND_DEVICE",
                                             "NO_DEFINITION_FOR_SPEED_GRADE_IN_FAMILY"};
  hostile_xml::Mutator mutator(1000 + static_cast<std::uint64_t>(GetParam()));
  const std::string file = (directory / "mutated.xml").string();
  int read = 0;
  int refused = 0;
  for (int i = 0; i < 500; ++i) {
    const std::string text = mutator.mutate(shipped);
    hostile_xml::writeFile(file, text);
    SCOPED_TRACE("mutation " + std::to_string(i) + " of shard " + std::to_string(GetParam()));
    device::DeviceFactoryPrivate fresh;
    messages.messages.clear();
    globalMessages.messages.clear();
    fresh.m_messageInterface = &messages;
    ScopedRecordingHandler restrictions;
    const device::Device* d = nullptr;
    EXPECT_NO_THROW(d = fresh.GetDeviceFromFile(shippedSchemaPath(), file, families[i % 5], "", "fast",
                                                "auto", true));
    for (const std::string& expression : restrictions.expressions())
      EXPECT_EQ(expression, "includeDSP") << text;
    const std::vector<std::string> errors = messages.ids("error");
    for (const std::string& id : errors)
      EXPECT_EQ(keyedErrors.count(id), 1u) << id;
    if (d != nullptr && errors.empty())
      ++read;
    else
      ++refused;
    if (d == nullptr) {
      EXPECT_FALSE(errors.empty());
    }
  }
  // Both outcomes occur: the mutations are neither all harmless nor all fatal.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, MutatedDescriptionTest, testing::Range(0, 4));

} // namespace hostile_description
