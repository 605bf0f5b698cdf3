#include "vorsk/handler_kinds.h"

namespace vorsk {

#define VORSK_HANDLER_KIND_DEFINITIONS(Name)             \
  Name::Name() = default;                                \
  Name::Name(const Name&) = default;                     \
  Name& Name::operator=(const Name&) = default;          \
  Name::~Name() = default;

VORSK_HANDLER_KIND_DEFINITIONS(TypeInferHandler)
VORSK_HANDLER_KIND_DEFINITIONS(TypeInferHandler2)
VORSK_HANDLER_KIND_DEFINITIONS(VectorUnrollHandler)
VORSK_HANDLER_KIND_DEFINITIONS(ComplexUnrollHandler)
VORSK_HANDLER_KIND_DEFINITIONS(AggregateUnrollHandler)
VORSK_HANDLER_KIND_DEFINITIONS(DecomposeCompositeHandler)
VORSK_HANDLER_KIND_DEFINITIONS(DecomposeFloatHandler)
VORSK_HANDLER_KIND_DEFINITIONS(DeadBlockHandler)
VORSK_HANDLER_KIND_DEFINITIONS(UnrelaxBoolsHandler)
VORSK_HANDLER_KIND_DEFINITIONS(FuseFloatNegHandler)
VORSK_HANDLER_KIND_DEFINITIONS(FuseFloatSplitHandler)
VORSK_HANDLER_KIND_DEFINITIONS(FuseFloatJoinHandler)

#undef VORSK_HANDLER_KIND_DEFINITIONS

} // namespace vorsk
