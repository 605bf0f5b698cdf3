// The example program of the C++ model writer as a user runs it: a command
// line of another form prints the usage, every argument it cannot use ends
// the run with one line saying which and why (status 1, no abort), a folder
// of other files is not emptied, and a run that fails leaves no output
// folder. Its passing run is CTest's example_cmodel (through run.sh),
// which fails should the run print the bench's report of a mismatch.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ostrel_test_paths.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

class CModelExampleProgram : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cmodel_example_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_dir, ignored);
  }
  Outcome run(const std::vector<std::string>& args) {
    std::string command = quoted(ostrel_test::cmodelMacProgram());
    for (const std::string& a : args) command += " " + quoted(a);
    const fs::path out = m_dir / "stdout", err = m_dir / "stderr";
    const int raw = std::system((command + " > " + quoted(out.string()) + " 2> " + quoted(err.string())).c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = slurp(out);
    o.err = slurp(err);
    fs::remove(out);
    fs::remove(err);
    return o;
  }
  fs::path m_dir;
};

TEST_F(CModelExampleProgram, UsageAndHelp) {
  const std::string usage = "usage: cmodel_mac <output folder> <C++ compiler> <install root of vokra>\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}, std::vector<std::string>{"a", "b", "c", "d"}}) {
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, usage);
  }
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, usage);
  EXPECT_EQ(help.err, "");
}

// Each argument it cannot use: one line on standard error naming it, status
// 1, no output folder made.
TEST_F(CModelExampleProgram, ArgumentsItCannotUse) {
  const std::string compiler = ostrel_test::cxxCompiler(), root = ostrel_test::vokraRoot();
  const fs::path out = m_dir / "out";
  // A folder of which the output folder cannot be made (once an abort
  // from an uncaught filesystem error).
  std::ofstream(m_dir / "plain") << "a file\n";
  struct Row {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Row> rows = {
      {{(m_dir / "plain" / "out").string(), compiler, root},
       "Error: the output folder '" + (m_dir / "plain" / "out").string() + "' cannot be made: Not a directory"},
      {{out.string(), (m_dir / "no-compiler").string(), root},
       "Error: the C++ compiler '" + (m_dir / "no-compiler").string() + "' cannot be run"},
      {{out.string(), compiler, (m_dir / "no-root").string()},
       "Error: the install root '" + (m_dir / "no-root").string() + "' holds no vokra (no " +
           (m_dir / "no-root" / "osrla" / "backend" / "Libraries" / "software" / "vokra" / "vokra.h").string() + ")"},
      {{"", compiler, root}, "Error: the output folder is an empty text"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const Outcome o = run(row.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, row.line + "\n");
    EXPECT_FALSE(fs::exists(out));
  }
  // A folder of other files is not emptied.
  fs::create_directory(out);
  std::ofstream(out / "precious.txt") << "mine\n";
  const Outcome foreign = run({out.string(), compiler, root});
  EXPECT_EQ(foreign.status, 1);
  EXPECT_EQ(foreign.err, "Error: the output folder '" + out.string() +
                             "' holds other files: give a new or empty folder, or one this program wrote\n");
  EXPECT_EQ(slurp(out / "precious.txt"), "mine\n");
  // A compiler that runs but cannot compile the written files: the run
  // fails and removes the folder it made.
  const fs::path fails = m_dir / "fails.sh";
  std::ofstream(fails) << "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\nexit 1\n";
  fs::permissions(fails, fs::perms::owner_all);
  const fs::path made = m_dir / "made";
  const Outcome failed = run({made.string(), fails.string(), root});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("Error: the written files do not compile\n"), std::string::npos) << failed.err;
  EXPECT_FALSE(fs::exists(made));
}

} // namespace
