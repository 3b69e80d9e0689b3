/*
 * Checks that the global field reductions combine the points of all ranks, including a rank that
 * holds no elements.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "comm/comm.hpp"
#include "field/field_math.hpp"
#include "support/field_fixture.hpp"

using namespace vork;

// Rank r holds r + 1 elements (rank 0 of four holds none): an uneven split.
TEST(FieldMathMpi, ReductionsOverAnUnevenSplit) {
  const int32_t nelv = pe_size > 1 && pe_rank == 0 ? 0 : pe_rank + 1;
  int32_t total_elements = 0;
  for (int32_t r = 0; r < pe_size; ++r) total_elements += pe_size > 1 && r == 0 ? 0 : r + 1;
  mesh_t msh;
  test::make_mesh(msh, nelv);
  space_t Xh = test::make_space(2, 2, 2);
  dofmap_t dm;
  dm.init(msh, Xh);
  field_t f, g;
  f.init_external_dof(dm, "f");
  g.init_external_dof(dm, "g");
  field_rone(f);
  // Each element has 2 x 2 x 2 = 8 points. On four ranks the split is 0 + 2 + 3 + 4 = 9 elements,
  // so the sum of ones is 72.
  EXPECT_EQ(field_glsum(f), 8.0 * total_elements);
  EXPECT_EQ(field_glsubnorm(f, f), 0.0);
  field_cfill(g, 2.0);
  EXPECT_EQ(field_glsc2(f, g), 16.0 * total_elements);
  EXPECT_EQ(field_glsc3(f, g, g), 32.0 * total_elements);
  EXPECT_EQ(field_glsubnorm(f, g), std::sqrt(8.0 * total_elements));
  for (int32_t i = 0; i < f.size(); ++i) f.x()[i] = pe_rank;
  EXPECT_EQ(field_glmax(f), pe_size - 1.0);
  // With several ranks, rank 0 has no points to contribute its value 0, so the minimum comes from
  // rank 1.
  EXPECT_EQ(field_glmin(f), pe_size > 1 ? 1.0 : 0.0);
}
