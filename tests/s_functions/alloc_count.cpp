// The test program's global operator new, counting while asked to. In a
// translation unit of its own, so that no caller sees its body.

#include "alloc_count.h"

#include <gmp.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void* countedAlloc(size_t n) {
  if (g_counting) ++g_allocations;
  return std::malloc(n);
}
void* countedRealloc(void* p, size_t, size_t n) {
  if (g_counting) ++g_allocations;
  return std::realloc(p, n);
}
void countedFree(void* p, size_t) { std::free(p); }

} // namespace

void* operator new(std::size_t n) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace alloc_count {

void start() {
  mp_set_memory_functions(countedAlloc, countedRealloc, countedFree);
  g_allocations = 0;
  g_counting = true;
}

long stop() {
  g_counting = false;
  mp_set_memory_functions(nullptr, nullptr, nullptr);
  return g_allocations;
}

} // namespace alloc_count
