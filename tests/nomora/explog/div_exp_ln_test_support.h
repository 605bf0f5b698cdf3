#pragma once
// What the tests of the divide, exponential and logarithm core share: the
// opcodes, the bounds its datapaths hold, the harness options of a case
// and the operands of its seeded sweeps.

#include <cstddef>
#include <string>

#include "fp_test_kit.h"
#include "mqx_common/testing/core_harness.h"
#include "nomora/explog/hw_fp_div_exp_ln.h"

namespace nomora_test {

// The opcodes: 0 e^x, 1 ln x, 2 (and 3) x / y.
enum DivExpLnOp : long { OP_EXP = 0, OP_LN = 1, OP_DIV = 2 };
inline const Format kOpcodeFormat = Format::fixed(2, 0, false);
const char* opName(DivExpLnOp op);

// The bound the datapath of an operation holds against Function, measured
// at (5,10), (8,23) and (11,52) alike: e^x within kExpUlps ulps (its
// fraction is truncated from the polynomial, and just below 1, where the
// step halves, the result of a tiny negative x lies two steps low); ln x
// faithful; the divider Exact with Fr 0 and Faithful with Fr 1.
constexpr unsigned long kExpUlps = 2;
mqx::testing::Comparison divExpLnBound(DivExpLnOp op, int fr);
// The options of a case: subnormal operands as zeros, the bound of the
// operation on the one output, or the bounds of e^x, ln x and x / y on the
// three outputs.
mqx::testing::HarnessOptions divExpLnOptions(DivExpLnOp op, int fr, bool split);

// Each vector with the opcode appended as a third input.
Vectors withOpcode(const Vectors& xy, long opcode);
// Seeded operands (x, y) with the special classes for an operation: for
// e^x, x mostly drawn from the exponents where e^x is neither 1 nor out of
// range; for ln x, x mostly positive; for x / y, any pair.
Vectors operandsFor(DivExpLnOp op, int wE, int wF, std::size_t count, unsigned long seed);

} // namespace nomora_test
