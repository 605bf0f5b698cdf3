#pragma once
// Running the MEX helpers' case tables (data/, format: tests/platform/host/matlab/data/README.md)
// in our layer, and the small tools the helpers' tests share.

#include "matlab/host.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mex_helpers_test {

// A MATLAB value as text: class, size and values (doubles with %.17g, texts
// quoted), so that two values compare as their descriptions.
std::string describe(const mxArray* array);

// The text of a character array; "(not text)" for anything else.
std::string textOf(const mxArray* array);

// An error text without trailing blanks and line ends.
std::string trimError(const std::string& message);

// Registers setenv(name, value) and unsetenv(name) as Octave has them; the
// variables they change get their earlier state back when the returned guard
// is destroyed.
class EnvironmentGuard {
public:
  EnvironmentGuard() = default;
  ~EnvironmentGuard();
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
  void addFunctions(matlab::Host& host);

private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Makes `name` call the mexFunction of the module file `path` (for a module
// that shares its name with one earlier on the MEX path).
void addModuleAs(matlab::Host& host, const std::string& name, const std::string& path);

// Runs every row of data/<table> against `function` in a new host per row,
// from the data folder (or `folder` when given) as the working folder, with
// GoogleTest expectations naming the row. `prepare` may register functions in
// each row's host (such as an older build under the function's name).
void runMexCases(const std::string& function, const std::string& table,
                 const std::function<void(matlab::Host&)>& prepare = {}, const std::string& folder = {});

} // namespace mex_helpers_test
