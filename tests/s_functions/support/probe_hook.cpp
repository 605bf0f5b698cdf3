/*
 * Holds one process-wide hook in a function-local static and calls it when it is not empty.
 */
#include "probe_hook.h"

namespace mqx_prim_testing {

namespace {
ProbeHook& hook() {
  static ProbeHook h;
  return h;
}
} // namespace

void setProbeHook(ProbeHook h) { hook() = std::move(h); }

void callProbeHook(SimStruct* S, const std::string& phase) {
  if (hook()) hook()(S, phase);
}

} // namespace mqx_prim_testing
