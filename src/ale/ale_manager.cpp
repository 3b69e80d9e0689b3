/*
 * Sets up, releases and logs the moving mesh, and holds the store of tracker points that ride on
 * the bodies. Set-up runs in a fixed order: boundary zones decide whether anything moves, then
 * bodies get their pivot and two rotation trackers, then base shapes, the initial mesh velocity,
 * its lags and the checkpoint registration follow. Rotation is not integrated as an angle: the two
 * trackers are moved as points with the body, and the matrix is rebuilt from their positions and
 * the pivot. Most per-step operations do nothing unless the manager is active and a boundary
 * moves.
 */
#include "ale/ale_manager.hpp"

#include <string>

#include "ale/ale_rotation.hpp"
#include "common/checkpoint.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "fluid/fluid_pnpn_bc_fctry.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

// Set by init once the OIFS and checkpoint format checks have passed. An init that finds the
// moving mesh off nulls it, whichever manager it pointed to.
ale_manager_t* vork_ale = nullptr;

namespace {

// Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// One data line of the pivot and rotation logs, composed in a buffer of 256 characters.
std::string log_data_line(const char* label, const time_state_t& time, const std::string& name,
                          const vec3_t& v) {
  std::string s =
      std::string(label) + std::to_string(time.tstep) + "  " + fmt_sci(time.t, 13, 6) + "  " + name;
  for (const double x : v) s += "  " + fmt_sci(x, 17, 10);
  // The cut falls at the end of the line, so an overlong body name costs digits of the vector
  // before it can touch the step or time.
  if (s.size() > 256) s.resize(256);
  return s;
}

}  // namespace

// The base-shape hook does not count here: it changes how motion spreads into the volume, not the
// motion of a body.
bool ale_manager_t::user_motion() const {
  return ale_hook_set(user_rigid_kinematics, &dummy_user_ale_rigid_kinematics) ||
         ale_hook_set(user_mesh_velocity, &dummy_user_ale_mesh_velocity);
}

void ale_manager_t::init(coef_t& coef, json_file& params, user_t& user, chkp_t& chkp) {
  // Must run before active is reset, because free returns at once on an inactive manager and the
  // storage of an earlier set-up would remain.
  free();
  active = false;
  has_moving_boundary = false;
  if (json_find(params, "case.fluid.ale") != nullptr)
    json_get_logical(params, "case.fluid.ale.enabled", active);
  bool oifs = false;
  json_get_or_default_logical(params, "case.numerics.oifs", oifs, false);
  if (!active) {
    vork_ale = nullptr;
    return;
  }
  if (oifs)
    vork_error("ALE not currently supported with OIFS. " +
               json_bad_value_text(params, "case.numerics.oifs", true,
                                   "false while case.fluid.ale.enabled is true"));
  // A case without this key passes; when given, the format is compared without its trailing
  // blanks.
  if (json_find(params, "case.checkpoint_format") != nullptr) {
    std::string format;
    json_get_string(params, "case.checkpoint_format", format);
    const std::string f(trim_trailing(format));
    if (f != "chkp")
      vork_error("ALE is not supported with the '" + f + "' checkpoint format. Please use 'chkp'. " +
                 json_bad_value_text(params, "case.checkpoint_format", format,
                                     "\"chkp\" while case.fluid.ale.enabled is true"));
  }
  vork_ale = this;
  vork_log.section("ALE Initialization");
  vork_log.message("");
  vork_log.message("Initializing ALE with CPU backend.");

  dofmap_t& dof = const_cast<dofmap_t&>(*coef.dof);
  const int32_t n = dof.size();
  field_t* refs[3] = {&x_ref, &y_ref, &z_ref};
  const std::vector<double>* coords[3] = {&dof.x, &dof.y, &dof.z};
  const char* ref_names[3] = {"x_ref", "y_ref", "z_ref"};
  for (int d = 0; d < 3; ++d) {
    refs[d]->init_external_dof(dof, ref_names[d]);
    // A copy of the values, since the coordinates in dof change as the mesh moves while the
    // reference must stay at the set-up position.
    for (int32_t i = 0; i < n; ++i) refs[d]->x()[i] = (*coords[d])[i];
  }

  user_mesh_velocity = user.ale_mesh_velocity;
  user_base_shapes = user.ale_base_shapes;
  user_rigid_kinematics = user.ale_rigid_kinematics;
  // Needed before register_checkpoint_fields, which hands the lagged masses to the record.
  coef.enable_lagged_mass();

  std::vector<int32_t> moving_zone_ids;
  for (const char* wm : {"wm_x", "wm_y", "wm_z"})
    json_add_new_field(wm, dof, "the moving mesh");
  // The registry owns these fields; the manager keeps only pointers, and free leaves them alone.
  wm_x = &vork_registry.get_field_by_name("wm_x");
  wm_y = &vork_registry.get_field_by_name("wm_y");
  wm_z = &vork_registry.get_field_by_name("wm_z");

  ale_solver_params_t solver;
  get_ale_solver_params_json(config, params, solver);

  bc_moving.init_from_components(coef);
  bc_fixed.init_from_components(coef);
  // Also sets has_moving_boundary, on which moving() depends. Were this done after the body loop,
  // request_tracker would return no_tracker for the rotation trackers.
  read_boundary_zones(*coef.msh, params, moving_zone_ids);
  bc_moving.finalize();
  bc_fixed.finalize();
  base_bcs.init();
  base_bcs.append(bc_moving);
  base_bcs.append(bc_fixed);

  // Affects only the log. It mirrors the choice in solve_base_mesh_displacement, where an import
  // or a user hook replaces the Laplace solve.
  const bool solved =
      !ale_hook_set(user_base_shapes, &dummy_user_ale_base_shapes) && !solver.import_base_shape;
  if (solved) {
    vork_log.message("Solver Type       : (" + std::string(trim_trailing(solver.ksp_solver)) +
                     ", " + std::string(trim_trailing(solver.precon_type)) + ")");
    vork_log.message("Abs tol           :" + fmt_sci(solver.abs_tol, 13, 6));
    vork_log.message("Mesh Stiffness    : " + config.stiffness_type);
  }
  vork_log.message("");

  const json_file* bodies = json_find(params, "case.fluid.ale.bodies");
  if (bodies == nullptr) vork_error("ALE: No 'ale bodies' found in case file!");
  if (!bodies->is_array()) vork_error("Parameter case.fluid.ale.bodies is not an array");
  json_check_object_entries(params, "case.fluid.ale.bodies", "a body, with its zone_indices");
  // Sizes the per-body arrays once, before the loop takes references into them.
  allocate_bodies(static_cast<int32_t>(bodies->size()));

  for (int32_t ib = 0; ib < config.nbodies; ++ib) {
    ale_body_t& body = config.bodies[ib];
    json_file entry;
    json_extract_item_from_array(*bodies, ib, entry);
    const json_entry_context_t where(entry);
    ale_read_body(body, entry, ib + 1, solver.import_base_shape);
    // Must precede the tracker requests, which copy the velocity history of this pivot.
    init_pivot_state(pivots[ib], body);
    phi[ib].init_external_dof(dof, "phi_" + body.name);
    phi[ib] = 0.0;
    const vec3_t& p = body.pivot_value;
    // The trackers start one unit from the pivot along x and y: a pivot at (2, 0, 0) gives (3, 0,
    // 0) and (2, 1, 0). On a moving mesh the first body gets ids 1 and 2, the second 3 and 4.
    tracker_ids[2 * ib] = request_tracker({p[0] + 1.0, p[1], p[2]}, body.id);
    tracker_ids[2 * ib + 1] = request_tracker({p[0], p[1] + 1.0, p[2]}, body.id);
    ale_log_body(body, solved, user_motion());
  }
  // With one body its own shape is already the total, and an import returns before the sum is
  // used.
  if (config.nbodies > 1 && !solver.import_base_shape) {
    phi_total.init_external_dof(dof, "phi_total");
    phi_total = 0.0;
  }
  // Waits for the whole loop, as it compares the moving zones with the complete set of bodies.
  ale_check_bodies(moving_zone_ids, config);

  // The base shapes must exist before update_mesh_velocity, which weights each body's motion by
  // them.
  solve_base_mesh_displacement(coef, params, solver);
  // On a restart the mesh velocity comes from the checkpoint instead.
  if (json_find(params, "case.restart_file") == nullptr) {
    const time_state_t t0{};
    update_mesh_velocity(coef, t0);
  }
  wm_x_lag.init(*wm_x, 2);
  wm_y_lag.init(*wm_y, 2);
  wm_z_lag.init(*wm_z, 2);
  mesh_preview(coef, params);
  register_checkpoint_fields(coef, chkp);
  vork_log.end_section();
}

// Without a condition list has_moving_boundary stays false, so nothing will move.
void ale_manager_t::read_boundary_zones(const mesh_t& msh, json_file& params,
                                        std::vector<int32_t>& moving_zone_ids) {
  const json_file* array = json_find(params, "case.fluid.boundary_conditions");
  if (array == nullptr) return;
  if (!array->is_array()) vork_error("Parameter case.fluid.boundary_conditions is not an array");
  json_check_object_entries(params, "case.fluid.boundary_conditions",
                            "a boundary condition, with its type and zone_indices");
  const auto n = static_cast<int32_t>(array->size());
  for (int32_t i = 0; i < n; ++i) {
    json_file entry;
    json_extract_item_from_array(*array, i, entry);
    const json_entry_context_t where(entry);
    std::string type;
    json_get_string(entry, "type", type);
    std::vector<int32_t> zones;
    json_get_or_lookup_integer_array(entry, "zone_indices", zones);
    // Every rank reads the same entries, so every rank stops here before a zone is used.
    fluid_pnpn_check_zone_indices(zones, i);
    // The key is looked up only for no_slip; zones of other types go to bc_fixed.
    bool moving = false;
    if (trim_trailing(type) == "no_slip")
      json_get_or_default_logical(entry, "moving", moving, false);
    for (const int32_t z : zones) {
      if (moving) {
        append_unique_int(moving_zone_ids, z);
        // Zone ids count from 1: zone 3 is labeled_zones[2].
        bc_moving.mark_zone(msh.labeled_zones[z - 1]);
      } else {
        bc_fixed.mark_zone(msh.labeled_zones[z - 1]);
      }
    }
    if (moving) has_moving_boundary = true;
  }
}

void ale_manager_t::allocate_bodies(int32_t nb) {
  config.nbodies = nb;
  config.bodies.assign(nb, ale_body_t{});
  pivots.assign(nb, pivot_state_t{});
  body_kin.assign(nb, body_kinematics_t{});
  phi = std::make_unique<field_t[]>(nb);
  pivot_pos_chkp.assign(3 * nb, 0.0);
  pivot_vel_lag_chkp.assign(9 * nb, 0.0);
  tracker_pos_chkp.assign(6 * nb, 0.0);
  // 0 lies outside the store, so it marks a tracker not yet requested.
  tracker_ids.assign(2 * nb, 0);
  tracker_vel_lag_chkp.assign(18 * nb, 0.0);
  rot_mat.assign(9 * nb, 0.0);
  // Identity matrices: the diagonal of body 0 is at 0, 4 and 8, that of body 1 at 9, 13 and 17.
  for (int32_t ib = 0; ib < nb; ++ib)
    for (int d = 0; d < 3; ++d) rot_mat[9 * ib + 4 * d] = 1.0;
}

void ale_manager_t::free() {
  if (!active) return;
  bc_moving.free();
  bc_fixed.free();
  base_bcs.free();
  if (phi) {
    // Relies on nbodies still matching the length of phi, which is a bare array without a size.
    for (int32_t ib = 0; ib < config.nbodies; ++ib) phi[ib].free();
    phi.reset();
  }
  for (field_series_t* s : {&wm_x_lag, &wm_y_lag, &wm_z_lag}) s->free();
  for (field_t* f : {&x_ref, &y_ref, &z_ref, &phi_total}) f->free();
  release(pivots);
  release(config.bodies);
  release(body_kin);
  release(pivot_pos_chkp);
  release(pivot_vel_lag_chkp);
  release(tracker_pos_chkp);
  release(tracker_vel_lag_chkp);
  release(tracker_ids);
  release(base_shape_iters);
  release(rot_mat);
  release(trackers);
  // Disarms the preview and drops its pointer to the coefficients.
  preview = preview_plan_t{};
  // The test keeps the release of one manager from unsetting another that is in use.
  if (vork_ale == this) vork_ale = nullptr;
}

// With two bodies, id 2 gives position 1 and id 3 stops the run; with none, every id stops it.
int32_t ale_manager_t::body_position(int32_t id, const char* what) const {
  if (id < 1 || id > config.nbodies)
    vork_error("ALE: " + std::string(what) + ": body id " + std::to_string(id) +
               " must be in 1 to " + std::to_string(config.nbodies));
  return id - 1;
}

int32_t ale_manager_t::request_tracker(const vec3_t& pos, int32_t body_id) {
  // Comes before the id check, so a wrong body id goes unreported while the mesh does not move.
  if (!moving()) return no_tracker;
  const int32_t b = body_position(body_id, "request_tracker");
  const auto capacity = static_cast<int32_t>(trackers.size());
  if (capacity == 0) {
    trackers.assign(tracker_block, point_tracker_t{});
    n_trackers = 0;
  } else if (n_trackers >= capacity) {
    // The 31st request grows the store from 30 to 60 entries. This can move the trackers in
    // memory, so callers hold ids rather than pointers, and the reference below is taken
    // afterwards.
    trackers.resize(capacity + tracker_block);
  }
  point_tracker_t& t = trackers[n_trackers];
  ++n_trackers;
  t.pos = pos;
  t.body_id = body_id;
  t.vel_lag = pivots[b].vel_lag;
  // The count after the increment is the new id, one above the tracker's index.
  return n_trackers;
}

vec3_t ale_manager_t::get_tracker_pos(int32_t id) const {
  if (id < 1 || id > n_trackers) return {0.0, 0.0, 0.0};
  return trackers[id - 1].pos;
}

void ale_manager_t::ghost_tracker_coord_step(const body_kinematics_t& kin, const time_state_t& time,
                                             int32_t order, int32_t ib) {
  if (!moving() || trackers.empty()) return;
  const int32_t id = config.bodies[ib].id;
  const vec3_t& w = kin.vel_ang;
  for (int32_t j = 1; j <= n_trackers; ++j) {
    point_tracker_t& t = trackers[j - 1];
    // Passes only the two rotation trackers of this body; others carried by it keep their position
    // here.
    if (t.body_id != id || (j != tracker_ids[2 * ib + 1] && j != tracker_ids[2 * ib])) continue;
    const vec3_t r{t.pos[0] - kin.center[0], t.pos[1] - kin.center[1], t.pos[2] - kin.center[2]};
    // Rigid velocity V + w x r: without translation, w = (0, 0, 2) and r = (1, 0, 0) give v = (0,
    // 2, 0).
    const vec3_t v{kin.vel_trans[0] + (w[1] * r[2] - w[2] * r[1]),
                   kin.vel_trans[1] + (w[2] * r[0] - w[0] * r[2]),
                   kin.vel_trans[2] + (w[0] * r[1] - w[1] * r[0])};
    // At step 0 neither the position nor the velocity history changes.
    if (time.tstep > 0) ab_integrate_point_pos(t.pos, t.vel_lag, v, time, order);
  }
}

// The pivot and both trackers must stand at the same time level, or the frame mixes two positions
// of the body.
void ale_manager_t::compute_rotation_matrix(int32_t ib, const time_state_t&) {
  if (!moving()) return;
  ale_rotation_frame(&rot_mat[9 * static_cast<std::size_t>(ib)], pivots[ib].pos,
                     get_tracker_pos(tracker_ids[2 * ib]),
                     get_tracker_pos(tracker_ids[2 * ib + 1]));
}

void ale_manager_t::log_heading(const char* title) {
  vork_log.message(" ");
  vork_log.message(title);
  vork_log.message("variable, time step, time, body, x_val, y_val, z_val");
}

// A null pointer means all bodies, while an empty list means none and leaves only the heading. A
// repeated id is shown twice.
std::vector<int32_t> ale_manager_t::log_positions(const std::vector<int32_t>* ids,
                                                  const char* what) const {
  std::vector<int32_t> out;
  if (ids == nullptr) {
    for (int32_t ib = 0; ib < config.nbodies; ++ib) out.push_back(ib);
  } else {
    for (const int32_t id : *ids) out.push_back(body_position(id, what));
  }
  return out;
}

void ale_manager_t::log_pivot(const time_state_t& time, const std::vector<int32_t>* ids) const {
  if (!moving()) return;
  // Resolved before the heading is logged, so an unknown id stops the run without a half-written
  // table.
  const std::vector<int32_t> shown = log_positions(ids, "log_pivot");
  log_heading("----------Pivot Log-----------");
  for (const int32_t ib : shown) {
    const std::string& name = config.bodies[ib].name;
    vork_log.message(log_data_line("Total_Pivot_pos  ", time, name, pivots[ib].pos));
    vork_log.message(log_data_line("Total_Pivot_vel  ", time, name, pivots[ib].vel));
  }
}

// Angles are derived from rot_mat as last built, so they are as current as the latest
// compute_rotation_matrix or mesh velocity update.
void ale_manager_t::log_rot_angles(const time_state_t& time,
                                   const std::vector<int32_t>* ids) const {
  if (!moving()) return;
  const std::vector<int32_t> shown = log_positions(ids, "log_rot_angles");
  log_heading("---------Rotation log---------");
  for (const int32_t ib : shown)
    vork_log.message(log_data_line("Total_Rot_deg    ", time, config.bodies[ib].name,
                                   ale_rotation_angles_deg(&rot_mat[9 * ib])));
}

}  // namespace vork
