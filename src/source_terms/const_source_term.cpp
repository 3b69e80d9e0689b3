/*
 * Ties one constant to each right-hand-side field, stores a copy of the constants, and passes both
 * to the CPU kernel at each compute.
 */
#include "source_terms/const_source_term.hpp"

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "source_terms/bcknd/cpu/const_source_term_cpu.hpp"

namespace vork {

void const_source_term_t::init(json_file& json, const field_list_t& rhs_fields, coef_t& c,
                               std::string_view) {
  std::vector<double> v;
  json_get_or_lookup_double_array(json, "values", v);
  const auto [start, end] = source_term_json_window(json);
  // Checked here as well as in init_from_components because the JSON is still at hand, so the
  // message can show the offending value and the expected count.
  if (static_cast<int32_t>(v.size()) != rhs_fields.size())
    vork_error("Number of fields and values inconsistent. " +
               json_bad_value_text(json, "values", json_file(v),
                                   std::to_string(rhs_fields.size()) +
                                       (rhs_fields.size() == 1 ? " number" : " numbers") +
                                       ", one for each field the term adds to"));
  init_from_components(rhs_fields, v, c, start, end);
}

void const_source_term_t::init_from_components(const field_list_t& rhs_fields,
                                               const std::vector<double>& v, coef_t& c,
                                               double start, double end) {
  free();
  init_base(rhs_fields, c, start, end);
  // Covers callers that skip the JSON init. The kernel gets a bare pointer with no length, so
  // equal counts are a precondition of compute: 3 fields need exactly 3 values.
  if (static_cast<int32_t>(v.size()) != rhs_fields.size())
    vork_error("Number of fields and values inconsistent.");
  values = v;
}

void const_source_term_t::compute(const time_state_t&) {
  const_source_term_compute_cpu(fields, values.data());
}

void const_source_term_t::free() {
  free_base();
  values.clear();
  values.shrink_to_fit();
}

}  // namespace vork
