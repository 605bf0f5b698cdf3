#pragma once
// The files and folders one run of the core generator writes, and their
// removal when the run does not succeed: a refused or failed run leaves no
// file behind that it began. The state of each path is taken before the
// run writes it; what is new or rewritten since then is removed, what was
// there and is untouched stays. A run that ends the process (an error
// service's exit) is cleaned up as the process ends.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class RunOutputs {
public:
  // Becomes the process's current set until it is destroyed.
  RunOutputs();
  // Discards what the run made unless keep() was called.
  ~RunOutputs();
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;

  // Takes the state of the path (relative to the working directory) now:
  // absent, a file, or a folder with every entry below it. A path watched
  // twice keeps its first state.
  void watch(const std::filesystem::path& path);
  // The run succeeded: nothing is removed.
  void keep() { m_kept = true; }
  // Removes, of every watched path, what the run made: a path that was
  // absent, each entry of a folder that is new or whose size or time of
  // writing changed, a file that was rewritten. Errors of the removal are
  // ignored.
  void discard();

  // The set of the run in progress, null outside a run.
  static RunOutputs* current();

private:
  struct Entry {
    bool folder = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
  };
  struct Watched {
    std::filesystem::path path;
    bool existed = false;
    // Relative paths below a folder ("" for the path itself).
    std::map<std::string, Entry> entries;
  };
  std::vector<Watched> m_watched;
  bool m_kept = false;
  RunOutputs* m_previous = nullptr;
};
