// The shared divide and square-root core. Inputs x, y, the select (0 x / y,
// 1 sqrt(x)) and the enable; one output.

#include "nomora/hw_fp_div_sqrt.h"

// Keeps the widths and the type id of the shared divide and square-root core; Function, decompose
// and decomposeKernel each raise through raiseCoreNotBuilt before the select or an operand is
// read.
DMFloatDivSqrt::DMFloatDivSqrt(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatDivSqrt::DMFloatDivSqrt(const DMFloatDivSqrt& other) = default;
DMFloatDivSqrt& DMFloatDivSqrt::operator=(const DMFloatDivSqrt& other) = default;
DMFloatDivSqrt::~DMFloatDivSqrt() = default;

int DMFloatDivSqrt::getClassId() { return m_classId.getId(); }
int DMFloatDivSqrt::getTypeId() const { return getClassId(); }

void DMFloatDivSqrt::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatDivSqrt");
}

// unit is handed on so that the report can refer to it; the method has no return of its own.
bool DMFloatDivSqrt::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatDivSqrt", unit); }

void DMFloatDivSqrt::decomposeKernel(std::vector<vorsk::Signal*>&, std::vector<vorsk::Signal*>, vorsk::Signal*,
                                     vorsk::FunctionGenerationOptions&) {
  nomora::raiseCoreNotBuilt("DMFloatDivSqrt");
}
