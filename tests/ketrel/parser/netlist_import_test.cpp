// The entity-import file with its port type letters (read back with Xerces-C's
// SAX2 parser, attributes in the order written), and the netlist-import MEX
// function called in-process through the MATLAB layer's host; every case (or
// row of a table) in a process of its own (isolated_case.h).

#include <gtest/gtest.h>
#include "isolated_case.h"

#include "scratch_dir.h"
#include <sys/stat.h>
#include <unistd.h>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ketrel/entity_import.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_message.h"
#include "ketrel/voparser.h"
#include "matlab/host.h"
#include "mex.h"
#include "ostrel_test_paths.h"
#include "support/limited_child.h"

namespace netlist_import_test {

namespace fs = std::filesystem;

// Answers the cell-name map in the build tree, so the tests need the build's output in place. The
// same file goes to VoParser directly and to the MEX function as its second argument.
std::string MapPath() { return ostrel_test::buildDir() + "/ketrel/KetrelCMap.xml"; }

// One element as read back: its name and its attributes in document order.
struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    // Counts the elements open around this one: the root has 0, an interface directly under it 1,
    // and a port inside that interface 2. Together with the document order this is enough to
    // recover the nesting from a flat list.
    int depth = 0;
};

// The transcoded buffer belongs to Xerces, so it is copied into a string first and then handed
// back through XMLString::release, not through delete or free. The Xerces platform must be
// initialised before this is called, which ReadBack sees to.
std::string Narrow(const XMLCh* text) {
    char* bytes = xercesc::XMLString::transcode(text);
    std::string s(bytes);
    xercesc::XMLString::release(&bytes);
    return s;
}

// Flattens a document into one list, an entry for each start tag. ReadBack registers the same
// object as content handler and as error handler, so the elements and the failure flag of one
// parse end up together.
class Collector : public xercesc::DefaultHandler {
public:
    // The depth is stored before the counter goes up, so the root records 0 and its children 1.
    // The matching end tag takes the counter down again, which gives siblings the same depth.
    void startElement(const XMLCh*, const XMLCh*, const XMLCh* qname, const xercesc::Attributes& attrs) override {
        Element e;
        e.name = Narrow(qname);
        e.depth = depth_++;
        // Attributes are copied by index and not looked up by name, because the tests compare
        // their order as well as their values. The parser owns the Attributes object only for the
        // length of this callback, hence the copies.
        for (XMLSize_t i = 0; i < attrs.getLength(); ++i)
            e.attributes.emplace_back(Narrow(attrs.getQName(i)), Narrow(attrs.getValue(i)));
        elements.push_back(std::move(e));
    }
    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override { --depth_; }
    // The default handler throws on a fatal error. Setting a flag instead lets ReadBack report the
    // failure with the file's name and still hand back the elements seen up to that point.
    void fatalError(const xercesc::SAXParseException&) override { failed = true; }
    std::vector<Element> elements;
    bool failed = false;

private:
    int depth_ = 0;
};

// Parses an XML file and answers its elements in document order. The collector is passed to the
// reader by plain pointer, so it has to stay alive until parse returns.
std::vector<Element> ReadBack(const std::string& file) {
    // Nothing else in Xerces may be used before this call. Xerces counts repeated initialisations,
    // so a test may call ReadBack more than once in the same process.
    xercesc::XMLPlatformUtils::Initialize();
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    Collector collector;
    reader->setContentHandler(&collector);
    reader->setErrorHandler(&collector);
    reader->parse(file.c_str());
    // An EXPECT and not an ASSERT, since ASSERT macros return without a value and this function
    // returns one. After a failed parse the caller therefore still gets a list, possibly a short
    // one, and should check its size before indexing.
    EXPECT_FALSE(collector.failed) << file;
    return collector.elements;
}

using Attrs = std::vector<std::pair<std::string, std::string>>;

// Answers the first attribute of that name. An attribute that is not there gives "(absent)", which
// keeps it apart from one written with an empty value, as the clock attribute of a design without
// clocks is.
std::string Attr(const Element& e, const std::string& name) {
    for (const auto& [key, value] : e.attributes)
        if (key == name) return value;
    return "(absent)";
}

// Shared setup of the tests: a scratch folder for netlists and results, and a current MATLAB host
// whose console catches what direct calls to WriteEntityImport print. Calls made through
// CallParseVo use a host of their own, so their text has to be looked for in the MexCall and not
// in host_.
class ImportTest : public ::testing::Test {
protected:
    // The message list is one instance for the whole process and would carry messages from one
    // test into the next, so it is emptied before and after each test.
    void SetUp() override {
        Sim::MessageList::Instance().Clear();
    }
    void TearDown() override {
        Sim::MessageList::Instance().Clear();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / (name + ".vo")).string();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed out. The text is written by its length, so NUL bytes inside it
        // reach the file too.
        std::ofstream(path) << text;
        return path;
    }
    // Parses the netlist text and writes its entity-import file into dir_.
    void Entity(const std::string& text, const std::string& inTypes, const std::string& outTypes,
                std::string& inLetters, std::string& outLetters) {
        // The netlist is n.vo on each call, so a second call overwrites the first one's text. The
        // result file is named after the module and not after the netlist: module top gives
        // top_import.entityimport.
        const std::string path = Write("n", text);
        // The parser holds a pointer to this database, so the database is declared first and is
        // destroyed after the parser.
        KDB::Netlist db;
        bool copied = false;
        VoParser parser(path, MapPath(), &db, copied);
        // A failed ASSERT leaves this helper only. The calling test goes on with its letter
        // strings as they were, so its own comparisons then fail as well.
        ASSERT_TRUE(copied);
        ASSERT_EQ(parser.Parse(), 1) << parser.GetErrorText();
        WriteEntityImport(&parser, dir_.string(), inTypes, outTypes, inLetters, outLetters);
    }
    // The order of these four members matters: dir_ is initialised from scratch_ and current_ from
    // host_. Destruction runs the other way, so current_ goes before the host it refers to.
    const ostrel_test::ScratchDir scratch_{"ketrel_import"};
    const fs::path dir_ = scratch_.path();
    matlab::Host host_;
    matlab::CurrentHost current_{host_};
};

// Ports of widths 1, 8, 16, 1 and 12. Both a and z0 are one bit wide, but z0 is declared with the
// range [0:0] and a with none, and the importer treats the two differently in letter and in VHDL
// type.
const char kPorts[] = R"(module top (a, b, c, z0, z1);
input a;
input [7:0] b;
input [15:0] c;
output [0:0] z0;
output [11:0] z1;
assign z0 = a, z1 = c[11:0];
endmodule
)";

// Checks the letter chosen for each port. With "-" the width decides: a has one bit and gets "b",
// b and c are wider and get "s", z0 gets "u" for its [0:0] range, and z1 gets "s".
TEST_F(ImportTest, LettersByTypesStringAndWidth) {
    ketrel_case::Isolated([&] {
        struct Case {
            const char* inTypes;
            const char* outTypes;
            const char* inLetters;
            const char* outLetters;
        };
        // A types string counts only if it has one letter for each port; "bs" for three inputs is
        // dropped whole. In a string of the right length an unknown letter falls back alone: "xsU"
        // gives "b" for the one-bit a, keeps "s" for b, and gives "s" for the 16-bit c.
        const Case cases[] = {
            {"bsf", "uf", "b s f", "u f"},
            {"-", "-", "b s s", "u s"},
            {"bs", "ufx", "b s s", "u s"},      // wrong lengths: by width
            {"xsU", "bf", "b s s", "u f"},      // x and U are not letters of the table
            {"ffu", "fu", "f f u", "u u"},      // [0:0] is "u" whatever is asked
        };
        for (const Case& c : cases) {
            std::string in, out;
            Entity(kPorts, c.inTypes, c.outTypes, in, out);
            EXPECT_EQ(in, c.inLetters) << c.inTypes;
            EXPECT_EQ(out, c.outLetters) << c.outTypes;
        }
        // None of the rows may print anything: a types string of the wrong length or with unknown
        // letters is replaced silently.
        EXPECT_EQ(host_.console(), "");
    });
}

TEST_F(ImportTest, FileHoldsTheEntityInTheOrderWritten) {
    ketrel_case::Isolated([&] {
        std::string in, out;
        Entity(kPorts, "bsf", "uf", in, out);
        const std::string file = (dir_ / "top_import.entityimport").string();
        ASSERT_TRUE(fs::exists(file));
        const std::vector<Element> e = ReadBack(file);
        // One entity, then an interface and a port element for each of the five ports, then hdl
        // and native: 1 + 10 + 2 = 13. Being an ASSERT, it also guards the fixed indices up to 12
        // used below.
        ASSERT_EQ(e.size(), 1u + 2 * 5 + 2);
        EXPECT_EQ(e[0].name, "entity");
        EXPECT_EQ(e[0].attributes, (Attrs{{"name", "top_import"}}));
        const char* names[] = {"a", "b", "c", "z0", "z1"};
        const char* widths[] = {"1", "8", "16", "1", "12"};
        // The declared range and not the width picks the type: a has no range and is STD_LOGIC,
        // while z0, one bit wide too but declared [0:0], is STD_LOGIC_VECTOR.
        const char* types[] = {"STD_LOGIC", "STD_LOGIC_VECTOR", "STD_LOGIC_VECTOR", "STD_LOGIC_VECTOR",
                               "STD_LOGIC_VECTOR"};
        for (int p = 0; p < 5; ++p) {
            const bool input = p < 3;
            // Each port takes two consecutive entries after the entity: p = 0 uses 1 and 2, p = 4
            // uses 9 and 10, which leaves 11 for hdl and 12 for native. The design has no clock,
            // and its interfaces still carry a clock attribute with an empty value.
            const Element& iface = e[size_t(1 + 2 * p)];
            const Element& port = e[size_t(2 + 2 * p)];
            EXPECT_EQ(iface.name, "interface");
            EXPECT_EQ(iface.depth, 1);
            // The library's writer (no option set) puts the attributes of an
            // element in the order of its attribute map, which is by name.
            EXPECT_EQ(iface.attributes, (Attrs{{"bustype", "wire"},
                                               {"clock", ""},
                                               {"direction", input ? "end" : "start"},
                                               {"name", names[p]}}));
            EXPECT_EQ(port.name, "port");
            EXPECT_EQ(port.depth, 2);
            EXPECT_EQ(port.attributes, (Attrs{{"direction", input ? "Input" : "Output"},
                                              {"name", names[p]},
                                              {"role", "wire"},
                                              {"vhdl-type", types[p]},
                                              {"width", widths[p]}}));
        }
        EXPECT_EQ(e[11].name, "hdl");
        EXPECT_TRUE(e[11].attributes.empty());
        EXPECT_EQ(e[12].name, "native");
        // Depth 2 places native inside hdl and not beside it. Its hdl-name is the bare module
        // name, while the entity's own name carries the "_import" ending.
        EXPECT_EQ(e[12].depth, 2);
        EXPECT_EQ(e[12].attributes, (Attrs{{"hdl-name", "top"}, {"language", "VHDL"}}));
    });
}

TEST_F(ImportTest, ClocksTakenInTurnAndEmptyDesign) {
    ketrel_case::Isolated([&] {
        // A header input becomes a clock by driving the .clock pin of a register, as clkA and clkB
        // do here. The pins .sclr() and .sload() are connected to nothing, which the parser has to
        // accept.
        const char twoClocks[] = R"(module clocked (clkA, clkB, d, e, f, qa, qb);
    input clkA;
    input clkB;
    input d;
    input e;
    input f;
    output qa;
    output qb;
    wire wa;
    wire wb;
    ket_dffe ra (.clock(clkA), .datain(d), .ena(1'b1), .adata(1'b0), .preset(1'b0), .clear(1'b0), .aload(1'b0),
                 .sclr(), .sload(), .dataout(wa));
    defparam ra.array_width = 1;
    ket_dffe rb (.clock(clkB), .datain(e), .ena(1'b1), .adata(1'b0), .preset(1'b0), .clear(1'b0), .aload(1'b0),
                 .sclr(), .sload(), .dataout(wb));
    defparam rb.array_width = 1;
    assign qa = wa, qb = wb;
    endmodule
    )";
        std::string in, out;
        Entity(twoClocks, "-", "-", in, out);
        std::vector<std::string> clocks;
        // Collected in document order, so position i belongs to the i-th port that is not a clock:
        // d, e, f, qa, qb.
        for (const Element& el : ReadBack((dir_ / "clocked_import.entityimport").string()))
            if (el.name == "interface") clocks.push_back(Attr(el, "clock"));
        // The clocks are not ports of their own: three inputs and two outputs.
        // The two clocks go to the first two ports, the first one to every later port.
        EXPECT_EQ(clocks, (std::vector<std::string>{"clkA", "clkB", "clkA", "clkA", "clkA"}));

        std::string in2, out2;
        // A design whose one header port is its clock has no inputs or outputs.
        Entity("module empty (clk);\ninput clk;\nwire w;\n"
               "ket_dffe r (.clock(clk), .datain(1'b0), .ena(1'b1), .adata(1'b0), .preset(1'b0), .clear(1'b0),\n"
               "  .aload(1'b0), .sclr(), .sload(), .dataout(w));\ndefparam r.array_width = 1;\nendmodule\n",
               "-", "-", in2, out2);
        EXPECT_EQ(in2, "");
        EXPECT_EQ(out2, "");
        const std::vector<Element> e = ReadBack((dir_ / "empty_import.entityimport").string());
        // Exactly three elements means that no interface was written for clk, and that the entity,
        // hdl and native elements are written even for a design without data ports.
        ASSERT_EQ(e.size(), 3u);
        EXPECT_EQ(e[0].name, "entity");
        EXPECT_EQ(e[1].name, "hdl");
        EXPECT_EQ(e[2].name, "native");
    });
}

TEST_F(ImportTest, NoParserAndUnwritableFolder) {
    ketrel_case::Isolated([&] {
        std::string in, out;
        // A null parser is an accepted argument: the call prints one line and returns without an
        // exception.
        WriteEntityImport(nullptr, dir_.string(), "-", "-", in, out);
        EXPECT_EQ(host_.console(), "Could not find a Verilog netlist parser!!\n");
        // Without this the first message would still stand in the console and the exact comparison
        // at the end of the case would fail.
        host_.clearConsole();
        Entity(kPorts, "bsf", "uf", in, out);
        fs::remove_all(dir_ / "top_import.entityimport");
        std::string in2, out2;
        {
            // Entity always writes into dir_, so the call with the bad folder needs a parser set
            // up by hand. The inner block ends the lives of parser and database before the results
            // are looked at.
            const std::string path = Write("m", kPorts);
            KDB::Netlist db;
            bool copied = false;
            VoParser parser(path, MapPath(), &db, copied);
            ASSERT_EQ(parser.Parse(), 1);
            // The folder does not exist and the writer does not create it. The failure is reported
            // on the console and no exception reaches this test.
            WriteEntityImport(&parser, (dir_ / "no" / "such" / "folder").string(), "bsf", "uf", in2, out2);
        }
        EXPECT_EQ(host_.console(), "An unexpected exception occurred whilst netlist parsing\n");
        EXPECT_EQ(in2, "b s f");  // the letters produced before the failure stay
    });
}

// ------------------------------------------------------------- MEX function

struct MexCall {
    // Starts false, so a MexCall that was never filled in counts as a failed call. The struct
    // holds plain strings only and stays valid after the host and its arrays are gone.
    bool ok = false;
    std::vector<std::string> results;
    std::string console;
    std::string error;
    std::string identifier;
};

// Turns one output of the function into text. The two markers in brackets keep a null output and
// an array that is not text apart from an empty string, which is a valid result for a design
// without inputs.
std::string TextOf(const mxArray* a) {
    if (!a) return "(none)";
    char* s = mxArrayToString(a);
    std::string t = s ? s : "(not text)";
    // The string from mxArrayToString is the caller's to free. It is null for an array that is not
    // text, and mxFree accepts null.
    mxFree(s);
    return t;
}

// Calls the import function once and copies all it gives back. A new host for each call means the
// console text belongs to this call alone. The default of four outputs is what the function
// requires; the usage test passes 3 on purpose.
MexCall CallParseVo(const std::vector<std::string>& args, int nlhs = 4) {
    matlab::Host host;
    std::vector<mxArray*> owned;
    std::vector<const mxArray*> in;
    // The arrays are kept twice: the call takes pointers to const, while mxDestroyArray needs
    // pointers that are not const. The owned list is what frees them after the call.
    for (const std::string& a : args) {
        owned.push_back(mxCreateString(a.c_str()));
        in.push_back(owned.back());
    }
    matlab::CallResult r = host.call("pdc_ostrel_ParseVo", nlhs, in);
    MexCall call;
    call.ok = r.ok;
    // The outputs are turned into strings here, while the result and the host that made it still
    // exist.
    for (const auto& out : r.outputs) call.results.push_back(TextOf(out.get()));
    call.console = host.console();
    call.error = r.error;
    call.identifier = r.identifier;
    for (mxArray* a : owned) mxDestroyArray(a);
    return call;
}

// Compared with the whole console, so each space, tab and newline counts, the leading space
// included. A change to the function's usage text has to be made here as well.
const char kUsage[] =
    " pdc_ostrel_ParseVo\n\n"
    "Usage: [Feedthrough_data input_types output_types top_level_name] = pdc_ostrel_ParseVo(VO XML Path input_types "
    "output_types ostrel_library is_vastcore calculate_feedthrough)\n\n"
    "\tVO = Fabrix Suite KetrelC .vo Verilog output\n"
    "\tXML = KetrelCMap.xml for Verilog->KetrelC name translation\n"
    "\tPath = path to folder where output files should be placed\n"
    "\tinput_types string e.g  'bssfu' <if '-', ignored>\n"
    "\toutput_types string <if '-', ignored>\n"
    "\tostrel_library path e.g. q:\\fabrix\\lib\n"
    "\tis vastcore <'true' if it is>\n"
    "\tperform feedthrough analysis - if true, will try to identify feedthrough paths\n";


// Wrong argument counts print the usage text, and a netlist that does not exist ends in an error.
// Seven arguments are one too few.
TEST_F(ImportTest, MexUsageAndMissingFile) {
    ketrel_case::Isolated([&] {
        const std::vector<std::string> seven = {"a", "b", "c", "d", "e", "f", "g"};
        MexCall c = CallParseVo(seven);
        EXPECT_EQ(c.console, kUsage);
        // The usage path may come back with no outputs at all or with a null first output; both
        // are accepted.
        EXPECT_TRUE(c.results.empty() || c.results[0] == "(none)");
        std::vector<std::string> eight = seven;
        eight.push_back("h");
        // Eight arguments are the right number, but three outputs are one too few. The argument
        // "a" names no netlist and yet only the usage text appears, so the counts are checked
        // before the file is.
        c = CallParseVo(eight, 3);
        EXPECT_EQ(c.console, kUsage);
        const std::string missing = (dir_ / "missing.vo").string();
        // The eight arguments in order: netlist, map, output folder, input types, output types,
        // library, the vastcore flag and the feedthrough flag.
        c = CallParseVo({missing, MapPath(), dir_.string(), "-", "-", "", "true", "true"});
        EXPECT_EQ(c.console, " Couldn't find the specified file, " + missing + "!\n");
        EXPECT_FALSE(c.ok);
        EXPECT_EQ(c.identifier, "pdc_ostrel_ParseVo:notFound");
        EXPECT_EQ(c.error, "netlist file '" + missing + "' not found");
        // A call that finds no netlist must leave nothing in the output folder, neither a working
        // copy nor a database.
        EXPECT_TRUE(fs::is_empty(dir_));
    });
}

// Names of any length are read whole: ports, a wire and an instance of
// 100,000 characters each go through the entity-import file and the whole
// import (the database saved, loaded and built).
TEST_F(ImportTest, LongNamesGoThroughWhole) {
    ketrel_case::Isolated([&] {
        // One letter and 99,999 times 'q' make 100,000 characters. The four names differ in their
        // first letter only, so they stay distinct, and the full comparisons below show any cut.
        auto name = [](char letter) { return std::string(1, letter) + std::string(99999, 'q'); };
        const std::string in = name('p'), out = name('y'), wire = name('w'), cell = name('g');
        // The cell drives bit 2 alone of the four-bit wire, and the output reads the whole wire.
        // The import accepts this without a message; the refusal of undriven wires is tested with
        // a wire that has no driver at all.
        const std::string text = "module wide (" + in + ", " + out + ");\ninput [3:0] " + in + ";\noutput [3:0] " + out +
                                 ";\nwire [3:0] " + wire + ";\nket_xor " + cell + " (.datain(" + in + "), .dataout(" +
                                 wire + "[2]));\ndefparam " + cell + ".width_datain = 4;\nassign " + out + " = " + wire +
                                 ";\nendmodule\n";
        std::string inLetters, outLetters;
        Entity(text, "-", "-", inLetters, outLetters);
        const std::vector<Element> e = ReadBack((dir_ / "wide_import.entityimport").string());
        // Guards the indices 1 to 3 used next: entity, then interface and port of the input, then
        // interface and port of the output.
        ASSERT_GE(e.size(), 5u);
        EXPECT_EQ(Attr(e[1], "name"), in);
        EXPECT_EQ(Attr(e[2], "name"), in);
        EXPECT_EQ(Attr(e[3], "name"), out);
        // Entity wrote the text as n.vo. Here it is written again as wide.vo, which is why the
        // database loaded below is called wide.vo.simdb.
        const MexCall c = CallParseVo({Write("wide", text), MapPath(), dir_.string(), "-", "-", "", "false", "true"});
        // The console is cut to 2000 characters because a message quoting these names could run to
        // hundreds of thousands.
        ASSERT_TRUE(c.ok) << c.identifier << ": " << c.error << "\n" << c.console.substr(0, 2000);
        EXPECT_EQ(c.results, (std::vector<std::string>{"0", "s", "s", "wide"}));
        EXPECT_EQ(c.console, "");
        // The database holds the names whole.
        KDB::Netlist loaded;
        // Loads the saved file into a new netlist, so the lookups test what was stored on disk and
        // not what the parser had in memory.
        loaded.Load((dir_ / "wide.vo.simdb").string(), false, false);
        ASSERT_NE(loaded.FindNode(cell), nullptr);
        EXPECT_NE(loaded.FindTopPort(in), nullptr);
        EXPECT_NE(loaded.FindTopPort(out), nullptr);
    });
}

// Every failure of the import ends the call in an error whose identifier
// names its kind and whose message gives the reason (with the line of a
// parse error), after what the import printed; no file is left but those
// the case made.
TEST_F(ImportTest, MexFailuresEndInAnErrorWithItsReason) {
    // The model libraries of the library modules, for the ROM below.
    const char* oldRoot = std::getenv("FABRIX_ROOTDIR_OVERRIDE");
    // Copied before setenv runs, because changing the variable may invalidate the pointer that
    // getenv returned. Whether the variable was set at all is kept separately, so unset and empty
    // are restored as different states.
    const std::string savedRoot = oldRoot ? oldRoot : "";
    ::setenv("FABRIX_ROOTDIR_OVERRIDE", (ostrel_test::buildDir() + "/vexl").c_str(), 1);
    // Puts the variable back in the destructor, so it happens on each way out of the test. The
    // variable is set in the parent before the loop, and the child processes inherit it.
    struct RestoreRoot {
        bool had;
        std::string value;
        ~RestoreRoot() {
            if (had)
                ::setenv("FABRIX_ROOTDIR_OVERRIDE", value.c_str(), 1);
            else
                ::unsetenv("FABRIX_ROOTDIR_OVERRIDE");
        }
    } restore{oldRoot != nullptr, savedRoot};
    // A map whose one cell has no node type: the parse succeeds, the build
    // of its database does not.
    const std::string oddMap = (dir_ / "odd.xml").string();
    // Written once in the parent and shared by the rows; only the row that builds from it names
    // this map.
    std::ofstream(oddMap) << "<Map>\n<Module VName=\"ODD\" type_code=\"0\">\n<PortSection>\n"
                             "<InpPort VName=\"A\" SimName=\"a\"/>\n<OutPort VName=\"Y\" SimName=\"y\"/>\n"
                             "</PortSection>\n</Module>\n</Map>\n";
    const std::string good = "module good (a, q);\ninput a;\noutput q;\nassign q = a;\nendmodule\n";
    // The notice begins with a newline, and the parser's message before it ends with one, so the
    // console shows an empty line between the two.
    const std::string noticeEnd = "\nThe netlist files could not be parsed.\n";
    // One way for the import to fail. The netlist is described by a function and not by a path, so
    // that its files are made inside the row's own process when its turn comes.
    struct Case {
        std::string what;
        std::function<std::string()> make;  // makes the netlist and answers its path
        std::string map;
        std::string path;                   // the Path argument (empty: dir_)
        std::string id;
        std::function<std::string(const std::string&)> reason;
        std::function<std::string(const std::string&)> console;  // how the console ends
    };
    const std::string dir = dir_.string();
    // The rows run in separate processes but write into the same folder, so each needs a netlist
    // name of its own. The reason must match the whole error message; the console text needs to
    // match only its end.
    const Case cases[] = {
        {"a folder", [&] { fs::create_directory(dir_ / "folder.vo"); return dir + "/folder.vo"; }, MapPath(), "",
         "notText", [](const std::string& p) { return "netlist '" + p + "' is a folder, not a text file"; },
         [](const std::string&) { return ""; }},
        {"a binary file",
         [&] { return Write("binary", std::string("module m (a);\n\0\x7f" "ELF", 19)); }, MapPath(), "", "notText",
         [](const std::string& p) { return "netlist file '" + p + "' is not a text file (a NUL byte at byte 14)"; },
         [](const std::string&) { return ""; }},
        {"an empty file", [&] { return Write("empty", ""); }, MapPath(), "", "parseError",
         [](const std::string& p) { return "parse error in '" + p + "': No 'module' keyword found in design"; },
         [&](const std::string&) { return "No 'module' keyword found in design\n" + noticeEnd; }},
        {"a netlist that ends inside its module",
         [&] { return Write("short", "module short (a);\ninput a;\n"); }, MapPath(), "", "parseError",
         [](const std::string& p) {
             // The text stops after its second line, and the error is placed on that last line.
             return "parse error at line 2 of '" + p + "': Expected 'endmodule' keyword; further declarations unrecognized";
         },
         [&](const std::string&) { return "Expected 'endmodule' keyword; further declarations unrecognized\n" + noticeEnd; }},
        {"a malformed netlist", [&] { return Write("bad", "module bad (a);\ninput a\nendmodule\n"); }, MapPath(), "",
         "parseError",
         [](const std::string& p) {
             return "parse error at line 3 of '" + p + "': Expected a semicolon / end of statement";
         },
         [&](const std::string&) { return "Expected a semicolon / end of statement\n" + noticeEnd; }},
        {"a wire that nothing drives",
         [&] { return Write("undriven", "module u (a, q);\ninput a;\noutput q;\nwire y;\nassign q = y;\nendmodule\n"); },
         MapPath(), "", "parseError",
         [](const std::string& p) {
             return "parse error at line 5 of '" + p + "': Wire 'y' is read but nothing drives it";
         },
         [&](const std::string&) { return "Wire 'y' is read but nothing drives it\n" + noticeEnd; }},
        {"a cell-name map that cannot be read", [&] { return Write("nomap", good); }, dir + "/absent.xml", "",
         "mapNotRead", [&](const std::string&) { return "cell-name map '" + dir + "/absent.xml' cannot be read"; },
         [&](const std::string&) { return "Unable to load XML map file\n" + noticeEnd; }},
        {"a database that does not build",
         [&] { return Write("odd", "module odd (a, q);\ninput a;\noutput q;\nwire w;\nODD g (.A(a), .Y(w));\n"
                                   "assign q = w;\nendmodule\n"); },
         oddMap, "", "buildFailed",
         [](const std::string& p) {
             // Here the netlist parses and its database is saved, and only then does the build
             // fail. That is why the message names the database file as well as the netlist.
             return "the database '" + p + ".simdb' of netlist file '" + p +
                    "' does not build into a simulator (see the messages above)";
         },
         nullptr},
        {"a ROM whose initialisation file is missing",
         [&] {
             // The shapes agree, so that the absent file is what fails: three address bits give
             // 2^3 = 8 words, matching numwords_a, and eight data bits match the width of w.
             return Write("rom", "module rom (clk, x, q);\ninput clk;\ninput [2:0] x;\noutput [7:0] q;\nwire [7:0] w;\n"
                                 "pdcsyncram r (.clock0(clk), .address_a(x), .q_a(w));\n"
                                 "defparam r.operation_mode = \"ROM\", r.init_file = \"absent.hex\", r.width_a = 8,\n"
                                 "  r.widthad_a = 3, r.numwords_a = 8;\nassign q = w;\nendmodule\n");
         },
         MapPath(), "", "buildFailed",
         [](const std::string& p) {
             return "the database '" + p + ".simdb' of netlist file '" + p +
                    "' does not build into a simulator (see the messages above)";
         },
         [](const std::string&) {
             return "Ostrel Fatal Error: rom: Could not find ROM initialization file 'absent.hex'. Initialization "
                    "files should be in the design import directory for the design to simulate correctly.\n";
         }},
        // A reduction gate whose class the build chooses by one width
        // parameter while the gate reads another: the build posts an
        // internal error, which fails the import.
        {"a build that posts an internal error",
         [&] { return Write("wide_or", "module wide_or (a, y);\ninput [39:0] a;\noutput y;\nwire w;\n"
                                       "ket_or g (.datain(a), .dataout(w));\ndefparam g.width = 40;\n"
                                       "assign y = w;\nendmodule\n"); },
         MapPath(), "", "buildFailed",
         [](const std::string& p) {
             return "the database '" + p + ".simdb' of netlist file '" + p +
                    "' does not build into a simulator (see the messages above)";
         },
         [](const std::string&) {
             // The comparison takes the end of the console, so this notice has to be the last
             // thing printed, without a newline after it.
             return " A Ostrel Internal Error has occurred. Please contact Pendric technical support for assistance.";
         }},
        {"a database that cannot be written",
         [&] {
             // A folder already standing under the name of the partial file makes opening it for
             // writing fail for every user, root included, which a read-only mode would not do.
             const std::string p = Write("nodb", good);
             fs::create_directory(p + ".simdb.part");  // the save's partial file cannot be made
             return p;
         },
         MapPath(), "", "notWritable",
         [](const std::string& p) {
             return "the folder of netlist file '" + p + "' takes no new file: its database '" + p +
                    ".simdb' cannot be written";
         },
         [](const std::string&) { return "SimDB Save Error: Unable to open/write netlist DB file.\n"; }},
        {"an entity-import folder that does not exist", [&] { return Write("good", good); }, MapPath(),
         dir + "/no/such/folder", "notWritable",
         [&](const std::string&) {
             // The file name is built from the module name, good, and the folder is used as given,
             // without being created.
             return "the entity-import file '" + dir + "/no/such/folder/good_import.entityimport' cannot be written";
         },
         [](const std::string&) { return "An unexpected exception occurred whilst netlist parsing\n"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table lives in the parent and is reached by reference. The message list and other
        // process-wide state that a failing import leaves behind end with the child.
        ketrel_case::Isolated([&] {
            const std::string netlist = c.make();
            const MexCall call =
                CallParseVo({netlist, c.map, c.path.empty() ? dir : c.path, "-", "-", "", "false", "true"});
            EXPECT_FALSE(call.ok);
            EXPECT_TRUE(call.results.empty());
            EXPECT_EQ(call.identifier, "pdc_ostrel_ParseVo:" + c.id);
            EXPECT_EQ(call.error, c.reason(netlist));
            // The row without a console function holds nullptr, which makes this test false and
            // selects the looser check below.
            if (c.console) {
                const std::string end = c.console(netlist);
                // Cuts the console to the length of the expected end. The minimum keeps the start
                // index from wrapping when the console is the shorter one; the whole console is
                // then compared and differs. An empty expected end matches any console, so those
                // rows put no demand on it.
                EXPECT_EQ(call.console.substr(call.console.size() - std::min(end.size(), call.console.size())), end)
                    << call.console;
            } else {
                // The build's own error comes first.
                const std::string name = fs::path(netlist).stem().string();
                // The design name in a message is the file name without its extension: odd.vo
                // gives "odd". Either the fatal or the ordinary form of the message is accepted,
                // anywhere in the console.
                EXPECT_TRUE(call.console.find("Ostrel Fatal Error: " + name + ": ") != std::string::npos ||
                            call.console.find("Ostrel Error: " + name + ": ") != std::string::npos)
                    << call.console;
            }
            // The working copy is named by adding "dctr.vo" to the netlist path, and it has to be
            // gone after a failed import too.
            EXPECT_FALSE(fs::exists(netlist + "dctr.vo"));
            // Looks through the whole shared folder, so an entity-import file left by one row
            // would make the later rows fail as well.
            for (const auto& entry : fs::directory_iterator(dir_))
                EXPECT_NE(entry.path().extension(), ".entityimport") << entry.path();
        });
    }
}

// A netlist in a folder that takes no new file is parsed from a scratch
// copy in the temporary folder, which goes when the parser does; its import
// then fails because the database cannot be written beside it. Run in a
// child as the unprivileged user when the tests run as root, whom a
// folder's mode does not stop.
TEST_F(ImportTest, ReadOnlyFolderParsesFromAScratchCopy) {
    const fs::path folder = dir_ / "ro";
    fs::create_directories(folder);
    const std::string netlist = (folder / "ro.vo").string();
    // The netlist has to be written before the folder's write permission is taken away further
    // down.
    std::ofstream(netlist) << "module ro (a, q);\ninput [3:0] a;\noutput [3:0] q;\nassign q = a;\nendmodule\n";
    // The unprivileged user must reach the folder and have a temporary folder
    // of its own: the tests' scratch folders are the owner's alone.
    const fs::path tmp = dir_ / "tmp";
    fs::create_directories(tmp);
    fs::permissions(tmp, fs::perms::all);
    // Adds to the existing mode and leaves the owner's rights alone. Without the execute bit for
    // others the unprivileged child could not pass through this folder to reach ro and tmp.
    fs::permissions(dir_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // Sets read and execute for all and write for nobody, so neither the owner nor the
    // unprivileged user can add a file.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const ketrel_limits::ChildResult r = ketrel_limits::RunLimited(
        [&]() -> std::string {
            // The group is changed before the user, because a process that has given up root may
            // no longer change its group. Tests not run as root skip both calls.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return "cannot drop root";
            ::setenv("TMPDIR", tmp.c_str(), 1);
            std::string report;
            // Proves that the folder really refuses new files in this process. If it did not, no
            // scratch copy would be needed and the checks below would mean nothing.
            if (std::FILE* probe = std::fopen((folder / "probe").c_str(), "w")) {
                std::fclose(probe);
                return "the folder takes new files";
            }
            // Declared outside the block so that the path outlives the parser, whose destructor
            // has to have run before the copy is looked for again.
            std::string scratch;
            {
                KDB::Netlist db;
                bool copied = false;
                VoParser parser(netlist, MapPath(), &db, copied);
                scratch = parser.GetWorkingCopyPath();
                // rfind with position 0 asks whether the path begins with the temporary folder.
                // That folder is the one TMPDIR was set to above.
                if (scratch.rfind(fs::temp_directory_path().string(), 0) != 0) report += "copy at " + scratch + "\n";
                if (!fs::exists(scratch)) report += "no scratch copy\n";
                if (parser.Parse() != 1) report += "parse failed: " + parser.GetErrorText() + "\n";
                if (parser.GetNumInputs() != 1 || parser.GetInputWidth(0) != 4) report += "wrong inputs\n";
            }
            if (fs::exists(scratch)) report += "the scratch copy stays\n";
            // The parser above ran in the same process and shares the message list with the call
            // below, whose console is compared exactly.
            Sim::MessageList::Instance().Clear();
            // The output folder given here is the temporary one, which does take files, so the
            // refusal can come only from the database that belongs beside the netlist.
            const MexCall c = CallParseVo({netlist, MapPath(), fs::temp_directory_path().string(), "-", "-", "",
                                           "false", "false"});
            if (c.ok || c.identifier != "pdc_ostrel_ParseVo:notWritable")
                report += "import: " + c.identifier + " " + c.error + "\n";
            if (c.console != "Ostrel Fatal Error: ro: SimDB Save Error: Unable to open/write netlist DB file.\n")
                report += "console: " + c.console + "\n";
            return report;
        },
        60, 1024);
    EXPECT_TRUE(r.Clean()) << r.Describe();
    // The folder must still hold the netlist and nothing else: no probe, no database, no working
    // copy. The empty braces stand for the end iterator.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder), {}), std::vector<fs::path>{folder / "ro.vo"});
    // Gives write permission back, since an owner who is not root could not delete the folder's
    // contents without it when the scratch folder is removed.
    fs::permissions(folder, fs::perms::all);
}

// A netlist from a named pipe, and from a pipe of /dev/fd (as a shell's
// process substitution names one), written by a thread of its own: the
// import opens and reads it once (a second open would wait for a writer
// that never comes, which the child's time bound turns into a failure).
// From a named pipe it imports, its database beside the pipe; an empty
// pipe and one holding a NUL byte fail as those files do. A pipe of /dev/fd
// is parsed, but its folder takes no database beside it, which the import
// says in one line.
TEST_F(ImportTest, MexReadsANetlistFromAPipeOnce) {
    // The one-bit b is padded with three zero bits to 3 + 1 = 4, the width that width_b states.
    const std::string good = "module piped (a, b, q);\ninput [3:0] a;\ninput b;\noutput [3:0] q;\nwire [3:0] w;\n"
                             "ket_add g (.dataa(a), .datab({3'b0, b}), .dataout(w));\n"
                             "defparam g.width_a = 4, g.width_b = 4, g.width_o = 4, g.signed = 0;\n"
                             "assign q = w;\nendmodule\n";
    const ketrel_limits::ChildResult r = ketrel_limits::RunLimited(
        [&]() -> std::string {
            std::string report;
            // Adds a line to the report for a check that does not hold and carries on, so one run
            // shows all the failures. An empty report means that all checks held.
            auto check = [&report](bool holds, const std::string& what) {
                if (!holds) report += what + "\n";
            };
            // A named pipe, its writer in a thread.
            auto fromFifo = [&](const std::string& name, const std::string& text) {
                // Makes a named pipe, imports from it while a second thread fills it, and answers
                // the result. If the pipe cannot be made, the answer is a failed call whose error
                // says so.
                const std::string fifo = (dir_ / name).string();
                if (::mkfifo(fifo.c_str(), 0600) != 0) return MexCall{false, {}, "", "mkfifo failed", ""};
                // Opening a pipe for writing waits until a reader opens it, so the writer cannot
                // run in the importing thread. The temporary stream closes the pipe after the
                // text, which is what gives the reader its end of file.
                std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
                MexCall c = CallParseVo({fifo, MapPath(), dir_.string(), "-", "-", "", "false", "true"});
                writer.join();
                return c;
            };
            const std::string fifo = (dir_ / "pipe.vo").string();
            MexCall c = fromFifo("pipe.vo", good);
            check(c.ok, "pipe: " + c.identifier + " " + c.error + "\n" + c.console);
            // One entry for each input or output: a has four bits and gets "s", b has one and gets
            // "b". The last result is the module's name, piped, and not the file's, pipe.
            check(c.results == std::vector<std::string>{"0 0", "s b", "s", "piped"},
                  "pipe results: " + ::testing::PrintToString(c.results));
            check(c.console.empty(), "pipe console: " + c.console);
            check(fs::is_regular_file(fifo + ".simdb"), "no database beside the pipe");
            // The netlist path must still be a pipe: the import may not put a regular file in its
            // place.
            check(fs::is_fifo(fifo), "the pipe is no pipe any more");
            check(!fs::exists(fifo + "dctr.vo"), "a working copy is left");

            // The writer opens the pipe and closes it again without a byte, so the reader meets
            // the end of file at once. The error names no line, as for an empty regular file.
            c = fromFifo("empty.vo", "");
            check(c.identifier == "pdc_ostrel_ParseVo:parseError" &&
                      c.error == "parse error in '" + (dir_ / "empty.vo").string() +
                                     "': No 'module' keyword found in design",
                  "empty pipe: " + c.identifier + " " + c.error);
            // The length 19 is given because a plain C string would end at the NUL. The first line
            // has 14 characters, newline included, so counting from 0 the NUL is byte 14. The
            // literal is split because the E of "ELF" would otherwise be read as part of the
            // hexadecimal escape.
            c = fromFifo("binary.vo", std::string("module m (a);\n\0\x7f" "ELF", 19));
            check(c.identifier == "pdc_ostrel_ParseVo:notText" &&
                      c.error == "netlist file '" + (dir_ / "binary.vo").string() +
                                     "' is not a text file (a NUL byte at byte 14)",
                  "binary pipe: " + c.identifier + " " + c.error);
            check(c.console.empty(), "binary pipe console: " + c.console);

            // A pipe of /dev/fd: the parser reads it into a scratch copy.
            auto fromPipe = [&](const std::function<void(const std::string&)>& use) {
                // Makes an unnamed pipe and lets use read it through its /dev/fd path while a
                // thread writes the good netlist. The read end is closed here and the write end by
                // the thread.
                int ends[2];
                if (::pipe(ends) != 0) {
                    report += "pipe failed\n";
                    return;
                }
                std::thread writer([&] {
                    size_t done = 0;
                    // write may take fewer bytes than it is offered, so the loop goes on from the
                    // count already written. An error ends it early, and the reader then sees a
                    // shortened netlist.
                    while (done < good.size()) {
                        const ssize_t n = ::write(ends[1], good.data() + done, good.size() - done);
                        if (n <= 0) break;
                        done += size_t(n);
                    }
                    ::close(ends[1]);
                });
                use("/dev/fd/" + std::to_string(ends[0]));
                // The writer is joined before the read end is closed; writing to a pipe without a
                // reader would raise SIGPIPE and end the process.
                writer.join();
                ::close(ends[0]);
            };
            fromPipe([&](const std::string& path) {
                KDB::Netlist db;
                bool copied = false;
                VoParser parser(path, MapPath(), &db, copied);
                check(parser.GetWorkingCopyPath().rfind(fs::temp_directory_path().string(), 0) == 0,
                      "the copy of " + path + " at " + parser.GetWorkingCopyPath());
                check(parser.Parse() == 1, "parse of " + path + ": " + parser.GetErrorText());
                check(parser.GetModuleName() == "piped" && parser.GetNumInputs() == 2, "the design of " + path);
            });
            Sim::MessageList::Instance().Clear();
            // A second pipe is needed because the parser above has already used up the contents of
            // the first.
            fromPipe([&](const std::string& path) {
                const MexCall d = CallParseVo({path, MapPath(), dir_.string(), "-", "-", "", "false", "true"});
                check(!d.ok && d.identifier == "pdc_ostrel_ParseVo:notWritable" &&
                          d.error == "the folder of netlist file '" + path + "' takes no new file: its database '" +
                                         path + ".simdb' cannot be written",
                      "import of " + path + ": " + d.identifier + " " + d.error);
                // (The design name of the message is the path cut before its
                // last "v".)
                check(d.console == "Ostrel Fatal Error: /d: SimDB Save Error: Unable to open/write netlist DB file.\n",
                      "console of " + path + ": " + d.console);
            });
            return report;
        },
        30, 1024);
    EXPECT_TRUE(r.Clean()) << r.Describe();
}

// Netlists that read one design port as another kind of signal, imported
// through the MEX function: design outputs read back (by cells and by other
// outputs) and a design output that clocks a register import with every
// output in place; the rest (a design input assigned or driven by a cell, a
// design output or wire driven twice among them) is refused with the line
// and the port named, and so are names given twice (an instance, a port of
// one cell, a wire).
TEST_F(ImportTest, MexDesignPortsReadAsAnotherKind) {
    struct Accepted {
        // Serves as file name, as module name and as the expected fourth result, so the text has
        // to declare a module of exactly this name.
        std::string name;
        std::string text;
        // One digit for each input that is not a clock. In read_back a is assigned straight to o1
        // and gives 0, while d reaches q only through the register and gives 1.
        std::string feedthrough;
        // One letter for each port, clocks left out: read_back has three header inputs but two
        // letters, since clk is its clock. In output_clock the clock ck is a design output and
        // keeps its letter among the outputs.
        std::string inputLetters, outputLetters;
        std::string console;  // what the console holds ("" for nothing)
    };
    // In read_back the gate reads {o2[3:1], o1}, which is 3 + 4 = 7 bits, as width_datain says.
    // Both outputs are read earlier in the text than they are assigned, and o1 = a comes last, so
    // a read need not follow its driver.
    const Accepted accepted[] = {
        {"read_back",
         "module read_back (a, d, clk, o1, o2, par, q);\ninput [3:0] a;\ninput d;\ninput clk;\noutput [3:0] o1;\n"
         "output [3:0] o2;\noutput par;\noutput q;\nwire w;\nwire p;\n"
         "ket_dffe r (.clock(clk), .datain(d), .ena(1'b1), .dataout(w));\n"
         "ket_xor x (.datain({o2[3:1], o1}), .dataout(p));\ndefparam x.width_datain = 7;\n"
         "assign o2 = ~o1, par = p, q = w, o1 = a;\nendmodule\n",
         "0 1", "s b", "s s b b", ""},
        {"output_clock",
         "module output_clock (d, s, ck, q);\ninput d;\ninput s;\noutput ck;\noutput q;\nwire w;\n"
         "ket_dffe r (.clock(ck), .datain(d), .ena(1'b1), .dataout(w));\nassign ck = s, q = w;\nendmodule\n",
         "1 0", "b b", "b b",
         "Ostrel Error: output_clock: 'output_clock' includes 1 internally derived clock signal.\nIt will be "
         "simulated as a single clock system, so may not give correct simulation results.\noutput_clock intenal "
         "clocks:\n\tck \n"},
    };
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(c.name);
        ketrel_case::Isolated([&] {
            const std::string path = Write(c.name, c.text);
            const MexCall call = CallParseVo({path, MapPath(), dir_.string(), "-", "-", "", "false", "true"});
            ASSERT_TRUE(call.ok) << call.identifier << ": " << call.error << "\n" << call.console;
            // Guards the four indices below, as an ASSERT ends the case here when the count is
            // wrong.
            ASSERT_EQ(call.results.size(), 4u);
            EXPECT_EQ(call.results[0], c.feedthrough);
            EXPECT_EQ(call.results[1], c.inputLetters);
            EXPECT_EQ(call.results[2], c.outputLetters);
            EXPECT_EQ(call.results[3], c.name);
            // Compared whole. In output_clock the call succeeds although its console carries an
            // error message about the derived clock.
            EXPECT_EQ(call.console, c.console);
            EXPECT_TRUE(fs::exists(dir_ / (c.name + "_import.entityimport")));
        });
    }

    struct Refused {
        std::string name;
        std::string body;  // after "module <name> (a, p, q);\ninput a;\noutput p;\noutput q;\n" (lines 1 to 4)
        int line;
        std::string message;
    };
    // The line is that of the offending part and not of the statement's start. In
    // wire_driven_twice the wire is on 5, r1 on 6 and r2 begins on 7, but its .dataout stands on
    // 8, so 8 is expected. In outputs_in_a_loop the second assign closes the loop, which gives 6.
    const Refused refused[] = {
        {"input_assigned", "assign p = a, q = a;\nassign a = q;\nendmodule\n", 6,
         "Unable to find design output 'a' specified in assign block"},
        {"input_assigned_first", "assign a = 1'b1;\nassign p = a, q = ~a;\nendmodule\n", 5,
         "Unable to find design output 'a' specified in assign block"},
        {"cell_output_to_input", "wire w;\nket_dffe r (.datain(w),\n  .dataout(a));\nendmodule\n", 7,
         "Output port connected to name not declared as a wire?"},
        {"output_driven_twice", "assign p = a;\nassign q = a;\nassign p = ~a;\nendmodule\n", 7,
         "Design output 'p' is driven more than once"},
        {"wire_driven_twice",
         "wire w;\nket_dffe r1 (.datain(a), .dataout(w));\nket_dffe r2 (.datain(a),\n  .dataout(w));\n"
         "assign p = w, q = w;\nendmodule\n",
         8, "Wire 'w' is driven more than once"},
        {"outputs_in_a_loop", "assign p = q;\nassign q = ~p;\nendmodule\n", 6,
         "Design output 'p' is assigned from itself"},
        {"undriven_output_read", "assign q = p;\nendmodule\n", 5, "Design output 'p' is read but nothing drives it"},
        {"port_of_two_kinds", "input p;\nendmodule\n", 5, "Design port 'p' is declared more than once"},
        {"output_as_wire", "wire q;\nassign p = a;\nendmodule\n", 5, "Design port 'q' is also declared as a wire"},
        {"inout_port", "inout b;\nendmodule\n", 5, "Bidirectional ports are not currently supported"},
        // Names given twice, which the database would keep once.
        {"instance_twice",
         "wire w;\nwire v;\nket_and g (.datain({a, 1'b0}), .dataout(w));\nket_or g (.datain({a, 1'b0}), .dataout(v));\n"
         "assign p = w, q = v;\nendmodule\n",
         8, "Instance name 'g' is used more than once"},
        {"port_twice",
         "wire w;\nket_dffe r (.datain(a),\n  .datain(1'b0), .dataout(w));\nassign p = w, q = w;\nendmodule\n", 7,
         "Port 'datain' of instance 'r' is connected more than once"},
        {"wire_twice", "wire w;\nwire w;\nassign p = a, q = a;\nendmodule\n", 6, "Wire 'w' is declared more than once"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        ketrel_case::Isolated([&] {
            const std::string path =
                Write(c.name, "module " + c.name + " (a, p, q);\ninput a;\noutput p;\noutput q;\n" + c.body);
            const MexCall call = CallParseVo({path, MapPath(), dir_.string(), "-", "-", "", "false", "true"});
            EXPECT_FALSE(call.ok);
            EXPECT_TRUE(call.results.empty());
            EXPECT_EQ(call.identifier, "pdc_ostrel_ParseVo:parseError");
            EXPECT_EQ(call.error, "parse error at line " + std::to_string(c.line) + " of '" + path + "': " + c.message);
            // The whole console is compared: the design name, the message, an empty line and the
            // closing notice, with nothing before or after them.
            EXPECT_EQ(call.console, "Ostrel Fatal Error: " + c.name + ": " + c.message +
                                        "\n\nThe netlist files could not be parsed.\n");
            // A refused netlist must stop the import before it writes either of its files.
            EXPECT_FALSE(fs::exists(path + ".simdb"));
            EXPECT_FALSE(fs::exists(dir_ / (c.name + "_import.entityimport")));
        });
    }
}

// The same malformed netlist as in the failure table, this time with the feedthrough analysis
// switched off. The refusal has to come out the same, with no file written.
TEST_F(ImportTest, MexGrammarErrorLeavesNoDatabase) {
    ketrel_case::Isolated([&] {
        const std::string path = Write("bad", "module bad (a);\ninput a\nendmodule\n");
        const MexCall c = CallParseVo({path, MapPath(), dir_.string(), "-", "-", "", "false", "false"});
        EXPECT_NE(c.console.find("Ostrel Fatal Error: bad: "), std::string::npos) << c.console;
        EXPECT_NE(c.console.find("\nThe netlist files could not be parsed.\n"), std::string::npos) << c.console;
        EXPECT_FALSE(fs::exists(path + ".simdb"));
        EXPECT_FALSE(fs::exists(dir_ / "bad_import.entityimport"));
    });
}

TEST_F(ImportTest, MexFeedthroughAndFiles) {
    ketrel_case::Isolated([&] {
        // The fixture that tests/octave/test_pdc_ostrel_ParseVo.m imports too.
        const std::string path = (dir_ / "three.vo").string();
        // The fixture is copied because the database is written beside the netlist and would
        // otherwise land in the test data folder.
        fs::copy_file(ostrel_test::testDataDir() + "/parsevo_three.vo", path);
        struct Case {
            const char* vastcore;
            const char* analyse;
            const char* feedthrough;
        };
        // The last flag alone decides the result. Without the analysis each of the three inputs
        // reports 0; with it the first reports 1. The spelling "True" does not switch the analysis
        // on, and the vastcore flag changes nothing here.
        const Case cases[] = {
            {"false", "false", "0 0 0"},
            {"TRUE", "True", "0 0 0"},  // only "true" and "TRUE" count
            {"True", "true", "1 0 0"},
            {"true", "TRUE", "1 0 0"},
        };
        // The calls run one after another in the same process and folder, so the later ones also
        // show that an existing database and entity-import file can be overwritten.
        for (const Case& k : cases) {
            // "fsb" has one letter for each of the three inputs and is used as asked, whereas "-"
            // leaves the two outputs to their widths.
            const MexCall c = CallParseVo({path, MapPath(), dir_.string(), "fsb", "-", "lib", k.vastcore, k.analyse});
            ASSERT_EQ(c.results.size(), 4u) << c.console;
            EXPECT_EQ(c.results[0], k.feedthrough) << k.analyse;
            EXPECT_EQ(c.results[1], "f s b");
            EXPECT_EQ(c.results[2], "s s");
            EXPECT_EQ(c.results[3], "three");
            EXPECT_TRUE(fs::exists(path + ".simdb"));
            EXPECT_TRUE(fs::exists(dir_ / "three_import.entityimport"));
        }
        // Nothing but the netlist, its database and the entity-import file.
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path().filename().string());
        // A directory iterator promises no order, so the names are sorted before they are compared
        // with the fixed list.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"three.vo", "three.vo.simdb", "three_import.entityimport"}));

        // A design without inputs is valid: the feedthrough data and the input letters come back
        // as empty strings, not as an error, and the one-bit constant output still gets its "b".
        const std::string none = Write("none", "module none (y);\noutput y;\nassign y = 1'b1;\nendmodule\n");
        const MexCall c = CallParseVo({none, MapPath(), dir_.string(), "-", "-", "", "false", "true"});
        ASSERT_EQ(c.results.size(), 4u) << c.console;
        EXPECT_EQ(c.results[0], "");
        EXPECT_EQ(c.results[1], "");
        EXPECT_EQ(c.results[2], "b");
    });
}

} // namespace netlist_import_test
