// The compressible right-hand side: pointwise kernels, the semi-discrete operator and the
// Runge-Kutta stage loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bc/bc.hpp"
#include "fluid/bcknd/cpu/compressible_ops_cpu.hpp"
#include "fluid/bcknd/cpu/compressible_res_cpu.hpp"
#include "fluid/compressible_fixture.hpp"
#include "support/cyclic_sector.hpp"
#define VORK_ALLOC_COUNTER_USE_ONLY
#include "support/alloc_counter.hpp"

using namespace vork;

namespace {

const double nan_v = std::numeric_limits<double>::quiet_NaN();

// Equal bit for bit (so NaN equals NaN and 0 differs from -0).
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double max_abs(const field_t& f) {
  double m = 0.0;
  for (int32_t i = 0; i < f.size(); ++i) m = std::max(m, std::fabs(f.x()[i]));
  return m;
}

// A smooth state of moderate amplitude on [0, 3]^3.
std::array<double, 5> wavy(double x, double y, double z) {
  return {1.0 + 0.1 * std::sin(2.1 * x + 0.3 * y), 0.2 * std::cos(y + 0.5 * z),
          -0.1 + 0.05 * std::sin(x * z), 0.1 * std::cos(1.3 * x - y),
          1.0 + 0.05 * std::cos(x + y + z)};
}

// A velocity condition that only records how it was called.
struct recording_bc_t final : bc_t {
  int calls = 0;
  const time_state_t* time = nullptr;
  void apply_scalar(double*, int32_t, const time_state_t*, std::optional<bool>) override {}
  void apply_vector(double*, double*, double*, int32_t, const time_state_t* t,
                    std::optional<bool>) override {
    ++calls;
    time = t;
  }
  void apply_vector_dev(void*, void*, void*, const time_state_t*, std::optional<bool>,
                        void*) override {}
  void apply_scalar_dev(void*, const time_state_t*, std::optional<bool>, void*) override {}
  void finalize(std::optional<bool>) override {}
  void init(coef_t&, json_file&) override {}
  void free() override { free_base(); }
};

}  // namespace

TEST(CompressibleOps, Kernels) {
  const double g = 1.4, inv = 1.0 / (g - 1.0);
  struct row {
    const char* what;
    std::vector<double> got, want;
  };
  std::vector<row> rows;
  {
    double u, v, w;
    const double mx = 2.0, my = -3.0, mz = 4.5, r = 2.0;
    compressible_ops_cpu_update_uvw(&u, &v, &w, &mx, &my, &mz, &r, 1);
    rows.push_back({"update_uvw", {u, v, w}, {1.0, -1.5, 2.25}});
  }
  {
    double mx, my, mz, p, K;
    const double u = 1.0, v = 2.0, w = -2.0, E = 10.0, r = 2.0;
    compressible_ops_cpu_update_mxyz_p_ruvw(&mx, &my, &mz, &p, &K, &u, &v, &w, &E, &r, g, 1);
    rows.push_back({"update_mxyz_p_ruvw", {mx, my, mz, K, p}, {2.0, 4.0, -4.0, 9.0, (10.0 - 9.0) * (g - 1.0)}});
  }
  {
    // p = 0 and p < 0 take the floor, NaN stays NaN; 2.5 / 0.4 and 2.5 * (1 / 0.4) differ
    // in the last bit: the factor is formed once.
    double p[4] = {0.0, -5.0, nan_v, 2.5}, E[4];
    const double K[4] = {1.0, 0.0, 3.0, 0.0};
    compressible_ops_cpu_update_e(E, p, K, g, 4);
    ASSERT_FALSE(same_bits(2.5 / (g - 1.0), 2.5 * inv));
    rows.push_back({"update_e",
                    {p[0], E[0], p[1], E[1], p[2], E[2], p[3], E[3]},
                    {1e-12, 1.0 + 1e-12 * inv, 1e-12, 1e-12 * inv, nan_v, nan_v, 2.5, 2.5 * inv}});
  }
  {
    double S[3];
    const double p[3] = {1.0, 0.3, -1.0}, r[3] = {1.0, 2.1, 1.0};
    compressible_ops_cpu_compute_entropy(S, p, r, g, 3);
    const double l = std::log(0.3) - g * std::log(2.1);
    ASSERT_FALSE(same_bits(2.1 / (g - 1.0) * l, 2.1 * inv * l));
    rows.push_back({"compute_entropy", {S[0], S[1], std::isnan(S[2]) ? 1.0 : 0.0},
                    {0.0, 2.1 * inv * l, 1.0}});
  }
  {
    double c;
    const double u = 1.0, v = 0.0, w = 0.0, p = 1.0, r = 1.0;
    compressible_ops_cpu_compute_max_wave_speed(&c, &u, &v, &w, g, &p, &r, 1);
    rows.push_back({"compute_max_wave_speed", {c}, {1.0 + std::sqrt(1.4)}});
  }
  for (const row& r : rows) {
    ASSERT_EQ(r.got.size(), r.want.size()) << r.what;
    for (size_t i = 0; i < r.got.size(); ++i)
      EXPECT_TRUE(same_bits(r.got[i], r.want[i]))
          << r.what << " value " << i << ": " << r.got[i] << " want " << r.want[i];
  }
}

TEST(CompressibleRhs, UniformStateIsSteady) {
  // Every term acts: artificial viscosity, stress and heat conduction.
  for (const int32_t lx : {4, 6}) {
    SCOPED_TRACE(lx);
    test::compressible_box b(test::periodic_box3, lx);
    b.set_state([](double, double, double) {
      return std::array<double, 5>{1.2, 0.3, -0.2, 0.1, 0.9};
    });
    b.visc = 0.05;
    b.mu = 0.01;
    b.kappa = 0.02;
    for (int32_t i = 0; i < b.n; ++i) b.coef.h1[i] = 7.0;
    b.coef.ifh2 = true;
    field_t r[5];
    // The stress path must run: the switches come from the last step.
    b.step(1, 0.0);
    b.evaluate(r);
    for (int f = 0; f < 5; ++f) EXPECT_LT(max_abs(r[f]), 1e-11) << "field " << f;
    EXPECT_FALSE(b.coef.ifh2);
    EXPECT_TRUE(std::all_of(b.coef.h1.begin(), b.coef.h1.end(), [](double x) { return x == 1.0; }));

    // A step keeps it.
    b.step(4, 0.01);
    for (int32_t i = 0; i < b.n; ++i) {
      ASSERT_NEAR(b.rho.x()[i], 1.2, 1e-12);
      ASSERT_NEAR(b.m_x.x()[i], 1.2 * 0.3, 1e-12);
      ASSERT_NEAR(b.E.x()[i], 0.9 / 0.4 + 0.5 * 1.2 * 0.14, 1e-12);
    }
  }
}

TEST(CompressibleRhs, PrimitiveArgumentsAndMeshSizeAreNotRead) {
  test::compressible_box b(test::periodic_box3, 4);
  b.set_state(wavy);
  b.visc = 0.01;
  b.mu = 0.002;
  b.kappa = 0.003;
  const auto start = b.snapshot();
  b.step(3, 0.01);
  const auto first = b.snapshot();

  b.restore(start);
  for (field_t* f : {&b.u, &b.v, &b.w, &b.p, &b.h}) *f = nan_v;
  b.step(3, 0.01);
  for (int k = 0; k < 5; ++k)
    for (int32_t i = 0; i < b.n; ++i) ASSERT_TRUE(same_bits(b.q()[k]->x()[i], first[k][i])) << k;
  for (field_t* f : {&b.u, &b.v, &b.w, &b.p, &b.h})
    EXPECT_TRUE(std::isnan(f->x()[0]) && std::isnan(f->x()[b.n - 1]));
  EXPECT_GT(std::fabs(first[0][5] - start[0][5]), 1e-6);  // the step did move the state
}

// One right-hand side as a stage sees it: velocity from the stage momentum, the momentum
// rebuilt from it, the pressure from E.
struct stage_rhs {
  test::compressible_box& b;
  field_t s[5], k[5], ps, K, us, vs, ws;
  explicit stage_rhs(test::compressible_box& box) : b(box) {
    for (field_t* f : {&s[0], &s[1], &s[2], &s[3], &s[4], &k[0], &k[1], &k[2], &k[3], &k[4],
                       &ps, &K, &us, &vs, &ws})
      f->init_external_dof(b.ch.dof);
  }
  // k = rhs(q), each field as a vector.
  std::vector<std::vector<double>> operator()(const std::vector<std::vector<double>>& q) {
    for (int f = 0; f < 5; ++f) std::copy(q[f].begin(), q[f].end(), s[f].x());
    const int32_t n = b.n;
    compressible_ops_cpu_update_uvw(us.x(), vs.x(), ws.x(), s[1].x(), s[2].x(), s[3].x(),
                                    s[0].x(), n);
    compressible_ops_cpu_update_mxyz_p_ruvw(s[1].x(), s[2].x(), s[3].x(), ps.x(), K.x(), us.x(),
                                            vs.x(), ws.x(), s[4].x(), s[0].x(), b.gamma, n);
    b.evaluate({&k[0], &k[1], &k[2], &k[3], &k[4]}, {&s[0], &s[1], &s[2], &s[3], &s[4]}, ps,
               us, vs, ws);
    std::vector<std::vector<double>> out;
    for (field_t& f : k) out.push_back(test::values(f));
    return out;
  }
};

TEST(CompressibleRhs, RungeKuttaStagesAsWrittenOut) {
  test::compressible_box b(test::periodic_box3, 4);
  b.set_state(wavy);
  b.visc = 0.01;
  const double dt = 0.013;
  const auto q0 = b.snapshot();
  stage_rhs rhs(b);
  using state = std::vector<std::vector<double>>;
  // x + k * c at every point of every field.
  auto axpy = [](state x, const state& k, double c) {
    for (size_t f = 0; f < x.size(); ++f)
      for (size_t i = 0; i < x[f].size(); ++i) x[f][i] = x[f][i] + k[f][i] * c;
    return x;
  };
  auto expect_state = [&](const state& want, const char* what) {
    for (int f = 0; f < 5; ++f)
      for (int32_t i = 0; i < b.n; ++i)
        ASSERT_TRUE(same_bits(b.q()[f]->x()[i], want[f][i])) << what << " field " << f << " " << i;
  };

  // Order 1: q + k1 dt.
  const state k1 = rhs(q0);
  b.step(1, dt);
  expect_state(axpy(q0, k1, dt), "order 1");

  // Order 4, the classical stages; the weights times dt formed first, k1..k4 in order.
  b.restore(q0);
  const state k2 = rhs(axpy(q0, k1, dt * 0.5));
  const state k3 = rhs(axpy(q0, k2, dt * 0.5));
  const state k4 = rhs(axpy(q0, k3, dt * 1.0));
  const double sixth = 0.16666666666666666, third = 0.3333333333333333;
  const state want =
      axpy(axpy(axpy(axpy(q0, k1, dt * sixth), k2, dt * third), k3, dt * third), k4, dt * sixth);
  b.step(4, dt);
  expect_state(want, "order 4");
}

TEST(CompressibleRhs, TimeErrorFallsWithTheOrder) {
  // A small acoustic wave, no viscosity of any kind: the differences between runs at dt,
  // dt/2 and dt/4 over one interval shrink by 2^order.
  test::compressible_box b(test::periodic_box3, 4);
  const double T = 0.12;
  auto run = [&](int32_t order, int32_t steps) {
    b.set_state([](double x, double, double) {
      const double s = 0.05 * std::sin(2.0 * M_PI * x);
      return std::array<double, 5>{1.0 + s, 0.0, 0.0, 0.0, 1.0 + 1.4 * s};
    });
    for (int32_t i = 0; i < steps; ++i) b.step(order, T / steps);
    std::vector<double> out = test::values(b.rho);
    const std::vector<double> e = test::values(b.E);
    out.insert(out.end(), e.begin(), e.end());
    return out;
  };
  auto diff = [](const std::vector<double>& a, const std::vector<double>& c) {
    double m = 0.0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - c[i]));
    return m;
  };
  for (const int32_t order : {1, 2, 3, 4}) {
    SCOPED_TRACE(order);
    const auto q1 = run(order, 6), q2 = run(order, 12), q4 = run(order, 24);
    const double ratio = diff(q1, q2) / diff(q2, q4);
    const double expected = std::pow(2.0, order);
    EXPECT_GT(ratio, 0.8 * expected);
    EXPECT_LT(ratio, 1.25 * expected);
  }
}

TEST(CompressibleRhs, PhysicalTermSwitches) {
  // The switches, the stage velocity conditions (with the step-start time) and what the
  // terms do: with mu = 0 the momentum is that of the Euler run, only E feels kappa.
  struct row {
    double mu, kappa;
    bool flux, stress;
  };
  test::compressible_box b(test::periodic_box3, 4);
  recording_bc_t bc;
  b.bcs.append(bc);
  b.time.t = 0.25;
  b.set_state(wavy);
  const auto start = b.snapshot();
  std::vector<std::vector<double>> euler;
  for (const row r : {row{0.0, 0.0, false, false}, row{0.0, 0.01, true, false},
                      row{nan_v, 0.0, true, true}}) {
    SCOPED_TRACE(r.kappa);
    b.restore(start);
    b.mu = 0.0;
    b.kappa = 0.0;
    b.mu.x()[7] = r.mu;  // one point decides
    b.kappa.x()[b.n - 1] = r.kappa;
    bc.calls = 0;
    b.step(3, 0.01);  // three stages
    EXPECT_EQ(compressible_res_cpu_add_physical_flux, r.flux);
    EXPECT_EQ(compressible_res_cpu_add_physical_stress, r.stress);
    EXPECT_EQ(bc.calls, r.stress ? 3 : 0);
    if (r.stress) EXPECT_EQ(bc.time, &b.time);
    // One stage: the momentum sees E only from the second stage on.
    b.restore(start);
    b.step(1, 0.01);
    const auto now = b.snapshot();
    if (!r.flux) {
      euler = now;
    } else if (!r.stress) {
      for (int k = 0; k < 4; ++k) EXPECT_EQ(now[k], euler[k]) << k;
      EXPECT_NE(now[4], euler[4]);
    } else {
      EXPECT_TRUE(std::isnan(now[1][7]));
    }
  }
}

TEST(CompressibleRhs, StepsAllocateNothing) {
  test::compressible_box b(test::periodic_box3, 4);
  b.set_state(wavy);
  b.visc = 0.01;
  b.mu = 0.001;
  b.kappa = 0.001;
  b.rk.init(4);
  auto step = [&] { b.advance(0.001); };
  step();
  const int32_t pool = vork_scratch_registry.get_size();
  const int32_t entries = vork_scratch_registry.get_n_entries();
  EXPECT_EQ(test::allocations_in(step), 0);
  EXPECT_EQ(vork_scratch_registry.get_size(), pool);
  EXPECT_EQ(vork_scratch_registry.get_n_entries(), entries);
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
  EXPECT_GE(entries, 58);
}

TEST(CompressibleRhs, FactorySetsGammaForEveryObject) {
  std::unique_ptr<compressible_rhs_t> a, c;
  compressible_rhs_factory(a, 1.3);
  EXPECT_NE(dynamic_cast<compressible_res_cpu_t*>(a.get()), nullptr);
  EXPECT_EQ(a->gamma, 1.3);
  EXPECT_EQ(compressible_res_cpu_gamma, 1.3);
  compressible_rhs_factory(c, 5.0 / 3.0);
  EXPECT_EQ(a->gamma, 1.3);
  EXPECT_EQ(compressible_res_cpu_gamma, 5.0 / 3.0);
  compressible_rhs_factory(a, 1.4);
  EXPECT_EQ(compressible_res_cpu_gamma, 1.4);
}

TEST(CompressibleRhs, LinearFluxesHaveTheirExactDivergence) {
  // On a deformed box, without viscosity: rho' = -div m = -2 and E' = -div(u (p + E)) at
  // every point, shared points included (assembled and averaged, not summed).
  test::compressible_box b([](mesh_t& m) { test::box_mesh(m, 3, 2, 2, {.deformed = true}); }, 5);
  for (int32_t i = 0; i < b.n; ++i) {
    const double x = b.ch.dof.x[i], y = b.ch.dof.y[i], z = b.ch.dof.z[i];
    b.rho.x()[i] = 2.0;
    b.m_x.x()[i] = x;
    b.m_y.x()[i] = 2.0 * y;
    b.m_z.x()[i] = -z;
    b.u.x()[i] = 0.5;  // the energy flux takes the velocity argument
    b.v.x()[i] = 0.0;
    b.w.x()[i] = 0.0;
    b.p.x()[i] = 1.0 + x;
    b.E.x()[i] = 3.0 * x;
  }
  field_t r[5];
  b.evaluate(r);
  for (int32_t i = 0; i < b.n; ++i) {
    ASSERT_NEAR(r[0].x()[i], -2.0, 1e-10) << i;
    ASSERT_NEAR(r[4].x()[i], -0.5 * 4.0, 1e-10) << i;  // d/dx of 0.5 (1 + 4x)
  }
}

TEST(CompressibleRhs, ArtificialDiffusionIsTheAssembledLaplacian) {
  // A state that varies along x only, with the fluxes constant in their own directions: the
  // right-hand side of rho and m_y is nu times their Laplacian, at shared points too.
  test::compressible_box b(test::periodic_box3, 7);
  const double k = 2.0 * M_PI / 3.0, nu = 0.01;
  b.set_state([k](double x, double, double) {
    const double rho = 1.0 + 0.1 * std::sin(k * x);
    return std::array<double, 5>{rho, 0.0, 0.05 * std::cos(k * x) / rho, 0.0, 1.0};
  });
  b.visc = nu;
  field_t r[5];
  b.evaluate(r);
  for (int32_t i = 0; i < b.n; ++i) {
    const double x = b.ch.dof.x[i];
    ASSERT_NEAR(r[0].x()[i], -nu * k * k * 0.1 * std::sin(k * x), 1e-6) << i;
    ASSERT_NEAR(r[2].x()[i], -nu * k * k * 0.05 * std::cos(k * x), 1e-6) << i;
  }
}

TEST(CompressibleRhs, PhysicalTermsMatchTheirContinuousForms) {
  // Heat conduction: at rest, E' = kappa lap(e), e = p / ((gamma - 1) rho). A shear wave
  // v = A sin(kx): m_y' = mu lap(v) and E' = mu (v lap(v) + v'^2), the work of the stress
  // plus the dissipation. No artificial viscosity; the Euler terms vanish in both.
  const double k = 2.0 * M_PI / 3.0, A = 0.1, mu = 0.02, kappa = 0.03;
  test::compressible_box b(test::periodic_box3, 8);
  field_t r[5];
  auto rhs = [&] {
    b.step(1, 0.0);  // the switches come from a step's start
    b.evaluate(r);
  };

  b.set_state([&](double x, double, double) {
    return std::array<double, 5>{1.0, 0.0, 0.0, 0.0, 1.0 + A * std::sin(k * x)};
  });
  b.kappa = kappa;
  rhs();
  for (int32_t i = 0; i < b.n; ++i)
    ASSERT_NEAR(r[4].x()[i], -kappa * k * k * A * std::sin(k * b.ch.dof.x[i]) / 0.4, 1e-5) << i;

  b.set_state([&](double x, double, double) {
    return std::array<double, 5>{1.0, 0.0, A * std::sin(k * x), 0.0, 1.0};
  });
  b.kappa = 0.0;
  b.mu = mu;
  rhs();
  for (int32_t i = 0; i < b.n; ++i) {
    const double x = b.ch.dof.x[i];
    ASSERT_NEAR(r[2].x()[i], -mu * k * k * A * std::sin(k * x), 1e-6) << i;
    ASSERT_NEAR(r[4].x()[i], mu * A * A * k * k * std::cos(2.0 * k * x), 1e-6) << i;
  }
}

TEST(CompressibleRhs, MomentumIsSummedInTheCommonFrameAtCyclicPoints) {
  // A sector periodic in its angle, a radial flow m = a (x, y, 0) at unit density and
  // pressure: rho' = -2a and m' = -3a^2 (x, y, 0) everywhere, also on the periodic facets,
  // where the two copies of a point hold the momentum in frames 0.6 rad apart.
  test::compressible_box b([](test::coef_chain& c) { test::cyclic_sector(c, {{2, 3}}, 7); });
  b.coef.cyclic = true;
  b.coef.generate_cyclic();
  if (b.ch.msh.nelv > 0) ASSERT_GT(b.coef.cyc_msk[0], 1);
  const double a = 0.1;
  b.set_state([a](double x, double y, double) {
    return std::array<double, 5>{1.0, a * x, a * y, 0.0, 1.0};
  });
  field_t r[5];
  b.evaluate(r);
  for (int32_t i = 0; i < b.n; ++i) {
    const double x = b.ch.dof.x[i], y = b.ch.dof.y[i];
    ASSERT_NEAR(r[0].x()[i], -2.0 * a, 1e-6) << i;
    ASSERT_NEAR(r[1].x()[i], -3.0 * a * a * x, 1e-6) << i;
    ASSERT_NEAR(r[2].x()[i], -3.0 * a * a * y, 1e-6) << i;
    ASSERT_NEAR(r[3].x()[i], 0.0, 1e-6) << i;
  }
}
