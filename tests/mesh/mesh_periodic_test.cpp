/*
 * Tests how a mesh joins facets across a period by giving matching points one id. Several cases
 * start from two unit cubes that are not yet finalized, because the ids are joined first and
 * finalize then derives the neighbours from them. Ids change in two ways: create_periodic_ids
 * pairs vertices by position, while apply_periodic_facet writes ids handed to it. The records made
 * by mark_periodic_facet allow a join to be undone and applied again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using vork::test::box_mesh;
using vork::test::box_mesh_2d;
using vork::test::box_options;
using vork::test::scoped_env;

namespace {

// Two unit cubes along x, not finalized: facet 0 of element 0 (x = 0) faces facet 1 of
// element 1 (x = 2) across the period.
void two_cubes(mesh_t& m) { box_mesh(m, 2, 1, 1, box_options{.finalize = false}); }

// Ids count x first, then y, then z: point (i, j, k) of this box has id 1 + i + 3 * (j + 2 * k).
// The tuple goes round the facet as (y, z) = (0,0), (0,1), (1,1), (1,0), which gives 1, 7, 10, 4
// here and the same plus 2 at x = 2.
const tuple4_i4_t left_ids(1, 7, 10, 4);    // x = 0 in facet-table order
const tuple4_i4_t right_ids(3, 9, 12, 6);   // x = 2

// Moves vertex k (facet-table order) of facet 1 of element 1.
void move_right_vertex(mesh_t& m, int k, double dy) {
  // Going through face_nodes makes k the same vertex as in the id tuples. Matching reads the
  // coordinates, so the move has to come before create_periodic_ids.
  m.elements[1].e->point(hex_t::face_nodes[1][k])->x[1] += dy;
}

}  // namespace

TEST(Periodic, MatchedPairsTakeTheSmallerId) {
  scoped_env env;
  env.set("VORK_PERIODIC_TOL", std::nullopt);
  mesh_t m;
  two_cubes(m);
  EXPECT_EQ(m.get_facet_ids(0, 0), left_ids);
  EXPECT_EQ(m.get_facet_ids(1, 1), right_ids);
  // Points at x = 2 take the id of their image at x = 0: 3 becomes 1, 9 becomes 7, 12 becomes 10
  // and 6 becomes 4.
  m.create_periodic_ids(0, 0, 1, 1);
  EXPECT_EQ(m.get_facet_ids(0, 0), left_ids);
  EXPECT_EQ(m.get_facet_ids(1, 1), left_ids);
  // The joined facet makes the two elements neighbours across the period.
  m.finalize();
  // Neighbours are element numbers counted from 1, with six slots per element, so facet 1 of
  // element 1 is slot 1 + 6.
  EXPECT_EQ(m.facet_neigh[0], 2);
  EXPECT_EQ(m.facet_neigh[1 + 6], 1);
}

TEST(Periodic, MatchingTolerance) {
  struct row {
    const char* name;
    std::optional<std::string> tol;
    std::vector<double> dy;  // per partner vertex
    const char* error;       // nullptr: matches
  };
  // The first two rows bracket the default tolerance between 5e-8 and 2e-7. A shift common to the
  // whole facet still matches, so only the offsets of vertices relative to each other count. With
  // a tolerance of 10 one vertex fits several partners, which is an error too.
  const std::vector<row> rows = {
      {"5e-8 off, default tolerance", std::nullopt, {5e-8, 0, 0, 0}, nullptr},
      {"2e-7 off, default tolerance", std::nullopt, {2e-7, 0, 0, 0},
       "Cannot find matching periodic point"},
      {"2e-7 off, tolerance 1e-6", "1e-6", {2e-7, 0, 0, 0}, nullptr},
      {"2e-7 off, tolerance in d form", " 1d-6", {2e-7, 0, 0, 0}, nullptr},
      {"whole facet translated", std::nullopt, {0.3, 0.3, 0.3, 0.3}, nullptr},
      {"tolerance larger than the facet", "10", {0, 0, 0, 0},
       "Multiple matches when creating periodic ids"},
      {"tolerance not a number", "abc", {0, 0, 0, 0},
       "Environment variable VORK_PERIODIC_TOL is not a real: abc"},
  };
  for (const auto& r : rows) {
    scoped_env env;
    env.set("VORK_PERIODIC_TOL", r.tol);
    mesh_t m;
    two_cubes(m);
    for (int k = 0; k < 4; ++k) move_right_vertex(m, k, r.dy[k]);
    if (r.error == nullptr) {
      m.create_periodic_ids(0, 0, 1, 1);
      EXPECT_EQ(m.get_facet_ids(1, 1), left_ids) << r.name;
    } else {
      EXPECT_FATAL(m.create_periodic_ids(0, 0, 1, 1), r.error);
    }
  }
}

TEST(Periodic, ResetThenApplyRestoresPeriodicIds) {
  scoped_env env;
  env.set("VORK_PERIODIC_TOL", std::nullopt);
  mesh_t m;
  two_cubes(m);
  // Marking comes before the join, while the facets still carry their own ids; those are what the
  // reset has to bring back.
  m.mark_periodic_facet(0, 0, 1, 1, right_ids);
  m.mark_periodic_facet(1, 1, 0, 0, left_ids);
  m.create_periodic_ids(0, 0, 1, 1);
  m.finalize();
  EXPECT_EQ(m.periodic.org_ids[1], right_ids);

  m.reset_periodic_ids();
  EXPECT_EQ(m.get_facet_ids(1, 1), right_ids);
  // Entry 0 was marked with right_ids, yet its periodic ids are now the joined ones, so the loop
  // below restores the joined state on both sides.
  EXPECT_EQ(m.periodic.p_ids[0], left_ids);
  EXPECT_EQ(m.periodic.p_ids[1], left_ids);
  for (int32_t i = 0; i < m.periodic.size; ++i) {
    const tuple_i4_t fe = m.periodic.facet_el[i];
    const tuple_i4_t pfe = m.periodic.p_facet_el[i];
    m.apply_periodic_facet(fe.x[0], fe.x[1], pfe.x[0], pfe.x[1], m.periodic.p_ids[i]);
  }
  EXPECT_EQ(m.get_facet_ids(0, 0), left_ids);
  EXPECT_EQ(m.get_facet_ids(1, 1), left_ids);
}

TEST(Periodic, NewIdsGrowThePointStoreWithoutMovingRecords) {
  mesh_t m;
  box_mesh(m, 1, 1, 1, box_options{.finalize = false});
  ASSERT_EQ(m.points.size(), 8u);
  const point_t* first = &m.points[0];
  const point_t* far_vertex = m.elements[0].e->point(7);
  for (int32_t f = 0; f < 6; ++f) {
    // Facet f gets four fresh ids: 100 to 103 for the first, 120 to 123 for the last.
    const int32_t base = 100 + 4 * f;
    m.apply_periodic_facet(f, 0, 0, 0, tuple4_i4_t(base, base + 1, base + 2, base + 3));
  }
  EXPECT_GT(m.mpts, 8);
  // Elements hold pointers to point records, so a record must keep its address while the store
  // grows.
  EXPECT_EQ(&m.points[0], first);
  EXPECT_EQ(m.elements[0].e->point(7), far_vertex);
  EXPECT_EQ(m.points[m.mpts - 1].id(), 123);
  EXPECT_FATAL(m.apply_periodic_facet(0, 0, 0, 0, tuple4_i4_t(0, 1, 2, 3)), "Invalid point id");
}

TEST(Periodic, QuadrilateralFacets) {
  mesh_t q;
  box_mesh_2d(q, 2, 1, box_options{.finalize = false});
  // Facet 0 of element 0 (x = 0): vertices 0, 2 with ids 1 and 4.
  EXPECT_EQ(q.get_facet_ids(0, 0), tuple4_i4_t(1, 4, 0, 0));
  // On quadrilaterals this call leaves the ids alone; create_periodic_ids below does join them.
  q.apply_periodic_facet(0, 0, 1, 1, tuple4_i4_t(50, 51, 52, 53));
  EXPECT_EQ(q.get_facet_ids(0, 0), tuple4_i4_t(1, 4, 0, 0));
  q.create_periodic_ids(0, 0, 1, 1);  // x = 2: ids 3 and 6
  EXPECT_EQ(q.get_facet_ids(1, 1), tuple4_i4_t(1, 4, 0, 0));
}

TEST(Periodic, IndicesAreChecked) {
  mesh_t m;
  two_cubes(m);
  struct row {
    int32_t f, e, pf, pe;
    const char* msg;
  };
  // Here the partner must be a local element, so 2 is out of range in a two-element mesh.
  const std::vector<row> create = {
      {6, 0, 1, 1, "Invalid facet index"},   {0, 0, -1, 1, "Invalid facet index"},
      {0, 2, 1, 1, "Invalid element index"}, {0, 0, 1, 2, "Invalid element index"},
      {0, -1, 1, 1, "Invalid element index"},
  };
  for (const auto& r : create) EXPECT_FATAL(m.create_periodic_ids(r.f, r.e, r.pf, r.pe), r.msg);
  const std::vector<row> mark = {
      {-1, 0, 1, 1, "Invalid facet index"},  {0, 0, 6, 1, "Invalid facet index"},
      {0, 2, 1, 1, "Invalid element index"}, {0, 0, 1, -1, "Invalid element index"},
  };
  const tuple4_i4_t ids(1, 2, 3, 4);
  for (const auto& r : mark) EXPECT_FATAL(m.mark_periodic_facet(r.f, r.e, r.pf, r.pe, ids), r.msg);
  // A partner given by its global id, as file readers store it, is kept.
  m.mark_periodic_facet(0, 0, 1, 2, ids);
  m.finalize();
  EXPECT_EQ(m.periodic.p_facet_el[0], tuple_i4_t(1, 2));
}
