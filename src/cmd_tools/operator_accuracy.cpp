// The error bounds of the operators, as the accuracy tables of the tests
// measure them against MPFR.

#include "cmd_tools/operator_accuracy.h"

#include <algorithm>
#include <map>

namespace {

// The bounds of one operator: each output's bound for fraction widths up to
// 23 and above 23 (a class of the cores' tables; the formats measured are
// (5,10), (8,23) and (11,52)), kept with -correctRounding. The operators
// not in the table are faithful, and correctly rounded on request.
struct Accuracy {
  std::vector<float> narrow;
  std::vector<float> wide;
  // On the hard floating-point nodes of a device (single precision, the
  // one format they take), when that architecture meets another bound;
  // empty: the same.
  std::vector<float> hard = {};
};

Accuracy same(std::vector<float> bounds) { return Accuracy{bounds, bounds}; }

const std::map<std::string, Accuracy>& accuracyTable() {
  static const std::map<std::string, Accuracy> table = [] {
    std::map<std::string, Accuracy> t;
    // Faithful, also with -correctRounding.
    for (const char* name : {"FPExp", "FPExp2", "FPExp10", "FPLn", "FPLn1px", "FPCbrt", "FPDivExpLn", "FPRecipSqrt",
                             "FPRangeReduction", "FPHypot",
                             "FXPSinCosPi", "FXPSinPi", "FXPCosPi", "FXPSqrt", "FXPSqrtExpert", "FXPReciprocal",
                             "FXPReciprocalExpert", "FXPFuncExpert", "FXPAtan2", "FXPAtan2Expert", "FXPDivUI",
                             "FXPDivU", "FXPDivS"})
      t[name] = same({1.0f});
    // The FPC-IEEE trees and dot products round every node as their
    // rounding type says, as their test vectors do: one value, also
    // without -correctRounding (the values of nodes rounded down and up
    // throughout need not be neighbours of it).
    for (const char* name : {"FPAddTreeFPCIEEE", "FPDotProductFPCIEEE"}) t[name] = same({0.5f});
    // Exponentials, logarithms, roots and powers.
    t["FPExpM1"] = same({2.0f});
    t["FPLog2"] = same({2.0f});
    t["FPLog10"] = same({2.0f});
    for (const char* name : {"FPPow", "FPPowr", "FPPown"}) t[name] = Accuracy{{2.0f}, {3.0f}};
    // The three-dimensional hypotenuse on hard floating point rounds the
    // sum of squares before the root.
    t["FPHypot3d"] = Accuracy{{1.0f}, {1.0f}, {2.0f}};
    t["FPDivSqrt"] = same({2.0f});
    t["FPSinPiX"] = same({3.0f});
    t["FPCosPiX"] = same({2.0f});
    t["FPSinCosPiX"] = same({3.0f, 2.0f});
    t["FPTanPiX"] = same({5.0f});
    t["FPCotPiX"] = same({5.0f});
    t["FPArcsinX"] = same({2.0f});
    t["FPArccosX"] = same({4.0f});
    t["FPArctanX"] = same({3.0f});
    t["FPArcsinPi"] = same({3.0f});
    t["FPArccosPi"] = same({5.0f});
    t["FPArctanPi"] = same({3.0f});
    t["FPArctan2"] = same({3.0f});
    // The Horner evaluators: their test vectors round every operation of
    // Horner's rule (the model), which lies up to two units from the exact
    // value; the datapath is within one unit of the exact value and three
    // of the model.
    for (const char* name : {"FPFusedHorner", "FPFusedHornerExpert", "FPFusedHornerMulti"}) t[name] = same({3.0f});
    // Fixed-point cores.
    t["FXPSin"] = same({2.0f});
    t["FXPInvSqrt"] = same({2.0f});
    t["FXPInvSqrtExpert"] = same({2.0f});
    t["FXPVecTranslate"] = same({1.0f, 2.0f});
    t["FXPSinCosCordic"] = same({2.0f, 2.0f});
    t["FXPVecRotate"] = same({2.0f, 2.0f});
    return t;
  }();
  return table;
}

// The sine and cosine without range reduction on the hard floating-point
// nodes (single precision): the reduction by pi, 2 pi, pi/2 or 3 pi/2 in
// two single-precision parts and a table and Taylor evaluation of single
// operations, each rounded. The sine within 2 steps, the cosine within 14
// (next to the odd multiples of pi/2, where it is tiny); 0 for the others.
float hardSineCosineBound(const AccuracySetting& setting) {
  if (!setting.hardFloatingPoint || setting.wE != 8 || setting.wF != 23) return 0.0f;
  if (setting.operatorName == "FPSinXNoRR" || setting.operatorName == "FPSinXNoRRExpert") return 2.0f;
  if (setting.operatorName == "FPCosXNoRR" || setting.operatorName == "FPCosXNoRRExpert") return 14.0f;
  return 0.0f;
}

} // namespace

std::vector<float> operatorErrorBounds(const AccuracySetting& setting) {
  const float standard = setting.correctRounding ? 0.5f : 1.0f;
  std::vector<float> bounds(setting.outputs, standard);
  if (const float hard = hardSineCosineBound(setting); hard > 0.0f) return std::vector<float>(setting.outputs, hard);
  const std::map<std::string, Accuracy>& table = accuracyTable();
  // The design-kit flow's own spellings.
  static const std::map<std::string, std::string> spellings{{"FPSinCosPIX", "FPSinCosPiX"},
                                                            {"FPFusedMultifunction", "FPFusedMultiFunction"}};
  const auto spelled = spellings.find(setting.operatorName);
  const auto found = table.find(spelled == spellings.end() ? setting.operatorName : spelled->second);
  if (found == table.end()) return bounds;
  const Accuracy& a = found->second;
  const std::vector<float>& listed =
      setting.hardFloatingPoint && setting.wE == 8 && setting.wF == 23 && !a.hard.empty() ? a.hard
      : setting.wF > 23                                                                    ? a.wide
                                                                                           : a.narrow;
  for (std::size_t k = 0; k < bounds.size(); ++k) bounds[k] = listed[std::min(k, listed.size() - 1)];
  return bounds;
}

std::vector<std::string> operatorsWithOwnBounds() {
  std::vector<std::string> names;
  for (const auto& [name, accuracy] : accuracyTable()) names.push_back(name);
  return names;
}
