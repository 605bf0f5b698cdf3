// Adders, adder-subtractors, multipliers, dividers, remainders and the
// absolute value: the edge cases of each class, the mended sign extension of
// the signed adder and multiplier, division of operands of any width, and
// every class against GMP over seeded widths 1 to 100 (inputs and output
// drawn independently), carries and flags included.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "isolated_case.h"
#include "ketrel/numl_division.h"
#include "node_test_support.h"

using namespace node_test;
using numl_test::Mod2;
using numl_test::Pow2;

namespace {

class Arith : public NodeTest {};

// GMP reads a negative number as two's complement with endless sign bits, so this works on
// unreduced sums as well. The adder models use it to take the carry, the bit just above the
// output.
mpz_class Bit(const mpz_class& x, int position) { return mpz_tstbit(x.get_mpz_t(), mp_bitcnt_t(position)); }

// An operand of the width: edge values and random words of edge patterns.
mpz_class Operand(std::mt19937_64& g, int width) {
    // Cases 0 to 4 return fixed edge values and the remaining three of the eight draw random
    // words. For a width of 1 or more, each result is a non-negative bit pattern below 2^width;
    // callers that want a signed operand pass it through SignedIn.
    switch (g() % 8) {
    case 0: return 0;
    case 1: return Pow2(width) - 1;     // all ones (-1 signed)
    case 2: return Pow2(width - 1);     // most negative
    case 3: return Pow2(width - 1) - 1; // largest positive
    case 4: return 1;
    default: {
        static const uint32_t patterns[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
        mpz_class r = 0;
        for (int i = 0; i < width; i += 32) {
            // About one word in three comes from the table, so that long carries and borrows
            // across 32-bit word boundaries turn up often. The others are plain random words.
            const uint32_t w = g() % 3 == 0 ? patterns[g() % 5] : uint32_t(g());
            r = (r << 32) + mpz_class(std::to_string(w));
        }
        // The loop builds whole 32-bit words, so the value may be too long. For width 40 it makes
        // two words, and the cut keeps the low 40 bits: all of the second word and the low 8 bits
        // of the first.
        return Mod2(r, width);
    }
    }
}

TEST_F(Arith, AdderEdgeCases) {
    ketrel_case::Isolated([&] {
        // 200 + 100 + 1 is 301, which is 256 + 45, so the 8-bit output holds 45 and the carry is
        // set.
        Harness<Sim::Node_UnsnAdd> u({{"width", 8}});
        u.Set("dataa", 200).Set("datab", 100).Set("cin", 1);
        u.Settle();
        EXPECT_EQ(u.OutInt("dataout"), 45u);
        EXPECT_EQ(u.OutInt("cout"), 1u);
        EXPECT_EQ(u.TraceText(), "200 + 100 +cin  -->  45+cout");

        // -1 + -1 is -2, whose sign-extended bits are 1 1110: the low four go to the output and
        // bit 4 is the carry. The trace shows the operands as 15 because it prints the 4-bit
        // patterns, and it leaves out a cin of 0.
        Harness<Sim::Node_SignAdd> s({{"width", 4}});
        s.Set("dataa", -1).Set("datab", -1).Set("cin", 0);
        s.Settle();
        EXPECT_EQ(s.OutBits("dataout"), "1110");
        EXPECT_EQ(s.OutInt("cout"), 1u);
        EXPECT_EQ(s.TraceText(), "15 + 15  -->  14+cout");

        Harness<Sim::Node_UnsnAdd_Sm> sm({{"width", 8}});
        sm.Set("dataa", 255).Set("datab", 1).Set("cin", 0);
        sm.Settle();
        EXPECT_EQ(sm.OutInt("dataout"), 0u);
        EXPECT_EQ(sm.OutInt("cout"), 1u);
        EXPECT_EQ(sm.TraceText(), "255 + 1  -->  0+cout");

        // The flag selects the operation: 0 subtracts and 1 adds. 3 - 5 is -2, which an 8-bit port
        // holds as 254.
        Harness<Sim::Node_UnsnAddSub> as({{"width", 8}});
        as.Set("dataa", 3).Set("datab", 5).Set("flag", 0);
        as.Settle();
        EXPECT_EQ(as.OutInt("dataout"), 254u);
        EXPECT_EQ(as.TraceText(), "3 - 5  -->  254");
        // Only the flag changes here; the operands 3 and 5 stay on the ports from the step before,
        // which is why the sum is 8.
        as.Set("flag", 1);
        as.Settle();
        EXPECT_EQ(as.OutInt("dataout"), 8u);
        EXPECT_EQ(as.TraceText(), "3 + 5  -->  8");
    });
}

// The signed sum and product are sign-extended into a wider output (they
// were zero-extended: -3 + 1 showed as 254 in 9 bits).
TEST_F(Arith, SignedSumAndProductAreSignExtendedIntoWiderOutputs) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_SignAdd> s({{"width", 8}, {"width_o", 9}});
        s.Set("dataa", -3).Set("datab", 1).Set("cin", 0);
        s.Settle();
        EXPECT_EQ(s.OutS("dataout"), -2);
        EXPECT_EQ(s.OutBits("dataout"), "111111110");
        EXPECT_EQ(s.OutInt("cout"), 1u);  // bit 9 of the sign-extended sum
        // Outputs no wider than the inputs are unchanged: the sum modulo 2^W.
        Harness<Sim::Node_SignAdd> same({{"width", 8}});
        same.Set("dataa", -3).Set("datab", 1).Set("cin", 1);
        same.Settle();
        EXPECT_EQ(same.OutS("dataout"), -1);

        // -3 * 5 is -15, which is 241 in 8 bits. The trace prints 13 for the first operand because
        // that is the 4-bit pattern of -3.
        Harness<Sim::Node_SignMul> m({{"width_a", 4}, {"width_b", 4}, {"width_o", 8}});
        m.Set("dataa", -3).Set("datab", 5);
        m.Settle();
        EXPECT_EQ(m.OutBits("dataout"), "11110001");
        EXPECT_EQ(m.TraceText(), "13 * 5  -->  241");
        // The product of the two most negative operands is the largest one possible, +64. Bit 7
        // must stay clear, or the result would read as negative.
        m.Set("dataa", -8).Set("datab", -8);
        m.Settle();
        EXPECT_EQ(m.OutBits("dataout"), "01000000");
        Harness<Sim::Node_SignMul> wide({{"width_a", 4}, {"width_b", 4}, {"width_o", 12}});
        wide.Set("dataa", -3).Set("datab", 5);
        wide.Settle();
        EXPECT_EQ(wide.OutBits("dataout"), "111111110001");
        // The full product has 40 bits and the output 70, so the sign has to be repeated across
        // two word boundaries, at bits 32 and 64.
        Harness<Sim::Node_SignMul> wider({{"width_a", 20}, {"width_b", 20}, {"width_o", 70}});
        wider.Set("dataa", -3).Set("datab", 5);
        wider.Settle();
        EXPECT_EQ(wider.OutS("dataout"), -15);
    });
}

// The signed product of operands wider than 32 bits, and of 31- and 32-bit
// operands into outputs wider than 64 bits, sign-extended into every output
// width around the word boundaries: the output holds the GMP product modulo
// 2^W, so that every bit above the product's A + B bits repeats its sign.
TEST_F(Arith, WideSignedProductsAreSignExtendedLikeGmp) {
    ketrel_case::Isolated([&] {
        // Inside this test the name hides the function Operand above, so the random operands
        // further down are drawn with RandomBits instead.
        struct Operand {
            const char* name;
            std::function<mpz_class(int)> value;  // of the operand's width
        };
        // Each value must fit the width it is asked for, because the check compares with the exact
        // product. That is why -2^31 falls back to -1 at 32 bits or fewer: 31 bits cannot hold it,
        // and at 32 bits it is already the most negative value.
        const Operand operands[] = {
            {"-1", [](int) { return mpz_class(-1); }},
            {"the most negative", [](int w) { return mpz_class(-Pow2(w - 1)); }},
            {"the largest", [](int w) { return mpz_class(Pow2(w - 1) - 1); }},
            {"-3", [](int) { return mpz_class(-3); }},
            {"1", [](int) { return mpz_class(1); }},
            {"-2^31", [](int w) { return w > 32 ? mpz_class(-Pow2(31)) : mpz_class(-1); }},
        };
        const std::pair<int, int> widths[] = {{33, 33}, {33, 40}, {40, 64}, {64, 64}, {65, 31}, {100, 70}, {31, 32}, {32, 32}};
        std::mt19937_64 g(4242);
        for (const auto& [wa, wb] : widths) {
            // No output here is narrower than wa + wb, not even the fixed 192, since the widest
            // pair needs 170 bits. The signed product therefore fits without loss, which the exact
            // comparison in check relies on.
            for (int wo : {wa + wb, wa + wb + 1, wa + wb + 31, wa + wb + 32, wa + wb + 33, wa + wb + 64, 192}) {
                Harness<Sim::Node_SignMul> m({{"width_a", wa}, {"width_b", wb}, {"width_o", wo}});
                // All operand pairs of one width setting run through the same node, so the result
                // must depend on the current inputs alone and not on what an earlier pair left in
                // the output words.
                auto check = [&](const mpz_class& a, const mpz_class& b, const std::string& what) {
                    m.Set("dataa", a).Set("datab", b);
                    m.Settle();
                    const mpz_class product = SignedIn(a, wa) * SignedIn(b, wb);
                    const std::string where =
                        std::to_string(wa) + "x" + std::to_string(wb) + "->" + std::to_string(wo) + ": " + what;
                    // This compares the output with the product modulo 2^wo, and the next line
                    // reads the same bits back as a signed number. A wrong bit above the product
                    // would show in both.
                    EXPECT_TRUE(numl_test::Holds(m.Out("dataout"), product, wo)) << where;
                    EXPECT_EQ(m.OutS("dataout"), product) << where;
                };
                // All 36 ordered pairs are tried, since swapping the operands matters when the two
                // widths differ.
                for (const Operand& x : operands)
                    for (const Operand& y : operands)
                        check(x.value(wa), y.value(wb), std::string(x.name) + " * " + y.name);
                for (int i = 0; i < 8; ++i) {
                    // Random negative and positive operands.
                    const mpz_class a = SignedIn(RandomBits(g, wa), wa), b = SignedIn(RandomBits(g, wb), wb);
                    check(a, b, "random " + a.get_str(16) + " * " + b.get_str(16));
                }
            }
        }
    });
}

TEST_F(Arith, DividerRemainderAndAbsoluteEdgeCases) {
    ketrel_case::Isolated([&] {
        Harness<Sim::Node_UnsnDiv> d({{"width", 8}});
        d.Set("dataa", 7).Set("datab", 2);
        d.Settle();
        EXPECT_EQ(d.OutInt("dataout"), 3u);
        EXPECT_EQ(d.TraceText(), "7 / 2  -->  3");
        // The dividend 7 is still set, so this is 7 / 0. An 8-bit port has no way to hold unknown
        // bits and reads 0, while the 32-bit node below can show the undefined result.
        d.Set("datab", 0);
        d.Settle();
        EXPECT_EQ(d.OutInt("dataout"), 0u);  // undefined, shown by a narrow port as 0
        Harness<Sim::Node_UnsnDiv> d32({{"width", 32}});
        d32.Set("dataa", 7).Set("datab", 0);
        d32.Settle();
        EXPECT_TRUE(d32.Out("dataout").is_undefined());
        // An undefined value has all its unknown bits set while its value bits are 0. So
        // is_undefined and is_zero are both true, and a test for zero alone cannot tell the two
        // apart.
        EXPECT_EQ(d32.Out("dataout").unknown_word(0), 0xFFFFFFFFu);
        EXPECT_TRUE(d32.Out("dataout").is_zero());

        // Signed division truncates toward zero: -7 / 2 is -3, or 11111101, where rounding down
        // would give -4.
        Harness<Sim::Node_SignDiv> sd({{"width", 8}});
        sd.Set("dataa", -7).Set("datab", 2);
        sd.Settle();
        EXPECT_EQ(sd.OutBits("dataout"), "11111101");
        // The remainder takes the sign of the dividend: -7 - (-3 * 2) is -1. The trace shows the
        // 8-bit patterns, 249 for -7 and 255 for -1.
        Harness<Sim::Node_SignMod> sm({{"width", 8}});
        sm.Set("dataa", -7).Set("datab", 2);
        sm.Settle();
        EXPECT_EQ(sm.OutS("dataout"), -1);
        EXPECT_EQ(sm.TraceText(), "249 % 2  -->  255");
        Harness<Sim::Node_UnsnMod> um({{"width_a", 8}, {"width_b", 4}, {"width_o", 8}});
        um.Set("dataa", 200).Set("datab", 7);
        um.Settle();
        EXPECT_EQ(um.OutInt("dataout"), 4u);
        // The signed overflow: the most negative dividend by -1 is undefined.
        for (int width : {8, 40}) {
            Harness<Sim::Node_SignDiv> o({{"width", width}});
            // Pow2(width - 1) is the bit pattern of the most negative value. At width 8 this is
            // -128 / -1, and +128 is beyond the largest signed value, 127.
            o.Set("dataa", Pow2(width - 1)).Set("datab", -1);
            o.Settle();
            if (width < 32) {
                EXPECT_EQ(o.OutInt("dataout"), 0u);
            } else {
                EXPECT_TRUE(o.Out("dataout").is_undefined());
            }
            Harness<Sim::Node_SignMod> r({{"width", width}});
            r.Set("dataa", Pow2(width - 1)).Set("datab", -1);
            r.Settle();
            // In plain arithmetic the remainder by -1 would be 0, but this node treats it as
            // undefined together with the quotient. The check is for widths of 32 and up, where a
            // port can show unknown bits.
            if (width >= 32) {
                EXPECT_TRUE(r.Out("dataout").is_undefined());
            }
        }

        // The data and results are bit strings with the highest bit first.
        struct AbsRow {
            int width;
            std::string data, result;
            uint32_t overflow;
        };
        const std::string mostNegative33 = "1" + std::string(32, '0');
        // "1011" is -5 and gives 5. "1000" is -8, which has no positive counterpart in 4 bits, so
        // it comes back unchanged with overflow set. At width 1 the pattern "1" is both -1 and the
        // most negative value, so it overflows too. The 33-bit rows put the sign bit in the second
        // word.
        const AbsRow rows[] = {{4, "1011", "0101", 0},
                               {4, "1000", "1000", 1},
                               {4, "0011", "0011", 0},
                               {1, "1", "1", 1},
                               {1, "0", "0", 0},
                               {33, mostNegative33, mostNegative33, 1},
                               {33, std::string(33, '1'), std::string(32, '0') + "1", 0}};
        for (const AbsRow& row : rows) {
            Harness<Sim::Node_Abs> a({{"lpm_width", row.width}});
            a.SetBits("data", row.data);
            a.Settle();
            EXPECT_EQ(a.OutBits("result"), row.result) << row.data;
            EXPECT_EQ(a.OutInt("overflow"), row.overflow) << row.data;
            // This node has no trace line and returns a null pointer, so code that prints traces
            // must check for null.
            EXPECT_EQ(a.node->Trace(), nullptr);
        }
    });
}

// The trace lines print the low 32 bits of each port as a signed number.
TEST_F(Arith, TraceLines) {
    ketrel_case::Isolated([&] {
        // The difference -2 prints as 254 even on a signed node: the port is only 8 bits wide, so
        // the upper bits of the printed 32-bit word are 0 and the number looks positive.
        Harness<Sim::Node_SignAddSub> as({{"width", 8}});
        as.Set("dataa", 3).Set("datab", 5).Set("flag", 0);
        as.Settle();
        EXPECT_EQ(as.TraceText(), "3 - 5  -->  254");
        Harness<Sim::Node_UnsnMul> mul({{"width_a", 4}, {"width_b", 4}, {"width_o", 8}});
        mul.Set("dataa", 3).Set("datab", 5);
        mul.Settle();
        EXPECT_EQ(mul.TraceText(), "3 * 5  -->  15");
        Harness<Sim::Node_SignDiv> div({{"width", 8}});
        div.Set("dataa", -7).Set("datab", 2);
        div.Settle();
        EXPECT_EQ(div.TraceText(), "249 / 2  -->  253");
        Harness<Sim::Node_UnsnMod> mod({{"width_a", 8}, {"width_b", 4}, {"width_o", 8}});
        mod.Set("dataa", 200).Set("datab", 7);
        mod.Settle();
        EXPECT_EQ(mod.TraceText(), "200 % 7  -->  4");
        // Here the low 32 bits of the operand are all ones, so it does print as -1. The sum is
        // 2^40, which leaves 0 in the 40-bit output and sets the carry.
        Harness<Sim::Node_UnsnAdd> wide({{"width", 40}});
        wide.Set("dataa", -1).Set("datab", 1).Set("cin", 0);
        wide.Settle();
        EXPECT_EQ(wide.TraceText(), "-1 + 1  -->  0+cout");
        // The low word of 2^32 + 5 is 5, so the trace reads 5 + 1 although the node adds the full
        // value. The sum stays below 2^40, and so the carry text is gone.
        wide.Set("dataa", Pow2(32) + 5);
        wide.Settle();
        EXPECT_EQ(wide.TraceText(), "5 + 1  -->  6");
    });
}

TEST(Division, AnyWidthAgainstGmp) {
    ketrel_case::Isolated([&] {
        std::mt19937_64 g(5);
        // Knuth's add-back case and its neighbours, then random operands of edge
        // word patterns up to 300 bits.
        std::vector<std::pair<mpz_class, mpz_class>> cases{
            {mpz_class("7fffffff800000000000000000000000", 16), mpz_class("800000000000000000000001", 16)},
            {mpz_class("80000000000000000000000000000000", 16), mpz_class("80000000ffffffff", 16)},
            {mpz_class("ffffffffffffffffffffffff", 16), mpz_class("ffffffff", 16)},
            {mpz_class("1", 16), mpz_class("ffffffffffffffffff", 16)},
        };
        for (int i = 0; i < 3000; ++i) {
            // The two widths are drawn apart, so the divisor is often longer than the dividend,
            // which must give quotient 0 and the dividend as remainder.
            const int wn = int(1 + g() % 300), wd = int(1 + g() % 300);
            cases.emplace_back(Operand(g, wn), Operand(g, wd));
        }
        for (const auto& [n, d] : cases) {
            // The declared width is the bit length plus 0 to 2 spare bits. With none to spare, the
            // top set bit becomes the sign bit in the signed half below: 5 in 3 bits reads as -3,
            // and in 4 bits as 5. One list of cases thus covers both signs.
            const int wn = std::max(1, int(mpz_sizeinbase(n.get_mpz_t(), 2))) + int(g() % 3);
            const int wd = std::max(1, int(mpz_sizeinbase(d.get_mpz_t(), 2))) + int(g() % 3);
            // The quotient gets the dividend's width and the remainder the divisor's. Both always
            // fit, because the quotient is at most n and the remainder is less than d.
            NUML_UINTEGER q(0u, wn), r(0u, wd);
            const bool ok = Sim::DivideUnsigned(numl_test::Make(n, wn), numl_test::Make(d, wd), &q, &r);
            // Division by zero is reported by a false return. The case is then skipped before the
            // GMP expressions below, since GMP itself raises an error on a zero divisor.
            ASSERT_EQ(ok, d != 0);
            if (d == 0) continue;
            EXPECT_TRUE(numl_test::Holds(q, n / d, wn)) << n.get_str(16) << " / " << d.get_str(16);
            EXPECT_TRUE(numl_test::Holds(r, n % d, wd)) << n.get_str(16) << " % " << d.get_str(16);
            // Signed: the same operands read as two's complement.
            const mpz_class sn = SignedIn(n, wn), sd = SignedIn(d, wd);
            NUML_SINTEGER sq(0, wn), sr(0, wd);
            const bool sok = Sim::DivideSigned(NUML_SINTEGER(numl_test::Make(n, wn)),
                                               NUML_SINTEGER(numl_test::Make(d, wd)), &sq, &sr);
            // This is the one nonzero-divisor case whose quotient does not fit the dividend's
            // width. It occurs at width 1 too, where -1 / -1 is +1 and a single signed bit holds
            // only 0 and -1.
            const bool overflow = sd == -1 && sn == -Pow2(wn - 1);
            ASSERT_EQ(sok, !overflow) << sn.get_str() << " / " << sd.get_str();
            if (overflow) continue;
            mpz_class tq, tr;
            // The tdiv form truncates toward zero and gives the remainder the dividend's sign, the
            // same rounding the dividers are expected to use. GMP's floor division would differ
            // for operands of unlike sign.
            mpz_tdiv_qr(tq.get_mpz_t(), tr.get_mpz_t(), sn.get_mpz_t(), sd.get_mpz_t());
            EXPECT_TRUE(numl_test::Holds(sq, tq, wn)) << sn.get_str() << " / " << sd.get_str();
            EXPECT_TRUE(numl_test::Holds(sr, tr, wd)) << sn.get_str() << " % " << sd.get_str();
        }
    });
}

// One class against its GMP model: the output ports' expected values for
// operands a and b (and the carry or flag input c) of the drawn widths.
struct Expected {
    // Models may leave this negative or too large; the sweep compares it modulo 2^wo.
    mpz_class out;
    // Models that name only the output leave this at -1, and the sweep then does not read the cout
    // port.
    int carry = -1;         // -1: no carry output
    bool undefined = false;  // the output is undefined
};
using Model = std::function<Expected(const mpz_class& a, const mpz_class& b, int c, int wa, int wb, int wo)>;

// Runs node class T and its model on the same operands: 120 drawn width settings with 12 operand
// pairs each. The operands are passed to the model as non-negative bit patterns, so a signed model
// must reinterpret them with SignedIn. The fixed seed makes a failure repeatable, and the message
// gives widths and operands in hexadecimal. A null controlPort means that the class has neither a
// carry nor a flag input.
template <class T>
void SweepAgainstGmp(const char* name, uint64_t seed, bool small, const char* controlPort, const Model& model) {
    SCOPED_TRACE(name);
    std::mt19937_64 g(seed);
    for (int config = 0; config < 120; ++config) {
        int wa = SweepWidth(g), wb = SweepWidth(g), wo = SweepWidth(g);
        // Caps all three widths at 31 bits for a class whose operands and sum are to fit in one
        // 32-bit word.
        if (small) {
            wa = std::min(wa, 31);
            wb = std::min(wb, 31);
            wo = std::min(wo, 31);
        }
        Harness<T> h({{"width_a", wa}, {"width_b", wb}, {"width_o", wo}});
        for (int i = 0; i < 12; ++i) {
            const mpz_class a = Operand(g, wa), b = Operand(g, wb);
            // The control bit is drawn only if the port exists, so adding one to a class changes
            // all the operands that follow for the same seed.
            const int c = controlPort ? int(g() % 2) : 0;
            h.Set("dataa", a).Set("datab", b);
            if (controlPort) h.Set(controlPort, c);
            h.Settle();
            const Expected e = model(a, b, c, wa, wb, wo);
            const NUML_UINTEGER out = h.Out("dataout");
            const std::string where = std::to_string(wa) + "/" + std::to_string(wb) + "->" + std::to_string(wo) +
                                      ": " + a.get_str(16) + ", " + b.get_str(16) + ", " + std::to_string(c);
            // Unknown bits can be seen only on outputs of 32 bits or more; a narrower one must
            // read 0. The value checks below do not apply to an undefined result.
            if (e.undefined) {
                if (wo >= 32) {
                    EXPECT_TRUE(out.is_undefined()) << where;
                } else {
                    EXPECT_EQ(h.OutInt("dataout"), 0u) << where;
                }
                continue;
            }
            EXPECT_TRUE(numl_test::Holds(out, e.out, wo)) << where << " expected " << Mod2(e.out, wo).get_str(16);
            // A matching value is not enough: a defined result must also carry no unknown bits and
            // no flags.
            EXPECT_FALSE(out.has_unknown()) << where;
            EXPECT_EQ(out.get_flags(), 0u) << where;
            if (e.carry >= 0) {
                EXPECT_EQ(h.OutInt("cout"), uint32_t(e.carry)) << where;
            }
        }
    }
}

TEST_F(Arith, AddersAgainstGmp) {
    ketrel_case::Isolated([&] {
        // The carry is bit wo of the sum, not a sign that something was lost. For 200 + 100 + 1 =
        // 301, an 8-bit output gives 45 with carry 1, but a 4-bit output gives 13 with carry 0,
        // because bit 4 of 301 is clear.
        SweepAgainstGmp<Sim::Node_UnsnAdd>("UnsnAdd", 1, false, "cin", [](auto& a, auto& b, int c, int, int, int wo) {
            const mpz_class t = Mod2(a + b + c, wo + 1);
            return Expected{t, int(Bit(t, wo).get_si())};
        });
        SweepAgainstGmp<Sim::Node_SignAdd>("SignAdd", 2, false, "cin",
                                           [](auto& a, auto& b, int c, int wa, int wb, int wo) {
                                               // The operands are sign-extended before the
                                               // addition, so with an output wider than both a
                                               // negative sum has its carry set.
                                               const mpz_class t = Mod2(SignedIn(a, wa) + SignedIn(b, wb) + c, wo + 1);
                                               return Expected{t, int(Bit(t, wo).get_si())};
                                           });
        SweepAgainstGmp<Sim::Node_UnsnAdd_Sm>("UnsnAdd_Sm", 3, true, "cin",
                                              [](auto& a, auto& b, int c, int, int, int wo) {
                                                  // With operands of at most 31 bits the sum including
                                                  // the carry is at most 2^32 - 1, so the reduction to
                                                  // 32 bits loses nothing and bit wo is still there to
                                                  // read.
                                                  const mpz_class s = Mod2(a + b + c, 32);
                                                  return Expected{s, int(Bit(s, wo % 32).get_si())};
                                              });
        SweepAgainstGmp<Sim::Node_UnsnAddSub>(
            "UnsnAddSub", 4, false, "flag",
            [](auto& a, auto& b, int c, int, int, int) { return Expected{c ? mpz_class(a + b) : mpz_class(a - b)}; });
        SweepAgainstGmp<Sim::Node_SignAddSub>("SignAddSub", 5, false, "flag",
                                              [](auto& a, auto& b, int c, int wa, int wb, int) {
                                                  // Reading the operands as signed changes the result
                                                  // only in output bits above an operand's own width;
                                                  // below that, signed and unsigned sums agree.
                                                  const mpz_class sa = SignedIn(a, wa), sb = SignedIn(b, wb);
                                                  return Expected{c ? mpz_class(sa + sb) : mpz_class(sa - sb)};
                                              });
    });
}

TEST_F(Arith, MultipliersAgainstGmp) {
    ketrel_case::Isolated([&] {
        SweepAgainstGmp<Sim::Node_UnsnMul>("UnsnMul", 6, false, nullptr,
                                           [](auto& a, auto& b, int, int, int, int) { return Expected{a * b}; });
        SweepAgainstGmp<Sim::Node_SignMul>(
            "SignMul", 7, false, nullptr,
            [](auto& a, auto& b, int, int wa, int wb, int) { return Expected{SignedIn(a, wa) * SignedIn(b, wb)}; });
    });
}

TEST_F(Arith, DividersAgainstGmp) {
    ketrel_case::Isolated([&] {
        // The dividend is cut to the output width before dividing, and this order matters. With a
        // = 200, b = 7 and a 4-bit output, 200 becomes 8 and the quotient is 1; dividing first
        // would give 28, which is 12 in 4 bits.
        SweepAgainstGmp<Sim::Node_UnsnDiv>("UnsnDiv", 8, false, nullptr, [](auto& a, auto& b, int, int, int, int wo) {
            if (b == 0) return Expected{0, -1, true};
            return Expected{Mod2(a, wo) / b};
        });
        // The same cut applies here: 200 in 4 bits is 8, and 8 % 7 is 1, while 200 % 7 would be 4.
        // The divisor keeps its full width.
        SweepAgainstGmp<Sim::Node_UnsnMod>("UnsnMod", 9, false, nullptr, [](auto& a, auto& b, int, int, int, int wo) {
            if (b == 0) return Expected{0, -1, true};
            return Expected{Mod2(a, wo) % b};
        });
        // The dividend read signed and cut or extended to the output width.
        auto signedModel = [](bool remainder) {
            return [remainder](auto& a, auto& b, int, int wa, int wb, int wo) {
                // The inner SignedIn reads the dividend at its own width and the outer one fits it
                // to the output. For a = 200 with wa = 8 and wo = 4, the first gives -56 and the
                // second -8.
                const mpz_class v = SignedIn(SignedIn(a, wa), wo), d = SignedIn(b, wb);
                // Overflow is judged on the dividend after the fit to the output width. The -56
                // that became -8 in 4 bits is therefore undefined when divided by -1, although -56
                // is not the most negative 8-bit value.
                if (d == 0 || (d == -1 && v == -Pow2(wo - 1))) return Expected{0, -1, true};
                mpz_class q, r;
                mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), v.get_mpz_t(), d.get_mpz_t());
                return Expected{remainder ? r : q};
            };
        };
        SweepAgainstGmp<Sim::Node_SignDiv>("SignDiv", 10, false, nullptr, signedModel(false));
        SweepAgainstGmp<Sim::Node_SignMod>("SignMod", 11, false, nullptr, signedModel(true));
    });
}

TEST_F(Arith, AbsoluteValueAgainstGmp) {
    ketrel_case::Isolated([&] {
        std::mt19937_64 g(12);
        // Runs through each width from 1 to 100 in turn instead of drawing them, so the sign bit
        // takes every position in a word.
        for (int width = 1; width <= 100; ++width) {
            Harness<Sim::Node_Abs> h({{"lpm_width", width}});
            for (int i = 0; i < 10; ++i) {
                const mpz_class x = Operand(g, width), s = SignedIn(x, width);
                h.Set("data", x);
                h.Settle();
                const bool mostNegative = s == -Pow2(width - 1);
                // The magnitude of the most negative value has the same bit pattern as the value
                // itself: -8 and 8 are both 1000 in 4 bits. So x is expected back unchanged, with
                // overflow as the only sign of it.
                const mpz_class expected = mostNegative ? x : mpz_class(abs(s));
                EXPECT_TRUE(numl_test::Holds(h.Out("result"), expected, width)) << width << ": " << x.get_str(16);
                EXPECT_EQ(h.OutInt("overflow"), mostNegative ? 1u : 0u) << width << ": " << x.get_str(16);
            }
        }
    });
}

// Unknown bits: the products of an undefined operand are all unknown; the
// sums and differences compute on value bits.
TEST_F(Arith, UndefinedOperands) {
    ketrel_case::Isolated([&] {
        // The operand is left undefined and is 40 bits wide because a port narrower than 32 bits
        // could not hold unknown bits.
        Harness<Sim::Node_UnsnMul> m({{"width_a", 40}, {"width_b", 8}, {"width_o", 48}}, {"dataa"});
        m.Set("datab", 3);
        m.Settle();
        EXPECT_TRUE(m.Out("dataout").is_undefined());
        // The value bits of the undefined operand are 0, so the adder gives 0 + 3 + 1 = 4, and its
        // result is fully known, unlike the product above.
        Harness<Sim::Node_UnsnAdd> a({{"width", 40}}, {"dataa"});
        a.Set("datab", 3).Set("cin", 1);
        a.Settle();
        EXPECT_EQ(a.OutU("dataout"), 4);
        EXPECT_FALSE(a.Out("dataout").has_unknown());
    });
}

} // namespace
