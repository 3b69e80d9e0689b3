#pragma once
// The statistics components: each keeps one record of running means ("fluid_stats",
// "fluid_sgs_stats", "scalar_stats", "scalar_sgs_stats"), samples it on its compute schedule
// with the simulation time since its previous sample as weight, and hands its output to the
// case's output controller, which writes (and resets) the means on the output schedule.
// The means, their accumulated times and the last-sample time go with every checkpoint (its
// companion file), so a window that spans a restart holds every sample of the uninterrupted
// run; from a checkpoint without them the first weight runs from the restart time, with a
// warning. After a restart an fld output starts a new file series whose name carries the
// output's start counter; a CSV profile goes on in its file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/checkpoint.hpp"
#include "field/mean_field.hpp"

#include "les/fluid_sgs_stats.hpp"
#include "les/scalar_sgs_stats.hpp"
#include "scalar/scalar_stats.hpp"
#include "simulation_components/fluid_stats.hpp"
#include "simulation_components/simulation_component.hpp"
#include "simulation_components/stats_output.hpp"

namespace vork {

class coef_t;
class field_t;

/// Stops the set-up when a statistics component of kind `type` named `name` is there already:
/// its means, its registered fields and its part of the checkpoint would be the other's.
void stats_refuse_taken_name(const chkp_t& record, std::string_view type,
                             std::string_view name);
/// Adds the output of a statistics component to the case's outputs on `schedule`; stops when
/// another output of the case writes the same file (`key`: the path of its file name).
void stats_add_output(case_t& c, stats_output_t& out, const time_based_controller_t& schedule,
                      std::string_view key);
/// What every statistics component carries across a restart: its start time, the time of its
/// last sample and its running means with their accumulated times, registered with the case's
/// checkpoint record under "<type> <name>".
void stats_carry(chkp_carried_t& part, chkp_t& record, std::string_view type,
                 std::string_view name, double& start_time, double& time,
                 std::span<mean_field_t> means);
/// The last-sample time after a restart at `ts`. Means the checkpoint carried go on from their
/// last sample; others restart their windows at the restart (when that is later than `time`),
/// with a warning that names the component and the time the first window counts from.
void stats_restart(const chkp_carried_t& part, std::string_view name, double& time,
                   const time_state_t& ts);
/// The start time's tolerance: a tenth of the last step, as the schedules have.
double stats_start_tolerance(const time_state_t& ts);
/// A sample at `t` opens the averaging when it is the first one at the start time (within the
/// tolerance, above or below): every mean then holds that sample alone, with no time, so the
/// set written there holds it whichever way the accumulated time rounded.
bool stats_opening_sample(double t, double start_time, double time, const time_state_t& ts);
/// The opening sample: `update` absorbs one sample with weight 1 into the empty means, whose
/// accumulated times then go back to 0.
template <class F>
void stats_open(std::span<mean_field_t> means, F update) {
  update(1.0);
  for (mean_field_t& m : means) m.time = 0.0;
}

/// The texts one kind of statistics component logs.
struct stats_log_texts {
  std::string_view kind;           // "fluid" or "scalar", in the first start-time warning
  std::string_view start_label;    // "Fluid stats start time:", ...
  std::string_view section;        // the section of the sampling lines
  std::string_view since_label;    // "Simulationtime since last sample:", ...
};

/// What the four components share: the start time, the last-sample time and the sampling.
class stats_simcomp_t : public simulation_component_t {
 public:
  double start_time = 0.0;
  double time = 0.0;
  chkp_carried_t carried;  // start_time, time and the means, with every checkpoint

 protected:
  /// The start-time rule (the configured simulation start later than start_time moves
  /// start_time there, and time with it when that is later, never back), then one sample of
  /// `q` with weight t - time between two barriers, logged (the opening sample at the start
  /// time: `means` hold it alone). Nothing before start_time (within its tolerance).
  void take_sample(const time_state_t& ts, stats_quant_t& q, std::span<mean_field_t> means,
                   const stats_log_texts& txt);
  /// The output on the component's output schedule.
  void add_output(stats_output_t& out);

 private:
  stats_output_t* output_ = nullptr;
};

class fluid_stats_simcomp_t : public stats_simcomp_t {
 public:
  ~fluid_stats_simcomp_t() override { fluid_stats_simcomp_t::free(); }
  /// "name", the schedules, "avg_direction", "start_time", "set_of_stats", the fields u, v,
  /// w, p and the optional "output_filename".
  void init(json_file& json, case_t& c) override;
  void init_from_components(std::string_view name_in, field_t& u, field_t& v, field_t& w,
                            field_t& p, coef_t& coef, double start, std::string_view avg_direction,
                            std::string_view set_of_stats,
                            std::optional<std::string_view> output_filename = std::nullopt);
  void free() override;

  fluid_stats_t stats;
  fluid_stats_output_t output;

 protected:
  void compute_(const time_state_t& time) override;
  void restart_(const time_state_t& time) override;
};

class fluid_sgs_stats_simcomp_t : public stats_simcomp_t {
 public:
  ~fluid_sgs_stats_simcomp_t() override { fluid_sgs_stats_simcomp_t::free(); }
  /// "name", the schedules, "avg_direction", "start_time", "nut_field", the fields u, v, w
  /// and the optional "output_filename".
  void init(json_file& json, case_t& c) override;
  void init_from_components(field_t& u, field_t& v, field_t& w, coef_t& coef, double start,
                            std::string_view avg_direction, std::string_view nut_field,
                            std::optional<std::string_view> output_filename = std::nullopt);
  void free() override;

  fluid_sgs_stats_t stats;
  fluid_sgs_stats_output_t output;

 protected:
  void compute_(const time_state_t& time) override;
  void restart_(const time_state_t& time) override;
};

class scalar_stats_simcomp_t : public stats_simcomp_t {
 public:
  ~scalar_stats_simcomp_t() override { scalar_stats_simcomp_t::free(); }
  /// "field", "name", the schedules, "avg_direction", "start_time", "set_of_stats", the
  /// fields s, u, v, w, p and "output_filename" (default "scalar_stats_" and the field).
  void init(json_file& json, case_t& c) override;
  void init_from_components(std::string_view name_in, field_t& s, field_t& u, field_t& v,
                            field_t& w, field_t& p, coef_t& coef, double start,
                            std::string_view avg_direction, std::string_view set_of_stats,
                            std::string_view output_filename);
  void free() override;

  scalar_stats_t stats;
  scalar_stats_output_t output;

 protected:
  void compute_(const time_state_t& time) override;
  void restart_(const time_state_t& time) override;
};

class scalar_sgs_stats_simcomp_t : public stats_simcomp_t {
 public:
  ~scalar_sgs_stats_simcomp_t() override { scalar_sgs_stats_simcomp_t::free(); }
  /// "field", "name", the schedules, "avg_direction", "start_time", the object "alphat"
  /// ("nut_dependency"; "Pr_t" and "nut_field", or "alphat_field") and "output_filename".
  void init(json_file& json, case_t& c) override;
  void init_from_components_nut(std::string_view name_in, std::string_view field, coef_t& coef,
                                double start, std::string_view avg_direction,
                                std::string_view nut_field, double pr_t,
                                std::string_view output_filename);
  void init_from_components_alphat(std::string_view name_in, std::string_view field,
                                   coef_t& coef, double start, std::string_view avg_direction,
                                   std::string_view alphat_field,
                                   std::string_view output_filename);
  void free() override;

  scalar_sgs_stats_t stats;
  scalar_sgs_stats_output_t output;

 protected:
  void compute_(const time_state_t& time) override;
  void restart_(const time_state_t& time) override;

 private:
  void init_output_common(std::string_view name_in, double start,
                          std::string_view avg_direction, std::string_view output_filename);
};

}  // namespace vork
