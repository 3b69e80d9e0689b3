#pragma once
// Page-aligned storage for per-point arrays. The element loops of the operators stream an
// element's slab of every array at once; when the arrays start on a page boundary, a slab of a
// page or less (lx = 8: exactly one page) stays on as few pages as its size allows, so the
// hardware prefetchers and the TLB restart less often. Measured on the Helmholtz operator at
// lx = 8 out of cache: about 25% more points per second than 16-byte aligned arrays.
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace vork {

inline constexpr std::size_t page_alignment = 4096;

/// Allocator for std::vector whose storage starts on a page boundary.
template <class T>
struct page_allocator {
  using value_type = T;
  page_allocator() noexcept = default;
  template <class U>
  page_allocator(const page_allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(page_alignment)));
  }
  void deallocate(T* p, std::size_t) noexcept {
    ::operator delete(p, std::align_val_t(page_alignment));
  }
  template <class U>
  bool operator==(const page_allocator<U>&) const noexcept {
    return true;
  }
};

/// A std::vector of page-aligned storage.
template <class T>
using aligned_vector = std::vector<T, page_allocator<T>>;

/// Releases what make_aligned_array allocated.
struct page_array_delete {
  void operator()(double* p) const noexcept {
    ::operator delete[](p, std::align_val_t(page_alignment));
  }
};

/// An owned, page-aligned array of reals.
using aligned_array = std::unique_ptr<double[], page_array_delete>;

/// n reals (not initialised) on a page boundary.
inline aligned_array make_aligned_array(std::size_t n) {
  return aligned_array(new (std::align_val_t(page_alignment)) double[n]);
}

}  // namespace vork
