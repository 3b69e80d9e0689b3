#include "common/mask.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/fatal.hpp"

using namespace vork;

namespace {

std::vector<int32_t> list_of(const mask_t& m) {
  const int32_t* p = m.get();
  return std::vector<int32_t>(p, p + m.size());
}

mask_t mask_of(const std::vector<int32_t>& v) {
  mask_t m;
  m.init_from_array(v.data(), static_cast<int32_t>(v.size()));
  return m;
}

}  // namespace

TEST(Mask, NewAndFreedMasksAreEmptyAndUnset) {
  mask_t m;
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(m.size(), 0);
    EXPECT_FALSE(m.is_set());
    EXPECT_FATAL((void)m.get(), "Mask is not set.");
    EXPECT_FATAL((void)m.get_i(0), "Mask is not set.");
    EXPECT_FATAL((void)m.get_d(), "Mask is not set.");
    const int32_t v[2] = {1, 0};
    m.init_from_array(v, 2);
    m.free();
  }
}

TEST(Mask, FilledInTheGivenOrderAndReadByPosition) {
  mask_t m = mask_of({6, 2, 4});
  EXPECT_TRUE(m.is_set());
  EXPECT_EQ(m.size(), 3);
  EXPECT_EQ(list_of(m), (std::vector<int32_t>{6, 2, 4}));
  EXPECT_EQ(m.get_i(0), 6);
  EXPECT_EQ(m.get_i(1), 2);
  EXPECT_EQ(m.get_i(2), 4);
  EXPECT_EQ(m.get_d(), nullptr);
  for (int32_t i : {-1, 3, 100})
    EXPECT_FATAL((void)m.get_i(i), "Index out of bounds in mask_get_i");
  // The flag is checked before the range.
  m.init(3);
  EXPECT_FATAL((void)m.get_i(7), "Mask is not set.");
}

TEST(Mask, InitOfUnchangedLengthKeepsStorageAndEntries) {
  mask_t m = mask_of({9, 8, 7, 6});
  const int32_t* before = m.get();
  m.init(4);
  EXPECT_FALSE(m.is_set());
  EXPECT_EQ(m.size(), 4);
  EXPECT_FATAL((void)m.get_i(0), "Mask is not set.");
  const int32_t refill[4] = {0, 1, 2, 3};
  m.init_from_array(refill, 4);
  EXPECT_EQ(m.get(), before);  // refilling a mask of unchanged length allocates nothing
  EXPECT_EQ(list_of(m), (std::vector<int32_t>{0, 1, 2, 3}));
  m.init(5);
  EXPECT_EQ(m.size(), 5);
  EXPECT_FALSE(m.is_set());
}

TEST(Mask, InvertWithinALength) {
  struct row {
    std::vector<int32_t> source;
    int32_t n;
    std::vector<int32_t> expected;
  };
  const std::vector<row> rows = {
      {{1, 3, 3, 8}, 5, {0, 2, 4}},  // out of range ignored, repeats counted once
      {{0, 1, 2, 3}, 4, {}},         // a full source
      {{}, 4, {0, 1, 2, 3}},         // an empty source
      {{-1, 4, 2}, 3, {0, 1}},       // negative entries ignored too
      {{2, 0}, 0, {}},
  };
  for (const auto& r : rows) {
    mask_t src = mask_of(r.source);
    mask_t m;
    m.invert_mask(src, r.n);
    EXPECT_TRUE(m.is_set());
    EXPECT_EQ(m.size(), static_cast<int32_t>(r.expected.size()));
    EXPECT_EQ(list_of(m), r.expected);
  }
  // The source may be the mask itself; its flag is not consulted.
  mask_t self = mask_of({1, 3});
  self.invert_mask(self, 5);
  EXPECT_EQ(list_of(self), (std::vector<int32_t>{0, 2, 4}));
  mask_t sized;
  sized.init(0);
  mask_t m;
  m.invert_mask(sized, 2);
  EXPECT_EQ(list_of(m), (std::vector<int32_t>{0, 1}));
}

TEST(Mask, AssignCopiesListLengthAndFlag) {
  mask_t src = mask_of({5, 1, 3});
  mask_t m = mask_of({0, 1});
  m.assign(src);
  EXPECT_TRUE(m.is_set());
  EXPECT_EQ(m.size(), 3);
  EXPECT_EQ(list_of(m), (std::vector<int32_t>{5, 1, 3}));
  EXPECT_EQ(m.get_d(), nullptr);
  EXPECT_NE(m.get(), src.get());  // a copy, not a view of the source

  // Equal length: the storage is kept.
  const int32_t* kept = m.get();
  mask_t other = mask_of({7, 8, 9});
  m = other;
  EXPECT_EQ(m.get(), kept);
  EXPECT_EQ(list_of(m), (std::vector<int32_t>{7, 8, 9}));

  // A sized source passes its unset flag on.
  mask_t sized;
  sized.init(2);
  m.assign(sized);
  EXPECT_EQ(m.size(), 2);
  EXPECT_FALSE(m.is_set());

  // Onto itself: nothing changes, the mask stays set.
  mask_t& alias = src;
  src.assign(alias);
  src = alias;
  EXPECT_TRUE(src.is_set());
  EXPECT_EQ(list_of(src), (std::vector<int32_t>{5, 1, 3}));
}

TEST(Mask, DeviceFillStopsWithoutABackend) {
  mask_t m = mask_of({4, 2});
  int32_t dev[2] = {1, 2};  // stands for device memory
  EXPECT_FATAL(m.init_from_array_device(dev, 2), "No device backend configured");
  EXPECT_FATAL(m.init_from_array_device(nullptr, 0), "No device backend configured");
  // Nothing was changed before the stop.
  EXPECT_TRUE(m.is_set());
  EXPECT_EQ(list_of(m), (std::vector<int32_t>{4, 2}));
}
