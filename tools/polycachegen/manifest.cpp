// Reading the manifest and the stacking groups, and writing cache files.

#include "manifest.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>

namespace polycache {

namespace {

// Empty fields between tabs are kept, but getline yields nothing after a final tab, so a row
// ending in an empty column comes out one field short and readTable refuses it.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) out.push_back(field);
  return out;
}

// Accepts the text only when stoi consumes all of it: "12x" stops at 2 of 3 characters and is
// refused.
int number(const std::string& text, const std::string& where) {
  std::size_t used = 0;
  int v = 0;
  try {
    v = std::stoi(text, &used);
  } catch (const std::exception&) {
    // A failed or overflowing conversion leaves 0 used, which differs from the size of any
    // non-empty text; empty text needs the separate test below.
    used = 0;
  }
  if (used != text.size() || text.empty()) throw std::runtime_error(where + ": '" + text + "' is not a number");
  return v;
}

mpq_class fractionOf(const std::string& text, const std::string& where) {
  mpq_class q;
  if (q.set_str(text, 10) != 0) throw std::runtime_error(where + ": '" + text + "' is not a fraction");
  // GMP's rational arithmetic and comparisons expect lowest terms, and set_str does not reduce:
  // 2/4 must become 1/2 here.
  q.canonicalize();
  return q;
}

// Splits at commas, then at the first colon. A later lower or upper bound replaces an earlier one
// together with its strictness, while exact points accumulate.
Constraints constraintsOf(const std::string& text, const std::string& where) {
  Constraints c;
  if (text == "-") return c;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const std::size_t colon = item.find(':');
    const std::string kind = item.substr(0, colon);
    // An item without a colon gets an empty value, so a bare "ge" fails in fractionOf instead of
    // passing as a bound.
    const std::string value = colon == std::string::npos ? std::string() : item.substr(colon + 1);
    if (kind == "onesided" && value.empty()) {
      c.oneSided = true;
    } else if (kind == "ge" || kind == "gt") {
      c.lower = fractionOf(value, where);
      c.lowerStrict = kind == "gt";
    } else if (kind == "le" || kind == "lt") {
      c.upper = fractionOf(value, where);
      c.upperStrict = kind == "lt";
    } else if (kind == "exact") {
      // For "exact:0:1/2" the value is "0:1/2"; its own colon separates u = 0 from v = 1/2.
      const std::size_t second = value.find(':');
      if (second == std::string::npos) throw std::runtime_error(where + ": exact needs u:v");
      c.exact.emplace_back(fractionOf(value.substr(0, second), where), fractionOf(value.substr(second + 1), where));
    } else {
      throw std::runtime_error(where + ": unknown constraint '" + item + "'");
    }
  }
  return c;
}

template <class Row>
void readTable(const std::string& path, std::size_t columns, Row row) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string line;
  // Skipped comment and blank lines are counted too, so the number in an error matches the line in
  // the file.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = fields(line);
    const std::string where = path + ":" + std::to_string(number);
    if (f.size() != columns)
      throw std::runtime_error(where + ": " + std::to_string(columns) + " tab-separated fields expected");
    row(f, where);
  }
}

} // namespace

// The manifest must be read before the groups, because each group row is resolved through the
// index of (file, key) built from it.
Manifest readManifest(const std::string& manifestPath, const std::string& groupsPath) {
  Manifest m;
  std::map<std::pair<std::string, Key>, std::size_t> index;
  readTable(manifestPath, 6, [&](const std::vector<std::string>& f, const std::string& where) {
    Request r;
    r.function = findFunction(f[0]);
    if (!r.function) throw std::runtime_error(where + ": unknown function '" + f[0] + "'");
    r.key = Key{number(f[1], where), number(f[2], where), number(f[3], where)};
    if (r.key.degree < 0 || r.key.in < 1 || r.key.out < 1)
      throw std::runtime_error(where + ": a key of positive precisions and a degree of at least 0 is expected");
    r.constraints = constraintsOf(f[4], where);
    r.requestedBy = f[5];
    // The size before the push is the position the request is about to take; emplace fails on a
    // repeated file and key.
    if (!index.emplace(std::make_pair(f[0], r.key), m.requests.size()).second)
      throw std::runtime_error(where + ": " + r.describe() + " is listed twice");
    m.requests.push_back(std::move(r));
  });
  std::map<std::string, std::size_t> groupIndex;
  readTable(groupsPath, 6, [&](const std::vector<std::string>& f, const std::string& where) {
    const Key key{number(f[2], where), number(f[3], where), number(f[4], where)};
    auto it = index.find({f[1], key});
    if (it == index.end()) throw std::runtime_error(where + ": no manifest row for " + f[1] + " of that key");
    // Groups keep the order of their first rows, and the rows of one group need not be adjacent.
    auto [g, added] = groupIndex.emplace(f[0], m.groups.size());
    if (added) m.groups.push_back(StackGroup{f[0], {}});
    StackGroup& group = m.groups[g->second];
    if (!group.members.empty() && m.requests[group.members.front().first].key.degree != key.degree)
      throw std::runtime_error(where + ": the members of group " + f[0] + " differ in degree");
    group.members.emplace_back(it->second, number(f[5], where));
  });
  return m;
}

// Joins requests that share a group, directly or through other groups, by union-find. Groups {2,
// 5} and {5, 3} give one component {2, 3, 5}; a request in no group forms its own.
std::vector<Component> components(const Manifest& m, std::optional<int> maxIn, const std::set<std::string>& only) {
  const std::size_t n = m.requests.size();
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&parent](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (const StackGroup& g : m.groups)
    for (const auto& member : g.members) {
      const std::size_t a = root(g.members.front().first), b = root(member.first);
      // The smaller index stays the root, so the ordered map below lists components by their first
      // request.
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
  auto kept = [&](std::size_t i) { return !maxIn || m.requests[i].key.in <= *maxIn; };
  std::map<std::size_t, std::vector<std::size_t>> members;
  for (std::size_t i = 0; i < n; ++i) members[root(i)].push_back(i);
  std::vector<Component> out;
  for (const auto& [r, list] : members) {
    const std::size_t keptCount = static_cast<std::size_t>(std::count_if(list.begin(), list.end(), kept));
    if (keptCount == 0) continue;
    // A component is kept or dropped whole. This check precedes the file filter, so a split
    // component raises an error even if `only` would have skipped it.
    if (keptCount != list.size())
      throw std::runtime_error("the stacked records of " + m.requests[list.front()].describe() +
                               " lie on both sides of the precision limit");
    // One match keeps the whole component, including requests of files not named, since its
    // members are solved together.
    if (!only.empty() &&
        std::none_of(list.begin(), list.end(), [&](std::size_t i) { return only.count(m.requests[i].function->id()) > 0; }))
      continue;
    Component c;
    // Maps manifest indexes to positions within the component: {2, 3, 5} become 0, 1, 2.
    std::map<std::size_t, std::size_t> local;
    for (std::size_t i : list) {
      local[i] = c.requests.size();
      c.requests.push_back(m.requests[i]);
    }
    for (const StackGroup& g : m.groups) {
      // Testing the first member is enough: a group lies entirely in one component, so local.at
      // finds the others as well.
      if (!local.count(g.members.front().first)) continue;
      StackGroup lg{g.name, {}};
      for (const auto& [i, share] : g.members) lg.members.emplace_back(local.at(i), share);
      c.groups.push_back(std::move(lg));
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Sorts its own copy, so the text does not depend on the order in which records arrive.
std::string cacheText(std::vector<Record> records) {
  std::sort(records.begin(), records.end(),
            [](const Record& a, const Record& b) { return a.request.key < b.request.key; });
  std::string text;
  for (const Record& rec : records) {
    const Key& k = rec.request.key;
    text += rec.request.function->id() + " " + std::to_string(k.in) + " " + std::to_string(k.out) + " " +
            std::to_string(k.degree) + "\n" + std::to_string(rec.rows.size()) + "\n";
    // Each format adds its width, its fraction and a constant 1: width 20 with fraction 18 gives
    // "20 18 1".
    for (std::size_t i = 0; i < rec.formats.size(); ++i)
      text +=
          (i ? " " : "") + std::to_string(rec.formats[i].width) + " " + std::to_string(rec.formats[i].fraction) + " 1";
    text += "\n";
    for (const std::vector<mpz_class>& row : rec.rows) {
      // Coefficients are written as decimal integers with single spaces between them and none at
      // the line's end.
      for (std::size_t i = 0; i < row.size(); ++i) text += (i ? " " : "") + row[i].get_str(10);
      text += "\n";
    }
  }
  return text;
}

} // namespace polycache
