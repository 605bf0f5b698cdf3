// Names of generated files and VHDL identifiers.

#include "mqx_common/names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace {

// Builds names that are legal VHDL identifiers and differ from one another. SanitiseName takes
// care of legality, and VhdlNames adds uniqueness by remembering the lower-case form of the names
// it hands out, as VHDL ignores case. claimLocalName numbers names in the same way, but does not
// sanitise them and leaves the test for a free name to its caller. The lower-casing goes through
// unsigned char because std::tolower is undefined for negative values other than EOF.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reserved words of VHDL-2008 (with the property-language words it
// reserves), then the names the generated model and test-bench files use
// from std and ieee, and the prefix of the layer's own package functions.
const char* const kReserved[] = {
    "abs", "access", "after", "alias", "all", "and", "architecture", "array", "assert", "assume", "assume_guarantee",
    "attribute", "begin", "block", "body", "buffer", "bus", "case", "component", "configuration", "constant", "context",
    "cover", "default", "disconnect", "downto", "else", "elsif", "end", "entity", "exit", "fairness", "file", "for",
    "force", "function", "generate", "generic", "group", "guarded", "if", "impure", "in", "inertial", "inout", "is",
    "label", "library", "linkage", "literal", "loop", "map", "mod", "nand", "new", "next", "nor", "not", "null", "of",
    "on", "open", "or", "others", "out", "package", "parameter", "port", "postponed", "procedure", "process",
    "property", "protected", "pure", "range", "record", "register", "reject", "release", "rem", "report", "restrict",
    "restrict_guarantee", "return", "rol", "ror", "select", "sequence", "severity", "shared", "signal", "sla", "sll",
    "sra", "srl", "strong", "subtype", "then", "to", "transport", "type", "unaffected", "units", "until", "use",
    "variable", "vmode", "vprop", "vunit", "wait", "when", "while", "with", "xnor", "xor",
    // Libraries, packages, types, functions and objects of the generated files.
    "std", "ieee", "work", "standard", "textio", "env", "std_logic_1164", "numeric_std", "std_logic", "std_ulogic",
    "std_logic_vector", "std_ulogic_vector", "unsigned", "signed", "bit", "bit_vector", "boolean", "character",
    "string", "integer", "natural", "positive", "real", "time", "severity_level", "note", "warning", "error", "failure",
    "true", "false", "line", "text", "side", "width", "read", "write", "readline", "writeline", "endfile", "file_open",
    "file_close", "file_open_status", "open_ok", "read_mode", "write_mode", "finish", "stop", "now", "resize",
    "shift_left", "shift_right", "to_unsigned", "to_signed", "to_integer", "rising_edge", "falling_edge", "std_match",
    "to_01", "output"};

// Whether the name starts with the prefix of the layer's own package
// functions (any case).
bool hasLayerPrefix(const std::string& name) { return lower(name.substr(0, 4)) == "mqx_"; }

} // namespace

namespace mqx {

// Case does not matter: "Signal" and "MQX_add" are both reserved.
bool isReservedVhdlName(const std::string& word) {
  const std::string w = lower(word);
  if (hasLayerPrefix(w)) return true;
  return std::find(std::begin(kReserved), std::end(kReserved), w) != std::end(kReserved);
}

VhdlNames::VhdlNames(const std::vector<std::string>& taken) {
  // Taken names pass through claim too, so they are recorded in sanitised form: "signal" blocks
  // "signal_x".
  for (const std::string& name : taken) claim(name);
}

std::string VhdlNames::claim(const std::string& name) {
  const std::string base = SanitiseName(name);
  // The counter is kept per lower-case base and stays at the last number handed out, so a later
  // call need not start from 1. After claim("a") gives "a", claim("A") finds "a" taken, moves to 2
  // and returns "A_2".
  int& next = m_next[lower(base)];
  if (next < 1) next = 1;
  for (;; ++next) {
    const std::string candidate = next == 1 ? base : SanitiseName(base + "_" + std::to_string(next));
    if (m_taken.insert(lower(candidate)).second) return candidate;
  }
}

// Expects an identifier as claim returned it, since nothing is sanitised here: after claim("a b")
// the taken name is "a_b".
bool VhdlNames::isTaken(const std::string& identifier) const { return m_taken.count(lower(identifier)) != 0; }

// The claim callback must record the name when it accepts it, and must accept one at some point,
// or the loop does not end. Component "fir" with stem "add" gives "fir_add", then "fir_add_2";
// with both empty the base is "unit".
std::string claimLocalName(const std::string& stem, const std::string& component,
                           std::unordered_map<std::string, int>& nextNumber,
                           const std::function<bool(const std::string&)>& claim) {
  std::string base;
  if (component.empty())
    base = stem;
  else if (stem.empty())
    base = component;
  else
    base = component + "_" + stem;
  if (base.empty()) base = "unit";
  int& next = nextNumber[base];
  // A new map entry starts at 0, while number 1 stands for the bare base.
  if (next < 1) next = 1;
  for (;; ++next) {
    std::string name = next == 1 ? base : base + "_" + std::to_string(next);
    if (claim(name)) return name;
  }
}

} // namespace mqx

// Examples: "a--b-" becomes "a_b", "3x" becomes "n3x", an empty name becomes "n", "signal" becomes
// "signal_x" and "mqx_add" becomes "nmqx_add". Different inputs can give the same result, so
// uniqueness needs a claim on top.
std::string SanitiseName(const std::string& name) {
  std::string out;
  for (char c : name) {
    // std::isalnum depends on the locale; the bound of 128 keeps accented letters out whatever the
    // locale is.
    const bool legal = std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128;
    const char next = legal ? c : '_';
    // VHDL allows neither two underscores in a row nor one at the end, so runs shrink to one here
    // and the end is trimmed below.
    if (next == '_' && !out.empty() && out.back() == '_') continue;
    out.push_back(next);
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  if (out.empty() || out.front() == '_' || std::isdigit(static_cast<unsigned char>(out.front()))) out = "n" + out;
  // A suffix cannot move a name out of the layer's own prefix; a prefix can.
  if (hasLayerPrefix(out))
    out = "n" + out;
  else if (mqx::isReservedVhdlName(out))
    out += "_x";
  return out;
}

// Only kind 1 is limited in length. A longer name keeps 191 characters and gains an underscore and
// eight hex digits, 200 in all, or fewer if underscores are trimmed at the cut.
std::string SanitiseName(const std::string& name, int kind) {
  std::string out = SanitiseName(name);
  constexpr std::size_t kLimit = 200;
  constexpr std::size_t kKept = 191;
  if (kind != 1 || out.size() <= kLimit) return out;
  std::uint32_t hash = 2166136261u;
  // The hash runs over the unsanitised name in full, so long names that share their first 191
  // characters still get different endings, barring a hash collision.
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  out.resize(kKept);
  while (!out.empty() && out.back() == '_') out.pop_back();
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
  return out + "_" + digits;
}
