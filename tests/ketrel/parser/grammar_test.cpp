// The netlist grammar, its wiring and the parse driver, through VoParser over
// a fixture cell-name map: the databases that good netlists leave (nodes,
// ports, parameters and links), one table of malformed netlists with the
// message and line of each error, design ports used as another kind of
// signal, signals driven more than once, the error classes no grammar path
// reaches, the clock reports, the queries and the working files. Every case
// (every row of a table) runs in a process of its own, so that a fault of the
// front end fails that case alone.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include "isolated_case.h"

#include "scratch_dir.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "ketrel/parser_errors.h"
#include "ketrel/sim_message.h"
#include "ketrel/voparser.h"
#include "matlab/host.h"

namespace fs = std::filesystem;

namespace {

const char* const kMap =
    "<KetrelCMap>\n"
    "<Module VName=\"ADD\" type_code=\"4\">\n"
    "<ParameterSection n_Parameters=\"2\">\n"
    "<Param VName=\"WIDTH\" SimName=\"width_o\"/>\n"
    "<Param VName=\"HINT\" SimName=\"lpm_hint\"/>\n"
    "</ParameterSection>\n"
    "<PortSection>\n"
    "<InpPort VName=\"A\" SimName=\"dataa\"/>\n"
    "<InpPort VName=\"B\" SimName=\"datab\"/>\n"
    "<OutPort VName=\"S\" SimName=\"result\"/>\n"
    "</PortSection>\n"
    "</Module>\n"
    "<Module VName=\"REG\" type_code=\"1\">\n"
    "<ParameterSection n_Parameters=\"0\">\n"
    "</ParameterSection>\n"
    "<PortSection>\n"
    "<ClkPort VName=\"CLK\" SimName=\"clock\"/>\n"
    "<InpPort VName=\"D\" SimName=\"datain\"/>\n"
    "<OutPort VName=\"Q\" SimName=\"dataout\"/>\n"
    "</PortSection>\n"
    "</Module>\n"
    "</KetrelCMap>\n";

class Grammar : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::MessageList::Instance().Clear();
        map_ = (dir_ / "map.xml").string();
        std::ofstream(map_) << kMap;
        netlist_ = std::make_unique<KDB::Netlist>();
    }
    void TearDown() override {
        parser_.reset();
        Sim::MessageList::Instance().Clear();
    }

    // Parses the text as the file "design.vo"; the parser stays for queries.
    int Parse(const std::string& text, const std::string& map = "") {
        parser_.reset();  // its destructor removes the working copy of the same name
        netlist_ = std::make_unique<KDB::Netlist>();
        path_ = (dir_ / "design.vo").string();
        std::ofstream(path_, std::ios::binary) << text;
        bool copied = false;
        parser_ = std::make_unique<VoParser>(path_, map.empty() ? map_ : map, netlist_.get(), copied);
        EXPECT_TRUE(copied);
        return parser_->Parse();
    }
    // The parse of the text fails with the message at the line, and the
    // message is the last one posted, as a fatal error.
    // Each in a process of its own (isolated_case.h).
    void ExpectRefused(const std::string& text, const std::string& message, int line) {
        ketrel_case::Isolated([&] {
            EXPECT_EQ(Parse(text), 0);
            EXPECT_EQ(parser_->GetErrorText(), message);
            EXPECT_EQ(parser_->GetErrorLine(), line);
            const std::vector<std::string> messages = Messages();
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.back(), "4:" + message);
        });
    }
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const Sim::Message& m : Sim::MessageList::Instance().Take())
            texts.push_back(std::to_string(m.level) + ":" + m.text);
        return texts;
    }
    // The links of an input port: "own_low+width<-node.port[low]" with "~"
    // for an inverted one (of the parsed netlist, or of `netlist`).
    std::vector<std::string> Links(const std::string& node, const std::string& port,
                                   const KDB::Netlist* netlist = nullptr) {
        if (!netlist) netlist = netlist_.get();
        KDB::Node* n = node == "(top)" ? netlist->GetTopNode() : netlist->FindNode(node);
        EXPECT_NE(n, nullptr) << node;
        if (!n) return {};
        KDB::Port* p = n->FindPort(port);
        EXPECT_TRUE(p && !p->IsOutput()) << node << "." << port;
        if (!p || p->IsOutput()) return {};
        std::vector<std::string> links;
        static_cast<KDB::Input*>(p)->ForEachLink([&](const KDB::Link& l) {
            const KDB::Port* s = l.GetSource();
            links.push_back(std::to_string(l.ownLowBit) + "+" + std::to_string(l.width) + "<-" + (l.inverted ? "~" : "") +
                            s->GetNode()->GetName() + "." + s->GetName() + "[" + std::to_string(l.sourceLowBit) + "]");
        });
        return links;
    }

    const ostrel_test::ScratchDir scratch_{"grammar"};
    const fs::path dir_ = scratch_.path();
    std::string map_, path_;
    std::unique_ptr<KDB::Netlist> netlist_;
    std::unique_ptr<VoParser> parser_;
};

using V = std::vector<std::string>;

TEST_F(Grammar, ADesignAndTheDatabaseItLeaves) {
    ketrel_case::Isolated([&] {
        const std::string text =
            "// header comment\n`timescale 1ns/1ps\nstray words ;\n"
            "module top (y, clk, a, b, s);\n"
            "input [7:0] a;\n"
            "output [8:0] s;\n"
            "input clk;\n"
            "input [3:0] b;\n"
            "output y;\n"
            "wire [8:0] sum;\n"
            "wire [3:1] part;\n"
            "wire q;\n"
            "ADD add1 (.A({a[6:0], 1'b1}), .B({2{b[1:0]}}), .S(sum));\n"
            "defparam add1.WIDTH = 9, add1.HINT = \"fast\";\n"
            "REG r (.CLK(clk), .D(~a[5]), .Q(q));\n"
            "ADD add2 (.A({4{1'b1}}), .B(), .S(part));\n"
            "assign s = sum, y = (~q);\n"
            "endmodule\n"
            "anything after endmodule is not read )(";
        ASSERT_EQ(Parse(text), 1) << parser_->GetErrorText();
        EXPECT_EQ(Messages(), V{});
        EXPECT_EQ(parser_->GetModuleName(), "top");
        EXPECT_EQ(parser_->GetErrorText(), "0");
        // Inputs and outputs in the header's order; the design clock left out.
        EXPECT_EQ(parser_->GetNumInputs(), 2);
        EXPECT_EQ(parser_->GetInputName(0), "a");
        EXPECT_EQ(parser_->GetInputName(1), "b");
        EXPECT_EQ(parser_->GetInputName(2), "***ERR***");
        EXPECT_EQ(parser_->GetInputWidth(0), 8);
        EXPECT_EQ(parser_->GetInputWidth(9), 0);
        EXPECT_EQ(parser_->GetNumOutputs(), 2);
        EXPECT_EQ(parser_->GetOutputName(0), "y");
        EXPECT_EQ(parser_->GetOutputName(1), "s");
        EXPECT_FALSE(parser_->IsOutputBus(0));
        EXPECT_TRUE(parser_->IsOutputBus(1));
        EXPECT_FALSE(parser_->IsOutputBus(2));
        EXPECT_EQ(parser_->GetNumClocks(), 1);
        EXPECT_EQ(parser_->GetClockNames(), "clk ");
        EXPECT_EQ(parser_->GetFirstClockName(), "clk");
        EXPECT_EQ(parser_->GetInternalClockNames(), "");

        // Nodes with the map's codes and state 1; ports under simulator names.
        ASSERT_EQ(netlist_->GetNodeCount(), 3);
        KDB::Node* add1 = netlist_->FindNode("add1");
        ASSERT_NE(add1, nullptr);
        EXPECT_EQ(add1->GetOperatorCode(), 4);
        EXPECT_EQ(add1->GetState(), 1);
        EXPECT_EQ(add1->FindPort("dataa")->width, 8u);
        EXPECT_EQ(add1->FindPort("datab")->width, 4u);
        EXPECT_TRUE(add1->FindPort("result")->IsOutput());
        EXPECT_EQ(add1->FindPort("result")->width, 9u);
        ASSERT_NE(add1->FindParam("width_o"), nullptr);
        EXPECT_EQ(add1->FindParam("width_o")->value.number, 9u);
        EXPECT_EQ(add1->FindParam("width_o")->value.text, "");
        EXPECT_EQ(add1->FindParam("lpm_hint")->value.text, "fast");
        EXPECT_EQ(add1->FindParam("lpm_hint")->value.number, 0u);
        EXPECT_EQ(netlist_->FindNode("r")->GetOperatorCode(), 1);
        EXPECT_EQ(netlist_->FindNode("r")->FindPort("clock"), nullptr);  // clock ports make no port
        EXPECT_EQ(netlist_->FindNode("add2")->FindPort("datab"), nullptr);  // an empty connection

        // Design ports on the top node.
        EXPECT_TRUE(netlist_->FindTopPort("a")->IsOutput());
        EXPECT_EQ(netlist_->FindTopPort("a")->width, 8u);
        EXPECT_EQ(netlist_->FindTopPort("clk"), nullptr);
        EXPECT_FALSE(netlist_->FindTopPort("s")->IsOutput());
        EXPECT_EQ(netlist_->FindTopPort("s")->width, 9u);

        // Links: the rightmost term on bit 0.
        EXPECT_EQ(Links("add1", "dataa"), (V{"0+1<-(top).(one)[0]", "1+7<-(top).a[0]"}));
        EXPECT_EQ(Links("add1", "datab"), (V{"0+2<-(top).b[0]", "2+2<-(top).b[0]"}));
        EXPECT_EQ(Links("r", "datain"), (V{"0+1<-~(top).a[5]"}));
        EXPECT_EQ(Links("add2", "dataa"), (V{"0+4<-(top).(one)[0]"}));
        EXPECT_EQ(Links("(top)", "s"), (V{"0+9<-add1.result[0]"}));
        EXPECT_EQ(Links("(top)", "y"), (V{"0+1<-~r.dataout[0]"}));
        EXPECT_EQ(parser_->GetErrorLine(), -1);
    });
}

TEST_F(Grammar, ConcatenationsReplicationsAndWires) {
    ketrel_case::Isolated([&] {
        const std::string text =
            "module m (a, b, w5, o1, o2, o3);\n"
            "input a; input [3:0] b; input [7:0] w5; output [3:0] o1; output [7:0] o2; output [9:0] o3;\n"
            "wire x; wire y; wire z;\n"
            "REG r1 (.D(a), .Q(x));\n"
            "assign y = x;\n"      // wire to wire: the body goes on
            "wire late;\n"
            "REG r2 (.D({a, b[3:2], 1'b1}), .Q(late));\n"
            "assign z = 1'b0;\n"
            "assign o1 = {{a, {y}}, b[1:0]}, o2 = {3{2'b01}}, o3 = {5{~w5[5]}, 5'b0};\n"
            "endmodule\n";
        // "2'b01" is the number 2, then 'b0 and the number 1: not valid, so the
        // replication uses single-bit constants instead.
        std::string fixed = text;
        fixed.replace(fixed.find("{3{2'b01}}"), 10, "{3{2'b1}, 2'b0}");
        ASSERT_EQ(Parse(fixed), 1) << parser_->GetErrorText();
        EXPECT_EQ(Messages(), V{});
        // {a, b[3:2], 1'b1}: three links, the constant on bit 0.
        EXPECT_EQ(Links("r2", "datain"), (V{"0+1<-(top).(one)[0]", "1+2<-(top).b[2]", "3+1<-(top).a[0]"}));
        EXPECT_EQ(netlist_->FindNode("r2")->FindPort("datain")->width, 4u);
        // Nested concatenations flatten; the alias y reads r1's output.
        EXPECT_EQ(Links("(top)", "o1"),
                  (V{"0+2<-(top).b[0]", "2+1<-r1.dataout[0]", "3+1<-(top).a[0]"}));
        // A replication of a constant is one constant; of a signal, N terms.
        EXPECT_EQ(Links("(top)", "o2"), (V{"0+2<-(top).(zero)[0]", "2+6<-(top).(one)[0]"}));
        EXPECT_EQ(Links("(top)", "o3"), (V{"0+5<-(top).(zero)[0]", "5+1<-~(top).w5[5]", "6+1<-~(top).w5[5]",
                                           "7+1<-~(top).w5[5]", "8+1<-~(top).w5[5]", "9+1<-~(top).w5[5]"}));
    });
}

// Three thousand ports declared inputs and outputs mixed, listed in the
// header in a shuffled order and some inputs not at all, every tenth input a clock
// of a register and every adder reading two ports by name: the queries by
// index answer each port in the header's order (those it leaves out after
// it, as declared), the clocks left out, with its width; the adders' ports
// take the widths of the ports they read. A parse that fails after the
// declarations answers the ports it read.
TEST_F(Grammar, ManyPortsAnsweredByIndex) {
    ketrel_case::Isolated([&] {
        struct Io {
            std::string name;
            bool input;
            int width;
            bool clock;
            int position;  // in the header; INT32_MAX when it is not listed
        };
        std::mt19937_64 g(161);
        std::vector<Io> ports;
        for (int k = 0; k < 3000; ++k) {
            const bool input = g() % 3 != 0;
            ports.push_back({(input ? "i" : "o") + std::to_string(k), input, 1 + int(g() % 5),
                             input && k % 10 == 0, INT32_MAX});
        }
        std::vector<size_t> listed;
        for (size_t k = 0; k < ports.size(); ++k)
            if (g() % 20 != 0 || !ports[k].input || ports[k].clock) listed.push_back(k);
        std::shuffle(listed.begin(), listed.end(), g);
        std::string header, declarations, wires, body, assigns;
        for (size_t p = 0; p < listed.size(); ++p) {
            header += (p ? ", " : "") + ports[listed[p]].name;
            ports[listed[p]].position = int(p);
        }
        std::vector<std::string> inputs, clocks;
        for (const Io& io : ports) {
            declarations += std::string(io.input ? "input " : "output ") +
                            (io.width > 1 ? "[" + std::to_string(io.width - 1) + ":0] " : "") + io.name + ";\n";
            if (io.input) (io.clock ? clocks : inputs).push_back(io.name);
        }
        // Each output driven by an adder of two inputs, or by a register clocked
        // by the clock inputs in turn.
        int cell = 0;
        size_t registers = 0;
        for (const Io& io : ports) {
            if (io.input) continue;
            const std::string n = std::to_string(cell++);
            wires += "wire [" + std::to_string(io.width - 1) + ":0] w" + n + ";\n";
            if (cell % 4 == 0) {
                body += "REG r" + n + " (.CLK(" + clocks[registers++ % clocks.size()] + "), .D(" + inputs[g() % inputs.size()] + "), .Q(w" + n +
                        "));\n";
            } else {
                body += "ADD a" + n + " (.A(" + inputs[g() % inputs.size()] + "), .B(" + inputs[g() % inputs.size()] +
                        "), .S(w" + n + "));\n";
            }
            assigns += "assign " + io.name + " = w" + n + ";\n";
        }
        ASSERT_GE(registers, clocks.size());  // every clock input clocks a register
        const std::string text = "module many (" + header + ");\n" + declarations + wires + body + assigns + "endmodule\n";
        ASSERT_EQ(Parse(text), 1) << parser_->GetErrorText();

        std::vector<const Io*> order;
        for (const Io& io : ports) order.push_back(&io);
        std::stable_sort(order.begin(), order.end(), [](const Io* a, const Io* b) { return a->position < b->position; });
        std::vector<const Io*> expectedInputs, expectedOutputs;
        for (const Io* io : order)
            if (!io->clock) (io->input ? expectedInputs : expectedOutputs).push_back(io);
        ASSERT_EQ(parser_->GetNumInputs(), int(expectedInputs.size()));
        ASSERT_EQ(parser_->GetNumOutputs(), int(expectedOutputs.size()));
        for (int k = 0; k < parser_->GetNumInputs(); ++k) {
            const Io& io = *expectedInputs[size_t(k)];
            ASSERT_EQ(parser_->GetInputName(k), io.name) << k;
            EXPECT_EQ(parser_->GetInputWidth(k), io.width) << io.name;
            EXPECT_EQ(parser_->IsInputBus(k), io.width > 1) << io.name;
        }
        for (int k = 0; k < parser_->GetNumOutputs(); ++k) {
            const Io& io = *expectedOutputs[size_t(k)];
            ASSERT_EQ(parser_->GetOutputName(k), io.name) << k;
            EXPECT_EQ(parser_->GetOutputWidth(k), io.width) << io.name;
            EXPECT_EQ(parser_->IsOutputBus(k), io.width > 1) << io.name;
        }
        EXPECT_EQ(parser_->GetInputName(parser_->GetNumInputs()), "***ERR***");
        EXPECT_EQ(parser_->GetOutputWidth(-1), 0);
        EXPECT_EQ(parser_->GetNumClocks(), int(clocks.size()));
        // Every adder's operands as wide as the ports they read.
        int adders = 0;
        for (int k = 0; k < cell; ++k) {
            KDB::Node* adder = netlist_->FindNode("a" + std::to_string(k));
            if (!adder) continue;
            ++adders;
            const std::vector<std::string> a = Links("a" + std::to_string(k), "dataa");
            ASSERT_EQ(a.size(), 1u);
            const std::string source = a[0].substr(a[0].find("<-(top).") + 8, a[0].find('[') - a[0].find("<-(top).") - 8);
            const auto io = std::find_if(ports.begin(), ports.end(), [&](const Io& p) { return p.name == source; });
            ASSERT_NE(io, ports.end()) << a[0];
            EXPECT_EQ(adder->FindPort("dataa")->width, uint32_t(io->width)) << a[0];
        }
        EXPECT_EQ(adders, cell - int(registers));

        // A failure in the body: the ports declared so far are answered.
        ASSERT_EQ(Parse("module m (b, a, y);\ninput [3:0] a;\noutput y;\ninput b;\nwire w;\nADD x (.A(a), .Q(w));\n"
                        "endmodule\n"),
                  0);
        ASSERT_EQ(parser_->GetNumInputs(), 2);
        EXPECT_EQ(parser_->GetInputName(0), "b");
        EXPECT_EQ(parser_->GetInputName(1), "a");
        EXPECT_EQ(parser_->GetInputWidth(1), 4);
        EXPECT_EQ(parser_->GetOutputName(0), "y");
    });
}

TEST_F(Grammar, ClockReports) {
    ketrel_case::Isolated([&] {
        // Two design clocks: the warning, with both names and a line feed.
        ASSERT_EQ(Parse("module m (clk_a, clk_b, d, q); input clk_a; input clk_b; input d; output q;\n"
                        "wire w1; wire w2; wire w3;\n"
                        "REG r1 (.CLK(clk_a), .D(d), .Q(w1)); REG r2 (.CLK(clk_b), .D(w1), .Q(w2));\n"
                        "REG r3 (.CLK(1'b1), .D(w2), .Q(w3));\n"
                        "assign q = w2; endmodule"),
                  1);
        EXPECT_EQ(parser_->GetNumInputs(), 1);
        EXPECT_EQ(Messages(), (V{"2:'m' is a multiple (2) clock system, but will be simulated as a single clock "
                                 "system.\nm clocks:\n\tclk_a clk_b \n"}));
        // One clock driven by a cell: the internal-clock message, singular.
        ASSERT_EQ(Parse("module m (d, q); input d; output q; wire c; wire w;\n"
                        "REG r1 (.D(d), .Q(c)); REG r2 (.CLK(c), .D(d), .Q(w)); assign q = w; endmodule"),
                  1);
        EXPECT_EQ(Messages(), (V{"3:'m' includes 1 internally derived clock signal.\nIt will be simulated as a single "
                                 "clock system, so may not give correct simulation results.\nm intenal clocks:\n\tc "}));
        EXPECT_EQ(parser_->GetInternalClockNames(), "c ");
        // Two clocks driven by cells: the warning of several clocks, then the
        // plural, both names, and no line feed at the end.
        ASSERT_EQ(Parse("module m (d, q); input d; output q; wire c1; wire c2; wire w; wire v;\n"
                        "REG r1 (.D(d), .Q(c1)); REG r2 (.D(d), .Q(c2));\n"
                        "REG r3 (.CLK(c1), .D(d), .Q(w)); REG r4 (.CLK(c2), .D(w), .Q(v)); assign q = v; endmodule"),
                  1);
        EXPECT_EQ(Messages(), (V{"2:'m' is a multiple (2) clock system, but will be simulated as a single clock "
                                 "system.\nm clocks:\n\tc1 c2 \n",
                                 "3:'m' includes 2 internally derived clock signals.\nIt will be simulated as a single "
                                 "clock system, so may not give correct simulation results.\nm intenal clocks:\n\tc1 c2 "}));
        EXPECT_EQ(parser_->GetClockNames(), "c1 c2 ");
        // One design clock: nothing about clocks.
        ASSERT_EQ(Parse("module m (c, d, q); input c; input d; output q; wire w;\n"
                        "REG r (.CLK(c), .D(d), .Q(w)); assign q = w; endmodule"),
                  1);
        EXPECT_EQ(Messages(), V{});
    });
}

TEST_F(Grammar, MalformedNetlistsWithTheirMessagesAndLines) {
    const std::string head = "module m (a, q);\ninput a;\noutput q;\nwire w;\n";  // lines 1 to 4
    struct Case {
        std::string text;
        std::string message;
        int line;
    };
    const Case cases[] = {
        // An error where the input ends is at the netlist's last line (the
        // working copy adds a line end after it); an empty netlist's has no
        // line.
        {"", "No 'module' keyword found in design", -1},
        {"// nothing\n", "No 'module' keyword found in design", 1},
        {"module m (a);\ninput a;\n", "Expected 'endmodule' keyword; further declarations unrecognized", 2},
        {"module m (a);\ninput a;", "Expected 'endmodule' keyword; further declarations unrecognized", 2},
        {"module m (a);\ninput a;\n\n\n", "Expected 'endmodule' keyword; further declarations unrecognized", 4},
        {"module (a);", "Expected a name identifier after keyword 'module'", 1},
        {"module m a);", "Expected an opening parenthesis", 1},
        {"module m ();", "Expected module port name identifier", 1},
        {"module m (a b);", "Expected a closing parenthesis", 1},
        {"module m (a)\ninput a;", "Expected a semicolon / end of statement", 2},
        {"module m (a);\nwire w;", "Expected either input or output declaration", 2},
        {"module m (a);\ninout a;", "Bidirectional ports are not currently supported", 2},
        {"module m (a);\ninput [7:1] a;", "Module I/O port declaration bit ranges should be anchored at zero", 2},
        {"module m (a);\ninput [0:7] a;", "Bit range error; first value in range cannot be less than second", 2},
        {"module m (a);\ninput [x] a;", "Bit slice must be specified by a number", 2},
        {"module m (a);\ninput [7:0 a;", "Expected a closing bracket", 2},
        {"module m (a, b);\ninput a, b;", "Expected a semicolon / end of statement", 2},
        {"module m (a, q);\ninput a\noutput q;", "Expected a semicolon / end of statement", 3},
        {"module m (a);\ninput ;", "Expected module port name identifier", 2},
        {head + "wire ;", "Expected a name identifier for a wire", 5},
        {head + "wire v\nendmodule", "Expected a semicolon / end of statement", 6},
        {head + "REG ;", "Expected an identifier naming a module instantiation", 5},
        {head + "NAND g (.A(a));", "The design contains a block of unsupported type 'NAND'.\nThis was either "
                                   "instantiated directly, or inferred by the\nFabrix Suite software.", 5},
        {head + "REG r .D(a));", "Expected an opening parenthesis", 5},
        {head + "REG r ();", "Expected a leading period, thinking this was a port name", 5},
        {head + "REG r (.(a));", "Expected a port identifier as part of a port connection", 5},
        {head + "REG r (.D a);", "Expected an opening parenthesis", 5},
        {head + "REG r (.D(a);", "Expected a closing parenthesis", 5},
        {head + "REG r (.D(a) .Q(w));", "Expected a closing parenthesis", 5},
        {head + "REG r (.D(a))\nendmodule", "Expected a semicolon / end of statement", 6},
        {head + "REG r (.X(a));", "Unrecognized port 'X'; see module definition in XML map", 5},
        {head + "REG r (.D({a, w));", "Expected a closing brace at end of concatenation notation", 5},
        {head + "REG r (.D(4'h1));", "Expected literal bit constant ('b0 or 'b1)", 5},
        {head + "REG r (.D(3{4}));", "Expected literal bit constant ('b0 or 'b1)", 5},
        {head + "REG r (.D((a));", "Expected a closing parenthesis", 5},
        {head + "REG r (.D((~a ));", "Expected a closing parenthesis", 5},
        {head + "REG r (.D((a[0] w));", "Mismatched parentheses (lacking closure) in port expression", 5},
        {head + "REG r (.D(~));", "Expected a source identifier as part of a port connection", 5},
        {head + "REG r (.Q({w, w}));", "Output port drives multiple wires; this is not supported", 5},
        {head + "REG r (.Q(1'b0));", "Output port connected to a literal; outputs must drive wires", 5},
        {head + "REG r (.Q(nowire));", "Output port connected to name not declared as a wire?", 5},
        // Names given twice: a wire, an instance (or an instance named as a
        // design port), a port of one cell (also by an empty connection).
        {head + "wire w;", "Wire 'w' is declared more than once", 5},
        {head + "wire [3:0] v;\nwire\n  v;", "Wire 'v' is declared more than once", 7},
        {head + "wire v;\nassign v = w;\nwire v;", "Wire 'v' is declared more than once", 7},
        {head + "REG r (.D(a), .Q(w));\nADD\n  r (.A(a));", "Instance name 'r' is used more than once", 7},
        {head + "REG\n  a (.D(a));", "Design port 'a' is also used as an instance name", 6},
        {head + "REG q (.D(a));", "Design port 'q' is also used as an instance name", 5},
        {head + "ADD g (.A(a),\n .A(a));", "Port 'A' of instance 'g' is connected more than once", 6},
        {head + "ADD g (.A(), .A(a));", "Port 'A' of instance 'g' is connected more than once", 5},
        {head + "ADD g (.S(w), .S(w));", "Port 'S' of instance 'g' is connected more than once", 5},
        {head + "REG r (.CLK(a), .D(a), .CLK(a));", "Port 'CLK' of instance 'r' is connected more than once", 5},
        {head + "ADD g (.A(a));\ndefparam g.WIDTH = 1;\ndefparam g.HINT = 2;",
         "Expected 'endmodule' keyword; further declarations unrecognized", 7},
        {head + "ADD g (.A(a));\ndefparam h.WIDTH = 1;", "Parameters must refer to node immediately prior to defparam block", 6},
        {head + "ADD g (.A(a));\ndefparam g WIDTH = 1;", "Malformed param name; expected 'identifier period identifier' form", 6},
        {head + "ADD g (.A(a));\ndefparam g. = 1;", "Expected a param identifier as part of parameter specification", 6},
        {head + "ADD g (.A(a));\ndefparam g.WIDTH 1;", "Expected equals sign in assignment", 6},
        {head + "ADD g (.A(a));\ndefparam g.WIDTH = x;", "Expected either a number or string literal as parameter value", 6},
        {head + "ADD g (.A(a));\ndefparam g.WIDTH = 1\nendmodule", "Expected a semicolon / end of statement", 7},
        {head + "ADD g (.A(a));\ndefparam g.SPEED = 1;", "Parameter name 'SPEED' is unknown; see definition in XML map", 6},
        {head + "assign = a;", "Expected module port name identifier", 5},
        {head + "assign q a;", "Expected equals sign in assignment", 5},
        {head + "assign q = a\nendmodule", "Expected a semicolon / end of statement", 6},
        {head + "assign w = {a, a};", "Assignments to a wire cannot incorporate fan-in/concatenation", 5},
        {head + "assign q = a;\nwire v;", "Expected 'endmodule' keyword; further declarations unrecognized", 6},
        {head + "REG r (.D(nothing));", "Unable to resolve name 'nothing' as a wire or I/O", 5},
        {head + "assign q = nothing;\nendmodule", "Unable to resolve name 'nothing' as a wire or I/O", 5},
        {head + "assign a = w;\nendmodule", "Unable to find design output 'a' specified in assign block", 5},
        {head + "assign w = a;\nendmodule", "Unable to find port 'a' when wiring up connections", 5},
        // Several wires that cannot be resolved: the error is that of the
        // first wire name in byte order, whatever order the table holds.
        {"module m (b, a, c, q);\ninput b; input a; input c;\noutput q;\nwire zz; wire ab; wire B;\n"
         "assign zz = a; assign ab = c; assign B = b;\nendmodule",
         "Unable to find port 'b' when wiring up connections", 5},
        {"module m (b, a, c, q);\ninput b; input a; input c;\noutput q;\nwire zz; wire Ab; wire ab;\n"
         "assign zz = a; assign ab = b; assign Ab = c;\nendmodule",
         "Unable to find port 'c' when wiring up connections", 5},
        // Wire-to-wire assignments: c = b before b = a cannot resolve c; in
        // the other order c's driver is the port b of "(top)".
        {"module m (d, q); input d; output q; wire a; wire b; wire c;\nREG r (.D(d), .Q(a));\n"
         "assign c = b; assign b = a;\nassign q = c;\nendmodule",
         "Unable to resolve name 'c' as a wire or I/O", 4},
        {"module m (d, q); input d; output q; wire a; wire b; wire c;\nREG r (.D(d), .Q(a));\n"
         "assign b = a; assign c = b;\nassign q = c;\nendmodule",
         "Unable to find port 'b' when wiring up connections", 3},
        // The limits of this front end.
        {"module m (a);\ninput [2147483647:0] a;", "Bit width or bit index beyond the supported maximum", 2},
        {"module m (a);\ninput [99999999999999999999:0] a;", "Bit width or bit index beyond the supported maximum", 2},
        {head + "REG r (.D(2147483647{1'b1}));", "Bit width or bit index beyond the supported maximum", 5},
        {head + "REG r (.D({40000'b1, 40000'b0}));", "Bit width or bit index beyond the supported maximum", -1},
        {head + "REG r (.D(" + std::string(300, '{') + "a" + std::string(300, '}') + "));",
         "Concatenations nested too deeply", 5},
        {head + "REG r (.D(" + std::string(300, '(') + "a" + std::string(300, ')') + "));",
         "Expected a source identifier as part of a port connection", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        ExpectRefused(c.text, c.message, c.line);
        EXPECT_EQ(c.message.find(std::to_string(c.line) + ":"), std::string::npos);
    }
}

// Constructs the grammar reads but that would leave a database the simulator
// cannot build, or that the SimDB file cannot hold: each refused with a
// message naming the construct and the line where it stands.
TEST_F(Grammar, RefusedConstructsNameWhatAndWhere) {
    const std::string head = "module m (a, q);\ninput [7:0] a;\noutput q;\nwire w;\n";  // lines 1 to 4
    const std::string width = "Bit width or bit index beyond the supported maximum";
    struct Case {
        std::string text;
        std::string message;
        int line;
    };
    const Case cases[] = {
        // A declared wire that nothing drives, read by a design output or a
        // cell input, at the line of the read.
        {head + "wire y;\nassign q = y;\nendmodule", "Wire 'y' is read but nothing drives it", 6},
        {head + "wire v;\nREG r (.D(\n  {a[0], w}), .Q(v));\nassign q = v;\nendmodule",
         "Wire 'w' is read but nothing drives it", 7},
        // A wire assigned from itself, whole or in part.
        {head + "assign w = w;\nendmodule", "Wire 'w' is assigned from itself", 5},
        {head + "\nassign w = ~w[0];\nendmodule", "Wire 'w' is assigned from itself", 6},
        // Constants and replications of no bits.
        {head + "REG r (.D(0'b1));", "Constant '0'b1' has no bits", 5},
        {head + "REG r (.D({a[0],\n0'b0}));", "Constant '0'b0' has no bits", 6},
        {head + "REG r (.D({a[0], 0{2'b1}}));", "Replication '0{2'b1}' has no bits", 5},
        {head + "assign q = {0{~a[3:2]}};", "Replication '0{~a[3:2]}' has no bits", 5},
        // Bit indices up to 65535 only, in declarations and selects.
        {"module m (a);\ninput [65536:0] a;", width, 2},
        {head + "wire [65536:65536] v;", width, 5},
        {head + "REG r (.D(a[65536]));", width, 5},
        // Selects outside the declared range of a design input, a wire
        // (whose range need not start at 0) and a wire's alias.
        {head + "assign q = a[65535:65528];\nendmodule",
         "Bit select 'a[65535:65528]' lies outside the declared range [7:0] of 'a'", 5},
        {head + "wire v;\nREG r (.D(a[100:90]), .Q(v));\nassign q = v;\nendmodule",
         "Bit select 'a[100:90]' lies outside the declared range [7:0] of 'a'", 6},
        {head + "wire [7:1] v;\nREG r1 (.D(a[6:0]), .Q(v));\nREG r2 (.D(~v[0]), .Q(w));\nassign q = w;\nendmodule",
         "Bit select '~v[0]' lies outside the declared range [7:1] of 'v'", 7},
        {head + "wire [1:0] v; wire [3:0] u;\nREG r (.D(a[1:0]), .Q(v));\nassign u = v;\n"
                "assign q = u[2];\nendmodule",
         "Bit select 'u[2]' lies outside the declared range [1:0] of 'v'", 8},
        {"module m (a, q);\ninput a;\noutput q;\nassign q = a[1];\nendmodule",
         "Bit select 'a[1]' lies outside the declared range [0:0] of 'a'", 4},
        // A wire assigned from a part select or an inversion of a wire (an
        // alias of all its bits; a select of all of them is one).
        {head + "wire [3:0] v; wire [1:0] u;\nREG r (.D(a[3:0]), .Q(v));\nassign u =\n  v[3:2];\nendmodule",
         "Wire 'u' is assigned from 'v[3:2]': a wire assigned from a wire takes all its bits, neither a part "
         "select nor an inversion of them",
         8},
        {head + "wire [3:0] v; wire [3:0] u;\nREG r (.D(a[3:0]), .Q(v));\nassign u = ~v;\nendmodule",
         "Wire 'u' is assigned from '~v': a wire assigned from a wire takes all its bits, neither a part select "
         "nor an inversion of them",
         7},
        {head + "wire [3:0] v; wire u;\nREG r (.D(a[3:0]), .Q(v));\nassign u = v[4];\nendmodule",
         "Bit select 'v[4]' lies outside the declared range [3:0] of 'v'", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectRefused(c.text, c.message, c.line);
    }
}

// One design port read or written as if it were another kind of signal. A
// design output may be read back anywhere a signal is read (its links then
// come from the output's own port, which the builder resolves), and a clock
// connection naming a design output leaves the output in place as a clock
// derived inside the design. Everything else is refused with a message
// naming the port and the line where it stands.
TEST_F(Grammar, DesignPortsReadAsAnotherKind) {
    const std::string head =
        "module m (a, c, o1, o2, o3);\ninput [3:0] a;\ninput c;\noutput [3:0] o1;\noutput [3:0] o2;\n"
        "output [3:0] o3;\nwire [3:0] w;\n";  // lines 1 to 7
    struct Accepted {
        std::string what;
        std::string body;                    // after the head, from line 8
        std::map<std::string, V> links;      // by "node.port"
        std::string internalClocks;
    };
    const Accepted accepted[] = {
        {"an output read back by the next output",
         "REG r (.D(a), .Q(w));\nassign o1 = w;\nassign o2 = o1;\nassign o3 = 4'b0;\nendmodule\n",
         {{"(top).o1", {"0+4<-r.dataout[0]"}}, {"(top).o2", {"0+4<-(top).o1[0]"}}}, ""},
        {"outputs read back before their own assignment, in part, inverted and in a chain",
         "REG r (.D(a), .Q(w));\nassign o3 = {o2[1:0], ~o1[3:2]}, o2 = ~o1;\nassign o1 = w;\nendmodule\n",
         {{"(top).o3", {"0+2<-~(top).o1[2]", "2+2<-(top).o2[0]"}}, {"(top).o2", {"0+4<-~(top).o1[0]"}},
          {"(top).o1", {"0+4<-r.dataout[0]"}}},
         ""},
        {"a cell reading outputs back",
         "ADD g (.A(o1), .B({o1[0], o2[3:1]}), .S(w));\nassign o1 = a, o2 = {4{c}}, o3 = w;\nendmodule\n",
         {{"g.dataa", {"0+4<-(top).o1[0]"}}, {"g.datab", {"0+3<-(top).o2[1]", "3+1<-(top).o1[0]"}}}, ""},
        {"a clock naming a design output",
         "REG r (.CLK(o1), .D(a), .Q(w));\nassign o1 = {3'b0, c}, o2 = w, o3 = o1;\nendmodule\n",
         {{"(top).o1", {"0+1<-(top).c[0]", "1+3<-(top).(zero)[0]"}}, {"(top).o3", {"0+4<-(top).o1[0]"}}}, "o1 "},
    };
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(c.what);
        ketrel_case::Isolated([&] {
            ASSERT_EQ(Parse(head + c.body), 1) << parser_->GetErrorText();
            for (const auto& [port, links] : c.links) {
                const size_t dot = port.find('.', 1);
                EXPECT_EQ(Links(port.substr(0, dot), port.substr(dot + 1)), links) << port;
            }
            // Every design output keeps its place.
            V outputs;
            for (int k = 0; k < parser_->GetNumOutputs(); ++k) outputs.push_back(parser_->GetOutputName(k));
            EXPECT_EQ(outputs, (V{"o1", "o2", "o3"}));
            for (const std::string& name : outputs) EXPECT_FALSE(netlist_->FindTopPort(name)->IsOutput()) << name;
            EXPECT_EQ(parser_->GetNumInputs(), 2);
            EXPECT_EQ(parser_->GetInternalClockNames(), c.internalClocks);
            // The clock report is the only message.
            const V messages = Messages();
            EXPECT_EQ(messages.size(), c.internalClocks.empty() ? 0u : 1u) << ::testing::PrintToString(messages);
        });
    }

    struct Refused {
        std::string what;
        std::string body;
        std::string message;
        int line;
    };
    const Refused refused[] = {
        {"an output read back that nothing drives", "assign o1 = a;\nassign o3 = {o2[0], o1[2:0]};\nendmodule\n",
         "Design output 'o2' is read but nothing drives it", 9},
        {"a cell reading an output that nothing drives", "REG r (.D(o3), .Q(w));\nassign o1 = w;\nendmodule\n",
         "Design output 'o3' is read but nothing drives it", 8},
        {"two outputs assigned from each other", "assign o1 = o2;\nassign o2 = ~o1;\nendmodule\n",
         "Design output 'o1' is assigned from itself", 9},
        // The walk from o2 (assigned first) closes the loop at o1's read of o2.
        {"three outputs in a loop", "assign o2 = o3;\nassign o1 = o2;\nassign o3 = o1;\nendmodule\n",
         "Design output 'o2' is assigned from itself", 9},
        {"an output assigned from its own bits", "assign o1 = {o1[2:0], c};\nendmodule\n",
         "Design output 'o1' is assigned from itself", 8},
        {"a design input assigned", "assign o1 = a;\nassign\n  a = o1;\nendmodule\n",
         "Unable to find design output 'a' specified in assign block", 10},
        // A design input is an output port of the top node: whatever drives
        // it (a design input, a constant, a wire, its own bits, twice) is
        // refused before any link is made on it.
        {"a design input assigned from a design input", "assign a = {4{c}};\nassign o1 = a;\nendmodule\n",
         "Unable to find design output 'a' specified in assign block", 8},
        {"a design input assigned a constant, then read", "assign o1 = a,\n  a = 4'b1;\nendmodule\n",
         "Unable to find design output 'a' specified in assign block", 9},
        {"a design input assigned from a wire", "REG r (.D(c), .Q(w));\nassign a = w;\nendmodule\n",
         "Unable to find design output 'a' specified in assign block", 9},
        {"a design input assigned from its own bits", "assign a = {a[2:0], a[3]};\nendmodule\n",
         "Unable to find design output 'a' specified in assign block", 8},
        {"a design input assigned twice", "assign a = 4'b0;\nassign a = 4'b1;\nendmodule\n",
         "Unable to find design output 'a' specified in assign block", 8},
        {"a clock input assigned", "REG r (.CLK(c), .D(a), .Q(w));\nassign o1 = w, c = 1'b0;\nendmodule\n",
         "Unable to find design output 'c' specified in assign block", 9},
        {"a clock input read as data", "REG r (.CLK(c), .D(a), .Q(w));\nREG s (.D({c, a[2:0]}), .Q());\nendmodule\n",
         "Unable to resolve name 'c' as a wire or I/O", 9},
        {"a wire assigned from a design output", "wire v;\nassign o1 = a, v = o1;\nendmodule\n",
         "Unable to find port 'o1' when wiring up connections", 9},
        {"a cell output driving a design input", "REG r (.D(w), .Q(a));\nendmodule\n",
         "Output port connected to name not declared as a wire?", 8},
        {"a cell output driving a design output", "REG r (.D(a), .Q(o1));\nendmodule\n",
         "Output port connected to name not declared as a wire?", 8},
        {"an output declared as a wire too", "wire [3:0]\n  o2;\nendmodule\n",
         "Design port 'o2' is also declared as a wire", 9},
        {"an input declared as a wire too", "wire c;\nendmodule\n", "Design port 'c' is also declared as a wire", 8},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        ExpectRefused(head + c.body, c.message, c.line);
    }
    // Ports declared twice, as the same kind or as two kinds, and an inout
    // port.
    ExpectRefused("module m (a, q);\ninput a;\noutput q;\ninput a;\nendmodule\n",
                  "Design port 'a' is declared more than once", 4);
    ExpectRefused("module m (a, q);\ninput a;\noutput q;\noutput\n  a;\nendmodule\n",
                  "Design port 'a' is declared more than once", 5);
    ExpectRefused("module m (a, q);\ninput a;\noutput q;\ninout a;\nendmodule\n",
                  "Bidirectional ports are not currently supported", 4);
}

// One driver per signal: a design output or a wire driven a second time (a
// second assignment, in the same statement or another; an assignment beside
// a cell output, in either order; two cell outputs; a wire assigned from
// another wire, then driven again) is refused at the second driver, naming
// the signal; a netlist that reads the same names many times (a wire read by
// several cells and outputs, an alias, a design input and a design output
// read back) but drives each once is accepted.
TEST_F(Grammar, ASignalDrivenMoreThanOnce) {
    const std::string head =
        "module m (a, b, q, p);\ninput a;\ninput b;\noutput q;\noutput p;\nwire w;\nwire v;\n";  // lines 1 to 7
    struct Case {
        std::string what;
        std::string body;  // from line 8
        std::string message;
        int line;
    };
    const std::string q = "Design output 'q' is driven more than once";
    const std::string w = "Wire 'w' is driven more than once";
    const Case cases[] = {
        {"two assignments to an output", "assign q = a;\nassign q = ~a;\nendmodule\n", q, 9},
        {"one statement assigning an output twice", "assign p = b, q = a,\n  q = b;\nendmodule\n", q, 9},
        {"an output assigned, another, then the first again", "assign q = a;\nassign p = q;\nassign\n  q = 1'b0;\n",
         q, 11},
        {"two assignments to a wire", "assign w = 1'b0;\nassign w = 1'b1;\nassign q = w;\nendmodule\n", w, 9},
        // (after an assignment the body goes on with cells only when it
        // assigned a wire from a wire)
        {"an assignment, then a cell output", "assign w = v;\nREG r (.D(a),\n  .Q(w));\nendmodule\n", w, 10},
        {"a cell output, then an assignment", "REG r (.D(a), .Q(w));\nassign w = 1'b1;\nendmodule\n", w, 9},
        {"a cell output, then the wire assigned from another wire",
         "REG r (.D(a), .Q(w));\nREG s (.D(b), .Q(v));\nassign w = v;\nendmodule\n", w, 10},
        {"two cell outputs", "REG r (.D(a), .Q(w));\nADD g (.A(a), .B(b), .S(w));\nendmodule\n", w, 9},

        {"a wire assigned from another wire, then again", "assign w = v;\nassign w = 1'b0;\nendmodule\n", w, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(head + c.body, c.message, c.line);
    }

    // Each signal driven once, some read many times.
    const std::string readMany =
        head + "wire x; wire y;\n"
               "REG r (.D(a), .Q(w));\n"
               "ADD g1 (.A(w), .B({w, a, b}), .S(v));\n"
               "ADD g2 (.A({v, w}), .B({q, q, p, a}), .S(x));\n"
               "assign y = x;\n"
               "REG s (.D({y, y, w}), .Q());\n"
               "assign q = w, p = ~w;\n"
               "endmodule\n";
    ketrel_case::Isolated([&] {
        ASSERT_EQ(Parse(readMany), 1) << parser_->GetErrorText();
        EXPECT_EQ(Messages(), V{});
        EXPECT_EQ(Links("(top)", "q"), (V{"0+1<-r.dataout[0]"}));
        EXPECT_EQ(Links("(top)", "p"), (V{"0+1<-~r.dataout[0]"}));
        EXPECT_EQ(Links("g1", "datab"), (V{"0+1<-(top).b[0]", "1+1<-(top).a[0]", "2+1<-r.dataout[0]"}));
        EXPECT_EQ(Links("g2", "datab"),
                  (V{"0+1<-(top).a[0]", "1+1<-(top).p[0]", "2+1<-(top).q[0]", "3+1<-(top).q[0]"}));
        EXPECT_EQ(Links("s", "datain"), (V{"0+1<-r.dataout[0]", "1+1<-g2.result[0]", "2+1<-g2.result[0]"}));
    });
}

// A cell output connected to a bit or a part select drives those bits of
// the wire alone: cells drive disjoint bits and slices of one wire (also of
// one whose range starts above bit 0, and read through a wire assigned from
// it), and a reader of the wire gets one link per driving part, the bits
// between parts from the top node's "(unused)" port, which the SimDB file
// keeps. A bit driven twice is refused naming the wire, the bits and the
// line of the second driver; a select outside the wire's range is refused.
TEST_F(Grammar, CellOutputsDriveTheBitsOfTheirPartSelects) {
    ketrel_case::Isolated([&] {
        const std::string text =
            "module m (a, b, p, q, r, s);\ninput a;\ninput [1:0] b;\noutput [3:0] p;\noutput [7:0] q;\n"
            "output [2:0] r;\noutput [5:0] s;\n"
            "wire [3:0] v; wire [7:0] w; wire [9:4] k; wire [3:0] u; wire [3:0] x;\n"
            "ADD g1 (.A(a), .B(b), .S(v[3:2]));\n"
            "ADD g2 (.A(b), .S(v[1:0]));\n"
            "REG r1 (.D(a), .Q(w[1]));\n"
            "REG r2 (.D(b), .Q(w[6:4]));\n"
            "REG r3 (.D(a), .Q(k[9]));\n"
            "REG r4 (.D(b), .Q(k[5:4]));\n"
            "ADD g3 (.A(v), .B({w[5], w[2:0]}), .S(u));\n"
            "assign x = v[3:0];\n"
            "REG r5 (.D(x[2:1]), .Q());\n"
            "assign p = v, q = w, r = {~w[6:5], w[1]}, s = k;\nendmodule\n";
        ASSERT_EQ(Parse(text), 1) << parser_->GetErrorText();
        EXPECT_EQ(Messages(), V{});
        EXPECT_EQ(netlist_->FindNode("g1")->FindPort("result")->width, 2u);
        EXPECT_EQ(netlist_->FindNode("r2")->FindPort("dataout")->width, 3u);
        const V p = {"0+2<-g2.result[0]", "2+2<-g1.result[0]"};
        const V q = {"0+1<-(top).(unused)[0]", "1+1<-r1.dataout[0]", "2+2<-(top).(unused)[0]", "4+3<-r2.dataout[0]",
                     "7+1<-(top).(unused)[0]"};
        const V s = {"0+2<-r4.dataout[0]", "2+3<-(top).(unused)[0]", "5+1<-r3.dataout[0]"};
        EXPECT_EQ(Links("(top)", "p"), p);
        EXPECT_EQ(Links("(top)", "q"), q);
        EXPECT_EQ(Links("(top)", "r"), (V{"0+1<-r1.dataout[0]", "1+2<-~r2.dataout[1]"}));
        EXPECT_EQ(Links("(top)", "s"), s);
        EXPECT_EQ(Links("g3", "dataa"), p);
        EXPECT_EQ(Links("g3", "datab"),
                  (V{"0+1<-(top).(unused)[0]", "1+1<-r1.dataout[0]", "2+1<-(top).(unused)[0]", "3+1<-r2.dataout[1]"}));
        EXPECT_EQ(Links("r5", "datain"), (V{"0+1<-g2.result[1]", "1+1<-g1.result[0]"}));
        // "(unused)" is no design port.
        EXPECT_EQ(parser_->GetNumInputs(), 2);
        EXPECT_EQ(parser_->GetNumOutputs(), 4);
        ASSERT_NE(netlist_->FindTopPort("(unused)"), nullptr);
        EXPECT_TRUE(netlist_->FindTopPort("(unused)")->IsOutput());
        // Through the file.
        const std::string database = (dir_ / "parts.simdb").string();
        ASSERT_TRUE(netlist_->Save(database));
        KDB::Netlist loaded;
        loaded.Load(database, false, false);
        EXPECT_EQ(Messages(), V{});
        EXPECT_EQ(Links("(top)", "q", &loaded), q);
        EXPECT_EQ(Links("(top)", "s", &loaded), s);
    });

    const std::string head = "module m (a, b, p, q);\ninput a;\ninput [1:0] b;\noutput [3:0] p;\noutput [7:0] q;\n"
                             "wire [3:0] v;\nwire [9:4] k;\nwire [3:0] x;\nwire y;\n";  // lines 1 to 9
    struct Case {
        std::string what;
        std::string body;  // from line 10
        std::string message;
        int line;
    };
    const std::string v = "Wire 'v' is driven more than once";
    const Case cases[] = {
        {"two cells on overlapping slices", "REG r1 (.D(a), .Q(v[3:1]));\nREG r2 (.D(a),\n  .Q(v[2:0]));\n",
         v + " (bits [2:1])", 12},
        {"two cells on one bit", "REG r1 (.D(a), .Q(v[2]));\nREG r2 (.D(a), .Q(v[2]));\n", v + " (bit [2])", 11},
        {"the whole wire after two bits", "REG r1 (.D(a), .Q(v[0]));\nREG r2 (.D(a), .Q(v[3]));\nREG r3 (.D(b), .Q(v));\n",
         v + " (bits [3], [0])", 12},
        {"the whole wire after adjacent slices", "REG r1 (.D(a), .Q(v[1:0]));\nREG r2 (.D(a), .Q(v[3:2]));\n"
                                                 "REG r3 (.D(b), .Q(v[3:0]));\n",
         v + " (bits [3:0])", 12},
        {"a bit after the whole wire", "REG r1 (.D(a), .Q(v));\nREG r2 (.D(a), .Q(v[1]));\n", v + " (bit [1])", 11},
        {"an assignment after a slice", "REG r1 (.D(a), .Q(v[2:1]));\nassign v = 1'b0;\n", v + " (bits [2:1])", 11},
        {"a slice of a wire assigned from another wire", "assign v = x;\nREG r1 (.D(a), .Q(v[1]));\n", v, 11},
        {"a wire that starts at bit 4", "REG r1 (.D(a), .Q(k[9:6]));\nREG r2 (.D(b), .Q(k[7:4]));\n",
         "Wire 'k' is driven more than once (bits [7:6])", 11},
        {"a scalar wire", "REG r1 (.D(a), .Q(y[0]));\nREG r2 (.D(a), .Q(y));\n", "Wire 'y' is driven more than once",
         11},
        {"a bit above the range", "REG r1 (.D(a), .Q(v[4]));\n",
         "Bit select 'v[4]' lies outside the declared range [3:0] of 'v'", 10},
        {"a slice below the range", "REG r1 (.D(a),\n  .Q(k[5:3]));\n",
         "Bit select 'k[5:3]' lies outside the declared range [9:4] of 'k'", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(head + c.body + "endmodule\n", c.message, c.line);
    }
}

// Two netlist names that the map gives one simulator port: connecting both
// on one cell is connecting that port twice. A wire and an instance of one
// name (which never meet in the simulator) are accepted.
TEST_F(Grammar, NamesThatMustBeUniqueAndThoseThatNeedNotBe) {
    ketrel_case::Isolated([&] {
        const std::string map = (dir_ / "aliases.xml").string();
        std::ofstream(map) << "<KetrelCMap>\n<Module VName=\"ADD\" type_code=\"4\">\n<PortSection>\n"
                              "<InpPort VName=\"A\" SimName=\"dataa\"/>\n<InpPort VName=\"A2\" SimName=\"dataa\"/>\n"
                              "<OutPort VName=\"S\" SimName=\"result\"/>\n<OutPort VName=\"T\" SimName=\"result\"/>\n"
                              "</PortSection>\n</Module>\n</KetrelCMap>\n";
        const std::string head = "module m (a, q);\ninput a;\noutput q;\nwire w;\nwire v;\n";  // lines 1 to 5
        EXPECT_EQ(Parse(head + "ADD g (.A(a),\n  .A2(a), .S(w));\nassign q = w;\nendmodule\n", map), 0);
        EXPECT_EQ(parser_->GetErrorText(), "Port 'A2' of instance 'g' is connected more than once");
        EXPECT_EQ(parser_->GetErrorLine(), 7);
        EXPECT_EQ(Parse(head + "ADD g (.A(a), .S(w), .T(v));\nassign q = w;\nendmodule\n", map), 0);
        EXPECT_EQ(parser_->GetErrorText(), "Port 'T' of instance 'g' is connected more than once");
        EXPECT_EQ(parser_->GetErrorLine(), 6);
        Messages();
        ASSERT_EQ(Parse(head + "ADD w (.A(a), .S(w));\nassign q = w;\nendmodule\n", map), 1)
            << parser_->GetErrorText();
        EXPECT_EQ(Messages(), V{});
        EXPECT_EQ(Links("(top)", "q"), V{"0+1<-w.result[0]"});
    });
}

// What the refusals above leave possible: bit 65535, the highest bit the
// SimDB file holds, saved and loaded again; selects at both ends of a
// declared range; and a wire whose range starts above 0, whose bits are
// those of its driver from bit 0 on.
TEST_F(Grammar, HighestBitAndRangesThatDoNotStartAtZero) {
    ketrel_case::Isolated([&] {
        const std::string text =
            "module m (a, b, q, p);\ninput [65535:0] a;\ninput [3:0] b;\noutput [1:0] q;\noutput [2:0] p;\n"
            "wire [7:1] v; wire x; wire [65535:0] big;\n"
            "REG r1 (.D({b[3], a[65535], b[0], a[65535:65531]}), .Q(v));\n"
            "REG r2 (.D(a), .Q(big));\n"
            "REG r3 (.D(big[65535]), .Q(x));\n"
            "assign q = {v[7], v[1]}, p = {x, v[2], 1'b1};\nendmodule\n";
        ASSERT_EQ(Parse(text), 1) << parser_->GetErrorText();
        EXPECT_EQ(Messages(), V{});
        EXPECT_EQ(Links("r1", "datain"),
                  (V{"0+5<-(top).a[65531]", "5+1<-(top).b[0]", "6+1<-(top).a[65535]", "7+1<-(top).b[3]"}));
        EXPECT_EQ(Links("r3", "datain"), (V{"0+1<-r2.dataout[65535]"}));
        // v[7] is the top bit of r1's 7-bit output, v[1] its bit 0.
        EXPECT_EQ(Links("(top)", "q"), (V{"0+1<-r1.dataout[0]", "1+1<-r1.dataout[6]"}));
        EXPECT_EQ(Links("(top)", "p"), (V{"0+1<-(top).(one)[0]", "1+1<-r1.dataout[1]", "2+1<-r3.dataout[0]"}));

        const std::string database = (dir_ / "high.simdb").string();
        netlist_->Save(database);
        KDB::Netlist loaded;
        loaded.Load(database, false, false);
        EXPECT_EQ(Messages(), V{});
        ASSERT_NE(loaded.FindNode("r3"), nullptr);
        const auto* input = static_cast<const KDB::Input*>(loaded.FindNode("r3")->FindPort("datain"));
        ASSERT_NE(input, nullptr);
        const KDB::Link* link = input->FindLink(0);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->sourceLowBit, 65535);
        EXPECT_EQ(loaded.FindTopPort("a")->width, 65536u);
    });
}

TEST_F(Grammar, AnUnknownParameterPrintsTheMapsParameterListFirst) {
    ketrel_case::Isolated([&] {
        matlab::Host host;
        matlab::CurrentHost current(host);
        EXPECT_EQ(Parse("module m (a); input a; ADD g (.A(a)); defparam g.SPEED = 1; endmodule"), 0);
        const std::string console = host.console();
        EXPECT_EQ(console.rfind("PARAM NAME LIST:\n", 0), 0u) << console;
        EXPECT_NE(console.find(" 'SPEED' -> ''\n"), std::string::npos);
        EXPECT_NE(console.find(" 'WIDTH' -> 'width_o'\n"), std::string::npos);
    });
}

TEST_F(Grammar, ErrorClassesNoGrammarPathReaches) {
    ketrel_case::Isolated([&] {
        struct Case {
            std::string message;
            std::string expected;
        };
        const Case cases[] = {
            {Parser::X_ExpectedNumber(3).what(), "Expected a number"},
            {Parser::X_ExpectedLBrace(3).what(), "Expected an opening brace or other signal notation"},
            {Parser::X_ExpectedBitCount(3).what(), "Expected a bit count (number)"},
            {Parser::X_WireAssignMismatch(3).what(), "Assignment apparently refers to wire yet assigns non-constant"},
            {Parser::X_Grammar(3).what(), "Generic parsing error"},
            {Parser::X_Fault(-1, "Source of a connection had undefined type").what(),
             "[Internal Fault] Source of a connection had undefined type"},
            {Parser::X_NodeNotFound(-1, "n").what(), "Unable to find node 'n' when wiring up connections"},
        };
        for (const Case& c : cases) EXPECT_EQ(c.message, c.expected);
        // Copies keep the line and the text; the family is one standard exception.
        const Parser::X_UnknownPortName original(17, "P");
        const Parser::X_UnknownPortName copy = original;
        EXPECT_EQ(copy.GetLine(), 17);
        EXPECT_STREQ(copy.what(), "Unrecognized port 'P'; see module definition in XML map");
        const std::exception& base = copy;
        EXPECT_STREQ(base.what(), copy.what());
    });
}

TEST_F(Grammar, TheDriversFilesAndFailures) {
    ketrel_case::Isolated([&] {
        // The working copy holds the whole text and one more line end; the
        // destructor removes both working files, a missing one being no error.
        const std::string text = "module m (a); input a; endmodule\n";
        {
            path_ = (dir_ / "n.vo").string();
            std::ofstream(path_) << text;
            bool copied = false;
            VoParser p(path_, map_, netlist_.get(), copied);
            EXPECT_TRUE(copied);
            std::ifstream in(path_ + "dctr.vo");
            std::stringstream copy;
            copy << in.rdbuf();
            EXPECT_EQ(copy.str(), text + "\n");
            std::ofstream(path_ + "kdb.vo") << "x";
            EXPECT_EQ(p.Parse(), 1);
            EXPECT_EQ(p.GetErrorText(), "0");
        }
        EXPECT_FALSE(fs::exists(path_ + "dctr.vo"));
        EXPECT_FALSE(fs::exists(path_ + "kdb.vo"));
        // Queries before a parse answer as for a design without ports.
        {
            bool copied = false;
            VoParser p(path_, map_, netlist_.get(), copied);
            EXPECT_EQ(p.GetNumInputs(), 0);
            EXPECT_EQ(p.GetInputName(0), "***ERR***");
            EXPECT_EQ(p.GetModuleName(), "");
            EXPECT_EQ(p.GetClockNames(), "");
        }
        // A map that cannot be read.
        EXPECT_EQ(Parse(text, (dir_ / "absent.xml").string()), 0);
        EXPECT_EQ(parser_->GetErrorText(), "Unable to load XML map file");
        EXPECT_EQ(Messages().back(), "4:Unable to load XML map file");
        // A working copy that cannot be opened.
        {
            const std::string blocked = (dir_ / "sub").string();
            bool copied = false;
            VoParser p(blocked + "/absent.vo", map_, netlist_.get(), copied);
            EXPECT_EQ(p.Parse(), 0);
            EXPECT_EQ(Messages(), V{"4:Failed to open VO File"});
            EXPECT_EQ(p.GetErrorText(), "0");
        }
    });
}

// The isolation itself: three cases run as the tables above run theirs,
// the middle one parsing a netlist and then ending on the signal of a memory
// fault. That case alone is failed, naming the signal, and the cases before
// and after it run to their end (each leaves a mark in the scratch folder).
TEST_F(Grammar, AFaultEndsItsOwnCaseAlone) {
    const std::string good = "module m (a, q);\ninput a;\noutput q;\nassign q = ~a;\nendmodule\n";
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        for (int k = 0; k < 3; ++k)
            ketrel_case::Isolated([&] {
                if (Parse(good) != 1) return;
                if (k == 1) {
                    std::signal(SIGSEGV, SIG_DFL);  // past any handler a sanitizer installs
                    std::raise(SIGSEGV);
                }
                std::ofstream(dir_ / ("case" + std::to_string(k))) << "ran";
            });
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("died on signal " + std::to_string(SIGSEGV)),
              std::string::npos)
        << failures.GetTestPartResult(0).message();
    EXPECT_TRUE(fs::exists(dir_ / "case0"));
    EXPECT_FALSE(fs::exists(dir_ / "case1"));
    EXPECT_TRUE(fs::exists(dir_ / "case2"));
}

} // namespace
