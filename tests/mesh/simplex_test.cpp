/*
 * Checks the tetrahedron and triangle elements: facet and edge tables, centroid, diameter and
 * equality. An element refers to the points given to init, so the tests change ids or coordinates
 * in the point array and query again without a new init. The order queries follow the fixed vertex
 * tables, while the id queries arrange the same vertices into a key.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "adt/tuple.hpp"
#include "mesh/tet.hpp"
#include "mesh/tri.hpp"

using namespace vork;

namespace {
std::array<int32_t, 3> get(const tuple3_i4_t& t) { return {t.x[0], t.x[1], t.x[2]}; }
std::array<int32_t, 2> get(const tuple_i4_t& t) { return {t.x[0], t.x[1]}; }
// Stricter than ==: the bytes must agree, so a difference in the last bit or in the sign of zero
// shows.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The element points into p, so p has to live as long as t and changes to it show through t.
struct unit_tet {
  point_t p[4] = {point_t(0, 0, 0, 1), point_t(1, 0, 0, 2), point_t(0, 1, 0, 3),
                  point_t(0, 0, 1, 4)};
  tet_t t;
  unit_tet() { t.init(1, &p[0], &p[1], &p[2], &p[3]); }
};

// Adds nothing to tri_t, so only the dynamic type can make equal tell the two apart.
class tri_kin_t : public tri_t {};
}  // namespace

// With vertex ids 1..4 the tuples read as the tables counted from 1.
TEST(Simplex, TetTablesInOrder) {
  unit_tet u;
  // A facet number is not always the vertex it leaves out: facet 0 omits vertex 1 and facet 1
  // omits vertex 0, while facets 2 and 3 omit their own number.
  const std::array<int32_t, 3> facets[4] = {{1, 3, 4}, {2, 3, 4}, {1, 2, 4}, {1, 2, 3}};
  const std::array<int32_t, 2> edges[6] = {{1, 2}, {1, 3}, {2, 3}, {3, 4}, {1, 4}, {2, 4}};
  tuple3_i4_t f;
  for (int i = 0; i < 4; ++i) {
    u.t.facet_order(f, i);
    EXPECT_EQ(get(f), facets[i]);
  }
  tuple_i4_t e;
  for (int i = 0; i < 6; ++i) {
    u.t.edge_id(e, i);
    EXPECT_EQ(get(e), edges[i]);
  }
}

TEST(Simplex, TetKeysAndGeometry) {
  unit_tet u;
  EXPECT_EQ(u.t.gdim(), 3);
  EXPECT_EQ(u.t.npts(), 4);
  EXPECT_EQ(u.t.diameter(), std::sqrt(2.0));
  const point_t c = u.t.centroid();
  EXPECT_EQ(c.id(), -1);
  EXPECT_EQ(c.x, (std::array<double, 3>{0.25, 0.25, 0.25}));
  // The longest edge wins whichever pair it is.
  u.p[3].x = {0, 0, 5};
  // Vertex 3 is now sqrt(1 + 25) from vertices 1 and 2, longer than the 5 down to vertex 0.
  EXPECT_EQ(u.t.diameter(), std::sqrt(26.0));

  // Facet 3 (vertices 0, 1, 2) with ids 30, 10, 20.
  u.p[0].set_id(30);
  u.p[1].set_id(10);
  u.p[2].set_id(20);
  u.p[3].set_id(5);
  tuple3_i4_t f;
  const element_t& el = u.t;
  el.facet_id(f, 3);
  EXPECT_EQ(get(f), (std::array<int32_t, 3>{10, 20, 30}));
  el.facet_order(f, 3);
  EXPECT_EQ(get(f), (std::array<int32_t, 3>{30, 10, 20}));
  el.facet_id(f, 0);  // vertices 0, 2, 3: ids 30, 20, 5
  EXPECT_EQ(get(f), (std::array<int32_t, 3>{5, 20, 30}));
  tuple_i4_t e;
  el.edge_id(e, 4);  // vertices 0, 3
  EXPECT_EQ(get(e), (std::array<int32_t, 2>{5, 30}));

  // Other tuple kinds stay as they were.
  e.x[0] = e.x[1] = 77;
  el.facet_id(e, 3);
  el.facet_order(e, 3);
  EXPECT_EQ(get(e), (std::array<int32_t, 2>{77, 77}));
  // 66 is no vertex id here, so a write by the edge query would show.
  f.x[0] = f.x[1] = f.x[2] = 66;
  el.edge_id(f, 0);
  EXPECT_EQ(get(f), (std::array<int32_t, 3>{66, 66, 66}));
}

TEST(Simplex, TetEquality) {
  // Two separate point arrays with the same values: equality cannot rest on point addresses.
  unit_tet a, b;
  EXPECT_TRUE(a.t.equal(a.t));
  EXPECT_TRUE(a.t.equal(b.t));
  tet_t reordered;
  // Same four points with the first two swapped: vertex order counts.
  reordered.init(1, &a.p[1], &a.p[0], &a.p[2], &a.p[3]);
  EXPECT_FALSE(a.t.equal(reordered));
  tri_t tri;
  tri.init(1, &a.p[0], &a.p[1], &a.p[2]);
  EXPECT_FALSE(a.t.equal(tri));
}

TEST(Simplex, TriGeometry) {
  point_t p[3] = {point_t(0, 0, 1), point_t(2, 0, 1), point_t(0, 2, 1)};
  tri_t t;
  t.init(4, &p[0], &p[1], &p[2]);
  EXPECT_EQ(t.gdim(), 2);
  EXPECT_EQ(t.npts(), 3);
  const point_t c = t.centroid();
  EXPECT_EQ(c.id(), -1);
  EXPECT_TRUE(same_bits(c.x[0], 0.6666666666666666));
  EXPECT_TRUE(same_bits(c.x[1], 0.6666666666666666));
  EXPECT_TRUE(same_bits(c.x[2], 1.0));
  EXPECT_EQ(t.diameter(), std::sqrt(8.0));
  // A multiplication by the double nearest 1/3, not a division by 3: for a vertex sum of 5
  // the two differ in the last bit.
  p[0].x = {5, 0, 0};
  p[1].x = {0, 0, 0};
  p[2].x = {0, 0, 0};
  EXPECT_TRUE(same_bits(t.centroid().x[0], 1.6666666666666665));
  EXPECT_FALSE(same_bits(t.centroid().x[0], 5.0 / 3.0));
}

TEST(Simplex, TriFacetsOrderByCoordinates) {
  // All three points coincide, so coordinates cannot decide the order and facet_order has to take
  // it from the table.
  point_t p[3] = {point_t(0, 0, 0, 1), point_t(0, 0, 0, 2), point_t(0, 0, 0, 3)};
  tri_t t;
  t.init(1, &p[0], &p[1], &p[2]);
  const std::array<int32_t, 2> facets[3] = {{1, 3}, {2, 3}, {1, 2}};
  tuple_i4_t e;
  for (int i = 0; i < 3; ++i) {
    t.facet_order(e, i);
    EXPECT_EQ(get(e), facets[i]);
  }
  struct row {
    point_t a, b;  // vertices 0 and 1: facet 2
    std::array<int32_t, 2> key;
  };
  // The key follows coordinates, not ids: in the first row id 9 leads because its x is 0 against
  // 1. In the third, 1e-17 against 0 counts as a tie in x, so y = 0 puts id 4 first.
  const row rows[] = {
      {point_t(1, 0, 0, 4), point_t(0, 0, 0, 9), {9, 4}},        // smaller x first
      {point_t(0, 0, 0, 9), point_t(1, 0, 0, 4), {9, 4}},
      {point_t(1e-17, 0, 0, 4), point_t(0, 1, 0, 9), {4, 9}},    // x within 2^-52: by y
      {point_t(1e-17, 1, 0, 4), point_t(0, 0, 0, 9), {9, 4}},
      {point_t(0, 0, 0, 4), point_t(0, 0, 0, 9), {9, 4}},        // equal points: second first
  };
  for (const auto& r : rows) {
    // Overwriting the points in place is enough, as t still refers to them.
    p[0] = r.a;
    p[1] = r.b;
    t.facet_id(e, 2);
    EXPECT_EQ(get(e), r.key);
    t.facet_order(e, 2);
    EXPECT_EQ(get(e), (std::array<int32_t, 2>{r.a.id(), r.b.id()}));
  }
  tuple3_i4_t f;
  f.x[0] = f.x[1] = f.x[2] = 8;
  t.facet_id(f, 0);
  t.facet_order(f, 0);
  EXPECT_EQ(get(f), (std::array<int32_t, 3>{8, 8, 8}));
}

TEST(Simplex, TriEquality) {
  point_t p[4] = {point_t(0, 0, 0), point_t(1, 0, 0), point_t(0, 1, 0), point_t(0, 0, 1)};
  tri_t t, same;
  tri_kin_t kin;
  t.init(1, &p[0], &p[1], &p[2]);
  // Element ids 1, 2 and 3 differ on purpose: equality ignores them.
  same.init(2, &p[0], &p[1], &p[2]);
  kin.init(3, &p[0], &p[1], &p[2]);
  tet_t tet;
  tet.init(1, &p[0], &p[1], &p[2], &p[3]);
  EXPECT_TRUE(t.equal(same));
  EXPECT_TRUE(t.equal(kin));  // derived types count
  EXPECT_FALSE(t.equal(tet));
  same.init(2, &p[0], &p[2], &p[1]);
  EXPECT_FALSE(t.equal(same));
}
