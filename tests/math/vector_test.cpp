/*
 * Checks the life cycle of a named vector: how init, allocate, assignment, move and free treat its
 * storage, values and name. The name generally survives as long as the storage is kept and goes
 * when an unnamed source or init changes the size. A final test covers the pointer wrapper, which
 * refers to a vector without owning it.
 */
#include "math/vector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vork;

namespace {

std::vector<double> values(const vector_t& v) {
  return std::vector<double>(v.x(), v.x() + v.size());
}

}  // namespace

TEST(Vector, InitKeepsOrBlanksTheName) {
  vector_t v;
  v.init(4, "u");
  EXPECT_EQ(v.size(), 4);
  EXPECT_EQ(v.name(), "u");
  EXPECT_EQ(values(v), std::vector<double>(4, 0.0));
  EXPECT_EQ(v.x_d(), nullptr);

  const double* storage = v.x();
  v.x()[2] = 7.0;
  v.init(4);  // same size, no name: storage and name kept, values zeroed
  EXPECT_EQ(v.x(), storage);
  EXPECT_EQ(v.name(), "u");
  EXPECT_EQ(values(v), std::vector<double>(4, 0.0));

  v.init(5);  // re-created: the name goes
  EXPECT_EQ(v.size(), 5);
  EXPECT_EQ(v.name(), "");

  // Names are cut at 256 characters, so "tail" is dropped without an error.
  v.init(2, std::string(256, 'n') + "tail");
  EXPECT_EQ(v.name(), std::string(256, 'n'));

  v.allocate(2);  // right size already: nothing, values stay
  EXPECT_EQ(v.name(), std::string(256, 'n'));

  v.copy_from(2, true);  // no device: nothing
  v.free();
  EXPECT_EQ(v.size(), 0);
  EXPECT_EQ(v.name(), "");

  vector_t empty;
  empty.init(0);
  EXPECT_EQ(empty.size(), 0);
}

TEST(Vector, Assignments) {
  vector_t w;
  w.init(3, "w");
  w.x()[0] = 1.0;
  w.x()[1] = 2.0;
  w.x()[2] = 3.0;

  vector_t v;
  v.init(7, "v");
  // Assigning a vector resizes the target from 7 to 3 and copies values and name into separate
  // storage.
  v = w;
  EXPECT_EQ(values(v), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(v.name(), "w");
  EXPECT_NE(v.x(), w.x());

  v = 2.5;
  EXPECT_EQ(values(v), std::vector<double>(3, 2.5));
  EXPECT_EQ(v.name(), "w");

  vector_t u;
  u.init(5, "u");
  u = std::vector<double>{4.0, 5.0, 6.0};
  EXPECT_EQ(values(u), (std::vector<double>{4.0, 5.0, 6.0}));
  // An array has no name to pass on, and the change from 5 to 3 values drops the old one.
  EXPECT_EQ(u.name(), "");

  u.init(5, "u");
  const double* storage = u.x();
  u = std::vector<double>{1.0, 2.0, 3.0, 4.0, 5.0};
  EXPECT_EQ(u.x(), storage);
  EXPECT_EQ(u.name(), "u");

  // A section of the vector itself, with a stride.
  u.assign_array(u.x() + 1, 2, 2);
  // Starting at the second of 1 to 5 with stride 2 gives 2 and 4. The source lies in the target's
  // own storage, so it must be read before that storage is replaced.
  EXPECT_EQ(values(u), (std::vector<double>{2.0, 4.0}));

  vector_t& alias = u;
  // Self-assignment must not release the values before copying them.
  u = alias;
  EXPECT_EQ(values(u), (std::vector<double>{2.0, 4.0}));

  vector_t moved(std::move(u));
  EXPECT_EQ(values(moved), (std::vector<double>{2.0, 4.0}));
  EXPECT_EQ(u.size(), 0);  // NOLINT(bugprone-use-after-move)
}

TEST(Vector, PointerRefersWithoutOwning) {
  vector_t a, b;
  a.init(2, "a");
  b.init(3, "b");
  vector_ptr_t p;
  EXPECT_EQ(p.ptr, nullptr);
  p.init(a);
  EXPECT_EQ(p.ptr, &a);
  // A second init only redirects the pointer; the first vector is left alone.
  p.init(b);
  EXPECT_EQ(p.ptr, &b);
  EXPECT_EQ(a.size(), 2);
  p.free();
  EXPECT_EQ(p.ptr, nullptr);
  EXPECT_EQ(b.size(), 3);
  EXPECT_EQ(b.name(), "b");
}
