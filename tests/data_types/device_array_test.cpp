#include "data_types/device_array.hpp"

#include <gtest/gtest.h>

#include "support/fatal.hpp"

using namespace vork;

TEST(Arrays, DeviceArrayNeverHoldsDeviceMemory) {
  device_array_t a;
  for (int32_t n : {0, 1, 10, -1})
    EXPECT_FATAL(a.init(n),
                 "Device array cannot be initialized when VORK_BCKND_DEVICE is not set to 1");

  a.allocate(10);
  EXPECT_EQ(a.size(), 10);
  EXPECT_FALSE(a.is_allocated());
  EXPECT_EQ(a.x_d(), nullptr);
  // The stop comes before anything is freed or changed.
  EXPECT_FATAL(a.init(3),
               "Device array cannot be initialized when VORK_BCKND_DEVICE is not set to 1");
  EXPECT_EQ(a.size(), 10);

  // Assignment from an array without device memory empties the target.
  device_array_t b;
  b.allocate(4);
  b = a;
  EXPECT_EQ(b.size(), 0);
  EXPECT_FALSE(b.is_allocated());

  a.allocate(0);
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a.x_d(), nullptr);

  device_array_t fresh;
  fresh.free();
  EXPECT_EQ(fresh.size(), 0);
  EXPECT_FALSE(fresh.is_allocated());
}
