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
#include "cmd_tools/kit_flow_operators.h"
#include "cmd_tools/operator_rows.h"
#include "cmd_tools/stimulus_generators.h"
#include "mqx_common/testing/ghdl.h"
#include "readme_runs.h"
#include "vorsk/generator_types.h"

namespace arithforge_sweep {

namespace {

// ---------------------------------------------------------------- settings

constexpr std::uint64_t kCiSeed = 0x5eedc0de2026ull;
constexpr int kCiSeededRows = 1;
constexpr int kCiVectors = 40;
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

// How a row plans an argument's value.
struct Plan {
  enum Kind { Start, Lowest, Highest, Given, Drawn } kind = Start;
  std::string given;
};

class TableBuilder {
public:
  explicit TableBuilder(const SweepSettings& settings) : m_settings(settings) {}

  SweepTable build() {
    collectOperators();
    for (const OperatorSpec& spec : m_specs) rowsOf(spec);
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
  std::vector<std::string> realise(const OperatorSpec& spec, const std::vector<Plan>& plans, Draws& draws) {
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
        values.push_back(p.kind == Plan::Drawn ? drawnConstant(draws) : start);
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
      if (p.kind == Plan::Drawn && !r.values.empty()) {
        v = r.values[draws.index(r.values.size())];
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
  std::vector<std::string> wordsOf(const OperatorSpec& spec, const std::vector<std::string>& values, Draws& draws) {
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

  // Whether the special values in every combination go into the row's
  // bench: few enough, and inputs whose special values the operator takes.
  bool specialCases(const OperatorSpec& spec, const std::vector<std::string>& values) const {
    // The Horner evaluators take no special values, the roots told their
    // input is in [1, 2) no other values.
    if (spec.row->wordCount || valueOf(spec, values, "inputInOneTwo") > 0) return false;
    CaseValues v;
    for (std::size_t i = 0; i < spec.arguments.size(); ++i) {
      if (spec.arguments[i].kind == Kind::Constant) continue;
      const long long value = std::stoll(values[i]);
      if (value < INT_MIN || value > INT_MAX) return false;
      v.set(spec.arguments[i].name, static_cast<int>(value));
    }
    // Formats outside the program's ranges are refused before any port.
    for (std::size_t i = 0; i < spec.arguments.size(); ++i) {
      const std::string& name = spec.arguments[i].name;
      const long long value = spec.arguments[i].kind == Kind::Constant ? 0 : std::stoll(values[i]);
      const bool width = name.rfind("w", 0) == 0 || name.rfind("prec", 0) == 0;
      if (width && (value < 1 || value > 128)) return false;
    }
    try {
      PortSpecList inputs;
      std::vector<PortRow> ports = spec.row->inputs(v);
      for (PortRow& port : ports) inputs.emplace_back(port.name, port.type.get());
      TestingOptions t;
      t.subnormals = std::find(spec.options.begin(), spec.options.end(), "-subnormals") != spec.options.end();
      const simulation::MPZ count = exactSpecialCasesTestCount(inputs, t);
      return mpz_cmp_si(count.get(), kMostSpecialVectors) <= 0;
    } catch (...) {
      return false;
    }
  }

  void addRows(const OperatorSpec& spec, const std::vector<std::string>& values, const std::string& origin,
               Draws& draws, bool classic, bool kit) {
    const std::vector<std::string> words = wordsOf(spec, values, draws);
    std::vector<std::string> arguments = values;
    arguments.insert(arguments.end(), words.begin(), words.end());
    const std::vector<std::string> own = ownOptions(spec, values);
    const std::string count = std::to_string(m_settings.vectors);
    if (classic) {
      SweepRow row{spec.op, Flow::Classic, own, arguments, origin};
      row.options.insert(row.options.end(), {"-testbench", count, "-randomTests"});
      if (specialCases(spec, values)) row.options.push_back("-specialCaseTests");
      addUnique(std::move(row));
    }
    if (kit && spec.kit) {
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
      addUnique(std::move(row));
    }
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

SweepSettings ciSettings() { return {kCiSeed, kCiSeededRows, kCiVectors, false}; }

SweepSettings environmentSettings() {
  SweepSettings s = ciSettings();
  if (auto v = environmentNumber("ARITHFORGE_SWEEP_SEED")) s.seed = static_cast<std::uint64_t>(*v);
  if (auto v = environmentNumber("ARITHFORGE_SWEEP_SIZE")) {
    s.seededRows = static_cast<int>(std::max(0ll, *v));
    s.corners = true;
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
  if (program.timedOut) {
    result.detail = "generation did not end within " + std::to_string(generationLimit) + " s";
  } else if (program.status == 255 && !refusalOf(program.out).empty()) {
    result.outcome = Outcome::Refused;
    result.detail = refusalOf(program.out);
  } else if (program.status != 0) {
    result.detail = "generation exited with status " + std::to_string(program.status) + ": " +
                    errorLines(program.out, program.err);
  } else if (cases <= 0 && !(cases == 0 && writesNoVectors(row.op))) {
    result.detail = "generation wrote no test vectors: " + errorLines(program.out, program.err);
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
  if (!expected) return result.outcome == Outcome::Failed ? name + "\n    " + result.detail : "";
  if (result.outcome == Outcome::Failed && contains(result.detail, expected->detail)) return "";
  if (result.outcome == Outcome::Failed)
    return name + "\n    listed as failing for \"" + expected->fault + "\" (\"" + expected->detail +
           "\") but fails otherwise: " + result.detail;
  return name + "\n    listed as failing for \"" + expected->fault + "\" but " +
         (result.outcome == Outcome::Refused ? "is refused by design (" + result.detail + ")" : "now passes") +
         ": take it off the list of expected failures";
}

// ---------------------------------------------------------------- faults known and being mended

// Each entry names the fault and the rows it fails, with what their failure
// holds ("" for any failure). An entry comes before the wider ones that
// would also match its rows.
const std::vector<ExpectedFailure>& expectedSweepFailures() {
  static const std::vector<ExpectedFailure> list = {
      // (none known)
  };
  return list;
}

} // namespace arithforge_sweep
