// C names in the design: a table of names run through the program, each
// design it writes analysed by GHDL under the default standard (and
// elaborated) and VHDL-2008, in one batch, each name it refuses refused
// with its one message and no file; and the reserved words checked against
// GHDL's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>

#include "test_support.h"

namespace exprvhdl::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// A source that gives the names each role a variable can have: the first
// is an input read again later, so that it waits in a delay line; the last
// is assigned a product of those before it (an operation's signal); with
// three names or more the one before the last is an output copied from the
// first (a port with a delay line). The float part adds casts and their
// instances.
std::string source_for(const std::vector<std::string>& names) {
  std::string decl = "long";
  for (std::size_t i = 0; i < names.size(); ++i) decl += (i ? ", " : " ") + names[i];
  const std::size_t n = names.size();
  std::string body;
  if (n == 1) {
    body = "  tout = " + names[0] + " * " + names[0] + " + " + names[0] + ";\n";
  } else {
    std::string product = names[0] + " * " + (n <= 3 ? names[0] : names[1]);
    for (std::size_t i = 2; i + 2 < n; ++i) product += " * " + names[i];
    body = "  " + names[n - 1] + " = " + product + ";\n  tout = " + names[n - 1] + " + " + names[0] + ";\n";
    if (n >= 3) body += "  " + names[n - 2] + " = " + names[0] + ";\n";
  }
  return decl + ", tout;\nfloat fi, fo;\nvoid f() {\n" + body + "  fo = fi * fi;\n}\n";
}

struct NameCase {
  std::vector<std::string> names;
  // Empty when the design is written; else the end of standard output.
  std::string refusal;
  // The C source, when not the one made from the names.
  std::string source = {};
};

const std::string kHead = "Error: VHDL 3: ";

std::string reserved(const std::string& name) {
  return kHead + "the C name '" + name + "' is a reserved word of VHDL; rename the variable\n";
}

std::string underscore(const std::string& name, const std::string& how) {
  return kHead + "the C name '" + name + "' " + how +
         ", which a VHDL name cannot (it takes an underscore only between two letters or digits); rename the "
         "variable\n";
}

std::string fixed(const std::string& name, const std::string& what) {
  return kHead + "the C name '" + name + "' is " + what + "; rename the variable\n";
}

const std::string kGenerated =
    "a name the design makes for its operations and casts (synth or castx and three digits, and the names made "
    "from them)";

const std::vector<NameCase>& name_cases() {
  static const std::vector<NameCase> cases = {
      // Written as they are.
      {{"a_b", "A1", "x9y"}, ""},
      {{"Yy"}, ""},
      {{"vgen", "gen", "ieee", "work", "std"}, ""},
      {{"reset", "aa", "bb", "cc", "width", "addsub"}, ""},
      {{"signals", "Begin2", "xor_a", "inout1", "natural", "boolean"}, ""},
      {{"sysclk2", "mulfx1", "mul", "cast", "mul01", "synth01", "synth0001", "castx1", "paa2", "castltoy"}, ""},
      {{"a", "affine", "anodes", "delta", "atyped", "af"}, ""},
      {{"N", "Node", "ff"}, ""},
      // Reserved words, in any case and of VHDL-2008 only.
      {{"process", "begin", "y"}, reserved("process")},
      {{"signal"}, reserved("signal")},
      {{"entity", "x"}, reserved("entity")},
      {{"context"}, reserved("context")},
      {{"In"}, reserved("In")},
      {{"XOR", "b"}, reserved("XOR")},
      // Underscores VHDL does not take.
      {{"_a", "y"}, underscore("_a", "begins with '_'")},
      {{"_"}, underscore("_", "begins with '_'")},
      {{"a__b", "y"}, underscore("a__b", "holds '__'")},
      {{"y_", "a"}, underscore("y_", "ends with '_'")},
      // One name twice, in case or by declaration.
      {{"y", "Y", "t"}, kHead + "the C names 'y' and 'Y' differ only in case, which VHDL does not tell apart; rename one "
                           "of the variables\n"},
      {{"b", "c", "a", "a"}, kHead + "the C name 'a' is declared twice, and the design has one port or signal for "
                                     "each name; rename one of the variables\n"},
      {{"a", "y"}, kHead + "the C name 'a' is declared twice, and the design has one port or signal for each name; "
                           "rename one of the variables\n",
       "long a, y;\nvoid f() {\n  long a;\n  y = a;\n}\n"},
      // The names made from another variable's name.
      {{"a", "aff", "t"}, kHead + "the C names 'a' and 'aff' both give the VHDL name 'aff' (the register of 'a' and the "
                             "variable 'aff' itself); rename one of the variables\n"},
      {{"a", "AFF", "t"}, kHead + "the C names 'a' and 'AFF' both give the VHDL name 'aff' (the register of 'a' and "
                                  "the variable 'AFF' itself), as VHDL does not tell case apart; rename one of the "
                                  "variables\n"},
      {{"x", "delxff", "t"}, kHead + "the C names 'x' and 'delxff' both give the VHDL name 'delxff' (the delay line of "
                                "'x' and the variable 'delxff' itself); rename one of the variables\n"},
      {{"xnode", "x"}, kHead + "the C names 'xnode' and 'x' both give the VHDL name 'xnode' (the variable 'xnode' "
                               "itself and the signal of 'x'); rename one of the variables\n"},
      {{"x", "xtype", "t"}, kHead + "the C names 'x' and 'xtype' both give the VHDL name 'xtype' (the delay line's type "
                               "of 'x' and the variable 'xtype' itself); rename one of the variables\n"},
      {{"b", "delb", "c", "t"}, kHead + "the C names 'b' and 'delb' both give the VHDL name 'delbff' (the delay line of 'b' "
                              "and the register of 'delb'); rename one of the variables\n"},
      // The design's own names.
      {{"sysclk", "y"}, fixed("sysclk", "the design's clock port")},
      {{"SysClk"}, fixed("SysClk", "the design's clock port")},
      {{"paa"}, fixed("paa", "the label of the design's process")},
      {{"mul0"}, fixed("mul0", "the label of a component instance")},
      {{"a", "cast12"}, fixed("cast12", "the label of a component instance")},
      {{"fpsum3"}, fixed("fpsum3", "the label of a component instance")},
      {{"mulfx"}, fixed("mulfx", "the name of a component the design declares")},
      {{"castltox"}, fixed("castltox", "the name of a component the design declares")},
      {{"alufp"}, fixed("alufp", "the name of a component the design declares")},
      {{"std_logic"}, fixed("std_logic", "a name the design uses from ieee.std_logic_1164")},
      {{"STD_LOGIC_VECTOR"}, fixed("STD_LOGIC_VECTOR", "a name the design uses from ieee.std_logic_1164")},
      {{"rising_edge"}, fixed("rising_edge", "a name the design uses from ieee.std_logic_1164")},
      {{"integer"}, fixed("integer", "a type the design uses from std.standard")},
      {{"positive"}, fixed("positive", "a type the design uses from std.standard")},
      {{"synth001node", "a"}, fixed("synth001node", kGenerated)},
      {{"synth001"}, fixed("synth001", kGenerated)},
      {{"castx002"}, fixed("castx002", kGenerated)},
      {{"delsynth003ff"}, fixed("delsynth003ff", kGenerated)},
      {{"delsynth003"}, kHead + "the C name 'delsynth003' gives the VHDL name 'delsynth003ff' (the register of "
                                "'delsynth003'), which is " + kGenerated + "; rename the variable\n"},
      {{"pa", "mul"}, ""},
  };
  return cases;
}

std::string row_dir(std::size_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "row%02zu", i);
  return name;
}

TEST(ExprvhdlNames, EveryDesignWrittenAnalysesAndEveryNameRefusedIsNamed) {
  TempDir root;
  write_file(root.file("stubs.vhd"), read_file(data_dir() + "/stubs.vhd"));
  std::vector<std::size_t> written;
  const std::vector<NameCase>& cases = name_cases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const NameCase& c = cases[i];
    const std::string dir = root.file(row_dir(i));
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::string source = c.source.empty() ? source_for(c.names) : c.source;
    write_file(dir + "/in.c", source);
    const RunResult r = run_program({"in.c"}, dir);
    if (c.refusal.empty()) {
      EXPECT_EQ(r.status, 0) << source << r.out;
      EXPECT_THAT(r.out, HasSubstr("No syntax error was found by the parser")) << source;
      EXPECT_TRUE(file_exists(dir + "/vgen.vhd")) << source;
      // Each name is its own port or signal in the design, spelled as in C.
      const std::string vhd = read_file(dir + "/vgen.vhd");
      for (const std::string& name : c.names) {
        EXPECT_THAT(vhd, ::testing::AnyOf(HasSubstr("      " + name + " : "), HasSubstr(" " + name + "node <= ")))
            << name;
      }
      written.push_back(i);
    } else {
      EXPECT_EQ(r.status, 1) << source;
      EXPECT_THAT(r.out, EndsWith("End of Graph Linked List\n" + c.refusal)) << source;
      EXPECT_THAT(r.out, Not(HasSubstr("No syntax error"))) << source;
      EXPECT_THAT(r.out, Not(HasSubstr("REPORT"))) << source;
      EXPECT_EQ(r.err, "") << source;
      EXPECT_FALSE(file_exists(dir + "/vgen.vhd")) << source;
      EXPECT_FALSE(file_exists(dir + "/vgen.vhd.part")) << source;
    }
  }
  ASSERT_FALSE(written.empty());

  // One shell run analyses the stand-ins once per standard and then every
  // design in turn (each replaces the one before in the library), and
  // elaborates it under the default standard.
  std::string script = "for std in 93c 08; do\n  mkdir -p w$std\n"
                       "  ghdl -a --std=$std --ieee=synopsys --workdir=w$std stubs.vhd || echo \"stubs $std FAIL\"\n";
  for (std::size_t i : written) {
    const std::string d = row_dir(i);
    script += "  if ghdl -a --std=$std --ieee=synopsys --workdir=w$std " + d + "/vgen.vhd > " + d +
              "/ghdl$std.log 2>&1 && { [ $std = 08 ] || ghdl -e --std=$std --ieee=synopsys --workdir=w$std vgen >> " +
              d + "/ghdl$std.log 2>&1; }; then echo \"" + d + " $std ok\"; else echo \"" + d + " $std FAIL\"; fi\n";
  }
  script += "done\n";
  const RunResult ghdl = run_shell(script, root.path());
  EXPECT_THAT(ghdl.out, Not(HasSubstr("stubs"))) << ghdl.out;
  for (std::size_t i : written) {
    for (const char* std : {"93c", "08"}) {
      const std::string d = row_dir(i);
      EXPECT_THAT(ghdl.out, HasSubstr(d + " " + std + " ok\n"))
          << read_file(root.file(d + "/in.c")) << read_file(root.file(d + "/ghdl" + std + ".log"));
    }
  }
}

// Every word the program takes for reserved is one GHDL refuses as a name
// under VHDL-2008, but for three words of the property language that GHDL
// reads as names outside properties; the list is the standard's, sorted.
// One GHDL run reads a file per word and reports the errors of each.
TEST(ExprvhdlNames, ReservedWordsAreThoseGhdlRefuses) {
  const std::vector<std::string_view> words = Generator::vhdl_reserved_words();
  EXPECT_EQ(words.size(), 115u);
  EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
  EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end());
  TempDir dir;
  std::string files;
  for (std::string_view w : words) {
    const std::string word(w);
    write_file(dir.file(word + ".vhd"), "entity e is port (" + word + " : in bit); end;\n");
    files += " " + word + ".vhd";
    EXPECT_TRUE(Generator::is_vhdl_reserved_word(word)) << word;
  }
  // A control file with an ordinary name, which GHDL takes.
  write_file(dir.file("plain.vhd"), "entity e is port (plain : in bit); end;\n");
  const RunResult r = run_shell("ghdl -s --std=08 -fmax-errors=1000 plain.vhd" + files, dir.path());
  std::set<std::string> refused;
  const std::regex error_line("(^|\n)([a-z_]+)\\.vhd:1:");
  for (std::sregex_iterator m(r.out.begin(), r.out.end(), error_line), e; m != e; ++m) refused.insert((*m)[2]);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(refused.count("plain"), 0u) << r.out;
  for (std::string_view w : words) {
    const std::string word(w);
    if (word == "assume_guarantee" || word == "fairness" || word == "strong") continue;
    EXPECT_EQ(refused.count(word), 1u) << word << "\n" << r.out.substr(0, 2000);
  }
  for (const char* word : {"plain", "processes", "in1", "signal_a"}) {
    EXPECT_FALSE(Generator::is_vhdl_reserved_word(word)) << word;
  }
}

}  // namespace
}  // namespace exprvhdl::test
