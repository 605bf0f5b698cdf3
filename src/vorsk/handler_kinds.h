#pragma once
// The handler kinds that the kit's block libraries register on block
// classes. A handler is registered, and looked up, under the identity of its
// kind; each kind's operations are added by the library that consults it.
// The port-ordering and domain-propagation kinds live with their users
// (portorderinghandlers.h, domaininfer.h).

#include <vector>

#include "vorsk/blockclass.h"
#include "vorsk/refbase.h"

namespace vorsk {

class Block;
class ComplexUnroller;
class GlobalTypePass;
class TypeInferAPI;
class TypeInferAPI2;
class VectorUnroller;
class AggregateUnroller;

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

// Restoring strict booleans after type inference.
VORSK_HANDLER_KIND(UnrelaxBoolsHandler);
#undef VORSK_HANDLER_KIND

// Whether a block survives dead-block removal although nothing reads it
// (deadblockpass.h). A block whose handler answers true is kept by the
// running dead-block pass whatever reads its outputs.
class DeadBlockHandler : public BlockHandler {
public:
  DeadBlockHandler() = default;
  DeadBlockHandler(const DeadBlockHandler&) = default;
  DeadBlockHandler& operator=(const DeadBlockHandler&) = default;
  ~DeadBlockHandler() override = default;

  // The question the passes ask; late is the pass's isLatePass. The base
  // answers false in the late passes and the one-argument form otherwise.
  virtual bool isImmortal(const Block& block, bool late) const;
  // The base answers false.
  virtual bool isImmortal(const Block& block) const;
};

// Unrolling of vector signals: the handler makes the unroller of one block
// (unrollvectorpass.h). The base makes the element-wise unroller, one copy
// of the block per vector element.
class VectorUnrollHandler : public BlockHandler {
public:
  VectorUnrollHandler();
  VectorUnrollHandler(const VectorUnrollHandler&);
  VectorUnrollHandler& operator=(const VectorUnrollHandler&);
  ~VectorUnrollHandler() override;

  // A new unroller for the block; the caller owns it.
  virtual VectorUnroller* createUnroller(Block& block) const;
};

// Unrolling of complex signals (unrollcomplexpass.h). The base makes the
// unroller that splits the block into a real and an imaginary copy.
class ComplexUnrollHandler : public BlockHandler {
public:
  ComplexUnrollHandler();
  ComplexUnrollHandler(const ComplexUnrollHandler&);
  ComplexUnrollHandler& operator=(const ComplexUnrollHandler&);
  ~ComplexUnrollHandler() override;

  // A new unroller for the block; the caller owns it.
  virtual ComplexUnroller* createUnroller(Block& block) const;
};

// Decomposition of a composite block into a network of simpler blocks in the
// block's model, before generation. The base declines (changes nothing).
class DecomposeCompositeHandler : public BlockHandler {
public:
  DecomposeCompositeHandler();
  DecomposeCompositeHandler(const DecomposeCompositeHandler&);
  DecomposeCompositeHandler& operator=(const DecomposeCompositeHandler&);
  ~DecomposeCompositeHandler() override;

  // Either leaves the design alone or replaces the block (which the caller
  // must not use afterwards). The chain is the reference chain of the
  // block's model (root first), which type queries take.
  virtual void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const;
};

// Floating-point blocks become instances of shared float component models.
// The base adds no key entries and leaves the copy in the model whole.
class DecomposeFloatHandler : public BlockHandler {
public:
  DecomposeFloatHandler();
  DecomposeFloatHandler(const DecomposeFloatHandler&);
  DecomposeFloatHandler& operator=(const DecomposeFloatHandler&);
  ~DecomposeFloatHandler() override;

  // May rewrite the copy of the block inside its float component model.
  virtual void decompose(Block& block, GlobalTypePass& types) const;
  // Appends the block's own entries to the key of its component model.
  virtual void appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const;
};

// Rewrites of single-precision arithmetic for hard floating-point blocks:
// splitting add/subtract blocks, joining multiplies into multiply-adds and
// folding negations. The bases change nothing; a handler may replace and
// delete the block it is given.
class FuseFloatSplitHandler : public BlockHandler {
public:
  FuseFloatSplitHandler();
  FuseFloatSplitHandler(const FuseFloatSplitHandler&);
  FuseFloatSplitHandler& operator=(const FuseFloatSplitHandler&);
  ~FuseFloatSplitHandler() override;

  virtual void fusefloatsplit(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const;
};

class FuseFloatJoinHandler : public BlockHandler {
public:
  FuseFloatJoinHandler();
  FuseFloatJoinHandler(const FuseFloatJoinHandler&);
  FuseFloatJoinHandler& operator=(const FuseFloatJoinHandler&);
  ~FuseFloatJoinHandler() override;

  virtual void fusefloatjoin(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const;
};

class FuseFloatNegHandler : public BlockHandler {
public:
  FuseFloatNegHandler();
  FuseFloatNegHandler(const FuseFloatNegHandler&);
  FuseFloatNegHandler& operator=(const FuseFloatNegHandler&);
  ~FuseFloatNegHandler() override;

  virtual void fusefloatneg(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const;
};

// Unrolling of aggregate signals: the handler makes the unroller of one
// block (unrollaggpass.h, where AggregateUnrollHandlerT makes one for a given
// unroller class).
class AggregateUnrollHandler : public BlockHandler {
public:
  AggregateUnrollHandler();
  AggregateUnrollHandler(const AggregateUnrollHandler&);
  AggregateUnrollHandler& operator=(const AggregateUnrollHandler&);
  ~AggregateUnrollHandler() override;

  // A new unroller for the block; the caller owns it.
  virtual AggregateUnroller* createUnroller(Block& block) const = 0;
};

} // namespace vorsk
