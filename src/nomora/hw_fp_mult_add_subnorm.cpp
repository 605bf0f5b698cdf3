// The multiply-or-add core with subnormal support: x y or x + y as a select
// says. Inputs x, y, the select and the enable; one output.

#include "nomora/hw_fp_mult_add_subnorm.h"

DMFloatMultOrAddWSubnorm::DMFloatMultOrAddWSubnorm(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatMultOrAddWSubnorm::DMFloatMultOrAddWSubnorm(const DMFloatMultOrAddWSubnorm& other) = default;
DMFloatMultOrAddWSubnorm& DMFloatMultOrAddWSubnorm::operator=(const DMFloatMultOrAddWSubnorm& other) = default;
DMFloatMultOrAddWSubnorm::~DMFloatMultOrAddWSubnorm() = default;

int DMFloatMultOrAddWSubnorm::getClassId() { return m_classId.getId(); }
int DMFloatMultOrAddWSubnorm::getTypeId() const { return getClassId(); }

void DMFloatMultOrAddWSubnorm::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                        std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatMultOrAddWSubnorm");
}

bool DMFloatMultOrAddWSubnorm::decompose(CMathFunc* unit) {
  nomora::raiseCoreNotBuilt("DMFloatMultOrAddWSubnorm", unit);
}

void DMFloatMultOrAddWSubnorm::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>,
                                               vorsk::Signal*, vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatMultOrAddWSubnorm");
}
