// The residuals on any rank count, ranks without elements included, agree with the serial
// run point by point (the one exchange, the gather-scatter sum, may add in another order).
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "comm/comm.hpp"
#include "fluid/pnpn_res_fctry.hpp"
#include "fluid/stress_formulation/pnpn_res_stress_fctry.hpp"
#include "registries/scratch_registry.hpp"
#include "support/box_mesh_split.hpp"
#include "support/pnpn_fixture.hpp"

using namespace vork;

namespace {

using vec = std::vector<double>;
constexpr double bd = 1.5, dt = 0.05;
constexpr int32_t lx = 4;

// The pressure residual of both formulations (the full-stress one with variable properties) and the plain velocity residual of a box, as
// whole-mesh arrays in global element order (every rank holds the whole result).
vec residuals(int32_t nx, int32_t ny, int32_t nz) {
  const int64_t lxyz = int64_t(lx) * lx * lx, nel = int64_t(nx) * ny * nz;
  vec out(size_t(5 * nel * lxyz), 0.0);
  {
    test::pnpn_box b(lx, nx, ny, nz, true);
    std::unique_ptr<ax_t> Ax;
    ax_helm_factory(Ax, false);
    std::unique_ptr<pnpn_prs_res_t> prs, prs_stress;
    std::unique_ptr<pnpn_vel_res_t> vel;
    pnpn_prs_res_factory(prs);
    pnpn_prs_res_stress_factory(prs_stress);
    pnpn_vel_res_factory(vel);
    const field_t* res[5] = {&b.p_res, nullptr, &b.u_res, &b.v_res, &b.w_res};
    field_t stress_p;
    stress_p.init_external_dof(b.ch.dof);
    res[1] = &stress_p;
    b.pressure_residual(*prs_stress, *Ax, bd, dt);
    stress_p = b.p_res;
    // The plain residuals take the first local point's properties, which differ between
    // ranks unless the properties are constant.
    b.mu = 0.02;
    b.rho = 1.3;
    b.pressure_residual(*prs, *Ax, bd, dt);
    b.velocity_residual(*vel, *Ax, bd, dt);
    EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
    for (int r = 0; r < 5; ++r)
      std::copy(res[r]->x(), res[r]->x() + b.n,
                out.begin() + (r * nel + b.ch.msh.offset_el) * lxyz);
  }
  MPI_Allreduce(MPI_IN_PLACE, out.data(), int(out.size()), MPI_DOUBLE, MPI_SUM, vork_comm);
  return out;
}

}  // namespace

TEST(PnpnResidualRanks, AgreeWithTheSerialRun) {
  struct box {
    int32_t nx, ny, nz;
  };
  // 1 x 1 x 2 leaves ranks without elements under -n 4.
  for (const box& m : {box{3, 2, 2}, box{1, 1, 2}}) {
    SCOPED_TRACE(m.nx * m.ny * m.nz);
    const vec got = residuals(m.nx, m.ny, m.nz);
    vec ref(got.size());
    test::on_ranks(1, [&] { ref = residuals(m.nx, m.ny, m.nz); });
    MPI_Bcast(ref.data(), int(ref.size()), MPI_DOUBLE, 0, vork_comm);
    const size_t part = ref.size() / 5;
    for (size_t r = 0; r < 5; ++r) {
      double big = 0.0;
      for (size_t i = r * part; i < (r + 1) * part; ++i) big = std::max(big, std::abs(ref[i]));
      ASSERT_GT(big, 0.0);
      for (size_t i = r * part; i < (r + 1) * part; ++i)
        ASSERT_NEAR(got[i], ref[i], 1e-12 * big) << r << " " << i;
    }
  }
}
