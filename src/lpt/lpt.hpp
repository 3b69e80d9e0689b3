#pragma once
// The Lagrangian particle tracker: particles seeded on rank 0 from the component's entry (or
// a CSV points file), moved to their owning ranks (or spread evenly once), advanced on their
// own clock by Adams-Bashforth steps of at most third order with two lag levels, as tracers
// of the fluid velocity or as inertial particles under a drag law, wrapped across periodic
// pairs, reflected at wall zones and written as snapshots.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/json_utils.hpp"
#include "common/particles.hpp"
#include "common/time_based_controller.hpp"
#include "common/time_state.hpp"
#include "global_interpolation/global_interpolation.hpp"
#include "lpt/lpt_migrate.hpp"
#include "lpt/lpt_output.hpp"
#include "lpt/lpt_periodic_bc.hpp"

namespace vork {

class case_t;
class coef_t;
class dofmap_t;
class field_t;
class mesh_t;

/// The start time of a tracker that starts at once: the most negative finite double.
inline constexpr double LPT_START_TIME_NONE = -1.7976931348623157e+308;

/// Why a particle left the set: through a facet of an outflow zone, through a wall facet it
/// crossed without a reflection (it moved more than an element in one step), or anywhere
/// else (no boundary of a known kind on its way from its last element).
enum lpt_loss_t : int32_t { LPT_LOST_OUTFLOW = 0, LPT_LOST_WALL = 1, LPT_LOST_NOT_FOUND = 2 };
inline constexpr int32_t LPT_LOSS_REASONS = 3;

/// Kind of a labeled zone for the reasons of losses.
enum lpt_zone_kind_t : int8_t { LPT_ZONE_OTHER = 0, LPT_ZONE_WALL = 1, LPT_ZONE_OUTFLOW = 2 };

/// The largest step dt / tau_p for which the Adams-Bashforth advance of order 1, 2 or 3 keeps
/// Stokes drag relaxation stable: 2, 1 and 6/11.
double lpt_drag_step_limit(int32_t order);

class lpt_t {
 public:
  std::string name;
  field_t* u_field = nullptr;
  field_t* v_field = nullptr;
  field_t* w_field = nullptr;
  field_t* mu_field = nullptr;   // only with inertia
  field_t* rho_field = nullptr;  // only with inertia
  const mesh_t* msh = nullptr;
  dofmap_t* dof = nullptr;
  const coef_t* coef = nullptr;
  int32_t time_order = 0;  // Adams-Bashforth order limit
  int32_t nlag = 0;        // time_order - 1
  int32_t nhist = 0;       // lag levels holding values
  bool inertia = false;
  double nonlinear_coefficient = 0.0;
  double nonlinear_exponent = 0.0;
  bool wall_collisions = false;
  std::vector<int32_t> wall_zone_indices;
  std::vector<uint8_t> wall_facet_mask;
  time_state_t time;  // the tracker's own clock
  bool history_initialized = false;
  global_interpolation_t global_interp;
  lpt_periodic_bc_t periodic;
  lpt_migrate_t migrate;
  particles_t particles;
  lpt_output_t output;
  time_based_controller_t output_controller;
  bool output_enabled = false;
  std::string first_snapshot_key;  // the first snapshot's held write, until the set-up passed
  bool log = true;
  double start_time = LPT_START_TIME_NONE;
  // Kind of each labeled zone (label l at l - 1): no_slip zones and the wall zones are walls,
  // zones of an outflow condition outflows.
  std::array<int8_t, 20> zone_kind{};
  int32_t seeds_outside = 0;  // seeds not found in the mesh at set-up, over all ranks
  // Particles lost after set-up over all ranks by reason, in total and at the last output.
  std::array<int32_t, LPT_LOSS_REASONS> lost_total{};
  std::array<int32_t, LPT_LOSS_REASONS> lost_reported{};
  // Smallest Stokes response time and fastest linearised drag rate (1 + C (1 + E) Re^E) / tau_p
  // of the particles at the last sampling: on this rank, and over all ranks since set-up.
  double drag_tau_min_local = std::numeric_limits<double>::infinity();
  double drag_rate_max_local = 0.0;
  double drag_tau_min = std::numeric_limits<double>::infinity();

  lpt_t() = default;
  lpt_t(const lpt_t&) = delete;
  lpt_t& operator=(const lpt_t&) = delete;
  ~lpt_t() { free(); }

  /// The whole set-up from the component's object and the case: settings, seeding on rank
  /// 0, distribution, interpolation, wrapping, first migration, clock, first sampling, the
  /// writer and the set-up snapshot, the log summary. Collective; every check of the entry
  /// runs on every rank.
  void init_from_json(json_file& json, case_t& c);
  /// Releases everything; safe on a tracker never set up.
  void free();
  /// Seeds the particles on rank 0 from "coordinates" or "points_file".
  void seed_particles(json_file& json);
  void read_points_file(json_file& json);
  void log_summary();
  /// Stops the set-up, naming "coordinates" (or "points_file") and its value, when no particle
  /// was seeded or a seed lies outside the mesh. Collective in effect: the counts are global.
  void refuse_seeds(const json_file& json) const;

  /// Moves the particles to the time state's time (local).
  void preprocess(const time_state_t& t);
  /// Migration and sampling, then the scheduled snapshot. Collective.
  void compute(const time_state_t& t);
  void update_time_history(const time_state_t& t);
  void migrate_and_sample();
  void sample_fluid_velocity(vector_t& uf, vector_t& vf, vector_t& wf);
  void compute_drag_acceleration(vector_t& ax, vector_t& ay, vector_t& az, const vector_t& uf,
                                 const vector_t& vf, const vector_t& wf);
  void write_snapshot(const time_state_t& t);
  /// q += (c1 dt) r [+ (c2 dt) l1 [+ (c3 dt) l2]] at order min(time_order, nhist + 1).
  void integrate_ab(vector_t& q1, vector_t& q2, vector_t& q3, const vector_t& r1,
                    const vector_t& r2, const vector_t& r3, const vector_t& l1a,
                    const vector_t& l1b, const vector_t& l1c, const vector_t& l2a,
                    const vector_t& l2b, const vector_t& l2c, int32_t count);
  /// The collision pass of one advance from the old positions and velocities.
  void handle_elastic_wall_collisions(const vector_t& x_start, const vector_t& y_start,
                                      const vector_t& z_start, vector_t& u_start,
                                      vector_t& v_start, vector_t& w_start);
  /// Stops, on every rank, when a particle has a diameter or density that is not positive.
  void check_properties(const json_file& json);
  /// Collective: the smallest Stokes response time and fastest drag rate over all particles
  /// from the last sampling become the tracker's; then check_drag_step(dt, true).
  void check_drag_stability(double dt);
  /// Stops where dt / tau_p exceeds the limit of the time order for the smallest Stokes
  /// response time; with `warn`, warns where only the nonlinear drag correction (rate_max)
  /// pushes the step beyond it. The same on every rank once drag_tau_min is known.
  void check_drag_step(double dt, bool warn = false, double rate_max = 0.0) const;
  /// Reads the kinds of the labeled zones from the fluid's boundary conditions of `params`.
  void init_zone_kinds(const json_file& params);
  /// Collective: counts the particles the migration found lost, by reason.
  void count_losses(const std::vector<int32_t>& lost, const std::vector<int32_t>& prev_el);
  /// Why particle i (now outside the mesh) left, from its element at the last search (local
  /// element, -1 when not on this rank): the first labeled boundary facet beyond which it
  /// lies, following the facet neighbours on this rank.
  lpt_loss_t loss_reason(int32_t i, int32_t prev_el) const;
  /// The log line of the losses since the last output and in total.
  void log_losses();
};

/// lag2 = lag1, lag1 = current.
void lpt_shift_history(vector_t& lag1, vector_t& lag2, const vector_t& current);

}  // namespace vork
