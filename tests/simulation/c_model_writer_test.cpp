// Function bodies of the C++ model generator: lines and indentation, the
// temporaries that stand for the execution model's temporary locations, the
// text with its temporary arrays, copies, and the switch writer.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "simulation/c_model_writer.h"

namespace simulation::cmodel {
namespace {

// A temporary index can own two array elements, one in n and one in w. The last declared width
// picks which one GetTemporary returns: 1 to 64 bits gives the native element, 65 the wide one.
// Declaring the index again reuses the element it already has, so names in lines written earlier
// stay valid.
TEST(CModelFunction, EachIndexOwnsOneNativeAndOneWideTemporary) {
  Function f("F0");
  EXPECT_EQ(f.GetName(), "F0");
  f.DeclareTemporary(5, 64);
  const Variable* t = f.GetTemporary(5);
  EXPECT_EQ(t->name, "n[0]");
  EXPECT_EQ(t->index, "0");
  EXPECT_EQ(t->kind, Native);
  EXPECT_TRUE(t->IsTemporary());
  f.DeclareTemporary(5, 65);
  EXPECT_EQ(f.GetTemporary(5)->name, "w[0]");
  EXPECT_EQ(f.GetTemporary(5)->kind, Wide);
  f.DeclareTemporary(5, 1); // back to the same native element
  EXPECT_EQ(f.GetTemporary(5)->name, "n[0]");
  EXPECT_EQ(f.GetText(), "int64_t n[1];\nmp_int w[1];\n") << "both counters are 1";

  f.DeclareTemporary(2, 0); // width 0 is wide
  EXPECT_EQ(f.GetTemporary(2)->name, "w[1]");
  // Elements are numbered by first use within each array, not by temporary index: index 5 holds
  // n[0], so index 3 gets n[1].
  f.DeclareTemporary(3, 32);
  EXPECT_EQ(f.GetTemporary(3)->name, "n[1]");
  // An index no step declared reads as a new wide temporary, and keeps it.
  EXPECT_EQ(f.GetTemporary(9)->name, "w[2]");
  EXPECT_EQ(f.GetTemporary(9)->name, "w[2]");
  // Indices 5 and 3 own the native elements, and 5, 2 and 9 the wide ones. The mere read of index
  // 9 enlarged w.
  EXPECT_EQ(f.GetText(), "int64_t n[2];\nmp_int w[3];\n");
}

TEST(CModelFunction, TextHoldsTheTemporaryArraysThenTheBody) {
  Function plain("A");
  plain.WriteLine("x;");
  EXPECT_EQ(plain.GetText(), "x;\n") << "no temporaries: the body alone";

  Function wide("B");
  wide.DeclareTemporary(1, 100);
  wide.WriteLine("y;");
  EXPECT_EQ(wide.GetText(), "mp_int w[1];\ny;\n") << "only wide temporaries: only w is declared";

  Function both("C");
  for (int i = 1; i <= 3; ++i)
    both.DeclareTemporary(i, 8);
  both.DeclareTemporary(4, 65);
  both.DeclareTemporary(5, 200);
  both.WriteLine("z;");
  EXPECT_EQ(both.GetText(), "int64_t n[3];\nmp_int w[2];\nz;\n");
}

TEST(CModelFunction, IndentationIsClampedAndOnlyTheFirstLineIndented) {
  Function f("F");
  f.Outdent(); // at 0: unchanged
  EXPECT_EQ(f.GetIndentLevel(), 0);
  // One call more than the cap of 19, so the last has no effect.
  for (int i = 0; i < 20; ++i)
    f.Indent();
  EXPECT_EQ(f.GetIndentLevel(), 19);
  f.WriteLine("deep;");
  f.Outdent();
  f.WriteLine("a\nb");
  // Four spaces a level: 19 levels give 76 and 18 give 72. The b after the embedded newline starts
  // at column 0, so text of several lines must bring its own indentation.
  EXPECT_EQ(f.GetText(), std::string(76, ' ') + "deep;\n" + std::string(72, ' ') + "a\nb\n");
}

TEST(CModelFunction, CopiesAreIndependent) {
  Function f("F");
  f.DeclareTemporary(1, 8);
  f.WriteLine("a;");
  Function copy(f);
  copy.DeclareTemporary(2, 8); // advances the copy's counter only
  copy.WriteLine("b;");
  EXPECT_EQ(copy.GetTemporary(1)->name, "n[0]");
  EXPECT_EQ(copy.GetTemporary(2)->name, "n[1]");
  EXPECT_EQ(copy.GetText(), "int64_t n[2];\na;\nb;\n");
  EXPECT_EQ(f.GetText(), "int64_t n[1];\na;\n");
  f.DeclareTemporary(3, 8);
  EXPECT_EQ(f.GetTemporary(3)->name, "n[1]") << "the original numbers on from its own count";
  // A slot switched to its wide temporary is copied with that choice.
  f.DeclareTemporary(1, 80);
  Function assigned("G");
  assigned = f;
  // Assignment replaces the name, the body and the element choice; index 1 owns n[0] as well, but
  // its last declaration was 80 bits wide.
  EXPECT_EQ(assigned.GetTemporary(1)->name, "w[0]");
  EXPECT_EQ(assigned.GetName(), "F");
}

TEST(CModelSwitchScope, WritesTheStatementWhenTheScopeEnds) {
  Function f("F");
  // Level 1 shows which lines follow the function's indentation: the switch, the labels and the
  // closing brace do, while the opening brace stays at column 0 and the case bodies keep a fixed
  // four spaces.
  f.Indent();
  {
    SwitchScope s(f, "Page.N[1]");
    s.AddCase("0", "StepForward::Execute(Page.N[0], n[0]);");
    s.AddCase("1", "StepForward::Execute(Page.N[0], Page.W[2]);");
    s.SetDefault("vokra::Fatal(\"Invalid mux input\");");
    EXPECT_EQ(f.GetText(), "") << "nothing before the scope ends";
  }
  EXPECT_EQ(f.GetText(), "    switch (Page.N[1])\n{\n"
                         "    case 0:\n    StepForward::Execute(Page.N[0], n[0]);\n    break;\n\n"
                         "    case 1:\n    StepForward::Execute(Page.N[0], Page.W[2]);\n    break;\n\n"
                         "    default:\n    vokra::Fatal(\"Invalid mux input\");\n    break;\n"
                         "    }\n");
  EXPECT_EQ(f.GetIndentLevel(), 1);
}

TEST(CModelSwitchScope, WithoutCasesAndOnAnException) {
  Function f("F");
  { SwitchScope s(f, "x"); }
  // The default label is written even when none was set, with an empty statement that leaves a
  // line of four spaces.
  EXPECT_EQ(f.GetText(), "switch (x)\n{\ndefault:\n    \n    break;\n}\n");

  // Declared outside the try block so that it outlives the scope, whose destructor writes into it
  // during unwinding.
  Function g("G");
  try {
    SwitchScope s(g, "y");
    s.AddCase("7", "a;");
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(g.GetText(), "switch (y)\n{\ncase 7:\n    a;\n    break;\n\ndefault:\n    \n    break;\n}\n");
}

} // namespace
} // namespace simulation::cmodel
