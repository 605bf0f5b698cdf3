#pragma once
// Handlers of the external-memory read and write blocks, through which a
// design reaches a memory outside the device: their command and response
// signals are typed from the blocks' own width parameters, and the blocks
// survive every dead-block pass. registerExtMemBlockHandlers
// (block_libraries.h) installs them.

#include "vorsk/handler_kinds.h"
#include "vorsk/meridelblocks.h"

namespace vorsk {
namespace internal {

// Read block: read, valid and ready of one bit, the address, data and (when
// positive) burst-count widths from the block, then its interface signals.
class ExtMemReadTypeHandler : public MeridelMMTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2&) const override {}
  void inferBackward(TypeInferAPI2&) const override {}
};

// Write block: write and ready of one bit, the address, data and (when
// positive) byte-enable and burst-count widths, then its interface signals.
class ExtMemWriteTypeHandler : public MeridelMMTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2&) const override {}
  void inferBackward(TypeInferAPI2&) const override {}
};

class ExtMemDeadBlockHandler : public DeadBlockHandler {
public:
  bool isImmortal(const Block&, bool) const override { return true; }
  bool isImmortal(const Block&) const override { return true; }
};

} // namespace internal
} // namespace vorsk
