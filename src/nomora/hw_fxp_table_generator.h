#pragma once
// The coefficient-table generator of piecewise-polynomial approximations.
// So far it holds only its generation option.

#include "mqx_common/options.h"

class DMFxPTableGenerator {
public:
  // Value 1 asks the table builders for coefficient tables stitched into
  // one wide memory (fused); 0, the default, for one memory per
  // coefficient.
  static OptionLabel optionFuseCoefTables;
};
