#pragma once
// The "coriolis" source term of the momentum equation in a rotating frame:
// f <- f - 2 Omega x (u - U_geo), with the velocity "u", "v", "w" of vork_registry.
// Case keys: "start_time", "end_time" (reals or case constants); "geostrophic_wind" (three
// reals, default zero); the rotation vector from the first present of "rotation_vector",
// "omega" with "phi" (degrees: Omega = (0, omega cos phi, omega sin phi)), or "f"
// (Omega = (0, 0, f/2)).
#include <array>

#include "source_terms/source_term.hpp"

namespace vork {

class coriolis_source_term_t final : public source_term_t {
 public:
  ~coriolis_source_term_t() override { free(); }
  void init(json_file& json, const field_list_t& rhs_fields, coef_t& coef,
            std::string_view variable_name) override;
  /// free(), init_base, then the two vectors; a list of other than 3 fields stops with
  /// "Number of fields for the Coriolis force must be 3.".
  void init_from_components(const field_list_t& rhs_fields, const std::array<double, 3>& omega,
                            const std::array<double, 3>& u_geo, coef_t& coef,
                            double start_time, double end_time);
  void compute(const time_state_t& time) override;
  void free() override { free_base(); }
  std::unique_ptr<source_term_t> clone() const override {
    return std::make_unique<coriolis_source_term_t>(*this);
  }

  std::array<double, 3> omega{0.0, 0.0, 0.0};
  std::array<double, 3> u_geo{0.0, 0.0, 0.0};
};

}  // namespace vork
