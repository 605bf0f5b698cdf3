// Running the MEX helpers' case tables in our layer.

#include "mex_cases.h"

#include "../../platform/host/matlab/case_table.h"
#include "mex.h"
#include "ostrel_test_paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace mex_helpers_test {

namespace {

// Replays tables of MEX calls in a simulated host and compares what comes back as text.
// runMexCases reads the rows and enters the working folder; for each row it then builds a guard
// and a host, runs the setup statements, makes the call and checks error, console and results. The
// host's setenv and unsetenv call back into the guard, so the guard has to outlive the host.
// Values are compared through describe, so whatever it leaves out of its text is not tested.
std::string textArgument(const mxArray* a) {
  if (!mxIsChar(a)) mexErrMsgTxt("a text argument is expected");
  return textOf(a);
}

// Changes the working folder for its life.
class WorkingFolder {
public:
  // The old folder is taken before the change. If the change throws, the object never exists and
  // the folder is still the old one.
  explicit WorkingFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(old_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
  std::filesystem::path old_;
};

} // namespace

std::string textOf(const mxArray* a) {
  char* s = mxArrayToString(a);
  std::string text = s ? s : "(not text)";
  // The buffer belongs to the caller, and text already holds its own copy.
  mxFree(s);
  return text;
}

// A 1x2 double [1 2.5] becomes "double 1x2 1 2.5", the text 'ab' becomes "char 1x2 'ab'".
std::string describe(const mxArray* a) {
  if (!a) return "(nothing)";
  std::string text = mxGetClassName(a);
  const mwSize dimensions = mxGetNumberOfDimensions(a);
  for (mwSize d = 0; d < dimensions; ++d) text += (d ? "x" : " ") + std::to_string(mxGetDimensions(a)[d]);
  if (mxIsChar(a)) return text + " '" + textOf(a) + "'";
  if (mxIsDouble(a) && !mxIsComplex(a)) {
    const double* values = mxGetPr(a);
    for (size_t i = 0; i < mxGetNumberOfElements(a); ++i) {
      char buffer[40];
      // 17 significant digits tell any two different doubles apart, so equal texts mean equal
      // values.
      std::snprintf(buffer, sizeof buffer, " %.17g", values[i]);
      text += buffer;
    }
    return text;
  }
  // Complex doubles end here too: equal class and size then count as a match.
  return text + " (values not compared)";
}

std::string trimError(const std::string& message) {
  size_t end = message.find_last_not_of(" \t\r\n");
  // An empty or all-blank message has no last character to keep and gives "".
  return end == std::string::npos ? "" : message.substr(0, end + 1);
}

EnvironmentGuard::~EnvironmentGuard() {
  // Newest first, because a name changed twice is saved twice. With X=1 outside, setting 2 and
  // then 3 saves 1 and 2; going backwards restores 2, then 1.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else ::unsetenv(it->first.c_str());
  }
}

void EnvironmentGuard::remember(const std::string& name) {
  const char* old = std::getenv(name.c_str());
  // The text is copied, since a later setenv may invalidate getenv's pointer. An unset variable is
  // kept apart from an empty one, so that it is unset again.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void EnvironmentGuard::addFunctions(matlab::Host& host) {
  host.addFunction("setenv", [this](int, mxArray**, int nrhs, const mxArray** prhs) {
    if (nrhs != 2) mexErrMsgTxt("setenv: two arguments");
    std::string name = textArgument(prhs[0]);
    // Has to come before the change, or the new value would be saved as the old one.
    remember(name);
    ::setenv(name.c_str(), textArgument(prhs[1]).c_str(), 1);
  });
  host.addFunction("unsetenv", [this](int, mxArray**, int nrhs, const mxArray** prhs) {
    if (nrhs != 1) mexErrMsgTxt("unsetenv: one argument");
    std::string name = textArgument(prhs[0]);
    remember(name);
    ::unsetenv(name.c_str());
  });
}

void addModuleAs(matlab::Host& host, const std::string& name, const std::string& path) {
  // Loaded once and never closed, as the host loads its modules.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw std::runtime_error("cannot load " + path + ": " + dlerror());
  auto* entry = reinterpret_cast<void (*)(int, mxArray**, int, const mxArray**)>(dlsym(handle, "mexFunction"));
  if (!entry) throw std::runtime_error(path + " has no mexFunction");
  // The bare function pointer stays valid because the module is never closed.
  host.addFunction(name, [entry](int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs) {
    entry(nlhs, plhs, nrhs, prhs);
  });
}

void runMexCases(const std::string& function, const std::string& table,
                 const std::function<void(matlab::Host&)>& prepare, const std::string& folder) {
  std::vector<matlab_test::CaseRow> rows = matlab_test::readCaseTable(ostrel_test::testDataDir() + "/" + table);
  // A table without rows would otherwise pass without checking anything.
  ASSERT_FALSE(rows.empty()) << table;
  WorkingFolder here(folder.empty() ? ostrel_test::testDataDir() : folder);
  for (const matlab_test::CaseRow& row : rows) {
    SCOPED_TRACE(table + ":" + std::to_string(row.line) + ": " + row.title);
    // Declared before the host and so destroyed after it. Each row's variables are restored before
    // the next row starts.
    EnvironmentGuard environment;
    matlab::Host host;
    environment.addFunctions(host);
    if (prepare) prepare(host);
    for (const auto& statement : row.setup) ASSERT_TRUE(host.eval(statement)) << host.lastError();
    // Owns the arrays; raw only borrows their pointers for the call.
    std::vector<matlab::ArrayPtr> arguments;
    std::vector<const mxArray*> raw;
    for (const auto& a : row.arguments) {
      arguments.push_back(matlab_test::makeArgument(a));
      raw.push_back(arguments.back().get());
    }
    // Drops what the setup printed, so that only the call's own lines are compared.
    host.clearConsole();
    matlab::CallResult result = host.call(function, row.nargout, raw);
    if (row.error) {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(trimError(result.error), trimError(*row.error));
      continue;
    }
    if (row.results.empty() && row.nargout > 0) {
      // Nothing handed back to a caller that asked for results: the host
      // reports it as MATLAB does.
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.error, "One or more output arguments not assigned during call to '" + function + "'.");
      EXPECT_EQ(matlab_test::consoleLines(host.console()), row.lines);
      continue;
    }
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(matlab_test::consoleLines(host.console()), row.lines);
    // Runs to the longer of the two lists, so a missing or surplus result shows up as "(nothing)"
    // against a value.
    for (size_t i = 0; i < std::max(row.results.size(), result.outputs.size()); ++i) {
      SCOPED_TRACE("result " + std::to_string(i + 1));
      const mxArray* actual = i < result.outputs.size() ? result.outputs[i].get() : nullptr;
      std::string expected = "(nothing)";
      if (i < row.results.size())
        expected = describe(matlab_test::makeArgument({matlab_test::CaseArgument::Kind::Expression, row.results[i]}).get());
      EXPECT_EQ(describe(actual), expected);
    }
  }
}

} // namespace mex_helpers_test
