#pragma once
// The Vreman model: nut = c delta^2 sqrt(B / A) from the velocity gradient averaged over the
// elements of each shared point, optionally damped in stable stratification by the gradient
// Richardson number of a temperature field (the buoyancy correction).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "les/les_model.hpp"

namespace vork {

class vreman_t final : public les_model_t {
 public:
  ~vreman_t() override { vreman_t::free(); }
  /// "nut_field" ("nut"), "delta_type" ("pointwise"), "c" (0.07, a number or a constant),
  /// "extrapolation" (false), "buoyancy_correction" (false) and with it "scalar_field",
  /// "Ri_c", "reference_temperature" and "g" (all required); logs them in "LES model".
  void init(fluid_scheme_base_t& fluid, json_file& json) override;
  void init_from_components(fluid_scheme_base_t& fluid, double c_in, std::string_view nut_name,
                            std::string_view delta_type_in, bool if_ext_in,
                            bool buoyancy_correction_in, std::string_view scalar_field_in,
                            double Ri_c_in, double reference_temperature_in,
                            const std::array<double, 3>& g_in);
  void free() override { free_base(); }
  /// Ten gather-scatters. Collective.
  void compute(double t, int32_t tstep) override;

  double c = 0.0;
  double Ri_c = 0.0;
  double reference_temperature = 0.0;
  std::array<double, 3> g{0.0, 0.0, 0.0};
  bool buoyancy_correction = false;
  std::string scalar_field;
  std::string scalar_key;  // the case-file key that named scalar_field, when read from one
};

/// The settings of the kernel's buoyancy correction; T null: none.
struct vreman_buoyancy_t {
  const field_t* T = nullptr;
  double Ri_c = 0.0;
  double reference_temperature = 0.0;
  std::array<double, 3> g{0.0, 0.0, 0.0};
};

/// The kernel: nut from the velocity (u, v, w), the filter width and c.
void vreman_compute_cpu(field_t& nut, const field_t& u, const field_t& v, const field_t& w,
                        const field_t& delta, double c, const vreman_buoyancy_t& buoyancy,
                        coef_t& coef);

}  // namespace vork
