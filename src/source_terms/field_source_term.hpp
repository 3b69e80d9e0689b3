#pragma once
// The "field" source term: adds fields kept in vork_registry under given names, one per
// right-hand-side field; a name nobody registered gets a zero field of its own there (on
// coef's dofmap), which stays registered. Case keys: "field_names", "start_time", "end_time"
// (plain reals).
#include <string>
#include <vector>

#include "source_terms/source_term.hpp"

namespace vork {

class field_source_term_t final : public source_term_t {
 public:
  ~field_source_term_t() override { free(); }
  void init(json_file& json, const field_list_t& rhs_fields, coef_t& coef,
            std::string_view variable_name) override;
  /// free(), init_base, then the registered fields of the names (registered first when
  /// absent); a count other than the field count stops with "Number of fields and field
  /// names inconsistent.".
  void init_from_components(const field_list_t& rhs_fields,
                            const std::vector<std::string>& field_names, coef_t& coef,
                            double start_time, double end_time);
  void compute(const time_state_t& time) override;
  void free() override;
  std::unique_ptr<source_term_t> clone() const override {
    return std::make_unique<field_source_term_t>(*this);
  }

  field_list_t source_fields;
};

}  // namespace vork
