#pragma once
// The lambda2 vortex criterion of the velocity ("u", "v", "w") into the registry field
// "lambda2" on the compute schedule, written by an embedded field writer on the output
// schedule. Element by element: local to the rank.
#include <cstdint>
#include <optional>
#include <string_view>

#include "simulation_components/derived_fields.hpp"

namespace vork {

class lambda2_t final : public derived_field_t {
 public:
  /// "name" (default "lambda2"); "fields" of the object becomes ["lambda2"].
  void init(json_file& json, case_t& c) override;
  void init_common(std::string_view name_in);
  void init_from_controllers_properties(
      std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
      double preprocess_value, std::string_view compute_control, double compute_value,
      std::string_view output_control, double output_value,
      std::optional<std::string_view> filename = std::nullopt,
      std::optional<int32_t> precision = std::nullopt);
  void init_from_controllers(std::string_view name_in, case_t& c, int32_t order_in,
                             const time_based_controller_t& preprocess,
                             const time_based_controller_t& compute,
                             const time_based_controller_t& output,
                             std::optional<std::string_view> filename = std::nullopt,
                             std::optional<int32_t> precision = std::nullopt);

 protected:
  void compute_(const time_state_t& time) override;
};

}  // namespace vork
