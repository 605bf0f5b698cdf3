// The legacy work object and the output operations of the kinds it serves.

#include "mqx_prim_legacy.h"

#include "mqx_prim_channel.h"
#include "sim_util_internal.h"

PWorkLegacy::PWorkLegacy(SimStruct* S, PBlockPortInfo& ports) : PWork(S, ports) {}

PWorkLegacy::~PWorkLegacy() = default;

int PWorkLegacy::executeStep(StepParam&) { return -1; }

// Accepts any port layout and never answers null, unlike the logic factories.
PWork* createLegacyWork(SimStruct* S, PBlockPortInfo& ports) { return new PWorkLegacy(S, ports); }

int computeLegacyOutputs(SimStruct*, PWork* work, simulation::WideTypedFormat*, simulation::WideTypedFormat*,
                         int) {
  // The cast yields null both for a null work and for a work object of another class, so either
  // one fails the restriction before 0 is returned.
  SIM_RESTRICT(dynamic_cast<PWorkLegacy*>(work) != nullptr, "pLegacy != NULL", 0);
  return 0;
}

void recordBoundaryStimulus(SimStruct*, PWork*, const simulation::WideTypedFormat*, const simulation::WideTypedFormat*,
                            int) {}
