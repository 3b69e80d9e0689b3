/*
 * Gathers curve records in two phases: init empties the object and readies the stack, add_element
 * pushes onto it, and finalize copies the contents into curve_el, after which adding is refused
 * until the next init or free.
 */
#include "mesh/curve.hpp"

#include <cstring>

#include "common/utils_error.hpp"

namespace vork {

void curve_t::add_element(int32_t el, const double (&curve_data)[12][5],
                          const int32_t (&curve_type)[12]) {
  if (finalized) vork_error("Zone already finalized");
  struct_curve_t c;
  std::memcpy(c.curve_data, curve_data, sizeof c.curve_data);
  std::memcpy(c.curve_type, curve_type, sizeof c.curve_type);
  c.el_idx = el;
  scratch.push(c);
}

void curve_t::free() {
  curve_el = {};
  scratch.free();
  size = 0;
  finalized = false;
}

void curve_t::init(std::optional<int32_t> capacity) {
  free();
  scratch.init(capacity);
}

void curve_t::finalize() {
  if (finalized) return;
  const int32_t n = scratch.size();
  const struct_curve_t* items = scratch.data();
  curve_el.assign(items, items + n);
  size = n;
  // Cleared only after the copy, since items points into the stack's storage.
  scratch.clear();
  finalized = true;
}

}  // namespace vork
