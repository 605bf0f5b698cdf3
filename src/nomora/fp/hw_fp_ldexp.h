#pragma once
// The scaling core: x 2^n for an integer n. Inputs x, n and the enable; one
// output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatLdExp : public DMBinaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatLdExp(int wE = 8, int wF = 23, int flag = 1, int wI = 8);
  DMFloatLdExp(const DMFloatLdExp& other);
  DMFloatLdExp& operator=(const DMFloatLdExp& other);
  ~DMFloatLdExp() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;
  // kept; every caller passes 1
  int m_flag;
  // width of the integer input n
  int m_wI;

  static DMFUniqueId m_classId;
};
