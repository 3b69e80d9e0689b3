/*
 * Takes one mesh_fld_t through free before init, init on a mesh, re-init on a smaller one,
 * repeated free and init on an empty mesh. A new init replaces size, mesh and name, while free
 * drops the storage and the mesh but keeps the name.
 */
#include "field/mesh_field.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/field_fixture.hpp"

using namespace vork;

TEST(MeshField, InitNamesAndFree) {
  mesh_t m8, m3, m0;
  test::make_mesh(m8, 8);
  test::make_mesh(m3, 3);
  test::make_mesh(m0, 0);

  mesh_fld_t f;
  EXPECT_FALSE(f.allocated());
  f.free();
  f.init(m8);
  EXPECT_EQ(f.name(), "MeshField");
  EXPECT_EQ(f.msh(), &m8);
  ASSERT_EQ(f.size(), 8);
  for (int32_t e = 0; e < 8; ++e) EXPECT_EQ(f[e], 0);
  f[5] = 7;
  EXPECT_EQ(f.data()[5], 7);

  f.init(m3, std::string(90, 'r'));
  EXPECT_EQ(f.name(), std::string(80, 'r'));
  ASSERT_EQ(f.size(), 3);
  for (int32_t e = 0; e < 3; ++e) EXPECT_EQ(f[e], 0);

  f.free();
  EXPECT_EQ(f.name(), std::string(80, 'r'));
  EXPECT_FALSE(f.allocated());
  EXPECT_EQ(f.msh(), nullptr);
  f.free();
  EXPECT_EQ(f.name(), std::string(80, 'r'));

  // Zero elements still count as allocated, so allocated() and a size of 0 answer different
  // questions.
  f.init(m0, "rank");
  EXPECT_TRUE(f.allocated());
  EXPECT_EQ(f.size(), 0);
  EXPECT_EQ(f.name(), "rank");
}
