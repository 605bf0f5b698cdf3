/*
 * Keeps one table of the built-in pass classes and derives both the registration and the list of
 * names from it, so the two share one order. Each entry points at the static members that the pass
 * macros give a class. Both public functions read the name strings, which are defined in the
 * passes' own source files, so they must not be called before static initialization has finished.
 */
#include "vorsk/passes/builtin_passes.h"

#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"

namespace vorsk {

namespace internal {

namespace {
struct BuiltinPass {
  // A pointer, not a copy: building the table only takes the address, and the text is read when an
  // entry is used.
  const std::string* name;
  PassCreateFunction create;
  // Returns the class's single function-local settings object, so its address stays valid for the
  // registry and parameters can be added whichever source file is initialized first.
  DefaultParamSettings& (*settings)();
};

#define VORSK_BUILTIN(P) \
  BuiltinPass { &P::sName, &P::create, &P::__get_param_settings }

// The built-in passes in registration order.
const std::vector<BuiltinPass>& builtinTable() {
  static const std::vector<BuiltinPass> table = {
      VORSK_BUILTIN(DeadBlockPass),
      VORSK_BUILTIN(DeadBlockLatePass),
      VORSK_BUILTIN(AggressiveDeadBlockPass),
      VORSK_BUILTIN(AggressiveDeadBlockLatePass),
      VORSK_BUILTIN(DumpDotPass),
      VORSK_BUILTIN(DumpTypesPass),
      VORSK_BUILTIN(DumpXMLPass),
      VORSK_BUILTIN(GlobalTypePass),
      VORSK_BUILTIN(FlattenEverythingPass),
      VORSK_BUILTIN(FlattenSimulinkPass),
      VORSK_BUILTIN(FlattenExplicitPass),
      VORSK_BUILTIN(ElideTerminalPass),
      VORSK_BUILTIN(UnrollAggregatePass),
      VORSK_BUILTIN(UnrollAggregateCrossModelPass),
      VORSK_BUILTIN(UnrollComplexPass),
      VORSK_BUILTIN(UnrollComplexCrossModelPass),
      VORSK_BUILTIN(UnrollVectorPass),
      VORSK_BUILTIN(UnrollVectorCrossModelPass),
      VORSK_BUILTIN(ElideUnpackPass),
      VORSK_BUILTIN(ElideFromGotoPass),
      VORSK_BUILTIN(ModelTreePass),
      VORSK_BUILTIN(DeadModelPass),
      VORSK_BUILTIN(PrecisionAdjustmentPass),
      VORSK_BUILTIN(DecomposeFloatPass),
      VORSK_BUILTIN(DecomposeCompositePass),
      VORSK_BUILTIN(FuseFloatSplitPass),
      VORSK_BUILTIN(FuseFloatJoinPass),
      VORSK_BUILTIN(FuseFloatNegPass),
      VORSK_BUILTIN(ElideConstShiftsPass),
      VORSK_BUILTIN(BusModelSetupPass),
      VORSK_BUILTIN(BusWiringPass),
      VORSK_BUILTIN(DecodeMagicBusWiringPass),
      VORSK_BUILTIN(ExportExtMemIfcPass),
      VORSK_BUILTIN(ConduitSetupPass),
      VORSK_BUILTIN(ConstMultPass),
      VORSK_BUILTIN(UnrelaxBoolsPass),
      VORSK_BUILTIN(CheckReadySignalsUsePass),
      VORSK_BUILTIN(DecomposeReadySignalsPass),
      VORSK_BUILTIN(PrepareTierPass),
      VORSK_BUILTIN(StandaloneModelPass),
      VORSK_BUILTIN(UnrollScheduledModelPass),
      VORSK_BUILTIN(StallValidCheckPass),
  };
  return table;
}

#undef VORSK_BUILTIN
} // namespace

// A repeated call enters the same functions and settings under the same names, which leaves the
// registries as they were.
void registerBuiltinPasses() {
  for (const BuiltinPass& pass : builtinTable()) registerPass(*pass.name, pass.create, &pass.settings());
}

const std::vector<std::string>& builtinPassNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const BuiltinPass& pass : builtinTable()) list.push_back(*pass.name);
    return list;
  }();
  return names;
}

} // namespace internal

} // namespace vorsk
