/*
 * Tracks particles through the flow, either carried with the fluid velocity or, with inertia,
 * driven by drag. Set-up seeds them on rank 0, migrates them and samples the fluid, so rates exist
 * before the first advance. preprocess then integrates with the rates of the last sampling,
 * mirrors wall hits and shifts the histories; compute migrates the moved particles, samples again
 * for the next advance and writes a snapshot when one is due. Most checks use values that agree on
 * every rank, so that all ranks stop together.
 */
#include "lpt/lpt.hpp"

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <span>
#include <sstream>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/profiler.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "field/field.hpp"
#include "fluid/fluid_scheme_base.hpp"
#include "io/file.hpp"
#include "io/format/csv_file.hpp"
#include "io/output.hpp"
#include "io/set_up_outputs.hpp"
#include "lpt/bcknd/cpu/lpt_wall_collision_cpu.hpp"
#include "lpt/lpt_wall_collision.hpp"
#include "math/matrix.hpp"
#include "math/vector_math.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "sem/dofmap.hpp"
#include "time_schemes/ab_time_scheme.hpp"
#include "time_schemes/time_scheme_controller.hpp"

namespace vork {

namespace {

// Absolute threshold on time differences: a smaller one counts as no step.
constexpr double lpt_eps = 2.220446049250313e-16;

// Work vectors of length n from the scratch pool, returned together.
struct lpt_work_t {
  // The pool indices, kept because the slots are given back by index; v holds the matching vectors
  // in the same order.
  std::vector<int32_t> idx;
  std::vector<vector_t*> v;
  lpt_work_t(int32_t count, int32_t n) : idx(static_cast<std::size_t>(count), -1) {
    for (int32_t& k : idx) v.push_back(&vork_scratch_registry.request_vector(k, n, true));
  }
  // The vectors go back to the pool at the end of the scope, so no reference to one may outlive
  // the object.
  ~lpt_work_t() { vork_scratch_registry.relinquish_multiple(idx); }
  // A copy would give the same slots back twice.
  lpt_work_t(const lpt_work_t&) = delete;
  lpt_work_t& operator=(const lpt_work_t&) = delete;
  vector_t& operator[](std::size_t i) { return *v[i]; }
};

}  // namespace

// The largest stable dt / tau for the decay u' = -u / tau under Adams-Bashforth of the given
// order, where the growth factor reaches -1. With z = dt / tau, order 1 gives 1 - z = -1, so z =
// 2; order 2 gives 2 - 2z = 0, so z = 1; order 3 gives 2 = 44z/12, so z = 6/11.
double lpt_drag_step_limit(int32_t order) {
  if (order <= 1) return 2.0;
  if (order == 2) return 1.0;
  return 6.0 / 11.0;
}

// The older level is filled first; in the other order both levels would end up holding current.
void lpt_shift_history(vector_t& lag1, vector_t& lag2, const vector_t& current) {
  lag2 = lag1;
  lag1 = current;
}

// ---- Set-up --------------------------------------------------------------------------------

void lpt_t::init_from_json(json_file& json, case_t& c) {
  // Clears the state of an earlier set-up, including a first snapshot still waiting to be written.
  free();
  json_get_or_default_string(json, "name", name, "lpt");
  json_get_or_default_logical(json, "log", log, true);
  json_get_or_default_double(json, "start_time", start_time, LPT_START_TIME_NONE);
  if (case_restart_requested(c.params))
    vork_error("lpt does not support restarted runs: particles are not part of checkpoints");
  fluid_scheme_base_t& fluid = *c.fluid;
  // Without time coefficients the fluid gives no order to follow, and the particles advance at
  // first order.
  time_order = fluid.time_coeffs ? fluid.time_coeffs->max_extrapolation_order : 1;
  msh = fluid.mesh != nullptr ? fluid.mesh : &c.mesh;
  dof = &fluid.dofmap;
  coef = &fluid.coef;
  // An order k scheme needs k - 1 past rates: none at order 1, two at order 3.
  nlag = time_order - 1;

  std::string strategy;
  json_get_or_default_string(json, "migration_strategy", strategy, "owner");
  const std::string given = strategy;
  strategy = std::string(trim_trailing(strategy));
  int32_t s = 0;
  if (strategy == "none")
    s = LPT_MIGRATE_NONE;
  else if (strategy == "owner")
    s = LPT_MIGRATE_OWNER;
  else
    vork_error("lpt migration_strategy must be 'owner' or 'none'. " +
               json_bad_value_text(json, "migration_strategy", given,
                                   "\"owner\" or \"none\""));
  migrate.init(s);

  json_get_logical(json, "inertia", inertia);
  if (inertia) {
    json_get_or_default_double(json, "nonlinear_coefficient", nonlinear_coefficient, 0.15);
    json_get_or_default_double(json, "nonlinear_exponent", nonlinear_exponent, 0.687);
    const std::string fname(trim_trailing(fluid.name));
    // Drag needs the viscosity and density at the particles; their fields are looked up under the
    // fluid's own name.
    mu_field = &vork_registry.get_field_by_name(fname + "_mu");
    rho_field = &vork_registry.get_field_by_name(fname + "_rho");
  }
  u_field = &vork_registry.get_field_by_name("u");
  v_field = &vork_registry.get_field_by_name("v");
  w_field = &vork_registry.get_field_by_name("w");

  if (json_find(c.params, "case.fluid.wall_zone_indices") != nullptr) {
    json_get_integer_array(c.params, "case.fluid.wall_zone_indices", wall_zone_indices);
    if (!wall_zone_indices.empty() && !inertia)
      vork_error("lpt wall_zone_indices requires inertia = true");
    wall_collisions = !wall_zone_indices.empty();
    // The collision test looks up each particle's element in this rank's mesh, which requires that
    // particles move to the rank that owns their element.
    if (wall_collisions && migrate.strategy == LPT_MIGRATE_NONE)
      vork_error("lpt migration_strategy = none is not compatible with elastic wall collisions");
    // The same list on every rank: every rank stops here together.
    if (const auto z = first_unlabeled_zone(wall_zone_indices, msh))
      vork_error("lpt: " + unlabeled_zone_text(*z) + ". " +
                 json_bad_value_text(c.params, "case.fluid.wall_zone_indices",
                                     *json_find(c.params, "case.fluid.wall_zone_indices"),
                                     "labeled zones of the mesh"));
    json_check_zones_once(c.params, "case.fluid.wall_zone_indices", wall_zone_indices);
    if (wall_collisions) lpt_init_wall_facet_mask(wall_facet_mask, *msh, wall_zone_indices);
  }
  init_zone_kinds(c.params);

  seed_particles(json);
  migrate.initialize_particle_distribution(inertia, particles);
  json_file interp_json;
  json_get_subdict_or_empty(json, "interpolation", interp_json);
  global_interp.init_json_dof(*dof, interp_json);
  global_interp.quiet = true;  // the tracker counts and reports its lost particles itself
  periodic.init(*msh, *dof, *coef);
  // Needs the interpolation and the periodic data set up just above. The seeds it could not place
  // are counted, and refuse_seeds turns any such count into an error.
  seeds_outside = migrate.migrate_particles(global_interp, periodic, inertia, particles);
  refuse_seeds(json);
  // The first call just sets the particle clock; the sampling after it supplies the rates that the
  // first preprocess integrates.
  update_time_history(c.time);
  migrate_and_sample();
  if (inertia) {
    // A variable step is checked at every advance; a fixed one here already.
    const json_file* variable = json_find(c.params, "case.time.variable_timestep");
    // With a variable step 0.0 is passed: the check then skips the comparison but still reduces
    // the smallest response time over the ranks, which the test in each advance relies on.
    const bool fixed = variable == nullptr || !variable->is_boolean() || !variable->get<bool>();
    check_drag_stability(fixed ? c.time.dt : 0.0);
  }

  std::string output_filename, output_format;
  // Without a file name of its own the files take the component's name as their stem.
  if (json_find(json, "output_filename") == nullptr) output_refuse_blank_stem(json, "name", name);
  json_get_or_default_string(json, "output_filename", output_filename,
                             std::string(trim_trailing(name)));
  output_refuse_blank_stem(json, "output_filename", output_filename);
  json_get_or_default_string(json, "output_format", output_format, "csv");
  // Stays 0 for "all" and for an absent entry; an integer given in the case must be at least 1.
  int32_t snapshots_per_file = 0;
  const json_file* spf = json_find(json, "snapshots_per_file");
  // Dereferences spf, so it may be called just in the branches where the entry exists; the absent
  // case does not use it.
  const auto refuse = [&json, spf] {
    vork_error("lpt snapshots_per_file must be a positive integer or 'all': " +
               json_bad_value_text(json, "snapshots_per_file", *spf,
                                   "a positive integer or \"all\""));
  };
  switch (json_kind_of(spf)) {
    case json_kind::absent:
      // Written back even when the case asks for no defaults: the entry shows the setting.
      json["snapshots_per_file"] = "all";
      break;
    case json_kind::integer:
      json_get_integer(json, "snapshots_per_file", snapshots_per_file);
      if (snapshots_per_file < 1) refuse();
      break;
    case json_kind::string: {
      std::string v;
      json_get_string(json, "snapshots_per_file", v);
      if (trim_trailing(v) != "all") refuse();
      break;
    }
    default:
      refuse();
  }
  const std::string path = output_path(c.output_directory, trim_trailing(output_filename)) +
                           "." + std::string(trim_trailing(output_format));
  // The writer picks its format by the path's suffix, which output_format gives.
  if (const std::string suffix = filename_suffix(path);
      suffix != "csv" && suffix != "h5" && suffix != "hdf5")
    vork_error("lpt output_filename must end in .csv, .h5, or .hdf5: " +
               json_bad_value_text(json, "output_format", output_format,
                                   "\"csv\", \"h5\" or \"hdf5\""));
  output.init(path, inertia, snapshots_per_file);
  c.output_controller.claim(output.file, json_key_path(json, "output_filename"));
  output_enabled = true;
  // The particles as seeded, written once the whole set-up has passed.
  first_snapshot_key = "lpt " + path;
  // The time is captured by value, so the snapshot carries the set-up time whenever it is written.
  // The object is captured by pointer, which is why free() drops the pending write by its key.
  vork_set_up_outputs.write(first_snapshot_key, [this, t0 = c.time] { write_snapshot(t0); });
  log_summary();
}

// Builds the table that loss_reason uses to tell an outflow from a wall. Entries without a usable
// type or zone list are passed over rather than refused, and when several entries name one zone,
// the last of a known kind decides.
void lpt_t::init_zone_kinds(const json_file& params) {
  zone_kind.fill(LPT_ZONE_OTHER);
  const json_file* bcs = json_find(params, "case.fluid.boundary_conditions");
  if (bcs != nullptr && bcs->is_array()) {
    for (const json_file& entry : *bcs) {
      if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) continue;
      const std::string type(trim_trailing(entry["type"].get<std::string>()));
      int8_t kind = LPT_ZONE_OTHER;
      if (type == "no_slip") kind = LPT_ZONE_WALL;
      // Matching by prefix takes in every type name that extends these two.
      if (type.starts_with("outflow") || type.starts_with("normal_outflow"))
        kind = LPT_ZONE_OUTFLOW;
      if (kind == LPT_ZONE_OTHER || !entry.contains("zone_indices")) continue;
      const json_file& zones = entry["zone_indices"];
      if (!zones.is_array()) continue;
      for (const json_file& z : zones) {
        if (!z.is_number_integer()) continue;
        const auto l = z.get<int64_t>();
        // Labels count from 1 and the table from 0, so zone 3 sits at position 2. The range is
        // checked in 64 bits, before the narrowing could alter a large value.
        if (l >= 1 && l <= static_cast<int64_t>(zone_kind.size()))
          zone_kind[static_cast<std::size_t>(l - 1)] = kind;
      }
    }
  }
  // Applied last, so a zone listed for elastic collisions counts as a wall whatever its boundary
  // condition says.
  for (const int32_t l : wall_zone_indices)
    if (l >= 1 && l <= static_cast<int32_t>(zone_kind.size()))
      zone_kind[static_cast<std::size_t>(l - 1)] = LPT_ZONE_WALL;
}

// Takes the particles from the lists in the case or, failing those, from a file. When both are
// given, the coordinates win and the file is not read.
void lpt_t::seed_particles(json_file& json) {
  // Every rank reads and checks the entry (it is the same everywhere), so a bad one stops all
  // ranks together; only rank 0 keeps the particles.
  if (json_find(json, "coordinates") != nullptr) {
    std::vector<double> xyz, uvw, d, rho;
    json_get_double_array(json, "coordinates", xyz);
    if (xyz.size() % 3 != 0) vork_error("lpt coordinates must contain 3 values per particle");
    const std::size_t np = xyz.size() / 3;
    if (inertia) {
      json_get_double_array(json, "velocities", uvw);
      if (uvw.size() % 3 != 0) vork_error("lpt velocities must contain 3 values per particle");
      json_get_double_array(json, "diameters", d);
      json_get_double_array(json, "densities", rho);
      if (uvw.size() != 3 * np || d.size() != np || rho.size() != np)
        vork_error(
            "lpt coordinates, velocities, diameters and densities must describe the same "
            "number of particles");
    } else {
      // Tracers have no properties of their own; zeros fill the places, and the velocity is
      // replaced by the fluid's at the first sampling.
      uvw.assign(3 * np, 0.0);
      d.assign(np, 0.0);
      rho.assign(np, 0.0);
    }
    if (pe_rank == 0) {
      std::vector<double> c[6];
      for (auto& a : c) a.resize(np);
      // The lists run particle by particle and are split into one array per component: the z of
      // particle 1 is entry 3 * 1 + 2 = 5 of the coordinates.
      for (std::size_t i = 0; i < np; ++i) {
        for (int k = 0; k < 3; ++k) {
          c[k][i] = xyz[3 * i + k];
          c[3 + k][i] = uvw[3 * i + k];
        }
      }
      particles.init(c[0], c[1], c[2], time_order, c[3], c[4], c[5], d, rho);
    }
  } else if (json_find(json, "points_file") != nullptr) {
    read_points_file(json);
  } else {
    vork_error("lpt requires either coordinates or points_file");
  }
  check_properties(json);
}

void lpt_t::read_points_file(json_file& json) {
  std::string fname;
  json_get_string(json, "points_file", fname);
  const std::string path(trim_trailing(fname));
  file_t f;
  f.init(path);
  auto* csv = dynamic_cast<csv_file_t*>(f.file_type());
  if (csv == nullptr) vork_error("lpt points_file must be a csv file");
  // Position, velocity, diameter and density make 8 columns with inertia; tracers need the
  // position alone.
  const int32_t ncols = inertia ? 8 : 3;
  // Rank 0's verdict, shared with every rank before anything collective.
  if (const csv_numbers_problem bad = check_csv_numbers_on_rank0(path, ncols); bad.line != 0)
    vork_error("lpt points_file " + path + " line " + std::to_string(bad.line) + " must hold " +
               std::to_string(ncols) + " numbers");
  // Past this point just rank 0 works: the other ranks keep no particles until the migration hands
  // them some.
  if (pe_rank != 0) return;
  const int32_t lines = csv->count_lines();
  matrix_t m;
  m.init(lines, ncols);
  f.read(m);
  std::vector<double> c[8];
  for (int k = 0; k < ncols; ++k) {
    c[k].resize(static_cast<std::size_t>(lines));
    for (int32_t r = 0; r < lines; ++r) c[k][static_cast<std::size_t>(r)] = m.x(r, k);
  }
  if (inertia)
    particles.init(c[0], c[1], c[2], time_order, c[3], c[4], c[5], c[6], c[7]);
  else
    particles.init(c[0], c[1], c[2], time_order);
}

void lpt_t::check_properties(const json_file& json) {
  // A diameter or density that is not positive makes the drag non-finite; every rank learns
  // of rank 0's first such particle, and whether its diameter (1) or its density (2) is.
  int32_t bad[2] = {0, 0};
  // An id of 0 means that no bad particle was found, so the ids themselves must not be 0.
  if (inertia && pe_rank == 0) {
    for (int32_t i = 0; i < particles.n && bad[0] == 0; ++i) {
      // The negated comparison rejects NaN along with zero and negative values.
      const bool diameter = !(particles.d.x()[i] > 0.0);
      if (diameter || !(particles.rho.x()[i] > 0.0)) {
        bad[0] = particles.ids[i];
        bad[1] = diameter ? 1 : 2;
      }
    }
  }
  // Outside the branch above because it is collective: every rank has to take part, also for
  // tracers, where the id remains 0.
  MPI_Bcast(bad, 2, MPI_INT32_T, 0, vork_comm);
  if (bad[0] == 0) return;
  const std::string head = "lpt particle " + std::to_string(bad[0]) +
                           " needs a positive diameter and a positive density: ";
  if (json_find(json, "coordinates") != nullptr) {
    const char* const key = bad[1] == 1 ? "diameters" : "densities";
    vork_error(head + json_bad_value_text(json, key, *json_find(json, key),
                                          "positive numbers, one per particle"));
  }
  vork_error(head + json_bad_value_text(json, "points_file", *json_find(json, "points_file"),
                                        "a file of particles with positive diameters and "
                                        "densities (its 7th and 8th numbers)"));
}

void lpt_t::refuse_seeds(const json_file& json) const {
  // Counts over all ranks, so every rank stops alike.
  const int64_t seeded = particles.n_global + seeds_outside;
  // The seeds kept and the seeds outside add up to those given: 8 tracked and 2 outside make 10,
  // and the run stops over the 2. A sum of 0 means that the list or file was empty.
  if (seeded > 0 && seeds_outside == 0) return;
  const bool listed = json_find(json, "coordinates") != nullptr;
  const char* const key = listed ? "coordinates" : "points_file";
  const json_file& given = *json_find(json, key);
  if (seeded == 0)
    vork_error("lpt has no particles to track: " +
               json_bad_value_text(json, key, given,
                                   listed ? "3 values (x, y, z) per particle, for one particle "
                                            "or more"
                                          : "a file of one particle or more"));
  // As probes on the same points: a seed the mesh does not hold would never be tracked.
  vork_error("lpt: " + std::to_string(seeds_outside) + " of " + std::to_string(seeded) +
             " seeds are outside the mesh. " +
             json_bad_value_text(json, key, given,
                                 listed ? "points inside the mesh" : "a file of points inside "
                                                                     "the mesh"));
}

void lpt_t::log_summary() {
  // The setting must agree on all ranks, since the broadcast further down is collective and a rank
  // that returned here would be missing from it.
  if (!log) return;
  vork_log.section("Lagrangian particle tracking");
  vork_log.message("Name: " + std::string(trim_trailing(name)));
  vork_log.message("Global seeded particles: " + std::to_string(particles.n_global));
  vork_log.message("Seeds outside the mesh: " + std::to_string(seeds_outside));
  if (periodic.has_translational)
    vork_log.message("Periodic wrap directions: " + std::to_string(periodic.n_dirs));
  if (periodic.has_rotational)
    vork_log.message(strf("Rotational periodic sector: theta_min = %13.5e, theta_max = %13.5e, "
                          "theta_len = %13.5e",
                          periodic.theta_min, periodic.theta_max, periodic.theta_len));
  if (wall_collisions)
    vork_log.message("Elastic wall zones configured: " +
                     std::to_string(wall_zone_indices.size()));
  int32_t n0 = particles.n;
  MPI_Bcast(&n0, 1, MPI_INT32_T, 0, vork_comm);
  vork_log.message("Local particles on rank 0 at init: " + std::to_string(n0));
  vork_log.end_section();
}

void lpt_t::free() {
  // Comes before the rest because the pending write holds a pointer to this object and would read
  // particles that are about to go.
  if (!first_snapshot_key.empty()) vork_set_up_outputs.drop(first_snapshot_key);
  first_snapshot_key.clear();
  particles.free();
  global_interp.free();
  periodic.free();
  migrate.free();
  output.free();
  output_controller = time_based_controller_t{};
  u_field = v_field = w_field = mu_field = rho_field = nullptr;
  msh = nullptr;
  dof = nullptr;
  coef = nullptr;
  // Swapping with an empty vector gives the memory back, which clear() would not be bound to do.
  std::vector<int32_t>().swap(wall_zone_indices);
  std::vector<uint8_t>().swap(wall_facet_mask);
  wall_collisions = false;
  output_enabled = false;
  log = true;
  start_time = LPT_START_TIME_NONE;
  // With no past rates the next advance starts again at first order.
  nhist = 0;
  name.clear();
  time = time_state_t{};
  history_initialized = false;
  zone_kind.fill(LPT_ZONE_OTHER);
  seeds_outside = 0;
  lost_total.fill(0);
  lost_reported.fill(0);
  // Infinity is the neutral value of a minimum, and check_drag_step reads it as no limit at all.
  drag_tau_min_local = drag_tau_min = std::numeric_limits<double>::infinity();
  drag_rate_max_local = 0.0;
}

// Collective. The smallest response time stays in drag_tau_min, so later step checks need no
// communication; the largest rate is used here for the warning and then dropped.
void lpt_t::check_drag_stability(double dt) {
  double tau_min = drag_tau_min_local, rate_max = drag_rate_max_local;
  // A rank without particles contributes infinity here and 0 to the maximum below, so it affects
  // neither.
  MPI_Allreduce(MPI_IN_PLACE, &tau_min, 1, MPI_DOUBLE, MPI_MIN, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &rate_max, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  drag_tau_min = tau_min;
  if (dt != 0.0) check_drag_step(dt, true, rate_max);
}

void lpt_t::check_drag_step(double dt, bool warn, double rate_max) const {
  // Leaves when there is nothing to limit: tracers, no particles (infinity), or a response time
  // that is zero, negative or NaN.
  if (!inertia || !(drag_tau_min > 0.0) || !std::isfinite(drag_tau_min)) return;
  const double lim = lpt_drag_step_limit(time_order);
  const std::string lim_text =
      time_order >= 3 ? strf("6/11 = %.6f", lim) : strf("%.0f", lim);
  const double h = std::fabs(dt);
  // At order 3 with tau_p = 0.01, a step of 0.006 gives 0.6, above 6/11 = 0.545, and the run
  // stops.
  if (h / drag_tau_min > lim) {
    vork_error(strf("lpt time step dt = %.6e is beyond the stability limit of the particle "
                    "drag: at time order %d Stokes drag is stable only for dt / tau_p below %s, "
                    "and the smallest Stokes response time of the particles is tau_p = %.6e "
                    "(dt / tau_p = %.6g); take dt below %.6e",
                    h, time_order, lim_text.c_str(), drag_tau_min, h / drag_tau_min,
                    lim * drag_tau_min));
  }
  // A warning rather than an error, as the correction depends on the current slip velocity and may
  // fade. With a step of 0.005 and tau_p = 0.01 the Stokes ratio 0.5 passes, but a drag factor of
  // 2 and exponent 0.687 give a rate of 268.7 and a product of 1.34, which warns.
  if (warn && h * rate_max > lim) {
    vork_warning(strf("lpt time step dt = %.6e is within the Stokes drag limit of time order %d "
                      "(dt / tau_p below %s for the smallest tau_p = %.6e), but the nonlinear "
                      "drag correction shortens the response time to %.6e (dt / that time = "
                      "%.6g): particle velocities may grow",
                      h, time_order, lim_text.c_str(), drag_tau_min, 1.0 / rate_max,
                      h * rate_max));
  }
}

// Collective, so every rank must call it, also with an empty list. The indices refer to the
// particle arrays as they were before the lost ones are removed, because loss_reason still reads
// the positions there.
void lpt_t::count_losses(const std::vector<int32_t>& lost, const std::vector<int32_t>& prev_el) {
  std::array<int32_t, LPT_LOSS_REASONS> n{};
  for (const int32_t i : lost) {
    const int32_t e =
        static_cast<std::size_t>(i) < prev_el.size() ? prev_el[static_cast<std::size_t>(i)] : -1;
    ++n[static_cast<std::size_t>(loss_reason(i, e))];
  }
  MPI_Allreduce(MPI_IN_PLACE, n.data(), LPT_LOSS_REASONS, MPI_INT32_T, MPI_SUM, vork_comm);
  for (std::size_t k = 0; k < n.size(); ++k) lost_total[k] += n[k];
}

lpt_loss_t lpt_t::loss_reason(int32_t i, int32_t prev_el) const {
  // Without a known last element on this rank there is no starting point for the walk.
  if (msh == nullptr || dof == nullptr || coef == nullptr || prev_el < 0 || prev_el >= msh->nelv)
    return LPT_LOST_NOT_FOUND;
  const int32_t nf = 2 * msh->gdim;
  const int32_t lx = dof->Xh->lx, ly = dof->Xh->ly, lz = dof->Xh->lz;
  const lpt_vec3 p{particles.x.x()[i], particles.y.x()[i], particles.z.x()[i]};
  // From the last element towards the particle: across the facet it lies farthest beyond,
  // until a labeled facet of a known kind, a facet without a neighbour on this rank, or a
  // bound well above the elements a step may cross.
  int32_t e = prev_el;
  for (int32_t hop = 0; hop < 16; ++hop) {
    int32_t f_out = -1;
    double d_out = 0.0;
    // Finds the facet plane the particle lies farthest beyond. A facet with a degenerate normal
    // reports a hugely negative distance and so cannot be chosen.
    for (int32_t f = 0; f < nf; ++f) {
      const double d = signed_plane_distance(
          p, wall_facet_center(dof->x.data(), dof->y.data(), dof->z.data(), lx, ly, lz, e, f),
          wall_facet_normal(*coef, lx, ly, lz, e, f));
      if (d > d_out) {
        d_out = d;
        f_out = f;
      }
    }
    // The particle lies beyond none of the planes, so the walk has arrived without meeting a
    // boundary that would explain the loss.
    if (f_out < 0) return LPT_LOST_NOT_FOUND;
    // Facets are numbered element by element: with 6 facets, facet 2 of element 4 is entry 26.
    const auto at = static_cast<std::size_t>(f_out + nf * e);
    // A labeled facet stores its zone as a negative number: -3 means zone 3, while zero and
    // positive types fail the range test below.
    const int32_t label = at < msh->facet_type.size() ? -msh->facet_type[at] : 0;
    if (label >= 1 && label <= static_cast<int32_t>(zone_kind.size())) {
      const int8_t kind = zone_kind[static_cast<std::size_t>(label - 1)];
      if (kind == LPT_ZONE_WALL) return LPT_LOST_WALL;
      if (kind == LPT_ZONE_OUTFLOW) return LPT_LOST_OUTFLOW;
    }
    // The neighbour is given by a global number and has to be mapped to a local element; the walk
    // ends when that fails, when the neighbour is the element itself or when it is not local.
    const int32_t g = at < msh->facet_neigh.size() ? msh->facet_neigh[at] : 0;
    int32_t next = -1;
    if (g <= 0 || msh->htel.get(g, next) != 0 || next == e || next < 0 || next >= msh->nelv)
      return LPT_LOST_NOT_FOUND;
    e = next;
  }
  return LPT_LOST_NOT_FOUND;
}

void lpt_t::log_losses() {
  std::array<int32_t, LPT_LOSS_REASONS> since{};
  int32_t n_since = 0, n_total = 0;
  // The totals are already summed over the ranks, so the difference needs no communication. With 7
  // lost in all and 5 reported before, 2 are logged now.
  for (std::size_t k = 0; k < since.size(); ++k) {
    since[k] = lost_total[k] - lost_reported[k];
    n_since += since[k];
    n_total += lost_total[k];
  }
  vork_log.message(strf("Particles lost since the last output: %d (left through an outflow: %d, "
                        "crossed a wall in one step: %d, not found: %d), in total: %d",
                        n_since, since[LPT_LOST_OUTFLOW], since[LPT_LOST_WALL],
                        since[LPT_LOST_NOT_FOUND], n_total));
  lost_reported = lost_total;
}

// ---- Advance -------------------------------------------------------------------------------

void lpt_t::update_time_history(const time_state_t& t) {
  if (!history_initialized) {
    time = t;
    // The particle clock begins no earlier than start_time. With a start at 2.0 and a first
    // advance to 2.1, the particles move by 0.1 and not by the time the flow has already run.
    time.t = std::max(t.t, start_time);
    time.tlag.fill(time.t);
    time.dt = 0.0;
    time.dtlag.fill(0.0);
    history_initialized = true;
    return;
  }
  // The last advance goes into the lag lists when the next one starts, or already when a
  // call at the same time zeroes the step: otherwise its length would be lost and the next
  // second-order advance would divide by a zero lag.
  auto push_lags = [&] {
    if (time.dt == 0.0) return;
    // Runs from the oldest level down, so each value is moved on before it is overwritten.
    for (int i = time_state_t::n_lags - 1; i >= 1; --i) {
      time.tlag[static_cast<std::size_t>(i)] = time.tlag[static_cast<std::size_t>(i - 1)];
      time.dtlag[static_cast<std::size_t>(i)] = time.dtlag[static_cast<std::size_t>(i - 1)];
    }
    time.dtlag[0] = time.dt;
    time.tlag[0] = time.t;
  };
  const double diff = t.t - time.t;
  // Must precede the assignments below, because it stores the length and time of the previous
  // advance. After times 0 and 0.1, a call at 0.3 first records 0.1 as the lag and then sets the
  // step to 0.2.
  push_lags();
  time.dt = std::fabs(diff) > lpt_eps ? diff : 0.0;
  time.t = t.t;
  time.tstep = t.tstep;
}

// Adds one Adams-Bashforth step to three components at once: r is the current rate, l1 the one
// before and l2 the one before that.
void lpt_t::integrate_ab(vector_t& q1, vector_t& q2, vector_t& q3, const vector_t& r1,
                         const vector_t& r2, const vector_t& r3, const vector_t& l1a,
                         const vector_t& l1b, const vector_t& l1c, const vector_t& l2a,
                         const vector_t& l2b, const vector_t& l2c, int32_t count) {
  if (count == 0) return;
  // The order grows with the stored history: a third-order run takes its first advance at order 1
  // and its second at order 2, so lag vectors not yet filled are not read.
  const int32_t k = std::min(time_order, nhist + 1);
  double dts[time_state_t::n_lags] = {time.dt, time.dtlag[0], time.dtlag[1]};
  double coeffs[4] = {0.0, 0.0, 0.0, 0.0};
  ab_time_scheme_compute_coeffs(coeffs, dts, k);
  // The coefficients follow the actual step lengths. For two equal steps of 0.1 they are 3/2 and
  // -1/2, so the current rate enters with 0.15 and the older one with -0.05.
  const double s1 = coeffs[0] * time.dt;
  vector_add2s2(q1, r1, s1, count);
  vector_add2s2(q2, r2, s1, count);
  vector_add2s2(q3, r3, s1, count);
  if (k > 1) {
    const double s2 = coeffs[1] * time.dt;
    vector_add2s2(q1, l1a, s2, count);
    vector_add2s2(q2, l1b, s2, count);
    vector_add2s2(q3, l1c, s2, count);
  }
  if (k > 2) {
    const double s3 = coeffs[2] * time.dt;
    vector_add2s2(q1, l2a, s3, count);
    vector_add2s2(q2, l2b, s3, count);
    vector_add2s2(q3, l2c, s3, count);
  }
}

void lpt_t::preprocess(const time_state_t& t) {
  if (start_time > t.t) return;
  update_time_history(t);
  // A repeated call at the same time moves nothing and leaves the histories as they are.
  if (std::fabs(time.dt) <= lpt_eps) return;
  check_drag_step(time.dt);
  profiler_start_region("LPT_time_integration");
  particles_t& p = particles;
  const int32_t n = p.n;
  {
    // Copies of the state at the start of the step. The velocity update overwrites p.u, but the
    // positions must advance with the old velocity, and the wall test compares old and new
    // positions.
    lpt_work_t old(6, n);
    old[0] = p.x;
    old[1] = p.y;
    old[2] = p.z;
    old[3] = p.u;
    old[4] = p.v;
    old[5] = p.w;
    if (inertia)
      integrate_ab(p.u, p.v, p.w, p.ax, p.ay, p.az, p.ax_lag1, p.ay_lag1, p.az_lag1, p.ax_lag2,
                   p.ay_lag2, p.az_lag2, n);
    // With dt = 0.1, u = 1 and acceleration 2 at first order, the velocity becomes 1.2 while the
    // position moves by 0.1, not 0.12.
    integrate_ab(p.x, p.y, p.z, old[3], old[4], old[5], p.dx_lag1, p.dy_lag1, p.dz_lag1,
                 p.dx_lag2, p.dy_lag2, p.dz_lag2, n);
    // Runs before the histories are shifted, because a hit also reverses the start velocities: the
    // level stored next must already point away from the wall.
    if (inertia && wall_collisions)
      handle_elastic_wall_collisions(old[0], old[1], old[2], old[3], old[4], old[5]);
    if (nlag > 0) {
      // The dx levels hold past velocities, the rates of the position, and not displacements.
      lpt_shift_history(p.dx_lag1, p.dx_lag2, old[3]);
      lpt_shift_history(p.dy_lag1, p.dy_lag2, old[4]);
      lpt_shift_history(p.dz_lag1, p.dz_lag2, old[5]);
      if (inertia) {
        lpt_shift_history(p.ax_lag1, p.ax_lag2, p.ax);
        lpt_shift_history(p.ay_lag1, p.ay_lag2, p.ay);
        lpt_shift_history(p.az_lag1, p.az_lag2, p.az);
      }
      // Capped at the number of levels kept, which lets integrate_ab reach the full order but not
      // exceed it.
      nhist = std::min(nhist + 1, nlag);
    }
  }
  profiler_end_region("LPT_time_integration");
}

void lpt_t::handle_elastic_wall_collisions(const vector_t& x_start, const vector_t& y_start,
                                           const vector_t& z_start, vector_t& u_start,
                                           vector_t& v_start, vector_t& w_start) {
  const int32_t n = particles.n;
  if (n == 0) return;
  // Particle i is local point i of the last search once the interpolation is local (after
  // every owner migration); its own-point list is in the order before the move.
  const std::vector<int32_t>& owner =
      global_interp.all_points_local ? global_interp.el_owner_local : global_interp.el_owner;
  // Particles without a known element keep -1, which the kernel passes over.
  std::vector<int32_t> el_list(static_cast<std::size_t>(n), -1);
  for (int32_t i = 0; i < n && static_cast<std::size_t>(i) < owner.size(); ++i)
    el_list[static_cast<std::size_t>(i)] = owner[static_cast<std::size_t>(i)];
  lpt_handle_elastic_wall_collisions_cpu(*msh, *dof, *coef, wall_facet_mask, el_list.data(),
                                         x_start, y_start, z_start, particles, u_start, v_start,
                                         w_start, nlag, n);
}

void lpt_t::compute(const time_state_t& t) {
  if (start_time > t.t) return;
  // Runs at each call from the start time on, not just when output is due, because the next
  // preprocess integrates what is sampled here.
  migrate_and_sample();
  if (output_enabled && output_controller.check(t)) {
    write_snapshot(t);
    log_losses();
    // Registered after the write, so that the controller can set the time of the next output.
    output_controller.register_execution();
  }
}

void lpt_t::migrate_and_sample() {
  profiler_start_region("LPT_migrate_interp");
  // Each particle's element at the last search, for the reasons of losses: after an owner
  // migration local point i is particle i. Under strategy none the element may lie on another
  // rank, and a reason found only where it does not would depend on the rank count: none.
  const global_interpolation_t& gi = global_interp;
  std::vector<int32_t> prev_el(static_cast<std::size_t>(particles.n), -1);
  for (std::size_t i = 0; i < prev_el.size(); ++i) {
    if (gi.all_points_local && i < gi.el_owner_local.size()) prev_el[i] = gi.el_owner_local[i];
  }
  migrate.migrate_particles(global_interp, periodic, inertia, particles,
                            [&](const std::vector<int32_t>& lost) {
                              // Counted first, while the indices still match prev_el; then the
                              // lost entries are erased, so the list stays aligned with the
                              // particles that remain.
                              count_losses(lost, prev_el);
                              lpt_erase_positions(prev_el, lost);
                            });
  {
    // Sized after the migration, which may have changed the number of particles on this rank.
    lpt_work_t uf(3, particles.n);
    sample_fluid_velocity(uf[0], uf[1], uf[2]);
    if (inertia) {
      compute_drag_acceleration(particles.ax, particles.ay, particles.az, uf[0], uf[1], uf[2]);
    } else {
      // A tracer has no dynamics of its own: the sampled fluid velocity becomes its velocity and
      // so the rate of its position in the next advance.
      particles.u = uf[0];
      particles.v = uf[1];
      particles.w = uf[2];
    }
  }
  profiler_end_region("LPT_migrate_interp");
}

// No positions are passed: the values belong to the points of the last search, so this has to
// follow the migration with no move in between.
void lpt_t::sample_fluid_velocity(vector_t& uf, vector_t& vf, vector_t& wf) {
  global_interp.evaluate(uf.x(), u_field->x(), false);
  global_interp.evaluate(vf.x(), v_field->x(), false);
  global_interp.evaluate(wf.x(), w_field->x(), false);
}

void lpt_t::compute_drag_acceleration(vector_t& ax, vector_t& ay, vector_t& az,
                                      const vector_t& uf, const vector_t& vf,
                                      const vector_t& wf) {
  particles_t& p = particles;
  const int32_t n = p.n;
  lpt_work_t wk(5, n);
  vector_t &mu = wk[0], &rhof = wk[1], &tau = wk[2], &nu = wk[3], &f = wk[4];
  // Both evaluations come before the return for an empty rank, so that every rank takes part in
  // the interpolation.
  global_interp.evaluate(mu.x(), mu_field->x(), false);
  global_interp.evaluate(rhof.x(), rho_field->x(), false);
  // Reset at each sampling, so the two extremes describe the particles now on this rank.
  drag_tau_min_local = std::numeric_limits<double>::infinity();
  drag_rate_max_local = 0.0;
  if (n == 0) return;
  const double C = nonlinear_coefficient, E = nonlinear_exponent;
  for (int32_t i = 0; i < n; ++i) {
    // Builds the Stokes response time rho d^2 / (18 mu) factor by factor. Density 1000, diameter
    // 1e-4 and viscosity 1e-3 give about 5.6e-4.
    double t = 1.0 / 18.0;
    t = t * p.rho.x()[i];
    t = t / mu.x()[i];
    t = t * p.d.x()[i];
    t = t * p.d.x()[i];
    tau.x()[i] = t;
    nu.x()[i] = mu.x()[i] / rhof.x()[i];
    const double rx = uf.x()[i] - p.u.x()[i];
    const double ry = vf.x()[i] - p.v.x()[i];
    const double rz = wf.x()[i] - p.w.x()[i];
    // From here s becomes the slip speed and then the particle Reynolds number, slip times
    // diameter over kinematic viscosity.
    double s = rx * rx + ry * ry + rz * rz;
    s = std::sqrt(s);
    s = s * p.d.x()[i];
    s = s / nu.x()[i];
    // With the default constants a Reynolds number of 10 gives 10^0.687 = 4.86 and a factor of
    // about 1.73. Without slip a positive exponent yields exactly 1, which is plain Stokes drag.
    double fi = std::pow(s, E);
    fi = fi * C;
    fi = fi + 1.0;
    f.x()[i] = fi;
    // The rate of the drag's change with the slip velocity: d/dw ((1 + C Re^E) w) / tau.
    drag_tau_min_local = std::min(drag_tau_min_local, t);
    // fi - 1 is the nonlinear part and its derivative brings the factor 1 + E: for fi = 1.73 the
    // rate is about 2.23 / tau, faster than the drag factor alone suggests.
    drag_rate_max_local = std::max(drag_rate_max_local, (1.0 + (1.0 + E) * (fi - 1.0)) / t);
    ax.x()[i] = (rx * fi) / t;
    ay.x()[i] = (ry * fi) / t;
    az.x()[i] = (rz * fi) / t;
  }
}

void lpt_t::write_snapshot(const time_state_t& t) {
  // The loop below reads host memory, so the host copies must be current first.
  particles.sync(DEVICE_TO_HOST);
  // Step, time, id, position and velocity make 9 columns; inertia adds the diameter and the
  // density.
  const int32_t ncols = inertia ? 11 : 9;
  const int32_t n = particles.n;
  std::vector<double> table(static_cast<std::size_t>(ncols) * static_cast<std::size_t>(n));
  for (int32_t j = 0; j < n; ++j) {
    // The values of one particle lie next to each other: with 11 columns, particle 2 starts at
    // entry 22.
    double* col = table.data() + static_cast<std::size_t>(ncols) * static_cast<std::size_t>(j);
    col[0] = static_cast<double>(t.tstep);
    col[1] = t.t;
    col[2] = static_cast<double>(particles.ids[static_cast<std::size_t>(j)]);
    col[3] = particles.x.x()[j];
    col[4] = particles.y.x()[j];
    col[5] = particles.z.x()[j];
    col[6] = particles.u.x()[j];
    col[7] = particles.v.x()[j];
    col[8] = particles.w.x()[j];
    if (inertia) {
      col[9] = particles.d.x()[j];
      col[10] = particles.rho.x()[j];
    }
  }
  // Passes this rank's particles alone; n may be 0, and the table is then empty.
  output.write(table.data(), n);
}

}  // namespace vork
