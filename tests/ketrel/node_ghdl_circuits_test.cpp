// Circuits of node models against GHDL: a few made by hand (a counter, an
// accumulator that saturates through a comparator and a multiplexer, a shift
// register with three taps, a pipelined word multiplexer feeding a pipelined
// comparator, lanes of accumulators cleared and preset from logic) and fifty
// seeded random circuits of 50 to 500 cells, each run for 200 cycles. GHDL missing is a failure, not a skip.

#include <gtest/gtest.h>

#include "isolated_case.h"
#include "support/cosim.h"
#include "support/random_circuit.h"

using ketrel_cosim::Circuit;
using ketrel_cosim::Stimulus;

namespace {

// An 8-bit counter: an adder whose carry input counts, a register with clear
// and enable.
TEST(CircuitsAgainstGhdl, CounterWithClearAndEnable) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const auto up = c.Input("up", 1, Stimulus::Ones(0.8));
        const auto en = c.Input("en", 8, Stimulus::Ones(0.9));
        const auto clr = c.Input("clr", 8, Stimulus::Ones(0.03));
        const int add = c.Add("Node_UnsnAdd", {{"width", 8}});
        const int reg = c.Add("Node_DFFE", {{"width", 8}});
        c.Connect(add, "dataa", Circuit::Of(reg, "dataout"));  // "datab" unconnected: 0
        c.Connect(add, "cin", up);
        c.Connect(reg, "datain", Circuit::Of(add, "dataout"));
        c.Connect(reg, "ena", en);
        c.Connect(reg, "clear", clr);
        c.Output("count", 8, Circuit::Of(reg, "dataout"));
        c.Output("carry", 1, Circuit::Of(add, "cout"));
        const ketrel_cosim::CosimResult r = ketrel_cosim::Cosimulate(c, 600, 1);
        EXPECT_TRUE(r.Passed()) << r.Summary();
    });
}

// acc := min(acc + x, limit), cleared now and then.
TEST(CircuitsAgainstGhdl, AccumulatorSaturatingThroughComparatorAndMultiplexer) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const auto x = c.Input("x", 8);
        const auto limit = c.Input("limit", 12, Stimulus::Every(60, 0));
        const auto clr = c.Input("clr", 12, Stimulus::Ones(0.04));
        const int acc = c.Add("Node_DFFE", {{"width", 12}});
        const int sum = c.Add("Node_UnsnAdd", {{"width_a", 12}, {"width_b", 8}, {"width_o", 12}});
        const int over = c.Add("Node_UnsnCmpLE", {{"width", 12}});
        const int choose = c.Add("Node_BusMux2", {{"width", 12}});
        c.Connect(sum, "dataa", Circuit::Of(acc, "dataout"));
        c.Connect(sum, "datab", x);
        c.Connect(over, "dataa", limit);
        c.Connect(over, "datab", Circuit::Of(sum, "dataout"));  // "equ_ok" unconnected: limit < sum
        c.Connect(choose, "dataa", Circuit::Of(sum, "dataout"));
        c.Connect(choose, "datab", limit);
        c.Connect(choose, "select", Circuit::Of(over, "out"));
        c.Connect(acc, "datain", Circuit::Of(choose, "dataout"));
        c.Connect(acc, "clear", clr);
        c.Output("acc", 12, Circuit::Of(acc, "dataout"));
        c.Output("saturated", 1, Circuit::Of(over, "out"));
        c.Output("carry", 1, Circuit::Of(sum, "cout"));
        const ketrel_cosim::CosimResult r = ketrel_cosim::Cosimulate(c, 400, 2);
        EXPECT_TRUE(r.Passed()) << r.Summary();
    });
}

TEST(CircuitsAgainstGhdl, ShiftRegisterWithThreeTaps) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const auto x = c.Input("x", 8);
        const auto clken = c.Input("clken", 1, Stimulus::Ones(0.75));
        const int taps = c.Add("Node_PdcShiftTaps", {{"width", 8}, {"number_of_taps", 3}, {"tap_distance", 2}});
        const int parity = c.Add("Node_CombXor", {{"width", 24}});
        c.Connect(taps, "shiftin", x);
        c.Connect(taps, "clken", clken);
        c.Connect(parity, "datain", Circuit::Of(taps, "taps"));
        c.Output("taps", 24, Circuit::Of(taps, "taps"));
        c.Output("last", 8, Circuit::Of(taps, "shiftout"));
        c.Output("parity", 1, Circuit::Of(parity, "dataout"));
        const ketrel_cosim::CosimResult r = ketrel_cosim::Cosimulate(c, 200, 3);
        EXPECT_TRUE(r.Passed()) << r.Summary();
    });
}

TEST(CircuitsAgainstGhdl, PipelinedMultiplexerFeedingPipelinedComparator) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const auto words = c.Input("words", 32);
        const auto sel = c.Input("sel", 2);
        const auto ref = c.Input("ref", 8);
        const auto clken = c.Input("clken", 1, Stimulus::Ones(0.85));
        const auto aclr = c.Input("aclr", 1, Stimulus::Ones(0.05));
        const int mux =
            c.Add("Node_MuxPiped", {{"lpm_width", 8}, {"lpm_size", 4}, {"lpm_widths", 2}, {"lpm_pipeline", 2}});
        const int cmp = c.Add("Node_LpmComparePiped", {{"lpm_width", 8}, {"lpm_pipeline", 2}}, {{"lpm_representation", "SIGNED"}});
        c.Connect(mux, "data", words);
        c.Connect(mux, "sel", sel);
        c.Connect(mux, "clken", clken);
        c.Connect(mux, "aclr", aclr);
        c.Connect(cmp, "dataa", Circuit::Of(mux, "result"));
        c.Connect(cmp, "datab", ref);
        c.Connect(cmp, "clken", clken);
        c.Connect(cmp, "aclr", aclr);
        c.Output("word", 8, Circuit::Of(mux, "result"));
        for (const char* flag : {"alb", "aeb", "agb", "aleb", "aneb", "ageb"})
            c.Output(flag, 1, Circuit::Of(cmp, flag));
        const ketrel_cosim::CosimResult r = ketrel_cosim::Cosimulate(c, 300, 4);
        EXPECT_TRUE(r.Passed()) << r.Summary();
    });
}

// Twelve lanes y := (acc + x) * x + x with acc := acc + x, four of them
// cleared or preset at once from the parity of their lane's input. Most
// nodes change every cycle, so the schedule sweeps its instructions in order;
// a register that clears or presets in the middle of the sweep changes its
// output for the adder placed before it, which must then be evaluated again.
TEST(CircuitsAgainstGhdl, LanesOfAccumulatorsClearedAndPresetFromLogic) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const auto en = c.Input("en", 8, Stimulus::Ones(0.9));
        for (int lane = 0; lane < 12; ++lane) {
            const std::string n = std::to_string(lane);
            const auto x = c.Input("x" + n, 8);
            const int sum = c.Add("Node_UnsnAdd", {{"width", 8}});
            const int acc = c.Add("Node_DFFE", {{"width", 8}});
            const int parity = c.Add("Node_CombXor_Sm", {{"width", 8}});
            c.Connect(parity, "datain", x);
            c.Connect(sum, "dataa", Circuit::Of(acc, "dataout"));
            c.Connect(sum, "datab", x);
            c.Connect(acc, "datain", Circuit::Of(sum, "dataout"));
            c.Connect(acc, "ena", en);
            if (lane < 4) c.Connect(acc, lane % 2 ? "preset" : "clear", Circuit::Of(parity, "dataout"));
            const int product = c.Add("Node_UnsnMul", {{"width_a", 8}, {"width_b", 8}, {"width_o", 16}});
            c.Connect(product, "dataa", Circuit::Of(sum, "dataout"));
            c.Connect(product, "datab", x);
            const int last = c.Add("Node_UnsnAdd", {{"width_a", 16}, {"width_b", 8}, {"width_o", 16}});
            c.Connect(last, "dataa", Circuit::Of(product, "dataout"));
            c.Connect(last, "datab", x);
            c.Output("y" + n, 16, Circuit::Of(last, "dataout"));
        }
        const ketrel_cosim::CosimResult r = ketrel_cosim::Cosimulate(c, 300, 5);
        EXPECT_TRUE(r.Passed()) << r.Summary();
    });
}

// A thousand cells of every class at widths from 1 to 200 bits (most of
// them around the machine words), registers of every such width among them,
// for 100 cycles.
TEST(CircuitsAgainstGhdl, MixedWidthsFromOneTo200Bits) {
    ketrel_case::Isolated([&] {
        const Circuit circuit = ketrel_cosim::RandomMixedWidthCircuit(161, 1000);
        std::set<int> registerWidths;
        std::set<std::string> classes;
        for (const ketrel_cosim::Cell& cell : circuit.cells) {
            classes.insert(cell.cls);
            if (cell.cls == "Node_DFFE") registerWidths.insert(int(cell.params.at("width").number));
        }
        for (int w : {1, 7, 31, 32, 33, 63, 64, 65, 100, 128, 200}) EXPECT_EQ(registerWidths.count(w), 1u) << w;
        EXPECT_GE(classes.size(), 40u);
        const ketrel_cosim::CosimResult r = ketrel_cosim::Cosimulate(circuit, 100, 162);
        EXPECT_TRUE(r.Passed()) << r.Summary();
        EXPECT_GT(r.comparedBits, 100L * 64 * 16);
    });
}

// Fifty random circuits in ten groups of five (the groups run as CTest cases
// of their own, in parallel).
class RandomCircuitsAgainstGhdl : public ::testing::TestWithParam<int> {};

TEST_P(RandomCircuitsAgainstGhdl, AgreeOnEveryKnownBit) {
    ketrel_case::Isolated([&] {
        for (int i = 0; i < 5; ++i) {
            const uint64_t seed = uint64_t(GetParam() * 5 + i);
            const int cells = 50 + int((seed * 97) % 451);
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(cells) + " cells");
            const Circuit circuit = ketrel_cosim::RandomCircuit(seed, cells);
            ASSERT_EQ(int(circuit.cells.size()), cells);
            const ketrel_cosim::CosimResult r = ketrel_cosim::Cosimulate(circuit, 200, seed + 100);
            EXPECT_TRUE(r.Passed()) << r.Summary();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomCircuitsAgainstGhdl, ::testing::Range(0, 10));

} // namespace
