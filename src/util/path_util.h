#pragma once
// String-level path functions: absolute tests, normalisation of relative
// paths, joining, slash conversion, file URIs, relative paths between
// directories, and stable abbreviation of over-long file names.
//
// Drive letters ("c:") and backslashes are treated as text, so the rules hold
// for both drive-rooted and '/'-rooted paths.
//
// Buffer forms and their bounds (none writes past them):
// - CanonicalisePath writes at most strlen(path) + 2 characters (the path is
//   limited to PATH_BUFFER_SIZE - 2 characters).
// - Unixify writes exactly strlen(path) + 1, ToURI strlen(path) + 9.
// - GetAbsolutePath and the sized overloads write at most `size`.
// - The unsized CreateRelativePath and CreateInverseRelativePathToCwd write at
//   most PATH_BUFFER_SIZE characters, cutting longer results; use the sized
//   overloads or the string forms for anything longer.
// All results are terminated.

#include <cstddef>
#include <string>

namespace boost::filesystem {
class path;
}

namespace util::io {

// The conventional path buffer size, terminator included.
constexpr std::size_t PATH_BUFFER_SIZE = 260;

// True when the first character is '/', or the path is not empty and its
// second character is ':'.
bool IsPathAbsolute(const char* path);

// An absolute path is copied with a '/' appended when missing; result false.
// A relative path is normalised element by element ('.' dropped, '..' removes
// the previous ordinary element or, with none, is kept), every element
// followed by '/'; result true. A path of PATH_BUFFER_SIZE - 1 characters or
// more is a violated internal restriction.
bool CanonicalisePath(const char* path, char* out);

// base + "/" + path, or path itself when it begins with '/' or '\\' or a
// drive ("c:/", "c:\\"); cut to `size` characters including the terminator.
char* GetAbsolutePath(const char* base, const char* path, char* buffer, int size);

// A copy with every backslash replaced by '/'; returns out.
char* Unixify(const char* path, char* out);
// The path's text with forward slashes.
std::string Unixify(boost::filesystem::path path);

// "file:///" followed by the path with backslashes replaced; returns out.
char* ToURI(char* path, char* out);
std::string ToURIString(const std::string& path);

// The path that leads from `base` to `target`: common leading elements are
// skipped, ".." for each remaining element of base, then the rest of target.
// "." elements (also those of a trailing '/') name no directory and are
// ignored.
void CreateRelativePath(const char* target, const char* base, char* out);
void CreateRelativePath(const char* target, const char* base, char* out, std::size_t size);
std::string CreateRelativePathString(const std::string& target, const std::string& base);

// The path that leads from the current directory joined with `relative` back
// to the current directory.
void CreateInverseRelativePathToCwd(const char* relative, char* out);
void CreateInverseRelativePathToCwd(const char* relative, char* out, std::size_t size);
// The same with the current directory's text given.
std::string CreateInverseRelativePath(const std::string& currentDirectory, const std::string& relative);

// The path with a last element of 100 characters or more replaced by a stable
// abbreviation: first 80 characters, "A", a number, "Z", last 20 characters.
std::string AbbreviateLong(std::string path);

// Empties the abbreviation tables and the write counts of the file functions.
void ResetPathUtility();

} // namespace util::io
