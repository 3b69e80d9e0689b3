// The output buffer base: an object of the base type accepts every call and changes nothing.
#include "io/buffer/buffer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "math/vector.hpp"

using namespace vork;

TEST(Buffer, BaseDoesNothingAndKeepsLastPrecision) {
  std::unique_ptr<buffer_t> b = std::make_unique<buffer_t>();
  EXPECT_FALSE(b->dp_precision());

  std::vector<double> values = {1.5, -2.0, 3.25};
  vector_t x;
  x.init(3);
  // A nonzero value between two zeros: a copy that cleared x would lose the 7, and one that wrote
  // the filled values would replace the zeros.
  x.x()[1] = 7.0;
  b->init(true, 3, 10, 4, 2, 5, 5, 5);
  b->fill(values.data(), 3);
  b->copy(x);
  EXPECT_EQ(std::vector<double>(x.x(), x.x() + 3), (std::vector<double>{0.0, 7.0, 0.0}));
  EXPECT_EQ(values, (std::vector<double>{1.5, -2.0, 3.25}));
  EXPECT_FALSE(b->dp_precision()) << "the base's init does not set the precision";

  // Setting true and then false must end at false, so the flag follows the latest call and does
  // not stick.
  b->set_precision(true);
  b->set_precision(false);
  EXPECT_FALSE(b->dp_precision());
  b->set_precision(true);
  EXPECT_TRUE(b->dp_precision());
}
