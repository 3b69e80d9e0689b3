#pragma once
// The moving-mesh manager of the Pn/Pn fluid: the zone masks of the base-shape solve, the
// reference coordinates, the mesh-velocity fields "wm_x", "wm_y", "wm_z" (registered in
// vork_registry, which owns them) with their history, and per body its pivot, kinematics,
// base shape, two rotation trackers and rotation matrix, plus the checkpoint buffers.
//
// With the moving mesh off (no "case.fluid.ale", or "enabled" false) the manager stays inert:
// nothing is allocated, vork_ale is null and every operation returns at once. Rigid-body state
// (pivots, trackers, matrices) is computed identically on every rank without communication.
//
// Storage others point into (pivots, rot_mat) is sized once at set-up and never reallocated.
// Layouts: tracker_ids[2*ib + t] is tracker t (0: along x, 1: along y) of body position ib;
// rot_mat[r + 3*c + 9*ib] is entry (r, c) of body ib's matrix, column 0 = e1. Checkpoint
// buffers, column-major: pivot_pos_chkp[3*ib + i]; pivot_vel_lag_chkp (3 nb x 3) row 3*ib + i,
// column = history level; tracker_pos_chkp[6*ib + 3*t + i]; tracker_vel_lag_chkp (6 nb x 3)
// row 6*ib + 3*t + i.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ale/ale_rigid_kinematics.hpp"
#include "ale/ale_settings.hpp"
#include "bc/bc_list.hpp"
#include "bc/zero_dirichlet.hpp"
#include "common/json_utils.hpp"
#include "field/field.hpp"
#include "field/field_series.hpp"
#include "user_intf.hpp"

namespace vork {

class advection_t;
class chkp_t;
class coef_t;
class gs_t;
class mesh_t;
class space_t;
class time_state_t;

/// What the base-shape hook receives as its data: the base shape of every body, in body
/// order, all of which it must fill.
struct ale_base_shapes_data_t {
  field_t* phi = nullptr;
  int32_t nbodies = 0;
};

/// What the rigid-kinematics hook receives as its data: the body, and its velocities after
/// the built-in laws, to change in place.
struct ale_rigid_kinematics_data_t {
  const ale_body_t* body = nullptr;
  vec3_t* vel_trans = nullptr;
  vec3_t* vel_ang = nullptr;
};

/// What the mesh-velocity hook receives as its data: the three mesh-velocity fields (what it
/// leaves there is the mesh velocity), the coefficients, the reference coordinates and the
/// base shapes.
struct ale_mesh_velocity_data_t {
  field_t* wm_x = nullptr;
  field_t* wm_y = nullptr;
  field_t* wm_z = nullptr;
  coef_t* coef = nullptr;
  const field_t* x_ref = nullptr;
  const field_t* y_ref = nullptr;
  const field_t* z_ref = nullptr;
  const field_t* phi = nullptr;
  int32_t nbodies = 0;
};

class ale_manager_t {
 public:
  /// Tracker id of a manager that does not move.
  static constexpr int32_t no_tracker = -100;
  /// Trackers are stored in blocks of this many.
  static constexpr int32_t tracker_block = 30;

  ale_manager_t() = default;
  ale_manager_t(const ale_manager_t&) = delete;
  ale_manager_t& operator=(const ale_manager_t&) = delete;
  virtual ~ale_manager_t() { free(); }

  /// Sets the manager up from "case.fluid.ale" on the fluid's coefficients (collective: the
  /// zone masks are finalized over gather-scatter). Inert unless "enabled"; otherwise reads
  /// the solver block, the fluid's boundary zones and the bodies, checks them against each
  /// other, logs the section "ALE Initialization" and calls the base-shape solve, the initial
  /// mesh velocity (unless restarting), the preview and the checkpoint registration through
  /// the dynamic type. Every configuration error stops through vork_error.
  void init(coef_t& coef, json_file& params, user_t& user, chkp_t& chkp);
  /// Releases what an active manager holds and nullifies vork_ale when it points here;
  /// "wm_x/y/z" stay registered; active, nbodies and n_trackers keep their values. Does
  /// nothing on an inert manager.
  void free();

  /// Rebuilds rot_mat of body position `ib` from its pivot and its two rotation trackers;
  /// `time` is not used.
  void compute_rotation_matrix(int32_t ib, const time_state_t& time);
  /// Moves the two rotation trackers of body position `ib` one step with the rigid velocity
  /// of `kin` (about kin.center), once tstep > 0. Other trackers of the body stay.
  void ghost_tracker_coord_step(const body_kinematics_t& kin, const time_state_t& time,
                                int32_t order, int32_t ib);
  /// The position of tracker `id` (1 .. n_trackers); (0, 0, 0) for any other id.
  vec3_t get_tracker_pos(int32_t id) const;
  /// Logs pivot position and velocity of the bodies with the given ids (from 1), or of all.
  void log_pivot(const time_state_t& time, const std::vector<int32_t>* ids = nullptr) const;
  /// Logs the rotation angles in degrees of the bodies with the given ids, or of all.
  void log_rot_angles(const time_state_t& time, const std::vector<int32_t>* ids = nullptr) const;
  /// A new tracker at `pos` carried by body `body_id` (1 .. nbodies), continuing its pivot's
  /// velocity history; returns its id, or no_tracker while the mesh does not move. Another
  /// body id stops the run.
  virtual int32_t request_tracker(const vec3_t& pos, int32_t body_id);

  /// One step of the mesh: the bodies' rotation trackers and pivots, then the lagged masses
  /// of `coef` shift, then the coordinates move by the AB rule of `order` on the mesh
  /// velocity and its history, which then shifts. Nothing unless the mesh moves.
  void advance_mesh(coef_t& coef, const time_state_t& time, int32_t order);
  /// After a mesh move and the recompute of `coef`'s metrics (collective): logs the preview's
  /// line and stops every rank alike when the smallest Jacobian is not positive (an inverted
  /// element), naming the step and time. Nothing unless the mesh moves.
  void check_mesh(const coef_t& coef, const time_state_t& time) const;
  /// Copies the pivot of body position `ib` and its two rotation trackers with their
  /// velocity histories into the checkpoint buffers (a tracker id outside the store gives
  /// zeros). Nothing unless the mesh moves.
  void set_pivot_basis_for_checkpoint(int32_t ib);
  /// Completes a restart once the checkpoint was read into the record (collective; nothing
  /// unless active): stops on a checkpoint of another mesh; after one of another order makes
  /// the mesh velocity and its lags continuous again; restores pivots, trackers and the
  /// bodies' motion at the checkpoint time; recomputes the metrics of `coef` (and, after
  /// another order, restarts both lagged masses from B) and those of `adv`.
  void sync_chkp(coef_t& coef, const space_t& Xh, advection_t& adv, chkp_t& chkp, gs_t& gs);
  /// Pivots and rotation trackers with their histories from the checkpoint buffers (tracker
  /// ids outside the store are skipped), and each body's motion evaluated at time `t`.
  void set_pivot_restart(double t);

  // The four operations the set-up calls through the dynamic type.
  /// Base shapes of the bodies (collective): imported from fld files, filled by the user's
  /// hook, or one stiffness-weighted Laplace solve per body, 1 on its zones and 0 on every
  /// fixed zone and every other body. Holds "phi_<name>.fld" (and "phi_total.fld" for two
  /// or more bodies) unless output_base_shape is off, and "stiffness.fld" with
  /// output_stiffness, for write_set_up_outputs. coef.h1 and coef.h2 come back unchanged; ifh2 is
  /// off after a solve. A solve that stops above its tolerance logs a warning naming the body.
  virtual void solve_base_mesh_displacement(coef_t& coef, json_file& params,
                                            const ale_solver_params_t& solver);
  /// Mesh velocity at `time`: wm = sum over bodies of phi_b (V_b + Omega_b x r), then the
  /// user's hook; refreshes body_kin, the pivots' vel and rot_mat. Nothing unless the mesh
  /// moves.
  virtual void update_mesh_velocity(coef_t& coef, const time_state_t& time);
  /// Reads and checks the settings of the mesh-motion preview
  /// (case.fluid.ale.mesh_preview.enabled) and, when enabled, arms it for run_mesh_preview:
  /// the preview runs once the whole set-up has passed, so that every key of the case is
  /// read, checked and, when unread, reported first. Nothing without the key.
  virtual void mesh_preview(coef_t& coef, json_file& params);
  /// The armed preview (collective): moves the mesh from start_time by the bodies' motion
  /// alone, writes coordinates and mass matrix to "mesh_preview0.f<step>" in the working
  /// directory every output_freq steps, watches the smallest Jacobian, and ends the run:
  /// through vork_error after a non-positive Jacobian, otherwise normally (status 0) on every
  /// rank. Returns at once when none is armed.
  void run_mesh_preview();
  /// Registers coordinates, lagged masses, mesh velocity with its lags and the per-body
  /// buffers in the checkpoint record; nothing unless active.
  virtual void register_checkpoint_fields(coef_t& coef, chkp_t& chkp);

  /// Writes the files the set-up held (base shapes, stiffness) into `output_directory` (a
  /// prefix ending in '/', or empty), once the whole set-up has passed: a set-up that stops
  /// writes none of them. Collective; nothing when none is held.
  void write_set_up_outputs(std::string_view output_directory);

  /// A user hook adds to or replaces the built-in motion.
  bool user_motion() const;

  bool active = false;
  /// Some "no_slip" entry with "moving" true was marked; the fluid's boundary set-up computes
  /// the same flag.
  bool has_moving_boundary = false;
  bc_list_t base_bcs;          // bc_moving, then bc_fixed
  zero_dirichlet_t bc_moving;  // facets of the moving zones
  zero_dirichlet_t bc_fixed;   // facets of every other zone a fluid condition lists
  ale_config_t config;
  field_t* wm_x = nullptr;
  field_t* wm_y = nullptr;
  field_t* wm_z = nullptr;
  field_series_t wm_x_lag, wm_y_lag, wm_z_lag;
  field_t x_ref, y_ref, z_ref;  // coordinates at set-up
  std::vector<pivot_state_t> pivots;
  std::vector<body_kinematics_t> body_kin;
  std::unique_ptr<field_t[]> phi;  // base shape per body, "phi_<name>"
  field_t phi_total;
  std::vector<double> pivot_pos_chkp;
  std::vector<double> pivot_vel_lag_chkp;
  std::vector<double> tracker_pos_chkp;
  std::vector<double> tracker_vel_lag_chkp;
  std::vector<int32_t> tracker_ids;
  /// Iterations of each body's Laplace solve at the last set-up; empty when not solved.
  std::vector<int32_t> base_shape_iters;
  /// A file of the set-up held until it is written: its name, whether it is a base shape
  /// (written in double precision with the pressure slot), and a copy of the values.
  struct held_output {
    std::string name;
    bool base_shape = false;
    std::unique_ptr<field_t> values;
  };
  std::vector<held_output> held_outputs;
  std::vector<double> rot_mat;
  std::vector<point_tracker_t> trackers;  // its size is the store's capacity
  int32_t n_trackers = 0;
  user_data_intf user_mesh_velocity = nullptr;
  user_data_intf user_base_shapes = nullptr;
  user_data_intf user_rigid_kinematics = nullptr;
  /// The preview's settings as mesh_preview read them; `coef` null when none is armed.
  struct preview_plan_t {
    double start = 0.0, end = 0.0, dt = 0.0;
    int32_t output_freq = 0, steps = 0, time_order = 0;
    std::string directory;
    coef_t* coef = nullptr;
  };
  preview_plan_t preview;

 private:
  bool moving() const { return active && has_moving_boundary; }
  /// Body `ib`'s velocities at `time`: the built-in laws, then the user's hook.
  body_kinematics_t body_motion(int32_t ib, const time_state_t& time) const;
  /// Step through the fluid's conditions: moving no_slip zones onto bc_moving (and into
  /// `moving_zone_ids`, each once), all other listed zones onto bc_fixed.
  void read_boundary_zones(const mesh_t& msh, json_file& params,
                           std::vector<int32_t>& moving_zone_ids);
  void allocate_bodies(int32_t nb);
  /// Body position of the body with id `id`; stops naming `what` unless 1 <= id <= nbodies.
  int32_t body_position(int32_t id, const char* what) const;
  /// The three heading lines of a log, `title` second.
  static void log_heading(const char* title);
  /// Positions of the bodies a log shows: those of `ids` in their order, or all.
  std::vector<int32_t> log_positions(const std::vector<int32_t>* ids, const char* what) const;
};

/// A hook counts as the user's when it is neither empty nor the do-nothing default.
inline bool ale_hook_set(user_data_intf hook, user_data_intf dummy) {
  return hook != nullptr && hook != dummy;
}

/// Called when a mesh preview has finished successfully, before the process ends normally;
/// tests install one that throws, so that the run goes no further. Empty by default.
extern std::function<void()> ale_preview_end_handler;

/// The active manager, or null.
extern ale_manager_t* vork_ale;

}  // namespace vork
