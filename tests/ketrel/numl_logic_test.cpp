// Unknown bits against the std_logic tables: a small VHDL program, run once
// by GHDL, prints the AND, OR, XOR and NOT tables of '0', '1' and 'X'; every
// cell is compared with what the value class gives for known zeros, known
// ones and unknown bits, in one-word and multi-word values, in the new-value
// and in-place forms, with the value bit under an unknown bit 0 and 1; and
// with what the schedule's wide values give (AND and OR in place, NOT).

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "isolated_case.h"
#include "ketrel/numl_integer.h"
#include "ketrel/sim_wide.h"

namespace {

const char* kTablesVhdl = R"vhdl(
library ieee;
use ieee.std_logic_1164.all;
use std.textio.all;

entity logic_tables is
end entity;

architecture print of logic_tables is
  function ch(s : std_logic) return character is
  begin
    case s is
      when '0' => return '0';
      when '1' => return '1';
      when 'X' => return 'X';
      when others => return '?';
    end case;
  end function;
begin
  process
    type states is array (0 to 2) of std_logic;
    constant v : states := ('0', '1', 'X');
    variable l : line;
  begin
    for i in 0 to 2 loop
      for j in 0 to 2 loop
        write(l, string'("AND ") & ch(v(i)) & ' ' & ch(v(j)) & ' ' & ch(v(i) and v(j)));
        writeline(output, l);
        write(l, string'("OR ") & ch(v(i)) & ' ' & ch(v(j)) & ' ' & ch(v(i) or v(j)));
        writeline(output, l);
        write(l, string'("XOR ") & ch(v(i)) & ' ' & ch(v(j)) & ' ' & ch(v(i) xor v(j)));
        writeline(output, l);
      end loop;
      write(l, string'("NOT ") & ch(v(i)) & ' ' & ch(not v(i)));
      writeline(output, l);
    end loop;
    wait;
  end process;
end architecture;
)vhdl";

std::string RunCommand(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

// "AND 0 X" -> '0', "NOT X" -> 'X', from GHDL. The test fails when GHDL is
// missing (scripts/setup.sh installs it).
std::map<std::string, char> StdLogicTables() {
    namespace fs = std::filesystem;
    const ostrel_test::ScratchDir scratch("ketrel_logic");
    const fs::path dir = scratch.path();
    std::ofstream(dir / "logic_tables.vhd") << kTablesVhdl;
    int status = 0;
    const std::string output = RunCommand("cd '" + dir.string() +
                                              "' && ghdl -a --std=08 logic_tables.vhd 2>&1 && "
                                              "ghdl --elab-run --std=08 logic_tables 2>&1",
                                          status);
    EXPECT_EQ(status, 0) << "GHDL (package ghdl) did not run the table program:\n" << output;
    std::map<std::string, char> tables;
    std::istringstream lines(output);
    std::string op, a, b, r;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        fields >> op;
        if (op == "NOT") {
            fields >> a >> r;
            tables[op + " " + a] = r.empty() ? '?' : r[0];
        } else if (op == "AND" || op == "OR" || op == "XOR") {
            fields >> a >> b >> r;
            tables[op + " " + a + " " + b] = r.empty() ? '?' : r[0];
        }
    }
    return tables;
}

const char kStates[] = {'0', '1', 'X'};

// Puts a state into one bit; an unknown bit keeps the given value bit under it.
void Put(NUML_UINTEGER& v, int position, char state, int bitUnderX) {
    v.set_bit(position, state == 'X' ? bitUnderX : state - '0');
    if (state == 'X') v.set_unknown_word(position / 32, v.unknown_word(position / 32) | (1u << (position % 32)));
}

char Get(const NUML_UINTEGER& v, int position) { return v.is_unknown(position) ? 'X' : char('0' + v.bit(position)); }

TEST(NumlUnknownBits, MatchTheStdLogicTablesFromGhdl) {
    ketrel_case::Isolated([&] {
        const std::map<std::string, char> tables = StdLogicTables();
        ASSERT_EQ(tables.size(), 30u) << "GHDL printed an unexpected table";

        struct Layout {
            int width;
            int positions[9];  // one bit per pair of states
        };
        // Nine bits of one word, and nine bits spread over three words (one on a
        // word's top bit, one on the next word's bottom bit).
        const Layout layouts[] = {
            {9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
            {75, {3, 31, 32, 40, 63, 64, 66, 70, 74}},
        };
        for (const Layout& layout : layouts) {
            for (int bitUnderX = 0; bitUnderX <= 1; ++bitUnderX) {
                NUML_UINTEGER a(0u, layout.width), b(0u, layout.width);
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        Put(a, layout.positions[i * 3 + j], kStates[i], bitUnderX);
                        Put(b, layout.positions[i * 3 + j], kStates[j], 1 - bitUnderX);
                    }
                NUML_UINTEGER andInPlace(a), orInPlace(a), xorInPlace(a);
                andInPlace &= b;
                orInPlace |= b;
                xorInPlace ^= b;
                const struct {
                    const char* op;
                    const char* form;
                    NUML_UINTEGER result;
                } results[] = {
                    {"AND", "new value", a & b}, {"AND", "in place", andInPlace}, {"OR", "new value", a | b},
                    {"OR", "in place", orInPlace}, {"XOR", "new value", a ^ b},   {"XOR", "in place", xorInPlace},
                };
                for (const auto& result : results)
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j) {
                            const std::string key = std::string(result.op) + " " + kStates[i] + " " + kStates[j];
                            EXPECT_EQ(Get(result.result, layout.positions[i * 3 + j]), tables.at(key))
                                << key << ", " << result.form << ", width " << layout.width << ", value bit under X "
                                << bitUnderX;
                        }
                const NUML_UINTEGER inverted = ~a;
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(Get(inverted, layout.positions[i * 3]), tables.at(std::string("NOT ") + kStates[i]))
                        << "NOT " << kStates[i] << ", width " << layout.width;
            }
        }
    });
}

// The wide values of the schedule (sim_wide.h): AND and OR in place and NOT
// on 1, 2 and 4 limbs against the same GHDL tables, the nine pairs of states
// at bits inside a limb, on a limb's top and bottom bits and on the last bit
// of 256, with the value bit under an unknown bit 0 and 1.
template <int K>
void CheckWideAgainstTables(const std::map<std::string, char>& tables, int width, const int (&positions)[9]) {
    namespace wide = Sim::wide;
    for (int bitUnderX = 0; bitUnderX <= 1; ++bitUnderX) {
        NUML_UINTEGER a(0u, width), b(0u, width);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                Put(a, positions[i * 3 + j], kStates[i], bitUnderX);
                Put(b, positions[i * 3 + j], kStates[j], 1 - bitUnderX);
            }
        wide::Value<K> x, y;
        wide::FromNuml(a, x);
        wide::FromNuml(b, y);
        wide::Value<K> andInPlace = x, orInPlace = x;
        wide::AndInPlace(andInPlace, y);
        wide::OrInPlace(orInPlace, y);
        const wide::Value<K> inverted = wide::Not(x, width);
        auto state = [](const wide::Value<K>& v, int bit) {
            const uint64_t mask = uint64_t(1) << (bit % 64);
            return (v.u[bit / 64] & mask) ? 'X' : (v.v[bit / 64] & mask) ? '1' : '0';
        };
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const int bit = positions[i * 3 + j];
                const std::string pair = std::string(" ") + kStates[i] + " " + kStates[j];
                EXPECT_EQ(state(andInPlace, bit), tables.at("AND" + pair))
                    << "AND" << pair << " at bit " << bit << " of " << width << " on " << K << " limbs, value bit under X "
                    << bitUnderX;
                EXPECT_EQ(state(orInPlace, bit), tables.at("OR" + pair))
                    << "OR" << pair << " at bit " << bit << " of " << width << " on " << K << " limbs, value bit under X "
                    << bitUnderX;
            }
            EXPECT_EQ(state(inverted, positions[i * 3]), tables.at(std::string("NOT ") + kStates[i]))
                << "NOT " << kStates[i] << " at bit " << positions[i * 3] << " of " << width << " on " << K << " limbs";
        }
    }
}

TEST(NumlUnknownBits, WideValuesMatchTheStdLogicTablesFromGhdl) {
    ketrel_case::Isolated([&] {
        const std::map<std::string, char> tables = StdLogicTables();
        ASSERT_EQ(tables.size(), 30u) << "GHDL printed an unexpected table";
        const int inOneLimb[9] = {0, 1, 2, 3, 4, 5, 6, 7, 39};
        const int acrossTwo[9] = {0, 31, 32, 62, 63, 64, 65, 99, 127};
        const int acrossFour[9] = {0, 63, 64, 127, 128, 191, 192, 200, 255};
        CheckWideAgainstTables<1>(tables, 40, inOneLimb);
        CheckWideAgainstTables<1>(tables, 64, inOneLimb);
        CheckWideAgainstTables<2>(tables, 128, acrossTwo);
        CheckWideAgainstTables<4>(tables, 128, acrossTwo);
        CheckWideAgainstTables<4>(tables, 256, acrossFour);
    });
}

// Operands of different widths: the bits that only the wider operand has are
// its own, for every operation.
TEST(NumlUnknownBits, WiderOperandsUpperWords) {
    ketrel_case::Isolated([&] {
        NUML_UINTEGER wide(0u, 70);
        wide.set_word(1, 0x0000F00Fu);
        wide.set_unknown_word(1, 0x000000F0u);
        wide.set_unknown_word(2, 0x3u);
        const NUML_UINTEGER narrow(0xFFu, 8);
        for (const NUML_UINTEGER& r : {wide & narrow, narrow & wide, wide | narrow, wide ^ narrow}) {
            EXPECT_EQ(r.get_width(), 70);
            EXPECT_EQ(r.word(1), 0x0000F00Fu);
            EXPECT_EQ(r.unknown_word(1), 0x000000F0u);
            EXPECT_EQ(r.unknown_word(2), 0x3u);
        }
    });
}

} // namespace
