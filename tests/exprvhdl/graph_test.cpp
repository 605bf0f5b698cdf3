// Operation graph: statements to operations, casts, latency balancing,
// delays, and the checks that end a run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"

namespace exprvhdl::test {
namespace {

using ::testing::HasSubstr;

// Runs the passes up to the graph; returns what the graph pass printed.
std::string graph_of(CapturedGenerator& cg, const std::string& source) {
  // The passes build on each other and must run in this order. The output length is noted just
  // before the last one, so that the returned text leaves out what the earlier passes printed,
  // while the graph itself stays in cg for the checks.
  parse_and_trace(cg, source);
  cg.g().flatten_tree();
  cg.g().build_symbol_table();
  const std::size_t before = cg.out().size();
  cg.g().build_graph();
  return cg.out().substr(before);
}

// Gives the message of the FatalError that a source causes, or "no error" so that a source wrongly
// accepted shows up as a plain text difference. Other exceptions are not caught.
std::string fatal_text(const std::string& source) {
  CapturedGenerator cg;
  try {
    graph_of(cg, source);
  } catch (const FatalError& e) {
    return e.what();
  }
  return "no error";
}

// Finds variables by their own name. Operations are called synthNNN and casts castxNNN; both draw
// on one number sequence, so after synth001 the first cast can be castx002.
const GraphNode* node(CapturedGenerator& cg, const std::string& name) {
  return cg.g().find_graph_node(name);
}

TEST(ExprvhdlGraph, MultiplyAddIsBalanced) {
  CapturedGenerator cg;
  const std::string out = graph_of(cg, "long a, b, c, y; f() { y = a * b + c; }");
  // Balancing repeats until a round changes nothing, so the last line has to report 0 balances.
  EXPECT_THAT(out, HasSubstr("Balance Iterations 1 balances 2\n"
                             "Balance Iterations 2 balances 1\n"
                             "Balance Iterations 3 balances 0\n"));
  const GraphNode* m = node(cg, "synth001");
  const GraphNode* s = node(cg, "synth002");
  EXPECT_EQ(m->operation, '*');
  EXPECT_EQ(m->source1, node(cg, "a"));
  EXPECT_EQ(m->source2, node(cg, "b"));
  EXPECT_EQ(m->depth, 3);
  EXPECT_EQ(s->source1, m);
  EXPECT_EQ(s->source2, node(cg, "c"));
  EXPECT_EQ(s->depth, 4);
  EXPECT_EQ(node(cg, "y")->operation, 'O');
  EXPECT_EQ(node(cg, "y")->depth, 4);
  // The product is ready at depth 3 but c at depth 0, so c waits three stages to meet it at the
  // adder. The addition takes one more, which gives the latency of 4.
  EXPECT_EQ(node(cg, "c")->delay, 3);
  EXPECT_EQ(node(cg, "a")->delay, 0);
  EXPECT_EQ(cg.g().max_latency(), 4);
  EXPECT_FALSE(cg.g().unbalanced());
}

TEST(ExprvhdlGraph, SubtractionKeepsItsLeftOperandFirst) {
  CapturedGenerator cg;
  const std::string out = graph_of(cg, "short a, b, y; f() { y = a - b; }");
  // The printed item list holds the operands in reverse, b before a. The checks on source1 and
  // source2 below make sure that this order does not turn a - b into b - a.
  EXPECT_THAT(out, HasSubstr("ID y\nOP:-\nT:IDENTIFIER\nT:IDENTIFIER\nT:end_expr_stat\n"
                             "Type(-) Name() Type(N) Name(b) Type(N) Name(a) \n"
                             "synth001 collapse\nXType(N) Name(synth001) \n"));
  EXPECT_EQ(node(cg, "synth001")->source1, node(cg, "a"));
  EXPECT_EQ(node(cg, "synth001")->source2, node(cg, "b"));
  EXPECT_EQ(node(cg, "synth001")->type, "Short");
}

TEST(ExprvhdlGraph, CopiesAreRegistersOrOutputs) {
  CapturedGenerator cg;
  graph_of(cg, "long x, u, y, z; f() { u = x; y = u + x; z = x; }");
  // Both u and z are plain copies of x. Since u is read again it becomes a register (D), while z
  // is read by nothing and becomes an output (O).
  EXPECT_EQ(node(cg, "u")->operation, 'D');
  EXPECT_EQ(node(cg, "u")->latency, 1);
  EXPECT_EQ(node(cg, "z")->operation, 'O');
  EXPECT_EQ(node(cg, "z")->latency, 1);
  // y = u + x at depth 2; z's value is x's, ready at 0: two stages.
  EXPECT_EQ(cg.g().max_latency(), 2);
  EXPECT_EQ(node(cg, "z")->delay, 2);
  // At the adder u arrives one stage late through its register, so the direct path from x needs
  // one stage of delay to match.
  EXPECT_EQ(node(cg, "x")->delay, 1);
}

TEST(ExprvhdlGraph, IntermediateVariableChainsStatements) {
  CapturedGenerator cg;
  graph_of(cg, "long a, b, c, t, y; f() { t = a * b; y = t + c; }");
  // A variable that is assigned an operation and read later is neither output nor register. It
  // adds no stage: y still has depth 3 + 1 = 4, the same as if the expression were written in one
  // statement.
  EXPECT_EQ(node(cg, "t")->operation, 'N');
  EXPECT_EQ(node(cg, "synth002")->source1, node(cg, "t"));
  EXPECT_EQ(node(cg, "y")->depth, 4);
}

TEST(ExprvhdlGraph, FloatMultiplyGetsCastsAroundTheWideMultiplier) {
  CapturedGenerator cg;
  const std::string out = graph_of(cg, "float f, g, h; fm() { h = f * g; }");
  // Both operands are widened to XFloat before the multiplication and the product is converted
  // back for h. The casts are numbered after the operation, hence castx002 for f and castx004 for
  // the result.
  EXPECT_THAT(out, HasSubstr("xxxf Float synth001 XFloat***ftox***   "
                             "xxxg Float synth001 XFloat***ftox***   "
                             "xxxsynth001 XFloat h Float***xtof***   "));
  EXPECT_EQ(node(cg, "f")->type, "Float");
  EXPECT_EQ(node(cg, "synth001")->type, "XFloat");
  EXPECT_EQ(node(cg, "synth001")->latency, 3);
  EXPECT_EQ(node(cg, "castx002")->latency, 1);
  EXPECT_EQ(node(cg, "castx004")->latency, 4);
  EXPECT_EQ(node(cg, "synth001")->source1, node(cg, "castx002"));
  EXPECT_EQ(node(cg, "h")->source1, node(cg, "castx004"));
  // The path adds up to 1 for the widening cast, 3 for the multiplier and 4 for the cast back.
  EXPECT_EQ(cg.g().max_latency(), 8);
}

TEST(ExprvhdlGraph, OperationTypeIsTheWidestAndNarrowerOperandsAreCast) {
  CapturedGenerator cg;
  graph_of(cg, "char c; unsigned short s; long y; short z; f() { y = c * s; z = c + c; }");
  const GraphNode* m = node(cg, "synth001");
  // Char times Short is done as Short, so only c needs a cast on the way in. The target's type
  // plays no part in the operation: the result is widened to long afterwards, on the way to y.
  EXPECT_EQ(m->type, "Short");
  EXPECT_EQ(m->source1->cast_name, "ctos") << "c * s: source1 is c";
  EXPECT_EQ(m->source2, node(cg, "s"));
  EXPECT_EQ(node(cg, "s")->unsigned_flag, 1);
  EXPECT_EQ(node(cg, "y")->source1->cast_name, "stol");
  // Both operands of c + c are the same node: both are read through casts.
  const GraphNode* add = node(cg, "synth002");
  // The sum of two chars stays a Char although z is a short, so the widening cast comes after the
  // addition and not before it.
  EXPECT_EQ(add->type, "Char");
  EXPECT_EQ(node(cg, "z")->source1->cast_name, "ctos");
}

TEST(ExprvhdlGraph, UnusedVariableIsAnInputWithoutSinks) {
  CapturedGenerator cg;
  graph_of(cg, "long a, y, u; f() { y = a; }");
  EXPECT_EQ(node(cg, "u")->operation, 'I');
  // With no sinks the dump prints an empty line where the sinks would be listed, which the
  // expected text below includes.
  EXPECT_EQ(node(cg, "u")->sinks, nullptr);
  const std::size_t before = cg.out().size();
  cg.g().dump_graph();
  EXPECT_THAT(cg.out().substr(before),
              HasSubstr("GRAPH NODE: u Long\nInput Node\n\nLatency 0 Depth 0 Operation I\n"));
}

TEST(ExprvhdlGraph, SelfDependentAssignmentIsDetected) {
  // The three bodies close the loop in different ways: directly, through two copies, and through
  // an intermediate variable. A cycle has no depth that settles, and it is reported through
  // unbalanced() instead of an exception, so graph_of() returns normally here.
  for (const char* body : {"y = y + a;", "y = a; a = y;", "t = y * a; y = t + a;"}) {
    CapturedGenerator cg;
    graph_of(cg, std::string("long a, t, y, z; f() { ") + body + " z = a; }");
    EXPECT_TRUE(cg.g().unbalanced()) << body;
  }
}

TEST(ExprvhdlGraph, FatalChecks) {
  struct Case {
    const char* source;
    const char* text;
  };
  // The rows cover undeclared names, missing or unsupported types, unsupported constants and
  // operators, and statements that assign nothing. Types are checked for unused variables too, as
  // the row with d shows. The texts are compared in full, so it matters that some end in a line
  // break and others do not.
  const Case cases[] = {
      {"long a, y; f() { y = a + q; }", "Error: Graph 1: q node not declared"},
      {"long a; f() { q = a; }", "Error: Graph 1: q node not declared"},
      {"unsigned u; long y; f() { y = u; }", "Error: Graph2 : No Type for Node"},
      {"const c; long y;", "Error: Graph2 : No Type for Node"},
      {"int i; long y; f() { y = i; }", "Error: Graph2 : Unsupported Type int for Node i\n"},
      {"long a; double d; f() { a = a; }", "Error: Graph2 : Unsupported Type double for Node d\n"},
      {"long a, y; f() { y = a + 1; }",
       "Error: Graph 1: T:INTEGER_CONSTANT not supported in the expression for y\n"},
      {"long a, y; f() { y = a / a; }",
       "Error: Graph 1: OP:/ not supported in the expression for y\n"},
      {"long a, y; f() { y = -a; }",
       "Error: Graph 1: OP:unaryoperator castexpression not supported in the expression for y\n"},
      {"long a, y; f() { y += a; }", "Error: Graph 1: T:+= not supported in the expression for y\n"},
      {"long a, y; f() { y = a < a; }",
       "Error: Graph 1: OP:a<b not supported in the expression for y\n"},
      {"long a, y; f() { a; }", "Error: Graph 1: no expression assigned to a\n"},
      {"long a, y; f() { 1; }",
       "Error: Graph 1: expression statement without a variable to assign\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(fatal_text(c.source), c.text) << c.source;
}

TEST(ExprvhdlGraph, NonAssignmentsPrintTheirMessagesBeforeTheyAreRejected) {
  CapturedGenerator cg;
  // Calls graph_of() directly because fatal_text() would discard the generator, and with it the
  // output printed before the exception.
  EXPECT_THROW(graph_of(cg, "long a, y; f() { y += a; }"), FatalError);
  EXPECT_THAT(cg.out(), HasSubstr("ID y\nOnly '=' Assignment operators supported"));
}

// The limit is 32 items: 16 operands and 15 operators fit in any shape. A
// chain that leans to the left puts every operator first, so each round of
// the cyclic scan collapses only the innermost operation; it collapses all
// the same, with each operation reading the one before as its left operand.
TEST(ExprvhdlGraph, ExpressionsOfUpTo32ItemsCollapseInAnyShape) {
  std::string decl = "long y";
  // Declares v0 to v16 for all sizes tested. Those that an expression leaves out become plain
  // inputs and do not affect the latency.
  for (int i = 0; i < 17; ++i) decl += ", v" + std::to_string(i);
  decl += ";";
  // Pads the number to three digits, so 7 gives synth007. It works up to 999; a longer number
  // would make the count of zeros wrap around.
  auto synth = [](int k) {
    const std::string digits = std::to_string(k);
    return "synth" + std::string(3 - digits.size(), '0') + digits;
  };
  // An expression of n operands has 2n - 1 items, so the loop ends at 31 items for 16 operands.
  for (int operands = 2; operands <= 16; ++operands) {
    std::string left = "v0", right = "v" + std::to_string(operands - 1);
    for (int i = 1; i < operands; ++i) left += (i % 2 ? " - v" : " + v") + std::to_string(i);
    // Builds from the last operand outwards: three operands give (v0 - (v1 - v2)).
    for (int i = operands - 2; i >= 0; --i) right = "(v" + std::to_string(i) + " - " + right + ")";
    CapturedGenerator l;
    graph_of(l, decl + " f() { y = " + left + "; }");
    // Operations are numbered in the order they collapse, so synth001 is v0 - v1 and each later
    // one takes the previous result as its left operand.
    for (int k = 1; k < operands; ++k) {
      const GraphNode* op = node(l, synth(k));
      EXPECT_EQ(op->operation, k % 2 ? '-' : '+') << operands << " " << k;
      EXPECT_EQ(op->source1, node(l, k == 1 ? "v0" : synth(k - 1))) << operands << " " << k;
      EXPECT_EQ(op->source2, node(l, "v" + std::to_string(k))) << operands << " " << k;
    }
    EXPECT_EQ(node(l, "y")->source1, node(l, synth(operands - 1))) << operands;
    // Each operation takes one stage and waits for the one before, so the latency equals the
    // number of operators.
    EXPECT_EQ(l.g().max_latency(), operands - 1) << operands;
    // Leaning to the right, the innermost operation comes last in the list
    // too, and is collapsed first.
    CapturedGenerator r;
    graph_of(r, decl + " f() { y = " + right + "; }");
    for (int k = 1; k < operands; ++k) {
      const GraphNode* op = node(r, synth(k));
      // The innermost operation is numbered first here: with four operands synth001 is v2 - v3,
      // and synth002 is v1 - synth001.
      EXPECT_EQ(op->source1, node(r, "v" + std::to_string(operands - 1 - k))) << operands << " " << k;
      EXPECT_EQ(op->source2, node(r, k == 1 ? "v" + std::to_string(operands - 1) : synth(k - 1)))
          << operands << " " << k;
    }
    EXPECT_EQ(r.g().max_latency(), operands - 1) << operands;
  }
  // A balanced tree of 16 operands: 31 items, collapsed level by level.
  std::function<std::string(int)> tree = [&](int n) -> std::string {
    // The size must be a power of two for the halves to add up to n operands. The lambda calls
    // itself through the std::function, which it captures by reference.
    return n == 1 ? "a" : "(" + tree(n / 2) + " & " + tree(n / 2) + ")";
  };
  CapturedGenerator fits;
  graph_of(fits, "long a, y; f() { y = " + tree(16) + "; }");
  // Sixteen operands halve four times down to one, and each level costs one stage.
  EXPECT_EQ(fits.g().max_latency(), 4);
}

TEST(ExprvhdlGraph, ExpressionsWithMoreThan32ItemsAreRejectedSayingWhatToChange) {
  const std::string message =
      "Error: Graph 1: expression for y has more than 32 items (at most 16 operands); split it into statements "
      "through intermediate variables\n";
  std::string chain = "a";
  // Makes 17 operands and 16 operators, 33 items, which is one more than fits.
  for (int i = 0; i < 16; ++i) chain += " + a";
  EXPECT_EQ(fatal_text("long a, y; f() { y = " + chain + "; }"), message);
  std::function<std::string(int)> tree = [&](int n) -> std::string {
    return n == 1 ? "a" : "(" + tree(n / 2) + " & " + tree(n / 2) + ")";
  };
  // The tree alone has 31 items and would fit; the extra operator and operand bring it to 33.
  EXPECT_EQ(fatal_text("long a, y; f() { y = " + tree(16) + " & a; }"), message);
}

TEST(ExprvhdlGraph, GeneratedNamesRunOutAfter999) {
  std::string body;
  // The numbering continues across statements, and each of these uses up one name. All operands
  // are long, so no cast takes a number and the last addition is exactly synth999.
  for (int i = 0; i < 999; ++i) body += "y = a + a; ";
  CapturedGenerator cg;
  graph_of(cg, "long a, y; f() { " + body + "}");
  EXPECT_EQ(node(cg, "synth999")->operation, '+');
  EXPECT_EQ(fatal_text("long a, y; f() { " + body + "y = a + a; }"),
            "Error: Graph 1: more than 999 generated names\n");
}

TEST(ExprvhdlGraph, DumpListsSourcesSinksAndTimes) {
  CapturedGenerator cg;
  graph_of(cg, "long a, b, u, y; f() { u = a; y = u - b; }");
  const std::size_t before = cg.out().size();
  cg.g().dump_graph();
  // Nodes appear in order of creation, the declared variables first and the generated ones after
  // them. The output y shows latency 0 at depth 2, because being fed by an operation adds no
  // stage, while the copy u costs one.
  EXPECT_EQ(cg.out().substr(before),
            "Start of Graph Linked List\n"
            "GRAPH NODE: a Long\nInput Node\nSink 0: u \nLatency 0 Depth 0 Operation I\n"
            "GRAPH NODE: b Long\nInput Node\nSink 0: synth001 \nLatency 0 Depth 0 Operation I\n"
            "GRAPH NODE: u Long\nShift Register : Source1 a\nSink 0: synth001 \n"
            "Latency 1 Depth 1 Operation D\n"
            "GRAPH NODE: y Long\nOutput Node\nSource synth001\nLatency 0 Depth 2 Operation O\n"
            "GRAPH NODE: synth001 Long\nSource1 u Source2 b\nSink 0: y \n"
            "Latency 1 Depth 2 Operation -\n"
            "End of Graph Linked List\n");
}

}  // namespace
}  // namespace exprvhdl::test
