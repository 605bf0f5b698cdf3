#include "simulation/operator_info.h"

#include "simulation/simulation_messages.h"

namespace simulation {

namespace {
// The state classes belong with the operators: their restriction reports
// name the operators' source.
constexpr const char* kSource = "src/simulation/execution_ops";
} // namespace

std::string OperatorInfo::m_blockPath;
int OperatorInfo::m_sampleTime = 0;

void OperatorInfo::initFixedParam(mpz_ptr, unsigned, bool) const {}

double OperatorInfo::getDoubleParam(unsigned, bool) const { return 0.0; }

std::uint64_t OperatorInfo::addDataPortIn(unsigned position, const VarType* t) {
  m_dataPortsIn.emplace_back(position, t ? t : &WideFixedType::legacy);
  return m_dataPortsIn.size() - 1;
}

std::uint64_t OperatorInfo::addDataPortOut(unsigned position, const VarType* t) {
  m_dataPortsOut.emplace_back(position, t ? t : &WideFixedType::legacy);
  return m_dataPortsOut.size() - 1;
}

std::uint64_t OperatorInfo::addControlPortIn(unsigned position) {
  m_ctrlPortsIn.push_back(position);
  return m_ctrlPortsIn.size() - 1;
}

std::uint64_t OperatorInfo::addControlPortOut(unsigned position) {
  m_ctrlPortsOut.push_back(position);
  return m_ctrlPortsOut.size() - 1;
}

const VarType* OperatorInfo::getVarTypeIn(int i) const {
  if (i >= 0 && static_cast<std::size_t>(i) < m_inTypes.size())
    return m_inTypes[static_cast<std::size_t>(i)];
  return getVarTypeOut(0);
}

const VarType* OperatorInfo::getVarTypeOut(int i) const {
  detail::checkSubscript(i, m_outTypes.size());
  return m_outTypes[static_cast<std::size_t>(i)];
}

OperationState::~OperationState() = default;

void OperationState::copyVectorRefTo(FixedRef::VectorRef*) { SIM_UNREACHABLE(kSource); }

void OperationState::copyVectorRefTo(SingleRef::VectorRef*) { SIM_UNREACHABLE(kSource); }

void OperationState::copyVectorRefTo(DoubleRef::VectorRef*) { SIM_UNREACHABLE(kSource); }

void OperationState::copyVectorRefTo(VarFloatRef::VectorRef*) { SIM_UNREACHABLE(kSource); }

bool* OperationState::getBoolVectorRef() const {
  SIM_CHECK(false, kSource);
  return nullptr;
}

OperationFixedState::OperationFixedState(int n) : m_values(static_cast<std::size_t>(n < 0 ? 0 : n)) {}

const VarType* OperationFixedState::getVarType() const { return &WideFixedType::legacy; }

void OperationFixedState::copyVectorRefTo(FixedRef::VectorRef* v) { v->setReference(&m_values); }

OperationFlagsState::OperationFlagsState(int n) : m_flags(new bool[static_cast<std::size_t>(n < 0 ? 0 : n)]()) {}

OperationFlagsState::~OperationFlagsState() { delete[] m_flags; }

} // namespace simulation
