// Symbol table: entries, shared type words, qualifiers, scopes and folded
// constant initialisers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace exprvhdl::test {
namespace {

using ::testing::HasSubstr;

// Parses, flattens and builds the table; returns what the table pass printed.
std::string table_of(CapturedGenerator& cg, const std::string& source) {
  // Parsing prints its trace to the same stream as the later passes. The length taken after it
  // lets the trace be cut off, so the result holds only what flattening, building and dumping
  // print. The three calls must keep this order, as each works on what the one before left in the
  // generator. A FatalError from any of them passes through to the caller.
  parse_and_trace(cg, source);
  const std::size_t before = cg.out().size();
  cg.g().flatten_tree();
  cg.g().build_symbol_table();
  cg.g().dump_symbol_table();
  return cg.out().substr(before);
}

// Collects the type words in list order. type_words points to the head pointer of the list, hence
// the extra dereference; an empty list gives an empty vector.
std::vector<std::string> words_of(const SymbolEntry* e) {
  std::vector<std::string> words;
  for (const TypeWord* w = *e->type_words; w != nullptr; w = w->next) words.push_back(w->text);
  return words;
}

TEST(ExprvhdlSymbolTable, DeclaratorsShareTypeWordsAndInitialisersFold) {
  CapturedGenerator cg;
  // "Value : 7" is printed without a line end, so "Start of Table" follows on the same line in the
  // expected text.
  EXPECT_EQ(table_of(cg, "long a, b = 2 * 3 + 1;"),
            "Scope 0 ID a\n"
            "Scope 0 ID b\n"
            "Value : 7"
            "Start of Table\n"
            "0 a T:Type_Long \n"
            "0 b T:Type_Long \n"
            "End of Table\n");
  const auto entries = cg.g().symbols_in_order();
  ASSERT_EQ(entries.size(), 2u);
  // Compares the pointers, not the words: both declarators must refer to one and the same list.
  // Below, a has no initialiser and so has the value 0.
  EXPECT_EQ(entries[0]->type_words, entries[1]->type_words);
  EXPECT_EQ(entries[0]->initial_value, 0);
  EXPECT_EQ(entries[1]->initial_value, 7);
}

TEST(ExprvhdlSymbolTable, InitialiserFolding) {
  struct Case {
    const char* init;
    Int value;
  };
  // Multiplication binds tighter: 2 - 3 * 4 is 2 - 12 = -10. In the wrap-around row 65536 * 65536
  // is 2^32, which leaves 0 in 32 bits, and adding 3 gives 3.
  const Case cases[] = {
      {"10 - 4", 6},            // left operand minus right
      {"2 - 3 * 4", -10},
      {"(1 + 2) * (3 + 4)", 21},
      {"-5", 5},                // unary operators are passed over
      {"017", 17},              // no octal
      {"12UL", 12},
      {"65536 * 65536 + 3", 3}, // 32-bit wrap-around
      {"2147483647 + 1", INT32_MIN},
  };
  for (const Case& c : cases) {
    CapturedGenerator cg;
    table_of(cg, std::string("long x = ") + c.init + ";");
    ASSERT_EQ(cg.g().symbols_in_order().size(), 1u) << c.init;
    // This check fixes the exact value. The text check after it looks only for a substring, and
    // "Value : 2" would also be found in "Value : 21".
    EXPECT_EQ(cg.g().symbols_in_order()[0]->initial_value, c.value) << c.init;
    EXPECT_THAT(cg.out(), HasSubstr("Value : " + std::to_string(c.value))) << c.init;
  }
}

TEST(ExprvhdlSymbolTable, InitialisersThatCannotBeFoldedEndTheRun) {
  // b is declared first, so these rows show that even a declared name is no constant. "6 / 2"
  // fails although both sides are constants, because of the division. In "-b" the minus is passed
  // over and the name remains.
  for (const char* init : {"b", "6 / 2", "b + 1", "'c'", "1.5", "-b"}) {
    CapturedGenerator cg;
    try {
      table_of(cg, std::string("long b; long x = ") + init + ";");
      // ADD_FAILURE does not leave the test, so the remaining initialisers are still tried.
      ADD_FAILURE() << init << " was folded";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), "Error: Symbol table: initializer of x cannot be folded to a constant\n")
          << init;
    }
  }
}

TEST(ExprvhdlSymbolTable, InitialiserWithMoreThan32ItemsEndsTheRun) {
  // Constants and operators both count as items: 16 ones and 15 plus signs make 31. One more " +
  // 1" makes 33, which is over the limit of 32.
  std::string ok = "1";
  for (int i = 0; i < 15; ++i) ok += " + 1";  // 31 items
  CapturedGenerator fits;
  table_of(fits, "long x = " + ok + ";");
  EXPECT_EQ(fits.g().symbols_in_order()[0]->initial_value, 16);

  CapturedGenerator full;
  EXPECT_THROW(
      {
        try {
          table_of(full, "long x = " + ok + " + 1;");
        } catch (const FatalError& e) {
          EXPECT_STREQ(e.what(), "Error: Symbol table: initializer of x has more than 32 items (at most 16 "
                                   "constants); fold part of it by hand\n");
          // Thrown again because EXPECT_THROW has to see the exception; the inner handler is there
          // only to check the message.
          throw;
        }
      },
      FatalError);
}

TEST(ExprvhdlSymbolTable, TypeWordsAndQualifiers) {
  CapturedGenerator cg;
  const std::string out = table_of(cg, "unsigned short u; const volatile long v; long int w;");
  // The warning has no line end of its own, so the scope line of v follows it directly. The second
  // qualifier replaces the first: v ends up with "T:Volatile".
  EXPECT_THAT(out, HasSubstr("Scope 0 ID u\ntype qualifier already existsScope 0 ID v\n"));
  const auto e = cg.g().symbols_in_order();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(words_of(e[0]), (std::vector<std::string>{"T:Type_Unsigned", "T:Type_Short"}));
  EXPECT_EQ(e[1]->qualifier, "T:Volatile");
  EXPECT_EQ(words_of(e[2]), (std::vector<std::string>{"T:Type_Long", "T:Type_Int"}));
}

TEST(ExprvhdlSymbolTable, BlocksOpenScopesAndLaterFileLevelDeclarationsFollowThem) {
  CapturedGenerator cg;
  // The block of f opens scope 1 for t, and the file-level z and q stay in scope 1 instead of
  // going back to 0. The function names and the use of a in "y = a" make no entries.
  EXPECT_EQ(table_of(cg, "long a; f() { long t; y = a; } long z; g() { } short q;"),
            "Scope 0 ID a\n"
            "Scope 1 ID t\n"
            "Scope 1 ID z\n"
            "Scope 1 ID q\n"  // the empty block of g opens no scope
            "Start of Table\n"
            "0 a T:Type_Long \n"
            "1 t T:Type_Long \n"
            "1 z T:Type_Long \n"
            "1 q T:Type_Short \n"
            "End of Table\n");
}

TEST(ExprvhdlSymbolTable, SecondBlockChainsAfterTheFirst) {
  CapturedGenerator cg;
  // The second block with a declaration gets a new number, 2, rather than using scope 1 again.
  const std::string out = table_of(cg, "long a; f() { long t; } g() { char u; }");
  EXPECT_THAT(out, HasSubstr("0 a T:Type_Long \n1 t T:Type_Long \n2 u T:Type_Char \n"));
}

TEST(ExprvhdlSymbolTable, EveryIdentifierInADeclarationIsADeclarator) {
  CapturedGenerator cg;
  // The array bound N is entered like a declared name and gets the same type word as a.
  EXPECT_EQ(table_of(cg, "long a[N];"),
            "Scope 0 ID a\nScope 0 ID N\n"
            "Start of Table\n0 a T:Type_Long \n0 N T:Type_Long \nEnd of Table\n");
}

TEST(ExprvhdlSymbolTable, DeclarationWithoutTypeWordHasNone) {
  CapturedGenerator cg;
  // The word list is empty, so only the blank after the name is printed. The qualifier does not
  // appear in the table line.
  EXPECT_EQ(table_of(cg, "const c;"),
            "Scope 0 ID c\nStart of Table\n0 c \nEnd of Table\n");
}

}  // namespace
}  // namespace exprvhdl::test
