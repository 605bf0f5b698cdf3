#pragma once
// Names of generated files and VHDL identifiers.

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// A legal VHDL basic identifier made from a name: every character other
// than a letter, a digit or '_' becomes '_', runs of '_' become one, a
// trailing '_' is dropped, a name starting with a digit or '_' (or left
// empty) or with the layer's own prefix "mqx_" (any case) gets the prefix
// "n", and a reserved word of VHDL-2008 or a name the generated files use
// from the standard libraries (compared without case) gets the suffix "_x".
// The result is never reserved (isReservedVhdlName) and sanitises to
// itself. It never holds '/' or '.', so a sanitised name used as a file
// name stays in its directory.
std::string SanitiseName(const std::string& name);

// The same with a kind: 0 is the rule above; 1 is for paths that name models
// and files (a Simulink block path): the rule above, and a result longer than
// 200 characters becomes its first 191 characters (less a trailing '_'), '_'
// and the eight lower-case hexadecimal digits of the 32-bit FNV-1a hash of
// the whole input, so that a file name made from it stays within the file
// systems' limit and two long paths sharing a prefix stay apart. Any other
// kind is kind 0.
std::string SanitiseName(const std::string& name, int kind);

namespace mqx {

// Whether the word is a reserved word of VHDL-2008 or a name the generated
// files use from the standard libraries (any case).
bool isReservedVhdlName(const std::string& word);

// The identifiers of one VHDL scope: each name claimed is sanitised and, when
// it clashes (without case) with one claimed before, numbered "_2", "_3",
// and so on (a numbered name sanitised again, so that "mqx" numbered is
// "nmqx_2": no identifier handed out is reserved). Claiming costs the same
// however many names the scope holds: the next number to try is kept per
// sanitised name.
class VhdlNames {
public:
  VhdlNames() = default;
  // Names taken from the start (ports, entity names), claimed in order.
  explicit VhdlNames(const std::vector<std::string>& taken);

  std::string claim(const std::string& name);
  bool isTaken(const std::string& identifier) const;

private:
  std::set<std::string> m_taken; // lower case
  // Per sanitised name (lower case), the first number that may be free:
  // every one below it is taken (1 stands for the name itself). Look-ups
  // only; never iterated.
  std::unordered_map<std::string, int> m_next;
};

// A local name of a model: "component_stem" (the one given alone when the
// other is empty, "unit" when both are), or else the first of its numbered
// forms "_2", "_3", ... that claim accepts. nextNumber keeps, per base name,
// the first number that may be free, so that a claim costs the same however
// many names the model holds.
std::string claimLocalName(const std::string& stem, const std::string& component,
                           std::unordered_map<std::string, int>& nextNumber,
                           const std::function<bool(const std::string&)>& claim);

} // namespace mqx
