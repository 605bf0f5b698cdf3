/*
 * Rewrites arithmetic, selection, classifier and clock-crossing blocks into networks of simpler
 * primitives. Each handler follows the same path: look up the input and output wires, infer the
 * types it needs, build new blocks through the local Network helper, move the old readers over
 * and, in most cases, delete the replaced block. Any test that makes a handler decline comes
 * before its first new block, so declining never leaves a half-built network. Types and wires of
 * the replaced block have to be read before the deletion, because Network keeps a reference to
 * that block and not a copy.
 */
#include "vorsk/primblocks/decompose/composite_decompose.h"

#include <gmpxx.h>

#include <climits>
#include <cstdint>
#include <string>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/primblocks/decompose/decompose_util.h"
#include "vorsk/refbase.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

using internal::connectInput;
using internal::createPrimBlock;
using internal::createPrimOutput;
using internal::numberName;

// The replacement network of one block: new blocks in the block's model,
// requested under the block's own name or a tuple built from it.
class Network {
public:
  // The name is held by value next to the references to the block and its model, so every later
  // request for a new block starts from the name the block had at construction.
  explicit Network(Block& replaced)
      : mReplaced(replaced), mModel(replaced.getModel()), mCtx(replaced.getContext()), mName(replaced.getName()) {}

  Context* ctx() const { return mCtx; }
  Block& replaced() const { return mReplaced; }

  // A block under the replaced block's own name.
  Block& make(const StaticString& blockType) { return createPrimBlock(mModel, mName, blockType); }
  // A block under (name, word).
  Block& make(const std::string& word, const StaticString& blockType) {
    return createPrimBlock(mModel, tupleName(word), blockType);
  }
  // For a block named "m" and the word "neg" this gives the pair ("m", "neg"), which keeps the
  // role of a helper block readable in its name.
  PureValueRef tupleName(const std::string& word) const {
    return PureValueRef(PureTupleValue::get(mName, PureValueRef(StringValue::get(word, mCtx)), mCtx));
  }

  // The wire that drives the replaced block's input, or null.
  Wire* input(int n) const { return inputOf(numberName(n, mCtx)); }
  Wire* input(const StaticString& port) const { return inputOf(port.get(mCtx)); }
  // The result may be null when the block has no such output wire; handOver accepts that, so
  // callers can pass it on unchecked.
  Wire* output(const StaticString& name) const { return mReplaced.getWire(name.get(mCtx)); }

  // A missing wire yields a default-constructed spec, which lets callers ask for the type of an
  // optional output before testing it. The chain gives the inference the instance path in which
  // the wire is looked at.
  NumTypeSpec typeOf(const Wire* wire, GlobalTypePass& types, const std::vector<const Block*>& chain) const {
    if (!wire) return NumTypeSpec();
    return internal::typeSpec(types.getType(wire, chain), mCtx);
  }

  void set(Block& block, const StaticString& key, const PureValueRef& value) const {
    block.setParam(key.get(mCtx), value);
  }
  // This overload stores a key constant as the value, as for modes; numbers and types go through
  // setNumber and setType, which build the value first.
  void set(Block& block, const StaticString& key, const StaticString& value) const {
    block.setParam(key.get(mCtx), value.get(mCtx));
  }
  void setType(Block& block, const StaticString& key, const NumTypeSpec& spec) const {
    set(block, key, spec.toValue(mCtx));
  }
  void setNumber(Block& block, const StaticString& key, std::int64_t n) const {
    set(block, key, PureValueRef(NumberValue::fromInt64(n, 0, mCtx)));
  }
  void connect(Block& block, const StaticString& port, Wire& wire) const { connectInput(block, port.get(mCtx), wire); }

private:
  // An unconnected input gives null here and no error. Handlers rely on that to decline when an
  // operand is missing.
  Wire* inputOf(const PureValueRef& name) const {
    Port* port = mReplaced.getPort(name);
    return port ? &port->getWire() : nullptr;
  }

  // This reference dangles once a handler deletes its block, so the deletion has to be the last
  // use of the Network object.
  Block& mReplaced;
  Model& mModel;
  Context* mCtx;
  PureValueRef mName;
};

// Moves the readers of the replaced block's wire (when it has it) to the
// new wire.
void handOver(Wire* from, Wire& to) {
  // A null source means the replaced block never had that output, so there is nobody to move and
  // the new wire simply stays without those readers.
  if (from) from->replace(to);
}

// The multiplexer (name, "mux") of the absolute value, minimum and maximum:
// its output takes the readers before its inputs are connected, the select
// first.
void handOverToMux(Network& net, Wire* out, Wire& select, Wire& in0, Wire& in1) {
  // Input 0 passes when the select is 0 and input 1 when it is 1, so callers must order the two
  // data wires to match the sense of their compare or sign bit.
  Block& mux = net.make("mux", A_MUX_BLOCK);
  Wire& result = createPrimOutput(mux);
  handOver(out, result);
  net.connect(mux, A_MUX_PORT_SELECT, select);
  connectInput(mux, 0, in0);
  connectInput(mux, 1, in1);
}

} // namespace

// ---------------------------------------------------------------- power of two

void MultPow2DecomposeHandler::decompose(Block& block, GlobalTypePass& types,
                                         const std::vector<const Block*>& chain) const {
  // An unsigned amount s maps straight onto a left shifter. A signed amount is turned into the
  // non-negative s + K with K = 2^(n-1), the data is shifted left by that, and a fixed right shift
  // by K takes the surplus out again, so one left shifter serves both directions.
  Network net(block);
  Wire* out = net.output(A_PRIM_WIRE_OUT);
  const NumTypeSpec outType = net.typeOf(out, types, chain);
  if (outType.isFloat()) return;
  Wire* x = net.input(0);
  Wire* s = net.input(1);
  if (!x || !s) return;
  const NumTypeSpec shiftType = net.typeOf(s, types, chain);
  const bool signedShift = shiftType.isSigned();

  // The offset network needs a low-bits cast of at least one bit and an
  // offset 2^(n-1) that, added to the data's integer bits, still gives a
  // type; other signed amounts keep the block.
  std::int64_t n = 0, K = 0;
  NumTypeSpec dataType, widened;
  if (signedShift) {
    n = shiftType.fixedBits();
    // The upper bound keeps K inside an int: n = 31 gives 2^30, while n = 32 would give 2^31, one
    // more than INT_MAX.
    if (n < 2 || n > 31) return;
    K = std::int64_t{1} << (n - 1);
    dataType = net.typeOf(x, types, chain);
    if (!dataType.isFixed()) return;
    const std::int64_t widenedInt = dataType.intBits() + K;
    if (widenedInt > INT_MAX || dataType.fixedBits() + K > INT_MAX) return;
    // Only integer bits are added, so the binary point stays where it was. With n = 4 and data of
    // 8 integer and 4 fraction bits, K is 8 and the widened type has 16 integer and 4 fraction
    // bits.
    widened = NumTypeSpec::fixed(dataType.isSigned(), static_cast<int>(widenedInt), dataType.fracBits());
  }

  Block& barrel = net.make(A_BARREL_LEFT_BLOCK);
  if (!signedShift) {
    connectInput(barrel, 0, *x);
    net.connect(barrel, A_BARREL_PORT_SHIFT, *s);
    Wire& shifted = createPrimOutput(barrel);
    handOver(out, shifted);
    delete &block;
    return;
  }

  // Reinterpretation works on bits and not on values: a narrower target keeps the low bits and a
  // wider one extends at the top, which is what the steps below use it for.
  auto reinterpretCast = [&](Wire& from, const NumTypeSpec& to) -> Wire& {
    Block& cast = net.make(A_CAST_BLOCK);
    net.set(cast, A_CAST_MODE, A_CAST_MODE_REINTERP);
    net.setType(cast, A_CAST_OUTPUT_TYPE, to);
    connectInput(cast, 0, from);
    return createPrimOutput(cast);
  };
  auto rawRightShift = [&](Wire& from, std::int64_t by) -> Wire& {
    Block& shift = net.make(A_RAW_SHIFT_BLOCK);
    net.set(shift, A_RAW_SHIFT_MODE, A_RAW_SHIFT_MODE_SPECIAL_RIGHT);
    net.setNumber(shift, A_RAW_SHIFT_VALUE, by);
    connectInput(shift, 0, from);
    return createPrimOutput(shift);
  };

  // Adding 2^(n-1) to an n-bit two's complement number is the same as flipping its top bit, so no
  // adder is needed. For n = 4 and s = -3 the bits are 1101; the sign 1 becomes 0, the low part is
  // 101, and the joined amount is 0101 = 5 = -3 + 8.
  Wire& sign = rawRightShift(*s, n - 1);
  Wire& signBit = reinterpretCast(sign, NumTypeSpec::ufixed(1, 0));
  Block& invert = net.make(A_NOT_BLOCK);
  connectInput(invert, 0, signBit);
  Wire& inverted = createPrimOutput(invert);
  Wire& low = reinterpretCast(*s, NumTypeSpec::ufixed(static_cast<int>(n - 1), 0));
  Block& join = net.make(A_BIT_JOIN_BLOCK);
  // The low bits go to input 0 and the flipped sign to input 1, above them. Swapping the two would
  // put the sign's weight at the bottom and give a wrong shift amount.
  connectInput(join, 0, low);
  connectInput(join, 1, inverted);
  Wire& amount = createPrimOutput(join);
  Wire& data = reinterpretCast(*x, widened);
  connectInput(barrel, 0, data);
  net.connect(barrel, A_BARREL_PORT_SHIFT, amount);
  Wire& shifted = createPrimOutput(barrel);
  // Continuing the example, a left shift by 5 followed by a right shift by 8 leaves x * 2^-3. For
  // s = 7 the amount is 15 and the net shift is 7 to the left.
  Wire& unbiased = rawRightShift(shifted, K);
  // The final cast gives the result the type inferred for the old output, so the readers moved
  // onto it see no change of type.
  Wire& result = reinterpretCast(unbiased, outType);
  handOver(out, result);
  delete &block;
}

// ---------------------------------------------------------------- fused add/subtract, saturation

void AddSubFusedDecomposeHandler::decompose(Block& block, GlobalTypePass& types,
                                            const std::vector<const Block*>& chain) const {
  // Only the sum output's type decides whether the block is floating point. Both new blocks read
  // the same a and b, and the difference is a minus b, so the operand order matters for the
  // subtractor.
  Network net(block);
  Wire* sumOut = net.output(A_PRIM_WIRE_OUT);
  Wire* diffOut = net.output(A_PRIM_WIRE_AUX);
  Wire* a = net.input(0);
  Wire* b = net.input(1);
  if (net.typeOf(sumOut, types, chain).isFloat() || !a || !b) return;
  Block& add = net.make(A_ADD_BLOCK);
  connectInput(add, 0, *a);
  connectInput(add, 1, *b);
  Wire& sum = createPrimOutput(add);
  Block& sub = net.make(A_SUB_BLOCK);
  connectInput(sub, 0, *a);
  connectInput(sub, 1, *b);
  Wire& difference = createPrimOutput(sub);
  // Either output may be absent; its arithmetic block is then built all the same and just has no
  // readers from the old block.
  handOver(sumOut, sum);
  handOver(diffOut, difference);
  delete &block;
}

// The types are not consulted, since the minimum and maximum blocks created here are left to their
// own handlers. With limits 0 and 255, x = 300 gives min 255 and then max 255, while x = -4 gives
// min -4 and then max 0.
void SaturateDecomposeHandler::decompose(Block& block, GlobalTypePass&, const std::vector<const Block*>&) const {
  Network net(block);
  Wire* out = net.output(A_PRIM_WIRE_OUT);
  Wire* x = net.input(0);
  Wire* high = net.input(1);
  Wire* low = net.input(2);
  if (!x || !high || !low) return;
  Block& min = net.make(A_MIN_BLOCK);
  Wire& limitedAbove = createPrimOutput(min);
  connectInput(min, 0, *x);
  connectInput(min, 1, *high);
  // The low limit is applied last, so it wins if the limits cross: with high = 3 and low = 4, any
  // x ends up as 4.
  Block& max = net.make(A_MAX_BLOCK);
  Wire& limited = createPrimOutput(max);
  connectInput(max, 0, limitedAbove);
  connectInput(max, 1, *low);
  handOver(out, limited);
  delete &block;
}

// ---------------------------------------------------------------- magnitude minimum and maximum

namespace {

// The select is 1 to take b and 0 to take a. Magnitudes decide first; the sign of one operand is
// needed only when they are equal, because then a and b can still differ, as 3 and -3 do.
void decomposeMagnitude(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain, bool maximum) {
  Network net(block);
  Wire* out = net.output(A_PRIM_WIRE_OUT);
  Wire* a = net.input(0);
  Wire* b = net.input(1);
  if (!net.typeOf(out, types, chain).isFixed() || !a || !b) return;
  // On equal magnitudes the plain compare is false and picks a. The maximum must leave a when a is
  // negative, and the minimum must move to b when b is negative, so each looks at a different
  // operand's sign.
  Wire* tieBreak = maximum ? a : b;
  const NumTypeSpec tieType = net.typeOf(tieBreak, types, chain);

  auto binary = [&](const StaticString& type, Wire& in0, Wire& in1) -> Wire& {
    Block& made = net.make(type);
    connectInput(made, 0, in0);
    connectInput(made, 1, in1);
    return createPrimOutput(made);
  };
  Block& absA = net.make(A_ABS_BLOCK);
  connectInput(absA, 0, *a);
  Wire& magA = createPrimOutput(absA);
  Block& absB = net.make(A_ABS_BLOCK);
  connectInput(absB, 0, *b);
  Wire& magB = createPrimOutput(absB);
  // Both variants use a strict less-than with the operands swapped, so equality never sets the
  // select by itself.
  Wire* select = maximum ? &binary(A_CMP_LT_BLOCK, magA, magB) : &binary(A_CMP_LT_BLOCK, magB, magA);
  // An unsigned tie-break operand cannot be negative, so the compare alone already gives the right
  // choice and the extra blocks are skipped.
  if (tieType.isSigned()) {
    Wire& equal = binary(A_CMP_EQ_BLOCK, magA, magB);
    Block& signSelect = net.make(A_BIT_SELECT_BLOCK);
    net.setNumber(signSelect, A_BIT_SELECT_BIT_OFFSET, static_cast<std::int64_t>(tieType.fixedBits()) - 1);
    net.setType(signSelect, A_BIT_SELECT_OUTPUT_TYPE, internal::boolSpec());
    connectInput(signSelect, 0, *tieBreak);
    Wire& sign = createPrimOutput(signSelect);
    // For a = -3 and b = 3 the maximum finds equal = 1 and sign = 1 and switches to b, giving 3.
    // The minimum of a = 3 and b = -3 likewise switches to b, giving -3.
    Wire& tieNegative = binary(A_AND_BLOCK, equal, sign);
    select = &binary(A_OR_BLOCK, *select, tieNegative);
  }
  Block& mux = net.make(A_MUX_BLOCK);
  connectInput(mux, 0, *a);
  connectInput(mux, 1, *b);
  net.connect(mux, A_MUX_PORT_SELECT, *select);
  Wire& result = createPrimOutput(mux);
  handOver(out, result);
  delete &block;
}

} // namespace

// Passing false makes b the tie-break operand, so equal magnitudes of opposite sign give the
// negative value.
void MagMinDecomposeHandler::decompose(Block& block, GlobalTypePass& types,
                                       const std::vector<const Block*>& chain) const {
  decomposeMagnitude(block, types, chain, false);
}

// Passing true makes a the tie-break operand, so equal magnitudes of opposite sign give the
// positive value.
void MagMaxDecomposeHandler::decompose(Block& block, GlobalTypePass& types,
                                       const std::vector<const Block*>& chain) const {
  decomposeMagnitude(block, types, chain, true);
}

// ---------------------------------------------------------------- positive difference

void DimDecomposeHandler::decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const {
  // The subtraction runs regardless of the compare, and the multiplexer discards its result when b
  // is not below a. For a = 3, b = 5 the select is 0 and the output is 0; for a = 5, b = 3 it is
  // 2.
  Network net(block);
  Wire* out = net.output(A_PRIM_WIRE_OUT);
  Wire* a = net.input(0);
  Wire* b = net.input(1);
  if (!net.typeOf(out, types, chain).isFixed() || !a || !b) return;
  Block& compare = net.make(A_CMP_LT_BLOCK);
  connectInput(compare, 0, *b);
  connectInput(compare, 1, *a);
  Wire& bLess = createPrimOutput(compare);
  // One bit is enough to represent zero, so the constant takes the boolean type and needs no
  // knowledge of the operands' types.
  Block& zero = net.make(A_CONST_BLOCK);
  net.setType(zero, A_CONST_TYPE, internal::boolSpec());
  net.setNumber(zero, A_CONST_VALUE, 0);
  Wire& zeroOut = createPrimOutput(zero);
  Block& sub = net.make(A_SUB_BLOCK);
  connectInput(sub, 0, *a);
  connectInput(sub, 1, *b);
  Wire& difference = createPrimOutput(sub);
  Block& mux = net.make(A_MUX_BLOCK);
  connectInput(mux, 0, zeroOut);
  connectInput(mux, 1, difference);
  net.connect(mux, A_MUX_PORT_SELECT, bLess);
  Wire& result = createPrimOutput(mux);
  handOver(out, result);
  delete &block;
}

// ---------------------------------------------------------------- demultiplexer

void DemuxDecomposeHandler::decompose(Block& block, GlobalTypePass& types,
                                      const std::vector<const Block*>& chain) const {
  // Each numbered output becomes an independent hold circuit. The select is raised when the
  // channel equals the output's number and the input is valid; otherwise the multiplexer repeats
  // its own value from the previous cycle. With channel 2 valid, output 2 follows the data and the
  // others keep what they had.
  Network net(block);
  Context* ctx = net.ctx();
  const PureValueRef dataKey = A_DEMUX_PORT_DATA.get(ctx);
  const PureValueRef channelKey = A_PORT_CHANNEL.get(ctx);
  const PureValueRef validKey = A_PORT_VALID.get(ctx);
  // Read before anything changes: every channel's type pin carries it.
  const Port* dataPort = block.getPort(dataKey);
  const PureValueRef dataType = dataPort ? types.getType(dataPort, chain) : PureValueRef();

  // The numbered outputs, in name order, taken before the loop changes the
  // block's wires.
  std::vector<std::pair<Wire*, int>> channels;
  for (Wire& w : block) {
    auto number = dynamic_ref_cast<ValueRefBase<NumberValue>, ValueRefBase<Value>>(ValueRefBase<Value>(w.getName()));
    // Outputs whose name is not a number are skipped. The number serves both as the address the
    // decoder matches and as part of the new blocks' names.
    if (number.valid()) channels.emplace_back(&w, number->toInt());
  }
  const PureValueRef name = block.getName();
  // Names take the form (block, number, word), so the helper blocks of different channels do not
  // share a name.
  auto channelName = [&](int k, const char* word) {
    return PureValueRef(PureTupleValue::get(name, PureValueRef(NumberValue::get(k, ctx)),
                                            PureValueRef(StringValue::get(word, ctx)), ctx));
  };
  Model& model = block.getModel();
  for (const auto& [w, k] : channels) {
    Block& decoder = createPrimBlock(model, channelName(k, "decoder"), A_DECODE_BLOCK);
    Block& mux = createPrimBlock(model, channelName(k, "mux"), A_MUX_BLOCK);
    Block& delay = createPrimBlock(model, channelName(k, "feedback"), A_DELAY_BLOCK);
    net.setNumber(decoder, A_DECODE_ADDRESS, k);
    // Channel, valid and data are passed on as the parameters stored under the port keys, so each
    // channel's blocks get the same sources as the replaced block.
    decoder.setParam(A_DECODE_PORT_ADDR.get(ctx), block.getParam(channelKey));
    decoder.setParam(A_DECODE_PORT_WREN.get(ctx), block.getParam(validKey));
    net.connect(mux, A_MUX_PORT_SELECT, *Wire::create(decoder, A_DECODE_WIRE_WREN.get(ctx)));
    // The multiplexer and the delay form a loop, so the delay's output is created before its input
    // is connected: neither block can be completed first. The one-cycle delay keeps the loop from
    // being combinational.
    connectInput(mux, 0, createPrimOutput(delay));
    mux.setParam(numberName(1, ctx), block.getParam(dataKey));
    net.setNumber(delay, A_DELAY_LENGTH, 1);
    Wire& held = createPrimOutput(mux);
    connectInput(delay, 0, held);
    w->replace(held);
    // The type of the multiplexer depends on the delay, whose type depends on the multiplexer
    // again. The pin fixes the held value to the data type and so settles the circle.
    Block& pin = createPrimBlock(model, channelName(k, "typePin"), A_TYPE_PIN_BLOCK);
    pin.setParam(A_TYPE_PIN_TYPE.get(ctx), dataType);
    connectInput(pin, 0, held);
  }
  delete &block;
}

// ---------------------------------------------------------------- float classifier

void FloatClassifierDecomposeHandler::decompose(Block& block, GlobalTypePass& types,
                                                const std::vector<const Block*>& chain) const {
  // The input is looked up as a port and not just as a wire, because the type is inferred for the
  // port.
  Network net(block);
  Context* ctx = net.ctx();
  const Port* input = block.getPort(numberName(0, ctx));
  if (!input) return;
  // The port is const here, but connecting new blocks to the wire adds readers to it, which needs
  // a mutable reference.
  Wire& x = const_cast<Wire&>(input->getWire());
  const NumTypeSpec format = internal::typeSpec(types.getType(input, chain), ctx);
  // Only a floating-point input has the fields the network cuts out.
  if (!format.isFloat()) return;
  // The bit layout assumed from here on is fraction at the bottom, exponent above it and sign on
  // top. With e = 8 and s = 23 the exponent starts at bit 23 and the sign is bit 31. Here s counts
  // the stored fraction bits.
  const int e = format.exponentWidth(), s = format.significandWidth();
  const NumTypeSpec E = NumTypeSpec::ufixed(e, 0), S = NumTypeSpec::ufixed(s, 0);

  auto select = [&](std::int64_t offset, const NumTypeSpec& type) -> Wire& {
    Block& made = net.make(A_BIT_SELECT_BLOCK);
    net.setNumber(made, A_BIT_SELECT_BIT_OFFSET, offset);
    net.setType(made, A_BIT_SELECT_OUTPUT_TYPE, type);
    connectInput(made, 0, x);
    return createPrimOutput(made);
  };
  auto constant = [&](const NumTypeSpec& type, const PureValueRef& value) -> Wire& {
    Block& made = net.make(A_CONST_BLOCK);
    net.setType(made, A_CONST_TYPE, type);
    net.set(made, A_CONST_VALUE, value);
    return createPrimOutput(made);
  };
  auto binary = [&](const StaticString& type, Wire& in0, Wire& in1) -> Wire& {
    Block& made = net.make(type);
    connectInput(made, 0, in0);
    connectInput(made, 1, in1);
    return createPrimOutput(made);
  };
  const PureValueRef zero(NumberValue::get(0, ctx));
  Wire& exponent = select(s, E);
  Wire& fraction = select(0, S);
  Wire& sign = select(static_cast<std::int64_t>(s) + e, internal::boolSpec());
  // This compare alone drives the zero output, so an input with a zero exponent and a nonzero
  // fraction is also reported as zero.
  Wire& exponentZero = binary(A_CMP_EQ_BLOCK, exponent, constant(E, zero));
  Wire& fractionZero = binary(A_CMP_EQ_BLOCK, fraction, constant(S, zero));
  // 2^e - 1, exactly for every exponent width.
  mpz_class allOnes;
  // For e = 8 this is 255. A big integer is used so that the constant does not depend on the
  // exponent fitting a machine word.
  mpz_ui_pow_ui(allOnes.get_mpz_t(), 2, static_cast<unsigned long>(e));
  allOnes -= 1;
  Wire& exponentAllOnes =
      binary(A_CMP_EQ_BLOCK, exponent, constant(E, PureValueRef(NumberValue::get(allOnes.get_mpz_t(), ctx))));
  // An all-ones exponent marks the special values, and the fraction tells them apart: zero means
  // infinity, anything else NaN. The two flags can therefore never be set together.
  Wire& infinity = binary(A_AND_BLOCK, exponentAllOnes, fractionZero);
  Block& invert = net.make(A_NOT_BLOCK);
  connectInput(invert, 0, fractionZero);
  Wire& fractionNonZero = createPrimOutput(invert);
  Wire& nan = binary(A_AND_BLOCK, exponentAllOnes, fractionNonZero);

  handOver(net.output(A_FPCLASS_WIRE_ZERO), exponentZero);
  handOver(net.output(A_FPCLASS_WIRE_SIGN), sign);
  handOver(net.output(A_FPCLASS_WIRE_INF), infinity);
  handOver(net.output(A_FPCLASS_WIRE_NAN), nan);
  delete &block;
}

// ---------------------------------------------------------------- absolute value, minimum, maximum

void AbsDecomposeHandler::decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const {
  // Negation is computed for every signed input, and the sign bit then picks it or the input
  // itself: -5 has sign 1 and takes input 1, giving 5.
  Network net(block);
  Wire* out = net.output(A_PRIM_WIRE_OUT);
  Wire* a = net.input(0);
  if (!a) return;
  const NumTypeSpec type = net.typeOf(a, types, chain);
  if (!type.isFixed()) return;
  // An unsigned value is its own magnitude, so its readers can take the input wire directly.
  if (!type.isSigned()) {
    // The block stays, reading a, with an output nobody reads.
    handOver(out, *a);
    return;
  }
  Block& signSelect = net.make("signBit", A_BIT_SELECT_BLOCK);
  // The sign is the topmost bit, at offset 7 for an 8-bit type, counted over integer and fraction
  // bits together.
  net.setNumber(signSelect, A_BIT_SELECT_BIT_OFFSET, static_cast<std::int64_t>(type.fixedBits()) - 1);
  net.setType(signSelect, A_BIT_SELECT_OUTPUT_TYPE, internal::boolSpec());
  connectInput(signSelect, 0, *a);
  Wire& sign = createPrimOutput(signSelect);
  Block& neg = net.make("neg", A_NEG_BLOCK);
  connectInput(neg, 0, *a);
  Wire& negated = createPrimOutput(neg);
  handOverToMux(net, out, sign, *a, negated);
  delete &block;
}

namespace {

// The minimum or maximum block stays, reading a and b, with an output
// nobody reads.
void decomposeMinMax(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain,
                     const StaticString& compareType) {
  // The compare type passed in must be true exactly when b is to be chosen, since its output
  // drives the select and b sits on input 1.
  Network net(block);
  Wire* out = net.output(A_PRIM_WIRE_OUT);
  if (!net.typeOf(out, types, chain).isFixed()) return;
  Wire* a = net.input(0);
  Wire* b = net.input(1);
  if (!a || !b) return;
  Block& compare = net.make("signBit", compareType);
  connectInput(compare, 0, *a);
  connectInput(compare, 1, *b);
  Wire& takeB = createPrimOutput(compare);
  handOverToMux(net, out, takeB, *a, *b);
}

} // namespace

// Greater-or-equal selects b, so equal operands give b: for a = 7, b = 4 the compare is true and 4
// passes.
void MinDecomposeHandler::decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const {
  decomposeMinMax(block, types, chain, A_CMP_GE_BLOCK);
}

// Strictly less selects b, so equal operands give a: for a = 7, b = 4 the compare is false and 7
// passes.
void MaxDecomposeHandler::decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const {
  decomposeMinMax(block, types, chain, A_CMP_LT_BLOCK);
}

// ---------------------------------------------------------------- clock-crossing register

void SyncRegisterDecomposeHandler::decompose(Block& block, GlobalTypePass&, const std::vector<const Block*>&) const {
  // Data is captured in the input domain while enable is high and then crosses the boundary block.
  // The enable passes through a register of its own, so the valid flag reaches the boundary in
  // step with the data it describes.
  Network net(block);
  Context* ctx = net.ctx();
  // Only an explicit false stops the decomposition; with any other value the clocks are taken as
  // synchronous.
  if (internal::isKey(block.getParam(A_SYNC_REGISTER_CLOCKS_SYNCHRONOUS.get(ctx)), A_FALSE, ctx)) return;
  Wire* d = net.input(A_SYNC_REGISTER_PORT_ICLK_DATA);
  Wire* en = net.input(A_SYNC_REGISTER_PORT_ICLK_ENABLE);
  // Both inputs are needed before anything is built.
  for (const auto& [wire, port] : {std::pair<Wire*, const StaticString*>{d, &A_SYNC_REGISTER_PORT_ICLK_DATA},
                                   std::pair<Wire*, const StaticString*>{en, &A_SYNC_REGISTER_PORT_ICLK_ENABLE}}) {
    // Data is tested first and the first missing input ends the handler, so a register lacking
    // both reports only the data port.
    if (!wire) {
      log::error("SYNC_REGISTER_INPUT_MISSING",
                 log::LogParams("block", block.getName()) % log::LogParams("port", port->get(ctx)));
      return;
    }
  }
  Wire* iclkData = net.output(A_SYNC_REGISTER_WIRE_ICLK_DATA);
  Wire* oclkData = net.output(A_SYNC_REGISTER_WIRE_OCLK_DATA);
  Wire* oclkValid = net.output(A_SYNC_REGISTER_WIRE_OCLK_VALID);
  const PureValueRef dataName = net.tupleName("data");
  const PureValueRef boundaryName = net.tupleName("boundary");
  const PureValueRef enableName = net.tupleName("enable");
  Model& model = block.getModel();

  Block& dataRegister = createPrimBlock(model, dataName, A_REGISTER_BLOCK);
  dataRegister.setParam(A_REGISTER_INIT_VALUE.get(ctx), block.getParam(A_SYNC_REGISTER_INIT_VALUE.get(ctx)));
  connectInput(dataRegister, 0, *d);
  net.connect(dataRegister, A_REGISTER_PORT_ENABLE, *en);
  Block& boundary = createPrimBlock(model, boundaryName, A_BOUNDARY_BLOCK);
  Wire& registered = createPrimOutput(dataRegister);
  connectInput(boundary, 0, registered);
  // Readers on the input side get the register's output ahead of the boundary, so they stay within
  // the input clock's domain.
  handOver(iclkData, registered);
  if (oclkData) oclkData->replace(*Wire::create(boundary, numberName(0, ctx)));
  // The enable register and the boundary's second lane exist only if somebody can read the valid
  // flag. Lane 1 carries the flag, as lane 0 carries the data.
  if (oclkValid) {
    Block& enableRegister = createPrimBlock(model, enableName, A_REGISTER_BLOCK);
    // Starting at 0 keeps the valid flag low until an enable has actually been registered.
    net.setNumber(enableRegister, A_REGISTER_INIT_VALUE, 0);
    connectInput(enableRegister, 0, *en);
    connectInput(boundary, 1, createPrimOutput(enableRegister));
    oclkValid->replace(*Wire::create(boundary, numberName(1, ctx)));
  }
  delete &block;
}

} // namespace vorsk
