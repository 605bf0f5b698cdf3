// Writes fixture address tables for DVBS2Prep's tests:
//
//   dvbs2_fixture_tables <configurations.tsv> <folder>
//
// For the configurations below it writes <folder>/ldpc_<N>_<a>_<b>.txt with
// K / 360 rows of 3 to 13 addresses below N - K, drawn from a generator with a
// fixed seed, except that a table whose first row configurations.tsv gives
// starts with that row. The numbers are not the standard's: the files are
// marked as fixtures, serve the tests only and are never installed.

#include <cstdint>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kFixtures[] = {"16200\t1/4", "16200\t8/9", "64800\t1/2", "64800\t9/10"};

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(text);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  if (!text.empty() && text.back() == separator) fields.emplace_back();
  return fields;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: dvbs2_fixture_tables <configurations.tsv> <folder>\n";
    return 2;
  }
  std::ifstream configurations(argv[1]);
  if (!configurations) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  // The generator's raw output with a remainder: the same numbers with every
  // standard library.
  std::mt19937 random(20240129u);
  auto below = [&](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
  int written = 0;
  for (std::string line; std::getline(configurations, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = split(line, '\t');
    if (fields.size() != 5) {
      std::cerr << argv[1] << ": a line without 5 fields\n";
      return 1;
    }
    bool wanted = false;
    for (const char* fixture : kFixtures) wanted = wanted || fields[0] + "\t" + fields[1] == fixture;
    if (!wanted) continue;
    const int n = std::stoi(fields[0]), k = std::stoi(fields[2]);
    const uint32_t parityLength = static_cast<uint32_t>(n - k);
    std::vector<std::string> rate = split(fields[1], '/');
    std::string file = std::string(argv[2]) + "/ldpc_" + fields[0] + "_" + rate[0] + "_" + rate[1] + ".txt";
    std::ofstream out(file);
    out << "# Fixture for DVBS2Prep's tests: random addresses, not the standard's table.\n";
    for (int row = 0; row < k / 360; ++row) {
      if (row == 0 && !fields[4].empty()) {
        out << fields[4] << "\n";
        continue;
      }
      const uint32_t entries = 3 + below(11);
      for (uint32_t e = 0; e < entries; ++e) out << (e ? " " : "") << below(parityLength);
      out << "\n";
    }
    if (!out) {
      std::cerr << "cannot write " << file << "\n";
      return 1;
    }
    ++written;
  }
  if (written != static_cast<int>(std::size(kFixtures))) {
    std::cerr << "only " << written << " fixture configurations found in " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
