#pragma once
// The "constant" source term: one constant per right-hand-side field, for any equation.
// Case keys: "values" (reals, or a case constant), "start_time", "end_time" (plain reals).
#include <vector>

#include "source_terms/source_term.hpp"

namespace vork {

class const_source_term_t final : public source_term_t {
 public:
  ~const_source_term_t() override { free(); }
  void init(json_file& json, const field_list_t& rhs_fields, coef_t& coef,
            std::string_view variable_name) override;
  /// free(), init_base, then a copy of the values; a count other than the field count stops
  /// with "Number of fields and values inconsistent.".
  void init_from_components(const field_list_t& rhs_fields, const std::vector<double>& values,
                            coef_t& coef, double start_time, double end_time);
  void compute(const time_state_t& time) override;
  void free() override;
  std::unique_ptr<source_term_t> clone() const override {
    return std::make_unique<const_source_term_t>(*this);
  }

  std::vector<double> values;
};

}  // namespace vork
