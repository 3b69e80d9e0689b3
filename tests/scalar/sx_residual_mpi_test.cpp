// The vector-machine scalar residual against the CPU one on boxes split over the ranks
// (1 x 1 x 2 leaves ranks without elements under -n 4). Its coefficients and scratch use are
// checked with the flow residuals' in tests/fluid.
#include "scalar/bcknd/sx/scalar_residual_sx.hpp"

#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "comm/comm.hpp"
#include "math/ax.hpp"
#include "registries/scratch_registry.hpp"
#include "support/pnpn_fixture.hpp"

using namespace vork;

// f - H s with a non-uniform conductivity, the same bits and the same coefficients left.
TEST(SxResidualTwin, ScalarMatchesTheCpuResidual) {
  struct box_size {
    int32_t nx, ny, nz;
  };
  for (const box_size& m : {box_size{3, 2, 2}, box_size{1, 1, 2}}) {
    SCOPED_TRACE(m.nx * m.ny * m.nz);
    test::pnpn_box b(4, m.nx, m.ny, m.nz, true);
    std::unique_ptr<ax_t> Ax;
    ax_helm_factory(Ax, false);
    // lambda = mu (non-uniform), s = p, f = f_x.
    auto run = [&](const scalar_residual_t& res) {
      res.compute(*Ax, b.p, b.p_res, b.f_x, b.coef, b.ch.msh, b.ch.Xh, b.mu, 2.5, 1.5, 0.02,
                  b.n);
      return std::vector<double>(b.p_res.x(), b.p_res.x() + b.n);
    };
    const std::vector<double> want = run(scalar_residual_cpu_t());
    const std::vector<double> h1(b.coef.h1.begin(), b.coef.h1.end()),
        h2(b.coef.h2.begin(), b.coef.h2.end());
    b.p_res = -1.0;
    b.coef.ifh2 = false;
    const std::vector<double> got = run(scalar_residual_sx_t());
    EXPECT_TRUE(b.coef.ifh2);
    int64_t bad = 0;
    for (int32_t i = 0; i < b.n; ++i)
      if (got[i] != want[i] || b.coef.h1[i] != h1[i] || b.coef.h2[i] != h2[i]) ++bad;
    MPI_Allreduce(MPI_IN_PLACE, &bad, 1, MPI_INT64_T, MPI_SUM, vork_comm);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
  }
}
