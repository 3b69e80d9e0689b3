/*
 * Turns the moving-mesh settings of the case file into checked structures, stopping at the first
 * setting that does not fit. The solver block and the bodies are read separately; a body is filled
 * from its own entry, with its rotation and stiffness shape handled by the helpers in the unnamed
 * namespace. Type names pass through one cut-and-trim step before they are compared, while most
 * error texts quote the string as it was written. The cross-check of zones works on bodies already
 * read, because it relies on their ids, names and zone lists. The log block prints what was stored
 * and changes nothing.
 */
#include "ale/ale_settings.hpp"

#include <algorithm>

#include "common/format.hpp"
#include "common/log.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "krylov/krylov_fctry.hpp"
#include "mesh/mesh.hpp"

namespace vork {

namespace {

// A fixed-size real array of the entry into `out`.
template <std::size_t N>
void read_reals(const json_file& entry, std::string_view key, std::array<double, N>& out) {
  // N goes to the reader because the copy below takes its length from `v`, not from `out`. `out`
  // has room for N values and no more.
  std::vector<double> v;
  json_get_double_array(entry, key, v, static_cast<int32_t>(N));
  std::copy(v.begin(), v.end(), out.begin());
}

// Keys read without writing their default back.
bool plain_logical(const json_file& json, std::string_view key, bool default_value) {
  bool v = default_value;
  // The lookup comes first so that an absent key leaves both the default and the case document as
  // they were.
  if (json_find(json, key) != nullptr) json_get_logical(json, key, v);
  return v;
}

std::string plain_string(const json_file& json, std::string_view key,
                         std::string_view default_value) {
  std::string v(default_value);
  if (json_find(json, key) != nullptr) json_get_string(json, key, v);
  return v;
}

bool has(const json_file& json, std::string_view key) { return json_find(json, key) != nullptr; }

// Log lines are composed in a buffer of 128 characters.
void log_line(std::string line) {
  // A longer line loses its tail without notice. The widest numeric line, the four control times,
  // has a label of 43 characters and four numbers of 18 plus a blank each: 43 + 76 = 119, so it
  // fits.
  if (line.size() > 128) line.resize(128);
  vork_log.message(line);
}

// `v` must hold at least `n` values. Each number is followed by a blank, the last one too, and n =
// 0 gives an empty string.
std::string sci_list(const double* v, int n, int width, int digits) {
  std::string s;
  for (int i = 0; i < n; ++i) s += fmt_sci(v[i], width, digits) + " ";
  return s;
}

std::string sci3(const vec3_t& v) { return sci_list(v.data(), 3, 18, 11); }

// The comparison is exact: 1e-300 counts as motion, -0.0 does not, and a NaN counts as nonzero.
bool any_nonzero(const vec3_t& v) { return v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0; }

// Only the keys of the chosen type are read; the members of the other types keep the values
// ale_read_body gave them by its reset. The pivot is merely required to be present here, and its
// values are read later by ale_read_body.
void read_rotation(ale_body_t& b, json_file& entry) {
  std::string type;
  json_get_string(entry, "rotation.type", type);
  // The comparisons use the cut name, while the error text below quotes `type` uncut.
  b.rot_type = ale_fixed_name(type);
  // An unknown type is named before a missing pivot: the pivot is needed only by a rotation.
  if (b.rot_type != "harmonic" && b.rot_type != "ramp" && b.rot_type != "smooth_step")
    vork_error("ALE: rotation.type must be 'harmonic', 'ramp', or 'smooth_step'. " +
               json_bad_value_text(entry, "rotation.type", type,
                                   "\"harmonic\", \"ramp\" or \"smooth_step\""));
  if (!has(entry, "pivot")) vork_error("ale.bodies.pivot is missing from the case file.");
  if (b.rot_type == "harmonic") {
    read_reals(entry, "rotation.amplitude_deg", b.rot_amplitude_deg);
    read_reals(entry, "rotation.frequency", b.rot_frequency);
  } else if (b.rot_type == "ramp") {
    read_reals(entry, "rotation.ramp_t0", b.ramp_t0);
    read_reals(entry, "rotation.ramp_omega0", b.ramp_omega0);
  } else if (b.rot_type == "smooth_step") {
    // Without the key the rotation is about z. The axis stays numbered from 1, so code that
    // indexes a vec3_t with it has to subtract 1.
    int32_t axis = 3;
    json_get_or_default_integer(entry, "rotation.axis", axis, 3);
    if (axis < 1 || axis > 3)
      vork_error("ALE: rotation.axis must be (integer) 1 -> x, 2 -> y, or 3 -> z. " +
                 json_bad_value_text(entry, "rotation.axis", axis, "1, 2 or 3"));
    b.rot_axis = axis;
    read_reals(entry, "rotation.step_control_times", b.step_control_times);
    json_get_double(entry, "rotation.target_angle_deg", b.target_angle_deg);
  } else {
    vork_error("ALE: rotation.type must be 'harmonic', 'ramp', or 'smooth_step'");
  }
}

// A length the stiffness profile divides by, or a gain that scales it: refused outside its
// range with the key (as the case file names it) and the value.
void check_stiff_value(const json_file& entry, const char* key, double v, bool zero_allowed,
                       int32_t body) {
  // Written as "return if good" so that a NaN, which fails both comparisons, is refused as well. A
  // gain of 0 passes with zero_allowed, a radius of 0 does not.
  if (zero_allowed ? v >= 0.0 : v > 0.0) return;
  // An entry of the case document names its own path; another is shown by the body's number.
  const bool tracked = !json_key_path(entry, "").empty();
  json_stop_bad_value(entry, key, v, zero_allowed ? "zero or positive" : "positive",
                      tracked ? "" : "case.fluid.ale.bodies(" + std::to_string(body) + ").");
}

// Gain and decay profile are read before the shape is examined, so an entry with both a wrong
// profile and a wrong type stops on the profile. `s` is reused: from the second read on it holds
// the profile, which is why the type's error text quotes g.type.
void read_stiff_geom(stiffness_geometry_t& g, json_file& entry, int32_t body) {
  std::string s;
  json_get_string(entry, "stiff_geom.type", s);
  g.type = ale_fixed_name(s);
  json_get_double(entry, "stiff_geom.gain", g.gain);
  // Zero is a valid gain: the body then contributes 0 everywhere and does not raise h1 above its
  // base value of 1.
  check_stiff_value(entry, "stiff_geom.gain", g.gain, true, body);
  json_get_string(entry, "stiff_geom.decay_profile", s);
  g.decay_profile = ale_fixed_name(s);
  // The default depends on the profile because the two decay differently. At a distance equal to
  // the radius or stiff_dist, a gaussian with 9.0 is down to exp(-9), about 0.00012 of the gain,
  // and a tanh with 3.5 to 1 - tanh(3.5), about 0.0018.
  if (g.decay_profile == "gaussian")
    json_get_or_default_double(entry, "stiff_geom.cutoff_coef", g.cutoff_coef, 9.0);
  else if (g.decay_profile == "tanh")
    json_get_or_default_double(entry, "stiff_geom.cutoff_coef", g.cutoff_coef, 3.5);
  else
    vork_error("ALE: Invalid stiff_geom.decay_profile: " + g.decay_profile + ". " +
               json_bad_value_text(entry, "stiff_geom.decay_profile", s,
                                   "\"gaussian\" or \"tanh\""));
  if (g.type == "box") {
    vork_error("ALE: stiff_geom.type 'box' not yet implemented.");
  } else if (g.type == "cheap_dist") {
    json_get_double(entry, "stiff_geom.stiff_dist", g.stiff_dist);
    // Zero is refused here, unlike for the gain, since compute_stiffness_ale divides the distance
    // by this length.
    check_stiff_value(entry, "stiff_geom.stiff_dist", g.stiff_dist, false, body);
  } else if (g.type == "cylinder" || g.type == "sphere") {
    // Three values are read for both shapes, but the cylinder's distance uses only x and y: its
    // axis runs along z and the third value has no effect on it.
    read_reals(entry, "stiff_geom.center", g.center);
    json_get_double(entry, "stiff_geom.radius", g.radius);
    check_stiff_value(entry, "stiff_geom.radius", g.radius, false, body);
  } else {
    vork_error("ALE: Invalid stiff_geom.type: " + g.type + ". " +
               json_bad_value_text(entry, "stiff_geom.type", g.type,
                                   "\"cheap_dist\", \"cylinder\" or \"sphere\""));
  }
}

}  // namespace

// The cut comes before the trim, so a blank that ends up last through the cut is removed too: 31
// letters, a blank and an "x" are cut to 32 characters and then trimmed to 31. The result is a
// string of its own and does not refer to `s`.
std::string ale_fixed_name(std::string_view s) {
  return std::string(trim_trailing(s.substr(0, std::min(s.size(), ALE_NAME_LENGTH))));
}

void get_ale_solver_params_json(ale_config_t& config, json_file& params, ale_solver_params_t& out) {
  const std::string p = "case.fluid.ale.solver.";
  json_get_or_default_logical(params, p + "import_base_shape", out.import_base_shape, false);
  out.ksp_solver.clear();
  out.precon_type.clear();
  json_get_or_default_string(params, p + "type", out.ksp_solver, "cg");
  json_get_or_default_string(params, p + "preconditioner.type", out.precon_type, "jacobi");
  // Reset to null first, so that null afterwards means there is no such object. The copy is taken
  // after preconditioner.type was read, so a default type written back to the case is part of it.
  out.precon_params = json_file();
  if (const json_file* pc = json_find(params, p + "preconditioner")) out.precon_params = *pc;
  json_get_or_default_double(params, p + "absolute_tolerance", out.abs_tol, 1e-10);
  json_get_or_default_logical(params, p + "monitor", out.monitor, false);
  json_get_or_default_integer(params, p + "max_iterations", out.max_iter, 10000);
  // Imported shapes need no solve, so an unsuitable solver or preconditioner does not stop the run
  // in that case.
  if (!out.import_base_shape) {
    // The base shapes are Laplace solves: checked like the pressure's.
    ksp_setup_t setup;
    setup.what = "ALE solver";
    setup.key = "case.fluid.ale.solver";
    setup.solver_key = p + "type";
    setup.pc_key = p + "preconditioner.type";
    setup.system = ksp_system::mesh;
    setup.solver = out.ksp_solver;
    setup.pc = out.precon_type;
    // setup keeps a pointer into `out`, which outlives it; the pointer stays unset when there is
    // no preconditioner object.
    if (!out.precon_params.is_null()) setup.pc_params = &out.precon_params;
    // The order is only looked up, with no default and no error here. An integer from 0 to 99
    // gives the points per direction, so order 7 gives lx = 8; anything else leaves setup.lx at
    // its initial value. The range is tested on 64 bits before the value is narrowed.
    if (const json_file* order = json_find(params, "case.numerics.polynomial_order");
        order != nullptr && order->is_number_integer() && order->get<int64_t>() >= 0 &&
        order->get<int64_t>() < 100)
      setup.lx = static_cast<int32_t>(order->get<int64_t>()) + 1;
    ksp_check_setup(setup);
  }
  config.output_base_shape = plain_logical(params, p + "output_base_shape", true);
  config.output_stiffness = plain_logical(params, p + "output_stiffness", false);
  const std::string stiffness = plain_string(params, p + "mesh_stiffness.type", "built-in");
  config.stiffness_type = ale_fixed_name(stiffness);
  if (config.stiffness_type != "built-in")
    vork_error("ALE: stiffness_type must be 'built-in'. " +
               json_bad_value_text(params, p + "mesh_stiffness.type", stiffness,
                                   "\"built-in\""));
}

void ale_read_body(ale_body_t& body, json_file& entry, int32_t i, bool import_base_shape) {
  // The reset drops whatever an earlier use left in `body`. Optional blocks missing from the entry
  // therefore mean the struct's defaults, not old values.
  body = ale_body_t{};
  // Numbered from 1; ale_check_bodies subtracts 1 to name the entry in the case file.
  body.id = i;
  // The name is settled before the other keys because the messages below quote it. The third body
  // without a name becomes "body_3".
  if (has(entry, "name")) {
    std::string s;
    json_get_string(entry, "name", s);
    body.name = ale_fixed_name(s);
  } else {
    body.name = "body_" + std::to_string(i);
  }
  if (!has(entry, "zone_indices"))
    vork_error("ALE: body " + body.name + " must have 'zone_indices'");
  json_get_integer_array(entry, "zone_indices", body.zone_indices);
  // The zones later index the mesh's zone table: refuse what lies outside it.
  for (const int32_t z : body.zone_indices)
    if (z < 1 || z > NUM_LABELED_ZONES)
      vork_error("ALE: zone index " + std::to_string(z) + " of body " + body.name +
                 " must be in 1 to " + std::to_string(NUM_LABELED_ZONES));
  // Deals with repeats inside this one list; ale_check_bodies compares a body only with the bodies
  // after it and would not notice them.
  json_check_zones_once(entry, "zone_indices", body.zone_indices);
  if (has(entry, "oscillation")) {
    read_reals(entry, "oscillation.amplitude", body.osc_amplitude);
    read_reals(entry, "oscillation.frequency", body.osc_frequency);
  }
  // Comes before the pivot is read: read_rotation stops if the rotation has no pivot to turn
  // about. A body that does not rotate may leave the pivot out.
  if (has(entry, "rotation")) read_rotation(body, entry);
  if (has(entry, "pivot")) {
    std::string s;
    json_get_or_default_string(entry, "pivot.type", s, "relative");
    body.pivot_type = ale_fixed_name(s);
    read_reals(entry, "pivot.value", body.pivot_value);
    if (body.pivot_type != "relative" && body.pivot_type != "relative_sin")
      vork_error("ALE: pivot.type must be 'relative', or 'relative_sin'. " +
                 json_bad_value_text(entry, "pivot.type", s,
                                     "\"relative\" or \"relative_sin\""));
  }
  // The block is read and checked whenever it is there, even if base shapes are imported;
  // importing only excuses its absence.
  if (has(entry, "stiff_geom"))
    read_stiff_geom(body.stiff_geom, entry, i);
  else if (!import_base_shape)
    vork_error("ALE: Body '" + body.name + "' must have 'stiff_geom' definition.");
}

void append_unique_int(std::vector<int32_t>& arr, int32_t value) {
  if (std::find(arr.begin(), arr.end(), value) == arr.end()) arr.push_back(value);
}

// Stops at the first mismatch. With moving zones 1 and 2 and bodies on {1} and {1, 2}, the first
// two checks pass and the third stops on zone 1, naming both bodies.
void ale_check_bodies(const std::vector<int32_t>& moving_zone_ids, const ale_config_t& config) {
  auto lists = [](const ale_body_t& b, int32_t z) {
    return std::find(b.zone_indices.begin(), b.zone_indices.end(), z) != b.zone_indices.end();
  };
  // The bodies' zones first: a body on a zone without a moving wall is named by the zone and
  // the setting the user wrote, not by the moving wall it left without a body.
  for (const ale_body_t& b : config.bodies)
    for (const int32_t z : b.zone_indices)
      if (std::find(moving_zone_ids.begin(), moving_zone_ids.end(), z) == moving_zone_ids.end()) {
        // The body's whole list is rebuilt, as in "1,4", so that the message can be matched to the
        // line in the case file.
        std::string zones;
        for (const int32_t y : b.zone_indices) {
          if (!zones.empty()) zones += ',';
          zones += std::to_string(y);
        }
        vork_error("ALE: zone index " + std::to_string(z) +
                   " is registered in ALE bodies, but the BC is not no_slip with moving: true. "
                   "In case.fluid.ale.bodies[" + std::to_string(b.id - 1) +
                   "].zone_indices = [" + zones + "] (body " + b.name + ")");
      }
  for (const int32_t z : moving_zone_ids) {
    const bool found = std::any_of(config.bodies.begin(), config.bodies.end(),
                                   [&](const ale_body_t& b) { return lists(b, z); });
    if (!found)
      vork_error("ALE: zone index " + std::to_string(z) +
                 " has BC no_slip with moving: true, but it is not registered in ALE bodies.");
  }
  const auto nb = config.bodies.size();
  // Starting k at j + 1 takes each pair of bodies once and never compares a body with itself.
  for (std::size_t j = 0; j < nb; ++j)
    for (const int32_t z : config.bodies[j].zone_indices)
      for (std::size_t k = j + 1; k < nb; ++k)
        if (lists(config.bodies[k], z))
          vork_error("ALE: zone index " + std::to_string(z) + " is assigned to multiple bodies ('" +
                     config.bodies[j].name + "' and '" + config.bodies[k].name + "').");
}

// Motion is described by what has an effect, not by which keys were given: a rotation type with
// zero amplitude, omega or target angle is logged as none. With `user_motion` the text becomes
// "User-defined" there, or gains " + User" where the case file also sets a motion.
void ale_log_body(const ale_body_t& b, bool solved, bool user_motion) {
  const std::string user = user_motion ? " + User" : "";
  log_line("Registered Body : " + b.name);
  log_line("");
  if (solved) {
    const stiffness_geometry_t& g = b.stiff_geom;
    log_line("   Stiff Type    : " + g.type);
    log_line("    Gain      : " + fmt_sci(g.gain, 18, 11) + " | Profile: " + g.decay_profile +
             " | Cutoff: " + fmt_sci(g.cutoff_coef, 10, 4));
    if (g.type == "cylinder" || g.type == "sphere") {
      log_line("    Center       :" + sci_list(g.center.data(), 3, 23, 15));
      log_line("    Radius       :" + fmt_sci(g.radius, 23, 15));
    } else if (g.type == "cheap_dist") {
      log_line("    Stiff Dist:" + fmt_sci(g.stiff_dist, 23, 15));
    }
  }
  log_line("");
  // The amplitude alone decides; a frequency given with zero amplitude is not shown.
  if (any_nonzero(b.osc_amplitude)) {
    log_line("   Oscillation    : X(t) = Amp*sin(2*pi*Freq*t)" + user);
    log_line("    Amp       :" + sci3(b.osc_amplitude));
    log_line("    Freq      :" + sci3(b.osc_frequency));
  } else {
    log_line(user_motion ? "   Oscillation    : User-defined" : "   Oscillation    : None");
  }
  log_line("");
  if (b.rot_type == "harmonic" && any_nonzero(b.rot_amplitude_deg)) {
    log_line("   Rotation     : Theta(t) = Amp*sin(2*pi*Freq*t)" + user);
    log_line("    Amp (deg) :" + sci3(b.rot_amplitude_deg));
    log_line("    Freq      :" + sci3(b.rot_frequency));
  } else if (b.rot_type == "ramp" && any_nonzero(b.ramp_omega0)) {
    // Since exp(-4.6) is about 0.01, each component reaches 99 percent of its Omega0 at its own
    // t0.
    log_line("   Rotation     : Omega(t) = Omega0*(1 - exp(-4.6*t/t0))" + user);
    log_line("    Omega0    :" + sci3(b.ramp_omega0));
    log_line("    t0        :" + sci3(b.ramp_t0));
  } else if (b.rot_type == "smooth_step" && b.target_angle_deg != 0.0) {
    log_line("   Rotation     : Smooth Step Control" + user);
    log_line("    Rotation Axis    :" + fmt_int(b.rot_axis, 10));
    log_line("    Target Rot Angle (deg)  :" + fmt_sci(b.target_angle_deg, 18, 11));
    log_line("        Control Times [t0, t1, t2, t3]    :" +
             sci_list(b.step_control_times.data(), 4, 18, 11));
  } else {
    log_line(user_motion ? "   Rotation Type: User-defined" : "   Rotation Type: None");
  }
  log_line("");
  // Printed for bodies without rotation too, where the values may be just the defaults.
  log_line("   Pivot Type    : " + b.pivot_type);
  log_line("    Init Pivot:" + sci3(b.pivot_value));
  log_line("");
}

}  // namespace vork
