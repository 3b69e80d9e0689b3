#pragma once
// The "centrifugal" source term of the momentum equation in a rotating frame:
// f <- f - Omega x (Omega x (x - P)) at every point x, with P a point on the axis.
// Case keys: "start_time", "end_time" (reals or case constants), "rotation_vector" and
// "reference_point" (three reals or a case constant each, both required).
#include <array>

#include "source_terms/source_term.hpp"

namespace vork {

class centrifugal_source_term_t final : public source_term_t {
 public:
  ~centrifugal_source_term_t() override { free(); }
  /// A missing vector stops with "Specify rotation_vector for the centrifugal source term."
  /// or "Specify reference_point for the centrifugal source term."; one of another length
  /// with "The rotation vector should have 3 components." or "The reference point should
  /// have 3 components.".
  void init(json_file& json, const field_list_t& rhs_fields, coef_t& coef,
            std::string_view variable_name) override;
  /// free(), init_base, then the two vectors; a list of other than 3 fields stops with
  /// "Number of fields for the centrifugal force must be 3.".
  void init_from_components(const field_list_t& rhs_fields, const std::array<double, 3>& omega,
                            const std::array<double, 3>& ref_point, coef_t& coef,
                            double start_time, double end_time);
  void compute(const time_state_t& time) override;
  void free() override { free_base(); }
  std::unique_ptr<source_term_t> clone() const override {
    return std::make_unique<centrifugal_source_term_t>(*this);
  }

  std::array<double, 3> omega{0.0, 0.0, 0.0};
  std::array<double, 3> ref_point{0.0, 0.0, 0.0};
};

}  // namespace vork
