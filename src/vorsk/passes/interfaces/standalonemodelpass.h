#pragma once
// Standalone top-level models. For every selected subsystem model (one with
// a simulink path, neither the internal root nor a standalone root, and
// "busDisableIndividualATB" set to "true") the pass builds a new top-level
// model ("standaloneTopLevel", model name) that can be generated on its own:
// it instantiates the subsystem next to a second instance of the design's
// slave fabric model, drives their inputs and the fabric's bus inputs from
// a top-level input block (bus signals through a bus-in block and one
// unscheduled block per target), routes their outputs and the bus read-back
// to a top-level output block, pins the types of the subsystem's signals and
// ties off the fabric inputs left unconnected. A design without a slave
// fabric model, an internal root model or a slave fabric block in it is left
// unchanged; nothing that was there before is changed.

#include "vorsk/pass.h"

namespace vorsk {

class StandaloneModelPass : public Pass {
  VORSK_PASS_MEMBERS(StandaloneModelPass);

public:
  StandaloneModelPass();
  ~StandaloneModelPass() override;
  void apply(PassContext& context) override;
  // Requires ModelTreePass and GlobalTypePass.
  void declare(PassDeclarations& declarations) override;
};

} // namespace vorsk
