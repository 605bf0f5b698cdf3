// The operator table of the design-kit flow and the reading of the
// operator from the command line.

#include "cmd_tools/kit_flow_operators.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cmd_tools/classic_flow.h"
#include "cmd_tools/command_text.h"
#include "cmd_tools/operator_rows.h"
#include "cmd_tools/operator_table.h"
#include "cmd_tools/restriction.h"
#include "cmd_tools/run_trace.h"
#include "vorsk/generator_types.h"

// ---------------------------------------------------------------- rules

TypeParamFP::TypeParamFP(std::int32_t i, std::int32_t j) {
  // The numbers kept are positions in the operator's parameter list, not widths: kitTypeOf looks
  // up the exponent width at the first and the fraction width at the second. A rule of (0, 1) with
  // parameters 8 and 23 gives an 8-bit exponent and a 23-bit fraction.
  push_back(i);
  push_back(j);
}

TypeParamFXP::TypeParamFXP(std::int32_t i, std::int32_t j, std::int32_t k) {
  // Positions again, in the order width, fraction, sign; kitTypeOf depends on this order.
  push_back(i);
  push_back(j);
  push_back(k);
}

TypeParamUnsigned::TypeParamUnsigned(std::int32_t i) { push_back(i); }
TypeParamSigned::TypeParamSigned(std::int32_t i) { push_back(i); }
// Unlike the rules above, the number kept here and in the signed counterpart is the width itself,
// so the port has the same width whatever the command line says.
TypeParamUnsignedVal::TypeParamUnsignedVal(std::int32_t w) { push_back(w); }
TypeParamSignedVal::TypeParamSignedVal(std::int32_t w) { push_back(w); }

// Turns a port's rule into a newly allocated type for the parameters p. The caller owns the
// result; in a port list it is freed by releasePortTypes. A null rule kind match gives a null
// pointer, and fetchUnitOperator then adds no port.
vorsk::Type* kitTypeOf(const TypeParam& rule, const std::vector<int>& p) {
  // Reads the parameter that the rule's k-th position points to. A missing entry, a negative
  // position or one past the end of p yields 0 instead of an invalid access.
  auto at = [&](std::size_t k) {
    const std::int32_t position = k < rule.size() ? rule[k] : -1;
    return position >= 0 && static_cast<std::size_t>(position) < p.size() ? p[static_cast<std::size_t>(position)] : 0;
  };
  if (dynamic_cast<const TypeParamFP*>(&rule))
    return new vorsk::FloatingPoint(static_cast<unsigned>(at(0)), static_cast<unsigned>(at(1)));
  // Only a sign parameter of exactly 1 makes the port signed; 0, -1 or a position without a
  // parameter makes it unsigned.
  if (dynamic_cast<const TypeParamFXP*>(&rule)) return new vorsk::FixedPoint(at(0), at(1), at(2) == 1);
  if (dynamic_cast<const TypeParamBool*>(&rule)) return new vorsk::FixedPoint(1, 0, false);
  if (dynamic_cast<const TypeParamUnsigned*>(&rule)) return new vorsk::FixedPoint(at(0), 0, false);
  if (dynamic_cast<const TypeParamSigned*>(&rule)) return new vorsk::FixedPoint(at(0), 0, true);
  if (dynamic_cast<const TypeParamUnsignedVal*>(&rule)) return new vorsk::FixedPoint(rule.at(0), 0, false);
  if (dynamic_cast<const TypeParamSignedVal*>(&rule)) return new vorsk::FixedPoint(rule.at(0), 0, true);
  return nullptr;
}

// ---------------------------------------------------------------- rows

PortParamList makePortParamList(PortParam a) { return {std::move(a)}; }
PortParamList makePortParamList(PortParam a, PortParam b) { return {std::move(a), std::move(b)}; }
PortParamList makePortParamList(PortParam a, PortParam b, PortParam c) {
  return {std::move(a), std::move(b), std::move(c)};
}
PortParamList makePortParamList(PortParam a, PortParam b, PortParam c, PortParam d, PortParam e) {
  return {std::move(a), std::move(b), std::move(c), std::move(d), std::move(e)};
}

// The exception flag marks a row whose name alone does not settle the component: fetchUnitOperator
// then passes the parameters to exceptionHandler to choose the variant.
OperatorEntry::OperatorEntry(componentType type, std::string name, std::int32_t paramCount, PortParamList inputs,
                             PortParamList outputs, bool exception)
    : m_type(type), m_name(std::move(name)), m_paramCount(paramCount), m_inputs(std::move(inputs)),
      m_outputs(std::move(outputs)), m_exception(exception) {}

namespace {

// The rule of a port of the operator table, made and kept by the kit table.
TypeParam* ruleOf(OperatorTable& t, const KitRule& rule) {
  auto at = [&rule](std::size_t k) { return rule.values.at(k); };
  switch (rule.kind) {
  case KitRule::FloatingPoint:
    return t.rule<TypeParamFP>(at(0), at(1));
  case KitRule::FixedPoint:
    return t.rule<TypeParamFXP>(at(0), at(1), at(2));
  case KitRule::Bool:
    return t.rule<TypeParamBool>();
  case KitRule::Unsigned:
    return t.rule<TypeParamUnsigned>(at(0));
  case KitRule::Signed:
    return t.rule<TypeParamSigned>(at(0));
  case KitRule::UnsignedValue:
    return t.rule<TypeParamUnsignedVal>(at(0));
  case KitRule::SignedValue:
    return t.rule<TypeParamSignedVal>(at(0));
  }
  return nullptr;
}

} // namespace

// Pairs each kit form with its operator row, built once on the first call. The pairs hold pointers
// into operatorTable(), so its rows must stay in place for as long as this list is used.
const std::vector<std::pair<const OperatorTableRow*, const KitForm*>>& kitFlowForms() {
  static const std::vector<std::pair<const OperatorTableRow*, const KitForm*>> forms = [] {
    std::vector<std::pair<const OperatorTableRow*, const KitForm*>> all;
    for (const OperatorTableRow& row : operatorTable())
      for (const KitForm& form : row.kit) all.emplace_back(&row, &form);
    // The forms follow their own row number rather than the order of the operator table, and equal
    // numbers keep their table order. The order matters because the searches over these rows
    // settle on a first or last match.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second->row < b.second->row; });
    return all;
  }();
  return forms;
}

// Builds a new table on each call. The ports hold plain pointers to rules the table keeps, so an
// entry and its rules may be used only while that table lives.
OperatorTable buildOperatorTable() {
  OperatorTable t;
  for (const auto& [row, form] : kitFlowForms()) {
    PortParamList inputs, outputs;
    for (const KitPort& port : form->inputs) inputs.emplace_back(port.name, ruleOf(t, port.rule));
    for (const KitPort& port : form->outputs) outputs.emplace_back(port.name, ruleOf(t, port.rule));
    t.add(OperatorEntry(form->code, row->name, form->paramCount, std::move(inputs), std::move(outputs),
                        form->ambiguous));
  }
  return t;
}

// ---------------------------------------------------------------- parameters

namespace {

// The leading whole number of the text as atoi reads it, without limit
// (saturating far beyond 32 bits), and whether it fits 32 bits.
long long leadingInteger(const std::string& text, bool* fits = nullptr) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long value = 0;
  // Capping after each digit keeps the next multiplication within 64 bits: the cap is 34359738352,
  // and ten times that plus 9 still fits. A longer digit string stays at the cap, well outside 32
  // bits, so it is still recognised as too large.
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
    value = std::min(value * 10 + (text[at] - '0'), static_cast<long long>(INT_MAX) * 16);
  if (negative) value = -value;
  // Tested after the sign is applied, since the range is not symmetric: -2147483648 fits while
  // 2147483648 does not.
  if (fits) *fits = value >= INT_MIN && value <= INT_MAX;
  return value;
}

} // namespace

// Gives one value per text in the same order. It reports nothing: text without leading digits
// becomes 0 and 5000000000 becomes 2147483647, so checkFormats examines the texts themselves for
// values that do not fit.
std::vector<std::int32_t> parseIntParameters(std::vector<std::string> texts) {
  std::vector<std::int32_t> values;
  for (const std::string& text : texts)
    values.push_back(static_cast<std::int32_t>(std::clamp<long long>(leadingInteger(text), INT_MIN, INT_MAX)));
  return values;
}

// Maps an ambiguous operator and its parameter texts to the component code of one variant. A name
// without variants here gives 0.
componentType exceptionHandler(std::string name, std::vector<std::string> v) {
  if (name == "FPCompare") {
    if (!(v.size() == 3)) ARITHFORGE_RESTRICTION("v.size()==3", nullptr);
    const int compareType = parseIntParameters({v[2]})[0];
    if (!(compareType >= -2 && compareType <= 3))
      ARITHFORGE_RESTRICTION("compareType>=-2 && compareType<=3", "Compare type unsupported. check help for details");
    return kitComparisonCode(compareType);
  }
  if (name == "FPDiv") {
    if (!(v.size() == 3)) ARITHFORGE_RESTRICTION("v.size()==3", nullptr);
    const int architectureType = parseIntParameters({v[2]})[0];
    if (!(architectureType >= 0 && architectureType <= 1))
      ARITHFORGE_RESTRICTION("architectureType>=0 && architectureType<=1",
                             "Architecture type for div is one of 0 or 1. check help for details");
    // The third parameter picks the division: 0 gives component 20 and 1 gives 21.
    return architectureType == 0 ? 20 : 21;
  }
  if (name == "FPToFXP") {
    if (!(v.size() == 6)) ARITHFORGE_RESTRICTION("v.size()==6", nullptr);
    // Only -1 as the sixth parameter selects component 12; every other value, 0 included, selects
    // 11.
    return parseIntParameters({v[5]})[0] == -1 ? 12 : 11;
  }
  return 0;
}

// ---------------------------------------------------------------- reading the operator

namespace {

bool among(const Options& args, const std::string& name) {
  return std::any_of(args.begin(), args.end(), [&](const char* a) { return a && name == a; });
}

// The largest fixed-point fraction the classic flow accepts.
constexpr long long kMaxFraction = 1024;

// The refusals of formats the classic flow refuses too.
void checkFormats(const OperatorEntry& row, const std::vector<std::string>& texts, const std::vector<int>& p) {
  const std::string& name = row.getName();
  // The texts are checked rather than p, because p is already clamped to 32 bits and would hide an
  // overflow.
  for (const std::string& text : texts) {
    bool fits = true;
    leadingInteger(text, &fits);
    if (!fits)
      refuseCommandLine("    The value '" + printableText(text) + "' of operator '" + name + "' does not fit 32 bits\n");
  }
  auto at = [&](std::int32_t k) { return k >= 0 && static_cast<std::size_t>(k) < p.size() ? p[k] : 0; };
  // Inputs and outputs are joined in a local copy, which shares the rule pointers and leaves the
  // row unchanged.
  PortParamList ports = row.getInputs();
  for (const PortParam& port : row.getOutputs()) ports.push_back(port);
  for (const auto& [portName, rule] : ports) {
    const std::string what = " of port '" + portName + "'";
    // Boolean ports and ports of a fixed width match none of these branches: their formats come
    // from the table, not from the user.
    if (dynamic_cast<const TypeParamFP*>(rule)) {
      requireFloatFormat(name, at((*rule)[0]), at((*rule)[1]));
    } else if (dynamic_cast<const TypeParamFXP*>(rule)) {
      requireFixedWidth(name, "a width" + what, at((*rule)[0]));
      requireInRange(name, "a fraction" + what, at((*rule)[1]), -kMaxFraction, kMaxFraction);
    } else if (dynamic_cast<const TypeParamUnsigned*>(rule) || dynamic_cast<const TypeParamSigned*>(rule)) {
      requireFixedWidth(name, "a width" + what, at((*rule)[0]));
    }
  }
}

} // namespace

// The first form with this name supplies the list; an unknown name gives an empty one.
std::vector<std::string> kitFlowTrailingParameters(const std::string& name) {
  for (const auto& [row, form] : kitFlowForms())
    if (row->name == name) return form->trailing;
  return {};
}

namespace {

// The operator's parameter texts: the count that follows its name, each a
// whole number of 32 bits (refused as the classic flow refuses them).
std::vector<std::string> operatorParameters(const Options& args, const std::string& name, int count) {
  std::size_t at = 0;
  while (at < args.size() && !(args[at] && name == args[at])) ++at;
  // Counts the words after the first occurrence of the name. With four words and the operator at
  // index 1, two remain, so an operator of three parameters is refused as lacking 1.
  const std::size_t available = at < args.size() ? args.size() - at - 1 : 0;
  if (static_cast<std::size_t>(count) > available)
    refuseCommandLine("    Operator '" + name + "' lacks " + std::to_string(static_cast<std::size_t>(count) - available) +
                      " value(s) at the end of the command line\n");
  std::vector<std::string> texts;
  for (int k = 0; k < count; ++k) {
    texts.emplace_back(args[at + 1 + static_cast<std::size_t>(k)]);
    // Called for its refusal of a malformed number; the value is dropped because the texts are
    // what is passed on.
    commandLineWideInteger(texts.back(), "operator '" + name + "'");
  }
  return texts;
}

// The parameters checked against the ranges of the classic flow's operator
// of the same name, before a row is chosen by them: the division has rows
// for the versions 0 and 1 only.
void checkParameterRanges(const std::string& name, const std::vector<std::string>& texts) {
  const OperatorRow* classic = findOperatorRow(name);
  // Arguments are matched to texts by position, so the ranges apply only when both flows take the
  // same number of parameters.
  if (!classic || classic->arguments.size() != texts.size()) return;
  // A copy is changed, so that narrowing the version range of FPDiv leaves the classic flow's row
  // as it was.
  OperatorRow row = *classic;
  row.ranges = rangesOfRow(*classic);
  for (ArgumentRange& range : row.ranges)
    if (name == "FPDiv" && range.argument == "version")
      range = argumentRange("version", "a version (0 polynomial, 1 with Newton-Raphson)", 0, 1);
  CaseValues values;
  for (std::size_t k = 0; k < texts.size(); ++k)
    values.set(row.arguments[k], commandLineWideInteger(texts[k], "operator '" + name + "'"), texts[k]);
  checkArgumentRanges(row, values);
}

} // namespace

// Finds the operator, checks its parameters, fills the port lists and sets the component. It
// returns the parameter texts for the unit. The words in args are rewritten from aliases to the
// table's names, and runKitFlow relies on this when it later looks for row names there.
std::vector<std::string> fetchUnitOperator(Options& args, PortSpecList& inputs, PortSpecList& outputs,
                                           TestingOptions& testing) {
  // Other spellings of the names stand for the names.
  for (const char*& word : args)
    for (const auto& [alias, name] : operatorAliases())
      if (word && alias == word) word = name.c_str();
  // Both found and chosen point into this table, so it has to live until the function returns.
  const OperatorTable table = buildOperatorTable();
  const OperatorEntry* found = nullptr;
  std::vector<std::string> names;
  for (const OperatorEntry& row : table) {
    if (!among(args, row.getName())) continue;
    // Among rows of the same name the first ambiguous one is kept; without one, the last match
    // wins. Rows that are plain, ambiguous, plain therefore leave the ambiguous row.
    if (!found || !found->isException()) found = &row;
    // Several rows may carry one name, so names are collected without duplicates; otherwise a
    // single operator with variants would look like two.
    if (std::find(names.begin(), names.end(), row.getName()) == names.end()) names.push_back(row.getName());
  }
  if (names.size() > 1)
    refuseCommandLine("    The operators '" + names[0] + "' and '" + names[1] +
                      "' are both named: one command line builds one operator\n");
  if (!found) {
    for (const char* a : args)
      if (a && std::find(operatorNames().begin(), operatorNames().end(), a) != operatorNames().end())
        refuseCommandLine("    Operator '" + printableText(a) + "' is not known to the design-kit flow\n");
    refuseCommandLine("    No operator of the design-kit flow is named on the command line\n");
  }
  testing.component = found->getType();
  std::vector<std::string> texts = operatorParameters(args, found->getName(), found->getParamCount());
  checkParameterRanges(found->getName(), texts);
  if (found->isException()) {
    // The variants the table has: a value beyond them is refused here,
    // before exceptionHandler, which ends the process on one.
    const std::vector<std::int32_t> p = parseIntParameters(texts);
    if (found->getName() == "FPCompare") requireInRange("FPCompare", "a comparison type", p.at(2), -2, 3);
    if (found->getName() == "FPDiv") requireInRange("FPDiv", "a version of the design-kit flow", p.at(2), 0, 1);
    const componentType code = exceptionHandler(found->getName(), texts);
    const OperatorEntry* chosen = nullptr;
    // The name is compared as well as the code, because rows of different names can share a
    // component.
    for (const OperatorEntry& row : table)
      if (row.getType() == code && among(args, row.getName())) {
        chosen = &row;
        break;
      }
    if (!chosen) refuseCommandLine("    Operator '" + found->getName() + "' has no variant for its parameters\n");
    found = chosen;
    testing.component = found->getType();
    // Read again because the variant's row has its own parameter count, which may differ from that
    // of the row found first.
    texts = operatorParameters(args, found->getName(), found->getParamCount());
  }
  const std::vector<std::int32_t> p32 = parseIntParameters(texts);
  const std::vector<int> p(p32.begin(), p32.end());
  tracef("Detected component %s with param list: ", found->getName().c_str());
  for (int value : p) tracef("%d ", value);
  tracef("\n");
  // This must come before any port type is built: widths are cast to unsigned there, and a width
  // of -1 would turn into 4294967295.
  checkFormats(*found, texts, p);
  if (found->getName() == "FPToFXPExpert") requireInRange("FPToFXPExpert", "a rounding r", p[5], 0, 1);
  // Appended after p was built, so the port rules see only the user's parameters while the unit
  // receives the fixed ones too.
  for (const std::string& text : kitFlowTrailingParameters(found->getName())) texts.push_back(text);
  for (const auto& [name, rule] : found->getInputs())
    if (vorsk::Type* type = kitTypeOf(*rule, p)) addPortSpec(inputs, name, type);
  if (isKitFlowTree(found->getType())) {
    // Checked before the inputs are made: it bounds the loop, and with n at least 1 the largest
    // index, n - 1, is never negative.
    requireInRange(found->getName(), "a number of inputs n", p[2], 1, kMaxDotProductLength);
    // The generated model orders its inputs by name: the indexes are
    // written with as many digits as the largest needs ("a00" ... "a11").
    const std::size_t digits = std::to_string(p[2] - 1).size();
    // For n = 10 the largest index is 9 and the names run from a0 to a9; for n = 11 it is 10, so
    // index 3 is padded to a03.
    for (int j = 0; j < p[2]; ++j) {
      std::string index = std::to_string(j);
      index.insert(0, digits - index.size(), '0');
      // Each input gets a type of its own, since releasePortTypes deletes one per port and a
      // shared type would be deleted repeatedly.
      addPortSpec(inputs, "a" + index,
                  new vorsk::FloatingPoint(static_cast<unsigned>(p[0]), static_cast<unsigned>(p[1])));
    }
  }
  for (const auto& [name, rule] : found->getOutputs())
    if (vorsk::Type* type = kitTypeOf(*rule, p)) addPortSpec(outputs, name, type);
  return texts;
}

// Every port must be the sole owner of its type. Clearing the list afterwards leaves no dangling
// pointers and makes a second call do nothing.
void releasePortTypes(PortSpecList& list) {
  for (PortSpec& port : list) delete port.type;
  list.clear();
}
