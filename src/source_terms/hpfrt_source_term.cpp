/*
 * Adds to each right-hand side the difference between a solution field and its filtered copy,
 * scaled by a weight that is never positive, so the highest modes of each element are damped. The
 * set-up builds the filter from a transfer function and looks up the solution fields in the
 * registry; compute then pairs right-hand side i with solution field i. Set-up has to come first,
 * since compute reads the filter, the weight and both field lists.
 */
#include "source_terms/hpfrt_source_term.hpp"

#include <cmath>

#include "common/json_utils_lookup.hpp"
#include "common/utils_error.hpp"
#include "fluid/fluid_scratch.hpp"
#include "math/math.hpp"
#include "registries/registry.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

// With lx = 8 and filter_modes = 2, k0 is 6: entries 1 to 6 stay 1, entry 7 is 1 - 1/4 = 0.75 and
// entry 8 is 1 - 4/4 = 0. With filter_modes = lx even the first entry drops below 1, to 1 -
// 1/lx^2, unless lx is 1, where it is 0.
std::vector<double> hpfrt_transfer_function(int32_t lx, int32_t filter_modes) {
  std::vector<double> t(static_cast<std::size_t>(lx), 1.0);
  const int32_t k0 = lx - filter_modes;
  const int64_t m2 = static_cast<int64_t>(filter_modes) * filter_modes;
  for (int32_t k = k0 + 1; k <= lx; ++k) {
    const int64_t d2 = static_cast<int64_t>(k - k0) * (k - k0);
    t[static_cast<std::size_t>(k - 1)] = 1.0 - static_cast<double>(d2) / static_cast<double>(m2);
  }
  return t;
}

void hpfrt_source_term_t::init(json_file& json, const field_list_t& rhs_fields, coef_t& c,
                               std::string_view variable_name) {
  double weight = 0.0;
  int32_t modes = 0;
  json_get_or_lookup_double(json, "filter_weight", weight);
  json_get_or_lookup_integer(json, "filter_modes", modes);
  // init_from_components tests the same range for callers that bring no case file; testing here
  // first lets the message name the key and show the value.
  if (modes < 1 || modes > c.Xh->lx)
    vork_error("HPFRT filter_modes must be between 1 and lx. " +
               json_bad_value_text(json, "filter_modes", modes,
                                   "1 to " + std::to_string(c.Xh->lx) +
                                       " (lx, the points per direction)"));
  const auto [start, end] = source_term_json_window(json);
  init_from_components(rhs_fields, c, weight, modes, start, end, variable_name);
}

void hpfrt_source_term_t::init_from_components(const field_list_t& rhs_fields, coef_t& c,
                                               double weight, int32_t modes, double start,
                                               double end, std::string_view variable_name) {
  // Must precede the assignments below, because free also resets filter_modes and filter_weight.
  free();
  init_base(rhs_fields, c, start, end);
  const int32_t nf = rhs_fields.size();
  if (nf != 1 && nf != 3) vork_error("HPFRT source term expects either 1 or 3 fields.");
  const int32_t lx = c.Xh->lx;
  if (modes < 1 || modes > lx) vork_error("HPFRT filter_modes must be between 1 and lx.");
  filter_modes = modes;
  // Weights of 5 and -5 both become -5, so the sign in the case file cannot turn damping into
  // amplification.
  filter_weight = -std::fabs(weight);
  filter.init_from_components(c, "nonBoyd", hpfrt_transfer_function(lx, modes));
  filtered_fields.init(nf);
  if (nf == 3) {
    filtered_fields.assign_to_field(0, vork_registry.get_field_by_name("u"));
    filtered_fields.assign_to_field(1, vork_registry.get_field_by_name("v"));
    filtered_fields.assign_to_field(2, vork_registry.get_field_by_name("w"));
  } else {
    // The name matters only for a single field; with three fields the velocity components are
    // taken whatever the equation is called.
    const std::string_view name = trim_trailing(variable_name);
    if (!vork_registry.field_exists(name))
      vork_error("HPFRT source field does not exist: " + std::string(name));
    filtered_fields.assign_to_field(0, vork_registry.get_field_by_name(name));
  }
}

void hpfrt_source_term_t::compute(const time_state_t&) {
  scratch_fields<1> work;
  double* w = work.x(0);
  for (int32_t i = 0; i < fields.size(); ++i) {
    const field_t& u = *filtered_fields.get_by_index(i);
    const int32_t n = u.size();
    filter.apply(work[0], u);
    // w is the storage of work[0], so it holds F(u) on entry and u - F(u) afterwards. With u = 2,
    // F(u) = 1.5 and a weight of -10, the right-hand side gains -5.
    sub3(w, u.x(), w, n);
    cmult(w, filter_weight, n);
    add2(fields.x(i), w, n);
  }
}

void hpfrt_source_term_t::free() {
  free_base();
  filter.free();
  filtered_fields.free();
  filter_modes = 0;
  filter_weight = 0.0;
}

std::unique_ptr<source_term_t> hpfrt_source_term_t::clone() const {
  // The filter holds owned matrices and the borrowed coef: set up on the same coef, then its
  // matrices and width copied.
  auto t = std::make_unique<hpfrt_source_term_t>();
  // A term that was never set up has no coef to build a filter on, so its copy is a default term.
  if (coef == nullptr) return t;
  t->init_base(fields, *coef, start_time, end_time);
  t->filter_modes = filter_modes;
  t->filter_weight = filter_weight;
  t->filter.init_from_components(*coef, filter.elementwise_filter_type, filter.trnsfr);
  t->filter.fh = filter.fh;
  t->filter.fht = filter.fht;
  t->filter.nt = filter.nt;
  t->filtered_fields.assign_to_list(filtered_fields);
  return t;
}

}  // namespace vork
