// Core models from design-kit models: the instance translation.

#include "mqx_common/kit_generator.h"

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

using namespace kitparam;
using vorsk::PureValueRef;
using RefChain = std::vector<const vorsk::Block*>;

namespace {

// ---------------------------------------------------------------- kit values

// The exact value m * 2^-f of a number.
struct Exact {
  mpz_class m;
  int f = 0;
};

Exact exactOf(const vorsk::NumberValue& number) {
  Exact e;
  e.f = number.toUpscaledMPZ(e.m.get_mpz_t(), true);
  return e;
}

// The raw pattern of a value cut into a fixed-point format: the floor at
// its least significant bit, modulo 2^w.
mpz_class cutRaw(const Exact& value, const Format& format) {
  mpz_class raw = value.m;
  const int shift = format.f - value.f;
  if (shift >= 0)
    mpz_mul_2exp(raw.get_mpz_t(), raw.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
  else
    mpz_fdiv_q_2exp(raw.get_mpz_t(), raw.get_mpz_t(), static_cast<mp_bitcnt_t>(-shift));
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
  mpz_class scaled = value.m;
  const int shift = format.f - value.f;
  if (shift >= 0) {
    scaled <<= static_cast<mp_bitcnt_t>(shift);
  } else {
    if (!mpz_divisible_2exp_p(scaled.get_mpz_t(), static_cast<mp_bitcnt_t>(-shift))) return false;
    scaled >>= static_cast<mp_bitcnt_t>(-shift);
  }
  const int w = format.width();
  if (w < 1) return false;
  mpz_class low = 0, high = 1;
  high <<= static_cast<mp_bitcnt_t>(format.s ? w - 1 : w);
  if (format.s) low = -high;
  if (scaled < low || scaled >= high) return false;
  mpz_fdiv_r_2exp(raw.get_mpz_t(), scaled.get_mpz_t(), static_cast<mp_bitcnt_t>(w));
  return true;
}

bool isNumberName(const PureValueRef& name) { return dynamic_cast<const vorsk::NumberValue*>(name.get_ptr()) != nullptr; }

// ---------------------------------------------------------------- the core model

// A generated model: a CSynth that may hold interface units without data
// (a valid and channel input when every data input is elsewhere).
class KitCoreModel : public CSynth {
public:
  using CSynth::CSynth;
  CPortIn* addBareInput(const std::string& name) {
    auto* unit = new CPortIn(this, CreateLocalName(name, ""), {});
    RegisterInputUnit(unit);
    return unit;
  }
  CPortOut* addBareOutput(const std::string& name) {
    auto* unit = new CPortOut(this, CreateLocalName(name, ""), {});
    RegisterOutputUnit(unit);
    return unit;
  }
  // The units of boundary blocks: named after the block (numbered apart),
  // the data ports named as given.
  CInOutBase* addBoundaryUnit(const std::string& name, bool input, bool port, const std::vector<std::string>& data) {
    const std::string unitName = CreateLocalName(SanitiseName(name), "");
    if (input && port) {
      auto* unit = new CPortIn(this, unitName, data);
      RegisterInputUnit(unit);
      return unit;
    }
    if (input) {
      auto* unit = new CGPIn(this, unitName, data);
      RegisterInputUnit(unit);
      return unit;
    }
    if (port) {
      auto* unit = new CPortOut(this, unitName, data);
      RegisterOutputUnit(unit);
      return unit;
    }
    auto* unit = new CGPOut(this, unitName, data);
    RegisterOutputUnit(unit);
    return unit;
  }
};

// The order of a boundary block's data ports: numbered ports by number,
// unrolled ports (n, i) after n's place by element, others last in their
// order of appearance.
struct PortOrder {
  long number = 0;
  long element = -1;
  long appearance = 0;
  bool operator<(const PortOrder& o) const {
    return std::tie(number, element, appearance) < std::tie(o.number, o.element, o.appearance);
  }
};

PortOrder portOrder(const PureValueRef& name, long appearance) {
  PortOrder order;
  order.appearance = appearance;
  order.number = std::numeric_limits<long>::max();
  auto numberOf = [](const vorsk::Value* v, long& out) {
    const auto* n = dynamic_cast<const vorsk::NumberValue*>(v);
    if (!n || !n->isInt()) return false;
    out = n->toInt();
    return true;
  };
  if (numberOf(name.get_ptr(), order.number)) return order;
  if (const auto* tuple = dynamic_cast<const vorsk::TupleValue*>(name.get_ptr()))
    if (tuple->size() == 2 && numberOf(tuple->at(0).get_ptr(), order.number)) {
      if (!numberOf(tuple->at(1).get_ptr(), order.element)) order.element = appearance;
      return order;
    }
  order.number = std::numeric_limits<long>::max();
  return order;
}

// The original name of an unrolled wire or port ((n, i) gives n).
const vorsk::Value* originalName(const PureValueRef& name) {
  if (const auto* tuple = dynamic_cast<const vorsk::TupleValue*>(name.get_ptr()))
    if (tuple->size() == 2) return tuple->at(0).get_ptr();
  return name.get_ptr();
}

// What one generation shares between the instances it translates.
struct Generation {
  vorsk::CModelGenContext& context;
  vorsk::GlobalTypePass& types;
  const vorsk::DomainAnalysisInfo& domains;
  vorsk::Context* ctx;
  vorsk::NONSBlockMap nons;
  const CModelOptions* options = nullptr;
  // The block types with a row of their own (by value).
  std::unordered_set<const vorsk::Value*> rows;
};

// One translated instance.
struct Instance {
  const vorsk::Model* kit = nullptr;
  RefChain chain;
  CModel* model = nullptr;
  std::unordered_map<const vorsk::Wire*, vorsk::Signal*> wires;
  // The net of each wire, kept after the signals are gone.
  std::unordered_map<const vorsk::Wire*, const CNet*> nets;
  // The kit names of the data inputs and outputs in the order of the core
  // model's data ports (what a CModelUnit's ports stand for).
  std::vector<PureValueRef> dataInputs;
  std::vector<PureValueRef> dataOutputs;
  // Blocks that carry a schedule query key, with the units made for them.
  std::vector<std::pair<const vorsk::Block*, std::vector<CFuncUnit*>>> queries;
  ModelDatabase::GroupDelays groupDelays;
  // The units that hold IP blocks, by block name.
  std::vector<std::pair<PureValueRef, ModelDatabase::IpCorrespondence>> ipBlocks;
  std::vector<std::unique_ptr<Instance>> nested;
};

// A root's interface as the generation records it.
struct Interface {
  std::vector<GeneratedCore::InterfacePoint> inputs;
  std::vector<GeneratedCore::InterfacePoint> outputs;
};

class Translator {
public:
  Translator(Generation& g, Instance& instance, bool root, std::vector<const vorsk::Model*> path, Interface* iface)
      : m_g(g), m_in(instance), m_root(root), m_path(std::move(path)), m_iface(iface), m_ctx(g.ctx),
        m_modelName(kitNameText(instance.kit->getName())) {
    m_path.push_back(instance.kit);
  }

  void translate();

  using Build = void (Translator::*)(const vorsk::Block&);
  // The rows: each block type with a node of its own and how it is built.
  static const std::vector<std::pair<const vorsk::StaticString*, Build>>& rowTable();

private:

  // ------------------------------------------------------------ errors
  [[noreturn]] void unsupported(const vorsk::Block& block) const {
    OSRLA_showErrorMessage("MQX_KIT_BLOCK_UNSUPPORTED",
                           {{"model", m_modelName}, {"block", kitNameText(block.getName())}, {"type", typeText(block)}});
  }
  [[noreturn]] void badParameter(const vorsk::Block& block, const vorsk::StaticString& key) const {
    OSRLA_showErrorMessage("MQX_KIT_PARAMETER", {{"model", m_modelName},
                                                 {"block", kitNameText(block.getName())},
                                                 {"type", typeText(block)},
                                                 {"parameter", key.getString()},
                                                 {"value", valueText(param(block, key))}});
  }
  [[noreturn]] void missingType(const vorsk::Block& block, const char* kind, const PureValueRef& name) const {
    OSRLA_showErrorMessage("MQX_KIT_TYPE_MISSING", {{"model", m_modelName},
                                                    {"kind", kind},
                                                    {"name", kitNameText(name)},
                                                    {"block", kitNameText(block.getName())}});
  }
  std::string typeText(const vorsk::Block& block) const { return valueText(param(block, vorsk::A_BLOCK_TYPE)); }

  // ------------------------------------------------------------ types and signals
  Format formatOf(const vorsk::Wire& wire) {
    const Format f = formatOfKitType(m_g.types.getType(wire, m_in.chain), m_ctx);
    if (f.kind == Format::NONE) missingType(wire.getBlock(), "wire", wire.getName());
    return f;
  }
  Format formatOf(const vorsk::Port& port) {
    const Format f = formatOfKitType(m_g.types.getType(port, m_in.chain), m_ctx);
    if (f.kind == Format::NONE) missingType(port.getBlock(), "port", port.getName());
    return f;
  }
  vorsk::Type* typeOf(const Format& f) { return m_in.model->newType(f); }
  std::string nameOf(const vorsk::Block& block) const { return kitNameText(block.getName()); }

  // The value a wire carries.
  vorsk::Signal* signalOf(const vorsk::Wire& wire) {
    auto it = m_in.wires.find(&wire);
    if (it == m_in.wires.end()) {
      const vorsk::Block& driver = wire.getBlock();
      OSRLA_showErrorMessage("MQX_KIT_WIRE_UNSUPPORTED", {{"model", m_modelName},
                                                          {"block", nameOf(driver)},
                                                          {"type", typeText(driver)},
                                                          {"wire", kitNameText(wire.getName())}});
    }
    return it->second;
  }
  const vorsk::Port* port(const vorsk::Block& block, const vorsk::StaticString& key) const {
    return block.getPort(key.get(m_ctx));
  }
  const vorsk::Port* port(const vorsk::Block& block, int n) const {
    return block.getPort(vorsk::NumberValue::get(n, m_ctx));
  }
  vorsk::Signal* in(const vorsk::Block& block, const vorsk::Port* p, const char* what) {
    if (!p) {
      OSRLA_showErrorMessage("MQX_KIT_PARAMETER", {{"model", m_modelName},
                                                   {"block", nameOf(block)},
                                                   {"type", typeText(block)},
                                                   {"parameter", what},
                                                   {"value", "(not connected)"}});
    }
    return signalOf(p->getWire());
  }
  std::vector<const vorsk::Port*> numberedPorts(const vorsk::Block& block) const {
    std::vector<const vorsk::Port*> ports;
    for (const vorsk::Port& p : block.ports())
      if (isNumberName(p.getName())) ports.push_back(&p);
    return ports;
  }
  const vorsk::Wire* outWire(const vorsk::Block& block) const { return block.getWire(vorsk::A_PRIM_WIRE_OUT.get(m_ctx)); }

  // The signal cut into the format (floor and wrap); the signal itself when
  // it has that format already.
  vorsk::Signal* cut(vorsk::Signal* s, const Format& to, const std::string& name) {
    const Format from = Format::of(s->getType());
    if (from == to) return s;
    ZARN_ASSERT(from.isFixed() && to.isFixed(), ("kit generation: " + name + " converts " + from.toString() + " to " +
                                                 to.toString() + "; only fixed-point values are cut")
                                                    .c_str());
    return rangeS(s, typeOf(to), false, name);
  }
  // The wire carries the value, cut to the wire's format.
  void bind(const vorsk::Wire* wire, vorsk::Signal* value) {
    if (!wire) return;
    const Format f = formatOf(*wire);
    vorsk::Signal* s = cut(value, f, nameOf(wire->getBlock()) + "_cut");
    static_cast<CNet*>(s->getConnection())->NameAfterSignal(nameOf(wire->getBlock()));
    m_in.wires[wire] = s;
  }
  // A new signal with another format on the same net (equal widths).
  vorsk::Signal* view(vorsk::Signal* s, const Format& f, const std::string& name) {
    return new vorsk::Signal(m_in.model, s->getConnection(), typeOf(f), name, s->basename());
  }
  vorsk::Signal* zeroOf(const Format& f, const std::string& name) {
    return constant(m_in.model, typeOf(f), std::int64_t{0}, name);
  }
  // The signal's raw bits read in the format: the same bits, the low ones
  // of a wider signal, or zeros above a narrower one.
  vorsk::Signal* bitsAs(vorsk::Signal* s, const Format& to, const std::string& name) {
    const int w = Format::of(s->getType()).width();
    if (to.width() == w) return reinterpret(s, typeOf(to), name);
    if (to.width() < w) return range(s, to.width() - 1, 0, typeOf(to), name);
    return conc(zeroOf(Format::fixed(to.width() - w, 0, false), name + "_pad"), s, name, typeOf(to));
  }
  // A Boolean that is 1 when any bit of the signal is set.
  vorsk::Signal* anySet(vorsk::Signal* s, const std::string& name) {
    if (Format::of(s->getType()).width() == 1) return view(s, Format::fixed(1, 0, false), name);
    return OrR(s, nullptr, name);
  }

  // ------------------------------------------------------------ structure
  void interfaceInputs();
  void interfaceOutputs();
  void precreate(const vorsk::Block& block);
  void buildOrdered();
  void connectPending();
  void buildBlock(const vorsk::Block& block);
  void buildByFactory(const vorsk::Block& block, vorsk::CModelGenContext::UnitFactory& factory);
  void passThrough(const vorsk::Block& block);
  void markUnits(const vorsk::Block& block, std::size_t before);
  bool unscheduledBlock(const vorsk::Block& block) const;
  bool hasFloat(const vorsk::Block& block);
  const vorsk::Value* rowType(const vorsk::Block& block) const;
  bool isType(const vorsk::Block& block, const vorsk::StaticString& key) const {
    return rowType(block) == static_cast<const vorsk::Value*>(key.get(m_ctx).get_ptr());
  }

  // ------------------------------------------------------------ rows
  void buildConst(const vorsk::Block& b);
  void buildAdd(const vorsk::Block& b);
  void buildSub(const vorsk::Block& b);
  void buildAddSub(const vorsk::Block& b);
  void buildNegate(const vorsk::Block& b);
  void buildMult(const vorsk::Block& b);
  void buildMinMax(const vorsk::Block& b);
  void buildAbs(const vorsk::Block& b);
  void buildCast(const vorsk::Block& b);
  void buildRound(const vorsk::Block& b);
  void buildBitSelect(const vorsk::Block& b);
  void buildBitJoin(const vorsk::Block& b);
  void buildLogic(const vorsk::Block& b);
  void buildNot(const vorsk::Block& b);
  void buildReverse(const vorsk::Block& b);
  void buildReduce(const vorsk::Block& b);
  void buildCompare(const vorsk::Block& b);
  void buildMux(const vorsk::Block& b);
  void buildSelect(const vorsk::Block& b);
  void buildBarrel(const vorsk::Block& b);
  void buildRawShift(const vorsk::Block& b);
  void buildLut(const vorsk::Block& b);
  void buildFanout(const vorsk::Block& b);
  void buildLdCounter(const vorsk::Block& b);
  void buildDualMem(const vorsk::Block& b);
  void buildDecode(const vorsk::Block& b);
  void buildCounter(const vorsk::Block& b);
  void buildConstMult(const vorsk::Block& b);
  void buildScalarProduct(const vorsk::Block& b);
  void buildCompareCtrl(const vorsk::Block& b);
  void buildMinMaxCtrl(const vorsk::Block& b);
  void buildAddSload(const vorsk::Block& b);
  void buildFifo(const vorsk::Block& b);
  void buildLoop(const vorsk::Block& b);
  void buildSequence(const vorsk::Block& b);
  void buildBitCount(const vorsk::Block& b);
  void buildChooseBits(const vorsk::Block& b);
  void buildCordic(const vorsk::Block& b);
  // A whole-number parameter that fits 64 bits; a missing one is `absent`,
  // any other value is refused with MQX_KIT_PARAMETER.
  mpz_class integerParameter(const vorsk::Block& b, const vorsk::StaticString& key, std::optional<long> absent);
  void buildIp(const vorsk::Block& b);

  // ------------------------------------------------------------ state of the rows
  // A register that keeps one value of a row's state in a format. Registers
  // start at zero, so the register holds the value's raw bits exclusive-ored
  // with those of the value the state starts at.
  struct StateRegister {
    COperator* reg = nullptr;
    Format format;
    mpz_class start;
    vorsk::Signal* value = nullptr;  // the state in this cycle
  };
  StateRegister stateRegister(const std::string& name, const Format& format, const mpz_class& start,
                              CNet* enable = nullptr);
  // The state in the next cycle (a signal of the register's format).
  void setNext(StateRegister& state, vorsk::Signal* next);
  // The raw bits of the signal as an unsigned integer of its width.
  vorsk::Signal* rawOf(vorsk::Signal* s, const std::string& name) {
    const Format f = Format::of(s->getType());
    return reinterpret(s, typeOf(Format::fixed(f.width(), 0, false)), name);
  }
  // The absolute value of a fixed-point signal, unsigned, exact.
  vorsk::Signal* magnitude(vorsk::Signal* s, const std::string& name);
  // s mod |m| (m not zero) in [0, |m|), exact, on the finer grid of the two.
  vorsk::Signal* floorMod(vorsk::Signal* s, vorsk::Signal* m, const std::string& name);
  void buildOperator(const vorsk::Block& b);

  Generation& m_g;
  Instance& m_in;
  bool m_root;
  std::vector<const vorsk::Model*> m_path;
  Interface* m_iface;
  vorsk::Context* m_ctx;
  std::string m_modelName;
  VhdlNames m_names{{"clk", "areset", "en", "xv", "xc", "qv", "qc"}};
  bool m_unscheduledModel = false;

  // Inputs connected after every block is placed: (unit port, kit port,
  // format the unit reads, whether it is a register's enable).
  struct Pending {
    CFuncUnit::Port* unitPort = nullptr;
    const vorsk::Port* kitPort = nullptr;
    Format format;
    bool enable = false;
  };
  std::vector<Pending> m_pending;
  std::set<const vorsk::Block*> m_precreated;
  // Delay lengths of the delay blocks, by group.
  std::map<const vorsk::Block*, int> m_delayLengths;
  // Interface points in kit order; data ones filled as their units are made.
  struct Point {
    GeneratedCore::InterfacePoint point;
    const vorsk::Wire* wire = nullptr;   // inputs
    const vorsk::Port* port = nullptr;   // outputs
    enum Kind { DATA, VALID, CHANNEL } kind = DATA;
    // Part of the unit of a boundary block with a Simulink path.
    bool boundary = false;
  };
  // The units of boundary blocks with a Simulink path (root models only).
  void boundaryInputs();
  void boundaryOutputs();
  bool hasPath(const vorsk::Block& block) const { return !textParam(block, vorsk::A_SIMULINK_PATH).empty(); }
  // The input-block wires that belong to boundary units, and the output-block
  // ports.
  std::set<const vorsk::Wire*> m_boundaryWires;
  std::set<const vorsk::Port*> m_boundaryPorts;
  std::vector<Point> m_inputs;
  std::vector<Point> m_outputs;
  CNet* m_validNet = nullptr;
  CNet* m_channelNet = nullptr;
};

const std::vector<std::pair<const vorsk::StaticString*, Translator::Build>>& Translator::rowTable() {
  using namespace vorsk;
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
  const vorsk::Value* type = param(block, vorsk::A_BLOCK_TYPE);
  const vorsk::ValueRefBase<const vorsk::Value> kit = m_g.nons.lookup(vorsk::ValueRefBase<const vorsk::Value>(
      vorsk::FromPtr<const vorsk::Value>(type)));
  return kit.valid() ? kit.get_ptr() : type;
}

bool Translator::hasFloat(const vorsk::Block& block) {
  for (const vorsk::Port& p : block.ports())
    if (formatOfKitType(m_g.types.getType(p, m_in.chain), m_ctx).isFloat()) return true;
  for (const vorsk::Wire& w : block)
    if (formatOfKitType(m_g.types.getType(w, m_in.chain), m_ctx).isFloat()) return true;
  return false;
}

bool Translator::unscheduledBlock(const vorsk::Block& block) const {
  if (m_unscheduledModel) return true;
  if (m_g.nons.lookup(vorsk::ValueRefBase<const vorsk::Value>(
                          vorsk::FromPtr<const vorsk::Value>(param(block, vorsk::A_BLOCK_TYPE))))
          .valid())
    return true;
  const PureValueRef ignore = vorsk::A_SCHEDULE_DOMAIN_IGNORE.get(m_ctx);
  if (block.getWireCount() > 0) {
    for (const vorsk::Wire& w : block)
      if (m_g.domains.getDomain(w, m_in.chain).get_ptr() == ignore.get_ptr()) return true;
    return false;
  }
  for (const vorsk::Port& p : block.ports())
    if (m_g.domains.getDomain(p, m_in.chain).get_ptr() == ignore.get_ptr()) return true;
  return false;
}

void Translator::markUnits(const vorsk::Block& block, std::size_t before) {
  const std::vector<CFuncUnit*>& units = m_in.model->GetFuncUnits();
  const bool unscheduled = unscheduledBlock(block);
  std::vector<CFuncUnit*> made(units.begin() + static_cast<std::ptrdiff_t>(before), units.end());
  if (unscheduled)
    for (CFuncUnit* unit : made) unit->SetUnscheduled(true);
  if (param(block, vorsk::A_SCHEDULE_QUERY_KEY)) m_in.queries.emplace_back(&block, std::move(made));
}

// ---------------------------------------------------------------- translation

void Translator::translate() {
  m_unscheduledModel = !vorsk::util::isScheduledModel(*m_in.kit);
  // Delay groups: every delay of a group takes the longest of the group.
  for (const vorsk::Block& block : *m_in.kit) {
    if (!isType(block, vorsk::A_DELAY_BLOCK)) continue;
    const vorsk::NumberValue* length = numberParam(block, vorsk::A_DELAY_LENGTH);
    // A length from a file beyond any schedule is not built.
    if (!length || !length->isInt() || length->toInt() < 0 || length->toInt() > (1 << 20))
      badParameter(block, vorsk::A_DELAY_LENGTH);
    m_delayLengths[&block] = length->toInt();
    if (const vorsk::Value* group = param(block, vorsk::A_DELAY_EQUIV_GROUP)) {
      const PureValueRef key = vorsk::to_pure(vorsk::ValueRefBase<const vorsk::Value>(vorsk::FromPtr<const vorsk::Value>(group)));
      auto [it, fresh] = m_in.groupDelays.emplace(key, length->toInt());
      if (!fresh) it->second = std::max(it->second, length->toInt());
    }
  }
  for (auto& [block, length] : m_delayLengths)
    if (const vorsk::Value* group = param(*block, vorsk::A_DELAY_EQUIV_GROUP))
      length = m_in.groupDelays.at(vorsk::to_pure(vorsk::ValueRefBase<const vorsk::Value>(vorsk::FromPtr<const vorsk::Value>(group))));

  interfaceInputs();
  for (const vorsk::Block& block : *m_in.kit) precreate(block);
  buildOrdered();
  connectPending();
  interfaceOutputs();
  for (const auto& [wire, signal] : m_in.wires) m_in.nets[wire] = static_cast<const CNet*>(signal->getConnection());
}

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
          if (!isParam(consumer.getBlock(), vorsk::A_BLOCK_TYPE, vorsk::A_CHANNEL_IN_BLOCK)) continue;
          if (consumer.getName().get_ptr() == validPort.get_ptr()) point.kind = Point::VALID;
          if (consumer.getName().get_ptr() == channelPort.get_ptr()) point.kind = Point::CHANNEL;
        }
      const Format f = formatOf(wire);
      if (point.kind == Point::DATA) {
        const std::string name = m_names.claim(kitNameText(wire.getName()));
        std::unique_ptr<vorsk::Type> type(f.newType());
        vorsk::Signal* s = m_in.model->AddInputPort(name, type.get());
        CPortIn* unit = m_in.model->GetInputPorts().back();
        m_in.wires[&wire] = s;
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
    if (!port->GetNet()) {
      auto* net = new CNet(m_in.model);
      net->SetWidth(valid ? 1 : 8);
      net->NameAfterSignal(valid ? "xv" : "xc");
      port->Connect(net);
    }
    (valid ? m_validNet : m_channelNet) = port->GetNet();
    auto* s = new vorsk::Signal(m_in.model, port->GetNet(), typeOf(port->getFormat()), valid ? "xv" : "xc",
                                unit->GetName());
    bind(point.wire, s);
    point.point.unit = unit->GetName();
    point.point.port = port->getName();
    point.point.entityPort = valid ? "xv" : "xc";
    point.point.width = valid ? 1 : 8;
  }
}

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
        valid = cut(source, Format::fixed(1, 0, false), "qv");
      } else if (point.kind == Point::CHANNEL) {
        channel = cut(source, Format::fixed(8, 0, false), "qc");
      } else {
        const std::string name = m_names.claim(kitNameText(port.getName()));
        vorsk::Signal* s = cut(source, f, name + "_cut");
        CPortOut* unit = m_in.model->AddOutputPort(name, s);
        if (m_unscheduledModel || m_g.domains.getDomain(port, m_in.chain).get_ptr() == ignore.get_ptr())
          unit->SetUnscheduled(true);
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
    if (plain.empty()) {
      CPortOut* unit = model->addBareOutput("valid_channel");
      if (m_unscheduledModel) unit->SetUnscheduled(true);
      plain.push_back(unit);
    }
    for (CPortOut* unit : plain) {
      if (valid) unit->getInPort(CPortOut::I_VALID)->Connect(static_cast<CNet*>(valid->getConnection()));
      if (channel) unit->getInPort(CPortOut::I_CHAN)->Connect(static_cast<CNet*>(channel->getConnection()));
    }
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
  if (m_iface) {
    // Entity ports of boundary units' valid and channel, as the writer names
    // them.
    if (!m_boundaryWires.empty() || !m_boundaryPorts.empty()) {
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
    for (const Point& p : m_inputs) m_iface->inputs.push_back(p.point);
    for (const Point& p : m_outputs) m_iface->outputs.push_back(p.point);
  }
}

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
      const std::pair<const vorsk::Block*, const vorsk::Value*> key{&block, originalName(wire.getName())};
      auto at = std::find(originals.begin(), originals.end(), key);
      if (at == originals.end()) at = originals.insert(originals.end(), key);
      component[&wire] = static_cast<int>(at - originals.begin());
      long appearance = 0;
      for (const vorsk::Port& consumer : wire.ports()) {
        const vorsk::Block& b = consumer.getBlock();
        const bool channelIn = isParam(b, vorsk::A_BLOCK_TYPE, vorsk::A_CHANNEL_IN_BLOCK);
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
        m_boundaryWires.insert(&wire);
        break;
      }
    }
  }
  auto* model = static_cast<KitCoreModel*>(m_in.model);
  // Units in the order of the first wire that reaches them.
  std::set<std::size_t> made;
  for (const vorsk::Wire* first : wires) {
    std::size_t index = units.size();
    for (std::size_t k = 0; k < units.size() && index == units.size(); ++k) {
      const Unit& u = units[k];
      bool has = u.valid == first || u.channel == first || u.packet == first;
      for (const auto& d : u.data) has = has || d.second == first;
      if (has) index = k;
    }
    if (index == units.size() || !made.insert(index).second) continue;
    Unit& u = units[index];
    std::stable_sort(u.data.begin(), u.data.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const vorsk::Wire*> data;
    for (const auto& d : u.data) data.push_back(d.second);
    if (u.packet) data.push_back(u.packet);
    std::vector<std::string> names;
    for (const vorsk::Wire* wire : data) names.push_back(m_names.claim(kitNameText(wire->getName())));
    CInOutBase* unit = model->addBoundaryUnit(nameOf(*u.block), true, u.port, names);
    unit->setUniquePath(textParam(*u.block, vorsk::A_SIMULINK_PATH));
    auto addPoint = [&](const vorsk::Wire* wire, int portIndex, Point::Kind kind, const std::string& entity) {
      CFuncUnit::Port* port = unit->getOutPort(portIndex);
      const Format f = kind == Point::DATA ? formatOf(*wire)
                                           : Format::fixed(kind == Point::VALID ? 1 : 8, 0, false);
      if (kind == Point::DATA) port->setFormat(f);
      auto* net = new CNet(m_in.model);
      net->SetWidth(f.width());
      net->NameAfterSignal(kind == Point::DATA ? entity : unit->GetName() + (kind == Point::VALID ? "_v" : "_c"));
      port->Connect(net);
      unit->setComponent(port->getName(), component.at(wire));
      auto* s = new vorsk::Signal(m_in.model, net, typeOf(f), entity, unit->GetName());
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
      if ((!channelOut && !isParam(b, vorsk::A_BLOCK_TYPE, vorsk::A_SIGNAL_OUT_BLOCK)) || !hasPath(b)) continue;
      auto [it, fresh] = unitOf.emplace(&b, units.size());
      if (fresh) {
        units.emplace_back();
        units.back().block = &b;
        units.back().port = channelOut;
      }
      Unit& u = units[it->second];
      const vorsk::Value* name = wire.getName().get_ptr();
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
    if (u.port) {
      long appearance = static_cast<long>(u.data.size());
      for (const vorsk::Wire& wire : *u.block) {
        const vorsk::Value* name = wire.getName().get_ptr();
        bool read = false;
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
    std::stable_sort(data.begin(), data.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    if (packet) data.emplace_back(PortOrder{}, packetPort, packet);
    // A signal that an outport reads keeps the outport's name; an unread one
    // is named after its block and wire.
    std::vector<std::string> names;
    for (const auto& [order, kitPort, wire] : data)
      names.push_back(m_names.claim(kitPort ? kitNameText(kitPort->getName())
                                            : nameOf(*u.block) + "_" + (wire == packet ? std::string("pb")
                                                                                       : kitNameText(wire->getName()))));
    CInOutBase* unit = model->addBoundaryUnit(nameOf(*u.block), false, u.port, names);
    unit->setUniquePath(textParam(*u.block, vorsk::A_SIMULINK_PATH));
    bool unscheduled = m_unscheduledModel;
    auto addPoint = [&](const vorsk::Port* kitPort, int portIndex, Point::Kind kind, const std::string& entity) {
      CFuncUnit::Port* port = unit->getInPort(portIndex);
      const Format f = kind == Point::DATA ? formatOf(*kitPort)
                                           : Format::fixed(kind == Point::VALID ? 1 : 8, 0, false);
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
      if (const vorsk::NumberValue* init = numberParam(block, vorsk::A_REGISTER_INIT_VALUE)) {
        mpz_class value;
        init->toUpscaledMPZ(value.get_mpz_t(), true);
        if (value != 0) badParameter(block, vorsk::A_REGISTER_INIT_VALUE);
      } else if (param(block, vorsk::A_REGISTER_INIT_VALUE)) {
        badParameter(block, vorsk::A_REGISTER_INIT_VALUE);
      }
    }
    if (stages == 0) return;  // a delay of length 0 is a wire
    const vorsk::Port* data = port(block, 0);
    const vorsk::Wire* out = outWire(block);
    if (!data) in(block, data, "0");
    const Format f = out ? formatOf(*out) : formatOf(*data);
    const Format raw = Format::fixed(f.width(), 0, false);
    auto* reg = new COperator(m_in.model, m_in.model->CreateLocalName(nameOf(block), ""), Opcode::Reg, {nullptr}, {raw},
                              {raw}, nullptr);
    reg->SetStages(stages);
    reg->SetKeepsCycle(true);
    if (isType(block, vorsk::A_DELAY_BLOCK))
      if (const auto* group = dynamic_cast<const vorsk::StringValue*>(param(block, vorsk::A_MQX_SLACK_GROUP)))
        reg->SetSlackGroup(group->text());
    m_pending.push_back({reg->getInPort(0), data, f, false});
    const vorsk::Port* enable = isType(block, vorsk::A_REGISTER_BLOCK) ? port(block, vorsk::A_REGISTER_PORT_ENABLE) : nullptr;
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
  if (!referred || &referred->getDesign() != &m_in.kit->getDesign())
    OSRLA_showErrorMessage("MQX_KIT_MODEL_MISSING", {{"model", m_modelName}, {"block", nameOf(block)}});
  if (std::find(m_path.begin(), m_path.end(), referred) != m_path.end())
    OSRLA_showErrorMessage("MQX_KIT_RECURSIVE_MODEL", {{"model", m_modelName},
                                                       {"block", nameOf(block)},
                                                       {"referred", kitNameText(referred->getName())}});
  auto child = std::make_unique<Instance>();
  child->kit = referred;
  child->chain = m_in.chain;
  child->chain.push_back(&block);
  auto nested = std::make_unique<KitCoreModel>(m_g.options, kitNameText(referred->getName()));
  child->model = nested.get();
  Translator(m_g, *child, false, m_path, nullptr).translate();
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
    unitPort->Connect(net);
    if (wire)
      bind(wire, new vorsk::Signal(m_in.model, net, typeOf(unitPort->getFormat()), nameOf(block), unit->GetName()));
  }
  m_in.nested.push_back(std::move(child));
  m_precreated.insert(&block);
  markUnits(block, before);
}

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
      ++waiting[i];
      users[it->second].push_back(i);
    }
  std::deque<std::size_t> ready;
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
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (waiting[i] > 0)
      OSRLA_showErrorMessage("MQX_COMBINATIONAL_CYCLE", {{"model", m_modelName}, {"unit", nameOf(*blocks[i])}});
}

void Translator::buildBlock(const vorsk::Block& block) {
  const std::size_t before = m_in.model->GetFuncUnits().size();
  // Every port needs a type.
  for (const vorsk::Port& p : block.ports()) formatOf(p);
  const vorsk::Value* ownType = param(block, vorsk::A_BLOCK_TYPE);
  const auto [factory, flagged] = m_g.context.getUnitFactory(
      vorsk::ValueRefBase<const vorsk::Value>(vorsk::FromPtr<const vorsk::Value>(ownType)));
  const vorsk::Value* row = rowType(block);
  const bool hasRow = m_g.rows.count(row) > 0;
  const bool floating = hasFloat(block);
  // A reinterpreting cast moves the raw bits of any format: it is never the
  // value conversion that the cast block's factory builds.
  const bool reinterpreting = isType(block, vorsk::A_CAST_BLOCK) && isParam(block, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP);
  if (factory && !reinterpreting && (!flagged || floating || !hasRow)) {
    buildByFactory(block, *factory);
  } else if (hasRow) {
    // The rows compute on fixed-point values; a reinterpreting cast moves
    // the raw bits of any format, and the pass-through blocks move values.
    Build build = nullptr;
    for (const auto& [key, fn] : rowTable())
      if (static_cast<const vorsk::Value*>(key->get(m_ctx).get_ptr()) == row) build = fn;
    const bool raw = build == &Translator::passThrough || build == &Translator::buildOperator ||
                     (build == &Translator::buildCast && isParam(block, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP));
    if (!build || (floating && !raw)) unsupported(block);
    (this->*build)(block);
  } else {
    unsupported(block);
  }
  markUnits(block, before);
}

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
    if (m.key.valid())
      kitPort = block.getPort(vorsk::to_pure(m.key));
    else if (m.blockInput >= 0 && m.blockInput < static_cast<int>(ports.size()))
      kitPort = ports[static_cast<std::size_t>(m.blockInput)];
    vorsk::Signal* s = in(block, kitPort, ("unit input " + std::to_string(i)).c_str());
    CFuncUnit::Port* unitPort = run.unit->getInPort(dataIn[static_cast<std::size_t>(i)]);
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
    if (unitPort->getFormat().kind == Format::NONE && wire) unitPort->setFormat(formatOf(*wire));
    const Format f = unitPort->getFormat();
    auto* net = new CNet(m_in.model);
    net->SetWidth(f.width());
    unitPort->Connect(net);
    if (!wire) continue;
    const Format wf = formatOf(*wire);
    if (wf != f && (!wf.isFixed() || !f.isFixed())) unsupported(block);
    bind(wire, new vorsk::Signal(m_in.model, net, typeOf(f), nameOf(block), run.unit->GetName()));
  }
}

// Each wire carries the value of the block's port of the same name (a
// channel block's valid, channel and packet-begin wires those of its valid,
// channel and packet-begin ports).
void Translator::passThrough(const vorsk::Block& block) {
  using namespace vorsk;
  const std::pair<const StaticString*, const StaticString*> renamed[] = {
      {&A_WIRE_VALID, &A_PORT_VALID}, {&A_WIRE_CHANNEL, &A_PORT_CHANNEL}, {&A_WIRE_PACKET_BEGIN, &A_PORT_PACKET_BEGIN}};
  for (const Wire& wire : block) {
    PureValueRef source = wire.getName();
    for (const auto& [w, p] : renamed)
      if (wire.getName().get_ptr() == static_cast<const Value*>(w->get(m_ctx).get_ptr())) source = p->get(m_ctx);
    const Port* from = block.getPort(source);
    if (!from) continue;  // read later as an unsupported wire
    bind(&wire, signalOf(from->getWire()));
  }
}

void Translator::buildFanout(const vorsk::Block& block) {
  vorsk::Signal* x = in(block, port(block, 0), "0");
  for (const vorsk::Wire& wire : block) bind(&wire, x);
}

// ---------------------------------------------------------------- rows

void Translator::buildConst(const vorsk::Block& b) {
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const vorsk::NumberValue* value = numberParam(b, vorsk::A_CONST_VALUE);
  if (!value || value->isSpecial()) badParameter(b, vorsk::A_CONST_VALUE);
  const Format f = formatOf(*out);
  bind(out, constant(m_in.model, typeOf(f), toMPZ(cutRaw(exactOf(*value), f)), nameOf(b)));
}

void Translator::buildAdd(const vorsk::Block& b) {
  std::vector<vorsk::Signal*> terms;
  for (const vorsk::Port* p : numberedPorts(b)) terms.push_back(signalOf(p->getWire()));
  if (terms.empty()) unsupported(b);
  bind(outWire(b), terms.size() == 1 ? terms[0] : add(terms, nullptr, nameOf(b)));
}

void Translator::buildSub(const vorsk::Block& b) {
  vorsk::Signal* s = nullptr;
  for (const vorsk::Port& p : b.ports()) {
    vorsk::Signal* term = signalOf(p.getWire());
    s = s ? sub(s, term, nullptr, nameOf(b)) : term;
  }
  if (!s) unsupported(b);
  bind(outWire(b), s);
}

// The select chooses the sum (any bit set) or the difference (zero); the
// exact result is cut to the wire's type.
void Translator::buildAddSub(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  vorsk::Signal* y = in(b, port(b, 1), "1");
  vorsk::Signal* select = in(b, port(b, vorsk::A_ADDSUB_PORT_SELECT), "addSubPortSelect");
  bind(outWire(b), addSub(x, y, anySet(select, nameOf(b) + "_select"), nullptr, nameOf(b)));
}

void Translator::buildNegate(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  bind(outWire(b), sub(zeroOf(Format::fixed(1, 0, false), nameOf(b) + "_zero"), x, nullptr, nameOf(b)));
}

void Translator::buildMult(const vorsk::Block& b) {
  vorsk::Signal* p = nullptr;
  for (const vorsk::Port* port : numberedPorts(b)) {
    vorsk::Signal* factor = signalOf(port->getWire());
    p = p ? mult(p, factor, nullptr, nameOf(b)) : factor;
  }
  if (!p) unsupported(b);
  bind(outWire(b), p);
}

void Translator::buildMinMax(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  vorsk::Signal* y = in(b, port(b, 1), "1");
  bind(outWire(b), isType(b, vorsk::A_MIN_BLOCK) ? Min(x, y, nullptr, nameOf(b)) : Max(x, y, nullptr, nameOf(b)));
}

void Translator::buildAbs(const vorsk::Block& b) {
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format f = formatOf(*out);
  vorsk::Signal* x = in(b, port(b, 0), "0");
  vorsk::Signal* zero = zeroOf(Format::fixed(1, 0, false), nameOf(b) + "_zero");
  vorsk::Signal* negative = compareLT(x, zero, nullptr, nameOf(b) + "_negative");
  vorsk::Signal* plus = cut(x, f, nameOf(b) + "_plus");
  vorsk::Signal* minus = cut(sub(zero, x, nullptr, nameOf(b) + "_minus"), f, nameOf(b) + "_minusCut");
  bind(out, mux(plus, minus, negative, nullptr, nameOf(b)));
}

// The comparison that the select chooses in each sample, by its stored
// integer (signed when its type is): 0 a < b, 1 a <= b, 2 a = b, 3 a >= b,
// 4 a > b, any other value a != b. The inputs compare by value.
void Translator::buildCompareCtrl(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  Signal* x = in(b, port(b, 0), "0");
  Signal* y = in(b, port(b, 1), "1");
  Signal* select = in(b, port(b, A_COMPARE_PORT_SELECT), "comparePortSelect");
  const Format fs = Format::of(select->getType());
  Signal* code = reinterpret(select, typeOf(Format::fixed(fs.width(), 0, fs.s)), name + "_code");
  Signal* lt = compareLT(x, y, nullptr, name + "_lt");
  Signal* gt = compareLT(y, x, nullptr, name + "_gt");
  Signal* eq = compareEQ(x, y, nullptr, name + "_eq");
  Signal* const relations[] = {lt, inv(gt, nullptr, name + "_le"), eq, inv(lt, nullptr, name + "_ge"), gt};
  Signal* r = inv(eq, nullptr, name + "_ne");
  // Codes 0 to 4 fit an unsigned 3-bit constant; a code the select cannot
  // hold is never chosen.
  const Format fk = Format::fixed(3, 0, false);
  for (int k = 4; k >= 0; --k) {
    const std::string suffix = "_" + std::to_string(k);
    Signal* chosen = compareEQ(code, constant(m_in.model, typeOf(fk), std::int64_t{k}, name + "_code" + suffix),
                               nullptr, name + "_is" + suffix);
    r = mux(r, relations[k], chosen, nullptr, name + "_pick" + suffix);
  }
  bind(outWire(b), r);
}

// The minimum of the two inputs when the select is 0, else their maximum.
void Translator::buildMinMaxCtrl(const vorsk::Block& b) {
  using namespace vorsk;
  const Wire* out = outWire(b);
  if (!out) return;
  const std::string name = nameOf(b);
  const Format fo = formatOf(*out);
  Signal* x = in(b, port(b, 0), "0");
  Signal* y = in(b, port(b, 1), "1");
  Signal* maximum = anySet(in(b, port(b, A_MINMAX_PORT_SELECT), "minMaxPortSelect"), name + "_max");
  bind(out, mux(cut(Min(x, y, nullptr, name + "_min"), fo, name + "_minCut"),
                cut(Max(x, y, nullptr, name + "_maxValue"), fo, name + "_maxCut"), maximum, nullptr, name));
}

// The add with synchronous load: the load value where the load control is
// not 0, else the sum of inputs 0 and 1; either cut to the wire's type.
void Translator::buildAddSload(const vorsk::Block& b) {
  using namespace vorsk;
  const Wire* out = outWire(b);
  if (!out) return;
  const std::string name = nameOf(b);
  const Format fo = formatOf(*out);
  Signal* sum = add(in(b, port(b, 0), "0"), in(b, port(b, 1), "1"), nullptr, name + "_sum");
  Signal* load = in(b, port(b, A_ADD_SLOAD_PORT_LOAD_VALUE), "addSLoadPortLoadValue");
  Signal* loading = anySet(in(b, port(b, A_ADD_SLOAD_PORT_LOAD_CTRL), "addSLoadPortLoadCtrl"), name + "_loading");
  bind(out, mux(cut(sum, fo, name + "_sumCut"), cut(load, fo, name + "_loadCut"), loading, nullptr, name));
}

void Translator::buildCast(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::Wire* out = outWire(b);
  if (isParam(b, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP)) {
    if (out) m_in.wires[out] = bitsAs(x, formatOf(*out), nameOf(b));
  } else {
    // Cast decomposition leaves converting casts that truncate and wrap.
    const vorsk::Value* rounding = param(b, vorsk::A_CAST_ROUNDING_MODE);
    if (rounding && !isKey(rounding, vorsk::A_ROUNDING_TRUNC, m_ctx)) badParameter(b, vorsk::A_CAST_ROUNDING_MODE);
    const vorsk::Value* saturation = param(b, vorsk::A_CAST_SATURATE_MODE);
    if (saturation && !isKey(saturation, vorsk::A_SATURATE_NONE, m_ctx)) badParameter(b, vorsk::A_CAST_SATURATE_MODE);
    bind(out, x);
  }
  // Without saturation nothing is ever clipped.
  if (const vorsk::Wire* clip = b.getWire(vorsk::A_CAST_WIRE_CLIP.get(m_ctx)))
    if (clip->port_size() > 0) bind(clip, zeroOf(formatOf(*clip), nameOf(b) + "_clip"));
}

// Drops n fraction bits: truncation takes the floor, truncation towards zero
// the integer part, biased rounding the floor of x plus half, unbiased
// rounding the same except that a tie goes to the even neighbour.
void Translator::buildRound(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const vorsk::NumberValue* bits = numberParam(b, vorsk::A_ROUND_BITS);
  if (!bits || !bits->isInt() || bits->toInt() > (1 << 16) || bits->toInt() < -(1 << 16))
    badParameter(b, vorsk::A_ROUND_BITS);
  const int n = bits->toInt();
  const Format fx = Format::of(x->getType());
  const Format fo = formatOf(*out);
  if (n <= 0 || isType(b, vorsk::A_TRUNCATE_BLOCK) || (isType(b, vorsk::A_TRUNCATE_TO_ZERO_BLOCK) && !fx.s)) {
    bind(out, x);
    return;
  }
  const std::string name = nameOf(b);
  // The grid of the result: f - n fraction bits; rounding adds to x first.
  const Format grid = Format::fixed(std::max(1, fo.width()), fx.f - n, fo.s);
  if (isType(b, vorsk::A_TRUNCATE_TO_ZERO_BLOCK)) {
    // A negative value takes (2^n - 1) units of its last place first.
    mpz_class ones = 1;
    ones = (ones << n) - 1;
    vorsk::Signal* bias = constant(m_in.model, typeOf(Format::fixed(n, fx.f, false)), toMPZ(ones), name + "_bias");
    vorsk::Signal* none = zeroOf(Format::fixed(n, fx.f, false), name + "_none");
    vorsk::Signal* step = mux(none, bias, msbU(x, name + "_sign"), nullptr, name + "_step");
    bind(out, add(x, step, nullptr, name));
    return;
  }
  mpz_class halfRaw = 1;
  halfRaw <<= (n - 1);
  vorsk::Signal* half = constant(m_in.model, typeOf(Format::fixed(n, fx.f, false)), toMPZ(halfRaw), name + "_half");
  vorsk::Signal* up = add(x, half, nullptr, name + "_up");
  if (isType(b, vorsk::A_BIASED_ROUND_BLOCK)) {
    bind(out, up);
    return;
  }
  // Unbiased: a tie (the dropped bits are exactly one half) whose rounded
  // result is odd steps back by one.
  vorsk::Signal* t = cut(up, grid, name + "_floor");
  vorsk::Signal* dropped = range(x, n - 1, 0, nullptr, name + "_dropped");
  vorsk::Signal* tie = compareEQ(dropped, constant(m_in.model, typeOf(Format::fixed(n, 0, false)), toMPZ(halfRaw),
                                                   name + "_tieBits"),
                                 nullptr, name + "_tie");
  vorsk::Signal* odd = lsbU(t, name + "_odd");
  vorsk::Signal* back = And(tie, odd, nullptr, name + "_back");
  bind(out, sub(t, reinterpret(back, typeOf(Format::fixed(1, grid.f, false)), name + "_step"), nullptr, name));
}

void Translator::buildBitSelect(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format fx = Format::of(x->getType());
  const Format fo = formatOf(*out);
  int d = 0;
  if (const vorsk::Value* offset = param(b, vorsk::A_BIT_SELECT_BIT_OFFSET)) {
    const auto* number = dynamic_cast<const vorsk::NumberValue*>(offset);
    if (!number || !number->isInt()) badParameter(b, vorsk::A_BIT_SELECT_BIT_OFFSET);
    d = number->toInt();
  }
  if (d < 0) d += fx.width();
  if (d < 0) badParameter(b, vorsk::A_BIT_SELECT_BIT_OFFSET);
  if (fo.width() < 1) unsupported(b);
  // The pattern's bits from d up, extended by the input's sign.
  vorsk::Signal* source = x;
  if (d + fo.width() > fx.width()) source = signExtend(x, d + fo.width(), nameOf(b) + "_extend");
  m_in.wires[out] = range(source, d + fo.width() - 1, d, typeOf(fo), nameOf(b));
}

void Translator::buildBitJoin(const vorsk::Block& b) {
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  std::vector<vorsk::Signal*> parts;
  for (const vorsk::Port* p : numberedPorts(b)) parts.push_back(signalOf(p->getWire()));
  if (parts.empty()) unsupported(b);
  vorsk::Signal* joined = parts.size() == 1 ? parts[0] : conc(parts, nameOf(b) + "_join");
  m_in.wires[out] = bitsAs(joined, formatOf(*out), nameOf(b));
}

// Bitwise logic on the operands' patterns, each extended to the result's
// width by its own sign.
void Translator::buildLogic(const vorsk::Block& b) {
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format to = formatOf(*out);
  std::vector<vorsk::Signal*> ops;
  for (const vorsk::Port* p : numberedPorts(b)) {
    vorsk::Signal* s = signalOf(p->getWire());
    const Format f = Format::of(s->getType());
    if (f.width() < to.width()) s = signExtend(s, to.width(), nameOf(b) + "_extend");
    ops.push_back(s);
  }
  if (ops.empty()) unsupported(b);
  const std::string name = nameOf(b);
  vorsk::Signal* r = nullptr;
  if (ops.size() == 1) {
    r = ops[0];
    if (isType(b, vorsk::A_NAND_BLOCK) || isType(b, vorsk::A_NOR_BLOCK) || isType(b, vorsk::A_XNOR_BLOCK))
      r = inv(r, nullptr, name);
  } else if (isType(b, vorsk::A_AND_BLOCK)) {
    r = And(ops, nullptr, name);
  } else if (isType(b, vorsk::A_OR_BLOCK)) {
    r = Or(ops, nullptr, name);
  } else if (isType(b, vorsk::A_XOR_BLOCK)) {
    r = Xor(ops, nullptr, name);
  } else if (isType(b, vorsk::A_NAND_BLOCK)) {
    r = Nand(ops, nullptr, name);
  } else if (isType(b, vorsk::A_NOR_BLOCK)) {
    r = Nor(ops, nullptr, name);
  } else {
    r = Xnor(ops, nullptr, name);
  }
  m_in.wires[out] = bitsAs(r, to, name + "_bits");
}

void Translator::buildNot(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format to = formatOf(*out);
  if (Format::of(x->getType()).width() < to.width()) x = signExtend(x, to.width(), nameOf(b) + "_extend");
  m_in.wires[out] = bitsAs(inv(x, nullptr, nameOf(b)), to, nameOf(b) + "_bits");
}

void Translator::buildReverse(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format to = formatOf(*out);
  vorsk::Signal* r = rev(x, nameOf(b));
  if (to.width() != Format::of(r->getType()).width()) unsupported(b);
  m_in.wires[out] = reinterpret(r, typeOf(to), nameOf(b) + "_bits");
}

void Translator::buildReduce(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const std::string name = nameOf(b);
  vorsk::Signal* r = nullptr;
  if (isType(b, vorsk::A_AND_REDUCE_BLOCK)) {
    r = AndR(x, nullptr, name);
  } else if (isType(b, vorsk::A_NAND_REDUCE_BLOCK)) {
    r = inv(AndR(x, nullptr, name + "_and"), nullptr, name);
  } else if (isType(b, vorsk::A_OR_REDUCE_BLOCK)) {
    r = OrR(x, nullptr, name);
  } else if (isType(b, vorsk::A_NOR_REDUCE_BLOCK)) {
    r = NOrR(x, nullptr, name);
  } else {
    // Parity: the exclusive or of every bit.
    const int w = Format::of(x->getType()).width();
    r = of(x, 0, name + "_bit0");
    for (int i = 1; i < w; ++i) r = Xor(r, of(x, i, name + "_bit" + std::to_string(i)), nullptr, name + "_parity");
    if (isType(b, vorsk::A_XNOR_REDUCE_BLOCK)) r = inv(r, nullptr, name);
  }
  const Format to = formatOf(*out);
  if (to.width() != 1) unsupported(b);
  m_in.wires[out] = reinterpret(r, typeOf(to), name + "_bit");
}

void Translator::buildCompare(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  vorsk::Signal* y = in(b, port(b, 1), "1");
  const std::string name = nameOf(b);
  vorsk::Signal* r = nullptr;
  if (isType(b, vorsk::A_CMP_EQ_BLOCK))
    r = compareEQ(x, y, nullptr, name);
  else if (isType(b, vorsk::A_CMP_NE_BLOCK))
    r = inv(compareEQ(x, y, nullptr, name + "_eq"), nullptr, name);
  else if (isType(b, vorsk::A_CMP_GE_BLOCK))
    r = compareGTE(x, y, nullptr, name);
  else
    r = compareLT(x, y, nullptr, name);
  bind(outWire(b), r);
}

void Translator::buildMux(const vorsk::Block& b) {
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format to = formatOf(*out);
  vorsk::Signal* sel = in(b, port(b, vorsk::A_MUX_PORT_SELECT), "muxPortSelect");
  // Inputs numbered 0 to n - 1; a missing one reads zero.
  std::vector<const vorsk::Port*> numbered = numberedPorts(b);
  int count = 0;
  for (const vorsk::Port* p : numbered) {
    const auto* n = dynamic_cast<const vorsk::NumberValue*>(p->getName().get_ptr());
    if (!n->isInt() || n->toInt() < 0 || n->toInt() > (1 << 20)) unsupported(b);
    count = std::max(count, n->toInt() + 1);
  }
  if (count == 0) unsupported(b);
  std::vector<vorsk::Signal*> inputs(static_cast<std::size_t>(count), nullptr);
  for (const vorsk::Port* p : numbered)
    inputs[static_cast<std::size_t>(dynamic_cast<const vorsk::NumberValue*>(p->getName().get_ptr())->toInt())] =
        cut(signalOf(p->getWire()), to, nameOf(b) + "_in");
  for (vorsk::Signal*& s : inputs)
    if (!s) s = zeroOf(to, nameOf(b) + "_none");
  m_in.wires[out] = inputs.size() == 1 ? inputs[0] : mux(inputs, sel, nullptr, nameOf(b));
}

// The data of the first case whose control is set, else the default.
void Translator::buildSelect(const vorsk::Block& b) {
  using namespace vorsk;
  const Wire* out = outWire(b);
  const Wire* validWire = b.getWire(A_SELECT_WIRE_VALID.get(m_ctx));
  const std::string name = nameOf(b);
  std::vector<std::pair<Signal*, Signal*>> cases;  // (control, data)
  for (int i = 0;; ++i) {
    const PureValueRef index = NumberValue::get(i, m_ctx);
    const Port* control = b.getPort(PureTupleValue::get(A_SELECT_PORTKEY_CTRL.get(m_ctx), index, m_ctx));
    const Port* data = b.getPort(PureTupleValue::get(A_SELECT_PORTKEY_DATA.get(m_ctx), index, m_ctx));
    if (!control && !data) break;
    cases.emplace_back(anySet(in(b, control, "selectPortkeyCtrl"), name + "_ctrl"), in(b, data, "selectPortkeyData"));
  }
  if (out) {
    const Format to = formatOf(*out);
    Signal* r = cut(in(b, port(b, A_SELECT_PORT_DEFAULT_DATA), "selectPortDefaultData"), to, name + "_default");
    for (auto it = cases.rbegin(); it != cases.rend(); ++it)
      r = mux(r, cut(it->second, to, name + "_case"), it->first, nullptr, name);
    m_in.wires[out] = r;
  }
  if (validWire) {
    Signal* any = zeroOf(Format::fixed(1, 0, false), name + "_noCase");
    for (const auto& c : cases) any = Or(any, c.first, nullptr, name + "_valid");
    bind(validWire, any);
  }
}

// The exact value times 2^amount (left) or 2^-amount (right), cut.
void Translator::buildBarrel(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  vorsk::Signal* amount = in(b, port(b, vorsk::A_BARREL_PORT_SHIFT), "barrelPortShift");
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  const Format to = formatOf(*out);
  const Format fx = Format::of(x->getType());
  const int n = Format::of(amount->getType()).width();
  if (n < 1 || n > 12) unsupported(b);
  const int most = (1 << n) - 1;
  const std::string name = nameOf(b);
  if (isType(b, vorsk::A_BARREL_LEFT_BLOCK)) {
    // Enough bits above x for every bit the result keeps.
    const int width = std::max(fx.width(), to.intBits() + fx.f + 1);
    vorsk::Signal* wide = width > fx.width() ? signExtend(x, width, name + "_extend") : x;
    bind(out, leftShift(wide, amount, n, nullptr, name));
  } else {
    // rightShift keeps every bit for amounts up to its n.
    bind(out, rightShift(x, reinterpret(amount, typeOf(Format::fixed(n, 0, false)), name + "_amount"), most, nullptr,
                         name));
  }
}

void Translator::buildRawShift(const vorsk::Block& b) {
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::NumberValue* by = numberParam(b, vorsk::A_RAW_SHIFT_VALUE);
  if (!by || !by->isInt()) badParameter(b, vorsk::A_RAW_SHIFT_VALUE);
  int e = by->toInt();
  if (isParam(b, vorsk::A_RAW_SHIFT_MODE, vorsk::A_RAW_SHIFT_MODE_SPECIAL_RIGHT)) e = -e;
  bind(outWire(b), mul2si(x, e, nameOf(b)));
}

// Without an address list entry k is read at address k (the address's raw
// value); with one ("lutAddresses"), entry k is read where the address's
// value equals address k, the first such entry where several do. An
// address that is not listed, or a table without entries, reads 0.
void Translator::buildLut(const vorsk::Block& b) {
  const vorsk::Wire* out = outWire(b);
  if (!out) return;
  vorsk::Signal* address = in(b, port(b, vorsk::A_LUT_PORT_ADDR), "lutPortAddr");
  const vorsk::Value* dataParam = param(b, vorsk::A_LUT_DATA);
  const auto* data = dynamic_cast<const vorsk::PureTupleValue*>(dataParam);
  if (dataParam && !data) badParameter(b, vorsk::A_LUT_DATA);
  const Format to = formatOf(*out);
  auto entry = [&](std::size_t i) {
    const auto* number = dynamic_cast<const vorsk::NumberValue*>(data->maybeAt(i).get_ptr());
    if (!number || number->isSpecial()) badParameter(b, vorsk::A_LUT_DATA);
    return toMPZ(cutRaw(exactOf(*number), to));
  };
  const Format fa = Format::of(address->getType());
  vorsk::Signal* index = reinterpret(address, typeOf(Format::fixed(fa.width(), 0, false)), nameOf(b) + "_address");
  std::vector<simulation::MPZ> entries;
  if (const vorsk::Value* listParam = param(b, vorsk::A_LUT_ADDRESSES)) {
    const auto* list = dynamic_cast<const vorsk::PureTupleValue*>(listParam);
    const std::size_t count = data ? data->size() : 0;
    if (!list || list->size() != count) badParameter(b, vorsk::A_LUT_ADDRESSES);
    // The raw address of each entry; an address the address format cannot
    // hold is never matched.
    std::vector<std::pair<mpz_class, std::size_t>> listed;
    mpz_class last = -1;
    for (std::size_t i = 0; i < count; ++i) {
      const auto* number = dynamic_cast<const vorsk::NumberValue*>(list->maybeAt(i).get_ptr());
      if (!number || number->isSpecial()) badParameter(b, vorsk::A_LUT_ADDRESSES);
      mpz_class raw;
      if (!rawIfHeld(exactOf(*number), fa, raw)) continue;
      listed.emplace_back(raw, i);
      last = std::max(last, raw);
    }
    // The table is dense over the raw addresses up to the last listed one.
    if (last >= (1 << 16)) badParameter(b, vorsk::A_LUT_ADDRESSES);
    std::vector<bool> taken(static_cast<std::size_t>(last.get_si() + 1), false);
    entries.resize(taken.size());
    for (const auto& [raw, i] : listed) {
      const std::size_t at = raw.get_ui();
      if (taken[at]) continue;
      taken[at] = true;
      entries[at] = entry(i);
    }
  } else if (data) {
    for (std::size_t i = 0; i < data->size(); ++i) entries.push_back(entry(i));
  }
  if (entries.empty()) {
    m_in.wires[out] = zeroOf(to, nameOf(b));
    return;
  }
  m_in.wires[out] = table(index, entries, typeOf(to), nullptr, nameOf(b));
}

// ---------------------------------------------------------------- state of the rows

Translator::StateRegister Translator::stateRegister(const std::string& name, const Format& format,
                                                    const mpz_class& start, CNet* enable) {
  StateRegister state;
  state.format = format;
  state.start = start;
  const Format raw = Format::fixed(format.width(), 0, false);
  state.reg = new COperator(m_in.model, m_in.model->CreateLocalName(name, ""), Opcode::Reg, {nullptr}, {raw}, {raw},
                            nullptr);
  state.reg->SetStages(1);
  state.reg->SetKeepsCycle(true);
  state.reg->GetEnablePort()->Connect(enable ? enable : m_in.model->GetEnableNet());
  vorsk::Signal* bits = new vorsk::Signal(m_in.model, state.reg->GetResultNet(0), typeOf(raw), name, state.reg->GetName());
  state.reg->GetResultNet(0)->NameAfterSignal(name);
  if (start != 0)
    bits = Xor(bits, constant(m_in.model, typeOf(raw), toMPZ(start), name + "_start"), nullptr, name + "_state");
  state.value = reinterpret(bits, typeOf(format), name + "_value");
  return state;
}

void Translator::setNext(StateRegister& state, vorsk::Signal* next) {
  const Format raw = Format::fixed(state.format.width(), 0, false);
  const std::string name = state.reg->GetName() + "_next";
  ZARN_ASSERT(Format::of(next->getType()) == state.format, ("kit generation: " + name + " is not in the state's format").c_str());
  vorsk::Signal* bits = reinterpret(next, typeOf(raw), name);
  if (state.start != 0) bits = Xor(bits, constant(m_in.model, typeOf(raw), toMPZ(state.start), name + "_start"), nullptr, name);
  state.reg->getInPort(0)->Connect(static_cast<CNet*>(bits->getConnection()));
}

vorsk::Signal* Translator::magnitude(vorsk::Signal* s, const std::string& name) {
  const Format f = Format::of(s->getType());
  if (!f.s) return s;
  const Format to = Format::fixed(f.width(), f.f, false);
  vorsk::Signal* zero = zeroOf(Format::fixed(1, 0, false), name + "_zero");
  vorsk::Signal* negative = compareLT(s, zero, nullptr, name + "_negative");
  vorsk::Signal* plus = cut(s, to, name + "_plus");
  vorsk::Signal* minus = cut(sub(zero, s, nullptr, name + "_minus"), to, name + "_minusCut");
  return mux(plus, minus, negative, nullptr, name);
}

// Long division by conditional subtraction of |m| * 2^k, k from the
// largest shift that can matter down to 0, then the remainder of a
// negative s turned around: the floor remainder, as the simulation's
// operators reduce a count.
vorsk::Signal* Translator::floorMod(vorsk::Signal* s, vorsk::Signal* m, const std::string& name) {
  const Format fs = Format::of(s->getType());
  const Format fm = Format::of(m->getType());
  const int grid = std::max(fs.f, fm.f);
  vorsk::Signal* a = magnitude(m, name + "_divisor");
  vorsk::Signal* x = magnitude(s, name + "_dividend");
  const Format fx0 = Format::of(x->getType());
  const int xInt = fx0.width() - fx0.f;
  const Format fx = Format::fixed(std::max(1, xInt + grid), grid, false);
  x = cut(x, fx, name + "_aligned");
  // The least divisor is 2^-fm: beyond shift xInt + fm - 1 no subtraction
  // is possible.
  for (int k = xInt + fm.f - 1; k >= 0; --k) {
    const std::string step = name + "_step" + std::to_string(k);
    vorsk::Signal* t = mul2si(a, k, step + "_shifted");
    vorsk::Signal* fits = compareGTE(x, t, nullptr, step + "_fits");
    vorsk::Signal* less = cut(sub(x, t, nullptr, step + "_less"), fx, step + "_lessCut");
    x = mux(x, less, fits, nullptr, step);
  }
  if (!fs.s) return x;
  const Format fa = Format::of(a->getType());
  const Format fr = Format::fixed(std::max(fx.width() - fx.f, fa.width() - fa.f) + grid, grid, false);
  vorsk::Signal* zero = zeroOf(Format::fixed(1, 0, false), name + "_zero");
  vorsk::Signal* turn = And(compareLT(s, zero, nullptr, name + "_negative"), anySet(x, name + "_nonzero"), nullptr,
                            name + "_turn");
  vorsk::Signal* turned = cut(sub(a, x, nullptr, name + "_turned"), fr, name + "_turnedCut");
  return mux(cut(x, fr, name + "_kept"), turned, turn, nullptr, name);
}

// The loadable counter. State: the count (the output wire's format), the
// modulo (the limit input's format) and the increment (a negative one kept
// as increment plus modulo), starting at the parameters "ldCounterInitial",
// "ldCounterLimit" and "ldCounterStep" (0 where absent). In each cycle a
// load takes the three load inputs; otherwise an enable adds the increment
// and reduces modulo the modulo unless it is 0. The output shows the count
// after this cycle's step. Enable and load are set when any bit is.
void Translator::buildLdCounter(const vorsk::Block& b) {
  using namespace vorsk;
  const Wire* out = outWire(b);
  const std::string name = nameOf(b);
  Signal* enable = anySet(in(b, port(b, A_LD_COUNTER_PORT_ENABLE), "ldCounterPortEnable"), name + "_enable");
  Signal* load = anySet(in(b, port(b, A_LD_COUNTER_PORT_LOAD), "ldCounterPortLoad"), name + "_load");
  Signal* initial = in(b, port(b, A_LD_COUNTER_PORT_INITIAL), "ldCounterPortInitial");
  Signal* step = in(b, port(b, A_LD_COUNTER_PORT_STEP), "ldCounterPortStep");
  Signal* limit = in(b, port(b, A_LD_COUNTER_PORT_LIMIT), "ldCounterPortLimit");
  if (!out) return;
  const Format fc = formatOf(*out);
  const Format fm = Format::of(limit->getType());
  // The increment's format holds a step and a step plus a limit.
  Signal* stepPlusLimit = add(step, limit, nullptr, name + "_stepPlusLimit");
  const Format fi = Format::of(stepPlusLimit->getType());
  auto parameter = [&](const StaticString& key) {
    const Value* v = param(b, key);
    if (!v) return Exact{};
    const auto* number = dynamic_cast<const NumberValue*>(v);
    if (!number || number->isSpecial()) badParameter(b, key);
    return exactOf(*number);
  };
  const Exact startCount = parameter(A_LD_COUNTER_INITIAL);
  const Exact startLimit = parameter(A_LD_COUNTER_LIMIT);
  Exact startStep = parameter(A_LD_COUNTER_STEP);
  if (startStep.m < 0) {
    // step + limit on the finer grid of the two.
    const int f = std::max(startStep.f, startLimit.f);
    mpz_class sum = (startStep.m << (f - startStep.f)) + (startLimit.m << (f - startLimit.f));
    startStep = Exact{sum, f};
  }
  StateRegister count = stateRegister(name + "_count", fc, cutRaw(startCount, fc));
  StateRegister modulo = stateRegister(name + "_modulo", fm, cutRaw(startLimit, fm));
  StateRegister increment = stateRegister(name + "_increment", fi, cutRaw(startStep, fi));

  Signal* zero = zeroOf(Format::fixed(1, 0, false), name + "_zero");
  Signal* sum = add(count.value, increment.value, nullptr, name + "_sum");
  Signal* reduced = cut(floorMod(sum, modulo.value, name + "_mod"), fc, name + "_reduced");
  Signal* hasModulo = anySet(modulo.value, name + "_hasModulo");
  Signal* stepped = mux(cut(sum, fc, name + "_unreduced"), reduced, hasModulo, nullptr, name + "_stepped");
  Signal* counted = mux(count.value, stepped, enable, nullptr, name + "_counted");
  Signal* next = mux(counted, cut(initial, fc, name + "_loaded"), load, nullptr, name);
  setNext(count, next);
  Signal* negativeStep = compareLT(step, zero, nullptr, name + "_negativeStep");
  Signal* loadedStep = mux(cut(step, fi, name + "_step"), stepPlusLimit, negativeStep, nullptr, name + "_loadedStep");
  setNext(increment, mux(increment.value, loadedStep, load, nullptr, name + "_nextIncrement"));
  setNext(modulo, mux(modulo.value, cut(limit, fm, name + "_limit"), load, nullptr, name + "_nextModulo"));
  bind(out, next);
}

mpz_class Translator::integerParameter(const vorsk::Block& b, const vorsk::StaticString& key,
                                       std::optional<long> absent) {
  const vorsk::Value* v = param(b, key);
  if (!v) {
    if (!absent) badParameter(b, key);
    return mpz_class(*absent);
  }
  const auto* number = dynamic_cast<const vorsk::NumberValue*>(v);
  if (!number || !number->isInteger()) badParameter(b, key);
  mpz_class value;
  number->toScaledMPZ(value.get_mpz_t(), 0);
  if (mpz_sizeinbase(value.get_mpz_t(), 2) > 62) badParameter(b, key);
  return value;
}

// The address decoder: "decodeWireMatch" is 1 when bits low to high of the
// address's raw bits ("decodeLowBit", "decodeHighBit"; without them the
// whole address) equal "decodeAddress", and "decodeWireWren" is the write
// enable where they match, 0 elsewhere. A read enable is not built.
void Translator::buildDecode(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  if (port(b, A_DECODE_PORT_RDEN)) unsupported(b);
  Signal* address = rawOf(in(b, port(b, A_DECODE_PORT_ADDR), "decodePortAddr"), name + "_address");
  Signal* wren = anySet(in(b, port(b, A_DECODE_PORT_WREN), "decodePortWren"), name + "_wren");
  const int width = Format::of(address->getType()).width();
  const mpz_class high = integerParameter(b, A_DECODE_HIGH_BIT, width - 1);
  const mpz_class low = integerParameter(b, A_DECODE_LOW_BIT, 0);
  if (low < 0 || low >= width) badParameter(b, A_DECODE_LOW_BIT);
  if (high < low || high >= width) badParameter(b, A_DECODE_HIGH_BIT);
  const int hi = static_cast<int>(high.get_si()), lo = static_cast<int>(low.get_si());
  const Format field = Format::fixed(hi - lo + 1, 0, false);
  const mpz_class match = integerParameter(b, A_DECODE_ADDRESS, std::nullopt);
  Signal* matches = nullptr;
  if (match < 0 || mpz_sizeinbase(match.get_mpz_t(), 2) > static_cast<std::size_t>(field.width())) {
    // A value the field cannot hold never matches.
    matches = zeroOf(Format::fixed(1, 0, false), name + "_never");
  } else {
    Signal* bits = hi - lo + 1 == width ? address : range(address, hi, lo, typeOf(field), name + "_field");
    matches = compareEQ(bits, constant(m_in.model, typeOf(field), toMPZ(match), name + "_value"), nullptr,
                        name + "_matches");
  }
  if (const Wire* w = b.getWire(A_DECODE_WIRE_MATCH.get(m_ctx))) bind(w, matches);
  if (const Wire* w = b.getWire(A_DECODE_WIRE_WREN.get(m_ctx))) bind(w, And(wren, matches, nullptr, name));
}

// The free-running counter: a count that starts at "counterInitial"
// modulo |"counterLimit"| and, in cycles whose enable is set, steps by
// "counterStep" modulo |"counterLimit"| (both remainders taken
// non-negative); the output is the count after this cycle's step, cut to
// the wire's type. The initial value is the count's start, not an offset
// added to it: the block's type rule sizes the wire for counts below the
// limit. The limit must not be 0.
void Translator::buildCounter(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  Signal* enable = anySet(in(b, port(b, A_PORT_ENABLE), "portEnable"), name + "_enable");
  const Wire* out = outWire(b);
  if (!out) return;
  const mpz_class limit = abs(integerParameter(b, A_COUNTER_LIMIT, std::nullopt));
  if (limit == 0) badParameter(b, A_COUNTER_LIMIT);
  mpz_class start = integerParameter(b, A_COUNTER_INITIAL, 0);
  mpz_fdiv_r(start.get_mpz_t(), start.get_mpz_t(), limit.get_mpz_t());
  mpz_class step = integerParameter(b, A_COUNTER_STEP, 1);
  mpz_fdiv_r(step.get_mpz_t(), step.get_mpz_t(), limit.get_mpz_t());
  // The count lies in [0, limit); count + step in [0, 2 limit).
  const int countBits = std::max<int>(1, static_cast<int>(mpz_sizeinbase(mpz_class(limit - 1).get_mpz_t(), 2)));
  const Format fc = Format::fixed(countBits, 0, false);
  const Format fs = Format::fixed(countBits + 1, 0, false);
  StateRegister count = stateRegister(name + "_count", fc, start);
  Signal* sum = add(count.value, constant(m_in.model, typeOf(fc), toMPZ(step), name + "_step"), nullptr,
                    name + "_sum");
  sum = cut(sum, fs, name + "_sumCut");
  Signal* limitValue = constant(m_in.model, typeOf(fs), toMPZ(limit), name + "_limit");
  Signal* wraps = compareGTE(sum, limitValue, nullptr, name + "_wraps");
  Signal* stepped = mux(cut(sum, fc, name + "_unwrapped"), cut(sub(sum, limitValue, nullptr, name + "_less"), fc,
                                                                name + "_wrapped"),
                        wraps, nullptr, name + "_stepped");
  Signal* next = mux(count.value, stepped, enable, nullptr, name + "_next");
  setNext(count, next);
  if (!formatOf(*out).isFixed()) unsupported(b);
  bind(out, next);
}

// The product of input 0 and the constant "constValue", exact, cut to the
// wire's type. Floating-point operands have no row here.
void Translator::buildConstMult(const vorsk::Block& b) {
  if (hasFloat(b)) unsupported(b);
  vorsk::Signal* x = in(b, port(b, 0), "0");
  const vorsk::NumberValue* value = numberParam(b, vorsk::A_CONST_VALUE);
  if (!value || value->isSpecial()) badParameter(b, vorsk::A_CONST_VALUE);
  const Exact c = exactOf(*value);
  // The constant in the fewest bits that hold it exactly, signed.
  const int bits = static_cast<int>(mpz_sizeinbase(mpz_class(abs(c.m)).get_mpz_t(), 2)) + 1;
  const Format fc = Format::fixed(bits, c.f, true);
  vorsk::Signal* k = constant(m_in.model, typeOf(fc), toMPZ(cutRaw(c, fc)), nameOf(b) + "_constant");
  bind(outWire(b), mult(x, k, nullptr, nameOf(b)));
}

// The sum of the products of inputs 0 and 1, 2 and 3, and so on, exact,
// cut to the wire's type. Floating-point operands have no row here (the
// core library's scalar-product factory serves them).
void Translator::buildScalarProduct(const vorsk::Block& b) {
  if (hasFloat(b)) unsupported(b);
  const std::vector<const vorsk::Port*> factors = numberedPorts(b);
  if (factors.empty() || factors.size() % 2 != 0) unsupported(b);
  std::vector<vorsk::Signal*> products;
  for (std::size_t i = 0; i < factors.size(); i += 2) {
    const std::string name = nameOf(b) + "_product" + std::to_string(i / 2);
    const vorsk::Port* a = port(b, static_cast<int>(i));
    const vorsk::Port* c = port(b, static_cast<int>(i + 1));
    products.push_back(mult(in(b, a, "factor"), in(b, c, "factor"), nullptr, name));
  }
  bind(outWire(b), products.size() == 1 ? products[0] : add(products, nullptr, nameOf(b)));
}

// The dual-port memory: one register per word of "dualMemData" (the
// initial contents, which also give the size), words holding the raw bits
// of port 1's read type. Port 1 writes its data (its raw bits) where its
// write enable is set and reads the word at its address, or the data it
// writes; port 2 reads the word at its address as it was before this
// cycle's write. An address past the words reads 0. Port 2 does not write
// and only the mode that ignores read/write conflicts is built.
void Translator::buildDualMem(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  if (port(b, A_DUAL_MEM_PORT_WRITE2_EN) || port(b, A_DUAL_MEM_PORT_DATA2)) unsupported(b);
  const Value* mode = param(b, A_DUAL_MEM_RW_CONFLICT_MODE);
  if (mode && !isKey(mode, A_DUAL_MEM_RW_CONFLICT_IGNORE, m_ctx)) badParameter(b, A_DUAL_MEM_RW_CONFLICT_MODE);
  const auto* contents = dynamic_cast<const PureTupleValue*>(param(b, A_DUAL_MEM_DATA));
  if (!contents || contents->size() == 0 || contents->size() > (1u << 16)) badParameter(b, A_DUAL_MEM_DATA);
  const Wire* wire1 = b.getWire(A_DUAL_MEM_WIRE_DATA1.get(m_ctx));
  const Wire* wire2 = b.getWire(A_DUAL_MEM_WIRE_DATA2.get(m_ctx));
  Signal* write = anySet(in(b, port(b, A_DUAL_MEM_PORT_WRITE1_EN), "dualMemPortWrite1En"), name + "_write");
  Signal* address1 = rawOf(in(b, port(b, A_DUAL_MEM_PORT_ADDR1), "dualMemPortAddr1"), name + "_address1");
  Signal* address2 = rawOf(in(b, port(b, A_DUAL_MEM_PORT_ADDR2), "dualMemPortAddr2"), name + "_address2");
  Signal* data = in(b, port(b, A_DUAL_MEM_PORT_DATA1), "dualMemPortData1");
  if (!wire1 && !wire2) return;
  const Format read1 = wire1 ? formatOf(*wire1) : formatOf(*wire2);
  const Format word = Format::fixed(read1.width(), 0, false);
  Signal* bits = bitsAs(data, word, name + "_data");
  const int aw = Format::of(address1->getType()).width();
  std::vector<Signal*> words;
  for (std::size_t i = 0; i < contents->size(); ++i) {
    const auto* number = dynamic_cast<const NumberValue*>(contents->maybeAt(i).get_ptr());
    if (!number || number->isSpecial()) badParameter(b, A_DUAL_MEM_DATA);
    const std::string wordName = name + "_word" + std::to_string(i);
    const mpz_class start = cutRaw(exactOf(*number), read1);
    // A word the address cannot reach is never written.
    Signal* here = nullptr;
    if (aw >= 63 || static_cast<std::uint64_t>(i) < (std::uint64_t{1} << aw)) {
      Signal* at = constant(m_in.model, typeOf(Format::fixed(std::max(1, aw), 0, false)), static_cast<std::int64_t>(i),
                            wordName + "_at");
      here = And(write, compareEQ(address1, at, nullptr, wordName + "_addressed"), nullptr, wordName + "_write");
    } else {
      here = zeroOf(Format::fixed(1, 0, false), wordName + "_never");
    }
    StateRegister w = stateRegister(wordName, word, start, static_cast<CNet*>(here->getConnection()));
    setNext(w, bits);
    words.push_back(w.value);
  }
  auto readAt = [&](Signal* address, const std::string& readName) {
    return words.size() == 1 ? mux(words[0], zeroOf(word, readName + "_past"),
                                   anySet(address, readName + "_pastFirst"), nullptr, readName)
                             : mux(words, address, nullptr, readName);
  };
  if (wire1) bind(wire1, reinterpret(mux(readAt(address1, name + "_read1"), bits, write, nullptr, name + "_port1"),
                                     typeOf(read1), name + "_out1"));
  if (wire2) m_in.wires[wire2] = bitsAs(readAt(address2, name + "_read2"), formatOf(*wire2), name + "_out2");
}

// The FIFO: a ring of "fifoDepth" (D) words holding the raw bits of the
// data, with read and write positions counted modulo 2D so that a full ring
// and an empty one differ. In a cycle whose write enable is set a word is
// written unless the ring holds D words; a word becomes readable two cycles
// after its write; a read acknowledge moves to the next word when one is
// readable. Requests the ring cannot serve are ignored. The outputs are
// registers that show the state after the previous cycle: valid (a word is
// readable), the word at the read position (kept while none is), and the
// fill level against "fifoLowThreshold" and "fifoHighThreshold" (the level
// at or above each). A connected flush input empties the ring and clears
// every register in the cycle it is set.
void Translator::buildFifo(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  const mpz_class depth = integerParameter(b, A_FIFO_DEPTH, std::nullopt);
  if (depth < 1 || depth > (1 << 16)) badParameter(b, A_FIFO_DEPTH);
  const mpz_class low = integerParameter(b, A_FIFO_LOW_THRESHOLD, std::nullopt);
  const mpz_class high = integerParameter(b, A_FIFO_HIGH_THRESHOLD, std::nullopt);
  const long d = depth.get_si();
  Signal* write = anySet(in(b, port(b, A_FIFO_PORT_WRITE_EN), "fifoPortWriteEn"), name + "_write");
  Signal* ack = anySet(in(b, port(b, A_FIFO_PORT_READ_ACK), "fifoPortReadAck"), name + "_ack");
  Signal* data = in(b, port(b, A_FIFO_PORT_DATA), "fifoPortData");
  const Port* flushPort = port(b, A_FIFO_PORT_FLUSH);
  Signal* flush = flushPort ? anySet(in(b, flushPort, "fifoPortFlush"), name + "_flush") : nullptr;
  const Format word = Format::fixed(Format::of(data->getType()).width(), 0, false);
  Signal* bits = rawOf(data, name + "_data");

  const Format bit = Format::fixed(1, 0, false);
  auto bitsFor = [](const mpz_class& v) { return std::max<int>(1, static_cast<int>(mpz_sizeinbase(v.get_mpz_t(), 2))); };
  // Positions in [0, 2D); levels in [0, D]; indexes in [0, D).
  const Format position = Format::fixed(bitsFor(2 * depth - 1), 0, false);
  const Format level = Format::fixed(bitsFor(depth), 0, false);
  const Format index = Format::fixed(bitsFor(depth - 1), 0, false);
  auto number = [&](const mpz_class& v, const Format& f, const std::string& n) {
    return constant(m_in.model, typeOf(f), toMPZ(v), n);
  };
  Signal* twice = number(2 * depth, Format::fixed(bitsFor(2 * depth), 0, false), name + "_twice");
  Signal* depthValue = number(depth, level, name + "_depth");
  // (a - b) mod 2D of two positions.
  auto distance = [&](Signal* a, Signal* c, const std::string& n) {
    Signal* diff = sub(a, c, nullptr, n + "_diff");
    Signal* negative = compareLT(diff, zeroOf(bit, n + "_zero"), nullptr, n + "_negative");
    return mux(cut(diff, position, n + "_plain"), cut(add(diff, twice, nullptr, n + "_wrap"), position, n + "_wrapped"),
               negative, nullptr, n);
  };
  // p + 1 mod 2D, where `step` is set.
  auto advance = [&](Signal* p, Signal* step, const std::string& n) {
    Signal* next = cut(add(p, number(1, bit, n + "_one"), nullptr, n + "_inc"), Format::fixed(position.w + 1, 0, false),
                       n + "_incCut");
    Signal* wraps = compareEQ(next, twice, nullptr, n + "_wraps");
    Signal* stepped = mux(cut(next, position, n + "_next"), zeroOf(position, n + "_start"), wraps, nullptr, n + "_stepped");
    return mux(p, stepped, step, nullptr, n);
  };
  // p mod D of a position.
  auto indexOf = [&](Signal* p, const std::string& n) {
    Signal* past = compareGTE(p, depthValue, nullptr, n + "_past");
    return mux(cut(p, index, n + "_low"), cut(sub(p, depthValue, nullptr, n + "_less"), index, n + "_high"), past,
               nullptr, n);
  };
  // The value, or zero in a flush cycle.
  auto unlessFlushed = [&](Signal* v, const std::string& n) {
    if (!flush) return v;
    return mux(v, zeroOf(Format::of(v->getType()), n + "_cleared"), flush, nullptr, n);
  };

  StateRegister readPos = stateRegister(name + "_readPos", position, 0);
  StateRegister writePos = stateRegister(name + "_writePos", position, 0);
  StateRegister written1 = stateRegister(name + "_written1", position, 0);
  StateRegister valid = stateRegister(name + "_valid", bit, 0);
  StateRegister lowFlag = stateRegister(name + "_low", bit, 0);
  StateRegister highFlag = stateRegister(name + "_high", bit, 0);
  StateRegister head = stateRegister(name + "_head", word, 0);

  Signal* fill = distance(writePos.value, readPos.value, name + "_fill");
  Signal* writes = And(write, compareLT(fill, depthValue, nullptr, name + "_room"), nullptr, name + "_writes");
  // Readable: the words written before the previous cycle (the write
  // position a cycle ago).
  Signal* avail = distance(written1.value, readPos.value, name + "_avail");
  Signal* reads = And(ack, anySet(avail, name + "_any"), nullptr, name + "_reads");
  Signal* nextRead = advance(readPos.value, reads, name + "_nextRead");
  setNext(readPos, unlessFlushed(nextRead, name + "_readPosNext"));
  setNext(writePos, unlessFlushed(advance(writePos.value, writes, name + "_nextWrite"), name + "_writePosNext"));
  setNext(written1, unlessFlushed(writePos.value, name + "_written1Next"));

  // The ring after this cycle's write.
  Signal* writeIndex = indexOf(writePos.value, name + "_writeIndex");
  std::vector<Signal*> ring;
  for (long i = 0; i < d; ++i) {
    const std::string wordName = name + "_word" + std::to_string(i);
    Signal* here = And(writes, compareEQ(writeIndex, number(i, index, wordName + "_at"), nullptr, wordName + "_here"),
                       nullptr, wordName + "_write");
    Signal* load = flush ? Or(here, flush, nullptr, wordName + "_load") : here;
    StateRegister w = stateRegister(wordName, word, 0, static_cast<CNet*>(load->getConnection()));
    setNext(w, unlessFlushed(bits, wordName + "_next"));
    ring.push_back(mux(w.value, bits, here, nullptr, wordName + "_now"));
  }

  // Levels after the cycle: fill + writes - reads, avail - reads.
  Signal* fillNext = cut(sub(add(fill, writes, nullptr, name + "_filled"), reads, nullptr, name + "_drained"), level,
                         name + "_fillNext");
  fillNext = unlessFlushed(fillNext, name + "_fillNextFlushed");
  Signal* availNext = cut(sub(avail, reads, nullptr, name + "_availLess"), position, name + "_availNext");
  Signal* readable = unlessFlushed(anySet(availNext, name + "_readable"), name + "_readableFlushed");
  auto atLeast = [&](const mpz_class& threshold, const std::string& n) {
    const Format f = Format::fixed(bitsFor(abs(threshold)) + 1, 0, true);
    return compareGTE(fillNext, number(cutRaw(Exact{threshold, 0}, f), f, n + "_threshold"), nullptr, n);
  };
  setNext(valid, readable);
  setNext(lowFlag, atLeast(low, name + "_lowNext"));
  setNext(highFlag, atLeast(high, name + "_highNext"));
  Signal* headWord = d == 1 ? ring[0] : mux(ring, indexOf(nextRead, name + "_readIndex"), nullptr, name + "_headWord");
  setNext(head, unlessFlushed(mux(head.value, headWord, readable, nullptr, name + "_headKept"), name + "_headNext"));

  if (const Wire* w = b.getWire(A_FIFO_WIRE_VALID.get(m_ctx))) bind(w, valid.value);
  if (const Wire* w = b.getWire(A_FIFO_WIRE_LOW.get(m_ctx))) bind(w, lowFlag.value);
  if (const Wire* w = b.getWire(A_FIFO_WIRE_HIGH.get(m_ctx))) bind(w, highFlag.value);
  if (const Wire* w = b.getWire(A_FIFO_WIRE_DATA.get(m_ctx))) m_in.wires[w] = bitsAs(head.value, formatOf(*w), name + "_out");
}

// The nest of counting loops: one loop per limit input, loop 0 outermost
// (the limit "loopPortLimit", or the limits ("loopPortLimit", i) of an
// unrolled vector of limits, i from 0). A cycle with "go" set takes the
// limits, sets every counter to 0 and starts the nest, held for one enabled
// cycle when "go" comes without the enable. Other enabled cycles of a
// running nest step the innermost counter; a counter that reaches its limit
// returns to 0 and steps the next outer one, and the outermost one ending
// stops the nest. The wires show the state after this cycle: valid (running
// and enabled), each counter ("loopWireValue"), whether it is 0
// ("loopWireFirstIter") and whether it is its limit less 1
// ("loopWireLastIter"). Counters and limits compare as stored integers.
void Translator::buildLoop(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  // The limit ports and the index that names each loop's wires.
  std::vector<std::pair<const Port*, PureValueRef>> limits;
  int indexed = 0;
  for (const Port& p : b.ports()) {
    const auto* pair = dynamic_cast<const PureTupleValue*>(p.getName().get_ptr());
    if (pair && pair->size() == 2 && isKey(pair->at(0).get_ptr(), A_LOOP_PORT_LIMIT, m_ctx)) ++indexed;
  }
  if (const Port* plain = port(b, A_LOOP_PORT_LIMIT)) {
    if (indexed > 0) unsupported(b);
    limits.emplace_back(plain, PureValueRef());
  }
  for (int i = 0; i < indexed; ++i) {
    const PureValueRef index(NumberValue::get(i, m_ctx));
    const Port* p = b.getPort(PureTupleValue::get(A_LOOP_PORT_LIMIT.get(m_ctx), index, m_ctx));
    if (!p) unsupported(b);
    limits.emplace_back(p, index);
  }
  if (limits.empty()) unsupported(b);
  const int n = static_cast<int>(limits.size());
  auto wireOf = [&](const StaticString& key, const PureValueRef& index) {
    const PureValueRef plain(key.get(m_ctx));
    return b.getWire(index.valid() ? PureValueRef(PureTupleValue::get(plain, index, m_ctx)) : plain);
  };

  const Format bit = Format::fixed(1, 0, false);
  Signal* go = anySet(in(b, port(b, A_LOOP_PORT_GO), "loopPortGo"), name + "_go");
  Signal* enable = anySet(in(b, port(b, A_LOOP_PORT_ENABLE), "loopPortEnable"), name + "_enable");
  StateRegister running = stateRegister(name + "_running", bit, 0);
  StateRegister hold = stateRegister(name + "_hold", bit, 0);
  Signal* notGo = inv(go, nullptr, name + "_notGo");
  // A counter steps in an enabled cycle of a running nest without go or a
  // held start.
  Signal* carry = And(And(enable, notGo, nullptr, name + "_enabled"),
                      And(running.value, inv(hold.value, nullptr, name + "_notHeld"), nullptr, name + "_steps"), nullptr,
                      name + "_carry");
  setNext(hold, mux(mux(hold.value, zeroOf(bit, name + "_released"), enable, nullptr, name + "_holdKept"),
                    inv(enable, nullptr, name + "_startHeld"), go, nullptr, name + "_holdNext"));

  struct Loop {
    Format f;
    StateRegister limit, counter;
    Signal* limitNext = nullptr;
    Signal* counterNext = nullptr;
  };
  std::vector<Loop> loops(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    Loop& l = loops[static_cast<std::size_t>(k)];
    const std::string loopName = name + "_loop" + std::to_string(k);
    Signal* given = in(b, limits[static_cast<std::size_t>(k)].first, "loopPortLimit");
    const Format fl = Format::of(given->getType());
    if (!fl.isFixed()) unsupported(b);
    l.f = Format::fixed(fl.width(), 0, fl.s);
    l.limit = stateRegister(loopName + "_limit", l.f, 0);
    l.counter = stateRegister(loopName + "_counter", l.f, 0);
    l.limitNext = mux(l.limit.value, reinterpret(given, typeOf(l.f), loopName + "_given"), go, nullptr,
                      loopName + "_limitNext");
  }
  // From the innermost loop outwards: a step that reaches the limit wraps
  // to 0 and carries.
  for (int k = n - 1; k >= 0; --k) {
    Loop& l = loops[static_cast<std::size_t>(k)];
    const std::string loopName = name + "_loop" + std::to_string(k);
    Signal* stepped = add(l.counter.value, constant(m_in.model, typeOf(bit), std::int64_t{1}, loopName + "_one"),
                          nullptr, loopName + "_stepped");
    Signal* wraps = compareGTE(stepped, l.limit.value, nullptr, loopName + "_wraps");
    Signal* next = mux(cut(stepped, l.f, loopName + "_steppedCut"), zeroOf(l.f, loopName + "_wrapped"), wraps, nullptr,
                       loopName + "_next");
    Signal* counted = mux(l.counter.value, next, carry, nullptr, loopName + "_counted");
    l.counterNext = mux(counted, zeroOf(l.f, loopName + "_started"), go, nullptr, loopName + "_counterNext");
    carry = And(carry, wraps, nullptr, loopName + "_carry");
  }
  Signal* runningNext = mux(mux(running.value, zeroOf(bit, name + "_ended"), carry, nullptr, name + "_runningKept"),
                            constant(m_in.model, typeOf(bit), std::int64_t{1}, name + "_started"), go, nullptr,
                            name + "_runningNext");
  setNext(running, runningNext);
  if (const Wire* w = b.getWire(A_LOOP_WIRE_VALID.get(m_ctx)))
    bind(w, And(runningNext, enable, nullptr, name + "_valid"));
  for (int k = 0; k < n; ++k) {
    Loop& l = loops[static_cast<std::size_t>(k)];
    const std::string loopName = name + "_loop" + std::to_string(k);
    setNext(l.limit, l.limitNext);
    setNext(l.counter, l.counterNext);
    const PureValueRef& index = limits[static_cast<std::size_t>(k)].second;
    if (const Wire* w = wireOf(A_LOOP_WIRE_VALUE, index)) m_in.wires[w] = bitsAs(l.counterNext, formatOf(*w), loopName);
    if (const Wire* w = wireOf(A_LOOP_WIRE_FIRST_ITER, index))
      bind(w, compareEQ(l.counterNext, zeroOf(bit, loopName + "_zero"), nullptr, loopName + "_first"));
    if (const Wire* w = wireOf(A_LOOP_WIRE_LAST_ITER, index)) {
      Signal* before = sub(l.limitNext, constant(m_in.model, typeOf(bit), std::int64_t{1}, loopName + "_unit"), nullptr,
                           loopName + "_lastValue");
      bind(w, compareEQ(l.counterNext, before, nullptr, loopName + "_last"));
    }
  }
}

// The sequence: a position that starts at "sequencePhase" and, in cycles
// whose enable is set, moves to the next one modulo "sequencePeriod"; the
// output is 1 where the position after this cycle's step is at or past
// "sequenceStep" taken modulo the period (into [0, period)). The period
// must be a whole number above 0.
void Translator::buildSequence(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  Signal* enable = anySet(in(b, port(b, A_PORT_ENABLE), "portEnable"), name + "_enable");
  const Wire* out = outWire(b);
  if (!out) return;
  const mpz_class period = integerParameter(b, A_SEQUENCE_PERIOD, std::nullopt);
  if (period < 1) badParameter(b, A_SEQUENCE_PERIOD);
  const mpz_class phase = integerParameter(b, A_SEQUENCE_PHASE, 0);
  mpz_class cross = integerParameter(b, A_SEQUENCE_STEP, 0);
  mpz_fdiv_r(cross.get_mpz_t(), cross.get_mpz_t(), period.get_mpz_t());
  auto bitsFor = [](const mpz_class& v) { return std::max<int>(1, static_cast<int>(mpz_sizeinbase(v.get_mpz_t(), 2))); };
  // Positions in [0, period) and the phase, which may lie outside.
  const Format fp = Format::fixed(std::max(bitsFor(period - 1), bitsFor(abs(phase))) + 1, 0, true);
  auto number = [&](const mpz_class& v, const std::string& n) {
    return constant(m_in.model, typeOf(fp), toMPZ(cutRaw(Exact{v, 0}, fp)), n);
  };
  StateRegister position = stateRegister(name + "_position", fp, cutRaw(Exact{phase, 0}, fp));
  // The step from the phase, reduced once; every later position is in
  // range, where the step wraps at the period.
  mpz_class first = phase + 1;
  mpz_fdiv_r(first.get_mpz_t(), first.get_mpz_t(), period.get_mpz_t());
  Signal* stepped = add(position.value, constant(m_in.model, typeOf(Format::fixed(1, 0, false)), std::int64_t{1},
                                                 name + "_one"),
                        nullptr, name + "_stepped");
  Signal* wraps = compareGTE(stepped, number(period, name + "_period"), nullptr, name + "_wraps");
  Signal* inRange = mux(cut(stepped, fp, name + "_steppedCut"), zeroOf(fp, name + "_wrapped"), wraps, nullptr,
                        name + "_inRange");
  Signal* atPhase = compareEQ(position.value, number(phase, name + "_phase"), nullptr, name + "_atPhase");
  Signal* next = mux(inRange, number(first, name + "_first"), atPhase, nullptr, name + "_moved");
  next = mux(position.value, next, enable, nullptr, name + "_next");
  setNext(position, next);
  bind(out, compareGTE(next, number(cross, name + "_cross"), nullptr, name));
}

// The leading-bit count: how many of the input's raw bits, from the most
// significant one down, are 0 ("bitCountModeLeadZeros", also without a
// mode), 1 ("bitCountModeLeadOnes") or equal to the most significant bit
// ("bitCountModeLeadDigits"); cut to the wire's type.
void Translator::buildBitCount(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  Signal* raw = rawOf(in(b, port(b, 0), "0"), name + "_raw");
  const Value* mode = param(b, A_BIT_COUNT_MODE);
  Signal* counted = raw;
  if (isKey(mode, A_BIT_COUNT_MODE_LEAD_ONES, m_ctx)) {
    counted = inv(raw, nullptr, name + "_inverted");
  } else if (isKey(mode, A_BIT_COUNT_MODE_LEAD_DIGITS, m_ctx)) {
    const int w = Format::of(raw->getType()).width();
    Signal* top = range(raw, w - 1, w - 1, typeOf(Format::fixed(1, 0, false)), name + "_top");
    counted = mux(raw, inv(raw, nullptr, name + "_inverted"), top, nullptr, name + "_digits");
  } else if (mode && !isKey(mode, A_BIT_COUNT_MODE_LEAD_ZEROS, m_ctx)) {
    badParameter(b, A_BIT_COUNT_MODE);
  }
  bind(outWire(b), lzc(counted, nullptr, name));
}

// The choice of bits: bit i of the result is the input's raw bit at
// position i of "chooseBitsBitOffsets" (a negative position counts from the
// top: w + p); the result's bits stand in the wire's type from its least
// significant bit, zeros above them. A position outside the input is
// refused.
void Translator::buildChooseBits(const vorsk::Block& b) {
  using namespace vorsk;
  const Wire* out = outWire(b);
  if (!out) return;
  const std::string name = nameOf(b);
  Signal* raw = rawOf(in(b, port(b, 0), "0"), name + "_raw");
  const int w = Format::of(raw->getType()).width();
  const auto* positions = dynamic_cast<const PureTupleValue*>(param(b, A_CHOOSE_BITS_BIT_OFFSETS));
  if (!positions || positions->size() == 0 || positions->size() > (1u << 16)) badParameter(b, A_CHOOSE_BITS_BIT_OFFSETS);
  std::vector<Signal*> bits;
  for (std::size_t i = 0; i < positions->size(); ++i) {
    const auto* number = dynamic_cast<const NumberValue*>(positions->maybeAt(i).get_ptr());
    if (!number || !number->isInt()) badParameter(b, A_CHOOSE_BITS_BIT_OFFSETS);
    long p = number->toInt();
    if (p < 0) p += w;
    if (p < 0 || p >= w) badParameter(b, A_CHOOSE_BITS_BIT_OFFSETS);
    const int at = static_cast<int>(p);
    bits.push_back(range(raw, at, at, typeOf(Format::fixed(1, 0, false)), name + "_bit" + std::to_string(i)));
  }
  Signal* chosen = bits.size() == 1 ? bits[0] : conc(bits, name + "_chosen");
  m_in.wires[out] = bitsAs(chosen, formatOf(*out), name);
}

// The CORDIC rotation, unrolled. x and y are aligned to J, the larger of
// their fraction counts; the angle p is read as its stored integer, whose
// fraction count F is its type's; N = (the larger integer part of x and y)
// + J + 2 stages. Bit 0 of the mode chooses vectoring. Before the stages a
// vectoring with x < 0 negates x and remembers a = +pi (y >= 0) or -pi; a
// rotation with p beyond +-pi/2 moves p by pi and remembers to negate the
// result. Stage j, with d = (y < 0) when vectoring, (p >= 0) when rotating:
// d gives x - floor(y / 2^j), y + floor(x / 2^j), p - t_j, else the other
// signs, t_j = atan(2^-j) * 2^F rounded half up. After them the vectoring
// angle becomes a - p, the rotation's x and y are negated where remembered.
// pi and pi/2 are 2^F times their double values, plus 1/2 and floored in
// double arithmetic. Every value is then cut to its wire's type.
void Translator::buildCordic(const vorsk::Block& b) {
  using namespace vorsk;
  const std::string name = nameOf(b);
  Signal* x = in(b, port(b, A_CORDIC_PORT_X), "cordicPortX");
  Signal* y = in(b, port(b, A_CORDIC_PORT_Y), "cordicPortY");
  Signal* angle = in(b, port(b, A_CORDIC_PORT_ANGLE), "cordicPortAngle");
  Signal* mode = in(b, port(b, A_CORDIC_PORT_MODE), "cordicPortMode");
  const Format fx = Format::of(x->getType()), fy = Format::of(y->getType()), fa = Format::of(angle->getType());
  const int j0 = std::max(fx.f, fy.f);
  const int stages = std::max(fx.intBits(), fy.intBits()) + j0 + 2;
  if (stages < 1 || stages > 256 || std::abs(fa.f) > 1024) unsupported(b);
  const int f = fa.f;
  // The vector grows by the gain (below 1.65) and up to sqrt 2 in the first
  // stage; three integer bits above the larger input keep it.
  const Format fv = Format::fixed(std::max(fx.intBits(), fy.intBits()) + 3 + j0, j0, true);
  const Format fz = Format::fixed(std::max(fa.width(), std::max(f, 0) + 4) + 3, 0, true);
  const Format bit = Format::fixed(1, 0, false);
  auto integerConstant = [&](const mpz_class& v, const std::string& n) {
    const Format fc = Format::fixed(static_cast<int>(mpz_sizeinbase(v.get_mpz_t(), 2)) + 1, 0, true);
    return constant(m_in.model, typeOf(fc), toMPZ(cutRaw(Exact{v, 0}, fc)), n);
  };
  auto scaled = [&](double v) {
    mpz_class r;
    mpz_set_d(r.get_mpz_t(), std::floor(std::ldexp(1.0, f) * v + 0.5));
    return r;
  };
  const mpz_class pi = scaled(3.141592653589793), halfPi = scaled(1.5707963267948966);

  // The stored integers: x and y at J fraction bits, the angle at none.
  Signal* vx = cut(x, fv, name + "_x");
  Signal* vy = cut(y, fv, name + "_y");
  Signal* vz = cut(reinterpret(angle, typeOf(Format::fixed(fa.width(), 0, fa.s)), name + "_angleBits"), fz,
                   name + "_z");
  Signal* vectoring = range(rawOf(mode, name + "_modeBits"), 0, 0, typeOf(bit), name + "_vectoring");
  Signal* rotating = inv(vectoring, nullptr, name + "_rotating");
  Signal* zero = zeroOf(bit, name + "_zero");
  auto negated = [&](Signal* v, const Format& to, const std::string& n) {
    return cut(sub(zero, v, nullptr, n + "_neg"), to, n + "_negCut");
  };
  // Quadrants.
  Signal* turnVector = And(vectoring, compareLT(vx, zero, nullptr, name + "_xNegative"), nullptr, name + "_turnVector");
  vx = mux(vx, negated(vx, fv, name + "_xTurned"), turnVector, nullptr, name + "_xStart");
  Signal* above = compareGT(vz, integerConstant(halfPi, name + "_halfPi"), nullptr, name + "_above");
  Signal* below = compareLT(vz, integerConstant(-halfPi, name + "_minusHalfPi"), nullptr, name + "_below");
  Signal* piValue = integerConstant(pi, name + "_pi");
  Signal* zStart = mux(mux(vz, cut(add(vz, piValue, nullptr, name + "_plusPi"), fz, name + "_plusPiCut"), below,
                           nullptr, name + "_zBelow"),
                       cut(sub(vz, piValue, nullptr, name + "_minusPi"), fz, name + "_minusPiCut"), above, nullptr,
                       name + "_zAbove");
  Signal* turnRotation = And(rotating, Or(above, below, nullptr, name + "_outside"), nullptr, name + "_turnRotation");
  vz = mux(vz, zStart, rotating, nullptr, name + "_zStart");

  mpfr_t t;
  mpfr_init2(t, 200);
  for (int j = 0; j < stages; ++j) {
    const std::string stage = name + "_stage" + std::to_string(j);
    mpfr_set_ui_2exp(t, 1, -j, MPFR_RNDN);
    mpfr_atan(t, t, MPFR_RNDN);
    mpfr_mul_2si(t, t, f, MPFR_RNDN);
    mpfr_add_d(t, t, 0.5, MPFR_RNDN);
    mpz_class tj;
    mpfr_get_z(tj.get_mpz_t(), t, MPFR_RNDZ);
    Signal* d = mux(compareGTE(vz, zero, nullptr, stage + "_zSign"), compareLT(vy, zero, nullptr, stage + "_ySign"),
                    vectoring, nullptr, stage + "_d");
    Signal* notD = inv(d, nullptr, stage + "_notD");
    Signal* xs = cut(mul2si(vx, -j, stage + "_xShift"), fv, stage + "_xs");
    Signal* ys = cut(mul2si(vy, -j, stage + "_yShift"), fv, stage + "_ys");
    Signal* nx = cut(addSub(vx, ys, notD, nullptr, stage + "_xNext"), fv, stage + "_x");
    Signal* ny = cut(addSub(vy, xs, d, nullptr, stage + "_yNext"), fv, stage + "_y");
    vz = cut(addSub(vz, integerConstant(tj, stage + "_atan"), notD, nullptr, stage + "_zNext"), fz, stage + "_z");
    vx = nx;
    vy = ny;
  }
  mpfr_clear(t);

  // Back to the quadrant.
  if (pi != 0) {
    Signal* a = mux(piValue, integerConstant(-pi, name + "_minusPiA"),
                    compareLT(y, zero, nullptr, name + "_yNegative"),
                    nullptr, name + "_a");
    vz = mux(vz, cut(sub(a, vz, nullptr, name + "_aLess"), fz, name + "_aLessCut"), turnVector, nullptr, name + "_zEnd");
  }
  vx = mux(vx, negated(vx, fv, name + "_xEnd"), turnRotation, nullptr, name + "_xOut");
  vy = mux(vy, negated(vy, fv, name + "_yEnd"), turnRotation, nullptr, name + "_yOut");
  if (const Wire* w = b.getWire(A_CORDIC_WIRE_X.get(m_ctx))) bind(w, vx);
  if (const Wire* w = b.getWire(A_CORDIC_WIRE_Y.get(m_ctx))) bind(w, vy);
  if (const Wire* w = b.getWire(A_CORDIC_WIRE_ANGLE.get(m_ctx))) {
    const Format fw = formatOf(*w);
    if (!fw.isFixed()) unsupported(b);
    m_in.wires[w] = bitsAs(cut(vz, Format::fixed(fw.width(), 0, fw.s), name + "_angleOut"), fw, name + "_angle");
  }
}

// ---------------------------------------------------------------- schedule constraints

// The net of a netpoint (block name, port or wire tag, name, model
// reference) in the instances of a generation; null when it names nothing.
const CNet* pointNet(const std::vector<const Instance*>& instances, const PureValueRef& point, vorsk::Context* ctx) {
  const auto* tuple = dynamic_cast<const vorsk::PureTupleValue*>(point.get_ptr());
  if (!tuple || tuple->size() < 3) return nullptr;
  for (const Instance* instance : instances) {
    if (tuple->size() >= 4) {
      if (!vorsk::VorskUtils::matchesModelOrRefChain(tuple->maybeAt(3), *instance->kit, instance->chain)) continue;
    } else if (!instance->chain.empty()) {
      continue;
    }
    const vorsk::Block* block = instance->kit->getBlock(tuple->maybeAt(0));
    if (!block) continue;
    const vorsk::Wire* wire = nullptr;
    if (isKey(tuple->maybeAt(1).get_ptr(), vorsk::A_PORT_TAG, ctx)) {
      if (const vorsk::Port* p = block->getPort(tuple->maybeAt(2))) wire = &p->getWire();
    } else if (isKey(tuple->maybeAt(1).get_ptr(), vorsk::A_WIRE_TAG, ctx)) {
      wire = block->getWire(tuple->maybeAt(2));
    }
    if (!wire) continue;
    auto it = instance->nets.find(wire);
    if (it != instance->nets.end()) return it->second;
  }
  return nullptr;
}

void collectInstances(const Instance& instance, std::vector<const Instance*>& out) {
  out.push_back(&instance);
  for (const std::unique_ptr<Instance>& child : instance.nested) collectInstances(*child, out);
}

void addScheduleConstraints(CModel& target, const Instance& root, vorsk::Context* ctx,
                            const std::string& modelName) {
  const auto* constraints =
      dynamic_cast<const vorsk::PureTupleValue*>(param(*root.kit, vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS));
  if (!constraints) return;
  std::vector<const Instance*> instances;
  collectInstances(root, instances);
  using vorsk::StaticString;
  const std::pair<const StaticString*, int> relations[] = {
      {&vorsk::A_SYNTH_LATENCY_CONSTRAINT_LT, ModelSchedulerConstraints::LT},
      {&vorsk::A_SYNTH_LATENCY_CONSTRAINT_LE, ModelSchedulerConstraints::LE},
      {&vorsk::A_SYNTH_LATENCY_CONSTRAINT_EQ, ModelSchedulerConstraints::EQ},
      {&vorsk::A_SYNTH_LATENCY_CONSTRAINT_GE, ModelSchedulerConstraints::GE},
      {&vorsk::A_SYNTH_LATENCY_CONSTRAINT_GT, ModelSchedulerConstraints::GT},
      {&vorsk::A_SYNTH_SCHEDULE_LINK, ModelSchedulerConstraints::LINK}};
  for (const PureValueRef& constraint : *constraints) {
    const auto* tuple = dynamic_cast<const vorsk::PureTupleValue*>(constraint.get_ptr());
    if (!tuple || tuple->size() < 4) continue;
    ModelSchedulerConstraints::PointConstraint point;
    const PureValueRef points[] = {tuple->maybeAt(0), tuple->maybeAt(1)};
    const CNet* nets[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
      nets[k] = pointNet(instances, points[k], ctx);
      if (!nets[k])
        OSRLA_showErrorMessage("MQX_KIT_SCHEDULE_POINT", {{"model", modelName}, {"point", valueText(points[k].get_ptr())}});
    }
    point.first = nets[0];
    point.second = nets[1];
    point.firstName = valueText(points[0].get_ptr());
    point.secondName = valueText(points[1].get_ptr());
    int relation = -1;
    for (const auto& [key, code] : relations)
      if (isKey(tuple->maybeAt(2).get_ptr(), *key, ctx)) relation = code;
    const auto* limit = dynamic_cast<const vorsk::NumberValue*>(tuple->maybeAt(3).get_ptr());
    if (relation < 0 || !limit || !limit->isInt())
      OSRLA_showErrorMessage("MQX_KIT_SCHEDULE_POINT", {{"model", modelName}, {"point", valueText(constraint.get_ptr())}});
    point.relation = relation;
    point.limit = limit->toInt();
    target.GetSchedulerConstraints().addPointConstraint(point);
  }
}

// ---------------------------------------------------------------- query answers

// The cycle at which a block reads a port: that of the net its first unit
// reading the port's value reads (after the registers the schedule put in
// front of it), else that of the value.
int portCycle(const ModelSchedule& schedule, const std::vector<CFuncUnit*>& units, const CNet* value) {
  for (const CFuncUnit* unit : units)
    for (const CFuncUnit::Port* p : unit->getInPorts()) {
      const CNet* net = p->GetNet();
      // Back through inserted registers to the value they delay.
      const CNet* origin = net;
      while (origin && origin->GetDriver()) {
        const auto* reg = dynamic_cast<const COperator*>(origin->GetDriver()->GetUnit());
        if (!reg || !reg->IsInsertedRegister()) break;
        origin = reg->getInPort(0)->GetNet();
      }
      if (origin == value) return schedule.cycleOf(net);
    }
  return schedule.cycleOf(value);
}

void recordQueries(ModelDatabase& database, const Instance& instance, const ModelSchedule& schedule,
                   vorsk::Context* ctx) {
  for (const auto& [block, units] : instance.queries) {
    std::vector<PureValueRef> cycles;
    for (const vorsk::Port& p : block->ports()) {
      auto it = instance.nets.find(&p.getWire());
      const int c = it == instance.nets.end() ? -1 : portCycle(schedule, units, it->second);
      cycles.push_back(vorsk::NumberValue::get(c, ctx));
    }
    for (const vorsk::Wire& w : *block) {
      auto it = instance.nets.find(&w);
      const int c = it == instance.nets.end() ? -1 : schedule.cycleOf(it->second);
      cycles.push_back(vorsk::NumberValue::get(c, ctx));
    }
    database.setScheduleTimes(block->getModel().getDesign(),
                              vorsk::to_pure(block->getParam(vorsk::A_SCHEDULE_QUERY_KEY.get(ctx))),
                              vorsk::PureTupleValue::get(cycles, ctx));
  }
  for (const std::unique_ptr<Instance>& child : instance.nested) recordQueries(database, *child, schedule, ctx);
}

void recordGroupDelays(ModelDatabase& database, const Instance& instance) {
  database.setGroupDelays(*instance.kit, instance.groupDelays);
  for (const std::unique_ptr<Instance>& child : instance.nested) recordGroupDelays(database, *child);
}

} // namespace

// ---------------------------------------------------------------- builder nodes

// The node the block stands for, as the builder makes it on a generation
// model: its operands read in their recorded formats (an operand of width 0
// has no wire and reads a constant of no bits), its enable the block's
// "mqxEnable" input or the model's enable, its results on the block's
// numbered wires, which the kit types exactly as recorded.
void Translator::buildOperator(const vorsk::Block& b) {
  KitOperator op;
  std::string bad;
  if (!readKitOperator(b, op, bad)) {
    OSRLA_showErrorMessage("MQX_KIT_PARAMETER", {{"model", m_modelName},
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
      if (p) refuse(vorsk::A_MQX_OPERAND_FORMATS);
      auto* none = new COperator(m_in.model, m_in.model->CreateLocalName(nameOf(b) + "_none", ""), Opcode::Const, {},
                                 {}, {Format::fixed(0, 0, false)}, m_in.model->GetEnableNet());
      none->setValues(std::vector<simulation::MPZ>(1));
      nets.push_back(none->GetResultNet(0));
      continue;
    }
    vorsk::Signal* s = in(b, p, std::to_string(i).c_str());
    if (Format::of(s->getType()).width() != op.operands[i].width()) refuse(vorsk::A_MQX_OPERAND_FORMATS);
    nets.push_back(static_cast<CNet*>(s->getConnection()));
  }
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
    if (!wire) continue;
    if (op.results[k].width() == 0 || formatOf(*wire) != op.results[k]) refuse(vorsk::A_MQX_RESULT_FORMATS);
    node->GetResultNet(static_cast<int>(k))->NameAfterSignal(nameOf(b));
    m_in.wires[wire] = new vorsk::Signal(m_in.model, node->GetResultNet(static_cast<int>(k)), typeOf(op.results[k]),
                                         nameOf(b), node->GetName());
  }
}

// ---------------------------------------------------------------- IP blocks

// The IP model of the block in kit form, held by a unit named after the
// block; the block's ports and wires are the unit's ports (mqx_common/
// kit_ip.h). Values cross as raw bits: the kit's formats and the model's
// agree in width and signedness, and a narrower bank, mode or select input
// is widened.
void Translator::buildIp(const vorsk::Block& b) {
  const std::string unitName = m_in.model->CreateLocalName(SanitiseName(nameOf(b)), "");
  kitip::KitBlock kit{b, m_modelName, m_g.options, [this](const vorsk::Port& p) { return formatOf(p); },
                      [this](const vorsk::Wire& w) { return formatOf(w); }};
  kitip::KitIp ip = kitip::makeKitIp(kit, unitName);
  auto* unit = new CModelUnit(m_in.model, unitName, ip.model.release());
  ModelDatabase::IpCorrespondence record;
  record.unit = unit->GetName();
  const std::string prefix = unitName + "_";

  // Inputs: the model's signals, then its bus.
  std::vector<const kitip::Binding*> inputs;
  for (const kitip::Binding& binding : ip.inputs) inputs.push_back(&binding);
  for (const kitip::Binding& binding : ip.busInputs) inputs.push_back(&binding);
  ZARN_ASSERT(static_cast<int>(inputs.size()) == unit->countInPorts(),
              ("kit generation: the IP unit '" + unitName + "' has " + std::to_string(unit->countInPorts()) +
               " inputs for " + std::to_string(inputs.size()) + " signals")
                  .c_str());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const kitip::Binding& binding = *inputs[i];
    CFuncUnit::Port* unitPort = unit->getInPort(static_cast<int>(i));
    const Format to = unitPort->getFormat();
    const std::string name = prefix + binding.role;
    const vorsk::Port* kitPort = binding.kitName.valid() ? b.getPort(binding.kitName) : nullptr;
    vorsk::Signal* s = nullptr;
    if (!kitPort) {
      s = zeroOf(to, name + "_open");
    } else {
      record.inputs[binding.kitName] = unitPort->getName();
      s = signalOf(kitPort->getWire());
      const Format portFormat = formatOf(*kitPort);
      if (Format::of(s->getType()) != portFormat) s = cut(s, portFormat, name + "_cut");
      const int w = portFormat.width();
      if (binding.reading == kitip::Reading::LowOrZero && w > to.width()) {
        // A value that does not fit reads 0.
        vorsk::Signal* high = range(s, w - 1, to.width(), typeOf(Format::fixed(w - to.width(), 0, false)), name + "_high");
        vorsk::Signal* low = range(s, to.width() - 1, 0, typeOf(to), name + "_low");
        s = mux(low, zeroOf(to, name + "_zero"), anySet(high, name + "_beyond"), nullptr, name + "_read");
      } else {
        s = bitsAs(s, to, name + "_bits");
      }
    }
    unitPort->Connect(static_cast<CNet*>(s->getConnection()));
  }

  // Outputs: the model's signals, then its bus's answer.
  std::vector<const kitip::Binding*> outputs;
  for (const kitip::Binding& binding : ip.outputs) outputs.push_back(&binding);
  for (const kitip::Binding& binding : ip.busOutputs) outputs.push_back(&binding);
  ZARN_ASSERT(static_cast<int>(outputs.size()) == unit->countOutPorts(),
              ("kit generation: the IP unit '" + unitName + "' has " + std::to_string(unit->countOutPorts()) +
               " outputs for " + std::to_string(outputs.size()) + " signals")
                  .c_str());
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const kitip::Binding& binding = *outputs[k];
    CFuncUnit::Port* unitPort = unit->getOutPort(static_cast<int>(k));
    const Format f = unitPort->getFormat();
    auto* net = new CNet(m_in.model);
    net->SetWidth(f.width());
    unitPort->Connect(net);
    const vorsk::Wire* wire = binding.kitName.valid() ? b.getWire(binding.kitName) : nullptr;
    if (!wire) continue;
    record.outputs[binding.kitName] = unitPort->getName();
    auto* s = new vorsk::Signal(m_in.model, net, typeOf(f), nameOf(b), unit->GetName());
    bind(wire, bitsAs(s, formatOf(*wire), prefix + binding.role + "_bits"));
  }
  m_in.ipBlocks.emplace_back(b.getName(), record);
}

// The units of the IP blocks of an instance and of those nested in it.
static void recordIpBlocks(ModelDatabase& database, const Instance& instance) {
  for (const auto& [block, record] : instance.ipBlocks) database.setIpCorrespondence(*instance.kit, block, record);
  for (const std::unique_ptr<Instance>& nested : instance.nested) recordIpBlocks(database, *nested);
}

// ---------------------------------------------------------------- generation

int generateKitModel(vorsk::CModelGenContext& context, vorsk::GlobalTypePass& types,
                     const vorsk::DomainAnalysisInfo& domains, const vorsk::Model& model, const RefChain& chain) {
  ModelDatabase& database = context.database();
  auto core = std::make_unique<GeneratedCore>();
  std::string directory;
  core->options = kitModelOptions(model, &directory);
  core->kitName = kitNameText(model.getName());
  core->design = &model.getDesign();
  const std::string stem = database.claimFileStem(directory, SanitiseName(core->kitName));
  auto synth = std::make_unique<KitCoreModel>(core->options.get(), stem);
  synth->SetOutputDirectory(directory);
  applyKitLatencyConstraint(*synth, model);
  // What the folding driver leaves on a folded hierarchy top.
  synth->setFolded(isParam(model, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE) ||
                   textParam(model, vorsk::A_FOLDING_IS_HIER_TOPLEVEL) == "true");
  if (const vorsk::NumberValue* latency = numberParam(model, vorsk::A_FOLDING_LATENCY))
    if (latency->isInt() && latency->toInt() >= 0 && latency->toInt() <= (1 << 20))
      synth->setFoldedForGeneration(true, latency->toInt());

  Generation g{context, types, domains, model.getContext(), {}, core->options.get(), {}};
  g.nons.populate();
  for (const auto& row : Translator::rowTable()) g.rows.insert(row.first->get(g.ctx).get_ptr());

  Instance root;
  root.kit = &model;
  root.chain = chain;
  root.model = synth.get();
  Interface iface;
  // Signals made while translating go when it is done, also on failure
  // (the model holds its nets).
  struct SignalScope {
    std::size_t mark = SignalManager::createdSignals.size();
    ~SignalScope() {
      std::vector<vorsk::Signal*>& list = SignalManager::createdSignals;
      while (list.size() > mark) delete list.back();
    }
  };
  {
    SignalScope signals;
    Translator(g, root, true, {}, &iface).translate();
    addScheduleConstraints(*synth, root, g.ctx, core->kitName);
  }
  {
    // And those the cores make while they build their datapaths.
    SignalScope signals;
    synth->Make();
  }

  // The interface with the cycles of the schedule.
  for (GeneratedCore::InterfacePoint& p : iface.inputs) p.cycle = 0;
  for (GeneratedCore::InterfacePoint& p : iface.outputs) {
    const int step = synth->inputToOutputLatency(true, p.unit);
    p.cycle = step < 0 ? synth->inputToOutputLatency(true) : step;
  }
  const ModelSchedule& schedule = *synth->GetSchedule();
  recordQueries(database, root, schedule, g.ctx);
  recordGroupDelays(database, root);
  recordIpBlocks(database, root);
  core->inputs = iface.inputs;
  core->outputs = iface.outputs;
  core->model = std::move(synth);
  for (const GeneratedCore::InterfacePoint& p : core->inputs)
    database.setCorrespondence(model, true, p.name, {p.unit, p.port});
  for (const GeneratedCore::InterfacePoint& p : core->outputs)
    database.setCorrespondence(model, false, p.name, {p.unit, p.port});
  return database.add(std::move(core));
}

void writeKitModelFiles(GeneratedCore& core) {
  CModel& model = *core.model;
  model.EnableGeneration(4);
  model.Generate();
  core.files = {model.GetFileInModelDir(model.GetFileName() + ".vhd")};
}

} // namespace mqx
