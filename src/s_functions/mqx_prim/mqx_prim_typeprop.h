#pragma once
// The full-precision output types that a primitive block infers from the
// fixed-point descriptions of its inputs during type propagation.

#include <optional>
#include <string>
#include <vector>

#include "sim_util/sim_util.h"

// One output's inferred type. An output with fromInference set receives the
// block's inferred type (the dialog's explicit type may replace it); the
// others carry a type the kind fixes for them.
struct PropResult {
  int width = 2;
  int frac = 1;
  bool isSigned = false;
  bool boolean = false;
  const simulation::VarFloatType* floatType = nullptr;
  bool fromInference = false;
  // An output whose type is already set must have exactly this type
  // (BACKPROP_OUTPUT_TYPE_MISMATCH otherwise).
  bool checkSet = false;

  bool operator==(const PropResult&) const = default;
};

// What some kinds read besides their inputs.
struct PropContext {
  // The dialog's growth flag (0 or 1).
  int growth = 0;
  // The vector width of input 0, 1 when unknown.
  int input0VectorWidth = 1;
  // The common float type of the inputs; null when all are fixed point.
  const simulation::VarFloatType* commonFloat = nullptr;
  // Bit-extract positions (negative ones count from the top of input 0).
  std::vector<int> positions;
  // The element count of the value parameter (choose bits).
  int valueCount = 0;
  // The value parameter's elements, real parts and (when complex)
  // imaginary parts; valueImag is empty for a real value.
  std::vector<double> valueReal;
  std::vector<double> valueImag;
  // The mask option "wordGrowth" (P_MULT and P_CONSTMULT).
  int wordGrowth = 0;
  // The dialog gives the output type explicitly (counters and CORDIC then
  // infer nothing of their own).
  bool dialogGivesType = false;
  // The block's path, named by the keyed errors.
  std::string block;
};

// The inferred type of each of nOutputs outputs. The inputs' fixed-point
// descriptions are read; a Boolean input counts as unsigned, and float
// inputs are represented by the common float type. Nothing for a sum
// without inputs. Kinds that derive their type from the value parameter
// read it from the context; the counters' value parameter must have three
// elements (COUNTER_NUMBER_INIT_PARAMS with "block"), a shift amount must
// be unsigned without fraction bits (SHIFTBY_FRACTION_OR_SIGNED), the limit
// inputs of P_LOADABLECOUNTER unsigned (COUNTER_INIT_LIMIT_SIGNED). The
// kinds P_GPIN, P_GPOUT and P_BOOLEANCONSTANT never reach inference (internal
// restriction).
std::optional<std::vector<PropResult>> inferFullPrecisionTypes(int kind, const std::vector<PDataType>& inputs,
                                                               int nOutputs, const PropContext& context);

// ---------------------------------------------------------------------------
// Dimensions

// The sizes of a port's dimensions; -1 for a size not known yet.
using PortDims = std::vector<int>;
inline constexpr int PRIM_MAX_DIMENSIONS = 9;

// A proposal of more than PRIM_MAX_DIMENSIONS dimensions is the keyed error
// PRIM_TOO_MANY_DIMENSIONS ("block", "port", "dims").
void checkDimensionCount(const std::string& block, int port, const PortDims& proposal);
// The element-wise maximum over the inputs whose dimensions are known (a
// missing position counts as 1); one dimension of size 1 when none is known
// or the result has one element.
PortDims resultDimensions(const std::vector<std::optional<PortDims>>& inputs);
// A proposal for input `port` with more than one element is compared with
// every other input of known dimensions, position by position (a missing
// position counts as 1, an unknown size matches anything); a difference
// with an input that is not a scalar is the keyed error
// DIMENSIONALITY_MISMATCH ("portA" the smaller input index, "portB" the
// larger, "block").
void checkCompatibleDimensions(const std::string& block, int port, const PortDims& proposal,
                               const std::vector<std::optional<PortDims>>& inputs);
// Output 0 of a block whose value parameter has n elements (the constant
// multiplier and the bit extract): with n above 1 a vector of n elements,
// and a result whose first dimension and element count both differ from 1
// and n is the keyed error messageId ("inputlen" the first dimension,
// "initlen" n); otherwise the result itself.
PortDims valueVectorDimensions(const PortDims& result, long n, const char* messageId);
// Whether a proposal for an output is handed to the host: not when the
// output already has dimensions of the same count. Zero dimensions are the
// keyed error OUTPUT_PORT_DIMENSION_ZERO ("port"), another count than the
// output's OUTPUT_PORT_DIMENSIONALITY_MISMATCH ("port", "dim0" the current
// count, "dim1" the proposed).
bool acceptOutputDimensions(int port, const std::optional<PortDims>& current, const PortDims& proposal);

// ---------------------------------------------------------------------------
// Complexity

// Outputs that a kind forces real or requires complex, one flag per output.
struct ForcedOutputs {
  std::vector<bool> real;
  std::vector<bool> complex;
};
// P_CMPEQ, P_CMPNE and P_COMPARECTRL force their single output real and
// P_FIFO its outputs 0, 2 and 3 (another output count is an internal
// restriction); P_CONSTMULT, P_DUALMEM, P_LUT and P_CONSTANT require every
// output complex when the value parameter is complex.
ForcedOutputs forcedOutputs(int kind, int nOutputs, bool valueComplex);
// With some input complex or every input's complexity known (-1 unknown,
// 0 real, 1 complex), each output takes its required complexity: real when
// forced real, complex when required complex or some input is complex,
// else real. An output already set otherwise is the keyed error
// COMPLEX_OUTPUT_PORT_SET_REAL ("port", "compset1" the required and
// "compset2" the current complexity, "Complex" or "Real").
void propagateInputComplexity(const ForcedOutputs& forced, const std::vector<int>& inputs, std::vector<int>& outputs);
