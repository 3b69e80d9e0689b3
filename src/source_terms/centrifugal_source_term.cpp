/*
 * Takes the rotation vector and the reference point from the case once, keeps them in the term,
 * and hands them with the right-hand-side fields to the CPU kernel at each compute. The JSON init
 * only parses and checks; init_from_components does the set-up for both entry points, so one of
 * them has to run before compute.
 */
#include "source_terms/centrifugal_source_term.hpp"

#include "common/utils_error.hpp"
#include "source_terms/bcknd/cpu/centrifugal_source_term_cpu.hpp"

namespace vork {

void centrifugal_source_term_t::init(json_file& json, const field_list_t& rhs_fields,
                                     coef_t& c, std::string_view) {
  const auto [start, end] = source_term_json_window_or_lookup(json);
  // Tested before the read so that an absent key stops with its own message; neither vector has a
  // default.
  if (json_find(json, "rotation_vector") == nullptr)
    vork_error("Specify rotation_vector for the centrifugal source term.");
  const auto rot = source_term_json_vector3(json, "rotation_vector",
                                            "The rotation vector should have 3 components.");
  if (json_find(json, "reference_point") == nullptr)
    vork_error("Specify reference_point for the centrifugal source term.");
  const auto ref = source_term_json_vector3(json, "reference_point",
                                            "The reference point should have 3 components.");
  init_from_components(rhs_fields, rot, ref, c, start, end);
}

void centrifugal_source_term_t::init_from_components(const field_list_t& rhs_fields,
                                                     const std::array<double, 3>& om,
                                                     const std::array<double, 3>& ref,
                                                     coef_t& c, double start, double end) {
  // Drops the state of an earlier set-up first, so the same object can be initialised again.
  free();
  init_base(rhs_fields, c, start, end);
  if (rhs_fields.size() != 3)
    vork_error("Number of fields for the centrifugal force must be 3.");
  omega = om;
  ref_point = ref;
}

void centrifugal_source_term_t::compute(const time_state_t&) {
  centrifugal_source_term_compute_cpu(omega, ref_point, fields);
}

}  // namespace vork
