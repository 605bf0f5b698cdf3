#pragma once
// Shared helpers of the model-script export's tests.
//
// The export numbers blocks and hands out names for the whole process, and
// starts "typeTrace.txt" once per process, so every test that runs the
// export (or asks for a unique name, or for a missing type) does it in a
// fresh process (EXPECT_CHILD_TEXT): the test program never touches that
// state otherwise, so every such process starts from the first block
// number and no names.
//
// ScriptReader is the oracle of the script's structure: it parses the
// block statements of a script and resolves the signals they read back to
// blocks and outputs of the kit design.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kitgen_support.h"
#include "sharemill_support.h"
#include "sharemill/backend/mbits_pass.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace mbits_test {

// Runs the body and ends the process: exit code 0 when its text equals the
// expected text, else 1 after printing both. A keyed error raised in the
// body gives "ERROR <id>: <text>" as its text. For EXPECT_CHILD_TEXT only.
[[noreturn]] void exitWithText(const std::function<std::string()>& body, const std::string& expected);

// Expects the body's text in a fresh process: the test program runs again
// for this test up to this statement (the fixture is made anew), so the
// export's process-wide state starts from the beginning there.
#define EXPECT_CHILD_TEXT(body, expected)                                                                  \
  do {                                                                                                     \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                                        \
    EXPECT_EXIT(::mbits_test::exitWithText((body), (expected)), ::testing::ExitedWithCode(0), "");         \
  } while (0)

// The lines of a text (without their line ends).
std::vector<std::string> linesOf(const std::string& text);

// A kit design fixture with a scratch directory that is the current
// directory for the test's life.
class MbitsTest : public kitgen::KitTest {
protected:
  MbitsTest();
  ~MbitsTest() override;

  // Runs the export over the design, writing "script.m" (global scope and
  // generation unless the design says otherwise), and returns the script's
  // text. Call it in EXPECT_CHILD_TEXT only.
  std::string exportScript(bool globalScope = true, bool performGeneration = true);
  // The text of the scratch file.
  std::string fileText(const std::string& name) const;
  // Runs type inference; the pass lives as long as the results.
  vorsk::GlobalTypePass* inferTypes();

  // A model block in m instantiating the referred model.
  vorsk::Block* instance(vorsk::Model* m, const std::string& name, vorsk::Model* referred);

  std::string m_previousDir;
  vorsk::PassResults m_typeResults;
};

// One parsed block statement.
struct Statement {
  std::string kind;         // "block" (a Block(...) model statement), "from", "goto", "in", "out", "ctor"
  std::vector<std::string> lhs; // the variables assigned (none for a call without outputs)
  std::string constructor;  // for "ctor": the name called
  std::string parent;       // the first argument
  std::vector<std::string> args; // the arguments after the parent
  int line = 0;             // 0-based line number
};

// Parses a script and resolves its signals.
class ScriptReader {
public:
  explicit ScriptReader(const std::string& script);

  const std::vector<Statement>& statements() const { return m_statements; }
  // Problems found while reading (unparsed statements, signals used before
  // they were defined, From without Goto); empty for a sound script.
  const std::vector<std::string>& problems() const { return m_problems; }

  // The statement that defines the variable (or the list element), or null.
  const Statement* definer(const std::string& variable) const;
  // Whether the text names a signal defined somewhere in the script.
  bool isSignal(const std::string& expression) const;
  // The producer of a signal expression: the variable of the statement that
  // defines it and the output's 0-based index, From signals followed to the
  // signal their Goto sends. Empty for an expression that is no signal.
  std::optional<std::pair<std::string, int>> resolve(const std::string& expression) const;

private:
  void define(const std::string& expression, const std::string& variable, int index);

  std::vector<Statement> m_statements;
  std::vector<std::string> m_problems;
  std::map<std::string, const Statement*> m_definers;
  // Signal expression -> (variable of its statement, output index).
  std::map<std::string, std::pair<std::string, int>> m_signals;
  std::map<std::string, std::string> m_gotoSignals;
};

// Checks a script against the kit design: every block of the exported
// models (type pins aside) has exactly one statement, with the constructor
// the table gives (model blocks none), and each signal a statement reads
// names the block and output that drives the port in the design (type pins
// looked through, From signals resolved, a nested model's input and output
// blocks tied to the model block's ports). Returns the mismatches.
std::vector<std::string> checkScriptStructure(const std::string& script, const vorsk::Design& design,
                                              const std::vector<const vorsk::Model*>& exported,
                                              const std::map<std::string, std::string>& constructors);

} // namespace mbits_test
