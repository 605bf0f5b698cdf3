// The cell-name map reader over small fixture files: the rules of the line
// scanner (module start and end, the two sections, the port and parameter
// lines, tokens and their values), its two failures, the lookups of a module,
// the printing of the parameter names, an over-long line and a large map.

#include <gtest/gtest.h>
#include "isolated_case.h"

#include "scratch_dir.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ketrel/cell_map.h"
#include "ketrel/sim_message.h"
#include "matlab/host.h"

namespace fs = std::filesystem;

namespace {

// Feeds small map texts to the reader and checks three results: the code Read returns, the modules
// it stored, and the messages it left. A test hands its text to ReadOk when the read must succeed
// without a message, or to ReadText when it judges the result itself. Messages then turns the
// message list into comparable strings. That list is one shared instance, so it is cleared before
// and after each test; otherwise a leftover message would break the checks for an empty or exact
// list.
class CellMap : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::MessageList::Instance().Clear();
    }
    void TearDown() override {
        Sim::MessageList::Instance().Clear();
    }

    // Writes the text as a map file and reads it; `result` holds Read's answer.
    std::unique_ptr<XmlMapSmc> ReadText(const std::string& text, int32_t& result, const std::string& name = "map.xml") {
        const std::string path = (dir_ / name).string();
        // Binary mode keeps the bytes as given, which matters because the tests depend on exact
        // line feeds and line lengths. The stream is a temporary that closes at the end of this
        // statement, so the whole text is on disk before Read opens the file. A second call with
        // the same name replaces the file.
        std::ofstream(path, std::ios::binary) << text;
        auto map = std::make_unique<XmlMapSmc>(path);
        result = map->Read();
        return map;
    }
    std::unique_ptr<XmlMapSmc> ReadOk(const std::string& text) {
        int32_t result = 0;
        auto map = ReadText(text, result);
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        // A failed read is therefore reported here and the caller still gets the map, so callers
        // check a module with ASSERT before using it.
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(Sim::MessageList::Instance().Empty());
        return map;
    }
    // Takes the pending messages and gives each as "level:text", for example "3:Unable to open
    // ..." for level 3. Taking them has to empty the list: the loop over malformed files calls
    // this once per file and expects exactly one message each time.
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const Sim::Message& m : Sim::MessageList::Instance().Take())
            texts.push_back(std::to_string(m.level) + ":" + m.text);
        return texts;
    }
    std::string Path(const std::string& name = "map.xml") const { return (dir_ / name).string(); }

    const ostrel_test::ScratchDir scratch_{"cell_map"};
    // Must stay declared after scratch_: members are initialized in declaration order and this one
    // reads the directory's path.
    const fs::path dir_ = scratch_.path();
};

// A complete, well-formed map shared by two tests. It also carries things the reader has to pass
// over: the XML declaration, the enclosing element, and attributes after the first two, such as
// Type, Default and Extra.
const char* const kAdder =
    "<?xml version=\"1.0\"?>\n"
    "<KetrelMap>\n"
    "  <Module VName=\"ADD\" type_code=\"4\">\n"
    "    <ParameterSection n_Parameters=\"2\">\n"
    "      <Param VName=\"WIDTH\" SimName=\"width_o\" Type=\"int\" Default=\"8\"/>\n"
    "      <Param VName=\"SIGNED\" SimName=\"signed\" Type=\"int\" Default=\"0\"/>\n"
    "    </ParameterSection>\n"
    "    <PortSection>\n"
    "      <InpPort VName=\"A\" SimName=\"dataa\" Extra=\"ignored\"/>\n"
    "      <InpPort VName=\"B\" SimName=\"datab\"/>\n"
    "      <ClkPort VName=\"CK\" SimName=\"clock\"/>\n"
    "      <OutPort VName=\"S\" SimName=\"result\"/>\n"
    "    </PortSection>\n"
    "  </Module>\n"
    "</KetrelMap>\n";

TEST_F(CellMap, AModuleWithItsSectionsAndTheLookups) {
    ketrel_case::Isolated([&] {
        auto map = ReadOk(kAdder);
        ASSERT_TRUE(map->HasModule("ADD"));
        // "add" differs from the stored "ADD" only in case, so a lookup that folds case would be
        // caught here.
        EXPECT_FALSE(map->HasModule("add"));  // names are case-sensitive
        EXPECT_EQ(map->GetModule("add"), nullptr);
        EXPECT_EQ(map->Modules().size(), 1u);  // a failed lookup adds nothing
        LibModule* m = map->GetModule("ADD");
        EXPECT_EQ(m->GetName(), "ADD");
        EXPECT_EQ(m->type_code, 4);
        EXPECT_EQ(m->GetParameterName("WIDTH"), "width_o");
        EXPECT_EQ(m->GetParameterName("SIGNED"), "signed");
        EXPECT_TRUE(m->HasInputPort("A"));
        EXPECT_EQ(m->GetInputPortName("A"), "dataa");
        EXPECT_EQ(m->GetInputPortName("B"), "datab");
        EXPECT_FALSE(m->IsClockPort("A"));
        // A clock port is an input: the three answers of a clock port.
        EXPECT_TRUE(m->HasInputPort("CK"));
        EXPECT_TRUE(m->IsClockPort("CK"));
        EXPECT_EQ(m->GetInputPortName("CK"), "clock");
        EXPECT_TRUE(m->HasOutputPort("S"));
        // Inputs and outputs are looked up separately: "S" is known only as an output. Asking for
        // a name on the wrong side, or for an unknown one such as "Q", gives an empty string or
        // false and no error.
        EXPECT_FALSE(m->HasInputPort("S"));
        EXPECT_EQ(m->GetOutputPortName("S"), "result");
        EXPECT_EQ(m->GetOutputPortName("A"), "");
        EXPECT_EQ(m->GetInputPortName("Q"), "");
        EXPECT_FALSE(m->IsClockPort("Q"));
        // Clock ports share the input list and keep their place in the file: A, B, then CK at
        // index 2.
        ASSERT_EQ(m->InputPorts().size(), 3u);
        EXPECT_EQ(m->InputPorts()[2].netlistName, "CK");
        EXPECT_TRUE(m->InputPorts()[2].isClock);
    });
}

TEST_F(CellMap, TheTwoFailuresAndTheirTexts) {
    ketrel_case::Isolated([&] {
        auto missing = std::make_unique<XmlMapSmc>(Path("absent.xml"));
        EXPECT_EQ(missing->Read(), -1);
        // This also drains the message, so the first malformed file below starts with an empty
        // list.
        EXPECT_EQ(Messages(), std::vector<std::string>{"3:Unable to open " + Path("absent.xml")});

        struct Case {
            const char* what;
            std::string text;
        };
        // Each of these files can be opened but leaves no module stored, and that is what makes
        // Read answer -1. Starting a module is not enough: in the fourth case the end line comes
        // while no module is open, and X is then begun but never ended.
        const Case cases[] = {
            {"an empty file", ""},
            {"a module without its end line",
             "<Module VName=\"X\" type_code=\"1\">\n<PortSection>\n<InpPort VName=\"d\" SimName=\"d\"/>\n"},
            {"an end line without its line feed", "<Module VName=\"X\" type_code=\"1\">\n</Module>"},
            {"an end line before any module", "</Module>\n<Module VName=\"X\" type_code=\"1\">\n"},
            {"lines of other elements only", "<KetrelMap>\n<PortSection>\n</KetrelMap>\n"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            int32_t result = 0;
            auto map = ReadText(c.text, result);
            // Unfinished modules alone do not cause the failure: ModuleBoundaries has one too, yet
            // its read succeeds because other modules were stored.
            EXPECT_EQ(result, -1);
            EXPECT_FALSE(map->HasModule("X"));
            EXPECT_EQ(Messages(), std::vector<std::string>{"3:Incorrect KetrelC XML Mapping file format : " + Path()});
        }
    });
}

TEST_F(CellMap, ModuleBoundaries) {
    ketrel_case::Isolated([&] {
        // The later of two modules of one name is found; a module without its end
        // line is not stored; the last line without a line feed is not read; a
        // line holding both markers ends the module only; text around the
        // markers does not matter.
        auto map = ReadOk(
            "<Module VName=\"M\" type_code=\"1\">\n"
            "</Module>\n"
            "junk<Module VName=\"M\" type_code=\"2\">junk\n"
            "<PortSection>\n"
            "<InpPort VName=\"d\" SimName=\"second\"/>\n"
            "</PortSection>\n"
            "text</Module>text\n"
            "<Module VName=\"Lost\" type_code=\"3\">\n"
            "<Module VName=\"Both\" type_code=\"4\"></Module>\n"
            "<Module VName=\"Kept\" type_code=\"5\">\n"
            "</Module>\n"
            "<Module VName=\"Unended\" type_code=\"6\">\n"
            "</Module>");
        ASSERT_TRUE(map->HasModule("M"));
        // The second M replaces the first as a whole, so its type code 2 and its port are the ones
        // found.
        EXPECT_EQ(map->GetModule("M")->type_code, 2);
        EXPECT_EQ(map->GetModule("M")->GetInputPortName("d"), "second");
        // The line holding both markers is an end line: it stores the current
        // module "Lost" and starts no module "Both".
        EXPECT_TRUE(map->HasModule("Lost"));
        EXPECT_FALSE(map->HasModule("Both"));
        EXPECT_TRUE(map->HasModule("Kept"));
        EXPECT_FALSE(map->HasModule("Unended"));
        // M, Lost and Kept: the repeated name M counts once.
        EXPECT_EQ(map->Modules().size(), 3u);
    });
}

TEST_F(CellMap, SectionsAndLinesOutsideThem) {
    ketrel_case::Isolated([&] {
        // Each misplaced line has a name of its own, so the checks below can tell which rule let
        // it through. ReadOk also requires an empty message list, so such lines have to be dropped
        // silently.
        auto map = ReadOk(
            "<Param VName=\"outside\" SimName=\"module\"/>\n"
            "<Module VName=\"S\" type_code=\"7\">\n"
            "<Param VName=\"early\" SimName=\"no_section\"/>\n"
            "<InpPort VName=\"early\" SimName=\"no_section\"/>\n"
            "<ParameterSection n_Parameters=\"0\">\n"
            "<Param VName=\"zero\" SimName=\"zero_section\"/>\n"
            "</ParameterSection>\n"
            "<ParameterSection n_Parameters=\"10\">\n"
            "<Param VName=\"ten\" SimName=\"first\"/>\n"
            "<Param VName=\"ten\" SimName=\"later\"/>\n"
            "<Param\tVName=\"tab\" SimName=\"not_a_marker\"/>\n"
            "</ParameterSection>\n"
            "<Param VName=\"after\" SimName=\"closed\"/>\n"
            "<PortSection>\n"
            "<InpPort VName=\"d\" SimName=\"data\"/>\n"
            "<InpPort VName=\"d\" SimName=\"second_d\"/>\n"
            "<ClkPort VName=\"d\" SimName=\"clock_d\"/>\n"
            "<OutPort VName=\"q\" SimName=\"result\"/>\n"
            "<InpPort/>\n"
            "</PortSection>\n"
            "<OutPort VName=\"late\" SimName=\"closed\"/>\n"
            "<PortSection>\n"
            "</Module>\n"
            // The section flags are not reset at module boundaries: the port
            // section opened above is still open here.
            "<Module VName=\"T\" type_code=\"x9\">\n"
            "<InpPort VName=\"carried\" SimName=\"over\"/>\n"
            "</Module>\n");
        LibModule* s = map->GetModule("S");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->type_code, 7);
        EXPECT_EQ(s->ParameterNames().count("early"), 0u);
        // A section announcing 0 parameters is not opened, so the Param line inside it is ignored.
        // The count does not limit the lines otherwise: the section announcing 10 holds far fewer.
        EXPECT_EQ(s->ParameterNames().count("zero"), 0u);
        EXPECT_EQ(s->ParameterNames().count("after"), 0u);
        // The marker is "<Param" followed by a blank, so a tab in that place does not match. The
        // blank also keeps "<ParameterSection" from being taken for a parameter line.
        EXPECT_EQ(s->ParameterNames().count("tab"), 0u);
        // For a repeated parameter the last line wins, unlike the simulator name of a repeated
        // input port, where the first wins.
        EXPECT_EQ(s->GetParameterName("ten"), "later");
        EXPECT_FALSE(s->HasInputPort("early"));
        EXPECT_FALSE(s->HasOutputPort("late"));
        // The first input of a name gives the simulator name, the last its clock
        // flag.
        EXPECT_EQ(s->GetInputPortName("d"), "data");
        EXPECT_TRUE(s->IsClockPort("d"));
        // Repeated names are not merged: the two InpPort lines and the ClkPort line for "d" make
        // three entries.
        EXPECT_EQ(s->GetOutputPortName("q"), "result");
        // "<InpPort/>" lacks the marker's trailing blank.
        EXPECT_EQ(s->InputPorts().size(), 3u);
        LibModule* t = map->GetModule("T");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->type_code, 0);  // a code that does not start with a number
        EXPECT_EQ(t->GetInputPortName("carried"), "over");
    });
}

TEST_F(CellMap, TokensValuesAndNumbers) {
    ketrel_case::Isolated([&] {
        struct ValueCase {
            const char* token;
            const char* value;
        };
        const ValueCase values[] = {
            {"VName=\"abc\"", "abc"}, {"plain", "plain"},        {"one\"quote", "one\"quote"},
            {"\"\"", ""},             {"a\"b\"c\"d", "b\"c"},    {"\"x\"/>", "x"},
        };
        // The value runs from the first double quote to the last, so a"b"c"d gives b"c, and text
        // after the last quote is dropped. With fewer than two quotes the token is returned
        // unchanged.
        for (const ValueCase& c : values) EXPECT_EQ(cell_map::Value(c.token), c.value) << c.token;
        struct NumberCase {
            const char* text;
            int32_t number;
        };
        const NumberCase numbers[] = {
            {"12", 12},          {"-7", -7},          {"+5x", 5},           {"x5", 0},
            {"", 0},             {"-", 0},            {"2147483647", 2147483647},
            {"99999999999", 2147483647},              {"-2147483648", INT32_MIN},
            {"-99999999999", INT32_MIN},
        };
        // Reads an optional sign and the leading digits and ignores the rest, so "+5x" gives 5.
        // Without digits the result is 0, and numbers beyond 32 bits stop at the nearest limit:
        // 99999999999 becomes 2147483647.
        for (const NumberCase& c : numbers) EXPECT_EQ(cell_map::Number(c.text), c.number) << c.text;
        // Blanks, tabs, carriage returns and line feeds all separate tokens, and a run of them
        // counts as one, so no empty tokens appear.
        EXPECT_EQ(cell_map::Tokens(" \t<a  b\r\n"), (std::vector<std::string>{"<a", "b"}));
        // With a limit, the tokens past it are dropped and not joined to the last one: the third
        // token is "c", not "c d".
        EXPECT_EQ(cell_map::Tokens("a b c d", 3), (std::vector<std::string>{"a", "b", "c"}));

        // Tokens with no or one double quote are their own values in the file.
        auto map = ReadOk(
            "<Module VName=Bare type_code=12>\n"
            "<PortSection>\n"
            "<InpPort VName=\"half SimName=sim\"name\n"
            "</PortSection>\n"
            "</Module>\n");
        // Without quotes the whole token is the name, so the label "VName=" becomes part of it.
        ASSERT_TRUE(map->HasModule("VName=Bare"));
        LibModule* m = map->GetModule("VName=Bare");
        EXPECT_EQ(m->type_code, 0);  // "type_code=12" does not start with a number
        EXPECT_EQ(m->GetInputPortName("VName=\"half"), "SimName=sim\"name");
    });
}

TEST_F(CellMap, AnUnlistedParameterIsEnteredEmptyAndPrinted) {
    ketrel_case::Isolated([&] {
        auto map = ReadOk(kAdder);
        LibModule* m = map->GetModule("ADD");
        // Unlike GetModule, this lookup changes the table: the unknown name is entered with an
        // empty value, and so it also shows up in the printed list below.
        EXPECT_EQ(m->GetParameterName("LPM_HINT"), "");
        EXPECT_EQ(m->ParameterNames().count("LPM_HINT"), 1u);
        matlab::Host host;
        // Has to be in place before the printing, whose text is then read back from this host's
        // console.
        matlab::CurrentHost current(host);
        m->PrintParameterNames();
        const std::string console = host.console();
        // A search from the back that may only match at position 0, which makes it a test for
        // "starts with".
        EXPECT_EQ(console.rfind("PARAM NAME LIST:\n", 0), 0u) << console;
        // One line per entry, in the table's order: compare as a set of lines.
        std::vector<std::string> lines;
        std::string line;
        std::istringstream in(console.substr(std::string("PARAM NAME LIST:\n").size()));
        while (std::getline(in, line)) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{" 'LPM_HINT' -> ''", " 'SIGNED' -> 'signed'", " 'WIDTH' -> 'width_o'"}));
        EXPECT_TRUE(Sim::MessageList::Instance().Empty());
    });
}

TEST_F(CellMap, AMillionCharacterLineIsSkippedAndTheFollowingModulesRead) {
    ketrel_case::Isolated([&] {
        // A finished module before the long line shows that skipping the line does not disturb
        // what is already stored.
        std::string text = "<Module VName=\"Before\" type_code=\"1\">\n</Module>\n";
        // The long line holds markers that would start and end a module.
        text += "<Module VName=\"Long\" type_code=\"2\">" + std::string(1000000, 'x') + "</Module>\n";
        text += "<Module VName=\"After\" type_code=\"3\">\n<PortSection>\n";
        std::string longest = "<InpPort VName=\"d\" SimName=\"data\"/>";
        // The padding is blanks, which separate tokens and so leave the port's names unchanged;
        // only the length differs from an ordinary line. The limit counts the characters before
        // the line feed: exactly kMaxLine is still read, one more and the whole line is skipped.
        longest.resize(XmlMapSmc::kMaxLine, ' ');  // the longest line read
        std::string tooLong = "<InpPort VName=\"e\" SimName=\"edata\"/>";
        tooLong.resize(XmlMapSmc::kMaxLine + 1, ' ');
        text += longest + "\n" + tooLong + "\n";
        text += "</PortSection>\n</Module>\n";
        auto map = ReadOk(text);
        EXPECT_TRUE(map->HasModule("Before"));
        EXPECT_FALSE(map->HasModule("Long"));
        ASSERT_TRUE(map->HasModule("After"));
        EXPECT_EQ(map->GetModule("After")->GetInputPortName("d"), "data");
        // The port line one character too long is dropped alone; the section and the module around
        // it still close normally.
        EXPECT_FALSE(map->GetModule("After")->HasInputPort("e"));
    });
}

TEST_F(CellMap, AHundredThousandModules) {
    ketrel_case::Isolated([&] {
        std::string text;
        for (int i = 0; i < 100000; ++i) {
            // The number goes into the module name, the type code and the port name, so a lookup
            // that returned the wrong module would show: "cell4711" must have code 4711 and port
            // "a4711".
            const std::string n = std::to_string(i);
            text += "<Module VName=\"cell" + n + "\" type_code=\"" + n + "\">\n<PortSection>\n<InpPort VName=\"a" + n +
                    "\" SimName=\"d\"/>\n</PortSection>\n</Module>\n";
        }
        auto map = ReadOk(text);
        ASSERT_EQ(map->Modules().size(), 100000u);
        // Samples the first two modules, one from within and the last one, since the size check
        // above already covers the count.
        for (int i : {0, 1, 4711, 99999}) {
            const LibModule* m = map->GetModule("cell" + std::to_string(i));
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->type_code, i);
            EXPECT_EQ(m->GetInputPortName("a" + std::to_string(i)), "d");
        }
    });
}

} // namespace
