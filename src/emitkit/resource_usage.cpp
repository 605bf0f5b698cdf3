// Resource usage of generated models, in total and per unit.

#include "emitkit/resource_usage.h"

#include "mqx_common/modelgen_context.h"
#include "mqx_common/modelgen_database.h"
#include "mqx_common/netlist.h"
#include "vorsk/scheduledmodelhandle.h"

namespace osrla_api {

// The unit list of one core model and the index of the current unit (-1
// before the first), with the share of the database that keeps the model.
class AnnotatedResourceUsageIteratorImpl {
public:
  // m_units refers to the model's own list and does not copy it, so keep must be a share of the
  // database that owns the model.
  AnnotatedResourceUsageIteratorImpl(vorsk::ScheduledModelGenerationInfo keep, const CModel& model)
      : m_keep(std::move(keep)), m_units(model.GetFuncUnits()) {}

  const vorsk::ScheduledModelGenerationInfo& keep() const { return m_keep; }
  const std::vector<CFuncUnit*>& units() const { return m_units; }
  const CFuncUnit* current() const { return m_index >= 0 ? m_units[static_cast<std::size_t>(m_index)] : nullptr; }
  // The signed casts let the start index -1 take part: with two units, -1 gives 0 < 2, and index 1
  // gives 2 < 2, the end. An empty list ends at once.
  bool hasNext() const { return static_cast<long>(m_index) + 1 < static_cast<long>(m_units.size()); }
  void advance() { ++m_index; }

private:
  vorsk::ScheduledModelGenerationInfo m_keep;
  const std::vector<CFuncUnit*>& m_units;
  int m_index = -1;
};

AnnotatedResourceUsageIterator::AnnotatedResourceUsageIterator(AnnotatedResourceUsageIteratorImpl* impl)
    : m_impl(impl) {}

// The copied implementation has its own database share and index but refers to the same unit list.
AnnotatedResourceUsageIterator::AnnotatedResourceUsageIterator(const AnnotatedResourceUsageIterator& other)
    : m_impl(other.m_impl ? new AnnotatedResourceUsageIteratorImpl(*other.m_impl) : nullptr) {}

AnnotatedResourceUsageIterator& AnnotatedResourceUsageIterator::operator=(const AnnotatedResourceUsageIterator& other) {
  if (this == &other) return *this;
  AnnotatedResourceUsageIteratorImpl* copy = other.m_impl ? new AnnotatedResourceUsageIteratorImpl(*other.m_impl) : nullptr;
  delete m_impl;
  m_impl = copy;
  return *this;
}

AnnotatedResourceUsageIterator::~AnnotatedResourceUsageIterator() { delete m_impl; }

bool AnnotatedResourceUsageIterator::hasNext() const { return m_impl && m_impl->hasNext(); }

AnnotatedResourceUsage AnnotatedResourceUsageIterator::next() {
  if (!hasNext()) return AnnotatedResourceUsage();
  m_impl->advance();
  // hasNext held before the advance, so the index is in range and current is not the null of the
  // start position.
  const CFuncUnit& unit = *m_impl->current();
  AnnotatedResourceUsage record;
  record.usage = unit.GetResourceUsage();
  record.fuTypeName = CFuncUnit::GetFuTypeName(unit.m_fuType);
  record.unitName = unit.GetName();
  return record;
}

// False before the first next, when there is no current unit. After the last unit has been given
// it still answers for that unit, since next does not move past the end.
bool AnnotatedResourceUsageIterator::isParent() const {
  return m_impl && m_impl->current() && m_impl->current()->m_fuType == CFuncUnit::FU_MODEL;
}

AnnotatedResourceUsageIterator AnnotatedResourceUsageIterator::getIterator() const {
  if (!isParent()) return AnnotatedResourceUsageIterator();
  // The kind alone does not prove the type, so the cast and the nested model are both checked. The
  // new iterator gets its own share through keep and may outlive this one.
  const auto* parent = dynamic_cast<const CModelUnit*>(m_impl->current());
  if (!parent || !parent->GetNestedModel()) return AnnotatedResourceUsageIterator();
  return AnnotatedResourceUsageIterator(new AnnotatedResourceUsageIteratorImpl(m_impl->keep(), *parent->GetNestedModel()));
}

namespace {

vorsk::ScheduledModelGenerationInfo generationInfo(vorsk::CModelGenContext& context,
                                                   vorsk::ScheduledModelHandle& handle) {
  const vorsk::PureValueRef value = handle.getGenerationInfoValue();
  const vorsk::CModelDatabaseHandle database = context.getCModelDatabase();
  return vorsk::ScheduledModelGenerationInfo::fromValue(database, value);
}

} // namespace

ResourceUsage getResourceUsage(vorsk::CModelGenContext& context, vorsk::ScheduledModelHandle& handle) {
  // Stays in scope while the model is read, so the share outlasts the use of the pointer.
  const vorsk::ScheduledModelGenerationInfo info = generationInfo(context, handle);
  const CModel* model = info.getCModel();
  return model ? model->GetResourceUsage() : ResourceUsage();
}

AnnotatedResourceUsageIterator getAnnotatedResourceUsage(vorsk::CModelGenContext& context,
                                                         vorsk::ScheduledModelHandle& handle) {
  vorsk::ScheduledModelGenerationInfo info = generationInfo(context, handle);
  // The pointer is taken before info is moved into the iterator, where the moved share goes on
  // keeping the model alive.
  const CModel* model = info.getCModel();
  if (!model) return AnnotatedResourceUsageIterator();
  return AnnotatedResourceUsageIterator(new AnnotatedResourceUsageIteratorImpl(std::move(info), *model));
}

} // namespace osrla_api
