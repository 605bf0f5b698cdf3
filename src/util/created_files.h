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
//
// While a StagedFiles lives, the writers put nothing under the names they
// write: each file is written under a temporary name beside its name, and
// the renames onto the names wait until the whole work has succeeded
// (StagedFiles::commit). Work that fails then leaves every entry that was
// there before exactly as it was.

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
  // A file written under a temporary name (createTemporaryBeside), which
  // never carried the name of what it was written for.
  bool temporary = false;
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
  static void note(const std::filesystem::path& path, bool temporary = false);

private:
  CreationLog* m_previous = nullptr;
  std::vector<CreatedEntry> m_entries;
};

// One line per entry removed: "Removed <path>, which this run wrote" (a
// folder: "which this run made"). A temporary file gets none.
std::string removalLines(const std::vector<CreatedEntry>& removed);

// What keeps a new file from being renamed onto the path: the entry there
// is a folder (EISDIR), a file this user may not write (its mode, or a
// read-only file system: the error of access(2) for writing), or the
// folder of the path does not let this user add or replace an entry (not
// writable or searchable, or sticky with the entry and the folder another
// user's). A link, a pipe or a device is replaced, never written through:
// only its folder counts. A folder of the path that is not there yet, or
// that is no folder, is left to the writer, which makes it or fails.
struct ReplaceProblem {
  std::error_code error;
  // The entry that stands in the way: the path itself, or its folder.
  std::filesystem::path blocker;
  bool folderBlocks = false;
};
std::optional<ReplaceProblem> replaceProblem(const std::filesystem::path& path);

// Opens the file as std::fopen(path, mode) does. With a mode that writes
// ('w' or 'a'), a file that is absent is created exclusively and noted;
// `created`, when given, tells whether it was. An existing file is opened
// as it is (truncated by "w") and not noted. While a StagedFiles lives, a
// mode beginning with 'w' opens a temporary file beside the path instead
// (createTemporaryBeside), whose rename onto the path waits for the
// commit (`created` false); the stream must be closed before it.
std::FILE* openForWriting(const std::string& path, const char* mode = "w", bool* created = nullptr);

// Makes the folder and its missing parents, noting each folder made. The
// error of the first one that cannot be made (or of an entry on the way,
// the last one too, that is not a folder); none when the folder is there
// afterwards.
std::error_code makeFolders(const std::filesystem::path& folder);

// A new file beside the path for writing its text before it is renamed
// over the path: "<path>.tmp", or "<path>.tmp<N>" while that name is
// taken; created exclusively and noted as a temporary. Null (errno set)
// when none can be made; `temporary` names it. While a StagedFiles lives,
// a path that cannot be replaced (replaceProblem) gets none: errno is the
// problem's error.
std::FILE* createTemporaryBeside(const std::string& path, std::string& temporary);

// Renames the file onto the target, replacing an entry there that is not a
// folder (a link is replaced, not followed). The target is noted as
// created when there was none. While a StagedFiles lives the rename waits
// for its commit: the file is staged for the target (a file staged for it
// before is removed) and none is returned.
std::error_code renameOver(const std::filesystem::path& from, const std::filesystem::path& to);

// The files of work that must be written whole or not at all: while one
// lives, renameOver, and with it writeWholeFile and openForWriting, stage
// their files here instead of renaming them (records nest: the newest live
// one takes them). Destroyed without a commit, it removes its temporary
// files, so that nothing under the names changed.
class StagedFiles {
public:
  StagedFiles();
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  struct Failure {
    std::filesystem::path path;
    std::error_code error;
  };
  // Renames every staged file onto its name, in the order they were
  // staged: onto a free name without replacing anything, onto a file or a
  // link by exchanging the two entries (the entry that was there then
  // goes; a hard link to it elsewhere keeps its text). A name taken by a
  // folder, or a temporary file that is no longer the one written, fails
  // the commit: the renames done are undone (each entry that was there
  // before back at its name, the new files gone) and the temporary files
  // removed. Every stream of the files must be closed before.
  std::optional<Failure> commit();
  // Removes the temporary files and forgets what was staged.
  void discard();
  // The paths staged, in their order.
  std::vector<std::filesystem::path> staged() const;

  // Whether there is an entry at the path (a link followed) or a staged
  // file waits to be renamed onto it.
  static bool presentOrStaged(const std::filesystem::path& path);
  // The newest live record, null when none lives.
  static StagedFiles* live();
  // Stages the temporary file for the target (renameOver does).
  void stage(const std::filesystem::path& temporary, const std::filesystem::path& target);

private:
  struct Staged {
    std::filesystem::path temporary;
    std::filesystem::path target;
    // The target made absolute and normal, to find it again.
    std::filesystem::path key;
    Identity identity;
  };
  std::vector<Staged> m_staged;
  StagedFiles* m_previous = nullptr;
};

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
