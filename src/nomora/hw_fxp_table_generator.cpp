// The coefficient-table generator: its generation option.

#include "nomora/hw_fxp_table_generator.h"

OptionLabel DMFxPTableGenerator::optionFuseCoefTables(0);
