#pragma once
// The interface blocks of the Meridel memory-mapped (MM) and streaming (ST)
// standard: their type handlers give the interface signals (ports and wires
// named (interface name, port tag)) their widths; the streaming sink and
// source blocks are kept by every dead-block pass.
//
// MM widths come from the block ("meridelMMAddressWidth",
// "meridelMMDataWidth", "meridelMMBurstCountWidth") or else from its model
// ("synthBusAddrWidth", "synthBusDataWidth", "synthBusBurstCountWidth"); ST
// widths from the block alone. A width that is missing, not a number or
// below one bit leaves its signal untyped. Exposed blocks ("busExpose" is
// "true") leave writedata and readdata untyped. Active-low signals are
// never typed here. registerMeridelBlockHandlers (block_libraries.h)
// installs the handlers.

#include "vorsk/handler_kinds.h"
#include "vorsk/refbase.h"
#include "vorsk/corevalues.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Context;
class StaticString;

// Types every MM signal; the base of the MM interface blocks' handlers and
// of other bus-carrying blocks' handlers, which run its inferStatic and then
// type their own ports.
class MeridelMMTypeHandlerBase : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
  void inferBackward(TypeInferAPI2& api) const override;

protected:
  // The block's "meridelMMInterfaceName" (empty when absent or no string).
  static ValueRefBase<StringValue> interfaceName(TypeInferAPI2& api);
  // Master to slave: address, begintransfer, byteenable, debugaccess, read,
  // write, writedata, lock, burstcount.
  static void typeCommandSignals(TypeInferAPI2& api, const ValueRefBase<StringValue>& iface);
  // Slave to master: readdata, waitrequest, readdatavalid.
  static void typeResponseSignals(TypeInferAPI2& api, const ValueRefBase<StringValue>& iface);
  static void typeBeginBurstTransfer(TypeInferAPI2& api, const ValueRefBase<StringValue>& iface);
};

// Types every ST signal.
class MeridelSTTypeHandlerBase : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
  void inferBackward(TypeInferAPI2& api) const override;

protected:
  // The block's "meridelSTInterfaceName" (empty when absent or no string).
  static ValueRefBase<StringValue> interfaceName(TypeInferAPI2& api);
  // Sink to source: ready.
  static void typeSinkToSourceSignals(TypeInferAPI2& api, const ValueRefBase<StringValue>& iface);
  // Source to sink: channel, data, error, valid, empty, endofpacket,
  // startofpacket.
  static void typeSourceToSinkSignals(TypeInferAPI2& api, const ValueRefBase<StringValue>& iface);
};

namespace internal {

// The width that a width parameter gives, or 0 where it gives none: the
// value must be a number of at least one bit.
int meridelWidth(ValueRefBase<const Value> value);

class MeridelMMSlaveInTypeHandler : public MeridelMMTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};
class MeridelMMSlaveOutTypeHandler : public MeridelMMTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};
class MeridelMMMasterInTypeHandler : public MeridelMMTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};
class MeridelMMMasterOutTypeHandler : public MeridelMMTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};

class MeridelSTSinkToSourceTypeHandler : public MeridelSTTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};
class MeridelSTSourceToSinkTypeHandler : public MeridelSTTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};
class MeridelStSinkBlockTypeHandler : public MeridelSTTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};
class MeridelStSourceBlockTypeHandler : public MeridelSTTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};

// Keeps the streaming sink and source blocks through every dead-block pass,
// late and aggressive ones included.
class MeridelSTDeadBlockHandler : public DeadBlockHandler {
public:
  bool isImmortal(const Block& block, bool late) const override;
  bool isImmortal(const Block& block) const override;
};

} // namespace internal
} // namespace vorsk
