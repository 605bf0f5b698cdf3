// The netlist database: nodes, ports, parameters and links with their
// messages, iteration orders, the constant ports of the top node, parameter
// values, and the port descriptions written to "log.txt".

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>

#include "isolated_case.h"
#include "ketrel/kdb_netlist.h"
#include "node_test_support.h"

using node_test::Messages;
using V = std::vector<std::string>;

namespace {

class Database : public node_test::NodeTest {};

TEST_F(Database, TopNodeHasTheTwoConstantPortsAndIsNotInTheTable) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        KDB::Node* top = netlist.GetTopNode();
        EXPECT_EQ(top->GetName(), "(top)");
        EXPECT_EQ(top->GetState(), -1);
        EXPECT_EQ(top->GetOperatorCode(), 0);
        ASSERT_NE(netlist.ZeroPort(), nullptr);
        ASSERT_NE(netlist.OnePort(), nullptr);
        EXPECT_EQ(netlist.ZeroPort()->GetName(), "(zero)");
        EXPECT_EQ(netlist.OnePort()->GetName(), "(one)");
        EXPECT_EQ(netlist.ZeroPort()->GetNode(), top);
        EXPECT_EQ(netlist.ZeroPort()->GetDirection(), 1);
        EXPECT_EQ(netlist.OnePort()->width, 1u);
        EXPECT_EQ(netlist.FindTopPort("(one)"), netlist.OnePort());
        EXPECT_EQ(netlist.FindNode("(top)"), nullptr);
        EXPECT_EQ(netlist.GetNodeCount(), 0);
        EXPECT_EQ(netlist.headerWord, 0u);

        // Design inputs drive the netlist (output ports of the top node), design
        // outputs are driven (input ports).
        KDB::Port* in = netlist.NewTopOutput("x");
        KDB::Port* out = netlist.NewTopInput("y");
        EXPECT_EQ(in->GetDirection(), 1);
        EXPECT_TRUE(in->IsOutput());
        EXPECT_EQ(out->GetDirection(), 0);
        EXPECT_NE(dynamic_cast<KDB::Input*>(out), nullptr);
        EXPECT_EQ(netlist.FindTopPort("x"), in);
        EXPECT_EQ(netlist.GetNodeCount(), 0);
        EXPECT_TRUE(Messages().empty());
    });
}

TEST_F(Database, NodesPortsAndTheirMessages) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        KDB::Node* a = netlist.NewNode("a");
        EXPECT_EQ(a->GetState(), -1);
        EXPECT_EQ(a->GetOperatorCode(), 0);
        EXPECT_EQ(a->GetNetlist(), &netlist);
        a->SetOperatorCode(107);
        a->SetState(1);
        EXPECT_EQ(netlist.GetNodeCount(), 1);
        EXPECT_TRUE(Messages().empty());

        // The collision: message, the existing node, the count unchanged.
        EXPECT_EQ(netlist.NewNode("a"), a);
        EXPECT_EQ(a->GetOperatorCode(), 107);
        EXPECT_EQ(netlist.GetNodeCount(), 1);
        EXPECT_EQ(Messages(), V{"3:Namespace collision when creating node. Name:a"});
        EXPECT_EQ(netlist.FindNode("a"), a);
        EXPECT_EQ(netlist.FindNode("A"), nullptr);
        EXPECT_EQ(netlist.FindNode("b"), nullptr);

        KDB::Port* q = a->NewPort("q", 1);
        KDB::Port* d = a->NewPort("d", 0);
        EXPECT_EQ(q->width, 1u);
        EXPECT_EQ(q->fanout, 0u);
        EXPECT_EQ(q->GetNode(), a);
        EXPECT_EQ(d->GetDirection(), 0);
        EXPECT_EQ(static_cast<KDB::Input*>(d)->reserved, 0u);
        EXPECT_TRUE(Messages().empty());

        // A duplicate port answers the existing one, whatever direction asked.
        EXPECT_EQ(a->NewPort("q", 0), q);
        EXPECT_EQ(a->NewPort("d", 1), d);
        EXPECT_EQ(Messages(), (V{"3:Encountered duplicate port name 'q' on node 'a'. Ports require unique names.",
                                 "3:Encountered duplicate port name 'd' on node 'a'. Ports require unique names."}));
        for (int direction : {2, -1, 66})
            EXPECT_EQ(a->NewPort("z" + std::to_string(direction), direction), nullptr);
        EXPECT_EQ(Messages(), V(3, "5:Unrecognized Port direction code in NewPort."));
        EXPECT_EQ(a->FindPort("z2"), nullptr);
        EXPECT_EQ(a->GetPortCount(), 2u);
    });
}

TEST_F(Database, IterationOrders) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        for (const char* name : {"n3", "n1", "n2", "N"}) netlist.NewNode(name);
        V nodes;
        netlist.ForEachNode([&](KDB::Node& n) { nodes.push_back(n.GetName()); });
        EXPECT_EQ(nodes, (V{"n3", "n1", "n2", "N"}));  // the order they were made

        // Ports in byte-wise ascending name order.
        KDB::Node* n = netlist.FindNode("n1");
        for (const char* name : {"b", "a", "B", "\xc3\xa9", "_", "a0"}) n->NewPort(name, 1);
        V ports;
        n->ForEachPort([&](KDB::Port& p) { ports.push_back(p.GetName()); });
        EXPECT_EQ(ports, (V{"B", "_", "a", "a0", "b", "\xc3\xa9"}));
        netlist.NewTopOutput("x");
        netlist.NewTopInput("a");
        V top;
        netlist.ForEachTopPort([&](KDB::Port& p) { top.push_back(p.GetName()); });
        EXPECT_EQ(top, (V{"(one)", "(zero)", "a", "x"}));

        // Parameters in the order their names were first entered; a later value
        // replaces the entry in place.
        n->SetParam("width", KDB::ParamValue(8u));
        n->SetParam("mode", KDB::ParamValue("FAST"));
        n->SetParam("width", KDB::ParamValue(9u));
        V params;
        n->ForEachParam([&](const KDB::ParamEntry& e) { params.push_back(e.name + "=" + e.value.ToString()); });
        EXPECT_EQ(params, (V{"width=9", "mode=FAST"}));
        EXPECT_EQ(n->FindParam("width")->node, n);
        EXPECT_EQ(n->FindParam("width")->name, "width");
    });
}

TEST_F(Database, ParameterLookupsLeaveTheTableAsItWas) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        KDB::Node* n = netlist.NewNode("n");
        n->SetParam("lpm_width", KDB::ParamValue(12u));
        KDB::ParamValue text("SIGNED");
        text.number = 5;
        n->SetParam("lpm_representation", text);
        EXPECT_EQ(n->FindParam("missing"), nullptr);
        EXPECT_EQ(n->FindParam("missing"), nullptr);
        EXPECT_EQ(n->GetParamCount(), 2u);

        // The parameter source: number and text copied, or false with the value
        // untouched.
        KDB::ParamValue v(77u);
        v.text = "preset";
        EXPECT_FALSE(KDB::GetParamCallback(n, "missing", &v));
        EXPECT_EQ(v.number, 77u);
        EXPECT_EQ(v.text, "preset");
        EXPECT_TRUE(KDB::GetParamCallback(n, "lpm_width", &v));
        EXPECT_EQ(v.number, 12u);
        EXPECT_EQ(v.text, "");
        EXPECT_TRUE(KDB::GetParamCallback(n, "lpm_representation", &v));
        EXPECT_EQ(v.number, 5u);
        EXPECT_EQ(v.text, "SIGNED");
        EXPECT_FALSE(KDB::GetParamCallback(n, nullptr, &v));
        EXPECT_EQ(n->GetParamCount(), 2u);

        // Through the kernel's closure, as node models ask.
        const ParamSource source(&KDB::GetParamCallback, n);
        KDB::ParamValue w(1u);
        EXPECT_TRUE(source.Invoke("lpm_width", &w));
        EXPECT_EQ(w.number, 12u);

        // The top node's parameters: texts, printed as ParamValue prints them.
        netlist.SetParam("dll_path", "/opt/models");
        EXPECT_EQ(netlist.GetParamText("dll_path"), "/opt/models");
        EXPECT_EQ(netlist.GetParamText("top_level_name"), "");
        netlist.GetTopNode()->SetParam("count", KDB::ParamValue(0xFFFFFFFEu));
        EXPECT_EQ(netlist.GetParamText("count"), "-2");
        netlist.SetParam("count", "");
        EXPECT_EQ(netlist.GetParamText("count"), "0");
    });
}

TEST_F(Database, ParamValuePrintingAndEquality) {
    ketrel_case::Isolated([&] {
        struct Row {
            KDB::ParamValue value;
            std::string printed;
        };
        KDB::ParamValue both(7u);
        both.text = "seven";
        const Row rows[] = {{KDB::ParamValue(0u), "0"},
                            {KDB::ParamValue(2147483647u), "2147483647"},
                            {KDB::ParamValue(0x80000000u), "-2147483648"},
                            {KDB::ParamValue(0xFFFFFFFFu), "-1"},
                            {KDB::ParamValue("ON"), "ON"},
                            {both, "seven"}};
        for (const Row& r : rows) EXPECT_EQ(r.value.ToString(), r.printed);
        EXPECT_EQ(KDB::ParamValue("ON").number, 0u);

        // The text decides when this value's text is not empty, else the numbers.
        KDB::ParamValue seven(7u), other("seven");
        EXPECT_TRUE(both == other);        // texts equal, numbers differ
        EXPECT_FALSE(other == seven);      // text against an empty text
        EXPECT_TRUE(seven == both);        // numbers equal; the other's text is not read
        EXPECT_FALSE(KDB::ParamValue(8u) == both);
        KDB::ParamValue copy = both;
        copy.text = "changed";
        EXPECT_EQ(both.text, "seven");  // copies are independent
        copy = 3u;                      // a number clears the text
        EXPECT_EQ(copy.text, "");
        EXPECT_EQ(copy.ToString(), "3");
    });
}

TEST_F(Database, SlicesOverlapsAndConstants) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        KDB::Node* n = netlist.NewNode("n");
        KDB::Node* s = netlist.NewNode("s");
        KDB::Port* q = s->NewPort("q", 1);
        q->width = 16;

        // No source: an internal error and no link.
        auto* in = static_cast<KDB::Input*>(n->NewPort("d", 0));
        EXPECT_EQ(in->NewSlice(0, 4, nullptr, 0), nullptr);
        EXPECT_EQ(Messages(), V{"5:Passed a null ptr into Input::NewSlice."});
        EXPECT_EQ(in->GetLinkCount(), 0u);

        // A constant one of 33 bits is an inverted zero; of 32 bits it stays.
        auto* wide = static_cast<KDB::Input*>(n->NewPort("wide", 0));
        KDB::Link* l33 = wide->NewSlice(0, 33, netlist.OnePort(), 0);
        ASSERT_NE(l33, nullptr);
        EXPECT_EQ(l33->GetSource(), netlist.ZeroPort());
        EXPECT_TRUE(l33->inverted);
        EXPECT_EQ(netlist.ZeroPort()->fanout, 1u);
        EXPECT_EQ(netlist.OnePort()->fanout, 0u);
        KDB::Link* l32 = wide->NewSlice(33, 32, netlist.OnePort(), 0);
        EXPECT_EQ(l32->GetSource(), netlist.OnePort());
        EXPECT_FALSE(l32->inverted);
        EXPECT_EQ(netlist.OnePort()->fanout, 1u);
        EXPECT_TRUE(Messages().empty());

        // Fields and the fanout of an ordinary source.
        KDB::Link* l = in->NewSlice(4, 3, q, 9);
        int32_t low = -1;
        EXPECT_EQ(l->GetSource(&low), q);
        EXPECT_EQ(low, 9);
        EXPECT_EQ(l->ownLowBit, 4);
        EXPECT_EQ(l->width, 3);
        EXPECT_EQ(l->GetInput(), in);
        EXPECT_FALSE(l->inverted);
        EXPECT_EQ(q->fanout, 1u);

        // Overlaps, over pairs of slices [first] then [second] of one input.
        struct Pair {
            int lowA, widthA, lowB, widthB;
            bool reported;
        };
        const Pair pairs[] = {
            {0, 8, 7, 3, false},  // [0:7] with [7:9]: one shared end bit
            {0, 8, 6, 4, true},   // [0:7] with [6:9]
            {5, 1, 5, 1, false},  // two one-bit slices on one bit
            {0, 8, 3, 1, true},   // a bit inside
            {3, 1, 0, 8, true},   // around a bit
            {0, 1, 0, 8, false},  // the one-bit slice at the other's low end
            {4, 4, 0, 4, false},  // side by side
            {0, 4, 8, 4, false},  // apart
            {8, 8, 0, 10, true},  // from below
        };
        for (const Pair& p : pairs) {
            auto* port = static_cast<KDB::Input*>(n->NewPort("p" + std::to_string(&p - pairs), 0));
            port->NewSlice(p.lowA, p.widthA, q, 0);
            KDB::Link* second = port->NewSlice(p.lowB, p.widthB, q, 0);
            ASSERT_NE(second, nullptr);
            const V expected =
                p.reported ? V{"3:Ignored overlapping bit Slice found in Input Port " + port->GetName() + " (link source: q)"}
                           : V{};
            EXPECT_EQ(Messages(), expected) << p.lowA << "+" << p.widthA << " then " << p.lowB << "+" << p.widthB;
            EXPECT_EQ(port->GetLinkCount(), 2u);  // appended in every case
        }

        // The earlier slice wins a bit a later one also covers; none holds bit 12.
        auto* both = static_cast<KDB::Input*>(n->NewPort("both", 0));
        KDB::Link* first = both->NewSlice(0, 8, q, 0);
        KDB::Link* second = both->NewSlice(4, 8, q, 2);
        Messages();
        EXPECT_EQ(both->FindLink(0), first);
        EXPECT_EQ(both->FindLink(7), first);
        EXPECT_EQ(both->FindLink(8), second);
        EXPECT_EQ(both->FindLink(11), second);
        EXPECT_EQ(both->FindLink(12), nullptr);
        EXPECT_EQ(both->FindLink(-1), nullptr);
        V order;
        both->ForEachLink([&](const KDB::Link& link) { order.push_back(std::to_string(link.ownLowBit)); });
        EXPECT_EQ(order, (V{"0", "4"}));
    });
}

// Runs in a scratch working directory, where the log file is written.
class DatabaseDump : public Database {
protected:
    void SetUp() override {
        Database::SetUp();
        scratch_.emplace("kdb_dump", true);
        log_close();
    }
    void TearDown() override {
        log_close();
        scratch_.reset();
        Database::TearDown();
    }
    std::optional<ostrel_test::ScratchDir> scratch_;
};

TEST_F(DatabaseDump, PortsWriteTheirLinesToTheLog) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        KDB::Node* reg = netlist.NewNode("reg");
        KDB::Port* q = reg->NewPort("q", 1);
        q->width = 16;
        KDB::Node* add = netlist.NewNode("add");
        auto* a = static_cast<KDB::Input*>(add->NewPort("dataa", 0));
        a->width = 40;
        a->NewSlice(0, 8, q, 4)->inverted = true;
        a->NewSlice(8, 33, netlist.OnePort(), 0);
        a->NewSlice(39, 1, netlist.FindTopPort("(zero)"), 0);
        q->Dump();
        a->Dump();
        netlist.ZeroPort()->Dump();
        log_close();
        std::ifstream in("log.txt");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(),
                  "OUTPUT 'q'   port width: 16     fanout: 1\n"
                  "INPUT 'dataa'   port width: 40\n"
                  "\tLink this [0:7] to source reg.q[4:11]   (8 bits)  INVERTED\n"
                  "\tLink this [8:40] to source (top).(zero)[0:32]   (33 bits)  INVERTED\n"
                  "\tLink this [39:39] to source (top).(zero)[0:0]   (1 bits)  ;\n"
                  "OUTPUT '(zero)'   port width: 1     fanout: 2\n");
        EXPECT_EQ(log_data.indent[0], 0);
    });
}

TEST_F(Database, ClearLeavesAFreshNetlist) {
    ketrel_case::Isolated([&] {
        KDB::Netlist netlist;
        netlist.NewNode("a")->NewPort("q", 1);
        netlist.NewTopOutput("x");
        netlist.headerWord = 9;
        netlist.SetNamedValue("v", 3);
        netlist.SetNamedValue("zero", 0);
        EXPECT_EQ(netlist.GetNamedValues(), (std::map<std::string, int32_t>{{"v", 3}}));
        netlist.SetNamedValue("v", 0);  // a zero removes the name
        EXPECT_TRUE(netlist.GetNamedValues().empty());
        netlist.SetNamedValue("v", -4);
        netlist.Clear();
        EXPECT_EQ(netlist.GetNodeCount(), 0);
        EXPECT_EQ(netlist.FindNode("a"), nullptr);
        EXPECT_EQ(netlist.FindTopPort("x"), nullptr);
        EXPECT_NE(netlist.FindTopPort("(zero)"), nullptr);
        EXPECT_EQ(netlist.ZeroPort(), netlist.FindTopPort("(zero)"));
        EXPECT_EQ(netlist.headerWord, 0u);
        EXPECT_TRUE(netlist.GetNamedValues().empty());
        EXPECT_EQ(netlist.NewNode("a")->GetState(), -1);
    });
}

} // namespace
