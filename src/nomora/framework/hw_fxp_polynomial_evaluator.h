#pragma once
// The fixed-point polynomial evaluator: p(x) = a_0 + a_1 x + ... + a_n x^n
// by Horner's rule, the coefficients arriving as signals at run time (in
// practice from a coefficient table addressed by the top bits of the
// argument). Inputs x, a_0 .. a_n and the enable; one output.
//
// The constructor plans the datapath: Horner step j (j = 1 .. n) multiplies
// the sum that began with a_(n-j+1) by x cut to that coefficient's width,
// keeps the product down to one bit below the last bit of the coefficient
// a_(n-j) it adds next (two bits in the last step), and adds a_(n-j)
// exactly. The formats of every stage follow from the kit's format
// operations, so the datapath's output format is known before it is built.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <mpfr.h>

#include "nomora/framework/core_makeup.h"

namespace vorsk {
class FixedPoint;
}

class DMFxPPolynomialEvaluator : public DecomposeMathFunc, public DMKernelDecomposition {
public:
  // xFormat is the caller's and is kept by pointer; entry i of coefFormats
  // is the format of the coefficient of x^i (at least one).
  DMFxPPolynomialEvaluator(vorsk::FixedPoint* xFormat, std::vector<vorsk::FixedPoint*> coefFormats);
  DMFxPPolynomialEvaluator(const DMFxPPolynomialEvaluator& other);
  DMFxPPolynomialEvaluator& operator=(const DMFxPPolynomialEvaluator& other);
  ~DMFxPPolynomialEvaluator() override;

  static int getClassId();
  int getTypeId() const override;
  // x, a_0 .. a_n, the enable.
  int countInputs() const override;
  int countOutputs() const override;

  // The evaluator has no bit-accurate model of its own: an internal
  // restriction.
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  // Replaces the unit by the Horner datapath, joined to the unit's old
  // output net by a bit selection; always true. Meant to run once per unit.
  bool decompose(CMathFunc* unit) override;
  // is: x, then a_0 .. a_n. Appends the polynomial's value to os. The
  // options are not read.
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  // ST[n], the format of the last Horner sum.
  vorsk::FixedPoint* getOutputFormat() const;

  // Error terms: new MPFR numbers of 100 bits on the C heap, owned by the
  // caller (NumValue::releaseMPFR). zero and initialError hold 0;
  // amplifyError the error times the largest magnitude of the format;
  // sumErrors a + b. The arguments are not changed.
  mpfr_ptr zero();
  mpfr_ptr initialError();
  mpfr_ptr amplifyError(mpfr_srcptr error, vorsk::FixedPoint* format);
  mpfr_ptr sumErrors(mpfr_srcptr a, mpfr_srcptr b);

  // Text reports of the datapath on standard output: one format as a line
  // whose binary point falls after character 15 (the name in a field of 10
  // characters, then "S" or "U" and one "X" per further bit), and the
  // Horner stages one under the other.
  void printFxPNumber(std::string name, vorsk::FixedPoint* format, int column);
  void printDatapath(std::vector<vorsk::FixedPoint*>& sums, std::vector<vorsk::FixedPoint*>& products);
  void printTruncatedDatapath(std::vector<vorsk::FixedPoint*>& sums, std::vector<vorsk::FixedPoint*>& products,
                              std::vector<vorsk::FixedPoint*>& truncatedProducts,
                              std::vector<vorsk::FixedPoint*>& arguments);

  // Vectors of n + 1 entries, index j the Horner step (0: the start value);
  // XT, PT, PTT and the signals yT and pT are null at index 0.

  // X, the caller's format of x
  vorsk::FixedPoint* m_xFormat;
  // C[i], the formats of the coefficients (the caller's)
  std::vector<vorsk::FixedPoint*> m_coefFormats;
  // n, the degree
  std::uint32_t m_degree;
  // XT[j]: x without its low m_xDropBits[j] bits
  std::vector<vorsk::FixedPoint*> m_truncXFormats;
  // ST[j]: the Horner sum of step j
  std::vector<vorsk::FixedPoint*> m_sumFormats;
  // PT[j]: the full product XT[j] * ST[j-1]
  std::vector<vorsk::FixedPoint*> m_productFormats;
  // PTT[j]: PT[j] cut below the fraction of C[n-j] plus the guard bits
  std::vector<vorsk::FixedPoint*> m_truncProductFormats;
  // s_j, yT_j and pT_j, filled by decomposeKernel
  std::vector<vorsk::Signal*> m_sumSignals;
  std::vector<vorsk::Signal*> m_xSignals;
  std::vector<vorsk::Signal*> m_productSignals;
  // low bits of x dropped in step j
  std::vector<int> m_xDropBits;
  // fraction bits kept beyond the coefficient's in step j
  std::vector<int> m_guardBits;

  static DMFUniqueId m_classId;

private:
  // Format propagation of the plan: XT, PT, PTT and ST from the drop
  // counts and guard bits.
  void errorEstimator(const std::vector<int>& dropBits, const std::vector<int>& guardBits);
  // A new format owned by this core and its copies.
  vorsk::FixedPoint* keep(vorsk::FixedPoint* format);

  // The formats the core made. They are shared with every copy and live as
  // long as the last of them: signals and copies keep pointing at them.
  std::shared_ptr<std::vector<std::unique_ptr<vorsk::FixedPoint>>> m_ownedFormats;
};

// The stem followed by the index in decimal, written as an unsigned number
// ("a" and 3 give "a3").
std::string indexedName(std::string stem, int index);

// Wires an evaluator's unit: out-port 0 to output, in-port 0 to x, in-ports
// 1 .. n+1 to the coefficient nets in order, and the enable in-port to
// enable.
void connectPolyEval(CMathFunc* unit, CNet* output, CNet* x, const std::vector<CNet*>& coefficients, CNet* enable);
