// The tree AMG solver, its smoothers and the matrix tools on a 3-D Poisson problem: zero
// Dirichlet conditions on the six labeled faces of a box, split over the ranks.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bc/zero_dirichlet.hpp"
#include "comm/comm.hpp"
#include "krylov/bcknd/cpu/cg.hpp"
#include "krylov/precon.hpp"
#include "support/poisson_fixture.hpp"
#include "common/format.hpp"
#include "common/json_utils.hpp"
#include "common/log.hpp"
#include "common/rng.hpp"
#include "common/runtime_stats.hpp"
#include "math/math.hpp"
#include "multigrid/tamg_solver.hpp"
#include "multigrid/tree_amg_aggregate.hpp"
#include "multigrid/tree_amg_matrix.hpp"
#include "support/amg_box.hpp"
#include "support/box_mesh_split.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/self_comm.hpp"
#include "support/vmsh_box.hpp"

namespace vork {
namespace {

using test::amg_box;

// Poisson on the labeled box: zero Dirichlet on zones 1..6.
struct poisson_box : amg_box {
  zero_dirichlet_t wall;
  poisson_box(int32_t nx, int32_t ny, int32_t nz, int32_t lx) {
    test::vmsh_box_mesh(ch.msh, nx, ny, nz);
    init(lx);
    wall.init_base(coef);
    for (int32_t z = 0; z < 6; ++z) wall.mark_zone(ch.msh.labeled_zones[z]);
    wall.finalize();
    bcs.append(wall);
  }
  // Assembled right-hand side of f = 1 (B times one, summed, masked).
  std::vector<double> rhs() {
    std::vector<double> f(coef.B.begin(), coef.B.begin() + n);
    ch.gs.op_vector(f.data(), n, GS_OP_ADD);
    bcs.apply_scalar_array(f.data(), n);
    return f;
  }
  // Global norm of f - A x (shared points once).
  double resid(tamg_hierarchy_t& amg, const std::vector<double>& x, const std::vector<double>& f) {
    std::vector<double> r(n);
    calc_resid(r.data(), x.data(), f.data(), amg, 0, n);
    return std::sqrt(glsc3(r.data(), r.data(), coef.mult.data(), n));
  }
};

TEST(TamgSolver, VCyclesLowerTheResidualOnEveryRankCount) {
  poisson_box b(4, 4, 4, 4);
  tamg_solver_t s;
  s.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 3, b.bcs, 0, 4);
  const std::vector<double> f = b.rhs();
  std::vector<double> z(b.n, 7.0);
  s.solve(z.data(), f.data(), b.n);
  for (double v : z) ASSERT_EQ(v, 0.0);  // max_iter 0: z = 0
  double prev = b.resid(*s.amg, z, f);
  for (int32_t cycles = 1; cycles <= 3; ++cycles) {
    s.max_iter = cycles;
    s.solve(z.data(), f.data(), b.n);
    const double res = b.resid(*s.amg, z, f);
    EXPECT_LT(res, prev) << cycles << " cycles";
    prev = res;
  }
  int32_t lv = s.nlvls, lmin = lv, lmax = lv;
  MPI_Allreduce(MPI_IN_PLACE, &lmin, 1, MPI_INT32_T, MPI_MIN, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &lmax, 1, MPI_INT32_T, MPI_MAX, vork_comm);
  EXPECT_EQ(lmin, lmax);
  s.free();
  s.free();
  s.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 2, b.bcs, 1, 2);
  EXPECT_EQ(s.nlvls, 2);
  EXPECT_EQ(s.amg->lvl(1).nnodes, b.ch.msh.nelv);  // two levels: no greedy level
  EXPECT_EQ(s.amg->lvl(2).nnodes, 1);
}

// The solver as a preconditioner: a fixed number of V-cycles.
struct tamg_pc : pc_t {
  tamg_solver_t* s = nullptr;
  void update() override {}
  void solve(double* z, const double* r, int32_t n) override { s->solve(z, r, n); }
};

TEST(TamgSolver, PreconditionsConjugateGradients) {
  test::poisson_fixture p;
  p.build({.nx = 4, .ny = 4, .nz = 4, .lx = 4, .deformed = true});
  int32_t iters[2] = {0, 0};
  for (int with_amg = 0; with_amg < 2; ++with_amg) {
    tamg_solver_t s;
    tamg_pc pc;
    pc.s = &s;
    cg_t cg;
    if (with_amg) {
      s.init(*p.ax, p.chain.Xh, p.coef, p.chain.msh, p.chain.gs, 3, p.blst, 1, 4);
      cg.init(p.n, 500, &pc, std::nullopt, 1e-8);
    } else {
      cg.init(p.n, 500, nullptr, std::nullopt, 1e-8);
    }
    rzero(p.x.x(), p.n);
    const ksp_monitor_t res = cg.solve(*p.ax, p.x, p.f.data(), p.n, p.coef, p.blst, p.chain.gs);
    EXPECT_TRUE(res.converged) << "with tamg " << with_amg;
    EXPECT_LT(p.residual_norm(p.x.x()), 1e-7);
    iters[with_amg] = res.iter;
    cg.free();
  }
  if (pe_rank == 0) std::printf("CG iterations: %d plain, %d with tree AMG\n", iters[0], iters[1]);
  EXPECT_LT(iters[1], iters[0]);
}

TEST(TamgSolver, SetUpLogAndTheTooManyLevelsWarning) {
  {
    test::log_capture cap;
    poisson_box b(8, 4, 4, 2);  // 128 elements: every rank has at least 32
    tamg_solver_t s;
    s.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 3, b.bcs, 1, 4);
    int32_t glb = b.ch.msh.nelv / 8;
    MPI_Allreduce(MPI_IN_PLACE, &glb, 1, MPI_INT32_T, MPI_MIN, vork_comm);
    const std::string log = cap.finish();
    if (pe_rank == 0) {
      for (const std::string& l :
           {std::string(" Creating AMG hierarchy with 3 levels.\n"),
            std::string("-- level 2  -- Calling Greedy Aggregation\n"),
            std::string(15, ' ') + "Target Aggregates:" + fmt_int(glb, 6) + "\n",
            std::string("-- level 0 -- init smoother: Chebyshev\n"),
            std::string(11, ' ') + "Iterations:     4\n"}) {
        EXPECT_NE(log.find(l), std::string::npos) << l << "\n" << log;
      }
      EXPECT_NE(log.find("AMG"), std::string::npos);
    }
    EXPECT_EQ(s.nlvls, 3);
  }
  // Fewer than 32 elements on some rank: one warning on every rank, two levels.
  poisson_box b(2, 2, 2, 2);
  tamg_solver_t s;
  test::stdio_capture out;
  s.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 3, b.bcs, 1, 4);
  const std::string text = out.finish().out;
  EXPECT_NE(text.find("TAMG: Too many levels. Not enough DOFs for coarsest grid."), std::string::npos)
      << text;
  EXPECT_EQ(s.nlvls, 2);
}

TEST(AmgCheby, IntervalFromTheEstimateAndItsCost) {
  poisson_box b(2, 2, 2, 4);
  test::counting_ax cax;
  cax.inner = b.ax.get();
  tamg_hierarchy_t amg;
  amg.init(cax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 2, b.bcs);
  aggregate_finest_level(amg, 4, 4, 4, b.ch.msh.nelv);
  aggregate_end(amg, 2);
  fill_lvl_map(amg);

  const std::vector<int32_t> saved = rng.get_seed();
  std::vector<double> plain(3);
  for (double& v : plain) v = rng.uniform01();
  rng.put_seed(saved);

  amg_cheby_t c;
  c.init(b.n, 0, 1);
  const std::vector<double> f = b.rhs();
  std::vector<double> x(b.n, 0.0);
  cax.calls = 0;
  c.solve(x.data(), f.data(), b.n, amg, true);
  EXPECT_EQ(cax.calls, 251);  // 250 power steps and the Rayleigh quotient; degree 1: no step
  for (double& v : plain) EXPECT_EQ(rng.uniform01(), v);  // the caller's stream is untouched
  EXPECT_FALSE(c.recompute_eigs);
  // The interval is fixed by lam alone.
  const double lam = 2.0 * c.tha / (1.1 + 1.0 / 30.0);
  EXPECT_NEAR(c.dlt, (1.1 - 1.0 / 30.0) * lam / 2.0, 1e-14 * lam);
  EXPECT_GT(lam, 0.0);
  // Known interval, degree 1, zero start: x = f / tha with no product.
  std::vector<double> x2(b.n, 0.0);
  cax.calls = 0;
  c.solve(x2.data(), f.data(), b.n, amg, true);
  EXPECT_EQ(cax.calls, 0);
  for (int32_t i = 0; i < b.n; ++i) EXPECT_EQ(x2[i], f[i] / c.tha);
  // Without zero_init one residual product; degree 3 adds two.
  c.max_iter = 3;
  cax.calls = 0;
  c.solve(x2.data(), f.data(), b.n, amg);
  EXPECT_EQ(cax.calls, 3);
}

TEST(AmgCheby, StartVectorIsSummedAndMaskedOnLevelZeroOnly) {
  poisson_box b(2, 2, 2, 3);
  tamg_hierarchy_t amg;
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 2, b.bcs);
  aggregate_finest_level(amg, 3, 3, 3, b.ch.msh.nelv);
  aggregate_end(amg, 2);
  fill_lvl_map(amg);
  // No power steps: d keeps the start vector.
  amg_cheby_t c0, c0b, c1;
  c0.init(b.n, 0, 2);
  c0b.init(b.n, 0, 2);
  c1.init(b.ch.msh.nelv, 1, 2);
  c0.power_its = c0b.power_its = c1.power_its = 0;
  c0.power(amg, b.n);
  c0b.power(amg, b.n);
  c1.power(amg, b.ch.msh.nelv);
  // Two smoothers of one length start alike (to the last bits of the sum over ranks).
  for (int32_t i = 0; i < b.n; ++i) EXPECT_NEAR(c0.d[i], c0b.d[i], 1e-13 * std::abs(c0.d[i]));
  // The ranks continue one stream of the fixed seed in rank order: rank r's entries follow
  // those of the ranks before it, as on one rank holding every element.
  auto start_of = [](int32_t n) {
    int64_t mine = n, before = 0;
    MPI_Exscan(&mine, &before, 1, MPI_INT64_T, MPI_SUM, vork_comm);
    if (pe_rank == 0) before = 0;
    std::vector<double> v(static_cast<size_t>(n));
    rng_fixed_seed_scope fixed(3901);
    for (int64_t k = 0; k < before; ++k) (void)rng.uniform01();
    for (double& x : v) x = 10.0 + rng.uniform01();
    return v;
  };
  const std::vector<double> start1 = start_of(b.ch.msh.nelv);
  for (int32_t i = 0; i < b.ch.msh.nelv; ++i) EXPECT_EQ(c1.d[i], start1[i]);
  std::vector<double> start = start_of(b.n);
  b.ch.gs.op_vector(start.data(), b.n, GS_OP_ADD);
  b.bcs.apply_scalar_array(start.data(), b.n);
  // The sum over three or more ranks may combine in another order: last bits only.
  for (int32_t i = 0; i < b.n; ++i) EXPECT_NEAR(c0.d[i], start[i], 1e-13 * std::abs(start[i]));
}

// The level estimates of a job equal those of one rank holding the whole mesh. A 2 x 2 x 2 box
// without walls (a pressure's operator) on linear elements: on four ranks each holds two
// elements, translates of each other; a start vector repeated rank by rank missed every mode
// that differs between them, and the element level had no positive estimate at all.
TEST(AmgCheby, LevelEstimatesOfOneRankOnEveryRankCount) {
  auto estimates = [] {
    amg_box b(2, 2, 2, 2);
    tamg_hierarchy_t amg;
    amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 2, b.bcs);
    aggregate_finest_level(amg, 2, 2, 2, b.ch.msh.nelv);
    aggregate_end(amg, 2);
    fill_lvl_map(amg);
    std::vector<double> lam;
    for (int32_t lvl = 0; lvl <= 1; ++lvl) {
      const int32_t n = lvl == 0 ? b.n : amg.lvl(1).nnodes;
      amg_cheby_t c;
      c.init(n, lvl, 1);
      c.power(amg, n);
      lam.push_back(2.0 * c.tha / (1.1 + 1.0 / 30.0));
    }
    return lam;
  };
  std::vector<double> whole;
  {
    test::self_comm_scope one_rank;
    whole = estimates();
  }
  const std::vector<double> part = estimates();
  for (size_t l = 0; l < whole.size(); ++l)
    EXPECT_NEAR(part[l], whole[l], 1e-10 * whole[l]) << "level " << l;
}

TEST(AmgCheby, AllMaskedLevelStopsInsteadOfCarryingNaN) {
  poisson_box b(1, 1, 1, 2);  // every point lies on the wall
  tamg_hierarchy_t amg;
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 2, b.bcs);
  aggregate_finest_level(amg, 2, 2, 2, b.ch.msh.nelv);
  aggregate_end(amg, 2);
  fill_lvl_map(amg);
  amg_cheby_t c;
  c.init(b.n, 0, 2);
  std::vector<double> x(b.n, 0.0), f(b.n, 1.0);
  EXPECT_FATAL(c.solve(x.data(), f.data(), b.n, amg, true),
               "tamg: level 0 has no positive finite eigenvalue estimate for its Chebyshev smoother");
}

TEST(AmgJacobi, DiagonalSweepsAndReinit) {
  poisson_box b(2, 2, 2, 3);
  tamg_hierarchy_t amg;
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 2, b.bcs);
  aggregate_finest_level(amg, 3, 3, 3, b.ch.msh.nelv);
  aggregate_end(amg, 2);
  fill_lvl_map(amg);
  amg_jacobi_t j;
  const int32_t n1 = b.ch.msh.nelv;
  j.init(n1, 1, 3);
  EXPECT_EQ(j.omega, 0.7);
  std::vector<double> x(n1, 0.0), f(n1, 1.0), x2(n1, 0.0);
  j.solve(x.data(), f.data(), n1, amg);
  EXPECT_FALSE(j.recompute_diag);
  for (int32_t i = 0; i < n1; ++i) EXPECT_EQ(j.d[i], 1.0 / tamg_sample_matrix_val(amg, 1, i, i));
  j.solve(x2.data(), f.data(), n1, amg, 3);  // the default count is the init count
  EXPECT_EQ(x, x2);
  j.free();
  j.init(n1, 1, 3);
  EXPECT_TRUE(j.recompute_diag);  // a re-initialised smoother samples again
}

TEST(AmgJacobi, UnevenRanksSampleTogether) {
  // Rank 0 holds one element, the others the rest: sample counts differ between ranks.
  std::vector<int32_t> counts(static_cast<size_t>(pe_size), 0);
  counts[0] = pe_size > 1 ? 1 : 8;
  for (int32_t r = 1; r < pe_size; ++r) counts[r] = r == 1 ? 7 - (pe_size - 2) : 1;
  amg_box b;
  test::box_mesh_split(b.ch.msh, 2, 2, 2, test::split_counts(counts));
  b.init(2);
  tamg_hierarchy_t amg;
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 2, b.bcs);
  aggregate_finest_level(amg, 2, 2, 2, b.ch.msh.nelv);
  aggregate_end(amg, 2);
  fill_lvl_map(amg);
  amg_jacobi_t j;
  j.init(b.n, 0, 1);
  j.diag(amg, b.n);  // would hang if the ranks sampled their own counts only
  for (int32_t i = 0; i < b.n; ++i) EXPECT_GT(j.d[i], 0.0);
}

TEST(TamgPrint, LinesMatchSamplesAndPatterns) {
  poisson_box b(4, 2, 2, 2);  // every element of every rank touches the wall
  tamg_hierarchy_t amg;
  amg.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 3, b.bcs);
  aggregate_finest_level(amg, 2, 2, 2, b.ch.msh.nelv);
  tamg_nhbr_t nh, out;
  nh.rows = 6;
  nh.cols = b.ch.msh.nelv;
  nh.entries = b.ch.msh.facet_neigh;
  aggregate_pairs(amg, 2, 0, nh, out);
  aggregate_end(amg, 3);
  fill_lvl_map(amg);
  // Level 0 diagonal on a wall point: zero.
  ASSERT_GT(b.wall.mask_size(), 0);
  const int32_t p = b.wall.msk[1];
  const double d0 = tamg_sample_matrix_val(amg, 0, p, p);
  EXPECT_EQ(d0, 0.0);
  if (pe_size > 1) return;  // the printers need equal sizes on every rank
  auto lines = [](const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  };
  test::stdio_capture cap;
  tamg_print_matrix(amg, 1);
  tamg_print_prolongation_matrix(amg, 1);
  tamg_print_restriction_matrix(amg, 1);
  const std::vector<std::string> got = lines(cap.finish().out);
  const int32_t n1 = amg.lvl(1).nnodes, n2 = amg.lvl(2).nnodes;
  ASSERT_EQ(static_cast<int32_t>(got.size()), n1 * n1 + 2 * n1 * n2);
  char want[64];
  std::snprintf(want, sizeof want, "%d %d %.17g", 2, 1, tamg_sample_matrix_val(amg, 1, 0, 1));
  EXPECT_EQ(got[1], want);
  for (int32_t i = 0; i < n2; ++i) {      // prolongation: column i, rows ascending
    for (int32_t j = 0; j < n1; ++j) {
      const double v = amg.lvl(2).map_f2c[j] == i ? 1.0 : 0.0;
      std::snprintf(want, sizeof want, "%d %d %.17g", j + 1, i + 1, v);
      EXPECT_EQ(got[n1 * n1 + i * n1 + j], want);
      std::snprintf(want, sizeof want, "%d %d %.17g", i + 1, j + 1, v);  // the transpose
      EXPECT_EQ(got[n1 * n1 + n1 * n2 + j * n2 + i], want);
    }
  }
}

TEST(TamgSolver, RegionsOfOneCycleInOrder) {
  poisson_box b(8, 4, 4, 2);  // 32 elements or more on every rank: three levels
  json_file j;
  j["case"]["runtime_statistics"]["enabled"] = true;
  vork_rt_stats.init(j);
  tamg_solver_t s;
  s.init(*b.ax, b.ch.Xh, b.coef, b.ch.msh, b.ch.gs, 3, b.bcs, 1, 2);
  const std::vector<double> f = b.rhs();
  std::vector<double> z(b.n);
  s.solve(z.data(), f.data(), b.n);
  ASSERT_EQ(s.nlvls, 3);
  const int32_t id0 = vork_rt_stats.find_region_id("AMG_level_0");
  EXPECT_EQ(vork_rt_stats.region_name(id0), "AMG_level_0");
  EXPECT_EQ(vork_rt_stats.region_name(id0 + 1), "AMG_level_1");
  EXPECT_EQ(vork_rt_stats.region_name(id0 + 2), "AMG_level_2");
  EXPECT_EQ(vork_rt_stats.instances(id0), 2);
  EXPECT_EQ(vork_rt_stats.instances(id0 + 1), 2);
  EXPECT_EQ(vork_rt_stats.instances(id0 + 2), 1);
  vork_rt_stats.free();
  json_file off = json_file::object();
  vork_rt_stats.init(off);
}

}  // namespace
}  // namespace vork
