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
StagedFiles* g_staging = nullptr;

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

std::error_code lastError() { return {errno, std::generic_category()}; }

// The folder of a path: "." for a name without one.
std::filesystem::path folderOf(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// The path made absolute and normal, to compare the names of files.
std::filesystem::path keyOf(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

// A new file at the temporary name, created exclusively ("x": O_EXCL,
// which also refuses a link there) and noted as a temporary.
std::FILE* createTemporary(const std::string& path, const char* mode, std::string& temporary) {
  const std::string exclusive = std::string(mode) + "x";
  for (int n = 0; n < 1000; ++n) {
    temporary = path + ".tmp" + (n == 0 ? std::string() : std::to_string(n));
    if (std::FILE* file = std::fopen(temporary.c_str(), exclusive.c_str())) {
      CreationLog::note(temporary, true);
      return file;
    }
    if (errno != EEXIST) return nullptr;
  }
  errno = EEXIST;
  return nullptr;
}

// The temporary file for the path; while files are staged, none for a
// path that cannot be replaced.
std::FILE* temporaryBeside(const std::string& path, const char* mode, std::string& temporary) {
  if (StagedFiles::live())
    if (const std::optional<ReplaceProblem> problem = replaceProblem(path)) {
      temporary.clear();
      errno = problem->error.value();
      return nullptr;
    }
  return createTemporary(path, mode, temporary);
}

// Removes the file at the path while it is the one with the identity.
void removeIfSame(const std::filesystem::path& path, const Identity& identity) {
  if (identityOf(path) == identity) ::unlink(path.c_str());
}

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

void CreationLog::note(const std::filesystem::path& path, bool temporary) {
  const std::optional<Identity> id = identityOf(path);
  if (!id) return;
  std::error_code error;
  CreatedEntry entry{path, std::filesystem::absolute(path, error), *id, temporary};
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
    if (!entry.temporary)
      lines += "Removed " + entry.path.string() +
               (entry.identity.folder ? ", which this run made\n" : ", which this run wrote\n");
  return lines;
}

std::optional<ReplaceProblem> replaceProblem(const std::filesystem::path& path) {
  const std::filesystem::path folder = folderOf(path);
  struct stat folderState {};
  // A folder that is not there, or no folder: the writer makes it or fails.
  if (::stat(folder.c_str(), &folderState) != 0 || !S_ISDIR(folderState.st_mode)) return std::nullopt;
  struct stat entry {};
  const bool present = ::lstat(path.c_str(), &entry) == 0;
  if (!present && errno != ENOENT) return std::nullopt;
  if (present && S_ISDIR(entry.st_mode)) return ReplaceProblem{{EISDIR, std::generic_category()}, path, false};
  if (present && S_ISREG(entry.st_mode) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return ReplaceProblem{lastError(), path, false};
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return ReplaceProblem{lastError(), folder, true};
  // In a sticky folder only the owner of the entry or of the folder may
  // replace it.
  const uid_t user = ::geteuid();
  if (present && (folderState.st_mode & S_ISVTX) && user != 0 && user != folderState.st_uid && user != entry.st_uid)
    return ReplaceProblem{{EPERM, std::generic_category()}, folder, true};
  return std::nullopt;
}

std::FILE* openForWriting(const std::string& path, const char* mode, bool* created) {
  if (created) *created = false;
  if (!writesMode(mode)) return std::fopen(path.c_str(), mode);
  if (mode[0] == 'w')
    if (StagedFiles* staging = StagedFiles::live()) {
      std::string temporary;
      std::FILE* file = temporaryBeside(path, mode, temporary);
      if (file) staging->stage(temporary, path);
      return file;
    }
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
  return temporaryBeside(path, "w", temporary);
}

std::error_code renameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (StagedFiles* staging = StagedFiles::live()) {
    staging->stage(from, to);
    return {};
  }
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

StagedFiles::StagedFiles() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  m_previous = g_staging;
  g_staging = this;
}

StagedFiles::~StagedFiles() {
  discard();
  const std::lock_guard<std::mutex> lock(g_mutex);
  for (StagedFiles** at = &g_staging; *at; at = &(*at)->m_previous)
    if (*at == this) {
      *at = m_previous;
      break;
    }
}

StagedFiles* StagedFiles::live() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  return g_staging;
}

void StagedFiles::stage(const std::filesystem::path& temporary, const std::filesystem::path& target) {
  Staged staged{temporary, target, keyOf(target), identityOf(temporary).value_or(Identity{})};
  std::vector<Staged> replaced;
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    // A file written again for the same name: the newer one is renamed
    // onto it, the older one goes.
    for (auto it = m_staged.begin(); it != m_staged.end();)
      if (it->key == staged.key) {
        replaced.push_back(*it);
        it = m_staged.erase(it);
      } else {
        ++it;
      }
    m_staged.push_back(staged);
  }
  for (const Staged& old : replaced) removeIfSame(old.temporary, old.identity);
}

std::vector<std::filesystem::path> StagedFiles::staged() const {
  const std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::filesystem::path> paths;
  for (const Staged& s : m_staged) paths.push_back(s.target);
  return paths;
}

bool StagedFiles::presentOrStaged(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) return true;
  const std::filesystem::path key = keyOf(path);
  const std::lock_guard<std::mutex> lock(g_mutex);
  for (const StagedFiles* staging = g_staging; staging; staging = staging->m_previous)
    for (const Staged& s : staging->m_staged)
      if (s.key == key) return true;
  return false;
}

void StagedFiles::discard() {
  std::vector<Staged> staged;
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    staged.swap(m_staged);
  }
  for (const Staged& s : staged) removeIfSame(s.temporary, s.identity);
}

std::optional<StagedFiles::Failure> StagedFiles::commit() {
  std::vector<Staged> staged;
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    staged.swap(m_staged);
  }
  // Each rename done: onto a free name, or an exchange, after which the
  // temporary name holds the entry that was there.
  struct Done {
    const Staged* file;
    bool exchanged;
  };
  std::vector<Done> done;
  std::optional<Failure> failure;
  for (const Staged& s : staged) {
    const char* from = s.temporary.c_str();
    const char* to = s.target.c_str();
    if (identityOf(s.temporary) != s.identity) {
      failure = Failure{s.target, {ENOENT, std::generic_category()}};
      break;
    }
    const std::optional<Identity> there = identityOf(s.target);
    if (there && there->folder) {
      failure = Failure{s.target, {EISDIR, std::generic_category()}};
      break;
    }
    if (!there && ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
      CreationLog::note(s.target);
      done.push_back({&s, false});
      continue;
    }
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
      done.push_back({&s, true});
      continue;
    }
    // A file system without the exchange (or a name taken meanwhile):
    // replaced at once, which cannot be undone.
    const int error = errno;
    if ((error == EINVAL || error == ENOSYS || error == ENOENT) && std::rename(from, to) == 0) {
      if (!there) {
        CreationLog::note(s.target);
        done.push_back({&s, false});
      }
      continue;
    }
    failure = Failure{s.target, {error, std::generic_category()}};
    break;
  }
  if (failure) {
    // Undone newest first: each entry that was there back at its name.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      const Staged& s = *it->file;
      if (!it->exchanged) {
        removeIfSame(s.target, s.identity);
      } else if (::renameat2(AT_FDCWD, s.temporary.c_str(), AT_FDCWD, s.target.c_str(), RENAME_EXCHANGE) == 0) {
        removeIfSame(s.temporary, s.identity);
      }
    }
    for (const Staged& s : staged) removeIfSame(s.temporary, s.identity);
    return failure;
  }
  // The entries replaced go: a file or a link, never a folder.
  for (const Done& d : done)
    if (d.exchanged) {
      const std::optional<Identity> old = identityOf(d.file->temporary);
      if (old && !old->folder) ::unlink(d.file->temporary.c_str());
    }
  return std::nullopt;
}

} // namespace util::files
