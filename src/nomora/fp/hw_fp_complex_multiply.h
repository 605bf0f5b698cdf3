#pragma once
// The complex multiplication core: (a + ib)(c + id). Inputs a, b, c, d and the
// enable; the real part ac - bd and the imaginary part ad + bc, IEEE ports of
// one format.
//
// Two architectures: on a single-precision model whose device has hard
// single-precision multiply-add blocks with hard floating point enabled,
// two hard scalar products of length two (the negation of b a sign-bit
// inversion), which read subnormal operands as zeros and round and flush
// each product and the sum; otherwise four multipliers that keep subnormal
// operands and products on the format's subnormal grid, then a subtracter
// and an adder that read subnormal products as zeros. The model rounds each
// product as the built architecture's multipliers do, flushes it below the
// smallest normal number, and rounds the sum.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatComplexMultiply : public DecomposeMathFunc, public DMKernelDecomposition {
public:
  explicit DMFloatComplexMultiply(unsigned wE = 8, unsigned wF = 23);
  DMFloatComplexMultiply(const DMFloatComplexMultiply& other);
  DMFloatComplexMultiply& operator=(const DMFloatComplexMultiply& other);
  ~DMFloatComplexMultiply() override;

  static int getClassId();
  int getTypeId() const override;
  int countInputs() const override;
  int countOutputs() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;
  // The kernel built the hard architecture: the model rounds the products
  // as the hard scalar products do (set by decomposeKernel).
  bool m_hardProducts = false;

  static DMFUniqueId m_classId;
};
