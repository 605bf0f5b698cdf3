// The kit path of the signal builders: a builder called on signals of a
// design-kit model places one block of the layer's own type (see
// mqx_common/kit_blocks.h) and returns signals on its wires; the retyping
// builders place a reinterpreting cast of the kit.
//
// Each kit model that builders place blocks in has a record of its own:
// the names handed out (so that names never collide, as CreateLocalName
// numbers them on a generation model) and the formats of the signals made
// (owned here, as a generation model owns its). The record goes when the
// kit model or its design dies.

#include <memory>
#include <set>
#include <unordered_map>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/kit_blocks.h"
#include "mqx_common/names.h"
#include "mqx_common/netlist.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/key_constants.h"
#include "vorsk/signal.h"
#include "vorsk/wire.h"

namespace mqx::detail {

namespace {

class KitModelRecords {
public:
  struct Record {
    const vorsk::Design* design = nullptr;
    std::set<std::string> usedNames;
    // Per base name, the first number that may be free (1: the base itself).
    std::unordered_map<std::string, int> nextNumber;
    std::vector<std::unique_ptr<vorsk::Type>> types;
  };

  static KitModelRecords& instance() {
    // Never destroyed: kit models may die at any time of the process's life.
    static auto* records = new KitModelRecords();
    return *records;
  }

  Record& of(vorsk::Model& model) {
    auto it = m_records.find(&model);
    if (it != m_records.end()) return it->second;
    // Watches of designs that died are dropped here, outside any notice.
    for (auto w = m_watches.begin(); w != m_watches.end();) w = w->second->alive() ? std::next(w) : m_watches.erase(w);
    const vorsk::Design* design = &model.getDesign();
    if (!m_watches.count(design)) m_watches.emplace(design, std::make_unique<Watch>(*this, *design));
    Record& record = m_records[&model];
    record.design = design;
    return record;
  }

private:
  // Drops the records of a design's models as they die. The design
  // announces its own death first and then forgets its listeners itself.
  class Watch : public vorsk::DesignListener {
  public:
    Watch(KitModelRecords& records, const vorsk::Design& design) : m_records(records), m_design(&design) {
      design.addDesignListener(this);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() override {
      if (m_alive) m_design->removeDesignListener(this);
    }
    void notifyDying(vorsk::Node* node) override {
      if (!m_alive) return;
      if (node == m_design) m_alive = false;
      m_records.forget(node, m_design);
    }
    bool alive() const { return m_alive; }

  private:
    KitModelRecords& m_records;
    const vorsk::Design* m_design;
    bool m_alive = true;
  };

  void forget(const vorsk::Node* node, const vorsk::Design* design) {
    if (node != design) {
      if (const auto* model = dynamic_cast<const vorsk::Model*>(node)) m_records.erase(model);
      return;
    }
    for (auto it = m_records.begin(); it != m_records.end();)
      it = it->second.design == design ? m_records.erase(it) : std::next(it);
  }

  std::unordered_map<const vorsk::Model*, Record> m_records;
  std::unordered_map<const vorsk::Design*, std::unique_ptr<Watch>> m_watches;
};

vorsk::PureValueRef numberName(long n, vorsk::Context* ctx) { return vorsk::NumberValue::fromInt64(n, 0, ctx); }

vorsk::Wire* wireOf(vorsk::Signal* s) { return dynamic_cast<vorsk::Wire*>(s->getConnection()); }

} // namespace

std::string kitLocalName(vorsk::Model& model, const std::string& stem, const std::string& component) {
  KitModelRecords::Record& record = KitModelRecords::instance().of(model);
  vorsk::Context* ctx = model.getContext();
  return claimLocalName(stem, component, record.nextNumber, [&](const std::string& name) {
    return record.usedNames.insert(name).second && !model.getBlock(vorsk::StringValue::get(name, ctx));
  });
}

vorsk::Type* kitType(vorsk::Model& model, const Format& format) {
  KitModelRecords::Record& record = KitModelRecords::instance().of(model);
  record.types.emplace_back(format.newType());
  return record.types.back().get();
}

PlacedNode placeKitNode(const char* builder, const Operands& operands, Opcode opcode, std::vector<Format> results,
                        const std::string& name, int subOp) {
  vorsk::Model& model = *operands.kit;
  vorsk::Context* ctx = model.getContext();
  // Everything is checked by now: the block is placed whole.
  const std::string blockName = kitLocalName(model, name.empty() ? builder : name, operands.base);
  vorsk::Block* block = vorsk::Block::create(model, blockName);
  block->setParam(vorsk::A_BLOCK_TYPE.get(ctx),
                  vorsk::ValueRefBase<vorsk::Value>(vorsk::A_MQX_OPERATOR_BLOCK.get(ctx)));
  block->setParam(vorsk::A_MQX_OPCODE.get(ctx),
                  vorsk::ValueRefBase<vorsk::Value>(vorsk::StringValue::get(opcodeName(opcode), ctx)));
  if (subOp != 0)
    block->setParam(vorsk::A_MQX_SUB_OP.get(ctx), vorsk::ValueRefBase<vorsk::Value>(numberName(subOp, ctx)));
  std::vector<vorsk::PureValueRef> operandFormats, resultFormats;
  for (const Format& f : operands.formats) operandFormats.push_back(formatValue(f, ctx));
  for (const Format& f : results) resultFormats.push_back(formatValue(f, ctx));
  block->setParam(vorsk::A_MQX_OPERAND_FORMATS.get(ctx),
                  vorsk::ValueRefBase<vorsk::Value>(vorsk::PureTupleValue::get(operandFormats, ctx)));
  block->setParam(vorsk::A_MQX_RESULT_FORMATS.get(ctx),
                  vorsk::ValueRefBase<vorsk::Value>(vorsk::PureTupleValue::get(resultFormats, ctx)));
  for (std::size_t i = 0; i < operands.signals.size(); ++i)
    if (vorsk::Wire* wire = wireOf(operands.signals[i])) block->setParam(numberName(static_cast<long>(i), ctx), *wire);
  if (operands.enableSignal) block->setParam(vorsk::A_MQX_PORT_ENABLE.get(ctx), *wireOf(operands.enableSignal));
  for (std::size_t k = 0; k < results.size(); ++k)
    if (results[k].width() > 0) vorsk::Wire::create(*block, numberName(static_cast<long>(k), ctx));
  return PlacedNode(&model, block, std::move(results));
}

vorsk::Signal* kitRetype(const char*, const Operands& operands, const Format& format, const std::string& name) {
  vorsk::Model& model = *operands.kit;
  vorsk::Context* ctx = model.getContext();
  vorsk::Signal* s = operands.signals[0];
  const std::string signalName = name.empty() ? s->name() : name;
  vorsk::Wire* source = wireOf(s);
  if (!source) return new vorsk::Signal(&model, nullptr, kitType(model, format), signalName, s->basename());
  // Named apart from every name the builders hand out (a tuple, which no
  // node name is); the kit numbers equal names apart.
  vorsk::Block* cast =
      vorsk::Block::create(model, vorsk::PureTupleValue::get(vorsk::StringValue::get("mqxRetype", ctx),
                                                             vorsk::StringValue::get(signalName, ctx), ctx));
  cast->setParam(vorsk::A_BLOCK_TYPE.get(ctx), vorsk::ValueRefBase<vorsk::Value>(vorsk::A_CAST_BLOCK.get(ctx)));
  cast->setParam(vorsk::A_CAST_MODE.get(ctx), vorsk::ValueRefBase<vorsk::Value>(vorsk::A_CAST_MODE_REINTERP.get(ctx)));
  cast->setParam(vorsk::A_CAST_OUTPUT_TYPE.get(ctx), vorsk::ValueRefBase<vorsk::Value>(kitTypeOfFormat(format, ctx)));
  cast->setParam(numberName(0, ctx), *source);
  vorsk::Wire* out = vorsk::Wire::create(*cast, vorsk::A_PRIM_WIRE_OUT.get(ctx));
  return new vorsk::Signal(&model, out, kitType(model, format), signalName, s->basename());
}

// ---------------------------------------------------------------- placed nodes

PlacedNode::PlacedNode(vorsk::Model* kit, vorsk::Block* block, std::vector<Format> results)
    : m_kit(kit), m_block(block), m_results(std::move(results)) {
  m_name = static_cast<const vorsk::StringValue*>(block->getName().get_ptr())->text();
}

void PlacedNode::setInts(std::vector<long> ints) {
  if (m_op) {
    m_op->setInts(std::move(ints));
    return;
  }
  if (ints.empty()) return;
  vorsk::Context* ctx = m_kit->getContext();
  std::vector<vorsk::PureValueRef> values;
  for (long i : ints) values.push_back(numberName(i, ctx));
  m_block->setParam(vorsk::A_MQX_INTS.get(ctx),
                    vorsk::ValueRefBase<vorsk::Value>(vorsk::PureTupleValue::get(values, ctx)));
}

void PlacedNode::setValues(std::vector<simulation::MPZ> values) {
  if (m_op) {
    m_op->setValues(std::move(values));
    return;
  }
  if (values.empty()) return;
  vorsk::Context* ctx = m_kit->getContext();
  std::vector<vorsk::PureValueRef> numbers;
  for (const simulation::MPZ& v : values) numbers.push_back(vorsk::NumberValue::get(v, ctx));
  m_block->setParam(vorsk::A_MQX_VALUES.get(ctx),
                    vorsk::ValueRefBase<vorsk::Value>(vorsk::PureTupleValue::get(numbers, ctx)));
}

void PlacedNode::setFlag(bool flag) {
  if (m_op) {
    m_op->setFlag(flag);
    return;
  }
  vorsk::Context* ctx = m_kit->getContext();
  if (flag) m_block->setParam(vorsk::A_MQX_FLAG.get(ctx), vorsk::ValueRefBase<vorsk::Value>(vorsk::A_TRUE.get(ctx)));
}

vorsk::Signal* PlacedNode::result(int k, const std::string& name, const std::string& base) const {
  const std::string signalName = name.empty() ? m_name : name;
  if (m_op) {
    CModel* model = m_op->GetModel();
    m_op->GetResultNet(k)->NameAfterSignal(signalName);
    return new vorsk::Signal(model, m_op->GetResultNet(k), model->newType(m_op->resultFormat(k)), signalName, base);
  }
  const Format& format = m_results.at(static_cast<std::size_t>(k));
  vorsk::Wire* wire = m_block->getWire(numberName(k, m_kit->getContext()));
  return new vorsk::Signal(m_kit, wire, kitType(*m_kit, format), signalName, base);
}

} // namespace mqx::detail
