/*
 * Gives handler kinds their fallback behaviour: type inference sets nothing, decomposition and
 * fusion leave the block as it is, and no block is kept alive. A derived handler overrides just
 * the virtual operations it needs and inherits the rest. The bodies touch no state, so a handler
 * that overrides nothing can be consulted at any point without changing the design. Special
 * members declared in the header are defaulted here, out of line.
 */
#include "vorsk/handler_kinds.h"

namespace vorsk {

TypeInferHandler::TypeInferHandler() = default;
TypeInferHandler::TypeInferHandler(const TypeInferHandler&) = default;
TypeInferHandler& TypeInferHandler::operator=(const TypeInferHandler&) = default;
TypeInferHandler::~TypeInferHandler() = default;

TypeInferHandler2::TypeInferHandler2() = default;
TypeInferHandler2::TypeInferHandler2(const TypeInferHandler2&) = default;
TypeInferHandler2& TypeInferHandler2::operator=(const TypeInferHandler2&) = default;
TypeInferHandler2::~TypeInferHandler2() = default;

// Fits only classes whose header declares all four members without defining them. DeadBlockHandler
// defaults its own in the class, so listing it here would define them twice.
#define VORSK_HANDLER_KIND_DEFINITIONS(Name)             \
  Name::Name() = default;                                \
  Name::Name(const Name&) = default;                     \
  Name& Name::operator=(const Name&) = default;          \
  Name::~Name() = default;

VORSK_HANDLER_KIND_DEFINITIONS(VectorUnrollHandler)
VORSK_HANDLER_KIND_DEFINITIONS(ComplexUnrollHandler)
VORSK_HANDLER_KIND_DEFINITIONS(AggregateUnrollHandler)
VORSK_HANDLER_KIND_DEFINITIONS(DecomposeCompositeHandler)
VORSK_HANDLER_KIND_DEFINITIONS(DecomposeFloatHandler)
VORSK_HANDLER_KIND_DEFINITIONS(UnrelaxBoolsHandler)
VORSK_HANDLER_KIND_DEFINITIONS(FuseFloatNegHandler)
VORSK_HANDLER_KIND_DEFINITIONS(FuseFloatSplitHandler)
VORSK_HANDLER_KIND_DEFINITIONS(FuseFloatJoinHandler)

#undef VORSK_HANDLER_KIND_DEFINITIONS

// The default entry points set nothing, and the rewriting bases decline.
void TypeInferHandler::inferTypes(TypeInferAPI&) const {}
void TypeInferHandler2::inferStatic(TypeInferAPI2&) const {}
void TypeInferHandler2::inferForward(TypeInferAPI2&) const {}
void TypeInferHandler2::inferBackward(TypeInferAPI2&) const {}
void DecomposeCompositeHandler::decompose(Block&, GlobalTypePass&, const std::vector<const Block*>&) const {}
// In a late pass this answers false without asking the one-argument form. Otherwise the call is
// virtual, so a handler that overrides only that form still decides.
bool DeadBlockHandler::isImmortal(const Block& block, bool late) const { return !late && isImmortal(block); }
bool DeadBlockHandler::isImmortal(const Block&) const { return false; }
void DecomposeFloatHandler::decompose(Block&, GlobalTypePass&) const {}
void DecomposeFloatHandler::appendBlockParameters(std::vector<PureValueRef>&, const Block&) const {}
void FuseFloatSplitHandler::fusefloatsplit(Block&, GlobalTypePass&, const std::vector<const Block*>&) const {}
void FuseFloatJoinHandler::fusefloatjoin(Block&, GlobalTypePass&, const std::vector<const Block*>&) const {}
void FuseFloatNegHandler::fusefloatneg(Block&, GlobalTypePass&, const std::vector<const Block*>&) const {}

} // namespace vorsk
