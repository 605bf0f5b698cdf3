// Trace lines of 500-bit values in every class whose line prints hexadecimal
// texts: each text of 125 digits appears whole (the line grows instead of
// being cut at 128 or 256 characters; the sanitizer build checks that no
// buffer overflows).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "isolated_case.h"
#include "node_test_support.h"

using namespace node_test;

namespace {

// A multiple of four, so that the top hexadecimal digit stands for four whole bits and a value of
// all ones prints as 125 times 'F'. Two such texts take 250 characters before any separators, and
// the enabled register's line below holds four.
constexpr int kWide = 500;

// The upper-case hexadecimal text of x in (width + 3) / 4 digits.
std::string HexOf(const mpz_class& x, int width) {
    std::string text = x.get_str(16);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // Needs x to be non-negative and below 2^width: a longer text would make the unsigned digit
    // count wrap around. The padding matters because get_str drops leading zeros; Pow2(499) needs
    // none (an '8' and 124 zeros), while a value shifted right by 4 has at most 124 digits and
    // gets at least one.
    return std::string(size_t((width + 3) / 4) - text.size(), '0') + text;
}

// The expected text taken from the node's own port: lines built with it check how the trace prints
// the result, not whether the result is right.
template <class T>
std::string PortHex(Harness<T>& h, const char* port) {
    return h.node->GetPort(port)->GetValue().to_hex_string();
}

class WideTrace : public NodeTest {};

TEST_F(WideTrace, HexTextsOfFiveHundredBitsAppearWhole) {
    ketrel_case::Isolated([&] {
        std::mt19937_64 g(31);
        // The fixed seed gives the same three values on every run. Each is drawn as 16 chunks of
        // 32 bits and cut from 512 to 500 bits.
        const mpz_class a = RandomBits(g, kWide), b = RandomBits(g, kWide), c = RandomBits(g, kWide);
        const std::string ha = HexOf(a, kWide), hb = HexOf(b, kWide), hc = HexOf(c, kWide);
        ASSERT_EQ(ha.size(), 125u);
        // Collected as copies, since each harness ends with its block, and compared together at
        // the end.
        std::vector<std::pair<std::string, std::string>> lines;  // (got, expected)

        {
            Harness<Sim::Node_DFFE> h({{"width", kWide}});
            // The -1 is taken modulo 2^500, which sets every enable bit and gives the 125 'F'
            // digits expected below.
            h.Set("datain", a).Set("ena", -1).Set("preset", 0).Set("clear", 0).Set("aload", 0).Set("adata", 0);
            h.Step();
            // Settled without a clock edge, so the register still holds a while b waits at its
            // input; the line must show both.
            h.Set("datain", b);
            h.Settle();
            const std::string ones(125, 'F');
            lines.emplace_back(h.TraceText(), "was " + ha + " (seeing " + hb + " enabled " + ones + ")  -->  will be " + hb);
            // No edge has run since, so the state is still a. With no bit enabled the line takes
            // its other form.
            h.Set("ena", 0);
            h.Settle();
            lines.emplace_back(h.TraceText(),
                               "Disabled " + std::string(125, '0') + " (seeing " + hb + ")  -->  holding " + ha);
        }
        {
            // With one tap at distance 1 a single enabled edge brings a to the tap.
            Harness<Sim::Node_PdcShiftTaps> h({{"width", kWide}, {"number_of_taps", 1}, {"tap_distance", 1}});
            h.Set("shiftin", a).Set("clken", 1);
            h.Step();
            // The "out" number is the low 32 bits of a printed as a signed decimal (a low word of
            // 0xFFFFFFFF would read -1); only "in" and "taps" are full texts.
            lines.emplace_back(h.TraceText(), "in " + ha + "  -->  out " + std::to_string(int32_t(mpz_class(a & 0xFFFFFFFFu).get_ui())) +
                                                  "   taps " + ha);
        }
        {
            Harness<Sim::Node_Mux2to1> h({{"width", kWide}});
            // The select is a mask with one bit per data bit, so the result mixes bits of a and b
            // and is read back from the port.
            h.Set("dataa", a).Set("datab", b).Set("outputselect", c);
            h.Settle();
            lines.emplace_back(h.TraceText(),
                               "(" + ha + ", " + hb + ")  sel " + hc + "  -->  " + PortHex(h, "dataout"));
        }
        {
            // Nine select bits reach index 511, enough for 500 data bits; bit 300 lies well beyond
            // the first machine word.
            Harness<Sim::Node_Mux> h({{"width_data", kWide}, {"width_select", 9}});
            h.Set("datain", a).Set("select", 300);
            h.Settle();
            lines.emplace_back(h.TraceText(), "data " + ha + "   sel 300  -->  " + std::to_string(mpz_tstbit(a.get_mpz_t(), 300)));
            Harness<Sim::Node_Mux_Sm> s({{"width_data", kWide}, {"width_select", 9}});
            // Bit 3 lies in the lowest 32-bit word. The plain evaluation of this class in
            // node_widths_test.cpp takes the select modulo 32, by which 300 would pick bit 12
            // instead.
            s.Set("datain", a).Set("select", 3);
            s.Settle();
            lines.emplace_back(s.TraceText(), "data " + ha + "   sel 3  -->  " + std::to_string(mpz_tstbit(a.get_mpz_t(), 3)));
        }
        {
            Harness<Sim::Node_BusMux2> h({{"width", kWide}});
            h.Set("dataa", a).Set("datab", b).Set("select", 1);
            h.Settle();
            lines.emplace_back(h.TraceText(), "(" + ha + ", " + hb + ")  sel 1  -->  " + hb);
        }
        {
            Harness<Sim::Node_Selector> h({{"width_sel", kWide}});
            h.Set("data", a).Set("mask", b);
            h.Settle();
            lines.emplace_back(h.TraceText(), "data " + ha + "  sel " + hb + "  -->  " + PortHex(h, "out"));
            Harness<Sim::Node_Selector_Sm> s({{"width_sel", kWide}});
            s.Set("data", a).Set("mask", b);
            s.Settle();
            lines.emplace_back(s.TraceText(), "data " + ha + "  sel " + hb + "  -->  " + PortHex(s, "out"));
        }
        {
            Harness<Sim::Node_Decoder> h({{"width_i", 9}, {"width_o", kWide}});
            // The highest output: 499 is 0x1F3, three digits for nine bits, and sets the top bit
            // of the result.
            h.Set("datain", 499);
            h.Settle();
            lines.emplace_back(h.TraceText(), "data 1F3  -->  " + HexOf(numl_test::Pow2(499), kWide));
        }
        {
            Harness<Sim::Node_CombAnd> h({{"width", kWide}});
            h.Set("datain", a);
            h.Settle();
            // The literal 0 relies on a having at least one zero bit.
            lines.emplace_back(h.TraceText(), ha + "  -->  0");
            Harness<Sim::Node_CombXor> x({{"width", kWide}});
            x.Set("datain", a);
            x.Settle();
            lines.emplace_back(x.TraceText(), ha + "  -->  " + std::to_string(mpz_popcount(a.get_mpz_t()) & 1));
            Harness<Sim::Node_CombAnd_Sm> as({{"width_datain", kWide}});
            as.Set("datain", a);
            as.Settle();
            lines.emplace_back(as.TraceText(), ha + "  -->  " + PortHex(as, "dataout"));
            Harness<Sim::Node_CombXor_Sm> xs({{"width_datain", kWide}});
            xs.Set("datain", a);
            xs.Settle();
            lines.emplace_back(xs.TraceText(), ha + "  -->  " + PortHex(xs, "dataout"));
        }
        {
            Harness<Sim::Node_BufTri> h({{"width", kWide}});
            h.Set("datain", a).Set("enable", 1);
            h.Settle();
            lines.emplace_back(h.TraceText(), ha + "  -->  " + ha);
            Harness<Sim::Node_BufDrn> d({{"width", kWide}});
            d.Set("datain", a);
            d.Settle();
            // Since a is not zero the line ends in a word, not in a second hexadecimal text.
            lines.emplace_back(d.TraceText(), "in " + ha + "  -->  ZERO");
        }
        {
            // Each harness takes its parameters by value, so the four shifters can share this map
            // without adding to its list of asked names.
            ParamMap shift{{"width", kWide}, {"width_amount", 9}};
            Harness<Sim::Node_SHL> l(shift);
            l.Set("datain", a).Set("amount", 4).Set("fill", 0);
            l.Settle();
            // a << 4 can need 504 bits, or 126 digits, so it is cut to the port's width before
            // HexOf pads it.
            lines.emplace_back(l.TraceText(), ha + " << 4  -->  " + HexOf(numl_test::Mod2(a << 4, kWide), kWide));
            Harness<Sim::Node_SHR> r(shift);
            r.Set("datain", a).Set("amount", 4).Set("fill", 0);
            r.Settle();
            lines.emplace_back(r.TraceText(), ha + " >> 4  -->  " + HexOf(a >> 4, kWide));
            Harness<Sim::Node_ROL> rl(shift);
            rl.Set("datain", a).Set("amount", 4);
            rl.Settle();
            lines.emplace_back(rl.TraceText(), ha + " <| 4  -->  " + PortHex(rl, "dataout"));
            Harness<Sim::Node_ROR> rr(shift);
            rr.Set("datain", a).Set("amount", 4);
            rr.Settle();
            lines.emplace_back(rr.TraceText(), ha + " |> 4  -->  " + PortHex(rr, "dataout"));
        }
        {
            Harness<Sim::Node_LpmCompare> h({{"lpm_width", kWide}});
            // Comparing a with itself makes the six flags the same for signed and unsigned
            // numbers, so no representation has to be given.
            h.Set("dataa", a).Set("datab", a).Set("aclr", 0);
            h.Settle();
            lines.emplace_back(h.TraceText(), ha + ", " + ha + "  -->  LT 0  EQ 1  GT 0  LE 1  NE 0  GE 1");
            Harness<Sim::Node_LpmComparePiped> p({{"lpm_width", kWide}, {"lpm_pipeline", 1}});
            p.Set("dataa", a).Set("datab", a).Set("aclr", 0).Set("clken", 1);
            // The piped class shows its result only after an enabled edge, hence clken at 1 and a
            // full step where the class above needs just a settle.
            p.Step();
            lines.emplace_back(p.TraceText(), ha + ", " + ha + "  -->  LT 0  EQ 1  GT 0  LE 1  NE 0  GE 1");
        }
        for (const auto& [got, expected] : lines) {
            EXPECT_EQ(got, expected);
            // Guards against expected texts that are themselves too short to pass the
            // 128-character limit: the AND reduction's line has 125 + 8 = 133 characters.
            EXPECT_GT(got.size(), 128u);
        }
        // One entry per traced line above; a block that adds or drops a line must change this
        // count.
        EXPECT_EQ(lines.size(), 22u);
        Messages();  // the small classes built 500 bits wide report their size
    });
}

} // namespace
