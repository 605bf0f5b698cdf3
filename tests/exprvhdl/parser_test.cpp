// Grammar, trace texts, syntax tree, error recovery and the token list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace exprvhdl::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Feeds short C sources to a generator and compares three results: the trace it prints while
// parsing, the syntax tree, and the flat list of labels and texts made from that tree. Tests that
// need the trace or the tree parse through a CapturedGenerator, which stays at hand for the error
// count, the line number and the dump; tests that need just the list call tokens_of. Where the
// parser's return value matters, the test calls set_line, set_source and parse_source itself. Each
// parse gets its own generator, so counts and captured text start afresh.
std::vector<std::string> v(std::initializer_list<const char*> texts) {
  return std::vector<std::string>(texts.begin(), texts.end());
}

TEST(ExprvhdlParser, TraceOfADeclarationAndAnAssignment) {
  CapturedGenerator cg;
  const std::string trace = parse_and_trace(cg, "long a, Nb;\nf() { a = Nb + 12; }\n");
  // The order is bottom-up: the line of a rule follows the lines of its parts. For "a = Nb + 12"
  // the names and the constant come first, then the addition, then the assignment, then the
  // statement list around it.
  EXPECT_EQ(trace,
            "T:type_specifier:Long\n"
            "ID a\n"
            "ID \n"  // a scanned text that begins with N is not echoed
            "Branch:init_declarator_list:init_declarator_list,init_declarator\n"
            "Branch:declaration:declaration_specifiers init_declarator_list\n"
            "Top:translation_unit:external_declaration\n"
            "ID f\n"
            "Branch:direct_declarator:direct_declarator ()\n"
            "ID a\n"
            "T:assignment_operator:=\n"
            "ID \n"
            "INTEGER CONSTANT 12\n"
            "Branch:additive_expression:additive_expression + multiplicative_expression\n"
            "Branch:assignment_expression:unary_expression assignment_operator "
            "assignment_expression\n"
            "Branch:compound_statement:{statement_list}\n"
            "Branch:function_definition:declarator compound_statement\n"
            "Top:translation_unit:translation_unit external_declaration\n");
  EXPECT_EQ(cg.g().parse_errors(), 0);
}

TEST(ExprvhdlParser, TreeDumpIsPreOrderWithCounterLabelAndText) {
  CapturedGenerator cg;
  parse_and_trace(cg, "long Nx = 3;");
  // The captured text goes on growing, so its length after the parse marks where the dump begins.
  const std::size_t trace_end = cg.out().size();
  cg.g().dump_tree(cg.g().root());
  // Nx is whole here although the trace drops a text that begins with N, so the tree keeps what
  // the echo leaves out. Node 3 has neither label nor text but still takes a number. The
  // initializer 3 stands between a start and an end marker.
  EXPECT_EQ(cg.out().substr(trace_end),
            "node 0:   S:Declaration \n"
            "node 1:   B:decl_spec init_decl_list \n"
            "node 2:   T:Type_Long \n"
            "node 3:    \n"
            "node 4:   T:IDENTIFIER Nx\n"
            "node 5:   B:decl=init \n"
            "node 6:   T:start_expr \n"
            "node 7:   T:INTEGER_CONSTANT 3\n"
            "node 8:   T:end_expr \n"
            "node 9:   S:END \n");
}

// Each leaf gives its label and then its text, and an operator comes before its operands. For y =
// a - b the list holds OP:-, b, a: whoever reads it must take the second operand as the left one,
// or the difference changes sign.
TEST(ExprvhdlParser, ArithmeticOperatorsPutTheRightOperandFirst) {
  EXPECT_EQ(tokens_of("f() { y = a - b; }"),
            v({"B:decl comp_stat", "B:direct_decl()", "T:IDENTIFIER", "f",
               "B:{statement_list}", "{", "T:start_expr_stat", "B:assignment_expression",
               "T:IDENTIFIER", "y", "B:=expression", "T:=", "OP:-", "T:IDENTIFIER", "b",
               "T:IDENTIFIER", "a", "T:end_expr_stat", "}"}));
}

TEST(ExprvhdlParser, BitwiseAndComparisonOperatorsKeepSourceOrder) {
  const auto tokens = tokens_of("f() { y = a & b; z = a < b; w = c << d; }");
  // Returns the four entries after the label, which are two operands of a label and a text each.
  // The first match is taken, so the source uses each operator once.
  auto find_after = [&](const char* label) {
    auto it = std::find(tokens.begin(), tokens.end(), label);
    EXPECT_NE(it, tokens.end()) << label;
    return std::vector<std::string>(it + 1, it + 5);
  };
  EXPECT_EQ(find_after("OP:a&b"), v({"T:IDENTIFIER", "a", "T:IDENTIFIER", "b"}));
  EXPECT_EQ(find_after("OP:a<b"), v({"T:IDENTIFIER", "a", "T:IDENTIFIER", "b"}));
  // The shift is the exception in this test: c << d lists d before c, as the arithmetic operators
  // do, and its label does not spell out an operand order as OP:a&b does.
  EXPECT_EQ(find_after("OP:<<"), v({"T:IDENTIFIER", "d", "T:IDENTIFIER", "c"}));
}

TEST(ExprvhdlParser, ParenthesesStringsAndControlStatementsLeaveNoTokens) {
  // The assignments inside the if and the while vanish with them: neither y, a nor b is in the
  // list. B:statement_list remains because the body holds two statements.
  EXPECT_EQ(tokens_of("f() { if (c) y = a; while (c) { y = b; } }"),
            v({"B:decl comp_stat", "B:direct_decl()", "T:IDENTIFIER", "f",
               "B:{statement_list}", "{", "B:statement_list", "}"}));
  const auto tokens = tokens_of("f() { y = (a + (b)); g(\"s\"); }");
  // The five are f, y, a, b and g, so the parentheses around a and b add no identifier and lose
  // none.
  EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "T:IDENTIFIER"), 5);
  EXPECT_THAT(tokens, Not(::testing::Contains(HasSubstr("\""))));
}

TEST(ExprvhdlParser, ElseBelongsToTheNearestIf) {
  CapturedGenerator cg;
  const std::string trace =
      parse_and_trace(cg, "f() { if (c) if (d) x = a; else x = b; }");
  // A rule is traced when it is complete, so the inner if must come first. The search for the
  // outer one cannot hit the inner line, where " Else" and not a line end follows "statement".
  const auto inner = trace.find("selection_statement:If (expression) statement Else statement\n");
  const auto outer = trace.find("selection_statement:If (expression) statement\n");
  ASSERT_NE(inner, std::string::npos);
  ASSERT_NE(outer, std::string::npos);
  EXPECT_LT(inner, outer);
  EXPECT_EQ(cg.g().parse_errors(), 0);
}

TEST(ExprvhdlParser, IdentifierStarIdentifierAtBlockStartIsADeclarationNeedingTwoSemicolons) {
  {
    CapturedGenerator cg;
    const std::string trace = parse_and_trace(cg, "f() { a * b; ; }");
    EXPECT_THAT(trace, HasSubstr("Branch:declaration:identifier * identifier\n"));
    EXPECT_EQ(cg.g().parse_errors(), 0);
  }
  {
    CapturedGenerator cg;
    // The closing brace arrives where the second ';' is due, so it is the token reported.
    const std::string trace = parse_and_trace(cg, "f() { a * b; }");
    EXPECT_THAT(trace, HasSubstr("line 1 error syntax error at }\n"));
    EXPECT_EQ(cg.g().parse_errors(), 1);
  }
  {
    // After the first statement it is an expression statement.
    CapturedGenerator cg;
    const std::string trace = parse_and_trace(cg, "f() { y = a; a * b; }");
    EXPECT_THAT(trace, Not(HasSubstr("Branch:declaration:identifier * identifier")));
    EXPECT_THAT(trace, HasSubstr("multiplicative_expression * cast_expression\n"));
    EXPECT_EQ(cg.g().parse_errors(), 0);
  }
  {
    // Outside a function the declarations that begin with an unknown type name need the second ';'
    // too.
    CapturedGenerator cg;
    const std::string trace = parse_and_trace(cg, "t x , y ; ; t u [ n ] ; ;");
    EXPECT_THAT(trace, HasSubstr("Branch:declaration:identifier identifier_list\n"));
    EXPECT_THAT(trace, HasSubstr("Branch:declaration:identifier identifier [identifier]\n"));
    EXPECT_EQ(cg.g().parse_errors(), 0);
  }
}

TEST(ExprvhdlParser, SyntaxErrorsAreReportedWithLineAndTokenAndRecovered) {
  CapturedGenerator cg;
  const std::string source =
      "long a, y;\n"
      "f()\n"
      "{\n"
      "  y = a;\n"
      "  y = = a;\n"
      "  y = a;\n"
      "  }\n"
      "}\n"
      "long z;\n";
  const std::string trace = parse_and_trace(cg, source);
  EXPECT_THAT(trace, HasSubstr("line 5 error syntax error at =\n"));
  EXPECT_THAT(trace, HasSubstr("line 8 error syntax error at }\n"));
  EXPECT_EQ(cg.g().parse_errors(), 2);
  // The source has nine lines, each with its line end, so the counter stands one past the last.
  EXPECT_EQ(cg.g().line(), 10);
  // The declaration after the errors still reaches the tree.
  ASSERT_NE(cg.g().root(), nullptr);
  // The list is made from the tree, so flattening has to come before the texts are read.
  cg.g().flatten_tree();
  const auto tokens = cg.g().token_texts();
  EXPECT_NE(std::find(tokens.begin(), tokens.end(), "z"), tokens.end());
}

TEST(ExprvhdlParser, ErrorsCloseTogetherAreReportedOnce) {
  // Three tokens must be shifted before a new error is reported.
  CapturedGenerator cg;
  // The second ')' follows the first with nothing shifted between them, so it adds neither a
  // message nor a count.
  const std::string trace = parse_and_trace(cg, "long a; f() { a = ) ) ; a = a; }");
  EXPECT_EQ(cg.g().parse_errors(), 1);
  EXPECT_THAT(trace, HasSubstr("line 1 error syntax error at )\n"));
}

TEST(ExprvhdlParser, GarbageLeavesNoTree) {
  CapturedGenerator cg;
  // Each discarded token is followed by a new reduction of the error rule;
  // only the first error is reported.
  EXPECT_EQ(parse_and_trace(cg, "= = ="),
            "line 1 error syntax error at =\n"
            "translation_unit:error\ntranslation_unit:error\n"
            "translation_unit:error\ntranslation_unit:error\n");
  EXPECT_EQ(cg.g().parse_errors(), 1);
  EXPECT_EQ(cg.g().root(), nullptr);
}

TEST(ExprvhdlParser, EndOfInputWhileRecoveringGivesUp) {
  CapturedGenerator cg;
  cg.g().set_line(1);
  cg.g().set_source("long a, y; f() { y = ");
  EXPECT_EQ(cg.g().parse_source(), 1);
  // The text after "at" is empty because no token is left. The comparison is exact: no
  // "translation_unit:error" line follows the message, unlike the garbage case, where recovery
  // goes on.
  EXPECT_EQ(cg.out(),
            "T:type_specifier:Long\nID a\nID y\n"
            "Branch:init_declarator_list:init_declarator_list,init_declarator\n"
            "Branch:declaration:declaration_specifiers init_declarator_list\n"
            "Top:translation_unit:external_declaration\n"
            "ID f\nBranch:direct_declarator:direct_declarator ()\n"
            "ID y\nT:assignment_operator:=\n"
            "line 1 error syntax error at \n");
}

TEST(ExprvhdlParser, StackOverflowIsReportedAndCounted) {
  CapturedGenerator cg;
  const std::string deep = "f() { y = " + std::string(300, '(') + "a" + std::string(300, ')') + "; }";
  cg.g().set_line(1);
  cg.g().set_source(deep);
  EXPECT_EQ(cg.g().parse_source(), 1);
  // With 300 parentheses the stack is full while they are still being opened, so the message names
  // '('.
  EXPECT_THAT(cg.out(), HasSubstr("error parser internal stack overflow at (\n"));
  EXPECT_EQ(cg.g().parse_errors(), 1);
}

TEST(ExprvhdlParser, StackHoldsExactly200States) {
  // At its deepest point "f() { y = (...(a)...); }" with n parentheses holds
  // n + 7 states: the start state, the declarator, '{', y, the assignment
  // operator, one state per '(', the innermost expression and its ')'.
  auto parse_nested = [](int n, CapturedGenerator& cg) {
    cg.g().set_line(1);
    cg.g().set_source("f() { y = " + std::string(n, '(') + "a" + std::string(n, ')') + "; }");
    return cg.g().parse_source();
  };
  {
    CapturedGenerator cg;
    EXPECT_EQ(parse_nested(193, cg), 0);  // 200 states
    EXPECT_EQ(cg.g().parse_errors(), 0);
    EXPECT_THAT(cg.out(), Not(HasSubstr("stack overflow")));
  }
  {
    CapturedGenerator cg;
    EXPECT_EQ(parse_nested(194, cg), 1);  // 201 states
    // With 194 parentheses everything up to the inner expression takes 200 states, and the first
    // ')' needs one more. That is why ')' is named here and '(' in the far deeper case.
    EXPECT_THAT(cg.out(), HasSubstr("line 1 error parser internal stack overflow at )\n"));
    EXPECT_EQ(cg.g().parse_errors(), 1);
  }
}

TEST(ExprvhdlParser, ArgumentListNodeKeepsTheLookaheadText) {
  CapturedGenerator cg;
  parse_and_trace(cg, "f() { g(a, b); }");
  cg.g().dump_tree(cg.g().root());
  EXPECT_THAT(cg.out(), HasSubstr("Branch:argument_expression_list,assignment_expression\n"));
  // The parser has to read the ')' to know that the list is over, so that is the latest scanned
  // text when the node is made. The text is no argument of the call.
  EXPECT_THAT(cg.out(), HasSubstr("B:argument_expression_list,assignment_expression )\n"));
}

TEST(ExprvhdlParser, CastsUnaryOperatorsAndConstantsBuildTheirLabels) {
  const auto tokens = tokens_of("f() { y = (long) -x * 'c' / 1.5; }");
  // Presence is checked here, not order. A unary minus gives two entries, the operation and UOP:-,
  // which keeps it apart from the binary OP:-.
  for (const char* label : {"OP:cast", "T:Type_Long", "OP:unaryoperator castexpression", "UOP:-",
                            "OP:*", "OP:/", "T:CHARACTER_CONSTANT", "'c'", "T:FLOAT_CONSTANT",
                            "1.5"}) {
    EXPECT_NE(std::find(tokens.begin(), tokens.end(), label), tokens.end()) << label;
  }
}

}  // namespace
}  // namespace exprvhdl::test
