#pragma once
// File-system services: the util library's own location, the search for a
// named data directory above it, opening output files (missing parent
// directories are created, a failed open ends the process, a file written
// twice in a run can be warned about), making and copying directories.
//
// Diagnostics of repeated writes and of directory copies go to
// "file_util_warnings.txt" in the current directory, rewritten each time.

#include "util/output_writer.h"

#include <boost/filesystem/path.hpp>

#include <cstdio>
#include <string>

namespace util::io {

// One output file; m_relativePath is its path relative to an output
// directory.
struct FileDescription {
  std::string m_relativePath;
};

// A factory that a caller may supply to take over the creation of files. The
// kind passed in comes from FileKindOfPath.
class FileCreator {
public:
  FileCreator() = default;
  FileCreator(const FileCreator&) = default;
  FileCreator& operator=(const FileCreator&) = default;
  virtual ~FileCreator();

  virtual std::FILE* CreateFileStream(const std::string& path, int kind) = 0;
  // The result is owned by the caller of the opening function.
  virtual FileWriter* CreateFileWriter(const std::string& path, int kind) = 0;
};

// 0 for a path ending in ".vhd", 1 for ".sv", 2 otherwise (case-sensitive).
int FileKindOfPath(const std::string& path);

// The full, symlink-resolved file name of the util library module itself.
std::string GetCurrentLibraryLocation();

// Searches upward from the directory above the library's own directory for
// an entry named `name` and returns the first that exists. When the walk has
// passed the root it prints "Can't find <name> directory." on standard output
// and tries `name` relative to the current directory; if that does not exist
// either, that relative path is returned anyway (callers test existence).
boost::filesystem::path GetSubDirectory(const std::string& name);

// The same search starting from the parent of `directory` instead of the
// library's directory.
boost::filesystem::path GetSubDirectoryFrom(const boost::filesystem::path& directory, const std::string& name);

// Opens directory/name (or name alone when directory is null) with the C mode
// string, or through the creator. Missing parent directories are created. A
// failed open ends the process with a "Failed to open ..." error; the result
// is never null.
std::FILE* OpenFileImpl(const char* directory, const char* name, const char* mode, FileCreator* creator);

// As OpenFileImpl on directory joined with the description's relative path;
// null when directory is null. A relative path that is absolute or climbs
// out of the directory ("..") is refused with an error that ends the process.
std::FILE* OpenFileDescImpl(const FileDescription& description, const char* directory, const char* mode,
                            FileCreator* creator);

// A FileWriter on directory joined with the description's relative path,
// with stream open mode `mode`, or from the creator; null when directory is
// null. The caller owns the result. Relative paths that leave the directory
// are refused as for OpenFileDescImpl. With exactly the plain output mode,
// the path's write count is raised and, when the multiple-write warning is
// on, a repeat is recorded in "file_util_warnings.txt".
FileWriter* OpenFileDescAsStreamImpl(const FileDescription& description, const char* directory, int mode,
                                     FileCreator* creator);

// True when the path already is a directory; otherwise creates it with its
// missing parents and returns whether it was created. A path that exists but
// is not a directory throws boost::filesystem::filesystem_error.
bool MakeDirectory(const char* path);

// Copies a directory tree; never throws. Failures are recorded in
// "file_util_warnings.txt" (latest only) and make the result false; a failed
// entry does not stop the copy of the remaining entries, a failed
// sub-directory does.
bool CopyDirectory(const boost::filesystem::path& source, const boost::filesystem::path& destination);

// Sets the multiple-write warning switch and empties the accumulated text.
void SetMultipleFileWriteWarning(bool on);

// Raises the write count of the path by one and returns the new count.
int CountOpenPathForWriting(const std::string& path);

// Empties the write counts (used by ResetPathUtility).
void ResetWriteCounts();

} // namespace util::io
