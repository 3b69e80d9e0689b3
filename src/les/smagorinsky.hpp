#pragma once
// The Smagorinsky model: nut = (c_s delta)^2 |S|, with the strain rate of the velocity
// averaged over the elements of each shared point.
#include <cstdint>
#include <string_view>

#include "les/les_model.hpp"

namespace vork {

class smagorinsky_t final : public les_model_t {
 public:
  ~smagorinsky_t() override { smagorinsky_t::free(); }
  /// "nut_field" ("nut"), "delta_type" ("pointwise"), "c_s" (0.17, a number),
  /// "extrapolation" (false); logs them in the section "LES model".
  void init(fluid_scheme_base_t& fluid, json_file& json) override;
  void init_from_components(fluid_scheme_base_t& fluid, double c_s_in, std::string_view nut_name,
                            std::string_view delta_type_in, bool if_ext_in);
  void free() override { free_base(); }
  /// Seven gather-scatters. Collective.
  void compute(double t, int32_t tstep) override;

  double c_s = 0.0;
};

/// The kernel: nut from the velocity (u, v, w), the filter width and c_s.
void smagorinsky_compute_cpu(field_t& nut, const field_t& u, const field_t& v, const field_t& w,
                             const field_t& delta, double c_s, coef_t& coef);

}  // namespace vork
