#pragma once
// Shared helpers of the classic-flow tests: a run of the command line
// in-process with its standard output, a fixture that puts back the
// feature settings the options change, and the program run as a child
// process in a directory of its own.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <gmpxx.h>
#include <mpfr.h>

#include "arithforge_test_support.h"
#include "cmd_tools/classic_flow.h"
#include "cmd_tools/system_generator_vorsk.h"
#include "mqx_common/core_bases.h"
#include "nomora/framework/core_makeup.h"
#include "util/feature_map.h"
#include "ostrel_test_paths.h"

namespace arithforge_flow_test {

// A classic run after its command line, and what it printed.
struct ReadRun {
  std::unique_ptr<ClassicRun> run;
  std::optional<int> stop;
  std::string printed;
};

inline std::vector<const char*> argumentVector(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"arithforge"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return argv;
}

// Whether the design-kit flow builds the operator of a row of its table:
// its core has a datapath (the others answer "not built yet").
inline bool kitFlowBuildsCore(componentType type) {
  const std::string coreClass = cmdline::kitFlowCoreClass(type);
  const auto& unbuilt = nomora::coresWithoutDatapath();
  return !coreClass.empty() && std::find(unbuilt.begin(), unbuilt.end(), coreClass) == unbuilt.end();
}

// Reads the command line "arithforge args..." in-process: what it printed
// (a refusal), the lines of an accepted one still held.
inline ReadRun readHeldLine(const std::vector<std::string>& args) {
  ReadRun r;
  r.run = std::make_unique<ClassicRun>();
  const std::vector<const char*> argv = argumentVector(args);
  ::testing::internal::CaptureStdout();
  r.stop = r.run->readCommandLine(static_cast<int>(argv.size()), argv.data());
  r.printed = ::testing::internal::GetCapturedStdout();
  return r;
}

// Reads the command line: what it printed, and of an accepted one the
// lines it holds, which the run prints once it has passed its checks.
inline ReadRun readLine(const std::vector<std::string>& args) {
  ReadRun r = readHeldLine(args);
  if (!r.stop) r.printed += r.run->trace().held();
  return r;
}

// Reads the command line and, when it was not refused, runs the rest:
// the status of the run and all it printed (generation failures escape as
// exceptions, as from generate()).
inline int runLine(ReadRun& r, const std::vector<std::string>& args) {
  r = readHeldLine(args);
  if (r.stop) return *r.stop;
  ::testing::internal::CaptureStdout();
  int status = 0;
  try {
    status = r.run->generate();
  } catch (...) {
    r.printed += ::testing::internal::GetCapturedStdout();
    throw;
  }
  r.printed += ::testing::internal::GetCapturedStdout();
  return status;
}

// The program's main in-process: its status and what it printed.
inline int mainInProcess(const std::vector<std::string>& args, std::string& printed) {
  const std::vector<const char*> argv = argumentVector(args);
  ::testing::internal::CaptureStdout();
  const int status = arithforgeMain(static_cast<int>(argv.size()), argv.data());
  printed = ::testing::internal::GetCapturedStdout();
  return status;
}

// The line a run with options but no operator prints before "Error: did not
// generate unit".
inline constexpr const char* kNoOperator =
    "    No operator is named on the command line: give one of the operators the usage lists (arithforge without "
    "arguments prints it), with its arguments\n";

// The lines every classic run prints before its first argument.
inline std::string startLines(std::size_t argumentCount) {
  return "starting execution ... \nbuild model options ... \nargc=" + std::to_string(argumentCount + 1) +
         "\nGeneration context:\n";
}

// What a run printed after the lines of its start.
inline std::string afterStart(const std::string& printed) {
  const std::string marker = "Generation context:\n";
  const std::size_t at = printed.find(marker);
  return at == std::string::npos ? printed : printed.substr(at + marker.size());
}

// A number the program printed after the text, -1 without.
inline int printedNumber(const std::string& out, const std::string& before) {
  const std::size_t at = out.find(before);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + before.size());
}

// The format of a unit port: "ieee wE wF" or "fxp w f s", "none" without.
inline std::string describeUnitPort(const CFuncUnit::Port* port) {
  if (port->isIEEE()) return "ieee " + std::to_string(port->getWE()) + " " + std::to_string(port->getWF());
  if (port->isFixedPoint())
    return "fxp " + std::to_string(port->getW()) + " " + std::to_string(port->getWF()) + " " +
           (port->isSigned() ? "1" : "0");
  return "none";
}

// What a fixed-point constant multiplier gives for the integer X of an
// input with xFraction fraction bits, on its output's grid of outFraction
// fraction bits: floor(X * Cq) cut there, Cq the constant rounded to nearest
// at precOut + 2 significant bits (at most a double's 53), with half a unit
// of the cut added first when it rounds. Not wrapped into the output.
inline mpz_class constantMultiplierProduct(const mpz_class& x, int xFraction, double constant, int precOut,
                                           int outFraction, bool round) {
  mpfr_t c;
  mpfr_init2(c, std::min(precOut + 2, 53));
  mpfr_set_d(c, constant, MPFR_RNDN);
  mpz_class m;
  const long e = mpfr_get_z_2exp(m.get_mpz_t(), c);
  mpfr_clear(c);
  mpz_class product = x * m;
  const long cut = static_cast<long>(xFraction) - e - outFraction;
  if (round && cut > 0) product += mpz_class(1) << static_cast<mp_bitcnt_t>(cut - 1);
  mpz_class v;
  if (cut >= 0)
    mpz_fdiv_q_2exp(v.get_mpz_t(), product.get_mpz_t(), static_cast<mp_bitcnt_t>(cut));
  else
    v = product << static_cast<mp_bitcnt_t>(-cut);
  return v;
}

// The blank-separated words of a text.
inline std::vector<std::string> textWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The data lines (valid 1) of a stimulus or response file: their value
// fields as integers, in order; a don't-care field ("-" for every bit)
// reads as -1.
inline std::vector<std::vector<mpz_class>> dataLines(const std::string& path) {
  std::vector<std::vector<mpz_class>> lines;
  for (const std::vector<std::string>& fields : arithforge_test::fileFields(path)) {
    if (fields.size() < 3 || fields[0] != "1") continue;
    std::vector<mpz_class> values;
    for (std::size_t k = 2; k < fields.size(); ++k) {
      if (fields[k].find('-') != std::string::npos)
        values.emplace_back(-1);
      else
        values.emplace_back(fields[k], 2);
    }
    lines.push_back(values);
  }
  return lines;
}

// The responses of the vectors a unit takes, in order, from the files of
// the model "topModel" in the folder: the value fields of each response
// line of valid 1 whose cycle the unit takes (with an enable, the stimulus
// line of that cycle ends in enable 1); with one response file per output
// (topModel_xOut0.stm, ...), each of its own latency, the n-th such line of
// every output one after the other. Without an enable or split outputs
// these are the data lines of the single response file: a run with either
// option must give those of the same run without it. An empty list when a
// file is missing, its lines do not pair with the stimulus lines, or the
// outputs take different counts of vectors.
inline std::vector<std::vector<std::string>> takenResponses(const std::filesystem::path& folder, bool enable) {
  namespace fs = std::filesystem;
  const fs::path model = folder / "topModel";
  const auto stimulus = arithforge_test::fileFields((model / "topModel_xIn.stm").string());
  std::vector<std::vector<std::vector<std::string>>> files;
  for (int k = 0; fs::exists(model / ("topModel_xOut" + std::to_string(k) + ".stm")); ++k)
    files.push_back(arithforge_test::fileFields((model / ("topModel_xOut" + std::to_string(k) + ".stm")).string()));
  const bool split = !files.empty();
  if (!split) files.push_back(arithforge_test::fileFields((model / "topModel_xOut.stm").string()));
  if (stimulus.empty()) return {};
  // Each output's taken lines. Without the options the response file
  // begins with the pipeline's fill (valid 0), whose stimulus lines come at
  // the end as the flush; with them every cycle has its line in each file.
  std::vector<std::vector<std::vector<std::string>>> perOutput;
  for (const auto& file : files) {
    if ((split || enable) && file.size() != stimulus.size()) return {};
    std::vector<std::vector<std::string>> lines;
    for (std::size_t i = 0; i < file.size(); ++i) {
      if (enable && (stimulus[i].empty() || stimulus[i].back() != "1")) continue;
      if (file[i].size() >= 2 && file[i][0] == "1") lines.emplace_back(file[i].begin() + 2, file[i].end());
    }
    perOutput.push_back(std::move(lines));
  }
  for (const auto& lines : perOutput)
    if (lines.size() != perOutput.front().size()) return {};
  std::vector<std::vector<std::string>> taken(perOutput.front().size());
  for (std::size_t n = 0; n < taken.size(); ++n)
    for (const auto& lines : perOutput) taken[n].insert(taken[n].end(), lines[n].begin(), lines[n].end());
  return taken;
}

// The integer V of raw bits in a format of width w (two's complement when
// signed).
inline mpz_class integerOf(const mpz_class& raw, int w, bool isSigned) {
  if (isSigned && mpz_tstbit(raw.get_mpz_t(), static_cast<mp_bitcnt_t>(w - 1))) return raw - (mpz_class(1) << w);
  return raw;
}

// A command line refused as its operator case reads the arguments: status
// -1, the message after the device line, and no port or model made.
inline void expectRefusedBeforeAnyModel(const std::vector<std::string>& args, const std::string& message) {
  const ReadRun r = readLine(args);
  EXPECT_EQ(r.stop, -1);
  EXPECT_EQ(r.printed, "    " + message + "\n");
  EXPECT_EQ(r.run->unitModel, nullptr);
  EXPECT_EQ(r.run->testBenchModel, nullptr);
  EXPECT_TRUE(r.run->inputs.empty());
  EXPECT_TRUE(r.run->outputs.empty());
}

// The lines "@name", "@method", "@inPort" and "@outPort" of the
// machine-readable report block, in order.
inline std::vector<std::string> reportLines(const std::string& printed) {
  std::vector<std::string> picked;
  bool inside = false;
  for (const std::string& line : textLines(printed)) {
    if (line == "@@start") inside = true;
    if (!inside) continue;
    for (const char* field : {"@name ", "@method ", "@inPort ", "@outPort "})
      if (line.rfind(field, 0) == 0) picked.push_back(line);
    if (line == "@@end") break;
  }
  return picked;
}

// The float of 32 bits.
inline float floatOf(const mpz_class& bits) {
  const std::uint32_t word = static_cast<std::uint32_t>(bits.get_ui());
  float f;
  std::memcpy(&f, &word, sizeof f);
  return f;
}

// The stimulus and response data lines of a run, paired in order, and how
// many values each output's group of a response line holds (empty: not
// read).
struct Vectors {
  std::vector<std::vector<mpz_class>> in, out;
  std::vector<std::size_t> groups;
};

// Runs the command line in the current directory and reads the data lines
// of the stimulus and response files of the model "topModel" (the run must
// succeed and pair every line).
inline Vectors runVectors(ReadRun& run, const std::vector<std::string>& args) {
  run = ReadRun();  // one run, one kit context at a time
  const int status = runLine(run, args);
  EXPECT_EQ(status, 0) << run.printed;
  Vectors v;
  v.in = dataLines("topModel/topModel_xIn.stm");
  v.out = dataLines("topModel/topModel_xOut.stm");
  EXPECT_EQ(v.in.size(), v.out.size());
  return v;
}

// The core as its class, checked to be one (its class identity too).
template <typename Core> Core* coreOf(DecomposeMathFunc* core) {
  auto* typed = dynamic_cast<Core*>(core);
  EXPECT_NE(typed, nullptr);
  if (typed) {
    EXPECT_EQ(core->getTypeId(), Core::getClassId());
  }
  return typed;
}

// Puts back, when it goes, the feature settings that options write, as
// they were when it was made (undefined ones removed).
class FeatureSettingsGuard {
public:
  FeatureSettingsGuard() {
    m_schedulerMethod = saveInteger("SchedulerMethod");
    m_debugMessagesFile = saveString("DebugMessagesFile");
    for (const char* name : kBooleans) m_booleans.push_back(saveBoolean(name));
  }
  ~FeatureSettingsGuard() {
    restore("SchedulerMethod", m_schedulerMethod, ::util::SetFeatureInteger);
    restore("DebugMessagesFile", m_debugMessagesFile, ::util::SetFeatureString);
    for (std::size_t k = 0; k < m_booleans.size(); ++k) restore(kBooleans[k], m_booleans[k], ::util::SetFeatureBoolean);
  }
  FeatureSettingsGuard(const FeatureSettingsGuard&) = delete;
  FeatureSettingsGuard& operator=(const FeatureSettingsGuard&) = delete;

private:
  static constexpr const char* kBooleans[] = {"DebugMessages", "DumpDotty", "DottyShortFormat"};
  static std::optional<int> saveInteger(const char* name) {
    return ::util::FeatureIsDefined(name) ? std::optional<int>(::util::GetFeatureInteger(name)) : std::nullopt;
  }
  static std::optional<std::string> saveString(const char* name) {
    return ::util::FeatureIsDefined(name) ? std::optional<std::string>(::util::GetFeatureString(name)) : std::nullopt;
  }
  static std::optional<bool> saveBoolean(const char* name) {
    return ::util::FeatureIsDefined(name) ? std::optional<bool>(::util::GetFeatureBoolean(name)) : std::nullopt;
  }
  template <typename T, typename Setter> static void restore(const char* name, const std::optional<T>& value, Setter set) {
    if (value)
      set(name, *value);
    else
      ::util::RemoveFeature(name);
  }

  std::optional<int> m_schedulerMethod;
  std::optional<std::string> m_debugMessagesFile;
  std::vector<std::optional<bool>> m_booleans;
};

// Runs in a temporary working directory and puts back the feature settings
// afterwards.
class ClassicFlowTest : public arithforge_test::WorkingDirectoryTest {
protected:
  // The files the run left in the working directory.
  std::vector<std::string> filesLeft() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_directory))
      names.push_back(entry.path().lexically_relative(m_directory).string());
    return names;
  }

private:
  FeatureSettingsGuard m_features;
};

// The program run as a child process.
struct ProgramRun {
  int status = -1;  // exit status, -1 when the child did not exit
  std::string out;
  std::string err;
  // The child was stopped at the end of its time.
  bool timedOut = false;
};

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a command (argv[0] looked up on PATH unless it holds a '/') in the
// directory cwd; its outputs go through files in a directory of their own.
// With a time limit in seconds, a child still running then is stopped
// (SIGALRM) and the run marked timed out.
inline ProgramRun runCommand(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                             unsigned timeLimit = 0) {
  if (argv.empty()) return {};
  const ostrel_test::ScratchDir outputs("arithforge_out");
  const std::string outPath = outputs.str() + "/stdout", errPath = outputs.str() + "/stderr";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> pointers;
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    if (timeLimit > 0) alarm(timeLimit);
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  ProgramRun r;
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid) {
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    r.timedOut = timeLimit > 0 && WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGALRM;
  }
  r.out = readWholeFile(outPath);
  r.err = readWholeFile(errPath);
  return r;
}

// Runs the built program with the arguments in the directory cwd.
inline ProgramRun runProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                             unsigned timeLimit = 0) {
  std::vector<std::string> argv{ostrel_test::arithforgeProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runCommand(argv, cwd, timeLimit);
}

// Runs the program in the directory, which is empty, and expects it
// refused: status 255, the last line of its output as given, nothing on
// standard error and nothing left in the directory.
inline void expectRefusal(const std::vector<std::string>& args, const std::filesystem::path& directory,
                          const std::string& last) {
  std::string line;
  for (const std::string& a : args) line += " " + a;
  SCOPED_TRACE(line);
  const ProgramRun run = runProgram(args, directory);
  EXPECT_EQ(run.status, 255);
  const std::vector<std::string> lines = textLines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), last) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(directory));
}

} // namespace arithforge_flow_test
