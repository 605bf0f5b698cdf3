#pragma once
// Helpers of the simulation host's tests: the lines of a simulation's
// console, the "path callback" pairs the logging test modules print, and
// calls of the simulation's MATLAB functions with their answers as text.

#include "simhost/simulation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace simhost_test {

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The first two words of every console line that starts with the model's
// name and a slash: "<path> <callback>".
inline std::vector<std::string> calls(simhost::Simulation& sim, const std::string& root = "m") {
  std::vector<std::string> out;
  for (const auto& line : lines(sim.host().console())) {
    if (line.rfind(root + "/", 0) != 0) continue;
    std::istringstream words(line);
    std::string path, callback;
    words >> path >> callback;
    out.push_back(path + " " + callback);
  }
  return out;
}

// The console lines that start with a prefix.
inline std::vector<std::string> linesWith(simhost::Simulation& sim, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& line : lines(sim.host().console()))
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

} // namespace simhost_test

namespace simhost_test {

inline matlab::ArrayPtr text(const std::string& s) { return matlab::ArrayPtr(mxCreateString(s.c_str())); }

inline matlab::ArrayPtr number(double v) { return matlab::ArrayPtr(mxCreateDoubleScalar(v)); }

inline matlab::ArrayPtr numbers(const std::vector<double>& values) {
  matlab::ArrayPtr a(mxCreateDoubleMatrix(1, values.size(), mxREAL));
  for (size_t i = 0; i < values.size(); ++i) mxGetPr(a.get())[i] = values[i];
  return a;
}

// Calls a function of the simulation's host with one result asked for.
inline matlab::CallResult ask(simhost::Simulation& sim, const std::string& name,
                              const std::vector<const matlab::ArrayPtr*>& arguments, int nlhs = 1) {
  std::vector<const mxArray*> raw;
  for (const auto* a : arguments) raw.push_back(a->get());
  return sim.host().call(name, nlhs, raw);
}

inline std::string textOf(const mxArray* a) {
  if (!a || !mxIsChar(a)) return "(not text)";
  char* s = mxArrayToString(a);
  std::string out = s ? s : "";
  mxFree(s);
  return out;
}

// A MATLAB value as text: 'text', numbers (%.17g) in [rows; separated] with
// MxN in front unless 1x1 or a row, {cells}, and structs as
// field=value;... per element.
inline std::string render(const mxArray* a) {
  if (!a) return "(null)";
  const size_t m = mxGetM(a), n = mxGetN(a);
  const std::string dims = std::to_string(m) + "x" + std::to_string(n);
  auto elements = [&](auto one, const char* open, const char* close, const char* sep) {
    std::string s = (m == 1 || (m == 0 && n == 0)) ? "" : dims;
    s += open;
    for (size_t i = 0; i < m * n; ++i) s += (i ? sep : "") + one(i);
    return s + close;
  };
  if (mxIsChar(a)) return "'" + textOf(a) + "'";
  if (mxIsDouble(a)) {
    auto one = [&](size_t i) {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%.17g", mxGetPr(a)[i]);
      return std::string(buffer);
    };
    if (m == 1 && n == 1) return one(0);
    return elements(one, "[", "]", " ");
  }
  if (mxIsCell(a)) return elements([&](size_t i) { return render(mxGetCell(a, i)); }, "{", "}", ", ");
  if (mxIsStruct(a)) {
    return elements(
        [&](size_t i) {
          std::string s;
          for (int f = 0; f < mxGetNumberOfFields(a); ++f)
            s += std::string(f ? ";" : "") + mxGetFieldNameByNumber(a, f) + "=" + render(mxGetFieldByNumber(a, i, f));
          return s;
        },
        "<", ">", " | ");
  }
  return std::string("(") + mxGetClassName(a) + ")";
}

} // namespace simhost_test

namespace simhost_test {

// A model the compile refuses: what it builds, the error's block and text.
struct CompileError {
  const char* name;
  std::function<void(simhost::Model&)> build;
  const char* block;
  const char* text;
};

// Each model fails to compile with its error and then refuses to start.
inline void expectCompileErrors(const std::vector<CompileError>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    simhost::Model m("m");
    c.build(m);
    simhost::Simulation sim(m);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), c.text);
    EXPECT_EQ(sim.errorBlock(), c.block);
    EXPECT_FALSE(sim.start());
  }
}

} // namespace simhost_test
