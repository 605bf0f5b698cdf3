#pragma once
// A command line of values in range for every operator of the classic
// flow, and the argument lists at the ends of each argument's range and one
// past them: the other arguments are moved into the ranges the changed one
// gives them (a binary point below a narrower width, a sum window above a
// lower weight), so that each list differs from an accepted one in the one
// argument only.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cmd_tools/operator_rows.h"

namespace arithforge_test {

struct OperatorBaseline {
  std::string name;
  // The arguments after the name; the coefficients of the Horner forms are
  // made from d and m (hornerWords).
  std::vector<std::string> arguments;
  // Options the operator needs before it.
  std::vector<std::string> options = {};
};

inline const std::vector<OperatorBaseline>& operatorBaselines() {
  static const std::vector<OperatorBaseline> baselines = [] {
    std::vector<OperatorBaseline> b = {
        {"FXPSin", {"16", "16"}},
        {"RightShiftNoSticky", {"16", "0", "0"}},
        {"FXPSinCosPi", {"16", "14", "1", "14", "8"}},
        {"FXPSinPi", {"16", "14", "1", "14", "8"}},
        {"FXPCosPi", {"16", "14", "1", "14", "8"}},
        {"FXPSqrt", {"16", "8", "8"}},
        {"FXPSqrtExpert", {"16", "8", "8", "0", "0"}},
        {"FXPInvSqrt", {"16", "8", "8"}},
        {"FXPInvSqrtExpert", {"16", "8", "8", "0", "0"}},
        {"FXPReciprocal", {"16", "8", "0", "8"}},
        {"FXPReciprocalExpert", {"16", "8", "0", "8", "0", "0"}},
        {"FXPFuncExpert", {"16", "8", "0", "8", "0", "0", "0"}},
        {"FXPAtan2", {"16", "14", "1", "14"}},
        {"FXPAtan2Expert", {"16", "14", "1", "14", "0", "0"}},
        {"FXPVecTranslate", {"16", "14", "1", "14", "1"}},
        {"FXPSinCosCordic", {"16", "14", "1", "14"}},
        {"FXPVecRotate", {"16", "14", "1", "14", "1"}},
        {"FXPToFP", {"32", "16", "1", "8", "23"}},
        {"FPToFXP", {"8", "23", "32", "16", "1"}},
        {"FPToFXPExpert", {"8", "23", "32", "16", "1", "1"}},
        {"FPToFXPFused", {"8", "23", "32", "16", "1"}},
        {"FPToBool", {"8", "23"}},
        {"FPToFP", {"8", "23", "11", "52"}},
        {"FXPTruncMult", {"16", "16", "16"}},
        {"FXPTruncMultSigned", {"16", "16", "16"}},
        {"FXPTruncMultExpert", {"16", "15", "1", "16", "15", "1", "16"}},
        {"FXPConstMult", {"16", "0.3", "16"}},
        {"FXPConstMultSigned", {"16", "0.3", "16"}},
        {"FPConstMult", {"8", "23", "0.3"}},
        {"FXPConstMultExpert", {"16", "8", "1", "0.3", "16"}},
        {"FXPConstMultExpert2", {"16", "8", "1", "0.3", "16", "0", "-1"}},
        {"FPDivExpLn", {"8", "23", "1", "0"}},
        {"FPSinXNoRRExpert", {"8", "23", "0"}},
        {"FPCosXNoRRExpert", {"8", "23", "0"}},
        // Version 2 is built with correct rounding only.
        {"FPDiv", {"8", "23", "0"}, {"-correctRounding"}},
        {"FPAddExpert", {"8", "23", "0", "0", "0"}},
        {"FPSubExpert", {"8", "23", "0", "0", "0"}},
        {"FPAddSubExpert", {"8", "23", "0", "0", "0"}},
        {"FPAddTreeFPCIEEE", {"8", "23", "4"}},
        {"FPAddTreeFPC", {"8", "23", "4"}},
        {"FPDotProductFPCIEEE", {"8", "23", "4"}},
        {"FPDotProductFPC", {"8", "23", "4"}},
        {"FPDotProductIEEE", {"8", "23", "4"}},
        {"FPMulExpert", {"8", "23", "8", "23", "8", "23", "1"}},
        {"FPCompare", {"8", "23", "0"}},
        {"FPFusedHorner", {"8", "23", "0", "2"}},
        {"FPFusedHornerExpert", {"8", "23", "0", "0", "32", "0", "0", "-8", "2"}},
        // More than one polynomial only outside the restricted range.
        {"FPFusedHornerMulti", {"8", "23", "0", "2", "1"}},
        {"FPLdExp", {"8", "23", "8"}},
        {"FPPown", {"8", "23", "8"}},
        {"FPAcc", {"8", "23", "-20", "40", "20"}},
        {"FPAddMultSubnorm", {"8", "23"}, {"-subnormals", "1"}},
        {"FPCIEEEToFP", {"10", "23"}},
        {"FXPFusedMultiFunction", {"16"}},
        {"FXPDivUI", {"16"}},
        {"FXPDivU", {"16", "8", "16", "8", "16", "8"}},
        {"FXPDivS", {"16", "8", "16", "8", "16", "8"}},
    };
    // Every other operator takes wE and wF alone.
    for (const std::string& name : operatorNames())
      if (std::none_of(b.begin(), b.end(), [&](const OperatorBaseline& x) { return x.name == name; }))
        b.push_back({name, {"8", "23"}});
    return b;
  }();
  return baselines;
}

inline const OperatorBaseline* baselineOf(const std::string& name) {
  for (const OperatorBaseline& b : operatorBaselines())
    if (b.name == name) return &b;
  return nullptr;
}

// The coefficients of a Horner form: (d + 1) m decimal words, a_0 and a_d
// not zero.
inline std::vector<std::string> hornerWords(const OperatorRow& row, const std::vector<std::string>& arguments) {
  if (!row.wordCount) return {};
  long long d = 1, m = 1;
  // An argument that is no number (the lines that test its refusal) asks
  // for no words.
  auto number = [](const std::string& text) {
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' ? v : -1;
  };
  for (std::size_t k = 0; k < row.arguments.size() && k < arguments.size(); ++k) {
    if (row.arguments[k] == "d") d = number(arguments[k]);
    if (row.arguments[k] == "m") m = number(arguments[k]);
  }
  if (d < 1 || m < 1 || d > 1000 || m > 1000) return {};
  return std::vector<std::string>(static_cast<std::size_t>((d + 1) * m), "0.5");
}

// The values of an argument list by the row's names (the constant left out).
inline CaseValues caseValues(const OperatorRow& row, const std::vector<std::string>& arguments) {
  CaseValues v;
  for (std::size_t k = 0; k < row.arguments.size(); ++k)
    if (row.arguments[k] != "constant") v.set(row.arguments[k], std::stoll(arguments[k]), arguments[k]);
  return v;
}

inline std::size_t argumentIndex(const OperatorRow& row, const std::string& argument) {
  return static_cast<std::size_t>(std::find(row.arguments.begin(), row.arguments.end(), argument) -
                                  row.arguments.begin());
}

// The baseline with the argument at the value, and every argument whose
// range follows it moved into the range the values before it give (to the
// nearer end); none when no such list exists.
inline std::optional<std::vector<std::string>> withArgument(const OperatorRow& row,
                                                            const std::vector<std::string>& baseline,
                                                            const std::string& argument, long long value) {
  std::vector<std::string> args = baseline;
  args[argumentIndex(row, argument)] = std::to_string(value);
  const std::vector<ArgumentRange> ranges = rangesOfRow(row);
  bool after = false;
  for (const ArgumentRange& range : ranges) {
    if (range.argument == argument) {
      after = true;
      continue;
    }
    if (!after) continue;
    const CaseValues v = caseValues(row, args);
    const long long lo = range.lo(v), hi = range.hi(v), at = v[range.argument];
    if (lo > hi) return std::nullopt;
    if (at < lo) args[argumentIndex(row, range.argument)] = std::to_string(lo);
    if (at > hi) args[argumentIndex(row, range.argument)] = std::to_string(hi);
  }
  return args;
}

// The bounds of the argument's range for the baseline.
inline std::pair<long long, long long> boundsOf(const OperatorRow& row, const std::vector<std::string>& baseline,
                                                const std::string& argument) {
  const CaseValues v = caseValues(row, baseline);
  for (const ArgumentRange& range : rangesOfRow(row))
    if (range.argument == argument) return {range.lo(v), range.hi(v)};
  return {0, -1};
}

// The refusals of a row as its case makes them once the arguments are
// read: the ranges, then the row's own check.
inline void checkRowValues(const OperatorRow& row, ClassicRun& run, const CaseValues& values) {
  checkArgumentRanges(row, values);
  if (row.check) row.check(run, values);
}

} // namespace arithforge_test
