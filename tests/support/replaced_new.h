#pragma once
// Every form of the global operator new and delete but the aligned ones
// (which the runtime pairs among themselves), for a test program that
// replaces them to watch its allocations. Each form allocates with malloc
// and releases with free: a form left to the runtime would hand out memory
// of its own allocator that a replaced delete then gives to free (or the
// other way round), which the address sanitizer reports as a mismatch.
//
// Include this file in exactly one source of the program and define there
// the two hooks:
//   void ostrel_test::allocated(void* p);  // after each allocation
//   bool ostrel_test::releasing(void* p);  // before each release of a
//                                          // pointer other than null; true
//                                          // keeps the memory (the program
//                                          // took it over)
// Neither hook may allocate.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace ostrel_test {
void allocated(void* p);
bool releasing(void* p);

namespace replaced_new {
inline void* allocate(std::size_t n) noexcept {
  void* p = std::malloc(n ? n : 1);
  if (p) allocated(p);
  return p;
}
inline void* allocateOrThrow(std::size_t n) {
  void* p = allocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}
inline void release(void* p) noexcept {
  if (p && !releasing(p)) std::free(p);
}
} // namespace replaced_new
} // namespace ostrel_test

void* operator new(std::size_t n) { return ostrel_test::replaced_new::allocateOrThrow(n); }
void* operator new[](std::size_t n) { return ostrel_test::replaced_new::allocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return ostrel_test::replaced_new::allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return ostrel_test::replaced_new::allocate(n); }
void operator delete(void* p) noexcept { ostrel_test::replaced_new::release(p); }
void operator delete[](void* p) noexcept { ostrel_test::replaced_new::release(p); }
void operator delete(void* p, std::size_t) noexcept { ostrel_test::replaced_new::release(p); }
void operator delete[](void* p, std::size_t) noexcept { ostrel_test::replaced_new::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ostrel_test::replaced_new::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ostrel_test::replaced_new::release(p); }
