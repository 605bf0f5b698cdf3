// Hostile and malformed parameter files: a table of files read as defaults
// and as overlays (accepted with which values, or refused with which error),
// and seeded mutations of the default parameter file. No file or network
// access beyond the file itself, no entity expansion, no other exception.

#include "parameters/parameter_manager.h"

#include "../../../xmlinput/hostile_xml.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

using parameters::ParameterError;
using parameters::ReadWriteParameterManager;

// Named, not anonymous: the test programs compile their sources in unity
// batches, where helpers of the same name in other files would clash.
namespace hostile_parameter_file {

const char* const kSecret = "SECRET-PARAMETER";

struct Case {
    std::string label;
    std::string text;
    std::string value; // the value of parameter "a" when accepted
    bool accepted;
    std::string says;  // a fragment of the error when refused
};

std::string withParam(const std::string& attributes, const std::string& prolog = "") {
    return "<?xml version=\"1.0\"?>\n" + prolog + "<parameters>\n  <param name=\"a\" " + attributes +
           "/>\n</parameters>\n";
}

std::vector<Case> hostileCases(const hostile_xml::LoopbackListener& listener, const std::string& secret) {
    // At most a hundred expansions of a 1 MB entity: a 1 MB file whose value
    // would be 99 MB.
    std::string amplified = "<?xml version=\"1.0\"?>\n<!DOCTYPE parameters [<!ENTITY big \"" +
                            std::string(1000000, 'A') + "\">]>\n<parameters><param name=\"a\" value=\"";
    for (int i = 0; i < 99; ++i) {
        amplified += "&big;";
    }
    amplified += "\"/></parameters>\n";
    std::string deep = "<parameters>";
    for (int i = 0; i < 100000; ++i) {
        deep += "<group name=\"g\">";
    }
    return {
        {"plain value", withParam("value=\"1\""), "1", true, ""},
        {"predefined entities and character references", withParam("value=\"&lt;&amp;&#65;&#x42;\""), "<&AB",
         true, ""},
        {"schema hint over the network is ignored",
         "<parameters xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"" +
             listener.url("parameters.xsd") + "\"><param name=\"a\" value=\"2\"/></parameters>",
         "2", true, ""},
        {"external entity naming a file",
         withParam("value=\"&x;\"", "<!DOCTYPE parameters [<!ENTITY x SYSTEM \"file://" + secret + "\">]>\n"), "",
         false, "line 2"},
        {"external entity over the network",
         withParam("value=\"&x;\"", "<!DOCTYPE parameters [<!ENTITY x SYSTEM \"" + listener.url("x") + "\">]>\n"),
         "", false, "DOCTYPE"},
        {"external DTD", withParam("value=\"1\"", "<!DOCTYPE parameters SYSTEM \"" + listener.url("p.dtd") + "\">\n"),
         "", false, "DOCTYPE"},
        {"nested entities", hostile_xml::billionLaughs("parameters"), "", false, "DOCTYPE"},
        {"an entity expanded ninety-nine times", amplified, "", false, "DOCTYPE"},
        {"undeclared entity", withParam("value=\"&x;\""), "", false, "line 3"},
        {"XML version 1.5", "<?xml version=\"1.5\"?>\n<parameters/>", "", false, "version 1.5"},
        {"truncated", withParam("value=\"1\"").substr(0, 40), "", false, "line"},
        {"bytes that are not XML", hostile_xml::notXml(), "", false, "line"},
        {"very deep nesting", deep, "", false, "line 1"},
    };
}

// Every parameter of a manager with its type and flag, grouped ones under
// "group/id/name".
std::map<std::string, std::tuple<std::string, int, bool>> snapshot(const ReadWriteParameterManager& m) {
    std::map<std::string, std::tuple<std::string, int, bool>> all;
    for (const std::string& name : m.getParamNames()) {
        all[name] = {m.getParam(name), m.getParamType(name), m.isEvaluable(name)};
    }
    for (const std::string& group : m.getParamGroupNames()) {
        for (const std::string& id : m.getParamGroupIDs(group)) {
            for (const std::string& name : m.getParamNames(group, id)) {
                all[group + "/" + id + "/" + name] = {m.getParam(group, id, name), m.getParamType(group, id, name),
                                                      m.isEvaluable(group, id, name)};
            }
        }
    }
    return all;
}

TEST(HostileParameterFile, AcceptedWithTheirValuesOrRefusedNamingThePlace) {
    TempDir dir;
    hostile_xml::LoopbackListener listener;
    const std::string secret = dir.write("secret.txt", kSecret);
    const std::string schema = parameters::getParameterXSDFilePath();
    ReadWriteParameterManager overlaid(dir.write("base.xml", withParam("value=\"base\"")), schema);

    for (const Case& c : hostileCases(listener, secret)) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("file.xml", c.text);
        for (const std::string& schemaPath : {schema, std::string()}) {
            SCOPED_TRACE(schemaPath.empty() ? "without schema" : "with schema");
            try {
                const ReadWriteParameterManager manager(path, schemaPath);
                EXPECT_TRUE(c.accepted);
                EXPECT_EQ(manager.getParam("a"), c.value);
            } catch (const ParameterError& e) {
                EXPECT_FALSE(c.accepted) << e.what();
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
                EXPECT_EQ(std::string(e.what()).find(kSecret), std::string::npos) << e.what();
            }
        }
        // Read over the defaults, a refused file changes nothing.
        try {
            overlaid.readFromFile(path);
            EXPECT_TRUE(c.accepted);
            EXPECT_EQ(overlaid.getParam("a"), c.value);
        } catch (const ParameterError&) {
            EXPECT_FALSE(c.accepted);
            EXPECT_EQ(overlaid.getParam("a"), "base");
        }
        overlaid.updateParam("a", "base");
    }
    EXPECT_EQ(listener.connections(), 0);
}

// Seeded mutations of the default parameter file, validated against its
// schema: each is read or refused with ParameterError, and each one read is
// written to a file that reads back to the same parameters.
TEST(HostileParameterFile, MutatedDefaultFileIsReadOrRefused) {
    TempDir dir;
    const std::string schema = parameters::getParameterXSDFilePath();
    const std::string original = hostile_xml::readFile(parameters::getParameterDefaultFilePath());
    ASSERT_FALSE(original.empty());
    hostile_xml::Mutator mutator(2024);
    const std::string path = dir.write("mutated.xml", "");
    const std::string written = (dir.path() / "written.xml").string();
    int read = 0;
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string text = mutator.mutate(original);
        hostile_xml::writeFile(path, text);
        SCOPED_TRACE("mutation " + std::to_string(i));
        try {
            const ReadWriteParameterManager manager(path, schema);
            ++read;
            manager.writeToFile(written);
            const ReadWriteParameterManager back(written, schema);
            EXPECT_EQ(snapshot(back), snapshot(manager)) << text;
        } catch (const ParameterError&) {
            ++refused;
        }
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

} // namespace hostile_parameter_file
