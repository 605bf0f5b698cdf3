#pragma once
// Type rules of the blocks that pass data through unchanged or choose
// between inputs: the identity family, registers, the clock-crossing
// register, fan-out, select, multiplexer, demultiplexer, and the enable and
// ready blocks. Boolean inputs are tested strictly (1 integer bit, 0 fraction
// bits) unless the block's "primRelaxBools" is "true", which lets any real
// fixed-point type pass.

#include "vorsk/handler_kinds.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

// NOT, reverse, delay, reciprocal, reciprocal square root, square root: the
// type of port 0 passes unchanged to "primWireOut"; a type known only at a
// consumer of the output flows back to the input.
class UnaryIdentityTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// The identity rule, and an enable input tested as a relaxed Boolean.
class RegisterTypeHandler : public UnaryIdentityTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Clock-crossing register: Boolean enable and valid, data typed from the
// block's "syncRegisterDataType" parameter alone.
class SyncRegisterTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};

// Fan-out: the input type on every numbered output wire below the block's
// "fanoutOutputCount".
class FanoutTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Select: the widest type of the default and every case data input, shaped
// by the case controls' vector lengths; a Boolean valid wire of the output's
// shape.
class SelectTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Multiplexer: a uniform aggregate type passes; otherwise the widest type of
// the numbered inputs, shaped by the selector's vector lengths.
class MuxTypeHandler : public AbstractPrimTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Demultiplexer: every output gets the data input's element type.
class DemuxTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Enable sink and source: a Boolean "primWireOut" from the first visit on.
class EnableTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};

// Ready: a Boolean "primWireOut" from the first visit on.
class ReadyTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};

} // namespace internal
} // namespace vorsk
