/*
 * Finds directories, opens output files and copies directory trees on top of Boost.Filesystem. The
 * three opening functions share one path: build the full name, create its missing parents, then
 * open it with the C library, a FileWriter or the caller's FileCreator, where a null result ends
 * in ReportOpenFailure. The two that take a description first refuse relative paths that lead out
 * of the output directory. Write counts, the warning switch and the accumulated text are
 * process-wide and unlocked, so calls that touch them must not overlap between threads.
 */
#include "util/file_util.h"

#include "util/zarn_assert.h"

#include <boost/filesystem/operations.hpp>

#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

namespace fs = boost::filesystem;

namespace util::io {

namespace {

const char* const kWarningsFile = "file_util_warnings.txt";

// Paths longer than this are named in the long-path form of the open error.
constexpr std::size_t kLongPathLimit = 256;

bool g_multipleWriteWarning = false;

std::string& AccumulatedWarnings() {
  static std::string text;
  return text;
}

std::map<std::string, int>& WriteCounts() {
  static std::map<std::string, int> counts;
  return counts;
}

// Rewrites the warnings file from scratch with the given text.
void WriteWarningsFile(const std::string& text) {
  std::FILE* file = std::fopen(kWarningsFile, "w");
  if (file == nullptr) return;
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

// Ends the process with the open-failure report for path P.
[[noreturn]] void ReportOpenFailure(const std::string& path, const char* verb, int error) {
  const char* systemText = std::strerror(error);
  // Only a missing-file error gets the length check, and the absolute form is measured: a
  // 60-character relative path under a 200-character current directory gives 200 + 1 + 60 = 261,
  // above the limit. That report ends the process, so the general one below serves the remaining
  // cases.
  if (error == ENOENT) {
    fs::path absolute(path);
    if (!absolute.is_absolute()) {
      boost::system::error_code ec;
      absolute = fs::current_path(ec) / absolute;
    }
    std::string absoluteText = absolute.string();
    if (absoluteText.size() > kLongPathLimit) {
      zarn_error_printf("Failed to open '%s' for %s (%s). Filename is longer than 256 characters (%i).\n",
                        absoluteText.c_str(), verb, systemText, static_cast<int>(absoluteText.size()));
    }
  }
  zarn_error_printf("Failed to open '%s' for %s (%s).\n", path.c_str(), verb, systemText);
}

void CreateParentDirectories(const fs::path& file) {
  fs::path parent = file.parent_path();
  // A bare file name has an empty parent, which leaves nothing to create. These overloads throw,
  // so a directory that cannot be made surfaces as filesystem_error instead of an open-failure
  // report.
  if (!parent.empty() && !fs::is_directory(parent)) {
    fs::create_directories(parent);
  }
}

std::FILE* OpenStream(const std::string& path, const char* mode, FileCreator* creator) {
  // Cleared so that a creator that returns null without setting errno is not reported with an
  // error left over from an earlier call.
  errno = 0;
  std::FILE* stream = creator != nullptr ? creator->CreateFileStream(path, FileKindOfPath(path))
                                         : std::fopen(path.c_str(), mode);
  if (stream != nullptr) return stream;
  int error = errno;
  const char* verb = (mode[0] == 'w' || mode[0] == 'a') ? "write" : "read";
  ReportOpenFailure(path, verb, error);
}

// True when an output file's relative path is absolute or, read element by
// element, climbs above the directory it is relative to.
bool LeavesOutputDirectory(const std::string& relative) {
  if (!relative.empty() && relative[0] == '/') return true;
  // Depth counts the directories entered so far: "a/../b" goes 1, 0, 1 and stays inside, while
  // "a/../../b" reaches -1 at the second ".." and is refused, whatever follows.
  int depth = 0;
  std::size_t begin = 0;
  while (begin <= relative.size()) {
    std::size_t end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    std::string element = relative.substr(begin, end - begin);
    if (element == "..") {
      if (--depth < 0) return true;
    } else if (!element.empty() && element != ".") {
      ++depth;
    }
    begin = end + 1;
  }
  return false;
}

// directory joined with the description's relative path; ends the process
// when the relative path leaves the directory.
fs::path OutputFilePath(const FileDescription& description, const char* directory) {
  // Checked before the callers create parent directories, so a refused name leaves nothing behind
  // on disk.
  if (LeavesOutputDirectory(description.m_relativePath)) {
    zarn_error_printf("Output file name '%s' leads outside its output directory '%s'.\n",
                      description.m_relativePath.c_str(), directory);
  }
  return fs::path(directory) / description.m_relativePath;
}

} // namespace

FileCreator::~FileCreator() = default;

int FileKindOfPath(const std::string& path) {
  auto endsWith = [&path](const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return path.size() >= n && path.compare(path.size() - n, n, suffix) == 0;
  };
  if (endsWith(".vhd")) return 0;
  if (endsWith(".sv")) return 1;
  return 2;
}

std::string GetCurrentLibraryLocation() {
  Dl_info info{};
  // The address of this very function makes dladdr name the module that contains it. A failed
  // lookup gives an empty string, which leads GetSubDirectory to its current-directory fallback.
  if (dladdr(reinterpret_cast<void*>(&GetCurrentLibraryLocation), &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) == nullptr) {
    return std::string(info.dli_fname);
  }
  return std::string(resolved);
}

fs::path GetSubDirectoryFrom(const fs::path& directory, const std::string& name) {
  fs::path d = directory;
  for (;;) {
    // Going up before the first test leaves `directory` itself out of the search: from "/x/y/z"
    // the candidates lie in "/x/y", "/x" and "/", and the parent of "/" is empty, which ends the
    // walk.
    d = d.parent_path();
    if (d.empty()) {
      // Past the root: try the current directory last, and end either way.
      std::printf("Can't find %s directory.", name.c_str());
      std::fflush(stdout);
      return fs::path(name);
    }
    fs::path candidate = d / name;
    boost::system::error_code ec;
    if (fs::exists(candidate, ec)) return candidate;
  }
}

fs::path GetSubDirectory(const std::string& name) {
  return GetSubDirectoryFrom(fs::path(GetCurrentLibraryLocation()).parent_path(), name);
}

std::FILE* OpenFileImpl(const char* directory, const char* name, const char* mode, FileCreator* creator) {
  fs::path full = directory != nullptr ? fs::path(directory) / name : fs::path(name);
  CreateParentDirectories(full);
  return OpenStream(full.string(), mode, creator);
}

std::FILE* OpenFileDescImpl(const FileDescription& description, const char* directory, const char* mode,
                            FileCreator* creator) {
  if (directory == nullptr) return nullptr;
  fs::path full = OutputFilePath(description, directory);
  CreateParentDirectories(full);
  return OpenStream(full.string(), mode, creator);
}

FileWriter* OpenFileDescAsStreamImpl(const FileDescription& description, const char* directory, int mode,
                                     FileCreator* creator) {
  if (directory == nullptr) return nullptr;
  fs::path full = OutputFilePath(description, directory);
  CreateParentDirectories(full);
  const std::string path = full.string();
  // Equality, not a bit test: an output mode combined with app or another flag is not counted as a
  // write.
  const bool plainOutput = mode == static_cast<int>(std::ios_base::out);

  errno = 0;
  FileWriter* writer = creator != nullptr ? creator->CreateFileWriter(path, FileKindOfPath(path))
                                          : new FileWriter(path, mode);
  if (writer == nullptr) {
    ReportOpenFailure(path, plainOutput ? "write" : "read", errno);
  }
  if (plainOutput) {
    // Counted even while the warning is off, so turning it on later still notices paths opened
    // before. With the warning on, the second opening of a path adds one line of text and the
    // third another.
    int count = CountOpenPathForWriting(path);
    if (count > 1 && g_multipleWriteWarning) {
      AccumulatedWarnings() += "File '" + path + "' was already written to earlier.\n";
      WriteWarningsFile(AccumulatedWarnings());
    }
  }
  return writer;
}

bool MakeDirectory(const char* path) {
  fs::path p(path);
  // create_directories returns false when nothing had to be made, so an existing directory is
  // answered here; otherwise CopyDirectory would take it for a failure.
  if (fs::is_directory(p)) return true;
  return fs::create_directories(p);
}

bool CopyDirectory(const fs::path& source, const fs::path& destination) {
  try {
    if (!fs::is_directory(source)) {
      WriteWarningsFile("Source directory is invalid\n");
      return false;
    }
    if (!MakeDirectory(destination.string().c_str())) {
      WriteWarningsFile("Destination directory could not be found/created\n");
      return false;
    }
  } catch (const fs::filesystem_error& e) {
    WriteWarningsFile(std::string(e.what()) + "\n");
    return false;
  }

  bool allCopied = true;
  boost::system::error_code ec;
  fs::directory_iterator it(source, ec);
  if (ec) {
    WriteWarningsFile(ec.message() + "\n");
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path entry = it->path();
    const fs::path target = destination / entry.filename();
    try {
      if (fs::is_directory(entry)) {
        // The nested call has already recorded its reason, so nothing is written here that would
        // replace it.
        if (!CopyDirectory(entry, target)) return false;
      } else {
        // Without an overwrite option copy_file throws when the target exists, so copying onto an
        // earlier copy reports such files as failed.
        fs::copy_file(entry, target);
      }
    } catch (const fs::filesystem_error& e) {
      // Record the latest failure and go on with the next entry; the result
      // still says that the copy is incomplete.
      WriteWarningsFile(std::string(e.what()) + "\n");
      allCopied = false;
    }
  }
  // A failed increment leaves the iterator at its end, so the loop can stop as if the listing were
  // complete; only ec tells the difference.
  if (ec) {
    WriteWarningsFile(ec.message() + "\n");
    allCopied = false;
  }
  return allCopied;
}

void SetMultipleFileWriteWarning(bool on) {
  g_multipleWriteWarning = on;
  AccumulatedWarnings().clear();
}

int CountOpenPathForWriting(const std::string& path) { return ++WriteCounts()[path]; }

void ResetWriteCounts() { WriteCounts().clear(); }

} // namespace util::io
