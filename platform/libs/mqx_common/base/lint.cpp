// Lint findings and their report.

#include "mqx_common/lint.h"

#include <ostream>

namespace mqx {

// Tallies findings in a map keyed by node and kind, while lintThrows tells from mode and kind
// alone whether a finding is to be raised instead. Nothing here calls lintThrows before counting,
// so that choice is the caller's. LintError and the printed report both take their kind text from
// lintKindName.
const char* lintKindName(LintKind kind) {
  switch (kind) {
  case LintKind::Width: return "width";
  case LintKind::MuxFormat: return "mux-format";
  case LintKind::ShiftAmount: return "shift-amount";
  case LintKind::TableAddress: return "table-address";
  case LintKind::MuxSelect: return "mux-select";
  }
  return "unknown";
}

bool lintThrows(LintMode mode, LintKind kind) {
  switch (mode) {
  case LintMode::Strict: return true;
  case LintMode::Structural: return kind == LintKind::Width;
  case LintMode::Lenient: return false;
  }
  return false;
}

LintError::LintError(const std::string& node, LintKind kind, const std::string& detail)
    : std::runtime_error("lint " + std::string(lintKindName(kind)) + " finding at '" + node + "': " + detail),
      m_node(node), m_kind(kind) {}

void LintReport::add(const std::string& node, LintKind kind, std::size_t count) {
  // A zero count must not create an entry, since empty() tests the map itself and print would
  // write an "x0" line.
  if (count) m_counts[{node, kind}] += count;
}

void LintReport::merge(const LintReport& other) {
  for (const auto& [key, count] : other.m_counts) m_counts[key] += count;
}

std::size_t LintReport::count(LintKind kind) const {
  std::size_t total = 0;
  for (const auto& [key, count] : m_counts)
    if (key.second == kind) total += count;
  return total;
}

std::size_t LintReport::count(const std::string& node, LintKind kind) const {
  // find leaves the map unchanged when the pair is absent, where operator[] would insert a zero
  // entry.
  auto it = m_counts.find({node, kind});
  return it == m_counts.end() ? 0 : it->second;
}

std::size_t LintReport::total() const {
  std::size_t total = 0;
  for (const auto& entry : m_counts) total += entry.second;
  return total;
}

void LintReport::print(std::ostream& out) const {
  for (const auto& [key, count] : m_counts)
    out << "lint: " << key.first << ": " << lintKindName(key.second) << " x" << count << "\n";
}

} // namespace mqx
