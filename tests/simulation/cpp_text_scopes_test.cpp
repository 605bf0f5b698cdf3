/*
 * Checks the guards that close a block, function or class in generated C++ text. The caller writes
 * the head and the opening brace and calls Indent() before constructing a guard; on leaving the
 * scope, the guard outdents and writes the closing text. Guards therefore nest like the text they
 * close, and each needs an indentation level of at least 1 when it ends.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "simulation/cpp_text_scopes.h"
#include "util/output_writer.h"

namespace simulation::cmodel {
namespace {

TEST(CppTextScopes, EachScopeOutdentsAndWritesItsClosingText) {
  util::io::StreamWriter out;
  out.WriteLine("class Model");
  out.WriteLine("{");
  out.Indent();
  {
    // The guards accept the writer by pointer, as here, or by reference, as fn does below.
    ClassScope cls(&out);
    out.WriteLine("int member;");
    out.WriteLine("void run()");
    out.WriteLine("{");
    out.Indent();
    {
      FunctionScope fn(out);
      out.WriteLine("if (x)");
      out.WriteLine("{");
      out.Indent();
      {
        BlockScope block(&out);
        out.WriteLine("y();");
      }
      // The block took the level from 3 back to 2; fn has yet to close.
      EXPECT_EQ(out.GetIndentLevel(), 2u);
    }
    EXPECT_EQ(out.GetIndentLevel(), 1u);
  }
  EXPECT_EQ(out.GetIndentLevel(), 0u);
  EXPECT_EQ(out.ToString(), "class Model\n"
                            "{\n"
                            "    int member;\n"
                            "    void run()\n"
                            "    {\n"
                            "        if (x)\n"
                            "        {\n"
                            "            y();\n"
                            "        }\n"
                            "    }\n"
                            "    \n" // the empty line carries the indentation of its level
                            "};\n"
                            "\n");
}

TEST(CppTextScopes, AClassHeadAndOneMemberCloseAtLevelZero) {
  util::io::StreamWriter out;
  out.WriteLine("struct S {");
  out.Indent();
  {
    ClassScope cls(out);
    out.WriteLine("int a;");
  }
  EXPECT_EQ(out.ToString(), "struct S {\n    int a;\n};\n\n");
  EXPECT_EQ(out.GetIndentLevel(), 0u);
}

TEST(CppTextScopes, ScopesCloseWhenLeftByAnException) {
  util::io::StreamWriter out;
  out.Indent();
  try {
    BlockScope block(out);
    out.WriteLine("throw_here();");
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {
  }
  // Unwinding destroys the guard before the handler runs, so the brace is already written, at
  // level 0.
  EXPECT_EQ(out.ToString(), "    throw_here();\n}\n");
  EXPECT_EQ(out.GetIndentLevel(), 0u);
}

TEST(CppTextScopesDeathTest, EndingAScopeAtLevelZeroViolatesTheWritersRestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        util::io::StreamWriter out;
        { FunctionScope fn(out); }
      },
      ::testing::ExitedWithCode(100), "m_indentLevel > 0");
}

} // namespace
} // namespace simulation::cmodel
