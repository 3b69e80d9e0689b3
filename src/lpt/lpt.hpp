#pragma once
// The Lagrangian particle tracker: particles seeded on rank 0 from the component's entry (or
// a CSV points file), moved to their owning ranks (or spread evenly once), advanced on their
// own clock by Adams-Bashforth steps of at most third order with two lag levels, as tracers
// of the fluid velocity or as inertial particles under a drag law, wrapped across periodic
// pairs, reflected at wall zones and written as snapshots.
#include <cstdint>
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
  bool log = true;
  double start_time = LPT_START_TIME_NONE;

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
  void check_properties();
};

/// lag2 = lag1, lag1 = current.
void lpt_shift_history(vector_t& lag1, vector_t& lag2, const vector_t& current);

}  // namespace vork
