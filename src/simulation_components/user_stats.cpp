/*
 * Averages a list of registry fields over simulation time and hands the running means to an output
 * on the case's schedule. The three init routes each set up the base first and then meet in
 * init_common, which creates the means, ties them to the checkpoint record and attaches the
 * output. From then on compute_ adds weighted samples, while restart_ settles the last-sample time
 * and renames the output. The carried record and the output both refer to the one array behind
 * mean_fields, so that array must stay in place until free.
 */
#include "simulation_components/user_stats.hpp"

#include <algorithm>

#include "case.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "io/output.hpp"
#include "registries/registry.hpp"
#include "sem/map_1d.hpp"
#include "simulation_components/stats_simcomp.hpp"

namespace vork {

namespace {
constexpr size_t FIELD_NAME_LEN = 256;
}  // namespace

void user_stats_t::init(json_file& json, case_t& c) {
  std::string name_in, avg_direction;
  json_get_or_default_string(json, "name", name_in, "user_stats");
  init_base(json, c);
  field_names.clear();
  json_get_field_names(json, "fields", field_names);
  // Names are cut before the registry check, so the check sees the same strings that init_common
  // later looks up.
  for (auto& f : field_names)
    if (f.size() > FIELD_NAME_LEN) f.resize(FIELD_NAME_LEN);
  json_check_registry_fields(json, "fields", field_names);
  {
    // Its means are registry names, "<name>/mean_<field>".
    const std::string prefix = std::string(trim_trailing(name_in)) + "/mean_";
    // For name "user_stats" and field "u" this holds "user_stats/mean_u", built the same way as
    // the name init_common gives the mean.
    std::vector<std::string> made;
    for (const auto& f : field_names) made.push_back(prefix + std::string(trim_trailing(f)));
    json_check_registry_name(json, "name", name_in, made);
  }
  n_avg_fields = static_cast<int32_t>(field_names.size());
  json_get_or_lookup_or_default_double(json, "start_time", start_time, 0.0);
  json_get_or_default_string(json, "avg_direction", avg_direction, "none");
  check_stats_direction(json, "avg_direction", avg_direction);
  std::optional<std::string> fname;
  if (json_find(json, "output_filename") != nullptr) {
    fname.emplace();
    json_get_string(json, "output_filename", *fname);
    output_refuse_blank_stem(json, "output_filename", *fname);
  }
  init_common(name_in, start_time, c.fluid->coef, avg_direction,
              fname ? std::optional<std::string_view>(*fname) : std::nullopt);
}

// Takes no field list: init_common reads field_names and n_avg_fields as they stand, so both must
// be set beforehand.
void user_stats_t::init_from_controllers(std::string_view name_in, case_t& c, int32_t order_in,
                                         const time_based_controller_t& preprocess,
                                         const time_based_controller_t& compute,
                                         const time_based_controller_t& output_schedule,
                                         double start, coef_t& coef,
                                         std::string_view avg_direction,
                                         std::optional<std::string_view> output_filename) {
  init_base_from_controllers(c, order_in, preprocess, compute, output_schedule);
  init_common(name_in, start, coef, avg_direction, output_filename);
}

void user_stats_t::init_from_controllers_properties(
    std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
    double preprocess_value, std::string_view compute_control, double compute_value,
    std::string_view output_control, double output_value, double start, coef_t& coef,
    std::string_view avg_direction, std::optional<std::string_view> output_filename) {
  init_base_from_controllers_properties(c, order_in, preprocess_control, preprocess_value,
                                        compute_control, compute_value, output_control,
                                        output_value);
  init_common(name_in, start, coef, avg_direction, output_filename);
}

void user_stats_t::init_common(std::string_view name_in, double start, coef_t& coef,
                               std::string_view avg_direction,
                               std::optional<std::string_view> output_filename) {
  // Runs before any mean is created, so a duplicate name stops the set-up with nothing registered
  // yet.
  stats_refuse_taken_name(case_->checkpoint, "user_stats", name_in);
  const std::string prefix = std::string(name_in) + "/";
  name = std::string(name_in);
  // With time equal to start, a first sample taken later than the start weighs the whole span
  // since it.
  start_time = time = start;
  mean_fields = std::make_unique<mean_field_t[]>(static_cast<std::size_t>(n_avg_fields));
  for (int32_t i = 0; i < n_avg_fields; ++i) {
    const std::string_view f = trim_trailing(field_names[i]);
    mean_fields[i].init(vork_registry.get_field_by_name(f), prefix + "mean_" + std::string(f));
  }
  stats_carry(carried, case_->checkpoint, "user_stats", name, start_time, time,
              {mean_fields.get(), static_cast<std::size_t>(n_avg_fields)});
  output.init(mean_fields.get(), n_avg_fields, start_time, coef, avg_direction, output_filename,
              case_->output_directory,
              map_direction_source(key_path("avg_direction"), avg_direction));
  output.continued = output_filename ? "" : "user_stats";  // the default name's series
  stats_add_output(*case_, output, output_controller, key_path("output_filename"));
}

void user_stats_t::compute_(const time_state_t& ts) {
  // With a last step of 0.01 the tolerance is 0.001, so a start time of 1.0 accepts samples from
  // 0.999 on. Earlier calls leave time untouched.
  if (ts.t < start_time - stats_start_tolerance(ts)) return;
  const std::span<mean_field_t> means(mean_fields.get(), static_cast<std::size_t>(n_avg_fields));
  const auto update = [&means](double w) {
    for (mean_field_t& m : means) m.update(w);
  };
  if (stats_opening_sample(ts.t, start_time, time, ts)) {
    stats_open(means, update);
    // An opening sample may fall just below the start time; the output's start then moves down to
    // it, never up.
    if (ts.t < output.start_time) output.start_time = ts.t;
  } else {
    // The weight is the time since the last sample, but never reaches back before the simulation
    // start: with time 0, a start at 2 and t 2.5 it is 0.5, not 2.5.
    update(ts.t - std::max(time, ts.start_time));
  }
  time = ts.t;
}

void user_stats_t::restart_(const time_state_t& ts) {
  stats_restart(carried, name, time, ts);
  stats_output_rename(output);
}

// The checkpoint part and the output let go of the means before the array itself is released.
void user_stats_t::free() {
  free_base();
  carried.leave();
  if (mean_fields) {
    for (int32_t i = 0; i < n_avg_fields; ++i) mean_fields[i].free();
  }
  output.free();
  mean_fields.reset();
  field_names.clear();
}

}  // namespace vork
