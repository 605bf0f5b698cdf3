#pragma once
// The estimated FPGA resources of a generated model: in total, or unit by
// unit through the hierarchy of its generated core models.

#include <string>
#include <vector>

#include "mqx_common/resources.h"
#include "vorsk/refbase.h"

namespace vorsk {
class CModelGenContext;
class ScheduledModelHandle;
} // namespace vorsk

namespace osrla_api {

class AnnotatedResourceUsageIteratorImpl;

// The record of one unit.
struct AnnotatedResourceUsage {
  // Left empty.
  std::vector<vorsk::PureValueRef> annotations;
  // The unit's own resource usage.
  ResourceUsage usage;
  // The text of the unit's kind (CFuncUnit::GetFuTypeName).
  std::string fuTypeName;
  std::string unitName;
};

// Walks the units of one generated core model in their order. It keeps the
// model alive (a share of its database), also after the generation
// context, the scheduled-model handle and every database handle are gone.
// An iterator without an implementation is empty.
class AnnotatedResourceUsageIterator {
public:
  // Takes ownership of the implementation; null gives an empty iterator.
  explicit AnnotatedResourceUsageIterator(AnnotatedResourceUsageIteratorImpl* impl = nullptr);
  // A copy goes on from the same unit, independently.
  AnnotatedResourceUsageIterator(const AnnotatedResourceUsageIterator& other);
  AnnotatedResourceUsageIterator& operator=(const AnnotatedResourceUsageIterator& other);
  ~AnnotatedResourceUsageIterator();

  // Whether a unit follows the current one.
  bool hasNext() const;
  // Moves to the next unit and gives its record; past the last unit (or on
  // an empty iterator) an empty record, and the iterator stays.
  AnnotatedResourceUsage next();
  // Whether the current unit holds a nested core model.
  bool isParent() const;
  // An iterator over the units of the current unit's nested model, before
  // the first; empty unless isParent. This iterator does not move.
  AnnotatedResourceUsageIterator getIterator() const;

private:
  AnnotatedResourceUsageIteratorImpl* m_impl;
};

// The resource usage of the core model the handle's generation information
// names in the context's database; zero when it names none.
ResourceUsage getResourceUsage(vorsk::CModelGenContext& context, vorsk::ScheduledModelHandle& handle);
// An iterator over the units of that core model, before the first; empty
// when it names none.
AnnotatedResourceUsageIterator getAnnotatedResourceUsage(vorsk::CModelGenContext& context,
                                                         vorsk::ScheduledModelHandle& handle);

} // namespace osrla_api
