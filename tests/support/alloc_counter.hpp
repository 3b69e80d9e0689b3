#pragma once
// The one allocation counter of the "allocates nothing" tests. Include it in exactly one
// source file of a test program: it replaces the global allocation functions, so every
// operator new of the program is counted; page-aligned storage (fields, geometric factors,
// host arrays: common/aligned) is counted by the library itself and added in. Further files
// of the same program define VORK_ALLOC_COUNTER_USE_ONLY before including it: they get the
// counters without a second definition of the allocation functions.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "common/aligned.hpp"

namespace vork::test {
/// Allocations through operator new so far.
inline std::atomic<long> new_allocations{0};

/// Every allocation so far: operator new and page-aligned storage.
inline long allocations() { return new_allocations.load() + vork::aligned_allocation_count(); }

/// Allocations made while f runs.
inline long allocations_in(const std::function<void()>& f) {
  const long before = allocations();
  f();
  return allocations() - before;
}
}  // namespace vork::test

#ifndef VORK_ALLOC_COUNTER_USE_ONLY
void* operator new(std::size_t n) {
  ++vork::test::new_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The non-throwing forms (std::stable_sort's buffer, for one) must come from the same malloc
// as the deletes above; left to the runtime they need not, and they would go uncounted.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  ++vork::test::new_allocations;
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif  // VORK_ALLOC_COUNTER_USE_ONLY
