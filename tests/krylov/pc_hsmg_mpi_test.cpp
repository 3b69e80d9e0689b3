// The hybrid Schwarz multigrid as the preconditioner of conjugate gradients and of GMRES on
// the Poisson problem, on 1, 2 and 4 ranks: far fewer iterations than with point-Jacobi, the
// same count whatever the split (to 2), and the discrete solution; which step of the cycle
// keeps it from being symmetric.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "comm/comm.hpp"
#include "krylov/bcknd/cpu/cg.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/krylov_fctry.hpp"
#include "krylov/pc_hsmg.hpp"
#include "mesh/mesh.hpp"
#include "support/box_mesh_split.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"

using namespace vork;

namespace {

// The deformed nx^3 box at lx 6 with facet type 1 on its Dirichlet facets.
void build(test::poisson_fixture& p, int32_t nx) {
  p.build({.nx = nx, .ny = nx, .nz = nx, .lx = 6});
  mesh_t& m = p.chain.msh;
  for (size_t f = 0; f < m.facet_type.size(); ++f)
    if (m.facet_neigh[f] == 0) m.facet_type[f] = 1;
}

struct counts {
  int32_t jacobi = 0, hsmg = 0;
  double error_hsmg = 0.0;
  int32_t jacobi_tight = 0, gmres_hsmg_tight = 0;  // to the solvers' default tolerance
};

// CG iterations on the deformed 4 x 4 x 4 box at lx 6 with each preconditioner, facet type 1
// on the Dirichlet facets as the flow scheme sets it, to an absolute tolerance of 1e-4 (the
// start residual is about 0.07). The Schwarz smoothers weight their summed correction by
// 1/count after the sum, which makes the cycle slightly non-symmetric: plain CG with it
// stalls near 1e-5 here, so CG is compared at a pressure-like tolerance; flexible GMRES goes
// to the default one.
constexpr double tolerance = 1e-4;


counts solve_both() {
  test::poisson_fixture p;
  build(p, 4);
  counts c;
  {
    jacobi_t jac;
    jac.init(p.coef, p.chain.dof, p.chain.gs);
    cg_t cg;
    cg.init(p.n, 1000, &jac, std::nullopt, tolerance);
    const ksp_monitor_t mon = cg.solve(*p.ax, p.x, p.f.data(), p.n, p.coef, p.blst, p.chain.gs);
    EXPECT_TRUE(mon.converged);
    c.jacobi = mon.iter;
  }
  {
    hsmg_t h;
    json_file params = json_file::object();
    {
      test::stdio_capture quiet;
      h.init(p.coef, p.blst, params);
      quiet.finish();
    }
    cg_t cg;
    cg.init(p.n, 1000, &h, std::nullopt, tolerance);
    const ksp_monitor_t mon = cg.solve(*p.ax, p.x, p.f.data(), p.n, p.coef, p.blst, p.chain.gs);
    EXPECT_TRUE(mon.converged);
    c.hsmg = mon.iter;
    c.error_hsmg = p.max_error(p.x.x());
    // Flexible GMRES takes the cycle as it is, to the default tolerance.
    std::unique_ptr<ksp_t> gmres;
    krylov_solver_factory(gmres, p.n, "gmres", 1000, std::nullopt, &h);
    const ksp_monitor_t g = gmres->solve(*p.ax, p.x, p.f.data(), p.n, p.coef, p.blst, p.chain.gs);
    EXPECT_TRUE(g.converged);
    c.gmres_hsmg_tight = g.iter;
  }
  {
    jacobi_t jac;
    jac.init(p.coef, p.chain.dof, p.chain.gs);
    cg_t cg;
    cg.init(p.n, 1000, &jac);
    const ksp_monitor_t mon = cg.solve(*p.ax, p.x, p.f.data(), p.n, p.coef, p.blst, p.chain.gs);
    EXPECT_TRUE(mon.converged);
    c.jacobi_tight = mon.iter;
  }
  return c;
}

}  // namespace

TEST(HsmgPoisson, FewerIterationsThanJacobiOnEveryRankCount) {
  const counts here = solve_both();
  counts serial;
  test::on_ranks(1, [&] { serial = solve_both(); });
  int32_t one_rank[3] = {serial.jacobi, serial.hsmg, serial.gmres_hsmg_tight};  // rank 0 only
  MPI_Bcast(one_rank, 3, MPI_INT32_T, 0, vork_comm);
  serial.jacobi = one_rank[0];
  serial.hsmg = one_rank[1];
  serial.gmres_hsmg_tight = one_rank[2];
  if (pe_rank == 0)
    std::printf("%d rank(s): CG + Jacobi %d, CG + HSMG %d (one rank: %d, %d); to the default "
                "tolerance CG + Jacobi %d, GMRES + HSMG %d (one rank: %d)\n",
                pe_size, here.jacobi, here.hsmg, serial.jacobi, serial.hsmg, here.jacobi_tight,
                here.gmres_hsmg_tight, serial.gmres_hsmg_tight);
  EXPECT_LE(2 * here.hsmg, here.jacobi);
  EXPECT_LE(std::abs(here.hsmg - serial.hsmg), 2);
  EXPECT_LE(3 * here.gmres_hsmg_tight, here.jacobi_tight);
  EXPECT_LE(std::abs(here.gmres_hsmg_tight - serial.gmres_hsmg_tight), 2);
  // Close to the exact solution at that tolerance.
  EXPECT_LT(here.error_hsmg, 1e-3);
}

// The transfers between the levels, their masks and the coarse solve are symmetric: with
// unit overlap weights in both smoothers the cycle is symmetric up to the coarse solver's
// tolerance, and CG takes it to 1e-8. With the weights (1/count after the sum) it is not.
TEST(HsmgPoisson, CycleIsSymmetricButForTheOverlapWeights) {
  test::poisson_fixture p;
  build(p, 3);
  hsmg_t h;
  json_file params = json_file::object();
  {
    test::stdio_capture quiet;
    h.init(p.coef, p.blst, params);
    quiet.finish();
  }
  const auto cycle = [&](double* z, const double* r) { h.solve(z, r, p.n); };
  const double weighted = p.symmetry_defect(cycle);
  for (schwarz_t* s : {&h.schwarz_fine, &h.schwarz_mid})
    for (double& w : s->weights) w = 1.0;
  const double unit = p.symmetry_defect(cycle);
  cg_t cg;
  cg.init(p.n, 1000, &h, std::nullopt, 1e-8);
  const ksp_monitor_t mon = cg.solve(*p.ax, p.x, p.f.data(), p.n, p.coef, p.blst, p.chain.gs);
  if (pe_rank == 0)
    std::printf("symmetry defect of the cycle %.1e, with unit weights %.1e (CG to 1e-8: %d)\n",
                weighted, unit, mon.iter);
  EXPECT_GT(weighted, 1e-4);
  EXPECT_LT(unit, 1e-8);
  EXPECT_TRUE(mon.converged);
  EXPECT_LE(mon.iter, 40);
}

// The properties the solver set-up reads: a Krylov coarse solve varies with r, the tree AMG
// cycle does not; the overlap weights leave the cycle unsymmetric either way.
TEST(HsmgPoisson, VariesOnlyWithAKrylovCoarseSolve) {
  test::poisson_fixture p;
  build(p, 3);
  for (const char* coarse : {"cg", "tamg"}) {
    SCOPED_TRACE(coarse);
    hsmg_t h;
    json_file params = json_file::object();
    params["coarse_grid"]["solver"] = coarse;
    {
      test::stdio_capture quiet;
      h.init(p.coef, p.blst, params);
      quiet.finish();
    }
    EXPECT_EQ(h.varies(), std::string(coarse) == "cg");
    EXPECT_FALSE(h.symmetric());
  }
}
