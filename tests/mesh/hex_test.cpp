#include "mesh/hex.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "adt/tuple.hpp"
#include "mesh/quad.hpp"

using namespace vork;
// glibc declares a ::quad_t of its own; the element is written vork::quad_t here.

namespace {

// The corners of a box in lexicographic vertex order, with the given ids.
struct box {
  point_t p[8];
  box(const std::array<int32_t, 8>& ids, double lx = 1, double ly = 1, double lz = 1,
      double shift = 0) {
    for (int v = 0; v < 8; ++v) {
      p[v].init_xyz(shift + lx * (v & 1), ly * ((v >> 1) & 1), lz * ((v >> 2) & 1), ids[v]);
    }
  }
  void make(hex_t& h, int32_t id = 1) {
    h.init(id, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7]);
  }
};

std::array<int32_t, 4> get(const tuple4_i4_t& t) { return {t.x[0], t.x[1], t.x[2], t.x[3]}; }
std::array<int32_t, 2> get(const tuple_i4_t& t) { return {t.x[0], t.x[1]}; }

}  // namespace

// With vertex ids 1..8 the facet and edge tuples read as the tables written with vertices
// counted from 1; our facet f is the table's facet f + 1.
TEST(Hex, TablesInOrder) {
  box b({1, 2, 3, 4, 5, 6, 7, 8});
  hex_t h;
  b.make(h);
  const std::array<int32_t, 4> facets[6] = {{1, 5, 7, 3}, {2, 6, 8, 4}, {1, 2, 6, 5},
                                            {3, 4, 8, 7}, {1, 2, 4, 3}, {5, 6, 8, 7}};
  const std::array<int32_t, 2> edges[12] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {1, 3}, {2, 4},
                                            {5, 7}, {6, 8}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};
  tuple4_i4_t f;
  for (int i = 0; i < 6; ++i) {
    h.facet_order(f, i);
    EXPECT_EQ(get(f), facets[i]) << "facet " << i;
  }
  tuple_i4_t e;
  for (int i = 0; i < 12; ++i) {
    h.edge_id(e, i);
    EXPECT_EQ(get(e), edges[i]) << "edge " << i;
  }
}

// The tables against the geometry of the unit cube: facet 2d + s lies on the face where
// coordinate d equals s, its vertices go round it (neighbours differ in one coordinate); edges
// 4d..4d+3 run along coordinate d.
TEST(Hex, TablesMatchTheReferenceCube) {
  box b({1, 2, 3, 4, 5, 6, 7, 8});
  for (int f = 0; f < 6; ++f) {
    const int d = f / 2;
    for (int k = 0; k < 4; ++k) {
      const point_t& p = b.p[hex_t::face_nodes[f][k]];
      const point_t& q = b.p[hex_t::face_nodes[f][(k + 1) % 4]];
      EXPECT_EQ(p.x[d], f % 2) << "facet " << f;
      int differ = 0;
      for (int c = 0; c < 3; ++c) differ += p.x[c] != q.x[c];
      EXPECT_EQ(differ, 1) << "facet " << f;
    }
  }
  for (int e = 0; e < 12; ++e) {
    const point_t& p = b.p[hex_t::edge_nodes[e][0]];
    const point_t& q = b.p[hex_t::edge_nodes[e][1]];
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p.x[c] != q.x[c], c == e / 4) << "edge " << e;
  }
}

TEST(Hex, FacetAndEdgeKeys) {
  // Facet 2 has vertices 0, 1, 5, 4; edge 11 has vertices 3, 7.
  box b({8, 3, 20, 7, 1, 5, 22, 2});
  hex_t h;
  b.make(h);
  tuple4_i4_t f;
  h.facet_id(f, 2);
  EXPECT_EQ(get(f), (std::array<int32_t, 4>{1, 3, 5, 8}));
  h.facet_order(f, 2);
  EXPECT_EQ(get(f), (std::array<int32_t, 4>{8, 3, 5, 1}));
  tuple_i4_t e;
  h.edge_id(e, 11);
  EXPECT_EQ(get(e), (std::array<int32_t, 2>{2, 7}));
  h.edge_id(e, 0);  // ids 8, 3
  EXPECT_EQ(get(e), (std::array<int32_t, 2>{3, 8}));

  // Through the base, as connectivity calls them.
  const element_t& el = h;
  el.facet_id(f, 5);  // vertices 4, 5, 7, 6: ids 1, 5, 2, 22
  EXPECT_EQ(get(f), (std::array<int32_t, 4>{1, 2, 5, 22}));

  // Tuples of another kind are left as they were.
  tuple_i4_t pair;
  pair.x[0] = -5;
  pair.x[1] = -6;
  h.facet_id(pair, 2);
  h.facet_order(pair, 2);
  EXPECT_EQ(get(pair), (std::array<int32_t, 2>{-5, -6}));
  tuple4_i4_t quad4;
  for (int k = 0; k < 4; ++k) quad4.x[k] = -k;
  h.edge_id(quad4, 11);
  EXPECT_EQ(get(quad4), (std::array<int32_t, 4>{0, -1, -2, -3}));
  tuple3_i4_t tri3;
  tri3.x[0] = tri3.x[1] = tri3.x[2] = 9;
  h.facet_id(tri3, 0);
  EXPECT_EQ(tri3.x[0] + tri3.x[1] + tri3.x[2], 27);
}

TEST(Hex, EqualIdsGiveEqualPairs) {
  // One vertex joined to its images in all three directions (a cube periodic in x, y and z):
  // the keys of its edges and facets name their axis in place of the repeated id, so that the
  // three edges and the three facets stay apart.
  box b({4, 4, 4, 4, 4, 4, 4, 4});
  hex_t h;
  b.make(h);
  tuple_i4_t e;
  h.edge_id(e, 3);  // along r
  EXPECT_EQ(get(e), (std::array<int32_t, 2>{-1, 4}));
  h.edge_id(e, 4);  // along s
  EXPECT_EQ(get(e), (std::array<int32_t, 2>{-2, 4}));
  h.edge_id(e, 11);  // along t
  EXPECT_EQ(get(e), (std::array<int32_t, 2>{-3, 4}));
  tuple4_i4_t f;
  for (int i = 0; i < 6; ++i) {
    h.facet_id(f, i);
    EXPECT_EQ(get(f), (std::array<int32_t, 4>{-(1 + i / 2), 4, 4, 4})) << i;
  }
}

TEST(Hex, CentroidAndDiameter) {
  box unit({1, 2, 3, 4, 5, 6, 7, 8});
  hex_t h;
  unit.make(h, 17);
  EXPECT_EQ(h.id(), 17);
  EXPECT_EQ(h.gdim(), 3);
  EXPECT_EQ(h.npts(), 8);
  EXPECT_EQ(h.n_points(), 8);
  EXPECT_EQ(h.diameter(), std::sqrt(3.0));
  const point_t c = h.centroid();
  EXPECT_EQ(c.id(), -1);
  EXPECT_EQ(c.x, (std::array<double, 3>{0.5, 0.5, 0.5}));

  // The longest space diagonal, not the longest edge: a 4 x 1 x 1 box.
  box flat({1, 2, 3, 4, 5, 6, 7, 8}, 4, 1, 1);
  hex_t g;
  flat.make(g);
  EXPECT_EQ(g.diameter(), std::sqrt(18.0));
  // A sheared hex whose longest diagonal is 3-4 (vertex 3 moved out).
  flat.p[3].x[0] = 10;
  EXPECT_EQ(g.diameter(), std::sqrt(100.0 + 1.0 + 1.0));
  // The hex refers to the points: moving one is seen at once.
  unit.p[7].x = {3, 3, 3};
  EXPECT_EQ(h.diameter(), std::sqrt(27.0));
}

TEST(Hex, Equality) {
  box a({1, 2, 3, 4, 5, 6, 7, 8});
  box same({11, 12, 13, 14, 15, 16, 17, 18});  // other ids, same coordinates
  box moved({1, 2, 3, 4, 5, 6, 7, 8}, 1, 1, 1, 1e-10);
  hex_t h, h_same, h_moved, h_reordered;
  a.make(h);
  same.make(h_same);
  moved.make(h_moved);
  h_reordered.init(1, &a.p[1], &a.p[0], &a.p[2], &a.p[3], &a.p[4], &a.p[5], &a.p[6], &a.p[7]);
  point_t q[4] = {point_t(0, 0, 0), point_t(1, 0, 0), point_t(0, 1, 0), point_t(1, 1, 0)};
  vork::quad_t quad;
  quad.init(1, &q[0], &q[1], &q[2], &q[3]);

  EXPECT_TRUE(h.equal(h));
  EXPECT_TRUE(h.equal(h_same));
  EXPECT_FALSE(h.equal(h_moved));
  EXPECT_FALSE(h.equal(h_reordered));
  EXPECT_FALSE(h.equal(quad));
  EXPECT_FALSE(quad.equal(h));
}

TEST(Quad, TablesKeysAndGeometry) {
  point_t p[4] = {point_t(0, 0, 5, 1), point_t(1, 0, 5, 2), point_t(0, 1, 5, 3),
                  point_t(1, 1, 5, 4)};
  vork::quad_t q;
  q.init(3, &p[0], &p[1], &p[2], &p[3]);
  EXPECT_EQ(q.gdim(), 2);
  EXPECT_EQ(q.npts(), 4);
  // With ids 1..4 the facets read as the table counted from 1.
  const std::array<int32_t, 2> facets[4] = {{1, 3}, {2, 4}, {1, 2}, {3, 4}};
  tuple_i4_t t;
  for (int i = 0; i < 4; ++i) {
    q.facet_order(t, i);
    EXPECT_EQ(get(t), facets[i]);
  }
  // Smaller id first from facet_id; table order from facet_order.
  p[1].set_id(7);
  p[3].set_id(2);
  q.facet_id(t, 1);
  EXPECT_EQ(get(t), (std::array<int32_t, 2>{2, 7}));
  q.facet_order(t, 1);
  EXPECT_EQ(get(t), (std::array<int32_t, 2>{7, 2}));
  // Other tuple kinds stay as they were; a quad has no separate edges.
  tuple4_i4_t f;
  for (int k = 0; k < 4; ++k) f.x[k] = 40 + k;
  q.facet_id(f, 0);
  q.facet_order(f, 0);
  EXPECT_EQ(get(f), (std::array<int32_t, 4>{40, 41, 42, 43}));
  t.x[0] = t.x[1] = -1;
  static_cast<const element_t&>(q).edge_id(t, 0);
  EXPECT_EQ(get(t), (std::array<int32_t, 2>{-1, -1}));

  // In the plane z = 5: the centroid's z is 0, the diameter ignores z.
  const point_t c = q.centroid();
  EXPECT_EQ(c.id(), -1);
  EXPECT_EQ(c.x, (std::array<double, 3>{0.5, 0.5, 0.0}));
  EXPECT_EQ(q.diameter(), std::sqrt(2.0));
  p[3].x[2] = 100;
  EXPECT_EQ(q.diameter(), std::sqrt(2.0));
  EXPECT_EQ(q.centroid().x[2], 0.0);
  // The longer diagonal, 1-2 here.
  p[1].x = {3, 0, 0};
  EXPECT_EQ(q.diameter(), std::sqrt(10.0));

  vork::quad_t r;
  r.init(9, &p[0], &p[1], &p[2], &p[3]);
  EXPECT_TRUE(q.equal(r));
  r.init(9, &p[0], &p[2], &p[1], &p[3]);
  EXPECT_FALSE(q.equal(r));
}

TEST(Element, InitTwiceStartsAFreshVertexArray) {
  box b({1, 2, 3, 4, 5, 6, 7, 8});
  hex_t h;
  EXPECT_EQ(h.id(), -1);
  EXPECT_EQ(h.gdim(), 0);
  EXPECT_EQ(h.npts(), 0);
  h.free();  // safe when never initialised
  b.make(h, 5);
  element_t& e = h;
  e.init(6, 2, 4);
  EXPECT_EQ(e.id(), 6);
  EXPECT_EQ(e.gdim(), 2);
  EXPECT_EQ(e.npts(), 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(e.point(k), nullptr);
  b.make(h, 7);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(h.point(k), &b.p[k]);
  h.free();
  h.free();
  // Freeing an element leaves its points alone.
  EXPECT_EQ(b.p[0].id(), 1);
}
