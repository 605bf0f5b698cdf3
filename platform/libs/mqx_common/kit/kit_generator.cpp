// Core models from design-kit models: the generation of a model instance,
// with the answers it records in the database.

#include "mqx_common/kit_generator.h"

#include <memory>
#include <string>
#include <vector>

#include "mqx_common/kit/internal/kit_translator.h"
#include "mqx_common/kit_options.h"
#include "mqx_common/schedule.h"
#include "vorsk/design.h"

namespace mqx {

using namespace kitgen;

namespace {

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

// The units of the IP blocks of an instance and of those nested in it.
void recordIpBlocks(ModelDatabase& database, const Instance& instance) {
  for (const auto& [block, record] : instance.ipBlocks) database.setIpCorrespondence(*instance.kit, block, record);
  for (const std::unique_ptr<Instance>& nested : instance.nested) recordIpBlocks(database, *nested);
}

} // namespace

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
