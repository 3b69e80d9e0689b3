/*
 * Checks the mesh on small boxes and hand-made single elements, from registering points to the
 * tables that finalize leaves behind. A mesh is initialized with its dimension and element count,
 * filled with elements, optionally given zone labels and curves, and then finalized, which builds
 * the neighbours, the edge and facet numbering and the deformation flags. Points are known by
 * their ids, so elements that name the same id share one record. The expected counts and global
 * numbers are those of a single rank, and invalid input has to stop with a given message.
 */
#include "mesh/mesh.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/mask.hpp"
#include "mesh/hex.hpp"
#include "mesh/quad.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using vork::test::box_mesh;
using vork::test::box_mesh_2d;
using vork::test::box_options;

namespace {

// One hexahedron on the unit cube's corners (vertex v at (v&1, v>>1&1, v>>2&1)), moved by
// `shift` at vertices 4..7, with point ids `ids` (1..8 by default).
void one_hex(mesh_t& m, point_t shift = point_t(), std::vector<int32_t> ids = {}) {
  // A caller's list needs eight entries, one per vertex. Repeated ids are allowed and join
  // vertices without moving them.
  if (ids.empty()) ids = {1, 2, 3, 4, 5, 6, 7, 8};
  m.init_nelv(3, 1);
  point_t p[8];
  for (int v = 0; v < 8; ++v) {
    p[v] = point_t(v & 1, (v >> 1) & 1, (v >> 2) & 1, ids[v]);
    if (v >= 4) p[v] = point_t(p[v].x[0] + shift.x[0], p[v].x[1] + shift.x[1],
                               p[v].x[2] + shift.x[2], ids[v]);
  }
  // The mesh is left unfinalized, so a caller can still mark or check it first.
  m.add_hex(0, 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

// Vertices are numbered with the first direction fastest, as (0,0), (1,0), (0,1), (1,1), and not
// round the quadrilateral.
void one_quad(mesh_t& m, const point_t (&p)[4]) {
  m.init_nelv(2, 1);
  m.add_quad(0, 1, p[0], p[1], p[2], p[3]);
}

// Cuts the slots of element e out of facet_neigh, which stores nfcs() of them per element: with
// six facets, element 1 has slots 6 to 11. The list is meaningful only after finalize. An entry is
// 0 for no neighbour, otherwise the neighbour's number counted from 1.
std::vector<int32_t> neighbours(const mesh_t& m, int32_t e) {
  return {m.facet_neigh.begin() + m.nfcs() * e, m.facet_neigh.begin() + m.nfcs() * (e + 1)};
}

}  // namespace

TEST(Mesh, TwoHexahedraShareFourPointRecordsAndOneFacet) {
  mesh_t m;
  box_mesh(m, 2, 1, 1);
  EXPECT_EQ(m.mpts, 12);
  // Two separate cubes have 24 edges and 12 facets; the common facet and its four edges count
  // once, which leaves 20 and 11.
  EXPECT_EQ(m.meds, 20);
  EXPECT_EQ(m.mfcs, 11);
  const element_t& a = *m.elements[0].e;
  const element_t& b = *m.elements[1].e;
  // The x = 1 facet: vertices 1, 3, 5, 7 of the first are 0, 2, 4, 6 of the second.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(a.point(2 * k + 1), b.point(2 * k)) << k;
  // These compare addresses and not coordinates: a shared vertex is one record held by both
  // elements.
  EXPECT_NE(a.point(0), b.point(0));
  EXPECT_EQ(neighbours(m, 0), (std::vector<int32_t>{0, 2, 0, 0, 0, 0}));
  EXPECT_EQ(neighbours(m, 1), (std::vector<int32_t>{1, 0, 0, 0, 0, 0}));
  // Every local point lists the elements holding it, in element order.
  const int32_t shared = m.have_point_glb_idx(a.point(1)->id());
  ASSERT_GE(shared, 0);
  ASSERT_EQ(m.point_neigh[shared].size(), 2);
  EXPECT_EQ(m.point_neigh[shared].data()[0], 1);
  EXPECT_EQ(m.point_neigh[shared].data()[1], 2);
  EXPECT_EQ(static_cast<int32_t>(m.point_neigh.size()), m.mpts);
  // One rank: the global counts and the identity numbering.
  EXPECT_EQ(m.glb_mpts, m.max_pts_id);
  EXPECT_EQ(m.glb_mpts, 12);
  EXPECT_EQ(m.neigh_order, std::vector<int32_t>{1});
  EXPECT_EQ(m.glb_meds, 20);
  EXPECT_EQ(m.glb_mfcs, 11);
  // Global numbers start at 1 and local indices at 0, so on one rank they differ by one.
  for (int32_t i = 0; i < m.meds; ++i) EXPECT_EQ(m.ddata.local_to_global_edge[i], i + 1);
  for (int32_t i = 0; i < m.mfcs; ++i) EXPECT_EQ(m.ddata.local_to_global_facet[i], i + 1);
  tuple4_i4_t f;
  a.facet_id(f, 1);
  EXPECT_EQ(m.get_local_facet(f), 1);
  EXPECT_EQ(m.get_global_facet(f), 2);
  // Shared means held by another rank as well. Both elements touch this facet, but they are on the
  // same rank, so it does not count.
  EXPECT_FALSE(m.is_shared_facet(f));
  EXPECT_FALSE(m.is_shared_point(*a.point(1)));
  EXPECT_TRUE(m.lconn);
}

TEST(Mesh, PointRegistration) {
  mesh_t m;
  m.init_nelv(3, 1);
  // The return value is the local index, given out in order of first registration.
  EXPECT_EQ(m.add_point(point_t(1, 2, 3, 7)), 0);
  EXPECT_EQ(m.add_point(point_t(4, 5, 6, 9)), 1);
  EXPECT_EQ(m.add_point(point_t(9, 9, 9, 7)), 0);  // known id: first record kept
  EXPECT_EQ(m.mpts, 2);
  EXPECT_EQ(m.points[0].x[0], 1.0);
  EXPECT_EQ(m.points[0].id(), 7);
  EXPECT_EQ(m.max_pts_id, 9);
  EXPECT_EQ(m.have_point_glb_idx(9), 1);
  // Asking for an unknown id gives -1 here, while get_local_point below stops the program.
  EXPECT_EQ(m.have_point_glb_idx(8), -1);
  for (int32_t bad : {0, -1}) {
    EXPECT_FATAL(m.add_point(point_t(0, 0, 0, bad)), "Invalid point id");
    // A rejected id must not have touched the running maximum, from which global point counts are
    // taken.
    EXPECT_EQ(m.max_pts_id, 9);
  }
  EXPECT_FATAL(m.get_local_point(point_t(0, 0, 0, 8)), "Invalid global id (local point)");
}

TEST(Mesh, ElementItsOwnNeighbourAcrossEqualFacetsIn3dOnly) {
  // Facets 0 (r = 0) and 1 (r = 1) carry the same ids: vertex 2v+1 has the id of vertex 2v.
  mesh_t h;
  // The coordinates are still those of a unit cube, so the facets are paired by ids alone:
  // vertices 0, 2, 4, 6 and vertices 1, 3, 5, 7 both read 1, 2, 3, 4.
  one_hex(h, point_t(), {1, 1, 2, 2, 3, 3, 4, 4});
  h.finalize();
  EXPECT_EQ(neighbours(h, 0), (std::vector<int32_t>{1, 1, 0, 0, 0, 0}));

  mesh_t q;
  const point_t p[4] = {point_t(0, 0, 0, 1), point_t(1, 0, 0, 1), point_t(0, 1, 0, 2),
                        point_t(1, 1, 0, 2)};
  one_quad(q, p);
  q.finalize();
  // Facets 0 and 1 both have ids 1 and 2 here, but a quadrilateral is not entered as its own
  // neighbour.
  EXPECT_EQ(neighbours(q, 0), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(Mesh, TwoDimensionalMeshKeepsFacetsAsEdges) {
  mesh_t m;
  box_mesh_2d(m, 2, 1);
  EXPECT_EQ(m.mpts, 6);
  EXPECT_EQ(m.mfcs, 0);
  // Four edges along x and three along y make 7.
  EXPECT_EQ(m.meds, 7);
  EXPECT_EQ(m.htf.size(), 0);  // never set up in 2-D
  EXPECT_EQ(m.hte.num_entries(), 7);
  EXPECT_TRUE(std::holds_alternative<facet_map_2d_t>(m.facet_map));
  EXPECT_EQ(neighbours(m, 0), (std::vector<int32_t>{0, 2, 0, 0}));
  EXPECT_EQ(neighbours(m, 1), (std::vector<int32_t>{1, 0, 0, 0}));
  // The local facet count stays 0 in 2-D, but the global one counts the edges, since they are the
  // facets.
  EXPECT_EQ(m.glb_mfcs, 7);
  tuple_i4_t e;
  m.elements[0].e->facet_id(e, 1);
  EXPECT_EQ(m.get_global_edge(e), m.get_local_edge(e) + 1);
}

TEST(Mesh, SecondFinalizeLeavesTablesUnchanged) {
  mesh_t m;
  box_mesh(m, 2, 2, 1);
  // Flattens counts, table sizes, neighbours and point lists into one vector, so that a single
  // comparison finds a change in any of them.
  auto snapshot = [&m] {
    std::vector<int32_t> s = {m.mpts, m.mfcs, m.meds, m.glb_mpts, m.glb_mfcs, m.glb_meds,
                              m.htp.num_entries(), m.htf.num_entries(), m.hte.num_entries()};
    s.insert(s.end(), m.facet_neigh.begin(), m.facet_neigh.end());
    // A sweep that appended to these lists without clearing them first would show up here as
    // repeated elements.
    for (const auto& st : m.point_neigh)
      for (int32_t k = 0; k < st.size(); ++k) s.push_back(st.data()[k]);
    return s;
  };
  const auto before = snapshot();
  m.finalize();
  EXPECT_EQ(snapshot(), before);

  // Adding an element again asks for a new sweep, which rebuilds the same lists.
  const element_t& el = *m.elements[0].e;
  point_t p[8];
  // Copies are passed on, so add_hex does not read its arguments from the records it may be
  // registering. The ids are known already, so no points are added.
  for (int v = 0; v < 8; ++v) p[v] = *el.point(v);
  m.add_hex(0, 1, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  EXPECT_FALSE(m.lconn);
  m.finalize();
  EXPECT_EQ(snapshot(), before);
}

TEST(Mesh, FreeIsSafeAndKeepsCounts) {
  mesh_t never;
  never.free();
  EXPECT_TRUE(never.lgenc);

  mesh_t m;
  // With lgenc off, finalize skips the connectivity, which is why lconn stays false and no facets
  // are counted below.
  m.lgenc = false;
  m.user_deform = [](mesh_t&, double*, double*, double*, int32_t, int32_t, int32_t) {};
  box_mesh(m, 1, 1, 1);  // init keeps lgenc and the user deformation
  EXPECT_FALSE(m.lgenc);
  EXPECT_FALSE(m.lconn);
  EXPECT_EQ(m.mfcs, 0);
  EXPECT_TRUE(static_cast<bool>(m.user_deform));
  m.free();
  // The second call finds everything released already and must do no harm.
  m.free();
  EXPECT_TRUE(m.lgenc);
  EXPECT_FALSE(m.lconn);
  EXPECT_FALSE(static_cast<bool>(m.user_deform));
  // The counts outlive the arrays, so after free they can't serve as bounds for loops over
  // elements or points.
  EXPECT_EQ(m.nelv, 1);
  EXPECT_EQ(m.mpts, 8);
  EXPECT_TRUE(m.elements.empty());
  EXPECT_TRUE(m.points.empty());
}

TEST(Mesh, InvalidDimensionAndElementChecks) {
  mesh_t m;
  EXPECT_FATAL(m.init_nelv(4, 1), "Invalid dimension");
  one_hex(m);
  // A default point has no valid id, whereas q has id 1. Using q in the other calls leaves the
  // element type or index as the reason for the stop.
  const point_t p;
  const point_t q(0, 0, 0, 1);
  EXPECT_FATAL(m.add_quad(0, 1, q, q, q, q), "Invalid element type");
  for (int32_t el : {-1, 1})
    EXPECT_FATAL(m.add_hex(el, 1, q, q, q, q, q, q, q, q), "Invalid element index");
  EXPECT_FATAL(m.add_hex(0, 1, p, p, p, p, p, p, p, p), "Invalid point id");

  mesh_t flat;
  const point_t c[4] = {point_t(0, 0, 0, 1), point_t(1, 0, 0, 2), point_t(0, 1, 0, 3),
                        point_t(1, 1, 0, 4)};
  one_quad(flat, c);
  for (int32_t el : {-1, 1})
    EXPECT_FATAL(flat.add_quad(el, 2, c[0], c[1], c[2], c[3]), "Invalid element index");
}

TEST(Mesh, DeformedFlags) {
  struct row {
    const char* name;
    point_t shift;
    bool deformed;
  };
  const std::vector<row> rows = {
      {"unit cube", point_t(0, 0, 0), false},
      {"upper vertices shifted in x", point_t(0.25, 0, 0), true},
      {"upper vertices shifted in y", point_t(0, 0.25, 0), false},
  };
  for (const auto& r : rows) {
    mesh_t m;
    one_hex(m, r.shift);
    m.finalize();
    EXPECT_EQ(m.dfrmd_el[0], r.deformed) << r.name;
    // Overrides what finalize found, even for the unit cube.
    m.set_all_deformed();
    EXPECT_TRUE(m.dfrmd_el[0]) << r.name;
  }
  // Edges 0-1 and 0-2 orthogonal to within 2^-52 in x-y; z plays no part.
  const point_t p[4] = {point_t(0, 0, 0, 1), point_t(2, 1, 5, 2), point_t(-1, 2, -3, 3),
                        point_t(1, 3, 1, 4)};
  mesh_t q;
  one_quad(q, p);
  q.finalize();
  // In x-y the edges are (2, 1) and (-1, 2), with product -2 + 2 = 0. Counting z would add 5 * -3
  // = -15 and set the flag.
  EXPECT_FALSE(q.dfrmd_el[0]);
  const point_t s[4] = {point_t(0, 0, 0, 1), point_t(2, 0, 0, 2), point_t(1e-15, 1, 0, 3),
                        point_t(2, 1, 0, 4)};
  mesh_t t;
  one_quad(t, s);
  t.finalize();
  // The edges (2, 0) and (1e-15, 1) have product 2e-15, which is above 2^-52, about 2.2e-16, so
  // even this slight skew counts as deformed.
  EXPECT_TRUE(t.dfrmd_el[0]);
}

TEST(Mesh, RightHandedness) {
  mesh_t cube;
  one_hex(cube);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(mesh_corner_volume(*cube.elements[0].e, c), 1.0) << c;
  cube.check_right_handedness();

  mesh_t flipped;
  // The upper vertices move from z = 1 to z = -1, which turns the corner volumes negative and puts
  // the centroid at z = -0.5.
  one_hex(flipped, point_t(0, 0, -2));  // vertices 5..8 at z = -1, below 1..4
  vork::test::stdio_capture cap;
  EXPECT_FATAL(flipped.check_right_handedness(), "Some mesh elements are not right-handed");
  const auto out = cap.finish();
  const std::string line =
      "*** ERROR ***: Wrong orientation of mesh element 1 with centroid  0.50000     0.50000"
      "    -0.50000    \n";
  // Only the start of the error output is compared, so text printed after this line does not
  // matter.
  EXPECT_EQ(out.err.substr(0, line.size()), line);

  mesh_t flat;
  box_mesh_2d(flat, 1, 1);
  flat.check_right_handedness();  // no check in 2-D
}

TEST(Mesh, LabeledFacets) {
  mesh_t m;
  box_mesh(m, 2, 1, 1, box_options{.finalize = false});
  // One facet may carry several labels: it is listed in the zone of each, while facet_type keeps
  // only the last one, negated.
  m.mark_labeled_facet(4, 1, 3);
  m.mark_labeled_facet(4, 1, 7);
  m.mark_labeled_facet(0, 0, 3);
  m.finalize();
  EXPECT_EQ(m.facet_type[4 + 6 * 1], -7);
  EXPECT_EQ(m.facet_type[0], -3);
  EXPECT_EQ(m.facet_type[1], 0);
  // Label l is stored in zone l - 1, and facets stay in the order they were marked.
  ASSERT_EQ(m.labeled_zones[2].size, 2);
  EXPECT_EQ(m.labeled_zones[2].facet_el[0], tuple_i4_t(4, 1));
  EXPECT_EQ(m.labeled_zones[2].facet_el[1], tuple_i4_t(0, 0));
  ASSERT_EQ(m.labeled_zones[6].size, 1);
  EXPECT_EQ(m.labeled_zones[6].facet_el[0], tuple_i4_t(4, 1));
  // Zones without facets are finalized as well; nothing was marked with label 20 here.
  EXPECT_TRUE(m.labeled_zones[19].finalized);

  mesh_t c;
  box_mesh(c, 2, 1, 1, box_options{.finalize = false});
  struct row {
    int32_t f, e, l;
    const char* msg;
  };
  const std::vector<row> rows = {
      {6, 0, 1, "Invalid facet index"},    {-1, 0, 1, "Invalid facet index"},
      {0, 2, 1, "Invalid element index"},  {0, -1, 1, "Invalid element index"},
      {0, 0, 0, "Invalid facet zone label"}, {0, 0, 21, "Invalid facet zone label"},
  };
  for (const auto& r : rows) EXPECT_FATAL(c.mark_labeled_facet(r.f, r.e, r.l), r.msg);
  // Label 20 is the largest one accepted.
  c.mark_labeled_facet(5, 1, 20);
  mesh_t q;
  box_mesh_2d(q, 1, 1, box_options{.finalize = false});
  // A quadrilateral has facets 0 to 3, so an index that is valid on a hexahedron is refused.
  EXPECT_FATAL(q.mark_labeled_facet(4, 0, 1), "Invalid facet index");
}

TEST(Mesh, CurveElements) {
  double data[12][5] = {};
  int32_t type[12] = {};
  mesh_t q;
  box_mesh_2d(q, 1, 1, box_options{.finalize = false});
  type[0] = 2;
  type[3] = 1;
  q.mark_curve_element(0, data, type);  // edges 5..8 straight: accepted
  type[6] = 1;
  EXPECT_FATAL(q.mark_curve_element(0, data, type), "Invalid curve element");
  // type[6] is still set, so this message also shows that the element index is checked before the
  // curve types.
  EXPECT_FATAL(q.mark_curve_element(1, data, type), "Invalid element index");
  q.finalize();
  // Only the first call was accepted, and the rejected ones left no entry.
  EXPECT_EQ(q.curve.size, 1);

  mesh_t h;
  box_mesh(h, 1, 1, 1, box_options{.finalize = false});
  h.mark_curve_element(0, data, type);  // edges 5..8 exist on a hexahedron
  EXPECT_FATAL(h.mark_curve_element(-1, data, type), "Invalid element index");
}

TEST(Mesh, SubsetByMask) {
  mesh_t m;
  box_mesh(m, 3, 2, 1, box_options{.finalize = false});
  double data[12][5] = {};
  int32_t type[12] = {};
  // The same two arrays are refilled for each element, so the mesh has to copy them when it marks
  // a curve.
  for (int32_t e : {1, 2, 4}) {
    data[0][0] = 10.0 + e;
    type[0] = e;
    m.mark_curve_element(e, data, type);
  }
  m.finalize();
  // All points of elements 1 and 4 at lx = ly = lz = 2, in element order.
  std::vector<int32_t> idx;
  for (int32_t e : {1, 4})
    for (int32_t k = 0; k < 8; ++k) idx.push_back(8 * e + k);
  // With 8 points per element the mask holds indices 8 to 15 and 32 to 39.
  mask_t mask;
  mask.init_from_array(idx.data(), static_cast<int32_t>(idx.size()));

  mesh_t s;
  m.subset_by_mask(s, mask, 2, 2, 2);
  ASSERT_EQ(s.nelv, 2);
  EXPECT_EQ(s.elements[0].e->id(), s.offset_el + 1);
  EXPECT_EQ(s.elements[1].e->id(), s.offset_el + 2);
  // Elements 1 and 4 share a facet in the source mesh, but the subset gives each its own eight
  // points, so none are merged.
  EXPECT_EQ(s.mpts, 16);
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t src = i == 0 ? 1 : 4;
    for (int v = 0; v < 8; ++v)
      EXPECT_TRUE(s.elements[i].e->point(v)->eq(*m.elements[src].e->point(v)));
  }
  // The curve of element 2 is dropped because that element is not in the mask, and the other two
  // are renumbered to the subset's elements.
  ASSERT_EQ(s.curve.size, 2);
  EXPECT_EQ(s.curve.curve_el[0].el_idx, 0);
  EXPECT_EQ(s.curve.curve_el[0].curve_type[0], 1);
  EXPECT_EQ(s.curve.curve_el[1].el_idx, 1);
  EXPECT_EQ(s.curve.curve_el[1].curve_data[0][0], 14.0);
  EXPECT_TRUE(s.lconn);

  // The point-id counter is never reset: a second subset continues it.
  const int32_t last = s.max_pts_id;
  mesh_t s2;
  m.subset_by_mask(s2, mask, 2, 2, 2);
  // The expected id is relative to the first subset, because the counter also depends on subsets
  // made earlier in the same process.
  EXPECT_EQ(s2.elements[0].e->point(0)->id(), last + 1);

  mesh_t q, qs;
  box_mesh_2d(q, 2, 1);
  EXPECT_FATAL(q.subset_by_mask(qs, mask, 2, 2, 1), "Subset mesh not implemented for 2d");
}
