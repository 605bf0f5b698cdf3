// The floor core: the largest integral value not above x.
// Input x and the enable; one output.

#include "nomora/hw_fp_floor.h"

// Holds the format of the floor core and raises through raiseCoreNotBuilt from Function, decompose
// and decomposeKernel. The widths arrive as int and are stored as 32-bit unsigned values, so they
// have to be non-negative: -1 would be kept as 4294967295.
DMFloatFloor::DMFloatFloor(int wE, int wF)
    : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)) {}

DMFloatFloor::DMFloatFloor(const DMFloatFloor& other) = default;
DMFloatFloor& DMFloatFloor::operator=(const DMFloatFloor& other) = default;
DMFloatFloor::~DMFloatFloor() = default;

int DMFloatFloor::getClassId() { return m_classId.getId(); }
int DMFloatFloor::getTypeId() const { return getClassId(); }

void DMFloatFloor::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                            std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFloor");
}

// No bool is returned after the call, so it must not return.
bool DMFloatFloor::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatFloor", unit); }

void DMFloatFloor::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                   vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatFloor");
}
