#pragma once
// A floating-point accumulator that sums exactly in fixed point.
//
// The running sum S is a signed fixed-point number whose bits weigh 2^lsbA
// to 2^msbA (W = msbA - lsbA + 1 bits, two's complement: from -2^msbA to
// 2^msbA - 2^lsbA). In each enabled cycle the input x (IEEE, I_X) is
// converted to fixed point and added to S; when the start input I_NDS is 1
// the cycle starts a new sum holding x alone. The conversion takes the bits
// of |x| that weigh 2^lsbA to 2^maxMSBX, cut toward zero, with x's sign.
//
// Outputs, each about the sum after this cycle's addition:
//   O_R            the sum rounded to nearest, ties to even, into the output
//                  port's IEEE format; a result below the smallest normal
//                  number is a zero of the sum's sign, one beyond the
//                  largest finite number an infinity of its sign, and a sum
//                  of 0 gives +0.
//   O_XOVERFLOW    x did not fit: |x| >= 2^(maxMSBX + 1), an infinity or a
//                  NaN. Such an x is not added (the sum keeps its value; a
//                  start with it starts the sum at 0).
//   O_XUNDERFLOW   x was added and lost bits below 2^lsbA.
//   O_ACCOVERFLOW  the sum has left its range since the sum started: the
//                  addition wrapped around (the sum keeps the W low bits),
//                  in this cycle or an earlier one of the same sum.
// Subnormal inputs are converted at their exact values. The sum and the
// accumulator-overflow flag are one state register, updated only in enabled
// cycles; every output follows the inputs through the model's pipeline.
//
// Function is the datapath's cycle as a function of its state: it takes
// [x, n, S, ao], the sum S as the number S (its value, a multiple of
// 2^lsbA) and ao the flag of the sum so far (both read as 0 when absent),
// and gives [r, xo, xu, ao', S'], the four outputs of the cycle followed by
// the new sum, the state of the next call. The bits agree with the datapath
// cycle by cycle, whatever the rounding modes asked for.

#include <string>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/units.h"

class CFloatAcc : public CArithmeticUnit {
public:
  enum { I_X = 0, I_NDS = 1 };
  enum { O_R = 0, O_XOVERFLOW = 1, O_XUNDERFLOW = 2, O_ACCOVERFLOW = 3 };

  // Gives I_X and O_R the IEEE format (wE, wF) and the other ports one
  // unsigned bit each. Needs lsbA < msbA and lsbA <= maxMSBX (an internal
  // restriction otherwise).
  CFloatAcc(CModel* model, const std::string& name, int wE, int wF, int lsbA, int msbA, int maxMSBX);

  int getLsbA() const { return m_lsbA; }
  int getMsbA() const { return m_msbA; }
  int getMaxMSBX() const { return m_maxMSBX; }
  // Bits of the sum, msbA - lsbA + 1, and of the converted magnitude of x,
  // maxMSBX - lsbA + 1.
  int sumWidth() const { return m_msbA - m_lsbA + 1; }
  int inputWidth() const { return m_maxMSBX - m_lsbA + 1; }

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;

protected:
  std::vector<vorsk::Signal*> buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) override;

private:
  // The bits of the sum (in units of 2^lsbA) rounded into the IEEE format
  // (wE, wF), as O_R gives them.
  mpz_class roundedSum(const mpz_class& sum, int wE, int wF) const;

  int m_lsbA, m_msbA, m_maxMSBX;
};
