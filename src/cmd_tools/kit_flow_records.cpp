// The option readers and run records of the core generator's design-kit
// flow.

#include "cmd_tools/kit_flow_records.h"

#include <cstring>
#include <utility>

namespace {

// The index of the first argument equal to the option, or args.size().
std::size_t findOption(const Options& args, const std::string& option) {
  // Null entries are skipped, because comparing a string with a null pointer is undefined; the
  // comparison is by text, not by address.
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i] && option == args[i]) return i;
  return args.size();
}

} // namespace

std::string optionValue(const Options& args, const std::string& option, const std::string& fallback) {
  const std::size_t at = findOption(args, option);
  // A missing option gives at == args.size(), so this one test covers it as well as an option in
  // last place: with 3 arguments, at is 3 or 2 and at + 1 is never below 3.
  if (at + 1 < args.size() && args[at + 1]) return args[at + 1];
  return fallback;
}

std::vector<std::string> optionValues(const Options& args, const std::string& option, int n,
                                      const std::string& fallback) {
  std::vector<std::string> values;
  if (n < 1) return values;
  const std::size_t at = findOption(args, option);
  for (int i = 0; i < n; ++i) {
    const std::size_t k = at + 1 + static_cast<std::size_t>(i);
    // Values are taken by position alone, so a following option name counts as a value too. For
    // "-x 3" at the end of the line and n = 3, the result is "3", fallback, fallback.
    values.push_back(at < args.size() && k < args.size() && args[k] ? std::string(args[k]) : fallback);
  }
  return values;
}

void addPortSpec(PortSpecList& list, const std::string& name, vorsk::Type* type) { list.emplace_back(name, type); }

DeviceSpec::DeviceSpec(std::string family_, std::string speedGrade_)
    : family(std::move(family_)), speedGrade(std::move(speedGrade_)), part("AUTO") {}

// The port lists are copied, so ports the caller appends later do not appear here; target stays a
// borrowed pointer and must outlive its use through this record.
UnitSpec::UnitSpec(componentType type_, std::vector<std::string> parameters_, std::string name_,
                   const PortSpecList& inputs_, const PortSpecList& outputs_, std::int32_t hasEnable_,
                   TargetSpec* target_, const vorsk::FunctionGenerationOptions& options_)
    : type(type_), options(options_), name(std::move(name_)), inputs(inputs_), outputs(outputs_),
      hasEnable(hasEnable_), target(target_), parameters(std::move(parameters_)) {}
