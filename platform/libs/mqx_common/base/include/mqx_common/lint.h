#pragma once
// Lint findings of made models and of evaluations.
//
// A width finding (a signal or operand whose format width differs from its
// net's width) is a fault. The other findings have defined results and are
// produced on purpose by correct cores: multiplexer inputs of differing
// formats, and while evaluating, a shift amount with a bit set at or above
// the shifter's bound, a table address past the entries and a multiplexer
// select past the inputs.

#include <cstddef>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace mqx {

enum class LintMode {
  // Every finding throws LintError: the layer's own tests.
  Strict,
  // Width findings throw, the others are counted: the core harness and
  // callers' tests.
  Structural,
  // Everything is counted.
  Lenient
};

enum class LintKind { Width, MuxFormat, ShiftAmount, TableAddress, MuxSelect };

// "width", "mux-format", "shift-amount", "table-address", "mux-select".
const char* lintKindName(LintKind kind);

// Whether a finding of the kind throws in the mode.
bool lintThrows(LintMode mode, LintKind kind);

class LintError : public std::runtime_error {
public:
  LintError(const std::string& node, LintKind kind, const std::string& detail);
  const std::string& node() const { return m_node; }
  LintKind kind() const { return m_kind; }

private:
  std::string m_node;
  LintKind m_kind;
};

// Findings counted per node and kind.
class LintReport {
public:
  void add(const std::string& node, LintKind kind, std::size_t count = 1);
  void merge(const LintReport& other);
  void clear() { m_counts.clear(); }

  std::size_t count(LintKind kind) const;
  std::size_t count(const std::string& node, LintKind kind) const;
  std::size_t total() const;
  bool empty() const { return m_counts.empty(); }
  const std::map<std::pair<std::string, LintKind>, std::size_t>& counts() const { return m_counts; }

  // One line per node and kind: "lint: <node>: <kind> x<count>".
  void print(std::ostream& out) const;

private:
  std::map<std::pair<std::string, LintKind>, std::size_t> m_counts;
};

} // namespace mqx
