#pragma once
// The component "spatial_average": writes instantaneous averages of registry fields over
// homogeneous directions through its output, on the component's output schedule; it computes
// nothing itself.
#include <string>
#include <string_view>
#include <vector>

#include "io/spatial_average_output.hpp"
#include "simulation_components/simulation_component.hpp"

namespace vork {

class coef_t;

class spatial_average_t : public simulation_component_t {
 public:
  ~spatial_average_t() override { spatial_average_t::free(); }
  /// The schedules, "name" (default "spatial_average"), "fields" and "avg_direction"
  /// (required), "output_filename" (default "spatial_average").
  void init(json_file& json, case_t& c) override;
  /// The output on the case's output directory + output_filename, handed to the case's
  /// output controller. `refusal` follows the output's words when it refuses the direction.
  void init_from_components(std::string_view name_in, const std::vector<std::string>& fields,
                            coef_t& coef, std::string_view avg_direction,
                            std::string_view output_filename, std::string_view refusal = "");
  void free() override;

  spatial_average_output_t output;
};

}  // namespace vork
