// The Brinkman surface cache on a box split over the ranks: every rank takes the same path
// (the cache test is made once and shared), and the cached run gives the same permeability.
#include <gtest/gtest.h>

#include <vector>

#include "source_terms/brinkman_fixture.hpp"

using namespace vork;

TEST(BrinkmanSurface, CacheAcrossRanks) {
  test::brinkman_box bb("cache_mpi");
  const std::string cube = bb.cube_stl("cube.stl", 0.25f, 1.25f);
  json_file e = json_file::parse(R"({"limits": [0.0, 100.0], "penalty": 0.5})");
  e["objects"] = json_file::array({{{"type", "boundary_mesh"}, {"name", cube}, {"cache", true},
                                    {"cache_file", bb.dir + "/c"},
                                    {"distance_transform", {{"type", "step"}, {"value", 0.5}}}}});
  bb.make(e);
  const std::vector<double> first(bb.K().x(), bb.K().x() + bb.b.n);
  for (int32_t i = 0; i < bb.b.n; ++i) {
    const double d = test::cube_distance(bb.b.ch.dof.x[i], bb.b.ch.dof.y[i], bb.b.ch.dof.z[i],
                                         0.25, 1.25);
    if (d == 0.0) ASSERT_EQ(first[i], 100.0);  // the step: 1 inside and on the surface
    if (d > 0.0) ASSERT_EQ(first[i], 0.0);
  }
  MPI_Barrier(vork_comm);
  if (pe_rank == 0) std::filesystem::remove(cube);
  MPI_Barrier(vork_comm);
  vork_registry.get_field_by_name("brinkman_indicator") = 0.0;
  bb.make(e);
  for (int32_t i = 0; i < bb.b.n; ++i) ASSERT_EQ(bb.K().x()[i], first[i]);
}
