// Install and working-directory lookups.

#include "mqx_sfunc_common/install.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The directory above the one that holds this library's file.
fs::path libraryRoot() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&findInstall), &info) == 0 || !info.dli_fname) return fs::path();
  std::error_code ec;
  fs::path file = fs::canonical(info.dli_fname, ec);
  if (ec) return fs::path();
  return file.parent_path().parent_path();
}

bool safeName(const char* name) {
  if (!name || !*name) return false;
  if (std::strchr(name, '/')) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

} // namespace

std::string findInstall(const char* name) {
  if (!safeName(name)) return std::string();
  const char* variable = std::getenv("FABRIX_ROOTDIR");
  const fs::path root = variable ? fs::path(variable) : libraryRoot();
  if (root.empty()) return std::string();
  const std::string file(name);
  const fs::path candidates[] = {root / "lib" / "mex" / file, root / "lib" / "mex" / (file + ".mex"),
                                 root / "help" / file, root / file};
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) {
      fs::path absolute = fs::absolute(candidate, ec);
      return (ec ? candidate : absolute).lexically_normal().string();
    }
  }
  return std::string();
}

std::string findCWD() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? std::string() : cwd.string();
}
