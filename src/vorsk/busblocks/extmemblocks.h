#pragma once
// Handlers of the external-memory read and write blocks, through which a
// design reaches a memory outside the device: their command and response
// signals are typed from the blocks' own width parameters, and the blocks
// survive every dead-block pass. registerExtMemBlockHandlers
// (block_libraries.h) installs them.

#include "vorsk/handler_kinds.h"

namespace vorsk {
namespace internal {

class ExtMemDeadBlockHandler : public DeadBlockHandler {
public:
  bool isImmortal(const Block&, bool) const override { return true; }
  bool isImmortal(const Block&) const override { return true; }
};

} // namespace internal
} // namespace vorsk
