// GHDL runs on generated VHDL.

#include "mqx_common/testing/ghdl.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

#include "mqx_common/netlist.h"

namespace mqx::testing {

namespace {

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs the program with the arguments in the directory, standard output
// and error gathered; no shell is involved. With a time limit the program
// is stopped (SIGALRM) after that many seconds.
Outcome runProgram(const std::string& directory, const std::vector<std::string>& arguments, unsigned timeLimit = 0) {
  Outcome outcome;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    outcome.output = std::string("cannot create a pipe: ") + std::strerror(errno);
    return outcome;
  }
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    outcome.output = std::string("cannot start ") + arguments[0] + ": " + std::strerror(errno);
    return outcome;
  }
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (chdir(directory.c_str()) != 0) {
      const std::string message = "cannot enter " + directory + "\n";
      (void)!write(STDERR_FILENO, message.data(), message.size());
      _exit(126);
    }
    if (timeLimit > 0) alarm(timeLimit);
    execvp(argv[0], argv.data());
    const std::string message = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno) + "\n";
    (void)!write(STDERR_FILENO, message.data(), message.size());
    _exit(127);
  }
  close(pipeEnds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n > 0) {
      outcome.output.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return outcome;
}

// Restores a model's output directory and generation level.
class OutputScope {
public:
  OutputScope(CModel& model, const std::string& directory)
      : m_model(model), m_directory(model.GetOutputDirectory()), m_level(model.GetGenerationLevel()) {
    model.SetOutputDirectory(directory);
    model.EnableGeneration(4);
  }
  ~OutputScope() {
    m_model.SetOutputDirectory(m_directory);
    m_model.EnableGeneration(m_level);
  }
  OutputScope(const OutputScope&) = delete;
  OutputScope& operator=(const OutputScope&) = delete;

private:
  CModel& m_model;
  std::string m_directory;
  int m_level;
};

// A fresh directory under the system's temporary directory, removed when
// the scope ends unless kept.
class TemporaryDirectory {
public:
  explicit TemporaryDirectory(bool keep) : m_keep(keep) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mqx_ghdl_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("runGhdl: cannot create a temporary directory");
    m_path = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    if (!m_keep) std::filesystem::remove_all(m_path, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return m_path; }

private:
  std::string m_path;
  bool m_keep;
};

// The numbers of the first occurrence in `text` of the pattern
// words[0] <n> words[1] <n> ... that is complete: each <n> one or more
// decimal digits, one number per word after the first. Empty when the
// pattern does not occur.
std::vector<long> findCounts(const std::string& text, std::initializer_list<const char*> words) {
  const std::vector<std::string> parts(words.begin(), words.end());
  for (size_t start = text.find(parts[0]); start != std::string::npos; start = text.find(parts[0], start + 1)) {
    std::vector<long> numbers;
    size_t at = start + parts[0].size();
    for (size_t k = 1; k < parts.size(); ++k) {
      const size_t digits = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      if (at == digits || text.compare(at, parts[k].size(), parts[k]) != 0) break;
      numbers.push_back(std::stol(text.substr(digits, at - digits)));
      at += parts[k].size();
    }
    if (numbers.size() == parts.size() - 1) return numbers;
  }
  return {};
}

} // namespace

std::string GhdlRun::describe() const {
  std::string text = "GHDL in " + directory + ": " + (step.empty() ? std::string("(not started)") : step) + " status " +
                     std::to_string(status) + ", checked " + std::to_string(checked) + ", errors " +
                     std::to_string(errors);
  if (written >= 0) text += ", wrote " + std::to_string(written);
  // Long outputs keep their start and their end.
  std::string shown = output;
  if (shown.size() > 6000) shown = shown.substr(0, 3000) + "\n...\n" + shown.substr(shown.size() - 3000);
  return text + "\n" + shown;
}

GhdlRun runGhdl(const std::string& directory, const std::vector<std::string>& files, const std::string& topEntity,
                unsigned timeLimit) {
  GhdlRun run;
  run.directory = directory;
  std::vector<std::string> analyse{"ghdl", "-a", "--std=08"};
  analyse.insert(analyse.end(), files.begin(), files.end());
  const std::vector<std::pair<std::string, std::vector<std::string>>> steps{
      {"analysis", analyse},
      // One command elaborates and runs: GHDL's in-memory code generator
      // elaborates again for -r after -e, so a separate -e would only double
      // the elaboration (about a fifth of a bench's time).
      {"run", {"ghdl", "--elab-run", "--std=08", topEntity, "--ieee-asserts=disable-at-0"}}};
  for (const auto& [step, arguments] : steps) {
    if (step == "analysis" && files.empty()) continue;
    run.step = step;
    const Outcome outcome = runProgram(directory, arguments, timeLimit);
    run.output += outcome.output;
    run.status = outcome.status;
    if (timeLimit > 0 && outcome.status == 128 + SIGALRM) {
      run.output += "\n(stopped after " + std::to_string(timeLimit) + " s)\n";
      run.timedOut = true;
    }
    if (outcome.status != 0) break;
  }
  // The bench's closing lines: "checked <n> cycles, <m> errors" and
  // "wrote <n> cycles", each taken at its first complete occurrence.
  if (const auto counts = findCounts(run.output, {"checked ", " cycles, ", " errors"}); !counts.empty()) {
    run.checked = counts[0];
    run.errors = counts[1];
  }
  if (const auto counts = findCounts(run.output, {"wrote ", " cycles"}); !counts.empty()) run.written = counts[0];
  return run;
}

GhdlRun runGhdl(CModel& model, const std::vector<StimulusLine>& lines, const GhdlOptions& options) {
  TemporaryDirectory directory(options.keepDirectory || std::getenv("MQX_KEEP_GHDL_DIRECTORY") != nullptr);
  std::string vhdl, bench;
  StimulusFiles files;
  {
    OutputScope scope(model, directory.path());
    model.Generate();
    model.WriteAutomaticKitcoreTestBench();
    model.CloseTestbenchHandles();
    vhdl = model.GetFileInModelDir(model.GetFileName() + ".vhd");
    bench = model.GetFileInModelDir(model.GetFileName() + "_tb.vhd");
    files = writeStimulusFiles(model, directory.path(), lines, options.source);
  }
  if (options.editFiles) options.editFiles(files);
  return runGhdl(directory.path(), {vhdl, bench}, model.GetFileName() + "_tb");
}

} // namespace mqx::testing
