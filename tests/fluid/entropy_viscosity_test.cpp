// The regularization factory and the entropy-viscosity model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "fluid/bcknd/cpu/entropy_viscosity_cpu.hpp"
#include "fluid/compressible_fixture.hpp"
#include "fluid/entropy_viscosity.hpp"
#include "fluid/regularization_fctry.hpp"
#include "support/fatal.hpp"
#include "support/json_utils.hpp"
#define VORK_ALLOC_COUNTER_USE_ONLY
#include "support/alloc_counter.hpp"

using namespace vork;

namespace {

const double nan_v = std::numeric_limits<double>::quiet_NaN();

// The model on a row of nx elements.
struct ev_box : test::regularized_box {
  explicit ev_box(int32_t nx = 2, int32_t lx = 3)
      : regularized_box([nx](mesh_t& m) { test::box_mesh(m, nx, 1, 1); }, lx) {}
};

bool all_equal(const field_t& f, double v) {
  for (int32_t i = 0; i < f.size(); ++i)
    if (!(f.x()[i] == v)) return false;
  return true;
}

}  // namespace

TEST(EntropyViscosity, Factory) {
  test::compressible_box b([](mesh_t& m) { test::box_mesh(m, 1, 1, 1); }, 3);
  std::unique_ptr<regularization_t> reg;
  for (const char* name : {"entropy", "entropy_viscosity", "entropy  "}) {
    SCOPED_TRACE(name);
    json_file params = json_file::object();
    regularization_factory(reg, name, params, b.coef, b.ch.dof, b.visc);
    auto* ev = dynamic_cast<entropy_viscosity_t*>(reg.get());
    ASSERT_NE(ev, nullptr);
    // Absent scales are 1.0 and written back.
    EXPECT_EQ(ev->c_avisc_low, 1.0);
    EXPECT_EQ(ev->c_avisc_entropy, 1.0);
    EXPECT_EQ(params["c_avisc_low"], 1.0);
    EXPECT_EQ(params["c_avisc_entropy"], 1.0);
    EXPECT_EQ(ev->entropy_residual.name(), "entropy_residual");
    EXPECT_EQ(ev->entropy_residual.size(), b.n);
    EXPECT_EQ(ev->reg_coeff, &b.visc);
    EXPECT_EQ(ev->coef, &b.coef);
    EXPECT_EQ(ev->S, nullptr);
  }
  json_file given = json_file::parse(R"({"c_avisc_low": 0.5, "c_avisc_entropy": 2.0})");
  regularization_factory(reg, "entropy_viscosity", given, b.coef, b.ch.dof, b.visc);
  const auto& ev = dynamic_cast<entropy_viscosity_t&>(*reg);
  EXPECT_EQ(ev.c_avisc_low, 0.5);
  EXPECT_EQ(ev.c_avisc_entropy, 2.0);

  json_file params = json_file::object();
  EXPECT_FATAL(regularization_factory(reg, "Entropy", params, b.coef, b.ch.dof, b.visc),
               "Unknown regularization type: Entropy");
  EXPECT_EQ(reg, nullptr);  // the old model went first
}

TEST(EntropyViscosity, SetFieldsNeedsAThreeDimensionalSpace) {
  ev_box e;  // a 3-D space passes
  EXPECT_EQ(e.ev->S, &e.S);
  EXPECT_EQ(e.ev->max_wave_speed, &e.a);
  EXPECT_EQ(e.ev->S_lag.size(), 3);
  EXPECT_EQ(e.ev->S_lag.lf(2).name(), "S_lag3");
  EXPECT_TRUE(all_equal(e.ev->S_lag.lf(0), 0.0));

  test::coef_chain flat;
  test::box_mesh_2d(flat.msh, 2, 1);
  flat.build(4);
  entropy_viscosity_t ev;
  field_t f;
  f.init_external_dof(flat.dof);
  EXPECT_FATAL(entropy_viscosity_set_fields(ev, f, f, f, f, f, f, flat.msh, flat.Xh, flat.gs),
               "entropy_viscosity_set_fields: space must be 3-D with lx = ly = lz "
               "(lx = 4, ly = 4, lz = 1)");
  EXPECT_EQ(ev.S, nullptr);
}

TEST(EntropyViscosity, UpdateLagShiftsTheLevels) {
  ev_box e;
  for (double s : {1.0, 2.0, 3.0}) {
    e.S = s;
    e.ev->update_lag();
  }
  EXPECT_TRUE(all_equal(e.ev->S_lag.lf(0), 3.0));
  EXPECT_TRUE(all_equal(e.ev->S_lag.lf(1), 2.0));
  EXPECT_TRUE(all_equal(e.ev->S_lag.lf(2), 1.0));
}

TEST(EntropyViscosity, WarmUpAndTheFirstResidual) {
  // The scheme's order: compute, the stages, update_lag, then S recomputed. Steps 1-3 give
  // nu = 0 and keep the residual; at step 4 level 3 still holds the initial zeros of S.
  ev_box e;
  e.b.h = 0.5;
  e.a = 1e6;  // no cap
  e.ev->entropy_residual = 5.0;
  const double dt = 0.1;
  const time_state_t t = e.steps_of(dt);
  const double s[4] = {0.0, 1.0, 1.5, 2.5};  // S before step 1 and after steps 1, 2, 3
  for (int32_t step = 1; step <= 3; ++step) {
    e.b.visc = 7.0;
    e.reg->compute(t, step, dt);
    EXPECT_TRUE(all_equal(e.b.visc, 0.0)) << step;
    EXPECT_TRUE(all_equal(e.ev->entropy_residual, 5.0)) << step;
    e.ev->update_lag();
    e.S = s[step];
  }
  // Spread the constant S by one point so that the norm is known: S = 2.5 but 3.5 at one
  // point; the velocity is zero, so the residual is the backward difference alone.
  e.S.x()[0] = 3.5;
  e.reg->compute(t, 4, dt);
  const double c[4] = {11.0 / 6.0, 3.0, -1.5, 1.0 / 3.0};
  const double want = std::fabs((c[0] * 2.5 - c[1] * s[2] - c[2] * s[1] - c[3] * s[0]) / dt);
  const double want0 = std::fabs((c[0] * 3.5 - c[1] * s[2] - c[2] * s[1] - c[3] * s[0]) / dt);
  for (int32_t i = 0; i < e.b.n; ++i)
    ASSERT_NEAR(e.ev->entropy_residual.x()[i], i == 0 ? want0 : want, 1e-12) << i;
  ASSERT_NE(want, std::fabs((c[0] * 2.5 - c[1] * s[2] - c[2] * s[1] - c[3] * 1.0) / dt));
}

TEST(EntropyViscosity, ResidualIsTheTransportDefect) {
  // S = x + 2t on the levels of constant steps, advected by a uniform u: the residual is
  // |2 + u|, zero where S is carried along exactly.
  for (const double u : {1.0, -2.0, 0.5}) {
    SCOPED_TRACE(u);
    ev_box e(2, 4);
    const double dt = 0.1;
    for (int32_t level = 3; level >= 1; --level) {
      for (int32_t i = 0; i < e.b.n; ++i) e.S.x()[i] = e.b.ch.dof.x[i] - 2.0 * level * dt;
      e.ev->update_lag();
    }
    for (int32_t i = 0; i < e.b.n; ++i) e.S.x()[i] = e.b.ch.dof.x[i];
    e.b.u = u;
    e.b.v = 0.0;
    e.b.w = 0.0;
    e.ev->compute_residual(4, dt, e.steps_of(dt).dtlag.data());
    for (int32_t i = 0; i < e.b.n; ++i)
      ASSERT_NEAR(e.ev->entropy_residual.x()[i], std::fabs(2.0 + u), 1e-12) << i;
  }
}

TEST(EntropyViscosity, ViscosityScalingAndCap) {
  // Through compute_viscosity on the whole box: nu = c_e h^2 R / spread, capped by
  // c_low h a, then the element maximum and the average at shared points.
  struct row {
    const char* what;
    double S_spread;  // S = 1 everywhere but 1 + S_spread at one point
    double R, a;
    bool capped;
  };
  const double h = 0.5;
  for (const row r : {row{"constant S: spread floored at 1e-12", 0.0, 1e-14, 10.0, false},
                      row{"spread 2", 2.0, 0.8, 10.0, false}, row{"capped", 2.0, 100.0, 3.0, true},
                      row{"wave speed 0 caps at 0", 2.0, 0.8, 0.0, true},
                      row{"NaN residual takes the cap", 2.0, nan_v, 3.0, true}}) {
    SCOPED_TRACE(r.what);
    ev_box e;
    e.b.h = h;
    e.a = r.a;
    e.S = 1.0;
    e.S.x()[3] = 1.0 + r.S_spread;
    e.ev->entropy_residual = r.R;
    e.ev->compute_viscosity(4);
    // The spread about the plain mean 1 + S_spread / n.
    const double norm = std::max(r.S_spread * (1.0 - 1.0 / e.b.n), 1e-12);
    const double want = r.capped ? (1.0 * h) * r.a : r.R * ((1.0 * h) * h) / norm;
    for (int32_t i = 0; i < e.b.n; ++i) ASSERT_NEAR(e.b.visc.x()[i], want, 1e-15 * want) << i;
  }
}

TEST(EntropyViscosity, Kernels) {
  // The cap keeps NaN out; the element maximum starts at 0.
  struct clamp_row {
    double nu, h, a, c_low, want;
  };
  for (const clamp_row r : {clamp_row{5.0, 0.5, 0.0, 1.0, 0.0}, clamp_row{nan_v, 0.5, 2.0, 1.0, 1.0},
                            clamp_row{0.3, 0.5, 2.0, 1.0, 0.3}, clamp_row{-1.0, 0.5, 2.0, 0.5, -1.0}}) {
    double nu = r.nu;
    entropy_viscosity_clamp_to_low_order_cpu(&nu, &r.h, &r.a, r.c_low, 1);
    EXPECT_EQ(nu, r.want) << r.nu;
  }
  const int32_t lx = 2;
  std::vector<double> v = {0, 0, 0, 0, 0, 0, 0, 0,          // all zero: stays 0
                           0, 0, 0, 0.7, 0, 0, 0, 0,        // one nonzero point
                           -3, -2, -1, -4, -1, -1, -1, -1};  // all negative: 0
  entropy_viscosity_apply_element_max_cpu(v.data(), lx, 3);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(v[i], 0.0);
    EXPECT_EQ(v[8 + i], 0.7);
    EXPECT_EQ(v[16 + i], 0.0);
  }
  const double S[2] = {1.0, 2.0}, S1[2] = {0.5, 0.1}, S2[2] = {0.25, 3.0}, S3[2] = {2.0, 0.0};
  const double c[4] = {11.0 / 6.0, 3.0, -1.5, 1.0 / 3.0};
  double R[2];
  entropy_viscosity_compute_residual_cpu(R, S, S1, S2, S3, c, 0.1, 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(R[i], (c[0] * S[i] - c[1] * S1[i] - c[2] * S2[i] - c[3] * S3[i]) / 0.1);
}

TEST(EntropyViscosity, ComputeAllocatesNothing) {
  ev_box e(2, 4);
  for (int32_t i = 0; i < e.b.n; ++i) {
    e.S.x()[i] = std::sin(e.b.ch.dof.x[i]);
    e.b.u.x()[i] = 0.3;
  }
  e.b.h = 0.2;
  e.a = 1.0;
  const time_state_t t = e.steps_of(0.01);
  auto step = [&] {
    e.reg->compute(t, 5, 0.01);
    e.ev->update_lag();
  };
  step();
  const int32_t entries = vork_scratch_registry.get_n_entries();
  EXPECT_EQ(test::allocations_in(step), 0);
  EXPECT_EQ(vork_scratch_registry.get_n_entries(), entries);
  EXPECT_EQ(vork_scratch_registry.get_n_inuse(), 0);
}
