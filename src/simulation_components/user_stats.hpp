#pragma once
// The user statistics component "user_stats": a running time average of every listed field,
// registered as "<name>/mean_<field>", written and reset by one mean-field output on the
// component's output schedule. It samples without log lines and without barriers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/checkpoint.hpp"
#include "field/mean_field.hpp"
#include "simulation_components/simulation_component.hpp"
#include "simulation_components/stats_output.hpp"

namespace vork {

class coef_t;

class user_stats_t : public simulation_component_t {
 public:
  ~user_stats_t() override { user_stats_t::free(); }
  /// "name", the schedules, "fields" (required), "start_time", "avg_direction" and the
  /// optional "output_filename".
  void init(json_file& json, case_t& c) override;
  /// The base from three ready controllers, then init_common; field_names set before.
  void init_from_controllers(std::string_view name_in, case_t& c, int32_t order_in,
                             const time_based_controller_t& preprocess,
                             const time_based_controller_t& compute,
                             const time_based_controller_t& output_schedule, double start,
                             coef_t& coef, std::string_view avg_direction,
                             std::optional<std::string_view> output_filename = std::nullopt);
  /// The base from control words and values, then init_common; field_names set before.
  void init_from_controllers_properties(
      std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
      double preprocess_value, std::string_view compute_control, double compute_value,
      std::string_view output_control, double output_value, double start, coef_t& coef,
      std::string_view avg_direction,
      std::optional<std::string_view> output_filename = std::nullopt);
  /// The means of field_names and the output, handed to the case's output controller.
  void init_common(std::string_view name_in, double start, coef_t& coef,
                   std::string_view avg_direction,
                   std::optional<std::string_view> output_filename = std::nullopt);
  void free() override;

  double start_time = 0.0;
  double time = 0.0;
  std::unique_ptr<mean_field_t[]> mean_fields;
  int32_t n_avg_fields = 0;
  std::vector<std::string> field_names;
  mean_field_output_t output;
  chkp_carried_t carried;  // start_time, time and the means, with every checkpoint

 protected:
  /// One sample of every mean, weighted with the time since the previous sample, or since
  /// the simulation start when that is later (a case starting after start_time does not
  /// weight its first sample with time it never simulated).
  void compute_(const time_state_t& time) override;
  void restart_(const time_state_t& time) override;
};

}  // namespace vork
