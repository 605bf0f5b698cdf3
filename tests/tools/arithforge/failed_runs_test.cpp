// Runs that are refused or fail, and what they leave: every entry that was
// there before the run exactly as it was (its text, mode, inode and links,
// a link and what it names), in both flows. A run writes each output under
// a temporary name beside it and puts it in place only once it has
// succeeded, so a failed run removes only its temporary files and the
// folders it made (a line for each folder), never a link, a file or folder
// that was there before, or one another process wrote; an output that it
// could not put in place (a folder, a file the user may not write) is
// refused before anything is written, naming it. The cases where the
// ownership or the mode of an entry matters run the program as the
// unprivileged user "nobody" when the tests run as root (as in CI); run by
// another user, they are unprivileged already and run the program as
// themselves. A full disk is a limit on the size of the files the program
// may write.

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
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

// The largest file a run may write when the disk is to be full: the core
// and the bench fit, the vectors of 2000 test cases of FPMul 7 21 do not.
constexpr rlim_t kFullDisk = 64 * 1024;

// Runs the program in `cwd` with its standard output and error both into
// the file `log` (opened for appending, as a shell's ">>" would; a run's
// own log in a folder it writes). As the user nobody when `unprivileged`;
// with a `fileSizeLimit`, a write past that size fails as on a full disk.
LoggedRun runWithLog(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& log, bool unprivileged,
                     rlim_t fileSizeLimit = 0) {
  std::vector<std::string> argv{ostrel_test::arithforgeProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (fileSizeLimit > 0) {
      // The write fails (EFBIG) rather than ending the process.
      std::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit {fileSizeLimit, fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
    }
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

// The folder and everything below it, links not followed, for nobody.
void giveAllToNobody(const fs::path& folder) {
  giveToNobody(folder);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) giveToNobody(entry.path());
}

// The state of every entry below the folder but the logs, links not
// followed: its kind and mode, owner, inode and number of links, a file's
// size, time of change and text, a link's target. A folder's own times
// are not part of it: the run's temporary files come and go in it.
std::map<std::string, std::string> snapshotBelow(const fs::path& folder) {
  std::map<std::string, std::string> state;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (name == "logs") {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    std::ostringstream text;
    text << "mode " << std::oct << st.st_mode << std::dec << " owner " << st.st_uid << " inode " << st.st_ino
         << " links " << st.st_nlink;
    if (S_ISREG(st.st_mode)) {
      const std::string content = readWholeFile(it->path().string());
      text << " size " << st.st_size << " changed " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " text "
           << (content.size() <= 64 ? "'" + content + "'" : std::to_string(std::hash<std::string>{}(content)));
    }
    if (S_ISLNK(st.st_mode)) text << " -> " << fs::read_symlink(it->path()).string();
    state[name] = text.str();
  }
  return state;
}

// The lines of a run's output that say what it removed.
std::vector<std::string> removalLinesOf(const std::string& out) {
  std::vector<std::string> removed;
  for (const std::string& line : arithforge_flow_test::textLines(out))
    if (line.rfind("Removed ", 0) == 0) removed.push_back(line);
  return removed;
}

// The user's own files: one outside the model's folder (10 bytes) and a
// bench of 16 bytes.
void putUsersFile(const fs::path& d) {
  fs::create_directories(d / "outside");
  std::ofstream(d / "outside" / "mine.txt") << "0123456789";
}
void putUsersBench(const fs::path& d, bool readOnly) {
  fs::create_directories(d / "topModel");
  std::ofstream(d / "topModel" / "topModel_tb.vhd") << "-- my own bench\n";
  if (readOnly)
    fs::permissions(d / "topModel" / "topModel_tb.vhd",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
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
  LoggedRun run(const std::vector<std::string>& args, const std::string& folder = ".", bool unprivileged = false,
                rlim_t fileSizeLimit = 0) {
    const fs::path log = m_directory / "logs" / ("run" + std::to_string(++m_runs) + ".log");
    LoggedRun r = runWithLog(args, m_directory / folder, log, unprivileged, fileSizeLimit);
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

// Runs that are refused, or fail after they began to write: each leaves
// every entry that was there before it as it was, prints a line for each
// folder it made and removed, and ends with status 255 and, as its last
// line, the error naming the file and the reason.
TEST_F(ArithforgeFailedRuns, FailedRunsLeaveEveryEntryAsItWas) {
  struct Row {
    const char* what;
    std::function<void(const fs::path&)> before;  // in the scratch folder
    std::vector<std::string> args;
    std::string error;
    std::vector<std::string> removed;
    const char* folder = ".";  // where the run starts
    bool unprivileged = false;
    rlim_t fileSizeLimit = 0;
  };
  const std::vector<std::string> classic = {"-testbench", "200", "-randomTests", "-specialCaseTests",
                                            "FPMul", "7", "21"};
  const std::vector<std::string> kit = {"-vorsk", "-testbench", "200", "-randomTests", "FPMul", "7", "21"};
  const std::vector<std::string> classicLarge = {"-testbench", "2000", "-randomTests", "FPMul", "7", "21"};
  const std::vector<std::string> kitLarge = {"-vorsk", "-testbench", "2000", "-randomTests", "FPMul", "7", "21"};
  auto refused = [](const std::string& path, const std::string& reason) {
    return "Error: The output '" + path + "' cannot be written (" + reason + "): nothing was written";
  };
  const std::string folder = "Is a directory";
  const std::string readOnly = "Permission denied: this user may not write the file";
  const std::string xIn = "./topModel/topModel_xIn.stm", xOut = "./topModel/topModel_xOut.stm",
                    bench = "./topModel/topModel_tb.vhd";
  const std::string diskFull = "Error: The test-vector file '" + xIn +
                               "' of unit 'topModel' could not be written completely (a write failed: is the disk "
                               "full?)";
  // The user's file reached through an entry named like the stimulus file.
  auto linkedStimulus = [](bool hard) {
    return [hard](const fs::path& d) {
      putUsersFile(d);
      fs::create_directories(d / "topModel");
      if (hard)
        fs::create_hard_link(d / "outside" / "mine.txt", d / "topModel" / "topModel_xIn.stm");
      else
        fs::create_symlink("../outside/mine.txt", d / "topModel" / "topModel_xIn.stm");
    };
  };
  auto withFolder = [](std::function<void(const fs::path&)> first, const std::string& name) {
    return [first, name](const fs::path& d) {
      first(d);
      fs::create_directories(d / name);
    };
  };
  // An earlier run's vectors, the response file read-only.
  auto earlierVectors = [](const fs::path& d) {
    fs::create_directories(d / "topModel");
    std::ofstream(d / "topModel" / "topModel_xIn.stm") << "earlier stimuli\n";
    std::ofstream(d / "topModel" / "topModel_xOut.stm") << "earlier responses\n";
    fs::permissions(d / "topModel" / "topModel_xOut.stm",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  };
  const std::vector<Row> rows = {
      {"classic: a hard link to the user's file as the stimulus file, the response file a folder",
       withFolder(linkedStimulus(true), "topModel/topModel_xOut.stm"), classic, refused(xOut, folder), {}},
      {"classic: a symbolic link to the user's file as the stimulus file, the response file a folder",
       withFolder(linkedStimulus(false), "topModel/topModel_xOut.stm"), classic, refused(xOut, folder), {}},
      {"kit: a hard link to the user's file as the stimulus file, the response file a folder",
       withFolder(linkedStimulus(true), "topModel/topModel_xOut.stm"), kit, refused(xOut, folder), {}},
      {"kit: a symbolic link to the user's file as the stimulus file, the response file a folder",
       withFolder(linkedStimulus(false), "topModel/topModel_xOut.stm"), kit, refused(xOut, folder), {}},
      {"classic, as nobody: an earlier run's vectors, the response file read-only", earlierVectors, classic,
       refused(xOut, readOnly), {}, ".", true},
      {"kit, as nobody: an earlier run's vectors, the response file read-only", earlierVectors, kit,
       refused(xOut, readOnly), {}, ".", true},
      {"classic: the stimulus file a link to the user's file, the response file one to a full disk, the bench a "
       "folder",
       [&](const fs::path& d) {
         linkedStimulus(false)(d);
         fs::create_symlink("/dev/full", d / "topModel" / "topModel_xOut.stm");
         fs::create_directory(d / "topModel" / "topModel_tb.vhd");
       },
       classic, refused(bench, folder), {}},
      {"classic, as nobody: the user's bench read-only", [](const fs::path& d) { putUsersBench(d, true); }, classic,
       refused(bench, readOnly), {}, ".", true},
      {"kit, as nobody: the user's bench read-only", [](const fs::path& d) { putUsersBench(d, true); }, kit,
       refused(bench, readOnly), {}, ".", true},
      {"classic: the user's bench and a hard link to the user's file as the stimulus file; the disk fills while "
       "the vectors are written",
       [&](const fs::path& d) {
         putUsersBench(d, false);
         linkedStimulus(true)(d);
       },
       classicLarge, diskFull, {}, ".", false, kFullDisk},
      {"kit: the user's design file and a symbolic link to the user's file as the stimulus file; the disk fills "
       "while the vectors are written",
       [&](const fs::path& d) {
         std::ofstream(d / "somefile.xml") << "<mine/>\n";
         putUsersBench(d, false);
         linkedStimulus(false)(d);
       },
       kitLarge, diskFull, {}, ".", false, kFullDisk},
      {"kit: the disk fills in a run that made the model's folder", [](const fs::path& d) {
         std::ofstream(d / "somefile.xml") << "<mine/>\n";
       },
       kitLarge, diskFull, {"Removed ./topModel, which this run made"}, ".", false, kFullDisk},
      {"-generateFabrixProject: the user's core, a folder of the model, and a folder where the pin listing goes",
       [](const fs::path& d) {
         fs::create_directory(d / "topModel_pins.txt");
         fs::create_directory(d / "topModel");
         std::ofstream(d / "topModel.vhd") << "mine\n";
       },
       {"-generateFabrixProject", "FPAdd", "8", "23"}, refused("./topModel_pins.txt", folder), {}},
      {"-generateFabrixProject with a bench: the user's core and a folder where the project goes",
       [](const fs::path& d) {
         fs::create_directories(d / "topModel" / "topModel_project.txt");
         std::ofstream(d / "topModel" / "topModel.vhd") << "mine\n";
       },
       {"-generateFabrixProject", "-testbench", "10", "-randomTests", "FPAdd", "8", "23"},
       refused("./topModel/topModel_project.txt", folder), {}},
      {"kit: the model's folder a link to a folder elsewhere, the component listing a folder there",
       [](const fs::path& d) {
         fs::create_directories(d / "target" / "topModel_component.tcl");
         fs::create_directory(d / "wd");
         fs::create_directory_symlink("../target", d / "wd" / "topModel");
       },
       {"-vorsk", "FPAdd", "8", "23"}, refused("./topModel/topModel_component.tcl", folder), {}, "wd"},
      {"kit: the design file a folder", [](const fs::path& d) { fs::create_directory(d / "somefile.xml"); },
       {"-vorsk", "FPAdd", "8", "23"}, refused("somefile.xml", folder), {}},
      {"kit: the stimulus folder and a file in it there before, the bench a folder",
       [](const fs::path& d) {
         fs::create_directories(d / "topModel" / "topModel" / "mine");
         fs::create_directories(d / "topModel" / "topModel_tb.vhd");
       },
       {"-vorsk", "-testbench", "10", "-randomTests", "FPAdd", "8", "23"}, refused(bench, folder), {}},
      {"classic, as nobody: an earlier output that the run would remove is read-only",
       [](const fs::path& d) {
         fs::create_directories(d / "topModel");
         std::ofstream(d / "topModel" / "topModel_xOut1.stm") << "an earlier output\n";
         fs::permissions(d / "topModel" / "topModel_xOut1.stm",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       {"-testbench", "10", "-randomTests", "FPAdd", "5", "10"},
       "Error: The earlier output 'topModel/topModel_xOut1.stm', which this run would replace, cannot be removed "
       "(" + readOnly + "): nothing was written",
       {}, ".", true},
      // The bench's folder is made where the model's folder goes, which is a
      // plain file: the making of the folders fails, naming it.
      {"classic without a core: a plain file where the model's folder goes",
       [](const fs::path& d) { std::ofstream(d / "topModel") << "a file\n"; },
       {"-noFileGenerate", "-testbench", "10", "-randomTests", "FPAdd", "5", "10"},
       "Error: Model 'topModel': the file './topModel' cannot be opened for writing (Not a directory).", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& entry : fs::directory_iterator(m_directory))
      if (entry.path().filename() != "logs") fs::remove_all(entry.path());
    row.before(m_directory);
    if (row.unprivileged) giveAllToNobody(m_directory);
    const std::map<std::string, std::string> before = snapshotBelow(m_directory);
    const LoggedRun r = run(row.args, row.folder, row.unprivileged, row.fileSizeLimit);
    EXPECT_EQ(r.status, 255) << r.out;
    const std::vector<std::string> lines = arithforge_flow_test::textLines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), row.error) << r.out;
    // An output refused before anything is written is a refusal of the
    // command line: its one line is all the run prints.
    if (row.error.ends_with("nothing was written")) {
      EXPECT_EQ(lines.size(), 1u) << r.out;
    }
    EXPECT_EQ(removalLinesOf(r.out), row.removed) << r.out;
    EXPECT_EQ(r.out.find("Should have generated"), std::string::npos) << r.out;
    EXPECT_EQ(snapshotBelow(m_directory), before) << r.out;
  }
}

// A run that succeeds puts each output in place of the entry named like
// it: a symbolic link to the user's file, one to a full disk and a hard
// link to the user's file are replaced by the new files, never written
// through; the user's files keep their text, both flows and the listings
// of -generateFabrixProject.
TEST_F(ArithforgeFailedRuns, ASucceedingRunReplacesLinksRatherThanWritingThroughThem) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-testbench", "200", "-randomTests", "-specialCaseTests", "FPMul", "7", "21"},
        std::vector<std::string>{"-vorsk", "-testbench", "200", "-randomTests", "FPMul", "7", "21"}}) {
    SCOPED_TRACE(args[0]);
    for (const auto& entry : fs::directory_iterator(m_directory))
      if (entry.path().filename() != "logs") fs::remove_all(entry.path());
    putUsersFile(m_directory);
    std::ofstream(m_directory / "outside" / "bench.txt") << "-- my own bench\n";
    const fs::path model = m_directory / "topModel";
    fs::create_directory(model);
    fs::create_symlink("../outside/mine.txt", model / "topModel_xIn.stm");
    fs::create_symlink("/dev/full", model / "topModel_xOut.stm");
    fs::create_hard_link(m_directory / "outside" / "bench.txt", model / "topModel_tb.vhd");
    const auto inodeOf = [](const fs::path& p) {
      struct stat st {};
      return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    const ino_t mine = inodeOf(m_directory / "outside" / "mine.txt");
    const ino_t benchText = inodeOf(m_directory / "outside" / "bench.txt");

    const LoggedRun r = run(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readWholeFile((m_directory / "outside" / "mine.txt").string()), "0123456789");
    EXPECT_EQ(readWholeFile((m_directory / "outside" / "bench.txt").string()), "-- my own bench\n");
    EXPECT_EQ(inodeOf(m_directory / "outside" / "mine.txt"), mine);
    EXPECT_EQ(inodeOf(m_directory / "outside" / "bench.txt"), benchText);
    EXPECT_EQ(fs::hard_link_count(m_directory / "outside" / "bench.txt"), 1u);
    // Files, not links: read only then (the link to a full disk reads
    // without end).
    for (const char* name : {"topModel_xIn.stm", "topModel_xOut.stm", "topModel_tb.vhd"}) {
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(model / name))) << name;
      EXPECT_EQ(fs::hard_link_count(model / name), 1u) << name;
    }
    const std::string stimuli = readWholeFile((model / "topModel_xIn.stm").string());
    const std::string responses = readWholeFile((model / "topModel_xOut.stm").string());
    EXPECT_GT(arithforge_flow_test::textLines(stimuli).size(), 200u);
    EXPECT_EQ(arithforge_flow_test::textLines(responses).size(), arithforge_flow_test::textLines(stimuli).size());
    EXPECT_NE(readWholeFile((model / "topModel_tb.vhd").string()).find("entity "), std::string::npos);
    // No temporary file stays.
    for (const std::string& name : left()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }

  // -generateFabrixProject over a link to the user's file named like the
  // core: the project names the core and the pin listing, which wait under
  // their temporary names while it is written.
  for (const auto& entry : fs::directory_iterator(m_directory))
    if (entry.path().filename() != "logs") fs::remove_all(entry.path());
  putUsersFile(m_directory);
  fs::create_symlink("outside/mine.txt", m_directory / "topModel.vhd");
  const LoggedRun r = run({"-generateFabrixProject", "FPAdd", "8", "23"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(readWholeFile((m_directory / "outside" / "mine.txt").string()), "0123456789");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_directory / "topModel.vhd")));
  const std::string project = readWholeFile((m_directory / "topModel_project.txt").string());
  EXPECT_NE(project.find("\nvhdl_2008 topModel.vhd\n"), std::string::npos) << project;
  EXPECT_NE(project.find("\npins topModel_pins.txt\n"), std::string::npos) << project;
  EXPECT_EQ(left(), (std::set<std::string>{"outside", "outside/mine.txt", "topModel.vhd", "topModel_pins.txt",
                                           "topModel_project.txt"}));
}

// The link case as an unprivileged user: the model's folder is a link
// owned by another user (root), in a folder the user may change, to a
// folder of the user's; the run fails as the disk fills while it writes
// its vectors. The temporary files it wrote through the link go, the link
// stays, and nothing else is left.
TEST_F(ArithforgeFailedRuns, ALinkOfAnotherUserStays) {
  fs::create_directory(m_directory / "target");
  fs::create_directory(m_directory / "wd");
  fs::create_directory_symlink("../target", m_directory / "wd" / "topModel");
  giveToNobody(m_directory / "target");
  giveToNobody(m_directory / "wd");
  const LoggedRun r =
      run({"-vorsk", "-testbench", "2000", "-randomTests", "FPMul", "7", "21"}, "wd", true, kFullDisk);
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_NE(r.out.find("Error: The test-vector file './topModel/topModel_xIn.stm' of unit 'topModel' could not be "
                       "written completely"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(removalLinesOf(r.out), std::vector<std::string>{}) << r.out;
  EXPECT_TRUE(fs::is_symlink(m_directory / "wd" / "topModel"));
  EXPECT_EQ(fs::read_symlink(m_directory / "wd" / "topModel"), "../target");
  EXPECT_EQ(left(), (std::set<std::string>{"target", "wd", "wd/topModel"}));
}

// The design file cannot be written in a folder the user may not change:
// the kit flow once reported success ("Should have generated 0 tests",
// status 0) without it. The run is refused before it writes anything, and
// a design file there that the user may not write stays as it was.
TEST_F(ArithforgeFailedRuns, AnUnwritableDesignFileFailsTheRun) {
  const std::string refusal = "Error: The output 'somefile.xml' cannot be written (Permission denied: this user may "
                              "not add or replace files in the folder '.'): nothing was written\n";
  fs::create_directory(m_directory / "locked");
  const LoggedRun fresh = run({"-vorsk", "FPAdd", "8", "23"}, "locked", true);
  EXPECT_EQ(fresh.status, 255) << fresh.out;
  EXPECT_NE(fresh.out.find(refusal), std::string::npos) << fresh.out;
  EXPECT_EQ(fresh.out.find("Should have generated"), std::string::npos) << fresh.out;
  EXPECT_TRUE(fs::is_empty(m_directory / "locked"));

  std::ofstream(m_directory / "locked" / "somefile.xml") << "<mine/>\n";
  fs::permissions(m_directory / "locked" / "somefile.xml",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const LoggedRun kept = run({"-vorsk", "FPAdd", "8", "23"}, "locked", true);
  EXPECT_EQ(kept.status, 255) << kept.out;
  EXPECT_NE(kept.out.find("Error: The output 'somefile.xml' cannot be written (Permission denied: this user may not "
                          "write the file): nothing was written\n"),
            std::string::npos)
      << kept.out;
  EXPECT_EQ(readWholeFile((m_directory / "locked" / "somefile.xml").string()), "<mine/>\n");
  EXPECT_EQ(left("locked"), std::set<std::string>{"somefile.xml"});
}

// The run's own log in the model's folder, and a log another process
// appends to there during the run (and one it begins then), all stay after
// a failed run (the disk fills while it writes its vectors): the removal
// once took every entry whose size or time had changed since the run
// began. Run as the unprivileged user too, with the folder and the logs
// owned by another user.
TEST_F(ArithforgeFailedRuns, LogsBesideTheOutputsStay) {
  const fs::path work = m_directory / "work";
  for (const bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "as nobody" : "as the owner");
    fs::remove_all(work);
    fs::create_directories(work / "topModel");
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
    const LoggedRun r = runWithLog({"-vorsk", "-testbench", "2000", "-randomTests", "FPMul", "7", "21"}, work, log,
                                   unprivileged, kFullDisk);
    running = false;
    appender.join();
    EXPECT_FALSE(r.notDropped) << "cannot run the program as the user nobody";
    EXPECT_EQ(r.status, 255) << r.out;
    ASSERT_TRUE(fs::is_regular_file(log));
    EXPECT_NE(r.out.find("Error: The test-vector file './topModel/topModel_xIn.stm' of unit 'topModel' could not be "
                         "written completely"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(removalLinesOf(r.out), std::vector<std::string>{}) << r.out;
    const std::string other = readWholeFile((work / "topModel" / "other.log").string());
    EXPECT_EQ(other.size(), std::string("begun\n").size() + 5 * static_cast<std::size_t>(appended.load()));
    EXPECT_GT(appended.load(), 3);
    EXPECT_EQ(left("work/topModel"), (std::set<std::string>{"other.log", "run.log", "theirs.log"}));
  }
}

} // namespace
