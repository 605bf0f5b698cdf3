#pragma once
// The full-precision output types that a primitive block infers from the
// fixed-point descriptions of its inputs during type propagation.

#include <optional>
#include <vector>

#include "sim_util.h"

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
};

// The inferred type of each of nOutputs outputs, or nothing for a kind whose
// types come from elsewhere (its value parameter, its dialog or its mask).
// The inputs' fixed-point descriptions are read; a Boolean input counts as
// unsigned, and float inputs are represented by the common float type.
std::optional<std::vector<PropResult>> inferFullPrecisionTypes(int kind, const std::vector<PDataType>& inputs,
                                                              int nOutputs, const PropContext& context);
