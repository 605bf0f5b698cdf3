// Databases made through the netlist database's interface, saved as SimDB
// files, loaded into fresh netlists, built by the builder and co-simulated
// against GHDL running the same circuits: circuits that take every path of
// the port linker, one library module of each kind, and fifty random circuits
// whose inputs take random concatenations of slices. GHDL missing is a
// failure, not a skip.

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "isolated_case.h"
#include "library_test_support.h"
#include "support/circuit_database.h"
#include "support/random_circuit.h"
#include "vexl_test_support.h"

using ketrel_cosim::Circuit;
using ketrel_cosim::CosimResult;
using ketrel_cosim::Slice;
using ketrel_cosim::Source;
using ketrel_cosim::Stimulus;

namespace {

// Two bit positions are in play: ownLow counts in the input being driven, sourceLow in the port
// that is read. Bits(k, 8, 4, 0) puts k[3:0] on input bits 8 to 11. Inversion applies to the slice
// alone, not to the whole input.
Slice Bits(Source source, int ownLow, int width, int sourceLow, bool inverted = false) {
    Slice s;
    s.source = source;
    s.ownLow = ownLow;
    s.width = width;
    s.sourceLow = sourceLow;
    s.inverted = inverted;
    return s;
}

// Leaves source as a default Slice has it and sets the constant instead. The value is the bit
// repeated over the slice, not a number spread across it: Constant(1, 2, 2) drives bits 2 and 3
// both to one. With inverted set, a constant one reads as zeros.
Slice Constant(int value, int ownLow, int width, bool inverted = false) {
    Slice s;
    s.constant = value;
    s.ownLow = ownLow;
    s.width = width;
    s.inverted = inverted;
    return s;
}

class DatabaseCircuits : public library_test::LibraryTest {
protected:
    // The build messages must equal the given list exactly, in order. With the default empty list
    // a single warning from the builder fails the case, even when each simulated bit agrees with
    // GHDL.
    CosimResult Run(const Circuit& c, int cycles, uint64_t seed, std::vector<std::string> buildMessages = {}) {
        const CosimResult r =
            ketrel_cosim::CosimulateThroughDatabase(c, cycles, seed, library_test::VexlBin());
        EXPECT_TRUE(r.Passed()) << r.Summary();
        EXPECT_EQ(r.buildMessages, buildMessages);
        return r;
    }
    // The same circuit once more as netlist text read by the front end (the
    // library modules under their names in the project's map).
    void RunThroughText(const Circuit& c, int cycles, uint64_t seed) {
        const CosimResult r = ketrel_cosim::CosimulateThroughText(c, cycles, seed, library_test::VexlBin());
        EXPECT_TRUE(r.Passed()) << "through text: " << r.Summary();
        EXPECT_EQ(r.buildMessages, std::vector<std::string>{});
    }
};

// Every path of the linker in one circuit: direct links, downshifted slices
// (two readers sharing one downshifter), concatenations through adapters on
// the one-word and on the wide path, inverted links, inverted and wide
// constants, and floating inputs that read the undefined constant.
TEST_F(DatabaseCircuits, EveryPathOfThePortLinker) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const Source a = c.Input("a", 16);
        const Source b = c.Input("b", 40);
        const Source k = c.Input("k", 8);
        // Direct links, one of them inverted.
        const int reg = c.Add("Node_DFFE", {{"width", 16}});
        c.Connect(reg, "datain", a);
        c.ConnectSlices(reg, "ena", {Bits(k, 0, 16, 0, true)});
        // Two readers of a from bit 8: one shared downshifter, one reader inverted.
        const int add = c.Add("Node_UnsnAdd_Sm", {{"width_a", 8}, {"width_b", 8}, {"width_o", 9}});
        // Both operands read a[15:8], so datab is the bitwise complement of dataa: with 0x0F in
        // that byte the adder gets 0x0F and 0xF0.
        c.ConnectSlices(add, "dataa", {Bits(a, 0, 8, 8)});
        c.ConnectSlices(add, "datab", {Bits(a, 0, 8, 8, true)});
        c.ConnectSlices(add, "cin", {Bits(Circuit::Of(reg, "dataout"), 0, 1, 3)});
        // A one-word adapter: {k[3:0], a[15:12] inverted, ones, zeros}.
        const int mux = c.Add("Node_BusMux2", {{"width_a", 16}, {"width_b", 16}, {"width_o", 16}});
        c.ConnectSlices(mux, "dataa",
                        {Constant(0, 0, 2), Constant(1, 2, 2), Bits(a, 4, 4, 12, true), Bits(k, 8, 4, 0)});
        // Out of list order, with an inverted one (dropped) and an inverted zero.
        c.ConnectSlices(mux, "datab", {Bits(Circuit::Of(reg, "dataout"), 8, 8, 4), Constant(1, 0, 4, true),
                                       Constant(0, 4, 4, true)});
        c.ConnectSlices(mux, "select", {Bits(k, 0, 1, 7)});
        // A wide adapter: {b, ~a, a one of 36 bits, an inverted one of 33 bits}.
        const int wide = c.Add("Node_CombXor", {{"width", 125}});
        // The slices must fill the 125 bits declared above: 40 + 16 + 36 + 33. Both constants pass
        // 32 bits, beyond which the database no longer keeps a one as a link to its one port: as
        // kdb_netlist_test.cpp shows, a 33-bit one is stored as an inverted zero. The last slice
        // asks for the inverse of such a one, so the two inversions have to cancel.
        c.ConnectSlices(wide, "datain", {Bits(b, 0, 40, 0), Bits(a, 40, 16, 0, true), Constant(1, 56, 36),
                                         Constant(1, 92, 33, true)});
        const int wideOr = c.Add("Node_CombOr", {{"width", 70}});
        // Bits 0 to 29 take b[39:10] and bits 30 to 69 take all of b inverted, so one source
        // appears twice in one concatenation at different offsets.
        c.ConnectSlices(wideOr, "datain", {Bits(b, 0, 30, 10), Bits(b, 30, 40, 0, true)});
        // Floating inputs: one narrow (reads 0), one wide (reads undefined).
        const int floating = c.Add("Node_CombAnd_Sm", {{"width_datain", 8}});
        // Only bits 4 to 7 have a source. The gap at bits 0 to 3 is enough for the port to be
        // reported as floating, under the name c5.datain.
        c.ConnectSlices(floating, "datain", {Bits(k, 4, 4, 0)});
        const int floatingWide = c.Add("Node_BufDrn", {{"width", 36}});
        // An empty list leaves the whole port without a source, unlike the partly linked one
        // above.
        c.ConnectSlices(floatingWide, "datain", {});
        // Design outputs: sliced, and straight.
        c.Output("q", 16, Circuit::Of(reg, "dataout"));
        c.Output("sum", 9, Circuit::Of(add, "dataout"));
        c.Output("muxed", 16, Circuit::Of(mux, "dataout"));
        c.Output("parity", 1, Circuit::Of(wide, "dataout"));
        c.Output("any", 1, Circuit::Of(wideOr, "dataout"));
        c.Output("none", 1, Circuit::Of(floating, "dataout"));
        c.Output("drained", 36, Circuit::Of(floatingWide, "dataout"), true);
        // Bits 0 to 7 are b[39:32], 8 to 23 the inverted register, 24 to 47 ones: 8 + 16 + 24
        // makes the 48 declared.
        c.OutputSlices("joined", 48, {Bits(b, 0, 8, 32), Bits(Circuit::Of(reg, "dataout"), 8, 16, 0, true),
                                      Constant(1, 24, 24)});
        c.OutputSlices("shifted", 12, {Bits(b, 0, 12, 30, true)});
        // Bit 0 has no source, which makes this a floating design output; the message names it
        // (top).floats.
        c.OutputSlices("floats", 8, {Bits(a, 1, 7, 0)});
        // The result is checked piece by piece here, because this circuit is meant to give build
        // messages and an undefined output. The names c5 and c6 expected below follow the order of
        // the Add calls, counted from c0, so a cell added before them changes the expected text.
        const CosimResult r = ketrel_cosim::CosimulateThroughDatabase(c, 300, 41);
        // Design outputs are linked before node inputs.
        EXPECT_EQ(r.buildMessages,
                  (std::vector<std::string>{"2:Found a floating input port    (unconnected: (top).floats)",
                                            "2:Found a floating input port    (unconnected: c5.datain)",
                                            "2:Found a floating input port    (unconnected: c6.datain)"}));
        // The wide floating input reads the undefined constant, which reaches
        // "drained" (and is reported there); every other bit agrees.
        EXPECT_TRUE(r.buildError.empty()) << r.buildError;
        EXPECT_TRUE(r.ghdl.ok()) << r.Summary();
        // One response line per cycle shows that GHDL ran to the end; without this, zero
        // mismatches could also come from a run that stopped early.
        EXPECT_EQ(r.responseLines, r.cycles);
        EXPECT_EQ(r.mismatches, 0) << r.Summary();
        // Zero mismatches would mean nothing for an output whose bits were never compared, so each
        // one other than "drained" must have some compared bits.
        for (const auto& [name, bits] : r.compared) {
            if (name != "drained") {
                EXPECT_GT(bits, 0) << name;
            }
        }
        // rfind with position 0 tests for a prefix, so the first message may end in any detail,
        // while the second must match whole. A message about another port fails here.
        for (const std::string& m : r.messages)
            EXPECT_TRUE(m.rfind("2:Output value on port drained is undefined", 0) == 0 ||
                        m == "2:No further undefined values will be reported for port drained")
                << m;
        // The loop has no bound and relies on an output named "drained" being declared above. The
        // index, 6 here, then picks the same output from each simulated cycle, whose values stand
        // in the order of c.outputs.
        size_t drained = 0;
        while (c.outputs[drained].name != "drained") ++drained;
        int undefined = 0;
        // Each cycle adds one at most, however many X digits it holds, so the total equals the
        // cycle count only if the output was undefined in every cycle.
        for (const auto& cycle : r.simulated) undefined += cycle[drained].find('X') != std::string::npos;
        EXPECT_EQ(undefined, r.cycles);
    });
}

// One library module of each kind, with sliced inputs.
TEST_F(DatabaseCircuits, MultiplierAndAccumulator) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const Source a = c.Input("a", 24, Stimulus::EdgeValues());
        const Source en = c.Input("en", 1, Stimulus::Ones(0.8));
        const Source ctl = c.Input("ctl", 8, Stimulus::Ones(0.5, 4, 0));
        const int mult = c.Add("Node_LpmMult", {{"lpm_widtha", 12}, {"lpm_widthb", 12}, {"lpm_widthp", 24},
                                                {"lpm_pipeline", 1}},
                               {{"lpm_representation", "SIGNED"}});
        // The operands share a[23:18], upright in dataa and inverted in datab. For a = 0xFC0003,
        // dataa is 0xFC0 and datab is 0x003, which as signed 12-bit numbers are -64 and 3, with
        // the product -192.
        c.ConnectSlices(mult, "dataa", {Bits(a, 0, 12, 12)});
        c.ConnectSlices(mult, "datab", {Bits(a, 0, 6, 0), Bits(a, 6, 6, 18, true)});
        c.Connect(mult, "clken", en);
        const int acc = c.Add("Node_PdcAccumulate", {{"width_in", 8}, {"width_out", 12}});
        // Takes the top byte of the 24-bit product, so the accumulator's input depends on the
        // multiplier's registered output: a product of -192 (0xFFFF40) hands it 0xFF.
        c.ConnectSlices(acc, "data", {Bits(Circuit::Of(mult, "result"), 0, 8, 16)});
        c.ConnectSlices(acc, "add_sub", {Bits(ctl, 0, 1, 1)});
        c.ConnectSlices(acc, "clken", {Bits(en, 0, 1, 0)});
        c.Output("product", 24, Circuit::Of(mult, "result"));
        c.Output("sum", 12, Circuit::Of(acc, "result"));
        c.Output("overflow", 1, Circuit::Of(acc, "overflow"));
        Run(c, 300, 42);
        // Same circuit, cycle count and seed as the run above, so a failure in only one of the two
        // points at the way the netlist was loaded. The checks in Run are not fatal, so this run
        // takes place even when the first one fails a check.
        RunThroughText(c, 300, 42);
    });
}

TEST_F(DatabaseCircuits, CounterGrayCounterAndParallelAdder) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const Source x = c.Input("x", 18, Stimulus::EdgeValues());
        const Source ctl = c.Input("ctl", 6, Stimulus::Ones(0.85));
        const Source rare = c.Input("rare", 4, Stimulus::Ones(0.03));
        // Four bits could count to 15; the modulus of 10 makes the counter wrap after 9.
        const int counter = c.Add("Node_Counter", {{"width", 4}, {"modulus", 10}});
        c.ConnectSlices(counter, "cnt_en", {Bits(ctl, 0, 1, 0)});
        c.ConnectSlices(counter, "sclr", {Bits(rare, 0, 1, 1)});
        c.ConnectSlices(counter, "data", {Bits(x, 0, 2, 0), Bits(x, 2, 2, 8, true)});
        const int gray = c.Add("Node_GrayCounter", {{"width", 4}, {"pvalue", 5}});
        c.ConnectSlices(gray, "cnt_en", {Bits(ctl, 0, 1, 2)});
        c.ConnectSlices(gray, "aclr", {Bits(rare, 0, 1, 3)});
        const int add = c.Add("Node_ParallelAdd", {{"width_in", 6}, {"size", 3}, {"width_out", 12}, {"shift", 1}, {"pipeline", 1}},
                              {{"representation", "SIGNED"}, {"msw", "YES"}});
        // Three operands of 6 bits lie end to end. The middle one joins the counter's four bits
        // with two constant ones on top, so as a signed number it is negative throughout: a count
        // of 0 gives 110000, or -16, and a count of 9 gives 111001, or -7.
        c.ConnectSlices(add, "data", {Bits(x, 0, 6, 12, true), Bits(Circuit::Of(counter, "q"), 6, 4, 0),
                                      Constant(1, 10, 2), Bits(x, 12, 6, 0)});
        c.Output("q", 4, Circuit::Of(counter, "q"));
        c.Output("gray", 4, Circuit::Of(gray, "q"));
        c.Output("sum", 12, Circuit::Of(add, "result"));
        Run(c, 400, 43);
        RunThroughText(c, 400, 43);
    });
}

TEST_F(DatabaseCircuits, RomDualPortRamAndMultiplyAdd) {
    ketrel_case::Isolated([&] {
        // The circuit refers to this directory for rom.hex, so it has to last until both runs at
        // the end of the case are over.
        vexl_test::TempDir design("ketrel_db_rom");
        library_test::WriteRomFiles(design.path(), 44);
        Circuit c;
        c.designDirectory = design.path();
        const Source x = c.Input("x", 16);
        const Source en = c.Input("en", 4, Stimulus::Ones(0.8));
        const int rom = c.Add("Node_PdcSyncRam", {{"width_a", 8}, {"widthad_a", 5}, {"numwords_a", 0}},
                              {{"operation_mode", "ROM"}, {"init_file", "rom.hex"}});
        // The low three address bits are x[15:13] and the high two are x[1:0] inverted: x = 0xA001
        // gives 5 + 2 * 8 = 21, within the 32 words that five address bits reach.
        c.ConnectSlices(rom, "address_a", {Bits(x, 0, 3, 13), Bits(x, 3, 2, 0, true)});
        const int ram = c.Add("Node_RamDP", {{"width", 8}, {"addr_wid", 4}, {"ram_size", 16}});
        c.ConnectSlices(ram, "data", {Bits(Circuit::Of(rom, "q_a"), 0, 8, 0, true)});
        // Write and read addresses are neighbouring nibbles of x, so they coincide now and then: x
        // = 0x0330 addresses word 3 on both ports in the same cycle.
        c.ConnectSlices(ram, "wraddress", {Bits(x, 0, 4, 4)});
        c.ConnectSlices(ram, "rdaddress", {Bits(x, 0, 4, 8)});
        c.ConnectSlices(ram, "wren", {Bits(en, 0, 1, 1)});
        c.ConnectSlices(ram, "rden", {Bits(en, 0, 1, 2)});
        const int madd = c.Add("Node_PdcMultAdd", {{"number_of_multipliers", 4}, {"width_a", 6}, {"width_b", 5},
                                                   {"width_result", 16}},
                               {{"representation_a", "SIGNED"}, {"representation_b", "UNSIGNED"},
                                {"multiplier1_direction", "ADD"}, {"multiplier3_direction", "SUB"}});
        // Four operands of 6 bits: the third takes its low four bits from x[15:12] and its high
        // two from the inverted RAM output, so a slice boundary falls inside an operand.
        c.ConnectSlices(madd, "dataa", {Bits(x, 0, 16, 0), Bits(Circuit::Of(ram, "q"), 16, 8, 0, true)});
        // The ten constant ones fill the third and fourth 5-bit operands, which are unsigned and
        // so are both 31.
        c.ConnectSlices(madd, "datab", {Bits(x, 0, 10, 6), Constant(1, 10, 10)});
        c.ConnectSlices(madd, "ena0", {Bits(en, 0, 1, 0)});
        c.Output("rom", 8, Circuit::Of(rom, "q_a"));
        c.Output("ram", 8, Circuit::Of(ram, "q"));
        c.Output("result", 16, Circuit::Of(madd, "result"));
        Run(c, 300, 44);
        RunThroughText(c, 300, 44);
    });
}

TEST_F(DatabaseCircuits, SingleAndDualClockFifos) {
    ketrel_case::Isolated([&] {
        Circuit c;
        const Source data = c.Input("data", 8);
        const Source req = c.Input("req", 4, Stimulus::Every(12, 0));
        const int single = c.Add("Node_SnglFifo",
                                 {{"lpm_width", 8}, {"lpm_widthu", 3}, {"lpm_numwords", 6}, {"almost_full_value", 4},
                                  {"almost_empty_value", 2}},
                                 {{"lpm_showahead", "ON"}});
        // Swaps the nibbles and inverts the one that ends on top: data 0x35 is stored as 0xA3.
        c.ConnectSlices(single, "data", {Bits(data, 0, 4, 4), Bits(data, 4, 4, 0, true)});
        c.ConnectSlices(single, "wrreq", {Bits(req, 0, 1, 0)});
        // The read request is the write request inverted, so each cycle asks for exactly one of
        // the two. Neither looks at full or empty, so requests can also arrive at a full or an
        // empty FIFO.
        c.ConnectSlices(single, "rdreq", {Bits(req, 0, 1, 0, true)});
        // Holds 8 words with a 4-bit count, since three bits would stop at 7 and could not show it
        // full.
        const int dual = c.Add("Node_DualFifo", {{"lpm_width", 8}, {"lpm_widthu", 4}, {"lpm_numwords", 8}});
        // The first FIFO's output is written whenever req[2] is set, whether or not a new word was
        // read there, so the same word may enter more than once.
        c.ConnectSlices(dual, "data", {Bits(Circuit::Of(single, "q"), 0, 8, 0)});
        c.ConnectSlices(dual, "wrreq", {Bits(req, 0, 1, 2)});
        c.ConnectSlices(dual, "rdreq", {Bits(req, 0, 1, 3)});
        c.Output("q1", 8, Circuit::Of(single, "q"));
        c.Output("full", 1, Circuit::Of(single, "full"));
        c.Output("empty", 1, Circuit::Of(single, "empty"));
        c.Output("usedw", 3, Circuit::Of(single, "usedw"));
        c.Output("q2", 8, Circuit::Of(dual, "q"));
        c.Output("rdempty", 1, Circuit::Of(dual, "rdempty"));
        c.Output("wrusedw", 4, Circuit::Of(dual, "wrusedw"));
        Run(c, 400, 45);
        RunThroughText(c, 400, 45);
    });
}

// Fifty random circuits whose inputs take random concatenations of slices, in
// ten groups of five (each group a CTest case of its own).
class RandomDatabasesAgainstGhdl : public ::testing::TestWithParam<int> {};

TEST_P(RandomDatabasesAgainstGhdl, AgreeOnEveryKnownBit) {
    ketrel_case::Isolated([&] {
        for (int i = 0; i < 5; ++i) {
            // Each parameter covers five consecutive seeds: 0 gives 1000 to 1004 and 9 gives 1045
            // to 1049. The factor 5 must match the loop bound, or groups would overlap or leave
            // seeds out.
            const uint64_t seed = uint64_t(1000 + GetParam() * 5 + i);
            // Sizes run from 40 to 339 cells and depend on the seed alone, so a failure can be
            // repeated from its trace: seed 1000 gives 53000 % 300 = 200, hence 240 cells.
            const int cells = 40 + int((seed * 53) % 300);
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(cells) + " cells");
            const Circuit circuit = ketrel_cosim::RandomSlicedCircuit(seed, cells);
            int sliced = 0;
            for (const auto& cell : circuit.cells) sliced += int(cell.sliced.size());
            // Guards the purpose of the test: a generator that made few sliced inputs would still
            // agree with GHDL. At 240 cells more than 30 sliced inputs are required.
            EXPECT_GT(sliced, cells / 8);
            // The stimulus gets a seed of its own, derived from the circuit's. Build messages are
            // not compared here, unlike in Run.
            const CosimResult r = ketrel_cosim::CosimulateThroughDatabase(circuit, 200, seed + 7);
            EXPECT_TRUE(r.Passed()) << r.Summary();
        }
    });
}

// The upper end of Range is excluded, so the parameters are 0 to 9 and the seeds fifty in all,
// without repeats.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomDatabasesAgainstGhdl, ::testing::Range(0, 10));

} // namespace
