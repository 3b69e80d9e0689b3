#pragma once
// The "translation" source term of the momentum equation in a domain moving with a constant
// velocity U: adds (U . grad) c to the forcing of each velocity component c ("u", "v", "w"
// of vork_registry). Case keys: "domain_velocity" (three reals or a case constant; absent:
// zero), "start_time", "end_time" (reals or case constants).
#include <array>

#include "source_terms/source_term.hpp"

namespace vork {

class translation_source_term_t final : public source_term_t {
 public:
  ~translation_source_term_t() override { free(); }
  /// "The domain velocity should have 3 components." for another length.
  void init(json_file& json, const field_list_t& rhs_fields, coef_t& coef,
            std::string_view variable_name) override;
  /// free(), init_base, then U; a list of other than 3 fields stops with "Number of fields
  /// for the translation force must be 3.".
  void init_from_components(const field_list_t& rhs_fields, const std::array<double, 3>& U,
                            coef_t& coef, double start_time, double end_time);
  /// Borrows 7 work fields from vork_scratch_registry for the call.
  void compute(const time_state_t& time) override;
  void free() override { free_base(); }
  std::unique_ptr<source_term_t> clone() const override {
    return std::make_unique<translation_source_term_t>(*this);
  }

  std::array<double, 3> domain_vel{0.0, 0.0, 0.0};
};

}  // namespace vork
