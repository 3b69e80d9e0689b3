// Per-point storage starts on a page boundary (a huge-page boundary from a huge page up),
// whatever its size, and keeps its values through growth and copies.
#include "common/aligned.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "data_types/host_array.hpp"

namespace {

bool on_page(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p) % vork::page_alignment == 0;
}

TEST(Aligned, StorageStartsOnAPage) {
  for (std::size_t n : {1u, 3u, 1000u, 512u * 4096u}) {
    SCOPED_TRACE(n);
    vork::aligned_vector<double> v(n, 1.5);
    EXPECT_TRUE(on_page(v.data()));
    v.resize(2 * n + 1, 2.5);  // moved storage is aligned too
    EXPECT_TRUE(on_page(v.data()));
    EXPECT_EQ(v[n - 1], 1.5);
    EXPECT_EQ(v[2 * n], 2.5);
    const vork::aligned_vector<double> w = v;
    EXPECT_TRUE(on_page(w.data()));
    EXPECT_EQ(w, v);
    const vork::aligned_array a = vork::make_aligned_array(n);
    EXPECT_TRUE(on_page(a.get()));
    // Arrays of a huge page or more start on a huge-page boundary.
    if (n * sizeof(double) >= vork::huge_page_size) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % vork::huge_page_size, 0u);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.get()) % vork::huge_page_size, 0u);
    }
  }
  {
    const vork::aligned_array none = vork::make_aligned_array(0);
    EXPECT_NE(none.get(), nullptr);
  }
  vork::host_array_t h;
  h.init(77);
  EXPECT_TRUE(on_page(h.x()));
}

}  // namespace
