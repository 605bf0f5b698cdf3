#pragma once
// The test and stimulus options of one core-generator run, the identity of
// the operator under test, and the failure the test-vector writers report.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <mpfr.h>

#include "simulation/amath.h"

// Identity of the operator under test; the numbering belongs to the
// operator table.
using componentType = std::int32_t;

// The operator codes the test-vector writers tell apart. The operator table
// (operator_table.cpp) gives its rows these constants, so a code shared by
// several operators (the adders share FPAdd) is the one number here.
namespace componentCode {
constexpr componentType FPAdd = 15;
constexpr componentType FPMul = 17;
constexpr componentType FPDiv = 20;
constexpr componentType FPAddSub = 24;
constexpr componentType FPFusedAddSub = 25;
constexpr componentType FPMultAcc = 26;
constexpr componentType FPAccHard = 29;
constexpr componentType FPInverse = 30;
constexpr componentType FPSqrt = 31;
constexpr componentType FPRecipSqrt = 33;
constexpr componentType FPRint = 37;
constexpr componentType FPMod = 39;
constexpr componentType FPDim = 41;
constexpr componentType FPMinMaxFused = 46;
constexpr componentType FPSinX = 56;
constexpr componentType FPCosX = 57;
constexpr componentType FPSinCosX = 60;
constexpr componentType FPSinCosPiX = 61;
constexpr componentType FPTanX = 62;
constexpr componentType FPCotX = 63;
constexpr componentType FPArcsinX = 64;
constexpr componentType FPArcsinPi = 65;
constexpr componentType FPArccosX = 66;
constexpr componentType FPArccosPi = 67;
constexpr componentType FPArctanX = 68;
constexpr componentType FPArctan2 = 69;
constexpr componentType FPArctanPi = 70;
constexpr componentType FPSinPiX = 71;
constexpr componentType FPCosPiX = 72;
constexpr componentType FPTanPiX = 73;
constexpr componentType FPCotPiX = 74;
constexpr componentType FPHypot = 76;
constexpr componentType FPFoldedALUNR = 78;
constexpr componentType FPLn = 82;
constexpr componentType FPExpM1 = 86;
constexpr componentType FPExp10 = 88;
constexpr componentType FPExp = 89;
constexpr componentType FPPowr = 90;
constexpr componentType FPPow = 92;
constexpr componentType FXPDiv = 93;
} // namespace componentCode

// An FPC-IEEE number among a unit's ports: the position of its number port
// (a floating-point port whose exponent is two bits wider than that of the
// IEEE format it stands for) and of its 3-bit exception-code port in the
// same port list.
struct FPCPortPair {
  std::size_t number = 0;
  std::size_t code = 0;
};

// Every test and stimulus option of one run. Built with the defaults below,
// then filled from the command line; the file writers and the driver take
// copies. The record owns its vectors and wide integers; the numbers that
// injectedValues points to belong to whoever read them and are never freed
// through the record.
struct TestingOptions {
  // Random vectors ("-testbench"); also the seed of the random state.
  std::int32_t testCount = 0;
  bool specialCaseTests = false;
  bool cancellationTests = false;
  bool nearInfinityTests = false;
  bool nearZeroTests = false;
  bool handTesting = false;
  bool randomTests = false;
  bool exhaustiveTests = false;
  // The unit is built for faithful rather than correct rounding.
  bool faithful = false;
  // Floating-point formats include subnormal numbers.
  bool subnormals = false;
  // Exponent range of generated floating-point values, in force only while
  // expMin <= expMax.
  std::int32_t expMin = 1;
  std::int32_t expMax = 0;
  bool positiveStimuli = false;
  bool negativeStimuli = false;
  // Random floating-point values are replaced by a signed zero, a signed
  // infinity or NaN once in 100 draws each.
  bool genZero = true;
  bool genInf = true;
  bool genNaN = true;
  // Lines carry no valid and channel fields.
  bool noChanValid = false;
  // Packed NaNs are quiet.
  bool qnan = false;
  bool useExecuteModel = false;
  // Allowed error of each output port in units in the last place.
  std::vector<float> errors;
  // Multiples of pi/2 and the number of values tested around each.
  std::int32_t piTestCount = 0;
  std::int32_t piTestWidth = 1;
  // Text form of the fields: 0 base-2 digits, 1 hexadecimal small fields
  // and octal values, 2 decimal.
  std::int32_t testOutputType = 0;
  // The unit has an enable input.
  bool enable = false;
  // Rounding of the expected outputs: 0 to nearest even, 1 down, 2 up,
  // 3 toward zero.
  std::int32_t roundType = 0;
  // Raw value range (bit-pattern indices), in force only while
  // valMin <= valMax.
  simulation::MPZ valMin{1};
  simulation::MPZ valMax{simulation::SINT{0}};
  // One latency per output when the operator splits its output ports.
  std::vector<std::int32_t> outLatency;
  // The one injected input vector.
  std::vector<mpfr_ptr> injectedValues;
  bool injectTestVector = false;
  std::int32_t verbosity = 0;
  componentType component = 0;
  // The adder component subtracts its second operand (FPSub, FPSubExpert):
  // the edge-region walks, made for sums, hand it the negated operand.
  bool subtracts = false;
  // The operator whose function the outputs are values of, where the
  // driver is given another component (the design-kit flow gives it one
  // without special modes); 0: the component itself. The response lists
  // keep within that function's range (functionCodeOf).
  componentType functionCode = 0;
  // The FPC-IEEE numbers among the unit's inputs and outputs, set by the
  // operators with FPC ports: their values are drawn, packed and expected
  // in the FPC encoding (fpc_vectors.h), their codes follow the values.
  std::vector<FPCPortPair> fpcInputs;
  std::vector<FPCPortPair> fpcOutputs;

  // The code of the operator whose function the outputs hold.
  componentType functionCodeOf() const { return functionCode != 0 ? functionCode : component; }

  // Whether the exponent range and the value range are in force.
  bool exponentRangeInForce() const { return expMin <= expMax; }
  bool valueRangeInForce() const { return mpz_cmp(valMin.get(), valMax.get()) <= 0; }

  // The error bound of output j as the command line completes the list:
  // entry j when present, else a copy of the first entry, else 1.0 when
  // faithful is set and 0.5 otherwise.
  float errorBound(std::size_t j) const;
  // The kinds of test vector the options ask for, as the command line
  // names them ("-randomTests, -piTesting"); empty for none.
  std::string vectorKindsAskedFor() const;
  // Completes errors to outputCount entries by that rule.
  void completeErrors(std::size_t outputCount);
};

// Number of acceptable values a response line carries for an output whose
// error bound is u: 2 * floor(u) when u >= 1, else 1; from 33 on
// (rangeForBound) the two ends of the accepted range, the lowest and the
// highest value the bound accepts, which the bench compares in the order
// of the output's values.
int alternativesForBound(float u);
bool rangeForBound(float u);

// A run of the test-vector writers that cannot be carried out: a mode that
// is not available, options that contradict each other or the port
// formats, a unit name that would leave the current directory, a file that
// could not be written completely, a port of a type no writer handles. The
// text says what; the program prints it and ends with exit status -1.
class TestVectorError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
