#pragma once
// What the C++ examples share: a scratch folder of their own and the verdict
// line. Each example ends with "example <name>: PASS: <evidence>" (exit
// status 0) or "example <name>: FAIL: <reason>" (exit status 1).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace example {

// A new folder below $TMPDIR (or /tmp), removed with everything in it when
// the object goes.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::printf("example %s: FAIL: no temporary folder below %s\n", name.c_str(), pattern.c_str());
      std::exit(1);
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// The verdict: prints the line and answers the exit status.
inline int pass(const std::string& name, const std::string& evidence) {
  std::printf("example %s: PASS: %s\n", name.c_str(), evidence.c_str());
  return 0;
}
inline int fail(const std::string& name, const std::string& reason) {
  std::printf("example %s: FAIL: %s\n", name.c_str(), reason.c_str());
  return 1;
}

} // namespace example
