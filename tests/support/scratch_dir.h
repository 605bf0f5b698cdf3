#pragma once
// The scratch folder of a test: a fresh folder below the system's temporary
// folder ($TMPDIR, else /tmp), removed with everything in it when the object
// ends, whether the test passed, failed an assertion or threw.
//
// A process that ends by exit() while scratch folders are alive (the child
// of a death test, a restriction that exits) removes the ones it made itself
// on the way out: every live folder is listed with the process that made it,
// and an exit handler removes the current process's entries. A forked child
// never removes its parent's folders. Only a process killed by a signal or
// ended by _exit leaves a folder behind (removeOwnScratchDirs first avoids
// that); the suite's last CTest case then names it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_test {

namespace scratch_detail {

struct Registry {
  std::mutex mutex;
  std::map<std::string, pid_t> live;  // folder -> the process that made it
};

// Never destroyed, so that the exit handler may use it after the static
// objects of the program have gone.
inline Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// Removes the folder with everything in it, also below folders a test made
// read-only (they are opened again first).
inline void removeTree(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (!error || !std::filesystem::exists(path, error)) return;
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->is_directory(error)) ::chmod(it->path().c_str(), 0700);
  ::chmod(path.c_str(), 0700);
  std::filesystem::remove_all(path, error);
}

inline void removeOwnAtExit() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const pid_t self = ::getpid();
  for (auto it = r.live.begin(); it != r.live.end();) {
    if (it->second == self) {
      removeTree(it->first);
      it = r.live.erase(it);
    } else {
      ++it;
    }
  }
}

inline void add(const std::string& path) {
  static const bool handler = [] {
    std::atexit(removeOwnAtExit);
    return true;
  }();
  (void)handler;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.live[path] = ::getpid();
}

inline void drop(const std::string& path) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.live.erase(path);
}

} // namespace scratch_detail

class ScratchDir {
public:
  // A new folder "<prefix>_XXXXXX" (six random characters); with `enter`
  // also the working directory until the object ends, when the earlier one
  // is put back. Throws std::runtime_error when no folder can be made.
  explicit ScratchDir(const std::string& prefix = "ostrel_scratch", bool enter = false) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder " + pattern);
    path_ = pattern;
    scratch_detail::add(path_.string());
    if (enter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~ScratchDir() { remove(); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ScratchDir(ScratchDir&& other) noexcept
      : path_(std::exchange(other.path_, {})), previous_(std::exchange(other.previous_, {})) {}
  ScratchDir& operator=(ScratchDir&& other) noexcept {
    if (this != &other) {
      remove();
      path_ = std::exchange(other.path_, {});
      previous_ = std::exchange(other.previous_, {});
    }
    return *this;
  }

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // A path inside the folder.
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

  // Puts back the working directory (when entered) and removes the folder
  // now; the object then holds no folder.
  void remove() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    previous_.clear();
    if (path_.empty()) return;
    scratch_detail::removeTree(path_);
    scratch_detail::drop(path_.string());
    path_.clear();
  }

  // Leaves the folder in place for inspection (a debugging switch of a
  // test); the working directory still comes back at the end.
  void keep() {
    if (path_.empty()) return;
    scratch_detail::drop(path_.string());
    path_.clear();
  }

private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Removes the scratch folders this process has made and not yet removed: for
// a child that must leave by _exit or _Exit (which run no exit handlers).
inline void removeOwnScratchDirs() { scratch_detail::removeOwnAtExit(); }

// The scratch folders this process has made and not yet removed.
inline std::vector<std::filesystem::path> liveScratchDirs() {
  scratch_detail::Registry& r = scratch_detail::registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<std::filesystem::path> out;
  for (const auto& [path, owner] : r.live)
    if (owner == ::getpid()) out.emplace_back(path);
  return out;
}

} // namespace ostrel_test
