#pragma once
// The WALE model: nut = c_w^2 delta^2 P^1.5 / (Q^2.5 + P^1.25) with P the square norm of the
// traceless symmetric part of the squared velocity gradient and Q that of the strain rate. It
// vanishes in pure shear and stays positive in solid-body rotation.
#include <cstdint>
#include <string_view>

#include "les/les_model.hpp"

namespace vork {

class wale_t final : public les_model_t {
 public:
  ~wale_t() override { wale_t::free(); }
  /// "nut_field" ("nut"), "delta_type" ("pointwise"), "c_w" (0.55, a number only),
  /// "extrapolation" (false); logs them in "LES model".
  void init(fluid_scheme_base_t& fluid, json_file& json) override;
  void init_from_components(fluid_scheme_base_t& fluid, double c_w_in, std::string_view nut_name,
                            std::string_view delta_type_in, bool if_ext_in);
  void free() override { free_base(); }
  /// Fifteen gather-scatters. Collective.
  void compute(double t, int32_t tstep) override;

  double c_w = 0.0;
};

/// The kernel: nut from the velocity (u, v, w), the filter width and c_w. Each element keeps
/// its own value at shared points (no averaging of nut).
void wale_compute_cpu(field_t& nut, const field_t& u, const field_t& v, const field_t& w,
                      const field_t& delta, double c_w, coef_t& coef);

}  // namespace vork
