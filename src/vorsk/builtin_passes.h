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
#include "vorsk/elideconstshiftspass.h"
#include "vorsk/elidefromgotopass.h"
#include "vorsk/elideterminalunpackpass.h"
#include "vorsk/exportextmemifcpass.h"
#include "vorsk/flattenpass.h"
#include "vorsk/fusefloatpass.h"
#include "vorsk/modeltreepass.h"
#include "vorsk/pass.h"
#include "vorsk/readysignals.h"
#include "vorsk/sanitychecking.h"
#include "vorsk/standalonemodelpass.h"
#include "vorsk/typeinferpass.h"
#include "vorsk/unrelaxboolspass.h"
#include "vorsk/unrollaggpass.h"
#include "vorsk/unrollcomplexpass.h"
#include "vorsk/unrollscheduledmodelpass.h"
#include "vorsk/unrollvectorpass.h"

namespace vorsk {
// Dead blocks and dead models are in deadblockpass.h; dumps of a design (dot
// graph, types, XML) in dumppasses.h; flattening in flattenpass.h (the model
// tree in modeltreepass.h); elision of gotos and froms in
// elidefromgotopass.h, of terminals and unpacks in elideterminalunpackpass.h
// and of constant shifts in elideconstshiftspass.h.

// Types (GlobalTypePass is in typeinferpass.h, UnrelaxBoolsPass in
// unrelaxboolspass.h).

class PrecisionAdjustmentPass : public Pass {
  VORSK_PASS_MEMBERS(PrecisionAdjustmentPass);

public:
  PrecisionAdjustmentPass();
  ~PrecisionAdjustmentPass() override;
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
