// The options an operator does not take, and the check both flows run.

#include "cmd_tools/option_refusals.h"

#include "cmd_tools/command_text.h"
#include "cmd_tools/operator_table.h"
#include "util/zarn_assert.h"

namespace {

// An option a row may refuse, and when a run has it in force. Both flows
// read their options into the testing options, so the test is one for
// both.
struct RefusableOption {
  const char* option;
  bool (*inForce)(const TestingOptions&);
};

constexpr RefusableOption kRefusable[] = {
    {"-subnormals 1", [](const TestingOptions& t) { return t.subnormals; }},
    {"-subnormals 1 without -correctRounding", [](const TestingOptions& t) { return t.subnormals && t.faithful; }},
    {"-qnan", [](const TestingOptions& t) { return t.qnan; }},
};

} // namespace

std::vector<std::string> refusableOptions() {
  std::vector<std::string> names;
  for (const RefusableOption& option : kRefusable) names.emplace_back(option.option);
  return names;
}

bool optionInForce(const std::string& option, const TestingOptions& testing) {
  for (const RefusableOption& known : kRefusable)
    if (option == known.option) return known.inForce(testing);
  zarn_error_printf("No refusable option '%s'", option.c_str());
}

void refuseOptionsNotTaken(const std::string& operatorName, const TestingOptions& testing, const KitForm* form) {
  const OperatorTableRow* row = findOperatorTableRow(operatorName);
  std::vector<OptionRefusal> refusals = row ? row->refusedOptions : std::vector<OptionRefusal>();
  if (form) refusals.insert(refusals.end(), form->refusedOptions.begin(), form->refusedOptions.end());
  for (const OptionRefusal& refused : refusals)
    if (optionInForce(refused.option, testing))
      refuseCommandLine("    " + operatorName + " does not take " + refused.option + ": " + refused.reason + "\n");
}
