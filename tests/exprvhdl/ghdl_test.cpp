// Every design the tests produce is analysed and elaborated by GHDL against
// behavioural stand-ins of the component library; the fixed-point designs
// are simulated cycle by cycle against the expressions evaluated here with
// 8-, 16- and 32-bit wrap-around.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <functional>
#include <map>
#include <random>
#include <regex>

#include "ostrel_test_paths.h"
#include "test_support.h"

namespace exprvhdl::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Values = std::map<std::string, std::uint32_t>;

// Runs the generator on C sources in temporary folders and hands the resulting vgen.vhd to GHDL
// together with stubs.vhd. The simulated cases pair a source with a C++ model: random vectors go
// through the model, both sides become constant tables in a VHDL bench, and the bench's printed
// verdict decides the test. The remaining cases stop after elaboration, and the README tests reuse
// them to compare the page with what the designs declare. The steps share one folder and must run
// in order: generate, then analyse and elaborate, then simulate, because the bench instantiates
// the vgen already analysed there.
const char* const kGhdl = "ghdl";
const char* const kGhdlFlags = "--ieee=synopsys";

// Runs the program on the source in dir and returns its maximum latency.
int generate(const TempDir& dir, const std::string& source_path) {
  const RunResult r = run_program({source_path}, dir.path());
  std::smatch m;
  // The matches in m point into r.out, so r has to stay a named variable until the number is
  // converted. The optional minus sign lets a negative latency through to the caller, which checks
  // the range itself.
  if (!std::regex_search(r.out, m, std::regex(" Maximum Latency (-?[0-9]+) "))) {
    // A non-fatal failure is recorded because the fatal ASSERT macros cannot be used in a function
    // that returns a value. The -1 then stops the simulation test at its ASSERT_GE.
    ADD_FAILURE() << "no latency in the report";
    return -1;
  }
  return std::stoi(m[1]);
}

// GHDL keeps its work library in the folder it runs in, so the analysed units stay in dir for
// simulate() to use. The commands are joined with &&, so elaboration is skipped when analysis
// fails and the status is that of the failing step.
RunResult analyse_and_elaborate(const TempDir& dir) {
  write_file(dir.file("stubs.vhd"), read_file(data_dir() + "/stubs.vhd"));
  return run_shell(std::string(kGhdl) + " -a " + kGhdlFlags + " stubs.vhd vgen.vhd && " + kGhdl +
                       " -e " + kGhdlFlags + " vgen",
                   dir.path());
}

// The width is in bits and must be 8, 16 or 32: testbench() declares array types for just these,
// and hex() prints one digit per four bits.
struct Port {
  std::string name;
  int width;
};

std::uint32_t mask(std::uint32_t v, int width) {
  // Shifting a 32-bit value by 32 is undefined in C++, so full width returns early. For width 8
  // the mask is (1 << 8) - 1 = 0xFF, which turns 0x1FF into 0xFF.
  return width >= 32 ? v : (v & ((1u << width) - 1u));
}

std::string hex(std::uint32_t v, int width) {
  char buf[16];
  // A VHDL hex literal has exactly four bits per digit, so leading zeros are needed to match the
  // vector's length: 5 at width 16 becomes x"0005". The longest result, at width 32, is 11
  // characters and fits the buffer.
  std::snprintf(buf, sizeof buf, "x\"%0*X\"", width / 4, mask(v, width));
  return buf;
}

// A test bench that applies one input vector per clock cycle and checks,
// after every rising edge, that the outputs equal the expected values of
// the vector applied latency + 1 edges earlier (the input registers take
// the first edge).
std::string testbench(const std::vector<Port>& inputs, const std::vector<Port>& outputs,
                      int latency, const std::vector<Values>& stimulus,
                      const std::vector<Values>& expected) {
  // Both tables are indexed up to this count, so expected needs as many rows as stimulus. At least
  // two rows are required, since VHDL reads a single value in parentheses as a plain expression
  // and not as an array.
  const std::size_t n = stimulus.size();
  std::string tb =
      "library ieee;\nuse ieee.std_logic_1164.all;\n\nentity tb is\nend tb;\n\n"
      "architecture sim of tb is\n";
  tb += "  constant N : natural := " + std::to_string(n) + ";\n";
  // The constant is a VHDL natural, so the latency passed in must not be negative.
  tb += "  constant L : natural := " + std::to_string(latency) + ";\n";
  for (int w : {8, 16, 32}) {
    tb += "  type arr" + std::to_string(w) + " is array (0 to N - 1) of std_logic_vector(" +
          std::to_string(w) + " downto 1);\n";
  }
  tb += "  signal sysclk : std_logic := '0';\n";
  // Writes one constant holding a port's column of the rows, for example y_exp of type arr32. The
  // type name is built from the port's width, and at() throws if a row lacks the port.
  auto table = [&](const Port& p, const std::vector<Values>& rows, const std::string& suffix) {
    std::string t = "  constant " + p.name + suffix + " : arr" + std::to_string(p.width) + " := (";
    for (std::size_t i = 0; i < n; ++i) {
      t += (i ? ", " : "") + hex(rows[i].at(p.name), p.width);
    }
    return t + ");\n";
  };
  // Port names become signal names in the bench, next to its own constants. VHDL ignores case, so
  // a port may not be called n, l or sysclk.
  for (const Port& p : inputs) {
    tb += "  signal " + p.name + " : std_logic_vector(" + std::to_string(p.width) +
          " downto 1) := (others => '0');\n";
    tb += table(p, stimulus, "_in");
  }
  for (const Port& p : outputs) {
    tb += "  signal " + p.name + " : std_logic_vector(" + std::to_string(p.width) + " downto 1);\n";
    tb += table(p, expected, "_exp");
  }
  tb += "begin\n  dut: entity work.vgen port map (sysclk => sysclk";
  for (const Port& p : inputs) tb += ", " + p.name + " => " + p.name;
  for (const Port& p : outputs) tb += ", " + p.name + " => " + p.name;
  // The loop makes N + L + 1 passes because results trail their inputs. With N = 48 and L = 4,
  // vector 0 is compared in cycle 4 and vector 47 in cycle 51; cycle 52 compares nothing. Once the
  // vectors run out, the inputs hold the last one.
  tb += ");\n\n  process\n    variable errors : natural := 0;\n  begin\n"
        "    for tb_cycle in 0 to N + L loop\n      if tb_cycle < N then\n";
  for (const Port& p : inputs) tb += "        " + p.name + " <= " + p.name + "_in(tb_cycle);\n";
  // Inputs change 5 ns before the rising edge and outputs are read 1 ns after it, so neither races
  // with the clock. The range test also keeps the index into the expected tables within 0 to N -
  // 1.
  tb += "      end if;\n      wait for 5 ns;\n      sysclk <= '1';\n      wait for 1 ns;\n"
        "      if tb_cycle >= L and tb_cycle - L < N then\n";
  for (const Port& p : outputs) {
    // The comparison is on std_logic values, so an output that is still undefined counts as a
    // mismatch too. A plain report has severity note and lets the run continue, so later
    // mismatches are listed as well.
    tb += "        if " + p.name + " /= " + p.name + "_exp(tb_cycle - L) then\n"
          "          report \"MISMATCH " + p.name + " after edge \" & integer'image(tb_cycle);\n"
          "          errors := errors + 1;\n        end if;\n";
  }
  // The clock is driven by this same process, so the final wait leaves no further events and the
  // simulation ends by itself.
  tb += "      end if;\n      wait for 4 ns;\n      sysclk <= '0';\n    end loop;\n"
        "    if errors = 0 then\n      report \"TESTBENCH PASS\";\n    else\n"
        "      report \"TESTBENCH FAIL\";\n    end if;\n    wait;\n  end process;\nend sim;\n";
  return tb;
}

RunResult simulate(const TempDir& dir, const std::string& tb) {
  write_file(dir.file("tb.vhd"), tb);
  const std::string g = std::string(kGhdl);
  return run_shell(g + " -a " + kGhdlFlags + " tb.vhd && " + g + " -e " + kGhdlFlags + " tb && " +
                       g + " -r " + kGhdlFlags + " tb",
                   dir.path());
}

struct SimCase {
  // Serves both as the example's file name and as the test's name suffix, so it must be unique and
  // consist of letters, digits and underscores.
  const char* example;
  std::vector<Port> inputs;
  std::vector<Port> outputs;
  // Receives inputs already cut to their port widths and not sign-extended, so signed narrow ports
  // must be extended inside. Results may be wider than the port, as the caller masks them.
  std::function<Values(const Values&)> model;
  // Draws one input value; small values make shift amounts worth testing.
  std::function<std::uint32_t(const std::string&, std::mt19937&)> draw;
  // The C source; empty for the example of that name.
  std::string source = {};
};

std::uint32_t full_range(const std::string&, std::mt19937& rng) { return rng(); }

std::int32_t s32(std::uint32_t v) { return static_cast<std::int32_t>(v); }
std::uint32_t sext(std::uint32_t v, int width) {
  // Flipping the sign bit and subtracting it again copies it upwards. For 0xF0 at width 8: 0xF0 ^
  // 0x80 = 0x70, and 0x70 - 0x80 wraps to 0xFFFFFFF0, which is -16.
  const std::uint32_t m = mask(v, width);
  const std::uint32_t sign = 1u << (width - 1);
  return (m ^ sign) - sign;
}
// C++ leaves shifts by 32 or more undefined, so the result expected of the design, zero, is
// spelled out.
std::uint32_t shl(std::uint32_t v, std::uint32_t amount) { return amount >= 32 ? 0 : v << amount; }
std::uint32_t sar(std::uint32_t v, std::uint32_t amount) {
  // Large amounts are clamped to 31, which leaves just copies of the sign bit: 0x80000000 shifted
  // by 40 gives 0xFFFFFFFF. This relies on the right shift of a negative int32_t being arithmetic.
  return static_cast<std::uint32_t>(s32(v) >> (amount >= 32 ? 31 : amount));
}

// The list is rebuilt on each call and tests refer to it by index, so its contents and order must
// be the same each time. Moving a case also changes its random seed.
std::vector<SimCase> sim_cases() {
  std::vector<SimCase> cases;
  cases.push_back({"madd",
                   {{"a", 32}, {"b", 32}, {"c", 32}},
                   {{"y", 32}},
                   [](const Values& in) {
                     return Values{{"y", in.at("a") * in.at("b") + in.at("c")}};
                   },
                   full_range});
  // The bench compares all outputs at a single latency, so the plain sum and difference have to
  // arrive together with the slower multiply-add.
  cases.push_back({"multi",
                   {{"a", 32}, {"b", 32}, {"c", 32}, {"d", 32}},
                   {{"p", 32}, {"q", 32}, {"r", 32}},
                   [](const Values& in) {
                     return Values{{"p", in.at("a") * in.at("b") + in.at("c")},
                                   {"q", in.at("a") + in.at("d")},
                                   {"r", in.at("c") - in.at("d")}};
                   },
                   full_range});
  cases.push_back({"chain",
                   {{"a", 32}, {"b", 32}, {"c", 32}},
                   {{"y", 32}, {"z", 32}},
                   [](const Values& in) {
                     // The output z equals the input a, which shows whether an unchanged value is
                     // delayed as long as the computed one.
                     return Values{{"y", in.at("a") * in.at("b") + in.at("c")}, {"z", in.at("a")}};
                   },
                   full_range});
  cases.push_back(
      {"mixed",
       {{"uc", 8}, {"c", 8}, {"s", 16}, {"us", 16}, {"a", 32}, {"b", 32}},
       {{"y", 32}, {"w", 32}, {"v", 32}, {"x", 32}, {"k", 8}, {"m", 16}},
       [](const Values& in) {
         const std::uint32_t a = in.at("a"), b = in.at("b");
         // The signed ports c and s are sign-extended while uc and us are zero-extended. Mixing
         // these up would show in the results whenever the top bit of a narrow input is set.
         const std::uint32_t c = sext(in.at("c"), 8), s = sext(in.at("s"), 16);
         const std::uint32_t uc = mask(in.at("uc"), 8), us = mask(in.at("us"), 16);
         return Values{{"y", a * s + c},
                       {"w", (a & us) | (b ^ uc)},
                       {"v", shl(a, uc)},
                       {"x", sar(a, us)},
                       {"k", mask(a - b, 8)},
                       {"m", mask(s + c, 16)}};
       },
       [](const std::string& name, std::mt19937& rng) -> std::uint32_t {
         // Half of the shift amounts fall below the width.
         if ((name == "uc" || name == "us") && (rng() & 1u)) return rng() % 40u;
         // The other draws cover the full range, so after masking many shift amounts are 32 or
         // more and exercise the overlong shifts.
         return rng();
       }});
  // The longest expressions: 16 operands in a chain leaning to the left
  // and one leaning to the right, subtractions among them, so that an
  // operand taken in the wrong order shows.
  std::vector<Port> operands;
  std::string names, left = "v0", right = "v15";
  // The first expression grows at its end, v0 - v1 + v2 and so on. The second grows outwards, from
  // (v14 - v15) to (v0 - (v1 - ...)). The names start with a comma because they follow "long y, z"
  // in the source.
  for (int i = 0; i < 16; ++i) {
    operands.push_back({"v" + std::to_string(i), 32});
    names += ", v" + std::to_string(i);
    if (i > 0) left += (i % 2 ? " - v" : " + v") + std::to_string(i);
    if (i < 15) right = "(v" + std::to_string(14 - i) + " - " + right + ")";
  }
  cases.push_back({"chain16",
                   operands,
                   {{"y", 32}, {"z", 32}},
                   [](const Values& in) {
                     std::uint32_t y = in.at("v0"), z = in.at("v15");
                     for (int i = 1; i < 16; ++i)
                       y = i % 2 ? y - in.at("v" + std::to_string(i)) : y + in.at("v" + std::to_string(i));
                     // Works from the innermost parenthesis outwards, as the nested source
                     // requires, starting with v14 - v15.
                     for (int i = 14; i >= 0; --i) z = in.at("v" + std::to_string(i)) - z;
                     return Values{{"y", y}, {"z", z}};
                   },
                   full_range,
                   "long y, z" + names + ";\nvoid f() {\n  y = " + left + ";\n  z = " + right + ";\n}\n"});
  return cases;
}

class ExprvhdlSimulation : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ExprvhdlSimulation, OutputsEqualTheExpressionsAtTheReportedLatency) {
  const SimCase c = sim_cases()[GetParam()];
  TempDir dir;
  // An inline source is written into the temporary folder and passed by its relative name, which
  // works because the generator runs in that folder.
  if (!c.source.empty()) write_file(dir.file("in.c"), c.source);
  const int latency = generate(dir, c.source.empty() ? examples_dir() + "/" + c.example + ".c" : "in.c");
  ASSERT_TRUE(file_exists(dir.file("vgen.vhd")));
  ASSERT_GE(latency, 0);
  const RunResult elab = analyse_and_elaborate(dir);
  ASSERT_EQ(elab.status, 0) << elab.out;

  // The fixed seed makes a failure repeatable, and adding the index gives each case its own
  // sequence.
  std::mt19937 rng(20240601u + static_cast<unsigned>(GetParam()));
  std::vector<Values> stimulus;
  std::vector<Values> expected;
  for (int i = 0; i < 48; ++i) {
    Values in;
    for (const Port& p : c.inputs) in[p.name] = mask(c.draw(p.name, rng), p.width);
    Values out = c.model(in);
    // Cuts the model's result to the port, so that hex() and the bench compare like with like. A
    // model that omits a declared output throws here.
    for (const Port& p : c.outputs) out[p.name] = mask(out.at(p.name), p.width);
    stimulus.push_back(in);
    expected.push_back(out);
  }

  const RunResult sim = simulate(dir, testbench(c.inputs, c.outputs, latency, stimulus, expected));
  EXPECT_EQ(sim.status, 0) << sim.out;
  // Mismatches do not change GHDL's exit status, so the verdict has to be read from the bench's
  // text.
  EXPECT_THAT(sim.out, HasSubstr("TESTBENCH PASS")) << sim.out;
  EXPECT_THAT(sim.out, Not(HasSubstr("MISMATCH")));

  // The same bench sampling one cycle early must see wrong values: the
  // check really depends on the timing.
  const RunResult early =
      simulate(dir, testbench(c.inputs, c.outputs, latency - 1, stimulus, expected));
  // For a latency of 4 this bench compares vector 0 after edge 3, when its result has not arrived
  // yet. Without this check, a bench that compared nothing would pass unnoticed.
  EXPECT_THAT(early.out, HasSubstr("TESTBENCH FAIL")) << early.out;
}

INSTANTIATE_TEST_SUITE_P(FixedPoint, ExprvhdlSimulation, ::testing::Range<std::size_t>(0, sim_cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(sim_cases()[info.param].example);
                         });

// Designs that are not simulated: floating point, every cast and
// floating-point component, a design without outputs and one with an
// unused variable.
struct ElabCase {
  const char* name;
  // Empty means that the source is the example file called name.
  std::string source;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the struct's
// namespace. Without it, failures would print the struct's raw bytes.
void PrintTo(const ElabCase& c, std::ostream* os) { *os << c.name; }

class ExprvhdlElaboration : public ::testing::TestWithParam<ElabCase> {};

TEST_P(ExprvhdlElaboration, GhdlAcceptsTheDesign) {
  TempDir dir;
  std::string source = GetParam().source;
  std::string path;
  if (source.empty()) {
    path = examples_dir() + "/" + GetParam().name + ".c";
  } else {
    write_file(dir.file("in.c"), source);
    path = "in.c";
  }
  // The returned latency is not needed, but a report without one still fails the test inside
  // generate().
  generate(dir, path);
  ASSERT_TRUE(file_exists(dir.file("vgen.vhd")));
  const RunResult r = analyse_and_elaborate(dir);
  EXPECT_EQ(r.status, 0) << r.out << read_file(dir.file("vgen.vhd"));
}

// The examples and sources that together use every operation and cast.
const std::vector<ElabCase>& elaborationCases() {
  // The suites are instantiated during static initialisation, so the list is a function-local
  // static, which is built on first use whatever the order.
  static const std::vector<ElabCase> cases = {ElabCase{"fmul", ""}, ElabCase{"madd", ""}, ElabCase{"multi", ""}, ElabCase{"chain", ""},
        ElabCase{"mixed", ""},
        ElabCase{"float_operations",
                 "float f, g, h, p, q, r, t;\nlong a;\nshort s;\nchar c;\n"
                 "void fo() {\n  h = f + g * a;\n  p = f - s;\n  q = f << c;\n"
                 "  r = (f & g) ^ (f | a);\n  t = f >> a;\n}\n"},
        ElabCase{"fixed_to_float", "char c; short s; long a; float f, g, h;\n"
                                   "void ff() { f = c; g = s; h = a; }\n"},
        ElabCase{"narrowing_and_widening",
                 "unsigned char c; short s; long a; char k, k2; short m; long y, z;\n"
                 "void nw() { k = s; m = a; y = c; z = s; k2 = a; }\n"},
        ElabCase{"wide_internal_float",
                 "float f, g, y; long a; void wf() { y = (f * g) + (f - g) * a; }\n"},
        ElabCase{"no_outputs", "short a, b;"},
        ElabCase{"unused_variable", "long a, y, u; void f() { y = a; }"}};
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Designs, ExprvhdlElaboration, ::testing::ValuesIn(elaborationCases()),
    [](const ::testing::TestParamInfo<ElabCase>& info) { return std::string(info.param.name); });

// The design of a case, written in dir.
void generateCase(const TempDir& dir, const ElabCase& c) {
  std::string path;
  if (c.source.empty()) {
    path = examples_dir() + "/" + c.name + ".c";
  } else {
    write_file(dir.file("in.c"), c.source);
    path = "in.c";
  }
  generate(dir, path);
}

// The generator's page, beside its sources.
std::string readme() { return read_file(ostrel_test::sourceDir() + "/src/exprvhdl/README.md"); }

// The page's run section, as written, from the checkout with the
// program's folder on PATH and a temporary folder of the test's as TMPDIR:
// the design is written into a new folder there, the checkout stays clean,
// and GHDL analyses and elaborates it with the stand-ins.
TEST(ExprvhdlReadme, RunSectionWritesIntoAScratchFolder) {
  const std::string text = readme();
  const std::size_t begin = text.find("<!-- exprvhdl run: begin -->");
  const std::size_t end = text.find("<!-- exprvhdl run: end -->");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string script;
  std::istringstream block(text.substr(begin, end - begin));
  // Only lines indented by four spaces, Markdown's code block, become script; the prose between
  // the markers is dropped.
  for (std::string line; std::getline(block, line);)
    if (line.rfind("    ", 0) == 0) script += line.substr(4) + "\n";
  ASSERT_NE(script.find("exprvhdl "), std::string::npos) << script;
  const std::string checkout = ostrel_test::sourceDir();
  // A vgen.vhd left over in the checkout would make the same check at the end meaningless, so the
  // test stops here.
  ASSERT_FALSE(file_exists(checkout + "/vgen.vhd"));
  TempDir tmp;
  const std::string bin = std::filesystem::path(ostrel_test::exprvhdlProgram()).parent_path().string();
  // Because of set -e the script ends at its first failing command, so the status covers the
  // commands before the last one too. The program's folder goes first on PATH, ahead of any
  // installed copy.
  const RunResult r = run_shell("export PATH='" + bin + "':\"$PATH\" TMPDIR='" + tmp.path() + "'\nset -e\n" + script,
                                checkout);
  EXPECT_EQ(r.status, 0) << script << r.out;
  EXPECT_THAT(r.out, HasSubstr(" Maximum Latency "));
  std::vector<std::filesystem::path> written;
  // Looks exactly one level down, so the design must lie directly in the new folder. The count of
  // one rejects both a missing design and a second one.
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
    if (std::filesystem::exists(entry.path() / "vgen.vhd")) written.push_back(entry.path());
  EXPECT_EQ(written.size(), 1u);
  EXPECT_FALSE(file_exists(checkout + "/vgen.vhd"));
}

// Every package the designs use and every component they declare is named
// in the page's list of what they need (the casts by their pattern), and
// the stand-ins the page points to define each component.
TEST(ExprvhdlReadme, NamesThePackagesAndComponentsTheDesignsNeed) {
  const std::string text = readme();
  const std::string stubs = read_file(data_dir() + "/stubs.vhd");
  // The space after "component" and the line break after the name restrict the match to
  // declarations; "end component;" does not match.
  const std::regex package("USE ieee\\.([a-z_0-9]+)\\.all;"), component("component ([a-z0-9]+)\n");
  const std::regex cast("cast[csflx]to[csflx]");
  std::set<std::string> packages, components;
  for (const ElabCase& c : elaborationCases()) {
    TempDir dir;
    generateCase(dir, c);
    const std::string vhd = read_file(dir.file("vgen.vhd"));
    for (std::sregex_iterator m(vhd.begin(), vhd.end(), package), e; m != e; ++m) packages.insert((*m)[1]);
    for (std::sregex_iterator m(vhd.begin(), vhd.end(), component), e; m != e; ++m) components.insert((*m)[1]);
  }
  EXPECT_EQ(packages, (std::set<std::string>{"std_logic_1164", "std_logic_signed", "std_logic_arith"}));
  for (const std::string& p : packages) EXPECT_THAT(text, HasSubstr("`ieee." + p + "`")) << p;
  // Guards against a pattern that has stopped matching: with an empty set the loop below would
  // check nothing and pass.
  EXPECT_GE(components.size(), 12u);
  for (const std::string& name : components) {
    if (std::regex_match(name, cast))
      EXPECT_THAT(text, HasSubstr("`cast<a>to<b>`")) << name;
    else
      EXPECT_THAT(text, HasSubstr("`" + name + "`")) << name;
    EXPECT_THAT(stubs, HasSubstr("entity " + name + " is")) << name;
  }
}

}  // namespace
}  // namespace exprvhdl::test
