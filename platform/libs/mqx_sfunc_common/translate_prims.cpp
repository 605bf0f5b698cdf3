// The kit blocks of primitive nodes: each kind's recipe (kinds.tsv) says
// which kit block it becomes, how its inputs and outputs (taken by
// position) map to the kit's ports and wires, and which parameters it reads.

#include <cmath>
#include <cstring>

#include "mqx_common/modelgen_context.h"
#include "mqx_sfunc_common/block_kinds.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/translate.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace mqx::sfunc {

namespace {

using vorsk::PureValueRef;

// The kit name of each input and output position of a node.
struct Layout {
  std::vector<PureValueRef> inputs;
  std::vector<PureValueRef> outputs;
};

// Inputs numbered from 0, output 0 the primary wire, the others numbered.
Layout plainLayout(const TPrimBlock& node, KitTranslation& t) {
  Layout l;
  for (size_t i = 0; i < node.m_inputs.size(); ++i) l.inputs.push_back(t.number(static_cast<long>(i)));
  for (size_t i = 0; i < node.m_outputs.size(); ++i)
    l.outputs.push_back(i == 0 ? t.key(vorsk::A_PRIM_WIRE_OUT) : t.number(static_cast<long>(i)));
  return l;
}

// Every input and output numbered from 0 (signal, fan-out and join blocks).
Layout numberedLayout(const TPrimBlock& node, KitTranslation& t) {
  Layout l;
  for (size_t i = 0; i < node.m_inputs.size(); ++i) l.inputs.push_back(t.number(static_cast<long>(i)));
  for (size_t i = 0; i < node.m_outputs.size(); ++i) l.outputs.push_back(t.number(static_cast<long>(i)));
  return l;
}

// The control ports first (packet begin when present, valid, channel), then
// the data numbered from 0; outputs alike.
Layout channelLayout(const TPrimBlock& node, KitTranslation& t, bool packetBegin) {
  using namespace vorsk;
  std::vector<PureValueRef> ports, wires;
  if (packetBegin) {
    ports.push_back(t.key(A_PORT_PACKET_BEGIN));
    wires.push_back(t.key(A_WIRE_PACKET_BEGIN));
  }
  ports.push_back(t.key(A_PORT_VALID));
  wires.push_back(t.key(A_WIRE_VALID));
  ports.push_back(t.key(A_PORT_CHANNEL));
  wires.push_back(t.key(A_WIRE_CHANNEL));
  Layout l;
  for (size_t i = 0; i < node.m_inputs.size(); ++i)
    l.inputs.push_back(i < ports.size() ? ports[i] : t.number(static_cast<long>(i - ports.size())));
  for (size_t i = 0; i < node.m_outputs.size(); ++i)
    l.outputs.push_back(i < wires.size() ? wires[i] : t.number(static_cast<long>(i - wires.size())));
  return l;
}

// The first named inputs of a kind, then the rest numbered from 0.
Layout namedLayout(const TPrimBlock& node, KitTranslation& t, const std::vector<PureValueRef>& firstInputs,
                   const std::vector<PureValueRef>& outputs) {
  Layout l;
  size_t numbered = 0;
  for (size_t i = 0; i < node.m_inputs.size(); ++i)
    l.inputs.push_back(i < firstInputs.size() ? firstInputs[i] : t.number(static_cast<long>(numbered++)));
  for (size_t i = 0; i < node.m_outputs.size(); ++i)
    l.outputs.push_back(i < outputs.size() ? outputs[i] : t.number(static_cast<long>(i)));
  return l;
}

// The node's values: those the set-up gave it, else its "value" parameter
// read by path (evaluated). Null for none.
std::vector<double> valuesOf(const TPrimBlock& node) {
  if (node.m_values && node.m_numValues > 0)
    return std::vector<double>(node.m_values, node.m_values + node.m_numValues);
  int count = 0;
  double* read = getArrayParamFromPath(node.m_path.c_str(), "value", count, false);
  std::vector<double> values(read, read + count);
  delete[] read;
  return values;
}

// A number or a tuple of numbers (exact values of the doubles).
PureValueRef numbers(KitTranslation& t, const std::vector<double>& values) {
  if (values.size() == 1) return t.number(values[0]);
  std::vector<PureValueRef> elements;
  for (double v : values) elements.push_back(t.number(v));
  return t.tuple(elements);
}

PureValueRef outputType(const TPrimBlock& node, KitTranslation& t) {
  return node.m_outputs.empty() ? PureValueRef() : t.typeOf(*node.m_outputs[0]);
}

const vorsk::StaticString& roundingKey(const std::string& text) {
  if (text == "Zero" || text == "Fix") return vorsk::A_ROUNDING_TRUNC_TO_ZERO;
  if (text == "Nearest" || text == "Round") return vorsk::A_ROUNDING_BIASED;
  if (text == "Convergent") return vorsk::A_ROUNDING_UNBIASED;
  return vorsk::A_ROUNDING_TRUNC; // "Floor", "Truncate" and none
}

const vorsk::StaticString& saturationKey(const std::string& text) {
  if (text == "Saturate" || text == "Symmetric") return vorsk::A_SATURATE_SYM;
  if (text == "Asymmetric") return vorsk::A_SATURATE_ASYM;
  return vorsk::A_SATURATE_NONE; // "Wrap", "None" and none
}

// The kit's own rules for adders, subtractors, multipliers and constant
// multipliers may give a type other than the one the host computes in: a
// host adder without growth keeps the widest input type and wraps, while
// the kit's adder grows a carry bit per level; the kit's constant
// multiplier keeps its input type, while the host's grows by the
// constant's bits. A type pin on the output wire does not settle this: a
// wire carries the first type anyone sets on it, so the block's own type
// wins whenever it is inferred before the pin's. The compiled fixed-point
// output type therefore goes into the block's output-type parameter, and
// the core computes in the host's type. The parameter holds the scalar
// real type: the blocks shape it like their inputs (vector lengths, complex
// flag). Floating-point results follow the kit's rules, which agree with
// the host's.
void setArithmeticOutputType(const TPrimBlock& node, const vorsk::StaticString& kitType, vorsk::Block& b,
                             KitTranslation& t) {
  using namespace vorsk;
  if (node.m_outputs.empty()) return;
  const TPort& out = *node.m_outputs[0];
  if (out.m_float) return;
  NumTypeSpec spec = t.specOf(out, false);
  if (!spec.valid()) return;
  spec.setComplex(false);
  const PureValueRef type = spec.toValue(t.getContext());
  if (&kitType == &A_ADD_BLOCK || &kitType == &A_SUB_BLOCK)
    t.set(&b, A_ADD_TYPE, type);
  else if (&kitType == &A_MULT_BLOCK)
    t.set(&b, A_MULT_TYPE, type);
  else if (&kitType == &A_CONSTMULT_BLOCK)
    t.set(&b, A_OUTPUT_PRECISION, t.tuple({t.key(A_TYPE_SPECIFIED), type}));
}

} // namespace

void translatePrimitive(TPrimBlock& node, KitTranslation& t) {
  using namespace vorsk;
  const BlockKind* kind = findBlockKind(node.GetPrimType());
  if (!kind) {
    t.addUnsupported(node);
    return;
  }
  const std::string recipe = kind->recipe;
  if (recipe == "none") return;
  if (recipe == "unsupported") {
    t.addUnsupported(node);
    return;
  }
  // The one-input form of the kinds that reduce.
  const StaticString& type =
      kind->kitReduceBlock && node.m_inputs.size() == 1 ? *kind->kitReduceBlock : *kind->kitBlock;
  Block* b = t.addBlock(node, type);

  Layout layout = plainLayout(node, t);
  switch (node.GetPrimType()) {
  case P_MUX: // select first, then the data
    layout = namedLayout(node, t, {t.key(A_MUX_PORT_SELECT)}, {t.key(A_PRIM_WIRE_OUT)});
    break;
  case P_ADDSUB: layout = namedLayout(node, t, {t.key(A_ADDSUB_PORT_SELECT)}, {t.key(A_PRIM_WIRE_OUT)}); break;
  case P_MINMAX: layout = namedLayout(node, t, {t.key(A_MINMAX_PORT_SELECT)}, {t.key(A_PRIM_WIRE_OUT)}); break;
  case P_ADDSLOAD: // a, b, load control, load value
    layout = namedLayout(
        node, t, {t.number(0L), t.number(1L), t.key(A_ADD_SLOAD_PORT_LOAD_CTRL), t.key(A_ADD_SLOAD_PORT_LOAD_VALUE)},
        {t.key(A_PRIM_WIRE_OUT)});
    break;
  case P_SELECT: { // the default data, then pairs of control and data
    std::vector<PureValueRef> inputs{t.key(A_SELECT_PORT_DEFAULT_DATA)};
    for (size_t i = 1; i < node.m_inputs.size(); ++i) {
      const long c = static_cast<long>((i - 1) / 2);
      inputs.push_back(t.tuple({t.key((i - 1) % 2 == 0 ? A_SELECT_PORTKEY_CTRL : A_SELECT_PORTKEY_DATA), t.number(c)}));
    }
    layout = namedLayout(node, t, inputs, {t.key(A_PRIM_WIRE_OUT), t.key(A_SELECT_WIRE_VALID)});
    break;
  }
  case P_FANOUT:
  case P_GPIN:
  case P_GPOUT: layout = numberedLayout(node, t); break;
  case P_SHIFTRIGHT:
  case P_SHIFTLEFT:
    layout = namedLayout(node, t, {t.number(0L), t.key(A_BARREL_PORT_SHIFT)}, {t.key(A_PRIM_WIRE_OUT)});
    break;
  case P_SINCOS:
  case P_SINCOSPIX:
  case P_ADDSUBFUSED: layout = namedLayout(node, t, {}, {t.key(A_PRIM_WIRE_OUT), t.key(A_PRIM_WIRE_AUX)}); break;
  case P_FLOATCLASSIFIER:
    layout = namedLayout(
        node, t, {},
        {t.key(A_FPCLASS_WIRE_ZERO), t.key(A_FPCLASS_WIRE_SIGN), t.key(A_FPCLASS_WIRE_INF), t.key(A_FPCLASS_WIRE_NAN)});
    break;
  case P_COUNTER:
  case P_SEQUENCE: layout = namedLayout(node, t, {t.key(A_PORT_ENABLE)}, {t.key(A_PRIM_WIRE_OUT)}); break;
  case P_LOADABLECOUNTER:
    layout =
        namedLayout(node, t,
                    {t.key(A_LD_COUNTER_PORT_ENABLE), t.key(A_LD_COUNTER_PORT_LOAD), t.key(A_LD_COUNTER_PORT_INITIAL),
                     t.key(A_LD_COUNTER_PORT_STEP), t.key(A_LD_COUNTER_PORT_LIMIT)},
                    {t.key(A_PRIM_WIRE_OUT)});
    break;
  case P_DEMUX:
    layout = namedLayout(node, t, {t.key(A_DEMUX_PORT_DATA), t.key(A_PORT_VALID), t.key(A_PORT_CHANNEL)},
                         {t.key(A_PRIM_WIRE_OUT)});
    break;
  case P_FIFO:
    layout = namedLayout(
        node, t,
        {t.key(A_FIFO_PORT_WRITE_EN), t.key(A_FIFO_PORT_DATA), t.key(A_FIFO_PORT_READ_ACK), t.key(A_FIFO_PORT_FLUSH)},
        {t.key(A_FIFO_WIRE_VALID), t.key(A_FIFO_WIRE_DATA), t.key(A_FIFO_WIRE_LOW), t.key(A_FIFO_WIRE_HIGH)});
    break;
  case P_FORLOOPA:
  case P_FORLOOPB:
  case P_FORLOOPBLOCK:
    layout = namedLayout(
        node, t,
        {t.key(A_FOR_LOOP_PORT_BODY_DONE), t.key(A_FOR_LOOP_PORT_LOOP_START), t.key(A_FOR_LOOP_PORT_INITIAL),
         t.key(A_FOR_LOOP_PORT_STEP), t.key(A_FOR_LOOP_PORT_LIMIT), t.key(A_FOR_LOOP_PORT_ENABLE)},
        {t.key(A_FOR_LOOP_WIRE_BODY_START), t.key(A_FOR_LOOP_WIRE_LOOP_DONE), t.key(A_FOR_LOOP_WIRE_EMPTY_LOOP),
         t.key(A_FOR_LOOP_WIRE_FIRST_ITER), t.key(A_FOR_LOOP_WIRE_LAST_ITER), t.key(A_FOR_LOOP_WIRE_VALID),
         t.key(A_FOR_LOOP_WIRE_COUNT)});
    break;
  case P_CHANNELIN:
  case P_CHANNELOUT: {
    const auto* channel = dynamic_cast<const TPrimChannelBlock*>(&node);
    layout = channelLayout(node, t, channel && channel->HasPacketBegin());
    break;
  }
  case P_NESTEDLOOP: // go, limits, enable; valid, values, first and last iterations
    layout = namedLayout(node, t, {t.key(A_LOOP_PORT_GO), t.key(A_LOOP_PORT_LIMIT), t.key(A_LOOP_PORT_ENABLE)},
                         {t.key(A_LOOP_WIRE_VALID), t.key(A_LOOP_WIRE_VALUE), t.key(A_LOOP_WIRE_FIRST_ITER),
                          t.key(A_LOOP_WIRE_LAST_ITER)});
    break;
  case P_STALLENTRY:
  case P_STALLEXIT: { // valid, then one data lane per further port, on both sides
    const bool entry = node.GetPrimType() == P_STALLENTRY;
    std::vector<PureValueRef> inputs{t.key(entry ? A_STALLENTER_PORT_VALID_BACK : A_STALLEXIT_PORT_VALID_BACK)};
    std::vector<PureValueRef> outputs{t.key(entry ? A_STALLENTER_WIRE_VALID_FRONT : A_STALLEXIT_WIRE_VALID_FRONT)};
    for (size_t i = 1; i < node.m_inputs.size(); ++i)
      inputs.push_back(t.tuple({t.key(entry ? A_STALLENTER_PORTKEY_DATA_BACK : A_STALLEXIT_PORTKEY_DATA_BACK),
                                t.number(static_cast<long>(i - 1))}));
    for (size_t i = 1; i < node.m_outputs.size(); ++i)
      outputs.push_back(t.tuple({t.key(entry ? A_STALLENTER_WIREKEY_DATA_FRONT : A_STALLEXIT_WIREKEY_DATA_FRONT),
                                 t.number(static_cast<long>(i - 1))}));
    layout = namedLayout(node, t, inputs, outputs);
    break;
  }
  case P_CONVERT:
    layout = namedLayout(node, t, {t.number(0L)}, {t.key(A_PRIM_WIRE_OUT), t.key(A_CAST_WIRE_CLIP)});
    break;
  case P_LUT: layout = namedLayout(node, t, {t.key(A_LUT_PORT_ADDR)}, {t.key(A_PRIM_WIRE_OUT)}); break;
  case P_DUALMEM:
    layout = namedLayout(node, t,
                         {t.key(A_DUAL_MEM_PORT_DATA1), t.key(A_DUAL_MEM_PORT_ADDR1), t.key(A_DUAL_MEM_PORT_WRITE1_EN),
                          t.key(A_DUAL_MEM_PORT_ADDR2)},
                         {t.key(A_DUAL_MEM_WIRE_DATA1), t.key(A_DUAL_MEM_WIRE_DATA2)});
    break;
  case P_CORDIC:
    layout = namedLayout(
        node, t,
        {t.key(A_CORDIC_PORT_X), t.key(A_CORDIC_PORT_Y), t.key(A_CORDIC_PORT_ANGLE), t.key(A_CORDIC_PORT_MODE)},
        {t.key(A_CORDIC_WIRE_X), t.key(A_CORDIC_WIRE_Y), t.key(A_CORDIC_WIRE_ANGLE)});
    break;
  default: break;
  }

  // Parameters by recipe.
  if (recipe == "const" || recipe == "constmult") {
    const std::vector<double> values = valuesOf(node);
    if (!values.empty()) t.set(b, A_CONST_VALUE, numbers(t, values));
    if (recipe == "const") {
      if (PureValueRef out = outputType(node, t); out.valid()) t.set(b, A_CONST_TYPE, out);
    }
  } else if (recipe == "cast") {
    if (PureValueRef out = outputType(node, t); out.valid()) t.set(b, A_CAST_OUTPUT_TYPE, out);
    t.set(b, A_CAST_ROUNDING_MODE, roundingKey(getStringParamFromPath(node.m_path.c_str(), "rndmethod", false)));
    t.set(b, A_CAST_SATURATE_MODE, saturationKey(getStringParamFromPath(node.m_path.c_str(), "satmethod", false)));
  } else if (recipe == "delay") {
    const std::vector<double> values = valuesOf(node);
    t.set(b, A_DELAY_LENGTH, t.number(static_cast<long>(values.empty() ? 0.0 : std::trunc(values[0]))));
    // A flexible delay of hardware that is generated joins its slack group:
    // scheduling may lengthen it, and the simulation follows.
    if (t.generatesHardware() && getBoolParamFromPath(node.m_path.c_str(), "flexible", false))
      t.set(b, A_MQX_SLACK_GROUP, t.text(getStringParamFromPath(node.m_path.c_str(), "slackgroup", false)));
  } else if (recipe == "count") {
    const auto* clz = dynamic_cast<const TPrimCLZBlock*>(&node);
    const int mode = clz ? clz->GetMode() : 0;
    t.set(b, A_BIT_COUNT_MODE,
          mode == 1   ? A_BIT_COUNT_MODE_LEAD_ONES
          : mode == 2 ? A_BIT_COUNT_MODE_LEAD_DIGITS
                      : A_BIT_COUNT_MODE_LEAD_ZEROS);
  } else if (recipe == "bits") {
    const std::vector<double> values = valuesOf(node);
    if (node.GetPrimType() == P_CHOOSEBITS) {
      t.set(b, A_CHOOSE_BITS_BIT_OFFSETS, t.tuple([&] {
        std::vector<PureValueRef> offsets;
        for (double v : values) offsets.push_back(t.number(static_cast<long>(std::trunc(v))));
        return offsets;
      }()));
      if (PureValueRef out = outputType(node, t); out.valid()) t.set(b, A_CHOOSE_BITS_OUTPUT_TYPE, out);
    } else if (node.GetPrimType() != P_BITCOMBINE) {
      t.set(b, A_BIT_SELECT_BIT_OFFSET, t.number(static_cast<long>(values.empty() ? 0.0 : std::trunc(values[0]))));
      if (PureValueRef out = outputType(node, t); out.valid()) t.set(b, A_BIT_SELECT_OUTPUT_TYPE, out);
    }
  } else if (recipe == "table" && node.GetPrimType() == P_LUT) {
    const std::vector<double> values = valuesOf(node);
    if (!values.empty()) {
      std::vector<PureValueRef> data;
      for (double v : values) data.push_back(t.number(v));
      t.set(b, A_LUT_DATA, t.tuple(data));
    }
    if (PureValueRef out = outputType(node, t); out.valid()) t.set(b, A_LUT_TYPE, out);
  } else if (recipe == "select" && node.GetPrimType() == P_FANOUT) {
    t.set(b, A_FANOUT_OUTPUT_COUNT, t.number(static_cast<long>(node.m_outputs.size())));
  } else if (recipe == "select" && node.GetPrimType() == P_DEMUX) {
    if (const auto* demux = dynamic_cast<const TPrimDemuxBlock*>(&node))
      t.set(b, A_DEMUX_CHANNEL_COUNT, t.number(static_cast<long>(demux->GetChannels())));
  } else if (recipe == "loop") {
    // The value parameter's settings: initial, modulo and step of a counter
    // (the order the counter's work object reads them in), phase, step and
    // period of a sequence.
    const std::vector<double> v = valuesOf(node);
    auto at = [&](size_t i) { return t.number(static_cast<long>(i < v.size() ? std::trunc(v[i]) : 0.0)); };
    if (node.GetPrimType() == P_COUNTER) {
      t.set(b, A_COUNTER_INITIAL, at(0));
      t.set(b, A_COUNTER_LIMIT, at(1));
      t.set(b, A_COUNTER_STEP, at(2));
    } else if (node.GetPrimType() == P_SEQUENCE) {
      t.set(b, A_SEQUENCE_PHASE, at(0));
      t.set(b, A_SEQUENCE_STEP, at(1));
      t.set(b, A_SEQUENCE_PERIOD, at(2));
    } else if (const auto* loop = dynamic_cast<const TPrimForLoopBlock*>(&node)) {
      static const vorsk::StaticString* const tests[] = {&A_FOR_LOOP_TEST_LT, &A_FOR_LOOP_TEST_LE, &A_FOR_LOOP_TEST_GT,
                                                         &A_FOR_LOOP_TEST_GE};
      const int test = loop->getLoopTest();
      t.set(b, A_FOR_LOOP_TEST_MODE, *tests[test >= 0 && test < 4 ? test : 0]);
    }
  } else if (recipe == "table" && node.GetPrimType() == P_FIFO) {
    const std::vector<double> v = valuesOf(node);
    if (!v.empty()) t.set(b, A_FIFO_DEPTH, t.number(static_cast<long>(std::trunc(v[0]))));
  }

  setArithmeticOutputType(node, type, *b, t);

  for (size_t i = 0; i < node.m_inputs.size(); ++i) t.addInput(b, node.m_inputs[i], layout.inputs[i]);
  for (size_t i = 0; i < node.m_outputs.size(); ++i) t.addWire(b, node.m_outputs[i], layout.outputs[i]);
}

} // namespace mqx::sfunc
