// The kit blocks of the bus, external-memory and streaming nodes: register
// fields and readable registers, shared memories, bus slaves, the read and
// write ports of external memories, and streaming sinks and sources.

#include <algorithm>
#include <string>
#include <vector>

#include "mqx_common/external_memory.h"

#include "mqx_common/frontend_utils.h"
#include "mqx_sfunc_common/bus_blocks.h"
#include "mqx_sfunc_common/simulink_blocks.h"
#include "mqx_sfunc_common/translate.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_names.h"
#include "vorsk/wire.h"

using mqx::sfunc::KitTranslation;
using vorsk::PureValueRef;

namespace {

// The bus access mode of a read/write mode text; null for a text that names
// none.
const vorsk::StaticString* accessMode(const std::string& text) {
  switch (GetRWMode(text.c_str())) {
  case 1: return &vorsk::A_BUS_ACCESS_READ;
  case 2: return &vorsk::A_BUS_ACCESS_WRITE;
  case 3: return &vorsk::A_BUS_ACCESS_READ_WRITE;
  case 4: return &vorsk::A_BUS_ACCESS_CONSTANT;
  default: return nullptr;
  }
}

void setBusItem(KitTranslation& t, vorsk::Block* b, unsigned long long address, const std::string& mode) {
  t.set(b, vorsk::A_BUS_BASE_ADDR, t.number(static_cast<long>(address)));
  if (const vorsk::StaticString* m = accessMode(mode)) t.set(b, vorsk::A_BUS_ACCESS_MODE, *m);
}

// Bits that hold the value n (at least 1).
long bitsFor(long n) {
  long bits = 1;
  while (bits < 62 && (1L << bits) <= n) ++bits;
  return bits;
}

// The kit names of a node's ports: those whose name is the text of one of
// the keys take that key; the others take the keys in order of position.
std::vector<PureValueRef> namesOf(KitTranslation& t, const std::vector<TPort*>& ports,
                                  const std::vector<const vorsk::StaticString*>& keys) {
  std::vector<PureValueRef> names;
  for (size_t i = 0; i < ports.size(); ++i) {
    const vorsk::StaticString* chosen = i < keys.size() ? keys[i] : nullptr;
    for (const vorsk::StaticString* k : keys)
      if (ports[i]->m_name == k->getString()) chosen = k;
    names.push_back(chosen ? t.key(*chosen) : t.number(static_cast<long>(i)));
  }
  return names;
}

} // namespace

void TRegisterBlock::AddBlockToHierarchy(KitTranslation& t) {
  using namespace vorsk;
  Block* b = t.addBlock(*this, A_MM_REGISTER_BLOCK);
  const bool input = BlockType == mqx::sfunc::BLOCK_TYPE_INPUT_REGISTER;
  t.set(b, A_MM_REGISTER_TYPE, input ? A_MM_REGISTER_TYPE_INPUT : A_MM_REGISTER_TYPE_OUTPUT);
  t.set(b, A_MM_REGISTER_NAME, t.text(m_registerName));
  t.set(b, A_MM_REGISTER_MSB, t.number(static_cast<long>(m_msb)));
  t.set(b, A_MM_REGISTER_LSB, t.number(static_cast<long>(m_lsb)));
  t.set(b, A_MM_REGISTER_DESC, t.text(m_description));
  t.set(b, A_MM_REGISTER_INITIAL_VALUE, t.number(m_initialValue));
  setBusItem(t, b, m_address, m_rwMode);
  // The register the design reads has the type of its output.
  if (!m_outputs.empty())
    if (const PureValueRef type = t.typeOf(*m_outputs[0]); type.valid()) t.set(b, A_MM_REGISTER_OUTPUT_TYPE, type);
  t.connectByPosition(b, *this, {t.key(A_MM_REGISTER_PORT_DATA), t.key(A_MM_REGISTER_PORT_WRITE_ENABLE)},
                      {t.key(A_MM_REGISTER_WIRE_DATA)});
}

void TSharedMemBlock::AddBlockToHierarchy(KitTranslation& t) {
  using namespace vorsk;
  Block* b = t.addBlock(*this, A_SHARED_MEM_BLOCK);
  std::vector<PureValueRef> addresses, data;
  for (double a : m_addresses) addresses.push_back(t.number(static_cast<long>(a)));
  t.set(b, A_SHARED_MEM_SIZE, t.number(static_cast<long>(m_addresses.size())));
  t.set(b, A_SHARED_MEM_ADDR_MAP, t.tuple(addresses));
  if (m_initialise) {
    for (double d : m_data) data.push_back(t.number(d));
    t.set(b, A_SHARED_MEM_INITIAL_DATA, t.tuple(data));
  }
  t.set(b, A_SHARED_MEM_DESC, t.text(m_description));
  setBusItem(t, b,
             m_addresses.empty() || m_addresses.front() < 0 ? 0ULL
                                                            : static_cast<unsigned long long>(m_addresses.front()),
             m_rwMode);
  if (!m_outputs.empty())
    if (const PureValueRef type = t.typeOf(*m_outputs[0]); type.valid()) t.set(b, A_SHARED_MEM_OUTPUT_TYPE, type);
  // Ports "a", "d", "e" and the output "q".
  t.connectByPosition(
      b, *this, {t.key(A_SHARED_MEM_PORT_ADDR), t.key(A_SHARED_MEM_PORT_DATA), t.key(A_SHARED_MEM_PORT_WRITE_ENABLE)},
      {t.key(A_SHARED_MEM_WIRE_DATA)});
}

void TBusSlaveBlock::AddBlockToHierarchy(KitTranslation& t) {
  using namespace vorsk;
  // The region's raw bus signals: the design reads address, write data,
  // write and read, and drives the read data.
  Block* b = t.addBlock(*this, A_BUS_SIGNALS_BLOCK);
  const auto ifc = StringValue::get(m_memoryName, t.getContext());
  t.set(b, A_MERIDEL_MM_INTERFACE_NAME, t.text(m_memoryName));
  t.set(b, A_SHARED_MEM_SIZE, t.number(static_cast<long>(m_length)));
  t.set(b, A_SHARED_MEM_DESC, t.text(m_description));
  setBusItem(t, b, m_address < 0 ? 0ULL : static_cast<unsigned long long>(m_address), m_rwMode);
  const PureValueRef read(getMeridelMMPortName(ValueRefBase<StringValue>(A_MERIDEL_MM_READ.get(t.getContext())), ifc));
  t.connectByPosition(
      b, *this, {t.key(A_BUS_SIGNALS_PORT_DATA)},
      {t.key(A_BUS_SIGNALS_WIRE_ADDR), t.key(A_BUS_SIGNALS_WIRE_DATA), t.key(A_BUS_SIGNALS_WIRE_WRITE_ENABLE), read});
}

void TDDRMemBlock::AddBlockToHierarchy(KitTranslation&) {}

int TDDRMemBlock::GetAddressWidth() const {
  mqx::ExternalMemoryInterface memory;
  memory.busWordBytes = m_busWordBytes;
  memory.memoryWordBytes = m_memoryWordBytes;
  memory.rows = m_rows;
  memory.columns = m_columns;
  memory.banks = m_banks;
  return memory.addressWidth();
}

void TDDRMemPortBlock::AddBlockToHierarchy(KitTranslation& t) {
  using namespace vorsk;
  const auto* write = dynamic_cast<const TDDRMemWriteBlock*>(this);
  Block* b = t.addBlock(*this, write ? A_EXTMEM_WRITE_BLOCK : A_EXTMEM_READ_BLOCK);
  // The figures of its memory.
  if (const TDDRMemBlock* memory = m_memory) {
    t.set(b, A_EXTMEM_ID, t.number(static_cast<long>(memory->GetIdentifier())));
    t.set(b, A_EXTMEM_NAME, t.text(memory->m_name));
    t.set(b, A_EXTMEM_DATA_WIDTH, t.number(8L * memory->GetBusWordBytes()));
    t.set(b, A_EXTMEM_ADDR_WIDTH, t.number(static_cast<long>(memory->GetAddressWidth())));
    t.set(b, A_EXTMEM_BURSTCOUNT_WIDTH, t.number(m_maxBurstCount > 1 ? bitsFor(m_maxBurstCount) : 0L));
    if (write)
      t.set(b, A_EXTMEM_BYTEENABLE_WIDTH,
            t.number(write->HasByteEnables() ? static_cast<long>(memory->GetBusWordBytes()) : 0L));
  }
  if (write)
    t.connectByPosition(b, *this,
                        namesOf(t, m_inputs,
                                {&A_EXTMEM_PORT_WRITE, &A_EXTMEM_PORT_ADDRESS, &A_EXTMEM_PORT_DATA,
                                 &A_EXTMEM_PORT_BYTEENABLE, &A_EXTMEM_PORT_BURSTCOUNT}),
                        namesOf(t, m_outputs, {&A_EXTMEM_WIRE_READY}));
  else
    t.connectByPosition(b, *this,
                        namesOf(t, m_inputs, {&A_EXTMEM_PORT_READ, &A_EXTMEM_PORT_ADDRESS, &A_EXTMEM_PORT_BURSTCOUNT}),
                        namesOf(t, m_outputs, {&A_EXTMEM_WIRE_VALID, &A_EXTMEM_WIRE_READY, &A_EXTMEM_WIRE_DATA}));
}

void TMDSTBlock::AddBlockToHierarchy(KitTranslation& t) {
  using namespace vorsk;
  // A sink takes valid, data, channel, start and end of packet and gives
  // ready; a source the other way round. The interface is named after the
  // node.
  Block* b = t.addBlock(*this, m_sink ? A_MERIDEL_ST_SINK_BLOCK : A_MERIDEL_ST_SOURCE_BLOCK);
  t.set(b, A_MERIDEL_ST_INTERFACE_NAME, t.text(m_name));
  const auto ifc = StringValue::get(m_name, t.getContext());
  auto name = [&](const StaticString& k) {
    return PureValueRef(getMeridelSTPortName(ValueRefBase<StringValue>(k.get(t.getContext())), ifc));
  };
  const std::vector<PureValueRef> flow{name(A_MERIDEL_ST_VALID), name(A_MERIDEL_ST_DATA), name(A_MERIDEL_ST_CHANNEL),
                                       name(A_MERIDEL_ST_STARTOFPACKET), name(A_MERIDEL_ST_ENDOFPACKET)};
  const std::vector<TPort*>& carrying = m_sink ? m_inputs : m_outputs;
  if (carrying.size() > 1 && carrying[1]->m_bitWidth > 0)
    t.set(b, A_MERIDEL_ST_DATA_WIDTH,
          t.number(static_cast<long>(carrying[1]->m_bitWidth) * std::max(1, carrying[1]->m_vecWidth)));
  if (carrying.size() > 2 && carrying[2]->m_bitWidth > 0)
    t.set(b, A_MERIDEL_ST_CHANNEL_WIDTH, t.number(static_cast<long>(carrying[2]->m_bitWidth)));
  if (m_sink)
    t.connectByPosition(b, *this, flow, {name(A_MERIDEL_ST_READY)});
  else
    t.connectByPosition(b, *this, {name(A_MERIDEL_ST_READY)}, flow);
}
