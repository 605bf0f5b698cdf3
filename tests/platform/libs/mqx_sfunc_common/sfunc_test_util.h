#pragma once
// Helpers shared by the support library's tests: control objects with known
// settings, keyed errors caught with their id and parameters, environment
// variables set for a scope, and small MATLAB values.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "matlab/host.h"
#include "mqx_common/messages.h"
#include "mqx_sfunc_common/control.h"

namespace sfunc_test {

// A control object with the design's defaults (generation on, test benches
// off, a 32-bit bus, the two tolerances -1).
inline std::unique_ptr<CControl> newControl(const std::string& path = "top/Control") {
  return std::make_unique<CControl>(new CModelOptions(false), path.c_str(), true, false, 32, 32, "", false, 256, 4096,
                                    65536, 18, true, true, false, -1.0, -1.0);
}

// What a keyed error raised: its id and message text; nothing when the call
// returned.
struct Raised {
  std::string id;
  std::string message;
};
inline std::optional<Raised> keyedError(const std::function<void()>& call) {
  try {
    call();
  } catch (const OSRLAException& e) {
    return Raised{e.getId(), e.getMessage()};
  }
  return std::nullopt;
}

// Sets (or, with a null value, removes) an environment variable for the
// scope's life and puts the old state back.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_old) ::setenv(m_name.c_str(), m_old->c_str(), 1);
    else ::unsetenv(m_name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string m_name;
  std::optional<std::string> m_old;
};

inline matlab::ArrayPtr text(const std::string& s) { return matlab::ArrayPtr(mxCreateString(s.c_str())); }
inline matlab::ArrayPtr number(double v) { return matlab::ArrayPtr(mxCreateDoubleScalar(v)); }
// A double matrix from its elements in column-major order.
inline matlab::ArrayPtr matrix(size_t rows, size_t cols, const std::vector<double>& columnMajor) {
  matlab::ArrayPtr a(mxCreateDoubleMatrix(rows, cols, mxREAL));
  for (size_t i = 0; i < columnMajor.size(); ++i) mxGetPr(a.get())[i] = columnMajor[i];
  return a;
}

} // namespace sfunc_test
