// Reduction gates and buffers: the gates against GMP popcounts and masks over
// widths 1 to 100 (the small variants on their low 32 bits), their edge
// cases, the tri-state and open-drain buffers with unknown bits and flags,
// and the trace lines.

#include <gtest/gtest.h>

#include <random>

#include "isolated_case.h"
#include "node_test_support.h"

using namespace node_test;
using numl_test::Mod2;
using numl_test::Pow2;

namespace {

// Operands that reach every answer: zero, all ones, one bit off, random.
std::vector<mpz_class> Operands(std::mt19937_64& g, int width) {
    const mpz_class ones = Pow2(width) - 1;
    std::vector<mpz_class> v{0, ones, ones - 1, ones ^ Pow2(width - 1), mpz_class(1)};
    for (int i = 0; i < 12; ++i) v.push_back(RandomBits(g, width));
    return v;
}

uint32_t Popcount(const mpz_class& x) { return uint32_t(mpz_popcount(x.get_mpz_t())); }

class Logic : public NodeTest {};

TEST_F(Logic, ReductionGatesAgainstGmp) {
    ketrel_case::Isolated([&] {
        std::mt19937_64 g(11);
        for (int width = 1; width <= 100; ++width) {
            SCOPED_TRACE(width);
            ParamMap params{{"width", width}, {"width_datain", width}};
            Harness<Sim::Node_CombOr> orGate(params);
            Harness<Sim::Node_CombAnd> andGate(params);
            Harness<Sim::Node_CombXor> xorGate(params);
            Harness<Sim::Node_CombOr_Sm> orSm(params);
            Harness<Sim::Node_CombAnd_Sm> andSm(params);
            Harness<Sim::Node_CombXor_Sm> xorSm(params);
            // The small gates take the low 32 bits under the mask of the low
            // (width mod 32) bits, all 32 when that is 0.
            const mpz_class mask = width % 32 ? Pow2(width % 32) - 1 : Pow2(32) - 1;
            for (const mpz_class& x : Operands(g, width)) {
                for (auto* in : {orGate.Input("datain"), andGate.Input("datain"), xorGate.Input("datain"),
                                 orSm.Input("datain"), andSm.Input("datain"), xorSm.Input("datain")})
                    in->SetValue(numl_test::Make(x, width));
                for (Sim::Manager* m : {&orGate.manager, &andGate.manager, &xorGate.manager, &orSm.manager,
                                        &andSm.manager, &xorSm.manager})
                    m->Run(0);
                const mpz_class low = Mod2(x, 32);
                EXPECT_EQ(orGate.OutInt("dataout"), x != 0 ? 1u : 0u);
                EXPECT_EQ(andGate.OutInt("dataout"), x == Pow2(width) - 1 ? 1u : 0u);
                EXPECT_EQ(xorGate.OutInt("dataout"), Popcount(x) & 1u);
                EXPECT_EQ(orSm.OutInt("dataout"), low != 0 ? 1u : 0u);
                EXPECT_EQ(andSm.OutInt("dataout"), low == mask ? 1u : 0u);
                EXPECT_EQ(xorSm.OutInt("dataout"), Popcount(low & mask) & 1u);
            }
        }
        Messages();  // the small gates above 32 bits report their size
    });
}

TEST_F(Logic, ReductionEdgeCases) {
    ketrel_case::Isolated([&] {
        struct Row {
            const char* gate;
            int width;
            const char* bits;
            uint32_t expected;
        };
        const Row rows[] = {
            {"and", 3, "111", 1},
            {"and", 3, "011", 0},
            {"xor", 5, "10110", 1},
            {"xor", 5, "10111", 0},
            {"or", 5, "00000", 0},
            {"or", 5, "00100", 1},
        };
        for (const Row& row : rows) {
            ParamMap params{{"width", row.width}};
            uint32_t got = 0;
            if (std::string(row.gate) == "and") {
                Harness<Sim::Node_CombAnd> h(params);
                h.SetBits("datain", row.bits);
                h.Settle();
                got = h.OutInt("dataout");
            } else if (std::string(row.gate) == "xor") {
                Harness<Sim::Node_CombXor> h(params);
                h.SetBits("datain", row.bits);
                h.Settle();
                got = h.OutInt("dataout");
            } else {
                Harness<Sim::Node_CombOr> h(params);
                h.SetBits("datain", row.bits);
                h.Settle();
                got = h.OutInt("dataout");
            }
            EXPECT_EQ(got, row.expected) << row.gate << " " << row.bits;
        }
        // The small AND at 32 bits compares with all 32 bits set.
        Harness<Sim::Node_CombAnd_Sm> and32({{"width_datain", 32}});
        and32.Set("datain", 0xFFFFFFFFLL);
        and32.Settle();
        EXPECT_EQ(and32.OutInt("dataout"), 1u);
        and32.Set("datain", 0x7FFFFFFFLL);
        and32.Settle();
        EXPECT_EQ(and32.OutInt("dataout"), 0u);
        // The small XOR at 40 bits takes bits 0 to 7 only.
        Harness<Sim::Node_CombXor_Sm> xor40({{"width_datain", 40}});
        xor40.Set("datain", Pow2(8) + Pow2(35) + 1);
        xor40.Settle();
        EXPECT_EQ(xor40.OutInt("dataout"), 1u);
        // The gates read value bits only: an undefined input of the "(unused)"
        // kind counts as its zero value bits and gives a known result.
        Harness<Sim::Node_CombAnd> undefinedIn({{"width", 40}}, {"datain"});
        undefinedIn.Settle();
        EXPECT_EQ(undefinedIn.OutInt("dataout"), 0u);
        Harness<Sim::Node_CombOr> unknownOnes({{"width", 40}});
        NUML_UINTEGER x(0x10u, 40);
        x.set_unknown_word(0, 0x10);
        unknownOnes.Set("datain", x);
        unknownOnes.Settle();
        EXPECT_EQ(unknownOnes.OutInt("dataout"), 1u);
        EXPECT_FALSE(unknownOnes.Out("dataout").has_unknown());
        Messages();
    });
}

TEST_F(Logic, Buffers) {
    ketrel_case::Isolated([&] {
        // Tri-state, disabled: a known zero whatever "datain" holds.
        Harness<Sim::Node_BufTri> tri({{"width", 40}});
        NUML_UINTEGER in = numl_test::Make(mpz_class("123456789A", 16), 40);
        in.set_unknown_word(0, 0xF0);
        tri.Set("datain", in).Set("enable", 0);
        tri.Settle();
        EXPECT_TRUE(tri.Out("dataout") == 0u);
        EXPECT_EQ(tri.TraceText(), "Disable  -->  Z");
        // Enabled: unknown bits and flags pass.
        tri.Set("enable", 1);
        tri.Settle();
        EXPECT_EQ(std::string(tri.Out("dataout").to_hex_string()), "12345678XA");
        EXPECT_EQ(tri.TraceText(), "12345678XA  -->  12345678XA");

        // Open drain, 32 bits and more: zero passes, anything else releases (Z).
        Harness<Sim::Node_BufDrn> drn({{"width", 32}});
        drn.Set("datain", 0);
        drn.Settle();
        EXPECT_TRUE(drn.Out("dataout") == 0u);
        EXPECT_EQ(drn.TraceText(), "in ZERO  -->  ZERO");
        drn.Set("datain", 5);
        drn.Settle();
        const NUML_UINTEGER released = drn.Out("dataout");
        EXPECT_TRUE(released.is_high_impedance());
        EXPECT_TRUE(released.is_zero());
        EXPECT_EQ(std::string(released.to_hex_string()), "ZZZZZZZZ");
        EXPECT_EQ(drn.TraceText(), "in 00000005  -->  ZERO");
        // An undefined zero-valued input passes through.
        Harness<Sim::Node_BufDrn> undefinedIn({{"width", 32}}, {"datain"});
        undefinedIn.Settle();
        EXPECT_TRUE(undefinedIn.Out("dataout").is_undefined());
        // Narrower, the output reads 0 in both cases.
        Harness<Sim::Node_BufDrn> narrow({{"width", 8}});
        for (long long v : {0LL, 0x5ALL}) {
            narrow.Set("datain", v);
            narrow.Settle();
            EXPECT_EQ(narrow.OutInt("dataout"), 0u);
            EXPECT_EQ(narrow.Out("dataout").get_flags(), 0u);
        }
    });
}

TEST_F(Logic, ReductionTraceLines) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_CombOr> o({{"width", 16}});
        o.Set("datain", 0x1234);
        o.Settle();
        EXPECT_EQ(o.TraceText(), "00001234   -->  1");
        Harness<Sim::Node_CombOr_Sm> os({{"width", 16}});
        os.Set("datain", 0);
        os.Settle();
        EXPECT_EQ(os.TraceText(), "00000000   -->  0");
        Harness<Sim::Node_CombAnd> a({{"width", 6}});
        a.Set("datain", 0x3F);
        a.Settle();
        EXPECT_EQ(a.TraceText(), "3F  -->  1");
        Harness<Sim::Node_CombAnd_Sm> as({{"width_datain", 6}});
        as.Set("datain", 0x3E);
        as.Settle();
        EXPECT_EQ(as.TraceText(), "3E  -->  0");
        Harness<Sim::Node_CombXor> x({{"width", 5}});
        x.SetBits("datain", "10110");
        x.Settle();
        EXPECT_EQ(x.TraceText(), "16  -->  1");
        Harness<Sim::Node_CombXor_Sm> xs({{"width", 5}});
        xs.SetBits("datain", "10111");
        xs.Settle();
        EXPECT_EQ(xs.TraceText(), "17  -->  0");
    });
}

} // namespace
