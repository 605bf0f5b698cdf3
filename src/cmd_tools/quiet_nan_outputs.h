#pragma once
// Quiet NaNs (-qnan): the test vectors pack every NaN as the quiet NaN (sign
// 0, exponent all ones, fraction 2^(wF - 1)), so a core built with -qnan
// writes that NaN. Its cores and units keep their own NaN (fraction 1);
// each IEEE output of the unit passes through the layer's quietNaN on its
// way to the model's output, in both flows. The FPC numbers among the
// outputs carry their class in their code and keep their bits.

#include <cstddef>

#include "cmd_tools/testing_options.h"
#include "mqx_common/port_spec.h"

class CFuncUnit;
class CSynthSingleEntity;

// Whether output k of the unit leaves it through quietNaN in a run of these
// options: with -qnan, an IEEE output (not FPLib) that is no FPC number.
bool quietsNaNsOf(const PortSpecList& outputs, std::size_t k, const TestingOptions& t);

// The classic flow: connects each such data output of the unit (the
// model's entity) to the model's output k through quietNaN, before the
// model is made.
void quietNaNOutputs(CSynthSingleEntity& model, CFuncUnit& unit, const PortSpecList& outputs,
                     const TestingOptions& t);
