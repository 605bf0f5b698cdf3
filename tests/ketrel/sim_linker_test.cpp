// The port linker: direct links, shared downshifters, adapters over links in
// any order, constant ranges that adapters drop, floating ports, inverted
// links, design outputs read back, and every message with its level, checked
// on the nodes it makes and on the values that arrive.

#include <gtest/gtest.h>

#include <algorithm>

#include "isolated_case.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_builder.h"
#include "node_test_support.h"

using node_test::Messages;
using V = std::vector<std::string>;

namespace {

// A node whose port lookup answers null for names that begin with "none".
class NullPorts : public Sim::Node_Concurrent {
public:
    void CreatePorts(const ParamSource&) override {
        in = AddPort(NewInputPort("in", 8, 0));
        out = AddPort(NewOutputPort("out", 8));
    }
    Sim::Port_Base* GetPort(const std::string& portName) override {
        if (portName.rfind("none", 0) == 0) return nullptr;
        return Node_Concurrent::GetPort(portName);
    }
    bool Evaluate() override { return false; }
    Sim::Port_In* in = nullptr;
    Sim::Port_Out* out = nullptr;
};

class Linker : public node_test::NodeTest {
protected:
    // A design output of the width, linked by the slices.
    KDB::Input* Output(const std::string& name, int width) {
        auto* port = static_cast<KDB::Input*>(netlist.NewTopInput(name));
        port->width = uint32_t(width);
        return port;
    }
    KDB::Port* X() { return netlist.FindTopPort("x"); }
    void Build() {
        ASSERT_FALSE(Sim::BuildFromDatabase(netlist, manager));
        for (const std::string& m : Messages())
            if (m[0] != '1') built.push_back(m);
    }
    void Set(uint64_t x) {
        dynamic_cast<Sim::Node_Perimeter_In*>(manager.FindNode("x"))->SetValue64(x);
        manager.Run(0);
    }
    Sim::Node_Perimeter_Out* Out(const std::string& name) {
        return dynamic_cast<Sim::Node_Perimeter_Out*>(manager.FindNode(name));
    }
    uint64_t Value(const std::string& name) { return uint64_t(Out(name)->GetValue64()); }
    // The names of the manager's nodes that begin with the text.
    V NodesNamed(const std::string& prefix) {
        V names;
        for (const std::string& n : candidates)
            if (n.rfind(prefix, 0) == 0 && manager.FindNode(n)) names.push_back(n);
        return names;
    }

    KDB::Netlist netlist;
    Sim::Manager manager{"linked"};
    V built;  // messages of level 2 and above posted by the build
    V candidates;
};

TEST_F(Linker, DirectLinksDownshiftersAndFloatingPorts) {
    ketrel_case::Isolated([&] {
        netlist.NewTopOutput("x")->width = 16;
        Output("whole", 16)->NewSlice(0, 16, X(), 0);
        Output("low", 16)->NewSlice(0, 8, X(), 0);  // narrower than the port: the port takes the source whole
        Output("inverted", 16)->NewSlice(0, 16, X(), 0)->inverted = true;
        Output("high", 8)->NewSlice(0, 8, X(), 8);
        Output("high_inverted", 8)->NewSlice(0, 8, X(), 8)->inverted = true;
        Output("mid", 4)->NewSlice(0, 4, X(), 6);
        Output("floating", 40)->NewSlice(4, 4, X(), 0);
        Output("unlinked", 40);
        Build();
        EXPECT_EQ(built, (V{"2:Found a floating input port    (unconnected: (top).floating)",
                            "2:Found a floating input port    (unconnected: (top).unlinked)"}));
        // One downshifter per source and low bit, shared by both readers of bit 8.
        candidates = {"Downshift((top):x:8)", "Downshift((top):x:6)", "Downshift(x:x:8)", "Adapter((top):whole)"};
        EXPECT_EQ(NodesNamed("Downshift"), (V{"Downshift((top):x:8)", "Downshift((top):x:6)"}));
        EXPECT_EQ(NodesNamed("Adapter"), V{});
        auto* shifter = dynamic_cast<Sim::Node_Downshifter*>(manager.FindNode("Downshift((top):x:8)"));
        ASSERT_NE(shifter, nullptr);
        EXPECT_EQ(shifter->shift, 8);
        EXPECT_EQ(shifter->GetPort("from")->GetWidth(), 16);  // the whole source
        auto* from = dynamic_cast<Sim::Port_In*>(shifter->GetPort("from"));
        EXPECT_EQ(from->GetSource(), manager.FindNode("x")->GetPort("(perimeter io)"));
        // The direct link reads the design input's port itself.
        EXPECT_EQ(Out("whole")->InputPort()->GetSource(), manager.FindNode("x")->GetPort("(perimeter io)"));
        EXPECT_EQ(Out("high")->InputPort()->GetSource(), shifter->GetPort("to"));
        EXPECT_EQ(Out("high_inverted")->InputPort()->GetSource(), shifter->GetPort("to"));
        EXPECT_EQ(Out("floating")->InputPort()->GetSource(), Sim::Node_Constant_Sngl::Instance().UnusedPort());

        for (uint64_t x : {0x0000ull, 0xA5C3ull, 0xFFFFull, 0x1234ull}) {
            Set(x);
            EXPECT_EQ(Value("whole"), x);
            EXPECT_EQ(Value("low"), x);
            EXPECT_EQ(Value("inverted"), ~x & 0xFFFF);
            EXPECT_EQ(Value("high"), x >> 8);
            // Inverted at the destination: the shared downshifter is not.
            EXPECT_EQ(Value("high_inverted"), ~(x >> 8) & 0xFF);
            EXPECT_EQ(Value("mid"), (x >> 6) & 0xF);
            EXPECT_TRUE(Out("floating")->Value().has_unknown());
            EXPECT_TRUE(Out("unlinked")->Value().has_unknown());
        }
    });
}

TEST_F(Linker, AdaptersOverThreeLinksInAnyOrder) {
    ketrel_case::Isolated([&] {
        // y = {x[3:0], x[15:12], x[7:4]}: bits 8..11, 4..7 and 0..3.
        struct Part {
            int own, width, sourceLow;
        };
        std::vector<Part> parts{{8, 4, 0}, {4, 4, 12}, {0, 4, 4}};
        std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.own < b.own; });
        int permutation = 0;
        do {
            KDB::Netlist net;
            net.NewTopOutput("x")->width = 16;
            auto* y = static_cast<KDB::Input*>(net.NewTopInput("y"));
            y->width = 12;
            for (const Part& p : parts) y->NewSlice(p.own, p.width, net.FindTopPort("x"), p.sourceLow);
            Sim::Manager m("adapter");
            ASSERT_FALSE(Sim::BuildFromDatabase(net, m));
            auto* adapter = dynamic_cast<Sim::Node_Adapter*>(m.FindNode("Adapter((top):y)"));
            ASSERT_NE(adapter, nullptr) << permutation;
            EXPECT_EQ(adapter->RangeCount(), 3);
            EXPECT_EQ(adapter->DefinedCount(), 3);
            EXPECT_TRUE(adapter->IsFast());
            for (uint64_t x : {0x1234ull, 0xFEDCull, 0x0F0Full}) {
                dynamic_cast<Sim::Node_Perimeter_In*>(m.FindNode("x"))->SetValue64(x);
                m.Run(0);
                const uint64_t expected = (x & 0xF) << 8 | (x >> 12 & 0xF) << 4 | (x >> 4 & 0xF);
                EXPECT_EQ(uint64_t(dynamic_cast<Sim::Node_Perimeter_Out*>(m.FindNode("y"))->GetValue64()), expected)
                    << "permutation " << permutation;
            }
            ++permutation;
        } while (std::next_permutation(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.own < b.own; }));
        EXPECT_EQ(permutation, 6);
        EXPECT_TRUE(Messages().size() == 12u);  // only the begin and end of each build
    });
}

// Links whose source is a design output read what that output shows: its
// source with its inversion, whole, from a higher bit through a shared
// downshifter, or as ranges of an adapter. An output that reads outputs is
// linked after them, whatever the name order. Outputs that read each other in
// a loop, and a link from a cell's input port, are errors.
TEST_F(Linker, DesignOutputsReadBack) {
    ketrel_case::Isolated([&] {
        netlist.NewTopOutput("x")->width = 16;
        auto output = [this](const std::string& name) { return netlist.FindTopPort(name); };
        Output("z_direct", 16)->NewSlice(0, 16, X(), 0);
        Output("z_inverted", 16)->NewSlice(0, 16, X(), 0)->inverted = true;
        KDB::Input* swapped = Output("z_swapped", 16);  // x with its bytes swapped, through an adapter
        swapped->NewSlice(0, 8, X(), 8);
        swapped->NewSlice(8, 8, X(), 0);
        Output("a_whole", 16)->NewSlice(0, 16, output("z_direct"), 0);
        Output("a_high", 8)->NewSlice(0, 8, output("z_inverted"), 8);
        Output("a_again", 8)->NewSlice(0, 8, output("z_inverted"), 8)->inverted = true;
        Output("a_swapped_top", 4)->NewSlice(0, 4, output("z_swapped"), 12);
        KDB::Input* mixed = Output("a_mixed", 12);
        mixed->NewSlice(0, 4, output("z_swapped"), 0);
        mixed->NewSlice(4, 8, output("z_inverted"), 4)->inverted = true;
        // c0 = c1, c1 = ~c2, c2 = z_direct: each reads an output after it in
        // name order.
        KDB::Input* c0 = Output("c0", 16);
        KDB::Input* c1 = Output("c1", 16);
        KDB::Input* c2 = Output("c2", 16);
        c0->NewSlice(0, 16, c1, 0);
        c1->NewSlice(0, 16, c2, 0)->inverted = true;
        c2->NewSlice(0, 16, output("z_direct"), 0);
        // A loop, and links from a cell's input port.
        // (40 bits wide: a port below 32 bits shows undefined bits as zeros.)
        KDB::Input* l1 = Output("l1", 40);
        KDB::Input* l2 = Output("l2", 40);
        l1->NewSlice(0, 40, l2, 0);
        l2->NewSlice(0, 40, l1, 0);
        KDB::Node* n = netlist.NewNode("n");
        n->SetOperatorCode(15);
        n->SetParam("width_in", KDB::ParamValue(16u));
        n->SetParam("width_out", KDB::ParamValue(16u));
        auto* datain = static_cast<KDB::Input*>(n->NewPort("datain", 0));
        datain->width = 16;
        datain->NewSlice(0, 16, X(), 0);
        n->NewPort("dataout", 1)->width = 16;
        Output("m_bad", 40)->NewSlice(0, 40, datain, 0);
        KDB::Input* badRange = Output("m_bad_range", 40);
        badRange->NewSlice(0, 8, X(), 0);
        badRange->NewSlice(8, 32, datain, 0);
        Build();
        EXPECT_EQ(built, (V{"3:Design output 'l1' is assigned from itself",
                            "3:Linker found input port n.datain as the source of a link, and it is no design output",
                            "3:Linker found input port n.datain as the source of a link, and it is no design output"}));
        // Readers connect to what the outputs read, sharing one downshifter per
        // source and bit.
        Sim::Port_Base* xPort = manager.FindNode("x")->GetPort("(perimeter io)");
        EXPECT_EQ(Out("a_whole")->InputPort()->GetSource(), xPort);
        EXPECT_EQ(Out("c0")->InputPort()->GetSource(), xPort);
        candidates = {"Downshift(x:(perimeter io):8)", "Downshift((top):z_inverted:8)",
                      "Downshift(Adapter((top):z_swapped):out:12)"};
        EXPECT_EQ(NodesNamed("Downshift"), (V{"Downshift(x:(perimeter io):8)", "Downshift(Adapter((top):z_swapped):out:12)"}));
        EXPECT_EQ(Out("a_high")->InputPort()->GetSource(), Out("a_again")->InputPort()->GetSource());
        EXPECT_EQ(Out("m_bad")->InputPort()->GetSource(), Sim::Node_Constant_Sngl::Instance().UnusedPort());

        for (uint64_t x : {0x0000ull, 0xA5C3ull, 0xFFFFull, 0x1234ull}) {
            SCOPED_TRACE(x);
            Set(x);
            const uint64_t swap = (x >> 8) | (x & 0xFF) << 8;
            EXPECT_EQ(Value("a_whole"), x);
            EXPECT_EQ(Value("a_high"), ~x >> 8 & 0xFF);
            EXPECT_EQ(Value("a_again"), x >> 8);
            EXPECT_EQ(Value("a_swapped_top"), swap >> 12);
            EXPECT_EQ(Value("a_mixed"), (x >> 4 & 0xFF) << 4 | (swap & 0xF));
            EXPECT_EQ(Value("c1"), ~x & 0xFFFF);
            EXPECT_EQ(Value("c0"), ~x & 0xFFFF);
            EXPECT_TRUE(Out("l1")->Value().has_unknown());
            EXPECT_TRUE(Out("m_bad")->Value().has_unknown());
            const NUML_UINTEGER range = Out("m_bad_range")->Value();
            EXPECT_EQ(range.word(0) & 0xFF, x & 0xFF);
            EXPECT_FALSE(range.is_unknown(0));
            EXPECT_TRUE(range.is_unknown(8));
        }
    });
}

// A chain of 100,000 design outputs, each reading the next one in name
// order inverted and the last reading the design input: the build links them
// from the last back to the first without a call-stack frame per output.
TEST_F(Linker, ALongChainOfOutputsReadBackInReverseNameOrder) {
    // The fixture's manager keeps the chain's ports, in blocks mapped outside
    // the heap, until the fixture goes after the case's process has ended.
    ketrel_case::Isolated([&] {
        const int n = 100000;
        netlist.NewTopOutput("x")->width = 8;
        auto name = [](int k) {
            std::string digits = std::to_string(k);
            return "c" + std::string(6 - digits.size(), '0') + digits;
        };
        std::vector<KDB::Input*> chain;
        for (int k = 0; k < n; ++k) chain.push_back(Output(name(k), 8));
        for (int k = 0; k + 1 < n; ++k) chain[size_t(k)]->NewSlice(0, 8, chain[size_t(k) + 1], 0)->inverted = true;
        chain.back()->NewSlice(0, 8, X(), 0);
        Build();
        EXPECT_EQ(built, V{});
        Sim::Port_Base* xPort = manager.FindNode("x")->GetPort("(perimeter io)");
        EXPECT_EQ(Out(name(0))->InputPort()->GetSource(), xPort);
        for (uint64_t x : {0x00ull, 0x5Aull}) {
            Set(x);
            // n - 1 inversions: odd.
            EXPECT_EQ(Value(name(0)), ~x & 0xFF);
            EXPECT_EQ(Value(name(1)), x);
            EXPECT_EQ(Value(name(n - 1)), x);
        }
    }, ketrel_case::Leaks::kKeptByTheFixture);
}

TEST_F(Linker, ConstantRangesAndTheWidePath) {
    ketrel_case::Isolated([&] {
        netlist.NewTopOutput("x")->width = 16;
        // bits 0..7 zeros (dropped), 8..11 an inverted one (dropped), 12..15
        // ones, 16..23 inverted x[7:0], 24..59 a one of 36 bits (inverted zeros),
        // 60..69 zeros inverted (ones).
        KDB::Input* y = Output("y", 70);
        y->NewSlice(0, 8, netlist.ZeroPort(), 0);
        y->NewSlice(8, 4, netlist.OnePort(), 0)->inverted = true;
        y->NewSlice(12, 4, netlist.OnePort(), 0);
        y->NewSlice(16, 8, X(), 0)->inverted = true;
        KDB::Link* wide = y->NewSlice(24, 36, netlist.OnePort(), 0);
        EXPECT_EQ(wide->GetSource(), netlist.ZeroPort());
        y->NewSlice(60, 10, netlist.ZeroPort(), 0)->inverted = true;
        // A narrow one, in another order.
        KDB::Input* z = Output("z", 12);
        z->NewSlice(4, 8, X(), 4);
        z->NewSlice(0, 4, netlist.ZeroPort(), 0);
        Build();
        EXPECT_TRUE(built.empty()) << built.front();
        auto* adapter = dynamic_cast<Sim::Node_Adapter*>(manager.FindNode("Adapter((top):y)"));
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->RangeCount(), 6);
        EXPECT_EQ(adapter->DefinedCount(), 4);  // the zeros and the inverted one are dropped
        EXPECT_FALSE(adapter->IsFast());
        EXPECT_EQ(dynamic_cast<Sim::Node_Adapter*>(manager.FindNode("Adapter((top):z)"))->DefinedCount(), 1);
        for (uint64_t x : {0x00C3ull, 0xFFFFull, 0x0000ull}) {
            Set(x);
            const NUML_UINTEGER v = Out("y")->GetValue();
            ASSERT_FALSE(v.has_unknown());
            std::string expected(70, '0');
            auto set = [&](int bit, bool one) { expected[size_t(69 - bit)] = one ? '1' : '0'; };
            for (int b = 12; b < 16; ++b) set(b, true);
            for (int b = 0; b < 8; ++b) set(16 + b, !((x >> b) & 1));
            for (int b = 24; b < 70; ++b) set(b, true);
            EXPECT_EQ(node_test::Bits(v), expected) << std::hex << x;
            EXPECT_EQ(Value("z"), (x >> 4 & 0xFF) << 4);
        }
    });
}

TEST_F(Linker, NodeInputsThroughAnAdapterNamedAfterTheNodeAndPort) {
    ketrel_case::Isolated([&] {
        netlist.NewTopOutput("x")->width = 8;
        KDB::Node* shl = netlist.NewNode("s");
        shl->SetOperatorCode(15);
        shl->SetParam("width_in", KDB::ParamValue(8u));
        shl->SetParam("width_out", KDB::ParamValue(8u));
        auto* datain = static_cast<KDB::Input*>(shl->NewPort("datain", 0));
        datain->width = 8;
        datain->NewSlice(0, 4, X(), 4);
        datain->NewSlice(4, 4, X(), 0);
        shl->NewPort("dataout", 1)->width = 8;
        Output("y", 8)->NewSlice(0, 8, shl->FindPort("dataout"), 0);
        Build();
        EXPECT_TRUE(built.empty());
        ASSERT_NE(dynamic_cast<Sim::Node_Adapter*>(manager.FindNode("Adapter(s:datain)")), nullptr);
        Set(0x3C);
        EXPECT_EQ(Value("y"), 0xC3u);  // nibbles swapped, shifted by the unconnected amount 0
    });
}

TEST_F(Linker, MessagesOfLinkAndTheirLevels) {
    ketrel_case::Isolated([&] {
        Sim::NetlistLinker linker(manager);
        auto* odd = manager.NewNode<NullPorts>("odd", ParamSource());
        auto* other = manager.NewNode<NullPorts>("other", ParamSource());
        Messages();
        EXPECT_TRUE(linker.LinkInputPort(nullptr));
        EXPECT_EQ(Messages(), V{"5:Port linking pass was given a null pointer"});
        EXPECT_TRUE(linker.LinkInputPort(netlist.OnePort()));  // an output port is passed over
        EXPECT_EQ(Messages(), V{});

        struct Row {
            std::string n1, p1, n2, p2;
            bool inverted, made;
            V messages;
        };
        const Row rows[] = {
            {"nope", "out", "odd", "in", false, false, {"3:Linker could not find output node nope"}},
            {"odd", "out", "gone", "in", false, false, {"3:Linker could not find input node gone"}},
            {"nope", "out", "gone", "in", false, false, {"3:Linker could not find output node nope"}},
            {"odd", "none1", "other", "in", false, false, {"3:Linker could not find output port odd.none1"}},
            {"odd", "out", "other", "none2", false, false, {"3:Linker could not find input port other.none2"}},
            {"odd", "none1", "other", "none2", false, false, {"3:Linker could not find output port odd.none1"}},
            {"odd", "out", "other", "out", true, false, {"5:Linker attempting to route data into a NON-INPUT port"}},
            {"odd", "out", "other", "in", true, true, {}},
            {"odd", "out", "other", "in", false, true, {}},
        };
        for (const Row& r : rows) {
            EXPECT_EQ(linker.Link(r.n1, r.p1, r.n2, r.p2, r.inverted), r.made) << r.n1 << r.p1 << r.n2 << r.p2;
            EXPECT_EQ(Messages(), r.messages) << r.n1 << r.p1 << r.n2 << r.p2;
        }
        EXPECT_EQ(other->in->GetSource(), odd->out);

        // Downshifts from a node the build never made, and from a port that the
        // node's lookup does not answer.
        KDB::Netlist elsewhere;
        KDB::Node* ghost = elsewhere.NewNode("ghost");
        KDB::Port* q = ghost->NewPort("q", 1);
        KDB::Node* oddDb = elsewhere.NewNode("odd");
        KDB::Port* none = oddDb->NewPort("none3", 1);
        KDB::Node* reader = elsewhere.NewNode("other");
        auto* a = static_cast<KDB::Input*>(reader->NewPort("in", 0));
        a->NewSlice(0, 4, q, 2);
        EXPECT_FALSE(linker.LinkInputPort(a));
        EXPECT_EQ(Messages(), V{"5:Linker could not find downshifted output node ghost"});
        auto* b = static_cast<KDB::Input*>(reader->NewPort("in2", 0));
        b->NewSlice(0, 4, none, 2);
        EXPECT_FALSE(linker.LinkInputPort(b));
        EXPECT_EQ(Messages(), V{"5:Linker could not find downshifted output portodd.none3"});
    });
}

TEST_F(Linker, AnAdapterRangeFromANodeThatDoesNotExistReadsUndefined) {
    ketrel_case::Isolated([&] {
        // A database that names a source node the build never made (as a damaged
        // file can): that range reads "(unused)", the others are assembled.
        KDB::Netlist elsewhere;
        KDB::Port* lost = elsewhere.NewNode("lost")->NewPort("q", 1);
        netlist.NewTopOutput("x")->width = 8;
        KDB::Input* y = Output("y", 40);
        y->NewSlice(0, 8, X(), 0);
        y->NewSlice(8, 32, lost, 0);
        Build();
        EXPECT_EQ(built, V{"3:Linker could not find output node lost"});
        Set(0x5A);
        const NUML_UINTEGER v = Out("y")->Value();
        EXPECT_EQ(v.word(0) & 0xFF, 0x5Au);
        EXPECT_FALSE(v.is_unknown(0));
        EXPECT_TRUE(v.is_unknown(8));
        EXPECT_TRUE(v.is_unknown(31));
    });
}

TEST_F(Linker, ADesignInputThatTakesANodesNameTakesItsReaders) {
    ketrel_case::Isolated([&] {
        // The netlist node "n" and the design input "n": the design input takes
        // the name after the node pass, so a reader of n.dataout looks for that
        // port on the design input (and reads the undefined constant), n's own
        // input looks for its port there too, and a reader of the design input
        // gets its value.
        netlist.NewTopOutput("x")->width = 8;
        netlist.NewTopOutput("n")->width = 8;
        KDB::Node* n = netlist.NewNode("n");
        n->SetOperatorCode(15);
        n->SetParam("width_in", KDB::ParamValue(8u));
        n->SetParam("width_out", KDB::ParamValue(8u));
        auto* datain = static_cast<KDB::Input*>(n->NewPort("datain", 0));
        datain->width = 8;
        datain->NewSlice(0, 8, X(), 0);
        n->NewPort("dataout", 1)->width = 8;
        Output("y", 8)->NewSlice(0, 8, n->FindPort("dataout"), 0);
        Output("z", 8)->NewSlice(0, 8, netlist.FindTopPort("n"), 0);
        Build();
        EXPECT_EQ(built, (V{"4:Node name 'n' was not unique. This is an unrecoverable design violation.",
                            "3:Referenced non-existent port name 'dataout' on 'PERIM IO'node 'n'. Unable to connect "
                            "models (using X instead).",
                            "3:Referenced non-existent port name 'datain' on 'PERIM IO'node 'n'. Unable to connect "
                            "models (using X instead)."}));
        EXPECT_EQ(Out("y")->InputPort()->GetSource(), Sim::Node_Constant_Sngl::Instance().UnusedPort());
        auto* input = dynamic_cast<Sim::Node_Perimeter_In*>(manager.FindNode("n"));
        ASSERT_NE(input, nullptr);
        input->SetValue64(0x5A);
        Set(0x3C);
        EXPECT_EQ(Value("z"), 0x5Au);
        Messages();
    });
}

TEST_F(Linker, AReplacedNodeThatLinksAlreadyReadStaysValid) {
    ketrel_case::Isolated([&] {
        // The netlist node "Adapter(s:datain)" drives design output z (linked as
        // soon as z exists); the adapter that s.datain needs is made later under
        // the same name and replaces it.
        netlist.NewTopOutput("x")->width = 8;
        KDB::Node* early = netlist.NewNode("Adapter(s:datain)");
        early->SetOperatorCode(19);
        early->SetParam("width", KDB::ParamValue(8u));
        auto* earlyIn = static_cast<KDB::Input*>(early->NewPort("datain", 0));
        earlyIn->width = 8;
        earlyIn->NewSlice(0, 8, X(), 0);
        early->NewPort("dataout", 1)->width = 8;
        Output("z", 8)->NewSlice(0, 8, early->FindPort("dataout"), 0);
        KDB::Node* s = netlist.NewNode("s");
        s->SetOperatorCode(15);
        s->SetParam("width_in", KDB::ParamValue(8u));
        s->SetParam("width_out", KDB::ParamValue(8u));
        auto* d = static_cast<KDB::Input*>(s->NewPort("datain", 0));
        d->width = 8;
        d->NewSlice(0, 4, X(), 0);
        d->NewSlice(4, 4, X(), 4);
        s->NewPort("dataout", 1)->width = 8;
        Output("y", 8)->NewSlice(0, 8, s->FindPort("dataout"), 0);
        Build();
        EXPECT_EQ(built,
                  V{"4:Node name 'Adapter(s:datain)' was not unique. This is an unrecoverable design violation."});
        for (uint64_t x : {0x12ull, 0x00ull, 0xFFull}) {
            Set(x);
            manager.Run(2);
            EXPECT_EQ(Value("y"), x);
            Out("z")->GetValue();
        }
        Messages();
    });
}

} // namespace
