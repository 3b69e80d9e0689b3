// The compressible scheme base and the Navier-Stokes scheme on one rank: the state validate
// derives, the registered fields, the solver summary, the material properties, the element
// length scale and one step's boundary values and pressure floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/time_state.hpp"
#include "field/field_list.hpp"
#include "fluid/compressible_scheme_fixture.hpp"
#include "fluid/pnpn_fixture.hpp"
#include "registries/registry.hpp"
#include "support/box_mesh.hpp"
#include "support/fatal.hpp"
#include "support/vmsh_box.hpp"
#include "time_step_controller.hpp"

using namespace vork;

namespace {

// The 3 x 3 x 3 box of elements of side 0.5, periodic in every direction.
void periodic_box(mesh_t& msh) {
  test::pnpn_box_mesh(msh, {3, 3, 3}, {true, true, true}, {0.0, 0.0, 0.0}, {1.5, 1.5, 1.5});
}

// The registered field names in registration order.
std::vector<std::string> field_names() {
  test::scoped_env env;
  env.clear_log_variables();
  test::log_capture log;
  vork_registry.print_contents("field");
  const std::string text = log.finish();
  std::vector<std::string> names;
  for (size_t at = text.find("] "); at != std::string::npos; at = text.find("] ", at + 1))
    names.push_back(text.substr(at + 2, text.find('\n', at) - at - 2));
  return names;
}

// The log from the "Fluid" section on.
std::string from_fluid(const std::string& log) {
  const auto at = log.find(" ------------Fluid---");
  return at == std::string::npos ? log : log.substr(at);
}

int hook_calls = 0;
double hook_time = -1.0;
void constant_properties(std::string_view, field_list_t& props, const time_state_t& t) {
  ++hook_calls;
  hook_time = t.t + t.dt + t.tstep;
  *props.get_by_index(1) = 0.25;
  *props.get_by_index(2) = 0.5;
}

}  // namespace

TEST(CompressibleBase, ValidateDerivesTheConservativeState) {
  test::compressible_scheme c;
  periodic_box(c.msh);
  c.params = test::compressible_case();
  c.init(3);
  fluid_scheme_compressible_ns_t& s = c.s;
  // max_wave_speed is still zero before the first validate.
  EXPECT_EQ(s.compute_cfl(0.01), 0.0);
  *s.rho = 1.0;
  *s.p = 1.0;
  *s.u = 1.0;
  *s.v = 0.0;
  *s.w = 0.0;
  s.validate();
  s.compute_entropy();
  const int32_t n = s.dofmap.size();
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_EQ(s.m_x->x()[i], 1.0) << i;
    ASSERT_EQ(s.m_y->x()[i], 0.0) << i;
    ASSERT_EQ(s.m_z->x()[i], 0.0) << i;
    ASSERT_DOUBLE_EQ(s.E->x()[i], 3.0) << i;
    ASSERT_DOUBLE_EQ(s.temperature->x()[i], 2.5) << i;
    ASSERT_DOUBLE_EQ(s.max_wave_speed->x()[i], 1.0 + std::sqrt(1.4)) << i;
    ASSERT_EQ(s.S->x()[i], 0.0) << i;
  }
  EXPECT_GT(s.compute_cfl(0.01), 0.0);
}

TEST(CompressibleBase, RegistersItsFieldsByName) {
  for (const char* name : {"", "air"}) {
    SCOPED_TRACE(name);
    const std::string prefix = *name != 0 ? name : "fluid";
    test::compressible_scheme c;
    periodic_box(c.msh);
    c.params = test::compressible_case(*name != 0 ? R"({"name": "air"})" : "{}");
    c.init(2);
    const std::vector<std::string> want = {
        prefix + "_rho",   "m_x", "m_y", "m_z", "E", "temperature",  "max_wave_speed", "S",
        "artificial_visc", "u",   "v",   "w",   "p", prefix + "_mu", prefix + "_kappa"};
    EXPECT_EQ(field_names(), want);
    EXPECT_EQ(c.s.name, prefix);
    EXPECT_EQ(c.s.rho, &vork_registry.get_field_by_name(prefix + "_rho"));
    EXPECT_EQ(c.s.kappa, &vork_registry.get_field_by_name(prefix + "_kappa"));
    EXPECT_EQ(c.params["case"]["fluid"]["name"], prefix);
    // The names stay taken after free: a second scheme in the same process stops.
    chkp_t chkp;
    EXPECT_FATAL(c.s.init(c.msh, 2, c.params, c.user, chkp),
                 "Field with name " + prefix + "_rho is already registered");
  }
}

// A 2-D mesh has no third direction for the element length scale: init stops before any
// field is registered.
TEST(CompressibleBase, TwoDimensionalMeshStops) {
  test::compressible_scheme c;
  test::box_mesh_2d(c.msh, 2, 2);
  c.params = test::compressible_case();
  EXPECT_FATAL(c.init(3),
               "The compressible fluid scheme needs a three-dimensional mesh, but the mesh is "
               "2-D");
  EXPECT_EQ(vork_registry.n_fields(), 0);
}

TEST(CompressibleBase, SolverSummary) {
  const struct {
    int32_t lx;
    const char* fluid;
    const char* order_line;
    const char* unique;
  } rows[] = {{8, R"({"mu": 0.125})", "Poly order : 7\n", "9261"},
              {12, R"({"gamma": 1.25})", "Poly order : 11\n", "35937"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.lx);
    test::compressible_scheme c;
    periodic_box(c.msh);
    c.params = test::compressible_case(r.fluid);
    const std::string log = c.init(r.lx);
    const int64_t points = 27LL * r.lx * r.lx * r.lx;
    const bool eight = r.lx == 8;
    EXPECT_EQ(from_fluid(log),
              std::string(" ------------Fluid-------------\n"
                          " Type       : compressible\n"
                          " Name       : fluid\n"
                          " ") +
                  r.order_line + " GLL points : " + std::to_string(points) +
                  "\n Unique pts.: " + r.unique + "\n" +
                  (eight ? " gamma      : 1.400000E+00\n" : " gamma      : 1.250000E+00\n") +
                  " c_avisc_low: 5.000000E-01\n"
                  " RK order   : 4\n")
        << log;
    // Without a hook the constant properties come first, in the section open at the time
    // (none here).
    EXPECT_NE(log.find(eight ? "\nmu         : 1.250000E-01\nkappa      : 0.000000E+00\n\n -----"
                             : "\nmu         : 0.000000E+00\nkappa      : 0.000000E+00\n\n -----"),
              std::string::npos)
        << log;
    EXPECT_EQ(c.s.glb_unique_points, std::stoll(r.unique));
    EXPECT_EQ(c.s.mu->x()[0], eight ? 0.125 : 0.0);
    // Defaults are written back.
    const json_file& k = c.params["case"];
    EXPECT_EQ(k["fluid"]["kappa"], 0.0);
    EXPECT_EQ(k["numerics"]["time_order"], 4);
    EXPECT_EQ(k["numerics"]["c_avisc_low"], 0.5);
    EXPECT_EQ(k["numerics"]["c_avisc_entropy"], 1.0);
    EXPECT_EQ(c.s.rk_scheme.order(), 4);
  }
}

// With a hook the case keys are neither read nor written back and no property is logged; the
// hook runs once at start-up with an all-zero time state, then at every update.
TEST(CompressibleBase, MaterialPropertiesFromTheHook) {
  test::compressible_scheme c;
  periodic_box(c.msh);
  c.params = test::compressible_case();
  c.user.material_properties = constant_properties;
  hook_calls = 0;
  const std::string log = c.init(2);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(hook_time, 0.0);
  EXPECT_EQ(log.find("mu         :"), std::string::npos) << log;
  EXPECT_EQ(log.find("kappa      :"), std::string::npos) << log;
  const json_file& f = c.params["case"]["fluid"];
  EXPECT_FALSE(f.contains("mu"));
  EXPECT_FALSE(f.contains("kappa"));
  EXPECT_EQ(c.s.mu->x()[0], 0.25);
  EXPECT_EQ(c.s.kappa->x()[0], 0.5);
  time_state_t t;
  t.t = 1.5;
  c.s.update_material_properties(t);
  EXPECT_EQ(hook_calls, 2);
  EXPECT_EQ(hook_time, 1.5);
}

// The tableau takes orders 1 to 4: the summary shows the order asked for, then init stops.
TEST(CompressibleBase, TimeOrderOutOfRangeStops) {
  test::compressible_scheme c;
  periodic_box(c.msh);
  c.params = test::compressible_case("{}", R"({"time_order": 5})");
  test::scoped_env env;
  env.clear_log_variables();
  test::log_capture log;
  chkp_t chkp;
  user_intf_init(c.user);
  EXPECT_FATAL(c.s.init(c.msh, 2, c.params, c.user, chkp), 
               "The time order must be 1 to 4. Parameter case.numerics.time_order is 5, but must "
               "be 1 to 4 for the compressible scheme");
  const std::string text = log.finish();
  EXPECT_NE(text.find(" RK order   : 5\n"), std::string::npos) << text;
}

TEST(CompressibleNs, ElementLengthScale) {
  // Cubes of side 0.5: linear elements measure the side, quadratic ones half of it, at every
  // point, interior or end; shared points keep the value.
  for (const auto& [lx, want] : {std::pair{2, 0.5}, {3, 0.25}, {5, -1.0}}) {
    SCOPED_TRACE(lx);
    test::compressible_scheme c;
    periodic_box(c.msh);
    c.params = test::compressible_case();
    c.init(lx);
    const int32_t n = c.s.dofmap.size();
    double lo = 1e300, hi = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      lo = std::min(lo, c.s.h.x()[i]);
      hi = std::max(hi, c.s.h.x()[i]);
    }
    if (want > 0) {
      EXPECT_NEAR(lo, want, 1e-14);
      EXPECT_NEAR(hi, want, 1e-14);
    } else {
      // GLL spacing is uneven: the element ends see the smallest spacing.
      EXPECT_LT(lo, 0.5 / 4);
      EXPECT_GT(hi, 0.5 / 4);
    }
  }
}

TEST(CompressibleNs, ElementLengthScaleOfAStretchedElement) {
  // One linear element of sides 1, 2 and 4 (points from 0): (1 * 2 * 4)^(1/3) = 2.
  const std::vector<double> x = {0, 1, 0, 1, 0, 1, 0, 1}, y = {0, 0, 2, 2, 0, 0, 2, 2},
                            z = {0, 0, 0, 0, 4, 4, 4, 4};
  std::vector<double> h(8);
  compute_h_cpu(h.data(), x.data(), y.data(), z.data(), 2, 2, 2, 1);
  for (double v : h) EXPECT_NEAR(v, 2.0, 1e-15);
}

// One step on a labeled box with an inflow face, a pressure below the floor on the outflow
// face and symmetry on the sides: the conditions hold after the step, the pressure is floored
// before E and the temperature are rebuilt, and every updated flag is cleared.
TEST(CompressibleNs, StepImposesTheConditionsAndFloorsThePressure) {
  test::compressible_scheme c;
  test::vmsh_box_mesh(c.msh, 2, 2, 2);
  c.params = test::compressible_case(R"({"boundary_conditions": [
      {"type": "velocity_value", "zone_indices": [1], "value": [1.0, 0.0, 0.0]},
      {"type": "density_value", "zone_indices": [1], "value": 1.5},
      {"type": "pressure_value", "zone_indices": [2], "value": -1.0},
      {"type": "symmetry", "zone_indices": [3, 4, 5, 6]}]})");
  c.init(3);
  fluid_scheme_compressible_ns_t& s = c.s;
  ASSERT_EQ(s.velocity_bcs.size(), 2);
  ASSERT_EQ(s.pressure_bcs.size(), 1);
  ASSERT_EQ(s.bcs_density.size(), 1);
  *s.rho = 1.0;
  *s.u = 1.0;
  *s.v = 0.0;
  *s.w = 0.0;
  *s.p = 1.0;
  s.validate();
  time_state_t t;
  t.dt = 1e-3;
  t.dtlag.fill(1e-3);
  t.t = 1e-3;
  t.tstep = 1;
  for (bc_list_t* l : {&s.velocity_bcs, &s.pressure_bcs, &s.bcs_density})
    for (int32_t i = 0; i < l->size(); ++i) l->get(i).updated = true;
  time_step_controller_t dtc;
  s.step(t, dtc);
  const double gm1 = 1.4 - 1.0;
  int32_t in = 0, out = 0;
  for (int32_t i = 0; i < s.dofmap.size(); ++i) {
    const double x = s.dofmap.x[i];
    const double r = s.rho->x()[i], u = s.u->x()[i], v = s.v->x()[i], w = s.w->x()[i];
    const double p = s.p->x()[i];
    ASSERT_TRUE(std::isfinite(r) && std::isfinite(p)) << i;
    if (x == 0.0) {
      ++in;
      EXPECT_EQ(r, 1.5) << i;
      EXPECT_EQ(u, 1.0) << i;
      EXPECT_EQ(s.m_x->x()[i], 1.5) << i;
    }
    if (x == 2.0) {
      ++out;
      EXPECT_EQ(p, 1e-12) << i;
      const double K = 0.5 * r * (u * u + v * v + w * w);
      EXPECT_NEAR(s.E->x()[i], K + 1e-12 / gm1, 1e-15 * K) << i;
      EXPECT_DOUBLE_EQ(s.temperature->x()[i], 1e-12 / (gm1 * r)) << i;
      EXPECT_DOUBLE_EQ(s.S->x()[i], r / gm1 * (std::log(1e-12) - 1.4 * std::log(r))) << i;
    }
  }
  EXPECT_GT(in, 0);
  EXPECT_GT(out, 0);
  for (bc_list_t* l : {&s.velocity_bcs, &s.pressure_bcs, &s.bcs_density})
    for (int32_t i = 0; i < l->size(); ++i) EXPECT_FALSE(l->get(i).updated) << i;
}

namespace {

// The exact density of Sod's shock tube (rho, p = 1, 1 left of x0 and 0.125, 0.1 right of
// it, at rest, gamma 1.4) at x and time t: left state, rarefaction fan, the two plateaus
// either side of the contact, the shock, right state.
double sod_density(double x, double x0, double t) {
  const double g = 1.4, rl = 1.0, pl = 1.0, rr = 0.125, pr = 0.1;
  const double cl = std::sqrt(g * pl / rl), cr = std::sqrt(g * pr / rr);
  auto f = [&](double p, double rk, double pk, double ck) {
    if (p > pk) {
      const double a = 2.0 / ((g + 1.0) * rk), b = (g - 1.0) / (g + 1.0) * pk;
      return (p - pk) * std::sqrt(a / (p + b));
    }
    return 2.0 * ck / (g - 1.0) * (std::pow(p / pk, (g - 1.0) / (2.0 * g)) - 1.0);
  };
  double lo = 1e-6, hi = 1.0;  // f_l + f_r rises with p: bisect its root
  for (int it = 0; it < 200; ++it) {
    const double mid = 0.5 * (lo + hi);
    (f(mid, rl, pl, cl) + f(mid, rr, pr, cr) > 0.0 ? hi : lo) = mid;
  }
  const double ps = 0.5 * (lo + hi);
  const double us = 0.5 * (f(ps, rr, pr, cr) - f(ps, rl, pl, cl));
  const double xi = (x - x0) / t;
  const double cs = cl * std::pow(ps / pl, (g - 1.0) / (2.0 * g));
  if (xi < -cl) return rl;
  if (xi < us - cs) {
    const double c = 2.0 / (g + 1.0) * (cl - (g - 1.0) / 2.0 * xi);
    return rl * std::pow(c / cl, 2.0 / (g - 1.0));
  }
  if (xi < us) return rl * std::pow(ps / pl, 1.0 / g);
  const double q = (g - 1.0) / (g + 1.0);
  const double speed = cr * std::sqrt((g + 1.0) / (2.0 * g) * ps / pr + (g - 1.0) / (2.0 * g));
  if (xi < speed) return rr * (ps / pr + q) / (q * ps / pr + 1.0);
  return rr;
}

}  // namespace

// Sod's shock tube at t = 0.2 on 50 elements of order 4 in x (201 points), walls of symmetry
// around it, 250 steps (CFL 0.82): the density is near the exact solution (L1 error 5.59e-3),
// over- and undershoots by less than 0.6% of the jump, and the pressure stays positive.
TEST(CompressibleNs, SodShockTube) {
  test::compressible_scheme c;
  test::pnpn_box_mesh(c.msh, {50, 1, 1}, {false, false, false}, {0.0, 0.0, 0.0},
                      {1.0, 0.02, 0.02});
  c.params = test::compressible_case(
      R"({"boundary_conditions": [{"type": "symmetry", "zone_indices": [1, 2, 3, 4, 5, 6]}]})");
  c.init(5);
  fluid_scheme_compressible_ns_t& s = c.s;
  test::set_state(s, [](double x, double, double) {
    return x < 0.5 ? std::array<double, 5>{1.0, 0.0, 0.0, 0.0, 1.0}
                   : std::array<double, 5>{0.125, 0.0, 0.0, 0.0, 0.1};
  });
  const int steps = 250;
  test::run_steps(s, 0.2 / steps, steps);
  const int32_t n = s.dofmap.size();
  double err = 0.0, volume = 0.0, rho_max = 0.0, rho_min = 1.0, p_min = 1.0;
  for (int32_t i = 0; i < n; ++i) {
    const double r = s.rho->x()[i], B = s.coef.B[i];
    err += B * std::fabs(r - sod_density(s.dofmap.x[i], 0.5, 0.2));
    volume += B;
    rho_max = std::max(rho_max, r);
    rho_min = std::min(rho_min, r);
    p_min = std::min(p_min, s.p->x()[i]);
  }
  EXPECT_LT(err / volume, 6e-3);
  // Over- and undershoots, as parts of the jump 1 - 0.125.
  EXPECT_LT(rho_max, 1.0 + 0.006 * 0.875);
  EXPECT_GT(rho_min, 0.125 - 0.006 * 0.875);
  EXPECT_GT(p_min, 0.0);
}
