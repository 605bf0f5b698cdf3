// Registers, the latch and the shift register with taps: the tick set,
// asynchronous inputs and their priorities, per-bit enables, unknown bits in
// wide and narrow registers, the latch's priorities, the shift register
// against a queue, and the trace lines.

#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "isolated_case.h"
#include "node_test_support.h"

using namespace node_test;

namespace {

// A register that counts its clock edges.
template <class Base>
class Counting : public Base {
public:
    bool ClockEdge() override {
        ++edges;
        return Base::ClockEdge();
    }
    int edges = 0;
};

using CountingDFFE = Counting<Sim::Node_DFFE>;
using CountingBit = Counting<Sim::Node_DFFE_Bit>;

template <class T>
bool InTickSet(Harness<T>& h) {
    Sim::Schedule* s = h.manager.GetSchedule();
    return s && s->tickSet[h.node->registrationIndex];
}

// A register with its controls quiet: enable all ones, no asynchronous input.
template <class T>
void Quiet(Harness<T>& h, long long ena = -1) {
    h.Set("ena", ena).Set("preset", 0).Set("clear", 0).Set("aload", 0).Set("adata", 0).Set("sclr", 0).Set("sload", 0);
}

class Registers : public NodeTest {};

TEST_F(Registers, ARegisterLeavesTheTickSetWhenItsDataEqualsItsStateAndRejoinsOnChange) {
    ketrel_case::Isolated([&] {
        Harness<CountingDFFE> h({{"width", 8}});
        Quiet(h);
        h.Set("datain", 5);
        h.Settle();
        EXPECT_TRUE(InTickSet(h));  // state 0, data 5: a change is pending
        EXPECT_TRUE(h.node->NeedsNoTick() == false);
        h.Clock();
        EXPECT_EQ(h.node->edges, 1);
        EXPECT_EQ(h.OutInt("dataout"), 5u);
        // The register is not evaluated again until an input changes, so it
        // stays in the tick set; the clock changes nothing.
        h.Clock();
        EXPECT_EQ(h.node->edges, 2);
        // An evaluation that finds the data equal to the state leaves the set.
        h.Set("sload", 1);
        h.Clock();
        EXPECT_FALSE(InTickSet(h));
        EXPECT_TRUE(h.node->NeedsNoTick());
        const int edges = h.node->edges;
        h.Clock(3);
        EXPECT_EQ(h.node->edges, edges);
        // New data rejoins it; the next edge loads the data.
        h.Set("datain", 9);
        h.Settle();
        EXPECT_TRUE(InTickSet(h));
        h.Clock();
        EXPECT_EQ(h.node->edges, edges + 1);
        EXPECT_EQ(h.OutInt("dataout"), 9u);

        // The one-bit register keeps its tick bit the same way.
        Harness<CountingBit> b({});
        Quiet(b);
        b.Set("datain", 1);
        b.Settle();
        EXPECT_TRUE(InTickSet(b));
        b.Clock();
        EXPECT_EQ(b.OutInt("dataout"), 1u);
        b.Set("sclr", 1);
        b.Clock();
        EXPECT_FALSE(InTickSet(b));
        const int bitEdges = b.node->edges;
        b.Clock(2);
        EXPECT_EQ(b.node->edges, bitEdges);
    });
}

TEST_F(Registers, AsynchronousInputsActAtOnceWithPresetOverClearOverLoad) {
    ketrel_case::Isolated([&] {
        struct Row {
            long long preset, clear, aload, adata;
            uint32_t expected;  // from a state of 0xF0
        };
        const Row rows[] = {
            {0x0F, 0xFF, 1, 0xAA, 0xFF},  // preset ORs its bits in; clear and load wait
            {0x01, 0, 0, 0, 0xF1},
            {0, 0x30, 1, 0xAA, 0xC0},  // clear clears its bits; load waits
            {0, 0, 0x80, 0x5A, 0x5A},  // any load bit loads the whole word
            {0, 0, 0, 0x5A, 0xF0},     // nothing acts: the state holds
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.expected);
            Harness<Sim::Node_DFFE> h({{"width", 8}});
            Quiet(h);
            h.Set("datain", 0xF0);
            h.Step();
            ASSERT_EQ(h.OutInt("dataout"), 0xF0u);
            // No clock: Run(0) only settles.
            h.Set("datain", 0x33).Set("preset", row.preset).Set("clear", row.clear).Set("aload", row.aload);
            h.Set("adata", row.adata);
            h.Settle();
            EXPECT_EQ(h.OutInt("dataout"), row.expected);
            // While an asynchronous input acts, the clock leaves the state alone.
            if (row.preset || row.clear || row.aload) {
                h.Clock();
                EXPECT_EQ(h.OutInt("dataout"), row.expected);
            }
        }
        // The one-bit register: preset gives 1, clear 0, load the load data.
        Harness<Sim::Node_DFFE_Bit> b({});
        Quiet(b);
        b.Set("datain", 0).Set("preset", 1).Set("clear", 1);
        b.Settle();
        EXPECT_EQ(b.OutInt("dataout"), 1u);
        b.Set("preset", 0);
        b.Settle();
        EXPECT_EQ(b.OutInt("dataout"), 0u);
        b.Set("clear", 0).Set("aload", 1).Set("adata", 1);
        b.Settle();
        EXPECT_EQ(b.OutInt("dataout"), 1u);
    });
}

// A design input reaches a design output through a register's "clear",
// "aload" or "preset" without a clock, but not through its data or enable.
TEST_F(Registers, AsynchronousInputsArePathsForTheFeedThroughAnalysis) {
    ketrel_case::Isolated([&] {
        for (const char* port : {"datain", "ena", "adata", "clear", "aload", "preset"}) {
            for (bool bit : {false, true}) {
                Sim::Manager m("feedthrough");
                uint32_t w = 1;
                ParamMap none;
                Sim::Node_Base* reg =
                    bit ? static_cast<Sim::Node_Base*>(m.NewNode<Sim::Node_DFFE_Bit>("r", none.Source()))
                        : m.NewNode<Sim::Node_DFFE>("r", none.Source());
                auto* in = m.NewNode<Sim::Node_Perimeter_In>("in", WidthOnly(w));
                auto* out = m.NewNode<Sim::Node_Perimeter_Out>("out", WidthOnly(w));
                reg->GetPort(port)->SetSource(in->GetPort("(perimeter io)"));
                out->GetPort("(perimeter io)")->SetSource(reg->GetPort("dataout"));
                EXPECT_EQ(reg->HasAsyncPathFrom(in), std::string(port) != "datain" && std::string(port) != "ena" &&
                                                         std::string(port) != "adata")
                    << port;
                Sim::FeedThroughMap result;
                m.ComputeFeedThrough(result);
                ASSERT_EQ(result.size(), 1u);
                EXPECT_EQ(result.begin()->second, reg->HasAsyncPathFrom(in)) << port << (bit ? " (one bit)" : "");
            }
        }
    });
}

TEST_F(Registers, EnableBitsChooseWhichBitsLoad) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_DFFE> h({{"width", 8}});
        Quiet(h);
        h.Set("datain", 0xF0);
        h.Step();
        h.Set("ena", 0x0F).Set("datain", 0x5A);
        h.Step();
        EXPECT_EQ(h.OutInt("dataout"), 0xFAu);  // high nibble kept, low one loaded
        // The one-bit register with "ena" zero: the clock edge changes nothing.
        Harness<Sim::Node_DFFE_Bit> b({});
        Quiet(b, 0);
        b.Set("datain", 1);
        b.Settle();
        EXPECT_FALSE(b.node->ClockEdge());
        b.Clock();
        EXPECT_EQ(b.OutInt("dataout"), 0u);
    });
}

TEST_F(Registers, UnconnectedInputsReadTheirDefaults) {
    ketrel_case::Isolated([&] {
        // Only "datain" is connected: "ena" reads ones, the asynchronous inputs
        // and "adata" zero, so the clock loads the data.
        Harness<Sim::Node_DFFE> h({{"width", 40}},
                                  {"ena", "preset", "clear", "aload", "adata", "sclr", "sload"});
        h.Set("datain", 0x123456789LL);
        h.Step();
        // "(one)" reads as ones in all 40 bits: every bit loads.
        EXPECT_EQ(h.OutU("dataout"), mpz_class("0x123456789", 0));
        // So it does at the widest width, where a preset tied to one sets every
        // bit at once.
        Harness<Sim::Node_DFFE> widest({{"width", 65536}},
                                       {"ena", "preset", "clear", "aload", "adata", "sclr", "sload"});
        const mpz_class pattern = numl_test::Pow2(65535) + numl_test::Pow2(40000) + 5;
        widest.Set("datain", pattern);
        widest.Step();
        EXPECT_EQ(widest.OutU("dataout"), pattern);
        widest.node->GetPort("preset")->SetSource(Sim::Node_Constant_Sngl::Instance().OnePort());
        widest.Set("datain", 0);
        widest.Settle();
        EXPECT_EQ(widest.OutU("dataout"), numl_test::Pow2(65536) - 1);
        // With "datain" unconnected too, the wide register loads the undefined
        // value of "(unused)": the low 32 bits unknown.
        Harness<Sim::Node_DFFE> u({{"width", 40}}, {"datain", "ena", "preset", "clear", "aload", "adata"});
        u.Step();
        EXPECT_EQ(u.Out("dataout").unknown_word(0), 0xFFFFFFFFu);
    });
}

TEST_F(Registers, WideRegistersCarryUnknownBitsNarrowOnesNeverSeeThem) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_DFFE> h({{"width", 40}});
        Quiet(h);
        h.Set("datain", 0);
        h.Step();
        // Data bits 0..3 unknown; enable on for bits 0,1 and 8..39, off for 2,3,
        // unknown for bit 4 (whose data and state are known zeros).
        NUML_UINTEGER data(0xF00u, 40);
        data.set_unknown_word(0, 0xF);
        NUML_UINTEGER ena(0u, 40);
        ena.set_word(0, 0xFFFFFF03u);
        ena.set_word(1, 0xFF);
        ena.set_unknown_word(0, 0x10);
        h.Set("datain", data).Set("ena", ena);
        h.Step();
        const NUML_UINTEGER q = h.Out("dataout");
        EXPECT_TRUE(q.is_unknown(0));
        EXPECT_TRUE(q.is_unknown(1));
        EXPECT_FALSE(q.is_unknown(2));
        EXPECT_FALSE(q.is_unknown(3));
        EXPECT_FALSE(q.is_unknown(4));  // unknown enable, but data and state agree on 0
        EXPECT_EQ(q.word(0) & 0xF00u, 0xF00u);
        EXPECT_EQ(std::string(q.to_hex_string()), "0000000F0X");

        Harness<Sim::Node_DFFE> n({{"width", 8}});
        Quiet(n);
        NUML_UINTEGER narrow(0x5Au, 8);
        narrow.set_unknown_word(0, 0xFF);
        n.Set("datain", narrow);
        n.Step();
        EXPECT_FALSE(n.Out("dataout").has_unknown());
        EXPECT_EQ(n.OutInt("dataout"), 0x5Au);

        // At the one-word limit: from 32 bits up the unknown bits of the data
        // stay unknown through an enabled edge (bit 5 not enabled keeps its 0).
        for (int w : {31, 32, 33}) {
            SCOPED_TRACE(std::to_string(w) + " bits");
            Harness<Sim::Node_DFFE> r({{"width", w}});
            Quiet(r, 0xFFFFFFDFLL);
            NUML_UINTEGER d(0x4000F0F0u, w);
            d.set_unknown_word(0, 0x7000003Fu);
            r.Set("datain", d);
            r.Step();
            const NUML_UINTEGER q = r.Out("dataout");
            EXPECT_EQ(q.unknown_word(0), w < 32 ? 0u : 0x7000001Fu);
            EXPECT_EQ(q.word(0) & ~q.unknown_word(0), 0x4000F0D0u & ~q.unknown_word(0));
        }
    });
}

TEST_F(Registers, LatchPriorities) {
    ketrel_case::Isolated([&] {
        struct Row {
            long long aclr, apre, enable, data;
            uint32_t expected;  // from an output of 1 (rows 0..3) or 0
        };
        const Row rows[] = {
            {1, 1, 1, 1, 0},  // clear wins over preset
            {0, 1, 0, 0, 1},  // preset over the enable
            {0, 0, 1, 0, 0},  // transparent
            {0, 0, 0, 0, 1},  // holds
        };
        for (const Row& row : rows) {
            Harness<Sim::Node_Latch> h({});
            h.Set("aclr", 0).Set("apre", 0).Set("latch_enable", 1).Set("datain", 1);
            h.Settle();
            ASSERT_EQ(h.OutInt("dataout"), 1u);
            // The controls first, then the data: a latch evaluated while its
            // inputs change one after the other within a settle sees each step.
            h.Set("aclr", row.aclr).Set("apre", row.apre).Set("latch_enable", row.enable);
            h.Settle();
            h.Set("datain", row.data);
            h.Settle();
            EXPECT_EQ(h.OutInt("dataout"), row.expected) << row.aclr << row.apre << row.enable << row.data;
        }
        // Holding: a data change with the enable low is not seen.
        Harness<Sim::Node_Latch> h({});
        h.Set("aclr", 0).Set("apre", 0).Set("latch_enable", 1).Set("datain", 0);
        h.Settle();
        h.Set("latch_enable", 0);
        h.Settle();
        h.Set("datain", 1);
        h.Settle();
        EXPECT_EQ(h.OutInt("dataout"), 0u);
    });
}

// The shift register against a queue of the values sampled at enabled edges.
TEST_F(Registers, ShiftRegisterTapsHoldTheInputsOfEarlierEnabledEdges) {
    ketrel_case::Isolated([&] {
        struct Config {
            int taps, distance, width;
        };
        for (Config c : {Config{1, 1, 8}, Config{3, 2, 4}, Config{4, 3, 40}, Config{2, 5, 33}}) {
            SCOPED_TRACE(std::to_string(c.taps) + "x" + std::to_string(c.distance) + "x" + std::to_string(c.width));
            Harness<Sim::Node_PdcShiftTaps> h(
                {{"number_of_taps", c.taps}, {"tap_distance", c.distance}, {"width", c.width}});
            std::mt19937_64 g(uint64_t(c.taps * 100 + c.distance));
            std::deque<mpz_class> history(size_t(c.taps * c.distance), mpz_class(0));  // newest first
            for (int cycle = 0; cycle < 60; ++cycle) {
                const mpz_class in(std::to_string(g() & 0xFFFFFFFFFFFull));
                const bool enabled = cycle == 0 || g() % 4 != 0;
                h.Set("shiftin", in).Set("clken", enabled ? 1 : 0).Set("aclr", 0);
                h.Settle();
                const std::string before = h.OutBits("taps");
                h.Clock();
                if (!enabled) {
                    // The ring does not move and neither output changes.
                    EXPECT_EQ(h.OutBits("taps"), before);
                    continue;
                }
                history.push_front(numl_test::Mod2(in, c.width));
                history.pop_back();
                mpz_class taps = 0;
                for (int i = 0; i < c.taps; ++i) taps += history[size_t((i + 1) * c.distance - 1)] << (i * c.width);
                EXPECT_EQ(h.OutU("taps"), taps) << "cycle " << cycle;
                EXPECT_EQ(h.OutU("shiftout"), history.back()) << "cycle " << cycle;
            }
        }
        // One tap of distance 1: each enabled edge shows the value sampled before
        // it on both outputs.
        Harness<Sim::Node_PdcShiftTaps> one({{"number_of_taps", 1}, {"tap_distance", 1}, {"width", 8}});
        one.Set("shiftin", 0x3C).Set("clken", 1).Set("aclr", 1);  // "aclr" is not read
        one.Settle();
        one.Set("shiftin", 0x77);  // written after the settle: not yet sampled
        one.manager.Run(1);
        EXPECT_EQ(one.OutInt("shiftout"), 0x3Cu);
        EXPECT_EQ(one.OutInt("taps"), 0x3Cu);
    });
}

TEST_F(Registers, TraceLines) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_DFFE> n({{"width", 8}});
        Quiet(n);
        n.Set("datain", 3);
        n.Step();
        n.Set("datain", 5);
        n.Settle();
        EXPECT_EQ(n.TraceText(), "was 3  (seeing 5  enabled FF)  -->  will be 5 ");
        n.Set("ena", 0);
        n.Settle();
        EXPECT_EQ(n.TraceText(), "Disabled 00 (seeing 5)  -->  holding 3");
        n.Set("ena", 1).Set("clear", 4);
        n.Settle();
        EXPECT_EQ(n.TraceText(), "Clear to 0");
        n.Set("preset", 2);
        n.Settle();
        EXPECT_EQ(n.TraceText(), "Reset to 1");

        Harness<Sim::Node_DFFE> w({{"width", 40}});
        Quiet(w);
        w.Set("datain", 0xAB);
        w.Step();
        w.Set("datain", 0x1234567890LL);
        w.Settle();
        EXPECT_EQ(w.TraceText(), "was 00000000AB (seeing 1234567890 enabled FFFFFFFFFF)  -->  will be 1234567890");
        w.Set("ena", 0);
        w.Settle();
        EXPECT_EQ(w.TraceText(), "Disabled 0000000000 (seeing 1234567890)  -->  holding 00000000AB");

        Harness<Sim::Node_DFFE_Bit> b({});
        Quiet(b);
        b.Set("datain", 1);
        b.Settle();
        EXPECT_EQ(b.TraceText(), "was 0  (seeing 1  enabled 1)  -->  will be 1");
        b.Set("ena", 0);
        b.Settle();
        EXPECT_EQ(b.TraceText(), "Disabled 0 (seeing 1)  -->  holding 0");
        b.Set("ena", 1).Set("clear", 1);
        b.Settle();
        EXPECT_EQ(b.TraceText(), "Clear to 0");
        b.Set("preset", 1);
        b.Settle();
        EXPECT_EQ(b.TraceText(), "Reset to 1");

        Harness<Sim::Node_Latch> l({});
        l.Set("aclr", 0).Set("apre", 0).Set("latch_enable", 1).Set("datain", 1);
        l.Settle();
        EXPECT_EQ(l.TraceText(), "in 1   --ENA-->   out 1");
        l.Set("latch_enable", 0);
        l.Settle();
        l.Set("datain", 0);
        l.Settle();
        EXPECT_EQ(l.TraceText(), "in 0   --dis-->   out 1");

        Harness<Sim::Node_PdcShiftTaps> t({{"number_of_taps", 2}, {"tap_distance", 1}, {"width", 12}});
        t.Set("shiftin", 0xABC).Set("clken", 1).Set("aclr", 0);
        t.Settle();
        t.Clock(2);
        EXPECT_EQ(t.TraceText(), "in ABC  -->  out 2748   taps ABCABC");
    });
}

} // namespace
