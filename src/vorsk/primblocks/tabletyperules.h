#pragma once
// Type rules of the look-up table and the dual-port memory. Their data types
// come from a type parameter when one is given and otherwise from the stored
// contents or the written data; their vector and complex shape from the
// contents and the inputs. Addresses keep the types of their drivers and
// must be real fixed point.

#include "vorsk/handler_kinds.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

// Look-up table: "lutType" shaped like the contents, or the widest type of
// every entry; a vector of addresses gives a vector of outputs. The hit
// enable and the two hit wires are one-bit flags.
class LUTTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Dual-port memory: the read data wires typed from the type parameters
// before any input is known, then from the data written into port 1 and
// shaped by the ports and the contents.
class DualMemTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

} // namespace internal
} // namespace vorsk
