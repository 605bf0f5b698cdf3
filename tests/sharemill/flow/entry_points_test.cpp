// The folding entry points.

#include <gtest/gtest.h>

#include "flow_support.h"
#include "sharemill/folder_generation.h"

namespace entry_points_tests {} // namespace entry_points_tests
