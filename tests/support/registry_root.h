#pragma once
// A registry root for one test: a fresh folder below the system's temporary
// folder, named by OSTREL_REGISTRY_ROOT for the object's life (the variable's
// earlier state is put back and the folder removed at the end), with a helper
// that writes key files.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace ostrel_test {

class RegistryRoot {
public:
  RegistryRoot() {
    if (const char* old = std::getenv(kVariable)) old_ = old;
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      auto candidate = std::filesystem::temp_directory_path() / ("ostrel_registry_" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("cannot create a temporary registry root");
    ::setenv(kVariable, path_.c_str(), 1);
  }
  ~RegistryRoot() {
    if (old_) ::setenv(kVariable, old_->c_str(), 1);
    else ::unsetenv(kVariable);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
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
  std::filesystem::path path_;
  std::optional<std::string> old_;
};

} // namespace ostrel_test
