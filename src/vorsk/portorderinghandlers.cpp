/*
 * Translates a position number into one concrete port or wire of a block, using rules that depend
 * on the kind of block. Most handlers turn the number into a name, either a fixed key, a plain
 * data number or a pair of both, and look that name up on the block; the default handler walks the
 * block's own sequence instead. The handlers keep no state, so each call depends on the block, the
 * number and the thread's current context, in which the names are made. A number that leads to no
 * port or wire is reported as a failed assertion. The registration function at the end ties the
 * handlers to their block classes and must have run on a context before its blocks are numbered
 * this way.
 */
#include "vorsk/portorderinghandlers.h"

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

// Restrictions are reported at the handler operation that hit them: the
// shared look-ups below take the caller's line and signature.
#define PORT_ORDER_SITE Site{__LINE__, __PRETTY_FUNCTION__}

namespace vorsk {

namespace {

// The macro that fills this in must be written in the handler method itself, since the line and
// signature are those of the place where it expands. The signature has static storage, so the
// pointer can be passed on without a copy.
struct Site {
  unsigned int line;
  const char* function;
};

// The text is written out by the caller as the tested expression, because a function, unlike a
// macro, cannot spell its own argument.
void check(bool condition, const char* text, const Site& site) {
  if (!condition) vorskAssertHandler(text, internal::sourcePath(__FILE__), site.line, site.function, nullptr);
}

// Names in the thread's current context.
PureValueRef numberName(int n) { return PureValueRef(NumberValue::get(n, ContextMgr::get())); }

PureValueRef keyName(const StaticString& key) { return PureValueRef(key.get(ContextMgr::get())); }

// Builds the two-item name (key n), such as the control key paired with 1.
PureValueRef pairName(const StaticString& key, int n) {
  Context* ctx = ContextMgr::get();
  return PureValueRef(PureTupleValue::get(keyName(key), numberName(n), ctx));
}

// The port of that name, which the block must carry.
Port& namedPort(Block& block, const PureValueRef& name, const Site& site) {
  Port* port = block.getPort(name);
  check(port, "port", site);
  return *port;
}

// The wire of that name, which the block must carry.
Wire& namedWire(Block& block, const PureValueRef& name, const Site& site) {
  Wire* outputWire = block.getWire(name);
  check(outputWire, "outputWire", site);
  return *outputWire;
}

// The block's first output wire, which must exist.
Wire& firstWire(Block& block, const Site& site) {
  // The size is tested first because the begin iterator of an empty block must not be
  // dereferenced.
  Wire* outputWire = block.size() ? &*block.begin() : nullptr;
  check(outputWire, "&outputWire", site);
  return *outputWire;
}

// The single output of one-output blocks: the wire "primWireOut".
Wire& primaryWire(Block& block, int n, const Site& site) {
  // The number is tested before the look-up, so a wrong number is reported as such and not as a
  // missing wire.
  check(n == 0, "n == 0", site);
  return namedWire(block, keyName(A_PRIM_WIRE_OUT), site);
}

// A select key, then the two data inputs named 0 and 1.
Port& selectThenTwoData(Block& block, int n, const StaticString& select, const Site& site) {
  // Number 0 is the select, 1 is the data input named 0 and 2 the one named 1.
  check(n >= 0 && n < 3, "n >= 0 && n < 3", site);
  return namedPort(block, n == 0 ? keyName(select) : numberName(n - 1), site);
}

// Compares by identity, not by content, so it relies on equal keys being one and the same object.
bool hasBlockType(const Block& block, const StaticString& type) {
  return block.findParam(A_BLOCK_TYPE.get_ptr()) == static_cast<const Value*>(type.get_ptr());
}

} // namespace

// ---------------------------------------------------------------- base

PortOrderingHandler::~PortOrderingHandler() = default;

const Port& PortOrderingHandler::getInputPortByNumber(const Block& block, int n) const {
  // The cast selects the non-const overload, which the derived class supplies; without it this
  // function would call itself without end. It also means that an override must not change the
  // block.
  return getInputPortByNumber(const_cast<Block&>(block), n);
}

const Wire& PortOrderingHandler::getOutputWireByNumber(const Block& block, int n) const {
  return getOutputWireByNumber(const_cast<Block&>(block), n);
}

// ---------------------------------------------------------------- default

DefaultPortOrderingHandler::~DefaultPortOrderingHandler() = default;

// Takes n steps from the first port, so the cost grows with n. With two ports, n = 2 passes the
// loop and fails the assertion after it, while n = 3 already fails inside the loop, before the
// iterator could move past the end.
Port& DefaultPortOrderingHandler::getInputPortByNumber(Block& block, int n) const {
  Block::port_iterator it = block.port_begin();
  for (int i = 0; i < n; ++i) {
    VORSK_ASSERT(it != block.port_end());
    ++it;
  }
  VORSK_ASSERT(it != block.port_end());
  return *it;
}

Wire& DefaultPortOrderingHandler::getOutputWireByNumber(Block& block, int n) const {
  Block::iterator it = block.begin();
  for (int i = 0; i < n; ++i) {
    VORSK_ASSERT(it != block.end());
    ++it;
  }
  VORSK_ASSERT(it != block.end());
  Wire* outputWire = &*it;
  check(outputWire, "&outputWire", PORT_ORDER_SITE);
  return *outputWire;
}

// ---------------------------------------------------------------- channel in and out

ChannelInAndOutHandler::~ChannelInAndOutHandler() = default;

Port& ChannelInAndOutHandler::getInputPortByNumber(Block& block, int n) const {
  PureValueRef packetBegin = keyName(A_PORT_PACKET_BEGIN);
  PureValueRef name;
  // Absence is a valid answer here, so the port is looked up directly and not through namedPort,
  // which would report it.
  if (block.getPort(packetBegin)) {
    switch (n) {
    case 0: name = packetBegin; break;
    case 1: name = keyName(A_PORT_VALID); break;
    case 2: name = keyName(A_PORT_CHANNEL); break;
    // The data names start at 0 after the control ports: n = 4 is data 1 here, but data 2 in a
    // block without packet-begin.
    default: name = numberName(n - 3); break;
    }
  } else {
    switch (n) {
    case 0: name = keyName(A_PORT_VALID); break;
    case 1: name = keyName(A_PORT_CHANNEL); break;
    default: name = numberName(n - 2); break;
    }
  }
  return namedPort(block, name, PORT_ORDER_SITE);
}

Wire& ChannelInAndOutHandler::getOutputWireByNumber(Block& block, int n) const {
  PureValueRef packetBegin = keyName(A_WIRE_PACKET_BEGIN);
  PureValueRef name;
  // Decided by the block's wires, independently of the test on its ports, so inputs and outputs
  // are shifted separately.
  if (block.getWire(packetBegin)) {
    switch (n) {
    case 0: name = packetBegin; break;
    case 1: name = keyName(A_WIRE_VALID); break;
    case 2: name = keyName(A_WIRE_CHANNEL); break;
    default: name = numberName(n - 3); break;
    }
  } else {
    switch (n) {
    case 0: name = keyName(A_WIRE_VALID); break;
    case 1: name = keyName(A_WIRE_CHANNEL); break;
    default: name = numberName(n - 2); break;
    }
  }
  Wire* wire = block.getWire(name);
  VORSK_ASSERT(wire);
  return *wire;
}

// ---------------------------------------------------------------- mux

MuxHandler::~MuxHandler() = default;

Port& MuxHandler::getInputPortByNumber(Block& block, int n) const {
  // The number of data inputs varies, so no upper limit is tested here; a number past the last one
  // names a port the block lacks, and the look-up reports it. For example, n = 3 asks for data
  // input 2.
  return namedPort(block, n == 0 ? keyName(A_MUX_PORT_SELECT) : numberName(n - 1), PORT_ORDER_SITE);
}

Wire& MuxHandler::getOutputWireByNumber(Block& block, int n) const {
  VORSK_ASSERT(n == 0);
  return firstWire(block, PORT_ORDER_SITE);
}

// ---------------------------------------------------------------- select

SelectHandler::~SelectHandler() = default;

Port& SelectHandler::getInputPortByNumber(Block& block, int n) const {
  if (n == 0) return namedPort(block, keyName(A_SELECT_PORT_DEFAULT_DATA), PORT_ORDER_SITE);
  // Odd numbers are controls, even ones data, in pairs from 1.
  const StaticString& key = (n % 2 == 1) ? A_SELECT_PORTKEY_CTRL : A_SELECT_PORTKEY_DATA;
  // Both members of a pair share one index through integer division: n = 3 gives control 1 and n =
  // 4 gives data 1, since 2 / 2 and 3 / 2 are both 1.
  return namedPort(block, pairName(key, (n - 1) / 2), PORT_ORDER_SITE);
}

Wire& SelectHandler::getOutputWireByNumber(Block& block, int n) const {
  VORSK_ASSERT(n == 0);
  return firstWire(block, PORT_ORDER_SITE);
}

// ---------------------------------------------------------------- dual-port memory

DualMemHandler::~DualMemHandler() = default;

Port& DualMemHandler::getInputPortByNumber(Block& block, int n) const {
  // The order is not symmetric: the second side's data comes last, after both of its other inputs.
  // Callers depend on these positions, so entries must not be rearranged. The table holds keys,
  // not values, so each call makes the name in the context current at that time.
  static const StaticString* const kInputs[] = {&A_DUAL_MEM_PORT_DATA1,     &A_DUAL_MEM_PORT_ADDR1,
                                                &A_DUAL_MEM_PORT_WRITE1_EN, &A_DUAL_MEM_PORT_ADDR2,
                                                &A_DUAL_MEM_PORT_WRITE2_EN, &A_DUAL_MEM_PORT_DATA2};
  VORSK_ASSERT(n >= 0 && n < 6);
  return namedPort(block, keyName(*kInputs[n]), PORT_ORDER_SITE);
}

Wire& DualMemHandler::getOutputWireByNumber(Block& block, int n) const {
  VORSK_ASSERT(n == 0 || n == 1);
  return namedWire(block, keyName(n == 0 ? A_DUAL_MEM_WIRE_DATA1 : A_DUAL_MEM_WIRE_DATA2), PORT_ORDER_SITE);
}

// ---------------------------------------------------------------- select, then two data inputs

MinMaxCtrlHandler::~MinMaxCtrlHandler() = default;

Port& MinMaxCtrlHandler::getInputPortByNumber(Block& block, int n) const {
  // Differs from the add/subtract and comparison handlers in the select key alone.
  return selectThenTwoData(block, n, A_MINMAX_PORT_SELECT, PORT_ORDER_SITE);
}

Wire& MinMaxCtrlHandler::getOutputWireByNumber(Block& block, int n) const { return primaryWire(block, n, PORT_ORDER_SITE); }

AddSubHandler::~AddSubHandler() = default;

Port& AddSubHandler::getInputPortByNumber(Block& block, int n) const {
  return selectThenTwoData(block, n, A_ADDSUB_PORT_SELECT, PORT_ORDER_SITE);
}

Wire& AddSubHandler::getOutputWireByNumber(Block& block, int n) const { return primaryWire(block, n, PORT_ORDER_SITE); }

CompareControlHandler::~CompareControlHandler() = default;

Port& CompareControlHandler::getInputPortByNumber(Block& block, int n) const {
  return selectThenTwoData(block, n, A_COMPARE_PORT_SELECT, PORT_ORDER_SITE);
}

Wire& CompareControlHandler::getOutputWireByNumber(Block& block, int n) const { return primaryWire(block, n, PORT_ORDER_SITE); }

// ---------------------------------------------------------------- add with synchronous load

AddSLoadHandler::~AddSLoadHandler() = default;

Port& AddSLoadHandler::getInputPortByNumber(Block& block, int n) const {
  VORSK_ASSERT(n >= 0 && n < 4);
  PureValueRef name;
  switch (n) {
  case 0:
  // The data inputs come first here, so their number is their name, without the shift that a
  // leading select needs.
  case 1: name = numberName(n); break;
  case 2: name = keyName(A_ADD_SLOAD_PORT_LOAD_CTRL); break;
  default: name = keyName(A_ADD_SLOAD_PORT_LOAD_VALUE); break;
  }
  return namedPort(block, name, PORT_ORDER_SITE);
}

Wire& AddSLoadHandler::getOutputWireByNumber(Block& block, int n) const { return primaryWire(block, n, PORT_ORDER_SITE); }

// ---------------------------------------------------------------- CORDIC

CordicHandler::~CordicHandler() = default;

Port& CordicHandler::getInputPortByNumber(Block& block, int n) const {
  static const StaticString* const kInputs[] = {&A_CORDIC_PORT_X, &A_CORDIC_PORT_Y, &A_CORDIC_PORT_ANGLE,
                                                &A_CORDIC_PORT_MODE};
  VORSK_ASSERT(n >= 0 && n < 4);
  return namedPort(block, keyName(*kInputs[n]), PORT_ORDER_SITE);
}

Wire& CordicHandler::getOutputWireByNumber(Block& block, int n) const {
  // X, Y and angle have the same positions as among the inputs, so 2 means the angle on both
  // sides; the mode has no output counterpart.
  static const StaticString* const kOutputs[] = {&A_CORDIC_WIRE_X, &A_CORDIC_WIRE_Y, &A_CORDIC_WIRE_ANGLE};
  VORSK_ASSERT(n >= 0 && n < 3);
  return namedWire(block, keyName(*kOutputs[n]), PORT_ORDER_SITE);
}

// ---------------------------------------------------------------- auxiliary output

AuxOutputHandler::~AuxOutputHandler() = default;

Port& AuxOutputHandler::getInputPortByNumber(Block& block, int n) const {
  return namedPort(block, numberName(n), PORT_ORDER_SITE);
}

Wire& AuxOutputHandler::getOutputWireByNumber(Block& block, int n) const {
  VORSK_ASSERT(n < 2);
  // Output 0 has the same key as the output of the one-output blocks, so code that wants just the
  // main result can ask for 0 in either case.
  Wire* requestedWire = block.getWire(keyName(n == 0 ? A_PRIM_WIRE_OUT : A_PRIM_WIRE_AUX));
  VORSK_ASSERT(requestedWire);
  return *requestedWire;
}

// ---------------------------------------------------------------- complex pack and unpack

ComplexPackAndUnpackHandler::~ComplexPackAndUnpackHandler() = default;

Port& ComplexPackAndUnpackHandler::getInputPortByNumber(Block& block, int n) const {
  // One handler class serves both blocks, so the block's type decides which side has a single
  // signal: the input for unpack, the output for pack.
  if (hasBlockType(block, A_CUNPACK_BLOCK)) {
    // The unpack block has one input, whatever the number.
    Port* port = block.port_size() ? &*block.port_begin() : nullptr;
    VORSK_ASSERT(port);
    return *port;
  }
  VORSK_ASSERT(n < 2);
  return namedPort(block, keyName(n == 0 ? A_CPACK_PORT_REAL : A_CPACK_PORT_IMAG), PORT_ORDER_SITE);
}

Wire& ComplexPackAndUnpackHandler::getOutputWireByNumber(Block& block, int n) const {
  // The single output is taken by position, so the number is ignored here, as it is for the input
  // of unpack.
  if (hasBlockType(block, A_CPACK_BLOCK)) return firstWire(block, PORT_ORDER_SITE);
  VORSK_ASSERT(n < 2);
  Wire* wire = block.getWire(keyName(n == 0 ? A_CUNPACK_WIRE_REAL : A_CUNPACK_WIRE_IMAG));
  VORSK_ASSERT(wire);
  return *wire;
}

// ---------------------------------------------------------------- registration

namespace {
template <class H> void registerOn(Context* ctx, const StaticString& blockType) {
  // The key is resolved in the given context, not with keyName, which would use the thread's
  // current one.
  BlockClass* blockClass = ctx->getBlockClass(ValueRefBase<Value>(blockType.get(ctx)));
  // Registered under the base class's type, so a look-up for the general interface finds it
  // whatever H is. Each call makes a new object, so two block classes that use the same H do not
  // own the same handler.
  blockClass->registerHandler(typeid(PortOrderingHandler), new H(), true);
}
} // namespace

// A block class that needs fixed positions must be listed here with a handler whose keys match its
// ports; a mismatch shows up when a port is asked for, not at registration.
void registerPortOrderingHandlers(Context* ctx) {
  registerOn<ChannelInAndOutHandler>(ctx, A_CHANNEL_IN_BLOCK);
  registerOn<ChannelInAndOutHandler>(ctx, A_CHANNEL_OUT_BLOCK);
  registerOn<MuxHandler>(ctx, A_MUX_BLOCK);
  registerOn<SelectHandler>(ctx, A_SELECT_BLOCK);
  registerOn<DualMemHandler>(ctx, A_DUAL_MEM_BLOCK);
  registerOn<ComplexPackAndUnpackHandler>(ctx, A_CPACK_BLOCK);
  registerOn<ComplexPackAndUnpackHandler>(ctx, A_CUNPACK_BLOCK);
  registerOn<MinMaxCtrlHandler>(ctx, A_MINMAX_BLOCK);
  registerOn<AddSLoadHandler>(ctx, A_ADD_SLOAD_BLOCK);
  registerOn<AddSubHandler>(ctx, A_ADDSUB_BLOCK);
  registerOn<CompareControlHandler>(ctx, A_COMPARECTRL_BLOCK);
  registerOn<CordicHandler>(ctx, A_CORDIC_BLOCK);
  registerOn<AuxOutputHandler>(ctx, A_ADDSUBFUSED_BLOCK);
  registerOn<AuxOutputHandler>(ctx, A_SINCOSFUSED_BLOCK);
}

} // namespace vorsk
