/*
 * Rebuilds a shared memory from a dual-port memory block, type pins and, if the bus takes part,
 * address logic. The constructor reads parameters, ports and wires into members, and
 * checkDecomposable rejects what cannot be wired before the model changes. Then decompose works in
 * a fixed order: record the types, attach the pins, fill the contents, decode the bus address,
 * connect the ports, set widths and depths. createAddressDecoder leaves its results in
 * m_decodedAddr and m_writeHit, which the port wiring reads. The handler deletes the block once
 * its readers have moved.
 */
#include "vorsk/busblocks/decompose/sharedmemdecompose.h"

#include <gmp.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "vorsk/block.h"
#include "vorsk/busblocks/busblock_util.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/primblocks/decompose/decompose_util.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

using internal::connectInput;
using internal::createPrimOutput;
using internal::numberName;

// Compares pointers, so a value matches only if it is the very object the key holds; equal text in
// another object does not match, nor does an absent value.
bool isKeyValue(const ValueRefBase<const Value>& value, const StaticString& key) {
  return value.valid() && value.get_ptr() == static_cast<const Value*>(key.get_ptr());
}

// Gives null both for an absent value and for one that is not a number, as dynamic_cast passes
// null through; callers test the pointer and pick a default.
const NumberValue* numberOf(const ValueRefBase<const Value>& value) {
  return dynamic_cast<const NumberValue*>(value.get_ptr());
}

// Anything but a tuple becomes an empty reference, which the constructor treats like a missing
// parameter.
ValueRefBase<const TupleValue> tupleOf(const ValueRefBase<const Value>& value) {
  return ValueRefBase<const TupleValue>(FromPtr<const TupleValue>(dynamic_cast<const TupleValue*>(value.get_ptr())));
}

// Ends the decomposition with a restriction report naming the block.
[[noreturn]] void refuse(const Block& block, const std::string& why) {
  // The reported source position lies in this function whatever the reason, so the block name and
  // the text of why are what tell reports apart. checkDecomposable counts on there being no
  // return: later checks and the building steps assume that the earlier ones held.
  const std::string message = "The shared memory " + internal::nameText(block) + " cannot be decomposed: " + why;
  vorskAssertHandler(nullptr, internal::sourcePath(__FILE__), __LINE__, __PRETTY_FUNCTION__, message.c_str());
}

PureValueRef numberValue(long long v, Context* ctx) {
  return PureValueRef(NumberValue::fromInt64(static_cast<std::int64_t>(v), 0, ctx));
}

PureValueRef mpzNumber(mpz_srcptr v, int fracBits, Context* ctx) {
  if (fracBits >= 0) return PureValueRef(NumberValue::fromMPZ(v, static_cast<unsigned>(fracBits), ctx));
  // A negative fraction width: the pattern counts in steps of 2^-fracBits.
  simulation::MPZ scaled(v);
  // The exponent is widened to long long before it is negated, which keeps the negation defined
  // for the lowest int. A pattern of 5 with fracBits -3 becomes 5 * 8 = 40 with no fraction bits.
  mpz_mul_2exp(scaled.value, scaled.value, static_cast<mp_bitcnt_t>(-static_cast<long long>(fracBits)));
  return PureValueRef(NumberValue::fromMPZ(scaled.value, 0, ctx));
}

} // namespace

// ---------------------------------------------------------------- handler

void SharedMemDecomposeHandler::decompose(Block& block, GlobalTypePass& typePass,
                                          const std::vector<const Block*>& refChain) const {
  // impl keeps bare pointers to the block, its ports and its wires, so the block has to stay alive
  // until impl.decompose() has returned.
  SharedMemDecomposeHandlerImpl impl(block, typePass, refChain);
  impl.decompose();
  delete &block;
}

// ---------------------------------------------------------------- reading the block

SharedMemDecomposeHandlerImpl::SharedMemDecomposeHandlerImpl(Block& block, GlobalTypePass& typePass,
                                                             const std::vector<const Block*>& refChain)
    : m_block(&block), m_model(&block.getModel()), m_typePass(&typePass), m_refChain(&refChain) {
  Context* ctx = block.getContext();
  const Block& b = block;

  const ValueRefBase<const TupleValue> addrMap = tupleOf(b[A_SHARED_MEM_ADDR_MAP.get(ctx)]);
  m_numAddrs = addrMap.valid() ? static_cast<int>(addrMap->size()) : 1;
  m_baseAddrs.assign(static_cast<std::size_t>(m_numAddrs), 0);

  const NumberValue* size = numberOf(b[A_SHARED_MEM_SIZE.get(ctx)]);
  m_size = size ? size->toInt() : 0;
  if (m_size < 0) m_badSize = true;
  m_minBaseAddr = INT_MAX;

  // The map counts only if it holds one address per word; otherwise the words follow each other
  // from a single base address, which is 0 if none is given. With a size of 8, a map of 8 entries
  // leads to the lookup decoder and a map of 1 entry to the subtracting one.
  if (!addrMap.valid() || m_numAddrs != m_size) {
    const NumberValue* base = numberOf(b[A_BUS_BASE_ADDR.get(ctx)]);
    m_baseAddrs[0] = base ? base->toInt() : 0;
    m_minBaseAddr = m_baseAddrs[0];
    m_contiguous = true;
  } else {
    for (int i = 0; i < m_numAddrs; ++i) {
      const NumberValue* addr = numberOf(addrMap->at(static_cast<std::size_t>(i)));
      m_baseAddrs[static_cast<std::size_t>(i)] = addr ? addr->toInt() : 0;
      if (m_baseAddrs[static_cast<std::size_t>(i)] < m_minBaseAddr)
        m_minBaseAddr = m_baseAddrs[static_cast<std::size_t>(i)];
    }
    m_contiguous = false;
  }

  const ValueRefBase<const TupleValue> initData = tupleOf(b[A_SHARED_MEM_INITIAL_DATA.get(ctx)]);
  // A missing or zero size is taken from the number of initial values. If those are missing too it
  // stays 0, and checkDecomposable refuses the block.
  if (m_size == 0 && initData.valid()) m_size = static_cast<int>(initData->size());
  m_hasInitData = initData.valid();
  if (m_hasInitData) {
    // One slot per word, whatever the length of the data: surplus values are dropped, and a word
    // without a number keeps an empty slot that getInitValueMPZ turns into zero.
    m_initValues.assign(static_cast<std::size_t>(m_size > 0 ? m_size : 0), ValueRefBase<NumberValue>());
    for (int i = 0; i < m_size; ++i) {
      const NumberValue* v = numberOf(initData->maybeAt(static_cast<std::size_t>(i)));
      if (v)
        m_initValues[static_cast<std::size_t>(i)] =
            ValueRefBase<NumberValue>(FromPtr<NumberValue>(const_cast<NumberValue*>(v)));
    }
  }

  const NumTypeSpec wordType = internal::typeSpec(to_pure(b[A_SHARED_MEM_OUTPUT_TYPE.get(ctx)]), ctx);
  // This width decides whether a memory word takes one or two bus words, and with that the depths,
  // the split of the contents and the decoder's address range.
  m_dataWidth = wordType.isFixed() ? wordType.fixedBits() : wordType.floatBits();

  const Model& model = *m_model;
  const NumberValue* busWidth = numberOf(model[A_SYNTH_BUS_DATA_WIDTH.get(ctx)]);
  m_busDataWidth = busWidth ? busWidth->toInt() : 0;
  m_bigEndian = isKeyValue(model[A_SYNTH_BUS_ENDIAN_MODE.get(ctx)], A_SYNTH_BUS_ENDIAN_BIG);

  const ValueRefBase<StringValue> ifc = internal::interfaceNameOf(b[A_MERIDEL_MM_INTERFACE_NAME.get(ctx)], ctx);
  m_portAddr = block.getPort(A_SHARED_MEM_PORT_ADDR.get(ctx));
  m_portWriteEn = block.getPort(A_SHARED_MEM_PORT_WRITE_ENABLE.get(ctx));
  m_portData = block.getPort(A_SHARED_MEM_PORT_DATA.get(ctx));
  m_wireData = block.getWire(A_SHARED_MEM_WIRE_DATA.get(ctx));
  // The bus signals are looked up under names built from the interface name. The pointers are not
  // tested here but in checkDecomposable, because which of them must exist depends on the access
  // mode.
  m_busAddressPort = block.getPort(internal::mmSignalName(A_MERIDEL_MM_ADDRESS, ifc, ctx));
  m_busWriteDataPort = block.getPort(internal::mmSignalName(A_MERIDEL_MM_WRITEDATA, ifc, ctx));
  m_busWritePort = block.getPort(internal::mmSignalName(A_MERIDEL_MM_WRITE, ifc, ctx));
  m_busReadPort = block.getPort(internal::mmSignalName(A_MERIDEL_MM_READ, ifc, ctx));
  m_busReadDataWire = block.getWire(internal::mmSignalName(A_MERIDEL_MM_READDATA, ifc, ctx));
  m_busReadDataValidWire = block.getWire(internal::mmSignalName(A_MERIDEL_MM_READDATAVALID, ifc, ctx));

  const ValueRefBase<const Value> mode = b[A_BUS_ACCESS_MODE.get(ctx)];
  m_busReads = isKeyValue(mode, A_BUS_ACCESS_READ) || isKeyValue(mode, A_BUS_ACCESS_READ_WRITE);
  m_busWrites = isKeyValue(mode, A_BUS_ACCESS_WRITE) || isKeyValue(mode, A_BUS_ACCESS_READ_WRITE);
  m_withBusReadPort = m_busReadPort != nullptr;
}

void SharedMemDecomposeHandlerImpl::checkDecomposable() const {
  const Block& b = *m_block;
  // This check comes first because the bus width is the divisor in the next step.
  if (m_busDataWidth < 1) refuse(b, "the bus data width (\"synthBusDataWidth\" of its model) must be at least one bit");
  // Bus words per memory word, rounded up, computed in long long so that the sum cannot overflow.
  // On a 32-bit bus a width of 8 gives 39 / 32 = 1, 33 gives 64 / 32 = 2, and 65 gives 96 / 32 =
  // 3, which is refused.
  const int ratio = static_cast<int>((static_cast<long long>(m_busDataWidth) - 1 + m_dataWidth) / m_busDataWidth);
  if (!(ratio == 1 || ratio == 2))
    vorskAssertHandler("ratio == 1 || ratio == 2", internal::sourcePath(__FILE__), __LINE__, __PRETTY_FUNCTION__,
                       "The systems' data width (as set in the Control block) must not be less than half the width "
                       "of the widest register or shared memory.");
  if (m_badSize) refuse(b, "its size (\"sharedMemSize\") is negative");
  if (m_size < 1) refuse(b, "it has no words (no size and no initial contents)");
  if (!m_portAddr) refuse(b, "it has no address input (\"sharedMemPortAddr\")");
  if (m_portWriteEn && !m_portData)
    refuse(b, "it has a write enable (\"sharedMemPortWriteEn\") but no write data (\"sharedMemPortData\")");
  const bool split = ratio == 2;
  // A split memory has twice as many entries on its bus side, and decompose keeps both depths in
  // an int.
  if (split && m_size > INT_MAX / 2) refuse(b, "twice its size does not fit 32 bits");
  if (m_busReads || m_busWrites) {
    if (!m_busAddressPort) refuse(b, "the bus reaches it but it has no bus address input");
    if (m_busWrites && !m_busWritePort) refuse(b, "the bus writes it but it has no bus write input");
    if (m_busWrites && !m_busWriteDataPort) refuse(b, "the bus writes it but it has no bus write-data input");
    if (m_busReads && !m_busReadDataValidWire) refuse(b, "the bus reads it but it has no bus read-data-valid output");
    // With a bus that only reads, decompose replaces this wire without testing it, so it has to
    // exist. If the bus writes as well, the wire may be missing and is tested there.
    if (m_busReads && !m_busWrites && !m_busReadDataWire)
      refuse(b, "the bus reads it but it has no bus read-data output");
    // A split word of a mapped memory occupies two bus addresses, its own and the next one.
    if (!m_contiguous && split)
      for (int addr : m_baseAddrs)
        if (addr == INT_MAX) refuse(b, "an address of its address map plus one does not fit 32 bits");
  }
}

// ---------------------------------------------------------------- initial values

simulation::MPZ SharedMemDecomposeHandlerImpl::getInitValueMPZ(ValueRefBase<NumberValue> value, bool isFloat, int width,
                                                               int fracBits) const {
  simulation::MPZ result;
  if (!value.valid()) return result;
  if (isFloat) {
    if (width == 32) {
      // Narrowing to float comes before the copy, so that 1.0 yields the single-precision pattern
      // 0x3F800000 and not part of the double's. The unsigned type keeps the sign bit of a
      // negative number as an ordinary data bit.
      const float single = static_cast<float>(value->toDouble());
      std::uint32_t bits = 0;
      std::memcpy(&bits, &single, sizeof bits);
      simulation::sintToMPZ(result.value, static_cast<simulation::SINT>(bits));
      return result;
    }
    VORSK_ASSERT(width == 64);
    const double dbl = value->toDouble();
    std::int64_t bits = 0;
    std::memcpy(&bits, &dbl, sizeof bits);
    simulation::sintToMPZ(result.value, bits);
    return result;
  }
  // A fixed-point 1.5 with 4 fraction bits gives 1.5 * 16 = 24. Negative values stay negative
  // integers here; they are cut to a bit pattern only when a word is split.
  value->toScaledMPZ(result.value, fracBits);
  return result;
}

// ---------------------------------------------------------------- the replacement

void SharedMemDecomposeHandlerImpl::decompose() {
  checkDecomposable();
  Context* ctx = m_block->getContext();
  Block& block = *m_block;
  const int S = m_size;
  const int W = m_dataWidth;
  const int D = m_busDataWidth;
  const bool readOnly = isKeyValue(static_cast<const Block&>(block)[A_BUS_ACCESS_MODE.get(ctx)], A_BUS_ACCESS_READ);

  // The types inference gave the block's ports and wires, before anything moves.
  std::vector<std::pair<Port*, PureValueRef>> portTypes;
  std::map<const Wire*, PureValueRef> wireTypes;
  // The list keeps the block's own wire order for creating the pins; the map is ordered by
  // pointer, which can differ from run to run.
  std::vector<Wire*> wires;
  for (Port& port : block.ports()) portTypes.emplace_back(&port, m_typePass->getType(port, *m_refChain));
  for (Wire& wire : block) {
    wires.push_back(&wire);
    wireTypes[&wire] = m_typePass->getType(wire, *m_refChain);
  }
  // Optional wires may be null, and these give an empty type instead of a lookup.
  auto typeOf = [&](const Wire* wire) { return wire ? wireTypes[wire] : PureValueRef(); };

  for (const auto& [port, type] : portTypes) {
    Block& pin = internal::createPrimBlock(*m_model, "type_" + port->getName()->toString(), A_TYPE_PIN_BLOCK);
    pin.setParam(A_TYPE_PIN_TYPE.get(ctx), type);
    connectInput(pin, 0, port->getWire());
  }
  // The pins are attached while the readers still hang on the old wires, so a later replace()
  // carries them over to the memory's output together with the other readers. A pin attached
  // afterwards would sit on a wire that goes away with the block.
  for (Wire* wire : wires) {
    Block& pin = internal::createPrimBlock(*m_model, "type_" + wire->getName()->toString(), A_TYPE_PIN_BLOCK);
    pin.setParam(A_TYPE_PIN_TYPE.get(ctx), wireTypes[wire]);
    connectInput(pin, 0, *wire);
  }

  Block& mem = internal::createPrimBlock(
      *m_model, PureValueRef(PureTupleValue::get(block.getName(), PureValueRef(StringValue::get("mem", ctx)), ctx)),
      A_DUAL_MEM_BLOCK);

  const int ratio = (D - 1 + W) / D;
  // Only one depth is multiplied. With S = 8, W = 64 and D = 32, a writing bus gives read depth 8
  // and write depth 16; otherwise they are 16 and 8. The initial contents have readDepth entries,
  // so they hold whole words if the bus writes and halves if it does not and the words are split.
  const int readDepth = m_busWrites ? S : ratio * S;
  const int writeDepth = m_busWrites ? ratio * S : S;

  if (m_hasInitData) {
    // The word type: that of the data wire, else the declared output type.
    PureValueRef wordTypeValue = typeOf(m_wireData);
    if (!wordTypeValue.valid())
      wordTypeValue = to_pure(static_cast<const Block&>(block)[A_SHARED_MEM_OUTPUT_TYPE.get(ctx)]);
    const NumTypeSpec T = internal::typeSpec(wordTypeValue, ctx);
    const int w = T.isFixed() ? T.fixedBits() : T.floatBits();
    const int f = T.fracBits();
    const bool F = T.isFloat();
    std::vector<ValueRefBase<Value>> contents(static_cast<std::size_t>(readDepth));
    simulation::MPZ half;
    simulation::MPZ high;
    for (int i = 0; i < S; ++i) {
      const ValueRefBase<NumberValue>& init = m_initValues[static_cast<std::size_t>(i)];
      const simulation::MPZ v = getInitValueMPZ(init, F, w, f);
      if (m_busWrites || ratio == 1) {
        // A given float keeps its number unchanged. Fixed-point words are rebuilt from the scaled
        // integer, for example 24 with 4 fraction bits for 1.5, and a word without a value becomes
        // 0.
        if (F && init.valid())
          contents[static_cast<std::size_t>(i)] = ValueRefBase<Value>(init);
        else
          contents[static_cast<std::size_t>(i)] = ValueRefBase<Value>(mpzNumber(v.value, F ? 0 : f, ctx));
      } else {
        // Low half (bits 0 to D - 1) first, then bits D to 2D - 1, taken from
        // the two's-complement pattern of the whole word.
        mpz_fdiv_r_2exp(half.value, v.value, static_cast<mp_bitcnt_t>(D));
        contents[static_cast<std::size_t>(2 * i)] = ValueRefBase<Value>(mpzNumber(half.value, f, ctx));
        // Rounding towards minus infinity is what yields the two's-complement bits of negative
        // words. With D = 8, the word -2 has the low half 254; the quotient is -1, and its
        // remainder gives the high half 255. The word 0x1234 gives 0x34 at 2i and 0x12 at 2i + 1.
        mpz_fdiv_q_2exp(high.value, v.value, static_cast<mp_bitcnt_t>(D));
        mpz_fdiv_r_2exp(half.value, high.value, static_cast<mp_bitcnt_t>(D));
        contents[static_cast<std::size_t>(2 * i + 1)] = ValueRefBase<Value>(mpzNumber(half.value, f, ctx));
      }
    }
    mem.setParam(A_DUAL_MEM_DATA.get(ctx), ValueRefBase<Value>(TupleValue::get(contents, ctx)));
  }

  auto connect = [&](const StaticString& key, Wire& wire) { mem.setParam(key.get(ctx), wire); };
  auto moveReaders = [](Wire* from, Wire& to) {
    if (from) from->replace(to);
  };

  // Without a bus the design takes port 1, and port 2 gets an output wire and a type but no
  // address.
  if (!m_busReads && !m_busWrites) {
    connect(A_DUAL_MEM_PORT_ADDR1, m_portAddr->getWire());
    if (m_portWriteEn) connect(A_DUAL_MEM_PORT_WRITE1_EN, m_portWriteEn->getWire());
    if (m_portData) connect(A_DUAL_MEM_PORT_DATA1, m_portData->getWire());
    Wire& data1 = *Wire::create(mem, A_DUAL_MEM_WIRE_DATA1.get(ctx));
    mem.setParam(A_DUAL_MEM_TYPE_DATA1.get(ctx), typeOf(m_wireData));
    moveReaders(m_wireData, data1);
    Wire::create(mem, A_DUAL_MEM_WIRE_DATA2.get(ctx));
    mem.setParam(A_DUAL_MEM_TYPE_DATA2.get(ctx), typeOf(m_wireData));
  } else {
    // Must precede the wiring below, which dereferences m_decodedAddr and m_writeHit; both are
    // null until this call.
    createAddressDecoder();
    // Port 1 goes to the bus if the bus can write, and the design takes port 2; with a bus that
    // only reads, the roles are swapped. The physical widths set at the end depend on this
    // assignment.
    if (!readOnly) {
      connect(A_DUAL_MEM_PORT_ADDR1, *m_decodedAddr);
      connect(A_DUAL_MEM_PORT_WRITE1_EN, *m_writeHit);
      if (m_busWrites) connect(A_DUAL_MEM_PORT_DATA1, m_busWriteDataPort->getWire());
      Wire& data1 = *Wire::create(mem, A_DUAL_MEM_WIRE_DATA1.get(ctx));
      if (m_busReadDataWire) {
        mem.setParam(A_DUAL_MEM_TYPE_DATA1.get(ctx), typeOf(m_busReadDataWire));
        m_busReadDataWire->replace(data1);
      }
      // checkDecomposable has made sure that a write enable comes with a data port, so m_portData
      // needs no test.
      if (m_portWriteEn) {
        connect(A_DUAL_MEM_PORT_WRITE2_EN, m_portWriteEn->getWire());
        connect(A_DUAL_MEM_PORT_DATA2, m_portData->getWire());
      }
      connect(A_DUAL_MEM_PORT_ADDR2, m_portAddr->getWire());
      mem.setParam(A_DUAL_MEM_TYPE_DATA2.get(ctx), typeOf(m_wireData));
      Wire& data2 = *Wire::create(mem, A_DUAL_MEM_WIRE_DATA2.get(ctx));
      moveReaders(m_wireData, data2);
      // For a word narrower than the bus, the bus-side output takes the word's own type instead of
      // that of the bus read wire. This has to follow the setting above, which it overrides.
      if (W < D) mem.setParam(A_DUAL_MEM_TYPE_DATA1.get(ctx), typeOf(m_wireData));
    } else {
      connect(A_DUAL_MEM_PORT_ADDR1, m_portAddr->getWire());
      if (m_portWriteEn) connect(A_DUAL_MEM_PORT_WRITE1_EN, m_portWriteEn->getWire());
      if (m_portData) connect(A_DUAL_MEM_PORT_DATA1, m_portData->getWire());
      Wire& data1 = *Wire::create(mem, A_DUAL_MEM_WIRE_DATA1.get(ctx));
      mem.setParam(A_DUAL_MEM_TYPE_DATA1.get(ctx), typeOf(m_wireData));
      moveReaders(m_wireData, data1);
      // The port of a read-only bus gets an address and an output but no write connections, so the
      // bus has no path to change the contents.
      connect(A_DUAL_MEM_PORT_ADDR2, *m_decodedAddr);
      Wire& data2 = *Wire::create(mem, A_DUAL_MEM_WIRE_DATA2.get(ctx));
      mem.setParam(A_DUAL_MEM_TYPE_DATA2.get(ctx), typeOf(m_busReadDataWire));
      m_busReadDataWire->replace(data2);
      if (W < D) mem.setParam(A_DUAL_MEM_TYPE_DATA2.get(ctx), typeOf(m_wireData));
    }
  }

  // The depths differ only for split words. With D = 32, a writing bus gives port 1 (bus) 32 bits
  // and port 2 (design) 64; otherwise port 1 belongs to the design and gets 64. A 48-bit word also
  // gets 64, as the wide side counts two full bus words.
  if (readDepth != writeDepth) {
    const bool busWritesNarrow = readDepth < writeDepth;
    mem.setParam(A_DUAL_MEM_PHYSICAL_WIDTH1.get(ctx), numberValue(busWritesNarrow ? D : 2LL * D, ctx));
    mem.setParam(A_DUAL_MEM_PHYSICAL_WIDTH2.get(ctx), numberValue(busWritesNarrow ? 2LL * D : D, ctx));
  }
  mem.setParam(A_DUAL_MEM_WRITE_DEPTH.get(ctx), numberValue(writeDepth, ctx));
  mem.setParam(A_DUAL_MEM_READ_DEPTH.get(ctx), numberValue(readDepth, ctx));
}

// ---------------------------------------------------------------- address decoder

Block& SharedMemDecomposeHandlerImpl::createDecoderBlock(const char* suffix, const StaticString& blockType) {
  Context* ctx = m_block->getContext();
  // The suffix alone tells the decoder blocks of one memory apart, so a new gate or constant needs
  // a suffix not yet used on the same path.
  const PureValueRef name(PureTupleValue::get(m_block->getName(), PureValueRef(StringValue::get(suffix, ctx)), ctx));
  return internal::createPrimBlock(*m_model, name, blockType);
}

Wire& SharedMemDecomposeHandlerImpl::createGate(const char* suffix, const StaticString& blockType, Wire& in0,
                                                Wire& in1) {
  Block& gate = createDecoderBlock(suffix, blockType);
  // The order matters for subtraction and comparison: callers pass the left operand as in0, as in
  // bus address minus base.
  connectInput(gate, 0, in0);
  connectInput(gate, 1, in1);
  return createPrimOutput(gate);
}

Wire& SharedMemDecomposeHandlerImpl::createConstant(const char* suffix, long long value, bool sized) {
  Context* ctx = m_block->getContext();
  Block& constant = createDecoderBlock(suffix, A_CONST_BLOCK);
  constant.setParam(A_CONST_VALUE.get(ctx), numberValue(value, ctx));
  if (sized) {
    // The declared width is one bit more than bitsForValue reports. Unsized constants such as
    // "gnd" and "one" get no type parameter.
    const int bits = static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(value))) + 1;
    constant.setParam(A_CONST_TYPE.get(ctx), NumTypeSpec::ufixed(bits, 0).toValue(ctx));
  }
  return createPrimOutput(constant);
}

void SharedMemDecomposeHandlerImpl::createAddressDecoder() {
  Context* ctx = m_block->getContext();
  const bool split = m_dataWidth > m_busDataWidth;
  Wire* readHit = nullptr;

  if (m_contiguous) {
    // The length counts bus words, so 8 split words span 16 addresses.
    const long long length = split ? 2LL * m_size : m_size;
    Wire& base = createConstant("baseAddr", m_minBaseAddr, true);
    // The range test works on the offset. With base 16 and length 8, address 18 gives 2 and hits,
    // 12 gives -4 and fails the comparison with zero, and 24 gives 8 and fails the one with the
    // length.
    Wire& offset = createGate("addrOffset", A_SUB_BLOCK, m_busAddressPort->getWire(), base);
    Wire& gnd = createConstant("gnd", 0, false);
    Wire& notBelow = createGate("cmpGE0", A_CMP_GE_BLOCK, offset, gnd);
    Wire& len = createConstant("mapLen", length, true);
    Wire& below = createGate("cmpLtLen", A_CMP_LT_BLOCK, offset, len);
    Wire& hit = createGate("addrGE0AndLtLen", A_AND_BLOCK, notBelow, below);
    m_writeHit = m_busWrites ? &createGate("weAnd", A_AND_BLOCK, hit, m_busWritePort->getWire()) : &gnd;
    readHit = &hit;
    // If there is no bus read signal, an address in range is enough to report valid read data.
    if (m_busReads && m_withBusReadPort) readHit = &createGate("reAnd", A_AND_BLOCK, hit, m_busReadPort->getWire());
    m_decodedAddr = &offset;
    // Flipping the lowest bit swaps the two halves of a word: offset 4 becomes 5 and 5 becomes 4.
    // The hit signals keep using the unflipped offset, which is sound because the length is even
    // and the flip cannot leave the range.
    if (split && m_bigEndian) {
      Wire& one = createConstant("one", 1, false);
      m_decodedAddr = &createGate("flipXor", A_XOR_BLOCK, offset, one);
    }
    if (m_busReads) m_busReadDataValidWire->replace(*readHit);
    return;
  }

  // Entry k of addresses belongs to entry k of words, so the two lists must grow together. For
  // unsplit words, a map of 40 and 12 sends address 40 to word 0 and address 12 to word 1.
  std::vector<PureValueRef> addresses;
  std::vector<PureValueRef> words;
  for (int i = 0; i < m_numAddrs; ++i) {
    const long long base = m_baseAddrs[static_cast<std::size_t>(i)];
    if (split) {
      addresses.push_back(numberValue(base + 1, ctx));
      words.push_back(numberValue(2LL * i, ctx));
      addresses.push_back(numberValue(base, ctx));
      words.push_back(numberValue(2LL * i + 1, ctx));
    } else {
      addresses.push_back(numberValue(base, ctx));
      words.push_back(numberValue(i, ctx));
    }
  }
  Block& lookup = createDecoderBlock("lookup", A_LUT_BLOCK);
  lookup.setParam(A_LUT_ADDRESSES.get(ctx), PureValueRef(PureTupleValue::get(addresses, ctx)));
  lookup.setParam(A_LUT_DATA.get(ctx), PureValueRef(PureTupleValue::get(words, ctx)));
  connectInput(lookup, A_LUT_PORT_ADDR.get(ctx), m_busAddressPort->getWire());
  // The enable input serves the write hit: it carries the bus write signal, or a constant zero
  // when the bus does not write. The read hit is taken from a separate output and combined with
  // the read signal further down.
  if (m_busWrites) {
    connectInput(lookup, A_LUT_PORT_HIT_EN.get(ctx), m_busWritePort->getWire());
  } else {
    Wire& gnd = createConstant("gnd", 0, false);
    connectInput(lookup, A_LUT_PORT_HIT_EN.get(ctx), gnd);
  }
  // The lookup output is already a memory word number, so no base is subtracted on this path.
  m_decodedAddr = Wire::create(lookup, A_PRIM_WIRE_OUT.get(ctx));
  m_writeHit = Wire::create(lookup, A_LUT_WIRE_EN_HIT.get(ctx));
  readHit = Wire::create(lookup, A_LUT_WIRE_PURE_HIT.get(ctx));
  if (m_busReads) {
    if (m_withBusReadPort) readHit = &createGate("reAnd", A_AND_BLOCK, *readHit, m_busReadPort->getWire());
    m_busReadDataValidWire->replace(*readHit);
  }
}

} // namespace vorsk
