// Circuits of design inputs, primitive cells and one library-module node
// each, co-simulated against GHDL: the simulator runs the node over the
// layer's model library, GHDL runs the same circuit with the module written
// in VHDL (data/vhdl/modules.vhd, the behaviour the layer documents). GHDL
// missing is a failure, not a skip. Where a circuit is meant to reach a
// corner (a FIFO written while full and read while empty, a counter wrapping
// at its modulus), the test checks that the stimulus reached it.

#include <algorithm>
#include <fstream>
#include <random>

#include "isolated_case.h"
#include "library_test_support.h"
#include "support/cosim.h"
#include "vexl_test_support.h"

using ketrel_cosim::Circuit;
using ketrel_cosim::CosimResult;
using ketrel_cosim::Stimulus;
using library_test::LibraryTest;

namespace {

// The cycles in which every named design input and output showed the given
// bits (outputs before the cycle's clock edge).
int Cycles(const Circuit& c, const CosimResult& r, const std::vector<std::pair<std::string, std::string>>& wanted) {
    // The wanted bits are compared as whole strings, highest bit first and as wide as the port, so
    // "1001" is 9 on a four-bit port. A signal with any other character or another length does not
    // match.
    int count = 0;
    for (size_t cycle = 0; cycle < r.simulated.size(); ++cycle) {
        bool all = true;
        // Every named signal must match in the same cycle; matches spread over different cycles do
        // not add up. An empty list would count every cycle.
        for (const auto& [name, bits] : wanted) {
            // A name that is neither an input nor an output leaves this false, so the count is 0
            // and a caller expecting more than 0 fails. A misspelt name therefore shows up as a
            // failed test.
            bool found = false;
            for (size_t i = 0; i < c.inputs.size(); ++i)
                if (c.inputs[i].name == name) found = r.stimulus[cycle][i] == bits;
            // Rows of the result are indexed by the position of the port in the circuit, so the
            // circuit passed in must be the one that was run. Outputs are searched after inputs
            // and would win if both had the same name.
            for (size_t j = 0; j < c.outputs.size(); ++j)
                if (c.outputs[j].name == name) found = r.simulated[cycle][j] == bits;
            all = all && found;
        }
        count += all;
    }
    return count;
}

// Agreement alone says little about a corner the stimulus never reached. Run therefore hands its
// result back, and tests that aim at a corner pass it to Cycles and demand a minimum count.
class LibraryCircuits : public LibraryTest {
protected:
    // Runs the circuit and expects agreement on every bit both sides know,
    // and no message of level 2 or above while building or running.
    CosimResult Run(const Circuit& c, int cycles, uint64_t seed) {
        const CosimResult r = ketrel_cosim::Cosimulate(c, cycles, seed);
        // EXPECT rather than ASSERT: googletest allows ASSERT only in functions returning void,
        // and here the result must still reach the caller after a mismatch.
        EXPECT_TRUE(r.Passed()) << r.Summary();
        EXPECT_EQ(r.buildMessages, std::vector<std::string>{});
        return r;
    }
};

// Only operand "a" goes through a register, so the multiplier pairs each "a" with the "b" of a
// later cycle. The enable is low now and then, so that values are also held inside the two-stage
// pipeline, and the rare clear empties it while in use.
TEST_F(LibraryCircuits, SignedMultiplierWithTwoStagesAndClockEnable) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const auto a = c.Input("a", 18, Stimulus::EdgeValues());
        const auto b = c.Input("b", 18, Stimulus::EdgeValues());
        const auto en = c.Input("en", 1, Stimulus::Ones(0.8));
        const auto clr = c.Input("clr", 1, Stimulus::Ones(0.03));
        const int reg = c.Add("Node_DFFE", {{"width", 18}});
        const int mult = c.Add("Node_LpmMult", {{"lpm_widtha", 18}, {"lpm_widthb", 18}, {"lpm_widthp", 36},
                                                {"lpm_pipeline", 2}},
                               {{"lpm_representation", "SIGNED"}});
        // The product also feeds a primitive cell, so the value handed on inside the circuit is
        // compared as well as the one at the output.
        const int parity = c.Add("Node_CombXor", {{"width", 36}});
        c.Connect(reg, "datain", a);
        c.Connect(mult, "dataa", Circuit::Of(reg, "dataout"));
        c.Connect(mult, "datab", b);
        c.Connect(mult, "clken", en);
        c.Connect(mult, "aclr", clr);
        c.Connect(parity, "datain", Circuit::Of(mult, "result"));
        c.Output("product", 36, Circuit::Of(mult, "result"));
        c.Output("parity", 1, Circuit::Of(parity, "dataout"));
        const CosimResult r = Run(c, 400, 11);
        // The most negative operands squared: 2^34 reached the output.
        EXPECT_GT(Cycles(c, r, {{"product", "0100" + std::string(32, '0')}}), 0);
    });
}

TEST_F(LibraryCircuits, AccumulatorWithLoadAndSubtract) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const auto data = c.Input("data", 8);
        const auto addSub = c.Input("add_sub", 1, Stimulus::Ones(0.6));
        const auto sload = c.Input("sload", 1, Stimulus::Ones(0.1));
        const auto clken = c.Input("clken", 1, Stimulus::Ones(0.9));
        const auto signData = c.Input("sign_data", 1, Stimulus::Ones(0.3, 10, 0));
        const auto cin = c.Input("cin", 1, Stimulus::Ones(0.5));
        const auto aclr = c.Input("aclr", 1, Stimulus::Ones(0.02));
        // The limit keeps its value for long stretches while the sum moves, so the comparator sees
        // the sum pass a fixed bound and not just two unrelated random numbers.
        const auto limit = c.Input("limit", 12, Stimulus::Every(50, 0));
        const int acc = c.Add("Node_PdcAccumulate", {{"width_in", 8}, {"width_out", 12}});
        const int cmp = c.Add("Node_UnsnCmpLE", {{"width", 12}});
        c.Connect(acc, "data", data);
        c.Connect(acc, "add_sub", addSub);
        c.Connect(acc, "sload", sload);
        c.Connect(acc, "clken", clken);
        c.Connect(acc, "sign_data", signData);
        c.Connect(acc, "cin", cin);
        c.Connect(acc, "aclr", aclr);
        c.Connect(cmp, "dataa", Circuit::Of(acc, "result"));
        c.Connect(cmp, "datab", limit);
        c.Output("sum", 12, Circuit::Of(acc, "result"));
        c.Output("cout", 1, Circuit::Of(acc, "cout"));
        c.Output("overflow", 1, Circuit::Of(acc, "overflow"));
        c.Output("below", 1, Circuit::Of(cmp, "out"));
        const CosimResult r = Run(c, 500, 12);
        // If "overflow" stayed 0 on both sides for the whole run, Run would pass without having
        // tested it. This requires at least one cycle in which the 12-bit sum left its range.
        EXPECT_GT(Cycles(c, r, {{"overflow", "1"}}), 0);
    });
}

TEST_F(LibraryCircuits, ModulusTenCounterFeedingAComparator) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const auto count = c.Input("count", 1, Stimulus::Ones(0.85));
        const auto clkEn = c.Input("clk_en", 1, Stimulus::Ones(0.95));
        // The direction holds for windows of 20 cycles. With the count and clock enables mostly
        // on, about 20 x 0.85 x 0.95 = 16 steps fall into one window, more than the modulus of 10,
        // so the counter can go all the way round in one direction.
        const auto updown = c.Input("updown", 1, Stimulus::Ones(0.7, 20, 0));
        const auto sclr = c.Input("sclr", 1, Stimulus::Ones(0.02));
        const auto sload = c.Input("sload", 1, Stimulus::Ones(0.03));
        const auto aclr = c.Input("aclr", 1, Stimulus::Ones(0.02));
        // Four bits can offer 10 to 15 to a load, values outside the counting range 0 to 9. Both
        // sides have to agree on those too.
        const auto data = c.Input("data", 4);
        const auto threshold = c.Input("threshold", 4, Stimulus::Every(40, 0));
        const int enable = c.Add("Node_DFFE_Bit");
        const int counter = c.Add("Node_Counter", {{"width", 4}, {"modulus", 10}});
        const int cmp = c.Add("Node_LpmCompare", {{"lpm_width", 4}});
        // The count request passes a register and so acts one cycle later than "clk_en", which is
        // connected directly.
        c.Connect(enable, "datain", count);
        c.Connect(counter, "cnt_en", Circuit::Of(enable, "dataout"));
        c.Connect(counter, "clk_en", clkEn);
        c.Connect(counter, "updown", updown);
        c.Connect(counter, "sclr", sclr);
        c.Connect(counter, "sload", sload);
        c.Connect(counter, "aclr", aclr);
        c.Connect(counter, "data", data);
        c.Connect(cmp, "dataa", Circuit::Of(counter, "q"));
        c.Connect(cmp, "datab", threshold);
        c.Output("q", 4, Circuit::Of(counter, "q"));
        c.Output("cout", 1, Circuit::Of(counter, "cout"));
        c.Output("eq", 16, Circuit::Of(counter, "eq"));
        c.Output("ageb", 1, Circuit::Of(cmp, "ageb"));
        c.Output("aeb", 1, Circuit::Of(cmp, "aeb"));
        const CosimResult r = Run(c, 600, 13);
        // The count reached its last value counting up and wrapped.
        EXPECT_GT(Cycles(c, r, {{"q", "1001"}, {"cout", "1"}}), 0);
    });
}

TEST_F(LibraryCircuits, ParallelAdderOfThreeOperands) {
    ketrel_case::Isolated([&] {
        Circuit c;
        // Three operands of 6 bits lie side by side in one 18-bit input, "width_in" times "size".
        // Changing either parameter means changing this width and that of the register.
        const auto operands = c.Input("operands", 18, Stimulus::EdgeValues());
        const auto clken = c.Input("clken", 1, Stimulus::Ones(0.85));
        const auto aclr = c.Input("aclr", 1, Stimulus::Ones(0.03));
        const int reg = c.Add("Node_DFFE", {{"width", 18}});
        const int add = c.Add("Node_ParallelAdd",
                              {{"width_in", 6}, {"size", 3}, {"width_out", 12}, {"shift", 1}, {"pipeline", 1}},
                              {{"representation", "SIGNED"}, {"msw", "YES"}});
        // The sum cannot reach -2048, the one 12-bit value whose magnitude does not fit: signed
        // 6-bit operands weighted 1, 2 and 4 give at most 7 x 32 = 224 either way.
        const int magnitude = c.Add("Node_Abs", {{"lpm_width", 12}});
        c.Connect(reg, "datain", operands);
        c.Connect(add, "data", Circuit::Of(reg, "dataout"));
        c.Connect(add, "clken", clken);
        c.Connect(add, "aclr", aclr);
        c.Connect(magnitude, "data", Circuit::Of(add, "result"));
        c.Output("sum", 12, Circuit::Of(add, "result"));
        c.Output("magnitude", 12, Circuit::Of(magnitude, "result"));
        Run(c, 400, 14);
    });
}

TEST_F(LibraryCircuits, RomWhoseFileLiesInTheDesignDirectory) {
    ketrel_case::Isolated([&] {
        // The directory has to outlive Run, because the ROM's contents are read from it while the
        // circuit is built and simulated.
        vexl_test::TempDir design("ketrel_rom_design");
        library_test::WriteRomFiles(design.path(), 15);
        Circuit c;
        // The "init_file" parameter below is a bare file name, so the ROM can be filled only if
        // this directory is known before the run starts.
        c.designDirectory = design.path();
        const auto x = c.Input("x", 5);
        const auto y = c.Input("y", 5, Stimulus::Under(4));
        const auto clocken = c.Input("clocken0", 1, Stimulus::Ones(0.85));
        const auto stall = c.Input("stall", 1, Stimulus::Ones(0.15));
        // The sum keeps five bits and wraps, for example 30 + 3 = 33 gives address 1, so each
        // address falls inside the 32 words.
        const int address = c.Add("Node_UnsnAdd_Sm", {{"width", 5}});
        // "numwords_a" 0: 2 to the power "widthad_a" words.
        const int rom = c.Add("Node_PdcSyncRam", {{"width_a", 8}, {"widthad_a", 5}, {"numwords_a", 0}},
                              {{"operation_mode", "ROM"}, {"init_file", "rom.hex"}});
        const int any = c.Add("Node_CombOr_Sm", {{"width", 8}});
        c.Connect(address, "dataa", x);
        c.Connect(address, "datab", y);
        c.Connect(rom, "address_a", Circuit::Of(address, "dataout"));
        c.Connect(rom, "clocken0", clocken);
        c.Connect(rom, "addressstall_a", stall);
        c.Connect(any, "datain", Circuit::Of(rom, "q_a"));
        c.Output("q_a", 8, Circuit::Of(rom, "q_a"));
        c.Output("q_b", 8, Circuit::Of(rom, "q_b"));
        c.Output("eccstatus", 2, Circuit::Of(rom, "eccstatus"));
        c.Output("nonzero", 1, Circuit::Of(any, "dataout"));
        Run(c, 300, 15);
    });
}

TEST_F(LibraryCircuits, DualPortRamWrittenAndReadInTheSameCycles) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const auto data = c.Input("data", 8);
        const auto wraddress = c.Input("wraddress", 4);
        const auto other = c.Input("other", 4);
        // Each bit of "same" selects one address bit: with "other" 0011, "wraddress" 1010 and
        // "same" 1100 the read address is 1011. Mixed patterns thus give addresses partly shared
        // with the write.
        const auto same = c.Input("same", 4, Stimulus::Ones(0.6));
        const auto rdclken = c.Input("rdclken", 1, Stimulus::Ones(0.85));
        const auto wrclken = c.Input("wrclken", 1, Stimulus::Ones(0.85));
        const auto rden = c.Input("rden", 1, Stimulus::Ones(0.75));
        const auto wren = c.Input("wren", 1, Stimulus::Ones(0.6));
        // The read address is the write address while "same" is all ones.
        const int pick = c.Add("Node_MuxSmall", {{"width", 4}});
        const int ram = c.Add("Node_RamDP", {{"width", 8}, {"addr_wid", 4}, {"ram_size", 16}});
        c.Connect(pick, "dataa", other);
        c.Connect(pick, "datab", wraddress);
        c.Connect(pick, "outputselect", same);
        c.Connect(ram, "data", data);
        c.Connect(ram, "wraddress", wraddress);
        c.Connect(ram, "rdaddress", Circuit::Of(pick, "dataout"));
        c.Connect(ram, "rdclken", rdclken);
        c.Connect(ram, "wrclken", wrclken);
        c.Connect(ram, "rden", rden);
        c.Connect(ram, "wren", wren);
        c.Output("q", 8, Circuit::Of(ram, "q"));
        const CosimResult r = Run(c, 500, 16);
        // All four bits of "same" are ones in about 0.6^4 = 0.13 of the cycles; with the three
        // enables (0.6, 0.85, 0.85) about 28 of 500 cycles qualify, so a bound of 20 leaves some
        // room. Lowering a share or the cycle count can break it. Addresses equal by mere chance
        // are not counted.
        EXPECT_GT(Cycles(c, r, {{"same", "1111"}, {"wren", "1"}, {"wrclken", "1"}, {"rdclken", "1"}}), 20);
    });
}

TEST_F(LibraryCircuits, MultiplyAddOfFourProductsWithRegisteredInputs) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const auto dataa = c.Input("dataa", 24, Stimulus::EdgeValues());
        const auto datab = c.Input("datab", 20);
        const auto ena = c.Input("ena0", 1, Stimulus::Ones(0.85));
        const auto aclr3 = c.Input("aclr3", 1, Stimulus::Ones(0.03));
        const auto aclr0 = c.Input("aclr0", 1, Stimulus::Ones(0.03));
        const auto ref = c.Input("ref", 16, Stimulus::Every(30, 0));
        // Four 6-bit and four 5-bit operands make up the 24 and 20 input bits. The first three
        // products are added and the fourth subtracted. With "a" from -32 to 31 and "b" from 0 to
        // 31, the result stays between -3937 and 3875 and fits 16 bits.
        const int madd = c.Add("Node_PdcMultAdd", {{"number_of_multipliers", 4}, {"width_a", 6}, {"width_b", 5},
                                                   {"width_result", 16}},
                               {{"representation_a", "SIGNED"}, {"representation_b", "UNSIGNED"},
                                {"multiplier1_direction", "ADD"}, {"multiplier3_direction", "SUB"}});
        // The comparison has to be signed because the result goes below zero: read as unsigned, -1
        // would be 65535 and compare as the largest value.
        const int cmp = c.Add("Node_SignCmpLE", {{"width", 16}});
        c.Connect(madd, "dataa", dataa);
        c.Connect(madd, "datab", datab);
        c.Connect(madd, "ena0", ena);
        c.Connect(madd, "aclr3", aclr3);
        c.Connect(madd, "aclr0", aclr0);
        c.Connect(cmp, "dataa", Circuit::Of(madd, "result"));
        c.Connect(cmp, "datab", ref);
        c.Output("result", 16, Circuit::Of(madd, "result"));
        c.Output("scanouta", 6, Circuit::Of(madd, "scanouta"));
        c.Output("scanoutb", 5, Circuit::Of(madd, "scanoutb"));
        c.Output("saturated", 1, Circuit::Of(madd, "mult2_is_saturated"));
        c.Output("below", 1, Circuit::Of(cmp, "out"));
        Run(c, 400, 17);
    });
}

TEST_F(LibraryCircuits, GrayCounter) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const auto cntEn = c.Input("cnt_en", 1, Stimulus::Ones(0.8));
        const auto clkEn = c.Input("clk_en", 1, Stimulus::Ones(0.9));
        // A window of 25 cycles holds about 25 x 0.8 x 0.9 = 18 steps, enough to pass through all
        // 16 codes in one direction.
        const auto updown = c.Input("updown", 1, Stimulus::Ones(0.4, 25, 0));
        const auto aclr = c.Input("aclr", 1, Stimulus::Ones(0.02));
        const auto sclr = c.Input("sclr", 1, Stimulus::Ones(0.02));
        const int gray = c.Add("Node_GrayCounter", {{"width", 4}, {"pvalue", 5}});
        // The parity of a Gray code equals the lowest bit of its binary count, so it flips with
        // every step: 5 is 0111 in Gray code, with three ones and parity 1.
        const int parity = c.Add("Node_CombXor_Sm", {{"width", 4}});
        c.Connect(gray, "cnt_en", cntEn);
        c.Connect(gray, "clk_en", clkEn);
        c.Connect(gray, "updown", updown);
        c.Connect(gray, "aclr", aclr);
        c.Connect(gray, "sclr", sclr);
        c.Connect(parity, "datain", Circuit::Of(gray, "q"));
        c.Output("q", 4, Circuit::Of(gray, "q"));
        c.Output("qbin", 4, Circuit::Of(gray, "qbin"));
        c.Output("parity", 1, Circuit::Of(parity, "dataout"));
        Run(c, 400, 18);
    });
}

// The requests change in windows of 12 cycles, so that the FIFO fills while
// only writes are asked for and drains while only reads are.
Circuit FifoCircuit(const char* cls, bool single) {
    Circuit c;
    const auto data = c.Input("data", 8);
    // One window of 12 writes without reads overfills either FIFO, which hold 6 and 8 words, so
    // writes continue after it is full. Larger FIFOs need longer windows.
    const auto wrreq = c.Input("wrreq", 1, Stimulus::Ones(0.5, 12, 0));
    const auto rdreq = c.Input("rdreq", 1, Stimulus::Ones(0.5, 12, 5));
    const auto aclr = c.Input("aclr", 1, Stimulus::Ones(0.01));
    const int reg = c.Add("Node_DFFE", {{"width", 8}});
    // The word counts must fit "lpm_widthu": 6 words fit in 3 bits, while a full count of 8 needs
    // 4 bits, since 3 bits would show it as 0.
    const int fifo = single ? c.Add(cls,
                                    {{"lpm_width", 8}, {"lpm_widthu", 3}, {"lpm_numwords", 6}, {"almost_full_value", 4},
                                     {"almost_empty_value", 2}},
                                    {{"lpm_showahead", "ON"}})
                            : c.Add(cls, {{"lpm_width", 8}, {"lpm_widthu", 4}, {"lpm_numwords", 8}});
    // Only the data is registered, not the requests, so a write stores the value "data" had one
    // cycle before.
    c.Connect(reg, "datain", data);
    c.Connect(fifo, "data", Circuit::Of(reg, "dataout"));
    c.Connect(fifo, "wrreq", wrreq);
    c.Connect(fifo, "rdreq", rdreq);
    c.Connect(fifo, "aclr", aclr);
    if (single) {
        // The synchronous clear exists on the single-clock FIFO alone. Being added here, it
        // becomes the last input, which does no harm because Cycles finds ports by name.
        const auto sclr = c.Input("sclr", 1, Stimulus::Ones(0.01));
        c.Connect(fifo, "sclr", sclr);
        for (const char* out : {"full", "empty", "almost_full", "almost_empty"}) c.Output(out, 1, Circuit::Of(fifo, out));
        c.Output("usedw", 3, Circuit::Of(fifo, "usedw"));
    } else {
        for (const char* out : {"rdfull", "wrfull", "rdempty", "wrempty"}) c.Output(out, 1, Circuit::Of(fifo, out));
        c.Output("rdusedw", 4, Circuit::Of(fifo, "rdusedw"));
        c.Output("wrusedw", 4, Circuit::Of(fifo, "wrusedw"));
    }
    c.Output("q", 8, Circuit::Of(fifo, "q"));
    return c;
}

TEST_F(LibraryCircuits, SingleClockFifoWithShowaheadFilledPastFullAndReadPastEmpty) {
    ketrel_case::Isolated([&] {
        const Circuit c = FifoCircuit("Node_SnglFifo", true);
        const CosimResult r = Run(c, 500, 19);
        // Outputs are taken before the clock edge, so "full" together with "wrreq" means the write
        // meets a full FIFO at that edge. Requiring "rdreq" 0 rules out a read that would make
        // room in the same cycle.
        EXPECT_GT(Cycles(c, r, {{"full", "1"}, {"wrreq", "1"}, {"rdreq", "0"}}), 0);
        EXPECT_GT(Cycles(c, r, {{"empty", "1"}, {"rdreq", "1"}, {"wrreq", "0"}}), 0);
    });
}

TEST_F(LibraryCircuits, DualClockFifoFilledPastFullAndReadPastEmpty) {
    ketrel_case::Isolated([&] {
        const Circuit c = FifoCircuit("Node_DualFifo", false);
        const CosimResult r = Run(c, 500, 20);
        // Each request is paired with the flag of its own side, "wrfull" for writes and "rdempty"
        // for reads, since the other side's flag need not change in the same cycle.
        EXPECT_GT(Cycles(c, r, {{"wrfull", "1"}, {"wrreq", "1"}, {"rdreq", "0"}}), 0);
        EXPECT_GT(Cycles(c, r, {{"rdempty", "1"}, {"rdreq", "1"}, {"wrreq", "0"}}), 0);
    });
}

} // namespace
