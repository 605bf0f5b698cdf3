// Core models from design-kit models: the schedule constraints between points
// of a kit design.

#include "mqx_common/kit/internal/kit_translator.h"
#include "vorsk/vorskutils.h"

namespace mqx {
namespace [[gnu::visibility("hidden")]] kitgen {

// ---------------------------------------------------------------- schedule constraints

namespace {

// The net of a netpoint (block name, port or wire tag, name, model
// reference) in the instances of a generation; null when it names nothing.
const CNet* pointNet(const std::vector<const Instance*>& instances, const PureValueRef& point, vorsk::Context* ctx) {
  const auto* tuple = dynamic_cast<const vorsk::PureTupleValue*>(point.get_ptr());
  // A netpoint needs at least a block name, a tag and a member name, so a shorter tuple or a value
  // of another kind resolves to null.
  if (!tuple || tuple->size() < 3) return nullptr;
  for (const Instance* instance : instances) {
    // A fourth element limits the search to instances whose kit and chain match that model
    // reference. Without it, only instances with an empty chain are considered, so a three-element
    // point does not reach into an instance that has a chain.
    if (tuple->size() >= 4) {
      if (!vorsk::VorskUtils::matchesModelOrRefChain(tuple->maybeAt(3), *instance->kit, instance->chain)) continue;
    } else if (!instance->chain.empty()) {
      continue;
    }
    const vorsk::Block* block = instance->kit->getBlock(tuple->maybeAt(0));
    // A miss here or below moves on to the next instance instead of ending the search, so the
    // first instance that yields a net wins.
    if (!block) continue;
    const vorsk::Wire* wire = nullptr;
    if (isKey(tuple->maybeAt(1).get_ptr(), vorsk::A_PORT_TAG, ctx)) {
      // A port is resolved to the wire connected to it, because nets are keyed by wire; a port
      // point and a wire point on the same wire therefore give the same net.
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

// Lists an instance before its nested ones, depth first, which is the order pointNet searches in.
// The pointers are borrowed, so the instance tree must outlive the list.
void collectInstances(const Instance& instance, std::vector<const Instance*>& out) {
  out.push_back(&instance);
  for (const std::unique_ptr<Instance>& child : instance.nested) collectInstances(*child, out);
}

} // namespace

// Reads the constraint list from the root kit alone, though its points may name blocks in nested
// instances.
void addScheduleConstraints(CModel& target, const Instance& root, vorsk::Context* ctx, const std::string& modelName) {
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
    // An entry is first point, second point, relation, limit; shorter ones are skipped without a
    // message.
    if (!tuple || tuple->size() < 4) continue;
    ModelSchedulerConstraints::PointConstraint point;
    const PureValueRef points[] = {tuple->maybeAt(0), tuple->maybeAt(1)};
    const CNet* nets[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
      nets[k] = pointNet(instances, points[k], ctx);
      if (!nets[k])
        OSRLA_showErrorMessage("MQX_KIT_SCHEDULE_POINT",
                               {{"model", modelName}, {"point", valueText(points[k].get_ptr())}});
    }
    point.first = nets[0];
    point.second = nets[1];
    point.firstName = valueText(points[0].get_ptr());
    point.secondName = valueText(points[1].get_ptr());
    // Minus one marks an unmatched relation key, so the codes in the table must not be negative.
    int relation = -1;
    for (const auto& [key, code] : relations)
      if (isKey(tuple->maybeAt(2).get_ptr(), *key, ctx)) relation = code;
    const auto* limit = dynamic_cast<const vorsk::NumberValue*>(tuple->maybeAt(3).get_ptr());
    // This message shows the whole constraint, since the relation or limit is at issue and not one
    // point.
    if (relation < 0 || !limit || !limit->isInt())
      OSRLA_showErrorMessage("MQX_KIT_SCHEDULE_POINT",
                             {{"model", modelName}, {"point", valueText(constraint.get_ptr())}});
    point.relation = relation;
    point.limit = limit->toInt();
    target.GetSchedulerConstraints().addPointConstraint(point);
  }
}

} // namespace gnu::visibility("hidden")]]kitgen
} // namespace mqx
