/*
 * Holds what concrete source terms share: the time window that gates compute, the references to
 * the right-hand side fields and coef, and the readers of common case-file keys. A handler calls
 * compute_wrapper, which passes control to the concrete compute only inside the window. The window
 * readers reject a reversed window, while init_base stores what it is given unchecked.
 */
#include "source_terms/source_term.hpp"

#include <vector>

#include "common/format.hpp"
#include "common/json_utils_lookup.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"

namespace vork {

void source_term_t::compute_wrapper(const time_state_t& time) {
  // Both comparisons are false for a NaN time.
  if (time.t >= start_time && time.t <= end_time) compute(time);
}

void source_term_t::init_base(const field_list_t& rhs_fields, coef_t& c, double start,
                              double end) {
  coef = &c;
  start_time = start;
  end_time = end;
  fields.assign_to_list(rhs_fields);
}

void source_term_t::check_fields(const std::vector<std::string>&) const {}

void source_term_t::free_base() {
  fields.free();
  coef = nullptr;
}

namespace {
// A window that starts after it ends would never act, in silence.
std::pair<double, double> checked_window(const json_file& json, double start, double end) {
  // Equal ends pass: with both at 2.0 the term acts only in a step whose time is exactly 2.0.
  if (start > end)
    json_stop_bad_value(json, "start_time", start,
                        "at most " + json_key_path(json, "end_time") + " (" +
                            strf("%.15g", end) + ")");
  return {start, end};
}
}  // namespace

std::pair<double, double> source_term_json_window(json_file& json) {
  double start = 0.0, end = source_term_max_time;
  json_get_or_default_double(json, "start_time", start, 0.0);
  json_get_or_default_double(json, "end_time", end, source_term_max_time);
  return checked_window(json, start, end);
}

std::pair<double, double> source_term_json_window_or_lookup(json_file& json) {
  double start = 0.0, end = source_term_max_time;
  json_get_or_lookup_or_default_double(json, "start_time", start, 0.0);
  json_get_or_lookup_or_default_double(json, "end_time", end, source_term_max_time);
  return checked_window(json, start, end);
}

std::array<double, 3> source_term_json_vector3(const json_file& json, std::string_view key,
                                               std::string_view length_message) {
  std::vector<double> v;
  json_get_or_lookup_double_array(json, key, v);
  // Has to run before the return, which indexes three entries without looking at the length.
  json_check_three(json, key, v, length_message);
  return {v[0], v[1], v[2]};
}

void source_term_wrapper_t::free() {
  if (source_term) {
    // The term releases its contents before it is destroyed; the empty pointer left by reset makes
    // a second call do nothing.
    source_term->free();
    source_term.reset();
  }
}

}  // namespace vork
