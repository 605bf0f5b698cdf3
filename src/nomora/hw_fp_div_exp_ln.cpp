// The shared divide, exponential and logarithm core. Inputs x, y, the opcode
// and the enable; the selected result, or e^x, ln x and x / y on three
// outputs.

#include "nomora/hw_fp_div_exp_ln.h"

DMFloatDivExpLn::DMFloatDivExpLn(unsigned wE, unsigned wF, int Fr, int Sp) : m_wE(wE), m_wF(wF), m_Fr(Fr), m_Sp(Sp) {}

DMFloatDivExpLn::DMFloatDivExpLn(const DMFloatDivExpLn& other) = default;
DMFloatDivExpLn& DMFloatDivExpLn::operator=(const DMFloatDivExpLn& other) = default;
DMFloatDivExpLn::~DMFloatDivExpLn() = default;

int DMFloatDivExpLn::getClassId() { return m_classId.getId(); }
int DMFloatDivExpLn::getTypeId() const { return getClassId(); }

int DMFloatDivExpLn::countInputs() const { return 4; }
int DMFloatDivExpLn::countOutputs() const { return m_Sp != 0 ? 3 : 1; }

void DMFloatDivExpLn::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                               std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatDivExpLn");
}

bool DMFloatDivExpLn::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatDivExpLn", unit); }
