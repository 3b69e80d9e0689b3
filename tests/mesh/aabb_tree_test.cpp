/*
 * Checks the bounding-box tree through its two ways of being filled: a bulk build that sorts all
 * boxes into leaves and pairs them level by level, and insertion one object at a time. Small trees
 * are compared with node indices worked out by hand, so these tests fix the numbering of leaves,
 * parents and root as well as the answers. Large random trees are queried and compared with a
 * linear scan over the same boxes. Further tests cover the order of query results, node reuse and
 * growth, the distance bound of a node and the printed form.
 */
#include "mesh/aabb_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "support/geometry_fixture.hpp"

using namespace vork;

namespace {
using test::box;

// n boxes of random size at random places in [0, 10]^3.
std::vector<aabb_t> random_boxes(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> at(0.0, 10.0), size(0.0, 0.5);
  std::vector<aabb_t> out;
  for (int i = 0; i < n; ++i) {
    // Braced initialisers are evaluated left to right, so a seed fixes which draw becomes which
    // coordinate. Sizes are never negative, which keeps lo <= hi; an upper corner may lie slightly
    // beyond 10.
    std::array<double, 3> lo{at(gen), at(gen), at(gen)}, hi{};
    for (int d = 0; d < 3; ++d) hi[d] = lo[d] + size(gen);
    out.push_back(box(lo, hi));
  }
  return out;
}

std::vector<int32_t> contents(stack_i4_t& s) { return {s.data(), s.data() + s.size()}; }

// Reference answer for a query: tests each box in turn and returns the hits in ascending index
// order, so tree results must be sorted before they are compared.
std::vector<int32_t> brute_force(const std::vector<aabb_t>& boxes, const aabb_t& q) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < static_cast<int32_t>(boxes.size()); ++i) {
    if (boxes[i].overlaps(q)) out.push_back(i);
  }
  return out;
}
}  // namespace

TEST(AabbTree, BulkBuildShapes) {
  struct row_t {
    int n;
    int32_t allocated, capacity, root;
  };
  // Leaves take indices 0 to n - 1 and each level above has half as many nodes, rounded up. For n
  // = 5 that is 5 + 3 + 2 + 1 = 11 nodes with the root last, at 10. A single box still gets a
  // parent, hence 2 nodes and root 1; no boxes give root -1.
  const std::vector<row_t> rows = {{0, 0, 1, -1}, {1, 2, 2, 1}, {3, 6, 6, 5}, {5, 11, 20, 10}};
  for (const row_t& r : rows) {
    const std::vector<aabb_t> boxes = random_boxes(r.n, 3);
    aabb_tree_t t;
    t.build_tree_aabb(boxes.data(), r.n);
    EXPECT_EQ(t.allocated_node_count(), r.allocated) << r.n;
    EXPECT_EQ(t.node_capacity(), r.capacity) << r.n;
    EXPECT_EQ(t.get_root_index(), r.root) << r.n;
    EXPECT_EQ(t.get_size(), r.n) << r.n;
  }

  aabb_tree_t empty;
  empty.build_tree_aabb(static_cast<const aabb_t*>(nullptr), 0);
  stack_i4_t found;
  found.init();
  empty.query_overlaps(box({-1e9, -1e9, -1e9}, {1e9, 1e9, 1e9}), -1, found);
  EXPECT_EQ(found.size(), 0);
  EXPECT_FALSE(empty.valid_tree());

  const std::vector<aabb_t> one = random_boxes(1, 4);
  aabb_tree_t t1;
  t1.build_tree_aabb(one.data(), 1);
  EXPECT_EQ(t1.get_left_index(1), 0);
  EXPECT_EQ(t1.get_right_index(1), -1);
  EXPECT_EQ(t1.get_parent_index(0), 1);
  EXPECT_EQ(t1.get_node(0).get_object_index(), 0);

  const std::vector<aabb_t> three = random_boxes(3, 5);
  aabb_tree_t t3;
  t3.build_tree(three.data(), 3);
  // Leaves 0 and 1 pair up under node 3; leaf 2 has no partner, so node 4 holds it alone with
  // right child -1, and root 5 joins 3 and 4.
  EXPECT_EQ(t3.get_left_index(3), 0);
  EXPECT_EQ(t3.get_right_index(3), 1);
  EXPECT_EQ(t3.get_left_index(4), 2);
  EXPECT_EQ(t3.get_right_index(4), -1);
  EXPECT_EQ(t3.get_left_index(5), 3);
  EXPECT_EQ(t3.get_right_index(5), 4);
  EXPECT_EQ(t3.get_root_node().get_aabb().get_min(),
            merge_aabb(merge_aabb(three[0], three[1]), three[2]).get_min());
  // A single-child node makes a bulk-built tree invalid.
  EXPECT_FALSE(t3.valid_tree());
}

TEST(AabbTree, BulkLeavesInBoxOrderTiesKeepInputOrder) {
  const aabb_t a = box({2, 0, 0}, {3, 1, 1});
  const aabb_t b = box({0, 0, 0}, {1, 1, 1});
  const aabb_t c = box({0, 0, 0}, {1, 1, 2});
  const std::vector<aabb_t> boxes = {a, b, c, b, a};
  aabb_tree_t t;
  t.build_tree_aabb(boxes.data(), 5, 0.0);
  // Boxes compare by lower corner, then by upper corner: b and c start at the same point, but b
  // ends lower in z and comes first. The equal pairs 1, 3 and 0, 4 stay in input order.
  const std::vector<int32_t> want = {1, 3, 2, 0, 4};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(t.get_node(i).is_leaf());
    EXPECT_EQ(t.get_node(i).get_object_index(), want[i]) << i;
  }
  // Padding is applied to every leaf box before the sort: padded by its own diagonal, c now
  // reaches lowest.
  aabb_tree_t p;
  // The diagonal of c is sqrt(6) and that of b sqrt(3), so half of it moves their lower corners to
  // about -1.22 and -0.87, and object 2 takes leaf 0.
  p.build_tree_aabb(boxes.data(), 5, 0.5);
  EXPECT_EQ(p.get_node(0).get_object_index(), 2);
  EXPECT_DOUBLE_EQ(p.get_aabb(0).get_min()[0], -0.5 * std::sqrt(6.0));
  EXPECT_DOUBLE_EQ(p.get_aabb(1).get_min()[0], -0.5 * std::sqrt(3.0));
}

TEST(AabbTree, QueryEqualsBruteForceForBulkAndInsertion) {
  const int n = 10000;
  const std::vector<aabb_t> boxes = random_boxes(n, 11);
  aabb_tree_t bulk, inserted;
  // Halving 10000 leaves reaches a level of 625 nodes, whose 313 parents include one with a single
  // child, so bulk queries also have to get past a missing right child. Insertion creates no such
  // node, which is why only that tree is expected to be valid.
  bulk.build_tree_aabb(boxes.data(), n);
  inserted.init(16);
  for (int32_t i = 0; i < n; ++i) inserted.insert_object(boxes[i], i);
  EXPECT_EQ(inserted.get_size(), n);
  EXPECT_TRUE(inserted.valid_tree());

  const std::vector<aabb_t> queries = random_boxes(200, 12);
  for (const aabb_t& q : queries) {
    const std::vector<int32_t> want = brute_force(boxes, q);
    for (aabb_tree_t* t : {&bulk, &inserted}) {
      stack_i4_t found;
      found.init(4);
      found.push(-7);  // the caller's entries stay below the results
      t->query_overlaps(q, -1, found);
      std::vector<int32_t> got = contents(found);
      ASSERT_EQ(got.front(), -7);
      got.erase(got.begin());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want);
    }
  }
  // Excluding an object's own index.
  stack_i4_t found;
  found.init();
  bulk.query_overlaps(boxes[17], 17, found);
  std::vector<int32_t> got = contents(found);
  EXPECT_EQ(std::count(got.begin(), got.end(), 17), 0);
  std::vector<int32_t> want = brute_force(boxes, boxes[17]);
  // A box overlaps itself, so 17 is sure to be in the reference list and the iterator given to
  // erase is never end().
  want.erase(std::find(want.begin(), want.end(), 17));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

TEST(AabbTree, QueryVisitsRightSubtreeFirst) {
  const std::vector<aabb_t> boxes = {box({1, 0, 0}, {2, 1, 1}), box({0, 0, 0}, {1, 1, 1})};
  aabb_tree_t t;
  t.build_tree_aabb(boxes.data(), 2);  // leaves: 0 -> object 1, 1 -> object 0
  stack_i4_t found;
  found.init();
  t.query_overlaps(box({0.5, 0, 0}, {1.5, 1, 1}), -1, found);
  // Leaf 1 is the right child and holds object 0, so object 0 is reported before object 1. Results
  // are appended to the stack, hence the clear before the next query.
  EXPECT_EQ(contents(found), (std::vector<int32_t>{0, 1}));
  found.clear();
  // Touching at a face counts.
  t.query_overlaps(point_t(2, 0.5, 0.5), -1, found);
  EXPECT_EQ(contents(found), (std::vector<int32_t>{0}));
}

TEST(AabbTree, InsertionLinksAndGrowth) {
  const aabb_t small = box({0, 0, 0}, {1, 1, 1});
  const aabb_t big = box({0, 0, 0}, {2, 2, 2});
  struct row_t {
    const char* what;
    aabb_t first, second;
    int32_t left, right;
  };
  const std::vector<row_t> rows = {
      {"smaller second goes left", big, small, 1, 0},
      {"smaller first stays left", small, big, 0, 1},
      {"equal: the first leaf left", small, small, 0, 1},
  };
  // The second insertion adds leaf 1 and then parent 2, which becomes the root; the leaf with the
  // smaller box goes left. Three nodes are needed from an initial capacity of 2, so each row also
  // makes the pool grow.
  for (const row_t& r : rows) {
    aabb_tree_t t;
    t.init(2);
    t.insert_object(r.first, 10);
    EXPECT_EQ(t.get_root_index(), 0) << r.what;
    t.insert_object(r.second, 20);
    EXPECT_EQ(t.get_root_index(), 2) << r.what;
    EXPECT_EQ(t.get_left_index(2), r.left) << r.what;
    EXPECT_EQ(t.get_right_index(2), r.right) << r.what;
    EXPECT_EQ(t.get_parent_index(0), 2) << r.what;
    EXPECT_EQ(t.get_node(1).get_object_index(), 20) << r.what;
    EXPECT_EQ(t.get_root_node().get_aabb().get_max(), merge_aabb(r.first, r.second).get_max());
  }

  aabb_tree_t one;
  one.init(1);
  const std::vector<aabb_t> boxes = random_boxes(6, 9);
  // The first object needs one node and each later one a leaf and a parent: 1, 3, 5, up to 2 * 6 -
  // 1 = 11. Capacity grows by the size given to init; doubling would already show 4 instead of 3
  // after the second object.
  for (int32_t i = 0; i < 6; ++i) {
    one.insert_object(boxes[i], i);
    EXPECT_EQ(one.node_capacity(), one.allocated_node_count()) << i;  // one node per step
  }
  EXPECT_EQ(one.node_capacity(), 11);
  EXPECT_EQ(one.get_size(), 6);
  EXPECT_TRUE(one.valid_tree());

  // The free list hands out consecutive indices and takes released nodes back first.
  aabb_tree_t pool;
  pool.init(3);
  EXPECT_EQ(pool.allocate_node(), 0);
  EXPECT_EQ(pool.allocate_node(), 1);
  pool.deallocate_node(0);
  EXPECT_EQ(pool.allocate_node(), 0);
  EXPECT_EQ(pool.allocate_node(), 2);
  // All 3 initial nodes are in use here, so this call extends the pool by another 3, to 6.
  EXPECT_EQ(pool.allocate_node(), 3);
  EXPECT_EQ(pool.node_capacity(), 6);
}

TEST(AabbTree, NodeMinDistanceAndValidity) {
  aabb_node_t n;
  n.box = box({0, 0, 0}, {1, 1, 1});
  // The result is the distance to the box centre less half the diagonal, a lower bound on the true
  // distance: 2.5 - 0.87 = 1.63 here, while the nearest face is 2 away. Inside the box it can be
  // negative.
  EXPECT_DOUBLE_EQ(n.min_distance({3, 0.5, 0.5}), 2.5 - std::sqrt(3.0) / 2);
  EXPECT_DOUBLE_EQ(n.min_distance({0.5, 0.5, 0.5}), -std::sqrt(3.0) / 2);
  EXPECT_FALSE(n.is_valid());  // a leaf without an object
  n.object_index = 0;
  EXPECT_TRUE(n.is_valid());
  n.left_index = 3;
  EXPECT_FALSE(n.is_valid());  // one child and an object index
  n.right_index = 4;
  n.object_index = -1;
  EXPECT_TRUE(n.is_valid());
  // init drops the child links but keeps the box, so the old upper corner is still there
  // afterwards.
  n.init();
  EXPECT_TRUE(n.is_leaf());
  EXPECT_EQ(n.box.get_max()[0], 1.0);
}

TEST(AabbTree, PrintsNodesRootFirstRightFirst) {
  const std::vector<aabb_t> boxes = {box({0, 0, 0}, {1, 1, 1}), box({1, 0, 0}, {2, 1, 1})};
  aabb_tree_t t;
  t.build_tree_aabb(boxes.data(), 2);
  testing::internal::CaptureStdout();
  t.print();
  const std::string out = testing::internal::GetCapturedStdout();
  // The boxes are already in sorted order, so leaf and object indices agree. The comparison is
  // exact, column widths included.
  EXPECT_EQ(out,
            " i =            2\n"
            "   Parent  :           -1\n"
            "   Children:            0           1\n"
            "   object_index =           -1\n"
            " i =            1\n"
            "   Parent  :            2\n"
            "   Children:           -1          -1\n"
            "   object_index =            1\n"
            " i =            0\n"
            "   Parent  :            2\n"
            "   Children:           -1          -1\n"
            "   object_index =            0\n");
}
