#pragma once
// Handlers of the bus blocks: the bus input and output blocks that carry a
// model's memory-mapped bus through the model hierarchy, the memory-mapped
// register, shared-memory and bus-signal blocks that connect a design to
// that bus, and the shared-memory placeholder. registerBusBlockHandlers
// (block_libraries.h) installs them; the register and shared-memory
// decompositions live in busblocks/decompose/.

#include <vector>

#include "vorsk/handler_kinds.h"
#include "vorsk/meridelblocks.h"

namespace vorsk {

class Block;
class GlobalTypePass;

namespace internal {

// Bus input block: write data, address, write and read, each as an input
// port and an output wire, typed from the bus widths of the model alone.
class BusInTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2&) const override {}
  void inferBackward(TypeInferAPI2&) const override {}
};

// Bus output block: read data, read-data-valid and wait request.
class BusOutTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2&) const override {}
  void inferBackward(TypeInferAPI2&) const override {}
};

// Register, shared-memory and bus-signal blocks stay while the bus can read
// them: exactly when their access mode is read or read-write, and only in
// the early dead-block passes.
class BusDeadBlockHandler : public DeadBlockHandler {
public:
  using DeadBlockHandler::isImmortal;
  bool isImmortal(const Block& block) const override;
};

// Memory-mapped register: its interface signals, then a one-bit write
// enable and the declared output type on its data wire; the data input must
// be a real type.
class MDMMRegisterTypeHandler : public MeridelMMTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
  void inferBackward(TypeInferAPI2& api) const override;
};

// Shared memory: its interface signals, then a one-bit write enable and the
// declared output type on its data wire; the address must be a real fixed-
// point type and the data a real type.
class SharedMemTypeHandler : public MeridelMMTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
  void inferBackward(TypeInferAPI2& api) const override;
};

// Bus-signal block: its interface signals, then the raw bus address, write
// data and write enable it gives the design and the read data and valid
// flag the design drives, from the model's bus widths.
class BusSignalsTypeHandler : public MeridelMMTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2&) const override {}
  void inferBackward(TypeInferAPI2&) const override {}
};

// Shared-memory placeholder: each output wire takes the type of the input
// port of the same name.
class SharedMemPlaceholderTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2&) const override {}
  void inferForward(TypeInferAPI2& api) const override;
  void inferBackward(TypeInferAPI2&) const override {}
};

// Bus-signal block: replaced by direct connections between the design and
// the bus signals it carries.
class BusSignalsDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

} // namespace internal
} // namespace vorsk
