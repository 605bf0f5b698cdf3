// Seeded mixed-width datapaths (support/mixed_datapath.h: adders, products
// of up to 200 bits, bus multiplexers, parity gates and registers at 1 to
// 100 bits, operands taken through slices and zero-extended as a netlist
// writes them) built from their database as an imported netlist is, and run
// as the co-simulations drive the simulator: inputs written and settled,
// every output read, then a clock cycle. Every output of every cycle is
// compared with a plain evaluation of the description on 256-bit words, with
// the schedule's instructions (every cell, downshifter and adapter one of
// them; nearly every cell changes every cycle, so the schedule sweeps) and
// with every node evaluated through its Evaluate.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "isolated_case.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "support/mixed_datapath_netlist.h"

namespace {

namespace mixed = ketrel_mixed;

// The outputs' values as 64-bit limbs.
std::vector<uint64_t> Limbs(const NUML_UINTEGER& v) {
    std::vector<uint64_t> limbs(size_t((v.get_width() + 63) / 64));
    for (size_t i = 0; i < limbs.size(); ++i)
        limbs[i] = uint64_t(v.word(int(2 * i))) | uint64_t(v.word(int(2 * i + 1))) << 32;
    return limbs;
}

// Runs a datapath for `cycles` cycles of seeded inputs, with the schedule's
// instructions or without, comparing every output of every cycle with the
// plain evaluation.
void ExpectAgreesWithPlain(const mixed::Datapath& d, uint64_t seed, bool instructions, int cycles) {
    Sim::Manager m("mixed");
    m.UseInstructions(instructions);
    ASSERT_FALSE(Sim::BuildFromDatabase(*mixed::DatabaseOf(d), m));
    Sim::MessageList::Instance().Clear();  // the build's notes
    std::vector<Sim::Node_Perimeter_In*> inputs;
    std::vector<Sim::Node_Perimeter_Out*> outputs;
    for (int i = 0; i < d.Inputs(); ++i)
        inputs.push_back(dynamic_cast<Sim::Node_Perimeter_In*>(m.FindNode("x" + std::to_string(i))));
    for (size_t o = 0; o < d.outputs.size(); ++o)
        outputs.push_back(dynamic_cast<Sim::Node_Perimeter_Out*>(m.FindNode("y" + std::to_string(o))));
    mixed::Plain plain(d);
    std::vector<uint64_t> values(size_t(d.Inputs()));
    uint64_t s = seed;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        for (int i = 0; i < d.Inputs(); ++i) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            const int w = d.inputWidth[size_t(i)];
            values[size_t(i)] = w >= 64 ? s ^ (s >> 29) : (s ^ (s >> 29)) & ((uint64_t(1) << w) - 1);
            inputs[size_t(i)]->SetValue64(values[size_t(i)]);
        }
        m.Run(0);
        plain.Settle(values.data());
        for (size_t o = 0; o < outputs.size(); ++o) {
            const NUML_UINTEGER& got = outputs[o]->ReadValueInPlace();
            const mixed::Bits& want = plain.value[size_t(d.outputs[o])];
            const std::vector<uint64_t> limbs = Limbs(got);
            for (size_t i = 0; i < limbs.size(); ++i)
                ASSERT_EQ(limbs[i], want.w[i]) << "output y" << o << " limb " << i << " in cycle " << cycle;
            ASSERT_FALSE(got.has_unknown() || got.get_flags()) << "output y" << o << " in cycle " << cycle;
        }
        m.Run(1);
        plain.Clock();
    }
    // Every node but the design inputs and outputs and the constant node is
    // the schedule's own.
    const Sim::Schedule& schedule = *m.GetSchedule();
    EXPECT_EQ(schedule.WordNodes(), instructions ? schedule.Positions() - size_t(d.Inputs()) - outputs.size() - 1 : 0u);
    EXPECT_TRUE(Sim::MessageList::Instance().Empty());
}

TEST(MixedDatapath, EveryOutputAgreesWithAPlainEvaluationOnBothPaths) {
    ketrel_case::Isolated([&] {
        struct Case {
            uint64_t seed;
            int cells;
            int maxDepth;
        };
        for (const Case& k : {Case{1, 300, 4}, Case{2, 2000, 12}, Case{3, 2000, 40}}) {
            const mixed::Datapath d = mixed::RandomDatapath(k.seed, k.cells, k.maxDepth);
            for (bool instructions : {true, false}) {
                SCOPED_TRACE("seed " + std::to_string(k.seed) + ", " + std::to_string(k.cells) + " cells" +
                             (instructions ? ", with the schedule's instructions" : ", through every Evaluate"));
                ExpectAgreesWithPlain(d, k.seed, instructions, 60);
            }
        }
    });
}

// 32-bit values that one-word instructions write whole (products of two
// 16-bit numbers, and what is made from them) read by the 32-bit forms of
// the wide cells: parity gates, bus multiplexers, the downshifters and
// adapters of operands taken from a bit above 0, registers and adders, and
// wide cells again behind them. Where every input reads such a number the
// schedule computes the cell in one word; the values must not change.
TEST(MixedDatapath, ThirtyTwoBitCellsOverWholeWordsAgreeWithAPlainEvaluation) {
    ketrel_case::Isolated([&] {
        mixed::Datapath d;
        auto input = [&](int width) {
            d.inputWidth.push_back(width);
            d.width.push_back(width);
            return d.Signals() - 1;
        };
        // A cell reading (signal, low bit) pairs; its first output's signal.
        auto cell = [&](mixed::Kind kind, int width, std::vector<std::pair<int, int>> in, int widthB = 1) {
            mixed::Cell c{kind};
            c.width = width;
            c.widthB = widthB;
            c.out = d.Signals();
            for (size_t k = 0; k < in.size(); ++k) c.in[k] = in[k].first, c.low[k] = in[k].second;
            d.cells.push_back(c);
            switch (kind) {
            case mixed::Kind::Add: d.width.push_back(width), d.width.push_back(1); break;
            case mixed::Kind::Mul: d.width.push_back(width + widthB); break;
            case mixed::Kind::Parity: d.width.push_back(1); break;
            default: d.width.push_back(width); break;
            }
            return c.out;
        };
        using K = mixed::Kind;
        const int x0 = input(16), x1 = input(16), x2 = input(16), x3 = input(16), x4 = input(64);
        const int p0 = cell(K::Mul, 16, {{x0, 0}, {x1, 0}}, 16);
        const int p1 = cell(K::Mul, 16, {{x2, 0}, {x3, 0}}, 16);
        const int parity = cell(K::Parity, 32, {{p0, 0}});
        const int choice = cell(K::Mux, 32, {{p0, 0}, {p1, 0}, {x0, 3}});
        const int shifted = cell(K::Mux, 32, {{p0, 5}, {p1, 9}, {parity, 0}});
        const int parity2 = cell(K::Parity, 32, {{shifted, 0}});
        const int choice2 = cell(K::Mux, 32, {{choice, 0}, {shifted, 0}, {parity2, 0}});
        const int reg = cell(K::Reg, 32, {{choice2, 0}});
        const int behindReg = cell(K::Mux, 32, {{reg, 0}, {choice, 1}, {x1, 0}});
        const int sum = cell(K::Add, 32, {{choice2, 0}, {p1, 0}, {x1, 15}});
        const int fromWide = cell(K::Mux, 32, {{x4, 0}, {choice2, 0}, {x2, 7}});
        const int parity3 = cell(K::Parity, 32, {{fromWide, 0}});
        const int product = cell(K::Mul, 32, {{choice2, 0}, {shifted, 2}}, 32);
        d.outputs = {parity,    choice, shifted, parity2,  choice2, reg,
                     behindReg, sum,    sum + 1, fromWide, parity3, product};
        for (bool instructions : {true, false}) {
            SCOPED_TRACE(instructions ? "with the schedule's instructions" : "through every Evaluate");
            ExpectAgreesWithPlain(d, 7, instructions, 200);
        }
    });
}

} // namespace
