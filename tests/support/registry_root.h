#pragma once
// A registry root for one test: a fresh scratch folder below the system's
// temporary folder, named by OSTREL_REGISTRY_ROOT for the object's life (the
// variable's earlier state is put back and the folder removed at the end),
// with a helper that writes key files.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "scratch_dir.h"

namespace ostrel_test {

class RegistryRoot {
public:
  RegistryRoot() : scratch_("ostrel_registry"), path_(scratch_.path()) {
    if (const char* old = std::getenv(kVariable)) old_ = old;
    ::setenv(kVariable, path_.c_str(), 1);
  }
  ~RegistryRoot() {
    if (old_) ::setenv(kVariable, old_->c_str(), 1);
    else ::unsetenv(kVariable);
  }
  RegistryRoot(const RegistryRoot&) = delete;
  RegistryRoot& operator=(const RegistryRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `contents` to the file `relative` below the root (folders made as
  // needed); returns its path.
  std::filesystem::path write(const std::string& relative, const std::string& contents) const {
    auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file;
  }

  // The key file of the installed IP cores.
  static constexpr const char* kIpKeyFile =
      "HKEY_LOCAL_MACHINE/Software/Pendric Corporation/Corewand Plug-In Manager/VastCore.key";
  static constexpr const char* kVariable = "OSTREL_REGISTRY_ROOT";

private:
  ScratchDir scratch_;
  std::filesystem::path path_;
  std::optional<std::string> old_;
};

} // namespace ostrel_test
