#include "fluid/fluid_pnpn.hpp"

#include "fluid/bcknd/advection/adv_oifs.hpp"

#include <mpi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <typeinfo>

#include "bc/blasius.hpp"
#include "bc/dirichlet.hpp"
#include "bc/dong_outflow.hpp"
#include "bc/field_dirichlet.hpp"
#include "bc/field_dirichlet_vector.hpp"
#include "bc/inflow.hpp"
#include "bc/no_slip.hpp"
#include "bc/shear_stress.hpp"
#include "bc/wall_model_bc.hpp"
#include "bc/symmetry.hpp"
#include "comm/comm.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "fluid/fluid_pnpn_bc_fctry.hpp"
#include "io/file.hpp"
#include "io/mpi_io_check.hpp"
#include "io/set_up_outputs.hpp"
#include "mesh/mesh.hpp"
#include "common/format.hpp"
#include "common/profiler.hpp"
#include "common/time_state.hpp"
#include "device/device.hpp"
#include "fluid/advection_fctry.hpp"
#include "fluid/fluid_scratch.hpp"
#include "fluid/fluid_aux.hpp"
#include "fluid/pnpn_res_fctry.hpp"
#include "fluid/stress_formulation/pnpn_res_stress_fctry.hpp"
#include "gs/gs_ops.hpp"
#include "math/math.hpp"
#include "math/mathops.hpp"
#include "math/operators.hpp"
#include "time_schemes/ext_time_scheme.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "common/checkpoint.hpp"

namespace vork {

namespace {

// A set-up error that writes its own line (not the framed vork_error form).
[[noreturn]] void stop_with_line(const std::string& line) { fatal(line, line + "\n"); }

// Boundary facets in no zone get no condition: they would act as a free surface unseen.
void stop_on_unzoned_facets(const mesh_t& msh, std::string_view list_key) {
  if (const std::string t = unzoned_facets_text(msh); !t.empty())
    stop_with_line("*** ERROR ***: No fluid boundary condition assigned to " + t +
                   unread_codes_text(msh, list_key));
}

// Boundary codes of the code field, by exact type; 0 for a condition without a code.
int32_t velocity_code(const bc_t& bc) {
  const std::type_info& t = typeid(bc);
  if (t == typeid(no_slip_t)) return static_cast<const no_slip_t&>(bc).moving ? 12 : 1;
  if (t == typeid(inflow_t)) return 2;
  if (t == typeid(symmetry_t)) return 4;
  if (t == typeid(field_dirichlet_vector_t)) return 7;
  if (t == typeid(shear_stress_t)) return 9;
  if (t == typeid(wall_model_bc_t)) return 10;
  if (t == typeid(blasius_t)) return 11;
  return 0;
}

int32_t pressure_code(const bc_t& bc) {
  const std::type_info& t = typeid(bc);
  if (t == typeid(zero_dirichlet_t) || t == typeid(dong_outflow_t)) return 3;
  if (t == typeid(field_dirichlet_t)) return 8;
  return 0;
}

constexpr std::array<const char*, 11> boundary_code_legend = {
    "  no_slip (stationary wall)       = 1",  "  velocity_value                  = 2",
    "  outflow, normal_outflow (+dong) = 3",  "  symmetry                        = 4",
    "  periodic                        = 6",  "  user_velocity                   = 7",
    "  user_pressure                   = 8",  "  shear_stress                    = 9",
    "  wall_modelling                  = 10", "  blasius_profile                 = 11",
    "  no_slip (moving wall)           = 12"};

}  // namespace


void fluid_pnpn_t::init(mesh_t& msh, int32_t lx, json_file& params, user_t& user, chkp_t& chkp) {
  free();
  // Its operators, preconditioners and residuals are written for hexahedra only; a 2-D mesh
  // would otherwise stop deep inside a preconditioner's set-up.
  fluid_check_three_dimensional(msh.gdim, params, "Pn/Pn");
  scheme_init(msh, lx, params, "Modular (Pn/Pn)", user, true);
  // A buoyancy term set up above may have registered "p" as its scalar's name: the fluid
  // takes the field, and that term's check names the key.
  if (const std::string other = vork_registry.add_owned_field(dofmap, "p", "the fluid");
      !other.empty())
    vork_error("Field p is already registered by " + other);
  p = &vork_registry.get_field_by_name("p");

  int32_t time_order = 0;
  json_get_or_lookup_integer(params, "case.numerics.time_order", time_order);
  // The BDF scheme would refuse an order outside 1 to 3 only once the start-up has raised its
  // order that far, steps and outputs later.
  if (time_order < 1 || time_order > 3)
    vork_error("The order of the BDF time scheme must be 1 to 3. " +
               json_bad_value_text(params, "case.numerics.time_order", time_order, "1 to 3"));
  time_coeffs = std::make_unique<time_scheme_controller_t>();
  time_coeffs->init(time_order);

  json_get_or_default_logical(params, "case.fluid.full_stress_formulation",
                              full_stress_formulation, false);
  json_get_or_default_logical(params, "case.fluid.cyclic", coef.cyclic, false);
  coef.generate_cyclic("case.fluid.cyclic");

  ax_helm_factory(velocity_operator, full_stress_formulation);
  if (full_stress_formulation) {
    pnpn_prs_res_stress_factory(pressure_residual);
    pnpn_vel_res_stress_factory(velocity_residual);
  } else {
    pnpn_prs_res_factory(pressure_residual);
    pnpn_vel_res_factory(velocity_residual);
  }
  if (json_find(params, "case.fluid.nut_field") != nullptr) {
    if (!full_stress_formulation)
      vork_error(
          "You need to set full_stress_formulation to true for the fluid to have a spatially "
          "varying viscocity field.");
    json_get_string(params, "case.fluid.nut_field", nut_field_name);
  } else {
    nut_field_name.clear();
  }
  ax_helm_factory(pressure_operator, false);

  rhs_maker_sumab_fctry(sumab_maker);
  rhs_maker_ext_fctry(ext_maker);
  rhs_maker_bdf_fctry(bdf_maker);
  rhs_maker_oifs_fctry(oifs_maker);

  for (const auto& [f, field_name] : work_fields())
    f->init_external_dof(dofmap, field_name);

  ale.init(coef, params, user, chkp);

  vork_log.section("Fluid boundary conditions");
  setup_bcs(user, params);
  measure_wall_spacing();
  bool output_boundary = false;
  json_get_or_default_logical(params, "case.output_boundary", output_boundary, false);
  if (output_boundary) {
    // Into the output directory like every output, made then if need be. The legend is
    // logged here; the file waits with the set-up's other files until the whole set-up has
    // passed (outside a case set-up it is written at once).
    std::string dir;
    json_get_or_default_string(params, "case.output_directory", dir, "");
    log_boundary_codes();
    if (vork_set_up_outputs.holding())
      boundary_codes_key_ = strf("bdry.fld of %p", static_cast<const void*>(this));
    vork_set_up_outputs.name_file("bdry.fld", "case.output_boundary", true);
    vork_set_up_outputs.write(boundary_codes_key_, [this, dir] {
      boundary_codes_key_.clear();
      write_boundary_field(make_output_directory(dir));
    });
  }
  vork_log.end_section();

  const int32_t n = dofmap.size();
  projection_check_memory("case.fluid.pressure_solver.projection_space_size",
                          pressure_projection_size, n, 1);
  projection_check_memory("case.fluid.velocity_solver.projection_space_size",
                          velocity_projection_size, n, 3);
  pressure_projection.init(n, pressure_projection_size, pressure_projection_hold_steps,
                           pressure_projection_reorthogonalize);
  velocity_projection.init(n, velocity_projection_size, velocity_projection_hold_steps);

  json_get_or_default_logical(params, "case.numerics.oifs", oifs, false);
  if (json_find(params, "case.fluid.flow_rate_force") != nullptr) volflow.init(dofmap, params);

  solver_setup(params, "pressure_solver", "Pressure solver", 800, pressure_solver, pressure_pc,
               pressure_bcs);

  json_get_or_default_logical(params, "case.fluid.advection", advection_on, true);
  json_file numerics;
  json_get_subdict(params, "case.numerics", numerics);
  // Without advection the OIFS path would drop the time history from the right-hand side.
  if (oifs && !advection_on) {
    vork_log.message("OIFS is ignored: case.fluid.advection is false");
    oifs = false;
  }
  if (chkp.dtlag == nullptr || chkp.tlag == nullptr)
    vork_error("The checkpoint record must point at the time state before the fluid is set up");
  using lags_t = std::array<double, time_state_t::n_lags>;
  advection_factory(advection, numerics, coef, u_lag, v_lag, w_lag,
                    *reinterpret_cast<const lags_t*>(chkp.dtlag),
                    *reinterpret_cast<const lags_t*>(chkp.tlag), *time_coeffs, !advection_on);

  checkpoint = &chkp;
  chkp.add_fluid(*u, *v, *w, *p);
  chkp.abx1 = &abx1;
  chkp.abx2 = &abx2;
  chkp.aby1 = &aby1;
  chkp.aby2 = &aby2;
  chkp.abz1 = &abz1;
  chkp.abz2 = &abz2;
  chkp.add_lag(u_lag, v_lag, w_lag);

  json_get_or_default_integer(params, "case.fluid.schwarz_iterations", schwarz_iterations, 0);
  vork_log.end_section();
}

std::array<std::pair<field_t*, const char*>, 17> fluid_pnpn_t::work_fields() {
  return {{{&p_res, "p_res"}, {&u_res, "u_res"}, {&v_res, "v_res"}, {&w_res, "w_res"},
           {&abx1, "abx1"},   {&aby1, "aby1"},   {&abz1, "abz1"},   {&abx2, "abx2"},
           {&aby2, "aby2"},   {&abz2, "abz2"},   {&advx, "advx"},   {&advy, "advy"},
           {&advz, "advz"},   {&du, "du"},       {&dv, "dv"},       {&dw, "dw"},
           {&dp, "dp"}}};
}

void fluid_pnpn_t::restart(chkp_t& chkp) {
  const int32_t n = u->dof()->size();
  if (chkp.previous_mesh_loaded() || chkp.previous_space.lx != space.lx) {
    // Values interpolated point by point may differ between the copies of a shared point:
    // weighting by the inverse multiplicity and summing leaves their average in every copy.
    const double* mult = coef.mult.data();
    for (field_t* f : {u, v, w, p}) col2(f->x(), mult, n);
    for (int32_t l = 0; l < u_lag.size(); ++l)
      for (field_series_t* s : {&u_lag, &v_lag, &w_lag}) col2(s->lf(l).x(), mult, n);
    auto average = [&](field_t& x, field_t& y, field_t& z) {
      rotate_cyc_f(x, y, z, 1, coef);
      gs.op_r3(x.x(), y.x(), z.x(), n, GS_OP_ADD);
      rotate_cyc_f(x, y, z, 0, coef);
    };
    average(*u, *v, *w);
    gs.op_vector(p->x(), n, GS_OP_ADD);
    for (int32_t l = 0; l < u_lag.size(); ++l) average(u_lag.lf(l), v_lag.lf(l), w_lag.lf(l));
  }
  ale.sync_chkp(coef, space, *advection, chkp, gs);
  if (ale.active) {
    vel_dirichlet_normals.update();
    symmetry_normals.update();
  }
  // The OIFS term convects with its own history of the velocity: rebuild it from the restored
  // lags, so that the first steps after a restart continue the uninterrupted run.
  if (auto* oifs = dynamic_cast<adv_oifs_t*>(advection.get())) oifs->rebuild_history();
}

void fluid_pnpn_t::step(time_state_t& time, time_step_controller_t& dt_controller) {
  if (freeze) return;
  const int32_t n = dofmap.size();
  profiler_start_region("Fluid", 1);
  const time_scheme_controller_t& tc = *time_coeffs;
  const double* ext = tc.extrapolation_coeffs.x();
  sumab_maker->compute_fluid(*u_e, *v_e, *w_e, *u, *v, *w, u_lag, v_lag, w_lag, ext,
                             tc.extrapolation_order);
  source_terms.compute(time_of_last_level(time));
  velocity_bcs.apply_vector_array(rhs_x->x(), rhs_y->x(), rhs_z->x(), n, &time, false);
  if (ale.active) {
    if (oifs) vork_error("ALE is not yet supported with OIFS time integration.");
    advection->compute_ale(*u, *v, *w, *ale.wm_x, *ale.wm_y, *ale.wm_z, *rhs_x, *rhs_y, *rhs_z,
                           space, coef, n);
  }

  const double rho1 = pnpn_first_value(rho, 1.0);
  const double dt = time.dt;
  if (oifs) {
    advection->compute(*u, *v, *w, advx, advy, advz, space, coef, n, dt);
    ext_maker->compute_fluid(abx1, aby1, abz1, abx2, aby2, abz2, rhs_x->x(), rhs_y->x(),
                             rhs_z->x(), rho1, ext, n);
    oifs_maker->compute_fluid(advx.x(), advy.x(), advz.x(), rhs_x->x(), rhs_y->x(), rhs_z->x(),
                              rho1, dt, n);
  } else {
    advection->compute(*u, *v, *w, *rhs_x, *rhs_y, *rhs_z, space, coef, n);
    ext_maker->compute_fluid(abx1, aby1, abz1, abx2, aby2, abz2, rhs_x->x(), rhs_y->x(),
                             rhs_z->x(), rho1, ext, n);
    bdf_maker->compute_fluid(u_lag, v_lag, w_lag, rhs_x->x(), rhs_y->x(), rhs_z->x(), *u, *v, *w,
                             coef.B.data(), coef.Blag, coef.Blaglag, rho1, dt,
                             tc.bdf_coeffs.x(), tc.bdf_order, n);
  }
  if (ale.active) {
    // The right-hand side belongs to the mesh of the old level; the solves to the moved one.
    ale.advance_mesh(coef, time, tc.extrapolation_order);
    profiler_start_region("ALE recompute metrics");
    coef.recompute_metrics();
    ale.check_mesh(coef, time);
    advection->recompute_metrics(coef, true);
    vel_dirichlet_normals.update();
    symmetry_normals.update();
    profiler_end_region("ALE recompute metrics");
  }
  // The mesh velocity at the time being solved: the moving walls impose it on the fluid. It
  // depends only on that time and on the pivots, trackers and coordinates just moved, so
  // evaluating it here gives every later reader (the next step's mesh move, the checkpoint,
  // the force component) the same values as an evaluation at the end of the step.
  ale.update_mesh_velocity(coef, time);

  // The viscous (curl-curl) part of the pressure condition: its third-order extrapolation
  // (3, -3, 1) amplifies the mode that the corners of a closed box feed through that
  // condition, and the step grows without bound once nu dt / dx^2 at the walls passes about 2
  // (a Stokes cavity at orders 7 and 9; a cavity at order 9, Re 1, dt 0.005 is at 12); the
  // modified set of the second-order scheme does the same at larger steps. With the
  // second-order set it held at 50. So it is extrapolated at third order only below the
  // limit, at second order above. The explicit terms and the extrapolated velocity u_e keep
  // the scheme's own extrapolation.
  const scratch_fields<3> visc_e;
  std::array<const field_t*, 3> ue{u_e, v_e, w_e};
  if (choose_viscous_order(time, tc.extrapolation_order) < tc.extrapolation_order) {
    std::array<double, 4> c2{};
    ext_time_scheme_compute_coeffs(c2.data(), time.dtlag.data(), 2);
    sumab_maker->compute_fluid(visc_e[0], visc_e[1], visc_e[2], *u, *v, *w, u_lag, v_lag, w_lag,
                               c2.data(), 2);
    ue = {&visc_e[0], &visc_e[1], &visc_e[2]};
  }

  u_lag.update();
  v_lag.update();
  w_lag.update();
  update_material_properties(time);

  std::array<ksp_monitor_t, 4> results{};
  for (int32_t pass = 1; pass <= schwarz_iterations + 1; ++pass)
    correction_pass(time, dt_controller, pass, results, ue);

  if (flow_rate_forcing)
    volflow.vol_flow(*u, *v, *w, *p, u_res, v_res, w_res, p_res, coef, gs, tc, rho1, *mu_tot, dt,
                     time, dp_bcs, du_bcs, dv_bcs, dw_bcs, vel_res_bcs, *velocity_operator,
                     *pressure_operator, *pressure_solver, *velocity_solver, *pressure_pc,
                     *velocity_pc, pressure_solver->max_iter, velocity_solver->max_iter);
  profiler_end_region("Fluid", 1);
}

int32_t fluid_pnpn_t::choose_viscous_order(const time_state_t& time, int32_t order) {
  if (order <= 2 || !(wall_spacing > 0.0)) return order;
  const int32_t n = dofmap.size();
  double nu = 0.0;  // the largest kinematic viscosity, the same on every rank
  for (int32_t i = 0; i < n; ++i) nu = std::max(nu, mu_tot->x()[i] / rho->x()[i]);
  MPI_Allreduce(MPI_IN_PLACE, &nu, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  const double number = nu * time.dt / (wall_spacing * wall_spacing);
  const int32_t chosen = number <= third_order_viscous_limit ? order : 2;
  if (chosen != viscous_order)
    vork_log.message("Viscous pressure term extrapolated at order " + std::to_string(chosen) +
                     ": nu dt / dx^2 at the walls is" + fmt_exp(number, 13, 5) + ", the limit " +
                     "of order 3" + fmt_exp(third_order_viscous_limit, 13, 5));
  viscous_order = chosen;
  return chosen;
}

void fluid_pnpn_t::measure_wall_spacing() {
  const int32_t lx = space.lx, ly = space.ly, lz = space.lz, lxyz = lx * ly * lz;
  const double* x = dofmap.x.data();
  const double* y = dofmap.y.data();
  const double* z = dofmap.z.data();
  auto distance = [&](int32_t a, int32_t b) {
    return std::hypot(x[a] - x[b], y[a] - y[b], z[a] - z[b]);
  };
  std::vector<bool> seen(static_cast<size_t>(mesh->nelv), false);
  double smallest = std::numeric_limits<double>::infinity();
  const std::vector<int32_t>& msk = vel_dirichlet_normals.msk;
  for (int32_t m = 1; m <= vel_dirichlet_normals.mask_size(); ++m) {
    const int32_t e = msk[static_cast<size_t>(m)] / lxyz;
    if (seen[static_cast<size_t>(e)]) continue;
    seen[static_cast<size_t>(e)] = true;
    for (int32_t k = 0; k < lz; ++k)
      for (int32_t j = 0; j < ly; ++j)
        for (int32_t i = 0; i < lx; ++i) {
          const int32_t p = e * lxyz + i + lx * (j + ly * k);
          if (i + 1 < lx) smallest = std::min(smallest, distance(p, p + 1));
          if (j + 1 < ly) smallest = std::min(smallest, distance(p, p + lx));
          if (k + 1 < lz) smallest = std::min(smallest, distance(p, p + lx * ly));
        }
  }
  MPI_Allreduce(MPI_IN_PLACE, &smallest, 1, MPI_DOUBLE, MPI_MIN, vork_comm);
  wall_spacing = std::isfinite(smallest) ? smallest : 0.0;
  viscous_order = 0;
}

std::array<const field_t*, 3> fluid_pnpn_t::velocity_of_last_level() const {
  if (freeze) return {u, v, w};
  return {&u_lag.lf(0), &v_lag.lf(0), &w_lag.lf(0)};
}

void fluid_pnpn_t::correction_pass(const time_state_t& time,
                                   time_step_controller_t& dt_controller, int32_t pass,
                                   std::array<ksp_monitor_t, 4>& results,
                                   const std::array<const field_t*, 3>& ue) {
  const int32_t n = dofmap.size();
  const double bd1 = time_coeffs->bdf(0);
  const double dt = time.dt;
  const bool first = pass == 1;
  apply_velocity_bcs(time, true);
  apply_pressure_bcs(time);

  profiler_start_region("Pressure_residual", 18);
  pressure_residual->compute(*p, p_res, *u, *v, *w, *ue[0], *ue[1], *ue[2], *rhs_x, *rhs_y,
                             *rhs_z, coef, gs, vel_dirichlet_normals, symmetry_normals,
                             *pressure_operator, bd1, dt, mu_tot, rho, glb_cmd_event);
  gs.op_fld(p_res, GS_OP_ADD, glb_cmd_event);
  device_event_sync(glb_cmd_event);
  dp_bcs.apply_scalar_array(p_res.x(), n, &time);
  // Without a Dirichlet condition the pressure is fixed up to a constant, and the system has a
  // solution only when the values of the global points sum to zero. Made so here, on the
  // assembled right-hand side: a remainder along the constant, even one of rounding size,
  // cannot be reduced, and the conjugate gradient then drives its iterate along the constant
  // without bound once the rest of the residual is as small. (The projection below keeps
  // the sum at zero up to the rounding of its own products.)
  if (!pressure_dirichlet)
    ortho_assembled(p_res.x(), coef.mult.data(), global_unique_point_count, n);
  profiler_end_region("Pressure_residual", 18);

  if (first)
    pressure_projection.pre_solving(p_res.x(), time.tstep, coef, n, dt_controller, "Pressure",
                                    pressure_operator.get(), &gs, &dp_bcs);
  pressure_pc->update();
  profiler_start_region("Pressure_solve", 3);
  results[0] = pressure_solver->solve(*pressure_operator, dp, p_res.x(), n, coef, dp_bcs, gs);
  results[0].set_name("Pressure");
  profiler_end_region("Pressure_solve", 3);
  if (first)
    pressure_projection.post_solving(dp.x(), *pressure_operator, coef, dp_bcs, gs, n, time.tstep,
                                     dt_controller);
  add2(p->x(), dp.x(), n);
  if (!pressure_dirichlet) ortho(p->x(), global_point_count, n);

  profiler_start_region("Velocity_residual", 19);
  velocity_residual->compute(*velocity_operator, *u, *v, *w, u_res, v_res, w_res, *p, *rhs_x,
                             *rhs_y, *rhs_z, coef, *mesh, space, mu_tot, rho, bd1, dt, n);
  rotate_cyc_f(u_res, v_res, w_res, 1, coef);
  gs.op_r3(u_res.x(), v_res.x(), w_res.x(), n, GS_OP_ADD, glb_cmd_event);
  device_event_sync(glb_cmd_event);
  rotate_cyc_f(u_res, v_res, w_res, 0, coef);
  vel_res_bcs.apply_vector_field(u_res, v_res, w_res, &time);
  profiler_end_region("Velocity_residual", 19);

  if (first)
    velocity_projection.pre_solving(u_res.x(), v_res.x(), w_res.x(), time.tstep, coef, n,
                                    dt_controller, "Velocity");
  velocity_pc->update();
  profiler_start_region("Velocity_solve", 4);
  const std::array<ksp_monitor_t, 3> vel = velocity_solver->solve_coupled(
      *velocity_operator, du, dv, dw, u_res.x(), v_res.x(), w_res.x(), n, coef, du_bcs, dv_bcs,
      dw_bcs, gs, velocity_solver->max_iter);
  profiler_end_region("Velocity_solve", 4);
  for (int i = 0; i < 3; ++i) results[i + 1] = vel[i];
  if (full_stress_formulation) {
    results[1].set_name("Momentum");
  } else {
    results[1].set_name("X-Velocity");
    results[2].set_name("Y-Velocity");
    results[3].set_name("Z-Velocity");
  }
  if (first)
    velocity_projection.post_solving(du.x(), dv.x(), dw.x(), *velocity_operator, coef, du_bcs,
                                     dv_bcs, dw_bcs, gs, n, time.tstep, dt_controller);
  opadd2cm(u->x(), v->x(), w->x(), du.x(), dv.x(), dw.x(), 1.0, n, mesh->gdim);
  fluid_step_info(time, results, full_stress_formulation, strict_convergence,
                  allow_stabilization, pass);
}

void fluid_pnpn_t::sort_velocity_bc(std::unique_ptr<bc_t> owned) {
  const bc_t& ref = *owned;
  const std::type_info& t = typeid(ref);
  // The residual takes the condition; each correction mask takes the facets on which it
  // constrains that component.
  auto constrain_components = [this](symmetry_t& s) {
    vel_res_bcs.append(s);
    du_mask.mark_facets(s.bc_x.marked_facet);
    dv_mask.mark_facets(s.bc_y.marked_facet);
    dw_mask.mark_facets(s.bc_z.marked_facet);
  };
  // A symmetry plane also drops the normal part of the pressure residual's boundary flux. A
  // traction wall's strong part is one: without that, the flux of the extrapolated viscous
  // term through the wall feeds back into the normal velocity, which then grows by a fixed
  // factor per step at time order 2 and 3.
  auto symmetry_plane = [&](symmetry_t& s) {
    constrain_components(s);
    symmetry_normals.mark_facets(s.marked_facet);
  };
  if (t == typeid(non_normal_t)) {
    constrain_components(static_cast<non_normal_t&>(*owned));
    correction_only_bcs_.push_back(std::move(owned));
    return;
  }
  bc_t& bc = add_velocity_bc(std::move(owned));
  if (t == typeid(symmetry_t)) {
    symmetry_plane(static_cast<symmetry_t&>(bc));
  } else if (t == typeid(shear_stress_t) || t == typeid(wall_model_bc_t)) {
    symmetry_plane(static_cast<shear_stress_t&>(bc).symmetry);
  } else if (bc.strong) {
    for (zero_dirichlet_t* m : {&vel_res_mask, &du_mask, &dv_mask, &dw_mask})
      m->mark_facets(bc.marked_facet);
    vel_dirichlet_normals.mark_facets(bc.marked_facet);
  }
}

void fluid_pnpn_t::setup_bcs(user_t& user, json_file& params) {
  ale.has_moving_boundary = false;
  bool ale_enabled = false;
  json_get_or_default_logical(params, "case.fluid.ale.enabled", ale_enabled, false);

  for (bc_list_t* l : {&vel_res_bcs, &du_bcs, &dv_bcs, &dw_bcs, &dp_bcs}) l->init();
  for (zero_dirichlet_t* m : {&vel_res_mask, &du_mask, &dv_mask, &dw_mask, &dp_mask})
    m->init_from_components(coef);
  vel_dirichlet_normals.init_from_components(coef);
  symmetry_normals.init_from_components(coef);

  const mesh_t& msh = *mesh;
  auto has_facets_here = [&msh](int32_t z) { return msh.labeled_zones[z - 1].size > 0; };
  const json_file* array = json_find(params, "case.fluid.boundary_conditions");
  if (array == nullptr) {
    if (first_labeled_zone_on_any_rank(has_facets_here) != 0)
      vork_error("No boundary_conditions entry in the case file!");
    stop_on_unzoned_facets(msh, json_key_path(params, "case.fluid.boundary_conditions"));
    velocity_bcs.init();
    pressure_bcs.init();
  } else {
    if (!array->is_array())
      vork_error("Parameter case.fluid.boundary_conditions is not an array");
    json_check_object_entries(params, "case.fluid.boundary_conditions",
                              "a boundary condition, with its type and zone_indices");
    const auto n = static_cast<int32_t>(array->size());
    velocity_bcs.init(n);
    std::array<int32_t, NUM_LABELED_ZONES> marked_zones{};
    for (int32_t i = 0; i < n; ++i) {
      json_file entry;
      json_extract_item_from_array(*array, i, entry);
      const json_entry_context_t where(entry);
      std::vector<int32_t> zones;
      json_get_or_lookup_integer_array(entry, "zone_indices", zones);
      fluid_pnpn_check_zone_indices(zones, i);
      std::string type;
      json_get_string(entry, "type", type);
      if (trim_trailing(type) == "no_slip") {
        bool moving = false;
        json_get_or_default_logical(entry, "moving", moving, false);
        if (moving) ale.has_moving_boundary = true;
      }
      for (const int32_t z : zones) {
        if (labeled_zone_global_size(msh, z) == 0)
          stop_with_line("*** ERROR ***: Zone index " + std::to_string(z) +
                         " is invalid as this zone has 0 size, meaning it is not in the mesh" +
                         periodic_zone_note(msh, z) + ". Check fluid boundary condition " +
                         std::to_string(i) + ".");
        if (marked_zones[z - 1] != 0) {
          stop_with_line("*** ERROR ***: Zone with index " + std::to_string(z) +
                         " has already been assigned a boundary condition. Please check your "
                         "boundary_conditions entry for the fluid and make sure that each zone "
                         "index appears only in a single boundary condition." +
                         json_zone_again_text(*array, entry, i, marked_zones[z - 1] - 1, z));
        }
        marked_zones[z - 1] = i + 1;
      }
      std::unique_ptr<bc_t> bc;
      velocity_bc_factory(bc, *this, entry, coef, user);
      if (bc) sort_velocity_bc(std::move(bc));
    }
    if (ale.active && !ale.has_moving_boundary)
      vork_error(
          "Case file error: ALE is active, but no moving wall was found. Use \"type\": "
          "\"no_slip\" with \"moving\": true in case file.");
    const std::vector<int32_t> unassigned = labeled_zones_on_any_rank(
        [&](int32_t z) { return marked_zones[z - 1] == 0 && has_facets_here(z); });
    if (!unassigned.empty())
      stop_with_line(
          "*** ERROR ***: No fluid boundary condition assigned to zone " +
          unassigned_zones_text(unassigned, json_key_path(params, "case.fluid.boundary_conditions")));
    stop_on_unzoned_facets(msh, json_key_path(params, "case.fluid.boundary_conditions"));
    pressure_bcs.init(n);
    for (int32_t i = 0; i < n; ++i) {
      json_file entry;
      json_extract_item_from_array(*array, i, entry);
      const json_entry_context_t where(entry);
      std::unique_ptr<bc_t> bc;
      pressure_bc_factory(bc, *this, entry, coef, user);
      if (!bc) continue;
      bc_t& added = add_pressure_bc(std::move(bc));
      if (added.strong) dp_mask.mark_facets(added.marked_facet);
    }
  }

  vel_dirichlet_normals.finalize();
  symmetry_normals.finalize();
  for (zero_dirichlet_t* m : {&vel_res_mask, &du_mask, &dv_mask, &dw_mask, &dp_mask})
    m->finalize();
  vel_res_bcs.append(vel_res_mask);
  du_bcs.append(du_mask);
  dv_bcs.append(dv_mask);
  dw_bcs.append(dw_mask);
  dp_bcs.append(dp_mask);

  int32_t any = dp_bcs.is_empty() ? 0 : 1;
  MPI_Allreduce(MPI_IN_PLACE, &any, 1, MPI_INT32_T, MPI_LOR, vork_comm);
  pressure_dirichlet = any != 0;
}

void fluid_pnpn_t::write_boundary_codes(const std::string& directory) {
  log_boundary_codes();
  write_boundary_field(directory);
}

void fluid_pnpn_t::log_boundary_codes() const {
  vork_log.message("Marking using integer keys in bdry0.f00000");
  vork_log.message("Condition-value pairs: ");
  for (const char* line : boundary_code_legend) vork_log.message(line);
}

void fluid_pnpn_t::write_boundary_field(const std::string& directory) {
  int32_t slot = -1;
  field_t& bdry = vork_scratch_registry.request_field(slot, true);
  const int32_t n = dofmap.size();
  // One constant condition per code on the source's facets; later codes overwrite earlier
  // ones where zones meet.
  auto paint = [&](int32_t code, auto&& mark) {
    dirichlet_t d;
    d.init_from_components(coef, static_cast<double>(code));
    mark(d);
    d.finalize();
    d.apply_scalar(bdry.x(), n);
    d.free();
  };
  paint(6, [&](dirichlet_t& d) { d.mark_zone(mesh->periodic); });
  for (int32_t i = 0; i < pressure_bcs.size(); ++i) {
    const bc_t& bc = pressure_bcs.get(i);
    if (const int32_t code = pressure_code(bc); code != 0)
      paint(code, [&](dirichlet_t& d) { d.mark_facets(bc.marked_facet); });
  }
  for (int32_t i = 0; i < velocity_bcs.size(); ++i) {
    const bc_t& bc = velocity_bcs.get(i);
    if (const int32_t code = velocity_code(bc); code != 0)
      paint(code, [&](dirichlet_t& d) { d.mark_facets(bc.marked_facet); });
  }

  file_t out;
  out.init(directory + "bdry.fld");
  out.write(bdry);
  out.free();
  vork_scratch_registry.relinquish_field_single(slot);
}

void fluid_pnpn_t::free() {
  // A file held for a set-up that did not pass is not written.
  if (!boundary_codes_key_.empty()) vork_set_up_outputs.drop(boundary_codes_key_);
  boundary_codes_key_.clear();
  scheme_free();
  if (time_coeffs) {
    time_coeffs->free();
    time_coeffs.reset();
  }
  for (zero_dirichlet_t* m : {&vel_res_mask, &du_mask, &dv_mask, &dw_mask, &dp_mask}) m->free();
  vel_dirichlet_normals.free();
  symmetry_normals.free();
  for (bc_list_t* l : {&vel_res_bcs, &du_bcs, &dv_bcs, &dw_bcs, &dp_bcs}) l->free();
  for (auto& bc : correction_only_bcs_) bc->free();
  correction_only_bcs_.clear();
  pressure_projection.free();
  velocity_projection.free();
  for (const auto& [f, field_name] : work_fields()) f->free();
  ale.free();
  if (advection) {
    advection->free();
    advection.reset();
  }
  velocity_operator.reset();
  pressure_operator.reset();
  pressure_residual.reset();
  velocity_residual.reset();
  sumab_maker.reset();
  ext_maker.reset();
  bdf_maker.reset();
  oifs_maker.reset();
  volflow.free();
  pressure_dirichlet = false;
}

}  // namespace vork
