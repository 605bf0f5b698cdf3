#pragma once
// Port ordering: addresses the input ports and output wires of a block by
// zero-based number, for code that treats a block as a function with
// positional arguments and results. Block classes without a handler of their
// own are numbered by DefaultPortOrderingHandler (inputs and outputs in name
// order); fourteen block classes get a handler that puts their control ports
// and special outputs at fixed positions.

#include "vorsk/blockclass.h"

namespace vorsk {

class Block;
class Context;
class Port;
class Wire;

class PortOrderingHandler : public BlockHandler {
public:
  PortOrderingHandler() = default;
  PortOrderingHandler(const PortOrderingHandler&) = default;
  PortOrderingHandler& operator=(const PortOrderingHandler&) = default;
  ~PortOrderingHandler() override;

  virtual const Port& getInputPortByNumber(const Block& block, int n) const;
  virtual Port& getInputPortByNumber(Block& block, int n) const = 0;
  virtual const Wire& getOutputWireByNumber(const Block& block, int n) const;
  virtual Wire& getOutputWireByNumber(Block& block, int n) const = 0;
};

#define VORSK_PORT_ORDERING_HANDLER(Name)                                  \
  class Name : public PortOrderingHandler {                                \
  public:                                                                  \
    Name() = default;                                                      \
    Name(const Name&) = default;                                           \
    Name& operator=(const Name&) = default;                                \
    ~Name() override;                                                      \
    using PortOrderingHandler::getInputPortByNumber;                       \
    using PortOrderingHandler::getOutputWireByNumber;                      \
    Port& getInputPortByNumber(Block& block, int n) const override;        \
    Wire& getOutputWireByNumber(Block& block, int n) const override;       \
  }

// Inputs and outputs in the name order of the ports and wires.
VORSK_PORT_ORDERING_HANDLER(DefaultPortOrderingHandler);
// Packet-begin (when present), valid and channel first, then the data.
VORSK_PORT_ORDERING_HANDLER(ChannelInAndOutHandler);
// The select input first, then the data inputs; one output.
VORSK_PORT_ORDERING_HANDLER(MuxHandler);
// Real and imaginary parts of the complex pack and unpack blocks.
VORSK_PORT_ORDERING_HANDLER(ComplexPackAndUnpackHandler);
// The default data input, then control and data pairs.
VORSK_PORT_ORDERING_HANDLER(SelectHandler);
// The six inputs and two outputs of the dual-port memory.
VORSK_PORT_ORDERING_HANDLER(DualMemHandler);
// The select input, then two data inputs; one output.
VORSK_PORT_ORDERING_HANDLER(MinMaxCtrlHandler);
// Two data inputs, then load control and load value; one output.
VORSK_PORT_ORDERING_HANDLER(AddSLoadHandler);
// The add/subtract select, then two data inputs; one output.
VORSK_PORT_ORDERING_HANDLER(AddSubHandler);
// The comparison select, then two data inputs; one output.
VORSK_PORT_ORDERING_HANDLER(CompareControlHandler);
// X, Y, angle and mode inputs; X, Y and angle outputs.
VORSK_PORT_ORDERING_HANDLER(CordicHandler);
// Data inputs by number; the main and the auxiliary output.
VORSK_PORT_ORDERING_HANDLER(AuxOutputHandler);

#undef VORSK_PORT_ORDERING_HANDLER

// Registers an owned handler of its own class on each of the fourteen block
// classes that number their ports specially. The context need not be
// current.
void registerPortOrderingHandlers(Context* ctx);

} // namespace vorsk
