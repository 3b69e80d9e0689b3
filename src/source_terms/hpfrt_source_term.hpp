#pragma once
// The "hpfrt" high-pass-filter relaxation term: f <- f - |chi| (u - F(u)) for each solution
// field u ("u", "v", "w" for the momentum equation, the registry field of the equation's name
// for a scalar), F the element-wise "nonBoyd" filter whose transfer function falls
// parabolically to 0 over the highest `filter_modes` modes. Element-local.
// Case keys: "filter_weight", "filter_modes" (reals / integers or case constants, required),
// "start_time", "end_time" (plain reals).
#include <string_view>

#include "filter/elementwise_filter.hpp"
#include "source_terms/source_term.hpp"

namespace vork {

class hpfrt_source_term_t final : public source_term_t {
 public:
  hpfrt_source_term_t() = default;
  ~hpfrt_source_term_t() override { free(); }
  void init(json_file& json, const field_list_t& rhs_fields, coef_t& coef,
            std::string_view variable_name) override;
  /// free(), init_base, then the filter and the solution fields. Stops with "HPFRT source
  /// term expects either 1 or 3 fields.", "HPFRT filter_modes must be between 1 and lx." or,
  /// for one field, "HPFRT source field does not exist: <name>".
  void init_from_components(const field_list_t& rhs_fields, coef_t& coef, double filter_weight,
                            int32_t filter_modes, double start_time, double end_time,
                            std::string_view variable_name);
  /// Borrows one scratch field for the call.
  void compute(const time_state_t& time) override;
  void free() override;
  std::unique_ptr<source_term_t> clone() const override;

  int32_t filter_modes = 0;
  double filter_weight = 0.0;  // -|chi|
  elementwise_filter_t filter;
  field_list_t filtered_fields;
};

/// The transfer function of the term: lx ones, then entry k (from 1) = 1 - (k - k0)^2 / m^2
/// for k > k0 = lx - m (squares in integers, the quotient in doubles).
std::vector<double> hpfrt_transfer_function(int32_t lx, int32_t filter_modes);

}  // namespace vork
