// The mesh velocity and the mesh advance: a body's share of the mesh velocity on and off the
// body, the Adams-Bashforth move level by level, and the manager's steps (still bodies leave
// the mesh alone, a translation gives phi V, the lagged masses shift, nothing allocates).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ale/ale_routines.hpp"
#include "ale/ale_shape_fixture.hpp"
#include "common/time_state.hpp"
#include "field/field_series.hpp"
#define VORK_ALLOC_COUNTER_USE_ONLY  // the counter is defined in ale_trackers_test.cpp
#include "support/alloc_counter.hpp"
#include "support/fatal.hpp"

using namespace vork;

namespace {

// Fixture for calling the free mesh routines without a manager. The reference coordinates differ
// from the current ones by (0.1, -0.2, 0.05), so a routine that reads the wrong set gives a
// visibly different velocity instead of passing by coincidence.
struct motion_box : test::labeled_box_coef {
  field_t wx, wy, wz, xr, yr, zr, phi;
  int32_t n = 0;
  motion_box() : labeled_box_coef(2, 1, 1, 3) {
    n = ch.dof.size();
    for (field_t* f : {&wx, &wy, &wz, &xr, &yr, &zr, &phi}) f->init_external_dof(ch.dof);
    // The five values repeat over the points and straddle the 1e-6 tolerance that decides whether
    // a point is on the body: 1.0 and 1 - 5e-7 count as on, while 0.0, 0.3 and 0.999 (off by 1e-3)
    // do not.
    const double on[5] = {0.0, 1.0, 1.0 - 5e-7, 0.3, 0.999};
    for (int32_t i = 0; i < n; ++i) {
      phi.x()[i] = on[i % 5];
      xr.x()[i] = ch.dof.x[i] + 0.1;
      yr.x()[i] = ch.dof.y[i] - 0.2;
      zr.x()[i] = ch.dof.z[i] + 0.05;
    }
  }
};

// Rotation by `a` about z, column-major.
std::vector<double> rot_z(double a) {
  // The first three entries are the first column, so the matrix takes (dx, dy) to (c dx - s dy, s
  // dx + c dy), the form the rotation test writes out by hand.
  const double c = std::cos(a), s = std::sin(a);
  return {c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0};
}

// Both lagged step sizes equal dt, which reduces the variable-step Adams-Bashforth weights to
// their constants, such as 1.5 and -0.5 at order 2.
time_state_t equal_steps(double dt, int32_t tstep) {
  time_state_t t;
  t.dt = dt;
  t.dtlag[0] = dt;
  t.dtlag[1] = dt;
  t.tstep = tstep;
  t.t = dt * tstep;
  return t;
}

// Body "a" on zone 3 of the 2 x 1 x 1 box; `motion` goes into the body; no files written.
json_file motion_case(const std::string& motion) {
  // The text of `motion` is spliced in front of the "stiff_geom" key, so it must be empty or end
  // with a comma; otherwise the JSON does not parse.
  return test::ale_case((R"({"fluid": {"ale": {"solver": {"output_base_shape": false},
      "bodies": [{"name": "a", "zone_indices": [3], )" + motion +
                         R"("stiff_geom": {"type": "cheap_dist", "gain": 0.0,
      "decay_profile": "gaussian", "stiff_dist": 0.5}}]}}})")
                            .c_str());
}

using plain_box = test::ale_case_box<ale_manager_t>;
// Each block of the manager test takes its own box, because advancing the mesh overwrites the
// coordinates in place.
std::unique_ptr<plain_box> make_box() {
  return std::make_unique<plain_box>([](mesh_t& m) { test::vmsh_box_mesh(m, 2, 1, 1); }, 3);
}

}  // namespace

TEST(MeshMotion, BodyShareOnAndOffTheBody) {
  motion_box b;
  const std::vector<double> rot = rot_z(0.4);
  const vec3_t pivot_ref{0.2, 0.1, 0.0};
  {
    SCOPED_TRACE("translation: phi V on both branches");
    body_kinematics_t kin;
    kin.vel_trans = {0.3, -0.7, 1.1};
    kin.center = {0.5, 0.2, 0.1};
    // With no angular velocity the lever arm drops out, so the turned matrix and the pivot must
    // leave no trace in the result, which is compared exactly.
    add_kinematics_to_mesh_velocity(b.wx, b.wy, b.wz, b.xr, b.yr, b.zr, b.phi, b.coef, kin,
                                    rot.data(), pivot_ref);
    for (int32_t i = 0; i < b.n; ++i) {
      const double p = b.phi.x()[i];
      ASSERT_EQ(b.wx.x()[i], 0.0 + p * 0.3);
      ASSERT_EQ(b.wy.x()[i], 0.0 + p * -0.7);
      ASSERT_EQ(b.wz.x()[i], 0.0 + p * 1.1);
    }
  }
  {
    SCOPED_TRACE("rotation about z: current point on the body, turned reference off it");
    // The fields still hold phi V from the translation block and the routine adds to them, so they
    // are cleared first.
    b.wx = 0.0;
    b.wy = 0.0;
    b.wz = 0.0;
    const double w = 1.3;
    body_kinematics_t kin;
    kin.vel_ang = {0.0, 0.0, w};
    kin.center = {0.5, 0.2, 0.1};
    add_kinematics_to_mesh_velocity(b.wx, b.wy, b.wz, b.xr, b.yr, b.zr, b.phi, b.coef, kin,
                                    rot.data(), pivot_ref);
    int32_t on = 0, off = 0;
    for (int32_t i = 0; i < b.n; ++i) {
      const double p = b.phi.x()[i];
      double rx, ry;
      // The two branches measure the arm differently. For a point at x = 0 the on-body arm is 0 -
      // 0.5 = -0.5, whereas off the body the offset before turning is 0.1 - 0.2 = -0.1.
      if (std::abs(p - 1.0) < 1e-6) {
        ++on;
        rx = b.ch.dof.x[i] - kin.center[0];
        ry = b.ch.dof.y[i] - kin.center[1];
      } else {
        ++off;
        const double dx = b.xr.x()[i] - pivot_ref[0], dy = b.yr.x()[i] - pivot_ref[1];
        rx = std::cos(0.4) * dx - std::sin(0.4) * dy;
        ry = std::sin(0.4) * dx + std::cos(0.4) * dy;
      }
      // This is omega x r for a spin about z, (-w ry, w rx, 0), scaled by phi. A tolerance is used
      // because the turned arm may round differently from the routine's matrix product.
      ASSERT_NEAR(b.wx.x()[i], p * (-w * ry), 1e-14) << i;
      ASSERT_NEAR(b.wy.x()[i], p * (w * rx), 1e-14) << i;
      ASSERT_EQ(b.wz.x()[i], 0.0);
    }
    // Guards against a check that passes because one branch was never visited.
    EXPECT_GT(on, 0);
    EXPECT_GT(off, 0);
  }
}

TEST(MeshMotion, AdamsBashforthMoveLevelByLevel) {
  struct row {
    int32_t order;
    std::vector<double> c;  // the weights of equal steps
  };
  for (const row& r : std::vector<row>{{1, {1.0}}, {2, {1.5, -0.5}}}) {
    SCOPED_TRACE(r.order);
    motion_box b;
    field_series_t lx, ly, lz;
    lx.init(b.wx, 2);
    ly.init(b.wy, 2);
    lz.init(b.wz, 2);
    for (int32_t i = 0; i < b.n; ++i) {
      b.wx.x()[i] = 0.1 + 1e-3 * i;
      b.wy.x()[i] = -0.3 + 2e-3 * i;
      b.wz.x()[i] = 0.7 / (1 + i);
      lx.lf(0).x()[i] = 0.2 - 3e-3 * i;
      ly.lf(0).x()[i] = 0.11 * i;
      lz.lf(0).x()[i] = -0.05;
      // Orders 1 and 2 use at most the current velocity and lag 0. A weight of only 0.5 on this
      // older level would shift a point by 1e9 * 0.0065 = 6.5e6.
      lx.lf(1).x()[i] = ly.lf(1).x()[i] = lz.lf(1).x()[i] = 1e9;  // must not enter
    }
    // Copied before the call, since the update moves the coordinates in place.
    const std::vector<double> x0 = b.ch.dof.x, y0 = b.ch.dof.y, z0 = b.ch.dof.z;
    const double dt = 0.013;
    update_ale_mesh(b.coef, b.wx, b.wy, b.wz, lx, ly, lz, equal_steps(dt, 5), r.order, "ab");
    const double* w[3] = {b.wx.x(), b.wy.x(), b.wz.x()};
    const double* l[3] = {lx.lf(0).x(), ly.lf(0).x(), lz.lf(0).x()};
    const std::vector<double>* c0[3] = {&x0, &y0, &z0};
    const std::vector<double>* c1[3] = {&b.ch.dof.x, &b.ch.dof.y, &b.ch.dof.z};
    for (int d = 0; d < 3; ++d)
      for (int32_t i = 0; i < b.n; ++i) {
        // The comparison is exact, so the grouping matters: dt times the weight comes first (0.013
        // * 1.5 = 0.0195), then the levels are added one at a time, newest first.
        double want = (*c0[d])[i] + w[d][i] * (dt * r.c[0]);
        if (r.order == 2) want = want + l[d][i] * (dt * r.c[1]);
        ASSERT_EQ((*c1[d])[i], want) << d << " " << i;
      }
    EXPECT_FATAL(update_ale_mesh(b.coef, b.wx, b.wy, b.wz, lx, ly, lz, equal_steps(dt, 5), 1,
                                 "bdf"),
                 "ALE: Unknown mesh time-integration scheme");
  }
}

TEST(MeshMotion, ManagerSteps) {
  {
    SCOPED_TRACE("still body: ten steps leave the mesh and the mesh velocity alone");
    const std::unique_ptr<plain_box> box = make_box();
    box->init(motion_case(""));
    const std::vector<double> x0 = box->ch.dof.x, y0 = box->ch.dof.y, z0 = box->ch.dof.z;
    for (int32_t k = 1; k <= 10; ++k) {
      const time_state_t t = equal_steps(0.01, k);
      // The order climbs 1, 2, 3 and stays there, as early steps have too few past velocities for
      // more. The mesh moves with velocities already known, and only then is the velocity renewed
      // for the new time.
      box->ale.advance_mesh(box->coef, t, std::min(k, 3));
      box->ale.update_mesh_velocity(box->coef, t);
    }
    EXPECT_EQ(box->ch.dof.x, x0);
    EXPECT_EQ(box->ch.dof.y, y0);
    EXPECT_EQ(box->ch.dof.z, z0);
    for (const field_t* f : {box->ale.wm_x, box->ale.wm_y, box->ale.wm_z, &box->ale.wm_x_lag.lf(1)})
      for (int32_t i = 0; i < f->size(); ++i) ASSERT_EQ(f->x()[i], 0.0);
  }
  {
    SCOPED_TRACE("translation: phi V from the set-up; masses shift, then the mesh moves");
    const std::unique_ptr<plain_box> box = make_box();
    box->init(motion_case(
        R"("oscillation": {"amplitude": [0.0, 0.1, 0.0], "frequency": [0.0, 2.0, 0.0]}, )"));
    ale_manager_t& ale = box->ale;
    // The derivative of 0.1 sin(2 pi f t) at t = 0 with f = 2, about 1.2566. The factors are
    // grouped this way because the result is compared exactly.
    const double v = std::cos(0.0) * (0.1 * ((2.0 + 2.0) * 3.141592653589793));
    int32_t moving = 0;
    for (int32_t i = 0; i < ale.wm_y->size(); ++i) {
      ASSERT_EQ(ale.wm_y->x()[i], 0.0 + ale.phi[0].x()[i] * v);
      ASSERT_EQ(ale.wm_x->x()[i], 0.0);
      if (ale.phi[0].x()[i] > 0.0) ++moving;
    }
    EXPECT_GT(moving, 0);
    coef_t& coef = box->coef;
    const int32_t n = static_cast<int32_t>(coef.B.size());
    // Distinct values per point make the shift visible: old Blag must arrive in Blaglag before B
    // replaces it in Blag.
    for (int32_t i = 0; i < n; ++i) coef.Blag[i] = 2.0 + i;
    const std::vector<double> blag(coef.Blag, coef.Blag + n), b(coef.B.begin(), coef.B.end());
    const std::vector<double> y0 = box->ch.dof.y;
    const std::vector<double> wm(ale.wm_y->x(), ale.wm_y->x() + n);
    ale.advance_mesh(coef, equal_steps(0.01, 1), 1);
    EXPECT_EQ(std::vector<double>(coef.Blaglag, coef.Blaglag + n), blag);
    EXPECT_EQ(std::vector<double>(coef.Blag, coef.Blag + n), b);
    // Order 1 has the single weight 1.0, so the move uses just the velocity from the set-up.
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(box->ch.dof.y[i], y0[i] + wm[i] * (0.01 * 1.0));
    // The velocity that moved the mesh must enter the history bit for bit, ready as lag 0 of the
    // next step.
    EXPECT_EQ(0, std::memcmp(ale.wm_y_lag.lf(0).x(), wm.data(), sizeof(double) * n));
  }
  {
    SCOPED_TRACE("a moving, turning body: no allocation per step");
    const std::unique_ptr<plain_box> box = make_box();
    box->init(motion_case(
        R"("oscillation": {"amplitude": [0.0, 0.1, 0.0], "frequency": [0.0, 2.0, 0.0]},
           "rotation": {"type": "harmonic", "amplitude_deg": [0.0, 0.0, 5.0],
                        "frequency": [0.0, 0.0, 1.0]}, "pivot": {"value": [1.0, 0.5, 0.5]}, )"));
    // Built outside the counted region, since growing the vector allocates.
    std::vector<time_state_t> steps;
    for (int32_t k = 1; k <= 5; ++k) steps.push_back(equal_steps(0.01, k));
    const long allocs = test::allocations_in([&] {
      // Counting begins at the first step, so the start-up orders 1 and 2 must also run without
      // allocating.
      for (int32_t k = 1; k <= 5; ++k) {
        box->ale.advance_mesh(box->coef, steps[k - 1], std::min(k, 3));
        box->ale.update_mesh_velocity(box->coef, steps[k - 1]);
      }
    });
    EXPECT_EQ(allocs, 0);
    double wz = 0.0;
    // The sum is over the x component: the oscillation acts only in y, so a nonzero x velocity can
    // come only from the turn about z.
    for (int32_t i = 0; i < box->ale.wm_x->size(); ++i) wz += std::abs(box->ale.wm_x->x()[i]);
    EXPECT_GT(wz, 0.0);  // the rotation reached the mesh velocity
  }
}
