// Deep loop-free logic: seeded word-level datapaths whose combinational depth
// between registers runs to hundreds of levels and whose values change in
// nearly every cell every cycle, their cells listed in shuffled order and
// some operands taken through slices (so the builder's linker adds
// downshifters after all the cells). Against GHDL through the co-simulation
// support, as netlist text against the datapath's own VHDL (GHDL missing is
// a failure, not a skip), and through a database against a plain evaluation
// written here that computes every cell once per cycle in the description's
// topological order, counting the simulator's evaluations: no node may be
// evaluated twice in one settle and no loop may be reported. A schedule that
// evaluates a node before its drivers evaluates such logic again and again,
// more often the deeper it is, until the settle limit cuts it off.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "alloc_counter.h"
#include "isolated_case.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "scratch_dir.h"
#include "support/circuit_database.h"
#include "support/cosim.h"
#include "support/random_circuit.h"
#include "support/random_datapath.h"

namespace {

using ketrel_datapath::Datapath;
using ketrel_datapath::Kind;

TEST(DeepLogicAgainstGhdl, HundredsOfLevelsAgreeOnEveryBit) {
    ketrel_case::Isolated([&] {
        constexpr int kCycles = 12;
        const Datapath d = ketrel_datapath::RandomDatapath(150, 2000, 0);
        ASSERT_GE(d.MaxDepth(), 600) << "the fixture is meant to be deep";
        // As netlist text, its cells in shuffled order, parsed and built: the
        // linker adds the downshifters of the sliced operands after every cell.
        // GHDL runs the datapath's own VHDL.
        const ostrel_test::ScratchDir scratch("ketrel_deep");
        ketrel_cosim::Circuit circuit = ketrel_cosim::DatapathCircuit(d, 11);
        circuit.topVhdlFile = (std::filesystem::path(scratch.path()) / "datapath.vhd").string();
        std::ofstream(circuit.topVhdlFile) << ketrel_cosim::DatapathVhdl(d);
        const ketrel_cosim::CosimResult r = ketrel_cosim::CosimulateThroughText(circuit, kCycles, 7);
        EXPECT_TRUE(r.Passed()) << r.Summary();
        EXPECT_GT(r.comparedBits, long(kCycles) * 16 * 16);
        // Two settles a cycle, each evaluating every node at most once.
        EXPECT_LE(r.largestSettle, r.nodes);
    });
}

// The graph of a circuit built by the builder from its database.
ketrel_cosim::Graph ThroughDatabase(const ketrel_cosim::Circuit& original) {
    const ketrel_cosim::Circuit circuit = ketrel_cosim::ForBuilder(original);
    const std::string file =
        (std::filesystem::temp_directory_path() / ("ketrel_deep_" + std::to_string(::getpid()) + ".simdb")).string();
    ketrel_cosim::Graph graph = ketrel_cosim::BuildThroughFile(circuit, *ketrel_cosim::DatabaseOf(circuit), file);
    std::filesystem::remove(file);
    Sim::MessageList::Instance().Clear();  // the build's notes
    return graph;
}

// Deep and shallow datapaths of several sizes, each run for 60 cycles, with
// inputs written, Run(0), outputs read, then Run(1) as the co-simulation
// does. Every settle evaluates at most every node once.
TEST(DeepLogicAgainstPlainEvaluation, EachCellAtMostOncePerSettle) {
    ketrel_case::Isolated([&] {
        struct Case {
            uint64_t seed;
            int cells;
            int maxDepth;
            uint64_t shuffle;  // 0: the cells made in topological order
        };
        for (const Case& k : {Case{1, 300, 0, 0}, Case{2, 300, 0, 5}, Case{3, 2000, 0, 6}, Case{4, 2000, 12, 7},
                              Case{5, 5000, 0, 8}, Case{6, 5000, 0, 0}}) {
            SCOPED_TRACE("seed " + std::to_string(k.seed) + ", " + std::to_string(k.cells) + " cells, depth bound " +
                         std::to_string(k.maxDepth) + ", shuffle " + std::to_string(k.shuffle));
            const Datapath d = ketrel_datapath::RandomDatapath(k.seed, k.cells, k.maxDepth);
            if (k.maxDepth == 0)
                EXPECT_GT(d.MaxDepth(), k.cells / 5);
            else
                EXPECT_LE(d.MaxDepth(), k.maxDepth);
            const std::vector<int> place = ketrel_cosim::Place(d, k.shuffle);
            ketrel_cosim::Graph graph = ThroughDatabase(ketrel_cosim::DatapathCircuit(d, k.shuffle));
            ketrel_datapath::Plain plain(d);
            std::mt19937_64 g(k.seed);
            Sim::Manager& m = *graph.manager;
            for (int cycle = 0; cycle < 60; ++cycle) {
                std::vector<uint32_t> in(size_t(d.inputs));
                for (int i = 0; i < d.inputs; ++i) {
                    in[size_t(i)] = uint32_t(g()) & 0xFFFF;
                    graph.inputs[size_t(i)]->SetValue64(in[size_t(i)]);
                }
                m.Run(0);
                plain.Settle(in.data());
                const size_t nodes = m.GetSchedule()->allNodes.size();
                ASSERT_LE(m.GetSchedule()->lastSettleEvaluations, nodes) << "cycle " << cycle;
                for (size_t o = 0; o < d.outputs.size(); ++o)
                    ASSERT_EQ(graph.outputs[o]->ReadValue64(), plain.value[size_t(d.outputs[o])])
                        << "y" << o << " at cycle " << cycle;
                m.Run(1);
                plain.Clock();
                plain.Settle(in.data());
                ASSERT_LE(m.GetSchedule()->lastSettleEvaluations, nodes) << "cycle " << cycle;
                // After the edge, every cell's output as the plain evaluation has it.
                for (size_t c = 0; c < d.cells.size(); ++c) {
                    Sim::Node_Base* node = graph.cells[size_t(place[c])];
                    ASSERT_EQ(node->GetPort("dataout")->GetInt(), plain.value[size_t(d.cells[c].out)])
                        << "cell " << c << " at cycle " << cycle;
                }
            }
            
            EXPECT_EQ(m.GetSchedule()->LoopNodes(), 0u);
            EXPECT_TRUE(Sim::MessageList::Instance().Empty());
        }
    });
}

// Once built, settles allocate nothing: a deep datapath with wide cells of
// 33 to 64 bits beside it (a 48-bit adder, a 40-bit bitwise multiplexer, a
// 64-bit register fed back through them).
TEST(DeepLogicAgainstPlainEvaluation, SettlesAllocateNothing) {
    ketrel_case::Isolated([&] {
        ketrel_cosim::Circuit c = ketrel_cosim::DatapathCircuit(ketrel_datapath::RandomDatapath(9, 1000, 0));
        const auto a = c.Input("wa", 48), b = c.Input("wb", 40), s = c.Input("ws", 40);
        const int reg = c.Add("Node_DFFE", {{"width", 64}});
        const int add = c.Add("Node_UnsnAdd", {{"width_a", 48}, {"width_b", 64}, {"width_o", 48}});
        const int mux = c.Add("Node_Mux2to1", {{"width", 40}});
        c.Connect(add, "dataa", a);
        c.Connect(add, "datab", ketrel_cosim::Circuit::Of(reg, "dataout"));
        c.Connect(mux, "dataa", ketrel_cosim::Circuit::Of(add, "dataout"));
        c.Connect(mux, "datab", b);
        c.Connect(mux, "outputselect", s);
        c.Connect(reg, "datain", ketrel_cosim::Circuit::Of(mux, "dataout"));
        c.Output("wide", 64, ketrel_cosim::Circuit::Of(reg, "dataout"));
        ketrel_cosim::Graph graph = ThroughDatabase(c);
        ASSERT_TRUE(graph.error.empty()) << graph.error;
        std::mt19937_64 g(3);
        auto cycle = [&] {
            for (Sim::Node_Perimeter_In* in : graph.inputs) in->SetValue64(g());
            graph.manager->Run(1);
        };
        cycle();  // builds the schedule
        uint64_t evaluations = 0;
        size_t allocations = 0;
        {
            alloc_counter::Scope scope;
            const uint64_t before = graph.manager->GetSchedule()->evaluations;
            for (int k = 0; k < 50; ++k) cycle();
            evaluations = graph.manager->GetSchedule()->evaluations - before;
            allocations = scope.Count();
        }
        EXPECT_GT(evaluations, 50u * 100);
        EXPECT_EQ(allocations, 0u);
        EXPECT_NE(graph.outputs.back()->ReadValue64(), 0u);
        EXPECT_TRUE(Sim::MessageList::Instance().Empty());
    });
}

} // namespace
