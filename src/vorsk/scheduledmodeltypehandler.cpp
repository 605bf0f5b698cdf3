#include "vorsk/scheduledmodeltypehandler.h"

#include "vorsk/context.h"
#include "vorsk/key_constants.h"
#include "vorsk/scheduledmodelhandle.h"
#include "vorsk/static_string.h"
#include "vorsk/typeinferpass.h"
#include "vorsk/unrollsupport.h"

namespace vorsk {
namespace internal {

void ScheduledModelTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const ScheduledModelHandle handle =
      ScheduledModelHandle::fromValue(to_pure(api.getParam(A_SCHEDULED_MODEL_VALUE.get(ctx))));
  if (!handle.valid()) return;
  const bool original = unrollsupport::isKey(api.getParam(A_SCHEDULED_MODEL_ORIGINAL_TYPES.get(ctx)), A_TRUE);
  const ScheduledModelTypes* originalTypes = handle.getOriginalModelTypes();
  if (original && !originalTypes) return;
  const ScheduledModelTypes types = original ? *originalTypes : handle.getScheduledModelTypes();
  for (NameEnumerator names = api.getPortNames(); names.next();) {
    const PureValueRef type = types.getInputPortType(names.get());
    if (type.valid()) api.setPortType(names.get(), type);
  }
  for (NameEnumerator names = api.getWireNames(); names.next();) {
    const PureValueRef type = types.getOutputPortType(names.get());
    if (type.valid()) api.setWireType(names.get(), type);
  }
}

} // namespace internal
} // namespace vorsk
