// Circuits written as netlist text, read by the front end with the project's
// cell-name map, saved, loaded, built and co-simulated against GHDL running
// the same circuits: one hundred random circuits whose inputs take random
// concatenations of part selects, inversions and constants. GHDL missing is a
// failure, not a skip.

#include <gtest/gtest.h>

#include "support/circuit_database.h"
#include "support/random_circuit.h"

namespace {

// Twenty groups of five circuits, each group a CTest case of its own.
class RandomNetlistTextsAgainstGhdl : public ::testing::TestWithParam<int> {};

TEST_P(RandomNetlistTextsAgainstGhdl, AgreeOnEveryKnownBit) {
    for (int i = 0; i < 5; ++i) {
        const uint64_t seed = 5000 + uint64_t(GetParam()) * 5 + uint64_t(i);
        const int cells = 40 + int((seed * 53) % 200);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(cells) + " cells");
        const ketrel_cosim::Circuit circuit = ketrel_cosim::RandomSlicedCircuit(seed, cells);
        const ketrel_cosim::CosimResult r = ketrel_cosim::CosimulateThroughText(circuit, 200, seed + 3);
        EXPECT_TRUE(r.Passed()) << r.Summary();
        EXPECT_GT(r.comparedBits, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomNetlistTextsAgainstGhdl, ::testing::Range(0, 20));

} // namespace
