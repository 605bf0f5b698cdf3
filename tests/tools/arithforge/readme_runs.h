#pragma once
// The README's run of every operator that writes test vectors: the operator
// at (8,23) or its nearest supported format (the trees and dot products of
// three addends or two pairs: the special values come in every
// combination), with the options besides the README's that keep its
// vectors in its domain. Operators with fixed-point inputs take random
// vectors alone (their special values are every pattern), as do the
// accumulators and the folded unit (they write no other kind), the Horner
// evaluators random vectors and the options that keep their inputs in their
// domain, the multiply-or-add with subnormals "-subnormals 1", which it
// needs. The README test runs each of them in GHDL; the parameter sweep
// starts from them.

#include <ostream>
#include <string>
#include <vector>

namespace arithforge_flow_test {

struct ReadmeCase {
  // The operator and its arguments; options before them besides the
  // README's.
  std::vector<std::string> op;
  std::vector<std::string> options = {};
  // No special values: fixed-point inputs (their special values are every
  // pattern), the accumulators and the folded unit (random vectors only).
  bool randomOnly = false;
};

inline void PrintTo(const ReadmeCase& r, std::ostream* os) { *os << r.op.front(); }

inline std::vector<ReadmeCase> readmeRuns() {
  std::vector<ReadmeCase> runs;
  for (const char* name :
       {"FPSqrt",     "FPCbrt",        "FPSinX",       "FPSinXNoRR",    "FPCosX",          "FPCosXNoRR",
        "FPSinCosX",  "FPSinCosPiX",   "FPSinPiX",     "FPCosPiX",      "FPTanPiX",        "FPTanX",
        "FPCotPiX",   "FPCotX",        "FPArcsinX",    "FPArcsinPi",    "FPArccosX",       "FPArccosPi",
        "FPArctanX",  "FPArctanPi",    "FPArctan2",    "FPInverse",     "FPRecipSqrt",     "FPFloor",
        "FPCeil",     "FPRound",       "FPRint",       "FPFrac",        "FPAdd",           "FPSub",
        "FPMultAdd",  "FPMultSub",     "FPToFPCIEEE",  "FPCIEEEALU",
        "FPAddSub",   "FPFusedAddSub", "FPAbs",        "FPHypot",       "FPHypot3d",       "FPRangeReduction",
        "FPMul",      "FPComplexMul",  "FPMod",        "FPDim",         "FPMin",           "FPMax",
        "FPMinAbs",   "FPMaxAbs",      "FPMinMaxFused", "FPMinMaxAbsFused", "FPCompareFused", "FPLn",
        "FPLog10",    "FPLog2",        "FPLn1px",      "FPExp2",        "FPExp10",         "FPExp",
        "FPExpM1",    "FPPowr",        "FPPow",        "FPDivSqrt",     "FPFusedMultiFunction"})
    runs.push_back({{name, "8", "23"}});
  // The accumulators and the folded unit write random vectors only.
  for (const char* name : {"FPMultAcc", "FPAccHard", "FPFoldedALUNR"}) runs.push_back({{name, "8", "23"}, {}, true});
  // The FPC side of the cast holds two exponent bits more.
  runs.push_back({{"FPCIEEEToFP", "10", "23"}});
  runs.push_back({{"FPSinXNoRRExpert", "8", "23", "0"}});
  runs.push_back({{"FPCosXNoRRExpert", "8", "23", "0"}});
  runs.push_back({{"FPDiv", "8", "23", "0"}});
  runs.push_back({{"FPAddExpert", "8", "23", "0", "1", "0"}});
  runs.push_back({{"FPSubExpert", "8", "23", "0", "0", "1"}});
  runs.push_back({{"FPAddSubExpert", "8", "23", "0", "0", "0"}});
  runs.push_back({{"FPMulExpert", "8", "23", "8", "23", "8", "23", "1"}});
  runs.push_back({{"FPConstMult", "8", "23", "0.1"}});
  runs.push_back({{"FPCompare", "8", "23", "0"}});
  runs.push_back({{"FPLdExp", "8", "23", "10"}});
  runs.push_back({{"FPPown", "8", "23", "8"}});
  runs.push_back({{"FPDivExpLn", "8", "23", "0", "1"}});
  runs.push_back({{"FPAddMultSubnorm", "8", "23"}, {"-subnormals", "1"}});
  runs.push_back({{"FPDotProductIEEE", "8", "23", "2"}});
  runs.push_back({{"FPAddTreeFPCIEEE", "8", "23", "3"}});
  runs.push_back({{"FPAddTreeFPC", "8", "23", "3"}});
  runs.push_back({{"FPDotProductFPCIEEE", "8", "23", "2"}});
  runs.push_back({{"FPDotProductFPC", "8", "23", "2"}});
  runs.push_back({{"FPToFXP", "8", "23", "16", "8", "1"}});
  runs.push_back({{"FPToFXPExpert", "8", "23", "16", "8", "1", "0"}});
  runs.push_back({{"FPToFXPFused", "8", "23", "16", "8", "1"}});
  runs.push_back({{"FPToBool", "8", "23"}});
  // The Horner evaluators detect no exceptions and wrap a result exponent
  // past the format: finite random inputs whose results fit, no special
  // values (the largest finite one among them overflows).
  const std::vector<std::string> horner = {"-genInf", "0", "-genNaN", "0", "-expRange", "-126", "-8"};
  runs.push_back({{"FPFusedHorner", "8", "23", "0", "3", "1", "0.5", "0.25", "0.125"}, horner, true});
  runs.push_back(
      {{"FPFusedHornerExpert", "8", "23", "0", "2", "32", "0", "0", "-8", "2", "1", "0.5", "0.25"}, horner, true});
  runs.push_back({{"FPFusedHornerMulti", "8", "23", "0", "2", "2", "1", "2", "3", "2", "1", "0.5"}, horner, true});
  // Fixed-point inputs.
  for (const std::vector<std::string>& op : std::vector<std::vector<std::string>>{
           {"FXPSin", "16", "16"},
           {"RightShiftNoSticky", "16", "15", "0"},
           {"FXPSinCosPi", "16", "15", "1", "14", "6"},
           {"FXPSinPi", "16", "15", "1", "14", "6"},
           {"FXPCosPi", "16", "15", "0", "14", "6"},
           {"FXPSqrt", "20", "19", "18"},
           {"FXPSqrtExpert", "28", "27", "27", "1", "1"},
           {"FXPInvSqrt", "16", "15", "15"},
           {"FXPInvSqrtExpert", "28", "27", "27", "0", "0"},
           {"FXPReciprocal", "16", "15", "0", "12"},
           {"FXPReciprocalExpert", "28", "27", "0", "27", "1", "2"},
           {"FXPFuncExpert", "14", "13", "0", "13", "1", "0", "2"},
           {"FXPAtan2", "10", "9", "1", "8"},
           {"FXPAtan2Expert", "10", "9", "0", "8", "1", "4"},
           {"FXPVecTranslate", "10", "8", "1", "8", "1"},
           {"FXPSinCosCordic", "10", "7", "1", "9"},
           {"FXPVecRotate", "8", "6", "1", "6", "0"},
           {"FXPToFP", "32", "16", "1", "8", "23"},
           {"FXPTruncMult", "16", "16", "16"},
           {"FXPTruncMultSigned", "12", "10", "8"},
           {"FXPTruncMultExpert", "16", "15", "1", "12", "4", "0", "14"},
           {"FXPConstMult", "12", "0.1", "10"},
           {"FXPConstMultSigned", "12", "-3.7", "10"},
           {"FXPConstMultExpert", "16", "8", "1", "2.5", "12"},
           {"FXPConstMultExpert2", "10", "4", "0", "0.3", "9", "1", "-1"},
           {"FXPFusedMultiFunction", "12"},
           {"FXPDivUI", "16"},
           {"FXPDivU", "16", "8", "12", "4", "24", "12"},
           {"FXPDivS", "16", "8", "12", "4", "24", "12"}})
    runs.push_back({op, {}, true});
  return runs;
}

} // namespace arithforge_flow_test
