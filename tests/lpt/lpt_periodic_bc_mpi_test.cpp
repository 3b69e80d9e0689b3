#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <vector>

#include "comm/comm.hpp"
#include "lpt/lpt_periodic_bc.hpp"
#include "lpt_fixture.hpp"
#include "math/vector.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "support/coef_fixture.hpp"
#include "support/cyclic_sector.hpp"

using namespace vork;

namespace {

vector_t vec_of(std::vector<double> a) {
  vector_t v;
  v.init(static_cast<int32_t>(a.size()));
  v = a;
  return v;
}

// Whether every rank holds the same values.
bool same_on_all_ranks(std::vector<double> a) {
  std::vector<double> lo(a.size()), hi(a.size());
  MPI_Allreduce(a.data(), lo.data(), static_cast<int>(a.size()), MPI_DOUBLE, MPI_MIN, vork_comm);
  MPI_Allreduce(a.data(), hi.data(), static_cast<int>(a.size()), MPI_DOUBLE, MPI_MAX, vork_comm);
  return lo == a && hi == a;
}

}  // namespace

// Four layers over [0, 2], periodic in x: under four ranks the periodic facets lie on ranks 0
// and 3 only, yet every rank joins the exchanges, holds the same slot and wraps.
TEST(PeriodicWrapMpi, EveryRankHoldsTheSameSlots) {
  mesh_t msh;
  test::periodic_box(msh, {4, 1, 1}, {true, false, false}, {2.0, 1.0, 1.0});
  dofmap_t dof;
  coef_t coef;
  lpt_periodic_bc_t bc;
  bc.init(msh, dof, coef);
  // Compared before any check that may return early, so no rank waits for another.
  const auto& sl = bc.slots;
  EXPECT_TRUE(same_on_all_ranks({sl.dir[0][0], sl.dir[0][1], sl.dir[0][2], sl.s_min[0], sl.s_max[0],
                                 sl.shift[0][0], sl.shift[0][1], sl.shift[0][2], sl.s_len[0],
                                 double(bc.n_dirs)}));
  EXPECT_TRUE(bc.has_translational);
  EXPECT_EQ(bc.n_dirs, 1);
  EXPECT_EQ(bc.slots.s_len[0], 2.0);
  vector_t x = vec_of({2.5, -4.5, 2.0 + 5e-9}), y = vec_of({0.5, 0.5, 0.5}),
           z = vec_of({0.5, 0.5, 0.5});
  bc.wrap(x, y, z, 3);
  EXPECT_EQ(x.x()[0], 0.5);
  EXPECT_EQ(x.x()[1], 1.5);
  EXPECT_EQ(x.x()[2], 2.0 + 5e-9);
}

// The sector of the one-element sector mesh is held by rank 0 alone; every rank gets it.
TEST(PeriodicWrapMpi, SectorOnEveryRank) {
  test::coef_chain ch;
  test::cyclic_sector(ch, {{2, 3}, {3, 2}}, 4);
  coef_t coef;
  coef.cyclic = true;
  coef.init_all(ch.gs);
  lpt_periodic_bc_t bc;
  bc.init(ch.msh, ch.dof, coef);
  EXPECT_TRUE(same_on_all_ranks({bc.theta_min, bc.theta_max, bc.theta_len}));
  EXPECT_TRUE(bc.has_rotational);
  EXPECT_FALSE(bc.has_translational);
  EXPECT_NEAR(bc.theta_min, 0.3, 1e-15);
  EXPECT_NEAR(bc.theta_max, 0.9, 1e-15);
}
