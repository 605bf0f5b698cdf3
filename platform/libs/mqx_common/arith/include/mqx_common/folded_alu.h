#pragma once
// A folded floating-point unit: one datapath, used over several clock
// cycles, that computes the reciprocal, the reciprocal square root, the
// square root, the quotient or the product of IEEE operands.
//
// Protocol. A cycle with the start input I_N at 1 takes the operands I_X and
// I_Y and the operation I_S (0 1/x, 1 1/sqrt(x), 2 sqrt(x), 3 x/y, 4 x*y;
// 5 to 7 give +0). Counting that cycle as the first, the result stands on
// O_R at the latest after the operation's cycle count (cycleCount: 23, 26,
// 19, 22, 6) and stays there until the next start; the operands need not be
// held. A start in the middle of an operation abandons it. Only enabled
// cycles count. The cycles are the unit's own state, not pipeline stages:
// valid, channel and every output pass without delay (latency 0).
//
// Values. Operands and result share one IEEE format (that of I_X; I_Y must
// have it too). Subnormal operands read as zeros of their sign and results
// below the smallest normal number become zeros of their sign; overflow
// gives an infinity. Special values follow IEEE 754: NaN for a NaN operand,
// 0/0, inf/inf, 0*inf and the roots of negative numbers (-0 excepted); an
// infinity for x/0 (x not 0 and not NaN), 1/(+-0) and 1/sqrt(+-0), with the
// sign of the operand(s); sqrt(-0) = -0, sqrt(+inf) = +inf, 1/sqrt(+inf) =
// +0. NaN results are sign 0, exponent all ones, fraction 1.
//
// Datapath. A digit-recurrence engine of k steps per cycle (k chosen per
// format, FoldedAluPlan) with a remainder R, a quotient or root Q, a
// divisor register and a radicand shift register: restoring division for
// 1/x and x/y (nd quotient bits with the remainder as sticky bit, so the
// result is correctly rounded), restoring square root for sqrt(x) (ns root
// bits, correctly rounded), the root followed by the division 2^(ns-1) / S
// for 1/sqrt(x) (within one unit in the last place: the truncated root has
// at least three bits beyond the result's), and one full product for x*y
// (correctly rounded). Every cycle is a pass through one next-state
// function of a single state register, so the whole datapath is one
// feedback loop: no pipeline register is ever placed inside it.
//
// Function gives exactly the bits the datapath gives (the same integer
// algorithm on GMP integers), whatever the rounding modes asked for: the
// results are values of the format, so any precision of at least wF + 1
// holds them exactly.

#include <string>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/units.h"

// The shape of the datapath of a format: steps per cycle, cycles and bits of
// each recurrence, register widths.
struct FoldedAluPlan {
  int wE = 0, wF = 0;
  int p = 0;             // significand bits, wF + 1
  int k = 0;             // recurrence steps per cycle
  int divCycles = 0;     // cycles of the division
  int sqrtCycles = 0;    // cycles of the square root
  int nd = 0;            // quotient bits, divCycles * k >= p + 2
  int ns = 0;            // root bits, sqrtCycles * k >= p + 3
  int widthQ = 0;        // max(nd, ns, 2p)
  int widthR = 0;        // ns + 2
  int widthRadicand = 0; // wF + 2 rounded up to an even count
  int widthCount = 0;    // bits of the cycle counter
  int widthExponent = 0; // wE + 3, signed

  // The smallest k that meets every operation's cycle count.
  static FoldedAluPlan of(int wE, int wF);
  // The cycles the datapath takes for an operation, the start cycle
  // included (at most cycleCount(op)); 2 for the codes 5 to 7.
  int resultCycles(int op) const;
};

class CFPFoldedALUNR : public CArithmeticUnit {
public:
  enum { I_X = 0, I_Y = 1, I_S = 2, I_N = 3 };
  enum { O_R = 0 };

  // I_S and I_N are given their formats (3 and 1 bits, unsigned); I_X, I_Y
  // and O_R take theirs from the caller (setIEEE) before Make.
  CFPFoldedALUNR(CModel* model, const std::string& name);

  // The cycle count of an operation code 0 to 4 (-1 for any other).
  static int cycleCount(int op);

  // Takes [x, y, op(, start)] and gives the result the datapath holds after
  // the operation (see above); a result of flag 1 when x, y or op has flag
  // 1. Ports without a format are an internal restriction.
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;

  // The result bits of the operation on the operand bits (IEEE patterns of
  // the format): what Function and the datapath give.
  static mpz_class resultBits(const FoldedAluPlan& plan, int op, const mpz_class& x, const mpz_class& y);

protected:
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;
};
