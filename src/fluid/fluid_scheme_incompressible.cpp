/*
 * Provides what incompressible solvers share: set-up from the case file, velocity and pressure
 * conditions, material properties and the release of it all. scheme_init builds the space, dofmap,
 * gather-scatter and coefficients in that order, each on what came before, then registers fields,
 * sets the properties and, when asked, creates the velocity solver through solver_setup. It
 * creates neither p nor the pressure solver, so these must be supplied before validate, which
 * stops if they are missing. Registry fields are only pointed to, whereas the solvers,
 * preconditioners and right-hand sides belong to the scheme.
 */
#include "fluid/fluid_scheme_incompressible.hpp"

#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "gs/gs_ops.hpp"
#include "krylov/krylov_fctry.hpp"
#include "krylov/nonconvergence.hpp"
#include "krylov/precon_fctry.hpp"
#include "math/math.hpp"
#include "math/operators.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"

namespace vork {

namespace {

const char* tf(bool b) { return b ? "T" : "F"; }

field_t* registered(std::string_view field_name, dofmap_t& dof) {
  vork_registry.add_field(dof, field_name, false, "the fluid");
  return &vork_registry.get_field_by_name(field_name);
}

// A material property of the case file: the flow equations need it positive and finite.
void check_property(const json_file& params, std::string_view key, double value) {
  // Written as a negated test so that NaN, for which the comparison is false, is refused together
  // with zero and negative values.
  if (!(value > 0.0) || !std::isfinite(value))
    json_stop_bad_value(params, key, value, "a positive finite number");
}

// The step divides by the density and works with the kinematic viscosity mu / rho: as 1 / Re
// is, that ratio must be a positive finite number whose inverse is finite too.
void check_viscosity_ratio(const json_file& params, double mu, double rho) {
  // A tiny positive density passes check_property yet overflows here: rho = 1e-309 gives 1 / rho =
  // inf.
  if (!std::isfinite(1.0 / rho))
    json_stop_bad_value(params, "case.fluid.rho", rho,
                        "a positive finite number whose inverse is finite");
  // Each value can be valid alone while the ratio is not: mu = 1e-200 with rho = 1e200 underflows
  // to nu = 0 and stops, and mu = 1e200 with rho = 1e-200 overflows to infinity and stops as well.
  const double nu = mu / rho;
  if (nu > 0.0 && std::isfinite(nu) && std::isfinite(1.0 / nu)) return;
  json_stop_bad_value(params, "case.fluid.mu", mu,
                      "a number whose ratio to case.fluid.rho = " + json_file(rho).dump() +
                          ", the kinematic viscosity mu / rho, is a positive finite number "
                          "whose inverse is finite");
}

// The field is built on the scheme's dofmap without owning it, so it has to be freed before the
// dofmap, as scheme_free does.
std::unique_ptr<field_t> rhs_field(dofmap_t& dof, std::string_view field_name) {
  auto f = std::make_unique<field_t>();
  f->init_external_dof(dof, field_name);
  return f;
}

}  // namespace

// Checks the names the fluid is about to register, formed from the trimmed name and each suffix:
// "fluid" with "_mu" gives "fluid_mu". It has to run before the fields are registered.
void fluid_check_name(const json_file& params, std::string_view name,
                      std::initializer_list<std::string_view> suffixes) {
  const std::string n(trim_trailing(name));
  std::vector<std::string> made;
  for (const std::string_view s : suffixes) made.push_back(n + std::string(s));
  json_check_registry_name(params, "case.fluid.name", n, made);
}

// mult holds the inverse multiplicity of each point, so the copies of a shared point add up to
// one: four copies give 4 * 1/4. The sum runs over the ranks, which makes the call collective, and
// rounding removes the error of fractions such as 1/3.
int64_t fluid_unique_point_count(const double* mult, int32_t n) {
  return std::llround(glsum(mult, n));
}

void fluid_scheme_incompressible_t::scheme_init(mesh_t& msh, int32_t lx, json_file& params,
                                                std::string_view scheme, user_t& user,
                                                bool velocity_solver_wanted) {
  mesh = &msh;
  if (msh.gdim == 2) {
    space.init(GLL, lx, lx);
  } else {
    space.init(GLL, lx, lx, lx);
  }
  dofmap.init(msh, space);
  gs.init(dofmap);
  coef.init_all(gs);
  fluid_check_geometry(coef, params);
  vork_scratch_registry.set_dofmap(dofmap);

  json_get_or_default_string(params, "case.fluid.name", name, "fluid");
  fluid_check_name(params, name, {"_mu", "_mu_tot", "_rho"});
  vork_log.section("Fluid");
  vork_log.message("Type       : " + std::string(trim_trailing(scheme)));
  vork_log.message("Name       : " + std::string(trim_trailing(name)));

  u = registered("u", dofmap);
  v = registered("v", dofmap);
  w = registered("w", dofmap);

  set_material_properties(params, user);

  json_get_or_lookup_or_default_integer(params, "case.fluid.velocity_solver.projection_space_size",
                                        velocity_projection_size, 0);
  json_get_or_lookup_or_default_integer(params, "case.fluid.pressure_solver.projection_space_size",
                                        pressure_projection_size, 0);
  json_get_or_lookup_or_default_integer(params, "case.fluid.velocity_solver.projection_hold_steps",
                                        velocity_projection_hold_steps, 5);
  json_get_or_lookup_or_default_integer(params, "case.fluid.pressure_solver.projection_hold_steps",
                                        pressure_projection_hold_steps, 5);
  json_get_or_default_logical(params,
                              "case.fluid.pressure_solver.projection_reorthogonalize_basis",
                              pressure_projection_reorthogonalize, false);
  json_get_or_default_logical(params, "case.fluid.freeze", freeze, false);
  flow_rate_forcing = json_find(params, "case.fluid.flow_rate_force") != nullptr;

  vork_log.message("Poly order : " + fmt_int(lx - 1, lx < 10 ? 1 : 2));
  // The cast comes first so that the product is formed in 64 bits: 5,000,000 elements of 8 x 8 x 8
  // points make 2,560,000,000, beyond the int32_t range. Shared points count once per element
  // here, unlike in the unique count below.
  global_point_count =
      static_cast<int64_t>(msh.glb_nelv) * space.lx * space.ly * space.lz;
  vork_log.message("GLL points : " + std::to_string(global_point_count));
  global_unique_point_count = fluid_unique_point_count(coef.mult.data(), dofmap.size());
  vork_log.message("Unique pts.: " + std::to_string(global_unique_point_count));

  // One variable serves three options that are only logged here. dealias is read without a
  // default, unlike the other two, and solver_setup reads the stress option again for itself.
  bool flag = false;
  json_get_logical(params, "case.numerics.dealias", flag);
  vork_log.message(std::string("Dealias    : ") + tf(flag));
  json_get_or_default_logical(params, "case.output_boundary", flag, false);
  vork_log.message(std::string("Save bdry  : ") + tf(flag));
  json_get_or_default_logical(params, "case.fluid.full_stress_formulation", flag, false);
  vork_log.message(std::string("Full stress: ") + tf(flag));

  rhs_x = rhs_field(dofmap, "fluid_rhs_x");
  rhs_y = rhs_field(dofmap, "fluid_rhs_y");
  rhs_z = rhs_field(dofmap, "fluid_rhs_z");

  // Needs coef, dofmap and gs from above. With velocity_solver_wanted false no velocity solver is
  // created here, and validate stops unless another one has been supplied.
  if (velocity_solver_wanted)
    solver_setup(params, "velocity_solver", "Velocity solver", 1000, velocity_solver, velocity_pc,
                 velocity_bcs);

  json_get_or_default_logical(params, "case.fluid.strict_convergence", strict_convergence, false);
  nonconvergence_set_strict(strict_convergence);
  json_get_or_default_logical(params, "case.fluid.allow_stabilization", allow_stabilization,
                              false);

  u_lag.init(*u, 2);
  v_lag.init(*v, 2);
  w_lag.init(*w, 2);

  u_e = registered("u_e", dofmap);
  v_e = registered("v_e", dofmap);
  w_e = registered("w_e", dofmap);

  vork_log.section("Fluid Source term");
  source_terms.init(*rhs_x, *rhs_y, *rhs_z, coef, user, name);
  source_terms.add_json_source_terms(params, "case.fluid.source_terms");
  vork_log.end_section();
}

// Reads one solver block of the case file and builds the Krylov solver and its preconditioner into
// the caller's pointers. The types, the preconditioner block and the tolerance are read without a
// default, while the iteration limit falls back on default_iterations. A key other than
// "velocity_solver" is treated as the pressure system.
void fluid_scheme_incompressible_t::solver_setup(json_file& params, std::string_view key,
                                                 std::string_view section,
                                                 int32_t default_iterations,
                                                 std::unique_ptr<ksp_t>& solver,
                                                 std::unique_ptr<pc_t>& pc, bc_list_t& bcs) {
  const std::string base = "case.fluid." + std::string(key);
  vork_log.section(section);
  int32_t max_iterations = 0;
  json_get_or_lookup_or_default_integer(params, base + ".max_iterations", max_iterations,
                                        default_iterations);
  std::string solver_type, pc_type;
  json_get_string(params, base + ".type", solver_type);
  json_get_string(params, base + ".preconditioner.type", pc_type);
  json_file pc_params;
  json_get_subdict(params, base + ".preconditioner", pc_params);
  double abs_tol = 0.0;
  json_get_or_lookup_double(params, base + ".absolute_tolerance", abs_tol);
  bool monitor = false;
  json_get_or_default_logical(params, base + ".monitor", monitor, false);
  vork_log.message("Type       : (" + std::string(trim_trailing(solver_type)) + ", " +
                   std::string(trim_trailing(pc_type)) + ")");
  vork_log.message("Abs tol    :" + fmt_sci(abs_tol, 13, 6));
  const bool velocity = key == "velocity_solver";
  ksp_setup_t setup;
  setup.what = std::string(section);
  setup.key = base;
  setup.solver_key = base + ".type";
  setup.pc_key = base + ".preconditioner.type";
  setup.system = velocity ? ksp_system::velocity : ksp_system::pressure;
  if (velocity)
    json_get_or_default_logical(params, "case.fluid.full_stress_formulation", setup.full_stress,
                                false);
  setup.solver = solver_type;
  setup.pc = pc_type;
  setup.pc_params = &pc_params;
  setup.lx = space.lx;
  ksp_check_setup(setup);
  solver_factory(solver, dofmap.size(), solver_type, max_iterations, abs_tol, monitor);
  solver->tolerance_key = base + ".absolute_tolerance";
  pc_factory(pc, *solver, coef, dofmap, gs, bcs, pc_type, pc_params);
  vork_log.end_section();
}

void fluid_scheme_incompressible_t::solver_factory(std::unique_ptr<ksp_t>& solver, int32_t n,
                                                   std::string_view type,
                                                   int32_t max_iterations, double abs_tol,
                                                   bool monitor) {
  krylov_solver_factory(solver, n, type, max_iterations, abs_tol, nullptr, monitor);
}

void fluid_scheme_incompressible_t::pc_factory(std::unique_ptr<pc_t>& pc, ksp_t& solver,
                                               coef_t& c, dofmap_t& dof, gs_t& g,
                                               bc_list_t& bcs, std::string_view pc_type,
                                               json_file& pc_params) {
  precon_factory(pc, pc_type);
  precon_init_by_type(*pc, c, dof, g, bcs, pc_params);
  // The solver is given a bare pointer while pc keeps ownership, so the preconditioner must
  // outlive the solver's use of it; scheme_free therefore releases the solver first.
  solver.set_pc(pc.get());
}

double fluid_scheme_incompressible_t::compute_cfl(double dt) {
  return cfl(dt, *u, *v, *w, space, coef, mesh->nelv, mesh->gdim);
}

// Makes all copies of a shared point agree with a prescribed value, though only some of them may
// carry it. Say one copy is given 1 and the other holds 3: the minimum sets both to 1. If the
// other holds -3, the minimum sets both to -3, the second pass writes 1 again and the maximum
// spreads it. When two conditions prescribe different values at one point, the larger wins.
void fluid_scheme_incompressible_t::apply_velocity_bcs(const time_state_t& time,
                                                       std::optional<bool> strong) {
  const int32_t n = dofmap.size();
  double *x = u->x(), *y = v->x(), *z = w->x();
  for (const int32_t op : {GS_OP_MIN, GS_OP_MAX}) {
    velocity_bcs.apply_vector_array(x, y, z, n, &time, strong);
    // The gather-scatter combines one component at a time, so the vector is rotated before the
    // exchanges and back after them; the calls with 1 and 0 must stay paired.
    rotate_cyc_r1(x, y, z, 1, coef);
    for (double* c : {x, y, z}) {
      gs.op_vector(c, n, op, glb_cmd_event);
      // The exchanges share glb_cmd_event, so each one is waited for before the next reuses it.
      device_event_sync(glb_cmd_event);
    }
    rotate_cyc_r1(x, y, z, 0, coef);
  }
  for (int32_t i = 0; i < velocity_bcs.size(); ++i) velocity_bcs.get(i).updated = false;
}

void fluid_scheme_incompressible_t::apply_pressure_bcs(const time_state_t& time) {
  const int32_t n = dofmap.size();
  for (const int32_t op : {GS_OP_MIN, GS_OP_MAX}) {
    pressure_bcs.apply_scalar_array(p->x(), n, &time);
    gs.op_vector(p->x(), n, op, glb_cmd_event);
    device_event_sync(glb_cmd_event);
  }
  for (int32_t i = 0; i < pressure_bcs.size(); ++i) pressure_bcs.get(i).updated = false;
}

void fluid_scheme_incompressible_t::validate() {
  if (u == nullptr || v == nullptr || w == nullptr || p == nullptr)
    vork_error("Fields are not registered");
  if (!u->allocated() || !v->allocated() || !w->allocated() || !p->allocated())
    vork_error("Fields are not allocated");
  if (!velocity_solver) vork_error("No Krylov solver for velocity defined");
  if (!pressure_solver) vork_error("No Krylov solver for pressure defined");
}

void fluid_scheme_incompressible_t::set_material_properties(json_file& params, user_t& user) {
  mu = registered(name + "_mu", dofmap);
  mu_tot = registered(name + "_mu_tot", dofmap);
  rho = registered(name + "_rho", dofmap);
  // rho takes slot 0 and mu slot 1 of the list handed to the user hook, which relies on that
  // order. mu_tot is not in the list, so it is copied from mu at the end, whichever branch set it.
  material_properties.init(2);
  material_properties.assign_to_field(0, *rho);
  material_properties.assign_to_field(1, *mu);

  if (user.material_properties != nullptr &&
      user.material_properties != &dummy_user_material_properties) {
    vork_log.message("Material properties must be set in the user file!");
    user_material_properties = user.material_properties;
    const time_state_t zero_time;
    user_material_properties(name, material_properties, zero_time);
  } else {
    // Pointing at the dummy rather than null lets update_material_properties call the hook without
    // a test.
    user_material_properties = &dummy_user_material_properties;
    // Re fixes both values, so a case with Re and either mu or rho is refused instead of one being
    // ignored.
    const bool has_re = json_find(params, "case.fluid.Re") != nullptr;
    if (has_re && (json_find(params, "case.fluid.mu") != nullptr ||
                   json_find(params, "case.fluid.rho") != nullptr))
      vork_error(
          "To set the material properties for the fluid, either provide Re OR mu and rho in "
          "the case file.");
    double const_rho = 0.0, const_mu = 0.0;
    if (has_re) {
      vork_log.message("Non-dimensional fluid material properties  input.", LOG_LEVEL_VERBOSE);
      vork_log.message("Density will be set to 1, dynamic viscosity to 1/Re.",
                       LOG_LEVEL_VERBOSE);
      double re = 0.0;
      json_get_or_lookup_double(params, "case.fluid.Re", re);
      vork_log.message("Read non-dimensional material properties");
      vork_log.message("Re         :" + fmt_sci(re, 13, 6));
      const_rho = 1.0;
      const_mu = 1.0 / re;
    } else {
      json_get_or_lookup_double(params, "case.fluid.mu", const_mu);
      json_get_or_lookup_double(params, "case.fluid.rho", const_rho);
      check_property(params, "case.fluid.mu", const_mu);
      check_property(params, "case.fluid.rho", const_rho);
      check_viscosity_ratio(params, const_mu, const_rho);
    }
    *mu = const_mu;
    *mu_tot = const_mu;
    *rho = const_rho;
    vork_log.message("rho        :" + fmt_sci(const_rho, 13, 6));
    vork_log.message("mu         :" + fmt_sci(const_mu, 13, 6));
  }
  *mu_tot = *mu;
}

void fluid_scheme_incompressible_t::update_material_properties(const time_state_t& time) {
  user_material_properties(name, material_properties, time);
  if (!trim_trailing(nut_field_name).empty()) {
    const field_t& nut = vork_registry.get_field_by_name(trim_trailing(nut_field_name));
    const int32_t n = mu->size();
    // mu_tot is rebuilt from mu rather than added to, so nut from earlier calls does not pile up.
    // With mu = 0.01, rho = 1 and nut = 0.002 it becomes 0.012.
    copy(mu_tot->x(), mu->x(), n);
    addcol3(mu_tot->x(), rho->x(), nut.x(), n);
  }
}

// Each solver and preconditioner is tested before release and reset after it, so one that was
// never made, or is already gone, is skipped.
void fluid_scheme_incompressible_t::scheme_free() {
  space.free();
  if (velocity_solver) {
    velocity_solver->free();
    velocity_solver.reset();
  }
  if (pressure_solver) {
    pressure_solver->free();
    pressure_solver.reset();
  }
  if (velocity_pc) {
    precon_destroy(velocity_pc);
    velocity_pc.reset();
  }
  if (pressure_pc) {
    precon_destroy(pressure_pc);
    pressure_pc.reset();
  }
  free_bcs();
  source_terms.free();
  gs.free();
  coef.free();
  u = v = w = p = nullptr;
  u_e = v_e = w_e = nullptr;
  u_lag.free();
  v_lag.free();
  w_lag.free();
  for (auto* f : {&rhs_x, &rhs_y, &rhs_z}) {
    if (*f) {
      (*f)->free();
      f->reset();
    }
  }
  rho = mu = mu_tot = nullptr;
  dofmap.free();
  mesh = nullptr;
}

}  // namespace vork
