// Traction walls on a periodic channel, on any number of ranks: without traction the wall is a
// symmetry plane, a constant traction drives the linear shear profile, and the wall-model
// condition (a traction wall too) stays stable.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "fluid/pnpn_fixture.hpp"
#include "io/shared_dir_fixture.hpp"

using namespace vork;

namespace {

constexpr double two_pi = 6.283185307179586;

double global_max(double m) {
  MPI_Allreduce(MPI_IN_PLACE, &m, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return m;
}

double max_abs(const field_t& f) {
  double m = 0.0;
  for (int32_t i = 0; i < f.size(); ++i) m = std::max(m, std::abs(f.x()[i]));
  return global_max(m);
}

// The channel of 3 x 3 x 3 elements of order 6 on the unit cube, periodic in x and z, no-slip
// at y = 0 and the condition `upper` (a JSON object, without zones) at y = 1: mu = 1 / Re,
// Stokes flow (advection off), u = 0.5 at the start. A uniform start keeps the flow a function
// of y alone; a disturbance of v of amplitude `disturbance` that varies in x and z lets a
// mode grow that needs both.
struct channel {
  mesh_t msh;
  test::pnpn_run run;

  channel(const std::string& upper, int32_t time_order, double dt, double disturbance,
          double re = 1.0, double tol = 1e-9) {
    test::pnpn_box_mesh(msh, {3, 3, 3}, {true, false, true});
    const std::string fluid = R"({"Re": )" + std::to_string(re) +
                              R"(, "advection": false, "boundary_conditions": [
        {"type": "no_slip", "zone_indices": [3]},)" +
                              upper.substr(0, upper.size() - 1) + R"(, "zone_indices": [4]}],
        "velocity_solver": {"preconditioner": {"type": "jacobi"}},
        "pressure_solver": {"preconditioner": {"type": "jacobi"}}})";
    const std::string numerics = R"({"time_order": )" + std::to_string(time_order) + "}";
    run.init(msh, 7, test::pnpn_run_case(7, fluid.c_str(), numerics.c_str(), tol), dt);
    fluid_pnpn_t& s = run.s;
    *s.u = 0.5;
    const dofmap_t& d = s.dofmap;
    for (int32_t i = 0; i < s.v->size(); ++i)
      s.v->x()[i] = disturbance * std::sin(two_pi * d.x[i]) * std::sin(0.5 * two_pi * d.y[i]) *
                    std::cos(two_pi * d.z[i]);
  }
};

}  // namespace

// At time orders 2 and 3 the wall without traction used to let v grow by a fixed factor per
// step (about 1.1 at order 2, 1.2 at order 3), whatever the step size.
TEST(TractionWall, ZeroTractionIsASymmetryPlane) {
  const int32_t steps = 128;
  for (const int32_t order : {1, 2, 3}) {
    SCOPED_TRACE("time order " + std::to_string(order));
    std::vector<std::vector<double>> v_history, fields;
    for (const char* upper :
         {R"({"type": "symmetry"})", R"({"type": "shear_stress", "value": [0.0, 0.0, 0.0]})"}) {
      channel c(upper, order, 1.0 / 256, 1e-6);
      fluid_pnpn_t& s = c.run.s;
      std::vector<double> history;
      for (int32_t k = 0; k < steps; ++k) {
        c.run.steps(1);
        history.push_back(max_abs(*s.v));
      }
      v_history.push_back(history);
      std::vector<double> all;
      for (const field_t* f : {s.u, s.v, s.w, s.p})
        all.insert(all.end(), f->x(), f->x() + f->size());
      fields.push_back(all);
    }
    for (int32_t k = 0; k < steps; ++k)
      ASSERT_NEAR(v_history[1][k], v_history[0][k], 1e-10) << "step " << k + 1;
    double diff = 0.0;
    for (std::size_t i = 0; i < fields[0].size(); ++i)
      diff = std::max(diff, std::abs(fields[1][i] - fields[0][i]));
    EXPECT_LE(global_max(diff), 1e-10);
    // The disturbance has decayed, from 1e-6 to the level of the solvers' tolerance (1e-9;
    // a solve whose iterate's residual is above its start's keeps the start).
    EXPECT_LT(v_history[1].back(), 2.5e-9);
  }
}

// The traction (tau_x, 0, tau_z) on the upper wall gives the steady profile u = tau_x y / mu,
// w = tau_z y / mu, v = 0, from the uniform start (large steps: the flow is a function of y;
// the slowest transient of the scheme at this step falls by about 0.8 per step).
TEST(TractionWall, ConstantTractionGivesTheLinearProfile) {
  const double tau_x = 0.3, tau_z = -0.1, mu = 2.0;
  channel c(R"({"type": "shear_stress", "value": [0.3, 0.0, -0.1]})", 3, 0.25, 0.0, 1.0 / mu,
            1e-12);
  c.run.steps(32);
  fluid_pnpn_t& s = c.run.s;
  double du = 0.0, dw = 0.0;
  for (int32_t i = 0; i < s.u->size(); ++i) {
    const double y = s.dofmap.y[i];
    du = std::max(du, std::abs(s.u->x()[i] - tau_x * y / mu));
    dw = std::max(dw, std::abs(s.w->x()[i] - tau_z * y / mu));
  }
  EXPECT_LE(global_max(du), 1e-8);
  EXPECT_LE(global_max(dw), 1e-8);
  EXPECT_LE(max_abs(*s.v), 1e-8);
}

// The wall model writes its sampling heights into the working directory: run in a folder of
// its own.
class WallModelChannel : public test::shared_dir_t {
 protected:
  void SetUp() override {
    shared_dir_t::SetUp();
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(cwd_);
    shared_dir_t::TearDown();
  }
  std::filesystem::path cwd_;
};

// The wall-model condition is a traction wall too: the disturbance decays as under a symmetry
// plane (it used to grow by about 1.2 per step). The sampling points lie half an element
// inside: the model's traction is explicit in time, and at Re 1 sampling at the first point
// off the wall would need a far smaller step.
TEST_F(WallModelChannel, DisturbanceDecays) {
  channel c(R"({"type": "wall_model", "model": "spalding", "h_index": 3, "kappa": 0.41,
                "B": 5.2})",
            3, 1.0 / 256, 1e-6);
  std::vector<double> v;
  for (int32_t k = 0; k < 64; ++k) {
    c.run.steps(1);
    v.push_back(max_abs(*c.run.s.v));
  }
  EXPECT_LE(*std::max_element(v.begin(), v.end()), 1e-6);
  EXPECT_LE(v.back(), 1e-8);
}
