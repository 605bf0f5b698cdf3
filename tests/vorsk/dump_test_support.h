#pragma once
// Support of the dump tests: a scratch directory that is the process's
// current directory while it lives, file reading, and the check of dot files
// with the dot program (when it is installed; otherwise the check is skipped
// and the test says so on standard output).

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace dump_test_support {

// A fresh directory under the temporary directory, made the current
// directory; the former current directory comes back and the scratch
// directory is removed with everything in it when the object dies (a scratch
// folder of the shared helper).
class ScratchDirectory {
public:
  ScratchDirectory() : mScratch("vorsk-dump", true), mPath(mScratch.str()) {}
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return mPath; }

private:
  ostrel_test::ScratchDir mScratch;
  std::string mPath;
};

inline bool fileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The names in the directory, sorted ("" entries never).
inline std::vector<std::string> directoryEntries(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of a text, each without its line end.
inline std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The local time as the dumps name files with it: "2016-04-21-093012".
inline std::string localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[50];
  return std::string(buffer, std::strftime(buffer, sizeof buffer, "%Y-%m-%d-%H%M%S", &local));
}

// True when a program "dot" is on the search path.
inline bool dotInstalled() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    if (::access((dir + "/dot").c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs dot with the arguments (no shell); its standard output and error go
// to the two texts. The exit code, or -1 when it could not be run.
inline int runDot(const std::vector<std::string>& arguments, std::string& out, std::string& err) {
  const ostrel_test::ScratchDir outputs("vorsk-dot");
  const std::string outName = outputs.str() + "/out", errName = outputs.str() + "/err";
  int outFd = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int errFd = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int code = -1;
  if (outFd >= 0 && errFd >= 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<std::string> all{"dot"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "dot", &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (WIFEXITED(status)) code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  if (outFd >= 0) ::close(outFd);
  if (errFd >= 0) ::close(errFd);
  out = readFile(outName);
  err = readFile(errName);
  return code;
}

// Says once per call that dot is missing and the check was skipped.
inline void reportDotSkipped(const std::string& what) {
  std::cout << "[ SKIPPED  ] dot is not installed: not checked with dot: " << what << std::endl;
}

// The file passes "dot -Tcanon" without an error or warning; skipped (and
// said so) when dot is not installed.
inline ::testing::AssertionResult dotAccepts(const std::string& path) {
  if (!dotInstalled()) {
    reportDotSkipped(path);
    return ::testing::AssertionSuccess();
  }
  std::string out, err;
  const int code = runDot({"-Tcanon", path}, out, err);
  if (code != 0 || !err.empty())
    return ::testing::AssertionFailure() << "dot -Tcanon " << path << " exited with " << code << ": " << err
                                         << "\nfile:\n" << readFile(path);
  return ::testing::AssertionSuccess();
}

// The texts that dot draws for the file (node and field labels, edge
// labels), in dot's order, read from its JSON output. Empty when dot is not
// installed (set `installed` to know).
inline std::vector<std::string> dotDrawnTexts(const std::string& path, bool& installed) {
  std::vector<std::string> texts;
  installed = dotInstalled();
  if (!installed) return texts;
  std::string out, err;
  if (runDot({"-Tjson", path}, out, err) != 0) {
    ADD_FAILURE() << "dot -Tjson " << path << ": " << err;
    return texts;
  }
  const std::string marker = "\"text\": \"";
  for (std::size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at)) {
    at += marker.size();
    std::string text;
    while (at < out.size() && out[at] != '"') {
      char c = out[at++];
      if (c == '\\' && at < out.size()) {
        char e = out[at++];
        switch (e) {
        case 'n':
          c = '\n';
          break;
        case 't':
          c = '\t';
          break;
        case 'u':
          c = static_cast<char>(std::stoi(out.substr(at, 4), nullptr, 16));
          at += 4;
          break;
        default:
          c = e;
          break;
        }
      }
      text += c;
    }
    texts.push_back(text);
  }
  return texts;
}

} // namespace dump_test_support
