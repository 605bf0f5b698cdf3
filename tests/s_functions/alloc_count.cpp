// The test program's global operator new, counting while asked to. In a
// translation unit of its own, so that no caller sees its body.

#include "alloc_count.h"

#include <gmp.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Puts global new and delete on the C allocator and counts allocation calls while a flag is set.
// start installs GMP hooks that feed the same counter, and stop puts GMP's defaults back and
// returns the total. Releases are not subtracted, so the total is a number of calls, not of live
// blocks.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void* countedAlloc(size_t n) {
  if (g_counting) ++g_allocations;
  return std::malloc(n);
}
// Each resize counts as one allocation, even if the block stays where it is. The old size that GMP
// passes is not needed by realloc.
void* countedRealloc(void* p, size_t, size_t n) {
  if (g_counting) ++g_allocations;
  return std::realloc(p, n);
}
void countedFree(void* p, size_t) { std::free(p); }

} // namespace

// Every replaceable form, so that all allocations and releases pair on the
// C allocator (also under the sanitizers, which intercept it).
namespace {

// malloc(0) may return null, which the throwing forms would report as bad_alloc, so a zero size
// asks for one byte.
void* counted(std::size_t n) {
  if (g_counting) ++g_allocations;
  return std::malloc(n ? n : 1);
}
void* countedAligned(std::size_t n, std::align_val_t a) {
  if (g_counting) ++g_allocations;
  void* p = nullptr;
  // posix_memalign refuses alignments below the pointer size, so 4 becomes 8 on a 64-bit platform.
  const std::size_t alignment = std::max(static_cast<std::size_t>(a), sizeof(void*));
  // The block can be released with plain free, which lets the aligned deletes match the ordinary
  // ones.
  return posix_memalign(&p, alignment, n ? n : 1) == 0 ? p : nullptr;
}

} // namespace

void* operator new(std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  if (void* p = countedAligned(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
  if (void* p = countedAligned(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return countedAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return countedAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace alloc_count {

void start() {
  // GMP blocks may outlive a switch of functions in either direction, because GMP's defaults also
  // use malloc, realloc and free.
  mp_set_memory_functions(countedAlloc, countedRealloc, countedFree);
  // Zeroed before the flag goes up, so no counted allocation is wiped out.
  g_allocations = 0;
  g_counting = true;
}

long stop() {
  g_counting = false;
  // Null arguments select GMP's default functions.
  mp_set_memory_functions(nullptr, nullptr, nullptr);
  return g_allocations;
}

} // namespace alloc_count
