// Multiplexers, selectors and the decoder: the edge cases of each class
// (against GMP where a formula exists), the word multiplexers' out-of-range
// selects, the pipelined multiplexer's stages, and the trace lines.

#include <gtest/gtest.h>

#include <random>

#include "isolated_case.h"
#include "node_test_support.h"

using namespace node_test;
using numl_test::Mod2;
using numl_test::Pow2;

namespace {

mpz_class Hex(const char* text) { return mpz_class(text, 16); }

class Muxes : public NodeTest {};

TEST_F(Muxes, TwoInputMultiplexers) {
    ketrel_case::Isolated([&] {
        // The simple one passes only the low 32 bits of the chosen input.
        Harness<Sim::Node_MuxSimple> s({{"width", 40}});
        s.Set("dataa", Hex("FF12345678")).Set("datab", Hex("AB87654321")).Set("outputselect", 0);
        s.Settle();
        EXPECT_EQ(s.OutU("dataout"), Hex("12345678"));
        s.Set("outputselect", 1);
        s.Settle();
        EXPECT_EQ(s.OutU("dataout"), Hex("87654321"));

        // Select 0101: bits 0 and 2 from "datab", 1 and 3 from "dataa".
        Harness<Sim::Node_MuxSmall> small({{"width", 4}});
        small.SetBits("dataa", "1100").SetBits("datab", "0011").SetBits("outputselect", "0101");
        small.Settle();
        EXPECT_EQ(small.OutBits("dataout"), "1001");
        Harness<Sim::Node_Mux2to1> m({{"width", 4}});
        m.SetBits("dataa", "1100").SetBits("datab", "0011").SetBits("outputselect", "0101");
        m.Settle();
        EXPECT_EQ(m.OutBits("dataout"), "1001");

        // The wide bitwise choice against GMP, value bits only.
        std::mt19937_64 g(7);
        for (int width : {31, 32, 33, 64, 70, 100}) {
            Harness<Sim::Node_Mux2to1> w({{"width", width}});
            for (int i = 0; i < 20; ++i) {
                const mpz_class a = RandomBits(g, width), b = RandomBits(g, width), sel = RandomBits(g, width);
                w.Set("dataa", a).Set("datab", b).Set("outputselect", sel);
                w.Settle();
                const mpz_class notSel = Pow2(width) - 1 - sel;
                EXPECT_EQ(w.OutU("dataout"), mpz_class((a & notSel) | (b & sel))) << width;
            }
            NUML_UINTEGER unknown(0u, width);
            unknown.set_undefined();
            w.Set("dataa", unknown).Set("outputselect", 0);
            w.Settle();
            EXPECT_FALSE(w.Out("dataout").has_unknown());
        }

        // The bus multiplexer adapts widths and passes unknown bits and flags.
        Harness<Sim::Node_BusMux2> bus({{"width_a", 40}, {"width_b", 8}, {"width_o", 36}});
        NUML_UINTEGER a = numl_test::Make(Hex("F123456789"), 40);
        a.set_unknown_word(1, 0x1);
        a.set_weak_high();
        bus.Set("dataa", a).Set("datab", 0xA5).Set("select", 0);
        bus.Settle();
        // Cut to 36 bits: bit 32 unknown, every known digit printed as H.
        EXPECT_EQ(std::string(bus.Out("dataout").to_hex_string()), "XHHHHHHHH");
        EXPECT_EQ(bus.OutU("dataout"), Hex("123456789"));
        EXPECT_TRUE(bus.Out("dataout").is_weak_high());
        bus.Set("select", 1);
        bus.Settle();
        EXPECT_EQ(bus.OutU("dataout"), Hex("A5"));
        EXPECT_EQ(bus.Out("dataout").get_flags(), 0u);
    });
}

TEST_F(Muxes, BitPickersAndSelectors) {
    ketrel_case::Isolated([&] {
        struct PickRow {
            int selectWidth;
            mpz_class select;
            uint32_t expected;
        };
        // datain 16 bits 0x8421: bits 0, 5, 10 and 15 set.
        const PickRow rows[] = {
            {6, 0, 1}, {6, 5, 1}, {6, 6, 0}, {6, 15, 1},
            {6, 16, 0},                       // at the data width: 0
            {6, 63, 0},                       // far above it
            {40, Pow2(32) + 5, 0},            // a select wider than 32 bits counts whole
        };
        for (const PickRow& row : rows) {
            Harness<Sim::Node_Mux> h({{"width_data", 16}, {"width_select", row.selectWidth}});
            h.Set("datain", 0x8421).Set("select", row.select);
            h.Settle();
            EXPECT_EQ(h.OutInt("dataout"), row.expected) << row.select.get_str();
        }
        // The small picker reads bit (select mod 32) of the low word.
        Harness<Sim::Node_Mux_Sm> sm({{"width_data", 16}});
        sm.Set("datain", 0x0002).Set("select", 33);
        sm.Settle();
        EXPECT_EQ(sm.OutInt("dataout"), 1u);

        // Selectors: 1 when data AND mask has a known one.
        struct SelRow {
            const char* data;
            const char* mask;
            uint32_t expected;
        };
        for (SelRow row : {SelRow{"1100", "0011", 0}, SelRow{"1100", "0100", 1}, SelRow{"0000", "1111", 0}}) {
            Harness<Sim::Node_Selector> h({{"width_sel", 4}});
            h.SetBits("data", row.data).SetBits("mask", row.mask);
            h.Settle();
            EXPECT_EQ(h.OutInt("out"), row.expected) << row.data << " " << row.mask;
            Harness<Sim::Node_Selector_Sm> s({{"width_sel", 4}});
            s.SetBits("data", row.data).SetBits("mask", row.mask);
            s.Settle();
            EXPECT_EQ(s.OutInt("out"), row.expected) << row.data << " " << row.mask;
        }
        // An unknown data bit under a mask bit is no known one.
        Harness<Sim::Node_Selector> x({{"width_sel", 40}});
        NUML_UINTEGER data(0x4u, 40);
        data.set_unknown_word(0, 0x4);
        x.Set("data", data).Set("mask", 0x4);
        x.Settle();
        EXPECT_EQ(x.OutInt("out"), 0u);
        x.Set("data", 0x6);
        x.Settle();
        EXPECT_EQ(x.OutInt("out"), 1u);
        // Bits beyond the narrower input have nothing to meet.
        Harness<Sim::Node_Selector> widths({{"width_sel", 8}, {"width_data", 64}});
        widths.Set("data", Pow2(40)).Set("mask", 0xFF);
        widths.Settle();
        EXPECT_EQ(widths.OutInt("out"), 0u);
        // The small selector built 40 bits wide uses the low 32 bits only.
        Harness<Sim::Node_Selector_Sm> wide({{"width_sel", 40}, {"width_data", 40}});
        wide.Set("data", Pow2(35)).Set("mask", Pow2(35));
        wide.Settle();
        EXPECT_EQ(wide.OutInt("out"), 0u);
        Messages();
    });
}

TEST_F(Muxes, Decoder) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_Decoder> h({{"width_i", 3}, {"width_o", 4}});
        h.Set("datain", 2);
        h.Settle();
        EXPECT_EQ(h.OutBits("dataout"), "0100");
        h.Set("datain", 4);
        h.Settle();
        EXPECT_EQ(h.OutBits("dataout"), "0000");
        Harness<Sim::Node_Decoder> w({{"width_i", 40}, {"width_o", 70}});
        for (long long n : {0LL, 31LL, 32LL, 69LL}) {
            w.Set("datain", n);
            w.Settle();
            EXPECT_EQ(w.OutU("dataout"), Pow2(int(n))) << n;
        }
        for (const mpz_class& n : std::vector<mpz_class>{70, Pow2(32) + 3}) {
            w.Set("datain", n);
            w.Settle();
            EXPECT_EQ(w.OutU("dataout"), 0) << n.get_str();
        }
    });
}

TEST_F(Muxes, WordMultiplexerSelectsAndOutOfRangeWords) {
    ketrel_case::Isolated([&] {
        // Three words of 8 bits: 0x33 0x22 0x11 (word 0 lowest).
        Harness<Sim::Node_MuxConc> h({{"lpm_width", 8}, {"lpm_size", 3}, {"lpm_widths", 2}});
        h.Set("data", Hex("332211"));
        for (long long sel : {0LL, 1LL, 2LL}) {
            h.Set("sel", sel);
            h.Settle();
            EXPECT_EQ(h.OutU("result"), Hex("332211") >> int(8 * sel) & 0xFF);
        }
        // Select 3: undefined, so a narrow result shows the lowest word.
        h.Set("sel", 3);
        h.Settle();
        EXPECT_EQ(h.OutInt("result"), 0x11u);
        // 32 bits wide, the same select drives an undefined value.
        Harness<Sim::Node_MuxConc> w({{"lpm_width", 32}, {"lpm_size", 3}, {"lpm_widths", 2}});
        w.Set("data", Hex("333333332222222211111111")).Set("sel", 3);
        w.Settle();
        EXPECT_TRUE(w.Out("result").is_undefined());
        w.Set("sel", 1);
        w.Settle();
        EXPECT_EQ(w.OutU("result"), Hex("22222222"));
        // A select of 2^31 or more, and one wider than 32 bits that holds more,
        // is out of range too.
        Harness<Sim::Node_MuxConc> big({{"lpm_width", 32}, {"lpm_size", 3}, {"lpm_widths", 40}});
        big.Set("data", Hex("333333332222222211111111"));
        for (const mpz_class& sel : std::vector<mpz_class>{Pow2(31), Pow2(32) + 1, Pow2(39)}) {
            big.Set("sel", sel);
            big.Settle();
            EXPECT_TRUE(big.Out("result").is_undefined()) << sel.get_str();
        }
        big.Set("sel", 2);
        big.Settle();
        EXPECT_EQ(big.OutU("result"), Hex("33333333"));
    });
}

TEST_F(Muxes, PipelinedMultiplexerMovesAtEnabledEdges) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_MuxPiped> h({{"lpm_width", 8}, {"lpm_size", 2}, {"lpm_widths", 1}, {"lpm_pipeline", 2}});
        h.Set("data", Hex("BBAA")).Set("aclr", 0).Set("clken", 1).Set("sel", 0);
        h.Settle();
        EXPECT_EQ(h.OutInt("result"), 0u);
        h.Clock();  // first edge: 0xAA enters
        EXPECT_EQ(h.OutInt("result"), 0u);
        h.Set("sel", 1);
        h.Settle();  // the output changes only at an edge
        EXPECT_EQ(h.OutInt("result"), 0u);
        h.Clock();  // second edge: 0xAA shows
        EXPECT_EQ(h.OutInt("result"), 0xAAu);
        h.Clock();
        EXPECT_EQ(h.OutInt("result"), 0xBBu);
        // "clken" zero: the stages do not move.
        h.Set("sel", 0).Set("clken", 0);
        h.Settle();
        h.Clock(3);
        EXPECT_EQ(h.OutInt("result"), 0xBBu);
        // "aclr" clears the stages and the output at once, without a clock.
        h.Set("clken", 1).Set("aclr", 1);
        h.Settle();
        EXPECT_EQ(h.OutInt("result"), 0u);
        h.Clock(2);
        EXPECT_EQ(h.OutInt("result"), 0u);
        h.Set("aclr", 0);
        h.Settle();
        h.Clock();
        EXPECT_EQ(h.OutInt("result"), 0u);
        h.Clock();
        EXPECT_EQ(h.OutInt("result"), 0xAAu);
        // Depth 1: the selection shows at the edge that takes it.
        Harness<Sim::Node_MuxPiped> one({{"lpm_width", 8}, {"lpm_size", 2}, {"lpm_widths", 1}, {"lpm_pipeline", 1}});
        one.Set("data", Hex("BBAA")).Set("aclr", 0).Set("clken", 1).Set("sel", 1);
        one.Step();
        EXPECT_EQ(one.OutInt("result"), 0xBBu);
    });
}

TEST_F(Muxes, TraceLines) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_MuxSimple> s({{"width", 8}});
        s.Set("dataa", 3).Set("datab", -1).Set("outputselect", 1);
        s.Settle();
        EXPECT_EQ(s.TraceText(), "(3, 255)  sel B  -->  255");
        s.Set("outputselect", 0);
        s.Settle();
        EXPECT_EQ(s.TraceText(), "(3, 255)  sel A  -->  3");
        Harness<Sim::Node_MuxSmall> sm({{"width", 4}});
        sm.SetBits("dataa", "1100").SetBits("datab", "0011").SetBits("outputselect", "0101");
        sm.Settle();
        EXPECT_EQ(sm.TraceText(), "(12, 3)  sel 5  -->  9");
        Harness<Sim::Node_Mux2to1> m({{"width", 12}});
        m.Set("dataa", 0xABC).Set("datab", 0x123).Set("outputselect", 0xF0F);
        m.Settle();
        EXPECT_EQ(m.TraceText(), "(ABC, 123)  sel F0F  -->  1B3");
        Harness<Sim::Node_Mux> p({{"width_data", 8}, {"width_select", 3}});
        p.Set("datain", 0x80).Set("select", 7);
        p.Settle();
        EXPECT_EQ(p.TraceText(), "data 80   sel 7  -->  1");
        Harness<Sim::Node_Mux_Sm> ps({{"width_data", 8}, {"width_select", 3}});
        ps.Set("datain", 0x80).Set("select", 6);
        ps.Settle();
        EXPECT_EQ(ps.TraceText(), "data 80   sel 6  -->  0");
        Harness<Sim::Node_BusMux2> b({{"width_a", 8}, {"width_b", 4}, {"width_o", 8}});
        b.Set("dataa", 0x5A).Set("datab", 0x7).Set("select", 1);
        b.Settle();
        EXPECT_EQ(b.TraceText(), "(5A, 7)  sel 1  -->  07");
        Harness<Sim::Node_Selector> sel({{"width_sel", 4}});
        sel.SetBits("data", "1100").SetBits("mask", "0100");
        sel.Settle();
        EXPECT_EQ(sel.TraceText(), "data C  sel 4  -->  1");
        Harness<Sim::Node_Selector_Sm> sels({{"width_sel", 4}});
        sels.SetBits("data", "1100").SetBits("mask", "0011");
        sels.Settle();
        EXPECT_EQ(sels.TraceText(), "data C  sel 3  -->  0");
        Harness<Sim::Node_Decoder> d({{"width_i", 3}, {"width_o", 8}});
        d.Set("datain", 5);
        d.Settle();
        EXPECT_EQ(d.TraceText(), "data 5  -->  20");
        Harness<Sim::Node_MuxConc> c({{"lpm_width", 8}});
        EXPECT_EQ(c.node->Trace(), nullptr);
        Harness<Sim::Node_MuxPiped> pp({{"lpm_width", 8}, {"lpm_pipeline", 2}});
        EXPECT_EQ(pp.node->Trace(), nullptr);
    });
}

} // namespace
