// The error bounds of the operators, as the operator table gives them (the
// accuracy tables of the tests measure them against MPFR).

#include "cmd_tools/operator_accuracy.h"

#include <algorithm>

#include "cmd_tools/classic_flow.h"
#include "cmd_tools/operator_table.h"

std::vector<float> operatorErrorBounds(const AccuracySetting& setting) {
  const float standard = setting.correctRounding ? 0.5f : 1.0f;
  std::vector<float> bounds(setting.outputs, standard);
  // The design-kit flow's own spellings stand for the names.
  const OperatorTableRow* row = findOperatorTableRow(canonicalOperatorName(setting.operatorName));
  if (!row) return bounds;
  const ErrorBounds& b = row->bounds;
  const bool hard = setting.hardFloatingPoint && setting.wE == 8 && setting.wF == 23 && !b.hard.empty();
  const std::vector<float>& listed = hard ? b.hard : setting.wF > 23 ? b.wide : b.narrow;
  if (listed.empty()) return bounds;
  for (std::size_t k = 0; k < bounds.size(); ++k) bounds[k] = listed[std::min(k, listed.size() - 1)];
  return bounds;
}

std::vector<std::string> operatorsWithOwnBounds() {
  std::vector<std::string> names;
  for (const OperatorTableRow& row : operatorTable())
    if (!row.bounds.narrow.empty()) names.push_back(row.name);
  std::sort(names.begin(), names.end());
  return names;
}
