#pragma once
// Counts every operator new of the test program that includes this header. Include it in
// exactly one source file of a test program: it replaces the global allocation functions.
#include <atomic>
#include <cstdlib>
#include <new>

namespace vork::test {
/// Allocations through operator new so far.
inline std::atomic<long> gs_allocations{0};
}  // namespace vork::test

void* operator new(std::size_t n) {
  ++vork::test::gs_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
