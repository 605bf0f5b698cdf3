// The three-dimensional hypotenuse core: sqrt(x^2 + y^2 + z^2). Inputs x, y, z
// and the enable; one output.

#include "nomora/hw_fp_hypot3d.h"

// Construction only records wE and wF, which the defaulted copies carry along, and every request
// to compute a value or build signals ends in nomora::raiseCoreNotBuilt, whatever the widths.
DMFloatHypot3d::DMFloatHypot3d(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatHypot3d::DMFloatHypot3d(const DMFloatHypot3d& other) = default;
DMFloatHypot3d& DMFloatHypot3d::operator=(const DMFloatHypot3d& other) = default;
DMFloatHypot3d::~DMFloatHypot3d() = default;

int DMFloatHypot3d::getClassId() { return m_classId.getId(); }
// Forwards to getClassId, so a query through an object and one through the class give the same id.
int DMFloatHypot3d::getTypeId() const { return getClassId(); }

void DMFloatHypot3d::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatHypot3d");
}

// Passes unit along with the name, unlike the other two calls, and needs the helper not to return,
// as no bool is produced here.
bool DMFloatHypot3d::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatHypot3d", unit); }

void DMFloatHypot3d::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                     vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatHypot3d");
}
