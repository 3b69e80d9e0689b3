// The compressible scheme base and the Navier-Stokes scheme on one rank: the state validate
// derives, the registered fields, the solver summary, the material properties, the element
// length scale and one step's boundary values and pressure floor.
#include <gtest/gtest.h>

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
               "fluid_scheme_compressible_init: space must be 3-D with lx = ly = lz "
               "(lx = 3, ly = 3, lz = 1)");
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
  EXPECT_FATAL(c.s.init(c.msh, 2, c.params, c.user, chkp), "The time order must be 1 to 4.");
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
