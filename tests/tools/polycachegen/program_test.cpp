// The generator as a program: what it writes for a subset of the manifest
// equals, record by record and byte for byte, the installed cache files;
// the number of threads changes nothing; a record whose rule cannot be met
// ends the run with exit status 2 and nothing written.

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "ostrel_test_paths.h"

namespace polycachegen_program_test {

namespace fs = std::filesystem;

const std::string kSource = ostrel_test::sourceDir();

struct Outcome {
  int status = -1;
  std::string out, err;
};

// A directory of its own under the temporary directory, removed at the end.
class Scratch : public ostrel_test::ScratchDir {
public:
  Scratch() : ostrel_test::ScratchDir("polycachegen") {}
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Outcome runGenerator(const Scratch& scratch, const std::string& arguments) {
  const fs::path out = scratch.path() / "stdout", err = scratch.path() / "stderr";
  const std::string command = std::string("'") + ostrel_test::polycachegenProgram() + "' " + arguments + " > '" +
                              out.string() + "' 2> '" + err.string() + "'";
  Outcome run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = slurp(out);
  run.err = slurp(err);
  return run;
}

// The records of a cache file by their header line ("id in out degree").
std::map<std::string, std::string> recordsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::map<std::string, std::string> records;
  for (std::size_t i = 0; i + 2 < lines.size();) {
    const std::size_t rows = std::stoul(lines[i + 1]);
    std::string text;
    for (std::size_t k = i; k < i + 3 + rows && k < lines.size(); ++k) text += lines[k] + "\n";
    records[lines[i]] = text;
    i += 3 + rows;
  }
  return records;
}

// The manifest's rows with inPrecision <= limit, as header lines per file.
std::map<std::string, std::vector<std::string>> manifestRows(int limit) {
  std::ifstream in(kSource + "/tools/polycachegen/manifest.tsv");
  std::map<std::string, std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string id;
    int a, b, d;
    f >> id >> a >> b >> d;
    if (a <= limit)
      rows[id + ".cache"].push_back(id + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d));
  }
  return rows;
}

std::string manifestArguments() {
  return "--manifest '" + kSource + "/tools/polycachegen/manifest.tsv' --groups '" + kSource +
         "/tools/polycachegen/groups.tsv'";
}

// Every record the run writes equals the installed record of its key, and
// the run writes exactly the manifest's records of the subset.
void expectSubsetReproduced(int limit, int threads) {
  Scratch scratch;
  const fs::path out = scratch.path() / "cache";
  const Outcome run = runGenerator(scratch, manifestArguments() + " --out '" + out.string() + "' --max-in-precision " +
                                                std::to_string(limit) + " --threads " + std::to_string(threads));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::map<std::string, std::vector<std::string>> wanted = manifestRows(limit);
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    ++files;
    const std::string name = entry.path().filename().string();
    ASSERT_EQ(entry.path().extension(), ".cache") << name << " is left behind";
    ASSERT_TRUE(wanted.count(name)) << name;
    const std::map<std::string, std::string> made = recordsOf(entry.path());
    const std::map<std::string, std::string> installed = recordsOf(kSource + "/data/polycache/" + name);
    EXPECT_EQ(made.size(), wanted.at(name).size()) << name;
    for (const std::string& header : wanted.at(name)) {
      ASSERT_TRUE(made.count(header)) << name << ": " << header << " not written";
      ASSERT_TRUE(installed.count(header)) << name << ": " << header << " not installed";
      EXPECT_EQ(made.at(header), installed.at(header)) << name << ": " << header;
    }
  }
  EXPECT_EQ(files, wanted.size());
}

TEST(PolycachegenProgram, RecordsUpTo17BitsWithTwoThreads) { expectSubsetReproduced(17, 2); }

TEST(PolycachegenProgram, RecordsUpTo10BitsWithOneThread) { expectSubsetReproduced(10, 1); }

#ifdef OSTREL_POLYCACHE_FULL
// The full check (registered by OSTREL_POLYCACHE_FULL, which runs these
// disabled tests with a longer time limit): every record, with one and with
// two threads, equals the installed files byte for byte.
void expectEveryFileReproduced(int threads) {
  Scratch scratch;
  const fs::path out = scratch.path() / "cache";
  const Outcome run =
      runGenerator(scratch, manifestArguments() + " --out '" + out.string() + "' --threads " + std::to_string(threads));
  ASSERT_EQ(run.status, 0) << run.err;
  std::cout << run.out;
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    ++files;
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(slurp(entry.path()), slurp(kSource + "/data/polycache/" + name)) << name << ", " << threads;
  }
  EXPECT_EQ(files, 26u);
}

TEST(PolycachegenProgramFull, DISABLED_EveryFileWithOneThread) { expectEveryFileReproduced(1); }

TEST(PolycachegenProgramFull, DISABLED_EveryFileWithTwoThreads) { expectEveryFileReproduced(2); }
#endif

// One file alone: its records of the subset, solved with the records it is
// stacked with, and no other file.
TEST(PolycachegenProgram, OnlyOneFile) {
  Scratch scratch;
  const fs::path out = scratch.path() / "cache";
  const Outcome run = runGenerator(scratch, manifestArguments() + " --out '" + out.string() +
                                                "' --max-in-precision 10 --only recipSqrtEven");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename());
  ASSERT_EQ(names, std::vector<std::string>{"recipSqrtEven.cache"});
  const std::map<std::string, std::string> made = recordsOf(out / names[0]);
  const std::map<std::string, std::string> installed = recordsOf(kSource + "/data/polycache/recipSqrtEven.cache");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made.begin()->second, installed.at(made.begin()->first));
}

// Several files by a comma-separated list: the files stacked together are
// written from one solution, each equal to the installed one.
TEST(PolycachegenProgram, OnlySeveralFiles) {
  Scratch scratch;
  const fs::path out = scratch.path() / "cache";
  const Outcome run = runGenerator(scratch, manifestArguments() + " --out '" + out.string() +
                                                "' --max-in-precision 10 --only recipSqrtEven,sqrt1pxo2");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, (std::vector<std::string>{"recipSqrtEven.cache", "sqrt1pxo2.cache"}));
  for (const std::string& name : names) {
    const std::map<std::string, std::string> made = recordsOf(out / name);
    const std::map<std::string, std::string> installed = recordsOf(kSource + "/data/polycache/" + name);
    ASSERT_FALSE(made.empty()) << name;
    for (const auto& [key, text] : made) EXPECT_EQ(text, installed.at(key)) << name << " " << key;
  }
  const Outcome unknown = runGenerator(scratch, manifestArguments() + " --out '" + out.string() +
                                                    "' --max-in-precision 10 --only sqrt1pxo2,noSuchFile");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("unknown file 'noSuchFile'"), std::string::npos) << unknown.err;
}

// A row whose rule cannot be met: exit status 2, a message naming the file
// and the key, and nothing written, not even the good rows.
TEST(PolycachegenProgram, UnreachableRowWritesNothing) {
  Scratch scratch;
  {
    std::ofstream manifest(scratch.path() / "manifest.tsv");
    manifest << "# file\tin\tout\tdegree\tconstraints\trequested by\n"
             << "inverse\t10\t11\t1\t-\ta good row\n"
             << "inverse\t10\t200\t0\t-\ta row no table meets\n"
             << "sqrt1pxo2\t10\t11\t1\tge:1/2\tanother good row\n";
    std::ofstream groups(scratch.path() / "groups.tsv");
    groups << "# group\tfile\tin\tout\tdegree\tshare\n";
  }
  const fs::path out = scratch.path() / "cache";
  const Outcome run = runGenerator(scratch, "--manifest '" + (scratch.path() / "manifest.tsv").string() +
                                                "' --groups '" + (scratch.path() / "groups.tsv").string() +
                                                "' --out '" + out.string() + "' --threads 2");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("inverse.cache (10, 200, 0)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out));
}

// Every option at the ends of what it takes and past them, and as a value
// of the wrong kind: a command line that cannot run ends with status 1 and
// one line naming the option, the value and what it takes, and writes
// nothing; --help prints the usage.
TEST(PolycachegenProgram, EveryOptionAndItsValues) {
  Scratch scratch;
  const std::string out = "--out '" + (scratch.path() / "cache").string() + "'";
  const std::string small = manifestArguments() + " " + out + " --max-in-precision 8";
  struct Row {
    std::string arguments;
    std::string message;  // the one line on standard error; empty: the run succeeds
  };
  const std::vector<Row> rows = {
      {small + " --threads 1", ""},
      {small + " --threads 256", ""},
      {small + " --threads 0", "polycachegen: option '--threads' needs a thread count from 1 to 256, got 0"},
      {small + " --threads 257", "polycachegen: option '--threads' needs a thread count from 1 to 256, got 257"},
      {small + " --threads 99999999999999999999",
       "polycachegen: option '--threads' needs a thread count from 1 to 256, got 99999999999999999999"},
      {small + " --threads two", "polycachegen: option '--threads' needs a thread count (a whole number), got 'two'"},
      {small + " --threads 2x", "polycachegen: option '--threads' needs a thread count (a whole number), got '2x'"},
      {manifestArguments() + " " + out + " --max-in-precision 1", ""},
      {manifestArguments() + " " + out + " --max-in-precision 0",
       "polycachegen: option '--max-in-precision' needs an input precision in bits from 1 to 2147483647, got 0"},
      {manifestArguments() + " " + out + " --max-in-precision 2147483648",
       "polycachegen: option '--max-in-precision' needs an input precision in bits from 1 to 2147483647, got "
       "2147483648"},
      {manifestArguments() + " " + out + " --max-in-precision 8.5",
       "polycachegen: option '--max-in-precision' needs an input precision in bits (a whole number), got '8.5'"},
      {small + " --only inverse,sqrt1pxo2", ""},
      {small + " --only inverse,,sqrt1pxo2",
       "polycachegen: option '--only' needs file names separated by single commas, got 'inverse,,sqrt1pxo2'"},
      {small + " --only ''", "polycachegen: option '--only' needs file names separated by single commas, got ''"},
      {small + " --threads", "polycachegen: option '--threads' lacks its value at the end of the command line"},
      {small + " --out ''", "polycachegen: option '--out' needs a path, got an empty text"},
      {small + " --bogus 1",
       "polycachegen: unknown argument '--bogus' (the options are --manifest, --groups, --out, --threads, "
       "--max-in-precision and --only)"},
      {small + " \"$(printf '\\033')\"", "polycachegen: unknown argument '\\x1b' (the options are --manifest, --groups, --out, "
                           "--threads, --max-in-precision and --only)"},
      {manifestArguments(),
       "polycachegen: option '--out' is missing (usage: polycachegen --manifest M --groups G --out DIR [--threads N] "
       "[--max-in-precision P] [--only FILE[,FILE...]])"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    const Outcome run = runGenerator(scratch, row.arguments);
    if (row.message.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      fs::remove_all(scratch.path() / "cache");
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, row.message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(scratch.path() / "cache"));
  }
  const Outcome help = runGenerator(scratch, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: polycachegen --manifest M", 0), 0u) << help.out;
}

// A folder the files cannot be written to: status 1, the file named, and
// no file of the set written, none under a temporary name left.
TEST(PolycachegenProgram, UnwritableFolderWritesNothing) {
  Scratch scratch;
  const fs::path out = scratch.path() / "cache";
  fs::create_directories(out / "recipSqrtEven.cache.tmp");  // a folder where the temporary file goes
  const Outcome run = runGenerator(scratch, manifestArguments() + " --out '" + out.string() +
                                                "' --max-in-precision 10 --only recipSqrtEven,sqrt1pxo2");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("polycachegen: cannot write "), std::string::npos) << run.err;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"recipSqrtEven.cache.tmp"});
}

// Usage and manifest errors end with status 1 and a message.
TEST(PolycachegenProgram, MalformedCallsAndTables) {
  Scratch scratch;
  Outcome run = runGenerator(scratch, "--manifest");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "polycachegen: option '--manifest' lacks its value at the end of the command line\n");
  {
    std::ofstream manifest(scratch.path() / "manifest.tsv");
    manifest << "inverse\t10\televen\t1\t-\tbad\n";
    std::ofstream groups(scratch.path() / "groups.tsv");
  }
  run = runGenerator(scratch, "--manifest '" + (scratch.path() / "manifest.tsv").string() + "' --groups '" +
                                  (scratch.path() / "groups.tsv").string() + "' --out '" +
                                  (scratch.path() / "cache").string() + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("manifest.tsv:1: 'eleven' is not a number"), std::string::npos) << run.err;
}

} // namespace polycachegen_program_test
