// Chebyshev iteration on the Poisson fixture, serially and across ranks: the bounds of the
// first solve only, the caller's random stream left alone, the steps against the recurrence
// written out here (preconditioner or Schwarz smoother), the one-step cases, the coupled
// form, and the inert device twin.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/rng.hpp"
#include "krylov/bcknd/cpu/cheby.hpp"
#include "krylov/bcknd/device/cheby_device.hpp"
#include "math/math.hpp"
#include "math/schwarz.hpp"
#include "mpi_counters.hpp"
#include "solver_checks.hpp"
#include "support/amg_box.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"
#include "support/self_comm.hpp"

using namespace vork;
using test::coord_pc_t;
using test::global_max_abs;
using test::mpi_counters;
using test::poisson_fixture;
using test::poisson_options;
using vec = std::vector<double>;
using smoother = std::function<void(double* out, double* in)>;

namespace {

const poisson_options box{.nx = 3, .ny = 2, .nz = 2, .lx = 4};

// The steps as the iteration is defined: x += S r / theta, then m - 1 Chebyshev steps with
// the residual formed anew from f.
vec recurrence(poisson_fixture& fx, const smoother& S, double theta, double delta, vec x,
               const vec& f, int32_t m, bool zero_guess) {
  const int32_t n = fx.n;
  vec w(n), r(n), d(n);
  if (zero_guess) {
    r = f;
  } else {
    fx.apply(w.data(), x.data());
    for (int32_t i = 0; i < n; ++i) r[i] = f[i] - w[i];
  }
  S(d.data(), r.data());
  for (int32_t i = 0; i < n; ++i) {
    d[i] = d[i] * (1.0 / theta);
    x[i] = x[i] + d[i];
  }
  const double sigma = theta / delta;
  double rho = 1.0 / sigma;
  for (int32_t k = 2; k <= m; ++k) {
    const double rho_new = 1.0 / (2.0 * sigma - rho);
    const double alpha = rho_new * rho, beta = 2.0 * rho_new / delta;
    rho = rho_new;
    fx.apply(w.data(), x.data());
    for (int32_t i = 0; i < n; ++i) r[i] = f[i] - w[i];
    S(w.data(), r.data());
    for (int32_t i = 0; i < n; ++i) {
      d[i] = beta * w[i] + alpha * d[i];
      x[i] = x[i] + d[i];
    }
  }
  return x;
}

// The interval from the Rayleigh quotient of the start vector (no power steps).
void start_bounds(poisson_fixture& fx, const smoother& S, double& theta, double& delta) {
  const int32_t n = fx.n;
  vec d(n), w(n), r(n);
  cheby_power_start(d.data(), n);
  fx.chain.gs.op_vector(d.data(), n, 1);
  fx.blst.apply_scalar_array(d.data(), n);
  fx.apply(w.data(), d.data());
  S(r.data(), w.data());
  const double* mu = fx.coef.mult.data();
  const double lambda = glsc3(d.data(), mu, r.data(), n) / glsc3(d.data(), mu, d.data(), n);
  theta = (1.1 * lambda + lambda / 30.0) / 2.0;
  delta = (1.1 * lambda - lambda / 30.0) / 2.0;
}

// Equal bitwise where the gather-scatter sums in a fixed order (up to two ranks), else to
// rounding.
void expect_same(const double* a, const vec& b, int32_t n) {
  vec d(n);
  for (int32_t i = 0; i < n; ++i) d[i] = a[i] - b[i];
  if (pe_size <= 2)
    EXPECT_EQ(global_max_abs(d.data(), n), 0.0);
  else
    EXPECT_LE(global_max_abs(d.data(), n), 1e-12 * global_max_abs(b.data(), n));
}

}  // namespace

TEST(Cheby, BoundsOnceAndTheCallersStreamUntouched) {
  poisson_fixture fx;
  fx.build(box);
  const std::vector<int32_t> seed = {11, 22, 33, 44, 55, 66, 77, 88};
  rng.put_seed(seed);
  const double plain1 = rng.uniform01();
  const double plain2 = rng.uniform01();

  cheby_t c;
  c.init(fx.n, 5);
  EXPECT_EQ(c.pc, c.ident_pc.get());
  rng.put_seed(seed);
  const double u1 = rng.uniform01();
  mpi_counters.reset();
  c.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  EXPECT_EQ(mpi_counters.allreduce, 150 + 2);
  const double u2 = rng.uniform01();
  EXPECT_EQ(u1, plain1);
  EXPECT_EQ(u2, plain2);
  EXPECT_FALSE(c.recompute_bounds);
  const double theta = c.theta, delta = c.delta;
  EXPECT_GT(theta, delta);
  EXPECT_GT(delta, 0.0);

  // Later solves, also after free and a second init, keep the bounds, the preconditioner and
  // the flags, and make no reduction; nothing is allocated.
  pc_t* held = c.pc;
  c.free();
  EXPECT_EQ(c.pc, held);
  EXPECT_EQ(c.theta, theta);
  EXPECT_TRUE(c.d.empty());
  c.init(fx.n, 8);
  EXPECT_EQ(c.pc, held);
  mpi_counters.reset();
  const long allocated = test::counted_allocations_in(
      [&] { c.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs); });
  EXPECT_EQ(mpi_counters.allreduce, 0);
  EXPECT_EQ(allocated, 0);
  EXPECT_EQ(c.theta, theta);
  EXPECT_EQ(c.delta, delta);

  // Another object built the same way starts from the same vector: the same bounds.
  cheby_t other;
  other.init(fx.n, 5);
  other.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  if (pe_size <= 2) {
    EXPECT_EQ(other.theta, theta);
  } else {
    EXPECT_NEAR(other.theta, theta, 1e-12 * theta);
  }

  // The coupled form estimates once, on x.
  cheby_t coupled;
  coupled.init(fx.n, 3);
  mpi_counters.reset();
  const auto res = coupled.solve_coupled(*fx.ax, fx.x, fx.y, fx.z, fx.f.data(), fx.f.data(),
                                         fx.f.data(), fx.n, fx.coef, fx.blst, fx.blst, fx.blst,
                                         fx.chain.gs);
  EXPECT_EQ(mpi_counters.allreduce, 150 + 2);
  for (const auto& r : res) {
    EXPECT_EQ(r.iter, 3);
    EXPECT_EQ(r.res_start, 0.0);
    EXPECT_EQ(r.res_final, 0.0);
    EXPECT_FALSE(r.converged);
  }
}

// The start vector of a job is the one of one rank drawing for every entry in rank order,
// and the bounds are those of one rank holding the whole mesh: a 2 x 2 x 2 box without walls
// on linear elements, whose four-rank parts are translates of each other (a vector repeated
// rank by rank lacked the modes that differ between them).
TEST(Cheby, StartVectorAndBoundsOfOneRankOnEveryRankCount) {
  const int32_t n = 5;
  vec mine(n);
  cheby_power_start(mine.data(), n);
  vec all(static_cast<size_t>(n) * pe_size);
  MPI_Allgather(mine.data(), n, MPI_DOUBLE, all.data(), n, MPI_DOUBLE, vork_comm);
  {
    const rng_fixed_seed_scope fixed(3901);
    for (double v : all) EXPECT_EQ(v, 10.0 + rng.uniform01());
  }
  auto bounds = [] {
    test::amg_box b(2, 2, 2, 2);
    field_t x;
    x.init_external_dof(b.ch.dof);
    cheby_t c;
    c.init(b.n, 1);
    c.power(*b.ax, x, b.n, b.coef, b.bcs, b.ch.gs);
    return c.theta;
  };
  double whole = 0.0;
  {
    test::self_comm_scope one_rank;
    whole = bounds();
  }
  EXPECT_NEAR(bounds(), whole, 1e-10 * whole);
}

TEST(Cheby, StepsFollowTheRecurrence) {
  poisson_fixture fx;
  fx.build(box);
  coord_pc_t diag(fx.chain.dof, 0.05);
  schwarz_t schwarz;
  {
    test::stdio_capture quiet;
    schwarz.init(fx.chain.Xh, fx.chain.dof, fx.chain.gs, fx.blst, fx.chain.msh);
    quiet.finish();
  }
  vec x0(fx.n);
  for (int32_t i = 0; i < fx.n; ++i) x0[i] = 0.1 * fx.exact[i] * fx.chain.dof.x[i];
  fx.blst.apply_scalar_array(x0.data(), fx.n);

  struct kind {
    const char* what;
    bool use_schwarz;
  };
  for (const kind& k : std::vector<kind>{{"point preconditioner", false}, {"Schwarz", true}}) {
    SCOPED_TRACE(k.what);
    const smoother S = k.use_schwarz
                           ? smoother([&](double* o, double* i) { schwarz.compute(o, i); })
                           : smoother([&](double* o, double* i) { diag.solve(o, i, fx.n); });
    // power_iterations 0: the interval of the start vector's Rayleigh quotient (d, S A d).
    cheby_t c;
    c.init(fx.n, 6, &diag);
    if (k.use_schwarz) c.schwarz = &schwarz;
    c.power_iterations = 0;
    std::fill(fx.x.x(), fx.x.x() + fx.n, 0.0);
    c.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs, 1);
    double theta = 0, delta = 0;
    start_bounds(fx, S, theta, delta);
    EXPECT_NEAR(c.theta, theta, 1e-13 * theta);
    EXPECT_NEAR(c.delta, delta, 1e-13 * delta);

    struct row {
      std::optional<int32_t> niter;
      int32_t steps;
      bool zero_guess;
    };
    for (const row& r : std::vector<row>{{std::nullopt, 6, false},
                                         {1, 1, false},
                                         {0, 1, false},
                                         {-4, 1, false},
                                         {4, 4, true}}) {
      SCOPED_TRACE("steps " + std::to_string(r.steps) + (r.zero_guess ? ", zero guess" : ""));
      std::copy(x0.begin(), x0.end(), fx.x.x());
      c.zero_initial_guess = r.zero_guess;
      const ksp_monitor_t res =
          c.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs, r.niter);
      EXPECT_EQ(res.iter, r.steps);
      EXPECT_FALSE(c.zero_initial_guess);
      expect_same(fx.x.x(), recurrence(fx, S, c.theta, c.delta, x0, fx.f, r.steps, r.zero_guess),
                  fx.n);
    }
  }
}

TEST(Cheby, ReducesThePoissonResidual) {
  poisson_fixture fx;
  fx.build(box);
  coord_pc_t diag(fx.chain.dof, 0.05);
  cheby_t c;
  c.init(fx.n, 60, &diag);
  std::fill(fx.x.x(), fx.x.x() + fx.n, 0.0);
  vec zero(fx.n, 0.0);
  const double r0 = fx.residual_norm(zero.data());
  c.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  const double r60 = fx.residual_norm(fx.x.x());
  c.solve(*fx.ax, fx.x, fx.f.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  const double r120 = fx.residual_norm(fx.x.x());
  EXPECT_LT(r60, 0.5 * r0);
  EXPECT_LT(r120, 0.5 * r60);
}

TEST(ChebyDevice, InertWithoutADeviceBackend) {
  ident_t id;
  cheby_device_t a;
  EXPECT_FATAL(a.init(5, 10, &id, std::nullopt, 1e-3),
               "Attempting to associate to a null device pointer for a non-empty array");
  EXPECT_EQ(a.pc, nullptr);
  EXPECT_EQ(a.abs_tol, 0.0);
  a.free();

  cheby_device_t b;
  b.init(0, 10, &id);
  EXPECT_EQ(b.pc, &id);
  EXPECT_EQ(b.d_d, nullptr);
  EXPECT_EQ(b.gs_event, nullptr);
  poisson_fixture fx;
  fx.build(poisson_options{.nx = 1, .ny = 1, .nz = 1, .lx = 3});
  EXPECT_FATAL(b.solve(*fx.ax, fx.x, fx.f.data(), 0, fx.coef, fx.blst, fx.chain.gs),
               "Array not associated with device");
  EXPECT_TRUE(b.recompute_bounds);
  b.free();
  EXPECT_EQ(b.pc, nullptr);

  cheby_device_t fresh;
  fresh.pc = &id;
  fresh.free();
  EXPECT_EQ(fresh.pc, nullptr);
  EXPECT_EQ(fresh.power_iterations, 150);
  EXPECT_FALSE(fresh.zero_initial_guess);
}
