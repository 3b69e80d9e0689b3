// Every solve ends on its true residual: the record's final residual is |f - A x| of the
// returned iterate, and an iterate worse than the zero start is never returned. Shown on the
// Poisson box and on the same box without its Dirichlet condition, a singular system whose
// right-hand side has a part along the constant that no iterate can remove.
#include <gtest/gtest.h>
#include <mpi.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bc/bc_list.hpp"
#include "comm/comm.hpp"
#include "krylov/bcknd/cpu/cg.hpp"
#include "krylov/bcknd/cpu/cg_cpld.hpp"
#include "krylov/bcknd/cpu/pc_jacobi.hpp"
#include "krylov/krylov_fctry.hpp"
#include "math/math.hpp"
#include "solver_checks.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"

using namespace vork;
using namespace vork::test;

namespace {

using vec = std::vector<double>;

double norm_of(const poisson_fixture& fx, const vec& r) {
  return std::sqrt(glsc3(r.data(), r.data(), fx.coef.mult.data(), fx.n) / fx.coef.volume);
}

// |f - A u| under the list `bl`.
double true_residual(poisson_fixture& fx, bc_list_t& bl, const double* f, const double* u) {
  vec w(fx.n);
  ksp_t::apply_operator(*fx.ax, w.data(), u, fx.coef, fx.x, fx.chain.gs, bl, fx.n);
  for (int32_t i = 0; i < fx.n; ++i) w[i] = f[i] - w[i];
  return norm_of(fx, w);
}

struct boxes {
  poisson_fixture fx;
  jacobi_t pc;
  bc_list_t none;  // no condition: the stiffness is singular, its null space the constants
  vec f_neumann;   // fx.f unmasked plus a part along the constant, 1e-6 of its size
  boxes() {
    fx.build(poisson_options{.nx = 3, .ny = 2, .nz = 2, .lx = 5});
    pc.init(fx.coef, fx.chain.dof, fx.chain.gs);
    pc.update();
    none.init();
    f_neumann.resize(static_cast<std::size_t>(fx.n));
    for (int32_t i = 0; i < fx.n; ++i) f_neumann[i] = std::sin(fx.chain.dof.x[i]) + 1e-6;
  }
};

}  // namespace

TEST(TrueResidual, EverySolverReportsTheResidualOfItsIterate) {
  boxes b;
  poisson_fixture& fx = b.fx;
  struct row {
    const char* solver;
    bool singular;  // the inconsistent singular system, tolerance out of reach
  };
  std::vector<row> rows;
  for (const char* s : {"cg", "pipecg", "cacg", "gmres", "bicgstab"})
    for (bool singular : {false, true}) rows.push_back({s, singular});
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.solver) + (r.singular ? " singular" : " Poisson"));
    std::unique_ptr<ksp_t> s;
    {
      captured_log quiet;  // the warning of cacg
      krylov_solver_factory(s, fx.n, r.solver, r.singular ? 300 : 500, r.singular ? 1e-10 : 1e-8,
                            &b.pc);
      quiet.finish();
    }
    bc_list_t& bl = r.singular ? b.none : fx.blst;
    const double* f = r.singular ? b.f_neumann.data() : fx.f.data();
    const ksp_monitor_t res = s->solve(*fx.ax, fx.x, f, fx.n, fx.coef, bl, fx.chain.gs);
    const double truth = true_residual(fx, bl, f, fx.x.x());
    EXPECT_NEAR(res.res_final, truth, 1e-3 * truth);
    EXPECT_LE(res.res_final, res.res_start);
    EXPECT_EQ(res.converged, !r.singular);
    if (!r.singular) {
      EXPECT_LE(res.res_final, 1e-8);
      EXPECT_LE(fx.max_error(fx.x.x()), 1e-3);
    }
  }
}

TEST(TrueResidual, CoupledSolvesReportTheResidualOfTheirIterates) {
  // The side-by-side CG (Jacobi) and the coupled CG, on the Poisson box, the singular box and
  // a zero component that needs no iteration.
  boxes b;
  poisson_fixture& fx = b.fx;
  const vec zero(fx.n, 0.0);
  for (bool coupled : {false, true})
    for (bool singular : {false, true}) {
      SCOPED_TRACE(std::string(coupled ? "coupled_cg" : "cg") + (singular ? " singular" : ""));
      std::unique_ptr<ksp_t> s;
      if (coupled)
        s = std::make_unique<cg_cpld_t>();
      else
        s = std::make_unique<cg_t>();
      s->init(fx.n, 300, &b.pc, std::nullopt, 1e-10);
      bc_list_t& bl = singular ? b.none : fx.blst;
      const double* f = singular ? b.f_neumann.data() : fx.f.data();
      const std::array<ksp_monitor_t, 3> res = s->solve_coupled(
          *fx.ax, fx.x, fx.y, fx.z, f, zero.data(), f, fx.n, fx.coef, bl, bl, bl, fx.chain.gs);
      const std::array<double, 3> truth = {true_residual(fx, bl, f, fx.x.x()),
                                           true_residual(fx, bl, zero.data(), fx.y.x()),
                                           true_residual(fx, bl, f, fx.z.x())};
      if (coupled) {
        const double all = std::sqrt(truth[0] * truth[0] + truth[1] * truth[1] +
                                     truth[2] * truth[2]);
        for (const ksp_monitor_t& r : res) EXPECT_NEAR(r.res_final, all, 1e-3 * all);
      } else {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(res[c].res_final, truth[c], 1e-3 * truth[c]);
        EXPECT_EQ(res[1].iter, 0);
      }
      for (int c = 0; c < 3; ++c) {
        EXPECT_LE(res[c].res_final, res[c].res_start);
        // The zero component of the side-by-side solve is solved at its start.
        EXPECT_EQ(res[c].converged, !singular || (!coupled && c == 1));
      }
    }
}

TEST(TrueResidual, SettleKeepsNoIterateWorseThanTheStart) {
  // The verdict on an iterate from its true residual: kept at or below the start residual,
  // else the zero start again and not converged; NaN stays NaN so that the owner stops.
  cg_t s;
  s.init(4, 10, nullptr, std::nullopt, 1e-8);
  struct row {
    double true_res;
    int32_t iter;
    bool kept;
    double reported;  // NaN: not a number
    bool converged;
  };
  const double nan = std::nan("");
  for (const row& r : std::vector<row>{{1e-9, 5, true, 1e-9, true},
                                       {1e-7, 5, true, 1e-7, false},
                                       {1e-9, 10, true, 1e-9, true},  // at the limit
                                       {1.0, 5, true, 1.0, false},
                                       {1.5, 5, false, 1.0, false},
                                       {2e-9, 5, false, 1e-9, true},  // start 1e-9 below
                                       {nan, 5, false, nan, false}}) {
    SCOPED_TRACE(std::to_string(r.true_res) + " after " + std::to_string(r.iter));
    ksp_monitor_t res;
    res.res_start = r.true_res == 2e-9 ? 1e-9 : 1.0;
    vec x = {1.0, 2.0, 3.0, 4.0};
    s.settle(res, r.iter, r.true_res, x.data(), 4);
    EXPECT_EQ(res.iter, r.iter);
    EXPECT_EQ(x[3], r.kept ? 4.0 : 0.0);
    EXPECT_EQ(x[0], r.kept ? 1.0 : 0.0);
    if (std::isnan(r.reported))
      EXPECT_TRUE(std::isnan(res.res_final));
    else
      EXPECT_EQ(res.res_final, r.reported);
    EXPECT_EQ(res.converged, r.converged);
  }
}

TEST(TrueResidual, TolerancesBelowWhatDoublesCarryEndAtTheFloor) {
  // A tolerance far below the accuracy a solve reaches, down to where the squares of its
  // residuals underflow: every solver stops at its best iterate, well inside its limit, with a
  // finite true residual, as at 1e-30. Before, "cg" + "jacobi" at 1e-200 went on until its
  // inner products were 0 / 0, and the NaN iterate was reported as a divergence.
  boxes b;
  poisson_fixture& fx = b.fx;
  const int32_t limit = 20000;
  for (const char* solver : {"cg", "pipecg", "cacg", "gmres", "bicgstab", "coupled_cg"})
    for (const double tol : {1e-200, 1e-320}) {
      SCOPED_TRACE(std::string(solver) + " at " + std::to_string(std::log10(tol)));
      std::unique_ptr<ksp_t> s;
      {
        captured_log quiet;  // the warning of cacg
        krylov_solver_factory(s, fx.n, solver, limit, tol, &b.pc);
        quiet.finish();
      }
      captured_log quiet;  // a BiCGStab breakdown's warning
      const std::array<ksp_monitor_t, 3> all =
          s->solve_coupled(*fx.ax, fx.x, fx.y, fx.z, fx.f.data(), fx.f.data(), fx.f.data(),
                           fx.n, fx.coef, fx.blst, fx.blst, fx.blst, fx.chain.gs);
      quiet.finish();
      const ksp_monitor_t& res = all[0];
      EXPECT_TRUE(std::isfinite(res.res_final));
      EXPECT_FALSE(res.converged);
      EXPECT_LT(res.iter, limit);
      EXPECT_LE(res.res_final, 1e-10);
      for (int32_t i = 0; i < fx.n; ++i) ASSERT_TRUE(std::isfinite(fx.x.x()[i]));
      // coupled_cg reports the residual of the three components together.
      double truth = 0.0;
      for (field_t* u : {&fx.x, &fx.y, &fx.z}) {
        const double t = true_residual(fx, fx.blst, fx.f.data(), u->x());
        truth += t * t;
      }
      truth = std::string(solver) == "coupled_cg" ? std::sqrt(truth)
                                                  : true_residual(fx, fx.blst, fx.f.data(),
                                                                  fx.x.x());
      EXPECT_NEAR(res.res_final, truth, 1e-3 * truth);
    }
}
