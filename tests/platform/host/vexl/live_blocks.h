#pragma once
// The number of blocks allocated through the global operator new and not yet
// freed. The test program replaces the global operator new and delete, and
// the model libraries it loads use the program's, so their blocks count too.

#include <cstddef>

namespace live_blocks {
long Count();
} // namespace live_blocks
