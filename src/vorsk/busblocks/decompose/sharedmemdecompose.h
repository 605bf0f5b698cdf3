#pragma once
// Decomposition of a shared-memory block into a two-port memory, type pins
// that keep the types of its ports and wires, and, when the bus reads or
// writes the memory, an address decoder that turns bus addresses into memory
// addresses and hit signals.
//
// The bus side and the design side of the memory may differ in width: a word
// wider than the bus is seen by the bus as two halves (low half first), so
// that side has twice the depth. Words wider than two bus words are an
// internal restriction, as are floating-point words of another width than 32
// or 64 bits with initial contents. A block that the decomposition cannot
// wire (no bus data width, no design address port, missing bus signals that
// its access mode needs, sizes or addresses out of range) ends in the
// restriction report before the design is changed.

#include <vector>

#include "simulation/amath.h"
#include "vorsk/corevalues.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/refbase.h"

namespace vorsk {

class Block;
class GlobalTypePass;
class Model;
class Port;
class StaticString;
class Wire;

class SharedMemDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& typePass, const std::vector<const Block*>& refChain) const override;
};

// The state of one decomposition: read from the block and its model by the
// constructor, completed by the address decoder.
class SharedMemDecomposeHandlerImpl {
public:
  SharedMemDecomposeHandlerImpl(Block& block, GlobalTypePass& typePass, const std::vector<const Block*>& refChain);

  // Builds the replacement; the caller deletes the block afterwards.
  void decompose();
  // The bit pattern of one initial value: the value scaled by 2^fracBits for
  // a fixed-point word, the IEEE pattern of a 32- or 64-bit float word. An
  // empty value (a word the initial contents give no number for) is 0.
  simulation::MPZ getInitValueMPZ(ValueRefBase<NumberValue> value, bool isFloat, int width, int fracBits) const;
  // The bus address decoder; sets m_decodedAddr and m_writeHit and moves the
  // consumers of the read-data-valid wire to the read hit.
  void createAddressDecoder();

private:
  // Ends in the restriction report when the block cannot be decomposed.
  void checkDecomposable() const;
  // A new block of the type in the model, named (block name, suffix).
  Block& createDecoderBlock(const char* suffix, const StaticString& blockType);
  // A two-input block named (block name, suffix) reading in0 and in1 as its
  // inputs 0 and 1; returns its output wire.
  Wire& createGate(const char* suffix, const StaticString& blockType, Wire& in0, Wire& in1);
  // A constant block named (block name, suffix) with its output wire; the
  // type is the smallest unsigned type of the value plus one bit when sized.
  Wire& createConstant(const char* suffix, long long value, bool sized);

  Block* m_block;
  Model* m_model;
  GlobalTypePass* m_typePass;
  const std::vector<const Block*>* m_refChain;
  std::vector<int> m_baseAddrs;
  int m_numAddrs = 1;
  int m_minBaseAddr = 0;
  int m_dataWidth = 0;
  bool m_hasInitData = false;
  bool m_contiguous = false;
  std::vector<ValueRefBase<NumberValue>> m_initValues;
  int m_size = 0;
  int m_busDataWidth = 0;
  bool m_bigEndian = false;
  Port* m_portAddr = nullptr;
  Port* m_portWriteEn = nullptr;
  Port* m_portData = nullptr;
  Wire* m_wireData = nullptr;
  Port* m_busAddressPort = nullptr;
  Port* m_busWriteDataPort = nullptr;
  Port* m_busWritePort = nullptr;
  Port* m_busReadPort = nullptr;
  Wire* m_busReadDataWire = nullptr;
  Wire* m_busReadDataValidWire = nullptr;
  bool m_busReads = false;
  bool m_busWrites = false;
  bool m_withBusReadPort = false;
  Wire* m_decodedAddr = nullptr;
  Wire* m_writeHit = nullptr;
  // Whether the size or the address map had a value the block cannot use
  // (a negative size or an address below zero), for checkDecomposable.
  bool m_badSize = false;
};

} // namespace vorsk
