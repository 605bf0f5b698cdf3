#include "sharemill/core/folder_utils.h"

#include "util/zarn_assert.h"
#include "vorsk/context.h"
#include "vorsk/types.h"

namespace folder {

int FolderUtils::getBitWidth(const vorsk::PureValueRef& type) {
  const vorsk::NumTypeSpec spec(type, vorsk::ContextMgr::get());
  if (spec.isFixed()) return spec.fixedBits();
  if (spec.isFloat()) return spec.floatBits();
  ZARN_FAIL("Code should be unreachable");
}

} // namespace folder
