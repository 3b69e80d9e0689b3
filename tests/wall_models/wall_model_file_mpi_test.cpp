// The sampling-height file is written by every rank, also by ranks without wall points, and
// holds the same values on any rank count.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "sem/space.hpp"
#include "wall_box.hpp"

using namespace vork;

TEST(WallModelFile, EveryRankWritesTheSamplingHeightsOfTheWallOnTheLowestElements) {
  const int32_t lx = 4;
  // 2 x 2 x 2 elements split by rank in element order: the z- wall (zone 5) lies on the
  // first four elements, all on rank 0 with two ranks.
  test::wall_box b(2, 2, 2, lx);
  json_file j = json_file::parse(R"({"model": "spalding", "kappa": 0.41, "B": 5.2,
                                     "h_index": 1})");
  auto bc = b.condition(j, {5});
  if (pe_size == 2 && pe_rank == 1) EXPECT_EQ(bc->wall_model->n_nodes, 0);
  MPI_Barrier(vork_comm);
  EXPECT_TRUE(std::filesystem::exists("sampling_height0.f00000"));
  EXPECT_TRUE(std::filesystem::exists("sampling_height0.nek5000"));

  fld_file_data_t d;
  file_t f;
  f.init("sampling_height0.fld");
  f.set_counter(0);
  f.read(d);
  std::vector<const vector_t*> held;
  for (const vector_t* x : {&d.u, &d.v, &d.w, &d.p, &d.t})
    if (x->size() > 0) held.push_back(x);
  for (const vector_t& x : d.s) held.push_back(&x);
  ASSERT_EQ(held.size(), 1u);
  const vector_t& sh = *held[0];
  space_t Xh;
  Xh.init(GLL, lx, lx, lx);
  // Unit elements: the first GLL spacing of [0, 1].
  const double h = 0.5 * (Xh.points[1] - Xh.points[0]);
  const int32_t lxyz = lx * lx * lx;
  ASSERT_EQ(sh.size(), static_cast<int32_t>(d.idx.size()) * lxyz);
  for (size_t e = 0; e < d.idx.size(); ++e) {
    const bool lowest = d.idx[e] <= 4;  // global ids from 1
    for (int32_t p = 0; p < lxyz; ++p) {
      const bool wall = lowest && p < lx * lx;
      EXPECT_NEAR(sh.x()[e * lxyz + p], wall ? h : 0.0, 1e-7) << d.idx[e] << " " << p;
    }
  }
}
