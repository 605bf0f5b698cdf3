/*
 * Rewrites path text: normalising, joining, slash conversion, relative paths in both directions
 * and shortening of long file names. The work is done on the text alone, except that the inverse
 * path to the current directory asks the system for that directory; nothing checks that a path
 * exists. For relative and inverse paths the string versions do the work and the buffer versions
 * copy the result, cut to the given size or to PATH_BUFFER_SIZE. AbbreviateLong keeps two
 * process-wide tables that must stay in step until ResetPathUtility empties them.
 */
#include "util/path_util.h"

#include "util/file_util.h"
#include "util/zarn_assert.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace fs = boost::filesystem;

namespace util::io {

namespace {

constexpr std::size_t kAbbreviateFrom = 100;
constexpr std::size_t kAbbreviationHead = 80;
constexpr std::size_t kAbbreviationTail = 20;

// Over-long name -> the abbreviation issued for it.
std::unordered_map<std::string, std::string>& LongNames() {
  static std::unordered_map<std::string, std::string> table;
  return table;
}

// Issued abbreviation -> how often it was passed back in.
std::unordered_map<std::string, int>& IssuedAbbreviations() {
  static std::unordered_map<std::string, int> table;
  return table;
}

// Copies text into out (size characters including the terminator), cutting.
void CopyBounded(const std::string& text, char* out, std::size_t size) {
  if (size == 0) return;
  std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

std::string CurrentDirectoryText() {
  boost::system::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? std::string() : cwd.string();
}

void ReplaceBackslashes(std::string& text) { std::replace(text.begin(), text.end(), '\\', '/'); }

} // namespace

bool IsPathAbsolute(const char* path) {
  if (path[0] == '/') return true;
  // Testing path[0] first keeps an empty string from being read past its terminator. A colon in
  // second place is enough here, whereas GetAbsolutePath also wants a slash or backslash after it.
  return path[0] != '\0' && path[1] == ':';
}

bool CanonicalisePath(const char* orig_path, char* out) {
  // The bound leaves room for a closing slash: at most PATH_BUFFER_SIZE - 2 characters, plus '/'
  // and the terminator, just fill a buffer of PATH_BUFFER_SIZE.
  if (!(std::strlen(orig_path) < PATH_BUFFER_SIZE - 1)) {
    zarn_assert_handler("strlen(orig_path) < _MAX_PATH - 1", __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);
  }
  std::size_t length = std::strlen(orig_path);
  // Absolute paths only gain a closing slash; "." and ".." elements are resolved for relative ones
  // alone.
  if (IsPathAbsolute(orig_path)) {
    std::memcpy(out, orig_path, length + 1);
    if (length == 0 || out[length - 1] != '/') {
      out[length] = '/';
      out[length + 1] = '\0';
    }
    return false;
  }

  // Start offsets in `result` of the ordinary elements written so far.
  std::string result;
  std::vector<std::size_t> written;
  std::size_t begin = 0;
  while (begin <= length) {
    const char* end = std::strchr(orig_path + begin, '/');
    std::size_t stop = end != nullptr ? static_cast<std::size_t>(end - orig_path) : length;
    std::string element(orig_path + begin, stop - begin);
    begin = stop + 1;
    if (element.empty() || element == ".") continue;
    // For "a/./b/../c" the offsets 0 and 2 are stored for "a" and "b", ".." cuts back to 2, and
    // the result is "a/c/". A ".." with nothing to cancel is kept as "../" but not stored, so a
    // later ".." cannot remove it.
    if (element == "..") {
      if (!written.empty()) {
        result.resize(written.back());
        written.pop_back();
      } else {
        result += "../";
      }
      continue;
    }
    written.push_back(result.size());
    result += element;
    result += '/';
  }
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

char* GetAbsolutePath(const char* base, const char* path, char* buffer, int size) {
  if (size <= 0) return buffer;
  bool absolute = path[0] == '/' || path[0] == '\\' ||
                  (path[0] != '\0' && path[1] == ':' && (path[2] == '/' || path[2] == '\\'));
  if (absolute) {
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", path);
  } else {
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s/%s", base, path);
  }
  return buffer;
}

char* Unixify(const char* path, char* out) {
  std::size_t i = 0;
  for (; path[i] != '\0'; ++i) {
    out[i] = path[i] == '\\' ? '/' : path[i];
  }
  out[i] = '\0';
  return out;
}

std::string Unixify(fs::path path) {
  std::string text = path.generic_string();
  ReplaceBackslashes(text);
  return text;
}

std::string ToURIString(const std::string& path) {
  std::string text = path;
  ReplaceBackslashes(text);
  return "file:///" + text;
}

char* ToURI(char* path, char* out) {
  // Building the string first lets out be the path buffer itself; out needs 8 characters more than
  // the path, plus the terminator.
  std::string text = ToURIString(path);
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

std::string CreateRelativePathString(const std::string& target, const std::string& base) {
  auto elements = [](const std::string& text) {
    std::vector<std::string> result;
    fs::path p(text);
    for (const fs::path& element : p) {
      // Dropping "." elements lets "a/./b" and "a/b" match as equal prefixes.
      if (element != ".") result.push_back(element.string());
    }
    return result;
  };
  std::vector<std::string> t = elements(target);
  std::vector<std::string> b = elements(base);
  std::size_t common = 0;
  while (common < t.size() && common < b.size() && t[common] == b[common]) ++common;

  fs::path result;
  // One ".." for each base element beyond the common prefix, then the rest of the target: "a/b/c"
  // seen from "a/d" shares one element and gives "../b/c". Equal paths give an empty string.
  for (std::size_t i = common; i < b.size(); ++i) result /= "..";
  for (std::size_t i = common; i < t.size(); ++i) result /= t[i];
  return result.generic_string();
}

void CreateRelativePath(const char* target, const char* base, char* out, std::size_t size) {
  CopyBounded(CreateRelativePathString(target, base), out, size);
}

void CreateRelativePath(const char* target, const char* base, char* out) {
  CreateRelativePath(target, base, out, PATH_BUFFER_SIZE);
}

// Leads back from the place that `relative` names to currentDirectory. Each '/' after the leading
// "../" run is a level to climb, and each leading "../" is a directory name to enter again: with
// "/a/b/c" and "../x/y" there is one of each, which gives "../c/".
std::string CreateInverseRelativePath(const std::string& currentDirectory, const std::string& relative) {
  std::string cwd = currentDirectory;
  ReplaceBackslashes(cwd);

  std::size_t position = 0;
  int up = 0;
  while (relative.compare(position, 3, "../") == 0) {
    ++up;
    position += 3;
  }
  std::string result;
  for (std::size_t i = position; i < relative.size(); ++i) {
    if (relative[i] == '/') result += "../";
  }

  if (up > 0) {
    // Walk back from the second-to-last character (a trailing '/' is not a
    // separator of interest) until the up-th '/' has been passed.
    bool found = false;
    int passed = 0;
    for (std::size_t i = cwd.size() >= 2 ? cwd.size() - 1 : 0; i-- > 0;) {
      if (cwd[i] == '/' && ++passed == up) {
        result += cwd.substr(i + 1);
        found = true;
        break;
      }
    }
    if (!found) result += cwd;
    result += '/';
  }
  return result;
}

void CreateInverseRelativePathToCwd(const char* relative, char* out, std::size_t size) {
  CopyBounded(CreateInverseRelativePath(CurrentDirectoryText(), relative), out, size);
}

void CreateInverseRelativePathToCwd(const char* relative, char* out) {
  CreateInverseRelativePathToCwd(relative, out, PATH_BUFFER_SIZE);
}

std::string AbbreviateLong(std::string path) {
  std::size_t slash = path.rfind('/');
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string directory = path.substr(0, nameStart);
  std::string name = path.substr(nameStart);
  if (name.size() < kAbbreviateFrom) return path;

  // An abbreviation has 80 + 20 characters plus "A", the number and "Z", at least 103, so it would
  // itself count as over-long. Finding it here returns it unchanged instead of shortening it
  // again.
  auto issued = IssuedAbbreviations().find(name);
  if (issued != IssuedAbbreviations().end()) {
    ++issued->second;
    return path;
  }
  auto known = LongNames().find(name);
  if (known != LongNames().end()) return directory + known->second;

  const std::string head = name.substr(0, kAbbreviationHead);
  const std::string tail = name.substr(name.size() - kAbbreviationTail);
  std::string candidate;
  // Names with the same first 80 and last 20 characters give the same candidate at n = 0, so n
  // rises until one is free.
  for (int n = 0;; ++n) {
    candidate = head + "A" + std::to_string(n) + "Z" + tail;
    if (IssuedAbbreviations().count(candidate) == 0) break;
  }
  LongNames()[name] = candidate;
  IssuedAbbreviations()[candidate] = 0;
  return directory + candidate;
}

void ResetPathUtility() {
  // Both tables go together: clearing only the issued abbreviations would let a new name receive
  // one that LongNames still holds for another.
  LongNames().clear();
  IssuedAbbreviations().clear();
  ResetWriteCounts();
}

} // namespace util::io
