// Boundary values and the CFL number of an incompressible scheme across ranks.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bc/dirichlet.hpp"
#include "comm/comm.hpp"
#include "common/checkpoint.hpp"
#include "common/time_state.hpp"
#include "fluid/scheme_fixture.hpp"
#include "support/counting_comm.hpp"
#include "gs/gs_ops.hpp"
#include "support/box_mesh.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"

using namespace vork;

namespace {

void build(test::test_scheme_t& s, mesh_t& msh, int32_t lx) {
  json_file params = test::fluid_case();
  test::build_scheme(s, msh, lx, params);
}

// A Dirichlet condition of value v on facet f of every local element.
std::unique_ptr<bc_t> on_facet(coef_t& coef, int32_t nelv, int32_t f, double v) {
  auto bc = std::make_unique<dirichlet_t>();
  bc->init_from_components(coef, v);
  for (int32_t e = 0; e < nelv; ++e) bc->mark_facet(f, e);
  bc->finalize();
  return bc;
}

// Every copy of every point holds one value: the minimum and the maximum over the copies
// agree with it.
void expect_consistent(gs_t& gs, const field_t& f) {
  const int32_t n = f.size();
  std::vector<double> lo(f.x(), f.x() + n), hi(lo);
  gs.op_vector(lo.data(), n, GS_OP_MIN);
  gs.op_vector(hi.data(), n, GS_OP_MAX);
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_EQ(lo[i], f.x()[i]) << i;
    ASSERT_EQ(hi[i], f.x()[i]) << i;
  }
}

}  // namespace

TEST(ApplyBcs, SharedPointsEndEqualInEveryCopy) {
  // A column of four hexahedra along z, split over the ranks: the edge x = y = 0, where the
  // two conditions meet, crosses the rank boundaries.
  mesh_t msh;
  test::box_mesh(msh, 1, 1, 4);
  test::fresh_registries reg;
  test::test_scheme_t s;
  build(s, msh, 3);
  const int32_t nelv = msh.nelv;
  bc_t& a = s.add_velocity_bc(on_facet(s.coef, nelv, 0, 1.0));  // x = 0
  bc_t& b = s.add_velocity_bc(on_facet(s.coef, nelv, 2, 2.0));  // y = 0, later in the list
  bc_t& pb = s.add_pressure_bc(on_facet(s.coef, nelv, 1, 3.0)); // x = 1
  // Values that differ between the copies of a shared point.
  const int32_t n = s.dofmap.size();
  for (field_t* f : {s.u, s.v, s.w, s.p}) {
    for (int32_t i = 0; i < n; ++i) f->x()[i] = std::sin(0.37 * i + 1.3 * pe_rank);
  }
  a.updated = b.updated = pb.updated = true;
  test::counting_comm_t* count = &test::count_exchanges(s.gs);

  time_state_t ts;
  s.apply_velocity_bcs(ts, true);
  const int velocity_exchanges = count->waits;
  s.apply_pressure_bcs(ts);
  const int pressure_exchanges = count->waits - velocity_exchanges;
  // Three components, minimum then maximum; one exchange each, and none on a single rank.
  EXPECT_EQ(velocity_exchanges, pe_size > 1 ? 6 : 0);
  EXPECT_EQ(pressure_exchanges, pe_size > 1 ? 2 : 0);

  for (field_t* f : {s.u, s.v, s.w, s.p}) expect_consistent(s.gs, *f);
  for (int32_t i = 0; i < n; ++i) {
    const double x = s.dofmap.x[i], y = s.dofmap.y[i];
    const double want = y == 0.0 ? 2.0 : x == 0.0 ? 1.0 : std::nan("");
    if (!std::isnan(want)) {
      for (field_t* f : {s.u, s.v, s.w}) ASSERT_EQ(f->x()[i], want) << x << " " << y;
    }
    if (x == 1.0) ASSERT_EQ(s.p->x()[i], 3.0);
  }
  EXPECT_FALSE(a.updated);
  EXPECT_FALSE(b.updated);
  EXPECT_FALSE(pb.updated);

  // The CFL number: one value on every rank, linear in dt.
  const double c = s.compute_cfl(0.01);
  double lo = c, hi = c;
  MPI_Allreduce(MPI_IN_PLACE, &lo, 1, MPI_DOUBLE, MPI_MIN, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &hi, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  EXPECT_EQ(lo, c);
  EXPECT_EQ(hi, c);
  EXPECT_GT(c, 0.0);
  EXPECT_EQ(s.compute_cfl(0.02), 2.0 * c);
  EXPECT_EQ(s.compute_cfl(0.0), 0.0);
}

TEST(ApplyBcs, RanksWithoutElementsTakePart) {
  // Three elements: with four ranks one of them holds none.
  mesh_t msh;
  test::box_mesh(msh, 1, 1, 3);
  test::fresh_registries reg;
  test::test_scheme_t s;
  build(s, msh, 2);
  s.add_velocity_bc(on_facet(s.coef, msh.nelv, 4, 1.0));
  s.add_pressure_bc(on_facet(s.coef, msh.nelv, 5, 0.0));
  *s.u = 0.5;
  *s.v = 0.0;
  *s.w = 0.0;
  s.apply_velocity_bcs(time_state_t{});
  s.apply_pressure_bcs(time_state_t{});
  EXPECT_EQ(s.global_point_count, 24);
  EXPECT_EQ(s.global_unique_point_count, 16);
  const double c = s.compute_cfl(1.0);
  EXPECT_GT(c, 0.0);
  double hi = c;
  MPI_Allreduce(MPI_IN_PLACE, &hi, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  EXPECT_EQ(hi, c);
}
