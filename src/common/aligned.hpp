#pragma once
// Page-aligned storage for per-point arrays. The element loops of the operators stream an
// element's slab of every array at once; when the arrays start on a page boundary, a slab of a
// page or less (lx = 8: exactly one page) stays on as few pages as its size allows, so the
// hardware prefetchers and the TLB restart less often. Arrays of a huge page or more start on
// a huge-page boundary and ask the kernel for huge pages (Linux, transparent huge pages), which
// spares most TLB misses. Measured on the Helmholtz operator at lx = 8 out of cache: about 25%
// more points per second than 16-byte aligned arrays, and about 6% more with huge pages.
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace vork {

inline constexpr std::size_t page_alignment = 4096;
inline constexpr std::size_t huge_page_size = std::size_t(2) << 20;

/// `bytes` of storage on a page boundary (a huge-page boundary, with huge pages asked for,
/// from huge_page_size up); throws std::bad_alloc when there is none. Release with
/// aligned_release.
void* aligned_allocate(std::size_t bytes);
/// Releases what aligned_allocate returned; null is ignored.
void aligned_release(void* p) noexcept;
/// Calls of aligned_allocate in this process so far (the tests' allocation counter reads it).
long aligned_allocation_count() noexcept;

/// Allocator for std::vector whose storage starts on a page boundary.
template <class T>
struct page_allocator {
  using value_type = T;
  page_allocator() noexcept = default;
  template <class U>
  page_allocator(const page_allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(aligned_allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { aligned_release(p); }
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
  void operator()(double* p) const noexcept { aligned_release(p); }
};

/// An owned, page-aligned array of reals.
using aligned_array = std::unique_ptr<double[], page_array_delete>;

/// n reals (not initialised) on a page boundary.
inline aligned_array make_aligned_array(std::size_t n) {
  return aligned_array(page_allocator<double>().allocate(n));
}

}  // namespace vork
