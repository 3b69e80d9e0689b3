#pragma once
// The Sigma model: nut = (c delta)^2 s3 (s1 - s2)(s2 - s3) / s1^2 from the singular values
// s1 >= s2 >= s3 of the velocity gradient, found in closed form from the invariants of its
// Gram matrix. It vanishes for uniform flow, pure shear and plane strain.
#include <cstdint>
#include <string_view>

#include "les/les_model.hpp"

namespace vork {

class sigma_t final : public les_model_t {
 public:
  ~sigma_t() override { sigma_t::free(); }
  /// "nut_field" ("nut"), "delta_type" ("pointwise"), "c" (1.35, a number only),
  /// "extrapolation" (false); logs them in "LES model".
  void init(fluid_scheme_base_t& fluid, json_file& json) override;
  void init_from_components(fluid_scheme_base_t& fluid, double c_in, std::string_view nut_name,
                            std::string_view delta_type_in, bool if_ext_in);
  void free() override { free_base(); }
  /// Ten gather-scatters. Collective.
  void compute(double t, int32_t tstep) override;

  double c = 0.0;
};

/// The singular values s[0] >= s[1] >= s[2] of the gradient a (row by row) as the model
/// evaluates them, and its operator D = s3 (s1 - s2)(s2 - s3) / s1^2 (never negative).
double sigma_operator(const double a[9], double s[3]);

/// The kernel: nut from the velocity (u, v, w), the filter width and c; shared points end with
/// the mean of their element values.
void sigma_compute_cpu(field_t& nut, const field_t& u, const field_t& v, const field_t& w,
                       const field_t& delta, double c, coef_t& coef);

}  // namespace vork
