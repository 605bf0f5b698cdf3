#pragma once
// The IP blocks: CIC and FIR filters, scale, mixer, NCO and channel view.
// Their hardware is generated outside the kit; the kit types their signals
// and unrolls their vector-typed channels.
//
// The blocks carry several logical channels time-division multiplexed on
// their data signals. The number of wires one side needs, its physical
// channel count, is the vector length of the side's data port or wire.
// After vector unrolling one block remains with a port or wire per physical
// channel c, named by the number c (main data signals of the CIC, FIR, scale
// and channel view) or by the tuple (signal key, c) (every other per-channel
// signal). The type handlers set types under both namings.
//
// The channel and CIC arithmetic below is pure. Where a rate, factor or
// count leaves a quotient infinite, not a number or beyond the int range,
// the functions give 0 instead of converting such a double to int; the
// handlers treat a count below 1 as "not known" and leave outputs untyped.

#include <utility>
#include <vector>

#include "vorsk/handler_kinds.h"
#include "vorsk/meridelblocks.h"
#include "vorsk/refbase.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"

namespace vorsk {

class Block;
class Context;
class Model;
class Port;
class Wire;

// Installs the type and vector-unroll handlers of the six IP block classes
// in the context.
void registerIPBlockHandlers(Context* ctx);

namespace internal {

// ---------------------------------------------------------------- arithmetic

// Physical channels of a side: the logical channels spread over the time
// slots of one wire (clockRate / sampleRate, a ratio short of an integer by
// less than 0.01 counting as that integer), times the wires one channel
// needs when the sample rate is above the clock. 0 for a channel count of 0
// or less, for rates that are not positive finite numbers and for a count
// beyond the int range.
int IP_CalcPhysChannels(double clockRate, double sampleRate, int channels);
// The channel count scaled by inputRate / clockRate, rounded up; 0 where
// the result is not a finite number in the int range.
int CIC_CalcPhysChanIn(double clockRate, double inputRate, int channels);
// Output channels of a CIC: the logical channels over the clock cycles per
// output sample, then divided by the final decimation, rounded up. 0 when
// fewer than one clock cycle falls on an output sample, for a final
// decimation of 0 or less and where the result is not a finite number in
// the int range. rateFactor is the output rate over the input rate.
int CIC_CalcPhysChanOut(double clockRate, double inputRate, double rateFactor, int channels, int finalDecimation);
// inputWidth + stages * log2(rateFactor * delay), rounded up unless less
// than 1e-12 above an integer; the product is a 32-bit int product. 0 when
// the product is 0 or less or the result is beyond the int range.
int CIC_DecimCalcOutputWidth(int inputWidth, int stages, int rateFactor, int delay);
// (rateFactor * delay) ^ stages in 32-bit arithmetic that wraps; 1 for
// stages of 0 or less.
int CIC_DecimCalcGain(int stages, int rateFactor, int delay);
// Gain at stage `stage` (1 to 2 * stages) of an interpolating CIC: 2^stage
// in the comb section, (R*M)^(stage - N) * 2^(2N - stage) / R in the
// integrator section. Integer powers are exact for powers of two.
double CIC_InterpCalcStageGain(int stages, int rateFactor, int delay, int stage);
// The gain of the last stage, (R*M)^N / R.
double CIC_InterpCalcGain(int stages, int rateFactor, int delay);
// Register width at a stage: inputWidth + ceil(log2(gain)); the last comb of
// a filter with unit delay grows one bit less (inputWidth + stages - 1). 0
// when the gain is not a positive finite number or the width is beyond the
// int range.
int CIC_InterpCalcStageWidth(int inputWidth, int stages, int rateFactor, int delay, int stage);
int CIC_InterpCalcOutputWidth(int inputWidth, int stages, int rateFactor, int delay);

// ---------------------------------------------------------------- type handlers

// The type of a multi-channel data input, vector-typed or already unrolled.
// chansIn is the expected number of physical channels, or -1 to count the
// per-channel ports; 0 is an internal restriction. channelKey is empty for
// ports named by numbers, else the signal key of (key, c)-named ports.
// With a vector-typed port of the expected length, its type made real fixed
// point; else, when the per-channel ports hold the same scalar fixed-point
// type (as many as expected, or at least one when counting), that type as a
// vector of their count; else the port's own type unchanged.
NumTypeSpec getIPBlockInputType(TypeInferAPI2& api, PureValueRef portName, int chansIn, PureValueRef channelKey);

// Valid ports and wires one bit, channel ports and wires eight bits.
void setIPValidChannelTypes(TypeInferAPI2& api);

class CICTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

// The memory-mapped signals, valid and channel, then the output grown by the
// taps of one polyphase branch and the coefficient type.
class FIRTypeHandler : public MeridelMMTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

class ScaleTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

class ChanViewTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

// Typed from its parameters alone, in inferStatic.
class NCOTypeHandler : public MeridelMMTypeHandlerBase {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};

class MixerTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

// ---------------------------------------------------------------- unroller

// Replaces a vector-typed IP block by one block of the same class and
// parameters with a port or wire per physical channel. The replacement is
// named (name, "vunroll") while it is built and takes the old name when the
// old block is gone.
//
// Each per-channel signal is split by its own vector type: a vector of more
// than one element gives one port or wire per element, a scalar (or a vector
// of one) is kept whole under its own name. On a block typed by the IP type
// rules this is the split by the length of the signal's class; a signal
// whose own length disagrees with its class's (a scalar bank or sync input
// beside a vector data input, sine and cosine of different lengths) is so
// still numbered consistently: every connection finds its port or wire.
class IPVectorUnroller : public VectorUnroller {
public:
  explicit IPVectorUnroller(Block& block);
  ~IPVectorUnroller() override;

  AttachMode originalWire(Wire& wire, const VectorDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const VectorDecorSpec& spec) override;
  void preAttach(const VectorDecorSpec& expandSpec) override;
  void attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  MaybePort& target) override;
  void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  Wire& source) override;
  void postAttach() override;

private:
  // The own element count recorded for an output wire (1 when not recorded).
  int wireLength(const PureValueRef& name) const;
  // The per-channel name of element c of a signal: the number c, or
  // (name, c).
  PureValueRef channelName(const PureValueRef& name, bool numbered, int c) const;

  Block& mBlock;
  Block* mNewBlock;
  // The own element count of every per-channel output wire.
  std::vector<std::pair<PureValueRef, int>> mWireLengths;
};

} // namespace internal
} // namespace vorsk
