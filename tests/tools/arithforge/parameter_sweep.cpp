// The parameter sweep's table, its rows' runs and the list of faults known
// and being mended (parameter_sweep.h).

#include "parameter_sweep.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "classic_flow_test_support.h"
#include "cmd_tools/classic_flow.h"
#include "cmd_tools/command_text.h"
#include "cmd_tools/kit_flow_operators.h"
#include "cmd_tools/operator_rows.h"
#include "cmd_tools/stimulus_generators.h"
#include "mqx_common/testing/ghdl.h"
#include "device/device.h"
#include "readme_runs.h"
#include "vorsk/generator_types.h"

namespace arithforge_sweep {

namespace {

// ---------------------------------------------------------------- settings

constexpr std::uint64_t kCiSeed = 0x5eedc0de2026ull;
constexpr int kCiSeededRows = 1;
constexpr int kCiVectors = 40;
// Option rows per operator and flow in CI, drawn from its option table.
constexpr int kCiOptionRows = 4;
// Rows in CI of the kinds of vector crossed with -enable and
// -splitOutputPorts (of all operators together).
constexpr int kCiCrossedRows = 6;
// The longest a row's generation and its GHDL steps may take: longer is a
// fault of its own.
constexpr unsigned kGenerationTimeLimit = 30;
constexpr unsigned kGhdlTimeLimit = 60;
// Special values in every combination go into a row's bench while they are
// at most this many vectors (two floating-point inputs, or fixed-point
// inputs of 8 bits in all): each thousand vectors adds most of a second of
// simulation.
constexpr long kMostSpecialVectors = 256;
// A range of at most this many values is swept at each of its values (flags,
// versions, methods), a wider one at its ends.
constexpr long long kEveryValueUpTo = 4;
// The option axis asks for every special value (with -specialCaseTests,
// -qnan) and every input pattern (-exhaustiveTests) where they are at most
// this many vectors.
constexpr long kMostOptionVectors = 4096;
// Seeded pairs of options per operator and flow in the whole option table.
constexpr int kOptionPairs = 3;

std::optional<long long> environmentNumber(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 0);
  if (*end != '\0') return std::nullopt;
  return value;
}

// ---------------------------------------------------------------- seeded numbers

std::uint64_t splitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::uint64_t textHash(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

// Draws of one row: the same seed, operator and row number give the same
// values on every machine.
class Draws {
public:
  Draws(std::uint64_t seed, const std::string& op, int row) : m_state(seed ^ textHash(op) ^ (0x1000193ull * (row + 1))) {}
  long long between(long long lo, long long hi) {
    if (hi <= lo) return lo;
    return lo + static_cast<long long>(splitMix(m_state) % static_cast<std::uint64_t>(hi - lo + 1));
  }
  std::size_t index(std::size_t size) { return static_cast<std::size_t>(between(0, static_cast<long long>(size) - 1)); }

private:
  std::uint64_t m_state;
};

// The constants of the constant multipliers: zero, one, a power of two,
// small and large magnitudes of both signs.
const std::vector<std::string> kConstants = {"0", "1", "-3.7", "3.0e-9", "-6.5e12"};

// The starting points of the operators that write no test vectors (the
// README run leaves them out).
std::vector<arithforge_flow_test::ReadmeCase> startsWithoutVectors() {
  return {{{"FPAcc", "8", "23", "-30", "30", "20"}}, {{"FPToFP", "8", "23", "11", "52"}}};
}
bool writesNoVectors(const std::string& op) { return op == "FPAcc" || op == "FPToFP"; }

// The options the design-kit flow reads among an operator's own options.
bool kitReads(const std::string& option) {
  return option == "-subnormals" || option == "-expRange" || option == "-positiveStimuli" ||
         option == "-negativeStimuli" || option == "-correctRounding";
}

// ---------------------------------------------------------------- ranges the program states

struct Range {
  bool stated = false;
  long long lo = 0, hi = 0;
  // Every value the argument takes when the range holds few (or lists
  // them), else empty.
  std::vector<long long> values;
  // The values a row takes at the range's ends: each value of a short
  // range, else its two ends.
  std::vector<long long> ends() const { return values.empty() ? std::vector<long long>{lo, hi} : values; }
};

// The range the operator's row states for the argument (the program checks
// every argument against it before anything is built), its bounds
// evaluated at the values given for the other arguments.
Range statedRange(const OperatorRow& row, const std::string& argument, const CaseValues& values) {
  for (const ArgumentRange& range : rangesOfRow(row)) {
    if (range.argument != argument) continue;
    Range r{true, range.lo(values), range.hi(values), range.values};
    if (r.values.empty() && r.hi >= r.lo && r.hi - r.lo < kEveryValueUpTo)
      for (long long v = r.lo; v <= r.hi; ++v) r.values.push_back(v);
    return r;
  }
  return {};
}

// ---------------------------------------------------------------- operators

enum class Kind { Range, Constant };

struct ArgumentSpec {
  std::string name;
  Kind kind = Kind::Range;
  std::vector<std::string> constants;  // Constant
};

struct OperatorSpec {
  std::string op;
  const OperatorRow* row = nullptr;
  std::vector<ArgumentSpec> arguments;
  // The starting point: argument texts, words, own options.
  std::vector<std::string> start;
  std::vector<std::string> startWords;
  std::vector<std::string> options;
  bool randomOnly = false;
  bool kit = false;
  bool kitTree = false;
};

// How a row plans an argument's value: Near is drawn within 8 of the
// starting value (or among the values of a short list).
struct Plan {
  enum Kind { Start, Lowest, Highest, Given, Drawn, Near } kind = Start;
  std::string given;
};

// ---------------------------------------------------------------- the option axis

// A family of the device descriptions, named without its spaces (as a
// command line can take it unquoted), with its speed grades and whether it
// has hard single-precision blocks (the hard floating-point options act
// only there).
struct Family {
  std::string name;
  std::vector<std::string> grades;
  bool hard = false;
};

const std::vector<Family>& families() {
  static const std::vector<Family> all = [] {
    std::vector<Family> list;
    for (const device::DescribedFamily& f : device::deviceFactory.GetDescribedFamilies()) {
      if (f.speedGrades.empty()) continue;
      std::string name = f.name;
      name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
      Family family{name, f.speedGrades, false};
      if (device::Device* d = requestDevice(f.name, "", f.speedGrades.front())) family.hard = d->SupportsSPMultAdd();
      list.push_back(std::move(family));
    }
    return list;
  }();
  return all;
}

// Whether a word of a command line names an option (a dash and a letter:
// "-7" is a value).
bool isOptionName(const std::string& word) {
  return word.size() > 1 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1]));
}

std::vector<std::string> optionNamesIn(const std::vector<std::string>& words) {
  std::vector<std::string> names;
  for (const std::string& w : words)
    if (isOptionName(w)) names.push_back(w);
  return names;
}

// The number of values an option of the sweep's rows takes.
int valuesOf(const std::string& option) {
  static const std::map<std::string, int> counts = {
      {"-subnormals", 1},     {"-expRange", 2},         {"-valRange", 2},
      {"-genInf", 1},         {"-genNaN", 1},           {"-frequency", 1},
      {"-target", 1},         {"-speedgrade", 1},       {"-enableHardFP", 1},
      {"-forceRegisters", 1}, {"-hardFPAddLatency", 1}, {"-hardFPMultLatency", 1},
      {"-hardFPMultAddLatency", 1}, {"-pipelining", 1}, {"-testbench", 1}};
  const auto found = counts.find(option);
  return found == counts.end() ? 0 : found->second;
}

bool isRoundingOption(const std::string& option) {
  return option == "-correctRounding" || option == "-faithfulRounding";
}

// The row's options with the words added before its vector options: an
// option the row already has (its own options: the Horner evaluators'
// range, the trees' rounding) gives way to the added one, and so does the
// other rounding option.
std::vector<std::string> withOptions(const std::vector<std::string>& options, const std::vector<std::string>& words) {
  const std::vector<std::string> added = optionNamesIn(words);
  const auto replaced = [&](const std::string& name) {
    return std::any_of(added.begin(), added.end(), [&](const std::string& a) {
      return a == name || (isRoundingOption(a) && isRoundingOption(name));
    });
  };
  std::vector<std::string> kept;
  for (std::size_t k = 0; k < options.size(); ++k) {
    if (isOptionName(options[k]) && replaced(options[k])) {
      k += static_cast<std::size_t>(valuesOf(options[k]));
      continue;
    }
    kept.push_back(options[k]);
  }
  const auto at = std::find(kept.begin(), kept.end(), "-testbench");
  kept.insert(at, words.begin(), words.end());
  return kept;
}

// The testing options the words set that change the counts of vectors.
TestingOptions testingOf(const std::vector<std::string>& words) {
  TestingOptions t;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (words[k] == "-subnormals" && k + 1 < words.size()) t.subnormals = words[k + 1] == "1";
    if (words[k] == "-positiveStimuli") t.positiveStimuli = true;
    if (words[k] == "-expRange" && k + 2 < words.size()) {
      t.expMin = std::stoi(words[k + 1]);
      t.expMax = std::stoi(words[k + 2]);
    }
  }
  return t;
}

// The exponents every floating-point input holds, and the patterns every
// fixed-point input holds, of the input ports.
struct InputRoom {
  bool floating = false;
  long long emin = LLONG_MIN, emax = LLONG_MAX;
  // The first floating-point input's format.
  int wE = 0, wF = 0;
  bool fixed = false;
  int fixedWidth = INT_MAX;
};

InputRoom roomOf(const std::vector<PortRow>& ports) {
  InputRoom room;
  for (const PortRow& port : ports) {
    if (auto* fp = dynamic_cast<const vorsk::FloatingPoint*>(port.type.get())) {
      const long long bias = (1ll << (fp->exp() - 1)) - 1;
      if (!room.floating) {
        room.wE = static_cast<int>(fp->exp());
        room.wF = static_cast<int>(fp->frac());
      }
      room.floating = true;
      room.emin = std::max(room.emin, 1 - bias);
      room.emax = std::min(room.emax, bias);
    } else if (auto* fx = dynamic_cast<const vorsk::FixedPoint*>(port.type.get())) {
      room.fixed = true;
      room.fixedWidth = std::min(room.fixedWidth, fx->width());
    }
  }
  return room;
}

// One setting of the option axis: the options typed, and whether it asks
// for every input pattern (then the row takes a format of few patterns).
struct OptionSetting {
  std::vector<std::string> words;
  bool everyPattern = false;
  std::string text() const {
    std::string t;
    for (const std::string& w : words) t += (t.empty() ? "" : " ") + w;
    return t;
  }
};

// Two settings that give the same option, or both a rounding, do not pair.
bool pairable(const OptionSetting& a, const OptionSetting& b) {
  for (const std::string& x : optionNamesIn(a.words))
    for (const std::string& y : optionNamesIn(b.words))
      if (x == y || (isRoundingOption(x) && isRoundingOption(y))) return false;
  return true;
}

class TableBuilder {
public:
  explicit TableBuilder(const SweepSettings& settings) : m_settings(settings) {}

  SweepTable build() {
    collectOperators();
    std::vector<SweepRow> crossed;
    for (const OperatorSpec& spec : m_specs) {
      if (m_settings.argumentAxis) rowsOf(spec);
      if (m_settings.optionRows != 0) {
        optionRowsOf(spec);
        crossedRowsOf(spec, crossed);
      }
    }
    // The whole option table takes every crossed row, CI a seeded sample.
    if (m_settings.optionRows == kWholeOptionTable || crossed.size() <= static_cast<std::size_t>(kCiCrossedRows)) {
      for (SweepRow& row : crossed) addUnique(std::move(row));
    } else {
      Draws pick(m_settings.seed, "the kinds of vector with the cycle options", 6000);
      std::set<std::size_t> chosen;
      while (chosen.size() < static_cast<std::size_t>(kCiCrossedRows)) chosen.insert(pick.index(crossed.size()));
      for (std::size_t k : chosen) addUnique(std::move(crossed[k]));
    }
    regressionRows();
    m_table.ends = ends();
    return std::move(m_table);
  }

private:
  std::vector<ArgumentEnds> ends() {
    std::vector<ArgumentEnds> all;
    for (const OperatorSpec& spec : m_specs)
      for (std::size_t i = 0; i < spec.arguments.size(); ++i) {
        const ArgumentSpec& a = spec.arguments[i];
        if (a.kind == Kind::Constant) continue;
        ArgumentEnds e{spec.op, a.name, {}};
        const Range r = rangeAt(spec, spec.start, i);
        if (r.stated) e.ends = r.ends();
        all.push_back(std::move(e));
      }
    return all;
  }

  void problem(const std::string& op, const std::string& text) { m_table.problems.push_back({op, text}); }

  void collectOperators() {
    if (!m_specs.empty()) return;
    std::map<std::string, arithforge_flow_test::ReadmeCase> starts;
    for (const auto& c : arithforge_flow_test::readmeRuns()) starts.emplace(c.op.front(), c);
    for (const auto& c : startsWithoutVectors()) starts.emplace(c.op.front(), c);
    std::map<std::string, bool> kitTree;
    const OperatorTable kitTable = buildOperatorTable();
    for (const OperatorEntry& entry : kitTable)
      if (arithforge_flow_test::kitFlowBuildsCore(entry.getType())) kitTree[entry.getName()] = isKitFlowTree(entry.getType());

    for (const std::string& op : operatorNames()) {
      if (!isOperatorBuilt(op)) continue;
      const auto start = starts.find(op);
      if (start == starts.end()) {
        problem(op, "no starting point (README run) for the operator");
        continue;
      }
      OperatorSpec spec;
      spec.op = op;
      spec.row = findOperatorRow(op);
      spec.options = start->second.options;
      spec.randomOnly = start->second.randomOnly;
      const std::vector<std::string>& texts = start->second.op;
      const std::size_t count = spec.row->arguments.size();
      if (texts.size() < count + 1) {
        problem(op, "the starting point has fewer arguments than the operator takes");
        continue;
      }
      spec.start.assign(texts.begin() + 1, texts.begin() + 1 + static_cast<long>(count));
      spec.startWords.assign(texts.begin() + 1 + static_cast<long>(count), texts.end());
      const auto kit = kitTree.find(op);
      spec.kit = kit != kitTree.end();
      spec.kitTree = spec.kit && kit->second;
      for (const std::string& name : spec.row->arguments) {
        ArgumentSpec a;
        a.name = name;
        if (name == "constant") {
          a.kind = Kind::Constant;
          a.constants = kConstants;
        }
        spec.arguments.push_back(std::move(a));
      }
      // Every argument of a range must have one the program states.
      for (std::size_t i = 0; i < spec.arguments.size(); ++i)
        if (spec.arguments[i].kind == Kind::Range && !rangeAt(spec, spec.start, i).stated)
          problem(op, "the argument '" + spec.arguments[i].name + "' has no range the program states");
      m_specs.push_back(std::move(spec));
    }
    for (const auto& [name, tree] : kitTree)
      if (std::none_of(m_specs.begin(), m_specs.end(), [&](const OperatorSpec& s) { return s.op == name; }))
        problem(name, "an operator of the design-kit flow that the classic flow does not build");
  }

  // The range the program states for argument i when the arguments before
  // it have the values given (the later ones their starting values).
  static Range rangeAt(const OperatorSpec& spec, const std::vector<std::string>& values, std::size_t i) {
    CaseValues v;
    for (std::size_t j = 0; j < spec.arguments.size(); ++j) {
      if (spec.arguments[j].kind == Kind::Constant) continue;
      v.set(spec.arguments[j].name, static_cast<int>(std::stoll(j < i ? values[j] : spec.start[j])));
    }
    return statedRange(*spec.row, spec.arguments[i].name, v);
  }

  // The argument values of a plan, each chosen after the earlier ones.
  std::vector<std::string> realise(const OperatorSpec& spec, const std::vector<Plan>& plans, Draws& draws) const {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < spec.arguments.size(); ++i) {
      const ArgumentSpec& a = spec.arguments[i];
      const Plan& p = plans[i];
      const std::string& start = spec.start[i];
      if (p.kind == Plan::Given) {
        values.push_back(p.given);
        continue;
      }
      if (a.kind == Kind::Constant) {
        values.push_back(p.kind == Plan::Drawn || p.kind == Plan::Near ? drawnConstant(draws) : start);
        continue;
      }
      const Range r = rangeAt(spec, values, i);
      const long long s = std::stoll(start);
      if (!r.stated || r.lo > r.hi) {
        // The earlier values leave this one no range (the row is refused):
        // the starting value.
        values.push_back(start);
        continue;
      }
      long long v = std::clamp(s, r.lo, r.hi);
      if (p.kind == Plan::Lowest) v = r.lo;
      if (p.kind == Plan::Highest) v = r.hi;
      if ((p.kind == Plan::Drawn || p.kind == Plan::Near) && !r.values.empty()) {
        v = r.values[draws.index(r.values.size())];
      } else if (p.kind == Plan::Near) {
        v = draws.between(std::max(r.lo, v - 8), std::min(r.hi, v + 8));
      } else if (p.kind == Plan::Drawn) {
        // Wide ranges (binary points) are drawn near the starting value.
        const bool wide = r.hi - r.lo > 256;
        v = wide ? draws.between(std::max(r.lo, v - 64), std::min(r.hi, v + 64)) : draws.between(r.lo, r.hi);
      }
      values.push_back(std::to_string(v));
    }
    return values;
  }

  static std::string drawnConstant(Draws& draws) {
    // A decimal mantissa of up to six digits and a power of ten from -12 to
    // 12, of either sign.
    const long long mantissa = draws.between(1, 999999);
    const long long exponent = draws.between(-12, 12);
    const bool negative = draws.between(0, 1) == 1;
    return std::string(negative ? "-" : "") + std::to_string(mantissa) + "e" + std::to_string(exponent - 5);
  }

  // The integer argument of the values.
  static long long valueOf(const OperatorSpec& spec, const std::vector<std::string>& values, const std::string& name) {
    for (std::size_t i = 0; i < spec.arguments.size(); ++i)
      if (spec.arguments[i].name == name) return std::stoll(values[i]);
    return 0;
  }

  // The coefficients of a Horner row: the starting ones while the count is
  // the same, else drawn; positive ones when the result must be.
  std::vector<std::string> wordsOf(const OperatorSpec& spec, const std::vector<std::string>& values, Draws& draws) const {
    if (!spec.row->wordCount) return {};
    const long long d = valueOf(spec, values, "d");
    const long long m = spec.row->name == "FPFusedHornerMulti" ? valueOf(spec, values, "m") : 1;
    if (d < 1 || d > 64 || m < 1 || m > 256) return spec.startWords;
    const long long count = (d + 1) * m;
    const bool positive = valueOf(spec, values, "pOut") > 0;
    if (static_cast<std::size_t>(count) == spec.startWords.size() && !positive) return spec.startWords;
    std::vector<std::string> words;
    for (long long k = 0; k < count; ++k) {
      // Coefficients of magnitude 1/8 to 1, so that the terms of inputs
      // below one stay small.
      const long long eighths = draws.between(1, 8);
      const bool negative = !positive && draws.between(0, 1) == 1;
      words.push_back(std::string(negative ? "-" : "") + std::to_string(eighths * 0.125).substr(0, 5));
    }
    return words;
  }

  // The options a Horner row needs: finite inputs below 2^(maxInExp + 1)
  // (and above the format's smallest exponent) and the input's sign when
  // the core is told it is positive.
  static std::vector<std::string> hornerOptions(const OperatorSpec& spec, const std::vector<std::string>& values) {
    std::vector<std::string> options;
    for (std::size_t k = 0; k < spec.options.size(); ++k) {
      if (spec.options[k] == "-expRange") {
        k += 2;
        continue;
      }
      options.push_back(spec.options[k]);
    }
    const long long wE = valueOf(spec, values, "wE");
    const bool expert = spec.row->name == "FPFusedHornerExpert";
    const long long top = expert ? valueOf(spec, values, "maxInExp") : -8;
    const long long bottom = wE >= 2 && wE <= 30 ? 2 - (1ll << (wE - 1)) : -126;
    options.insert(options.end(), {"-expRange", std::to_string(std::min(bottom, top)), std::to_string(top)});
    if (valueOf(spec, values, "pIn") > 0 || valueOf(spec, values, "pOut") > 0) options.push_back("-positiveStimuli");
    return options;
  }

  // The options a row of the operator needs besides the vector options:
  // the Horner evaluators' (above); the inputs in [1, 2) of a root or
  // reciprocal told so (inputInOneTwo), as raw values of the input format.
  static std::vector<std::string> ownOptions(const OperatorSpec& spec, const std::vector<std::string>& values) {
    if (spec.row->wordCount) return hornerOptions(spec, values);
    std::vector<std::string> options = spec.options;
    const bool oneTwo = std::find_if(spec.arguments.begin(), spec.arguments.end(), [](const ArgumentSpec& a) {
                          return a.name == "inputInOneTwo";
                        }) != spec.arguments.end();
    if (oneTwo && valueOf(spec, values, "inputInOneTwo") > 0) {
      const long long w = valueOf(spec, values, "w"), f = valueOf(spec, values, "fIn");
      if (f >= 0 && f < w && w <= 62)
        options.insert(options.end(), {"-valRange", std::to_string(1ll << f),
                                       std::to_string(std::min(1ll << (f + 1), 1ll << w) - 1)});
    }
    return options;
  }

  // The input ports of the operator at the values; none where the values
  // are no format the program takes (it refuses them before any port).
  static std::optional<std::vector<PortRow>> inputPortsAt(const OperatorSpec& spec,
                                                          const std::vector<std::string>& values) {
    CaseValues v;
    for (std::size_t i = 0; i < spec.arguments.size(); ++i) {
      if (spec.arguments[i].kind == Kind::Constant) continue;
      const std::string& name = spec.arguments[i].name;
      const long long value = std::stoll(values[i]);
      if (value < INT_MIN || value > INT_MAX) return std::nullopt;
      const bool width = name.rfind("w", 0) == 0 || name.rfind("prec", 0) == 0;
      if (width && (value < 1 || value > 128)) return std::nullopt;
      v.set(name, static_cast<int>(value));
    }
    try {
      return spec.row->inputs(v);
    } catch (...) {
      return std::nullopt;
    }
  }

  // The count of the vectors of a kind (exactSpecialCasesTestCount,
  // exactExhaustiveTestCount) at the values with the options, as a number
  // that saturates; -1 where there are no ports.
  template <typename Count>
  static long long vectorCount(const OperatorSpec& spec, const std::vector<std::string>& values,
                               const std::vector<std::string>& options, Count count) {
    const std::optional<std::vector<PortRow>> ports = inputPortsAt(spec, values);
    if (!ports) return -1;
    try {
      PortSpecList inputs;
      for (const PortRow& port : *ports) inputs.emplace_back(port.name, port.type.get());
      const simulation::MPZ n = count(inputs, testingOf(options));
      return mpz_cmp_si(n.get(), LLONG_MAX / 2) > 0 ? LLONG_MAX / 2 : mpz_get_si(n.get());
    } catch (...) {
      return -1;
    }
  }
  static long long specialCount(const OperatorSpec& spec, const std::vector<std::string>& values,
                                const std::vector<std::string>& options) {
    return vectorCount(spec, values, options, exactSpecialCasesTestCount);
  }
  static long long exhaustiveCount(const OperatorSpec& spec, const std::vector<std::string>& values,
                                   const std::vector<std::string>& options) {
    return vectorCount(spec, values, options, exactExhaustiveTestCount);
  }

  // Whether the special values in every combination go into the row's
  // bench: few enough, and inputs whose special values the operator takes.
  bool specialCases(const OperatorSpec& spec, const std::vector<std::string>& values) const {
    // The Horner evaluators take no special values, the roots told their
    // input is in [1, 2) no other values, the accumulators and the folded
    // unit random vectors only.
    if (spec.row->wordCount || valueOf(spec, values, "inputInOneTwo") > 0) return false;
    const componentType code = spec.row->code;
    if (code == componentCode::FPMultAcc || code == componentCode::FPAccHard || code == componentCode::FPFoldedALUNR)
      return false;
    const long long count = specialCount(spec, values, spec.options);
    return count >= 0 && count <= kMostSpecialVectors;
  }

  // The row of the operator at the values in the flow, with the options
  // it needs and its vector options.
  SweepRow baseRow(const OperatorSpec& spec, const std::vector<std::string>& values, const std::string& origin,
                   Draws& draws, Flow flow) const {
    const std::vector<std::string> words = wordsOf(spec, values, draws);
    std::vector<std::string> arguments = values;
    arguments.insert(arguments.end(), words.begin(), words.end());
    const std::vector<std::string> own = ownOptions(spec, values);
    const std::string count = std::to_string(m_settings.vectors);
    if (flow == Flow::Classic) {
      SweepRow row{spec.op, Flow::Classic, own, arguments, origin};
      row.options.insert(row.options.end(), {"-testbench", count, "-randomTests"});
      if (specialCases(spec, values)) row.options.push_back("-specialCaseTests");
      return row;
    }
    SweepRow row{spec.op, Flow::Kit, {"-vorsk"}, arguments, origin};
    for (std::size_t k = 0; k < own.size(); ++k) {
      if (!kitReads(own[k])) continue;
      row.options.push_back(own[k]);
      if (own[k] == "-subnormals") row.options.push_back(own.at(++k));
      if (own[k] == "-expRange") {
        row.options.push_back(own.at(k + 1));
        row.options.push_back(own.at(k + 2));
        k += 2;
      }
    }
    // The trees' vectors are of correct rounding only.
    if (spec.kitTree) row.options.push_back("-correctRounding");
    row.options.insert(row.options.end(), {"-testbench", count, "-randomTests"});
    return row;
  }

  void addRows(const OperatorSpec& spec, const std::vector<std::string>& values, const std::string& origin,
               Draws& draws, bool classic, bool kit) {
    if (classic) addUnique(baseRow(spec, values, origin, draws, Flow::Classic));
    if (kit && spec.kit) addUnique(baseRow(spec, values, origin, draws, Flow::Kit));
  }

  void addUnique(SweepRow row) {
    const std::string key = row.text();
    if (!m_seen.insert(key).second) return;
    m_table.rows.push_back(std::move(row));
  }

  void rowsOf(const OperatorSpec& spec) {
    const std::size_t n = spec.arguments.size();
    int rowNumber = 0;
    auto plansOf = [&](Plan::Kind kind) { return std::vector<Plan>(n, Plan{kind, ""}); };
    {
      // The starting point: the README test runs it in the classic flow.
      Draws draws(m_settings.seed, spec.op, rowNumber++);
      addRows(spec, realise(spec, plansOf(Plan::Start), draws), "the README run", draws, false, true);
    }
    // Each argument at its ends, the others at their starting values where
    // their ranges still hold them; each value of an argument of values
    // and each constant. The design-kit flow takes these rows in the larger
    // sample only: in CI it has the corners.
    const bool wide = m_settings.corners;
    for (std::size_t i = 0; i < n; ++i) {
      const ArgumentSpec& a = spec.arguments[i];
      std::vector<std::pair<std::string, std::string>> ends;
      if (a.kind == Kind::Constant) {
        for (const std::string& c : a.constants) ends.emplace_back(c, a.name + " " + c);
      } else {
        const Range r = rangeAt(spec, spec.start, i);
        if (!r.stated) continue;
        if (!r.values.empty()) {
          for (long long v : r.values) ends.emplace_back(std::to_string(v), a.name + " " + std::to_string(v));
        } else {
          ends.emplace_back(std::to_string(r.lo), a.name + " at its low end " + std::to_string(r.lo));
          ends.emplace_back(std::to_string(r.hi), a.name + " at its high end " + std::to_string(r.hi));
        }
      }
      for (const auto& [value, origin] : ends) {
        std::vector<Plan> plans = plansOf(Plan::Start);
        plans[i] = Plan{Plan::Given, value};
        Draws draws(m_settings.seed, spec.op, rowNumber++);
        addRows(spec, realise(spec, plans, draws), origin, draws, true, wide);
      }
    }
    // Double precision, and in the larger sample half precision.
    if (n >= 2 && spec.arguments[0].name == "wE" && spec.arguments[1].name == "wF")
      for (const auto& [wE, wF] : {std::pair<int, int>{5, 10}, {11, 52}}) {
        if (wE == 5 && !wide) continue;
        std::vector<Plan> plans = plansOf(Plan::Start);
        plans[0] = Plan{Plan::Given, std::to_string(wE)};
        plans[1] = Plan{Plan::Given, std::to_string(wF)};
        Draws draws(m_settings.seed, spec.op, rowNumber++);
        addRows(spec, realise(spec, plans, draws), "(" + std::to_string(wE) + "," + std::to_string(wF) + ")", draws,
                true, wide);
      }
    // Every argument at once at its low end, then at its high end: in the
    // design-kit flow, and in the larger sample in the classic flow too.
    for (Plan::Kind kind : {Plan::Lowest, Plan::Highest}) {
      Draws draws(m_settings.seed, spec.op, rowNumber++);
      addRows(spec, realise(spec, plansOf(kind), draws),
              kind == Plan::Lowest ? "every argument at its low end" : "every argument at its high end", draws, wide,
              true);
    }
    // Seeded points inside.
    for (int k = 0; k < m_settings.seededRows; ++k) {
      Draws draws(m_settings.seed, spec.op, 1000 + k);
      addRows(spec, realise(spec, plansOf(Plan::Drawn), draws), "seeded point " + std::to_string(k + 1), draws, true,
              true);
    }
  }

  // ---------------------------------------------------------------- the option axis

  static bool hasFormat(const OperatorSpec& spec) {
    return spec.arguments.size() >= 2 && spec.arguments[0].name == "wE" && spec.arguments[1].name == "wF";
  }

  static std::string formatText(const OperatorSpec& spec, const std::vector<std::string>& values) {
    return hasFormat(spec) ? "(" + values[0] + "," + values[1] + ")" : "";
  }

  // A format of modest widths other than (5,10), (8,23) and (11,52) for the
  // operators of a format (wE, wF), their other arguments at their starting
  // values; for the others a seeded point near the starting one. Its fraction stays within the
  // exponent's bias and above 7 bits, as most cores build it (the ends of
  // the ranges are the argument axis's).
  std::vector<std::string> drawnFormat(const OperatorSpec& spec, Draws& draws) {
    const std::size_t n = spec.arguments.size();
    if (!hasFormat(spec)) return realise(spec, std::vector<Plan>(n, Plan{Plan::Near, ""}), draws);
    std::vector<Plan> plans(n, Plan{Plan::Start, ""});
    const Range e = rangeAt(spec, spec.start, 0);
    for (int attempt = 0;; ++attempt) {
      const long long wE = draws.between(std::max(e.lo, 5ll), std::min(e.hi, 11ll));
      std::vector<std::string> withExponent = spec.start;
      withExponent[0] = std::to_string(wE);
      const Range f = rangeAt(spec, withExponent, 1);
      const long long bias = (1ll << (wE - 1)) - 1;
      const long long wF = draws.between(std::max(f.lo, 8ll), std::min({f.hi, 40ll, bias}));
      const bool common = (wE == 5 && wF == 10) || (wE == 8 && wF == 23) || (wE == 11 && wF == 52);
      if (common && attempt < 8) continue;
      plans[0] = Plan{Plan::Given, std::to_string(wE)};
      plans[1] = Plan{Plan::Given, std::to_string(wF)};
      return realise(spec, plans, draws);
    }
  }

  // The widest format whose input patterns are at most kMostOptionVectors
  // (every argument at its low end for the operators without a format);
  // none where even the narrowest has more.
  std::optional<std::vector<std::string>> fewPatterns(const OperatorSpec& spec, Draws& draws) {
    const std::size_t n = spec.arguments.size();
    const auto few = [&](const std::vector<std::string>& v) {
      const long long count = exhaustiveCount(spec, v, ownOptions(spec, v));
      return count > 0 && count <= kMostOptionVectors;
    };
    if (!hasFormat(spec)) {
      std::vector<std::string> v = realise(spec, std::vector<Plan>(n, Plan{Plan::Lowest, ""}), draws);
      return few(v) ? std::optional(v) : std::nullopt;
    }
    // First the formats whose fraction stays within the bias from 4
    // exponent bits on, as most cores build them, then any.
    const Range e = rangeAt(spec, spec.start, 0);
    for (const bool buildable : {true, false})
      for (long long total = 24; total >= 3; --total)
        for (long long wE = std::max(e.lo, buildable ? 4ll : 2ll); wE <= std::min(e.hi, total - 1); ++wE) {
          std::vector<std::string> withExponent = spec.start;
          withExponent[0] = std::to_string(wE);
          const Range f = rangeAt(spec, withExponent, 1);
          const long long wF = total - wE;
          if (wF < f.lo || wF > f.hi || (buildable && (wF > (1ll << (wE - 1)) - 1 || wF < 2))) continue;
          std::vector<Plan> plans(n, Plan{Plan::Start, ""});
          plans[0] = Plan{Plan::Given, std::to_string(wE)};
          plans[1] = Plan{Plan::Given, std::to_string(wF)};
          std::vector<std::string> v = realise(spec, plans, draws);
          if (few(v)) return v;
        }
    return std::nullopt;
  }

  // The option settings of the operator at the values in the flow: every
  // option of the list the flow reads, with values drawn where it takes
  // some.
  std::vector<OptionSetting> optionSettings(const OperatorSpec& spec, const std::vector<std::string>& values,
                                            Flow flow, Draws& draws) const {
    std::vector<OptionSetting> settings;
    const auto add = [&](std::vector<std::string> words, bool everyPattern = false) {
      settings.push_back({std::move(words), everyPattern});
    };
    const auto number = [](long long v) { return std::to_string(v); };
    add({"-subnormals", "1"});
    add({"-correctRounding"});
    add({"-faithfulRounding"});
    for (int mhz : {1, 100, 500, kMaxFrequencyMHz}) add({"-frequency", number(mhz)});
    std::vector<const Family*> hard;
    for (const Family& f : families()) {
      add({"-target", f.name, "-speedgrade", f.grades[draws.index(f.grades.size())]});
      if (f.hard) hard.push_back(&f);
    }
    const Family* hardFamily = hard.empty() ? nullptr : hard[draws.index(hard.size())];
    if (hardFamily) add({"-target", hardFamily->name, "-enableHardFP", "1"});
    // On the default family, which has no hard blocks.
    add({"-enableHardFP", "1"});
    const std::optional<std::vector<PortRow>> ports = inputPortsAt(spec, values);
    const InputRoom room = ports ? roomOf(*ports) : InputRoom{};
    if (room.floating && room.emin <= room.emax) {
      // The Horner evaluators' inputs stay in their domain.
      long long lowest = std::max(room.emin, -24ll), highest = room.emax;
      if (spec.row->wordCount) {
        const std::vector<std::string> own = ownOptions(spec, values);
        const TestingOptions t = testingOf(own);
        lowest = std::max<long long>(t.expMin, t.expMax - 12);
        highest = t.expMax;
      }
      const long long lo = draws.between(lowest, std::min(highest, std::max(lowest, 1ll)));
      const long long hi = draws.between(lo, std::min(highest, lo + 24));
      add({"-expRange", number(lo), number(hi)});
    }
    add({"-exhaustiveTests"}, true);
    add({"-pipelining", "0"});
    // The design-kit flow takes no special-case vectors.
    if (flow == Flow::Kit) {
      add({"-qnan"});
      return settings;
    }

    const long long specials = specialCount(spec, values, spec.options);
    const bool fewSpecials = specials > 0 && specials <= kMostOptionVectors && !spec.row->wordCount;
    add(fewSpecials ? std::vector<std::string>{"-qnan", "-specialCaseTests"} : std::vector<std::string>{"-qnan"});
    add({"-enable"});
    add({"-splitOutputPorts"});
    add({"-forceRegisters", number(draws.between(1, 7))});
    if (hardFamily)
      add({"-target", hardFamily->name, "-enableHardFP", "1", "-forceRegisters", number(draws.between(1, 7)),
           "-hardFPAddLatency", number(draws.between(0, 6)), "-hardFPMultLatency", number(draws.between(0, 6)),
           "-hardFPMultAddLatency", number(draws.between(0, 6))});
    add({"-genInf", "0"});
    add({"-genNaN", "0"});
    // Bit patterns: of the fixed-point inputs (every one holds them), and
    // past the narrowest one; of positive numbers near 1 of a
    // floating-point input.
    if (room.fixed && room.fixedWidth <= 60) {
      const long long top = (1ll << room.fixedWidth) - 1;
      const long long lo = draws.between(0, top / 2);
      add({"-valRange", number(lo), number(draws.between(lo, top))});
      add({"-valRange", number(top - std::min(top, 3ll)), number(top + 4)});
    } else if (room.floating && room.wE + room.wF <= 60) {
      const long long one = ((1ll << (room.wE - 1)) - 1) << room.wF;
      add({"-valRange", number(one), number(one + (1ll << (room.wF + 1)) - 1)});
    }
    if (fewSpecials && !specialCases(spec, values)) add({"-specialCaseTests"});
    for (int p = 1; p <= 4; ++p) add({"-pipelining", number(p)});
    add({"-dontCareOnReset"});
    add({"-noTruncMult"});
    return settings;
  }

  // The row of the operator at the values in the flow with the settings'
  // options.
  SweepRow optionRow(const OperatorSpec& spec, const std::vector<std::string>& values, Flow flow,
                     const std::vector<const OptionSetting*>& settings, const std::string& where, Draws& draws) const {
    std::vector<std::string> words;
    std::string label;
    for (const OptionSetting* s : settings) {
      words.insert(words.end(), s->words.begin(), s->words.end());
      label += (label.empty() ? "" : " with ") + s->text();
    }
    SweepRow row = baseRow(spec, values, "option " + label + " " + where, draws, flow);
    row.options = withOptions(row.options, words);
    row.axisOptions = optionNamesIn(words);
    return row;
  }

  // The option table of the operator in each flow: each setting alone at
  // the starting point and at a drawn format (the setting of every input
  // pattern at the widest format of few patterns, and at the starting point
  // where its count is refused or small), seeded pairs, and every input
  // pattern with another setting; in CI a seeded sample of it.
  void optionRowsOf(const OperatorSpec& spec) {
    for (Flow flow : {Flow::Classic, Flow::Kit}) {
      if (flow == Flow::Kit && !spec.kit) continue;
      const std::string tag = spec.op + (flow == Flow::Kit ? " in the design-kit flow" : "");
      Draws draws(m_settings.seed, tag, 2000);
      const std::size_t n = spec.arguments.size();
      const std::vector<std::string> start = realise(spec, std::vector<Plan>(n, Plan{Plan::Start, ""}), draws);
      const std::vector<std::string> drawn = drawnFormat(spec, draws);
      const std::optional<std::vector<std::string>> few = fewPatterns(spec, draws);
      const long long startPatterns = exhaustiveCount(spec, start, ownOptions(spec, start));
      const auto where = [&](const std::vector<std::string>& v, const char* otherwise) {
        return hasFormat(spec) ? "at " + formatText(spec, v) : std::string(otherwise);
      };
      std::vector<SweepRow> rows;
      const std::vector<OptionSetting> atStart = optionSettings(spec, start, flow, draws);
      for (const OptionSetting& s : atStart) {
        if (s.everyPattern) {
          if (few) rows.push_back(optionRow(spec, *few, flow, {&s}, where(*few, "at few patterns"), draws));
          if (startPatterns > INT_MAX || (startPatterns > 0 && startPatterns <= kMostOptionVectors))
            rows.push_back(optionRow(spec, start, flow, {&s}, where(start, "at the starting point"), draws));
          continue;
        }
        rows.push_back(optionRow(spec, start, flow, {&s}, where(start, "at the starting point"), draws));
      }
      const std::vector<OptionSetting> atDrawn = optionSettings(spec, drawn, flow, draws);
      std::vector<const OptionSetting*> alone;
      for (const OptionSetting& s : atDrawn)
        if (!s.everyPattern) {
          alone.push_back(&s);
          rows.push_back(optionRow(spec, drawn, flow, {&s}, where(drawn, "at a seeded point"), draws));
        }
      for (int k = 0, tries = 0; k < kOptionPairs && tries < 50 && alone.size() > 1; ++tries) {
        const OptionSetting* a = alone[draws.index(alone.size())];
        const OptionSetting* b = alone[draws.index(alone.size())];
        if (a == b || !pairable(*a, *b)) continue;
        rows.push_back(optionRow(spec, drawn, flow, {a, b}, where(drawn, "at a seeded point"), draws));
        ++k;
      }
      // Every input pattern with another option.
      if (few) {
        const std::vector<OptionSetting> atFew = optionSettings(spec, *few, flow, draws);
        const OptionSetting* every = nullptr;
        std::vector<const OptionSetting*> others;
        for (const OptionSetting& s : atFew) {
          if (s.everyPattern)
            every = &s;
          else
            others.push_back(&s);
        }
        if (every && !others.empty())
          rows.push_back(optionRow(spec, *few, flow, {every, others[draws.index(others.size())]},
                                   where(*few, "at few patterns"), draws));
      }
      if (m_settings.optionRows == kWholeOptionTable || rows.size() <= static_cast<std::size_t>(m_settings.optionRows)) {
        for (SweepRow& row : rows) addUnique(std::move(row));
        continue;
      }
      // The sample: distinct rows drawn in the table's order.
      Draws pick(m_settings.seed, tag, 3000);
      std::set<std::size_t> chosen;
      while (chosen.size() < static_cast<std::size_t>(m_settings.optionRows)) chosen.insert(pick.index(rows.size()));
      for (std::size_t k : chosen) addUnique(std::move(rows[k]));
    }
  }

  // The kinds of vector besides random ones crossed with each option that
  // models the unit's cycles (-enable, -splitOutputPorts, both), in the
  // classic flow at the starting point (every input pattern at few
  // patterns), each kind where the operator has its vectors (the program
  // refuses the others): each kind must reach the bench as it does without
  // the options, with the same expected values. Drawn apart from the option
  // table, which keeps its rows and sample.
  void crossedRowsOf(const OperatorSpec& spec, std::vector<SweepRow>& into) {
    Draws draws(m_settings.seed, spec.op + " with the cycle options", 5000);
    const std::vector<std::string> start =
        realise(spec, std::vector<Plan>(spec.arguments.size(), Plan{Plan::Start, ""}), draws);
    const std::optional<std::vector<std::string>> few = fewPatterns(spec, draws);
    const long long specials = specialCount(spec, start, spec.options);
    const bool fewSpecials = specials > 0 && specials <= kMostOptionVectors && !spec.row->wordCount;
    const componentType code = spec.row->code;
    const bool trigonometric = code == componentCode::FPSinX || code == componentCode::FPCosX ||
                               code == componentCode::FPSinCosX || code == componentCode::FPTanX ||
                               code == componentCode::FPCotX;
    const auto where = [&](const std::vector<std::string>& v, const char* otherwise) {
      return hasFormat(spec) ? "at " + formatText(spec, v) : std::string(otherwise);
    };
    const bool adder = code == componentCode::FPAdd || code == componentCode::FPAddSub ||
                       code == componentCode::FPFusedAddSub;
    for (const std::vector<std::string>& cycles :
         std::vector<std::vector<std::string>>{{"-enable"}, {"-splitOutputPorts"}, {"-enable", "-splitOutputPorts"}}) {
      auto with = [&](std::vector<std::string> kinds) {
        std::vector<std::string> words = cycles;
        words.insert(words.end(), kinds.begin(), kinds.end());
        return OptionSetting{words};
      };
      std::vector<OptionSetting> settings;
      if (fewSpecials) settings.push_back(with({"-specialCaseTests"}));
      if (getHandTestCount(code) > 0) settings.push_back(with({"-handTesting"}));
      if (trigonometric) settings.push_back(with({"-piTesting", "2", "3"}));
      if (adder) settings.push_back(with({"-cancellationTests", "-nearZeroTests", "-nearInfinityTests"}));
      if (code == componentCode::FPMul) settings.push_back(with({"-nearZeroTests"}));
      for (const OptionSetting& s : settings)
        into.push_back(optionRow(spec, start, Flow::Classic, {&s}, where(start, "at the starting point"), draws));
      if (few) {
        OptionSetting every = with({"-exhaustiveTests"});
        every.everyPattern = true;
        into.push_back(optionRow(spec, *few, Flow::Classic, {&every}, where(*few, "at few patterns"), draws));
      }
    }
  }

  // ---------------------------------------------------------------- regression rows

  // A row of a command line as a user typed it (after the program's name).
  void addLine(const std::string& line, const std::string& origin, Expect expect = Expect::PassOrRefusal) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    const auto& names = operatorNames();
    const auto op = std::find_if(words.begin(), words.end(), [&](const std::string& w) {
      return std::find(names.begin(), names.end(), w) != names.end();
    });
    SweepRow row;
    row.op = *op;
    row.flow = std::find(words.begin(), words.end(), "-vorsk") != words.end() ? Flow::Kit : Flow::Classic;
    row.options.assign(words.begin(), op);
    row.arguments.assign(op + 1, words.end());
    row.origin = origin;
    for (const std::string& name : optionNamesIn(row.options))
      if (name != "-testbench" && name != "-randomTests" && name != "-vorsk") row.axisOptions.push_back(name);
    row.expect = expect;
    addUnique(std::move(row));
  }

  // Command lines users ran that went wrong, each with what it must give.
  void regressionRows() {
    // Subnormal inputs or results flushed to zero while the vectors used
    // their values.
    for (const char* op : {"FPCbrt", "FPFloor", "FPCeil", "FPFrac", "FPMod", "FPLdExp", "FPExpM1", "FPSinPiX",
                           "FPTanPiX", "FPArctanPi", "FPHypot", "FPDivSqrt", "FPFusedAddSub", "FPToBool", "FPDim",
                           "FPCotX", "FPHypot3d"})
      for (const char* format : {"7 19", "9 27"})
        addLine(std::string("-testbench 500 -randomTests -subnormals 1 ") + op + " " + format +
                    (std::string(op) == "FPLdExp" ? " 8" : ""),
                "a run with subnormals");
    for (const char* format : {"5 10", "8 23", "11 52"})
      addLine(std::string("-testbench 200 -randomTests -subnormals 1 FPCbrt ") + format, "a run with subnormals");
    // The design-kit flow with subnormals at (9,27), every operator.
    for (const OperatorSpec& spec : m_specs) {
      if (!spec.kit || !hasFormat(spec)) continue;
      std::vector<Plan> plans(spec.arguments.size(), Plan{Plan::Start, ""});
      plans[0] = Plan{Plan::Given, "9"};
      plans[1] = Plan{Plan::Given, "27"};
      Draws draws(m_settings.seed, spec.op, 4000);
      SweepRow row = baseRow(spec, realise(spec, plans, draws), "a run with subnormals", draws, Flow::Kit);
      row.options = withOptions(row.options, {"-subnormals", "1"});
      *(std::find(row.options.begin(), row.options.end(), "-testbench") + 1) = "500";
      row.axisOptions = {"-subnormals"};
      addUnique(std::move(row));
    }
    // Quiet NaNs.
    for (const char* op : {"FPAdd 8 23", "FPMul 7 29", "FPDiv 9 35 0", "FPLn 7 21", "FPSqrt 8 23", "FPExp 7 19"})
      addLine(std::string("-testbench 100 -randomTests -specialCaseTests -qnan ") + op, "a run with quiet NaNs");
    // The Horner evaluators: terms that cancel, special values outside the
    // range asked for, an unrestricted run.
    addLine("-testbench 300 -randomTests -genInf 0 -genNaN 0 -expRange -7 0 FPFusedHornerMulti 6 17 0 2 2 1.0 0.5 "
            "0.25 -1.5 0.75 0.125",
            "a Horner run whose terms cancel");
    addLine("-testbench 300 -randomTests -specialCaseTests -genInf 0 -genNaN 0 -expRange -6 1 FPFusedHorner 7 21 0 3 "
            "1.5 -0.25 0.125 0.0625",
            "a Horner run with special values");
    addLine("-testbench 300 -randomTests -specialCaseTests -genInf 0 -genNaN 0 -expRange -6 1 FPFusedHornerMulti 7 "
            "21 0 3 1 1.5 -0.25 0.125 0.0625",
            "a Horner run with special values");
    addLine("-testbench 300 -randomTests FPFusedHorner 8 23 0 3 1.0 0.5 0.25 0.125", "an unrestricted Horner run");
    // The expert adders' architectures and ones' complement, and ties to
    // even with the dual path, which the usage says it does not take.
    for (const char* op : {"FPAddExpert 7 29", "FPSubExpert 9 35", "FPAddSubExpert 9 35"})
      for (const char* form : {"0 0 0", "0 1 0", "0 0 1"})
        addLine(std::string("-testbench 40 -randomTests -specialCaseTests ") + op + " " + form,
                "an expert adder's form");
    for (const char* mhz : {"100", "500"})
      for (const char* form : {"0 0 0", "0 1 0", "0 0 1"})
        addLine(std::string("-frequency ") + mhz + " -testbench 40 -randomTests FPAddExpert 11 52 " + form,
                "an expert adder's form");
    addLine("-testbench 40 -randomTests FPAddExpert 7 29 1 1 0", "ties to even with the dual path", Expect::Refusal);
    // A quotient of equal fractions where it is the smallest normal number
    // (1 at (2,23)) came out 0.
    addLine("-testbench 40 -randomTests -specialCaseTests FPDivSqrt 2 23", "a quotient at the smallest normal number");
    addLine("-vorsk -testbench 500 -randomTests FPDivSqrt 2 23", "a quotient at the smallest normal number");
    // Runs without a bench write the design only.
    addLine("FPAdd 7 29", "a run without a bench", Expect::DesignOnly);
    addLine("-vorsk FPAdd 7 29", "a run without a bench", Expect::DesignOnly);
  }

  SweepSettings m_settings;
  std::vector<OperatorSpec> m_specs;
  std::set<std::string> m_seen;
  SweepTable m_table;
};

// ---------------------------------------------------------------- outcomes

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The first line of the text that holds the part, without its line end.
std::string lineWith(const std::string& text, const std::string& part) {
  const std::size_t at = text.find(part);
  if (at == std::string::npos) return "";
  const std::size_t begin = text.rfind('\n', at);
  const std::size_t end = text.find('\n', at);
  return text.substr(begin == std::string::npos ? 0 : begin + 1,
                     (end == std::string::npos ? text.size() : end) - (begin == std::string::npos ? 0 : begin + 1));
}

// A refusal the program gives by design: a command-line check naming the
// operator, or a core that cannot be built for the format or from its
// coefficients.
std::string refusalOf(const std::string& out) {
  for (const char* part : {"    Operator '", "    Option '", "    The value '", " cannot be built for the format ",
                           " cannot be built from its coefficients", " does not meet the exponents of input "}) {
    const std::string line = lineWith(out, part);
    if (!line.empty()) return line;
  }
  return "";
}

// The last lines that say what went wrong.
std::string errorLines(const std::string& out, const std::string& err) {
  std::string lines;
  std::istringstream in(out + "\n" + err);
  for (std::string line; std::getline(in, line);)
    if (contains(line, "rror") || contains(line, "estriction") || contains(line, "annot") || contains(line, "failed"))
      lines += (lines.empty() ? "" : " | ") + line;
  if (lines.size() > 600) lines = lines.substr(0, 600) + " ...";
  return lines.empty() ? "(no message)" : lines;
}

} // namespace

// ---------------------------------------------------------------- public

SweepSettings ciSettings() { return {kCiSeed, kCiSeededRows, kCiVectors, false, true, kCiOptionRows}; }

SweepSettings environmentSettings() {
  SweepSettings s = ciSettings();
  if (auto v = environmentNumber("ARITHFORGE_SWEEP_SEED")) s.seed = static_cast<std::uint64_t>(*v);
  const auto size = environmentNumber("ARITHFORGE_SWEEP_SIZE");
  if (size) {
    s.seededRows = static_cast<int>(std::max(0ll, *size));
    s.corners = true;
  }
  if (const char* options = std::getenv("ARITHFORGE_SWEEP_OPTIONS")) {
    if (std::string(options) == "all") {
      s.optionRows = kWholeOptionTable;
      s.argumentAxis = size.has_value();
    } else if (auto v = environmentNumber("ARITHFORGE_SWEEP_OPTIONS")) {
      s.optionRows = static_cast<int>(std::max(0ll, *v));
    }
  }
  if (auto v = environmentNumber("ARITHFORGE_SWEEP_VECTORS")) s.vectors = static_cast<int>(std::max(1ll, *v));
  return s;
}

std::vector<std::string> SweepRow::commandLine() const {
  std::vector<std::string> line = options;
  line.push_back(op);
  line.insert(line.end(), arguments.begin(), arguments.end());
  return line;
}

std::string SweepRow::text() const {
  std::string text = "arithforge";
  for (const std::string& word : commandLine()) text += " " + word;
  return text;
}

bool SweepRow::hasArgument(const std::string& name) const {
  const OperatorRow* row = findOperatorRow(op);
  return row && std::find(row->arguments.begin(), row->arguments.end(), name) != row->arguments.end();
}

long long SweepRow::argument(const std::string& name) const {
  const OperatorRow* row = findOperatorRow(op);
  if (row)
    for (std::size_t i = 0; i < row->arguments.size() && i < arguments.size(); ++i)
      if (row->arguments[i] == name) return std::stoll(arguments[i]);
  ADD_FAILURE() << "the operator '" << op << "' has no argument '" << name << "'";
  return 0;
}

SweepTable buildSweepTable(const SweepSettings& settings) { return TableBuilder(settings).build(); }

unsigned timeLimitOf(const SweepRow& row) {
  const ExpectedFailure* expected = expectedFailureOf(row);
  return expected ? expected->timeLimit : 0;
}

namespace {

// What a run without -testbench left besides its design: a bench, test
// vectors or an empty folder; "no design" when it wrote no VHDL.
std::string beyondTheDesign(const std::filesystem::path& directory) {
  std::string extra;
  bool design = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string name = entry.path().lexically_relative(directory).string();
    const std::string file = entry.path().filename().string();
    const bool bench = file.size() > 7 && file.substr(file.size() - 7) == "_tb.vhd";
    if (entry.is_directory() && std::filesystem::is_empty(entry.path()))
      extra += (extra.empty() ? "" : ", ") + name + "/ (empty)";
    else if (bench || entry.path().extension() == ".stm")
      extra += (extra.empty() ? "" : ", ") + name;
    else if (entry.path().extension() == ".vhd")
      design = true;
  }
  if (!design) return "no design";
  return extra;
}

// The refusal of an option row: the last line of the output when it names
// one of the row's options.
std::string optionRefusalOf(const SweepRow& row, const std::string& out) {
  std::istringstream in(out);
  std::string last;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) last = line;
  for (const std::string& option : row.axisOptions)
    if (contains(last, option)) return last;
  return "";
}

} // namespace

namespace {

bool hasWord(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// A classic row with -enable or -splitOutputPorts against the same command
// line without them, generated beside it: the responses of the vectors the
// unit takes must be the plain run's, value for value. Empty when they are,
// else what differs.
std::string compareWithThePlainRun(const SweepRow& row, const std::filesystem::path& directory,
                                   const std::filesystem::path& plain, unsigned timeLimit) {
  std::vector<std::string> line;
  for (const std::string& word : row.commandLine())
    if (word != "-enable" && word != "-splitOutputPorts") line.push_back(word);
  std::filesystem::create_directories(plain);
  const arithforge_flow_test::ProgramRun run = arithforge_flow_test::runProgram(line, plain, timeLimit);
  if (run.status != 0)
    return "the run without -enable and -splitOutputPorts ended with status " + std::to_string(run.status) + ": " +
           errorLines(run.out, run.err);
  const auto expected = arithforge_flow_test::takenResponses(plain, false);
  const auto taken = arithforge_flow_test::takenResponses(directory, hasWord(row.options, "-enable"));
  if (expected.empty() || taken.size() != expected.size())
    return "the unit takes " + std::to_string(taken.size()) + " responses, the run without -enable and "
           "-splitOutputPorts has " + std::to_string(expected.size());
  for (std::size_t n = 0; n < taken.size(); ++n)
    if (taken[n] != expected[n])
      return "the response of vector " + std::to_string(n + 1) + " of " + std::to_string(taken.size()) +
             " differs from the run without -enable and -splitOutputPorts";
  return "";
}

} // namespace

RowResult runSweepRow(const SweepRow& row, const std::filesystem::path& parent, unsigned timeLimit) {
  const unsigned generationLimit = timeLimit > 0 ? timeLimit : kGenerationTimeLimit;
  const unsigned ghdlLimit = timeLimit > 0 ? timeLimit : kGhdlTimeLimit;
  static int counter = 0;
  const auto started = std::chrono::steady_clock::now();
  const std::filesystem::path directory = parent / ("row" + std::to_string(++counter));
  std::filesystem::create_directories(directory);
  RowResult result;
  const arithforge_flow_test::ProgramRun program =
      arithforge_flow_test::runProgram(row.commandLine(), directory, generationLimit);
  const std::string counted = row.flow == Flow::Kit ? "Should have generated " : "Finished generating testbench having ";
  const int cases = arithforge_flow_test::printedNumber(program.out, counted);
  std::string refusal = refusalOf(program.out);
  if (refusal.empty()) refusal = optionRefusalOf(row, program.out);
  if (program.timedOut) {
    result.detail = "generation did not end within " + std::to_string(generationLimit) + " s";
  } else if (program.status == 255 && !refusal.empty()) {
    result.outcome = Outcome::Refused;
    result.detail = refusal;
    if (!std::filesystem::is_empty(directory)) {
      result.outcome = Outcome::Failed;
      result.detail = "refused (" + refusal + ") but left files in its folder";
    }
  } else if (program.status != 0) {
    result.detail = "generation exited with status " + std::to_string(program.status) + ": " +
                    errorLines(program.out, program.err);
  } else if (row.expect == Expect::DesignOnly) {
    const std::string extra = beyondTheDesign(directory);
    result.outcome = extra.empty() ? Outcome::Passed : Outcome::Failed;
    result.detail = extra.empty() ? "wrote the design only" : "a run without -testbench wrote " + extra;
  } else if (cases <= 0 && !(cases == 0 && writesNoVectors(row.op))) {
    result.detail = "generation wrote no test vectors: " + errorLines(program.out, program.err);
  } else if (const std::string differs =
                 row.flow == Flow::Classic && cases > 0 &&
                         (hasWord(row.options, "-enable") || hasWord(row.options, "-splitOutputPorts"))
                     ? compareWithThePlainRun(row, directory, parent / ("row" + std::to_string(counter) + "plain"),
                                              generationLimit)
                     : std::string();
             !differs.empty()) {
    result.detail = differs;
  } else {
    const mqx::testing::GhdlRun sim = mqx::testing::runGhdl(
        directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb", ghdlLimit);
    if (sim.timedOut) {
      result.detail = "bench: GHDL did not end within " + std::to_string(ghdlLimit) + " s";
    } else if (cases == 0) {
      // The bench of an operator without vectors stops at its missing
      // stimulus file once its VHDL has been analysed and elaborated.
      const bool ran = sim.step == "run" && contains(sim.output, "cannot open the stimulus file");
      result.outcome = ran ? Outcome::NoVectors : Outcome::Failed;
      if (!ran) result.detail = "bench: " + sim.describe();
    } else if (sim.passed()) {
      result.outcome = Outcome::Passed;
      result.detail = "checked " + std::to_string(sim.checked) + " cycles";
    } else {
      std::string described = sim.describe();
      if (described.size() > 1500) described = described.substr(0, 1500) + " ...";
      result.detail = "bench: " + described;
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  std::filesystem::remove_all(parent / ("row" + std::to_string(counter) + "plain"), ignored);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

const ExpectedFailure* expectedFailureOf(const SweepRow& row) {
  for (const ExpectedFailure& e : expectedSweepFailures())
    if (e.matches(row)) return &e;
  return nullptr;
}

std::string judgeRow(const SweepRow& row, const RowResult& result) {
  return judgeRow(row, result, expectedFailureOf(row));
}

std::string judgeRow(const SweepRow& row, const RowResult& result, const ExpectedFailure* expected) {
  const std::string name = row.text() + "  [" + row.origin + "]";
  if (!expected) {
    if (result.outcome == Outcome::Failed) return name + "\n    " + result.detail;
    if (row.expect == Expect::Refusal && result.outcome != Outcome::Refused)
      return name + "\n    is built, but the program must refuse it";
    return "";
  }
  if (result.outcome == Outcome::Failed && contains(result.detail, expected->detail)) return "";
  if (result.outcome == Outcome::Failed)
    return name + "\n    listed as failing for \"" + expected->fault + "\" (\"" + expected->detail +
           "\") but fails otherwise: " + result.detail;
  // A row that must be refused is listed while it is built.
  if (row.expect == Expect::Refusal && result.outcome != Outcome::Refused) return "";
  return name + "\n    listed as failing for \"" + expected->fault + "\" but " +
         (result.outcome == Outcome::Refused ? "is refused by design (" + result.detail + ")" : "now passes") +
         ": take it off the list of expected failures";
}

// ---------------------------------------------------------------- faults known and being mended

std::vector<ExpectedFailure> readExpectedFailures(const std::string& text) {
  std::vector<ExpectedFailure> list;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("fault: ", 0) == 0) {
      list.push_back({line.substr(7), "", nullptr});
      continue;
    }
    if (list.empty()) {
      ADD_FAILURE() << "the list of known faults has a line before its first fault: " << line;
      continue;
    }
    if (line.rfind("detail: ", 0) == 0)
      list.back().detail = line.substr(8);
    else
      list.back().rows.push_back(line);
  }
  for (ExpectedFailure& e : list) {
    const std::set<std::string> rows(e.rows.begin(), e.rows.end());
    e.matches = [rows](const SweepRow& row) { return rows.count(row.text().substr(std::string("arithforge ").size())) > 0; };
  }
  return list;
}

const std::vector<ExpectedFailure>& expectedSweepFailures() {
  static const std::vector<ExpectedFailure> list = readExpectedFailures(arithforge_flow_test::readWholeFile(
      ostrel_test::sourceDir() + "/tests/tools/arithforge/sweep_known_faults.txt"));
  return list;
}

} // namespace arithforge_sweep
