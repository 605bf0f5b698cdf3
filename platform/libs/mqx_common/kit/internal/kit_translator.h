#pragma once
// The translation of design-kit model instances into core models, shared by
// the sources of kit generation (not part of the interface): the kit values
// the rows read, the core model, what a generation and an instance hold, and
// the translator with its rows. kit_translator.cpp holds the interface, the
// walk over the blocks and the builder nodes; kit_rows.cpp the combinational
// rows; kit_state_rows.cpp the rows with state; kit_ip_rows.cpp the IP
// blocks; kit_schedule_constraints.cpp the schedule constraints; and
// kit_generator.cpp the generation of a model instance.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/builders/internal/kit_params.h"
#include "mqx_common/format.h"
#include "mqx_common/kit_options.h"
#include "mqx_common/messages.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/modelgen_database.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "mqx_common/synth.h"
#include "mqx_common/unit_factory_protocol.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/nons.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/signal.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace mqx {
namespace [[gnu::visibility("hidden")]] kitgen {

using namespace kitparam;
using vorsk::PureValueRef;
using RefChain = std::vector<const vorsk::Block*>;

// ---------------------------------------------------------------- kit values

// The exact value m * 2^-f of a number.
struct Exact {
  mpz_class m;
  int f = 0;
};

Exact exactOf(const vorsk::NumberValue& number);
// The raw pattern of a value cut into a fixed-point format: the floor at
// its least significant bit, modulo 2^w.
mpz_class cutRaw(const Exact& value, const Format& format);
simulation::MPZ toMPZ(const mpz_class& v);
// Whether the format holds the value exactly; its raw pattern when it does.
bool rawIfHeld(const Exact& value, const Format& format, mpz_class& raw);
bool isNumberName(const PureValueRef& name);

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
    OSRLA_showErrorMessage(
        "MQX_KIT_BLOCK_UNSUPPORTED",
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
    OSRLA_showErrorMessage(
        "MQX_KIT_TYPE_MISSING",
        {{"model", m_modelName}, {"kind", kind}, {"name", kitNameText(name)}, {"block", kitNameText(block.getName())}});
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
  const vorsk::Wire* outWire(const vorsk::Block& block) const {
    return block.getWire(vorsk::A_PRIM_WIRE_OUT.get(m_ctx));
  }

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
    vorsk::Signal* value = nullptr; // the state in this cycle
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
    const vorsk::Wire* wire = nullptr; // inputs
    const vorsk::Port* port = nullptr; // outputs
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

// ---------------------------------------------------------------- schedule constraints

// The point constraints of the root's "synthScheduleConstraints" on the
// generated model, their points found in the instances of the generation.
void addScheduleConstraints(CModel& target, const Instance& root, vorsk::Context* ctx, const std::string& modelName);

} // namespace gnu::visibility("hidden")]]kitgen
} // namespace mqx
