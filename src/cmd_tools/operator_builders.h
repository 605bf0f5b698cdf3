#pragma once
// The row builders that the operator table (operator_table.cpp) names, by
// the file that holds them. Each gives the fields of an operator's row
// other than its name and code; the flags choose among the forms one
// builder makes.

#include <string>
#include <vector>

#include "cmd_tools/operator_rows.h"

// ---------------------------------------------------------------- any family
// (operator_cases.cpp)

// A core of the arguments wE and wF whose ports all have the run's IEEE
// format, named in order, in a CMathFunc unit.
RowOf ieeeCoreRow(RowFamily family, const std::string& coreClass, MethodOf method, std::vector<std::string> inputNames,
                  std::vector<std::string> outputNames, const std::string& unitName,
                  const std::string& testBenchUnitName, CoreOf core);

// ---------------------------------------------------------------- the generation layer's units
// (operator_cases.cpp)

RowOf rightShiftRow();
RowOf fractionTruncatedMultiplierRow(bool isSigned);
RowOf expertTruncatedMultiplierRow();
RowOf precisionConstantMultiplierRow(bool isSigned);
RowOf expertConstantMultiplierRow(bool unitOptions);
RowOf floatConstantMultiplierRow();
RowOf ieeeDotProductRow();
RowOf adderRow(bool subtract, bool expert);
RowOf addSubRow(bool expert);
RowOf absoluteValueRow();
RowOf multiplierRow(bool expert);
RowOf multiplyAddRow(bool subtract);
RowOf multiplyAccumulateRow(bool accumulatorOnly);
RowOf accumulatorRow();
RowOf foldedALURow();

// ---------------------------------------------------------------- basic and trigonometric cores
// (operator_core_rows.cpp)

RowOf squareRootRow();
RowOf sineCosineRow(bool cosine, bool noRangeReduction, bool expert);
RowOf dividerRow();
RowOf inverseRow();
RowOf addMultSubnormRow();
RowOf hypot3dRow();
RowOf rangeReductionRow();
RowOf minMaxRow(bool maximum, bool magnitude);
RowOf compareRow();
RowOf ldExpRow();

// ---------------------------------------------------------------- fused, FPC, exponential, logarithm
// and power cores (operator_function_rows.cpp)

RowOf toFPCRow();
RowOf fromFPCRow();
RowOf fpcALURow();
RowOf fpcAdderTreeRow(bool fpc);
RowOf fpcDotProductRow(bool fpc);
RowOf fusedAddSubRow();
RowOf fusedMinMaxRow(bool magnitude);
RowOf compareFusedRow();
RowOf fusedMultiFunctionRow();
RowOf plainHornerRow();
RowOf expertHornerRow();
RowOf multiHornerRow();
RowOf divSqrtRow();
RowOf divExpLnRow();
RowOf pownRow();

// ---------------------------------------------------------------- fixed-point and conversion cores
// (operator_fixed_rows.cpp)

// Mode 0 the sine and the cosine, 1 the sine, 2 the cosine.
RowOf sinCosPiRow(int mode);
RowOf fixedSquareRootRow(bool expert);
RowOf fixedInverseSquareRootRow(bool expert);
enum class ReciprocalForm {
  Reciprocal,
  // With inputInOneTwo and method.
  Expert,
  // With inputInOneTwo, method and the function func.
  Function
};
RowOf fixedReciprocalRow(ReciprocalForm form);
RowOf arctangentRow(bool expert);
RowOf vectorTranslateRow();
RowOf sinCosCordicRow();
RowOf vectorRotateRow();
RowOf fixedToFloatRow();
RowOf floatToFixedRow();
RowOf expertFloatToFixedRow();
RowOf fusedFloatToFixedRow();
RowOf floatToBoolRow();
RowOf floatToFloatRow();
RowOf integerDividerRow();
RowOf fixedDividerRow(bool isSigned);
RowOf fixedSineRow();
RowOf fixedMultiFunctionRow();
