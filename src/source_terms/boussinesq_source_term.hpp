#pragma once
// The "boussinesq" buoyancy term of the momentum equation: f <- f - beta (s - ref) g, with the
// scalar s shared by name through vork_registry. The momentum terms are built before the
// scalars, so a field nobody has registered yet is registered as a zero field, for the scalar
// of that name to take up; once the scalars exist, check_fields stops when none did.
// Case keys: "start_time", "end_time" (plain reals), "scalar_field" (default "temperature"),
// "g" (three reals or a case constant), "reference_value", "beta" (default
// 1 / reference_value, refused for a reference value of 0; both reals or case constants).
#include <array>
#include <string>

#include "source_terms/source_term.hpp"

namespace vork {

class boussinesq_source_term_t final : public source_term_t {
 public:
  ~boussinesq_source_term_t() override { free(); }
  /// A list of other than 3 fields stops with "Boussinesq term expects 3 fields to work on."
  /// before any key is read; "g" of another length with "The gravity vector should have 3
  /// components"; no "beta" with a "reference_value" of 0 with a message naming both.
  void init(json_file& json, const field_list_t& rhs_fields, coef_t& coef,
            std::string_view variable_name) override;
  /// free(), init_base, the scalar field (registered on the first field's dofmap when
  /// absent), then the constants.
  void init_from_components(const field_list_t& rhs_fields, std::string_view scalar_name,
                            double ref_value, const std::array<double, 3>& g, double beta,
                            coef_t& coef, double start_time, double end_time);
  void compute(const time_state_t& time) override;
  /// Stops, naming the field, `scalar_names` and (read from the case file) the key, when the
  /// field is no scalar's: the term registered it itself and no scalar took it up, or another
  /// part of the case made it (the fluid's u, v, w or p).
  void check_fields(const std::vector<std::string>& scalar_names) const override;
  /// Drops the scalar; the registry keeps the field.
  void free() override;
  std::unique_ptr<source_term_t> clone() const override {
    return std::make_unique<boussinesq_source_term_t>(*this);
  }

  field_t* s = nullptr;
  std::string scalar_name;
  bool registered_here = false;  // the field did not exist when the term was set up
  std::string refusal;  // the refusal of scalar_field, read from the case file; else empty
  double ref_value = 0.0;
  std::array<double, 3> g{0.0, 0.0, 0.0};
  double beta = 0.0;
};

}  // namespace vork
