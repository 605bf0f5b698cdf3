#pragma once
// The options an operator does not take (OperatorTableRow::refusedOptions):
// a run of the operator that gives one is refused, in either flow, once the
// operator and every option are read and before anything is written, with
// one line that names the operator, the option and why.

#include <string>
#include <vector>

#include "cmd_tools/testing_options.h"

struct KitForm;

// The options a row may refuse, as the refusals name them ("-subnormals 1").
std::vector<std::string> refusableOptions();

// Whether the option (a name of refusableOptions()) is in force in a run of
// these options.
bool optionInForce(const std::string& option, const TestingOptions& testing);

// Refuses the run of the operator (a name of the operator table) when its
// row, or the design-kit flow's form of it that the run builds, refuses an
// option in force: "    NAME does not take OPTION: WHY\n", then the run
// stops with status -1.
void refuseOptionsNotTaken(const std::string& operatorName, const TestingOptions& testing,
                           const KitForm* form = nullptr);
