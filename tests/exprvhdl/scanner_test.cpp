// Scanner: longest match, keywords, constants, skipped lines and comments,
// line counting and the token length limit.
#include <gtest/gtest.h>

#include <utility>

#include "grammar.h"
#include "test_support.h"

namespace exprvhdl::test {
namespace {

// A token as the tests compare it: the kind and the exact text must both match. Single-character
// tokens have their character code as kind, so a semicolon is written {';', ";"} in the expected
// lists.
struct Scanned {
  int kind;
  std::string text;
  bool operator==(const Scanned& o) const { return kind == o.kind && text == o.text; }
};

// gtest uses this to print both token lists when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Scanned& s) {
  return os << "{" << s.kind << ", \"" << s.text << "\"}";
}

// Scans the whole source with a new generator, so no state passes from one call to the next. Line
// counting starts at 1. The closing kind 0 ends the loop and is not put in the list.
std::vector<Scanned> scan(const std::string& source, Int* final_line = nullptr) {
  CapturedGenerator cg;
  cg.g().set_line(1);
  cg.g().set_source(source);
  std::vector<Scanned> tokens;
  for (int kind = cg.g().next_token(); kind != 0; kind = cg.g().next_token()) {
    tokens.push_back({kind, cg.g().token_text()});
  }
  // Read only after the end of the input was reached, so line ends behind the last token are
  // counted too.
  if (final_line != nullptr) *final_line = cg.g().line();
  return tokens;
}

constexpr int ID = TK_IDENTIFIER;
constexpr int INT = TK_INTEGER_CONSTANT;
constexpr int FLT = TK_FLOAT_CONSTANT;
constexpr int CHR = TK_CHARACTER_CONSTANT;
constexpr int STR = TK_STRING;

// One row of the table below. The name becomes part of the gtest test name, so it must be unique
// and hold only letters, digits and underscores.
struct ScanCase {
  const char* name;
  std::string source;
  std::vector<Scanned> expected;
};

// gtest finds this overload through the namespace of ScanCase and shows the row's name instead of
// the raw bytes of the struct.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ExprvhdlScannerCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ExprvhdlScannerCases, ScansTheExpectedTokens) {
  EXPECT_EQ(scan(GetParam().source), GetParam().expected);
}

// The longest token wins and the rest is scanned afresh: "&&=" gives "&&" and "=", and "1.5e3"
// gives "1.5" and "e3", because an exponent counts only with a sign. A quote without a partner
// becomes a token of its own, and scanning goes on right behind it. The NUL row passes the length
// 3, since a std::string made from the bare literal would already stop at the NUL. Stray bytes
// above 127 have positive kinds such as 0xEF. A form feed before '#' makes it a token, while
// blanks before it do not.
INSTANTIATE_TEST_SUITE_P(
    Table, ExprvhdlScannerCases,
    ::testing::Values(
        ScanCase{"and_assign", "a &= b;",
                 {{ID, "a"}, {TK_AND_ASSIGN, "&="}, {ID, "b"}, {';', ";"}}},
        ScanCase{"andand_then_assign", "a &&= b;",
                 {{ID, "a"}, {TK_ANDAND, "&&"}, {'=', "="}, {ID, "b"}, {';', ";"}}},
        ScanCase{"three_char_operators", ">>=<<=->",
                 {{TK_SHR_ASSIGN, ">>="}, {TK_SHL_ASSIGN, "<<="}, {TK_PTR, "->"}}},
        ScanCase{"two_char_operators", "|| == != <= >= << >> ++ -- += -= *= /= %= ^= |=",
                 {{TK_OROR, "||"}, {TK_EQU, "=="}, {TK_NEQ, "!="}, {TK_LEQ, "<="},
                  {TK_GEQ, ">="}, {TK_SHL, "<<"}, {TK_SHR, ">>"}, {TK_ADDADD, "++"},
                  {TK_SUBSUB, "--"}, {TK_ADD_ASSIGN, "+="}, {TK_SUB_ASSIGN, "-="},
                  {TK_MUL_ASSIGN, "*="}, {TK_DIV_ASSIGN, "/="}, {TK_MOD_ASSIGN, "%="},
                  {TK_XOR_ASSIGN, "^="}, {TK_OR_ASSIGN, "|="}}},
        ScanCase{"integer_suffixes", "12 017 12UL 12lul",
                 {{INT, "12"}, {INT, "017"}, {INT, "12UL"}, {INT, "12lul"}}},
        ScanCase{"no_hexadecimal", "0x1F", {{INT, "0"}, {ID, "x1F"}}},
        ScanCase{"floats", "1. 1.5 .5 1.5e+3 1.e-2",
                 {{FLT, "1."}, {FLT, "1.5"}, {FLT, ".5"}, {FLT, "1.5e+3"}, {FLT, "1.e-2"}}},
        ScanCase{"exponent_needs_sign", "1.5e3 1e5",
                 {{FLT, "1.5"}, {ID, "e3"}, {INT, "1"}, {ID, "e5"}}},
        ScanCase{"no_float_suffix", "1.5f", {{FLT, "1.5"}, {ID, "f"}}},
        ScanCase{"character_constants", "'a' '' 'ab' L'x' '\\'' '\\n'",
                 {{CHR, "'a'"}, {CHR, "''"}, {CHR, "'ab'"}, {CHR, "L'x'"}, {CHR, "'\\''"},
                  {CHR, "'\\n'"}}},
        ScanCase{"strings", "\"s t\" L\"w\" \"a\\\"b\"",
                 {{STR, "\"s t\""}, {STR, "L\"w\""}, {STR, "\"a\\\"b\""}}},
        ScanCase{"unterminated_string_is_single_characters", "\"ab\nc",
                 {{'"', "\""}, {ID, "ab"}, {ID, "c"}}},
        ScanCase{"L_alone_is_a_word", "L x", {{ID, "L"}, {ID, "x"}}},
        ScanCase{"three_points", "...", {{'.', "."}, {'.', "."}, {'.', "."}}},
        ScanCase{"stray_characters", "$ @ # `",
                 {{'$', "$"}, {'@', "@"}, {'#', "#"}, {'`', "`"}}},
        ScanCase{"keywords_are_case_sensitive", "while While unsigned intx int",
                 {{TK_WHILE, "while"}, {ID, "While"}, {TK_UNSIGNED, "unsigned"}, {ID, "intx"},
                  {TK_INT, "int"}}},
        ScanCase{"preprocessor_line_with_blanks", "  #include <x.h>\nlong",
                 {{TK_LONG, "long"}}},
        ScanCase{"hash_inside_a_line_is_a_token", "a # b", {{ID, "a"}, {'#', "#"}, {ID, "b"}}},
        ScanCase{"comment_across_lines", "a /* x\n * y */ b", {{ID, "a"}, {ID, "b"}}},
        ScanCase{"comment_is_not_nested", "/* /* */ c */",
                 {{ID, "c"}, {'*', "*"}, {'/', "/"}}},
        ScanCase{"slash_assign_is_not_a_comment", "a /= b", {{ID, "a"}, {TK_DIV_ASSIGN, "/="}, {ID, "b"}}},
        ScanCase{"nul_ends_the_input", std::string("a\0b", 3), {{ID, "a"}}},
        ScanCase{"form_feed_and_vertical_tab_are_white_space", "a\fb\vc;\f\v\n\f#x\nd",
                 {{ID, "a"}, {ID, "b"}, {ID, "c"}, {';', ";"}, {'#', "#"}, {ID, "x"}, {ID, "d"}}},
        ScanCase{"byte_order_mark_before_the_first_line_is_skipped", "\xEF\xBB\xBF#include <x.h>\nlong",
                 {{TK_LONG, "long"}}},
        ScanCase{"byte_order_mark_elsewhere_is_three_stray_bytes", "a\xEF\xBB\xBF",
                 {{ID, "a"}, {0xEF, "\xEF"}, {0xBB, "\xBB"}, {0xBF, "\xBF"}}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// Asks keyword_code directly, without scanning, so a failure here points to the keyword lookup and
// not to the splitting into tokens.
TEST(ExprvhdlScanner, AllKeywordsAreFoundAndOtherWordsAreIdentifiers) {
  const std::vector<std::pair<const char*, int>> keywords = {
      {"auto", TK_AUTO},       {"break", TK_BREAK},       {"case", TK_CASE},
      {"char", TK_CHAR},       {"const", TK_CONST},       {"continue", TK_CONTINUE},
      {"default", TK_DEFAULT}, {"do", TK_DO},             {"double", TK_DOUBLE},
      {"else", TK_ELSE},       {"enum", TK_ENUM},         {"extern", TK_EXTERN},
      {"float", TK_FLOAT},     {"for", TK_FOR},           {"goto", TK_GOTO},
      {"if", TK_IF},           {"int", TK_INT},           {"long", TK_LONG},
      {"register", TK_REGISTER}, {"return", TK_RETURN},   {"short", TK_SHORT},
      {"signed", TK_SIGNED},   {"sizeof", TK_SIZEOF},     {"static", TK_STATIC},
      {"struct", TK_STRUCT},   {"switch", TK_SWITCH},     {"typedef", TK_TYPEDEF},
      {"union", TK_UNION},     {"unsigned", TK_UNSIGNED}, {"void", TK_VOID},
      {"volatile", TK_VOLATILE}, {"while", TK_WHILE}};
  for (const auto& [word, kind] : keywords) EXPECT_EQ(Generator::keyword_code(word), kind) << word;
  // Near misses: another case ("Auto"), one letter too many ("whilee") or too few ("aut",
  // "volatil"), and words that sort before or after all keywords ("a", "zzz"). A lookup that
  // compared only a prefix would fail here.
  for (const char* word : {"a", "zzz", "Auto", "_", "whilee", "aut", "volatil"}) {
    EXPECT_EQ(Generator::keyword_code(word), TK_IDENTIFIER) << word;
  }
}

TEST(ExprvhdlScanner, CountsEveryLineEndIncludingThoseInCommentsAndSkippedLines) {
  Int line = 0;
  const auto tokens = scan("#define X 1\n/* one\ntwo\n*/ a\n\n  # pragma\nb\n", &line);
  EXPECT_EQ(tokens, (std::vector<Scanned>{{ID, "a"}, {ID, "b"}}));
  EXPECT_EQ(line, 8);
}

TEST(ExprvhdlScanner, PreprocessorLineOnlyAtTheStartOfALine) {
  // After a comment the line has begun: the '#' is an ordinary token.
  EXPECT_EQ(scan("/* c */ #x\n"), (std::vector<Scanned>{{'#', "#"}, {ID, "x"}}));
  // The second skipped line ends with the input instead of a line end, and still yields no token.
  EXPECT_EQ(scan("#x\n#y"), (std::vector<Scanned>{}));
}

// CR LF and a CR on its own are line ends like LF: they end a skipped line
// and a constant, and are counted.
TEST(ExprvhdlScanner, CarriageReturnsAreLineEnds) {
  // The LF source is the reference: five line ends, counted from 1, give 6. The loop below builds
  // the same five lines with the other line ends and expects the same tokens and the same count.
  Int lf_line = 0;
  const auto lf = scan("long a;\n#skip\n'x'\n/*\n*/b\n", &lf_line);
  EXPECT_EQ(lf_line, 6);
  for (const char* end : {"\r\n", "\r"}) {
    std::string source;
    for (const char* line : {"long a;", "#skip", "'x'", "/*", "*/b"}) source += std::string(line) + end;
    Int line = 0;
    EXPECT_EQ(scan(source, &line), lf) << (end[1] ? "CR LF" : "CR");
    // CR LF must count as one line end; counted as two it would give 11 instead of 6. In the
    // message, end[1] is the LF of "\r\n" but the terminating zero of "\r", which tells the two
    // runs apart.
    EXPECT_EQ(line, lf_line) << (end[1] ? "CR LF" : "CR");
  }
  // A string does not span a lone CR either.
  EXPECT_EQ(scan("\"ab\rc\""), (std::vector<Scanned>{{'"', "\""}, {ID, "ab"}, {ID, "c"}, {'"', "\""}}));
}

TEST(ExprvhdlScanner, TokensUpTo510CharactersAndNoLonger) {
  // Exactly at the limit: the token comes back whole, and the "x" behind it shows that scanning
  // goes on normally.
  const std::string longest(510, 'n');
  EXPECT_EQ(scan(longest + " x"), (std::vector<Scanned>{{ID, longest}, {ID, "x"}}));

  CapturedGenerator cg;
  cg.g().set_line(1);
  cg.g().set_source("a\n" + std::string(511, 'q'));
  EXPECT_EQ(cg.g().next_token(), ID);
  try {
    cg.g().next_token();
    // Reached only if no exception came. FAIL records the failure and returns from the test; it
    // does not throw, so the handler below does not see it.
    FAIL() << "an over-long token must end the run";
  } catch (const FatalError& e) {
    EXPECT_TRUE(e.to_stderr());
    EXPECT_STREQ(e.what(),
                 "Error L0029: input buffer overflow, token of more than 510 characters in line 2\n");
  }
}

}  // namespace
}  // namespace exprvhdl::test
