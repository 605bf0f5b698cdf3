// The round core: the nearest integral value, ties away from zero.
// Input x and the enable; one output.

#include "nomora/hw_fp_round.h"

// Holds the format as two unsigned widths converted from int without a range check. The three
// working entry points, for model, unit and kernel, each consist of a call to
// nomora::raiseCoreNotBuilt.
DMFloatRound::DMFloatRound(int wE, int wF)
    : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)) {}

DMFloatRound::DMFloatRound(const DMFloatRound& other) = default;
DMFloatRound& DMFloatRound::operator=(const DMFloatRound& other) = default;
DMFloatRound::~DMFloatRound() = default;

int DMFloatRound::getClassId() { return m_classId.getId(); }
// Goes through the static getClassId, so the object and the class report the same id.
int DMFloatRound::getTypeId() const { return getClassId(); }

void DMFloatRound::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                            std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatRound");
}

bool DMFloatRound::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatRound", unit); }

void DMFloatRound::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                   vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatRound");
}
