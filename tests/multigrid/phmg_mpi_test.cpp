// The polynomial multigrid preconditioner: its case-file keys, the hierarchy it builds and
// logs, one V-cycle as a linear operator, and CG on a Poisson box with it against CG with
// point Jacobi, on 1, 2 and 4 ranks.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bc/neumann.hpp"
#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/json_utils.hpp"
#include "common/log.hpp"
#include "common/runtime_stats.hpp"
#include "krylov/bcknd/cpu/cg.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/pc_hsmg.hpp"
#include "math/math.hpp"
#include "multigrid/phmg.hpp"
#include "support/box_mesh_split.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"

namespace vork {
namespace {

json_file params(const char* text) { return json_file::parse(text); }

TEST(PhmgInit, DefaultsWrittenBackAndKindsChecked) {
  test::poisson_fixture p;
  p.build({.nx = 2, .ny = 2, .nz = 2, .lx = 5});
  {
    phmg_t pc;
    json_file j = params("{}");
    test::stdio_capture quiet;
    pc.init(p.coef, p.blst, j);
    quiet.finish();
    EXPECT_EQ(j, params(R"({"smoother_iterations": 3, "smoother_cheby_acc": "jacobi",
                            "coarse_grid": {"levels": 3, "iterations": 1, "cheby_degree": 4}})"));
    EXPECT_EQ(pc.nlvls, 3);
    EXPECT_EQ(pc.lvl(1).Xh->lx, 4);
    EXPECT_EQ(pc.lvl(2).Xh->lx, 2);
  }
  {
    phmg_t pc;
    test::no_defaults_guard guard(true);
    json_file j = params(R"({"pcoarsening_schedule": [2]})");
    EXPECT_FATAL(pc.init(p.coef, p.blst, j),
                 "Parameter smoother_iterations missing from the case file");
  }
  phmg_t pc;
  json_file j = params(R"({"smoother_iterations": "3"})");
  EXPECT_FATAL(pc.init(p.coef, p.blst, j),
               "Parameter smoother_iterations present, but is not an integer");
  json_file bad = params(R"({"pcoarsening_schedule": [3, 0]})");
  EXPECT_FATAL(pc.init(p.coef, p.blst, bad),
               "phmg: pcoarsening_schedule entry 2 is 0; polynomial orders must be at least 1");
  EXPECT_EQ(pc.nlvls, 0);  // nothing built
  // Sizes no machine holds are refused before anything is allocated, naming the key.
  for (const char* sched : {"[2000000000]", "[84]", "[3, 84]"}) {
    json_file huge = params((std::string(R"({"pcoarsening_schedule": )") + sched + "}").c_str());
    EXPECT_FATAL(pc.init(p.coef, p.blst, huge),
                 "Parameter pcoarsening_schedule is " + json_file::parse(sched).dump() +
                     ", but must be orders each below the one before, the first below the "
                     "polynomial order (4)");
  }
  std::vector<int32_t> beyond = {84};
  EXPECT_FATAL(pc.init_from_components(p.coef, p.blst, 3, "jacobi", 3, 1, 4, beyond),
               "phmg: pcoarsening_schedule entry 1 is 84; polynomial orders must be at most 83");
  json_file levels = params(R"({"coarse_grid": {"levels": 2000000000}})");
  EXPECT_FATAL(pc.init(p.coef, p.blst, levels),
               "Parameter coarse_grid.levels is 2000000000, but must be at most 31");
  EXPECT_EQ(pc.nlvls, 0);
  // Every level must be coarser than the one above it (the finest is order 4 here).
  for (const char* sched : {"[7, 9]", "[4]", "[2, 3]", "[3, 3]"}) {
    json_file j = params((std::string(R"({"pcoarsening_schedule": )") + sched + "}").c_str());
    EXPECT_FATAL(pc.init(p.coef, p.blst, j),
                 "Parameter pcoarsening_schedule is " + json_file::parse(sched).dump() +
                     ", but must be orders each below the one before, the first below the "
                     "polynomial order (4)");
  }
  EXPECT_EQ(pc.nlvls, 0);
  json_file one = params(R"({"coarse_grid": {"levels": 1}})");
  EXPECT_FATAL(pc.init(p.coef, p.blst, one),
               "Need to request at least two multigrid levels. Parameter coarse_grid.levels is 1, "
               "but must be 2 to 31");
  EXPECT_EQ(pc.nlvls, 0);
  json_file words = params(R"({"pcoarsening_schedule": ["3"]})");
  EXPECT_FATAL(pc.init(p.coef, p.blst, words),
               "Parameter pcoarsening_schedule is not an integer array. Parameter "
               "pcoarsening_schedule is [\"3\"], but must be a list of integer orders (3, not "
               "3.0)");
}

// Fewer than 32 elements on a rank hold two algebraic levels, not the three of the default:
// the default count is cut to what the mesh holds without a word, a count asked for warns on
// every rank. The hierarchy is the same either way.
TEST(PhmgInit, DefaultCoarseLevelsFitTheMeshInSilence) {
  test::poisson_fixture p;
  p.build({.nx = 2, .ny = 2, .nz = 2, .lx = 4});
  const std::string warning = "TAMG: Too many levels. Not enough DOFs for coarsest grid.";
  for (const auto& [text, warns] : {std::pair{"{}", false},
                                    std::pair{R"({"coarse_grid": {"levels": 3}})", true}}) {
    SCOPED_TRACE(text);
    phmg_t pc;
    json_file j = params(text);
    test::stdio_capture out;
    pc.init(p.coef, p.blst, j);
    const std::string printed = out.finish().out;
    EXPECT_EQ(printed.find(warning) != std::string::npos, warns) << printed;
    EXPECT_EQ(pc.amg_solver.nlvls, 2);
  }
}

TEST(PhmgInit, HierarchyLogByteForByte) {
  test::poisson_fixture p;
  p.build({.nx = 4, .ny = 4, .nz = 4, .lx = 8});
  test::log_capture cap;
  phmg_t pc;
  json_file j = params("{}");
  pc.init(p.coef, p.blst, j);
  const std::string log = cap.finish();
  if (pe_rank != 0) return;
  // The lines of the section, each indented by the section's one blank.
  const std::string b13(13, ' ');
  std::string want;
  for (const std::string& l :
       {std::string("Creating PHMG hierarchy with 3 levels."), std::string("-- level 0  -- lx: 8"),
        b13 + "Smoother:    CHEBY-acc JACOBI", b13 + "Smoother Iters: 3",
        std::string("-- level 1  -- lx: 4"), b13 + "Smoother:    CHEBY-acc JACOBI",
        b13 + "Smoother Iters: 3", std::string("-- level 2  -- lx: 2"),
        b13 + "Solve:" + std::string(16, ' ') + "tAMG"}) {
    want += " " + l + "\n";
  }
  const size_t at = log.find("PHMG");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_NE(log.find(want, at), std::string::npos) << "[" << log << "]";
  EXPECT_NE(log.find("AMG", log.find(want, at) + want.size()), std::string::npos);
}

TEST(PhmgInit, SchedulesSmoothersAndLevelConditions) {
  test::poisson_fixture p;
  p.build({.nx = 4, .ny = 4, .nz = 4, .lx = 5});
  struct row {
    const char* json;
    int32_t nlvls;
    int32_t lx1;  // points of level 1 (0: none)
    const char* smoother;
  } rows[] = {
      {R"({"pcoarsening_schedule": []})", 1, 0, nullptr},
      {R"({"pcoarsening_schedule": [2]})", 2, 3, "CHEBY-acc JACOBI"},
      {R"({"pcoarsening_schedule": [2], "smoother_cheby_acc": "schwarz"})", 2, 3,
       "CHEBY-acc SCHWARZ"},
      {R"({"pcoarsening_schedule": [2], "smoother_cheby_acc": "jacobi  "})", 2, 3,
       "CHEBY-acc JACOBI"},
  };
  // A word but "jacobi" and "schwarz", a capital letter included, is refused: it gave
  // unaccelerated smoothers in silence.
  for (const char* w : {"Jacobi", "Schwarz", "gauss"}) {
    phmg_t pc;
    json_file j = json_file::parse(std::string(R"({"smoother_cheby_acc": ")") + w + "\"}");
    EXPECT_FATAL(pc.init(p.coef, p.blst, j), std::string("Parameter smoother_cheby_acc is \"") +
                                                 w + "\", but must be \"jacobi\" or \"schwarz\"");
  }
  for (const row& r : rows) {
    test::log_capture cap;
    phmg_t pc;
    json_file j = params(r.json);
    pc.init(p.coef, p.blst, j);
    const std::string log = cap.finish();
    EXPECT_EQ(pc.nlvls, r.nlvls) << r.json;
    if (r.lx1 > 0) EXPECT_EQ(pc.lvl(1).Xh->lx, r.lx1);
    const bool schwarz = std::string(r.json).find("schwarz") != std::string::npos;
    for (int32_t i = 0; i < pc.nlvls; ++i) {
      EXPECT_EQ(pc.lvl(i).cheby.schwarz != nullptr, schwarz) << r.json;
      EXPECT_EQ(pc.lvl(i).bclst.size(), 1);
    }
    // What the solver set-up reads: the Schwarz smoothing is not symmetric, nothing varies.
    EXPECT_EQ(pc.symmetric(), !schwarz) << r.json;
    EXPECT_FALSE(pc.varies());
    if (pe_rank == 0) {
      if (r.smoother != nullptr) {
        EXPECT_NE(log.find(" " + std::string(13, ' ') + "Smoother:" +
                           fmt_text(r.smoother, 20) + "\n"),
                  std::string::npos)
            << log;
      } else {
        EXPECT_NE(log.find("-- level 0  -- lx: 5\n " + std::string(13, ' ') + "Solve:"),
                  std::string::npos)
            << log;
      }
    }
  }
  // The level condition covers the caller's marked facets, whatever their kind; an empty list
  // leaves it without points.
  bc_list_t empty;
  empty.init();
  phmg_t none;
  json_file j = params(R"({"pcoarsening_schedule": [2]})");
  {
    test::stdio_capture quiet;
    none.init(p.coef, empty, j);
    quiet.finish();
  }
  EXPECT_EQ(none.lvl(0).bc.mask_size(), 0);
  EXPECT_EQ(none.lvl(1).bc.mask_size(), 0);
  // A Neumann condition (a weak one) in the caller's list: its facets become homogeneous
  // Dirichlet facets on every level.
  neumann_t flux;
  flux.init_from_components_single(p.coef, 1.0);
  int32_t marked = 0;
  for (int32_t e = 0; e < p.chain.msh.nelv; ++e) {
    if (p.chain.msh.facet_neigh[0 + 6 * e] == 0) {
      flux.mark_facet(0, e);
      ++marked;
    }
  }
  flux.finalize();
  bc_list_t weak;
  weak.init();
  weak.append(flux);
  phmg_t pw;
  {
    test::stdio_capture quiet;
    pw.init(p.coef, weak, j);
    quiet.finish();
  }
  for (int32_t l = 0; l < 2; ++l) {
    phmg_lvl_t& L = pw.lvl(l);
    const int32_t lx = L.Xh->lx;
    EXPECT_EQ(L.bc.marked_facet.size(), marked);
    if (marked > 0) EXPECT_GE(L.bc.mask_size(), marked * lx * lx - 4 * lx);  // shared edges once
    std::vector<double> ones(L.dm_Xh->size(), 1.0);
    L.bc.apply_scalar(ones.data(), L.dm_Xh->size());
    for (int32_t m = 1; m <= L.bc.mask_size(); ++m) EXPECT_EQ(ones[L.bc.msk[m]], 0.0);
  }
}

TEST(PhmgInit, CoefficientsReachTheCoarseLevelsAtTheirPoints) {
  test::poisson_fixture p;
  p.build({.nx = 2, .ny = 2, .nz = 2, .lx = 6});
  // h1 = x (not uniform): level 1 holds x at its own points (a linear function interpolates
  // exactly); a uniform h1 stays uniform.
  for (int32_t i = 0; i < p.n; ++i) p.coef.h1[i] = p.chain.dof.x[i];
  phmg_t pc;
  json_file j = params(R"({"pcoarsening_schedule": [3, 1]})");
  {
    test::stdio_capture quiet;
    pc.init(p.coef, p.blst, j);
    quiet.finish();
  }
  for (int32_t l = 1; l < 3; ++l) {
    const phmg_lvl_t& L = pc.lvl(l);
    for (int32_t i = 0; i < L.dm_Xh->size(); ++i) {
      ASSERT_NEAR(L.coef->h1[i], L.dm_Xh->x[i], 1e-12) << "level " << l << " point " << i;
    }
  }
  pc.free();
  std::fill(p.coef.h1.begin(), p.coef.h1.end(), 2.5);
  {
    test::stdio_capture quiet;
    pc.init(p.coef, p.blst, j);
    quiet.finish();
  }
  for (int32_t l = 1; l < 3; ++l) {
    for (int32_t i = 0; i < pc.lvl(l).dm_Xh->size(); ++i) ASSERT_EQ(pc.lvl(l).coef->h1[i], 2.5);
  }
}

// z = M r through the preconditioner.
std::vector<double> precondition(phmg_t& pc, const std::vector<double>& r) {
  std::vector<double> z(r.size(), std::numeric_limits<double>::quiet_NaN());
  pc.solve(z.data(), r.data(), static_cast<int32_t>(r.size()));
  return z;
}

TEST(PhmgSolve, OneCycleIsALinearOperatorThatWritesAllOfZ) {
  test::poisson_fixture p;
  p.build({.nx = 2, .ny = 2, .nz = 2, .lx = 6});
  phmg_t pc;
  json_file j = params("{}");
  {
    test::stdio_capture quiet;
    pc.init(p.coef, p.blst, j);
    quiet.finish();
  }
  std::vector<double> r1 = p.f, r2(p.n);
  for (int32_t i = 0; i < p.n; ++i) r2[i] = p.f[i] * std::cos(p.chain.dof.y[i]);
  p.blst.apply_scalar_array(r2.data(), p.n);
  const std::vector<double> r1_in = r1;
  const std::vector<double> z1 = precondition(pc, r1);  // the first solve estimates the intervals
  EXPECT_EQ(r1, r1_in);
  for (double v : z1) ASSERT_FALSE(std::isnan(v));
  const std::vector<double> z1b = precondition(pc, r1);
  const std::vector<double> z2 = precondition(pc, r2);
  std::vector<double> mix(p.n);
  for (int32_t i = 0; i < p.n; ++i) mix[i] = 2.0 * r1[i] - 0.5 * r2[i];
  const std::vector<double> zm = precondition(pc, mix);
  double num = 0.0, den = 0.0;
  for (int32_t i = 0; i < p.n; ++i) {
    num = std::max(num, std::abs(zm[i] - (2.0 * z1b[i] - 0.5 * z2[i])));
    den = std::max(den, std::abs(zm[i]));
  }
  MPI_Allreduce(MPI_IN_PLACE, &num, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &den, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  EXPECT_LT(num, 1e-10 * den);
  if (pe_size == 1) EXPECT_EQ(precondition(pc, r1), z1b);  // repeatable to the bit on one rank

  // One level: the solve is the tree AMG's.
  phmg_t one;
  json_file j1 = params(R"({"pcoarsening_schedule": []})");
  {
    test::stdio_capture quiet;
    one.init(p.coef, p.blst, j1);
    quiet.finish();
  }
  const std::vector<double> za = precondition(one, r1);
  std::vector<double> zt(p.n);
  one.amg_solver.solve(zt.data(), r1.data(), p.n);
  EXPECT_EQ(za, zt);
}

// CG to a relative residual of 1e-8 with the given preconditioner; the iteration count.
int32_t cg_iterations(test::poisson_fixture& p, pc_t& pc) {
  cg_t cg;
  rzero(p.x.x(), p.n);
  const double r0 = p.residual_norm(p.x.x());
  cg.init(p.n, 1000, &pc, std::nullopt, 1e-8 * r0);
  const ksp_monitor_t res = cg.solve(*p.ax, p.x, p.f.data(), p.n, p.coef, p.blst, p.chain.gs);
  EXPECT_TRUE(res.converged);
  EXPECT_LT(p.residual_norm(p.x.x()), 1e-7 * r0);
  cg.free();
  return res.iter;
}

TEST(PhmgConvergence, FewerCgIterationsThanJacobiOnEveryRankCount) {
  for (int32_t m : {4, 8}) {
    test::poisson_fixture p;
    p.build({.nx = m, .ny = m, .nz = m, .lx = 6});
    jacobi_t jac;
    jac.init(p.coef, p.chain.dof, p.chain.gs);
    const int32_t it_jac = cg_iterations(p, jac);
    phmg_t pc;
    json_file j = params("{}");
    {
      test::stdio_capture quiet;
      pc.init(p.coef, p.blst, j);
      quiet.finish();
    }
    const int32_t it_phmg = cg_iterations(p, pc);
    // A scalar of the solution, to compare with the one-rank solve below.
    double s = glsc3(p.x.x(), p.exact.data(), p.coef.B.data(), p.n);
    if (pe_rank == 0) {
      std::printf("%d^3 lx 6, %d ranks: CG iterations %d with jacobi, %d with phmg\n", m,
                  pe_size, it_jac, it_phmg);
    }
    EXPECT_LT(it_phmg, it_jac);
    if (m == 4 && pe_size > 1) {
      double s1 = 0.0;
      test::on_ranks(1, [&] {
        test::poisson_fixture q;
        q.build({.nx = m, .ny = m, .nz = m, .lx = 6});
        phmg_t pc1;
        json_file j1 = params("{}");
        test::stdio_capture quiet;
        pc1.init(q.coef, q.blst, j1);
        quiet.finish();
        (void)cg_iterations(q, pc1);
        s1 = glsc3(q.x.x(), q.exact.data(), q.coef.B.data(), q.n);
      });
      MPI_Bcast(&s1, 1, MPI_DOUBLE, 0, vork_comm);
      EXPECT_NEAR(s, s1, 1e-6 * std::abs(s1));
    }
  }
}

TEST(PhmgSolve, RegionsOfOneSolve) {
  test::poisson_fixture p;
  p.build({.nx = 2, .ny = 2, .nz = 2, .lx = 6});
  json_file rt;
  rt["case"]["runtime_statistics"]["enabled"] = true;
  vork_rt_stats.init(rt);
  phmg_t pc;
  json_file j = params("{}");
  {
    test::stdio_capture quiet;
    pc.init(p.coef, p.blst, j);
    quiet.finish();
  }
  std::vector<double> z(p.n);
  pc.solve(z.data(), p.f.data(), p.n);
  EXPECT_EQ(vork_rt_stats.region_name(8), "PHMG_solve");
  EXPECT_EQ(vork_rt_stats.instances(8), 1);
  for (const char* name : {"PHMG_level_0", "PHMG_level_1"}) {
    EXPECT_EQ(vork_rt_stats.instances(vork_rt_stats.find_region_id(name)), 2) << name;
  }
  EXPECT_EQ(vork_rt_stats.instances(vork_rt_stats.find_region_id("PHMG_coarse-solve")), 1);
  EXPECT_GE(vork_rt_stats.instances(vork_rt_stats.find_region_id("AMG_level_0")), 1);
  vork_rt_stats.free();
  // Both preconditioners in one run: the region id 8 they share goes to the first name, the
  // second takes a named id, and the run goes on.
  vork_rt_stats.init(rt);
  hsmg_t hsmg;
  {
    json_file hp = json_file::object();
    test::stdio_capture quiet;
    hsmg.init(p.coef, p.blst, hp);
    quiet.finish();
  }
  hsmg.solve(z.data(), p.f.data(), p.n);
  pc.solve(z.data(), p.f.data(), p.n);
  EXPECT_EQ(vork_rt_stats.region_name(8), "HSMG_solve");
  EXPECT_EQ(vork_rt_stats.instances(vork_rt_stats.find_region_id("PHMG_solve")), 1);
  vork_rt_stats.free();
  json_file off = json_file::object();
  vork_rt_stats.init(off);
}

TEST(PhmgLifeCycle, FreeInitAgainAndUpdate) {
  test::poisson_fixture p;
  p.build({.nx = 2, .ny = 2, .nz = 2, .lx = 5});
  phmg_t pc;
  pc.free();
  pc.free();
  json_file j = params(R"({"pcoarsening_schedule": [2]})");
  test::stdio_capture quiet;
  pc.init(p.coef, p.blst, j);
  EXPECT_FATAL(pc.init(p.coef, p.blst, j),
               "phmg_init: the preconditioner holds a hierarchy; free it first");
  std::vector<double> z0 = precondition(pc, p.f);
  z0 = precondition(pc, p.f);
  pc.update();
  EXPECT_EQ(precondition(pc, p.f), z0);
  pc.free();
  pc.free();
  EXPECT_EQ(pc.nlvls, 0);
  // The caller's objects are intact: a fresh hierarchy on them gives the same cycle.
  pc.init(p.coef, p.blst, j);
  std::vector<double> z1 = precondition(pc, p.f);
  z1 = precondition(pc, p.f);
  quiet.finish();
  if (pe_size == 1) EXPECT_EQ(z1, z0);
}

}  // namespace
}  // namespace vork
