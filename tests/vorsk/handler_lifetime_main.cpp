// Destroying a context deletes every handler of the primitive block library
// exactly once, also those that NONS twin classes share. The program
// replaces the global operator delete to count how often each watched
// handler object is freed, so it runs as an executable of its own.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <set>
#include <typeinfo>
#include <vector>

#include "vorsk/blockclass.h"
#include "vorsk/context.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/primblock_registration.h"
#include "replaced_new.h"
#include "vorsk/static_string.h"

namespace {

// Watched addresses and the number of times each was freed. Freeing a
// watched address does not return the memory while watching, so a second
// delete is counted rather than corrupting the heap. Fixed storage: the
// hook must not allocate.
constexpr std::size_t kMaxWatched = 1024;
void* gWatched[kMaxWatched];
int gFreed[kMaxWatched];
std::size_t gWatchedCount = 0;
bool gWatching = false;

bool countWatchedFree(void* p) {
  if (!gWatching || !p) return false;
  for (std::size_t i = 0; i < gWatchedCount; ++i) {
    if (gWatched[i] == p) {
      ++gFreed[i];
      return true;
    }
  }
  return false;
}

} // namespace

namespace ostrel_test {
void allocated(void*) {}
bool releasing(void* p) { return countWatchedFree(p); }
} // namespace ostrel_test

namespace {

TEST(HandlerLifetime, DestroyingAContextDeletesEachHandlerExactlyOnce) {
  vorsk::Context* ctx = vorsk::Context::create();
  std::set<const vorsk::BlockHandler*> handlers;
  {
    vorsk::ContextMgr scope(ctx);
    for (const vorsk::internal::PrimHandlerRegistration& registration : vorsk::internal::primBlockRegistrations()) {
      const vorsk::BlockHandler* handler =
          ctx->getBlockClass(registration.blockType->get(ctx))->lookupHandler(*registration.kind);
      ASSERT_NE(handler, nullptr) << registration.blockType->getString();
      handlers.insert(handler);
    }
    // Reachable from a NONS twin class too.
    ASSERT_EQ(ctx->getBlockClass(vorsk::U_ADD_BLOCK.get(ctx))->lookup<vorsk::TypeInferHandler>(),
              ctx->getBlockClass(vorsk::A_ADD_BLOCK.get(ctx))->lookup<vorsk::TypeInferHandler>());
  }
  ASSERT_EQ(handlers.size(), vorsk::internal::primBlockRegistrations().size());
  ASSERT_LE(handlers.size(), kMaxWatched);
  for (const vorsk::BlockHandler* handler : handlers) {
    gWatched[gWatchedCount] = const_cast<vorsk::BlockHandler*>(handler);
    gFreed[gWatchedCount] = 0;
    ++gWatchedCount;
  }

  gWatching = true;
  delete ctx;
  gWatching = false;

  for (std::size_t i = 0; i < gWatchedCount; ++i) {
    EXPECT_EQ(gFreed[i], 1) << "handler " << i;
    std::free(gWatched[i]);
  }
  gWatchedCount = 0;
}

} // namespace
