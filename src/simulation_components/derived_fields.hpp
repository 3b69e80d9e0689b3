#pragma once
// The derived-field components: curl, divergence, gradient, weak gradient and one derivative
// of registry fields, computed on the compute schedule into registry fields of their own,
// which an embedded field writer registers and writes on the output schedule. Each can be
// built from its case-file object or, without JSON, from schedules and typed values. The
// operators use the fluid scheme's coefficients; curl averages shared points through
// gather-scatter (collective at every firing), the others are element by element.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utils_error.hpp"
#include "simulation_components/field_writer.hpp"

namespace vork {

class field_t;

/// name + "_x", "_y", "_z" (the name without trailing blanks).
std::vector<std::string> derived_field_xyz_names(std::string_view name);

/// What the five members share: the writer, the input and output fields, and the three ways
/// of setting up the base and the writer.
class derived_field_t : public simulation_component_t {
 public:
  ~derived_field_t() override { derived_field_t::free(); }
  /// The base's part, the writer, then every field reference.
  void free() override;

  field_writer_t writer;
  std::vector<field_t*> inputs;
  std::vector<field_t*> outputs;

 protected:
  /// "fields" of `json` becomes `out_names`, then the base and the writer from `json`.
  void setup_from_json(json_file& json, case_t& c, const std::vector<std::string>& out_names);
  void setup_from_controllers(case_t& c, int32_t order_in,
                              const time_based_controller_t& preprocess,
                              const time_based_controller_t& compute,
                              const time_based_controller_t& output,
                              const std::vector<std::string>& out_names,
                              std::optional<std::string_view> filename,
                              std::optional<int32_t> precision);
  void setup_from_properties(case_t& c, int32_t order_in, std::string_view preprocess_control,
                             double preprocess_value, std::string_view compute_control,
                             double compute_value, std::string_view output_control,
                             double output_value, const std::vector<std::string>& out_names,
                             std::optional<std::string_view> filename,
                             std::optional<int32_t> precision);
  /// The name, then the registry fields of the inputs and outputs.
  void look_up(std::string_view name_in, const std::vector<std::string>& in_names,
               const std::vector<std::string>& out_names);
};

/// Members with a list of three input fields (curl, divergence).
class derived_field_3_t : public derived_field_t {
 public:
  void init_common(std::string_view name_in, const std::vector<std::string>& fields,
                   std::string_view computed_field);
  void init_from_controllers_properties(
      std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
      double preprocess_value, std::string_view compute_control, double compute_value,
      std::string_view output_control, double output_value,
      const std::vector<std::string>& fields, std::string_view computed_field,
      std::optional<std::string_view> filename = std::nullopt,
      std::optional<int32_t> precision = std::nullopt);
  void init_from_controllers(std::string_view name_in, case_t& c, int32_t order_in,
                             const time_based_controller_t& preprocess,
                             const time_based_controller_t& compute,
                             const time_based_controller_t& output,
                             const std::vector<std::string>& fields,
                             std::string_view computed_field,
                             std::optional<std::string_view> filename = std::nullopt,
                             std::optional<int32_t> precision = std::nullopt);

 protected:
  /// The output names of a computed-field name.
  virtual std::vector<std::string> output_names(std::string_view computed_field) const = 0;
  /// The JSON constructor: "name" and "computed_field" (both default `type`), "fields"
  /// (exactly 3, else `count_message`).
  void init_3_from_json(json_file& json, case_t& c, std::string_view type,
                        std::string_view count_message);
};

/// The curl of three fields: computed_field + "_x", "_y", "_z" (default "curl").
class curl_t final : public derived_field_3_t {
 public:
  void init(json_file& json, case_t& c) override;

 protected:
  void compute_(const time_state_t& time) override;
  std::vector<std::string> output_names(std::string_view cf) const override {
    return derived_field_xyz_names(cf);
  }
};

/// The divergence of three fields into computed_field (default "divergence").
class divergence_t final : public derived_field_3_t {
 public:
  void init(json_file& json, case_t& c) override;

 protected:
  void compute_(const time_state_t& time) override;
  std::vector<std::string> output_names(std::string_view cf) const override {
    return {std::string(trim_trailing(cf))};
  }
};

/// Members of one input field (gradient, weak gradient, derivative).
class derived_field_1_t : public derived_field_t {
 protected:
  /// The output names of a computed-field name.
  virtual std::vector<std::string> output_names(std::string_view computed_field) const = 0;
};

/// The gradient of one field: computed_field + "_x", "_y", "_z" (default "gradient_" + field).
/// The weak gradient, when `weak`: the mass-weighted gradient, default "weak_gradient_" +
/// field.
class gradient_t : public derived_field_1_t {
 public:
  void init(json_file& json, case_t& c) override;
  void init_common(std::string_view name_in, std::string_view field,
                   std::string_view computed_field);
  void init_from_controllers_properties(
      std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
      double preprocess_value, std::string_view compute_control, double compute_value,
      std::string_view output_control, double output_value, std::string_view field,
      std::string_view computed_field, std::optional<std::string_view> filename = std::nullopt,
      std::optional<int32_t> precision = std::nullopt);
  void init_from_controllers(std::string_view name_in, case_t& c, int32_t order_in,
                             const time_based_controller_t& preprocess,
                             const time_based_controller_t& compute,
                             const time_based_controller_t& output, std::string_view field,
                             std::string_view computed_field,
                             std::optional<std::string_view> filename = std::nullopt,
                             std::optional<int32_t> precision = std::nullopt);

 protected:
  virtual const char* type_word() const { return "gradient"; }
  void compute_(const time_state_t& time) override;
  std::vector<std::string> output_names(std::string_view cf) const override {
    return derived_field_xyz_names(cf);
  }
};

class weak_gradient_t final : public gradient_t {
 protected:
  const char* type_word() const override { return "weak_gradient"; }
  void compute_(const time_state_t& time) override;
};

/// The derivative of one field along x, y or z into computed_field (default "d" + field +
/// "_d" + direction).
class derivative_t final : public derived_field_1_t {
 public:
  void init(json_file& json, case_t& c) override;
  void free() override;
  /// Stops with "The direction of the derivative must be x, y or z" for another direction.
  void init_common(std::string_view name_in, std::string_view field,
                   std::string_view computed_field, std::string_view direction);
  void init_from_controllers_properties(
      std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
      double preprocess_value, std::string_view compute_control, double compute_value,
      std::string_view output_control, double output_value, std::string_view field,
      std::string_view computed_field, std::string_view direction,
      std::optional<std::string_view> filename = std::nullopt,
      std::optional<int32_t> precision = std::nullopt);
  void init_from_controllers(std::string_view name_in, case_t& c, int32_t order_in,
                             const time_based_controller_t& preprocess,
                             const time_based_controller_t& compute,
                             const time_based_controller_t& output, std::string_view field,
                             std::string_view computed_field, std::string_view direction,
                             std::optional<std::string_view> filename = std::nullopt,
                             std::optional<int32_t> precision = std::nullopt);

  // The derivatives of r, s and t along the chosen direction (the fluid's coefficients).
  const double* dr = nullptr;
  const double* ds = nullptr;
  const double* dt = nullptr;

 protected:
  void compute_(const time_state_t& time) override;
  std::vector<std::string> output_names(std::string_view cf) const override {
    return {std::string(trim_trailing(cf))};
  }
};

}  // namespace vork
