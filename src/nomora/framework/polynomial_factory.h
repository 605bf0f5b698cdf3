#pragma once
// The unit factory of the polynomial block: a floating-point Horner core
// over the block's coefficient rows, one row per polynomial bank.
//
// The coefficients become MPFR numbers that the factory owns for the rest of
// its life: the Horner cores (and whatever keeps copies of them) point to
// them, so no number is freed before the factory itself is destroyed.

#include <cstdint>
#include <list>
#include <string>

#include <mpfr.h>

#include "nomora/framework/unit_factories.h"

class CFusedHornerFactory : public CVarMathFuncInterface {
public:
  CFusedHornerFactory() = default;
  // The store is owned: a copy would free its numbers twice.
  CFusedHornerFactory(const CFusedHornerFactory&) = delete;
  CFusedHornerFactory& operator=(const CFusedHornerFactory&) = delete;
  // Frees every number of the store.
  ~CFusedHornerFactory() override;

  // m_banks from "polynomialBanks", 1 when the block has none; a value that
  // is not a whole number of 32 bits is refused (nomora::readIntParam).
  // Keeps no other state of the block.
  void initParam(const vorsk::Block& block, bool flag) override;
  // Appends the rows of "polynomialData" (a tuple of tuples of numbers) to
  // the record's coefficients, each number at 53 bits, rounded to nearest
  // from its double value. Without the parameter the record is left as it
  // is. Data that is not a tuple, a row that is not a tuple and a
  // coefficient that is not a finite number are refused with the keyed error
  // NOMORA_BLOCK_PARAMETER_UNREADABLE naming the block and the element
  // ("polynomialData[i][j]"), before any number is made.
  void setupParam(FuncUnitInfo& info, const vorsk::Block& block) override;
  // DMFloatFusedHorner(a copy of the coefficients, wE, wF, false, 32, 0,
  // false, false, -8).
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override;
  // 2 with more than one bank (the bank select), else 1.
  int numInputs() override;

  // The bank count of the last block initParam saw; 0 before the first.
  std::int32_t m_banks = 0;
  // Every coefficient number the factory made, in the order made; owned.
  std::list<mpfr_ptr> m_coefficientStore;
};
