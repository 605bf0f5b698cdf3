#pragma once
// What the probe S-function of these tests shares with the tests that run
// it: a hook called from each of its callbacks, so that a test runs code of
// its own (with the helpers it links) inside the host's callbacks.

#include <functional>
#include <string>

#include "simstruc.h"

namespace mqx_prim_testing {

// Called with the block and the phase: "sizes" (at the start of
// mdlInitializeSizes, before the ports are declared), "declared" (at its end),
// "start", "outputs",
// "update" and "terminate".
using ProbeHook = std::function<void(SimStruct* S, const std::string& phase)>;

// Sets the hook (an empty one: none).
void setProbeHook(ProbeHook hook);
void callProbeHook(SimStruct* S, const std::string& phase);

// Sets the hook for the life of the object and clears it afterwards.
class ScopedProbeHook {
public:
  explicit ScopedProbeHook(ProbeHook hook) { setProbeHook(std::move(hook)); }
  ~ScopedProbeHook() { setProbeHook({}); }
  ScopedProbeHook(const ScopedProbeHook&) = delete;
  ScopedProbeHook& operator=(const ScopedProbeHook&) = delete;
};

} // namespace mqx_prim_testing
