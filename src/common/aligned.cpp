#include "common/aligned.hpp"

#include <atomic>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vork {

namespace {
std::atomic<long> aligned_calls{0};
}  // namespace

long aligned_allocation_count() noexcept { return aligned_calls.load(std::memory_order_relaxed); }

void* aligned_allocate(std::size_t bytes) {
  aligned_calls.fetch_add(1, std::memory_order_relaxed);
  const bool huge = bytes >= huge_page_size;
  const std::size_t alignment = huge ? huge_page_size : page_alignment;
  void* p = nullptr;
  // At least one byte, so that every call gives a distinct, releasable address.
  if (posix_memalign(&p, alignment, bytes > 0 ? bytes : 1) != 0) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Before the first touch, so that the kernel can back the range with huge pages. Only
  // whole huge pages inside the array; a hint, so a refusal changes nothing.
  if (huge) (void)madvise(p, bytes - bytes % huge_page_size, MADV_HUGEPAGE);
#endif
  return p;
}

void aligned_release(void* p) noexcept { std::free(p); }

}  // namespace vork
