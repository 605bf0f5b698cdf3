#include "live_blocks.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gLive{0};

void* Take(std::size_t size, bool nothrow) {
    void* p = std::malloc(size ? size : 1);
    if (p)
        gLive.fetch_add(1, std::memory_order_relaxed);
    else if (!nothrow)
        throw std::bad_alloc();
    return p;
}

void Give(void* p) noexcept {
    if (!p) return;
    gLive.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}
} // namespace

long live_blocks::Count() { return gLive.load(std::memory_order_relaxed); }

void* operator new(std::size_t n) { return Take(n, false); }
void* operator new[](std::size_t n) { return Take(n, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Take(n, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Take(n, true); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
