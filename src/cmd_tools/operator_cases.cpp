// The operator names of the command line and the cases that build them:
// each reads its arguments, describes its ports, creates the unit model and
// the test-bench model and places one unit of the operator in each.

#include <algorithm>
#include <cstdio>

#include "cmd_tools/classic_flow.h"
#include "cmd_tools/command_text.h"
#include "mqx_common/folded_alu.h"
#include "mqx_common/units.h"
#include "vorsk/generator_types.h"

namespace {

// Floating-point formats the cases accept: wider exponents overflow the
// 32-bit exponent arithmetic of the test-vector writers, and wider
// fractions than quadruple precision are not supported.
constexpr int kMinExponentWidth = 2;
constexpr int kMaxExponentWidth = 30;
constexpr int kMinFractionWidth = 1;
constexpr int kMaxFractionWidth = 112;

const char* const kBuiltOperators[] = {"FPAdd",     "FPSub",     "FPAddExpert", "FPMultAcc",
                                       "FPMultAdd", "FPMultSub", "FPAccHard",   "FPFoldedALUNR"};

std::string operatorOwner(const std::string& name) { return "Operator '" + name + "'"; }

} // namespace

const std::vector<std::string>& operatorNames() {
  static const std::vector<std::string> names = {
      "FXPSin",           "RightShiftNoSticky",  "FXPSinCosPi",          "FXPSinPi",
      "FXPCosPi",         "FXPSqrt",             "FXPSqrtExpert",        "FXPInvSqrt",
      "FXPInvSqrtExpert", "FXPReciprocal",       "FXPReciprocalExpert",  "FXPFuncExpert",
      "FXPAtan2",         "FXPAtan2Expert",      "FXPVecTranslate",      "FXPSinCosCordic",
      "FXPVecRotate",     "FXPToFP",             "FPToFXP",              "FPToFXPExpert",
      "FPToFXPFused",     "FPToBool",            "FPToFP",               "FXPTruncMult",
      "FXPTruncMultSigned", "FXPTruncMultExpert", "FXPConstMult",        "FXPConstMultSigned",
      "FPConstMult",      "FXPConstMultExpert",  "FXPConstMultExpert2",  "FPSqrt",
      "FPDivSqrt",        "FPDivExpLn",          "FPFoldedALUNR",        "FPCbrt",
      "FPSinX",           "FPSinXNoRR",          "FPSinXNoRRExpert",     "FPCosX",
      "FPCosXNoRR",       "FPCosXNoRRExpert",    "FPSinCosX",            "FPSinCosPiX",
      "FPSinPiX",         "FPCosPiX",            "FPTanPiX",             "FPTanX",
      "FPCotPiX",         "FPCotX",              "FPArcsinX",            "FPArcsinPi",
      "FPArccosX",        "FPArccosPi",          "FPArctanX",            "FPArctanPi",
      "FPArctan2",        "FPDiv",               "FPInverse",            "FPRecipSqrt",
      "FPFloor",          "FPCeil",              "FPRound",              "FPRint",
      "FPFrac",           "FPAdd",               "FPAddMultSubnorm",     "FPSub",
      "FPAddExpert",      "FPMultAcc",           "FPMultAdd",            "FPMultSub",
      "FPAccHard",        "FPAddTreeFPCIEEE",    "FPDotProductFPCIEEE",  "FPDotProductFPC",
      "FPDotProductIEEE", "FPAddTreeFPC",        "FPToFPCIEEE",          "FPCIEEEToFP",
      "FPCIEEEALU",       "FPAddSub",            "FPAddSubExpert",       "FPSubExpert",
      "FPFusedAddSub",    "FPAbs",               "FPHypot",              "FPHypot3d",
      "FPRangeReduction", "FPMul",               "FPMulExpert",          "FPComplexMul",
      "FPMod",            "FPDim",               "FPMin",                "FPMax",
      "FPMinAbs",         "FPMaxAbs",            "FPMinMaxFused",        "FPMinMaxAbsFused",
      "FPCompare",        "FPCompareFused",      "FPFusedHorner",        "FPFusedHornerExpert",
      "FPFusedHornerMulti", "FPLn",              "FPLog10",              "FPLog2",
      "FPLn1px",          "FPExp2",              "FPExp10",              "FPExp",
      "FPExpM1",          "FPLdExp",             "FPPowr",               "FPPow",
      "FPPown",           "FPAcc",               "FPFusedMultiFunction", "FXPFusedMultiFunction",
      "FXPDivUI",         "FXPDivU",             "FXPDivS"};
  return names;
}

bool isOperatorBuilt(const std::string& name) {
  return std::find(std::begin(kBuiltOperators), std::end(kBuiltOperators), name) != std::end(kBuiltOperators);
}

void ClassicRun::buildOperator(const std::string& name, Arguments& args) {
  if (unitModel)
    refuseCommandLine("    A second operator '" + name + "' follows '" + settings.operatorName +
                      "': one command line builds one operator\n");
  if (!isOperatorBuilt(name)) refuseCommandLine("    Operator '" + name + "' is not built yet\n");
  if (name == "FPAdd" || name == "FPSub" || name == "FPAddExpert")
    buildFloatAdder(name, args);
  else if (name == "FPMultAdd" || name == "FPMultSub")
    buildMultiplyAdd(name, args);
  else if (name == "FPFoldedALUNR")
    buildFoldedALU(name, args);
  else
    buildMultiplyAccumulate(name, args);
}

void ClassicRun::readFloatWidths(const std::string& name, Arguments& args) {
  const std::string owner = "operator '" + name + "'";
  const int wE = args.nextInteger(owner);
  const int wF = args.nextInteger(owner);
  if (wE < kMinExponentWidth || wE > kMaxExponentWidth)
    refuseCommandLine("    " + operatorOwner(name) + " needs an exponent width from " +
                      std::to_string(kMinExponentWidth) + " to " + std::to_string(kMaxExponentWidth) + ", got " +
                      std::to_string(wE) + "\n");
  if (wF < kMinFractionWidth || wF > kMaxFractionWidth)
    refuseCommandLine("    " + operatorOwner(name) + " needs a fraction width from " +
                      std::to_string(kMinFractionWidth) + " to " + std::to_string(kMaxFractionWidth) + ", got " +
                      std::to_string(wF) + "\n");
  settings.exponentWidth = wE;
  settings.fractionWidth = wF;
}

void ClassicRun::appendIEEE(PortSpecList& list, const std::string& name) {
  list.emplace_back(name, keepType(new vorsk::FloatingPoint(static_cast<unsigned>(settings.exponentWidth),
                                                            static_cast<unsigned>(settings.fractionWidth))));
}

void ClassicRun::appendFlag(PortSpecList& list, const std::string& name) {
  list.emplace_back(name, keepType(new vorsk::Unsigned(1)));
}

void ClassicRun::createModels() {
  unitModel = new CSynthSingleEntity(m_options.get(), settings.unitModelName, inputs, outputs, settings.wrapperType);
  unitModel->setSynthesisStyle(1);
  testBenchModel =
      new CSynthSingleEntity(m_options.get(), settings.testBenchModelName, inputs, outputs, settings.wrapperType);
  testBenchModel->setSynthesisStyle(1);
}

// "FPAdd" and "FPSub" wE wF; "FPAddExpert" wE wF tieBreaksToEven
// architecture degradeAccuracy, reported as "FPAdd".
void ClassicRun::buildFloatAdder(const std::string& name, Arguments& args) {
  const bool expert = name == "FPAddExpert";
  args.require(expert ? 5 : 2, operatorOwner(name));
  settings.componentKind = 15;
  readFloatWidths(name, args);
  // Ties to even exactly when the adder is correctly rounded.
  int tie = testing.faithful ? 0 : 1;
  int architecture = 0;
  bool degrade = false;
  if (expert) {
    const std::string owner = "operator '" + name + "'";
    tie = args.nextInteger(owner);
    architecture = args.nextInteger(owner);
    degrade = args.nextInteger(owner) != 0;
  }
  settings.operatorName = expert ? "FPAdd" : name;
  settings.methodText = architecture != 0 ? "dual path" : "single path";
  appendIEEE(inputs, "a");
  appendIEEE(inputs, "b");
  appendIEEE(outputs, "q");
  createModels();
  const bool subtract = name == "FPSub";
  const std::string unitName = subtract ? "fpSubTest" : "fpAddTest";
  const int wE = settings.exponentWidth, wF = settings.fractionWidth;
  auto build = [&](CModel* model, const std::string& unitNameInModel) {
    auto* adder = new CFloatAdd(model, unitNameInModel, wE, wF, 2, testing.faithful, tie, architecture, degrade,
                                subtract);
    for (int port : {CFloatAdd::I_X, CFloatAdd::I_Y}) adder->getInPort(port)->setIEEE(wE, wF);
    adder->getOutPort(CFloatAdd::O_R)->setIEEE(wE, wF);
    return adder;
  };
  unit = build(unitModel, unitName);
  testBenchUnit = build(testBenchModel, unitName + "Bench");
}

// "FPMultAdd" and "FPMultSub" wE wF: a * b + c and a * b - c, fused; both
// name their units after the multiply-add.
void ClassicRun::buildMultiplyAdd(const std::string& name, Arguments& args) {
  args.require(2, operatorOwner(name));
  const bool subtract = name == "FPMultSub";
  settings.componentKind = subtract ? 28 : 27;
  readFloatWidths(name, args);
  settings.operatorName = name;
  settings.methodText = subtract ? "multsub" : "multadd";
  for (const char* port : {"a", "b", "c"}) appendIEEE(inputs, port);
  appendIEEE(outputs, "q");
  createModels();
  const int wE = settings.exponentWidth, wF = settings.fractionWidth;
  auto build = [&](CModel* model, const std::string& unitName) {
    auto* multiplyAdd = new CFloatMultAdd(model, unitName, wE, wF, 1, testing.faithful, subtract);
    for (int port : {CFloatMultAdd::I_A, CFloatMultAdd::I_B, CFloatMultAdd::I_C})
      multiplyAdd->getInPort(port)->setIEEE(wE, wF);
    multiplyAdd->getOutPort(CFloatMultAdd::O_Q)->setIEEE(wE, wF);
    return multiplyAdd;
  };
  unit = build(unitModel, "fpMultAddTest");
  testBenchUnit = build(testBenchModel, "fpMultAddTestBench");
}

// "FPMultAcc" wE wF: q = acc ? q + a * b : a * b; "FPAccHard" wE wF: the
// accumulator of a alone.
void ClassicRun::buildMultiplyAccumulate(const std::string& name, Arguments& args) {
  args.require(2, operatorOwner(name));
  const bool accOnly = name == "FPAccHard";
  settings.componentKind = accOnly ? 29 : 26;
  readFloatWidths(name, args);
  settings.operatorName = name;
  settings.methodText = "hard DSP";
  appendFlag(inputs, "acc");
  appendIEEE(inputs, "a");
  if (!accOnly) appendIEEE(inputs, "b");
  appendIEEE(outputs, "q");
  createModels();
  const int wE = settings.exponentWidth, wF = settings.fractionWidth;
  auto build = [&](CModel* model, const std::string& unitName) {
    auto* accumulator = new CFloatMultAcc(model, unitName, wE, wF, accOnly);
    accumulator->getInPort(CFloatMultAcc::I_ACC)->setFixedPoint(false, 1, 0);
    accumulator->getInPort(CFloatMultAcc::I_A)->setIEEE(wE, wF);
    if (!accOnly) accumulator->getInPort(CFloatMultAcc::I_B)->setIEEE(wE, wF);
    accumulator->getOutPort(CFloatMultAcc::O_Q)->setIEEE(wE, wF);
    return accumulator;
  };
  const std::string unitName = accOnly ? "fpAccTest" : "fpMultAccTest";
  unit = build(unitModel, unitName);
  testBenchUnit = build(testBenchModel, unitName + "Bench");
}

// "FPFoldedALUNR" wE wF: the folded unit of the generation layer, whose
// operation "op" (3 bits) is 1/x, 1/sqrt(x), sqrt(x), x/y or x*y, started
// by "n" (1 bit) and ready after the operation's cycle count.
void ClassicRun::buildFoldedALU(const std::string& name, Arguments& args) {
  args.require(2, operatorOwner(name));
  settings.componentKind = 78;
  readFloatWidths(name, args);
  settings.operatorName = name;
  settings.methodText = "NewtonRaphson";
  appendIEEE(inputs, "x");
  appendIEEE(inputs, "y");
  inputs.emplace_back("op", keepType(new vorsk::Unsigned(3)));
  inputs.emplace_back("n", keepType(new vorsk::Unsigned(1)));
  appendIEEE(outputs, "r");
  createModels();
  const int wE = settings.exponentWidth, wF = settings.fractionWidth;
  auto build = [&](CModel* model, const std::string& unitName) {
    auto* alu = new CFPFoldedALUNR(model, unitName);
    alu->getInPort(CFPFoldedALUNR::I_X)->setIEEE(wE, wF);
    alu->getInPort(CFPFoldedALUNR::I_Y)->setIEEE(wE, wF);
    alu->getInPort(CFPFoldedALUNR::I_S)->setFixedPoint(false, 3, 0);
    alu->getInPort(CFPFoldedALUNR::I_N)->setFixedPoint(false, 1, 0);
    alu->getOutPort(CFPFoldedALUNR::O_R)->setIEEE(wE, wF);
    return alu;
  };
  unit = build(unitModel, "fpFoldedALUTest");
  testBenchUnit = build(testBenchModel, "fpFoldedALUTestBench");
}
