#pragma once
// The shared divide, exponential and logarithm core. Inputs x, y, the opcode
// and the enable; the selected result, or e^x, ln x and x / y on three
// outputs.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}

class DMFloatDivExpLn : public DecomposeMathFunc {
public:
  explicit DMFloatDivExpLn(unsigned wE = 8, unsigned wF = 23, int Fr = 0, int Sp = 0);
  DMFloatDivExpLn(const DMFloatDivExpLn& other);
  DMFloatDivExpLn& operator=(const DMFloatDivExpLn& other);
  ~DMFloatDivExpLn() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request of the correctly rounded polynomial inverse for the fraction width w (rule A: four guard bits).
  static TabGenParams getTableParamsDivPolyApproxCR(int w);
  // The table requests of e^y/2 and of the square root for the fraction
  // width w: the faithful column (nomora::sqrtFaithfulTableParams).
  static TabGenParams getTableParamsCaseEXP(int w);
  static TabGenParams getTableParamsSQRT(int w);

  // 1/ln 2 at wF + 6 bits (ln 2 and the quotient rounded to nearest) and
  // ln 2 at wF + 11 bits: new numbers, released by the caller
  // (NumValue::releaseMPFR).
  mpfr_ptr setupCstOOlog2() const;
  mpfr_ptr setupCstlog2() const;
  int countInputs() const override;
  int countOutputs() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;
  // 1: faithfully rounded divider; 0: correctly rounded
  std::int32_t m_Fr;
  // non-zero: three outputs (split ports); 0: one output
  std::int32_t m_Sp;

  static DMFUniqueId m_classId;

private:
  friend struct nomora::TableParamsAccess;

  // The table request of the fraction width w (body C of the selectors).
  static TabGenParams getTableParamsCase1Ln(int w);
  // The table request of the fraction width w (body C of the selectors).
  static TabGenParams getTableParamsCase2Ln(int w);
  // The table request of the fraction width w (body C of the selectors).
  static TabGenParams getTableParamsINVERSE(int w);
};
