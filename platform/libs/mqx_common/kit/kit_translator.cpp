// Core models from design-kit models: the instance translation (interface,
// the walk over the blocks, unit factories, pass-through blocks and builder
// nodes).

#include "mqx_common/kit/internal/kit_translator.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <gmpxx.h>

#include "device/device.h"
#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders/internal/kit_params.h"
#include "mqx_common/builders.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/kit_blocks.h"
#include "mqx_common/kit_ip.h"
#include "mqx_common/messages.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/names.h"
#include "mqx_common/operator.h"
#include "mqx_common/schedule.h"
#include "mqx_common/synth.h"
#include "mqx_common/unit_factory_protocol.h"
#include "mqx_common/vhdl_writer.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/generator_types.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/nons.h"
#include "vorsk/signal.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace mqx {
namespace [[gnu::visibility("hidden")]] kitgen {

// ---------------------------------------------------------------- kit values

Exact exactOf(const vorsk::NumberValue& number) {
  // The pair stands for the number m / 2^f. cutRaw and rawIfHeld depend on this reading: both move
  // m by format.f - f bits to reach the scale of the target format.
  Exact e;
  e.f = number.toUpscaledMPZ(e.m.get_mpz_t(), true);
  return e;
}

// The raw pattern of a value cut into a fixed-point format: the floor at
// its least significant bit, modulo 2^w.
mpz_class cutRaw(const Exact& value, const Format& format) {
  // Worked case: 2.75 is m = 11, f = 2. For a format with w = 4 and f = 1 the shift is -1, and the
  // floor of 11 / 2 gives 5, which reads as 2.5. For -2.75 the floor of -11 / 2 is -6, and modulo
  // 16 that becomes 10, the two's complement pattern of -6 in four bits.
  mpz_class raw = value.m;
  const int shift = format.f - value.f;
  if (shift >= 0)
    mpz_mul_2exp(raw.get_mpz_t(), raw.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
  else
    mpz_fdiv_q_2exp(raw.get_mpz_t(), raw.get_mpz_t(), static_cast<mp_bitcnt_t>(-shift));
  // The floor remainder is never negative, so negative values come out as two's complement
  // patterns without a case of their own. A width of zero or less is taken as 0 bits, which leaves
  // the pattern 0.
  mpz_fdiv_r_2exp(raw.get_mpz_t(), raw.get_mpz_t(), static_cast<mp_bitcnt_t>(std::max(0, format.w)));
  return raw;
}

simulation::MPZ toMPZ(const mpz_class& v) {
  simulation::MPZ out;
  mpz_set(out, v.get_mpz_t());
  return out;
}

// Whether the format holds the value exactly; its raw pattern when it does.
bool rawIfHeld(const Exact& value, const Format& format, mpz_class& raw) {
  // Unlike cutRaw, this refuses any loss: the value must land on the format's grid and inside its
  // range. The caller's raw is written only on the path that returns true, so after a false result
  // it still holds whatever it held before.
  mpz_class scaled = value.m;
  const int shift = format.f - value.f;
  if (shift >= 0) {
    scaled <<= static_cast<mp_bitcnt_t>(shift);
  } else {
    // The bits about to be shifted out must all be zero. With m = 11 and f = 2 going to f = 1, the
    // lowest bit of 11 is set, so 2.75 is refused; with m = 10, that is 2.5, the shift gives 5 and
    // nothing is lost.
    if (!mpz_divisible_2exp_p(scaled.get_mpz_t(), static_cast<mp_bitcnt_t>(-shift))) return false;
    scaled >>= static_cast<mp_bitcnt_t>(-shift);
  }
  const int w = format.width();
  // A format without bits holds nothing here, not even zero. The test also has to come before the
  // range is built, because w - 1 would be a negative shift for a signed format of width 0.
  if (w < 1) return false;
  mpz_class low = 0, high = 1;
  // The range is half open. Four signed bits give low = -8 and high = 8, four unsigned bits give 0
  // and 16. A scaled value of -3 passes the signed test and leaves as the pattern 13.
  high <<= static_cast<mp_bitcnt_t>(format.s ? w - 1 : w);
  if (format.s) low = -high;
  if (scaled < low || scaled >= high) return false;
  mpz_fdiv_r_2exp(raw.get_mpz_t(), scaled.get_mpz_t(), static_cast<mp_bitcnt_t>(w));
  return true;
}

bool isNumberName(const PureValueRef& name) {
  return dynamic_cast<const vorsk::NumberValue*>(name.get_ptr()) != nullptr;
}

// ---------------------------------------------------------------- the core model

namespace {

// The order of a boundary block's data ports: numbered ports by number,
// unrolled ports (n, i) after n's place by element, others last in their
// order of appearance.
struct PortOrder {
  long number = 0;
  // The default of -1 sorts a plain port n before its unrolled elements (n, 0), (n, 1) and so on,
  // since real element numbers start above it in the comparison of (number, element, appearance).
  long element = -1;
  long appearance = 0;
  bool operator<(const PortOrder& o) const {
    return std::tie(number, element, appearance) < std::tie(o.number, o.element, o.appearance);
  }
};

// Examples with appearance 4: the name 2 gives (2, -1, 4), the pair (2, 1) gives (2, 1, 4), and a
// name that is neither an integer nor such a pair gives the largest long as its number, so it
// sorts behind the numbered ports and is ranked there by appearance.
PortOrder portOrder(const PureValueRef& name, long appearance) {
  PortOrder order;
  order.appearance = appearance;
  order.number = std::numeric_limits<long>::max();
  // Writes its output only when the value is an integer number, so a failed attempt leaves the
  // field at the value set before the call.
  auto numberOf = [](const vorsk::Value* v, long& out) {
    const auto* n = dynamic_cast<const vorsk::NumberValue*>(v);
    if (!n || !n->isInt()) return false;
    out = n->toInt();
    return true;
  };
  if (numberOf(name.get_ptr(), order.number)) return order;
  if (const auto* tuple = dynamic_cast<const vorsk::TupleValue*>(name.get_ptr()))
    if (tuple->size() == 2 && numberOf(tuple->at(0).get_ptr(), order.number)) {
      // A pair whose first part is a number but whose second part is not still belongs at n's
      // place; its appearance then stands in for the missing element number.
      if (!numberOf(tuple->at(1).get_ptr(), order.element)) order.element = appearance;
      return order;
    }
  order.number = std::numeric_limits<long>::max();
  return order;
}

// The original name of an unrolled wire or port ((n, i) gives n).
const vorsk::Value* originalName(const PureValueRef& name) {
  // Callers compare the returned pointer together with the owning block, so the elements (n, 0)
  // and (n, 1) of one port fall into a single group. A name that is not a pair is its own
  // original.
  if (const auto* tuple = dynamic_cast<const vorsk::TupleValue*>(name.get_ptr()))
    if (tuple->size() == 2) return tuple->at(0).get_ptr();
  return name.get_ptr();
}

} // namespace

// Several block types share one builder. A builder is handed nothing but the block, so one that
// serves several types has to read the type from the block again to tell them apart.
const std::vector<std::pair<const vorsk::StaticString*, Translator::Build>>& Translator::rowTable() {
  using namespace vorsk;
  // The table is built once per process and holds the string keys, not their values, because a
  // value exists per context and is fetched with get(m_ctx) at lookup. A null builder means that
  // buildBlock refuses the block if it ever gets there; precreate is the place that handles such
  // types.
  static const std::vector<std::pair<const StaticString*, Build>> table = {
      {&A_CONST_BLOCK, &Translator::buildConst},
      {&A_ADD_BLOCK, &Translator::buildAdd},
      {&A_SUB_BLOCK, &Translator::buildSub},
      {&A_ADDSUB_BLOCK, &Translator::buildAddSub},
      {&A_NEG_BLOCK, &Translator::buildNegate},
      {&A_MULT_BLOCK, &Translator::buildMult},
      {&A_MIN_BLOCK, &Translator::buildMinMax},
      {&A_MAX_BLOCK, &Translator::buildMinMax},
      {&A_ABS_BLOCK, &Translator::buildAbs},
      {&A_CAST_BLOCK, &Translator::buildCast},
      {&A_TRUNCATE_BLOCK, &Translator::buildRound},
      {&A_TRUNCATE_TO_ZERO_BLOCK, &Translator::buildRound},
      {&A_BIASED_ROUND_BLOCK, &Translator::buildRound},
      {&A_UNBIASED_ROUND_BLOCK, &Translator::buildRound},
      {&A_BIT_SELECT_BLOCK, &Translator::buildBitSelect},
      {&A_BIT_JOIN_BLOCK, &Translator::buildBitJoin},
      {&A_AND_BLOCK, &Translator::buildLogic},
      {&A_OR_BLOCK, &Translator::buildLogic},
      {&A_XOR_BLOCK, &Translator::buildLogic},
      {&A_NAND_BLOCK, &Translator::buildLogic},
      {&A_NOR_BLOCK, &Translator::buildLogic},
      {&A_XNOR_BLOCK, &Translator::buildLogic},
      {&A_NOT_BLOCK, &Translator::buildNot},
      {&A_REVERSE_BLOCK, &Translator::buildReverse},
      {&A_AND_REDUCE_BLOCK, &Translator::buildReduce},
      {&A_NAND_REDUCE_BLOCK, &Translator::buildReduce},
      {&A_OR_REDUCE_BLOCK, &Translator::buildReduce},
      {&A_NOR_REDUCE_BLOCK, &Translator::buildReduce},
      {&A_XOR_REDUCE_BLOCK, &Translator::buildReduce},
      {&A_XNOR_REDUCE_BLOCK, &Translator::buildReduce},
      {&A_CMP_EQ_BLOCK, &Translator::buildCompare},
      {&A_CMP_NE_BLOCK, &Translator::buildCompare},
      {&A_CMP_GE_BLOCK, &Translator::buildCompare},
      {&A_CMP_LT_BLOCK, &Translator::buildCompare},
      {&A_MUX_BLOCK, &Translator::buildMux},
      {&A_SELECT_BLOCK, &Translator::buildSelect},
      {&A_BARREL_LEFT_BLOCK, &Translator::buildBarrel},
      {&A_BARREL_RIGHT_BLOCK, &Translator::buildBarrel},
      {&A_RAW_SHIFT_BLOCK, &Translator::buildRawShift},
      {&A_LUT_BLOCK, &Translator::buildLut},
      {&A_FANOUT_BLOCK, &Translator::buildFanout},
      // The node of a builder called on kit signals, in any format.
      {&A_MQX_OPERATOR_BLOCK, &Translator::buildOperator},
      {&A_SIGNAL_IN_BLOCK, &Translator::passThrough},
      {&A_SIGNAL_OUT_BLOCK, &Translator::passThrough},
      {&A_CHANNEL_IN_BLOCK, &Translator::passThrough},
      {&A_CHANNEL_OUT_BLOCK, &Translator::passThrough},
      {&A_LATENCY_PLACEHOLDER_BLOCK, &Translator::passThrough},
      {&A_TYPE_PIN_BLOCK, &Translator::passThrough},
      // Numbered inputs pass to the outputs of the same number; a
      // terminal's input 0 to its wire 0.
      {&A_UNSCHED_BLOCK, &Translator::passThrough},
      {&A_BOUNDARY_BLOCK, &Translator::passThrough},
      {&A_TERMINAL_BLOCK, &Translator::passThrough},
      {&A_LD_COUNTER_BLOCK, &Translator::buildLdCounter},
      {&A_DUAL_MEM_BLOCK, &Translator::buildDualMem},
      {&A_DECODE_BLOCK, &Translator::buildDecode},
      {&A_COUNTER_BLOCK, &Translator::buildCounter},
      {&A_CONSTMULT_BLOCK, &Translator::buildConstMult},
      {&A_SCALAR_PRODUCT_BLOCK, &Translator::buildScalarProduct},
      // Fixed-point forms; floating-point blocks of these types go to
      // their unit factories.
      {&A_COMPARECTRL_BLOCK, &Translator::buildCompareCtrl},
      {&A_MINMAX_BLOCK, &Translator::buildMinMaxCtrl},
      {&A_ADD_SLOAD_BLOCK, &Translator::buildAddSload},
      {&A_FIFO_BLOCK, &Translator::buildFifo},
      {&A_LOOP_BLOCK, &Translator::buildLoop},
      {&A_SEQUENCE_BLOCK, &Translator::buildSequence},
      {&A_BIT_COUNT_BLOCK, &Translator::buildBitCount},
      {&A_CHOOSE_BITS_BLOCK, &Translator::buildChooseBits},
      {&A_CORDIC_BLOCK, &Translator::buildCordic},
      {&A_CIC_BLOCK, &Translator::buildIp},
      {&A_FIR_BLOCK, &Translator::buildIp},
      {&A_SCALE_BLOCK, &Translator::buildIp},
      {&A_MIXER_BLOCK, &Translator::buildIp},
      {&A_NCO_BLOCK, &Translator::buildIp},
      {&A_CHANVIEW_BLOCK, &Translator::buildIp},
      // A delay of length 0 is a wire (its output carries its input);
      // longer delays, registers and model blocks are placed before the
      // others.
      {&A_DELAY_BLOCK, &Translator::buildFanout},
      {&A_REGISTER_BLOCK, nullptr},
      {&A_MODEL_BLOCK, nullptr},
  };
  return table;
}

// The block type that selects the block's row: a NONS twin's kit type.
const vorsk::Value* Translator::rowType(const vorsk::Block& block) const {
  // A block type without a twin yields an invalid lookup result, and the block's own type is then
  // the row key. buildBlock uses this key for rows but the own type for unit factories.
  const vorsk::Value* type = param(block, vorsk::A_BLOCK_TYPE);
  const vorsk::ValueRefBase<const vorsk::Value> kit =
      m_g.nons.lookup(vorsk::ValueRefBase<const vorsk::Value>(vorsk::FromPtr<const vorsk::Value>(type)));
  return kit.valid() ? kit.get_ptr() : type;
}

// One floating-point port or wire is enough. buildBlock uses the answer twice: to prefer a flagged
// factory over a row, and to refuse a fixed-point row for such a block.
bool Translator::hasFloat(const vorsk::Block& block) {
  for (const vorsk::Port& p : block.ports())
    if (formatOfKitType(m_g.types.getType(p, m_in.chain), m_ctx).isFloat()) return true;
  for (const vorsk::Wire& w : block)
    if (formatOfKitType(m_g.types.getType(w, m_in.chain), m_ctx).isFloat()) return true;
  return false;
}

// The tests run from the widest to the narrowest: the whole model, then a type that has a kit
// twin, then the schedule domain of the block's own signals.
bool Translator::unscheduledBlock(const vorsk::Block& block) const {
  if (m_unscheduledModel) return true;
  if (m_g.nons
          .lookup(vorsk::ValueRefBase<const vorsk::Value>(
              vorsk::FromPtr<const vorsk::Value>(param(block, vorsk::A_BLOCK_TYPE))))
          .valid())
    return true;
  const PureValueRef ignore = vorsk::A_SCHEDULE_DOMAIN_IGNORE.get(m_ctx);
  // When a block has wires, they alone decide. A block with an ignored input and a scheduled
  // output therefore stays scheduled; the domains of the ports count only for a block that drives
  // nothing.
  if (block.getWireCount() > 0) {
    for (const vorsk::Wire& w : block)
      if (m_g.domains.getDomain(w, m_in.chain).get_ptr() == ignore.get_ptr()) return true;
    return false;
  }
  for (const vorsk::Port& p : block.ports())
    if (m_g.domains.getDomain(p, m_in.chain).get_ptr() == ignore.get_ptr()) return true;
  return false;
}

// The caller passes the number of units taken before it built the block. This works because new
// units are appended: with before = 5 and 8 units now, units 5, 6 and 7 belong to the block.
// Anything that inserted or reordered units during the build would mark the wrong ones.
void Translator::markUnits(const vorsk::Block& block, std::size_t before) {
  const std::vector<CFuncUnit*>& units = m_in.model->GetFuncUnits();
  const bool unscheduled = unscheduledBlock(block);
  std::vector<CFuncUnit*> made(units.begin() + static_cast<std::ptrdiff_t>(before), units.end());
  if (unscheduled)
    for (CFuncUnit* unit : made) unit->SetUnscheduled(true);
  // The list is moved away here, so this must stay after the loop that uses it. A block with the
  // query key is recorded even if it made no unit, as happens for pass-through blocks; its list is
  // then empty.
  if (param(block, vorsk::A_SCHEDULE_QUERY_KEY)) m_in.queries.emplace_back(&block, std::move(made));
}

// ---------------------------------------------------------------- translation

void Translator::translate() {
  // Set before anything is built, because the interface steps and markUnits read it to decide
  // which units stay out of the schedule.
  m_unscheduledModel = !vorsk::util::isScheduledModel(*m_in.kit);
  // Delay groups: every delay of a group takes the longest of the group.
  for (const vorsk::Block& block : *m_in.kit) {
    // This pass stores each delay's own length and raises the maximum of its group. The lengths
    // are final only after the second loop, since a later block may still raise the maximum:
    // members of length 2 and 5 both end at 5, whichever comes first.
    if (!isType(block, vorsk::A_DELAY_BLOCK)) continue;
    const vorsk::NumberValue* length = numberParam(block, vorsk::A_DELAY_LENGTH);
    // A length from a file beyond any schedule is not built.
    if (!length || !length->isInt() || length->toInt() < 0 || length->toInt() > (1 << 20))
      badParameter(block, vorsk::A_DELAY_LENGTH);
    // precreate looks the length up with at(), so every delay block needs an entry here, including
    // those without a group and those of length 0.
    m_delayLengths[&block] = length->toInt();
    if (const vorsk::Value* group = param(block, vorsk::A_DELAY_EQUIV_GROUP)) {
      const PureValueRef key =
          vorsk::to_pure(vorsk::ValueRefBase<const vorsk::Value>(vorsk::FromPtr<const vorsk::Value>(group)));
      auto [it, fresh] = m_in.groupDelays.emplace(key, length->toInt());
      if (!fresh) it->second = std::max(it->second, length->toInt());
    }
  }
  for (auto& [block, length] : m_delayLengths)
    if (const vorsk::Value* group = param(*block, vorsk::A_DELAY_EQUIV_GROUP))
      length = m_in.groupDelays.at(
          vorsk::to_pure(vorsk::ValueRefBase<const vorsk::Value>(vorsk::FromPtr<const vorsk::Value>(group))));

  // The order of these steps is fixed. Input wires and the outputs of pre-placed units must have
  // signals before buildOrdered reads them. Pending unit inputs may read any block and so wait
  // until all are built, and the output interface comes last because it reads the finished
  // signals.
  interfaceInputs();
  for (const vorsk::Block& block : *m_in.kit) precreate(block);
  buildOrdered();
  connectPending();
  interfaceOutputs();
  // Records the net behind each wire's signal once no step can bind further wires, so the instance
  // keeps a map from kit wires to nets beside the signals.
  for (const auto& [wire, signal] : m_in.wires) m_in.nets[wire] = static_cast<const CNet*>(signal->getConnection());
}

// On the root instance boundaryInputs runs first and claims the wires that enter through boundary
// blocks; the loop here handles what is left. In a nested instance there are no boundary units,
// and every input wire becomes a data port.
void Translator::interfaceInputs() {
  const vorsk::Value* inputType = vorsk::A_INPUT_BLOCK.get(m_ctx).get_ptr();
  const PureValueRef validPort = vorsk::A_PORT_VALID.get(m_ctx);
  const PureValueRef channelPort = vorsk::A_PORT_CHANNEL.get(m_ctx);
  if (m_root) boundaryInputs();
  for (const vorsk::Block& block : *m_in.kit) {
    if (param(block, vorsk::A_BLOCK_TYPE) != inputType) continue;
    for (const vorsk::Wire& wire : block) {
      if (m_boundaryWires.count(&wire)) continue;
      Point point;
      point.wire = &wire;
      point.point.name = wire.getName();
      point.point.type = m_g.types.getType(wire, m_in.chain);
      if (m_root)
        for (const vorsk::Port& consumer : wire.ports()) {
          // Roles are read from the consumer, since the input wire itself does not say that it is
          // a valid or channel signal. Such wires are still here when their channel-in block has
          // no path, because boundaryInputs passes over blocks without one.
          if (!isParam(consumer.getBlock(), vorsk::A_BLOCK_TYPE, vorsk::A_CHANNEL_IN_BLOCK)) continue;
          if (consumer.getName().get_ptr() == validPort.get_ptr()) point.kind = Point::VALID;
          if (consumer.getName().get_ptr() == channelPort.get_ptr()) point.kind = Point::CHANNEL;
        }
      const Format f = formatOf(wire);
      if (point.kind == Point::DATA) {
        const std::string name = m_names.claim(kitNameText(wire.getName()));
        std::unique_ptr<vorsk::Type> type(f.newType());
        vorsk::Signal* s = m_in.model->AddInputPort(name, type.get());
        // AddInputPort returns the signal, not the unit, so the new unit is fetched as the last in
        // the model's list. No other input may be added between the two calls.
        CPortIn* unit = m_in.model->GetInputPorts().back();
        m_in.wires[&wire] = s;
        // For a nested instance this list is the contract with its parent: precreate connects
        // input i of the model unit to the block port named by entry i. It must grow in step with
        // the model's input ports.
        m_in.dataInputs.push_back(wire.getName());
        point.point.unit = unit->GetName();
        point.point.port = name;
        point.point.entityPort = name;
        point.point.width = f.width();
      }
      m_inputs.push_back(point);
    }
  }
  // Valid and channel are outputs of the first input unit.
  for (Point& point : m_inputs) {
    // A second pass is needed because the loop above may meet a valid or channel wire before any
    // data input exists. Here the complete list of input units can be searched for a first one
    // without a path of its own, and a bare unit is added only when there is none.
    if (point.kind == Point::DATA || point.boundary) continue;
    auto* model = static_cast<KitCoreModel*>(m_in.model);
    CPortIn* unit = nullptr;
    for (CPortIn* candidate : model->GetInputPorts())
      if (!candidate->hasOwnUniquePath()) {
        unit = candidate;
        break;
      }
    if (!unit) unit = model->addBareInput("valid_channel");
    const bool valid = point.kind == Point::VALID;
    CFuncUnit::Port* port = unit->getOutPort(valid ? CPortIn::O_VALID : CPortIn::O_CHAN);
    // The net is made once and then shared. If two wires play the same role, the second finds the
    // port already connected and gets another signal on the same net.
    if (!port->GetNet()) {
      auto* net = new CNet(m_in.model);
      net->SetWidth(valid ? 1 : 8);
      net->NameAfterSignal(valid ? "xv" : "xc");
      port->Connect(net);
    }
    (valid ? m_validNet : m_channelNet) = port->GetNet();
    auto* s =
        new vorsk::Signal(m_in.model, port->GetNet(), typeOf(port->getFormat()), valid ? "xv" : "xc", unit->GetName());
    bind(point.wire, s);
    point.point.unit = unit->GetName();
    point.point.port = port->getName();
    point.point.entityPort = valid ? "xv" : "xc";
    point.point.width = valid ? 1 : 8;
  }
}

// Runs after all blocks are built, since it reads the signal of every output's driving wire. Data
// outputs get a unit each at once, while valid and channel are only remembered in the loop,
// because the units that take them must all exist first.
void Translator::interfaceOutputs() {
  const vorsk::Value* outputType = vorsk::A_OUTPUT_BLOCK.get(m_ctx).get_ptr();
  const PureValueRef validWire = vorsk::A_WIRE_VALID.get(m_ctx);
  const PureValueRef channelWire = vorsk::A_WIRE_CHANNEL.get(m_ctx);
  auto* model = static_cast<KitCoreModel*>(m_in.model);
  const PureValueRef ignore = vorsk::A_SCHEDULE_DOMAIN_IGNORE.get(m_ctx);
  vorsk::Signal* valid = nullptr;
  vorsk::Signal* channel = nullptr;
  if (m_root) boundaryOutputs();
  for (const vorsk::Block& block : *m_in.kit) {
    if (param(block, vorsk::A_BLOCK_TYPE) != outputType) continue;
    for (const vorsk::Port& port : block.ports()) {
      if (m_boundaryPorts.count(&port)) continue;
      Point point;
      point.port = &port;
      point.point.name = port.getName();
      point.point.type = m_g.types.getType(port, m_in.chain);
      const vorsk::Wire& wire = port.getWire();
      if (m_root && isParam(wire.getBlock(), vorsk::A_BLOCK_TYPE, vorsk::A_CHANNEL_OUT_BLOCK)) {
        if (wire.getName().get_ptr() == validWire.get_ptr()) point.kind = Point::VALID;
        if (wire.getName().get_ptr() == channelWire.get_ptr()) point.kind = Point::CHANNEL;
      }
      const Format f = formatOf(port);
      vorsk::Signal* source = signalOf(wire);
      if (point.kind == Point::VALID) {
        // Valid is brought to one unsigned bit and channel, below, to eight, whatever types the
        // kit gave them. If several outputs have the same role, the last one supplies the signal
        // that the units receive.
        valid = cut(source, Format::fixed(1, 0, false), "qv");
      } else if (point.kind == Point::CHANNEL) {
        channel = cut(source, Format::fixed(8, 0, false), "qc");
      } else {
        const std::string name = m_names.claim(kitNameText(port.getName()));
        vorsk::Signal* s = cut(source, f, name + "_cut");
        CPortOut* unit = m_in.model->AddOutputPort(name, s);
        // One output in the ignored domain takes only its own unit out of the schedule, whereas an
        // unscheduled model takes out all of them.
        if (m_unscheduledModel || m_g.domains.getDomain(port, m_in.chain).get_ptr() == ignore.get_ptr())
          unit->SetUnscheduled(true);
        // As with the inputs, the order matters to the parent: entry k names the block wire that
        // output k of the model unit drives in precreate.
        m_in.dataOutputs.push_back(port.getName());
        point.point.unit = unit->GetName();
        point.point.port = name;
        point.point.entityPort = name;
        point.point.width = f.width();
      }
      m_outputs.push_back(point);
    }
  }
  if (valid || channel) {
    std::vector<CPortOut*> plain;
    for (CPortOut* unit : model->GetOutputPorts())
      if (!unit->hasOwnUniquePath()) plain.push_back(unit);
    // A model may have valid or channel but no plain data output. A bare unit then carries them,
    // so that the two signals still leave the model.
    if (plain.empty()) {
      CPortOut* unit = model->addBareOutput("valid_channel");
      if (m_unscheduledModel) unit->SetUnscheduled(true);
      plain.push_back(unit);
    }
    for (CPortOut* unit : plain) {
      if (valid) unit->getInPort(CPortOut::I_VALID)->Connect(static_cast<CNet*>(valid->getConnection()));
      if (channel) unit->getInPort(CPortOut::I_CHAN)->Connect(static_cast<CNet*>(channel->getConnection()));
    }
    // All plain units read the same valid and channel nets, but an interface point can name one
    // unit only. The points refer to the first, in model order.
    const CPortOut* first = plain.front();
    for (Point& point : m_outputs) {
      if (point.kind == Point::DATA || point.boundary) continue;
      const bool isValid = point.kind == Point::VALID;
      point.point.unit = first->GetName();
      point.point.port = first->getInPort(isValid ? CPortOut::I_VALID : CPortOut::I_CHAN)->getName();
      point.point.entityPort = isValid ? "qv" : "qc";
      point.point.width = isValid ? 1 : 8;
    }
  }
  // Null for nested instances, which precreate translates without an interface record; a parent
  // reaches them through the ordered data lists instead.
  if (m_iface) {
    // Entity ports of boundary units' valid and channel, as the writer names
    // them.
    if (!m_boundaryWires.empty() || !m_boundaryPorts.empty()) {
      // Taken after all units exist. The names "xv", "xc", "qv" and "qc" set while the boundary
      // units were built are placeholders when there are several units; here they are replaced by
      // the names of the group whose unit has the same name. Without a matching group the
      // placeholder stays.
      const ModelInterface iface = ModelInterface::of(*m_in.model, m_in.model->GetFileName());
      auto fix = [&](Point& p, bool input) {
        if (!p.boundary || p.kind == Point::DATA) return;
        const bool isValid = p.kind == Point::VALID;
        for (const ModelInterface::InGroup& g : iface.inputGroups)
          if (input && g.unit && g.unit->GetName() == p.point.unit) p.point.entityPort = isValid ? g.valid : g.channel;
        for (const ModelInterface::Group& g : iface.groups)
          if (!input && g.unit && g.unit->GetName() == p.point.unit) p.point.entityPort = isValid ? g.valid : g.channel;
      };
      for (Point& p : m_inputs) fix(p, true);
      for (Point& p : m_outputs) fix(p, false);
    }
    // The recorded order is that of m_inputs: boundary points first, as boundaryInputs ran before
    // the loop over the remaining wires, then the rest in block and wire order. The outputs follow
    // the same scheme.
    for (const Point& p : m_inputs) m_iface->inputs.push_back(p.point);
    for (const Point& p : m_outputs) m_iface->outputs.push_back(p.point);
  }
}

// Works in two stages. The first sorts the input wires into one record per boundary block that
// reads them, the second makes a unit from each record with its ports in final order. The split is
// needed because addBoundaryUnit wants all data names at once, while a record may collect wires
// from several input blocks.
void Translator::boundaryInputs() {
  const vorsk::Value* inputType = vorsk::A_INPUT_BLOCK.get(m_ctx).get_ptr();
  const vorsk::Value* validPort = vorsk::A_PORT_VALID.get(m_ctx).get_ptr();
  const vorsk::Value* channelPort = vorsk::A_PORT_CHANNEL.get(m_ctx).get_ptr();
  const vorsk::Value* packetPort = vorsk::A_PORT_PACKET_BEGIN.get(m_ctx).get_ptr();
  // Components: the index of each wire's original wire among the input
  // blocks' wires (blocks in name order, wires in wire order).
  std::map<const vorsk::Wire*, int> component;
  std::vector<std::pair<const vorsk::Block*, const vorsk::Value*>> originals;
  // The boundary block each wire reaches first, and its role there.
  struct Unit {
    // The record of one boundary block before its unit is made. The flag tells a channel-in block,
    // which can have valid and channel, from a signal-in block, which has data and perhaps a
    // packet begin.
    const vorsk::Block* block = nullptr;
    bool port = false;
    const vorsk::Wire* valid = nullptr;
    const vorsk::Wire* channel = nullptr;
    const vorsk::Wire* packet = nullptr;
    std::vector<std::pair<PortOrder, const vorsk::Wire*>> data;
  };
  std::vector<Unit> units;
  std::map<const vorsk::Block*, std::size_t> unitOf;
  std::vector<const vorsk::Wire*> wires;
  for (const vorsk::Block& block : *m_in.kit) {
    if (param(block, vorsk::A_BLOCK_TYPE) != inputType) continue;
    for (const vorsk::Wire& wire : block) {
      wires.push_back(&wire);
      // Elements of one unrolled wire share an index. Wires (a, 0), (a, 1) and b of the first
      // input block get 0, 0 and 1; a wire named a in another input block gets a new index,
      // because the block is part of the key.
      const std::pair<const vorsk::Block*, const vorsk::Value*> key{&block, originalName(wire.getName())};
      auto at = std::find(originals.begin(), originals.end(), key);
      if (at == originals.end()) at = originals.insert(originals.end(), key);
      component[&wire] = static_cast<int>(at - originals.begin());
      long appearance = 0;
      for (const vorsk::Port& consumer : wire.ports()) {
        const vorsk::Block& b = consumer.getBlock();
        const bool channelIn = isParam(b, vorsk::A_BLOCK_TYPE, vorsk::A_CHANNEL_IN_BLOCK);
        // A boundary block without a path is passed over here, and the search goes on with the
        // wire's next consumer. A wire for which none qualifies is left to interfaceInputs.
        if ((!channelIn && !isParam(b, vorsk::A_BLOCK_TYPE, vorsk::A_SIGNAL_IN_BLOCK)) || !hasPath(b)) continue;
        auto [it, fresh] = unitOf.emplace(&b, units.size());
        if (fresh) {
          units.emplace_back();
          units.back().block = &b;
          units.back().port = channelIn;
        }
        Unit& u = units[it->second];
        const vorsk::Value* name = consumer.getName().get_ptr();
        if (channelIn && name == validPort)
          u.valid = &wire;
        else if (channelIn && name == channelPort)
          u.channel = &wire;
        else if (name == packetPort)
          u.packet = &wire;
        else
          u.data.emplace_back(portOrder(consumer.getName(), appearance++), &wire);
        // Marking the wire keeps interfaceInputs from making a second port for it. The break then
        // gives the wire to the first qualifying consumer alone, so an input wire never appears in
        // two units even when several boundary blocks read it.
        m_boundaryWires.insert(&wire);
        break;
      }
    }
  }
  auto* model = static_cast<KitCoreModel*>(m_in.model);
  // Units in the order of the first wire that reaches them.
  std::set<std::size_t> made;
  for (const vorsk::Wire* first : wires) {
    // The number of units serves as "not found". The inner loop stops at the first unit that holds
    // the wire in any role.
    std::size_t index = units.size();
    for (std::size_t k = 0; k < units.size() && index == units.size(); ++k) {
      const Unit& u = units[k];
      bool has = u.valid == first || u.channel == first || u.packet == first;
      for (const auto& d : u.data) has = has || d.second == first;
      if (has) index = k;
    }
    // Two reasons to go on: the wire reaches no boundary block, or its unit was already made for
    // an earlier wire. The test for the first must come first, since otherwise the index past the
    // end would be entered as made.
    if (index == units.size() || !made.insert(index).second) continue;
    Unit& u = units[index];
    // The sort is stable, so wires whose port orders are equal keep the order in which they were
    // found.
    std::stable_sort(u.data.begin(), u.data.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const vorsk::Wire*> data;
    for (const auto& d : u.data) data.push_back(d.second);
    if (u.packet) data.push_back(u.packet);
    std::vector<std::string> names;
    // One name per data port, in port order. The addPoint calls below use the same index i for
    // data, names and unit ports, so the three must not be reordered separately after this point.
    for (const vorsk::Wire* wire : data) names.push_back(m_names.claim(kitNameText(wire->getName())));
    CInOutBase* unit = model->addBoundaryUnit(nameOf(*u.block), true, u.port, names);
    unit->setUniquePath(textParam(*u.block, vorsk::A_SIMULINK_PATH));
    // Gives one output port of the unit its net, its signal and its interface point. The port
    // index selects valid, channel or a data port; data takes the format of the kit wire, while
    // valid and channel are fixed at 1 and 8 bits.
    auto addPoint = [&](const vorsk::Wire* wire, int portIndex, Point::Kind kind, const std::string& entity) {
      CFuncUnit::Port* port = unit->getOutPort(portIndex);
      const Format f = kind == Point::DATA ? formatOf(*wire) : Format::fixed(kind == Point::VALID ? 1 : 8, 0, false);
      if (kind == Point::DATA) port->setFormat(f);
      auto* net = new CNet(m_in.model);
      net->SetWidth(f.width());
      net->NameAfterSignal(kind == Point::DATA ? entity : unit->GetName() + (kind == Point::VALID ? "_v" : "_c"));
      port->Connect(net);
      unit->setComponent(port->getName(), component.at(wire));
      auto* s = new vorsk::Signal(m_in.model, net, typeOf(f), entity, unit->GetName());
      // A data signal was made in exactly the wire's format and can be stored directly. The format
      // of a valid or channel signal is chosen above without looking at the wire, so that signal
      // goes through bind.
      if (kind == Point::DATA)
        m_in.wires[wire] = s;
      else
        bind(wire, s);
      if (kind == Point::DATA) m_in.dataInputs.push_back(wire->getName());
      Point point;
      point.wire = wire;
      point.kind = kind;
      point.boundary = true;
      point.point.name = wire->getName();
      point.point.type = m_g.types.getType(*wire, m_in.chain);
      point.point.unit = unit->GetName();
      point.point.port = port->getName();
      point.point.entityPort = entity;
      point.point.width = f.width();
      m_inputs.push_back(point);
    };
    if (u.port) {
      if (u.valid) addPoint(u.valid, CPortIn::O_VALID, Point::VALID, "xv");
      if (u.channel) addPoint(u.channel, CPortIn::O_CHAN, Point::CHANNEL, "xc");
    }
    for (std::size_t i = 0; i < data.size(); ++i)
      addPoint(data[i], unit->firstDataPort() + static_cast<int>(i), Point::DATA, names[i]);
  }
}

// The counterpart of boundaryInputs. An output port has a single driver, so there is no search
// among consumers, and units are made in the order in which the output ports first lead to their
// block. Called at the end of the translation, as it reads the drivers' signals.
void Translator::boundaryOutputs() {
  const vorsk::Value* outputType = vorsk::A_OUTPUT_BLOCK.get(m_ctx).get_ptr();
  const vorsk::Value* validWire = vorsk::A_WIRE_VALID.get(m_ctx).get_ptr();
  const vorsk::Value* channelWire = vorsk::A_WIRE_CHANNEL.get(m_ctx).get_ptr();
  const PureValueRef ignore = vorsk::A_SCHEDULE_DOMAIN_IGNORE.get(m_ctx);
  std::map<const vorsk::Port*, int> component;
  std::vector<std::pair<const vorsk::Block*, const vorsk::Value*>> originals;
  struct Unit {
    const vorsk::Block* block = nullptr;
    bool port = false;
    const vorsk::Port* valid = nullptr;
    const vorsk::Port* channel = nullptr;
    std::vector<std::pair<PortOrder, const vorsk::Port*>> data;
  };
  std::vector<Unit> units;
  std::map<const vorsk::Block*, std::size_t> unitOf;
  for (const vorsk::Block& block : *m_in.kit) {
    if (param(block, vorsk::A_BLOCK_TYPE) != outputType) continue;
    long appearance = 0;
    for (const vorsk::Port& port : block.ports()) {
      const std::pair<const vorsk::Block*, const vorsk::Value*> key{&block, originalName(port.getName())};
      auto at = std::find(originals.begin(), originals.end(), key);
      if (at == originals.end()) at = originals.insert(originals.end(), key);
      component[&port] = static_cast<int>(at - originals.begin());
      const vorsk::Wire& wire = port.getWire();
      const vorsk::Block& b = wire.getBlock();
      const bool channelOut = isParam(b, vorsk::A_BLOCK_TYPE, vorsk::A_CHANNEL_OUT_BLOCK);
      // A port that is driven by some other block, or by a boundary block without a path, is not
      // marked and gets a plain output unit in interfaceOutputs.
      if ((!channelOut && !isParam(b, vorsk::A_BLOCK_TYPE, vorsk::A_SIGNAL_OUT_BLOCK)) || !hasPath(b)) continue;
      auto [it, fresh] = unitOf.emplace(&b, units.size());
      if (fresh) {
        units.emplace_back();
        units.back().block = &b;
        units.back().port = channelOut;
      }
      Unit& u = units[it->second];
      const vorsk::Value* name = wire.getName().get_ptr();
      // The unit has one valid and one channel port. If a second output port reads the same valid
      // wire, the test on u.valid sends it to the data signals, so it still gets a port and a name
      // of its own; channel works alike.
      if (channelOut && name == validWire && !u.valid)
        u.valid = &port;
      else if (channelOut && name == channelWire && !u.channel)
        u.channel = &port;
      else
        u.data.emplace_back(portOrder(wire.getName(), appearance++), &port);
      m_boundaryPorts.insert(&port);
    }
  }
  const vorsk::Value* packetWire = vorsk::A_WIRE_PACKET_BEGIN.get(m_ctx).get_ptr();
  auto* model = static_cast<KitCoreModel*>(m_in.model);
  for (Unit& u : units) {
    // A channel-out block records every signal it drives (valid, channel,
    // data in port order, a packet begin last), whether or not the
    // subsystem's outports read it; its unit carries the same signals, so
    // that the bench finds each recorded column on the entity.
    const vorsk::Wire* unreadValid = nullptr;
    const vorsk::Wire* unreadChannel = nullptr;
    const vorsk::Wire* packet = nullptr;
    const vorsk::Port* packetPort = nullptr;
    std::vector<std::pair<PortOrder, const vorsk::Wire*>> unread;
    // Signal-out blocks skip this step: their units carry just the signals that output ports read.
    if (u.port) {
      long appearance = static_cast<long>(u.data.size());
      for (const vorsk::Wire& wire : *u.block) {
        const vorsk::Value* name = wire.getName().get_ptr();
        bool read = false;
        // Compared by wire, not by name, because an output port may have a name unlike that of the
        // wire it reads.
        for (const auto& d : u.data) read = read || &d.second->getWire() == &wire;
        if (name == validWire) {
          if (!u.valid) unreadValid = &wire;
        } else if (name == channelWire) {
          if (!u.channel) unreadChannel = &wire;
        } else if (name == packetWire) {
          packet = &wire;
          // Read by an outport, it keeps the outport's name and still goes
          // last.
          for (const auto& d : u.data)
            if (!packetPort && &d.second->getWire() == &wire) packetPort = d.second;
          // The packet begin is appended after the sort below, so it must leave this list first;
          // otherwise it would become a port twice.
          std::erase_if(u.data, [&](const auto& d) { return &d.second->getWire() == &wire; });
        } else if (!read) {
          unread.emplace_back(portOrder(wire.getName(), appearance++), &wire);
        }
      }
    }
    // Data signals: those the outports read and the unread ones, in port
    // order; a null port marks an unread wire.
    std::vector<std::tuple<PortOrder, const vorsk::Port*, const vorsk::Wire*>> data;
    for (const auto& [order, kitPort] : u.data) data.emplace_back(order, kitPort, &kitPort->getWire());
    for (const auto& [order, wire] : unread) data.emplace_back(order, nullptr, wire);
    // Example: output ports read wires 0 and 2, and wire 1 is unread. The merged list has 0 and 2
    // first, then 1, and the sort puts the unread wire between the two, so the port positions
    // match the block and not the choice of what is read.
    std::stable_sort(data.begin(), data.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    // Added behind the sorted entries on purpose. The empty order has number 0 and would move the
    // packet begin to the front if it took part in the sort.
    if (packet) data.emplace_back(PortOrder{}, packetPort, packet);
    // A signal that an outport reads keeps the outport's name; an unread one
    // is named after its block and wire.
    std::vector<std::string> names;
    for (const auto& [order, kitPort, wire] : data)
      names.push_back(m_names.claim(kitPort ? kitNameText(kitPort->getName())
                                            : nameOf(*u.block) + "_" +
                                                  (wire == packet ? std::string("pb") : kitNameText(wire->getName()))));
    CInOutBase* unit = model->addBoundaryUnit(nameOf(*u.block), false, u.port, names);
    unit->setUniquePath(textParam(*u.block, vorsk::A_SIMULINK_PATH));
    // One flag for the whole unit: a single connected output port in the ignored domain takes the
    // unit with all its signals out of the schedule. Unread signals do not influence it, as they
    // have no output port whose domain could be asked.
    bool unscheduled = m_unscheduledModel;
    auto addPoint = [&](const vorsk::Port* kitPort, int portIndex, Point::Kind kind, const std::string& entity) {
      CFuncUnit::Port* port = unit->getInPort(portIndex);
      const Format f = kind == Point::DATA ? formatOf(*kitPort) : Format::fixed(kind == Point::VALID ? 1 : 8, 0, false);
      // The driver's signal is brought to the format of the output port, which may differ from
      // that of the wire, before the unit reads it.
      vorsk::Signal* s = cut(signalOf(kitPort->getWire()), f, entity + "_cut");
      if (kind == Point::DATA) port->setFormat(f);
      port->Connect(static_cast<CNet*>(s->getConnection()));
      unit->setComponent(port->getName(), component.at(kitPort));
      if (m_g.domains.getDomain(*kitPort, m_in.chain).get_ptr() == ignore.get_ptr()) unscheduled = true;
      if (kind == Point::DATA) m_in.dataOutputs.push_back(kitPort->getName());
      Point point;
      point.port = kitPort;
      point.kind = kind;
      point.boundary = true;
      point.point.name = kitPort->getName();
      point.point.type = m_g.types.getType(*kitPort, m_in.chain);
      point.point.unit = unit->GetName();
      point.point.port = port->getName();
      point.point.entityPort = entity;
      point.point.width = f.width();
      m_outputs.push_back(point);
    };
    // An unread signal is no output of the kit model: it joins the unit
    // only, without an interface point.
    auto addUnread = [&](const vorsk::Wire* wire, int portIndex, Point::Kind kind, const std::string& entity) {
      CFuncUnit::Port* port = unit->getInPort(portIndex);
      const Format f = kind == Point::DATA ? formatOf(*wire) : Format::fixed(kind == Point::VALID ? 1 : 8, 0, false);
      vorsk::Signal* s = cut(signalOf(*wire), f, entity + "_cut");
      if (kind == Point::DATA) port->setFormat(f);
      port->Connect(static_cast<CNet*>(s->getConnection()));
    };
    if (u.port) {
      if (u.valid) addPoint(u.valid, CPortOut::I_VALID, Point::VALID, "qv");
      // An unread valid is recorded only if no output port reads the valid wire, so this call and
      // the one before exclude each other and the unit's valid port is connected once. The channel
      // pair below works the same way.
      if (unreadValid) addUnread(unreadValid, CPortOut::I_VALID, Point::VALID, "qv");
      if (u.channel) addPoint(u.channel, CPortOut::I_CHAN, Point::CHANNEL, "qc");
      if (unreadChannel) addUnread(unreadChannel, CPortOut::I_CHAN, Point::CHANNEL, "qc");
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
      const int portIndex = unit->firstDataPort() + static_cast<int>(i);
      if (const vorsk::Port* kitPort = std::get<1>(data[i]))
        addPoint(kitPort, portIndex, Point::DATA, names[i]);
      else
        addUnread(std::get<2>(data[i]), portIndex, Point::DATA, names[i]);
    }
    if (unscheduled) unit->SetUnscheduled(true);
  }
}

// Delays, registers and model blocks are placed first: their outputs are
// known before their inputs, which closes the design's feedback loops.
void Translator::precreate(const vorsk::Block& block) {
  const bool nonsRegister = m_g.nons.latencyOfNONSBlock(block) > 0;
  const std::size_t before = m_in.model->GetFuncUnits().size();
  if (isType(block, vorsk::A_DELAY_BLOCK) || isType(block, vorsk::A_REGISTER_BLOCK)) {
    // Registers move the raw bits of any format.
    int stages = 1;
    if (isType(block, vorsk::A_DELAY_BLOCK)) {
      stages = m_delayLengths.at(&block);
    } else {
      if (nonsRegister) stages = m_g.nons.latencyOfNONSBlock(block);
      // Zero is the sole initial value that gets through. Any other number is refused, and so is a
      // parameter that is present but not a number; an absent one counts as zero.
      if (const vorsk::NumberValue* init = numberParam(block, vorsk::A_REGISTER_INIT_VALUE)) {
        mpz_class value;
        init->toUpscaledMPZ(value.get_mpz_t(), true);
        if (value != 0) badParameter(block, vorsk::A_REGISTER_INIT_VALUE);
      } else if (param(block, vorsk::A_REGISTER_INIT_VALUE)) {
        badParameter(block, vorsk::A_REGISTER_INIT_VALUE);
      }
    }
    // Returns before the block is entered in m_precreated, so buildOrdered picks it up and
    // buildFanout joins its output to its input. It then no longer cuts a feedback loop: a loop
    // closed only by such a delay is reported as a combinational cycle.
    if (stages == 0) return; // a delay of length 0 is a wire
    const vorsk::Port* data = port(block, 0);
    const vorsk::Wire* out = outWire(block);
    if (!data) in(block, data, "0");
    // The output's format leads. When the block has no output wire, the data input's format is
    // used, so the unit still has a width.
    const Format f = out ? formatOf(*out) : formatOf(*data);
    // The unit sees plain unsigned bits of the same width, whether the value is signed, fractional
    // or floating point. The meaning comes back with the signal on the result net, which has the
    // type of f.
    const Format raw = Format::fixed(f.width(), 0, false);
    auto* reg = new COperator(m_in.model, m_in.model->CreateLocalName(nameOf(block), ""), Opcode::Reg, {nullptr}, {raw},
                              {raw}, nullptr);
    reg->SetStages(stages);
    reg->SetKeepsCycle(true);
    if (isType(block, vorsk::A_DELAY_BLOCK))
      if (const auto* group = dynamic_cast<const vorsk::StringValue*>(param(block, vorsk::A_MQX_SLACK_GROUP)))
        reg->SetSlackGroup(group->text());
    // Pending with f, not with raw: connectPending must compare the driver with the real format,
    // so that a driver with the same width but another binary point is adapted first and not read
    // as is.
    m_pending.push_back({reg->getInPort(0), data, f, false});
    const vorsk::Port* enable =
        isType(block, vorsk::A_REGISTER_BLOCK) ? port(block, vorsk::A_REGISTER_PORT_ENABLE) : nullptr;
    // Always listed, even without an enable port. The last field marks the entry as an enable, so
    // a null port there means the model's enable net and not a constant zero. Delays have no
    // enable port of their own and take this path.
    m_pending.push_back({reg->GetEnablePort(), enable, Format::fixed(1, 0, false), true});
    if (out) {
      auto* s = new vorsk::Signal(m_in.model, reg->GetResultNet(0), typeOf(f), nameOf(block), reg->GetName());
      reg->GetResultNet(0)->NameAfterSignal(nameOf(block));
      m_in.wires[out] = s;
    }
    m_precreated.insert(&block);
    markUnits(block, before);
    return;
  }
  if (!isType(block, vorsk::A_MODEL_BLOCK)) return;

  const vorsk::Model* referred = vorsk::getModelFromParam(block.getParam(vorsk::A_MODEL_NODE.get(m_ctx)));
  // The referred model must be found and must belong to the same design as the model being
  // translated.
  if (!referred || &referred->getDesign() != &m_in.kit->getDesign())
    OSRLA_showErrorMessage("MQX_KIT_MODEL_MISSING", {{"model", m_modelName}, {"block", nameOf(block)}});
  // Each model block translates its referred model anew, so a model that contains itself, directly
  // or through others, would never come to an end. The path of models being translated stops this
  // before the nested translation starts.
  if (std::find(m_path.begin(), m_path.end(), referred) != m_path.end())
    OSRLA_showErrorMessage(
        "MQX_KIT_RECURSIVE_MODEL",
        {{"model", m_modelName}, {"block", nameOf(block)}, {"referred", kitNameText(referred->getName())}});
  auto child = std::make_unique<Instance>();
  child->kit = referred;
  // Types and domains are looked up by chain. Extending it by this block gives each use of a model
  // its own types, so two blocks that refer to one model with different input widths get two
  // separate core models.
  child->chain = m_in.chain;
  child->chain.push_back(&block);
  auto nested = std::make_unique<KitCoreModel>(m_g.options, kitNameText(referred->getName()));
  child->model = nested.get();
  // Must be complete before the unit is made: the data lists filled by this call say which block
  // port and which block wire belong to each port of the unit.
  Translator(m_g, *child, false, m_path, nullptr).translate();
  // The unit is given the nested core model here, while child->model keeps a plain pointer to the
  // same object, so the instance's records stay usable after the release.
  auto* unit = new CModelUnit(m_in.model, m_in.model->CreateLocalName(nameOf(block), ""), nested.release());
  for (std::size_t i = 0; i < child->dataInputs.size(); ++i) {
    CFuncUnit::Port* unitPort = unit->getInPort(static_cast<int>(i));
    m_pending.push_back({unitPort, block.getPort(child->dataInputs[i]), unitPort->getFormat(), false});
  }
  for (std::size_t k = 0; k < child->dataOutputs.size(); ++k) {
    const vorsk::Wire* wire = block.getWire(child->dataOutputs[k]);
    CFuncUnit::Port* unitPort = unit->getOutPort(static_cast<int>(k));
    auto* net = new CNet(m_in.model);
    net->SetWidth(unitPort->getFormat().width());
    // Each output gets a net even if the block has no wire for it; without a wire the net is
    // simply not bound to anything.
    unitPort->Connect(net);
    if (wire)
      bind(wire, new vorsk::Signal(m_in.model, net, typeOf(unitPort->getFormat()), nameOf(block), unit->GetName()));
  }
  m_in.nested.push_back(std::move(child));
  m_precreated.insert(&block);
  markUnits(block, before);
}

// By now every block is built, so a driver's signal can be read wherever it lies, including behind
// the very unit being connected. That is how a register that feeds its own input gets its loop
// closed.
void Translator::connectPending() {
  for (const Pending& p : m_pending) {
    vorsk::Signal* s = nullptr;
    const std::string name = p.unitPort->GetUnit()->GetName() + "_in";
    if (!p.kitPort) {
      if (p.enable) {
        p.unitPort->Connect(m_in.model->GetEnableNet());
        continue;
      }
      // A model input the instance does not drive reads zero.
      s = zeroOf(p.format, name);
    } else if (p.enable) {
      s = anySet(signalOf(p.kitPort->getWire()), name);
    } else {
      s = signalOf(p.kitPort->getWire());
      const Format from = Format::of(s->getType());
      // A difference between two fixed-point formats is settled by a cut to the unit's format. If
      // either side is not fixed point, no cut applies and the block that owns the port is
      // refused.
      if (from != p.format) {
        if (!from.isFixed() || !p.format.isFixed()) unsupported(p.kitPort->getBlock());
        s = cut(s, p.format, name);
      }
    }
    p.unitPort->Connect(static_cast<CNet*>(s->getConnection()));
  }
}

// Blocks other than the interface and the pre-placed ones are built in an
// order where each block's inputs exist: Kahn's order over the model's
// block order. Blocks left over lie on a loop without a delay.
void Translator::buildOrdered() {
  const vorsk::Value* inputType = vorsk::A_INPUT_BLOCK.get(m_ctx).get_ptr();
  const vorsk::Value* outputType = vorsk::A_OUTPUT_BLOCK.get(m_ctx).get_ptr();
  std::vector<const vorsk::Block*> blocks;
  std::unordered_map<const vorsk::Block*, std::size_t> index;
  for (const vorsk::Block& block : *m_in.kit) {
    const vorsk::Value* type = param(block, vorsk::A_BLOCK_TYPE);
    // Blocks left out here do not enter the index, and the count below ignores ports that read
    // them. Their signals exist already, so a loop through a register does not hold up the blocks
    // that follow it.
    if (type == inputType || type == outputType || m_precreated.count(&block)) continue;
    index[&block] = blocks.size();
    blocks.push_back(&block);
  }
  std::vector<int> waiting(blocks.size(), 0);
  std::vector<std::vector<std::size_t>> users(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i)
    for (const vorsk::Port& p : blocks[i]->ports()) {
      auto it = index.find(&p.getWire().getBlock());
      if (it == index.end()) continue;
      // Ports are counted, not distinct drivers, and the user list gets an entry per port as well.
      // If A drives both inputs of B, B waits for 2 and stands twice in A's list; building A takes
      // the count from 2 to 1 to 0, and B is queued once.
      ++waiting[i];
      users[it->second].push_back(i);
    }
  std::deque<std::size_t> ready;
  // Filled in block order and served first in, first out, so the same model gives the same build
  // order, and with it the same order of units, each time.
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (waiting[i] == 0) ready.push_back(i);
  std::size_t built = 0;
  while (!ready.empty()) {
    const std::size_t i = ready.front();
    ready.pop_front();
    buildBlock(*blocks[i]);
    ++built;
    for (std::size_t u : users[i])
      if (--waiting[u] == 0) ready.push_back(u);
  }
  if (built == blocks.size()) return;
  // Blocks that merely depend on a loop also keep a count above zero. The first one in block order
  // is reported, so the named block may lie behind the loop and not on it.
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (waiting[i] > 0)
      OSRLA_showErrorMessage("MQX_COMBINATIONAL_CYCLE", {{"model", m_modelName}, {"unit", nameOf(*blocks[i])}});
}

void Translator::buildBlock(const vorsk::Block& block) {
  const std::size_t before = m_in.model->GetFuncUnits().size();
  // Every port needs a type.
  for (const vorsk::Port& p : block.ports()) formatOf(p);
  const vorsk::Value* ownType = param(block, vorsk::A_BLOCK_TYPE);
  // The factory is searched under the block's own type, while the row goes by the kit twin's type.
  // A block with a twin can thus have a factory of its own and still fall back to the row of the
  // plain kit block.
  const auto [factory, flagged] =
      m_g.context.getUnitFactory(vorsk::ValueRefBase<const vorsk::Value>(vorsk::FromPtr<const vorsk::Value>(ownType)));
  const vorsk::Value* row = rowType(block);
  const bool hasRow = m_g.rows.count(row) > 0;
  const bool floating = hasFloat(block);
  // A reinterpreting cast moves the raw bits of any format: it is never the
  // value conversion that the cast block's factory builds.
  const bool reinterpreting =
      isType(block, vorsk::A_CAST_BLOCK) && isParam(block, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP);
  // An unflagged factory wins over a row. A flagged one is used only if the block has
  // floating-point signals or there is no row, so a fixed-point block with both goes to its row. A
  // reinterpreting cast skips factories in either case.
  if (factory && !reinterpreting && (!flagged || floating || !hasRow)) {
    buildByFactory(block, *factory);
  } else if (hasRow) {
    // The rows compute on fixed-point values; a reinterpreting cast moves
    // the raw bits of any format, and the pass-through blocks move values.
    Build build = nullptr;
    // Types are compared by pointer, in the form they have in this context. The loop does not stop
    // at a match, so a type listed twice would use its last entry.
    for (const auto& [key, fn] : rowTable())
      if (static_cast<const vorsk::Value*>(key->get(m_ctx).get_ptr()) == row) build = fn;
    const bool raw =
        build == &Translator::passThrough || build == &Translator::buildOperator ||
        (build == &Translator::buildCast && isParam(block, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP));
    // Refuses two cases: a type that has a row but no builder, and floating-point signals on a row
    // that calculates in fixed point.
    if (!build || (floating && !raw)) unsupported(block);
    (this->*build)(block);
  } else {
    unsupported(block);
  }
  markUnits(block, before);
}

// The factory makes the unit and reports which block port or wire stands behind each of its data
// ports; the connections are made here. The port and wire lists are kept in the same order as the
// formats passed in, so a reported index fits both.
void Translator::buildByFactory(const vorsk::Block& block, vorsk::CModelGenContext::UnitFactory& factory) {
  BlockFormats formats;
  std::vector<const vorsk::Port*> ports;
  std::vector<const vorsk::Wire*> wires;
  for (const vorsk::Port& p : block.ports()) {
    ports.push_back(&p);
    formats.ports.push_back(formatOf(p));
  }
  for (const vorsk::Wire& w : block) {
    wires.push_back(&w);
    formats.wires.push_back(formatOfKitType(m_g.types.getType(w, m_in.chain), m_ctx));
  }
  const FactoryRun run =
      driveUnitFactory(factory, block, formats, m_in.model, m_in.model->CreateLocalName(nameOf(block), ""));
  if (!run.unit) unsupported(block);
  const std::vector<int> dataIn = run.unit->GetDataInputPorts();
  const std::vector<int> dataOut = run.unit->GetDataOutputPorts();
  for (int i = 0; i < run.numInputs && i < static_cast<int>(dataIn.size()); ++i) {
    const FactoryRun::InputMapping& m = run.inputs[static_cast<std::size_t>(i)];
    const vorsk::Port* kitPort = nullptr;
    // A key names the kit port directly and takes precedence over an index. If neither leads to a
    // port, the null pointer goes on to in(), which receives the unit input's number as the text
    // for it.
    if (m.key.valid())
      kitPort = block.getPort(vorsk::to_pure(m.key));
    else if (m.blockInput >= 0 && m.blockInput < static_cast<int>(ports.size()))
      kitPort = ports[static_cast<std::size_t>(m.blockInput)];
    vorsk::Signal* s = in(block, kitPort, ("unit input " + std::to_string(i)).c_str());
    CFuncUnit::Port* unitPort = run.unit->getInPort(dataIn[static_cast<std::size_t>(i)]);
    // A unit port whose format was left open takes that of the kit signal. This has to happen
    // before the comparison, which would otherwise see a mismatch and refuse the block.
    if (unitPort->getFormat().kind == Format::NONE) unitPort->setFormat(Format::of(s->getType()));
    if (Format::of(s->getType()) != unitPort->getFormat()) {
      if (!unitPort->getFormat().isFixed() || !Format::of(s->getType()).isFixed()) unsupported(block);
      s = cut(s, unitPort->getFormat(), nameOf(block) + "_in");
    }
    unitPort->Connect(static_cast<CNet*>(s->getConnection()));
  }
  for (int k = 0; k < run.numOutputs && k < static_cast<int>(dataOut.size()); ++k) {
    const FactoryRun::OutputMapping& m = run.outputs[static_cast<std::size_t>(k)];
    const vorsk::Wire* wire = nullptr;
    if (m.key.valid())
      wire = block.getWire(vorsk::to_pure(m.key));
    else if (m.blockOutput >= 0 && m.blockOutput < static_cast<int>(wires.size()))
      wire = wires[static_cast<std::size_t>(m.blockOutput)];
    CFuncUnit::Port* unitPort = run.unit->getOutPort(dataOut[static_cast<std::size_t>(k)]);
    // An open output takes the format of its wire, so the net can be given a width. With a format
    // fixed by the factory, the unit's own format is kept and the wire is compared with it below.
    if (unitPort->getFormat().kind == Format::NONE && wire) unitPort->setFormat(formatOf(*wire));
    const Format f = unitPort->getFormat();
    auto* net = new CNet(m_in.model);
    net->SetWidth(f.width());
    unitPort->Connect(net);
    if (!wire) continue;
    const Format wf = formatOf(*wire);
    // Two different fixed-point formats are let through, as the signal then carries the unit's
    // format into bind. Any other difference, such as between two floating-point formats, is
    // refused.
    if (wf != f && (!wf.isFixed() || !f.isFixed())) unsupported(block);
    bind(wire, new vorsk::Signal(m_in.model, net, typeOf(f), nameOf(block), run.unit->GetName()));
  }
}

// Each wire carries the value of the block's port of the same name (a
// channel block's valid, channel and packet-begin wires those of its valid,
// channel and packet-begin ports).
void Translator::passThrough(const vorsk::Block& block) {
  using namespace vorsk;
  // No unit is made on this path: a wire simply shares the signal of its source port. The table is
  // needed because valid, channel and packet begin have different keys as wires and as ports; for
  // a numbered wire such as 2 the port 2 is found by the same name.
  const std::pair<const StaticString*, const StaticString*> renamed[] = {
      {&A_WIRE_VALID, &A_PORT_VALID}, {&A_WIRE_CHANNEL, &A_PORT_CHANNEL}, {&A_WIRE_PACKET_BEGIN, &A_PORT_PACKET_BEGIN}};
  for (const Wire& wire : block) {
    PureValueRef source = wire.getName();
    for (const auto& [w, p] : renamed)
      if (wire.getName().get_ptr() == static_cast<const Value*>(w->get(m_ctx).get_ptr())) source = p->get(m_ctx);
    const Port* from = block.getPort(source);
    if (!from) continue; // read later as an unsupported wire
    bind(&wire, signalOf(from->getWire()));
  }
}

void Translator::buildFanout(const vorsk::Block& block) {
  // All output wires share the one input signal, so no unit and no delay is added. Delays of
  // length 0 arrive here too.
  vorsk::Signal* x = in(block, port(block, 0), "0");
  for (const vorsk::Wire& wire : block) bind(&wire, x);
}

// ---------------------------------------------------------------- builder nodes

// The node the block stands for, as the builder makes it on a generation
// model: its operands read in their recorded formats (an operand of width 0
// has no wire and reads a constant of no bits), its enable the block's
// "mqxEnable" input or the model's enable, its results on the block's
// numbered wires, which the kit types exactly as recorded.
void Translator::buildOperator(const vorsk::Block& b) {
  KitOperator op;
  std::string bad;
  // On failure the name of the offending parameter comes back in bad, and the message shows its
  // value as stored in the block.
  if (!readKitOperator(b, op, bad)) {
    OSRLA_showErrorMessage("MQX_KIT_PARAMETER",
                           {{"model", m_modelName},
                            {"block", nameOf(b)},
                            {"type", typeText(b)},
                            {"parameter", bad},
                            {"value", valueText(b.findParam(vorsk::StringValue::get(bad, m_ctx).get_ptr()))}});
  }
  auto refuse = [&](const vorsk::StaticString& key) { badParameter(b, key); };
  std::vector<CNet*> nets;
  for (std::size_t i = 0; i < op.operands.size(); ++i) {
    const vorsk::Port* p = port(b, static_cast<int>(i));
    if (op.operands[i].width() == 0) {
      // An operand without bits must not have a port, as there is nothing it could read. The
      // constant unit made for it keeps the operand positions intact, so operand i of the node is
      // still entry i of nets.
      if (p) refuse(vorsk::A_MQX_OPERAND_FORMATS);
      auto* none = new COperator(m_in.model, m_in.model->CreateLocalName(nameOf(b) + "_none", ""), Opcode::Const, {},
                                 {}, {Format::fixed(0, 0, false)}, m_in.model->GetEnableNet());
      none->setValues(std::vector<simulation::MPZ>(1));
      nets.push_back(none->GetResultNet(0));
      continue;
    }
    vorsk::Signal* s = in(b, p, std::to_string(i).c_str());
    // Only the widths are compared. The node reads the raw bits in the recorded operand format, so
    // a signed 16-bit signal may feed an unsigned 16-bit operand without a cut, while 15 bits are
    // refused.
    if (Format::of(s->getType()).width() != op.operands[i].width()) refuse(vorsk::A_MQX_OPERAND_FORMATS);
    nets.push_back(static_cast<CNet*>(s->getConnection()));
  }
  // The model's enable is the default and is replaced when the block has an enable input. That
  // input must have exactly one bit; it is connected directly, without the conversion that
  // connectPending applies to a register's enable.
  CNet* enable = m_in.model->GetEnableNet();
  if (const vorsk::Port* e = port(b, vorsk::A_MQX_PORT_ENABLE)) {
    vorsk::Signal* s = signalOf(e->getWire());
    if (Format::of(s->getType()).width() != 1) refuse(vorsk::A_MQX_PORT_ENABLE);
    enable = static_cast<CNet*>(s->getConnection());
  }
  auto* node = new COperator(m_in.model, m_in.model->CreateLocalName(nameOf(b), ""), op.opcode, nets, op.operands,
                             op.results, enable, op.subOp);
  node->setInts(op.ints);
  node->setValues(op.values);
  node->setFlag(op.flag);
  for (std::size_t k = 0; k < op.results.size(); ++k) {
    const vorsk::Wire* wire = b.getWire(vorsk::NumberValue::get(static_cast<int>(k), m_ctx));
    // A result without a wire is not used in the kit model and is left unbound; the remaining
    // results keep their numbers.
    if (!wire) continue;
    // Results are stricter than operands: the whole format must agree, not just the width, and a
    // result without bits may not have a wire. Because of this exact match the signal can be
    // stored for the wire directly, without bind.
    if (op.results[k].width() == 0 || formatOf(*wire) != op.results[k]) refuse(vorsk::A_MQX_RESULT_FORMATS);
    node->GetResultNet(static_cast<int>(k))->NameAfterSignal(nameOf(b));
    m_in.wires[wire] = new vorsk::Signal(m_in.model, node->GetResultNet(static_cast<int>(k)), typeOf(op.results[k]),
                                         nameOf(b), node->GetName());
  }
}

} // namespace gnu::visibility("hidden")]]kitgen
} // namespace mqx
