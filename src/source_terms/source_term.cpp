#include "source_terms/source_term.hpp"

#include "common/time_state.hpp"

namespace vork {

void source_term_t::compute_wrapper(const time_state_t& time) {
  if (time.t >= start_time && time.t <= end_time) compute(time);
}

void source_term_t::init_base(const field_list_t& rhs_fields, coef_t& c, double start,
                              double end) {
  coef = &c;
  start_time = start;
  end_time = end;
  fields.assign_to_list(rhs_fields);
}

void source_term_t::free_base() {
  fields.free();
  coef = nullptr;
}

void source_term_wrapper_t::free() {
  if (source_term) {
    source_term->free();
    source_term.reset();
  }
}

}  // namespace vork
