#pragma once
// Handlers of the simplest common blocks: the unsupported block, the input,
// output and model blocks, the terminal, the goto block and the hidden and
// external interface blocks. All are stateless; one object per block class
// serves every block of it.

#include "vorsk/handler_kinds.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

// A block the kit does not model: its port and wire types travel as block
// parameters keyed (unsupportedPortkey, port) and (unsupportedWirekey, wire).
class UnsupportedTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};

// Input, output and model blocks: every wire and then every port takes the
// type its connection carries, so types pass through in both directions.
class InOutTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// The terminal: port 0 and every wire carry one type, that of port 0's
// connection or else of the first wire whose connection has one.
class TerminalTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Hidden and external interface blocks: each wire w gets the type declared
// under the parameter (tag, w), the tag being hiddenIfaceTypeKeyWire for a
// hidden interface block and extIfaceTypeKeyWire otherwise; each input port
// takes the type that reaches it. Nothing flows backwards.
class IfaceTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

// Kept by every dead-block pass, late ones included (input and output
// blocks, latency placeholders).
class VeryUnDeadBlockHandler : public DeadBlockHandler {
public:
  using DeadBlockHandler::isImmortal;
  bool isImmortal(const Block& block, bool late) const override;
};

// Kept by the early dead-block passes only (model and goto blocks).
class UnDeadBlockHandler : public DeadBlockHandler {
public:
  using DeadBlockHandler::isImmortal;
  bool isImmortal(const Block& block) const override;
};

// Interface blocks have side effects unless their "extIfaceNoSideEffects"
// is "true"; the late flag makes no difference.
class IfaceDeadBlockHandler : public DeadBlockHandler {
public:
  bool isImmortal(const Block& block, bool late) const override;
  bool isImmortal(const Block& block) const override;
};

} // namespace internal
} // namespace vorsk
