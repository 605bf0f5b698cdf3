#pragma once
// Builders with which the function cores assemble their datapaths: each
// adds a function-core unit (or, on a design-kit model, the core's kernel)
// to the datapath its operands lie on and returns the result signals.
//
// Operands lie either on a generation model (CModel, connections CNet) or
// on a design-kit model (vorsk::Model, connections vorsk::Wire); the first
// operand decides the path. An absent enable signal means the generation
// model's own enable net. On a generation model builders free nothing they
// create: cores, units, nets, formats and signals stay with the model. On a
// design-kit model the kit builders own what they place, and a core whose
// kernel was run is freed once its kernel has built the datapath. Misuse
// ends the process
// with an internal restriction naming the builder.

#include <cstdint>
#include <string>
#include <vector>

#include <mpfr.h>

#include "nomora/framework/hw_fxp_table_generator.h"

namespace vorsk {
class FixedPoint;
class Signal;
} // namespace vorsk

// ---------------------------------------------------------------- polynomials

// The coefficients of a table together with how the table was addressed.
struct CoeffTableSignalBus {
  // coefficient k of the k-th power of the argument, k = 0, 1, ...
  std::vector<vorsk::Signal*> coefficients;
  // leading argument bits that select the table row
  std::uint32_t addressBits;
  // the formats of the coefficients, in the same order
  std::vector<vorsk::FixedPoint*> coefficientFormats;
  // leading argument bits that address and reduced argument take together
  std::uint32_t usedInputBits;
  // fraction bits of the polynomial's value that polyEval returns
  std::uint32_t resultBits;
};

// The polynomial of the bus at the reduced argument (the bits of x below
// its addressBits leading bits, down to its usedInputBits-th bit), as the
// resultBits leading fraction bits of the evaluator's output: an unsigned
// fraction signal. Generation models only.
vorsk::Signal* polyEval(CoeffTableSignalBus* bus, vorsk::Signal* x, vorsk::Signal* enable, std::string name);

// The polynomial with the coefficient signals (coefficient k of x^k) at x,
// in the evaluator's output format. On a generation model the evaluator is a
// unit named "invPolyEval" and the result is named "peOut", whatever the
// name says; on a design-kit model the evaluator's kernel is built on the
// kit signals.
vorsk::Signal* polynomialEvaluator(vorsk::Signal* x, std::vector<vorsk::Signal*> coefficients, vorsk::Signal* enable,
                                   std::string name);

// A restricted-range fused Horner evaluator of constant coefficients (one
// list per segment) at the floating-point x, in x's format; the five
// trailing arguments (maxCS, guard bits, pOut, pIn, maxInExp) go to the
// core unchanged. Generation models only.
vorsk::Signal* fpHornerReducedExpert(vorsk::Signal* x, vorsk::Signal* enable, std::string name,
                                     std::vector<std::vector<mpfr_ptr>> coefficients, int maxCS, int guardBits,
                                     bool pOut, bool pIn, int maxInExp);

// ---------------------------------------------------------------- coefficient tables

// The argument of tableGenerator: one request per cache file.
struct TableGeneratorOptions {
  TableGeneratorOptions(TabGenParams params, bool generatorFlag, std::string tableName);
  TableGeneratorOptions(std::vector<TabGenParams> params, bool generatorFlag, std::vector<std::string> tableNames);
  TableGeneratorOptions(const TableGeneratorOptions& other);
  TableGeneratorOptions& operator=(const TableGeneratorOptions& other);
  ~TableGeneratorOptions();

  // one request per table, at least one; the first fixes the degree
  std::vector<TabGenParams> params;
  // the table generator's fuse flag: one memory for all coefficients
  bool generatorFlag;
  // one cache file name per request, in the same order
  std::vector<std::string> tableNames;
};

// The result of tableGenerator, owned by the caller.
struct TableGeneratorOutput {
  TableGeneratorOutput(std::vector<vorsk::Signal*> coefficients, std::int32_t addressBits);

  // coefficient k for k = 0 .. degree
  std::vector<vorsk::Signal*> coefficients;
  // leading argument bits that address the tables
  std::int32_t addressBits;
};

// The coefficient signals of the row that the leading bits of y address,
// read from the cache files of the options (a unit of a DMFxPTableGenerator
// named `name`; its signals are named "<name>_coef<k>"). A missing file or
// table is thrown by the table generator as a C string.
TableGeneratorOutput* tableGenerator(vorsk::Signal* y, vorsk::Signal* enable, TableGeneratorOptions options,
                                     std::string name);

// ---------------------------------------------------------------- floating-point operations

#include <utility>

namespace vorsk {
class FloatingPoint;
}

// The operation of fpMathCommon. 0-11 take and give IEEE-format values; 12-21
// work on FPC value pairs (below).
enum BuilderFPMathTypes : std::int32_t {
  BUILDERMATH_DIV = 0,
  BUILDERMATH_RECIP = 1,
  BUILDERMATH_SQRT = 2,
  BUILDERMATH_ASIN = 3,
  BUILDERMATH_ACOS = 4,
  BUILDERMATH_ATAN = 5,
  BUILDERMATH_SINPIX = 6,
  BUILDERMATH_COSPIX = 7,
  BUILDERMATH_SIN = 8,
  BUILDERMATH_COS = 9,
  BUILDERMATH_FLOOR = 10,
  BUILDERMATH_ABS = 11,
  // IEEE value to FPC-IEEE pair, and back
  BUILDERMATH_FPCASTIEEETOFPCIEEE = 12,
  BUILDERMATH_FPCASTFPCIEEETOIEEE = 13,
  // IEEE value to FPC pair, and back
  BUILDERMATH_FPCASTIEEETOFPC = 14,
  BUILDERMATH_FPCASTFPCTOIEEE = 15,
  BUILDERMATH_FPCASTFPCTOFPC = 16,
  // add/subtract of FPC-IEEE pairs (x value, x code, y value, y code, op bit)
  BUILDERMATH_FPCIEEEADD = 17,
  // product of two IEEE values as an FPC-IEEE pair
  BUILDERMATH_FPCIEEEMUL = 18,
  // add/subtract of FPC pairs (x value, x code, y value, y code, op bit)
  BUILDERMATH_FPCADD = 19,
  // product of two values as an FPC pair
  BUILDERMATH_FPCMUL = 20,
  BUILDERMATH_FPCNORM = 21
};

// The options of fpMathCommon. Only a key's presence counts, except for
// BUILDERMATH_OPT_OUT_WIDTH, whose value is read.
enum BuilderMathOptions : std::int32_t {
  // correct rounding (operations 0-2)
  BUILDERMATH_OPT_CORRECT_ROUNDING = 0,
  // FPC rounding types: 0 to nearest with ties to even (the default), 1
  // toward minus infinity, 2 toward plus infinity, 3 toward zero; the type is
  // 1 x (ROUND_DOWN given) + 2 x (ROUND_UP given) + 3 x (ROUND_ZERO given)
  // (operations 17-21)
  BUILDERMATH_OPT_ROUND_NEAREST = 1,
  BUILDERMATH_OPT_ROUND_DOWN = 2,
  BUILDERMATH_OPT_ROUND_UP = 3,
  BUILDERMATH_OPT_ROUND_ZERO = 4,
  // the output fraction width, required by operations 14, 16 and 21
  BUILDERMATH_OPT_OUT_WIDTH = 5,
  // subnormal numbers supported (operations 0 and 1); off when absent
  BUILDERMATH_OPT_SUBNORMALS = 6
};

// One option entry. Duplicate keys are allowed; the first entry wins.
struct BuilderMathOptionsWValue {
  std::int32_t option;
  std::int32_t value;
};

// An FPC value pair: first the value (a floating-point signal with two more
// exponent bits than the IEEE format it stands for), second its 3-bit
// exception code (Unsigned(3)).
using FPCValuePair = std::pair<vorsk::Signal*, vorsk::Signal*>;

// Whether some entry has the key.
bool hasOption(std::int32_t key, std::vector<BuilderMathOptionsWValue> options);
// The value of the first entry with the key; an internal restriction when
// there is none.
std::int32_t optionLookupValue(BuilderMathOptions key, std::vector<BuilderMathOptionsWValue> options);

// One floating-point operation on the inputs (in the order of the
// operation), as a function-core unit on a generation model, or as a kit
// block on a design-kit model (operations 0-11 only). Returns the outputs in
// port order: one signal, or for the FPC operations that give a pair the
// value and then its exception code. On a generation model the unit is named
// CreateLocalName("<name>_uid<N>", first input's basename), N the model's
// creation id + 1, and output j is named "<name>_uid<N><j>"; on a kit model
// the output is named "<name>0". Outputs of operations 0-11 carry the first
// input's own type object.
std::vector<vorsk::Signal*> fpMathCommon(std::vector<vorsk::Signal*> inputs, vorsk::Signal* enable, std::string name,
                                         BuilderFPMathTypes o, std::vector<BuilderMathOptionsWValue> options);

// IEEE-format functions: the one output of fpMathCommon. The flags become
// the options BUILDERMATH_OPT_CORRECT_ROUNDING and BUILDERMATH_OPT_SUBNORMALS.
vorsk::Signal* fpDiv(vorsk::Signal* x, vorsk::Signal* y, vorsk::Signal* enable, std::string name, bool correctRounding,
                     bool subnormals);
vorsk::Signal* fpRecip(vorsk::Signal* x, vorsk::Signal* enable, std::string name, bool correctRounding,
                       bool subnormals);
vorsk::Signal* fpSqrt(vorsk::Signal* x, vorsk::Signal* enable, std::string name, bool correctRounding);
vorsk::Signal* fpArcsinX(vorsk::Signal* x, vorsk::Signal* enable, std::string name);
vorsk::Signal* fpArccosX(vorsk::Signal* x, vorsk::Signal* enable, std::string name);
vorsk::Signal* fpArctanX(vorsk::Signal* x, vorsk::Signal* enable, std::string name);
vorsk::Signal* fpSinPiX(vorsk::Signal* x, vorsk::Signal* enable, std::string name);
vorsk::Signal* fpCosPiX(vorsk::Signal* x, vorsk::Signal* enable, std::string name);
vorsk::Signal* fpSinX(vorsk::Signal* x, vorsk::Signal* enable, std::string name);
vorsk::Signal* fpCosX(vorsk::Signal* x, vorsk::Signal* enable, std::string name);
vorsk::Signal* fpFloor(vorsk::Signal* x, vorsk::Signal* enable, std::string name);
vorsk::Signal* fpAbs(vorsk::Signal* x, vorsk::Signal* enable, std::string name);

// FPC casts, adders, multipliers and the normaliser (generation models
// only). (wE, wF) is the format of the first value operand. A rounding
// argument is an FPC rounding type 0-3; any other value is an internal
// restriction before anything is built.
// IEEE (wE, wF) to an FPC-IEEE pair (wE + 2, wF), and back to (wE - 2, wF).
FPCValuePair castIEEEToFPCIEEE(vorsk::Signal* x, vorsk::Signal* enable, std::string name);
vorsk::Signal* castFPCIEEEToIEEE(FPCValuePair p, vorsk::Signal* enable, std::string name);
// IEEE (wE, wF) to an FPC pair (wE + 2, fractionWidth); an FPC pair to one of
// (wE, fractionWidth); an FPC pair to IEEE (wE - 2, wF - 1).
FPCValuePair castIEEEToFPC(vorsk::Signal* x, vorsk::Signal* enable, std::string name, std::int32_t fractionWidth);
FPCValuePair castFPCToFPC(FPCValuePair p, vorsk::Signal* enable, std::string name, std::int32_t fractionWidth);
vorsk::Signal* castFPCToIEEE(FPCValuePair p, vorsk::Signal* enable, std::string name);
// x + y or x - y by the one-bit op (0 adds): FPC-IEEE pairs give (wE, wF),
// FPC pairs (wE, wF + 2).
FPCValuePair fpcIEEEAdd(FPCValuePair x, FPCValuePair y, vorsk::Signal* op, vorsk::Signal* enable, std::string name,
                        std::int32_t rounding);
FPCValuePair fpcAdd(FPCValuePair x, FPCValuePair y, vorsk::Signal* op, vorsk::Signal* enable, std::string name,
                    std::int32_t rounding);
// x * y of two values of one format: as an FPC-IEEE pair (wE + 2, wF), as an
// FPC pair (wE + 2, wF + 1).
FPCValuePair fpcIEEEMul(vorsk::Signal* x, vorsk::Signal* y, vorsk::Signal* enable, std::string name,
                        std::int32_t rounding);
FPCValuePair fpcMul(vorsk::Signal* x, vorsk::Signal* y, vorsk::Signal* enable, std::string name,
                    std::int32_t rounding);
// The pair normalised to (wE, target's fraction width + 1).
FPCValuePair fpcNorm(FPCValuePair p, vorsk::Signal* enable, std::string name, vorsk::FloatingPoint* target,
                     std::int32_t rounding);

// ---------------------------------------------------------------- fixed-point reciprocal

// 1 / (1 + y) of the 52-bit fraction y in [0, 1), as a 53-bit fraction (the
// signal "invYDP"): a degree-2 polynomial from the coefficient cache
// "inv1o1pX.cache" addressed by the top bits of y (units "invTab" and
// "invPE"), cut to a 29-bit first approximation r, then one Newton step
// 2r - (1 + y) r^2; a step that reaches 1 (next to y = 0) gives the largest
// fraction 1 - 2^-53. The model option DMFxPTableGenerator::optionFuseCoefTables
// at 1 fuses the coefficient tables. Generation models only.
vorsk::Signal* fxpRecip(vorsk::Signal* x, vorsk::Signal* enable, std::string name);

// ---------------------------------------------------------------- range reduction and FPLib

// The fraction width of the reduced argument of fpRangeReduction for an
// argument of format (wE, wF): 2 wF + wE + 16 (nomora::trigonometricReduction).
std::int32_t rangeReductionFractionWidth(std::int32_t wE, std::int32_t wF);

// The reduced argument of a trigonometric function: the first output of the
// kernel of DMFloatRangeReduction on x with the pass-through bound and guard
// bits of nomora::trigonometricReduction, asked for a result of
// rangeReductionFractionWidth(wE, wF) fraction bits. The name is not used.
vorsk::Signal* fpRangeReduction(vorsk::Signal* x, vorsk::Signal* enable, std::string name);

// The floating-point signal a in the FPLib encoding, named `name`: a 2-bit
// exception code (0 zero, 1 normal, 2 infinity, 3 NaN; NaN over infinity over
// zero) above a's unchanged bits. A subnormal counts as normal when `flag`
// is set and as zero otherwise. An FPLib operand is returned itself.
vorsk::Signal* convertIEE754ToFPLib(vorsk::Signal* a, vorsk::Signal* enable, std::string name, bool flag);

// ---------------------------------------------------------------- dot product

// The sum of the products dA[k] * dB[k], all operands and the result of dA[0]'s
// floating-point format. On a generation model one CFP_ScalarProduct unit,
// or with synthOption::forceCombinational the tree of its value: products
// "<name>mult_<k>", then levels of sums "<name>_add_tree_<level>_<j>" of
// elements 2j and 2j + 1, an odd last element carried up. On a design-kit
// model two vector-pack blocks and a scalar-product block.
vorsk::Signal* hardDotProduct(std::vector<vorsk::Signal*> dA, std::vector<vorsk::Signal*> dB, vorsk::Signal* enable,
                              std::string name);
