// The files and folders a process creates, and their removal by identity.

#include "util/created_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>


namespace util::files {

namespace {

// The live records, the newest last; the writers may run on several
// threads.
std::mutex g_mutex;
CreationLog* g_newest = nullptr;

std::optional<Identity> identityOfFolderOrFile(const std::filesystem::path& path, bool followLink) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), followLink ? 0 : AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME,
              &st) != 0)
    return std::nullopt;
  Identity id;
  id.device = (static_cast<std::uintmax_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
  id.inode = static_cast<std::uintmax_t>(st.stx_ino);
  if (st.stx_mask & STATX_BTIME) {
    id.bornSeconds = st.stx_btime.tv_sec;
    id.bornNanoseconds = st.stx_btime.tv_nsec;
  }
  id.folder = S_ISDIR(st.stx_mode);
  return id;
}

bool writesMode(const char* mode) { return mode && (mode[0] == 'w' || mode[0] == 'a'); }

} // namespace

std::optional<Identity> identityOf(const std::filesystem::path& path) { return identityOfFolderOrFile(path, false); }

CreationLog::CreationLog() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  m_previous = g_newest;
  g_newest = this;
}

CreationLog::~CreationLog() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  // Records end in the reverse order of their start; one that ends out of
  // order is unlinked where it stands.
  for (CreationLog** at = &g_newest; *at; at = &(*at)->m_previous)
    if (*at == this) {
      *at = m_previous;
      break;
    }
}

std::vector<CreatedEntry> CreationLog::entries() const {
  const std::lock_guard<std::mutex> lock(g_mutex);
  return m_entries;
}

void CreationLog::note(const std::filesystem::path& path) {
  const std::optional<Identity> id = identityOf(path);
  if (!id) return;
  std::error_code error;
  CreatedEntry entry{path, std::filesystem::absolute(path, error), *id};
  if (error) entry.absolute = path;
  const std::lock_guard<std::mutex> lock(g_mutex);
  for (CreationLog* log = g_newest; log; log = log->m_previous) log->m_entries.push_back(entry);
}

std::vector<CreatedEntry> CreationLog::removeCreated() {
  std::vector<CreatedEntry> made;
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    made.swap(m_entries);
  }
  std::vector<CreatedEntry> removed;
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    // Only the entry this process made: the same identity at the path (a
    // link there now is an entry of its own, never followed).
    if (identityOf(it->absolute) != it->identity) continue;
    const int done = it->identity.folder ? ::rmdir(it->absolute.c_str()) : ::unlink(it->absolute.c_str());
    if (done == 0) removed.push_back(*it);
  }
  return removed;
}

void CreationLog::clear() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  m_entries.clear();
}

std::string removalLines(const std::vector<CreatedEntry>& removed) {
  std::string lines;
  for (const CreatedEntry& entry : removed)
    lines += "Removed " + entry.path.string() + (entry.identity.folder ? ", which this run made\n" : ", which this run wrote\n");
  return lines;
}

std::FILE* openForWriting(const std::string& path, const char* mode, bool* created) {
  if (created) *created = false;
  if (!writesMode(mode)) return std::fopen(path.c_str(), mode);
  // Created exclusively when absent: "x" gives O_EXCL.
  const std::string exclusive = std::string(mode) + "x";
  if (std::FILE* file = std::fopen(path.c_str(), exclusive.c_str())) {
    CreationLog::note(path);
    if (created) *created = true;
    return file;
  }
  if (errno != EEXIST) return nullptr;
  return std::fopen(path.c_str(), mode);
}

std::error_code makeFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  std::filesystem::path prefix;
  for (const std::filesystem::path& part : folder) {
    prefix /= part;
    if (part == "/" || part.empty()) continue;
    if (::mkdir(prefix.c_str(), 0777) == 0) {
      CreationLog::note(prefix);
      continue;
    }
    const int error = errno;
    if (error != EEXIST) return {error, std::generic_category()};
    // There: a folder, or a link to one, is gone through.
    const std::optional<Identity> there = identityOfFolderOrFile(prefix, true);
    if (!there || !there->folder) return {ENOTDIR, std::generic_category()};
  }
  return {};
}

std::FILE* createTemporaryBeside(const std::string& path, std::string& temporary) {
  for (int n = 0; n < 1000; ++n) {
    temporary = path + ".tmp" + (n == 0 ? std::string() : std::to_string(n));
    if (std::FILE* file = std::fopen(temporary.c_str(), "wx")) {
      CreationLog::note(temporary);
      return file;
    }
    if (errno != EEXIST) return nullptr;
  }
  errno = EEXIST;
  return nullptr;
}

std::error_code renameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Onto a free name without replacing anything: the target is then this
  // process's file.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    CreationLog::note(to);
    return {};
  }
  const int error = errno;
  if (error != EEXIST && error != EINVAL && error != ENOSYS) return {error, std::generic_category()};
  // A file there (or a file system without the exclusive form).
  const bool free = !identityOf(to);
  if (std::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  if (free) CreationLog::note(to);
  return {};
}

std::optional<WriteFailure> writeWholeFile(const std::string& path, const std::string& text) {
  std::string temporary;
  std::FILE* file = createTemporaryBeside(path, temporary);
  if (!file) return WriteFailure{true, std::strerror(errno)};
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !flushed || !closed) {
    std::remove(temporary.c_str());
    return WriteFailure{false, std::strerror(error ? error : EIO)};
  }
  if (const std::error_code renamed = renameOver(temporary, path)) {
    std::remove(temporary.c_str());
    return WriteFailure{false, renamed.message()};
  }
  return std::nullopt;
}

} // namespace util::files
