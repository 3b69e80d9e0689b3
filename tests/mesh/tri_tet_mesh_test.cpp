/*
 * Checks how two meshes own their points. The triangle mesh takes a capacity in init and copies
 * the points of each added triangle into its own array, while the tetrahedral mesh splits the
 * hexahedra of an existing mesh and refers to their points. Addresses are therefore compared as
 * well as values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mesh/mesh.hpp"
#include "mesh/tet_mesh.hpp"
#include "mesh/tri_mesh.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"

using namespace vork;

TEST(TriMesh, AddsCopiesInOrderWithinCapacity) {
  const int32_t n = 4;
  tri_mesh_t m;
  m.init(n);
  std::vector<point_t> given;
  for (int32_t k = 0; k < n; ++k) {
    point_t a(k, 0, 0, 3 * k + 1), b(k, 1, 0, 3 * k + 2), c(k, 0, 1, 3 * k + 3);
    m.add_element(a, b, c);
    given.insert(given.end(), {a, b, c});
    a.x[0] = 99;  // changing the caller's points afterwards changes nothing
  }
  EXPECT_EQ(m.nelv(), n);
  EXPECT_EQ(m.mpts(), 3 * n);
  for (int32_t k = 0; k < n; ++k) {
    EXPECT_EQ(m.el(k).id(), k + 1);
    for (int v = 0; v < 3; ++v) {
      const point_t& p = m.points(3 * k + v);
      // Triangle k owns slots 3k to 3k + 2, and its vertices must be those very slots, not the
      // caller's points: triangle 2 uses points 6, 7 and 8.
      EXPECT_EQ(m.el(k).point(v), &p);
      EXPECT_EQ(p.id(), given[3 * k + v].id());
      EXPECT_EQ(p.x, given[3 * k + v].x);
    }
  }
  // One more than the capacity stops instead of writing past the arrays.
  EXPECT_FATAL(m.add_element(given[0], given[1], given[2]),
               "tri_mesh_add_element: the mesh is full (4 triangles)");
  // The refused triangle leaves the count as it was.
  EXPECT_EQ(m.nelv(), n);

  // Two triangles over the same points hold separate copies.
  tri_mesh_t s;
  s.init(2);
  s.add_element(given[0], given[1], given[2]);
  s.add_element(given[0], given[1], given[2]);
  EXPECT_NE(s.el(0).point(0), s.el(1).point(0));
  s.points(0).x[0] = 5;
  EXPECT_EQ(s.el(1).point(0)->x[0], given[0].x[0]);

  // A second init discards everything; capacity 0 gives an empty mesh that takes nothing.
  s.init(0);
  EXPECT_EQ(s.nelv(), 0);
  EXPECT_EQ(s.mpts(), 0);
  EXPECT_EQ(s.capacity(), 0);
  EXPECT_FATAL(s.add_element(given[0], given[1], given[2]),
               "tri_mesh_add_element: the mesh is full (0 triangles)");
  tri_mesh_t moved(std::move(m));
  EXPECT_EQ(moved.nelv(), n);
  EXPECT_EQ(m.nelv(), 0);  // NOLINT: a moved-from mesh is empty
  EXPECT_EQ(m.capacity(), 0);
}

TEST(TetMesh, StrategiesSplitEveryHexahedronByTheirTables) {
  mesh_t msh;
  test::box_mesh(msh, 5, 2, 1, test::box_options{.finalize = false});
  ASSERT_EQ(msh.nelv, 10);
  struct row_t {
    std::optional<int32_t> mode;
    std::vector<std::array<int, 4>> lists;
  };
  // Corner numbers count from 1 within a hexahedron. The first two rows are alike because leaving
  // the mode out selects strategy 3. The strategies give 6, 5 or 8 tetrahedra per hexahedron.
  const std::vector<row_t> rows = {
      {std::nullopt, {{5, 8, 1, 7}, {5, 1, 7, 6}, {8, 4, 7, 1}, {1, 7, 2, 6}, {1, 2, 7, 3},
                      {1, 7, 3, 4}}},
      {3, {{5, 8, 1, 7}, {5, 1, 7, 6}, {8, 4, 7, 1}, {1, 7, 2, 6}, {1, 2, 7, 3}, {1, 7, 3, 4}}},
      {2, {{1, 2, 3, 6}, {1, 4, 3, 8}, {3, 8, 7, 6}, {1, 5, 8, 6}, {8, 3, 1, 6}}},
      {1, {{1, 2, 5, 4}, {1, 2, 3, 6}, {4, 3, 2, 7}, {4, 3, 8, 1}, {1, 5, 6, 8}, {2, 5, 6, 7},
           {3, 8, 7, 6}, {4, 8, 7, 5}}},
  };
  for (const row_t& r : rows) {
    tet_mesh_t t;
    t.init(msh, r.mode);
    const auto f = static_cast<int32_t>(r.lists.size());
    // Must hold before the loops index t.el: ten hexahedra give 60, 60, 50 and 80 tetrahedra.
    ASSERT_EQ(t.nelv, f * 10);
    EXPECT_EQ(t.msh, &msh);
    for (int32_t e = 0; e < msh.nelv; ++e) {
      const element_t& hex = *msh.elements[e].e;
      for (int32_t j = 0; j < f; ++j) {
        // The tetrahedra of one hexahedron lie together in table order: with five per hexahedron,
        // e = 2 and j = 3 give index 13 and id 14.
        const tet_t& tet = t.el[f * e + j];
        EXPECT_EQ(tet.id(), f * e + j + 1);
        for (int v = 0; v < 4; ++v) {
          // Compares pointers: the tetrahedra share the hexahedron's points, so msh has to outlive
          // t.
          EXPECT_EQ(tet.point(v), hex.point(r.lists[j][v] - 1))
              << "mode " << r.mode.value_or(0) << " hex " << e << " tet " << j;
        }
      }
    }
  }

  // The values just outside the strategies 1 to 3.
  for (int32_t bad : {0, 4}) {
    tet_mesh_t t;
    EXPECT_FATAL(t.init(msh, bad), "Invalid bisection strategy");
    // The mesh pointer is set before the strategy is checked, so a failed init leaves it set with
    // no elements.
    EXPECT_EQ(t.msh, &msh);
    EXPECT_EQ(t.nelv, 0);
  }
}
