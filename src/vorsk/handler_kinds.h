#pragma once
// The handler kinds that the kit's block libraries register on block
// classes. A handler is registered, and looked up, under the identity of its
// kind; each kind's operations are added by the library that consults it.
// The port-ordering and domain-propagation kinds live with their users
// (portorderinghandlers.h, domaininfer.h).

#include "vorsk/blockclass.h"

namespace vorsk {

class TypeInferAPI;
class TypeInferAPI2;

// Type inference of a block's ports and wires, older protocol: one entry
// point, called on every visit of the block (typeinferpass.h).
class TypeInferHandler : public BlockHandler {
public:
  TypeInferHandler();
  TypeInferHandler(const TypeInferHandler&);
  TypeInferHandler& operator=(const TypeInferHandler&);
  ~TypeInferHandler() override;

  virtual void inferTypes(TypeInferAPI& api) const;
};

// Type inference, newer protocol: inferStatic while nothing is typed on the
// block, inferForward once every input has a typed connection, inferBackward
// once every output has one. A class with both kinds uses only this one.
class TypeInferHandler2 : public BlockHandler {
public:
  TypeInferHandler2();
  TypeInferHandler2(const TypeInferHandler2&);
  TypeInferHandler2& operator=(const TypeInferHandler2&);
  ~TypeInferHandler2() override;

  virtual void inferStatic(TypeInferAPI2& api) const;
  virtual void inferForward(TypeInferAPI2& api) const;
  virtual void inferBackward(TypeInferAPI2& api) const;
};

#define VORSK_HANDLER_KIND(Name)          \
  class Name : public BlockHandler {      \
  public:                                 \
    Name();                               \
    Name(const Name&);                    \
    Name& operator=(const Name&);         \
    ~Name() override;                     \
  }

// Unrolling of vector, complex and aggregate signals.
VORSK_HANDLER_KIND(VectorUnrollHandler);
VORSK_HANDLER_KIND(ComplexUnrollHandler);
VORSK_HANDLER_KIND(AggregateUnrollHandler);
// Decomposition of composite blocks and of floating-point blocks.
VORSK_HANDLER_KIND(DecomposeCompositeHandler);
VORSK_HANDLER_KIND(DecomposeFloatHandler);
// Whether a block survives dead-block removal although nothing reads it.
VORSK_HANDLER_KIND(DeadBlockHandler);
// Restoring strict booleans after type inference.
VORSK_HANDLER_KIND(UnrelaxBoolsHandler);
// Fusing of floating-point negation, splits and joins.
VORSK_HANDLER_KIND(FuseFloatNegHandler);
VORSK_HANDLER_KIND(FuseFloatSplitHandler);
VORSK_HANDLER_KIND(FuseFloatJoinHandler);

#undef VORSK_HANDLER_KIND

} // namespace vorsk
