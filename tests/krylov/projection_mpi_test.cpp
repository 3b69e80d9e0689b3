// Solution projection and velocity projection on the Poisson fixture, serially and across
// ranks: the energy-orthonormal store, the projection of a right-hand side in its span, when
// a step projects and appends, dropped dependent vectors, the log line, the reductions and
// regions, the rebuild (and a vector it must drop), and no allocation after init.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/json_utils.hpp"
#include "common/log.hpp"
#include "common/projection.hpp"
#include "common/projection_vel.hpp"
#include "common/runtime_stats.hpp"
#include "krylov/bcknd/cpu/cg.hpp"
#include "math/math.hpp"
#include "mpi_counters.hpp"
#include "solver_checks.hpp"
#include "support/log_capture.hpp"
#include "support/poisson_fixture.hpp"
#include "time_step_controller.hpp"

using namespace vork;
using test::captured_log;
using test::global_max_abs;
using test::mpi_counters;
using test::poisson_fixture;
using test::poisson_options;
using vec = std::vector<double>;

namespace {

const poisson_options box{.nx = 3, .ny = 2, .nz = 2, .lx = 4};
const std::string dependent = " *** WARNING: New vector not linearly indepependent! ***\n";

// Right-hand side number s of a slowly changing family: B g_s summed and masked.
vec family_rhs(poisson_fixture& fx, int s) {
  vec b(fx.n);
  for (int32_t i = 0; i < fx.n; ++i) {
    const double x = fx.chain.dof.x[i], y = fx.chain.dof.y[i], z = fx.chain.dof.z[i];
    b[i] = fx.coef.B[i] * (1.0 + 0.3 * s * x + 0.1 * s * s * y * z + std::cos(s * x * y));
  }
  fx.chain.gs.op_vector(b.data(), fx.n, 1);
  fx.blst.apply_scalar_array(b.data(), fx.n);
  return b;
}

// 0.5 ((A u, v) + (u, A v)) with fresh operator products.
double energy(poisson_fixture& fx, const double* u, const double* v) {
  vec au(fx.n), av(fx.n);
  fx.apply(au.data(), u);
  fx.apply(av.data(), v);
  const double* mu = fx.coef.mult.data();
  return 0.5 * (glsc3(au.data(), v, mu, fx.n) + glsc3(u, av.data(), mu, fx.n));
}

// One step of the owner's sequence: pre-solve, CG, post-solve; returns the CG iterations.
int32_t step(poisson_fixture& fx, projection_t& proj, cg_t& cg, vec b, int32_t tstep,
             const time_step_controller_t& dt) {
  proj.pre_solving(b.data(), tstep, fx.coef, fx.n, dt);
  const int32_t it =
      cg.solve(*fx.ax, fx.x, b.data(), fx.n, fx.coef, fx.blst, fx.chain.gs).iter;
  proj.post_solving(fx.x.x(), *fx.ax, fx.coef, fx.blst, fx.chain.gs, fx.n, tstep, dt);
  return it;
}

// The Helmholtz operator, counting its calls; mapping the array `zero_for` (when set) to 0.
class counting_ax_t final : public ax_t {
 public:
  explicit counting_ax_t(const ax_t& a) : inner(a) {}
  void compute(double* w, const double* u, const coef_t& coef, const mesh_t& msh,
               const space_t& Xh) const override {
    ++calls;
    if (u == zero_for)
      std::fill(w, w + coef.B.size(), 0.0);
    else
      inner.compute(w, u, coef, msh, Xh);
  }
  void compute_vector(double* au, double* av, double* aw, const double* u, const double* v,
                      const double* w, const coef_t& coef, const mesh_t& msh,
                      const space_t& Xh) const override {
    ++vector_calls;
    inner.compute(au, u, coef, msh, Xh);
    inner.compute(av, v, coef, msh, Xh);
    inner.compute(aw, w, coef, msh, Xh);
  }
  const ax_t& inner;
  const double* zero_for = nullptr;
  mutable long calls = 0, vector_calls = 0;
};

// The Poisson fixture with a CG solver and a store of L vectors (no hold steps) under a fixed
// time step.
struct store_case {
  poisson_fixture fx;
  time_step_controller_t dt;
  cg_t cg;
  projection_t proj;
  explicit store_case(int32_t L, double tol = 1e-11) {
    fx.build(box);
    cg.init(fx.n, 500, nullptr, std::nullopt, tol);
    proj.init(fx.n, L, 0);
  }
  /// Steps 1 .. count with the family's right-hand sides 1 .. count.
  void fill(int count) {
    for (int s = 1; s <= count; ++s) step(fx, proj, cg, family_rhs(fx, s), s, dt);
  }
};

void expect_orthonormal(poisson_fixture& fx, projection_t& p) {
  for (int32_t i = 0; i < p.basis_size; ++i)
    for (int32_t j = 0; j <= i; ++j)
      EXPECT_NEAR(energy(fx, p.x_col(i, fx.n), p.x_col(j, fx.n)), i == j ? 1.0 : 0.0, 1e-12)
          << i << "," << j;
}

}  // namespace

TEST(Projection, OrthonormalStoreAndSpan) {
  store_case sc(4);
  auto& [fx, dt, cg, proj] = sc;
  EXPECT_EQ(proj.hold_steps, 0);
  std::vector<int32_t> iters;
  for (int s = 1; s <= 4; ++s) {
    iters.push_back(step(fx, proj, cg, family_rhs(fx, s), s, dt));
    EXPECT_EQ(proj.basis_size, s);
    expect_orthonormal(fx, proj);
  }
  // A slowly changing right-hand side needs fewer iterations once the store holds vectors.
  EXPECT_LT(iters.back(), iters.front());

  // A right-hand side in the span: b becomes ~0 and x_bar the solution.
  vec b(fx.n);
  const vec x2(proj.x_col(1, fx.n), proj.x_col(1, fx.n) + fx.n);
  fx.apply(b.data(), x2.data());
  const double before = global_max_abs(b.data(), fx.n);
  proj.project_on(b.data(), fx.coef, fx.n);
  EXPECT_LE(global_max_abs(b.data(), fx.n), 1e-12 * before);
  vec d(fx.n);
  for (int32_t i = 0; i < fx.n; ++i) d[i] = proj.x_proj[i] - x2[i];
  EXPECT_LE(global_max_abs(d.data(), fx.n), 1e-11 * global_max_abs(x2.data(), fx.n));
  EXPECT_EQ(proj.vectors_used, 4);

  // A full store restarts with the newest solution alone, normalised.
  step(fx, proj, cg, family_rhs(fx, 5), 5, dt);
  EXPECT_EQ(proj.basis_size, 1);
  expect_orthonormal(fx, proj);
}

TEST(Projection, WhenAStepProjectsAndAppends) {
  poisson_fixture fx;
  fx.build(box);
  cg_t cg;
  cg.init(fx.n, 500, nullptr, std::nullopt, 1e-10);
  const vec b0 = family_rhs(fx, 1);
  struct row {
    const char* what;
    int32_t hold;
    int32_t tstep;
    bool variable;
    int32_t count;      // steps since dt changed
    int32_t stored;     // vectors stored before the step
    bool projects;      // b changed by the pre-solve
    int32_t after;      // basis_size after the post-solve
  };
  const std::vector<row> cases = {
      {"tstep = hold_steps", 2, 2, false, -1, 1, false, 1},
      {"first active step", 2, 3, false, -1, 0, false, 1},
      {"active with a store", 2, 3, false, -1, 1, true, 2},
      {"variable, dt changed now", 2, 9, true, 0, 2, false, 0},
      {"variable, dt changed now, no hold", 0, 9, true, 0, 2, false, 1},
      {"variable, count below hold", 3, 9, true, 2, 1, false, 1},
      {"variable, count at hold", 3, 9, true, 3, 1, true, 2},
      {"variable before the first dt", 0, 9, true, -1, 1, false, 1},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.what);
    time_step_controller_t dt;
    dt.variable_timestep = c.variable;
    dt.steps_since_change = c.count;
    projection_t proj;
    proj.init(fx.n, 3, c.hold);
    // Fill the store with earlier solutions (through always-active fixed steps).
    const int32_t hold = proj.hold_steps;
    proj.hold_steps = 0;
    time_step_controller_t fixed;
    for (int32_t s = 0; s < c.stored; ++s) step(fx, proj, cg, family_rhs(fx, 2 + s), 1, fixed);
    proj.hold_steps = hold;
    ASSERT_EQ(proj.basis_size, c.stored);

    vec b = b0;
    proj.pre_solving(b.data(), c.tstep, fx.coef, fx.n, dt);
    vec d(fx.n);
    for (int32_t i = 0; i < fx.n; ++i) d[i] = b[i] - b0[i];
    EXPECT_EQ(global_max_abs(d.data(), fx.n) > 0.0, c.projects);
    cg.solve(*fx.ax, fx.x, b.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    const vec x_solved(fx.x.x(), fx.x.x() + fx.n);
    proj.post_solving(fx.x.x(), *fx.ax, fx.coef, fx.blst, fx.chain.gs, fx.n, c.tstep, dt);
    EXPECT_EQ(proj.basis_size, c.after);
    if (!c.projects)  // nothing projected, nothing added back
      EXPECT_TRUE(std::equal(x_solved.begin(), x_solved.end(), fx.x.x()));
  }
}

TEST(Projection, AStoreOfAnotherOperatorIsEmptied) {
  // Images A x_i kept from another operator would make the solve answer another system: the
  // result x_bar + d then misses the step's own b by (A - A_old) x_bar. The pre-solve empties
  // such a store (on every rank, whichever rank's coefficients changed) and leaves b alone;
  // asked to rebuild, it rebuilds instead. Either way the step's answer solves its system.
  struct row {
    const char* what;
    std::function<void(coef_t&)> change;
    bool rebuild;
    bool projects;
  };
  const std::vector<row> rows = {
      {"same operator", [](coef_t&) {}, false, true},
      {"other coefficients (time order, step size, properties)",
       [](coef_t& c) {
         for (double& h : c.h1) h *= 1.5;
       },
       false, false},
      {"coefficients changed on rank 0 only",
       [](coef_t& c) {
         if (pe_rank == 0 && !c.h1.empty()) c.h1[0] *= 2.0;
       },
       false, false},
      {"moved mesh", [](coef_t& c) { ++c.generation; }, false, false},
      {"other coefficients, rebuilt",
       [](coef_t& c) {
         for (double& h : c.h1) h *= 1.5;
       },
       true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    store_case sc(4, 1e-12);
    auto& [fx, dt, cg, proj] = sc;
    sc.fill(3);
    ASSERT_EQ(proj.basis_size, 3);
    const aligned_vector<double> h1 = fx.coef.h1;
    r.change(fx.coef);
    proj.reorthogonalize_basis = r.rebuild;
    const vec b0 = family_rhs(fx, 4);
    vec b = b0;
    {
      captured_log quiet;  // the rebuild's line
      proj.pre_solving(b.data(), 4, fx.coef, fx.n, dt, std::nullopt, fx.ax.get(), &fx.chain.gs,
                       &fx.blst);
      quiet.finish();
    }
    vec d(fx.n);
    for (int32_t i = 0; i < fx.n; ++i) d[i] = b[i] - b0[i];
    EXPECT_EQ(global_max_abs(d.data(), fx.n) > 0.0, r.projects);
    EXPECT_EQ(proj.basis_size, r.projects ? 3 : 0);
    cg.solve(*fx.ax, fx.x, b.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
    proj.post_solving(fx.x.x(), *fx.ax, fx.coef, fx.blst, fx.chain.gs, fx.n, 4, dt);
    EXPECT_EQ(proj.basis_size, r.projects ? 4 : 1);
    // The step's own system: |b0 - A x| at the solver's tolerance.
    vec w(fx.n);
    ksp_t::apply_operator(*fx.ax, w.data(), fx.x.x(), fx.coef, fx.x, fx.chain.gs, fx.blst,
                          fx.n);
    for (int32_t i = 0; i < fx.n; ++i) w[i] = b0[i] - w[i];
    EXPECT_LE(std::sqrt(glsc3(w.data(), w.data(), fx.coef.mult.data(), fx.n) / fx.coef.volume),
              1e-11);
    fx.coef.h1 = h1;
  }
}

TEST(Projection, EmptyStoreAllocatesAndCommunicatesNothing) {
  poisson_fixture fx;
  fx.build(box);
  time_step_controller_t dt;
  projection_t none;
  vec b = family_rhs(fx, 1);
  mpi_counters.reset();
  const long allocated = test::counted_allocations_in([&] {
    none.init(fx.n, 0);
    none.pre_solving(b.data(), 10, fx.coef, fx.n, dt, "Pressure");
    none.post_solving(fx.x.x(), *fx.ax, fx.coef, fx.blst, fx.chain.gs, fx.n, 10, dt);
  });
  EXPECT_EQ(allocated, 0);
  EXPECT_EQ(mpi_counters.allreduce, 0);
  EXPECT_EQ(none.hold_steps, 5);
  EXPECT_TRUE(none.x_basis.empty());

  // With a store: nothing of size n (nor anything else) is allocated by a step.
  cg_t cg;
  cg.init(fx.n, 500, nullptr, std::nullopt, 1e-10);
  projection_t proj;
  proj.init(fx.n, 3, 0);
  step(fx, proj, cg, family_rhs(fx, 2), 1, dt);
  EXPECT_EQ(test::counted_allocations_in([&] { step(fx, proj, cg, family_rhs(fx, 3), 2, dt); }),
            static_cast<long>(1));  // the right-hand side family_rhs builds
}

TEST(Projection, DependentVectorsAreDropped) {
  poisson_fixture fx;
  fx.build(box);
  projection_t proj;
  proj.init(fx.n, 4, 0);
  counting_ax_t ax(*fx.ax);
  // A zero solution into an empty store, then a vector twice.
  vec zero(fx.n, 0.0), x(fx.n);
  for (int32_t i = 0; i < fx.n; ++i) x[i] = fx.exact[i];
  struct row {
    const vec* v;
    int32_t after;
    bool warned;
  };
  for (const row& c : std::vector<row>{{&zero, 0, true}, {&x, 1, false}, {&x, 1, true}}) {
    vec v = *c.v;
    std::fill(proj.x_proj.begin(), proj.x_proj.end(), 0.0);
    test::stdio_capture cap;
    proj.project_back(v.data(), ax, fx.coef, fx.blst, fx.chain.gs, fx.n);
    const auto out = cap.finish();
    EXPECT_EQ(proj.basis_size, c.after);
    EXPECT_EQ(out.out, c.warned && pe_rank == 0 ? dependent : "");
  }
}

TEST(Projection, LogLines) {
  projection_t p;
  p.vectors_used = 3;
  p.rhs_norm = 1.5e-3;
  struct row {
    const char* name;
    const char* label;
  };
  for (const row& c : std::vector<row>{{"Pressure", "Pressure"},
                                       {"Temp", "    Temp"},
                                       {"Velocity_x_long", "Velocity"}}) {
    captured_log log;
    p.log_info(c.name, 12);
    const std::string text = log.finish();
    if (pe_rank == 0)
      EXPECT_EQ(text, std::string("12           | Projection: ") + c.label +
                          ", Vectors:   3, Original res.: 0.1500E-02\n\n");
  }
  p.vectors_used = 0;
  captured_log log;
  p.log_info("Pressure", 12);
  EXPECT_EQ(log.finish(), "");
}

TEST(Projection, ReductionsRegionsAndRebuild) {
  store_case sc(4, 1e-10);
  auto& [fx, dt, cg, proj] = sc;
  json_file on = json_file::parse(R"({"case":{"runtime_statistics":{"enabled":true}}})");
  vork_rt_stats.init(on);

  // project_on: none at m = 0, then glsc3, m values, m values.
  vec b = family_rhs(fx, 1);
  mpi_counters.reset();
  proj.project_on(b.data(), fx.coef, fx.n);
  EXPECT_EQ(mpi_counters.allreduce, 0);
  sc.fill(3);
  ASSERT_EQ(proj.basis_size, 3);
  b = family_rhs(fx, 4);
  mpi_counters.reset();
  proj.project_on(b.data(), fx.coef, fx.n);
  EXPECT_EQ(mpi_counters.allreduce, 3);
  EXPECT_EQ(mpi_counters.counts[0], 1);
  EXPECT_EQ(mpi_counters.counts[1], 3);
  EXPECT_EQ(mpi_counters.counts[2], 3);

  // project_back: proj_ortho's m, m - 1 and 1 values (m = 4 after the append).
  cg.solve(*fx.ax, fx.x, b.data(), fx.n, fx.coef, fx.blst, fx.chain.gs);
  mpi_counters.reset();
  proj.project_back(fx.x.x(), *fx.ax, fx.coef, fx.blst, fx.chain.gs, fx.n);
  EXPECT_EQ(mpi_counters.allreduce, 3);
  EXPECT_EQ(mpi_counters.counts[0], 4);
  EXPECT_EQ(mpi_counters.counts[1], 3);
  EXPECT_EQ(mpi_counters.counts[2], 1);

  // The rebuild: m (m + 1) / 2 reductions and its log line; the store stays orthonormal.
  captured_log log;
  mpi_counters.reset();
  proj.reorthogonalize(*fx.ax, fx.coef, fx.chain.gs, fx.blst, fx.n);
  EXPECT_EQ(mpi_counters.allreduce, 10);
  const std::string text = log.finish();
  if (pe_rank == 0)
    EXPECT_TRUE(std::regex_match(
        text, std::regex("Projection basis reorthogonalization \\(s\\):    0\\.\\d{7}E[-+]\\d\\d\n")))
        << text;
  expect_orthonormal(fx, proj);

  EXPECT_EQ(vork_rt_stats.region_name(16), "Project on");
  EXPECT_EQ(vork_rt_stats.instances(16), 5);
  EXPECT_EQ(vork_rt_stats.region_name(17), "Project back");
  EXPECT_EQ(vork_rt_stats.instances(17), 4);
  const int32_t rebuild = vork_rt_stats.find_region_id("Project reortho basis");
  EXPECT_GT(rebuild, runtime_stats_t::n_fixed);
  EXPECT_EQ(vork_rt_stats.region_name(rebuild), "Project reortho basis");
  EXPECT_EQ(vork_rt_stats.instances(rebuild), 1);
  vork_rt_stats.free();

  // A pre-solve rebuilds only when asked and given the operator, the sums and the list.
  proj.reorthogonalize_basis = true;
  b = family_rhs(fx, 5);
  mpi_counters.reset();
  proj.pre_solving(b.data(), 6, fx.coef, fx.n, dt);
  EXPECT_EQ(mpi_counters.allreduce, 3);
  mpi_counters.reset();
  {
    captured_log quiet;
    proj.pre_solving(b.data(), 6, fx.coef, fx.n, dt, std::nullopt, fx.ax.get(), &fx.chain.gs,
                     &fx.blst);
    quiet.finish();
  }
  EXPECT_EQ(mpi_counters.allreduce, 10 + 3);
}

TEST(Projection, RebuildDropsAVectorWithoutEnergy) {
  // An operator changed so that it maps the first stored vector to zero: that vector is
  // dropped with the warning, the later ones move down and stay orthonormal.
  store_case sc(4);
  auto& [fx, dt, cg, proj] = sc;
  sc.fill(3);
  ASSERT_EQ(proj.basis_size, 3);
  const vec second(proj.x_col(1, fx.n), proj.x_col(1, fx.n) + fx.n);
  counting_ax_t changed(*fx.ax);
  changed.zero_for = proj.x_col(0, fx.n);
  test::stdio_capture cap;
  {
    captured_log quiet;
    proj.reorthogonalize(changed, fx.coef, fx.chain.gs, fx.blst, fx.n);
    quiet.finish();
  }
  const auto out = cap.finish();
  EXPECT_EQ(out.out, pe_rank == 0 ? dependent : "");
  ASSERT_EQ(proj.basis_size, 2);
  for (int32_t i = 0; i < 2 * fx.n; ++i) ASSERT_TRUE(std::isfinite(proj.x_basis[i]));
  // The old second vector, already orthonormal, is now the first.
  vec d(fx.n);
  for (int32_t i = 0; i < fx.n; ++i) d[i] = proj.x_basis[i] - second[i];
  EXPECT_LE(global_max_abs(d.data(), fx.n), 1e-12 * global_max_abs(second.data(), fx.n));
  expect_orthonormal(fx, proj);
}

TEST(ProjectionVel, ThreeStoresOneVectorProduct) {
  poisson_fixture fx;
  fx.build(box);
  time_step_controller_t dt;
  counting_ax_t ax(*fx.ax);
  projection_vel_t pv;
  pv.init(fx.n, 3, 0);
  EXPECT_EQ(pv.space_size, 3);
  EXPECT_EQ(pv.proj_u.hold_steps, 0);
  cg_t cg;
  cg.init(fx.n, 500, nullptr, std::nullopt, 1e-10);
  for (int s = 1; s <= 2; ++s) {
    vec bu = family_rhs(fx, s), bv = family_rhs(fx, s + 4), bw(fx.n, 0.0);
    {
      captured_log log;
      pv.pre_solving(bu.data(), bv.data(), bw.data(), s, fx.coef, fx.n, dt, "Velocity");
      const std::string text = log.finish();
      if (pe_rank == 0) EXPECT_EQ(std::count(text.begin(), text.end(), '|'), s > 1 ? 1 : 0);
    }
    cg.solve_coupled(*fx.ax, fx.x, fx.y, fx.z, bu.data(), bv.data(), bw.data(), fx.n, fx.coef,
                     fx.blst, fx.blst, fx.blst, fx.chain.gs);
    ax.calls = ax.vector_calls = 0;
    test::stdio_capture cap;
    pv.post_solving(fx.x.x(), fx.y.x(), fx.z.x(), ax, fx.coef, fx.blst, fx.blst, fx.blst,
                    fx.chain.gs, fx.n, s, dt);
    const auto out = cap.finish();
    EXPECT_EQ(ax.vector_calls, 1);
    EXPECT_EQ(ax.calls, 0);
    // w is zero: its vector is dropped with the warning while u and v grow.
    EXPECT_EQ(pv.proj_u.basis_size, s);
    EXPECT_EQ(pv.proj_v.basis_size, s);
    EXPECT_EQ(pv.proj_w.basis_size, 0);
    EXPECT_EQ(out.out, pe_rank == 0 ? dependent : "");
  }
  // Names for all three components: three projection lines.
  vec bu = family_rhs(fx, 3), bv = family_rhs(fx, 7), bw = family_rhs(fx, 8);
  captured_log log;
  pv.pre_solving(bu.data(), bv.data(), bw.data(), 3, fx.coef, fx.n, dt, "u", "v", "w");
  const std::string text = log.finish();
  if (pe_rank == 0) EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 2) << text;
  // (w had no vector, so it used none and logs nothing.)
}
