// Readers of command-line texts.

#include "cmd_tools/command_text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cmd_tools/classic_flow.h"
#include "cmd_tools/run_trace.h"
#include "device/device.h"

// Turns option texts into numbers, names and device choices, and stops the run with a message when
// one is unacceptable. commandLineWideInteger does the strict parsing for whole numbers;
// commandLineInteger, optionInteger and optionFlag add their range checks on its result. The
// refusals built here end in refuseCommandLine, which throws, so the code after a failed check can
// rely on the checked condition. Device requests are compared with a family list that is loaded
// once and shared by the check and its message. The remaining functions compose messages for
// contradictory or empty test requests and check names for operators and models.
long long commandLineWideInteger(const std::string& text, const std::string& owner) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // Marks where the digits must start. If the scan below does not move past it, as for "-" or "",
  // there was no digit and the text is refused.
  const std::size_t digits = at;
  // Saturates far beyond 32 bits: the callers only ask whether it fits.
  constexpr long long kLimit = LLONG_MAX / 10 - 10;
  long long value = 0;
  // The largest value still multiplied is 922337203685477570, which gives at most
  // 9223372036854775709, so the step cannot overflow. Once saturated, the value stays above kLimit
  // and further digits leave it at LLONG_MAX.
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
    value = value > kLimit ? LLONG_MAX : value * 10 + (text[at] - '0');
  std::size_t end = at;
  while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  // Another word read as 0 (an option name after "-testbench", say) or a
  // number with more after it ("1e6", "0.5") would be taken silently.
  if (at == digits || end != text.size())
    refuseCommandLine("    The value '" + printableText(text) + "' of " + owner + " is not a whole number\n");
  // A saturated magnitude has to become LLONG_MIN explicitly, because negating LLONG_MAX gives a
  // number one above it.
  return negative ? (value == LLONG_MAX ? LLONG_MIN : -value) : value;
}

int commandLineInteger(const std::string& text, const std::string& owner) {
  const long long value = commandLineWideInteger(text, owner);
  // The test has to come before the cast, which would otherwise change the number: 3000000000 is
  // refused here, while -2147483648 still passes. Saturated values fall outside as well.
  if (value > INT_MAX || value < INT_MIN)
    refuseCommandLine("    The value '" + printableText(text) + "' of " + owner + " does not fit 32 bits\n");
  return static_cast<int>(value);
}

// Unlike commandLineNumber this never refuses: strtod takes the leading number and ignores the
// rest, so "1.5x" gives 1.5.
double commandLineReal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::optional<double> commandLineNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  // strtod leaves end at the start when it converts nothing, which is how "" and "x" are told
  // apart from a real 0.
  if (end == begin) return std::nullopt;
  while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end))) ++end;
  // The length comparison catches a text with an embedded null character, where c_str() appears to
  // end early. The finite test turns away "inf" and "nan", which strtod accepts, and "1e999",
  // which overflows to infinity.
  if (*end != '\0' || static_cast<std::size_t>(end - begin) != text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

namespace {

std::string joinedNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + printableText(name);
  return text;
}

// The description is read once per process: a run asks before each
// device, the tests before every run.
const std::vector<device::DescribedFamily>& describedFamilies() {
  // Filled on the first call; later calls return a reference to the same vector, so callers may
  // keep it.
  static const std::vector<device::DescribedFamily> families = device::deviceFactory.GetDescribedFamilies();
  return families;
}

} // namespace

std::string describedFamiliesText() {
  std::string text;
  for (const device::DescribedFamily& f : describedFamilies())
    text += (text.empty() ? "" : ", ") + f.name + " (speed grades " + joinedNames(f.speedGrades) + ")";
  return text;
}

void requireDescribedDevice(const std::string& family, const std::string& grade) {
  const std::vector<device::DescribedFamily>& families = describedFamilies();
  // No description to check against: the request names why.
  if (families.empty()) {
    // An empty family list must not reach the loop below, which would refuse every family and list
    // none as an alternative.
    requestDevice(family, "", grade);
    return;
  }
  for (const device::DescribedFamily& f : families) {
    // The first family whose name matches decides: its grade is either accepted or refused, and
    // later families are not tried.
    if (!device::familyNameMatches(f.name, family)) continue;
    // These three grades are accepted for every family, whether or not its description lists them.
    if (grade == "fast" || grade == "medium" || grade == "slow") return;
    if (std::find(f.speedGrades.begin(), f.speedGrades.end(), grade) != f.speedGrades.end()) return;
    refuseCommandLine("    The speed grade '" + printableText(grade) + "' is not one of the target family '" + f.name +
                      "': give -speedgrade with one of " + joinedNames(f.speedGrades) + ", fast, medium or slow\n");
  }
  refuseCommandLine("    The target family '" + printableText(family) +
                    "' is not in the device descriptions: give -target with one of " + describedFamiliesText() +
                    " (a name may also be written without its spaces)\n");
}

// An empty result means the error is not one this function rewords, so the caller has to test for
// it before printing.
std::string operatorRefusalOfCore(const std::string& id, const std::string& text, const std::string& operatorName) {
  if (operatorName.empty() || (id != "NOMORA_FORMAT_UNSUPPORTED" && id != "NOMORA_HORNER_COEFFICIENTS_UNSUPPORTED"))
    return "";
  const std::size_t at = text.find(" cannot be built ");
  if (text.rfind("The function core ", 0) != 0 || at == std::string::npos) return "";
  // The cut keeps the leading blank of " cannot be built ", so the text joins directly to the
  // quoted name. "The function core X cannot be built for this format." becomes "Operator
  // 'FPMultAdd' cannot be built for this format".
  std::string reason = text.substr(at);
  while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) reason.pop_back();
  return "    Operator '" + operatorName + "'" + reason + "\n";
}

std::string namedOperator(const std::vector<std::string>& args) {
  const std::vector<std::string>& names = operatorNames();
  for (const std::string& arg : args) {
    // The canonical spelling is both looked up and returned, so the result can differ from the
    // argument as typed.
    const std::string name = canonicalOperatorName(arg);
    if (std::find(names.begin(), names.end(), name) != names.end()) return name;
  }
  return "";
}

void refuseCommandLine(const std::string& message) {
  // The refusal alone: the lines the run held go.
  discardTrace();
  std::fputs(message.c_str(), stdout);
  // Throwing means control does not come back to the caller, which is why the checks in this file
  // need no return after a refusal.
  throw ArithforgeStop{-1};
}

void requireOptionInRange(const std::string& option, const std::string& what, long long value, long long lo,
                          long long hi, const std::string& text) {
  // Both bounds are inclusive, so lo and hi themselves pass.
  if (value < lo || value > hi)
    refuseCommandLine("    Option '" + option + "' needs " + what + " from " + std::to_string(lo) + " to " +
                      std::to_string(hi) + ", got " + (text.empty() ? std::to_string(value) : printableText(text)) +
                      "\n");
}

int optionInteger(const std::string& option, const std::string& what, const std::string& text, long long lo,
                  long long hi) {
  // Read without the 32-bit limit so that a number too large for an int still gets the message
  // that states the option's range.
  const long long v = commandLineWideInteger(text, "option '" + option + "'");
  // Beyond 32 bits the text is shown as typed, because the value may be saturated:
  // 99999999999999999999 would otherwise be reported as 9223372036854775807. Within 32 bits the
  // parsed value is shown, so "+007" reads as 7.
  requireOptionInRange(option, what, v, lo, hi, v > INT_MAX || v < INT_MIN ? text : std::string());
  // The cast keeps the value only when lo and hi themselves fit an int, which the caller has to
  // ensure.
  return static_cast<int>(v);
}

bool optionFlag(const std::string& option, const std::string& text) {
  // The range 0 to 1 makes "2" a refusal instead of another way to say on.
  return optionInteger(option, "a value (0 off, 1 on)", text, 0, 1) == 1;
}

float errorBoundValue(const std::string& option, const std::string& text) {
  const std::optional<double> u = commandLineNumber(text);
  // The test for a missing number comes first because the others dereference it. Values between
  // 0.5 and 1, such as 0.75, are refused, while 1.5 is accepted.
  if (!u || !(*u == 0.5 || (*u >= 1.0 && *u <= kMaxErrorBound)))
    refuseCommandLine("    Option '" + option + "' needs a bound of 0.5 (correct rounding) or from 1 to " +
                      std::to_string(kMaxErrorBound) + " units in the last place, got " + printableText(text) + "\n");
  // Rounding to float cannot leave the accepted range, since 0.5, 1 and 2 to the power 30 are
  // exact floats: 1073741823 becomes 1073741824, the upper bound itself.
  return static_cast<float>(*u);
}

void refuseContradictingOptions(const std::string& first, const std::string& second, const std::string& advice) {
  // The advice follows "give one" directly, so a non-empty one has to bring its own leading blank
  // or punctuation.
  refuseCommandLine("    Options '" + first + "' and '" + second + "' contradict each other: give one" + advice + "\n");
}

void requireOrderedExponentRange(long long eMin, long long eMax) {
  // Equal bounds pass, leaving a range of one exponent.
  if (eMin > eMax)
    refuseCommandLine("    Option '-expRange' needs eMin at most eMax, got " + std::to_string(eMin) + " and " +
                      std::to_string(eMax) + "\n");
}

void refuseTestBenchWithoutVectors(long long count, const std::string& kinds, const std::string& givenWithout) {
  const std::string none = givenWithout.empty()
                               ? " but no kind of test vector"
                               : " but the kinds of test vector given write none (" + givenWithout + ")";
  refuseCommandLine("    Option '-testbench' asks for " + std::to_string(count) + " test cases" + none +
                    ": add -randomTests for random vectors" + (kinds.empty() ? "" : " (or " + kinds + ")") + "\n");
}

void refuseKindsWithoutVectors(const std::string& operatorName, const std::vector<KindWithoutVectors>& kinds) {
  if (kinds.empty()) return;
  std::string others;
  // Starts at 1 because the first kind is already named with its reason and remedy. With three
  // kinds the others read as the second, a comma and the third.
  for (std::size_t k = 1; k < kinds.size(); ++k) others += (k == 1 ? "" : ", ") + kinds[k].option;
  refuseCommandLine("    Option '" + kinds.front().option + "' writes no test vector for operator '" + operatorName +
                    "': " + kinds.front().reason + "; " + kinds.front().remedy +
                    (others.empty() ? "" : " (nor does " + others + " write any)") + "\n");
}

void refuseEmptyTestBench(const std::string& kinds) {
  refuseCommandLine("    Option '-testbench' 0 writes no test bench, yet test vectors are asked for (" + kinds +
                    "): give a count of 1 or more test cases, or no kind of test vector\n");
}

namespace {

// The reserved words of VHDL-2008, in lower case.
const char* const kReservedWords[] = {
    "abs",        "access",    "after",     "alias",     "all",       "and",       "architecture", "array",
    "assert",     "assume",    "assume_guarantee",       "attribute", "begin",     "block",        "body",
    "buffer",     "bus",       "case",      "component", "configuration",         "constant",     "context",
    "cover",      "default",   "disconnect",            "downto",    "else",      "elsif",        "end",
    "entity",     "exit",      "fairness",  "file",      "for",       "force",     "function",     "generate",
    "generic",    "group",     "guarded",   "if",        "impure",    "in",        "inertial",     "inout",
    "is",         "label",     "library",   "linkage",   "literal",   "loop",      "map",          "mod",
    "nand",       "new",       "next",      "nor",       "not",       "null",      "of",           "on",
    "open",       "or",        "others",    "out",       "package",   "parameter", "port",         "postponed",
    "procedure",  "process",   "property",  "protected", "pure",      "range",     "record",       "register",
    "reject",     "release",   "rem",       "report",    "restrict",  "restrict_guarantee",        "return",
    "rol",        "ror",       "select",    "sequence",  "severity",  "shared",    "signal",       "sla",
    "sll",        "sra",       "srl",       "strong",    "subtype",   "then",      "to",           "transport",
    "type",       "unaffected",            "units",     "until",     "use",       "variable",     "vmode",
    "vprop",      "vunit",     "wait",      "when",      "while",     "with",      "xnor",         "xor"};

} // namespace

bool isUsableModelName(const std::string& name) {
  // The empty test must stay first, since front() and back() need at least one character.
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name.front())) || name.back() == '_') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Bytes from 0x80 up are refused explicitly because isalnum depends on the locale and may
    // accept some of them. This also covers a first letter that isalpha let through.
    if (c >= 0x80 || !(std::isalnum(c) || c == '_')) return false;
    // Looks back one character, so "a__b" fails at its second underscore, while "a_b" passes.
    if (c == '_' && i > 0 && name[i - 1] == '_') return false;
  }
  // VHDL identifiers ignore case, so "Entity" clashes with the reserved word too. The comparison
  // is exact, so entries added to the table must be in lower case.
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::none_of(std::begin(kReservedWords), std::end(kReservedWords),
                      [&](const char* word) { return lower == word; });
}

// A negative index would put a minus sign into the name, which a basic VHDL identifier cannot
// hold, so the index has to be 0 or more.
std::string indexedName(const std::string& prefix, int index) { return prefix + std::to_string(index); }
