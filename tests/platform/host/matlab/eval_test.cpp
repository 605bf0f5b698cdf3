// The statement evaluator: the statement table shared with Octave, and what
// only our layer shows (display format, messages, limits, the console).

#include "case_table.h"
#include "matlab/host.h"
#include "mex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using matlab::Host;

// Runs statements through Host::eval and compares the displayed value, the workspace and the last
// error. valueOf assigns an expression to a scratch variable and then displays that variable, so a
// whole table of expressions can be checked as text. Further tests cover the forms a statement may
// take, the exact wording of its errors, the nesting and length limits, and evaluation from inside
// a MEX call. Many cases share one host, so the tests clear the console between them.
TEST(EvalStatements, CaseTable) { matlab_test::runCaseTable("mx_eval_probe", "eval_statements.txt"); }

// The value of `ostrel_x = <expression>;` as the host displays it.
std::string valueOf(Host& host, const std::string& expression) {
  // The semicolon keeps the assignment silent; the display comes from the bare variable evaluated
  // below. A failure is returned as text, so the comparison in the caller shows the reason.
  if (!host.eval("ostrel_x = " + expression + ";")) return "error: " + host.lastError();
  host.clearConsole();
  EXPECT_TRUE(host.eval("ostrel_x"));
  std::string shown = host.console();
  // Leaves the console empty for the statements that follow.
  host.clearConsole();
  return shown;
}

TEST(Eval, ValuesAndDisplay) {
  Host host;
  matlab_test::addProbeFunctions(host);
  // Some pairs differ only in blanks: in a matrix "[1 -2]" has two elements, but "[1 - 2]" is one
  // subtraction. Others fix the grouping from the left: 8 / 2 / 2 is 2 and not 8, and 1 < 2 < 3
  // compares true with 3. A logical next to a number turns into a number, so "[true 2]" shows as
  // [1 2].
  struct Case {
    const char* expression;
    const char* shown;
  } cases[] = {
      {"3", "ostrel_x = 3\n"},
      {"-0.1", "ostrel_x = -0.1\n"},
      {"1e400", "ostrel_x = Inf\n"},
      {"1e-400", "ostrel_x = 0\n"},
      {".5", "ostrel_x = 0.5\n"},
      {"[1 2; 3 4]", "ostrel_x = [1 2; 3 4]\n"},
      {"[1 -2]", "ostrel_x = [1 -2]\n"},
      {"[1 - 2]", "ostrel_x = -1\n"},
      {"[1 , 2]", "ostrel_x = [1 2]\n"},
      {"[[1 2] 3; 4 [5 6]]", "ostrel_x = [1 2 3; 4 5 6]\n"},
      {"[true false]", "ostrel_x = [true false]\n"},
      {"[true 2]", "ostrel_x = [1 2]\n"},
      {"[]", "ostrel_x = []\n"},
      {"[[] 1]", "ostrel_x = 1\n"},
      {"'it''s'", "ostrel_x = 'it''s'\n"},
      {"''", "ostrel_x = ''\n"},
      {"~[1 0 2]", "ostrel_x = [false true false]\n"},
      {"-true", "ostrel_x = -1\n"},
      {"+'A'", "ostrel_x = 65\n"},
      {"'ab' == 'ab'", "ostrel_x = [true true]\n"},
      {"2 * [1 2]", "ostrel_x = [2 4]\n"},
      {"1 / 0", "ostrel_x = Inf\n"},
      {"- - 2", "ostrel_x = 2\n"},
      {"(1 + 2) * 3", "ostrel_x = 9\n"},
      {"1 - 2 - 3", "ostrel_x = -4\n"},
      {"8 / 2 / 2", "ostrel_x = 2\n"},
      {"1 < 2 < 3", "ostrel_x = true\n"},
      {"0 | 0 & 1", "ostrel_x = false\n"},
      {"pi > 3.14 & pi < 3.15", "ostrel_x = true\n"},
      {"gcs", "ostrel_x = 'ostrel_model'\n"},
      {"ostrel_probe_fn(2, 5)", "ostrel_x = 7\n"},
      {"ostrel_probe_fn(ostrel_probe_fn(1, 1), -1)", "ostrel_x = 1\n"},
  };
  // All expressions go through the same variable, so each value replaces the one before, whatever
  // its class or size.
  for (const auto& c : cases) EXPECT_EQ(valueOf(host, c.expression), c.shown) << c.expression;
  ASSERT_TRUE(host.eval("ostrel_y = 2;"));
  EXPECT_EQ(valueOf(host, "ostrel_y * ostrel_y"), "ostrel_x = 4\n");
  // A variable hides a function and a constant of the same name.
  ASSERT_TRUE(host.eval("pi = 3;"));
  EXPECT_EQ(valueOf(host, "pi"), "ostrel_x = 3\n");
}

TEST(Eval, StatementForms) {
  Host host;
  matlab_test::addProbeFunctions(host);
  // A bare expression is assigned to ans and displayed.
  ASSERT_TRUE(host.eval("1 + 1"));
  EXPECT_EQ(host.console(), "ans = 2\n");
  // Stops here if ans is missing, before the pointer is read.
  ASSERT_NE(host.variable("base", "ans"), nullptr);
  EXPECT_EQ(mxGetScalar(host.variable("base", "ans")), 2);
  host.clearConsole();
  // A bare variable is displayed under its name and assigns nothing.
  ASSERT_TRUE(host.eval("ans"));
  EXPECT_EQ(host.console(), "ans = 2\n");
  host.clearConsole();
  // A bare call is made with nargout 0; a function that gives nothing
  // displays nothing.
  ASSERT_TRUE(host.eval("osrla.openProgressBar('m')"));
  EXPECT_EQ(host.console(), "");
  // The call record shows the requested number of outputs, which the console cannot show.
  ASSERT_EQ(host.calls("osrla.openProgressBar").size(), 1u);
  EXPECT_EQ(host.calls("osrla.openProgressBar")[0].nlhs, 0);
  // A bare call of a function that gives a value sets ans.
  ASSERT_TRUE(host.eval("gcs;"));
  EXPECT_EQ(host.console(), "");
  char buffer[32];
  ASSERT_EQ(mxGetString(host.variable("base", "ans"), buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "ostrel_model");
  // Blanks around everything.
  ASSERT_TRUE(host.eval("  ostrel_z   =   4  ;  "));
  // Outside any call the names "caller" and "base" reach the same variable: it is read as "caller"
  // here and as "base" below.
  EXPECT_EQ(mxGetScalar(host.variable("caller", "ostrel_z")), 4);
  EXPECT_EQ(host.console(), "");
  // Evaluation errors change nothing.
  ASSERT_FALSE(host.eval("ostrel_z = [1 2] + [1 2 3];"));
  EXPECT_EQ(mxGetScalar(host.variable("base", "ostrel_z")), 4);
}

TEST(Eval, ErrorsQuoteTheStatementAndLeaveTheConsole) {
  Host host;
  matlab_test::addProbeFunctions(host);
  // Gives the first cases a real variable to index; without it they would fail as undefined names.
  ASSERT_TRUE(host.eval("ostrel_v = 5;"));
  struct Case {
    const char* statement;
    const char* reason;
  } cases[] = {
      {"ostrel_y = ostrel_v(1);", "'ostrel_v' is a variable: indexing is not supported"},
      {"ostrel_y = ostrel_v.f;", "'ostrel_v' is a variable: field access is not supported"},
      {"ostrel_y = ostrel_v.f(1);", "'ostrel_v' is a variable: field access is not supported"},
      {"ostrel_y = nope(1);", "Undefined function 'nope'"},
      {"ostrel_y = nope;", "Undefined function 'nope'"},
      {"ostrel_y = [1 2;", "unbalanced '['"},
      {"ostrel_y = (1 + 2;", "expected ')' before ';'"},
      {"ostrel_y = (1 + 2", "missing ')'"},
      {"ostrel_y = 1 + 2);", "unbalanced ')'"},
      {"ostrel_y = ];", "unbalanced ']'"},
      {"ostrel_y = 1 +;", "unexpected or unsupported operator ';'"},
      {"ostrel_y = 'abc;", "unterminated text"},
      {"ostrel_y = \"abc\";", "double-quoted strings are not supported"},
      {"ostrel_y = ostrel_v';", "the transpose operator is not supported"},
      {"ostrel_y = 2 ^ 3;", "unexpected or unsupported operator '^'"},
      {"ostrel_y = 1 && 1;", "unexpected or unsupported operator '&&'"},
      {"ostrel_y = 3i;", "unexpected '3i' (complex and suffixed numbers are not supported)"},
      {"ostrel_y = [1 2] * [3 4];", "'*' needs a scalar operand (matrix products are not supported)"},
      {"ostrel_y = 1 / [1 2];", "'/' needs a scalar divisor"},
      {"ostrel_y = [1 2] + [1 2 3];", "sizes do not agree for '+' (1x2 and 1x3)"},
      {"ostrel_y = [1 2; 3];", "the rows of a matrix have different lengths"},
      {"ostrel_y = ['a' 1];", "matrices hold numbers only, not an array of class char"},
      {"ostrel_y = nan & 1;", "NaN cannot be converted to logical"},
      {"ostrel_y = 1; ostrel_w = 2;", "unexpected 'ostrel_w'"},
      {"1 = 2;", "unexpected or unsupported operator '='"},
      {"ostrel_y = ;", "unexpected or unsupported operator ';'"},
      {"", "empty statement"},
      {"ostrel_y = 1\nostrel_w = 2", "a statement is one line"},
      {"ostrel_y = 1 % comment", "unexpected or unsupported operator '%'"},
      {"ostrel_y = -fi(0.5, 1, 8, 6);", "the operator '-' is not defined for an array of class embedded.fi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    // The console is cleared for each case, so text printed by a failing statement is blamed on
    // the right one.
    host.clearConsole();
    EXPECT_FALSE(host.eval(c.statement));
    // The statement is quoted unchanged, with its semicolon and even with its line break.
    EXPECT_EQ(host.lastError(), std::string("Error in \"") + c.statement + "\": " + c.reason);
    EXPECT_EQ(host.console(), "");
    // No case may assign the variable, not even "ostrel_y = 1; ostrel_w = 2;", whose first half is
    // valid: the error is found before anything is assigned. As the host is shared, a value set by
    // one case would also fail the later ones.
    EXPECT_EQ(host.variable("base", "ostrel_y"), nullptr);
  }
  // An error raised by a called function passes through unchanged.
  EXPECT_FALSE(host.eval("ostrel_y = ostrel_probe_fn(1);"));
  // Only errors of the evaluator itself get the "Error in" prefix.
  EXPECT_EQ(host.lastError(), "ostrel_probe_fn: two arguments");
}

TEST(Eval, LimitsOnNestingAndLength) {
  Host host;
  // Builds a value wrapped depth times: "(", ")" and 2 give "ostrel_y = ((1));". An empty close
  // serves the prefix operators.
  auto nested = [](const std::string& open, const std::string& close, int depth) {
    std::string s = "ostrel_y = ";
    for (int i = 0; i < depth; ++i) s += open;
    s += "1";
    for (int i = 0; i < depth; ++i) s += close;
    return s + ";";
  };
  const int limit = matlab::kMaxStatementNesting;
  // Exactly the limit is still accepted; the loop below goes one level further with each kind of
  // nesting.
  EXPECT_TRUE(host.eval(nested("(", ")", limit))) << host.lastError();
  EXPECT_TRUE(host.eval(nested("[", "]", limit))) << host.lastError();
  EXPECT_TRUE(host.eval(nested("-", "", limit))) << host.lastError();
  // The last pair opens two levels per step, so it is far beyond the limit and mixes brackets with
  // parentheses.
  for (const auto& [open, close] : {std::pair{"(", ")"}, {"[", "]"}, {"-", ""}, {"~", ""}, {"[(", ")]"}}) {
    EXPECT_FALSE(host.eval(nested(open, close, limit + 1))) << open;
    // The number is spelled out in the expected text, so a change of kMaxStatementNesting needs a
    // change here too.
    EXPECT_NE(host.lastError().find("nested more deeply than 64 levels"), std::string::npos) << host.lastError();
  }
  // Hostile depths end as errors, not as a stack overflow.
  EXPECT_FALSE(host.eval(nested("(", ")", 30000)));
  // The statement has 11 + 30000 + 1 + 30000 + 1 = 60013 characters, which is below the length
  // limit, so it is the nesting limit that answers.
  EXPECT_NE(host.lastError().find("nested more deeply"), std::string::npos);
  EXPECT_FALSE(host.eval(nested("(", "", 30000)));
  // Length: at the limit the statement runs, one more is refused before any
  // work; the message quotes the start of it only.
  std::string head = "ostrel_y = '";
  // The head has 12 characters and the closing quote and semicolon 2, so 65536 - 12 - 2 = 65522
  // letters fill the statement exactly.
  std::string fits = head + std::string(matlab::kMaxStatementLength - head.size() - 2, 'a') + "';";
  ASSERT_EQ(fits.size(), matlab::kMaxStatementLength);
  EXPECT_TRUE(host.eval(fits)) << host.lastError();
  // The whole text arrived; nothing was cut off at the limit.
  EXPECT_EQ(mxGetN(host.variable("base", "ostrel_y")), matlab::kMaxStatementLength - head.size() - 2);
  // One letter more than above, so 65537 characters in all.
  std::string tooLong = head + std::string(matlab::kMaxStatementLength - head.size() - 1, 'a') + "';";
  EXPECT_FALSE(host.eval(tooLong));
  EXPECT_NE(host.lastError().find("the statement is longer than 65536 characters"), std::string::npos);
  // Quoting the whole statement would make the message longer than 65536 characters.
  EXPECT_LT(host.lastError().size(), 400u);
}

TEST(Eval, MexEvalStringFromAMexCall) {
  Host host;
  host.addFunction("evaluator", [](int, mxArray** plhs, int, const mxArray**) {
    // The failure comes back as a status of 1 and does not end the calling function, so the next
    // statement still runs.
    int bad = mexEvalString("ostrel_y = nope;");
    int good = mexEvalString("ostrel_y = 2 + 3;");
    plhs[0] = mxCreateDoubleScalar(bad * 10 + good);
  });
  matlab::CallResult r = host.call("evaluator", 1);
  ASSERT_TRUE(r.ok) << r.error;
  // One digit for each status: 1 for the failed statement and 0 for the good one give 10.
  EXPECT_EQ(mxGetScalar(r.outputs[0].get()), 10);
  EXPECT_EQ(mxGetScalar(host.variable("base", "ostrel_y")), 5);
  // The later successful statement does not erase the last error.
  EXPECT_EQ(host.lastError(), "Error in \"ostrel_y = nope;\": Undefined function 'nope'");
}

} // namespace
