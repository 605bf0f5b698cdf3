#pragma once
// Dual-port memory whose two ports may have different word sizes. The
// memory's bytes are the state values of its block, one integer per byte;
// the block of element e starts memoryBytes * e values after the state base.

#include <vector>

#include "simulation/operator_base.h"

namespace simulation {

class PDualMemory : public PStateOp<FixedRef> {
public:
  enum InputPort {
    I_DATA_A = 0, // data: write data of port A
    I_ADDR_A = 1, // control: address of port A, in port-A words
    I_WE_A = 2,   // control: write enable of port A
    I_EN_A = 3,   // control: memory enable; with separate enables the write enable
    I_DATA_B = 4, // data: write data of port B
    I_ADDR_B = 5, // control: address of port B, in port-B words
    I_WE_B = 6,   // control: write enable of port B
    I_EN_B = 7,   // control: with separate enables the read enable
  };

  // The value read at an invalid address.
  static constexpr unsigned long kInvalidMarker = 0xCDCDCDCDul;

  PDualMemory() = default;
  // Integer parameters 0..4: memory bytes, port-A bytes per word, port-B
  // bytes per word, bits per byte, separate enables (1). The presence list
  // must have one entry per input port; a different list is refused with a
  // restriction report and read as ports absent where it is short.
  explicit PDualMemory(const OperatorInfo& info);
  PDualMemory(const PDualMemory&) = default;
  PDualMemory& operator=(const PDualMemory&) = default;

  int getMemorySizeInBytes() const { return m_memoryBytes; }
  int getPortASizeInBytes() const { return m_portABytes; }
  int getPortBSizeInBytes() const { return m_portBBytes; }
  int getByteWidth() const { return m_byteWidth; }
  bool hasSeparateInputAndOutputEnables() const { return m_separateEnables; }
  const std::vector<bool>& getInOutPortsPresent() const { return m_inPortsPresent; }

  bool hasInputPort(InputPort p) const {
    return static_cast<std::size_t>(p) < m_inPortsPresent.size() && m_inPortsPresent[p];
  }
  // Index of a data port among the data operands; -1 for an absent data
  // port and for every control port.
  int getDataPortIndex(InputPort p) const;
  // Index of a control port among the control operands: the number of
  // present ports below p other than the two data ports; -1 when p is absent.
  int getCtrlPortIndex(InputPort p) const;
  // 0 <= a < memory bytes.
  bool isAddressValid(int a) const { return a >= 0 && a < m_memoryBytes; }

  // One clock cycle: both ports read the memory as it was, then A writes,
  // then B writes (B's bytes win where both write). A port that writes shows
  // its new data; the outputs (data 0 port A, data 1 port B) change only
  // while the output enable is on.
  void applyOp(POperands<FixedRef>& out, POperands<FixedRef>& in);

protected:
  // The n-byte word at word address `address` of the selected element: the
  // bytes cut to the byte width, byte n-1 most significant (one byte as
  // stored). A word that does not lie wholly inside the memory reads as the
  // invalid marker.
  void getWord(MPZ& v, int address, int n);
  // Writes v as n bytes (two's-complement bytes for negative v; one byte as
  // given); nothing for an invalid word.
  void putWord(const MPZ& v, int address, int n);

private:
  // First byte of the word, or -1 when the word is not wholly inside.
  long long wordStart(long long address, int n) const;
  bool control(const POperands<FixedRef>& in, InputPort p, bool absent) const;
  // An address operand's value; -1 when absent or beyond the int range.
  int address(const POperands<FixedRef>& in, InputPort p) const;

  int m_memoryBytes = 0;
  int m_portABytes = 0;
  int m_portBBytes = 0;
  int m_byteWidth = 0;
  bool m_separateEnables = false;
  std::vector<bool> m_inPortsPresent;
  // Scratch of the two reads, kept so that a cycle does not allocate.
  MPZ m_readA;
  MPZ m_readB;
  MPZ m_byte;
};

} // namespace simulation
