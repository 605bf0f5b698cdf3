// Ports: default sources, inversion, change answers, width conversion on
// reads and writes, misuse messages, and the class chosen by width.

#include <gtest/gtest.h>

#include <random>

#include "isolated_case.h"
#include "ketrel/sim_boundary.h"
#include "numl_test_support.h"
#include "test_nodes.h"

using namespace ketrel_test;
using numl_test::Holds;

namespace {

// A node that owns the ports a test makes and records AddPortInformation.
class PortHolder : public Sim::Node_Concurrent {
public:
    void CreatePorts(const ParamSource&) override {}
    bool Evaluate() override { return false; }
    void AddPortInformation(Sim::Port_Base* port) override { informed.push_back(port->GetName()); }

    Sim::Port_In* In(const std::string& portName, int width, int defaultSource) {
        return AddPort(NewInputPort(portName, width, defaultSource));
    }
    Sim::Port_Out* Out(const std::string& portName, int width) { return AddPort(NewOutputPort(portName, width)); }

    std::vector<std::string> informed;
};

class PortTest : public ::testing::Test {
protected:
    void SetUp() override { Sim::MessageList::Instance().Clear(); }
    void TearDown() override { Sim::MessageList::Instance().Clear(); }
    PortHolder node;
};

TEST_F(PortTest, UnconnectedInputsReadTheirDefaultSource) {
    ketrel_case::Isolated([&] {
        // 64 bits reading "(unused)": low 32 bits unknown, upper 32 known zeros.
        Sim::Port_In* wide = node.In("wide", 64, 0);
        const NUML_UINTEGER& v = wide->GetValue();
        EXPECT_EQ(v.get_width(), 64);
        EXPECT_EQ(v.unknown_word(0), 0xFFFFFFFFu);
        EXPECT_EQ(v.unknown_word(1), 0u);
        EXPECT_EQ(v.word(1), 0u);
        EXPECT_TRUE(v.is_undefined());
        EXPECT_STREQ(v.to_hex_string(), "00000000XXXXXXXX");

        // 8 bits: a narrow port reads only value bits.
        const struct {
            int defaultSource;
            uint32_t value;
        } narrowRows[] = {{0, 0u}, {1, 0u}, {2, 0xFFu}, {7, 0u}, {-1, 0u}};
        for (const auto& row : narrowRows) {
            Sim::Port_In* in = node.In("n" + std::to_string(row.defaultSource), 8, row.defaultSource);
            EXPECT_EQ(in->GetInt(), row.value) << row.defaultSource;
            const NUML_UINTEGER& read = in->GetValue();
            EXPECT_TRUE(Holds(read, row.value, 8));
            EXPECT_FALSE(read.has_unknown() || read.get_flags()) << row.defaultSource;
            EXPECT_EQ(in->IsZero(), row.value == 0);
        }

        // 40 and 100 bits reading "(one)": every bit set, as at one bit; inverted,
        // every bit clear.
        Sim::Port_In* ones = node.In("ones", 40, 2);
        EXPECT_EQ(std::string(ones->GetValue().to_hex_string()), "FFFFFFFFFF");
        EXPECT_FALSE(ones->GetValue().has_unknown() || ones->GetValue().get_flags());
        EXPECT_FALSE(ones->IsZero());
        EXPECT_EQ(ones->GetInt(), 0xFFFFFFFFu);
        Sim::Port_In* hundred = node.In("hundred", 100, 1);
        hundred->SetSource(Sim::Node_Constant_Sngl::Instance().OnePort());
        EXPECT_EQ(std::string(hundred->GetValue().to_hex_string()), std::string(25, 'F'));
        hundred->SetInversion(nullptr);
        EXPECT_TRUE(hundred->IsZero());
        EXPECT_EQ(std::string(hundred->GetValue().to_hex_string()), std::string(25, '0'));
        // Connected to "(zero)" (zero-extended), the inversion gives ones again.
        hundred->SetSource(Sim::Node_Constant_Sngl::Instance().ZeroPort());
        EXPECT_EQ(std::string(hundred->GetValue().to_hex_string()), std::string(25, 'F'));
        EXPECT_TRUE(node.In("zeros", 40, 1)->IsZero());
    });
}

TEST_F(PortTest, InvertedInputsReadNotTheirSourceWithinTheirWidth) {
    ketrel_case::Isolated([&] {
        Sim::Port_Out* source = node.Out("src", 4);
        source->SetInt(0x5);
        Sim::Port_In* narrow = node.In("narrow", 4, 0);
        narrow->SetSource(source);
        narrow->SetInversion(nullptr);
        EXPECT_EQ(narrow->GetInt(), 0xAu);
        EXPECT_TRUE(Holds(narrow->GetValue(), 0xA, 4));

        // A wide inverted input: NOT within 40 bits of a 36-bit source, with the
        // source's unknown bits passed through.
        Sim::Port_Out* wideSource = node.Out("wsrc", 36);
        NUML_UINTEGER v(0x0F0F0F0Fu, 36);
        v.set_word(1, 0x3);
        v.set_unknown_word(0, 0x10u);
        wideSource->SetValue(v);
        Sim::Port_In* wide = node.In("wide", 40, 0);
        wide->SetSource(wideSource);
        wide->SetInversion(nullptr);
        const NUML_UINTEGER& read = wide->GetValue();
        EXPECT_EQ(read.get_width(), 40);
        EXPECT_EQ(read.word(0), 0xF0F0F0F0u);
        EXPECT_EQ(read.word(1), 0xFCu);
        EXPECT_EQ(read.unknown_word(0), 0x10u);
        EXPECT_EQ(wide->GetInt(), 0xF0F0F0F0u);

        // An explicit mask inverts only its bits.
        NUML_UINTEGER mask(0x3u, 8);
        Sim::Port_In* partial = node.In("partial", 40, 0);
        partial->SetSource(wideSource);
        partial->SetInversion(&mask);
        EXPECT_EQ(partial->GetValue().word(0), 0x0F0F0F0Cu);
        Sim::Port_In* partialNarrow = node.In("pn", 4, 0);
        partialNarrow->SetSource(source);
        partialNarrow->SetInversion(&mask);
        EXPECT_EQ(partialNarrow->GetInt(), 0x6u);
    });
}

TEST_F(PortTest, WritesAnswerWhetherTheValueChanged) {
    ketrel_case::Isolated([&] {
        // A narrow output stores the masked number and compares the unmasked one.
        Sim::Port_Out* narrow = node.Out("narrow", 4);
        EXPECT_TRUE(narrow->SetInt(0x5));
        EXPECT_TRUE(narrow->SetInt(0x15));
        EXPECT_EQ(narrow->GetInt(), 0x5u);
        EXPECT_FALSE(narrow->SetInt(0x5));
        EXPECT_FALSE(narrow->SetValue(NUML_UINTEGER(0x5u, 40)));
        // SetValue drops unknown bits, flags and upper words.
        NUML_UINTEGER fuzzy(0x3u, 40);
        fuzzy.set_word(1, 0xFF);
        fuzzy.set_undefined();
        EXPECT_TRUE(narrow->SetValue(fuzzy));
        EXPECT_TRUE(Holds(narrow->GetValue(), 0x3, 4));
        EXPECT_FALSE(narrow->GetValue().has_unknown() || narrow->GetValue().is_undefined());

        // A wide output compares value words, unknown words and flags.
        Sim::Port_Out* wide = node.Out("wide", 40);
        NUML_UINTEGER v(0x1234u, 40);
        EXPECT_TRUE(wide->SetValue(v));
        EXPECT_FALSE(wide->SetValue(v));
        NUML_UINTEGER unknown(v);
        unknown.set_unknown_word(1, 0x80);
        EXPECT_TRUE(wide->SetValue(unknown));
        EXPECT_FALSE(wide->SetValue(unknown));
        NUML_UINTEGER flagged(v);
        flagged.set_weak_high();
        EXPECT_TRUE(wide->SetValue(flagged));
        EXPECT_TRUE(wide->SetValue(v));
        EXPECT_TRUE(wide->SetInt(7));
        EXPECT_TRUE(Holds(wide->GetValue(), 7, 40));

        // 48 bits into a 40-bit output keep the low 40.
        EXPECT_TRUE(wide->SetValue(numl_test::Make(mpz_class("0xABCDEF012345"), 48)));
        EXPECT_TRUE(Holds(wide->GetValue(), mpz_class("0xCDEF012345"), 40));

        // A known number written over the same number flagged Z, L or H (no
        // unknown bit) is a change, in one and two words and on the heap; the
        // flag is gone after it, and the same number again is none.
        for (int width : {32, 33, 64, 65, 100}) {
            for (void (NUML_UINTEGER::*flag)() :
                 {&NUML_UINTEGER::set_high_impedance, &NUML_UINTEGER::set_weak_low, &NUML_UINTEGER::set_weak_high}) {
                SCOPED_TRACE(std::to_string(width) + " bits");
                auto* port = static_cast<Sim::Port_Out_Con*>(node.Out("known" + std::to_string(width), width));
                NUML_UINTEGER flagged(0x2Au, width);
                (flagged.*flag)();
                ASSERT_FALSE(flagged.has_unknown());
                port->SetValue(flagged);
                EXPECT_TRUE(port->SetValue(NUML_UINTEGER(0x2Au, width)));
                EXPECT_EQ(port->GetValue().get_flags(), 0u);
                EXPECT_TRUE(Holds(port->GetValue(), 0x2A, width));
                EXPECT_FALSE(port->SetValue(NUML_UINTEGER(0x2Au, width)));
                NUML_UINTEGER copy(flagged);
                EXPECT_TRUE(copy.assign_known(0x2A));
                EXPECT_EQ(copy, NUML_UINTEGER(0x2Au, width));
            }
        }
    });
}

// An output of 32 bits and more whose value a schedule keeps in a slot of
// fixed words answers every read and write as one that keeps it in itself:
// a seeded sequence of values of other widths, with unknown bits and flags,
// written into both (the change answers compared), each read back whole,
// as a number and as zero or not, and an input reading each; the slot's
// copy of the low word follows; the value moved back out is the last one.
TEST_F(PortTest, AValueKeptInASlotReadsAndChangesAsOneKeptInThePort) {
    ketrel_case::Isolated([&] {
        std::mt19937_64 g(32);
        for (int width : {32, 33, 63, 64, 65, 100, 128, 129, 200, 256}) {
            SCOPED_TRACE(std::to_string(width) + " bits");
            auto* plain = static_cast<Sim::Port_Out_Con*>(node.Out("plain" + std::to_string(width), width));
            auto* slotted = static_cast<Sim::Port_Out_Con*>(node.Out("slotted" + std::to_string(width), width));
            std::vector<uint64_t> slot(Sim::wide::SlotWords(width));
            uint32_t mirror = 0;
            slotted->MirrorLowWord(&mirror);
            slotted->MoveToSlot(slot.data());
            Sim::Port_In* readPlain = node.In("readPlain" + std::to_string(width), width + 7, 0);
            Sim::Port_In* readSlotted = node.In("readSlotted" + std::to_string(width), width + 7, 0);
            readPlain->SetSource(plain);
            readSlotted->SetSource(slotted);
            for (int step = 0; step < 200; ++step) {
                const int w = g() % 3 == 0 ? width : 1 + int(g() % 300);
                NUML_UINTEGER v = numl_test::Make(numl_test::Operands(g()).Bits(w), w);
                if (g() % 3 == 0)
                    for (int i = 0; i < v.num_words(); ++i) v.set_unknown_word(i, uint32_t(g()) & uint32_t(g()));
                if (g() % 5 == 0) v.set_undefined();
                if (g() % 5 == 0) v.set_high_impedance();
                if (g() % 7 == 0) v.set_weak_low();
                if (g() % 7 == 0) v = plain->GetValue();  // the same value again
                ASSERT_EQ(plain->SetValue(v), slotted->SetValue(v)) << step;
                ASSERT_EQ(plain->GetValue(), slotted->GetValue()) << step;
                ASSERT_STREQ(plain->GetValue().to_hex_string(), slotted->GetValue().to_hex_string()) << step;
                ASSERT_EQ(plain->GetInt(), slotted->GetInt()) << step;
                ASSERT_EQ(mirror, plain->GetInt()) << step;
                ASSERT_EQ(plain->IsZero(), slotted->IsZero()) << step;
                ASSERT_EQ(readPlain->GetValue(), readSlotted->GetValue()) << step;
            }
            slotted->MoveToSlot(nullptr);
            slotted->MirrorLowWord(nullptr);
            EXPECT_EQ(plain->GetValue(), slotted->GetValue());
            EXPECT_FALSE(slotted->SetValue(plain->GetValue()));
        }
    });
}

// The words a slot holds for a value (sim_wide.h): the value and unknown
// limbs cut to the width, the flags in the header's low half beside what its
// high half held; computed from GMP numbers, not from the port.
struct SlotImage {
    mpz_class value, unknown;
    uint32_t flags;
};
std::vector<uint64_t> SlotWordsOf(const SlotImage& image, int width, uint32_t headerHigh) {
    const int limbs = Sim::wide::LimbsFor(width);
    std::vector<uint64_t> words(Sim::wide::SlotWords(width));
    words[0] = uint64_t(headerHigh) << 32 | image.flags;
    for (int i = 0; i < limbs; ++i) {
        const mpz_class v = numl_test::Mod2(numl_test::Mod2(image.value, width) >> (64 * i), 64);
        const mpz_class u = numl_test::Mod2(numl_test::Mod2(image.unknown, width) >> (64 * i), 64);
        words[size_t(1 + i)] = std::stoull(v.get_str(16), nullptr, 16);
        words[size_t(1 + limbs + i)] = std::stoull(u.get_str(16), nullptr, 16);
    }
    return words;
}
// A value of width w with value bits x, unknown bits u (mod 2^w) and flags.
NUML_UINTEGER Flagged(const mpz_class& x, const mpz_class& u, uint32_t flags, int w) {
    NUML_UINTEGER v = numl_test::Make(x, w);
    const NUML_UINTEGER unknown = numl_test::Make(u, w);
    for (int i = 0; i < v.num_words(); ++i) v.set_unknown_word(i, unknown.word(i));
    if (flags & NUML_UINTEGER::FLAG_HIGH_IMPEDANCE) v.set_high_impedance();
    if (flags & NUML_UINTEGER::FLAG_WEAK_HIGH) v.set_weak_high();
    return v;
}

// Writes into a slot, row by row, against the words the slot must hold: a
// value wider than the port leaves no value or unknown bit at or above the
// width, and answers a change whenever it has words the port lacks (at a
// width of whole limbs too, where the slot's words all match); the same
// value again answers no change; the flags take the header's low half and
// keep its high half; the copy of the low word follows. A value held before
// the port moves into a slot is in the slot's words, its unknown bits and
// flags too, and its copy of the low word is refreshed.
TEST_F(PortTest, WritesIntoASlotLeaveTheWordsOfTheValueAtTheWidth) {
    ketrel_case::Isolated([&] {
        const mpz_class ones = numl_test::Pow2(300) - 1;
        const mpz_class pattern("0x9E3779B97F4A7C15F39CC0605CEDC8341082276BF3A27251"
                                "F86C6A11D0C18E952767F0B153D27B7F0347045B5BF1827F");
        const uint32_t Z = NUML_UINTEGER::FLAG_HIGH_IMPEDANCE, H = NUML_UINTEGER::FLAG_WEAK_HIGH;
        struct Write {
            int valueWidth;  // 0: the port's width
            mpz_class value, unknown;
            uint32_t flags;
            bool changed;
        };
        const std::vector<Write> writes = {
            {40, ones, 0, 0, true},          // wider: every value bit above the port's width set
            {40, ones, 0, 0, true},          // the same wider value again: its words above the width differ
            {0, ones, 0, 0, false},          // the value cut to the width: the same words
            {0, ones, 0, Z, true},           // a flag alone
            {0, ones, 0, Z | H, true},       // another flag
            {0, ones, 0, Z | H, false},      // the same
            {0, pattern, 0, 0, true},        // other value bits, no flag
            {64, pattern, ones ^ pattern, 0, true},  // unknown bits, also above the width
            {64, pattern, ones ^ pattern, 0, true},  // the same wider value again
            {0, pattern, 0, 0, true},        // the unknown bits gone
            {0, pattern, 0, 0, false},       // the same
        };
        for (int width : {64, 70, 100, 128, 129, 200, 256}) {
            SCOPED_TRACE(std::to_string(width) + " bits");
            auto* port = static_cast<Sim::Port_Out_Con*>(node.Out("slot" + std::to_string(width), width));
            std::vector<uint64_t> slot(Sim::wide::SlotWords(width));
            slot[0] = uint64_t(7) << 32;  // the header's high half, the port's to keep
            uint32_t mirror = 0;
            port->MirrorLowWord(&mirror);
            port->MoveToSlot(slot.data());
            for (size_t r = 0; r < writes.size(); ++r) {
                SCOPED_TRACE("write " + std::to_string(r));
                const Write& row = writes[r];
                const int w = width + row.valueWidth;
                const mpz_class& x = row.value;
                const mpz_class& u = row.unknown;
                const NUML_UINTEGER v = Flagged(x, u, row.flags, w);
                EXPECT_EQ(port->SetValue(v), row.changed);
                EXPECT_EQ(slot, SlotWordsOf({x, u, row.flags}, width, 7));
                EXPECT_EQ(mirror, uint32_t(std::stoull(numl_test::Mod2(x, 32).get_str(16), nullptr, 16)));
                EXPECT_TRUE(numl_test::Holds(port->GetValue(), x, width));
            }
            port->MoveToSlot(nullptr);
            port->MirrorLowWord(nullptr);
            // Moved in holding a value with unknown bits and flags.
            auto* held = static_cast<Sim::Port_Out_Con*>(node.Out("held" + std::to_string(width), width));
            const mpz_class u = numl_test::Mod2(pattern >> 7, width);
            held->SetValue(Flagged(pattern, u, Z | H, width));
            std::vector<uint64_t> into(Sim::wide::SlotWords(width));
            into[0] = uint64_t(9) << 32;
            uint32_t copy = 0;
            held->MirrorLowWord(&copy);
            copy = 0;
            held->MoveToSlot(into.data());
            EXPECT_EQ(into, SlotWordsOf({pattern, u, Z | H}, width, 9));
            EXPECT_EQ(copy, uint32_t(std::stoull(numl_test::Mod2(pattern, 32).get_str(16), nullptr, 16)));
            EXPECT_FALSE(held->SetValue(Flagged(pattern, u, Z | H, width)));
            held->MoveToSlot(nullptr);
            EXPECT_EQ(held->GetValue(), Flagged(pattern, u, Z | H, width));
        }
    });
}

TEST_F(PortTest, InputsConvertToTheirWidth) {
    ketrel_case::Isolated([&] {
        Sim::Port_Out* out33 = node.Out("o33", 33);
        out33->SetValue(numl_test::Make(mpz_class("0x1FFFFFFFF"), 33));
        Sim::Port_Out* out48 = node.Out("o48", 48);
        out48->SetValue(numl_test::Make(mpz_class("0xABCDEF012345"), 48));
        Sim::Port_In* in = node.In("in", 40, 0);
        in->SetSource(out33);
        EXPECT_TRUE(Holds(in->GetValue(), mpz_class("0x1FFFFFFFF"), 40));
        in->SetSource(out48);
        EXPECT_TRUE(Holds(in->GetValue(), mpz_class("0xCDEF012345"), 40));
        Sim::Port_In* narrow = node.In("narrow", 12, 0);
        narrow->SetSource(out48);
        EXPECT_EQ(narrow->GetInt(), 0x345u);
        // The owner was told of every connection.
        EXPECT_EQ(node.informed, (std::vector<std::string>{"in", "in", "narrow"}));
    });
}

TEST_F(PortTest, MisuseIsReportedAndChangesNothing) {
    ketrel_case::Isolated([&] {
        Sim::Port_Out* out = node.Out("out", 8);
        out->SetInt(0x42);
        Sim::Port_In* in = node.In("in", 8, 0);
        in->SetSource(out);
        Sim::Port_In* other = node.In("other", 8, 2);
        node.informed.clear();

        in->SetSource(other);  // an input as a source
        EXPECT_EQ(in->GetInt(), 0x42u);
        EXPECT_FALSE(in->SetValue(NUML_UINTEGER(1u, 8)));
        EXPECT_FALSE(in->SetInt(1));
        out->SetSource(in);
        Sim::Port_Constant* one = Sim::Node_Constant_Sngl::Instance().OnePort();
        EXPECT_FALSE(one->SetValue(NUML_UINTEGER(0u, 32)));
        EXPECT_FALSE(one->SetInt(0));
        one->SetSource(out);  // ignored silently
        EXPECT_EQ(one->GetInt(), 0xFFFFFFFFu);
        EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                      "5:Tried to make an input port read from another input port",
                                      "5:Cannot assign values to INPUT ports.",
                                      "5:Cannot assign values to INPUT ports.",
                                      "5:Cannot assign port dependancies to OUTPUT ports",
                                  }));
        EXPECT_TRUE(node.informed.empty());
        // A constant port may serve as a source.
        in->SetSource(one);
        EXPECT_EQ(in->GetInt(), 0xFFu);
        EXPECT_TRUE(one->IsInput() && one->IsOutput());
    });
}

TEST_F(PortTest, ClassChosenByWidth) {
    ketrel_case::Isolated([&] {
        const struct {
            int width;
            bool oneWord;
        } rows[] = {{8, true}, {31, true}, {32, false}, {33, false}};
        for (const auto& row : rows) {
            Sim::Port_In* in = node.In("i" + std::to_string(row.width), row.width, 0);
            Sim::Port_Out* out = node.Out("o" + std::to_string(row.width), row.width);
            EXPECT_EQ(dynamic_cast<Sim::Port_In_Int*>(in) != nullptr, row.oneWord) << row.width;
            EXPECT_EQ(dynamic_cast<Sim::Port_Out_Con_Int*>(out) != nullptr, row.oneWord) << row.width;
            EXPECT_NE(dynamic_cast<Sim::Port_Out_Con*>(out), nullptr);
            EXPECT_EQ(in->GetWidth(), row.width);
            EXPECT_EQ(out->GetValue().get_width(), row.width);
            EXPECT_EQ(in->GetOwner(), &node);
        }
    });
}

} // namespace
