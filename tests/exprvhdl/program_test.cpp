// The program end to end: golden output of the examples, the closing lines
// and exit status, and every path that ends a run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "test_support.h"

namespace exprvhdl::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs the program on small sources and on the examples, each in a temporary folder, and checks
// exit status, both output streams and the design file vgen.vhd that a run leaves in its working
// folder. Most tests go through run_source or run_program and inspect the RunResult, then the
// folder. A refused run has to give status 1 and its message and must not leave a new design. The
// death tests at the end call the driver function run() directly and turn its return value into
// the exit status of a child process.
const char* const kNoErrorLine =
    "\n\n\n<====    No syntax error was found by the parser    ====>\n\n\n";

// The source is passed by its bare name from inside the folder, so messages show "in.c" wherever
// the folder is, and vgen.vhd lands beside it. The caller owns the folder and can read the design
// afterwards.
RunResult run_source(const TempDir& dir, const std::string& source) {
  write_file(dir.file("in.c"), source);
  return run_program({"in.c"}, dir.path());
}

// The parameter is a base name shared by three files: the example's .c and the golden .stdout and
// .vhd. A name added to the list below needs all three.
class ExprvhdlGoldenExample : public ::testing::TestWithParam<const char*> {};

TEST_P(ExprvhdlGoldenExample, StdoutAndDesignMatchTheGoldenFiles) {
  const std::string name = GetParam();
  TempDir dir;
  // The example is read from its own folder, while the design is written to the temporary one, so
  // the examples folder gets no output.
  const RunResult r = run_program({examples_dir() + "/" + name + ".c"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, read_file(data_dir() + "/" + name + ".stdout"));
  EXPECT_EQ(read_file(dir.file("vgen.vhd")), read_file(data_dir() + "/" + name + ".vhd"));
}

TEST_P(ExprvhdlGoldenExample, CrLfLineEndsGiveIdenticalOutput) {
  const std::string name = GetParam();
  std::string crlf;
  for (char c : read_file(examples_dir() + "/" + name + ".c")) {
    // The carriage return goes in before the newline is copied, so "a;\n" becomes "a;\r\n".
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  TempDir dir;
  write_file(dir.file(name + ".c"), crlf);
  const RunResult r = run_program({name + ".c"}, dir.path());
  EXPECT_EQ(r.status, 0);
  // The golden text is the one used for the example's own path, so standard output may depend
  // neither on the line ends nor on where the source lies.
  EXPECT_EQ(r.out, read_file(data_dir() + "/" + name + ".stdout"));
  EXPECT_EQ(read_file(dir.file("vgen.vhd")), read_file(data_dir() + "/" + name + ".vhd"));
}

INSTANTIATE_TEST_SUITE_P(Examples, ExprvhdlGoldenExample,
                         ::testing::Values("madd", "fmul", "multi", "chain", "mixed"));

TEST(ExprvhdlProgram, ReportOfTheMultiplyAdd) {
  TempDir dir;
  const RunResult r = run_program({examples_dir() + "/madd.c"}, dir.path());
  // The match runs to the very end of the output and includes trailing spaces, so nothing may be
  // printed after the closing line.
  EXPECT_THAT(r.out, EndsWith("**************************\n"
                              "* REPORT                 *\n"
                              "**************************\n\n"
                              " Maximum Latency 4    \n"
                              " Size Estimate 160 XLUTs \n\n\n" +
                              std::string(kNoErrorLine)));
}

TEST(ExprvhdlProgram, SizeEstimateOfTheFloatMultiply) {
  TempDir dir;
  const RunResult r = run_program({examples_dir() + "/fmul.c"}, dir.path());
  EXPECT_THAT(r.out, HasSubstr(" Maximum Latency 8    \n Size Estimate 516 XLUTs \n"));
}

// Syntax errors: the report of the part that was read, the count and the
// line number, and no vgen.vhd (a design from a source the parser could
// not read whole would be wrong; an older one is left as it was).
TEST(ExprvhdlProgram, SyntaxErrorsWriteTheReportAndNoDesign) {
  // count_line is the whole of standard error, line_number is the last line of standard output,
  // and errors is the count with its noun, which changes between singular and plural.
  struct Case {
    const char* source;
    const char* count_line;
    const char* line_number;
    const char* errors;
  };
  // The first source has six line ends, so the counter finishes at 7; the second has eight, the
  // blank last line included, and finishes at 9.
  const Case cases[] = {
      {"long a, y;\nf()\n{\n  y = a;\n}\n}\n", "\n\n<====    1 error found by the parser    ====>\n\n\n",
       "linenumber 7\n", "1 syntax error"},
      {"long a, y;\nf()\n{\n  y = = a;\n  y = a;\n}\n}\n\n",
       "\n\n<====    2 errors found by the parser    ====>\n\n\n", "linenumber 9\n", "2 syntax errors"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult r = run_source(dir, c.source);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.count_line);
    // The valid assignment y = a is still measured, so the report is printed although the design
    // is withheld.
    EXPECT_THAT(r.out, HasSubstr(" Maximum Latency 1    \n"));
    EXPECT_THAT(r.out, EndsWith(std::string(" XLUTs \n\n\n") + c.line_number));
    EXPECT_THAT(r.out, HasSubstr(std::string("Error: the parser found ") + c.errors + "; vgen.vhd not written\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("No syntax error")));
    EXPECT_FALSE(file_exists(dir.file("vgen.vhd")));
    EXPECT_FALSE(file_exists(dir.file("vgen.vhd.part")));
  }
  // The same kind of failure again, with a design already in the folder: its content must survive
  // unchanged.
  TempDir dir;
  write_file(dir.file("vgen.vhd"), "older design\n");
  const RunResult r = run_source(dir, "long a, y;\nf()\n{\n  y = a;\n}\n}\n");
  EXPECT_THAT(r.out, HasSubstr("line 6 error syntax error at }\n"));
  EXPECT_EQ(read_file(dir.file("vgen.vhd")), "older design\n");
}

// A statement outside a function is a syntax error; the refusal says so
// rather than only that nothing was declared.
TEST(ExprvhdlProgram, StatementOutsideAFunctionNamesTheSyntaxError) {
  // The two messages differ in what was read before the error: in the first source nothing, in the
  // second a declaration, so "nothing found" would be untrue there.
  const std::pair<const char*, const char*> cases[] = {
      {"y = a + b;\n", "Error: no declaration or function found in the source file (the parser found 1 syntax "
                       "error, shown above; statements belong in the body of a function)\n"},
      {"long a, b, y;\ny = a + b;\n", "Error: the parser found 1 syntax error; vgen.vhd not written\n"},
  };
  for (const auto& [source, message] : cases) {
    TempDir dir;
    const RunResult r = run_source(dir, source);
    EXPECT_EQ(r.status, 1) << source;
    EXPECT_THAT(r.out, HasSubstr("error syntax error at =\n")) << source;
    EXPECT_THAT(r.out, HasSubstr(message)) << source;
    EXPECT_FALSE(file_exists(dir.file("vgen.vhd"))) << source;
  }
}

// The refusal after a syntax error says what the first error most likely
// is: a line that ends without ';' before it (inside a function body too,
// where the hint once said that statements belong in a function's body),
// or a statement outside a function.
TEST(ExprvhdlProgram, SyntaxErrorHintsNameTheMissingSemicolon) {
  const std::pair<const char*, const char*> cases[] = {
      {"void f() {\n  long a, b, c\n  a = b * c;\n}\n",
       "Error: no variable declared in the source file (the parser found 1 syntax error, shown above; line 2 ends "
       "without ';' after 'c')\n"},
      {"void f() {\n  long a, b, c;\n  a = b * c\n}\n",
       "Error: no declaration or function found in the source file (the parser found 1 syntax error, shown above; "
       "line 3 ends without ';' after 'c')\n"},
      {"long a, b\nvoid f() {\n  a = b;\n}\n",
       "Error: no variable declared in the source file (the parser found 1 syntax error, shown above; line 1 ends "
       "without ';' after 'b')\n"},
      {"long a, b, c;\nvoid f() {\n  a = b * c\n}\n",
       "Error: the parser found 1 syntax error; vgen.vhd not written\nThe first error: line 3 ends without ';' after "
       "'c'\n"},
      {"y = a + b;\n", "Error: no declaration or function found in the source file (the parser found 1 syntax error, "
                       "shown above; statements belong in the body of a function)\n"},
      {"long a, b, y;\ny = a + b;\n",
       "Error: the parser found 1 syntax error; vgen.vhd not written\nThe first error: statements belong in the body "
       "of a function\n"},
  };
  for (const auto& [source, message] : cases) {
    TempDir dir;
    const RunResult r = run_source(dir, source);
    EXPECT_EQ(r.status, 1) << source;
    EXPECT_THAT(r.out, HasSubstr(message)) << source;
    EXPECT_FALSE(file_exists(dir.file("vgen.vhd"))) << source;
  }
  // A missing ';' is never called a statement outside a function.
  TempDir dir;
  EXPECT_THAT(run_source(dir, "void f() {\n  long a, b, c;\n  a = b * c\n}\n").out,
              Not(HasSubstr("statements belong")));
}

// CR-only line ends, a UTF-8 byte-order mark and form feeds or vertical
// tabs between tokens read as in C: the run is the one of the plain file,
// trace, line numbers and design alike.
TEST(ExprvhdlProgram, OtherLineEndsAByteOrderMarkAndFormFeedsReadAsInC) {
  // The sample has a comment, a declaration that runs over two lines and spaces between tokens, so
  // each replacement below falls both inside and between constructs.
  const std::string plain = "/* sum */\nlong a, b,\n  y;\nf() {\n  y = a + b;\n}\n";
  TempDir base;
  const RunResult expected = run_source(base, plain);
  ASSERT_EQ(expected.status, 0) << expected.out;
  // Works on single characters: from must be a string of length one, since each character is
  // compared with it on its own, while to may have any length.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text;
    for (char c : plain) text += std::string(1, c) == from ? to : std::string(1, c);
    return text;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"CR line ends", replaced("\n", "\r")},
      {"byte-order mark", "\xEF\xBB\xBF" + plain},
      {"form feeds and vertical tabs", replaced(" ", "\f") + "\v\f\n"},
  };
  for (const auto& [what, source] : cases) {
    TempDir dir;
    const RunResult r = run_source(dir, source);
    EXPECT_EQ(r.status, 0) << what << "\n" << r.out;
    // The expected text comes from the plain run and not from a stored file, so the test keeps its
    // meaning when the trace changes.
    EXPECT_EQ(r.out, expected.out) << what;
    EXPECT_EQ(read_file(dir.file("vgen.vhd")), read_file(base.file("vgen.vhd"))) << what;
  }
  // A missing ';' in a file of CR line ends names its line as in one of LF.
  TempDir dir;
  const RunResult r = run_source(dir, "long a, b, c;\rvoid f() {\r  a = b * c\r}\r");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("The first error: line 3 ends without ';' after 'c'\n"));
  EXPECT_THAT(r.out, EndsWith("linenumber 5\n"));
}

// The hint names a character C does not use where one stands, and nesting
// deeper than the parse stack holds with the limit, in the lines the user
// reads (the trace holds the parser's own message).
TEST(ExprvhdlProgram, SyntaxErrorHintsFitTheirCause) {
  // With seven states besides the parentheses, 195 of them need 202, just past the 200 the stack
  // holds.
  const std::string deep = std::string(195, '(') + "a" + std::string(195, ')');
  const std::string nests =
      "nests too deeply: the parser's stack holds 200 states, about 190 parentheses around a name and fewer "
      "inside operators or nested blocks";
  // In the third source the name ends in a two-byte UTF-8 character. The first of the two bytes is
  // the one named, written as the four characters \xc3 and not as a raw byte.
  const std::pair<std::string, std::string> cases[] = {
      {"long a, y;\nf() {\n  y = a;\n  @\n}\n",
       "The first error: line 4 holds '@', which is not a character of C\n"},
      {"long a, y;\nf() { y = a $ a; }\n", "The first error: line 2 holds '$', which is not a character of C\n"},
      {"long a, y;\nf() {\n  y = caf\xc3\xa9;\n}\n",
       "The first error: line 3 holds '\\xc3', which is not a character of C\n"},
      {"@ long a;\n", "The first error: line 1 holds '@', which is not a character of C\n"},
      {"long a, y;\nf() {\n  y = " + deep + ";\n}\n", "The first error: line 3 " + nests + "\n"},
      {"f() { y = " + deep + "; }\n", "Error: no declaration or function found in the source file (the parser found "
                                       "1 syntax error, shown above; line 1 " + nests + ")\n"},
  };
  for (const auto& [source, message] : cases) {
    TempDir dir;
    const RunResult r = run_source(dir, source);
    EXPECT_EQ(r.status, 1) << source;
    EXPECT_THAT(r.out, HasSubstr(message)) << source;
    // A bad character or deep nesting can also stand outside a function, as in "@ long a;", and
    // must not be taken for a misplaced statement.
    EXPECT_THAT(r.out, Not(HasSubstr("statements belong"))) << source;
    EXPECT_FALSE(file_exists(dir.file("vgen.vhd"))) << source;
  }
}

// A file that is not text is refused naming it, before anything is parsed:
// no trace, no raw byte printed, no design.
TEST(ExprvhdlProgram, BinaryInputIsRefusedNamingTheFile) {
  // Explicit lengths keep the zero bytes, at which a plain literal would end. Offsets count from
  // 0: "long a;\n" has eight characters, so the first zero byte is at offset 8. The literal after
  // \x7f is split because the E of ELF would otherwise be read as another hexadecimal digit.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\x7f" "ELF\x02\x01\x01", 7), "byte 0x7F at offset 0"},
      {std::string("long a;\n\0\0\0", 11), "byte 0x00 at offset 8"},
      {std::string("long a, y;\nf() { y = a; }\x01\n", 27), "byte 0x01 at offset 25"},
      {std::string("long \x1b[31m;"), "byte 0x1B at offset 5"},
  };
  for (const auto& [bytes, where] : cases) {
    TempDir dir;
    write_file(dir.file("in.c"), bytes);
    const RunResult r = run_program({"in.c"}, dir.path());
    EXPECT_EQ(r.status, 1) << where;
    EXPECT_EQ(r.out, "") << where;
    EXPECT_EQ(r.err, "Source program file in.c is not a text file (" + where + "); nothing read\n");
    EXPECT_FALSE(file_exists(dir.file("vgen.vhd"))) << where;
  }
  // Tabs, CR LF line ends and bytes above 0x7f (a UTF-8 comment) are text.
  TempDir dir;
  // This marks the other side of the check: control characters used for layout and bytes of a
  // multi-byte character must still pass.
  const RunResult r = run_source(dir, "/* caf\xc3\xa9 */\r\nlong a, y;\n\tf() { y = a; }\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(dir.file("vgen.vhd")));
}

TEST(ExprvhdlProgram, WithoutArgumentOnlyTheUsageIsWritten) {
  TempDir dir;
  const RunResult r = run_program({}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Without an argument the usage is an error, on standard error with status 1. The same text
  // asked for with --help goes to standard output with status 0.
  EXPECT_EQ(r.err, "\nUsage:\n\t exprvhdl <program> \n\n");
  EXPECT_FALSE(file_exists(dir.file("vgen.vhd")));
}

TEST(ExprvhdlProgram, UnreadableFile) {
  TempDir dir;
  const RunResult r = run_program({"missing.c"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Can't open source program file missing.c\n");
  // Linux lets a folder be opened for reading and fails only when it is read, so this takes
  // another path than the missing file but must give the same message.
  const RunResult d = run_program({dir.path()}, dir.path());  // a folder
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.err, "Can't open source program file " + dir.path() + "\n");
}

TEST(ExprvhdlProgram, FatalChecksEndTheRunBeforeTheReport) {
  // out_end is matched against the end of standard output, while err must equal the whole of
  // standard error.
  struct Case {
    const char* name;
    std::string source;
    std::string out_end;  // end of standard output
    std::string err;
  };
  // In the undeclared case q is looked up before a, because the right operand comes first in the
  // token list. The over-long name has 600 characters against a limit of 510, and its message goes
  // to standard error; the other cases end standard output with theirs.
  const Case cases[] = {
      // The operation's generated name is printed before its operands are
      // looked up.
      {"undeclared", "long a, y; f() { y = a * q; }",
       "Type(*) Name() Type(N) Name(q) Type(N) Name(a) \n"
       "synth001 Error: Graph 1: q node not declared",
       ""},
      {"missing_type", "unsigned u; long y; f() { y = u; }", "Error: Graph2 : No Type for Node", ""},
      {"float_to_fixed", "float f; long y; f() { y = f; }",
       "End of Graph Linked List\nError: VHDL 1: direct cast from float to fixed not allowed\n", ""},
      {"over_long_token", "long " + std::string(600, 'v') + ";", "",
       "Error L0029: input buffer overflow, token of more than 510 characters in line 1\n"},
      {"empty_file", "", "Error: no declaration or function found in the source file\n", ""},
      {"only_comments", "/* nothing */\n#include <x.h>\n",
       "Error: no declaration or function found in the source file\n", ""},
      {"no_variables", "f() { }", "Error: no variable declared in the source file\n", ""},
      {"unfoldable", "long b, x = b;",
       "Error: Symbol table: initializer of x cannot be folded to a constant\n", ""},
      {"unsupported", "long a, y; f() { y = a % a; }",
       "Error: Graph 1: OP:% not supported in the expression for y\n", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult r = run_source(dir, c.source);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_THAT(r.out, EndsWith(c.out_end)) << c.name;
    // The checks stop the run while the graph or the design is being made, so no latency or size
    // may appear for a design that does not exist.
    EXPECT_THAT(r.out, Not(HasSubstr("REPORT"))) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_FALSE(file_exists(dir.file("vgen.vhd"))) << c.name;
  }
}

TEST(ExprvhdlProgram, SelfDependentAssignmentReportsAnUnbalancedCircuit) {
  TempDir dir;
  // y is operand and result at once, so its latency would have to exceed itself by that of the
  // addition, and no number does that.
  const RunResult r = run_source(dir, "long a, y; f() { y = y + a; }");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("Balance Iterations 4 balances 2\n"));
  // Unlike the other refusals, this one still prints the report heading after the error, with a
  // line that says there is no latency in place of the figures.
  EXPECT_THAT(r.out, EndsWith("Error: Graph 3: a variable depends on itself, latencies cannot be "
                              "balanced; vgen.vhd not written\n"
                              "**************************\n"
                              "* REPORT                 *\n"
                              "**************************\n\n"
                              " Unbalanced Circuit, Cannot Calculate Latency\n"));
  EXPECT_FALSE(file_exists(dir.file("vgen.vhd")));
}

TEST(ExprvhdlProgram, DesignThatCannotBeCreatedIsAnError) {
  TempDir dir;
  // A folder of that name blocks the file even for a user whom permission bits would not stop,
  // such as root.
  std::filesystem::create_directory(dir.file("vgen.vhd"));
  const RunResult r = run_program({examples_dir() + "/madd.c"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, EndsWith("End of Graph Linked List\nError: VHDL 2: can't write vgen.vhd\n"));
  // A failed write may not leave its partial file behind either.
  EXPECT_FALSE(file_exists(dir.file("vgen.vhd.part")));
}

TEST(ExprvhdlProgram, VariableNobodyAssignsIsAnInputPortOnly) {
  TempDir dir;
  const RunResult r = run_source(dir, "long a, y, u; f() { y = a; }");
  EXPECT_EQ(r.status, 0);
  const std::string vhd = read_file(dir.file("vgen.vhd"));
  // u is declared but appears in no expression. It still gets a port, as wide as a long, counted
  // from 32 down to 1.
  EXPECT_THAT(vhd, HasSubstr("      u : IN STD_LOGIC_VECTOR (32 DOWNTO 1);\n"));
  EXPECT_THAT(vhd, Not(HasSubstr("u : OUT")));
  // y is the last port, so no ';' follows it: in VHDL the semicolon separates the entries of a
  // port list and may not stand after the last.
  EXPECT_THAT(vhd, HasSubstr("\n      y : OUT STD_LOGIC_VECTOR (32 DOWNTO 1)\n     );\n"));
}

TEST(ExprvhdlProgram, DesignWithoutOutputsHasAClosedPortList) {
  TempDir dir;
  const RunResult r = run_source(dir, "short a, b;");
  EXPECT_EQ(r.status, 0);
  // With no output to follow, b is the last entry and must drop its ';'. A short gives 16 bits.
  EXPECT_THAT(read_file(dir.file("vgen.vhd")),
              HasSubstr("PORT (\n      sysclk : IN STD_LOGIC;\n"
                        "      a : IN STD_LOGIC_VECTOR (16 DOWNTO 1);\n"
                        "      b : IN STD_LOGIC_VECTOR (16 DOWNTO 1)\n\n\n     );\n"));
}

TEST(ExprvhdlProgram, ComponentsAreDeclaredOnceAndInstancesShareOneCounter) {
  TempDir dir;
  const RunResult r =
      run_source(dir, "long a, b, c, d, y, z; short s; f() { y = a * b; z = c * s; }");
  EXPECT_EQ(r.status, 0);
  const std::string vhd = read_file(dir.file("vgen.vhd"));
  // Counts the places where the text occurs in the design. The search resumes one character after
  // each hit, so overlapping hits would count too.
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = vhd.find(text); at != std::string::npos; at = vhd.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("  component mulfx\n"), 1u);
  EXPECT_THAT(vhd, HasSubstr("  mul0: mulfx\n"));
  EXPECT_THAT(vhd, HasSubstr("  mul1: mulfx\n"));
  // The cast is number 2, not 0, because multipliers and casts draw on one counter; that keeps
  // each label unique within the design. Its input is the 16-bit register of s, marked as signed
  // by the '0'.
  EXPECT_THAT(vhd, HasSubstr("  cast2: caststol\n  GENERIC MAP (unsigned=>'0')\n"
                             "  PORT MAP (aa=>sff(16 DOWNTO 1),\n"));
}

TEST(ExprvhdlProgram, LongIdentifiersAreKeptWhole) {
  // If a name were cut to a fixed length, two variables that share a long beginning would become
  // one, so 40 characters are followed through both the trace and the port list.
  const std::string name(40, 'v');
  TempDir dir;
  const RunResult r = run_source(dir, "long a, " + name + "; f() { " + name + " = a; }");
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("ID " + name + "\n"));
  EXPECT_THAT(read_file(dir.file("vgen.vhd")),
              HasSubstr("      " + name + " : OUT STD_LOGIC_VECTOR (32 DOWNTO 1)\n"));
}

// One file is read: a second argument is refused, not ignored; --help and
// -h print the usage; a name with control characters is shown escaped.
TEST(ExprvhdlProgram, CommandLineOfOneFile) {
  TempDir dir;
  // The first argument is a valid example, so the empty output and the absent design show that the
  // refusal comes before any reading.
  const RunResult extra = run_program({examples_dir() + "/madd.c", "extra"}, dir.path());
  EXPECT_EQ(extra.status, 1);
  EXPECT_EQ(extra.out, "");
  EXPECT_EQ(extra.err, "exprvhdl reads one C source file: the argument 'extra' after '" + examples_dir() +
                           "/madd.c' is one too many\n");
  EXPECT_FALSE(file_exists(dir.file("vgen.vhd")));
  for (const char* help : {"--help", "-h"}) {
    const RunResult r = run_program({help}, dir.path());
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.out, "\nUsage:\n\t exprvhdl <program> \n\n") << help;
    EXPECT_EQ(r.err, "") << help;
  }
  // Printed raw, the escape byte and "[2J" would clear the user's terminal. The message has to
  // show the byte as the four characters \x1b instead.
  const RunResult odd = run_program({"a\x1b[2Jb.c"}, dir.path());
  EXPECT_EQ(odd.status, 1);
  EXPECT_EQ(odd.err, "Can't open source program file a\\x1b[2Jb.c\n");
}

// Runs the driver on path from the folder cwd, as the program's main does.
int run_in(const std::string& cwd, const std::string& path) {
  if (chdir(cwd.c_str()) != 0) return 3;
  // argv needs writable characters, so both strings are local copies that live until run returns.
  // The closing null is not counted in the 2.
  std::string name = "exprvhdl";
  std::string file = path;
  char* argv[] = {name.data(), file.data(), nullptr};
  // Only the closing lines on standard error are of interest here.
  std::FILE* quiet = std::fopen("/dev/null", "w");
  // If /dev/null cannot be opened, the trace goes to standard output, and the test still works.
  return run(2, argv, quiet != nullptr ? quiet : stdout, stderr);
}

// The exit paths of run() in this process, as death tests.
class ExprvhdlProgramDeath : public ::testing::Test {
 protected:
  // In this style the child starts the test program anew and runs the test body again up to the
  // death statement, instead of going on from a bare fork. Setup before that statement, such as
  // writing a source file, therefore happens in the child as well.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExprvhdlProgramDeath, UsageExitsWithOne) {
  char name[] = "exprvhdl";
  char* argv[] = {name, nullptr};
  // run returns a status and does not exit, so std::exit turns it into the one checked. The last
  // argument is a regular expression searched for in the child's standard error; other text around
  // it does not fail the test.
  EXPECT_EXIT(std::exit(run(1, argv, stdout, stderr)), ::testing::ExitedWithCode(1),
              "\nUsage:\n\t exprvhdl <program> \n\n");
}

TEST_F(ExprvhdlProgramDeath, OpenFailureExitsWithOne) {
  char name[] = "exprvhdl";
  char file[] = "/nonexistent/input.c";
  char* argv[] = {name, file, nullptr};
  EXPECT_EXIT(std::exit(run(2, argv, stdout, stderr)), ::testing::ExitedWithCode(1),
              "Can't open source program file /nonexistent/input.c\n");
}

TEST_F(ExprvhdlProgramDeath, SyntaxErrorCountExitsWithOne) {
  TempDir dir;
  // The second '}' has no partner, which makes exactly one error and so the singular "1 error" in
  // the closing line.
  write_file(dir.file("bad.c"), "long a, y; f() { y = a; } }");
  const std::string path = dir.file("bad.c");
  // Running from the temporary folder keeps whatever the driver writes out of the folder the tests
  // were started in.
  EXPECT_EXIT(std::exit(run_in(dir.path(), path)), ::testing::ExitedWithCode(1),
              "<====    1 error found by the parser    ====>");
}

}  // namespace
}  // namespace exprvhdl::test
