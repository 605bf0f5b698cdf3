#pragma once
// Counts the allocations made through the global operator new while a
// counter is alive (the test program replaces the global operator new).

#include <cstddef>

namespace alloc_counter {

// Allocations made since the process started.
size_t Allocations();

class Scope {
public:
    Scope() : start_(Allocations()) {}
    size_t Count() const { return Allocations() - start_; }

private:
    size_t start_;
};

} // namespace alloc_counter
