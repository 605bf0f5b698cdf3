// Shifters, rotators and comparators: the edge cases of each class, every
// class against GMP over seeded widths 1 to 100, the pipelined comparator
// moving at the clock edge, and the trace lines.

#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "isolated_case.h"
#include "node_test_support.h"

using namespace node_test;
using numl_test::Mod2;
using numl_test::Pow2;

namespace {

class Shifts : public NodeTest {};

// A shift amount of `width` bits: mostly near the working width, sometimes
// any value the input can hold.
mpz_class Amount(std::mt19937_64& g, int width, int workWidth) {
    // One draw in four covers the whole input; the rest fall in 0 to workWidth + 2, so for a
    // working width of 8 the amounts 8, 9 and 10 also reach the case where everything is shifted
    // out. A narrow input wraps them: with 2 bits, 9 becomes 1.
    if (g() % 4 == 0) return RandomBits(g, width);
    return Mod2(mpz_class(int(g() % uint64_t(workWidth + 3))), width);
}

TEST_F(Shifts, ShiftEdgeCases) {
    ketrel_case::Isolated([&] {
        // `fillParam` goes to the node's parameter "fill" and `fillInput` to its input port of the
        // same name; the two act differently, so each row gives both. The bit strings have the
        // highest bit first.
        struct Row {
            const char* cls;
            int in, out, fillParam;
            const char* data;
            int amount, fillInput;
            const char* expected;
        };
        // Left by 3, 10010011 becomes 10011000, and a fill input of 1 turns the three vacated low
        // bits into ones. An amount of 8 or 9 leaves none of the 8 data bits, so the result is
        // fill or sign alone.
        const Row rows[] = {
            {"SHL", 8, 8, 0, "10010011", 3, 0, "10011000"},
            {"SHL", 8, 8, 0, "10010011", 3, 1, "10011111"},
            {"SHL", 8, 8, 0, "10010011", 8, 1, "11111111"},
            {"SHL", 8, 8, 0, "10010011", 8, 0, "00000000"},
            {"SHL", 4, 8, 1, "1001", 0, 0, "11111001"},  // sign-extended first
            {"SHL", 4, 8, 0, "1001", 0, 0, "00001001"},
            {"SHR", 8, 8, 0, "10010011", 2, 0, "00100100"},
            {"SHR", 8, 8, 0, "10010011", 2, 1, "11100100"},
            {"SHR", 8, 8, 1, "10010011", 2, 0, "11100100"},  // arithmetic
            {"SHR", 8, 8, 1, "00010011", 2, 1, "00000100"},  // the fill input is not read
            {"SHR", 8, 8, 1, "10010011", 9, 0, "11111111"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.cls) + " " + row.data + " by " + std::to_string(row.amount));
            // Four amount bits hold 0 to 15, enough for the rows that shift by the full width of 8
            // and by 9.
            ParamMap params{{"width_in", row.in}, {"width_out", row.out}, {"width_amount", 4}, {"fill", row.fillParam}};
            std::string got;
            // The node class is a template argument of the harness, so each branch builds its own
            // harness and only the output text leaves it.
            if (std::string(row.cls) == "SHL") {
                Harness<Sim::Node_SHL> h(params);
                h.SetBits("datain", row.data).Set("amount", row.amount).Set("fill", row.fillInput);
                h.Settle();
                got = h.OutBits("dataout");
            } else {
                Harness<Sim::Node_SHR> h(params);
                h.SetBits("datain", row.data).Set("amount", row.amount).Set("fill", row.fillInput);
                h.Settle();
                got = h.OutBits("dataout");
            }
            EXPECT_EQ(got, row.expected);
        }
        // Rotations reduce the amount modulo the input width.
        Harness<Sim::Node_ROL> rol({{"width", 8}});
        // 9 modulo 8 is 1, so the top one wraps round to bit 0 and the old bit 0 moves to bit 1.
        // The trace line still prints the amount as it was given, 9.
        rol.SetBits("datain", "10000001").Set("amount", 9);
        rol.Settle();
        EXPECT_EQ(rol.OutBits("dataout"), "00000011");
        EXPECT_EQ(rol.TraceText(), "81 <| 9  -->  03");
        Harness<Sim::Node_ROR> ror({{"width", 8}});
        ror.SetBits("datain", "10000001").Set("amount", 1);
        ror.Settle();
        EXPECT_EQ(ror.OutBits("dataout"), "11000000");
        EXPECT_EQ(ror.TraceText(), "81 |> 1  -->  C0");
        // Shifts and rotations carry unknown bits with the bits they move.
        Harness<Sim::Node_SHL> x({{"width", 40}, {"width_amount", 6}});
        // Bit 0 is a known one and bit 1 is unknown. Left by 4 they land in bits 4 and 5,
        // right-rotated by 4 in bits 36 and 37; a hex digit holding an unknown bit prints as X,
        // hence the second digit from the right and then the top one.
        NUML_UINTEGER v(0x1u, 40);
        v.set_unknown_word(0, 0x2);
        x.Set("datain", v).Set("amount", 4).Set("fill", 0);
        x.Settle();
        EXPECT_EQ(std::string(x.Out("dataout").to_hex_string()), "00000000X0");
        Harness<Sim::Node_ROR> xr({{"width", 40}, {"width_amount", 6}});
        xr.Set("datain", v).Set("amount", 4);
        xr.Settle();
        EXPECT_EQ(std::string(xr.Out("dataout").to_hex_string()), "X000000000");
    });
}

TEST_F(Shifts, ShiftersAndRotatorsAgainstGmp) {
    ketrel_case::Isolated([&] {
        // The fixed seed makes every run repeat the same cases. All draws share this generator, so
        // adding, removing or reordering one changes each case after it.
        std::mt19937_64 g(21);
        for (int config = 0; config < 300; ++config) {
            const int wi = SweepWidth(g), wn = 1 + int(g() % 40), wo = SweepWidth(g);
            // The value 2 separates the two shifters: the left shift sign-extends for 1 alone,
            // while the right shift is arithmetic for anything but 0.
            const int fillParam = int(g() % 3);
            // Shifts are worked out in the wider of input and output and only then cut to the
            // output. Fill bits therefore enter at bit m - 1: from 8 bits to 4, a right shift by 2
            // with ones shows none of them.
            const int m = std::max(wi, wo);
            const std::string where = std::to_string(wi) + "/" + std::to_string(wn) + "->" + std::to_string(wo) +
                                      " fill " + std::to_string(fillParam);
            ParamMap params{{"width_in", wi}, {"width_amount", wn}, {"width_out", wo}, {"fill", fillParam}};
            Harness<Sim::Node_SHL> shl(params);
            Harness<Sim::Node_SHR> shr(params);
            Harness<Sim::Node_ROL> rol(params);
            Harness<Sim::Node_ROR> ror(params);
            for (int i = 0; i < 10; ++i) {
                const mpz_class x = RandomBits(g, wi), n = Amount(g, wn, m);
                const int fill = int(g() % 2);
                shl.Set("datain", x).Set("amount", n).Set("fill", fill);
                shr.Set("datain", x).Set("amount", n).Set("fill", fill);
                rol.Set("datain", x).Set("amount", n);
                ror.Set("datain", x).Set("amount", n);
                // Running zero cycles settles the outputs without a clock edge. The harnesses have
                // different types, so the loop goes through their managers.
                for (Sim::Manager* mgr : {&shl.manager, &shr.manager, &rol.manager, &ror.manager}) mgr->Run(0);
                const mpz_class ones = Pow2(m) - 1;
                // The amount can be up to 40 bits wide, so it is compared as a big number first
                // and narrowed to `k` only when it is below m.
                const bool beyond = n >= m;
                const unsigned k = beyond ? 0u : unsigned(n.get_ui());
                // Left: sign-extended with the parameter 1; ones shifted in with the
                // fill input.
                mpz_class left = fillParam == 1 ? Mod2(SignedIn(x, wi), m) : x;
                // With m = 8, x = 0x93, k = 3 and fill 1: 0x93 << 3 is 0x498, plus 7 is 0x49F, and
                // modulo 2^8 that leaves 0x9F. The addition cannot carry, as the low k bits are
                // zero after the shift.
                if (beyond)
                    left = fill ? ones : mpz_class(0);
                else
                    left = Mod2((left << k) + (fill ? Pow2(int(k)) - 1 : mpz_class(0)), m);
                EXPECT_TRUE(numl_test::Holds(shl.Out("dataout"), left, wo))
                    << where << " " << x.get_str(16) << " << " << n;
                // Right: logical with the parameter 0, else arithmetic.
                mpz_class right;
                // The fill term is a mask of the top k of m bits. With m = 8, x = 0x93, k = 2 and
                // fill 1: 0x24 + (0xFF - 0x3F) = 0xE4.
                if (fillParam == 0) {
                    if (beyond)
                        right = fill ? ones : mpz_class(0);
                    else
                        right = (x >> k) + (fill ? ones - (Pow2(m - int(k)) - 1) : mpz_class(0));
                } else {
                    // The sign is taken at the input width, not at m, so a narrow negative input
                    // stays negative in a wider output.
                    const mpz_class s = SignedIn(x, wi);
                    if (beyond) {
                        // Only copies of the sign are left: -1 stands for all ones at whatever
                        // width the output has.
                        right = s < 0 ? -1 : 0;
                    } else {
                        // Floor division matches a two's complement shift, where truncation would
                        // not: 0x93 is -109, and -109 / 4 rounds down to -28, which is 0xE4, while
                        // -27 would be 0xE5.
                        mpz_fdiv_q_2exp(right.get_mpz_t(), s.get_mpz_t(), k);
                    }
                }
                EXPECT_TRUE(numl_test::Holds(shr.Out("dataout"), right, wo)) << where << " " << x.get_str(16) << " >> " << n;
                // Rotations within the input width, then cut or extended.
                const unsigned a = unsigned(mpz_class(n % wi).get_ui());
                const mpz_class rl = Mod2((x << a) + (x >> (wi - a)), wi);
                const mpz_class rr = Mod2((x >> a) + (x << (wi - a)), wi);
                EXPECT_TRUE(numl_test::Holds(rol.Out("dataout"), rl, wo))
                    << where << " " << x.get_str(16) << " <| " << n;
                EXPECT_TRUE(numl_test::Holds(ror.Out("dataout"), rr, wo))
                    << where << " " << x.get_str(16) << " |> " << n;
            }
        }
    });
}

// The six flags of a against b: bit 0 a < b, 1 =, 2 >, 3 <=, 4 /=, 5 >=.
uint32_t Flags(const mpz_class& a, const mpz_class& b) {
    // The operands are compared as they come, so for a signed comparison the caller converts them
    // with `SignedIn` first. For 1 and 2 the result is 1 + 8 + 16 = 25.
    return uint32_t(a < b) | uint32_t(a == b) << 1 | uint32_t(a > b) << 2 | uint32_t(a <= b) << 3 |
           uint32_t(a != b) << 4 | uint32_t(a >= b) << 5;
}

// The order must match the bit order of `Flags`, because `ReadFlags` uses the index as the bit
// position.
const char* const kFlagPorts[6] = {"alb", "aeb", "agb", "aleb", "aneb", "ageb"};

template <class T>
uint32_t ReadFlags(Harness<T>& h) {
    // Each output has to read as 0 or 1; a larger value would spill into the bits of the next
    // flags.
    uint32_t flags = 0;
    for (int i = 0; i < 6; ++i) flags |= h.OutInt(kFlagPorts[i]) << i;
    return flags;
}

TEST_F(Shifts, ComparatorsAgainstGmp) {
    ketrel_case::Isolated([&] {
        std::mt19937_64 g(22);
        for (int config = 0; config < 200; ++config) {
            const int wa = SweepWidth(g), wb = SweepWidth(g), w = SweepWidth(g);
            const bool isSigned = g() % 2;
            Harness<Sim::Node_UnsnCmpLE> ule({{"width_a", wa}, {"width_b", wb}});
            Harness<Sim::Node_SignCmpLE> sle({{"width_a", wa}, {"width_b", wb}});
            Harness<Sim::Node_LpmCompare> lpm(
                ParamMap{{"lpm_width", w}}.Text("lpm_representation", isSigned ? "SIGNED" : "UNSIGNED"));
            for (int i = 0; i < 10; ++i) {
                mpz_class a = RandomBits(g, wa), b = RandomBits(g, wb);
                // Independent wide values are hardly ever equal, so a third of the cases copy `a`
                // to exercise the difference that "equ_ok" makes. When `datab` is narrower the
                // copy is cut and may still differ: 0x13 in 4 bits is 3.
                if (g() % 3 == 0) b = Mod2(a, wb);
                const int equOk = int(g() % 2);
                ule.Set("dataa", a).Set("datab", b).Set("equ_ok", equOk);
                sle.Set("dataa", a).Set("datab", b).Set("equ_ok", equOk);
                ule.Settle();
                sle.Settle();
                const mpz_class b2 = Mod2(b, wb);
                EXPECT_EQ(ule.OutInt("out"), uint32_t(equOk ? a <= b2 : a < b2)) << wa << "/" << wb;
                // Each operand takes its sign from its own width: 1111 is -1 in 4 bits, but
                // 00001111 in 8 bits is 15.
                const mpz_class sa = SignedIn(a, wa), sb = SignedIn(b, wb);
                EXPECT_EQ(sle.OutInt("out"), uint32_t(equOk ? sa <= sb : sa < sb)) << wa << "/" << wb;

                const mpz_class la = RandomBits(g, w), lb = g() % 3 == 0 ? la : RandomBits(g, w);
                lpm.Set("dataa", la).Set("datab", lb).Set("aclr", 0).Set("clken", 1);
                lpm.Settle();
                const uint32_t expected =
                    isSigned ? Flags(SignedIn(la, w), SignedIn(lb, w)) : Flags(la, lb);
                EXPECT_EQ(ReadFlags(lpm), expected) << w << (isSigned ? " signed " : " unsigned ") << la << " " << lb;
            }
        }
    });
}

TEST_F(Shifts, ComparatorEdgeCases) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_UnsnCmpLE> le({{"width", 4}});
        // Equal operands are the one case where "equ_ok" changes the result; the trace line
        // switches between < and <= with it.
        le.Set("dataa", 5).Set("datab", 5).Set("equ_ok", 0);
        le.Settle();
        EXPECT_EQ(le.OutInt("out"), 0u);
        EXPECT_EQ(le.TraceText(), "5 < 5  -->  0");
        le.Set("equ_ok", 1);
        le.Settle();
        EXPECT_EQ(le.OutInt("out"), 1u);
        EXPECT_EQ(le.TraceText(), "5 <= 5  -->  1");
        Harness<Sim::Node_SignCmpLE> sle({{"width", 4}});
        // 1111 is -1 in 4 signed bits and so less than 1, yet the trace line prints the operand as
        // unsigned 15.
        sle.SetBits("dataa", "1111").SetBits("datab", "0001").Set("equ_ok", 0);
        sle.Settle();
        EXPECT_EQ(sle.OutInt("out"), 1u);
        EXPECT_EQ(sle.TraceText(), "15 < 1  -->  1");

        for (const char* repr : {"SIGNED", "UNSIGNED"}) {
            Harness<Sim::Node_LpmCompare> c(ParamMap{{"lpm_width", 4}}.Text("lpm_representation", repr));
            // 1000 is -8 when signed and 8 when not, against 7 in both cases, so the
            // representation alone turns the order round.
            c.SetBits("dataa", "1000").SetBits("datab", "0111").Set("aclr", 0);
            c.Settle();
            const bool s = std::string(repr) == "SIGNED";
            EXPECT_EQ(c.OutInt("alb"), s ? 1u : 0u) << repr;
            EXPECT_EQ(c.OutInt("agb"), s ? 0u : 1u) << repr;
            EXPECT_EQ(c.TraceText(), s ? "8, 7  -->  LT 1  EQ 0  GT 0  LE 1  NE 1  GE 0"
                                       : "8, 7  -->  LT 0  EQ 0  GT 1  LE 0  NE 1  GE 1");
            // Without a clear one of EQ and NE is set for any operands, so six zeros can only come
            // from "aclr".
            c.Set("aclr", 1);
            c.Settle();
            EXPECT_EQ(ReadFlags(c), 0u);
        }
        // The representation is compared as text: "signed" is not "SIGNED".
        Harness<Sim::Node_LpmCompare> lower(ParamMap{{"lpm_width", 4}}.Text("lpm_representation", "signed"));
        // Any text but the exact one gives the unsigned comparison: 8 > 7 sets "agb", where the
        // signed one would leave it 0.
        lower.SetBits("dataa", "1000").SetBits("datab", "0111").Set("aclr", 0);
        lower.Settle();
        EXPECT_EQ(lower.OutInt("agb"), 1u);
        // Unsigned equality looks at unknown bits too; the result is known.
        Harness<Sim::Node_LpmCompare> x({{"lpm_width", 40}});
        // Bit 7 of word 1 is bit 39, the top one. The known bits equal the other operand's 5, so
        // the unknown bit alone makes the two count as different.
        NUML_UINTEGER a(5u, 40);
        a.set_unknown_word(1, 0x80);
        x.Set("dataa", a).Set("datab", 5).Set("aclr", 0);
        x.Settle();
        EXPECT_EQ(x.OutInt("aeb"), 0u);
        EXPECT_EQ(x.OutInt("aneb"), 1u);
        EXPECT_EQ(x.OutInt("alb"), 0u);
        EXPECT_FALSE(x.Out("aeb").has_unknown());
    });
}

// The pipelined comparator's stages move at the clock edge, gated by
// "clken": a result computed in one cycle shows P edges later, however often
// the inputs change in between (it moved at every evaluation before).
TEST_F(Shifts, PipelinedComparatorMovesAtTheClockEdge) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_LpmComparePiped> h({{"lpm_width", 8}, {"lpm_pipeline", 2}});
        // Every real comparison sets at least one flag, so reading zero below means that no result
        // has come through yet.
        h.Set("dataa", 1).Set("datab", 2).Set("aclr", 0).Set("clken", 1);
        h.Settle();
        EXPECT_EQ(ReadFlags(h), 0u);
        // Input changes without a clock move nothing.
        for (int v : {3, 4, 5}) {
            h.Set("dataa", v);
            h.Settle();
        }
        EXPECT_EQ(ReadFlags(h), 0u);
        // The loop left 5 on "dataa"; the value to be sampled has to be back and settled before
        // the edge.
        h.Set("dataa", 1);
        h.Settle();
        h.Clock();  // 1 < 2 enters
        EXPECT_EQ(ReadFlags(h), 0u);
        // Changed between the edges, so the second edge both shows 1 < 2 and takes in 9 > 2. This
        // tells a stored result from one computed from the present inputs.
        h.Set("dataa", 9);
        h.Settle();
        h.Clock();  // second edge: 1 < 2 shows
        EXPECT_EQ(ReadFlags(h), Flags(1, 2));
        h.Clock();
        EXPECT_EQ(ReadFlags(h), Flags(9, 2));
        // "clken" zero holds the stages; "aclr" clears them and the outputs at once.
        h.Set("dataa", 2).Set("clken", 0);
        h.Settle();
        // Three edges are one more than the depth of 2, so without the gate the new comparison 2 =
        // 2 would have reached the outputs.
        h.Clock(3);
        EXPECT_EQ(ReadFlags(h), Flags(9, 2));
        h.Set("aclr", 1);
        h.Settle();
        EXPECT_EQ(ReadFlags(h), 0u);
        h.Set("aclr", 0).Set("clken", 1);
        h.Settle();
        // Both stages are empty after the clear, so it takes two edges: the first takes in 2 = 2
        // and the second shows it.
        h.Clock(2);
        EXPECT_EQ(ReadFlags(h), Flags(2, 2));
        EXPECT_EQ(h.TraceText(), "02, 02  -->  LT 0  EQ 1  GT 0  LE 1  NE 0  GE 1");

        // Against a queue of the comparisons at enabled edges, depths 1 to 5.
        std::mt19937_64 g(23);
        for (int depth = 1; depth <= 5; ++depth) {
            Harness<Sim::Node_LpmComparePiped> p(
                ParamMap{{"lpm_width", 40}, {"lpm_pipeline", depth}}.Text("lpm_representation", "SIGNED"));
            // It holds one entry per stage, starting at zero like the node's outputs before any
            // result arrives.
            std::deque<uint32_t> stages(size_t(depth), 0u);
            for (int cycle = 0; cycle < 50; ++cycle) {
                const mpz_class a = RandomBits(g, 40), b = g() % 4 == 0 ? a : RandomBits(g, 40);
                const bool enabled = g() % 5 != 0;
                p.Set("dataa", a).Set("datab", b).Set("clken", enabled ? 1 : 0).Set("aclr", 0);
                p.Step();
                if (enabled) {
                    // The newest goes in at the back and the oldest drops off the front. At depth
                    // 2, {0, 0} becomes {0, A} and then {A, B}, so A shows on the second enabled
                    // edge; at depth 1 the comparison just taken shows at once. On a disabled edge
                    // the queue stays, and the outputs must too.
                    stages.push_back(Flags(SignedIn(a, 40), SignedIn(b, 40)));
                    stages.pop_front();
                }
                EXPECT_EQ(ReadFlags(p), stages.front()) << "depth " << depth << " cycle " << cycle;
            }
        }
    });
}

TEST_F(Shifts, TraceLines) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_SHL> l({{"width", 8}, {"width_amount", 4}});
        l.SetBits("datain", "10010011").Set("amount", 3).Set("fill", 0);
        l.Settle();
        EXPECT_EQ(l.TraceText(), "93 << 3  -->  98");
        Harness<Sim::Node_SHR> r({{"width", 8}, {"width_amount", 4}});
        // 0x93 is 10010011; right by 2 with ones entering at the top it becomes 11100100, printed
        // as E4. Data and result appear in hex, at two digits for 8 bits.
        r.SetBits("datain", "10010011").Set("amount", 2).Set("fill", 1);
        r.Settle();
        EXPECT_EQ(r.TraceText(), "93 >> 2  -->  E4");
    });
}

} // namespace
