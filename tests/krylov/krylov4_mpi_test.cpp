// GMRES, pipelined CG, communication-avoiding CG and BiCGStab on the Poisson fixture,
// serially and across ranks: convergence, immediate return, independent component solves,
// non-symmetric systems, and what is particular to each (restarts and breakdown, the one
// non-blocking reduction, s-step counts and the warning, the breakdown stops).
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "gs/gather_scatter.hpp"
#include "krylov/bcknd/cpu/bicgstab.hpp"
#include "krylov/bcknd/cpu/cacg.hpp"
#include "krylov/bcknd/cpu/cg.hpp"
#include "krylov/bcknd/cpu/gmres.hpp"
#include "krylov/bcknd/cpu/pipecg.hpp"
#include "krylov/krylov_fctry.hpp"
#include "math/math.hpp"
#include "mpi_counters.hpp"
#include "solver_checks.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"

using namespace vork;
using test::mpi_counters;
using test::captured_log;
using test::global_max_abs;
using test::iteration_lines;
using test::poisson_fixture;
using test::poisson_options;
using vec = std::vector<double>;

namespace {

const poisson_options box{.nx = 3, .ny = 2, .nz = 2, .lx = 5};

// The Helmholtz operator plus a convection-like term along r, beta B du/dr: not symmetric.
class convected_ax_t final : public ax_t {
 public:
  convected_ax_t(const ax_t& h, double b) : helm(h), beta(b) {}
  void compute(double* w, const double* u, const coef_t& coef, const mesh_t& msh,
               const space_t& Xh) const override {
    helm.compute(w, u, coef, msh, Xh);
    const int32_t lx = Xh.lx, nel = msh.nelv;
    const double* D = Xh.deriv_x.data();
    for (int32_t e = 0; e < nel; ++e)
      for (int32_t jk = 0; jk < lx * lx; ++jk)
        for (int32_t i = 0; i < lx; ++i) {
          const int64_t base = static_cast<int64_t>(lx) * (jk + static_cast<int64_t>(lx) * lx * e);
          double d = 0.0;
          for (int32_t l = 0; l < lx; ++l) d += D[i + lx * l] * u[base + l];
          w[base + i] += beta * coef.B[base + i] * d;
        }
  }
  void compute_vector(double*, double*, double*, const double*, const double*, const double*,
                      const coef_t&, const mesh_t&, const space_t&) const override {}
  const ax_t& helm;
  double beta;
};

// w = scale d u point by point, d = 1e-6 (1 + (a + b + c) mod k) at point (a, b, c) of an
// lx = 5 element: on one element (no shared points) an operator with k distinct eigenvalues
// on the interior points. With an inner operator, w = scale A u instead.
class diag_ax_t final : public ax_t {
 public:
  diag_ax_t(int32_t k_, double scale_, const ax_t* inner_ = nullptr)
      : k(k_), scale(scale_), inner(inner_) {}
  double d(int32_t i) const {
    return k > 0 ? 1e-6 * (1 + (i % 5 + (i / 5) % 5 + (i / 25) % 5) % k) : 1.0;
  }
  void compute(double* w, const double* u, const coef_t& coef, const mesh_t& msh,
               const space_t& Xh) const override {
    ++calls;
    if (inner != nullptr) inner->compute(w, u, coef, msh, Xh);
    const int32_t n = static_cast<int32_t>(coef.B.size());
    for (int32_t i = 0; i < n; ++i) w[i] = scale * (inner != nullptr ? w[i] : d(i) * u[i]);
  }
  void compute_vector(double*, double*, double*, const double*, const double*, const double*,
                      const coef_t&, const mesh_t&, const space_t&) const override {}
  int32_t k;
  double scale;
  const ax_t* inner;
  mutable long calls = 0;
};

// sqrt(sum mult (f - A u)^2) / sqrt(volume) under any operator.
double true_residual(poisson_fixture& fx, const ax_t& ax, const double* f, const double* u) {
  vec w(fx.n);
  ksp_t::apply_operator(ax, w.data(), u, fx.coef, fx.x, fx.chain.gs, fx.blst, fx.n);
  for (int32_t i = 0; i < fx.n; ++i) w[i] = f[i] - w[i];
  return std::sqrt(glsc3(w.data(), w.data(), fx.coef.mult.data(), fx.n) / fx.coef.volume);
}

std::unique_ptr<ksp_t> make_solver(const char* name, int32_t n, int32_t max_iter, double tol,
                                   bool monitor = false) {
  std::unique_ptr<ksp_t> s;
  test::stdio_capture quiet;  // the warning of "cacg"
  krylov_solver_factory(s, n, name, max_iter, tol, nullptr, monitor);
  quiet.finish();
  return s;
}

const char* const four[] = {"gmres", "pipecg", "cacg", "bicgstab"};

}  // namespace

TEST(Krylov4, SolvePoisson) {
  poisson_fixture fx;
  fx.build(box);
  for (const char* name : four) {
    SCOPED_TRACE(name);
    auto s = make_solver(name, fx.n, 500, 1e-9);
    std::fill(fx.x.x(), fx.x.x() + fx.n, 5.0);
    const ksp_monitor_t res =
        s->solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    EXPECT_TRUE(res.converged);
    EXPECT_LE(res.res_final, 1e-9);
    EXPECT_GT(res.iter, 10);
    EXPECT_LE(fx.residual_norm(fx.x.x()), 1e-8);
    EXPECT_LT(fx.max_error(fx.x.x()), 1e-4);
    vec zero(fx.n, 0.0);
    EXPECT_NEAR(res.res_start, fx.residual_norm(zero.data()), 1e-14);
  }
}

TEST(Krylov4, ZeroRightHandSideAndComponents) {
  // f = 0 returns at once (GMRES opens its monitor section before it measures the residual,
  // so it writes an empty one); the coupled form solves x, y, z independently, in order.
  poisson_fixture fx;
  fx.build(box);
  const vec zero(fx.n, 0.0);
  vec f2(fx.f);
  for (double& v : f2) v *= 2.0;
  for (const char* name : four) {
    SCOPED_TRACE(name);
    auto s = make_solver(name, fx.n, 500, 1e-9, true);
    std::fill(fx.x.x(), fx.x.x() + fx.n, 5.0);
    captured_log log;
    const ksp_monitor_t res =
        s->solve(*fx.ax, fx.x, zero.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    const std::string text = log.finish();
    EXPECT_EQ(res.iter, 0);
    EXPECT_EQ(res.res_start, 0.0);
    EXPECT_EQ(res.res_final, 0.0);
    EXPECT_TRUE(res.converged);
    EXPECT_EQ(global_max_abs(fx.x.x(), fx.n), 0.0);
    if (pe_rank == 0) {
      EXPECT_EQ(iteration_lines(text), 0);
      EXPECT_EQ(text.find("Krylov monitor") != std::string::npos, std::string(name) == "gmres")
          << text;
    }

    s->monitor = false;
    const auto r3 = s->solve_coupled(*fx.ax, fx.x, fx.y, fx.z, fx.f.data(), zero.data(),
                                     f2.data(), fx.n, fx.coef, fx.blst, fx.blst, fx.blst,
                                     fx.chain.gs);
    EXPECT_TRUE(r3[0].converged);
    EXPECT_GT(r3[0].iter, 0);
    EXPECT_EQ(r3[1].iter, 0);
    EXPECT_EQ(r3[1].res_start, 0.0);
    EXPECT_TRUE(r3[2].converged);
    EXPECT_NEAR(r3[2].res_start, 2.0 * r3[0].res_start, 1e-14);
    EXPECT_EQ(global_max_abs(fx.y.x(), fx.n), 0.0);
    vec d(fx.n);
    for (int32_t i = 0; i < fx.n; ++i) d[i] = fx.z.x()[i] - 2.0 * fx.x.x()[i];
    EXPECT_LT(global_max_abs(d.data(), fx.n), 1e-6);
  }
}

TEST(Krylov4, NonSymmetricSystems) {
  poisson_fixture fx;
  fx.build(box);
  convected_ax_t conv(*fx.ax, 0.5);
  for (const char* name : {"gmres", "bicgstab"}) {
    SCOPED_TRACE(name);
    auto s = make_solver(name, fx.n, 1000, 1e-9);
    const ksp_monitor_t res =
        s->solve(conv, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    EXPECT_TRUE(res.converged);
    EXPECT_LE(true_residual(fx, conv, fx.f.data(), fx.x.x()), 1e-8);
    // It is a different system: the Poisson residual of this x is far from zero.
    EXPECT_GT(fx.residual_norm(fx.x.x()), 1e-3);
  }
}

TEST(Gmres, RestartsFromTheTrueResidual) {
  // More than 30 iterations: each restart applies the operator once more for the true
  // residual; res_start stays that of the first cycle.
  poisson_fixture fx;
  fx.build(box);
  diag_ax_t counting(0, 1.0, fx.ax.get());
  gmres_t g;
  EXPECT_EQ(g.restart_length, 30);
  g.init(fx.n, 500, nullptr, std::nullopt, 1e-9);
  const std::size_t n = static_cast<std::size_t>(fx.n);
  EXPECT_EQ(g.z.size() + g.v.size() + g.w.size() + g.r.size(), 2 * 30 * n + 2 * n);
  const ksp_monitor_t res =
      g.solve(counting, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  ASSERT_TRUE(res.converged);
  ASSERT_GT(res.iter, 60);
  const int32_t cycles = (res.iter + 29) / 30;
  // And once at the end for the true residual of the result.
  EXPECT_EQ(counting.calls, res.iter + cycles - 1 + 1);
  vec zero(fx.n, 0.0);
  EXPECT_NEAR(res.res_start, fx.residual_norm(zero.data()), 1e-14);
  EXPECT_LE(fx.residual_norm(fx.x.x()), 1e-8);

  // A limit below 30: the one cycle adds its correction; its estimate is the true residual.
  // The incoming x never matters.
  vec first;
  for (double start : {0.0, 7.0}) {
    std::fill(fx.x.x(), fx.x.x() + fx.n, start);
    const ksp_monitor_t part =
        g.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs, 10);
    EXPECT_EQ(part.iter, 10);
    EXPECT_FALSE(part.converged);
    EXPECT_NEAR(fx.residual_norm(fx.x.x()), part.res_final, 1e-8 * part.res_start);
    if (first.empty()) {
      first.assign(fx.x.x(), fx.x.x() + fx.n);
    } else if (pe_size <= 2) {  // beyond one peer the gather-scatter sums in arrival order
      EXPECT_TRUE(std::equal(first.begin(), first.end(), fx.x.x()));
    } else {
      vec d(fx.n);
      for (int32_t i = 0; i < fx.n; ++i) d[i] = fx.x.x()[i] - first[i];
      EXPECT_LE(global_max_abs(d.data(), fx.n), 1e-12 * global_max_abs(first.data(), fx.n));
    }
  }
}

TEST(Gmres, BreakdownEndsWithTheExactSolution) {
  // One element, identity preconditioner, an operator with k distinct eigenvalues: the
  // Krylov space is exhausted in iteration k, which writes no monitor line; res_final is the
  // estimate of iteration k - 1 (0 for k = 1). The eigenvalues are small, so that the
  // orthogonalised vector of iteration k falls below 2^-52 in absolute terms.
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 1, .ny = 1, .nz = 1, .lx = 5});
  vec f(fx.n, 1.0);
  fx.blst.apply_scalar_array(f.data(), fx.n);
  for (int32_t k : {1, 3, 5}) {
    SCOPED_TRACE("k " + std::to_string(k));
    diag_ax_t diag(k, 1.0);
    gmres_t g;
    g.init(fx.n, 100, nullptr, std::nullopt, 0.0, true);
    captured_log log;
    const ksp_monitor_t res =
        g.solve(diag, fx.x, f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    const std::string text = log.finish();
    EXPECT_EQ(res.iter, k);
    if (pe_rank == 0) EXPECT_EQ(iteration_lines(text), k - 1) << text;
    if (k == 1) {
      // The estimate is 0; the true residual of the exact solution is rounding, which the
      // tolerance 0 does not pass.
      EXPECT_LE(res.res_final, 1e-14 * res.res_start);
      EXPECT_NEAR(res.res_final, true_residual(fx, diag, f.data(), fx.x.x()),
                  1e-3 * res.res_final);
      EXPECT_FALSE(res.converged);
    } else {
      EXPECT_GT(res.res_final, 0.0);
      EXPECT_FALSE(res.converged);
    }
    for (int32_t i = 0; i < fx.n; ++i)
      EXPECT_NEAR(fx.x.x()[i], f[i] / diag.d(i), 1e-12 * (f[i] / diag.d(i))) << i;
  }
}

TEST(Pipecg, OneNonBlockingReductionPerIterationAndCgAgreement) {
  // A tolerance between CG's residual after a iterations and the smallest before: CG
  // converges in iteration a and pipecg, whose iteration i measures the residual of the update
  // before, in a + 1, with the same x. a = 7: pipecg stops right after a full block of seven;
  // the first a from 10 on that a tolerance can single out: in mid-block.
  poisson_fixture fx;
  fx.build(box);
  cg_t cg;
  cg.init(fx.n, 500, nullptr, std::nullopt, 0.0);
  auto cg_residual = [&](int32_t k) {
    return cg.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs, k)
        .res_final;
  };
  vec res_cg(20);
  for (int32_t k = 1; k < 20; ++k) res_cg[k] = cg_residual(k);
  auto lowest_before = [&](int32_t a) {
    return *std::min_element(res_cg.begin() + 1, res_cg.begin() + a);
  };
  int32_t mid = 10;
  while (res_cg[mid] >= lowest_before(mid)) ++mid;
  ASSERT_LT(mid, 14);
  for (int32_t a : {7, mid}) {
    SCOPED_TRACE("CG iterations " + std::to_string(a));
    ASSERT_LT(res_cg[a], lowest_before(a));
    const double tol = std::sqrt(lowest_before(a) * res_cg[a]);
    cg.abs_tol = tol;
    const ksp_monitor_t rc =
        cg.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    ASSERT_EQ(rc.iter, a);
    const vec x_cg(fx.x.x(), fx.x.x() + fx.n);

    pipecg_t pcg;
    pcg.init(fx.n, 500, nullptr, std::nullopt, tol, true);
    mpi_counters.reset();
    captured_log log;
    const ksp_monitor_t rp =
        pcg.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    const test::mpi_counters_t counts = mpi_counters;
    const std::string text = log.finish();
    EXPECT_EQ(rp.iter, a + 1);
    EXPECT_TRUE(rp.converged);
    // The start and the true residual of the result; the iterations reduce without blocking.
    EXPECT_EQ(counts.allreduce, 2);
    EXPECT_EQ(counts.counts[0], 1);
    EXPECT_EQ(counts.counts[1], 1);
    EXPECT_EQ(counts.iallreduce, a + 1);
    EXPECT_EQ(counts.iallreduce_other, 0);
    EXPECT_EQ(counts.wait, a + 1);
    if (pe_rank == 0) EXPECT_EQ(iteration_lines(text), a + 1);
    vec d(fx.n);
    for (int32_t i = 0; i < fx.n; ++i) d[i] = fx.x.x()[i] - x_cg[i];
    EXPECT_LE(global_max_abs(d.data(), fx.n), 1e-10 * global_max_abs(x_cg.data(), fx.n));
  }

  pipecg_t pcg;
  pcg.init(fx.n, 5, nullptr, std::nullopt, 1e-9);
  const ksp_monitor_t lim =
      pcg.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  EXPECT_EQ(lim.iter, 5);
  EXPECT_FALSE(lim.converged);
  // Five updates were made: the residual of x is that after five CG iterations.
  EXPECT_NEAR(fx.residual_norm(fx.x.x()), cg_residual(5), 1e-9 * lim.res_start);
}

TEST(Cacg, WarningOnRankZeroOncePerInit) {
  cacg_t c;
  for (int round = 0; round < 2; ++round) {
    test::stdio_capture cap;
    c.init(10, 5);
    const auto out = cap.finish();
    EXPECT_EQ(out.out, pe_rank == 0 ? " *** WARNING: Communication Avoiding CG chosen, be aware "
                                      "of potential instabilities ***\n"
                                    : "");
  }
}

TEST(Cacg, StepsOfFourAndTwoReductionsEach) {
  poisson_fixture fx;
  fx.build(box);
  cacg_t c;
  {
    test::stdio_capture quiet;
    c.init(fx.n, 500, nullptr, std::nullopt, 1e-9);
    quiet.finish();
  }
  mpi_counters.reset();
  const ksp_monitor_t res =
      c.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  const test::mpi_counters_t counts = mpi_counters;
  EXPECT_TRUE(res.converged);
  EXPECT_EQ(res.iter % 4, 0);
  EXPECT_LE(fx.residual_norm(fx.x.x()), 1e-8);
  const int32_t outer = res.iter / 4;
  // The start, two per outer step, the true residual of the result.
  ASSERT_EQ(counts.allreduce, 1 + 2 * outer + 1);
  EXPECT_EQ(counts.counts[0], 1);
  for (int32_t o = 0; o < outer; ++o) {
    EXPECT_EQ(counts.counts[1 + 2 * o], 153);
    EXPECT_EQ(counts.counts[2 + 2 * o], 1);
  }

  // The limit is tested before an outer iteration only; a residual at abs_tol stops (the
  // records hold true residuals; the recursive one the loop tests is within 1e-3 of it).
  // (Not after 4 iterations: that iterate's residual is above the start's, and the solve
  // returns the start.)
  const double r8 = c.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs, 8)
                        .res_final;
  const double r12 =
      c.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs, 12).res_final;
  struct row {
    const char* what;
    int32_t max_iter;
    std::optional<int32_t> niter;
    double abs_tol;
    int32_t iter;
    bool converged;
  };
  for (const row& r : std::vector<row>{{"residual at abs_tol", 500, std::nullopt, r8 * (1 + 1e-3), 8, true},
                                       {"limit of 10, passed at 12", 10, std::nullopt, r12, 12, true},
                                       {"limit of 10", 10, std::nullopt, 1e-12, 12, false},
                                       {"niter 0", 500, 0, 1e-9, 0, false}}) {
    SCOPED_TRACE(r.what);
    c.max_iter = r.max_iter;
    c.abs_tol = r.abs_tol;
    std::fill(fx.x.x(), fx.x.x() + fx.n, 2.0);
    const ksp_monitor_t k =
        c.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs, r.niter);
    EXPECT_EQ(k.iter, r.iter);
    if (r.iter > 0) EXPECT_EQ(k.converged, r.converged);
    if (r.iter == 0) {
      // The true residual of the zero start: the start residual summed in another order.
      EXPECT_NEAR(k.res_final, k.res_start, 1e-14 * k.res_start);
      EXPECT_EQ(global_max_abs(fx.x.x(), fx.n), 0.0);
    }
  }
}

TEST(Cacg, BasisMatrixShiftsEachBlock) {
  std::vector<double> T(17 * 17, 7.0);
  cacg_construct_basis_matrix(T.data(), 4);
  for (int32_t j = 0; j < 17; ++j)
    for (int32_t i = 0; i < 17; ++i) {
      const bool one = (j <= 7 && i == j + 1) || (j >= 9 && j <= 15 && i == j + 1);
      EXPECT_EQ(T[i + 17 * j], one ? 1.0 : 0.0) << i << "," << j;
    }
}

TEST(Bicgstab, ScaledRightHandSideAndNegativeOmega) {
  poisson_fixture fx;
  fx.build(box);
  bicgstab_t b;
  b.init(fx.n, 50, nullptr, std::nullopt, 0.0);
  {
    // The breakdown test on rho is relative to |r| |f|: a right-hand side scaled by 2^-30
    // (its r.f soon far below 2^-52) is solved as the unscaled one, to the bit after scaling
    // back. An absolute test stopped it with a rho failure.
    const double scale = std::ldexp(1.0, -30);
    vec small(fx.n);
    for (int32_t i = 0; i < fx.n; ++i) small[i] = fx.f[i] * scale;
    const ksp_monitor_t big =
        b.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    const vec x(fx.x.x(), fx.x.x() + fx.n);
    const ksp_monitor_t tiny =
        b.solve(*fx.ax, fx.x, small.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    EXPECT_EQ(tiny.iter, big.iter);
    EXPECT_EQ(tiny.res_final, big.res_final * scale);
    int32_t differ = 0;
    for (int32_t i = 0; i < fx.n; ++i) differ += fx.x.x()[i] != x[i] * scale;
    MPI_Allreduce(MPI_IN_PLACE, &differ, 1, MPI_INT32_T, MPI_SUM, vork_comm);
    EXPECT_EQ(differ, 0);
  }
  // The negated stiffness: omega = -(K s, s) / (K s, K s) < 0 in every iteration, a step like
  // any other. It once stopped the run with an omega failure; now it solves -K x = f.
  b.init(fx.n, 200, nullptr, std::nullopt, 1e-11);
  diag_ax_t negated(0, -1.0, fx.ax.get());
  const ksp_monitor_t neg =
      b.solve(negated, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  EXPECT_TRUE(neg.converged);
  EXPECT_LE(neg.res_final, 1e-11);
  EXPECT_NEAR(neg.res_final, true_residual(fx, negated, fx.f.data(), fx.x.x()), 1e-15);
  vec minus(fx.n);
  for (int32_t i = 0; i < fx.n; ++i) minus[i] = -fx.x.x()[i];
  EXPECT_LT(fx.max_error(minus.data()), 1e-2);  // the discretisation error of the fixture
}

// The solve stops at the absolute tolerance it is given, also 1e-4 of the 1e-9 relative
// to the start residual (rel_tol's default) at which it once stopped: the true residual of
// the result is below it, and more iterations are taken than to 1e-9 relative.
TEST(Bicgstab, StopsAtTheAbsoluteToleranceOnly) {
  poisson_fixture fx;
  fx.build(box);
  vec zero(fx.n, 0.0);
  const double r0 = fx.residual_norm(zero.data());
  bicgstab_t b;
  b.init(fx.n, 500, nullptr, std::nullopt, 1e-9 * r0);
  const ksp_monitor_t loose =
      b.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  ASSERT_TRUE(loose.converged);
  const double tol = 1e-13 * r0;
  b.init(fx.n, 500, nullptr, std::nullopt, tol);
  const ksp_monitor_t tight =
      b.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  EXPECT_TRUE(tight.converged);
  EXPECT_LE(tight.res_final, tol);
  EXPECT_NEAR(tight.res_final, fx.residual_norm(fx.x.x()), 1e-3 * tol);
  EXPECT_GT(tight.iter, loose.iter);
  // A relative tolerance given to init is not read.
  b.init(fx.n, 500, nullptr, 1e-3, tol);
  const ksp_monitor_t rel =
      b.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  EXPECT_EQ(rel.iter, tight.iter);
  EXPECT_EQ(rel.res_final, tight.res_final);
}

namespace {

// w = M u on three interior points of a one-element box (M a 3 x 3 matrix, row by row), 0 at
// every other point: systems small enough to follow BiCGStab by hand.
class block_ax_t final : public ax_t {
 public:
  explicit block_ax_t(std::array<double, 9> m_) : m(m_) {}
  static constexpr int32_t at[3] = {31, 32, 33};  // points (1, 1, 1), (2, 1, 1), (3, 1, 1)
  void compute(double* w, const double* u, const coef_t& coef, const mesh_t&,
               const space_t&) const override {
    const int32_t n = static_cast<int32_t>(coef.B.size());
    for (int32_t i = 0; i < n; ++i) w[i] = 0.0;
    if (n == 0) return;
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t j = 0; j < 3; ++j) w[at[i]] += m[3 * i + j] * u[at[j]];
  }
  void compute_vector(double*, double*, double*, const double*, const double*, const double*,
                      const coef_t&, const mesh_t&, const space_t&) const override {}
  std::array<double, 9> m;
};

}  // namespace

// A breakdown ends the solve, not the run: the solve returns the iterate it has, with its
// true residual as res_final, counted as not converged above the tolerance; the next solve
// runs as ever. f = e1 on the three points, identity preconditioner:
// - rho: M = [1 1 1; 1 2 0; -1 0 3] gives alpha = 1, s = (0, -1, 1), t = (0, -2, 3),
//   omega = 5/13, x = (1, -5/13, 5/13), r = (0, -3/13, -2/13) with (r, f) = 0 in iteration 2;
// - alpha: the cyclic shift, (f, A f) = 0 in iteration 1: x stays 0;
// - omega: M = [2 0 0; 1 0 1; 0 1 1] gives s = (0, -1/2, 0) and t = (0, 0, -1/2) orthogonal
//   to it in iteration 1: the half step x = (1/2, 0, 0) is taken, residual |s| = 1/2; with
//   M = [2 0 0; 1 0 0; 0 0 1], t = 0 and the same half step.
TEST(Bicgstab, BreakdownEndsTheSolveWithItsIterate) {
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 1, .ny = 1, .nz = 1, .lx = 5});
  const double vol = fx.coef.volume;
  struct row {
    const char* what;
    std::array<double, 9> m;
    int32_t iter;
    std::array<double, 3> x;
    double res;  // |f - M x|, unnormalised
  };
  const std::vector<row> rows = {
      {"Bi-CGStab rho failure in iteration 2",
       {1, 1, 1, 1, 2, 0, -1, 0, 3}, 2, {1, -5.0 / 13, 5.0 / 13}, std::sqrt(13.0) / 13},
      {"Bi-CGStab alpha failure in iteration 1", {0, 0, 1, 1, 0, 0, 0, 1, 0}, 1, {0, 0, 0}, 1},
      {"Bi-CGstab omega failure in iteration 1", {2, 0, 0, 1, 0, 1, 0, 1, 1}, 1, {0.5, 0, 0},
       0.5},
      {"Bi-CGstab omega failure in iteration 1", {2, 0, 0, 1, 0, 0, 0, 0, 1}, 1, {0.5, 0, 0},
       0.5},
  };
  vec f(fx.n, 0.0);
  if (fx.n > 0) f[block_ax_t::at[0]] = 1.0;
  bicgstab_t b;
  b.init(fx.n, 20, nullptr, std::nullopt, 1e-12);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    block_ax_t ax(r.m);
    test::stdio_capture out;
    const ksp_monitor_t res = b.solve(ax, fx.x, f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    const std::string text = out.finish().out;
    if (pe_rank == 0)
      EXPECT_EQ(text, std::string(" *** WARNING: ") + r.what +
                          ": the solve ends with its last iterate ***\n");
    else
      EXPECT_EQ(text, "");
    EXPECT_EQ(res.iter, r.iter);
    EXPECT_FALSE(res.converged);
    EXPECT_NEAR(res.res_start, 1.0 / std::sqrt(vol), 1e-15 / std::sqrt(vol));
    EXPECT_NEAR(res.res_final, r.res / std::sqrt(vol), 1e-15 / std::sqrt(vol));
    if (fx.n > 0) {
      for (int32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(fx.x.x()[block_ax_t::at[i]], r.x[i], 1e-15) << i;
      double rest = 0.0;
      for (int32_t i = 0; i < fx.n; ++i)
        if (i < 31 || i > 33) rest = std::max(rest, std::abs(fx.x.x()[i]));
      EXPECT_EQ(rest, 0.0);
    }
  }
  // The same solver then solves a diagonal system as ever.
  block_ax_t diag({2, 0, 0, 0, 4, 0, 0, 0, 8});
  const ksp_monitor_t ok = b.solve(diag, fx.x, f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  EXPECT_TRUE(ok.converged);
  if (fx.n > 0) EXPECT_NEAR(fx.x.x()[block_ax_t::at[0]], 0.5, 1e-15);
}


TEST(Bicgstab, HalfStepExitAndThresholds) {
  poisson_fixture fx;
  fx.build(box);
  // A tolerance just above |s| of iteration 1 (identity preconditioner:
  // alpha = (f, f) / (f, A f), s = f - alpha A f): the half step passes with x = alpha f and
  // writes the monitor line of its iteration, as every iteration does. Here |s| is above |r0|, the iterate worse than the zero start:
  // the solve returns the start and reports its residual, below the tolerance.
  vec af(fx.n);
  ksp_t::apply_operator(*fx.ax, af.data(), fx.f.data(), fx.coef, fx.x, fx.chain.gs, fx.blst,
                        fx.n);
  const double* mult = fx.coef.mult.data();
  const double alpha = glsc3(fx.f.data(), mult, fx.f.data(), fx.n) /
                       glsc3(fx.f.data(), mult, af.data(), fx.n);
  vec s(fx.n);
  for (int32_t i = 0; i < fx.n; ++i) s[i] = fx.f[i] - alpha * af[i];
  const double s_norm = std::sqrt(glsc3(s.data(), mult, s.data(), fx.n) / fx.coef.volume);
  vec zero(fx.n, 0.0);
  const double r0 = fx.residual_norm(zero.data());
  bicgstab_t b;
  b.init(fx.n, 50, nullptr, std::nullopt, 1.001 * s_norm, true);
  captured_log log;
  const ksp_monitor_t half =
      b.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  const std::string text = log.finish();
  EXPECT_EQ(half.iter, 1);
  ASSERT_GT(s_norm, r0);
  EXPECT_EQ(global_max_abs(fx.x.x(), fx.n), 0.0);
  EXPECT_EQ(half.res_final, half.res_start);
  EXPECT_NEAR(half.res_start, r0, 1e-12 * r0);
  EXPECT_TRUE(half.converged);
  if (pe_rank == 0) EXPECT_EQ(iteration_lines(text), 1) << text;

  // A tolerance of 1e-3 times the start residual: the first iteration whose residual is
  // below it ends the solve; six reductions per full iteration.
  b.init(fx.n, 100, nullptr, std::nullopt, 1e-3 * r0);
  const ksp_monitor_t rel =
      b.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  EXPECT_LT(rel.iter, 100);
  EXPECT_TRUE(rel.converged);
  EXPECT_LT(rel.res_final, 1e-3 * rel.res_start);
  const ksp_monitor_t before =
      b.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs, rel.iter - 1);
  EXPECT_GE(before.res_final, 1e-3 * rel.res_start);
  mpi_counters.reset();
  const ksp_monitor_t lim =
      b.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs, 3);
  EXPECT_EQ(lim.iter, 3);
  EXPECT_FALSE(lim.converged);
  EXPECT_EQ(mpi_counters.allreduce, 1 + 6 * 3 + 1);  // and the true residual of the result
}
