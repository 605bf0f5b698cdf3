// The registry reader of the installed IP lookup.

#include "cregkey_ip.h"

#include "regkey/regkey.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

const char* const kCoresKey = "Software\\Pendric Corporation\\Corewand Plug-In Manager\\VastCore";

// Buffer limits: value names of up to 2000 characters and value data of up
// to 2000 bytes while enumerating; a directory text of up to 256 bytes with
// its terminating zero when the value is read.
constexpr DWORD kNameCapacity = 2001;
constexpr DWORD kDataCapacity = 2000;
constexpr DWORD kDirectoryCapacity = 256;

const char* const kMarker = "os_trel=\"true\"";

// Messages about values that cannot be read go to the process's standard
// output (not the MATLAB console), flushed so that they keep their place.
void report(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

} // namespace

cregkey_ip::cregkey_ip() {
  // The key is opened (and its values read) once for the whole enumeration:
  // opening it again for every value would cost a read of every value per
  // value.
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCoresKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<char> name(kNameCapacity);
  std::vector<BYTE> data(kDataCapacity);
  while (true) {
    DWORD nameLength = kNameCapacity, dataSize = kDataCapacity, type = 0;
    LONG result = RegEnumValueA(key, static_cast<DWORD>(index_), name.data(), &nameLength, nullptr, &type,
                                data.data(), &dataSize);
    if (result == ERROR_MORE_DATA) {
      // A value too long for the enumeration's buffers is left out; the
      // values after it are still listed.
      report("Unable to open the key number " + std::to_string(index_) + "\n");
      ++index_;
      continue;
    }
    if (result != ERROR_SUCCESS) break;
    ++index_;
    char directory[kDirectoryCapacity];
    DWORD directorySize = kDirectoryCapacity;
    if (RegQueryValueExA(key, name.data(), nullptr, &type, reinterpret_cast<BYTE*>(directory), &directorySize) !=
        ERROR_SUCCESS) {
      report(std::string("Unable to open the key ") + name.data() + "\n");
      continue;
    }
    std::string path = directory;
    // One trailing separator is dropped: a backslash, or a slash for
    // '/'-rooted paths (so "/" becomes the empty text and its wizard file
    // "/wizard.xml").
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    if (wizard_file_passes(path)) {
      names_.push_back(name.data());
      paths_.push_back("\"" + path + "\"");
    }
  }
  RegCloseKey(key);
}

cregkey_ip::~cregkey_ip() = default;

std::string cregkey_ip::name(int i) const { return i >= 0 && i < size() ? names_[i] : std::string(); }

std::string cregkey_ip::quoted_path(int i) const { return i >= 0 && i < size() ? paths_[i] : std::string(); }

bool cregkey_ip::wizard_file_passes(const std::string& directory) {
  const std::string file = directory + "/wizard.xml";
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  for (std::string line; std::getline(in, line);)
    if (line.find(kMarker) != std::string::npos) return true;
  return false;
}
