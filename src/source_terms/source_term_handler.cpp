#include "source_terms/source_term_handler.hpp"

#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"

namespace vork {

void source_term_handler_t::add_json_source_terms(const json_file& json, std::string_view path) {
  const json_file* array = json_find(json, path);
  if (array == nullptr) return;
  const int32_t n = static_cast<int32_t>(array->size());
  const size_t m = source_terms.size();
  source_terms.resize(m + static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    json_file entry;
    json_extract_item_from_array(*array, i, entry);
    std::string type;
    json_get_string(entry, "type", type);
    auto& slot = source_terms[m + static_cast<size_t>(i)].source_term;
    if (trim_trailing(type) == "user") {
      init_user_source(slot, fields, *coef, *user, variable_name);
      json_get_or_default_double(entry, "start_time", slot->start_time, 0.0);
      json_get_or_default_double(entry, "end_time", slot->end_time,
                                 std::numeric_limits<double>::max());
    } else {
      vork_error("Source term type " + std::string(trim_trailing(type)) +
                 " is not available in this build (only \"user\" source terms are)");
    }
  }
}

void source_term_handler_t::free() {
  fields.free();
  for (auto& holder : source_terms) holder.free();
  source_terms.clear();
  coef = nullptr;
  user = nullptr;
  variable_name.clear();
}

void source_term_handler_t::init_base(const field_list_t& rhs_fields, coef_t& c, user_t& u,
                                      std::string_view name) {
  free();
  fields.assign_to_list(rhs_fields);
  coef = &c;
  user = &u;
  variable_name = std::string(trim_trailing(name));
}

void source_term_handler_t::compute(const time_state_t& time) {
  for (int32_t i = 0; i < fields.size(); ++i) *fields.get_by_index(i) = 0.0;
  for (auto& holder : source_terms) holder.source_term->compute_wrapper(time);
  for (int32_t i = 0; i < fields.size(); ++i) {
    field_t& f = *fields.get_by_index(i);
    col2(f.x(), coef->B.data(), f.size());
  }
}

}  // namespace vork
