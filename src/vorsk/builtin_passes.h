#pragma once
// The kit's built-in passes. Each class has its registered name, create
// function and declared parameters; the bodies of their work are built with
// the libraries they belong to, and until then apply leaves the design
// unchanged (the README lists which ones are built). Passes that are built
// live in headers of their own, included here.

#include <string>
#include <vector>

#include "vorsk/buswiringpass.h"
#include "vorsk/conduitsetuppass.h"
#include "vorsk/deadblockpass.h"
#include "vorsk/compoundportcorrespondence.h"
#include "vorsk/decomposecompositepass.h"
#include "vorsk/dumppasses.h"
#include "vorsk/exportextmemifcpass.h"
#include "vorsk/fusefloatpass.h"
#include "vorsk/modeltreepass.h"
#include "vorsk/pass.h"
#include "vorsk/readysignals.h"
#include "vorsk/sanitychecking.h"
#include "vorsk/standalonemodelpass.h"
#include "vorsk/typeinferpass.h"
#include "vorsk/unrollaggpass.h"
#include "vorsk/unrollcomplexpass.h"
#include "vorsk/unrollscheduledmodelpass.h"
#include "vorsk/unrollvectorpass.h"

namespace vorsk {
// Dead models (the dead-block passes are in deadblockpass.h).
class DeadModelPass : public Pass {
  VORSK_PASS_MEMBERS(DeadModelPass);

public:
  DeadModelPass();
  ~DeadModelPass() override;
  void apply(PassContext& context) override;
};

// Dumps of a design (dot graph, types, XML) are in dumppasses.h.

// Types (GlobalTypePass is in typeinferpass.h).
class UnrelaxBoolsPass : public Pass {
  VORSK_PASS_MEMBERS(UnrelaxBoolsPass);

public:
  UnrelaxBoolsPass();
  ~UnrelaxBoolsPass() override;
  void apply(PassContext& context) override;
};

class PrecisionAdjustmentPass : public Pass {
  VORSK_PASS_MEMBERS(PrecisionAdjustmentPass);

public:
  PrecisionAdjustmentPass();
  ~PrecisionAdjustmentPass() override;
  void apply(PassContext& context) override;
};

// Flattening (ModelTreePass is in modeltreepass.h).
class FlattenEverythingPass : public Pass {
  VORSK_PASS_MEMBERS(FlattenEverythingPass);

public:
  FlattenEverythingPass();
  ~FlattenEverythingPass() override;
  void apply(PassContext& context) override;
};

class FlattenSimulinkPass : public Pass {
  VORSK_PASS_MEMBERS(FlattenSimulinkPass);

public:
  FlattenSimulinkPass();
  ~FlattenSimulinkPass() override;
  void apply(PassContext& context) override;
};

class FlattenExplicitPass : public Pass {
  VORSK_PASS_MEMBERS(FlattenExplicitPass);

public:
  FlattenExplicitPass();
  ~FlattenExplicitPass() override;
  void apply(PassContext& context) override;
};

// Elision.
class ElideTerminalPass : public Pass {
  VORSK_PASS_MEMBERS(ElideTerminalPass);

public:
  ElideTerminalPass();
  ~ElideTerminalPass() override;
  void apply(PassContext& context) override;
};

class ElideUnpackPass : public Pass {
  VORSK_PASS_MEMBERS(ElideUnpackPass);

public:
  ElideUnpackPass();
  ~ElideUnpackPass() override;
  void apply(PassContext& context) override;
};

class ElideFromGotoPass : public Pass {
  VORSK_PASS_MEMBERS(ElideFromGotoPass);

public:
  ElideFromGotoPass();
  ~ElideFromGotoPass() override;
  void apply(PassContext& context) override;
};

class ElideConstShiftsPass : public Pass {
  VORSK_PASS_MEMBERS(ElideConstShiftsPass);

public:
  ElideConstShiftsPass();
  ~ElideConstShiftsPass() override;
  void apply(PassContext& context) override;
};

// Decomposition and fusing (DecomposeCompositePass is in
// decomposecompositepass.h, the fuse-float passes in fusefloatpass.h).
class DecomposeFloatPass : public Pass {
  VORSK_PASS_MEMBERS(DecomposeFloatPass);

public:
  DecomposeFloatPass();
  ~DecomposeFloatPass() override;
  void apply(PassContext& context) override;
};

class ConstMultPass : public Pass {
  VORSK_PASS_MEMBERS(ConstMultPass);

public:
  ConstMultPass();
  ~ConstMultPass() override;
  void apply(PassContext& context) override;
};

// Buses and interfaces (BusModelSetupPass, BusWiringPass and
// DecodeMagicBusWiringPass are in buswiringpass.h, ExportExtMemIfcPass in
// exportextmemifcpass.h, ConduitSetupPass in conduitsetuppass.h).

// Ready and stall signals: readysignals.h and sanitychecking.h.

// Generation preparation (StandaloneModelPass is in standalonemodelpass.h).
class PrepareTierPass : public Pass {
  VORSK_PASS_MEMBERS(PrepareTierPass);

public:
  PrepareTierPass();
  ~PrepareTierPass() override;
  void apply(PassContext& context) override;
};

namespace internal {
// Registers the 42 built-in passes under their names, in the kit's order.
void registerBuiltinPasses();
// The names of the built-in passes in registration order.
const std::vector<std::string>& builtinPassNames();
} // namespace internal

} // namespace vorsk
