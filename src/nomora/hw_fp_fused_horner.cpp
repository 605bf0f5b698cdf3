// The fused Horner core: a_0 + x (a_1 + x (... + x a_d)) with the coefficient
// set chosen by an input when there are several. Inputs x, the set select
// (with more than one set) and the enable; one output.

#include "nomora/hw_fp_fused_horner.h"

#include <utility>

namespace {

// The degree of a coefficient set: its size minus one, -1 when there is no
// set or the first set is empty (a polynomial block without coefficients).
std::int32_t degreeOf(const std::vector<std::vector<mpfr_ptr>>& coefficients) {
  return coefficients.empty() ? -1 : static_cast<std::int32_t>(coefficients.front().size()) - 1;
}

} // namespace

DMFloatFusedHorner::DMFloatFusedHorner(std::vector<std::vector<mpfr_ptr>> coefficients, unsigned wE, unsigned wF,
                                       bool restrictedRange, int maxCS, int guardBits, bool pOut, bool pIn,
                                       int maxInExp)
    : m_wE(wE), m_wF(wF), m_degree(degreeOf(coefficients)), m_polyCount(static_cast<std::int32_t>(coefficients.size())),
      m_restrictedRange(restrictedRange), m_maxCS(maxCS), m_coefficients(std::move(coefficients)),
      m_guardBits(guardBits), m_pOut(pOut), m_pIn(pIn), m_maxInExp(maxInExp) {}

DMFloatFusedHorner::DMFloatFusedHorner(const DMFloatFusedHorner& other) = default;
DMFloatFusedHorner& DMFloatFusedHorner::operator=(const DMFloatFusedHorner& other) = default;
DMFloatFusedHorner::~DMFloatFusedHorner() = default;

int DMFloatFusedHorner::getClassId() { return m_classId.getId(); }
int DMFloatFusedHorner::getTypeId() const { return getClassId(); }

int DMFloatFusedHorner::countInputs() const { return m_polyCount > 1 ? 3 : 2; }
int DMFloatFusedHorner::countOutputs() const { return 1; }

void DMFloatFusedHorner::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                  std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFusedHorner");
}

bool DMFloatFusedHorner::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatFusedHorner", unit); }
