// Circuits written as netlist text, read by the front end with the project's
// cell-name map, saved, loaded, built and co-simulated against GHDL running
// the same circuits: netlists and their VHDL both written by hand
// (data/netlists, and one in the test whose design outputs are read back),
// and one hundred random circuits whose inputs take random
// concatenations of part selects, inversions and constants. GHDL missing is a
// failure, not a skip.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "isolated_case.h"
#include "ostrel_test_paths.h"
#include "support/circuit_database.h"
#include "support/random_circuit.h"
#include "vexl_test_support.h"

namespace {

// Design outputs of the names and widths; answers the sum of the widths.
long AddOutputs(ketrel_cosim::Circuit& ports, std::initializer_list<std::pair<const char*, int>> outputs) {
    long bits = 0;
    for (const auto& [name, width] : outputs) {
        ports.Output(name, width, {});
        bits += width;
    }
    return bits;
}

TEST(HandWrittenNetlist, AgreesWithItsHandWrittenVhdl) {
    ketrel_case::Isolated([&] {
        using ketrel_cosim::Stimulus;
        ketrel_cosim::Circuit ports;
        ports.Input("a", 8);
        ports.Input("b", 8);
        ports.Input("sel", 1);
        ports.Input("en", 4, Stimulus::Ones(0.7));
        ports.Output("sum_q", 9, {});
        ports.Output("parity", 1, {});
        ports.Output("mixed", 12, {});
        ports.Output("low_bits", 2, {});
        ports.topVhdlFile = ostrel_test::testDataDir() + "/netlists/hand_datapath.vhd";
        const ketrel_cosim::CosimResult r = ketrel_cosim::CosimulateNetlistFile(
            ports, ostrel_test::testDataDir() + "/netlists/hand_datapath.vo", 300, 77);
        EXPECT_TRUE(r.Passed()) << r.Summary();
        EXPECT_GT(r.comparedBits, 300 * 20);
    });
}

// Registers of 33 to 100 bits whose enable is unconnected or a constant one
// load every bit, and constant-one presets, clears and loads act on every
// bit, beside a 64-bit multiplexer of the same operands.
TEST(HandWrittenNetlist, RegistersWiderThan32BitsAgreeWithTheirHandWrittenVhdl) {
    ketrel_case::Isolated([&] {
        using ketrel_cosim::Stimulus;
        ketrel_cosim::Circuit ports;
        ports.Input("d", 100);
        ports.Input("e", 64);
        ports.Input("s", 1);
        ports.Input("en", 1, Stimulus::Ones(0.5));
        const long bits = AddOutputs(
            ports, {{"q64", 64}, {"q33", 33}, {"m64", 64}, {"q100", 100}, {"q65", 65}, {"q70", 70}, {"q40", 40}});
        ports.topVhdlFile = ostrel_test::testDataDir() + "/netlists/wide_registers.vhd";
        const ketrel_cosim::CosimResult r = ketrel_cosim::CosimulateNetlistFile(
            ports, ostrel_test::testDataDir() + "/netlists/wide_registers.vo", 40, 161);
        EXPECT_TRUE(r.Passed()) << r.Summary();
        EXPECT_EQ(r.comparedBits, 40 * bits);
    });
}

TEST(HandWrittenNetlist, CombinationalCellsAgreeWithTheirHandWrittenVhdl) {
    ketrel_case::Isolated([&] {
        ketrel_cosim::Circuit ports;
        ports.Input("d", 8);
        ports.Input("k", 3);
        ports.Input("e", 1);
        ports.Output("rotated", 8, {});
        ports.Output("below", 1, {});
        ports.Output("onehot", 8, {});
        ports.Output("all_set", 1, {});
        ports.topVhdlFile = ostrel_test::testDataDir() + "/netlists/hand_logic.vhd";
        const ketrel_cosim::CosimResult r = ketrel_cosim::CosimulateNetlistFile(
            ports, ostrel_test::testDataDir() + "/netlists/hand_logic.vo", 300, 79);
        EXPECT_TRUE(r.Passed()) << r.Summary();
        EXPECT_EQ(r.comparedBits, 300 * 18);
    });
}

TEST(HandWrittenNetlist, LibraryModulesAgreeWithTheirHandWrittenVhdl) {
    ketrel_case::Isolated([&] {
        using ketrel_cosim::Stimulus;
        ketrel_cosim::Circuit ports;
        ports.Input("x", 6);
        ports.Input("y", 5);
        ports.Input("step", 1, Stimulus::Ones(0.9));
        ports.Input("clear", 1, Stimulus::Ones(0.03));
        ports.Output("product", 11, {});
        ports.Output("count", 4, {});
        ports.Output("wrapped", 1, {});
        ports.topVhdlFile = ostrel_test::testDataDir() + "/netlists/hand_modules.vhd";
        const ketrel_cosim::CosimResult r =
            ketrel_cosim::CosimulateNetlistFile(ports, ostrel_test::testDataDir() + "/netlists/hand_modules.vo", 300,
                                                78, ostrel_test::buildDir() + "/vexl/bin64");
        EXPECT_TRUE(r.Passed()) << r.Summary();
        EXPECT_GT(r.comparedBits, 300 * 14);
    });
}

TEST(HandWrittenNetlist, ArithmeticShiftAndMultiplexerCellsAgreeWithTheirHandWrittenVhdl) {
    ketrel_case::Isolated([&] {
        using ketrel_cosim::Stimulus;
        ketrel_cosim::Circuit ports;
        ports.Input("p", 8, Stimulus::EdgeValues());
        ports.Input("q", 8);
        ports.Input("d", 4, Stimulus::NonZero());
        ports.Input("s", 3);
        ports.Input("f", 1);
        const long bits = AddOutputs(ports, {{"any_set", 1}, {"prod", 13},  {"addsub", 9}, {"quo", 8},    {"residue", 8},
                                             {"shl_o", 10},  {"shr_o", 8}, {"ror_o", 8},  {"abs_o", 8},  {"abs_ov", 1},
                                             {"hit", 1},     {"pick", 1},  {"either", 8}});
        ports.topVhdlFile = ostrel_test::testDataDir() + "/netlists/hand_arith.vhd";
        const ketrel_cosim::CosimResult r = ketrel_cosim::CosimulateNetlistFile(
            ports, ostrel_test::testDataDir() + "/netlists/hand_arith.vo", 300, 80);
        EXPECT_TRUE(r.Passed()) << r.Summary();
        EXPECT_EQ(r.comparedBits, 300 * bits);
    });
}

// Buffers, a latch and one of each remaining clocked module on the design
// clock. The latch's data, enable and clear-preset change in different
// cycles; the FIFO requests change in windows of twelve cycles so that both
// FIFOs fill and drain.
TEST(HandWrittenNetlist, BuffersLatchAndClockedModulesAgreeWithTheirHandWrittenVhdl) {
    ketrel_case::Isolated([&] {
        using ketrel_cosim::Stimulus;
        ketrel_cosim::Circuit ports;
        ports.Input("v", 4);
        ports.Input("oe", 1, Stimulus::Ones(0.5));
        ports.Input("ld", 1, Stimulus::Every(3, 0));
        ports.Input("le", 1, Stimulus::Ones(0.5, 3, 1));
        ports.Input("lclr", 1, Stimulus::Ones(0.1, 3, 2));
        ports.Input("lpre", 1, Stimulus::Ones(0.1, 3, 2));
        ports.Input("k", 2);
        ports.Input("ce", 1, Stimulus::Ones(0.8));
        ports.Input("ud", 1, Stimulus::Ones(0.4, 25, 0));
        ports.Input("gclr", 1, Stimulus::Ones(0.03));
        ports.Input("acc_in", 8, Stimulus::EdgeValues());
        ports.Input("as", 1, Stimulus::Ones(0.6));
        ports.Input("sl", 1, Stimulus::Ones(0.1));
        ports.Input("ra", 3);
        ports.Input("wa", 3);
        ports.Input("we", 1, Stimulus::Ones(0.6));
        ports.Input("wr", 1, Stimulus::Ones(0.5, 12, 0));
        ports.Input("rd", 1, Stimulus::Ones(0.5, 12, 5));
        const std::pair<const char*, int> outputs[] = {
            {"tristate", 4}, {"drain", 4}, {"latched", 1}, {"shifted", 4}, {"taps", 12}, {"word", 4},
            {"gray", 4}, {"gray_bin", 4}, {"acc", 12}, {"acc_cout", 1}, {"acc_ov", 1}, {"psum", 8},
            {"ram_q", 8}, {"sq", 8}, {"sused", 3}, {"sfull", 1}, {"sempty", 1}, {"salmost_full", 1},
            {"salmost_empty", 1}, {"dq", 8}, {"dused", 4}, {"dfull", 1}, {"dempty", 1}};
        for (const auto& [name, width] : outputs) {
            const std::string port = name;
            ports.Output(port, width, {}, port == "tristate" || port == "drain");
        }
        ports.topVhdlFile = ostrel_test::testDataDir() + "/netlists/hand_library.vhd";
        const ketrel_cosim::CosimResult r =
            ketrel_cosim::CosimulateNetlistFile(ports, ostrel_test::testDataDir() + "/netlists/hand_library.vo", 400,
                                                81, ostrel_test::buildDir() + "/vexl/bin64");
        EXPECT_TRUE(r.Passed()) << r.Summary();
        // Every bit of every output but the two buffers' in every cycle, and the
        // buffers' driven bits.
        EXPECT_GT(r.comparedBits, 400 * 88);
        EXPECT_GT(r.compared.at("tristate"), 0);
        EXPECT_GT(r.compared.at("drain"), 0);
    });
}

// The two synchronous RAM modules as ROMs over an initialisation file the
// test writes from the table that the hand-written VHDL holds, and the
// adder-subtractor module with a pipeline stage.
TEST(HandWrittenNetlist, RomsAndAdderSubtractorModuleAgreeWithTheirHandWrittenVhdl) {
    ketrel_case::Isolated([&] {
        using ketrel_cosim::Stimulus;
        vexl_test::TempDir design("ketrel_hand_memory");
        std::ofstream(design.path() + "/rom.hex")
            << vexl_test::IhexFile({0x3C, 0xA5, 0x00, 0xFF, 0x81, 0x7E, 0x12, 0xED}, 8);
        ketrel_cosim::Circuit ports;
        ports.designDirectory = design.path();
        ports.Input("x", 3);
        ports.Input("y", 3);
        ports.Input("ce", 1, Stimulus::Ones(0.85));
        ports.Input("stall", 1, Stimulus::Ones(0.15));
        ports.Input("a", 6, Stimulus::EdgeValues());
        ports.Input("b", 6, Stimulus::EdgeValues());
        ports.Input("cin", 1);
        ports.Input("add", 1, Stimulus::Ones(0.5));
        ports.Input("clken", 1, Stimulus::Ones(0.85));
        ports.Input("clr", 1, Stimulus::Ones(0.03));
        const std::pair<const char*, int> outputs[] = {{"qa", 8},     {"qb", 8},   {"qc", 8},      {"ecc", 2},
                                                       {"result", 6}, {"cout", 1}, {"overflow", 1}};
        int bits = 0;
        for (const auto& [name, width] : outputs) {
            ports.Output(name, width, {});
            bits += width;
        }
        ports.topVhdlFile = ostrel_test::testDataDir() + "/netlists/hand_memory.vhd";
        const ketrel_cosim::CosimResult r =
            ketrel_cosim::CosimulateNetlistFile(ports, ostrel_test::testDataDir() + "/netlists/hand_memory.vo", 300, 82,
                                                ostrel_test::buildDir() + "/vexl/bin64");
        EXPECT_TRUE(r.Passed()) << r.Summary();
        EXPECT_EQ(r.comparedBits, 300 * bits);
    });
}

// Design outputs read back, written as netlist text here with the VHDL that
// describes the same circuit: by cells (whole and as a range of an
// adapter), by other design outputs before and after their own assignment
// (whole, from a higher bit, inverted, in a chain through an inverted one,
// from an output that an adapter drives), and a design output that clocks a
// register, which keeps its place among the outputs (the register itself
// ticks on the design's one clock, as every clock of the simulator does).
TEST(HandWrittenNetlist, DesignOutputsReadBackAgreeWithTheirHandWrittenVhdl) {
    ketrel_case::Isolated([&] {
        vexl_test::TempDir design("ketrel_read_back");
        const std::string netlist = design.path() + "/read_back.vo";
        std::ofstream(netlist) << R"(module read_back (a, b, s, sum, twice, low, mixed, inv, chain, par, ck, q);
input [7:0] a;
input [7:0] b;
input s;
output [8:0] sum;
output [8:0] twice;
output [3:0] low;
output [11:0] mixed;
output [7:0] inv;
output [7:0] chain;
output par;
output ck;
output [7:0] q;
wire [8:0] w_sum;
wire [8:0] w_twice;
wire w_par;
wire [7:0] w_q;
ket_add dbl (.dataa(sum), .datab({sum[7:0], 1'b0}), .dataout(w_twice));
defparam dbl.width_a = 9, dbl.width_b = 9, dbl.width_o = 9, dbl.signed = 0;
ket_add add (.dataa(a), .datab(b), .dataout(w_sum));
defparam add.width_a = 8, add.width_b = 8, add.width_o = 9, add.signed = 0;
ket_xor px (.datain({mixed, low}), .dataout(w_par));
defparam px.width_datain = 16;
ket_dffe r (.clock(ck), .datain(sum[8:1]), .ena(8'b1), .adata(8'b0), .preset(8'b0), .clear(8'b0), .aload(8'b0),
            .dataout(w_q));
defparam r.array_width = 8;
assign chain = ~inv, inv = ~mixed[11:4], low = sum[5:2], twice = w_twice;
assign sum = w_sum, mixed = {sum[3:0], ~a}, par = w_par, ck = s, q = w_q;
endmodule
)";
        ketrel_cosim::Circuit ports;
        ports.topVhdlFile = design.path() + "/read_back.vhd";
        std::ofstream(ports.topVhdlFile) << R"(library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity top is
  port (clk : in std_logic;
        a, b : in std_logic_vector(7 downto 0);
        s : in std_logic_vector(0 downto 0);
        sum, twice : out std_logic_vector(8 downto 0);
        low : out std_logic_vector(3 downto 0);
        mixed : out std_logic_vector(11 downto 0);
        inv, chain : out std_logic_vector(7 downto 0);
        par, ck : out std_logic_vector(0 downto 0);
        q : out std_logic_vector(7 downto 0));
end entity;

architecture hand of top is
  signal sum_i : std_logic_vector(8 downto 0);
  signal low_i : std_logic_vector(3 downto 0);
  signal mixed_i : std_logic_vector(11 downto 0);
  signal inv_i : std_logic_vector(7 downto 0);
  signal q_i : std_logic_vector(7 downto 0) := (others => '0');
begin
  sum_i <= std_logic_vector(resize(unsigned(a), 9) + resize(unsigned(b), 9));
  twice <= std_logic_vector(unsigned(sum_i) + unsigned(sum_i(7 downto 0) & '0'));
  low_i <= sum_i(5 downto 2);
  mixed_i <= sum_i(3 downto 0) & not a;
  inv_i <= not mixed_i(11 downto 4);
  par(0) <= xor (mixed_i & low_i);
  ck(0) <= s(0);
  process (clk)
  begin
    if rising_edge(clk) then
      q_i <= sum_i(8 downto 1);
    end if;
  end process;
  sum <= sum_i;
  low <= low_i;
  mixed <= mixed_i;
  inv <= inv_i;
  chain <= not inv_i;
  q <= q_i;
end architecture;
)";
        ports.Input("a", 8, ketrel_cosim::Stimulus::EdgeValues());
        ports.Input("b", 8);
        ports.Input("s", 1);
        const std::pair<const char*, int> outputs[] = {{"sum", 9},  {"twice", 9}, {"low", 4}, {"mixed", 12},
                                                       {"inv", 8},  {"chain", 8}, {"par", 1}, {"ck", 1}, {"q", 8}};
        int bits = 0;
        for (const auto& [name, width] : outputs) {
            ports.Output(name, width, {});
            bits += width;
        }
        const ketrel_cosim::CosimResult r = ketrel_cosim::CosimulateNetlistFile(ports, netlist, 300, 83);
        EXPECT_TRUE(r.Passed()) << r.Summary();
        EXPECT_EQ(r.comparedBits, 300L * bits);
    });
}

// Cell outputs connected to bits and part selects drive exactly those bits:
// the netlist of data/netlists/part_selects.vo (single bits, slices at both
// ends and in the middle of a 300-bit bus, two and three cells on one wire,
// a 70-bit wire, a wire whose range starts at bit 2), through the schedule's
// instructions and through every node's Evaluate. Bits that no cell drives
// have no driver in the VHDL either ('U'): on outputs of 32 bits and more
// they must be unknown here, on narrower ones (which hold no unknown bit)
// they are not compared.
TEST(HandWrittenNetlist, CellOutputsOnPartSelectsAgreeWithTheirHandWrittenVhdl) {
    ketrel_case::Isolated([&] {
        using ketrel_cosim::Stimulus;
        ketrel_cosim::Circuit ports;
        ports.Input("a", 1);
        ports.Input("b", 1);
        ports.Input("c", 100, Stimulus::EdgeValues());
        ports.Input("d", 100);
        ports.Input("e", 8);
        AddOutputs(ports, {{"p", 4},        {"ph", 4},      {"pw", 2},      {"bus_all", 300}, {"bus_mid", 100},
                           {"bus_inv", 8},  {"bus_sum", 52}, {"top_sum", 21}, {"m_all", 70},    {"m_mid", 16},
                           {"k_all", 8},    {"k_mid", 4}});
        ports.topVhdlFile = ostrel_test::testDataDir() + "/netlists/part_selects.vhd";
        const int cycles = 60;
        for (bool instructions : {true, false}) {
            SCOPED_TRACE(instructions ? "instructions" : "Evaluate");
            const ketrel_cosim::CosimResult r = ketrel_cosim::CosimulateNetlistFile(
                ports, ostrel_test::testDataDir() + "/netlists/part_selects.vo", cycles, 84, "", instructions);
            EXPECT_TRUE(r.Passed()) << r.Summary();
            // Every bit of every output in every cycle but the undriven bits of
            // the narrow ones: ph[1:0], pw[0], bus_inv[1:0], k_all[3:2] and [0],
            // k_mid[2:1].
            EXPECT_EQ(r.comparedBits, long(cycles) * (4 + 2 + 1 + 300 + 100 + 6 + 52 + 21 + 70 + 16 + 5 + 2));
            // The undriven bits of the wide ones, unknown on both sides: bus[149:64]
            // and bus[279:201] in bus_all, bus[149:100] in bus_mid.
            EXPECT_EQ(r.unknownBits, long(cycles) * (86 + 79 + 50));
        }
    });
}

// The hand-written netlists of data/netlists (those above and the one the
// gateway's GHDL test drives) together instantiate every module of the
// project's cell-name map, so that every primitive cell kind and every
// library module goes from text through the database and the SimDB file
// into the simulator and is compared with GHDL.
TEST(HandWrittenNetlist, TogetherTheyInstantiateEveryModuleOfTheMap) {
    ketrel_case::Isolated([&] {
        std::ifstream mapFile(ostrel_test::buildDir() + "/ketrel/KetrelCMap.xml");
        const std::string map((std::istreambuf_iterator<char>(mapFile)), std::istreambuf_iterator<char>());
        std::set<std::string> modules;
        const std::regex module("<Module VName=\"([A-Za-z0-9_]+)\"");
        for (auto m = std::sregex_iterator(map.begin(), map.end(), module); m != std::sregex_iterator(); ++m)
            modules.insert((*m)[1]);
        EXPECT_GT(modules.size(), 30u);
        std::set<std::string> instantiated;
        const std::regex instance("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s+[A-Za-z_][A-Za-z0-9_]*\\s*\\(");
        for (const auto& entry : std::filesystem::directory_iterator(ostrel_test::testDataDir() + "/netlists")) {
            if (entry.path().extension() != ".vo") continue;
            std::ifstream in(entry.path());
            std::string line;
            std::smatch m;
            while (std::getline(in, line))
                if (std::regex_search(line, m, instance)) instantiated.insert(m[1]);
        }
        for (const std::string& name : modules) EXPECT_TRUE(instantiated.count(name)) << name << " is in no hand-written netlist";
    });
}

// Twenty groups of five circuits, each group a CTest case of its own.
class RandomNetlistTextsAgainstGhdl : public ::testing::TestWithParam<int> {};

TEST_P(RandomNetlistTextsAgainstGhdl, AgreeOnEveryKnownBit) {
    ketrel_case::Isolated([&] {
        for (int i = 0; i < 5; ++i) {
            const uint64_t seed = 5000 + uint64_t(GetParam()) * 5 + uint64_t(i);
            const int cells = 40 + int((seed * 53) % 200);
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(cells) + " cells");
            const ketrel_cosim::Circuit circuit = ketrel_cosim::RandomSlicedCircuit(seed, cells);
            const ketrel_cosim::CosimResult r = ketrel_cosim::CosimulateThroughText(circuit, 200, seed + 3);
            EXPECT_TRUE(r.Passed()) << r.Summary();
            EXPECT_GT(r.comparedBits, 0);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomNetlistTextsAgainstGhdl, ::testing::Range(0, 20));

} // namespace
