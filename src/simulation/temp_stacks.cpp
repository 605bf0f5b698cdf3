/*
 * Manages the process-wide temporary storage and its MPFR stacks, which are created per fraction
 * width on demand. The free reset functions forward to the context and do nothing while none
 * exists. Deallocation invalidates every pointer obtained from it.
 */
#include "simulation/temp_stacks.h"

#include "simulation/simulation_messages.h"

namespace simulation {

namespace {
constexpr const char* kSource = "src/simulation/amath_dataimpl";
TempVarStacks* g_tempVarStacks = nullptr;
} // namespace

TempVarStacks::VarFloatEntry& TempVarStacks::entry(int wF) {
  if (!SIM_CHECK(wF >= 0, kSource))
    wF = 0;
  // An entry's stack points to its own pool and its handler to that stack, so the entry must never
  // move; holding it by unique_ptr keeps its address fixed while the map grows.
  auto it = m_varFloat.find(wF);
  if (it == m_varFloat.end())
    it = m_varFloat.emplace(wF, std::make_unique<VarFloatEntry>(wF)).first;
  return *it->second;
}

VarFloatStackTempVar& TempVarStacks::varFloatStack(int wF) { return entry(wF).stack; }

VarFloatStackHandler* TempVarStacks::getVarFloatStackHandler(int wF) { return &entry(wF).handler; }

void TempVarStacks::resetAvailability() {
  m_fixed.resetAvailability();
  m_single.resetAvailability();
  m_double.resetAvailability();
  for (auto& [wF, e] : m_varFloat)
    e->stack.resetAvailability();
}

// After three takeTemporary calls the next one still yields the fourth temporary, whereas
// resetAvailability would start again at the first.
void TempVarStacks::resetLocalStacks() {
  m_fixed.resetStack();
  m_single.resetStack();
  m_double.resetStack();
  for (auto& [wF, e] : m_varFloat)
    e->stack.resetStack();
}

TempVarStacks* getTempVarStacks() { return g_tempVarStacks; }

void allocateTempVarStacks() {
  if (!g_tempVarStacks)
    g_tempVarStacks = new TempVarStacks;
}

void deallocateTempVarStacks() {
  delete g_tempVarStacks;
  g_tempVarStacks = nullptr;
}

void resetAvailabilityTempVariables() {
  if (g_tempVarStacks)
    g_tempVarStacks->resetAvailability();
}

void resetLocalStacks() {
  if (g_tempVarStacks)
    g_tempVarStacks->resetLocalStacks();
}

} // namespace simulation
