// Runs that fail after they began to write, and what they leave: a failed
// run removes what it created in that run and nothing else (never a link,
// a file or folder that was there before, or one another process wrote),
// says what it removed, and ends with status 255 naming the file it could
// not write and the reason, in both flows. The cases where the ownership
// of an entry matters run the program as the unprivileged user "nobody"
// when the tests run as root (as in CI); run by another user, they are
// unprivileged already and run the program as themselves.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "classic_flow_test_support.h"
#include "ostrel_test_paths.h"

namespace {

namespace fs = std::filesystem;
using arithforge_flow_test::readWholeFile;

constexpr uid_t kNobodyUid = 65534;
constexpr gid_t kNobodyGid = 65534;

struct LoggedRun {
  int status = -1;
  std::string out;
  // The child could not become the unprivileged user.
  bool notDropped = false;
};

// Runs the program in `cwd` with its standard output and error both into
// the file `log` (opened for appending, as a shell's ">>" would; a run's
// own log in a folder it writes). As the user nobody when `unprivileged`.
LoggedRun runWithLog(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& log, bool unprivileged) {
  std::vector<std::string> argv{ostrel_test::arithforgeProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyGid) != 0 || ::setuid(kNobodyUid) != 0) _exit(125);
      if (::geteuid() != kNobodyUid) _exit(125);
    }
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (out < 0) _exit(126);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> pointers;
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  LoggedRun r;
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.notDropped = r.status == 125;
  r.out = readWholeFile(log.string());
  return r;
}

// Every entry below the folder, links not followed, as relative paths.
std::set<std::string> entriesBelowFolder(const fs::path& folder) {
  std::set<std::string> names;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
    names.insert(it->path().lexically_relative(folder).generic_string());
  return names;
}

// Run by a user other than root, the entries stay that user's own.
void giveToNobody(const fs::path& path) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::lchown(path.c_str(), kNobodyUid, kNobodyGid), 0) << path;
}

class ArithforgeFailedRuns : public arithforge_test::WorkingDirectoryTest {
protected:
  void SetUp() override {
    arithforge_test::WorkingDirectoryTest::SetUp();
    // The unprivileged user reaches the scratch folder; the logs of the runs
    // go beside it, in a folder of their own.
    fs::permissions(m_directory, fs::perms::others_read | fs::perms::others_exec | fs::perms::group_read |
                                     fs::perms::group_exec, fs::perm_options::add);
    fs::create_directory(m_directory / "logs");
    fs::permissions(m_directory / "logs", fs::perms::all);
  }
  // Runs the command line in the folder below the scratch folder.
  LoggedRun run(const std::vector<std::string>& args, const std::string& folder = ".", bool unprivileged = false) {
    const fs::path log = m_directory / "logs" / ("run" + std::to_string(++m_runs) + ".log");
    LoggedRun r = runWithLog(args, m_directory / folder, log, unprivileged);
    // A test that needs the unprivileged user fails without it.
    EXPECT_FALSE(r.notDropped) << "cannot run the program as the user nobody";
    return r;
  }
  std::set<std::string> left(const std::string& folder = ".") const {
    std::set<std::string> names = entriesBelowFolder(m_directory / folder);
    if (folder == ".") names.erase("logs");
    std::erase_if(names, [](const std::string& name) { return name.rfind("logs/", 0) == 0; });
    return names;
  }

private:
  int m_runs = 0;
};

// Runs that fail after they wrote: each leaves what was there before it and
// nothing it created, with a line for each entry it removed and then, as
// its last line, the error naming the file and the reason.
TEST_F(ArithforgeFailedRuns, FailedRunsRemoveOnlyWhatTheyCreated) {
  struct Row {
    const char* what;
    std::function<void(const fs::path&)> before;  // in the scratch folder
    const char* folder;                           // where the run starts
    std::vector<std::string> args;
    std::string error;
    std::vector<std::string> removed;
    std::set<std::string> left;
  };
  const std::string failedFlat = "Error: Model 'topModel': the file './topModel_pins.txt' could not be written "
                                 "completely (Is a directory).";
  const std::vector<Row> rows = {
      {"the model's folder a link to a folder elsewhere",
       [](const fs::path& d) {
         fs::create_directories(d / "target" / "topModel_component.tcl");
         fs::create_directory(d / "wd");
         fs::create_directory_symlink("../target", d / "wd" / "topModel");
       },
       "wd",
       {"-vorsk", "FPAdd", "8", "23"},
       "Error: Model 'topModel': the file './topModel/topModel_component.tcl' could not be written completely (Is "
       "a directory).",
       {"Removed ./topModel/topModel.vhd, which this run wrote", "Removed somefile.xml, which this run wrote"},
       {"target", "target/topModel_component.tcl", "wd", "wd/topModel"}},
      {"a design file and a model's folder that were there",
       [](const fs::path& d) {
         std::ofstream(d / "somefile.xml") << "<mine/>\n";
         fs::create_directories(d / "topModel" / "topModel_component.tcl");
       },
       ".",
       {"-vorsk", "FPAdd", "8", "23"},
       "Error: Model 'topModel': the file './topModel/topModel_component.tcl' could not be written completely (Is "
       "a directory).",
       {"Removed ./topModel/topModel.vhd, which this run wrote"},
       {"somefile.xml", "topModel", "topModel/topModel_component.tcl"}},
      {"the design file a folder",
       [](const fs::path& d) { fs::create_directory(d / "somefile.xml"); },
       ".",
       {"-vorsk", "FPAdd", "8", "23"},
       "Error: Model 'topModel': the file 'somefile.xml' could not be written completely (Is a directory).",
       {},
       {"somefile.xml"}},
      {"the kit flow's bench a folder",
       [](const fs::path& d) { fs::create_directories(d / "topModel" / "topModel_tb.vhd"); },
       ".",
       {"-vorsk", "-testbench", "10", "-randomTests", "FPAdd", "8", "23"},
       "Error: Model 'topModel': the file './topModel/topModel_tb.vhd' could not be written completely (Is a "
       "directory).",
       {"Removed ./topModel/topModel.vhd, which this run wrote", "Removed somefile.xml, which this run wrote"},
       {"topModel", "topModel/topModel_tb.vhd"}},
      {"the kit flow's stimulus file a folder",
       [](const fs::path& d) { fs::create_directories(d / "topModel" / "topModel_xIn.stm"); },
       ".",
       {"-vorsk", "-testbench", "10", "-randomTests", "FPAdd", "8", "23"},
       "Error: The test-vector file './topModel/topModel_xIn.stm' cannot be opened for writing (Is a directory)",
       {"Removed ./topModel/topModel_xOut.stm, which this run wrote",
        "Removed ./topModel/topModel_tb.vhd, which this run wrote", "Removed somefile.xml, which this run wrote"},
       {"topModel", "topModel/topModel_xIn.stm"}},
      {"the kit flow's response file a link to a full disk",
       [](const fs::path& d) {
         fs::create_directory(d / "topModel");
         fs::create_symlink("/dev/full", d / "topModel" / "topModel_xOut.stm");
       },
       ".",
       {"-vorsk", "-testbench", "10", "-randomTests", "FPAdd", "8", "23"},
       "Error: The test-vector file './topModel/topModel_xOut.stm' of unit 'topModel' could not be written "
       "completely (No space left on device)",
       {"Removed ./topModel/topModel_xIn.stm, which this run wrote",
        "Removed ./topModel/topModel_tb.vhd, which this run wrote", "Removed somefile.xml, which this run wrote"},
       {"topModel", "topModel/topModel_xOut.stm"}},
      {"the classic flow's response file a folder",
       [](const fs::path& d) { fs::create_directories(d / "topModel" / "topModel_xOut.stm"); },
       ".",
       {"-testbench", "10", "-randomTests", "FPAdd", "8", "23"},
       "Error: The test-vector file './topModel/topModel_xOut.stm' cannot be opened for writing (Is a directory)",
       {"Removed ./topModel/topModel_xIn.stm, which this run wrote",
        "Removed ./topModel/topModel.vhd, which this run wrote"},
       {"topModel", "topModel/topModel_xOut.stm"}},
      {"a classic run without a bench, its pin listing a folder",
       [](const fs::path& d) { fs::create_directory(d / "topModel_pins.txt"); },
       ".",
       {"-generateFabrixProject", "FPAdd", "8", "23"},
       failedFlat,
       {"Removed ./topModel.vhd, which this run wrote"},
       {"topModel_pins.txt"}},
      {"the same over a folder of the model and a core that were there",
       [](const fs::path& d) {
         fs::create_directory(d / "topModel_pins.txt");
         fs::create_directory(d / "topModel");
         std::ofstream(d / "topModel.vhd") << "mine\n";
       },
       ".",
       {"-generateFabrixProject", "FPAdd", "8", "23"},
       failedFlat,
       {},
       {"topModel", "topModel.vhd", "topModel_pins.txt"}},
      {"the kit flow's stimulus folder and a file in it there before",
       [](const fs::path& d) {
         fs::create_directories(d / "topModel" / "topModel" / "mine");
         fs::create_directories(d / "topModel" / "topModel_tb.vhd");
       },
       ".",
       {"-vorsk", "-testbench", "10", "-randomTests", "FPAdd", "8", "23"},
       "Error: Model 'topModel': the file './topModel/topModel_tb.vhd' could not be written completely (Is a "
       "directory).",
       {"Removed ./topModel/topModel.vhd, which this run wrote"},
       {"topModel", "topModel/topModel", "topModel/topModel/mine", "topModel/topModel_tb.vhd"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& entry : fs::directory_iterator(m_directory))
      if (entry.path().filename() != "logs") fs::remove_all(entry.path());
    row.before(m_directory);
    const LoggedRun r = run(row.args, row.folder);
    EXPECT_EQ(r.status, 255) << r.out;
    const std::vector<std::string> lines = arithforge_flow_test::textLines(r.out);
    // The error is the last line; the removal lines come before it, the
    // newest entry first.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), row.error) << r.out;
    auto at = lines.begin();
    for (const std::string& line : row.removed) {
      at = std::find(at, lines.end(), line);
      EXPECT_NE(at, lines.end()) << line << "\n" << r.out;
    }
    EXPECT_EQ(r.out.find("Should have generated"), std::string::npos) << r.out;
    EXPECT_EQ(left(), row.left) << r.out;
    if (fs::exists(fs::symlink_status(m_directory / "wd" / "topModel"))) {
      EXPECT_EQ(fs::read_symlink(m_directory / "wd" / "topModel"), "../target");
    }
  }
}

// The link case as an unprivileged user: the link the run writes through
// is owned by another user (root), in a folder the user may change; the
// run's core written through it goes, the link stays.
TEST_F(ArithforgeFailedRuns, ALinkOfAnotherUserStays) {
  fs::create_directories(m_directory / "target" / "topModel_component.tcl");
  fs::create_directory(m_directory / "wd");
  fs::create_directory_symlink("../target", m_directory / "wd" / "topModel");
  giveToNobody(m_directory / "target");
  giveToNobody(m_directory / "wd");
  const LoggedRun r = run({"-vorsk", "FPAdd", "8", "23"}, "wd", true);
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_NE(r.out.find("Removed ./topModel/topModel.vhd, which this run wrote\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_symlink(m_directory / "wd" / "topModel"));
  EXPECT_EQ(fs::read_symlink(m_directory / "wd" / "topModel"), "../target");
  EXPECT_EQ(left(), (std::set<std::string>{"target", "target/topModel_component.tcl", "wd", "wd/topModel"}));
}

// The design file cannot be written in a folder the user may not change:
// the kit flow once reported success ("Should have generated 0 tests",
// status 0) without it. A design file there that the user may not write
// stays as it was.
TEST_F(ArithforgeFailedRuns, AnUnwritableDesignFileFailsTheRun) {
  fs::create_directory(m_directory / "locked");
  const LoggedRun fresh = run({"-vorsk", "FPAdd", "8", "23"}, "locked", true);
  EXPECT_EQ(fresh.status, 255) << fresh.out;
  EXPECT_NE(fresh.out.find("Error: Model 'topModel': the file 'somefile.xml' cannot be opened for writing (Permission "
                           "denied).\n"),
            std::string::npos)
      << fresh.out;
  EXPECT_EQ(fresh.out.find("Should have generated"), std::string::npos) << fresh.out;
  EXPECT_TRUE(fs::is_empty(m_directory / "locked"));

  std::ofstream(m_directory / "locked" / "somefile.xml") << "<mine/>\n";
  fs::permissions(m_directory / "locked" / "somefile.xml",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const LoggedRun kept = run({"-vorsk", "FPAdd", "8", "23"}, "locked", true);
  EXPECT_EQ(kept.status, 255) << kept.out;
  EXPECT_NE(kept.out.find("the file 'somefile.xml' cannot be opened for writing (Permission denied)"),
            std::string::npos)
      << kept.out;
  EXPECT_EQ(readWholeFile((m_directory / "locked" / "somefile.xml").string()), "<mine/>\n");
  EXPECT_EQ(left("locked"), std::set<std::string>{"somefile.xml"});
}

// The run's own log in the model's folder, and a log another process
// appends to there during the run (and one it begins then), all stay after
// a failed run: the removal once took every entry whose size or time had
// changed since the run began. LoggedRun as the unprivileged user too, with the
// folder and the logs owned by another user.
TEST_F(ArithforgeFailedRuns, LogsBesideTheOutputsStay) {
  const fs::path work = m_directory / "work";
  for (const bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "as nobody" : "as the owner");
    fs::remove_all(work);
    fs::create_directories(work / "topModel" / "topModel_component.tcl");
    std::ofstream(work / "topModel" / "other.log") << "begun\n";
    if (unprivileged) {
      fs::permissions(work, fs::perms::all);
      fs::permissions(work / "topModel", fs::perms::all);
      fs::permissions(work / "topModel" / "other.log", fs::perms::all);
    }
    // Another process appends while the run lasts.
    std::atomic<bool> running{true};
    std::atomic<int> appended{0};
    const fs::path log = work / "topModel" / "run.log";
    std::thread appender([&] {
      bool begun = false;
      while (running) {
        std::ofstream(work / "topModel" / "other.log", std::ios::app) << "line\n";
        ++appended;
        // A log of its own, begun once the run has printed.
        std::error_code error;
        if (!begun && fs::file_size(log, error) > 0 && !error) {
          std::ofstream(work / "topModel" / "theirs.log") << "new\n";
          begun = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (!begun) std::ofstream(work / "topModel" / "theirs.log") << "new\n";
    });
    const LoggedRun r = runWithLog({"-vorsk", "FPAdd", "8", "23"}, work, log, unprivileged);
    running = false;
    appender.join();
    EXPECT_FALSE(r.notDropped) << "cannot run the program as the user nobody";
    EXPECT_EQ(r.status, 255) << r.out;
    ASSERT_TRUE(fs::is_regular_file(log));
    EXPECT_NE(r.out.find("Error: Model 'topModel': the file './topModel/topModel_component.tcl' could not be written "
                         "completely (Is a directory)."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Removed ./topModel/topModel.vhd, which this run wrote\n"), std::string::npos) << r.out;
    const std::string other = readWholeFile((work / "topModel" / "other.log").string());
    EXPECT_EQ(other.size(), std::string("begun\n").size() + 5 * static_cast<std::size_t>(appended.load()));
    EXPECT_GT(appended.load(), 3);
    EXPECT_EQ(left("work/topModel"),
              (std::set<std::string>{"other.log", "run.log", "theirs.log", "topModel_component.tcl"}));
  }
}

} // namespace
