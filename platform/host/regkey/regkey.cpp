// The file-backed registry key (regkey.h).

#include "regkey/regkey.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct regkey_key {
  // The subkey components below the predefined key, to open keys below this one.
  std::vector<std::string> path;
  // The values, in file order: name and data.
  std::vector<std::pair<std::string, std::string>> values;
  // The position of the first value of each name, so that a query by name
  // does not search the values.
  std::unordered_map<std::string, size_t> first;
};

namespace {

const char* const kRootVariable = "OSTREL_REGISTRY_ROOT";
const char* const kPredefinedName = "HKEY_LOCAL_MACHINE";

// Keys handed out and not yet closed: a handle that is not in this set is
// answered with ERROR_INVALID_HANDLE instead of being dereferenced.
std::mutex& liveKeysLock() {
  static std::mutex lock;
  return lock;
}
std::unordered_set<regkey_key*>& liveKeys() {
  static auto* keys = new std::unordered_set<regkey_key*>;
  return *keys;
}

bool isLive(HKEY key) {
  std::lock_guard<std::mutex> guard(liveKeysLock());
  return liveKeys().count(key) != 0;
}

// Splits a subkey at its backslashes; false for a component that is empty,
// "." or "..", or that holds a "/".
bool splitSubKey(const char* subKey, std::vector<std::string>& components) {
  std::string text = subKey ? subKey : "";
  size_t start = 0;
  while (true) {
    size_t end = text.find('\\', start);
    std::string component = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (component.empty() || component == "." || component == ".." || component.find('/') != std::string::npos)
      return false;
    components.push_back(std::move(component));
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// Reads the values of the key file; false when the file cannot be read.
bool readValues(const std::filesystem::path& file, std::vector<std::pair<std::string, std::string>>& values) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    values.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return true;
}

// Copies data with its terminating zero when it fits in *size bytes; sets
// *size to the data's size either way. Null `out` asks for the size alone.
LONG copyData(const std::string& data, LPBYTE out, LPDWORD size) {
  DWORD needed = static_cast<DWORD>(data.size() + 1);
  if (out && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (out) std::memcpy(out, data.c_str(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

} // namespace

extern "C" {

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::string> path;
  if (key != HKEY_LOCAL_MACHINE) {
    if (!isLive(key)) return ERROR_INVALID_HANDLE;
    path = key->path;
  }
  if (!splitSubKey(subKey, path)) return ERROR_FILE_NOT_FOUND;
  const char* root = std::getenv(kRootVariable);
  if (!root || !*root) return ERROR_FILE_NOT_FOUND;
  std::filesystem::path file = std::filesystem::path(root) / kPredefinedName;
  for (size_t i = 0; i + 1 < path.size(); ++i) file /= path[i];
  file /= path.back() + ".key";
  auto opened = std::make_unique<regkey_key>();
  opened->path = std::move(path);
  if (!readValues(file, opened->values)) return ERROR_FILE_NOT_FOUND;
  opened->first.reserve(opened->values.size());
  for (size_t i = 0; i < opened->values.size(); ++i) opened->first.emplace(opened->values[i].first, i);
  std::lock_guard<std::mutex> guard(liveKeysLock());
  liveKeys().insert(opened.get());
  *result = opened.release();
  return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize) {
  if (!isLive(key)) return ERROR_INVALID_HANDLE;
  if (!name || !nameLength || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  if (index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const auto& [valueName, valueData] = key->values[index];
  bool nameFits = valueName.size() + 1 <= *nameLength;
  bool dataFits = !data || valueData.size() + 1 <= *dataSize;
  if (!nameFits || !dataFits) {
    if (dataSize) *dataSize = static_cast<DWORD>(valueData.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, valueName.c_str(), valueName.size() + 1);
  *nameLength = static_cast<DWORD>(valueName.size());
  if (dataSize) copyData(valueData, data, dataSize);
  if (type) *type = REG_SZ;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (!isLive(key)) return ERROR_INVALID_HANDLE;
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  auto found = key->first.find(name ? name : "");
  if (found == key->first.end()) return ERROR_FILE_NOT_FOUND;
  if (type) *type = REG_SZ;
  return dataSize ? copyData(key->values[found->second].second, data, dataSize) : ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  {
    std::lock_guard<std::mutex> guard(liveKeysLock());
    if (liveKeys().erase(key) == 0) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}

} // extern "C"
