// Names of the design. A variable's C name is written into vgen.vhd as it
// is: as its port (or, for a variable in between, the base of its signals)
// and in the names made from it, xff, xnode, delxff and xtype. VHDL does not
// tell upper and lower case apart, reserves words of its own and takes
// underscores only between letters and digits; a C name that VHDL cannot
// take, or that would give a name the design already uses for something
// else, is refused before anything is written.
#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <string_view>

#include "exprvhdl/exprvhdl.h"

namespace exprvhdl {

namespace {

// The reserved words of VHDL-2008, which include those of every earlier
// revision; in alphabetical order, searched by bisection.
// clang-format off
constexpr std::string_view kReservedWords[] = {
    "abs", "access", "after", "alias", "all", "and", "architecture", "array", "assert", "assume", "assume_guarantee",
    "attribute", "begin", "block", "body", "buffer", "bus", "case", "component", "configuration", "constant",
    "context", "cover", "default", "disconnect", "downto", "else", "elsif", "end", "entity", "exit", "fairness",
    "file", "for", "force", "function", "generate", "generic", "group", "guarded", "if", "impure", "in", "inertial",
    "inout", "is", "label", "library", "linkage", "literal", "loop", "map", "mod", "nand", "new", "next", "nor",
    "not", "null", "of", "on", "open", "or", "others", "out", "package", "parameter", "port", "postponed",
    "procedure", "process", "property", "protected", "pure", "range", "record", "register", "reject", "release",
    "rem", "report", "restrict", "restrict_guarantee", "return", "rol", "ror", "select", "sequence", "severity",
    "shared", "signal", "sla", "sll", "sra", "srl", "strong", "subtype", "then", "to", "transport", "type",
    "unaffected", "units", "until", "use", "variable", "vmode", "vprop", "vunit", "wait", "when", "while", "with",
    "xnor", "xor"
};
// clang-format on

// The names made from a variable's name x, and what each one is.
struct Derived {
  const char* prefix;
  const char* suffix;
  const char* what; // completed by "of 'x'"
};
constexpr std::array<Derived, 5> kDerived = {{
    {"", "", nullptr},
    {"", "ff", "the register"},
    {"", "node", "the signal"},
    {"del", "ff", "the delay line"},
    {"", "type", "the delay line's type"},
}};

std::string lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool all_digits(std::string_view s, std::size_t count_or_zero) {
  if (s.empty() || (count_or_zero != 0 && s.size() != count_or_zero)) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number as the instance counter writes it: no leading zero.
bool is_number(std::string_view s) { return all_digits(s, 0) && (s.size() == 1 || s.front() != '0'); }

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// synth or castx and three digits: the names of operation and cast nodes.
bool is_generated(std::string_view s) {
  return (starts_with(s, "synth") || starts_with(s, "castx")) && all_digits(s.substr(5), 3);
}

// What a VHDL name (in lower case) is in every design apart from the
// variables, or nullptr when it is free.
const char* fixed_meaning(std::string_view name) {
  if (name == "sysclk") return "the design's clock port";
  if (name == "paa") return "the label of the design's process";
  if (name == "std_logic" || name == "std_logic_vector" || name == "rising_edge")
    return "a name the design uses from ieee.std_logic_1164";
  if (name == "integer" || name == "positive") return "a type the design uses from std.standard";
  for (std::string_view component :
       {"mulfx", "mulfp", "alufp", "shlfx", "shrfx", "shlfp", "shrfp", "andfp", "xorfp", "orfp"}) {
    if (name == component) return "the name of a component the design declares";
  }
  auto type_letter = [](char c) { return c == 'c' || c == 's' || c == 'l' || c == 'f' || c == 'x'; };
  if (name.size() == 8 && starts_with(name, "cast") && type_letter(name[4]) && name.substr(5, 2) == "to" &&
      type_letter(name[7]))
    return "the name of a component the design declares";
  for (std::string_view label : {"mul", "fpmul", "fpsum", "sftl", "sftr", "andit", "xorit", "orit", "cast"}) {
    if (starts_with(name, label) && is_number(name.substr(label.size()))) return "the label of a component instance";
  }
  for (const Derived& d : kDerived) {
    if (starts_with(name, d.prefix) && ends_with(name, d.suffix) &&
        name.size() > std::string_view(d.prefix).size() + std::string_view(d.suffix).size()) {
      const std::string_view base =
          name.substr(std::string_view(d.prefix).size(),
                      name.size() - std::string_view(d.prefix).size() - std::string_view(d.suffix).size());
      if (is_generated(base))
        return "a name the design makes for its operations and casts (synth or castx and three digits, "
               "and the names made from them)";
    }
  }
  return nullptr;
}

// Why a C name is not a VHDL name, or empty when it is one. C names are
// letters, digits and underscores and do not begin with a digit.
std::string not_a_vhdl_name(const std::string& name) {
  if (name.empty()) return "is empty";
  const char* underscore = name.front() == '_'                    ? "begins with '_'"
                           : name.back() == '_'                   ? "ends with '_'"
                           : name.find("__") != std::string::npos ? "holds '__'"
                                                                  : nullptr;
  if (underscore != nullptr)
    return std::string(underscore) + ", which a VHDL name cannot (it takes an underscore only between two letters "
                                     "or digits)";
  if (Generator::is_vhdl_reserved_word(lower(name))) return "is a reserved word of VHDL";
  return {};
}

std::string role_of(const Derived& d, const std::string& name) {
  return d.what == nullptr ? "the variable '" + name + "' itself" : std::string(d.what) + " of '" + name + "'";
}

} // namespace

bool Generator::is_vhdl_reserved_word(std::string_view word) {
  return std::binary_search(std::begin(kReservedWords), std::end(kReservedWords), word);
}

std::vector<std::string_view> Generator::vhdl_reserved_words() {
  return {std::begin(kReservedWords), std::end(kReservedWords)};
}

void Generator::check_vhdl_names() {
  const std::string head = "Error: VHDL 3: ";
  const std::string rename = "; rename the variable\n";
  struct Use {
    std::string c_name;
    const Derived* derived;
    std::string spelled;
  };
  // Every VHDL name the variables give, in lower case, with the first
  // variable that gives it.
  std::map<std::string, Use> taken;
  for (const SymbolEntry* e : symbols_in_order()) {
    const std::string& c_name = e->name;
    if (const std::string why = not_a_vhdl_name(c_name); !why.empty()) {
      throw FatalError(head + "the C name '" + c_name + "' " + why + rename);
    }
    for (const Derived& d : kDerived) {
      const std::string spelled = d.prefix + c_name + d.suffix;
      const std::string key = lower(spelled);
      if (const char* meaning = fixed_meaning(key); meaning != nullptr) {
        const std::string which = d.what == nullptr ? "the C name '" + c_name + "' is "
                                                    : "the C name '" + c_name + "' gives the VHDL name '" + spelled +
                                                          "' (" + role_of(d, c_name) + "), which is ";
        throw FatalError(head + which + meaning + rename);
      }
      const auto [at, fresh] = taken.emplace(key, Use{c_name, &d, spelled});
      if (fresh) continue;
      const Use& first = at->second;
      std::string text;
      if (first.derived->what == nullptr && d.what == nullptr) {
        text = first.c_name == c_name ? "the C name '" + c_name +
                                            "' is declared twice, and the design has one "
                                            "port or signal for each name"
                                      : "the C names '" + first.c_name + "' and '" + c_name +
                                            "' differ only in case, which VHDL does not tell apart";
      } else {
        text = "the C names '" + first.c_name + "' and '" + c_name + "' both give the VHDL name '" + first.spelled +
               "' (" + role_of(*first.derived, first.c_name) + " and " + role_of(d, c_name) + ")";
        if (first.spelled != spelled) text += ", as VHDL does not tell case apart";
      }
      throw FatalError(head + text + "; rename one of the variables\n");
    }
  }
}

} // namespace exprvhdl
