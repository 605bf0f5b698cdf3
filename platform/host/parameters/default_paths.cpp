#include "parameters/parameter_manager.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace parameters {

const char* const DEFAULT_PARAMETER_FILE_NAME = "default_parameters.xml";
const char* const PARAMETER_SCHEMA_FILE_NAME = "parameters.xsd";

namespace {

// A function of this library that no other object can interpose, so that
// its address always lies inside this very file.
void locationAnchor() {}

// Directory of the file that holds this library, with links resolved.
std::filesystem::path libraryDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&locationAnchor), &info) == 0 || info.dli_fname == nullptr) {
    throw ParameterError("cannot find the location of the parameters library");
  }
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) == nullptr) {
    throw ParameterError(std::string("cannot resolve the location of the parameters library '") + info.dli_fname + "'");
  }
  return std::filesystem::path(resolved).parent_path();
}

// The nearest folder named "parameters" holding the default parameter file,
// searching from the library's directory upward.
std::filesystem::path parametersDirectory() {
  const std::filesystem::path start = libraryDirectory();
  std::error_code ec;
  for (std::filesystem::path dir = start;; dir = dir.parent_path()) {
    const std::filesystem::path candidate = dir / "parameters";
    if (std::filesystem::is_regular_file(candidate / DEFAULT_PARAMETER_FILE_NAME, ec)) {
      return candidate;
    }
    if (dir == dir.root_path() || dir.parent_path() == dir) {
      break;
    }
  }
  throw ParameterError("no 'parameters' folder with '" + std::string(DEFAULT_PARAMETER_FILE_NAME) + "' found above '" +
                       start.string() + "'");
}

} // namespace

std::string getParameterDefaultFilePath() { return (parametersDirectory() / DEFAULT_PARAMETER_FILE_NAME).string(); }

std::string getParameterXSDFilePath() { return (parametersDirectory() / PARAMETER_SCHEMA_FILE_NAME).string(); }

} // namespace parameters
