#pragma once
// The files and folders a process creates, known by their identity (device
// and inode), so that work which fails can remove exactly what it made:
// never an entry that was there before it, one that another process put in
// its place, a folder that is not empty, or a link on the way to it.
//
// The writers create through the functions below (a file opened with
// O_CREAT|O_EXCL, a folder made by mkdir, a file renamed onto a free name)
// and note what they made in every live CreationLog. An entry that was
// there before is rewritten in place and never noted.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace util::files {

// The identity of a directory entry: its device and inode, and its time of
// creation where the file system keeps one (a removed file's inode number
// is soon given to the next new file; its time of creation tells them
// apart).
struct Identity {
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  std::int64_t bornSeconds = 0;
  std::uint32_t bornNanoseconds = 0;
  bool folder = false;
  bool operator==(const Identity&) const = default;
};

// The identity of the entry at the path, a final symbolic link not
// followed (its own identity); none when there is no entry.
std::optional<Identity> identityOf(const std::filesystem::path& path);

struct CreatedEntry {
  // As the writer named it, and made absolute when it was noted.
  std::filesystem::path path;
  std::filesystem::path absolute;
  Identity identity;
};

// A record of the entries created while it lives. Records nest: an entry
// is noted in every live record.
class CreationLog {
public:
  CreationLog();
  ~CreationLog();
  CreationLog(const CreationLog&) = delete;
  CreationLog& operator=(const CreationLog&) = delete;

  // The entries noted, oldest first.
  std::vector<CreatedEntry> entries() const;
  // Whether a record that lived before this one still lives (an enclosing
  // run that removes what it made itself).
  bool enclosed() const { return m_previous != nullptr; }
  // Removes, newest first, each entry still at its path with the identity
  // it was created with: a file (or a folder that is then empty). Returns
  // those removed, in that order, and forgets every entry.
  std::vector<CreatedEntry> removeCreated();
  // Forgets every entry: what was made stays.
  void clear();

  // Notes the entry at the path as created just now, in every live record.
  static void note(const std::filesystem::path& path);

private:
  CreationLog* m_previous = nullptr;
  std::vector<CreatedEntry> m_entries;
};

// One line per entry removed: "Removed <path>, which this run wrote" (a
// folder: "which this run made").
std::string removalLines(const std::vector<CreatedEntry>& removed);

// Opens the file as std::fopen(path, mode) does. With a mode that writes
// ('w' or 'a'), a file that is absent is created exclusively and noted;
// `created`, when given, tells whether it was. An existing file is opened
// as it is (truncated by "w") and not noted.
std::FILE* openForWriting(const std::string& path, const char* mode = "w", bool* created = nullptr);

// Makes the folder and its missing parents, noting each folder made. The
// error of the first one that cannot be made (or of an entry on the way
// that is not a folder); none when the folder is there afterwards.
std::error_code makeFolders(const std::filesystem::path& folder);

// A new file beside the path for writing its text before it is renamed
// over the path: "<path>.tmp", or "<path>.tmp<N>" while that name is
// taken; created exclusively and noted. Null (errno set) when none can be
// made; `temporary` names it.
std::FILE* createTemporaryBeside(const std::string& path, std::string& temporary);

// Renames the file onto the target, replacing a file there. The target is
// noted as created when there was none.
std::error_code renameOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes the text to the file whole: to a temporary file beside it, then
// renamed over it; a temporary file is never left. None on success, else
// the failure.
struct WriteFailure {
  // The temporary file could not be created (else: written or renamed).
  bool opening = false;
  std::string reason;
};
std::optional<WriteFailure> writeWholeFile(const std::string& path, const std::string& text);

} // namespace util::files
