// How a library-module node drives its model, read from the model's journal:
// inputs sent only when they changed, the clock edge, the one initialisation,
// values with unknown bits crossing unchanged both ways, the trace line, and
// what destruction leaves behind.

#include <algorithm>

#include "isolated_case.h"
#include "library_test_support.h"

using namespace library_test;
using node_test::Harness;
using node_test::ParamMap;

namespace {

// A library-module node of the test's own making: it binds a model library
// and declares the ports it is given, so that tests can choose names and
// clock counts that no class of the catalogue has.
class Custom : public Sim::Node_VEXL {
public:
    struct Spec {
        std::string library;
        std::vector<std::pair<std::string, int>> integers;
        std::vector<std::pair<std::string, std::string>> texts;
        std::vector<std::string> clocks;
        std::vector<std::pair<std::string, int>> inputs, outputs;
    };
    static Spec& Next() {
        static Spec spec;
        return spec;
    }
    void CreatePorts(const ParamSource&) override {
        const Spec& s = Next();
        LoadModel(s.library);
        if (!IsModelReady()) return;
        for (const auto& [name, value] : s.integers) AddIntegerParameter(name, value);
        for (const auto& [name, value] : s.texts) AddStringParameter(name, value);
        for (const std::string& c : s.clocks) AddClock(c);
        for (const auto& [name, width] : s.inputs) AddInput(name, width, 0);
        for (const auto& [name, width] : s.outputs) AddOutput(name, width);
    }
    void AddPortInformation(Sim::Port_Base* port) override { DeclareConnectedInput(port); }
    void PrepareModel() override { InitialiseModel(); }
};

class LibraryProtocol : public LibraryTest {};

TEST_F(LibraryProtocol, AnInputIsSentOnlyWhenItsValueWordsUnknownWordsOrFlagsChanged) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_LpmMult> h(ParamMap{{"lpm_widtha", 40}, {"lpm_widthb", 8}, {"lpm_widthp", 48}});
        h.node->PrepareModel();
        const size_t start = Journal(*h.node).size();
        auto sets = [&](size_t from) { return Lines(JournalSince(*h.node, from), "set "); };

        h.Set("dataa", 5).Set("datab", 3).Set("sum", 0).Set("aclr", 0).Set("clken", 1);
        h.Settle();
        // The ports start at zero as their last sent value: inputs that read
        // zero are never sent.
        EXPECT_EQ(sets(start), (std::vector<std::string>{"set dataa=0000000005", "set datab=03", "set clken=1"}));
        const size_t settled = Journal(*h.node).size();
        h.node->Evaluate();
        EXPECT_EQ(sets(settled), std::vector<std::string>{});

        // The same value words with an unknown bit, then with a flag, are sent
        // again; the same value again is not.
        NUML_UINTEGER withUnknown = numl_test::Make(5, 40);
        withUnknown.set_unknown_word(1, 0x80);
        h.Set("dataa", withUnknown).Settle();
        NUML_UINTEGER highZ = numl_test::Make(5, 40);
        highZ.set_high_impedance();
        const size_t beforeFlag = Journal(*h.node).size();
        h.Set("dataa", highZ).Settle();
        h.Set("dataa", highZ).Settle();
        h.node->Evaluate();
        EXPECT_EQ(sets(settled), (std::vector<std::string>{"set dataa=X000000005", "set dataa=ZZZZZZZZZZ"}));
        EXPECT_EQ(sets(beforeFlag).size(), 1u);
    });
}

TEST_F(LibraryProtocol, ValuesWithUnknownBitsCrossUnchangedBothWays) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_LpmMult> h(ParamMap{{"lpm_widtha", 40}, {"lpm_widthb", 8}, {"lpm_widthp", 48}});
        NUML_UINTEGER sent = numl_test::Make(mpz_class("123456789", 16), 40);
        sent.set_unknown_word(0, 0x00F00000);
        sent.set_unknown_word(1, 0x1);
        sent.set_weak_high();
        h.Set("dataa", sent).Settle();
        // What the model holds for the input is what was sent: value words,
        // unknown words and flags.
        auto get = reinterpret_cast<const NUML_UINTEGER* (*)(void*, const char*)>(
            h.node->GetModelLibrary()->getSymbolAddress("vexl_get_port_value_as_numl_int"));
        ASSERT_NE(get, nullptr);
        const NUML_UINTEGER held(*get(h.node->GetModel(), "dataa"));
        EXPECT_TRUE(held == sent);
        EXPECT_EQ(held.unknown_word(0), 0x00F00000u);
        EXPECT_EQ(held.get_flags(), sent.get_flags());
        // An output that the model computes from an unknown operand is
        // undefined, and reaches the wide port as the model answers it.
        const NUML_UINTEGER result = h.Out("result");
        EXPECT_TRUE(result.is_undefined());
        EXPECT_EQ(result.unknown_word(0), 0xFFFFFFFFu);
        EXPECT_EQ(result.unknown_word(1), 0xFFFFu);
        EXPECT_EQ(std::string(result.to_hex_string()), "XXXXXXXXXXXX");
    });
}

TEST_F(LibraryProtocol, AClockEdgeRaisesAndLowersEveryClockAroundTwoEvaluations) {
    ketrel_case::Isolated([&] {
        Custom::Next() = {"vexl_pdcmult_add", {}, {}, {"clock0", "clock1", "clock2"}, {{"dataa", 1}}, {{"result", 1}}};
        Sim::Manager manager("edge");
        ParamMap none;
        auto* node = manager.NewNode<Custom>("custom", none.Source());
        uint32_t width = 1;
        auto* in = manager.NewNode<Sim::Node_Perimeter_In>("in", node_test::WidthOnly(width));
        node->GetPort("dataa")->SetSource(in->GetPort("(perimeter io)"));
        in->SetValue(NUML_UINTEGER(1u, 1));
        manager.Run(0);
        // An input changed since the last evaluation is not pushed at the edge:
        // the model sees the inputs of the last evaluation.
        in->SetValue(NUML_UINTEGER(0u, 1));
        in->Evaluate();
        const size_t before = Journal(*node).size();
        node->ClockEdge();
        EXPECT_EQ(JournalSince(*node, before),
                  (std::vector<std::string>{"set clock0=1", "set clock1=1", "set clock2=1", "evaluate", "set clock0=0",
                                            "set clock1=0", "set clock2=0", "evaluate", "get result=0"}));
    });
}

TEST_F(LibraryProtocol, TheModelIsInitialisedOnceHoweverOftenTheNodesAreRegistered) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_Counter> h(ParamMap{{"width", 4}});
        h.Set("clk_en", 1).Set("cnt_en", 1).Set("updown", 1).Set("data", 0);
        for (const char* zero : {"aclr", "aset", "aload", "sclr", "sset", "sload", "cin"}) h.Set(zero, 0);
        h.Settle();
        h.Clock(3);
        EXPECT_EQ(h.OutU("q"), 3);
        // Building a new schedule registers the nodes again; the count goes on.
        Sim::FeedThroughMap feed;
        h.manager.GetFeedthrough(feed);
        h.Clock(2);
        EXPECT_EQ(h.OutU("q"), 5);
        EXPECT_EQ(Lines(Journal(*h.node), "init").size(), 1u);
    });
}

TEST_F(LibraryProtocol, TheTraceLineShowsTheLastSentInputsAndTheModelsOutputs) {
    ketrel_case::Isolated([&] {
        // The counter's model answers "q" (its power-up value 0x1F); "a" and "b"
        // are ports the model does not know, which changes nothing for the node.
        Custom::Next() = {"vexl_lpm_counter", {{"lpm_width", 8}}, {{"lpm_pvalue", "31"}}, {"clock"},
                          {{"a", 8}, {"b", 4}}, {{"q", 8}}};
        Sim::Manager manager("trace");
        ParamMap none;
        auto* node = manager.NewNode<Custom>("custom", none.Source());
        uint32_t width = 8;
        auto* a = manager.NewNode<Sim::Node_Perimeter_In>("a", node_test::WidthOnly(width));
        node->GetPort("a")->SetSource(a->GetPort("(perimeter io)"));
        a->SetValue(NUML_UINTEGER(5u, 8));
        manager.Run(0);
        EXPECT_EQ(*node->Trace(), "VEXL |In  a = 05 b = 0 |Out  q = 1F");
    });
}

TEST_F(LibraryProtocol, DestructionFreesTheRecordsKeepsTheModelAndLeavesTheLibraryLoaded) {
    ketrel_case::Isolated([&] {
        void* model = nullptr;
        std::unique_ptr<DynamicLibrary> copy;
        {
            Sim::Manager manager("gone");
            ParamMap none;
            Sim::Node_VEXL* node = MakeNode(manager, "Node_LpmMult", none);
            model = node->GetModel();
            copy = std::make_unique<DynamicLibrary>(*node->GetModelLibrary());
        }
        DynamicLibrary& library = *copy;
        // The model was not deleted through its library: it still answers, and
        // its journal ends with the node's last call.
        auto journal = reinterpret_cast<const char* (*)(void*)>(library.getSymbolAddress("vexl_journal"));
        ASSERT_NE(journal, nullptr);
        const std::string text = journal(model);
        EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "port result 1 1\n");
        // The library stays loaded: its entry points still work.
        auto create = reinterpret_cast<void* (*)()>(library.getSymbolAddress("vexl_create_model"));
        auto destroy = reinterpret_cast<void (*)(void*)>(library.getSymbolAddress("vexl_delete_model"));
        ASSERT_NE(create, nullptr);
        void* another = create();
        EXPECT_NE(another, nullptr);
        destroy(another);
    });
}

} // namespace
