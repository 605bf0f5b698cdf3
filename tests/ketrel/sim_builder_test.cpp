// The builder from the netlist database: the class chosen for every operator
// code over every edge of its deciding parameter (the [codes] section of
// node_catalogue.tsv read here as the golden table, and the cases written
// out by hand), unrecognised codes, design inputs and outputs, order numbers,
// the messages that bracket a build, and the model-library directory taken
// from "dll_path".

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <typeinfo>

#include "isolated_case.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_library_nodes.h"
#include "library_test_support.h"
#include "node_test_support.h"
#include "ostrel_test_paths.h"

using node_test::Messages;
using V = std::vector<std::string>;

namespace {

// One row of the golden code table.
struct GoldenCode {
    // The members follow the column order of the table. A parameter of "-" means the row depends
    // on none, and test is "otherwise", "absent", or a comparison such as "<=", "<" or "="
    // followed directly by a number.
    int code;
    std::string parameter, test, cls;
};

// Collects the rows of the [codes] section in file order, which GoldenClass relies on. If the file
// can't be opened, the expectation fails and the result is empty, so callers should check the
// number of rows before using them.
std::vector<GoldenCode> ReadCodes() {
    std::ifstream in(ostrel_test::sourceDir() + "/ketrel/src/ketrel/node_catalogue.tsv");
    EXPECT_TRUE(in.good());
    std::vector<GoldenCode> rows;
    bool inSection = false, header = false;
    std::string line;
    while (std::getline(in, line)) {
        // A line that starts with a bracket ends the current section, whichever one it opens, so
        // rows of other sections are never taken for codes.
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[codes]";
            continue;
        }
        if (!inSection || line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string code, parameter, test, cls;
        std::getline(fields, code, '\t');
        std::getline(fields, parameter, '\t');
        std::getline(fields, test, '\t');
        std::getline(fields, cls, '\t');
        // The first line of the section that is neither empty nor a comment holds the column
        // titles. It must be skipped before std::stoi sees it, because stoi throws on text that
        // isn't a number.
        if (!header) {
            header = true;
            continue;
        }
        rows.push_back({std::stoi(code), parameter, test, cls});
    }
    return rows;
}

// The parameters of one probe: name -> number, absent when not listed.
using Probe = std::map<std::string, int32_t>;

// The class the golden table gives, or "" for a code without rows.
std::string GoldenClass(const std::vector<GoldenCode>& rows, int code, const Probe& params) {
    // The first matching row wins, so the order of rows in the table matters. An "otherwise" row
    // matches without looking at any parameter and hides whatever follows it for the same code.
    for (const GoldenCode& r : rows) {
        if (r.code != code) continue;
        if (r.test == "otherwise") return r.cls;
        auto found = params.find(r.parameter);
        if (r.test == "absent") {
            if (found == params.end()) return r.cls;
            continue;
        }
        // A parameter that isn't set fails each numeric test; it is not treated as 0. The search
        // moves on to a later row, such as "absent" or "otherwise".
        if (found == params.end()) continue;
        const int32_t v = found->second;
        // The check for '=' in the "<" branch is needed. For "<=32" and v = 33 the first branch is
        // false, and without the check the second would pass "=32" to std::stoi, which throws.
        if ((r.test.rfind("<=", 0) == 0 && v <= std::stoi(r.test.substr(2))) ||
            (r.test.rfind("<", 0) == 0 && r.test[1] != '=' && v < std::stoi(r.test.substr(1))) ||
            (r.test.rfind("=", 0) == 0 && v == std::stoi(r.test.substr(1))))
            return r.cls;
    }
    return "";
}

// Adds two managers to the library fixture: manager_ receives the build under test, and scratch_
// holds the nodes made only for comparing types. Keeping them apart stops the probes from
// appearing among the built nodes or clashing with their names.
class Builder : public library_test::LibraryTest {
protected:
    // Whether the node is of the class (compared with a node made by the
    // class's maker).
    bool IsA(Sim::Node_Base* node, const std::string& cls) {
        // An unknown class name or a missing node gives false rather than a crash, so callers can
        // pass the result of FindNode unchecked. The null test also has to come before typeid,
        // which throws on a null pointer to a polymorphic type.
        Sim::NodeMaker maker = Sim::FindNodeMaker(cls);
        if (!node || !maker) return false;
        node_test::ParamMap none;
        // The probe is made without parameters because only its type matters. The counter gives
        // each probe a fresh name, so none replaces an earlier one in scratch_.
        Sim::Node_Base* probe = maker(scratch_, "probe" + std::to_string(probes_++), none.Source());
        // The exact dynamic types are compared. A dynamic_cast would also accept a class derived
        // from the expected one and so miss a wrong choice between related classes.
        return typeid(*node) == typeid(*probe);
    }
    Sim::Manager scratch_{"scratch"};
    int probes_ = 0;
    Sim::Manager manager_{"build"};
};

TEST_F(Builder, EveryCodeOverEveryEdgeOfItsDecidingParameter) {
    ketrel_case::Isolated([&] {
        const std::vector<GoldenCode> golden = ReadCodes();
        // The counts of rows and codes guard against a table that was read only in part, which
        // would otherwise just shrink the test without failing it. Adding a code to the table
        // means updating both numbers.
        ASSERT_EQ(golden.size(), 64u);
        std::set<int> codes;
        std::set<std::string> parameters;
        for (const GoldenCode& r : golden) {
            codes.insert(r.code);
            if (r.parameter != "-") parameters.insert(r.parameter);
        }
        EXPECT_EQ(codes.size(), 38u);

        // Every code, and around them codes without a class, with every deciding
        // parameter absent, and at each edge value.
        KDB::Netlist netlist;
        netlist.SetParam("dll_path", library_test::VexlBin());
        // All the nodes are built in one go, so each one's code and parameters are remembered here
        // and looked up again once the build is done.
        struct Made {
            std::string node;
            int code;
            Probe params;
        };
        std::vector<Made> made;
        // The values sit on both sides of the limits the choices turn on: 0 and 1 for flags, 31 to
        // 33 around a width of 32, and a negative and the largest 32-bit number for the sign
        // handling.
        const int32_t edges[] = {0, 1, 31, 32, 33, -1, 2147483647};
        auto add = [&](int code, const Probe& params) {
            const std::string name = "n" + std::to_string(made.size());
            KDB::Node* node = netlist.NewNode(name);
            node->SetOperatorCode(code);
            // The number is stored as unsigned, so -1 goes in as 4294967295. The golden side
            // compares it as a signed number, and the builder has to read it back the same way to
            // choose the same class.
            for (const auto& [p, v] : params) node->SetParam(p, KDB::ParamValue(uint32_t(v)));
            made.push_back({name, code, params});
        };
        // Each code is tried with no parameter and then with each deciding parameter alone, at
        // seven values. That includes parameters that belong to other codes, which must not affect
        // the choice. Code 4 gets 21 more nodes that set signed and width_o together.
        for (int code : codes) {
            add(code, {});
            for (const std::string& p : parameters)
                for (int32_t v : edges) add(code, {{p, v}});
            // The adder reads two parameters.
            if (code == 4)
                for (int32_t s : {0, 1, -1})
                    for (int32_t w : edges) add(code, {{"signed", s}, {"width_o", w}});
        }
        // The result is true when the build failed, so a good build returns false.
        const bool failed = Sim::BuildFromDatabase(netlist, manager_);
        EXPECT_FALSE(failed);
        for (const Made& m : made) {
            const std::string expected = GoldenClass(golden, m.code, m.params);
            // The codes came from the table itself, so an empty class means that no row covers
            // this combination: a gap in the table rather than a wrong choice by the builder.
            ASSERT_FALSE(expected.empty()) << m.code;
            std::string params;
            for (const auto& [p, v] : m.params) params += " " + p + "=" + std::to_string(v);
            EXPECT_TRUE(IsA(manager_.FindNode(m.node), expected)) << "code " << m.code << params << ": " << expected;
        }
    });
}

TEST_F(Builder, TheCasesOfTheCodeTableWrittenOut) {
    ketrel_case::Isolated([&] {
        struct Row {
            int code;
            Probe params;
            const char* cls;
        };
        // These rows don't depend on the table file, so a mistake made alike in the table and the
        // builder still shows. They also fix the less obvious choices: for code 2 an absent
        // array_width gives Node_MuxSimple but 0 gives Node_MuxSmall, and for code 103 any
        // lpm_pipeline tried other than 0, even -1, gives the piped class.
        const Row rows[] = {
            {1, {}, "Node_DFFE_Bit"},
            {1, {{"array_width", 1}}, "Node_DFFE_Bit"},
            {1, {{"array_width", 0}}, "Node_DFFE"},
            {1, {{"array_width", 8}}, "Node_DFFE"},
            {2, {}, "Node_MuxSimple"},
            {2, {{"array_width", 1}}, "Node_MuxSimple"},
            {2, {{"array_width", 0}}, "Node_MuxSmall"},
            {2, {{"array_width", 32}}, "Node_MuxSmall"},
            {2, {{"array_width", -5}}, "Node_MuxSmall"},
            {2, {{"array_width", 33}}, "Node_Mux2to1"},
            {3, {}, "Node_CombOr_Sm"},
            {3, {{"width_datain", 32}}, "Node_CombOr_Sm"},
            {3, {{"width_datain", 33}}, "Node_CombOr"},
            {4, {{"signed", 1}, {"width_o", 70}}, "Node_SignAdd"},
            {4, {{"signed", 1}}, "Node_SignAdd"},
            {4, {{"signed", 0}, {"width_o", 31}}, "Node_UnsnAdd_Sm"},
            {4, {{"width_o", 31}}, "Node_UnsnAdd_Sm"},
            {4, {{"width_o", 32}}, "Node_UnsnAdd"},
            {4, {{"width_o", -1}}, "Node_UnsnAdd_Sm"},
            {4, {}, "Node_UnsnAdd"},  // not signed and no width_o: the class of any width
            {4, {{"signed", 2}}, "Node_UnsnAdd"},
            {5, {{"signed", 1}}, "Node_SignMul"},
            {5, {{"signed", 0}}, "Node_UnsnMul"},
            {6, {}, "Node_CombXor_Sm"},
            {6, {{"width_datain", 33}}, "Node_CombXor"},
            {7, {{"width_datain", -3}}, "Node_CombAnd_Sm"},
            {7, {{"width_datain", 40}}, "Node_CombAnd"},
            {8, {{"signed", 1}}, "Node_SignAddSub"},
            {8, {}, "Node_UnsnAddSub"},
            {9, {}, "Node_Selector"},  // absent: the full selector
            {9, {{"width_data", 32}}, "Node_Selector_Sm"},
            {9, {{"width_data", 33}}, "Node_Selector"},
            {10, {{"signed", 1}}, "Node_SignCmpLE"},
            {10, {}, "Node_UnsnCmpLE"},
            {11, {}, "Node_BufTri"},
            {12, {}, "Node_Mux_Sm"},
            {12, {{"width_data", 33}}, "Node_Mux"},
            {13, {{"signed", 1}}, "Node_SignDiv"},
            {13, {}, "Node_UnsnDiv"},
            {14, {{"signed", 1}}, "Node_SignMod"},
            {14, {}, "Node_UnsnMod"},
            {15, {}, "Node_SHL"},
            {16, {}, "Node_SHR"},
            {17, {}, "Node_ROL"},
            {18, {}, "Node_ROR"},
            {19, {}, "Node_BufDrn"},
            {21, {}, "Node_Decoder"},
            {22, {}, "Node_BusMux2"},
            {23, {}, "Node_Latch"},
            {100, {}, "Node_PdcSyncRam"},
            {101, {}, "Node_LpmMult"},
            {102, {}, "Node_PdcAccumulate"},
            {103, {}, "Node_LpmCompare"},
            {103, {{"lpm_pipeline", 0}}, "Node_LpmCompare"},
            {103, {{"lpm_pipeline", -1}}, "Node_LpmComparePiped"},
            {103, {{"lpm_pipeline", 2}}, "Node_LpmComparePiped"},
            {104, {}, "Node_LpmAddSub"},
            {105, {}, "Node_PdcShiftTaps"},
            {106, {}, "Node_ParallelAdd"},
            {107, {}, "Node_Counter"},
            {108, {}, "Node_RamDP"},
            {109, {}, "Node_PdcMultAdd"},
            {110, {}, "Node_GrayCounter"},
            {111, {}, "Node_Abs"},
            {112, {}, "Node_MuxConc"},
            {112, {{"lpm_pipeline", 0}}, "Node_MuxConc"},
            {112, {{"lpm_pipeline", -1}}, "Node_MuxPiped"},
            {113, {}, "Node_SnglFifo"},
            {114, {}, "Node_DualFifo"},
            {115, {}, "Node_PendricSyncRam"},
        };
        KDB::Netlist netlist;
        netlist.SetParam("dll_path", library_test::VexlBin());
        for (size_t i = 0; i < std::size(rows); ++i) {
            KDB::Node* node = netlist.NewNode("n" + std::to_string(i));
            node->SetOperatorCode(rows[i].code);
            for (const auto& [p, v] : rows[i].params) node->SetParam(p, KDB::ParamValue(uint32_t(v)));
        }
        // "equal to 1" reads the number whatever the text says.
        KDB::Node* texted = netlist.NewNode("texted");
        texted->SetOperatorCode(5);
        // Code 5 takes Node_SignMul for the number 1. Going by the text "false" would lead to
        // Node_UnsnMul instead, so the class shows which of the two was read.
        KDB::ParamValue one(1u);
        one.text = "false";
        texted->SetParam("signed", one);
        EXPECT_FALSE(Sim::BuildFromDatabase(netlist, manager_));
        for (size_t i = 0; i < std::size(rows); ++i)
            EXPECT_TRUE(IsA(manager_.FindNode("n" + std::to_string(i)), rows[i].cls))
                << "code " << rows[i].code << " row " << i << ": " << rows[i].cls;
        EXPECT_TRUE(IsA(manager_.FindNode("texted"), "Node_SignMul"));
    });
}

TEST_F(Builder, UnrecognisedCodesFailTheBuildBeforeAnyDesignPortOrLink) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        // The directions look reversed because they are seen from the top node: its output x
        // drives the inside of the design and would become a design input, while its input y would
        // become a design output.
        netlist.NewTopOutput("x")->width = 4;
        netlist.NewTopInput("y")->width = 4;
        KDB::Node* reg = netlist.NewNode("reg");
        reg->SetOperatorCode(1);
        auto* d = static_cast<KDB::Input*>(reg->NewPort("datain", 0));
        // This slice would link datain to x if the build reached the linking step. It is here so
        // that the last check of the test has a link to find missing.
        d->NewSlice(0, 1, netlist.FindTopPort("x"), 0);
        for (auto [name, code] : std::vector<std::pair<const char*, int>>{{"bad20", 20}, {"bad0", 0}})
            netlist.NewNode(name)->SetOperatorCode(code);
        // The codes lie below, between and above the known ones: 24 and 99 border the gap between
        // 23 and 100, and 116 follows 115. Each gets its own netlist and manager so that its
        // messages can be compared exactly.
        for (int code : {-7, 24, 99, 116}) {
            Sim::Manager manager("single");
            KDB::Netlist one;
            one.NewNode("odd")->SetOperatorCode(code);
            EXPECT_TRUE(Sim::BuildFromDatabase(one, manager)) << code;
            EXPECT_EQ(Messages(), (V{"1:(single build begins)",
                                     "4:Unrecognized operator code (" + std::to_string(code) + ") for DB node odd",
                                     "1:(single build ends)"}));
        }
        // Both bad nodes are reported, so the first doesn't stop the remaining nodes from being
        // looked at. The closing message is logged even though the build fails.
        EXPECT_TRUE(Sim::BuildFromDatabase(netlist, manager_));
        EXPECT_EQ(Messages(), (V{"1:(" + manager_.GetName() + " build begins)",
                                 "4:Unrecognized operator code (20) for DB node bad20",
                                 "4:Unrecognized operator code (0) for DB node bad0",
                                 "1:(" + manager_.GetName() + " build ends)"}));
        // The node already made stays; no design node and no link exists.
        ASSERT_NE(manager_.FindNode("reg"), nullptr);
        EXPECT_EQ(manager_.FindNode("x"), nullptr);
        EXPECT_EQ(manager_.FindNode("y"), nullptr);
        EXPECT_EQ(manager_.FindNode("bad20"), nullptr);
        auto* in = dynamic_cast<Sim::Port_In*>(manager_.FindNode("reg")->GetPort("datain"));
        ASSERT_NE(in, nullptr);
        // An input that was never linked reads from the unused port of the constant node; its
        // source is not null.
        EXPECT_EQ(in->GetSource(), Sim::Node_Constant_Sngl::Instance().UnusedPort());
    });
}

TEST_F(Builder, DesignPortsOrderNumbersAndTheBracketingMessages) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        // A node named like a design input: the input, made later, replaces it.
        KDB::Node* clash = netlist.NewNode("x");
        // This node is made first and takes order number 2. The replacement doesn't give the
        // number back, so gate has 3, the design input x has 4 and y has 5.
        clash->SetOperatorCode(3);
        KDB::Node* gate = netlist.NewNode("gate");
        gate->SetOperatorCode(3);
        gate->SetParam("width_datain", KDB::ParamValue(4u));
        netlist.NewTopOutput("x")->width = 4;
        netlist.NewTopOutput("(unused)")->width = 3;
        netlist.NewTopInput("y")->width = 1;
        auto* datain = static_cast<KDB::Input*>(gate->NewPort("datain", 0));
        datain->width = 4;
        // The path through the design is x to datain, through the gate, and from dataout to y.
        // Ports must exist before a slice can name them, so dataout is created before the slice on
        // y.
        datain->NewSlice(0, 4, netlist.FindTopPort("x"), 0);
        gate->NewPort("dataout", 1);
        static_cast<KDB::Input*>(netlist.FindTopPort("y"))->NewSlice(0, 1, gate->FindPort("dataout"), 0);

        // The clash of names is logged as a message, yet the build itself doesn't count as failed.
        EXPECT_FALSE(Sim::BuildFromDatabase(netlist, manager_));
        const V messages = Messages();
        // This must be an assertion that stops the test, since front and back on an empty vector
        // are undefined.
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages.front(), "1:(" + manager_.GetName() + " build begins)");
        EXPECT_EQ(messages.back(), "1:(" + manager_.GetName() + " build ends)");
        EXPECT_EQ(std::count(messages.begin(), messages.end(),
                             "4:Node name 'x' was not unique. This is an unrecoverable design violation."),
                  1);
        // Order numbers from 2, one more for every node made.
        EXPECT_EQ(manager_.FindNode("gate")->orderNumber, 3u);
        auto* x = dynamic_cast<Sim::Node_Perimeter_In*>(manager_.FindNode("x"));
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->OutputPort()->GetWidth(), 4);
        EXPECT_EQ(x->orderNumber, 4u);
        auto* y = dynamic_cast<Sim::Node_Perimeter_Out*>(manager_.FindNode("y"));
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(y->orderNumber, 5u);
        // The constant ports of the top node get no design node.
        for (const char* name : {"(one)", "(zero)", "(unused)"}) EXPECT_EQ(manager_.FindNode(name), nullptr) << name;
        // The design input feeds the gate that replaced nothing of its own.
        x->SetValue64(0x4);
        manager_.Run(0);
        EXPECT_EQ(y->GetValue64(), 1);
        x->SetValue64(0x0);
        manager_.Run(0);
        EXPECT_EQ(y->GetValue64(), 0);
    });
}

TEST_F(Builder, TheFirstNodeOfABuildHasOrderNumberTwo) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        // Neither node has parameters, ports or links, so the whole message list can be compared:
        // a clean build logs its two bracketing lines and nothing between them.
        netlist.NewNode("first")->SetOperatorCode(11);
        netlist.NewNode("second")->SetOperatorCode(19);
        EXPECT_FALSE(Sim::BuildFromDatabase(netlist, manager_));
        EXPECT_EQ(manager_.FindNode("first")->orderNumber, 2u);
        EXPECT_EQ(manager_.FindNode("second")->orderNumber, 3u);
        EXPECT_EQ(Messages(), (V{"1:(" + manager_.GetName() + " build begins)", "1:(" + manager_.GetName() + " build ends)"}));
    });
}

TEST_F(Builder, DllPathSetsTheModelLibraryDirectory) {
    ketrel_case::Isolated([&] {
        {
            // A parameter given as a number is taken as its decimal text. It is set on the top
            // node here and through the netlist further down, and the builder finds it either way.
            KDB::Netlist netlist;
            KDB::ParamValue number(42u);
            netlist.GetTopNode()->SetParam("dll_path", number);
            Sim::Manager manager("numbered");
            EXPECT_FALSE(Sim::BuildFromDatabase(netlist, manager));
            EXPECT_EQ(Sim::GetModelLibraryDirectory(), "42");
        }
        {
            // The directory is shared by all managers and outlives a build. This block has to
            // follow the one that set "42", because it shows that a netlist without the parameter
            // doesn't keep the earlier directory.
            KDB::Netlist netlist;
            Sim::Manager manager("none");
            EXPECT_FALSE(Sim::BuildFromDatabase(netlist, manager));
            EXPECT_EQ(Sim::GetModelLibraryDirectory(), "");
        }
        // Drops the messages of the two builds above, whose directories were only there to be read
        // back.
        Messages();
        // A library-module node of the database binds its model from the tree.
        KDB::Netlist netlist;
        // The directory must be in the netlist before the build, because the counter looks for its
        // model while it is being made.
        netlist.SetParam("dll_path", library_test::VexlBin());
        KDB::Node* counter = netlist.NewNode("count");
        counter->SetOperatorCode(107);
        counter->SetParam("width", KDB::ParamValue(6u));
        EXPECT_FALSE(Sim::BuildFromDatabase(netlist, manager_));
        EXPECT_EQ(Sim::GetModelLibraryDirectory(), library_test::VexlBin());
        auto* node = dynamic_cast<Sim::Node_Counter*>(manager_.FindNode("count"));
        ASSERT_NE(node, nullptr);
        EXPECT_NE(node->GetModel(), nullptr);
        // These are assertions because the next line uses at, which throws if the port is missing.
        // The width parameter of 6 has to come out as the width of port q.
        ASSERT_NE(node->portsByName.count("q"), 0u);
        EXPECT_EQ(node->portsByName.at("q")->GetWidth(), 6);
        EXPECT_TRUE(library_test::Problems().empty());
    });
}

} // namespace
