/*
 * Covers reading, validating and writing parameter files. A table of malformed documents goes to
 * the constructor and to readFromFile; both must refuse with ParameterError, and the second must
 * leave the manager as it was. Further tests check which schema applies, that a document cannot
 * bring in other files, and that a written file reads back to equal values, types and flags. Fixed
 * inputs come from the test data, while files made on the spot go into a TempDir. The last test
 * builds managers on several threads at once.
 */
#include "parameters/param_keys.h"
#include "parameters/parameter_manager.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using parameters::ParameterError;
using parameters::ReadWriteParameterManager;

namespace {

// The label reaches the failure output through SCOPED_TRACE, as the contents alone would not say
// which rule they break.
struct MalformedCase {
    const char* label;
    const char* contents;
};

// Each file is rejected with and without a schema: the reader's own checks
// cover what the schema declares.
const MalformedCase kMalformed[] = {
    {"empty file", ""},
    {"not well formed", "<parameters><param name='a' value='1'></parameters>"},
    {"wrong root", "<params><param name='a' value='1'/></params>"},
    {"unknown element", "<parameters><setting name='a' value='1'/></parameters>"},
    {"text in root", "<parameters>hello<param name='a' value='1'/></parameters>"},
    {"missing value", "<parameters><param name='a'/></parameters>"},
    {"missing name", "<parameters><param value='1'/></parameters>"},
    {"empty name", "<parameters><param name='' value='1'/></parameters>"},
    {"unknown type", "<parameters><param name='a' type='float' value='1'/></parameters>"},
    {"bad evaluable", "<parameters><param name='a' value='1' evaluable='yes'/></parameters>"},
    {"unexpected attribute", "<parameters><param name='a' value='1' unit='MHz'/></parameters>"},
    {"element in param", "<parameters><param name='a' value='1'><param name='b' value='2'/></param></parameters>"},
    {"param given twice", "<parameters><param name='a' value='1'/><param name='a' value='2'/></parameters>"},
    {"group given twice",
     "<parameters><group name='g'><instance id='default'/></group>"
     "<group name='g'><instance id='x'/></group></parameters>"},
    {"instance given twice",
     "<parameters><group name='g'><instance id='x'/><instance id='x'/></group></parameters>"},
    {"param twice in instance",
     "<parameters><group name='g'><instance id='x'><param name='a' value='1'/>"
     "<param name='a' value='1'/></instance></group></parameters>"},
    {"group without instance", "<parameters><group name='g'/></parameters>"},
    {"group without name", "<parameters><group><instance id='x'/></group></parameters>"},
    {"instance without id", "<parameters><group name='g'><instance/></group></parameters>"},
    {"param directly in group", "<parameters><group name='g'><param name='a' value='1'/></group></parameters>"},
    {"two roots", "<parameters/><parameters/>"},
};

TEST(ParameterFile, MalformedFilesAreRejectedWithTheFileNamed) {
    TempDir dir;
    const std::string schema = parameters::getParameterXSDFilePath();
    for (const MalformedCase& c : kMalformed) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("bad.xml", c.contents);
        for (const std::string& schemaPath : {schema, std::string()}) {
            SCOPED_TRACE(schemaPath.empty() ? "without schema" : "with schema");
            try {
                ReadWriteParameterManager manager(path, schemaPath);
                // A non-fatal failure, so the remaining cases still run after one is wrongly
                // accepted.
                ADD_FAILURE() << "accepted";
            } catch (const ParameterError& e) {
                // The full path has to appear in the message, whichever stage refused the file.
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
        }
    }
}

// One manager takes the whole table, so a trace left by an early case would still show at the end.
TEST(ParameterFile, MalformedOverlayIsRejectedAndChangesNothing) {
    TempDir dir;
    ReadWriteParameterManager manager(testData("defaults.xml"), parameters::getParameterXSDFilePath());
    for (const MalformedCase& c : kMalformed) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(manager.readFromFile(dir.write("bad.xml", c.contents)), ParameterError);
    }
    // The case "param given twice" holds a valid a='1' before the duplicate, and several others
    // open a group g, so a reader that stored entries while parsing would leave them behind. Width
    // shows that the earlier contents survived.
    EXPECT_EQ(manager.getParamNames().count("a"), 0u);
    EXPECT_FALSE(manager.hasGroup("g"));
    EXPECT_EQ(manager.getParam("Width"), "42");
}

TEST(ParameterFile, MinimalFilesAreAccepted) {
    TempDir dir;
    const std::string schema = parameters::getParameterXSDFilePath();
    const ReadWriteParameterManager empty(dir.write("empty.xml", "<parameters/>"), schema);
    EXPECT_TRUE(empty.getParamNames().empty());
    EXPECT_TRUE(empty.getParamGroupNames().empty());

    // An empty value, digits for the boolean, an instance without parameters.
    const ReadWriteParameterManager small(
        dir.write("small.xml", "<?xml version='1.0'?>\n<!-- c -->\n<parameters>\n"
                               "  <param name='e' value='' evaluable='1'/>\n"
                               "  <group name='g'><instance id='only'/></group>\n</parameters>\n"),
        schema);
    // An empty value is kept as a value, unlike the missing attribute, which the table above lists
    // as an error.
    EXPECT_EQ(small.getParam("e"), "");
    EXPECT_TRUE(small.isEvaluable("e"));
    // The element names no type, and string is the result.
    EXPECT_EQ(small.getParamType("e"), parameters::PARAM_TYPE_STRING);
    EXPECT_TRUE(small.getParamNames("g", "only").empty());
}

TEST(ParameterFile, SchemaThatIsNotASchemaIsAnError) {
    TempDir dir;
    // Well-formed XML, but its root is not a schema element; broken.xsd below is not even well
    // formed. Both must end in ParameterError instead of silently switching validation off.
    const std::string notSchema = dir.write("not.xsd", "<parameters/>");
    try {
        ReadWriteParameterManager manager(testData("defaults.xml"), notSchema);
        FAIL() << "no error";
    } catch (const ParameterError& e) {
        // The schema's own path must be in the message, or the user would look for the fault in
        // the parameter file.
        EXPECT_NE(std::string(e.what()).find(notSchema), std::string::npos) << e.what();
    }
    EXPECT_THROW(ReadWriteParameterManager(testData("defaults.xml"), dir.write("broken.xsd", "<xs:schema")),
                 ParameterError);
}

TEST(ParameterFile, TheGivenSchemaDecides) {
    TempDir dir;
    const std::string digits = testData("digits_only.xsd");
    const std::string numbers = dir.write("numbers.xml", "<parameters><param name='a' value='12'/></parameters>");
    const std::string words = dir.write("words.xml", "<parameters><param name='a' value='twelve'/></parameters>");

    EXPECT_EQ(ReadWriteParameterManager(numbers, digits).getParam("a"), "12");
    // Only the schema forbids these: they pass without it.
    EXPECT_THROW(ReadWriteParameterManager(words, digits), ParameterError);
    // Other tests here load this same file under the standard schema, so its refusal comes from
    // the schema passed in.
    EXPECT_THROW(ReadWriteParameterManager(testData("defaults.xml"), digits), ParameterError);
    EXPECT_EQ(ReadWriteParameterManager(words, "").getParam("a"), "twelve");

    // Files read later are validated against the manager's schema too.
    ReadWriteParameterManager manager(numbers, digits);
    EXPECT_THROW(manager.readFromFile(words), ParameterError);
    // The refused overlay leaves the value read at construction.
    EXPECT_EQ(manager.getParam("a"), "12");
}

TEST(ParameterFile, DocumentsCannotPullInOtherFiles) {
    TempDir dir;
    // Holds a complete param element, so expanding the entity inside the root would yield a
    // plausible document with a parameter named leaked.
    const std::string secret = dir.write("secret.xml", "<param name='leaked' value='1'/>");
    const std::string schema = parameters::getParameterXSDFilePath();

    // An external entity naming a local file is never opened: the document
    // is rejected for its document type, before the entity is even read.
    const std::string entity = dir.write(
        "entity.xml", "<?xml version='1.0'?>\n<!DOCTYPE parameters [<!ENTITY x SYSTEM 'file://" + secret +
                          "'>]>\n<parameters>&x;</parameters>");
    for (const std::string& schemaPath : {schema, std::string()}) {
        try {
            ReadWriteParameterManager manager(entity, schemaPath);
            ADD_FAILURE() << "accepted, with " << manager.getParamNames().size() << " parameters";
        } catch (const ParameterError& e) {
            // Looking for DOCTYPE pins the reason: a refusal whose message does not mention it
            // would not pass.
            EXPECT_NE(std::string(e.what()).find("DOCTYPE"), std::string::npos) << e.what();
        }
    }

    // A schema named by the document itself is not loaded: the stricter
    // schema that the document names would reject it.
    const std::string hinted = dir.write(
        "hinted.xml", "<parameters xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                      "xsi:noNamespaceSchemaLocation='file://" + testData("digits_only.xsd") +
                      "'><param name='a' value='words'/></parameters>");
    EXPECT_EQ(ReadWriteParameterManager(hinted, schema).getParam("a"), "words");
    EXPECT_EQ(ReadWriteParameterManager(hinted, "").getParam("a"), "words");
}

TEST(ParameterFile, WrittenFileReadsBackToTheSameParameters) {
    TempDir dir;
    const std::string schema = parameters::getParameterXSDFilePath();
    ReadWriteParameterManager manager(testData("defaults.xml"), schema);
    manager.readFromFile(testData("overlay.xml"));
    // Markup characters, both kinds of quote and trailing spaces exercise the escaping. Tab,
    // carriage return and line feed are the hard part: an XML parser turns them into spaces when
    // they stand raw in an attribute, so they have to be written as character references.
    manager.updateParam("Label", "a<b & \"c\" 'd'\t\r\n  e  ");
    manager.updateParam("Bus", "new", "Endian", "Big Endian");
    manager.updateParam("Untyped", "\xc3\xa9t\xc3\xa9");  // UTF-8 text

    const std::string path = (dir.path() / "written.xml").string();
    manager.writeToFile(path);
    // No .tmp file may remain beside the target after a successful write; the next test checks the
    // same after a failed one.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // Read over an empty start, validated: everything comes from the file.
    ReadWriteParameterManager reread(dir.write("empty.xml", "<parameters/>"), schema);
    reread.readFromFile(path);
    // ASSERT instead of EXPECT, because the loop asks reread for names taken from manager, which
    // makes sense only if the two sets agree.
    ASSERT_EQ(reread.getParamNames(), manager.getParamNames());
    for (const std::string& name : manager.getParamNames()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(reread.getParam(name), manager.getParam(name));
        EXPECT_EQ(reread.getParamType(name), manager.getParamType(name));
        EXPECT_EQ(reread.isEvaluable(name), manager.isEvaluable(name));
    }
    ASSERT_EQ(reread.getParamGroupNames(), manager.getParamGroupNames());
    for (const std::string& group : manager.getParamGroupNames()) {
        ASSERT_EQ(reread.getParamGroupIDs(group), manager.getParamGroupIDs(group)) << group;
        for (const std::string& id : manager.getParamGroupIDs(group)) {
            ASSERT_EQ(reread.getParamNames(group, id), manager.getParamNames(group, id));
            for (const std::string& name : manager.getParamNames(group, id)) {
                SCOPED_TRACE(group + "/" + id + "/" + name);
                EXPECT_EQ(reread.getParam(group, id, name), manager.getParam(group, id, name));
                EXPECT_EQ(reread.getParamType(group, id, name), manager.getParamType(group, id, name));
                EXPECT_EQ(reread.isEvaluable(group, id, name), manager.isEvaluable(group, id, name));
            }
        }
    }
    // Compared with the literal as well, since the loop above would also pass if both managers had
    // altered the text in the same way.
    EXPECT_EQ(reread.getParam("Label"), "a<b & \"c\" 'd'\t\r\n  e  ");
    EXPECT_EQ(reread.getParam("Bus", "new", "Endian"), "Big Endian");
}

TEST(ParameterFile, UnwritableValuesAndPlacesAreErrorsThatLeaveNoFile) {
    TempDir dir;
    ReadWriteParameterManager manager(testData("defaults.xml"), "");
    const std::string existing = dir.write("existing.xml", "old contents");

    // The character 0x07 is not allowed in XML 1.0 even as a character reference, so it cannot be
    // escaped and the writer has to refuse.
    manager.updateParam("Label", std::string("bell\x07"));
    EXPECT_THROW(manager.writeToFile(existing), ParameterError);
    std::ifstream in(existing);
    std::stringstream kept;
    kept << in.rdbuf();
    // The refused write must not have truncated or replaced the target.
    EXPECT_EQ(kept.str(), "old contents");
    EXPECT_FALSE(std::filesystem::exists(existing + ".tmp"));

    // With a writable value back in place, the next error has to come from the missing directory.
    manager.updateParam("Label", "fine");
    EXPECT_THROW(manager.writeToFile((dir.path() / "no" / "such" / "dir.xml").string()), ParameterError);
    // The same manager can still write after two failures, and this time the existing file is
    // replaced.
    manager.writeToFile(existing);
    const ReadWriteParameterManager reread(existing, parameters::getParameterXSDFilePath());
    EXPECT_EQ(reread.getParam("Label"), "fine");
}

TEST(ParameterFile, ManagersAreReadOnSeveralThreadsAtOnce) {
    const std::string schema = parameters::getParameterXSDFilePath();
    constexpr int kThreads = 4;
    constexpr int kReads = 10;
    // One counter per thread: the workers write to separate elements and need no lock.
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kReads; ++i) {
                try {
                    // Built anew in each round, so the threads share no manager, just the input
                    // files and whatever the libraries keep per process.
                    ReadWriteParameterManager manager(testData("defaults.xml"), schema);
                    manager.readFromFile(testData("overlay.xml"));
                    if (manager.getParam("Bus", "third", "Width") == "64") {
                        // Counts a round that read both files and found the expected value. An
                        // exception is swallowed and leaves the count short; escaping the thread
                        // function, it would end the process through std::terminate.
                        ++good[t];
                    }
                } catch (const std::exception&) {
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // The counters may be read without a lock once the joins have returned.
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        // A single failed round out of ten shows as 9 for its thread.
        EXPECT_EQ(good[t], kReads) << "thread " << t;
    }
}

} // namespace
