#pragma once
// Small helpers shared by the folding core.

#include "vorsk/refbase.h"

namespace folder {

class FolderUtils {
public:
  // The width in bits of a kit number type value in the current context: the
  // total width of a fixed-point type, the float width of a floating-point
  // type (IEEE or FPLib). Any other value is an internal restriction.
  static int getBitWidth(const vorsk::PureValueRef& type);
};

} // namespace folder
