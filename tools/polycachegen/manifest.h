#pragma once
// The generator's two tables and its output: the manifest (one row per
// record the cores request), the stacking groups, the components they make,
// and the canonical text of a cache file.
//
// manifest.tsv, tab-separated, '#' starting a comment line:
//   file  inPrecision  outPrecision  degree  constraints  requested-by
// file is the manifest id (the cache file's name without ".cache");
// constraints is "-" or a comma-separated list of "ge:v", "gt:v", "le:v",
// "lt:v" (value ranges of P -+ T, v a fraction p/q), "exact:u:v" (c_0 = v
// at the segment starting at u) and "onesided".
//
// groups.tsv: group  file  inPrecision  outPrecision  degree  share
// (the member holds 2^-share of the group's address space).

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "record.h"

namespace polycache {

struct Manifest {
  std::vector<Request> requests;
  std::vector<StackGroup> groups; // members index requests
};

// Raises std::runtime_error naming the file and line of a malformed row.
Manifest readManifest(const std::string& manifestPath, const std::string& groupsPath);

// The components of the requests with inPrecision <= maxIn (all with no
// limit), in the order of their first request; with `only` not empty, the
// components holding a request of one of those files.
std::vector<Component> components(const Manifest& manifest, std::optional<int> maxIn,
                                  const std::set<std::string>& only);

// The canonical text of a file's records (sorted by their keys).
std::string cacheText(std::vector<Record> records);

} // namespace polycache
