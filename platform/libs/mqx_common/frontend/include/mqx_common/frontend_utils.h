#pragma once
// Services of the front ends (the control block, the primitive blocks and
// the blocks that drive generated models): read/write modes of bus items,
// the smallest fixed-point format of constants, rounding and saturating
// conversions into port values, a stopwatch for logs, generation runs with
// their record of written files, and the release text.

#include "mqx_common/bus_modes.h"
#include "mqx_common/fixed_values.h"
#include "mqx_common/generation_runs.h"
#include "mqx_common/release.h"
#include "mqx_common/stopwatch.h"
