#pragma once
// Helpers of the simulation host's tests: the lines of a simulation's
// console, and the "path callback" pairs the logging test modules print.

#include "simhost/simulation.h"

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
