/*
 * Owns the list of source terms of one equation and assembles their sum. init_base stores the
 * fields, coef, user hooks and equation name, and clears earlier terms, so it must run before
 * terms are added from the case file or by cloning. In each step compute zeroes the fields, lets
 * the terms add to them and applies the mass matrix once to the total.
 */
#include "source_terms/source_term_handler.hpp"

#include <memory>
#include <tuple>

#include "common/json_utils_lookup.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"
#include "source_terms/source_term_fctry.hpp"
#include "source_terms/user_source_term.hpp"
#include "user_hook_check.hpp"
#include "user_intf.hpp"

namespace vork {

void source_term_handler_t::add_json_source_terms(const json_file& json, std::string_view path) {
  const json_file* array =
      json_find_object_list(json, path, "source terms, each an object with its type",
                            "a source term, with its type");
  if (array == nullptr) return;
  const int32_t n = static_cast<int32_t>(array->size());
  const size_t m = source_terms.size();
  // New terms go behind those already held: with 2 present and 3 entries, m is 2 and slots 2 to 4
  // are filled. Resizing once before the loop keeps the slot reference valid while an entry is
  // being set up.
  source_terms.resize(m + static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    json_file entry;
    json_extract_item_from_array(*array, i, entry);
    const json_entry_context_t where(entry);
    std::string type;
    json_get_string(entry, "type", type);
    auto& slot = source_terms[m + static_cast<size_t>(i)].source_term;
    if (trim_trailing(type) == "user") {
      // Without a hook the term would stop at its first step: said now, naming the entry.
      user_hook_needed(user->source_term, &dummy_user_source_term, entry, "type", "source term");
      init_user_source(slot, fields, *coef, *user, variable_name);
      // Done after init_user_source, which receives no window, so that the entry's times are the
      // ones that stay.
      std::tie(slot->start_time, slot->end_time) = source_term_json_window(entry);
    } else {
      source_term_factory(slot, entry, fields, *coef, variable_name);
    }
  }
}

void source_term_handler_t::add_source_term(const source_term_t& term) {
  // The caller keeps its own term. The clone still refers to the fields that term was set up with,
  // so these must be the handler's fields for its contribution to be zeroed and weighted here.
  source_terms.push_back({term.clone()});
}

void source_term_handler_t::free() {
  fields.free();
  for (auto& holder : source_terms) holder.free();
  source_terms.clear();
  source_terms.shrink_to_fit();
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

void source_term_handler_t::init_user_source(std::unique_ptr<source_term_t>& source_term,
                                             const field_list_t& rhs_fields, coef_t& c,
                                             user_t& u, std::string_view name) {
  // The slot must arrive empty; it is filled only after the new term has been set up in a local
  // pointer.
  if (source_term) vork_error("The source term slot of a user term is already allocated");
  auto term = std::make_unique<user_source_term_t>();
  term->init_from_components(rhs_fields, c, u.source_term, name);
  source_term = std::move(term);
}

// Terms add in list order, and one outside its window adds nothing. Where two terms add 2 and 3 at
// a point with B = 0.5, the field ends at 2.5; without terms it ends at 0. Since B is applied
// here, a term must add its contribution without the mass factor.
void source_term_handler_t::compute(const time_state_t& time) {
  for (int32_t i = 0; i < fields.size(); ++i) rzero(fields.x(i), fields.item_size(i));
  for (auto& holder : source_terms) {
    if (holder.source_term) holder.source_term->compute_wrapper(time);
  }
  for (int32_t i = 0; i < fields.size(); ++i) col2(fields.x(i), coef->B.data(), fields.item_size(i));
}

void source_term_handler_t::check_fields(const std::vector<std::string>& scalar_names) const {
  for (const auto& holder : source_terms) {
    if (holder.source_term) holder.source_term->check_fields(scalar_names);
  }
}

}  // namespace vork
