// Boundary and wiring nodes: design inputs and outputs with the undefined-value
// reports, the downshifter, the adapter (against GMP on its fast and wide
// paths) and the trace lines.

#include <gtest/gtest.h>

#include <random>

#include "isolated_case.h"
#include "ketrel/sim_boundary.h"
#include "numl_test_support.h"
#include "test_nodes.h"

using namespace ketrel_test;
using numl_test::Holds;
using numl_test::Mod2;
using numl_test::Pow2;

namespace {

// Builds small netlists in a manager, writes their design inputs, runs the manager and compares
// the port values, trace lines and message texts with what is expected. The message list is one
// instance shared by the tests, so the fixture empties it before and after each of them; a message
// left behind would otherwise show up in another test's exact comparison. Within a test,
// TakeMessages hands over what has gathered and leaves the list empty, so each check covers just
// the steps since the one before.
class BoundaryTest : public ::testing::Test {
protected:
    void SetUp() override { Sim::MessageList::Instance().Clear(); }
    void TearDown() override { Sim::MessageList::Instance().Clear(); }
};

// A design input wired straight to a design output.
struct Passthrough {
    // The nodes are made in the body because they need the finished manager, which the initialiser
    // list builds first. Both pointers refer to nodes that belong to m, so they must not be
    // deleted here. Connect takes the reading port first and its source second.
    explicit Passthrough(int width) : m("design") {
        in = CreateWithWidth<Sim::Node_Perimeter_In>(m, "din", width);
        out = CreateWithWidth<Sim::Node_Perimeter_Out>(m, "dout", width);
        Connect(out, "(perimeter io)", in, "(perimeter io)");
    }
    // Writes one value, undefined or defined, and then runs one cycle. The first step of a new
    // Passthrough puts the following read at cycle 2 and each later step adds one, which is where
    // the cycle numbers in the expected messages come from.
    void Step(bool undefined) {
        if (undefined) {
            // The value is 40 bits wide whatever width the constructor was given. The tests here
            // use 40 throughout, so nothing is cut or extended on the way in.
            NUML_UINTEGER v(0u, 40);
            v.set_undefined();
            in->SetValue(v);
        } else {
            // Counting up before the write makes the first defined value 1, which can't be
            // confused with the 0 that an undefined output reads as. Each defined step also writes
            // a value different from the last defined one, while undefined steps leave the counter
            // alone.
            in->SetValue64(++counter);
        }
        m.Run(1);
    }
    Sim::Manager m;
    Sim::Node_Perimeter_In* in;
    Sim::Node_Perimeter_Out* out;
    // Holds the last defined value written, so a test can compare the output with it directly.
    uint64_t counter = 0;
};

TEST_F(BoundaryTest, DesignInputsAndOutputsStartUndefined) {
    ketrel_case::Isolated([&] {
        Passthrough p(40);
        // The undefined state is checked before anything is written or run, and the input must
        // already have its full 40 bits then.
        EXPECT_TRUE(p.in->PendingValue().is_undefined());
        EXPECT_EQ(p.in->PendingValue().get_width(), 40);
        EXPECT_TRUE(p.out->Value().is_undefined());
        // Before any run: 0, no message (no schedule, cycle -1), run opened.
        EXPECT_EQ(p.out->ReadValue64(), 0u);
        EXPECT_TRUE(TakeMessages().empty());
        // The first defined read after running closes that run without a message.
        p.Step(false);
        EXPECT_EQ(p.out->ReadValue64(), 1u);
        EXPECT_TRUE(TakeMessages().empty());
        // Writing the same value again queues nothing.
        p.in->SetValue64(1);
        // The value 1 is already the current one after the step above, so the second write must
        // leave the node with no work for the next tick.
        EXPECT_TRUE(p.in->NeedsNoTick());
    });
}

// A run of undefined reads is reported when it opens, and again when it closes if it lasted more
// than one cycle. The four steps make eight reads but give one opening message, because neither
// the second read in a cycle nor the later cycles open a new run.
TEST_F(BoundaryTest, UndefinedRunsAreReportedByCycle) {
    ketrel_case::Isolated([&] {
        Passthrough p(40);
        for (int step = 0; step < 4; ++step) {
            p.Step(true);  // current cycles 2, 3, 4, 5 at the reads
            const NUML_UINTEGER v = p.out->ReadValue();
            EXPECT_TRUE(v.is_undefined());
            EXPECT_EQ(p.out->ReadValue64(), 0u);
        }
        EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"2:Output value on port dout is undefined at cycle:2"}));
        p.Step(false);  // current cycle 6
        // This read does two things: it checks the value and it is what closes the run. The
        // defined read happens at cycle 6, so the message names 5, the last cycle that was read as
        // undefined.
        EXPECT_EQ(p.out->ReadValue64(), p.counter);
        EXPECT_EQ(TakeMessages(),
                  (std::vector<std::string>{"2:Output value on port dout is undefined from cycle 2 to cycle 5"}));
        // A run of one cycle gives only the first message.
        p.Step(true);
        p.out->ReadValue();
        p.Step(false);
        p.out->ReadValue();
        EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"2:Output value on port dout is undefined at cycle:7"}));
    });
}

// Each pass reads one undefined and one defined cycle, so it opens a new run and closes it without
// a second message. Pass i is undefined at cycle 2 + 2i: pass 0 at 2, pass 99 at 200. After a
// hundred reports comes a single closing notice, and the remaining passes of the 130 add nothing,
// which makes 101 messages.
TEST_F(BoundaryTest, ReportsStopAfterAHundred) {
    ketrel_case::Isolated([&] {
        Passthrough p(40);
        for (int i = 0; i < 130; ++i) {
            p.Step(true);
            p.out->ReadValue64();
            p.Step(false);
            p.out->ReadValue64();
        }
        const std::vector<std::string> messages = TakeMessages();
        ASSERT_EQ(messages.size(), 101u);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(messages[size_t(i)], "2:Output value on port dout is undefined at cycle:" + std::to_string(2 + 2 * i));
        EXPECT_EQ(messages[100], "2:No further undefined values will be reported for port dout");
    });
}

TEST_F(BoundaryTest, SetValue64KeepsTheInputsWidth) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        auto* in8 = CreateWithWidth<Sim::Node_Perimeter_In>(m, "in8", 8);
        auto* in40 = CreateWithWidth<Sim::Node_Perimeter_In>(m, "in40", 40);
        auto* in96 = CreateWithWidth<Sim::Node_Perimeter_In>(m, "in96", 96);
        auto* out8 = CreateWithWidth<Sim::Node_Perimeter_Out>(m, "out8", 8);
        auto* out40 = CreateWithWidth<Sim::Node_Perimeter_Out>(m, "out40", 40);
        auto* out96 = CreateWithWidth<Sim::Node_Perimeter_Out>(m, "out96", 96);
        Connect(out8, "(perimeter io)", in8, "(perimeter io)");
        Connect(out40, "(perimeter io)", in40, "(perimeter io)");
        Connect(out96, "(perimeter io)", in96, "(perimeter io)");
        // The same number is written to 8 and 40 bits to show both outcomes: 0x100000005 needs 33
        // bits, so the narrow input keeps only 5 and the wider one keeps it whole. The 96-bit
        // input takes a full 64-bit number and fills the bits above with zeros.
        in8->SetValue64(0x100000005ull);
        in40->SetValue64(0x100000005ull);
        in96->SetValue64(0xFEDCBA9876543210ull);
        // These checks come before the run on purpose: the value is fitted to the input's width
        // when it is written, not when the manager runs.
        EXPECT_TRUE(Holds(in8->PendingValue(), 5, 8));
        EXPECT_TRUE(Holds(in40->PendingValue(), mpz_class("0x100000005"), 40));
        EXPECT_TRUE(Holds(in96->PendingValue(), mpz_class("0xFEDCBA9876543210"), 96));
        // Running zero cycles is enough to carry the pending values through to the outputs.
        m.Run(0);
        EXPECT_EQ(out8->ReadValue64(), 5u);
        EXPECT_EQ(out40->ReadValue64(), 0x100000005ull);
        EXPECT_EQ(out96->ReadValue64(), 0xFEDCBA9876543210ull);
        // GetValue64 gives a signed number where ReadValue64 gives an unsigned one. The top bit of
        // this pattern is set, so the expected value has to be cast and is negative.
        EXPECT_EQ(out96->GetValue64(), int64_t(0xFEDCBA9876543210ull));
        // SetValue converts to the input's width.
        in8->SetValue(NUML_UINTEGER(0x1234u, 16));
        in96->SetValue(NUML_UINTEGER(0x7u, 3));
        m.Run(0);
        EXPECT_TRUE(Holds(out8->GetValue(), 0x34, 8));
        EXPECT_TRUE(Holds(out96->ReadValue(), 7, 96));
        EXPECT_TRUE(TakeMessages().empty());
    });
}

// CopyValue leaves a design input exactly as SetValue does (the value
// truncated or zero-extended to the input's width, unknown bits and flags
// copied) while keeping the input's own storage; the constant node ignores
// both.
TEST_F(BoundaryTest, CopyValueMatchesSetValue) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        // The port member is the width of the design input and width is that of the value written
        // to it. When port is smaller the value is cut, and when it is larger the value is
        // extended.
        struct Case {
            int port, width;
            mpz_class value;
            bool undefined;
        };
        const Case cases[] = {
            {8, 16, mpz_class(0x1234), false},                       // truncated, narrow
            {96, 3, mpz_class(7), false},                            // zero-extended into three words
            {100, 100, mpz_class("0xF0123456789ABCDEF0123456F"), false},
            {65, 128, Pow2(128) - 1, false},                         // all ones cut to 65 bits
            {128, 65, Pow2(64), false},                              // only bit 64
            {64, 64, mpz_class(0), false},
            {40, 40, mpz_class(5), true},                            // undefined: flag and unknown bits
            {33, 100, mpz_class("0x123456789ABCDEF"), true},
        };
        int k = 0;
        for (const Case& c : cases) {
            // Each case gets its own pair of inputs, one per method, and k keeps the names apart.
            // Reusing a name would replace the earlier node and log a message, which the check for
            // an empty list at the end would catch.
            auto* set = CreateWithWidth<Sim::Node_Perimeter_In>(m, "s" + std::to_string(k), c.port);
            auto* copy = CreateWithWidth<Sim::Node_Perimeter_In>(m, "c" + std::to_string(k), c.port);
            ++k;
            NUML_UINTEGER v = numl_test::Make(c.value, c.width);
            if (c.undefined) v.set_undefined();
            // An earlier value of another shape, so that the copy lands in used
            // storage.
            copy->CopyValue(numl_test::Make(Pow2(c.port) - 1, c.port + 7));
            set->SetValue(v);
            copy->CopyValue(v);
            const NUML_UINTEGER& a = set->PendingValue();
            const NUML_UINTEGER& b = copy->PendingValue();
            ASSERT_EQ(b.get_width(), c.port);
            EXPECT_EQ(a.get_flags(), b.get_flags()) << c.port << "/" << c.width;
            // The words are compared one by one, known and unknown bits separately, so that an
            // undefined value is checked as strictly as a defined one.
            for (int i = 0; i < b.num_words(); ++i) {
                EXPECT_EQ(a.word(i), b.word(i)) << c.port << "/" << c.width << " word " << i;
                EXPECT_EQ(a.unknown_word(i), b.unknown_word(i)) << c.port << "/" << c.width << " word " << i;
            }
            if (!c.undefined) {
                EXPECT_TRUE(Holds(b, c.value, c.port)) << c.port << "/" << c.width;
            }
            EXPECT_EQ(b.is_undefined(), c.undefined);
        }
        Sim::Node_Constant_Sngl& constants = Sim::Node_Constant_Sngl::Instance();
        // This has to be a copy. A reference would follow the node's own value, and the
        // comparisons below would then hold even if CopyValue had changed it.
        const NUML_UINTEGER before = constants.PendingValue();
        constants.CopyValue(numl_test::Make(mpz_class(3), 8));
        EXPECT_EQ(constants.PendingValue().get_width(), before.get_width());
        EXPECT_EQ(constants.PendingValue().word(0), before.word(0));
        EXPECT_EQ(constants.PendingValue().get_flags(), before.get_flags());
        EXPECT_TRUE(TakeMessages().empty());
    });
}

TEST_F(BoundaryTest, DownshifterAndTraces) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        auto* in = CreateWithWidth<Sim::Node_Perimeter_In>(m, "src", 8);
        auto* shifter = CreateWithWidth<Sim::Node_Downshifter>(m, "Downshift(src:(perimeter io):4)", 8);
        // The distance is a plain member of the node and is set before the run that uses it.
        // Shifting 0xA5 right by 4 leaves 0x0A, still shown with two digits because the output
        // stays 8 bits wide.
        shifter->shift = 4;
        auto* out = CreateWithWidth<Sim::Node_Perimeter_Out>(m, "dout", 8);
        Connect(shifter, "from", in, "(perimeter io)");
        Connect(out, "(perimeter io)", shifter, "to");
        in->SetValue64(0xA5);
        m.Run(0);
        EXPECT_EQ(out->ReadValue64(), 0x0Au);
        EXPECT_EQ(shifter->GetTypeName(), "*DNSHIFT");
        EXPECT_EQ(*shifter->Trace(), "A5 >> 4  -->  0A");
        EXPECT_EQ(*in->Trace(), "DESIGN INPUT:  165 (0xA5)");
        EXPECT_EQ(*out->Trace(), "DESIGN OUTPUT: 10 (0x0A)");
        // The low 32 bits as a signed number.
        auto* wide = CreateWithWidth<Sim::Node_Perimeter_In>(m, "wide", 40);
        // No run is needed before this trace, as a design input shows the value written to it. The
        // low 32 bits are all ones, hence -1, while the hexadecimal part shows all 40 bits. The
        // 8-bit 0xA5 above stays 165 because its sign is taken at bit 31, not at its own top bit.
        wide->SetValue64(0xFFFFFFFFFFull);
        EXPECT_EQ(*wide->Trace(), "DESIGN INPUT:  -1 (0xFFFFFFFFFF)");
        EXPECT_EQ(in->GetTypeName(), "PERIM IO");
        EXPECT_EQ(out->GetTypeName(), "PERIM IO");
        EXPECT_EQ(Sim::Node_Constant_Sngl::Instance().GetTypeName(), "PERIM IO");
        // An unwritten design input shows its undefined value.
        auto* unwritten = CreateWithWidth<Sim::Node_Perimeter_In>(m, "later", 12);
        EXPECT_EQ(*unwritten->Trace(), "DESIGN INPUT:  0 (0xXXX)");
    });
}

TEST_F(BoundaryTest, AdapterRangesAndMessages) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        auto* a = CreateWithWidth<Sim::Node_Perimeter_In>(m, "a", 8);
        auto* b = CreateWithWidth<Sim::Node_Perimeter_In>(m, "b", 8);
        auto* adapter = m.NewNode<Sim::Node_Adapter>("Adapter(n:p)", ParamSource());
        EXPECT_EQ(adapter->GetTypeName(), "*ADAPTER");
        EXPECT_EQ(adapter->Trace(), nullptr);
        // Not yet sized.
        adapter->DefineInput(0, 0, 4, a->GetPort("(perimeter io)"), false);
        adapter->Evaluate();
        EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                      "5:Attempted to define a Node_Adapter input before sizing. Action could not complete.",
                                      "5:Attempted to use Node_Adapter before size and inputs set.",
                                  }));

        Sim::Node_Constant_Sngl& top = Sim::Node_Constant_Sngl::Instance();
        // Room for three ranges and an output of 32 bits. Only ranges that are kept use up that
        // room, so the two dropped constant ranges below still leave space for the one at bit 24.
        adapter->SetSize(3, 32);
        EXPECT_TRUE(adapter->IsFast());
        adapter->DefineInput(0, 0, 4, a->GetPort("(perimeter io)"), false);
        adapter->DefineInput(0, 4, 4, top.OnePort(), true);    // inverted ones: dropped
        adapter->DefineInput(0, 8, 4, top.ZeroPort(), false);  // zeros: dropped
        adapter->DefineInput(4, 4, 4, b->GetPort("(perimeter io)"), true);
        EXPECT_EQ(adapter->DefinedCount(), 2);
        // The input ports are numbered by the ranges kept, not by the calls made, so b gets "in
        // 001" although it came with the fourth call.
        EXPECT_TRUE(adapter->portsByName.count("in 000") && adapter->portsByName.count("in 001"));
        EXPECT_FALSE(adapter->portsByName.count("in 002"));
        // s = 0, d = 24, w = 8 is not packed: the 32-bit adapter takes the wide path.
        adapter->DefineInput(0, 24, 8, a->GetPort("(perimeter io)"), false);
        // The range ends at 24 + 8 = 32. One range that is not packed is enough to take the whole
        // adapter off the fast path.
        EXPECT_FALSE(adapter->RangeAt(2).packed);
        EXPECT_FALSE(adapter->IsFast());
        // One range more than it was sized for.
        adapter->DefineInput(0, 12, 4, a->GetPort("(perimeter io)"), false);
        EXPECT_EQ(adapter->DefinedCount(), 3);
        EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                      "5:Attempted to define a Node_Adapter input beyond its size. Action could not complete."}));

        a->SetValue64(0x35);
        b->SetValue64(0x5C);
        m.Run(0);
        // [3:0] = a[3:0] = 5; [7:4] = NOT b[7:4] = NOT 5 = A; [31:24] = a = 0x35.
        EXPECT_TRUE(Holds(adapter->OutputPort()->GetValue(), 0x350000A5u, 32));
        EXPECT_EQ(*adapter->Trace(), " [0:3]=a:0x5 [4:7]=b:0xA [24:31]=a:0x35  -->  889192613(0x350000A5)");
        EXPECT_TRUE(TakeMessages().empty());
    });
}

// Random sets of ranges over random sources assemble the value that shifts
// and masks on GMP integers give, on the fast path (at most 32 bits, every
// range packed) and on the wide path.
TEST_F(BoundaryTest, AdapterAgainstGmp) {
    ketrel_case::Isolated([&] {
        // The seed is fixed, so each execution draws the same sequence and a failing round number
        // can be reproduced.
        std::mt19937_64 g(0xada97e5);
        // Both ends are included. The caller must keep hi at or above lo, since hi = lo - 1 would
        // make the divisor zero; the widths drawn below never exceed the source or the output, so
        // the differences passed in stay at zero or more.
        auto pick = [&g](int lo, int hi) { return lo + int(g() % uint64_t(hi - lo + 1)); };
        int fastCount = 0, wideCount = 0;
        for (int round = 0; round < 300; ++round) {
            const bool wantFast = round % 2 == 0;
            const int outWidth = wantFast ? pick(1, 32) : pick(1, 130);
            const int ranges = pick(1, 6);
            Sim::Manager m("design");
            std::vector<Sim::Node_Perimeter_In*> sources;
            std::vector<mpz_class> values;
            std::vector<int> widths;
            for (int i = 0; i < 3; ++i) {
                const int w = wantFast ? pick(1, 31) : pick(1, 140);
                widths.push_back(w);
                mpz_class v = 0;
                // The value is built from 32-bit pieces and then cut to size: a width of 40 draws
                // two pieces, 64 bits, and keeps the low 40.
                for (int k = 0; k < w; k += 32) v += mpz_class(uint32_t(g())) * Pow2(k);
                values.push_back(Mod2(v, w));
                sources.push_back(CreateWithWidth<Sim::Node_Perimeter_In>(m, "s" + std::to_string(i), w));
                sources.back()->SetValue(numl_test::Make(values.back(), w));
            }
            auto* adapter = m.NewNode<Sim::Node_Adapter>("adapter", ParamSource());
            adapter->SetSize(ranges, outWidth);
            mpz_class expected = 0;
            for (int r = 0; r < ranges; ++r) {
                const int src = pick(0, 2);
                const int limit = wantFast ? std::min(31, std::min(widths[size_t(src)], outWidth)) : std::min(widths[size_t(src)], outWidth);
                if (limit < 1) continue;
                const int w = pick(1, std::max(1, wantFast ? std::min(limit, 30) : limit));
                int s = pick(0, widths[size_t(src)] - w);
                int d = pick(0, outWidth - w);
                if (wantFast) {
                    // On fast rounds both the source range and the output range must end at or
                    // below 31. With w = 30 the start can be 0 or 1. A range ending at 32 would
                    // not be packed, and the round would fail its fast-path check.
                    s = std::min(s, 31 - w);
                    d = std::min(d, 31 - w);
                    if (s < 0 || d < 0) continue;
                }
                const bool invert = g() % 4 == 0;
                adapter->DefineInput(s, d, w, sources[size_t(src)]->GetPort("(perimeter io)"), invert);
                // The input port is s + w bits wide; inversion acts within it.
                mpz_class bits = Mod2(values[size_t(src)], s + w);
                // Example with s = 2 and w = 3: the low five source bits 10110 invert to 01001,
                // and shifting right by 2 leaves 010, so the field is 2.
                if (invert) bits = Pow2(s + w) - 1 - bits;
                mpz_class field;
                mpz_fdiv_q_2exp(field.get_mpz_t(), bits.get_mpz_t(), mp_bitcnt_t(s));
                // Ranges are drawn independently and may overlap in the output. The expected value
                // therefore joins them with OR; adding would carry where two ranges both set a
                // bit.
                expected |= Mod2(field, w) * Pow2(d);
            }
            m.Run(0);
            (adapter->IsFast() ? fastCount : wideCount)++;
            // Only the even rounds can insist on a path. A round drawn from the larger sizes may
            // still come out small and packed enough for the fast one, so the counters go by what
            // the adapter reports.
            if (wantFast) {
                EXPECT_TRUE(adapter->IsFast()) << "round " << round;
            }
            const NUML_UINTEGER& result = adapter->OutputPort()->GetValue();
            EXPECT_TRUE(Holds(result, expected, outWidth)) << "round " << round;
            EXPECT_FALSE(result.has_unknown()) << "round " << round;
        }
        // These bounds make sure the random rounds really exercise both paths. The 150 even rounds
        // are all fast, and over 100 of the 150 odd ones must turn out wide.
        EXPECT_GT(fastCount, 100);
        EXPECT_GT(wideCount, 100);
        EXPECT_TRUE(TakeMessages().empty());
    });
}

// An adapter range that reads an undefined source carries its unknown bits.
TEST_F(BoundaryTest, AdapterCarriesUndefinedRanges) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        auto* a = CreateWithWidth<Sim::Node_Perimeter_In>(m, "a", 40);
        auto* adapter = m.NewNode<Sim::Node_Adapter>("adapter", ParamSource());
        adapter->SetSize(2, 48);
        // The two ranges fill all 48 bits: 40 from the undefined input and 8 constant ones above
        // them. The result must show FF followed by ten X digits, and it counts as undefined as a
        // whole although its top byte is known.
        adapter->DefineInput(0, 0, 40, a->GetPort("(perimeter io)"), false);
        adapter->DefineInput(0, 40, 8, Sim::Node_Constant_Sngl::Instance().OnePort(), false);
        m.Run(0);  // "a" is still undefined
        const NUML_UINTEGER& result = adapter->OutputPort()->GetValue();
        EXPECT_STREQ(result.to_hex_string(), "FFXXXXXXXXXX");
        EXPECT_TRUE(result.is_undefined());
    });
}

} // namespace
