#pragma once
// The normal flux of a vector field, given by three registry fields, through labeled boundary
// zones: flux = -sum over the zones' facet points of (u nx + v ny + w nz) times the area weight,
// the normals pointing out of the domain, so flow entering through the zones counts positive.
// Marking, log table, CSV file ("tstep,time,flux") and schedules as for boundary_operation_t.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bc/neumann.hpp"
#include "io/file.hpp"
#include "math/vector.hpp"
#include "simulation_components/simulation_component.hpp"

namespace vork {

class coef_t;
class field_t;

class boundary_flux_t final : public simulation_component_t {
 public:
  boundary_flux_t() = default;
  ~boundary_flux_t() override { boundary_flux_t::free(); }

  /// "name" (default "boundary_flux"), "log" (default true), the schedules, "zone_indices",
  /// "field_names" and, when present, "output_filename"; the set-up on the case's fluid
  /// coefficients.
  void init(json_file& json, case_t& c) override;
  /// Releases the condition, file, row and the six entry vectors, the lists and the links;
  /// safe on a component never initialised.
  void free() override;

  /// The set-up: checks, marking, negated area-weighted normals, the CSV file when named, the
  /// set-up log. Stops on an empty zone list, a field-name count other than three, or a zone
  /// number outside 1..20 ("boundary_flux: zone index <k> is not a labeled zone").
  void init_common(std::string_view name_in, coef_t& coef_in, const std::vector<int32_t>& zones,
                   const std::vector<std::string>& fields, bool log_in,
                   std::optional<std::string_view> output_filename);
  void init_from_controllers(std::string_view name_in, case_t& c, int32_t order_in,
                             const time_based_controller_t& preprocess,
                             const time_based_controller_t& compute,
                             const time_based_controller_t& output,
                             const std::vector<int32_t>& zones,
                             const std::vector<std::string>& fields,
                             std::optional<bool> log_in = std::nullopt,
                             std::optional<std::string_view> output_filename = std::nullopt);
  void init_from_controllers_properties(
      std::string_view name_in, case_t& c, int32_t order_in, std::string_view preprocess_control,
      double preprocess_value, std::string_view compute_control, double compute_value,
      std::string_view output_control, double output_value, const std::vector<int32_t>& zones,
      const std::vector<std::string>& fields, std::optional<bool> log_in = std::nullopt,
      std::optional<std::string_view> output_filename = std::nullopt);

  field_t* u = nullptr;  // not owned
  field_t* v = nullptr;
  field_t* w = nullptr;
  coef_t* coef = nullptr;  // not owned
  neumann_t bc;
  std::vector<int32_t> zone_indices;
  std::vector<std::string> field_names;  // 80 characters each, blank-padded
  bool log = true;
  bool output_enabled = false;
  file_t output_file;
  vector_t output_row;  // tstep, t, flux
  vector_t normal_x, normal_y, normal_z;  // minus the area-weighted outward normal per entry
  vector_t u_values, v_values, w_values;  // the components at every entry, per compute
  double flux = 0.0;

 protected:
  /// Three global sums (x, y, z, on every rank), flux = (Fx + Fy) + Fz, the log table, the
  /// row when due.
  void compute_(const time_state_t& time) override;
};

}  // namespace vork
