#pragma once
// Decomposition of a memory-mapped register. Registers that the bus reads or
// writes are replaced by logic when the bus is wired; what remains is a
// constant register, which becomes a constant block of its initial value and
// type. Any other register reaching this point is an internal restriction.

#include <vector>

#include "vorsk/handler_kinds.h"

namespace vorsk {

class Block;
class GlobalTypePass;
class Wire;

class MDMMRegisterDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& typePass, const std::vector<const Block*>& refChain) const override;
};

class MDMMRegisterDecomposeHandlerImpl {
public:
  explicit MDMMRegisterDecomposeHandlerImpl(Block& reg);

  void decompose(Block& reg, GlobalTypePass& typePass, const std::vector<const Block*>& refChain);
  // The constant block (register name, "regValue") and the move of every
  // reader of the register's data wire to its output.
  void createConstantStructure(Block& reg);

private:
  Wire* m_OutRdData;
  bool m_isConstant;
};

} // namespace vorsk
