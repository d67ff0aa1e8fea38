// The counting global operator new of allocation_counter.hpp.
#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace {
std::uint64_t allocation_count = 0;
}  // namespace

// A replaced operator new cannot allocate through new: it takes raw memory
// from malloc, and operator delete gives it back with free.
// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
void* operator new(std::size_t size) {
  ++allocation_count;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)

namespace quendrix::testing {

std::uint64_t allocations() noexcept { return allocation_count; }

}  // namespace quendrix::testing
