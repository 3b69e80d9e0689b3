/*
 * Runs four kinds of statistics as simulation components on a common frame. Each init() reads and
 * checks its keys, then sets up the record, ties it to the checkpoint and registers the output.
 * compute_() passes the record to take_sample(), which weights the current values with the time
 * since the previous sample. The shared state is start_time and time, the latter being the time of
 * the last sample; they start equal, which is how the opening sample is recognised. restart_()
 * corrects time where needed and renames the output.
 */
#include "simulation_components/stats_simcomp.hpp"

#include <mpi.h>

#include <cmath>
#include <string>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "io/output.hpp"
#include "registries/registry.hpp"
#include "sem/map_1d.hpp"

namespace vork {

namespace {

std::string exp15(double v) { return fmt_exp(v, 15, 7); }

std::string trimmed(std::string_view s) { return std::string(trim_trailing(s)); }

// The name of `fname` after its folders: the stem of a scalar statistics series, whose folder
// is its file's, before the "0" or a restart's number.
std::string name_part(std::string_view fname) {
  const std::string f = trimmed(fname);
  const std::size_t slash = filename_tslash_pos(f);
  // "out/scalar_stats_s" gives "scalar_stats_s"; a name without a folder is returned whole.
  return slash == std::string::npos ? f : f.substr(slash + 1);
}

// In order: the word used in the start time warning, its label, the log section title and the
// label before the time since the last sample.
constexpr stats_log_texts fluid_texts = {"fluid", "Fluid stats start time:", "Fluid stats",
                                         "Simulationtime since last sample:"};
constexpr stats_log_texts fluid_sgs_texts = {"fluid", "Fluid stats start time:",
                                             "Fluid SGS stats",
                                             "Simulation time since last sample:"};
constexpr stats_log_texts scalar_texts = {"scalar", "Scalar stats start time:", "Scalar stats",
                                          "Simulationtime since last sample:"};
constexpr stats_log_texts scalar_sgs_texts = {"scalar", "scalar stats start time:",
                                              "scalar stats",
                                              "Simulation time since last sample:"};

// The optional "output_filename" of an entry.
std::optional<std::string> optional_filename(const json_file& json) {
  // An absent key lets the caller choose its default name, whereas a key that is present but blank
  // is refused below.
  if (json_find(json, "output_filename") == nullptr) return std::nullopt;
  std::string f;
  json_get_string(json, "output_filename", f);
  output_refuse_blank_stem(json, "output_filename", f);
  return f;
}

// The means of a record, in slot order.
template <class R>
std::span<mean_field_t> means_of(R& r) {
  // A view of the first n_stats means, not a copy: it is valid only while the record keeps its
  // storage.
  return {r.means.data(), static_cast<std::size_t>(r.n_stats)};
}

// What every statistics entry reads in the same order: "name", the schedules and "order",
// "avg_direction" and "start_time".
struct common_keys {
  std::string name, avg_direction;
  double start = 0.0;
};
common_keys read_common(simulation_component_t& comp, json_file& json, case_t& c,
                        const std::string& default_name) {
  common_keys k;
  json_get_or_default_string(json, "name", k.name, default_name);
  // The name is handed back in the result and not set on the component; each init() assigns it
  // once this call is done.
  comp.init_base(json, c);
  json_get_or_default_string(json, "avg_direction", k.avg_direction, "none");
  // Checked as soon as it is read, so an unusable direction stops before a record is built.
  check_stats_direction(json, "avg_direction", k.avg_direction);
  json_get_or_lookup_or_default_double(json, "start_time", k.start, 0.0);
  return k;
}

// Stops when the component's `name` (read at "name") is too long for the registry names of
// its means, "<name>/" followed by each of `means`.
void check_mean_names(const json_file& json, std::string_view name,
                      const std::vector<std::string>& means) {
  // Trailing blanks of the name are left out, as a name "a " with a mean "b" is checked as "a/b".
  const std::string prefix = trimmed(name) + "/";
  std::vector<std::string> made;
  for (const std::string& m : means) made.push_back(prefix + m);
  json_check_registry_name(json, "name", name, made);
}

// The first `n` quantity names of a statistics kind.
std::vector<std::string> quantity_names(const char* (*quantity)(int32_t), int32_t n) {
  std::vector<std::string> out;
  // quantity() is asked for indices from 0, so the basic count selects the leading names of the
  // full list.
  for (int32_t i = 0; i < n; ++i) out.emplace_back(quantity(i));
  return out;
}

// "basic" or "full": any other word is a mistake, not a request for the full set.
void check_set_of_stats(const json_file& json, const std::string& set) {
  // Compared as a whole word, so "basics" is refused here although stats_set_and_prefix would
  // shorten it to "basic".
  const std::string s = trimmed(set);
  if (s != "basic" && s != "full")
    json_stop_bad_value(json, "set_of_stats", set, "\"basic\" or \"full\"");
}

// Statistics that start after the run ends take no sample and write no file: said at set-up,
// where the start time can still be changed.
void warn_unsampled(std::string_view name, double start, const case_t& c) {
  // A start exactly at the end of the run passes without a warning. Set-up goes on in either case.
  if (!(start > c.time.end_time)) return;
  vork_log.warning(std::string(trim_trailing(name)) + ": start_time" + exp15(start) +
                   " lies after the end of the run (end_time" + exp15(c.time.end_time) +
                   "): no sample is taken before the end, and no statistics file is written");
}

// The key of a component's part of the checkpoint, unique in a case.
std::string stats_key(std::string_view type, std::string_view name) {
  // The type is part of the key, so components of different kinds may share a name: "fluid_stats
  // a" and "scalar_stats a" do not clash.
  return std::string(type) + " " + trimmed(name);
}

}  // namespace

// Has to run before stats_carry enters the component's own part in the record, or the component
// would find its own key and stop.
void stats_refuse_taken_name(const chkp_t& record, std::string_view type,
                             std::string_view name) {
  const std::string key = stats_key(type, name);
  for (const chkp_carried_t* part : record.carried)
    if (part->key == key)
      vork_error("Two " + std::string(type) + " components are named \"" + trimmed(name) +
                 "\": each statistics component of a kind needs a \"name\" of its own");
}

void stats_add_output(case_t& c, stats_output_t& out, const time_based_controller_t& schedule,
                      std::string_view key) {
  c.output_controller.add(out, schedule.value, schedule.mode);
  // Passes on continued_stem(), so `continued` and the averaging direction of the output must be
  // settled before this call.
  c.output_controller.claim(out.output_file, key, out.continued_stem());
}

void stats_carry(chkp_carried_t& part, chkp_t& record, std::string_view type,
                 std::string_view name, double& start_time, double& time,
                 std::span<mean_field_t> means) {
  part.key = stats_key(type, name);
  // Addresses, not values: a restored checkpoint can write straight into the component, which must
  // therefore stay where it is while the part is in the record.
  part.reals = {&start_time, &time};
  part.ints.clear();
  part.fields.clear();
  // The position in the lists tells the values apart: start_time, time, then one time per mean.
  // Two means make four reals and two fields, so a new entry changes the layout of the part.
  for (mean_field_t& m : means) {
    part.reals.push_back(&m.time);
    part.fields.push_back(m.mf);
  }
  // Cleared before registration; stats_restart later reads it to tell whether the means came back.
  part.restored = false;
  record.carry(part);
}

void stats_restart(const chkp_carried_t& part, std::string_view name, double& time,
                   const time_state_t& ts) {
  // Nothing to correct when the means were restored, or when the restart does not lie after the
  // last sample time.
  if (part.restored || !(ts.t > time)) return;
  // Without this the first sample would be weighted with time nobody averaged: with time = 0 and a
  // restart at 50, a sample at 51 would weigh 51 instead of 1.
  time = ts.t;
  vork_log.warning(trimmed(name) +
                   ": the checkpoint carries no running means of this component; its first "
                   "window after the restart counts from time" +
                   exp15(ts.t));
}

// A tenth of a step absorbs rounding in the accumulated time: dtlag[0] = 0.01 gives 0.001, too
// little to reach a neighbouring step of that size.
double stats_start_tolerance(const time_state_t& ts) { return 0.1 * std::abs(ts.dtlag[0]); }

bool stats_opening_sample(double t, double start_time, double time, const time_state_t& ts) {
  // The exact comparison works because both members are set from the same value. Once a later
  // sample has moved `time` the test fails, and after an opening exactly at start_time the
  // distance test rejects the next step.
  return time == start_time && std::abs(t - start_time) <= stats_start_tolerance(ts);
}

void stats_simcomp_t::take_sample(const time_state_t& ts, stats_quant_t& q,
                                  std::span<mean_field_t> means, const stats_log_texts& txt) {
  // The strict comparison makes this happen once: afterwards start_time equals the simulation
  // start and the warnings are not repeated.
  if (ts.start_time > start_time) {
    vork_log.warning("Simulation start time is later than the " + std::string(txt.kind) +
                     " stats start time.");
    vork_log.warning("Simulation start time:" + exp15(ts.start_time));
    vork_log.warning(std::string(txt.start_label) + exp15(start_time));
    vork_log.warning("Assigning the statistics start time to the simulation start time.");
    start_time = ts.start_time;
    // After a restart the last sample may lie later: its time stays, so no sample is
    // weighted with time that was averaged before.
    if (time < start_time) time = start_time;
  }
  const double t = ts.t;
  // Leaves `time` untouched, so the interval before the start never enters a weight. The tolerance
  // admits a step that rounding put just below the start.
  if (t < start_time - stats_start_tolerance(ts)) return;
  // The weight of this sample: a last sample at 10 and t = 10.5 give 0.5. At the opening it may be
  // zero or slightly negative, so that case does not use it.
  const double delta = t - time;
  const bool opening = stats_opening_sample(t, start_time, time, ts);
  // The barriers before and after make the measured time cover the slowest rank. They also make
  // sampling collective, so the ranks must agree on the early return above.
  MPI_Barrier(vork_comm);
  const double t0 = MPI_Wtime();
  if (opening) {
    // The update is passed as a callback, so stats_open chooses the weight of the opening sample
    // in place of delta.
    stats_open(means, [&q](double w) { q.update(w); });
    // The set due at the start time is written also when the time rounded below it.
    if (output_ != nullptr && t < output_->start_time) output_->start_time = t;
  } else {
    q.update(delta);
  }
  MPI_Barrier(vork_comm);
  // Moved only after the update, so the next delta begins at this sample and the weights join
  // without gap or overlap.
  time = t;
  const double elapsed = MPI_Wtime() - t0;
  vork_log.section(txt.section);
  vork_log.message("Sampling at time:" + exp15(t));
  vork_log.message(std::string(txt.since_label) + exp15(opening ? 0.0 : delta));
  vork_log.message("Sampling time (s):" + exp15(elapsed));
  vork_log.end_section();
}

void stats_simcomp_t::add_output(stats_output_t& out) {
  // Remembered so that take_sample can shift the output's start time; the pointer does not own the
  // output.
  output_ = &out;
  stats_add_output(*case_, out, output_controller, key_path("output_filename"));
}

// ---- fluid_stats ------------------------------------------------------------------------

void fluid_stats_simcomp_t::init(json_file& json, case_t& c) {
  const common_keys k = read_common(*this, json, c, "fluid_stats");
  std::string set_of_stats;
  json_get_or_default_string(json, "set_of_stats", set_of_stats, "full");
  check_set_of_stats(json, set_of_stats);
  // Only the names of the chosen set are checked, so a name too long for a full-set mean can still
  // pass with "basic".
  check_mean_names(json, k.name,
                   quantity_names(&fluid_stats_t::quantity_name, trimmed(set_of_stats) == "basic"
                                                                     ? FLUID_STATS_BASIC
                                                                     : FLUID_STATS_FULL));
  field_t& u = vork_registry.get_field_by_name("u");
  field_t& v = vork_registry.get_field_by_name("v");
  field_t& w = vork_registry.get_field_by_name("w");
  field_t& p = vork_registry.get_field_by_name("p");
  // Set after read_common, whose init_base call has run by then.
  name = k.name;
  // Kept in a local because the string_view passed below points into it for the whole call.
  const std::optional<std::string> fname = optional_filename(json);
  init_from_components(k.name, u, v, w, p, c.fluid->coef, k.start, k.avg_direction,
                       set_of_stats, fname ? std::optional<std::string_view>(*fname) : std::nullopt);
}

void fluid_stats_simcomp_t::init_from_components(std::string_view name_in, field_t& u,
                                                 field_t& v, field_t& w, field_t& p,
                                                 coef_t& coef, double start,
                                                 std::string_view avg_direction,
                                                 std::string_view set_of_stats,
                                                 std::optional<std::string_view> output_filename) {
  vork_log.section("Fluid stats");
  vork_log.message("Start time: " + exp15(start));
  vork_log.message("Set of statistics: " + trimmed(set_of_stats));
  vork_log.message("Averaging in direction: " + trimmed(avg_direction));
  // Comes before the record is built, so a duplicate name stops before its means are created.
  stats_refuse_taken_name(case_->checkpoint, "fluid_stats", name_in);
  stats.init(coef, u, v, w, p, set_of_stats, name_in);
  name = std::string(name_in);
  // Equal values mark that no sample has been taken; stats_opening_sample relies on it.
  start_time = time = start;
  // Needs the record initialised, since it collects the address of each mean's time and field.
  stats_carry(carried, case_->checkpoint, "fluid_stats", name, start_time, time, means_of(stats));
  warn_unsampled(name, start_time, *case_);
  // A given file name is used as it stands; only the default carries the trailing 0.
  const std::string fname(output_filename ? *output_filename : "fluid_stats0");
  output.init(stats, start_time, avg_direction, fname, case_->output_directory,
              map_direction_source(key_path("avg_direction"), avg_direction));
  // The default name's series go on under "fluid_stats" and the restart's number.
  output.continued = output_filename ? "" : "fluid_stats";
  add_output(output);
  vork_log.end_section();
}

void fluid_stats_simcomp_t::compute_(const time_state_t& ts) {
  take_sample(ts, stats, means_of(stats), fluid_texts);
}

void fluid_stats_simcomp_t::restart_(const time_state_t& ts) {
  // Runs after the checkpoint has been read, when `restored` is settled; the next sample then
  // takes its weight from the corrected time.
  stats_restart(carried, name, time, ts);
  stats_output_rename(output);
}

void fluid_stats_simcomp_t::free() {
  free_base();
  // The checkpoint part points at members and at the means, so it is withdrawn before the record
  // releases them.
  carried.leave();
  stats.free();
  output.free();
}

// ---- fluid_sgs_stats --------------------------------------------------------------------

void fluid_sgs_stats_simcomp_t::init(json_file& json, case_t& c) {
  const common_keys k = read_common(*this, json, c, "fluid_sgs_stats");
  std::string nut_field;
  json_get_or_default_string(json, "nut_field", nut_field, "nut");
  // Checked under its key first, so that a wrong name is reported against the input entry.
  json_check_registry_field(json, "nut_field", nut_field);
  // The first mean is named after the chosen field: the default "nut" gives "mean_nut".
  check_mean_names(json, k.name,
                   {"mean_" + trimmed(nut_field), "uu_sgs", "vv_sgs", "ww_sgs", "uv_sgs",
                    "uw_sgs", "vw_sgs"});
  field_t& u = vork_registry.get_field_by_name("u");
  field_t& v = vork_registry.get_field_by_name("v");
  field_t& w = vork_registry.get_field_by_name("w");
  // init_from_components has no name argument here and reads this member for the duplicate check,
  // the record and the checkpoint key. It must be set before that call.
  name = k.name;
  const std::optional<std::string> fname = optional_filename(json);
  init_from_components(u, v, w, c.fluid->coef, k.start, k.avg_direction, nut_field,
                       fname ? std::optional<std::string_view>(*fname) : std::nullopt);
}

void fluid_sgs_stats_simcomp_t::init_from_components(
    field_t& u, field_t& v, field_t& w, coef_t& coef, double start,
    std::string_view avg_direction, std::string_view nut_field,
    std::optional<std::string_view> output_filename) {
  vork_log.section("Fluid stats");
  vork_log.message("Start time: " + exp15(start));
  vork_log.message("Nut field name: " + trimmed(nut_field));
  vork_log.message("Averaging in direction: " + trimmed(avg_direction));
  stats_refuse_taken_name(case_->checkpoint, "fluid_sgs_stats", name);
  stats.init(coef, u, v, w, trim_trailing(nut_field), name);
  start_time = time = start;
  // Takes the member `name`, unlike the fluid statistics, where the name arrives as an argument.
  stats_carry(carried, case_->checkpoint, "fluid_sgs_stats", name, start_time, time,
              means_of(stats));
  warn_unsampled(name, start_time, *case_);
  // The same rule as for the fluid statistics: a given name is taken whole, and the default
  // already ends in the 0 of the first run.
  const std::string fname(output_filename ? *output_filename : "fluid_sgs_stats0");
  output.init(stats, start_time, avg_direction, fname, case_->output_directory,
              map_direction_source(key_path("avg_direction"), avg_direction));
  // The default name's series go on under "fluid_sgs_stats" and the restart's number.
  output.continued = output_filename ? "" : "fluid_sgs_stats";
  add_output(output);
  vork_log.end_section();
}

void fluid_sgs_stats_simcomp_t::compute_(const time_state_t& ts) {
  take_sample(ts, stats, means_of(stats), fluid_sgs_texts);
}

void fluid_sgs_stats_simcomp_t::restart_(const time_state_t& ts) {
  stats_restart(carried, name, time, ts);
  stats_output_rename(output);
}

void fluid_sgs_stats_simcomp_t::free() {
  free_base();
  // Withdrawn from the checkpoint while the means still exist.
  carried.leave();
  stats.free();
  output.free();
}

// ---- scalar_stats -----------------------------------------------------------------------

void scalar_stats_simcomp_t::init(json_file& json, case_t& c) {
  std::string field, set_of_stats;
  // Read ahead of the common keys because the default component name contains it: field "s" gives
  // "scalar_stats_s".
  json_get_or_default_string(json, "field", field, "s");
  const std::string fname_default = "scalar_stats_" + trimmed(field);
  const common_keys k = read_common(*this, json, c, fname_default);
  json_get_or_default_string(json, "set_of_stats", set_of_stats, "full");
  check_set_of_stats(json, set_of_stats);
  // Precedes the look-up below, so an unknown field is reported with the key it was read from.
  json_check_registry_field(json, "field", field);
  check_mean_names(json, k.name,
                   quantity_names(&scalar_stats_t::quantity_name,
                                  trimmed(set_of_stats) == "basic" ? SCALAR_STATS_BASIC
                                                                   : SCALAR_STATS_FULL));
  field_t& s = vork_registry.get_field_by_name(trim_trailing(field));
  field_t& u = vork_registry.get_field_by_name("u");
  field_t& v = vork_registry.get_field_by_name("v");
  field_t& w = vork_registry.get_field_by_name("w");
  field_t& p = vork_registry.get_field_by_name("p");
  name = k.name;
  // The default file stem is built from the field, not from the component's name, so naming the
  // component does not rename its file.
  const std::string fname = optional_filename(json).value_or(fname_default);
  init_from_components(k.name, s, u, v, w, p, c.fluid->coef, k.start, k.avg_direction,
                       set_of_stats, fname);
}

void scalar_stats_simcomp_t::init_from_components(std::string_view name_in, field_t& s,
                                                  field_t& u, field_t& v, field_t& w,
                                                  field_t& p, coef_t& coef, double start,
                                                  std::string_view avg_direction,
                                                  std::string_view set_of_stats,
                                                  std::string_view output_filename) {
  name = std::string(name_in);
  vork_log.section("Scalar stats");
  vork_log.message("Scalar field: " + trimmed(s.name()));
  vork_log.message("Start time: " + exp15(start));
  vork_log.message("Set of statistics: " + trimmed(set_of_stats));
  vork_log.message("Averaging in direction: " + trimmed(avg_direction));
  stats_refuse_taken_name(case_->checkpoint, "scalar_stats", name_in);
  stats.init(coef, s, u, v, w, p, set_of_stats, name_in);
  start_time = time = start;
  stats_carry(carried, case_->checkpoint, "scalar_stats", name, start_time, time,
              means_of(stats));
  warn_unsampled(name, start_time, *case_);
  // The 0 is appended to given names as well: "run/temp" becomes "run/temp0", where the fluid
  // statistics would use "run/temp" unchanged.
  output.init(stats, start_time, avg_direction, trimmed(output_filename) + "0",
              case_->output_directory,
              map_direction_source(key_path("avg_direction"), avg_direction));
  // Only the part behind the folder, since stats_output_rename puts the old folder in front again:
  // "run/temp" continues as "temp" plus a number.
  output.continued = name_part(output_filename);
  add_output(output);
  vork_log.end_section();
}

void scalar_stats_simcomp_t::compute_(const time_state_t& ts) {
  take_sample(ts, stats, means_of(stats), scalar_texts);
}

void scalar_stats_simcomp_t::restart_(const time_state_t& ts) {
  // Adjusts the sample time only if the means were not restored; the output is renamed in both
  // cases.
  stats_restart(carried, name, time, ts);
  stats_output_rename(output);
}

void scalar_stats_simcomp_t::free() {
  free_base();
  // Leaves the checkpoint first, because stats.free() ends the storage its field pointers refer
  // to.
  carried.leave();
  stats.free();
  output.free();
}

// ---- scalar_sgs_stats -------------------------------------------------------------------

void scalar_sgs_stats_simcomp_t::init(json_file& json, case_t& c) {
  std::string field;
  json_get_or_default_string(json, "field", field, "s");
  // Formed before read_common, which uses it as the default name; it also serves as the default
  // file stem.
  const std::string fname_default = "scalar_sgs_stats_" + trimmed(field);
  const common_keys k = read_common(*this, json, c, fname_default);
  json_file alphat;
  json_get_subdict(json, "alphat", alphat);
  bool nut_dependency = false;
  json_get_logical(alphat, "nut_dependency", nut_dependency);
  double pr_t = 0.0;
  std::string nut_field, alphat_field;
  // Only the keys of the selected branch are read, so the other branch's keys may be absent. The
  // eddy diffusivity comes either from a viscosity field and Pr_t or from a field of its own.
  if (nut_dependency) {
    json_get_or_lookup_double(alphat, "Pr_t", pr_t);
    json_get_string(alphat, "nut_field", nut_field);
  } else {
    json_get_string(alphat, "alphat_field", alphat_field);
  }
  json_check_registry_field(json, "field", field);
  if (nut_dependency)
    json_check_registry_field(alphat, "nut_field", nut_field);
  else
    json_check_registry_field(alphat, "alphat_field", alphat_field);
  {
    const std::string f = trimmed(field);
    // For field "s" with nut_dependency the names are "mean_salphat_temp", "salphatdsdx" and so
    // on; otherwise the first one is "mean_" plus the given diffusivity field.
    check_mean_names(json, k.name,
                     {"mean_" + (nut_dependency ? f + "alphat_temp" : trimmed(alphat_field)),
                      f + "alphatdsdx", f + "alphatdsdy", f + "alphatdsdz"});
  }
  name = k.name;
  const std::string fname = optional_filename(json).value_or(fname_default);
  if (nut_dependency)
    init_from_components_nut(k.name, field, c.fluid->coef, k.start, k.avg_direction, nut_field,
                             pr_t, fname);
  else
    init_from_components_alphat(k.name, field, c.fluid->coef, k.start, k.avg_direction,
                                alphat_field, fname);
}

void scalar_sgs_stats_simcomp_t::init_from_components_nut(
    std::string_view name_in, std::string_view field, coef_t& coef, double start,
    std::string_view avg_direction, std::string_view nut_field, double pr_t,
    std::string_view output_filename) {
  vork_log.section("scalar stats");
  vork_log.message("Scalar field: " + trimmed(field));
  vork_log.message("Eddy viscosity field: " + trimmed(nut_field));
  vork_log.message("Turbulent Prandtl number: " + exp15(pr_t));
  vork_log.message("Start time: " + exp15(start));
  vork_log.message("Averaging in direction: " + trimmed(avg_direction));
  stats_refuse_taken_name(case_->checkpoint, "scalar_sgs_stats", name_in);
  // The record gets the viscosity field and pr_t here, where the other variant passes a ready
  // diffusivity field. What follows is common to both.
  stats.init_nut(coef, trim_trailing(field), trim_trailing(nut_field), pr_t, name_in);
  // Also closes the log section opened above, so it has to be the last step.
  init_output_common(name_in, start, avg_direction, output_filename);
}

void scalar_sgs_stats_simcomp_t::init_from_components_alphat(
    std::string_view name_in, std::string_view field, coef_t& coef, double start,
    std::string_view avg_direction, std::string_view alphat_field,
    std::string_view output_filename) {
  vork_log.section("Scalar SGS stats");
  vork_log.message("Scalar field: " + trimmed(field));
  vork_log.message("Eddy diffusivity field: " + trimmed(alphat_field));
  vork_log.message("Start time: " + exp15(start));
  vork_log.message("Averaging in direction: " + trimmed(avg_direction));
  stats_refuse_taken_name(case_->checkpoint, "scalar_sgs_stats", name_in);
  // Must precede init_output_common, which collects the means of an initialised record.
  stats.init_alphat(coef, trim_trailing(field), trim_trailing(alphat_field), name_in);
  init_output_common(name_in, start, avg_direction, output_filename);
}

// The shared second half of both set-up variants. It expects the duplicate check done, the record
// initialised and a log section open; after it the component can be sampled and written.
void scalar_sgs_stats_simcomp_t::init_output_common(std::string_view name_in, double start,
                                                    std::string_view avg_direction,
                                                    std::string_view output_filename) {
  name = std::string(name_in);
  start_time = time = start;
  stats_carry(carried, case_->checkpoint, "scalar_sgs_stats", name, start_time, time,
              means_of(stats));
  warn_unsampled(name, start_time, *case_);
  output.init(stats, start_time, avg_direction, trimmed(output_filename) + "0",
              case_->output_directory,
              map_direction_source(key_path("avg_direction"), avg_direction));
  output.continued = name_part(output_filename);
  // Follows the assignment of `continued`, whose value is claimed together with the file.
  add_output(output);
  vork_log.end_section();
}

void scalar_sgs_stats_simcomp_t::compute_(const time_state_t& ts) {
  take_sample(ts, stats, means_of(stats), scalar_sgs_texts);
}

void scalar_sgs_stats_simcomp_t::restart_(const time_state_t& ts) {
  // The order of the two calls is free: the first touches only the sample time, the second only
  // the output file.
  stats_restart(carried, name, time, ts);
  stats_output_rename(output);
}

void scalar_sgs_stats_simcomp_t::free() {
  free_base();
  // As with the other kinds, the checkpoint lets go of the means before the record and then the
  // output are released.
  carried.leave();
  stats.free();
  output.free();
}

}  // namespace vork
