/*
 * Moves the time integration through its start-up, raising both orders and refilling both
 * coefficient sets on each set_coeffs call; init must have sized the sets before that.
 */
#include "time_schemes/time_scheme_controller.hpp"

#include <algorithm>

#include "time_schemes/bdf_time_scheme.hpp"
#include "time_schemes/ext_time_scheme.hpp"

namespace vork {

void time_scheme_controller_t::init(int32_t time_order) {
  free();
  max_bdf_order = time_order;
  if (time_order == 1) max_extrapolation_order = 1;
  extrapolation_coeffs.init(4);
  bdf_coeffs.init(4);
}

void time_scheme_controller_t::free() {
  extrapolation_coeffs.free();
  bdf_coeffs.free();
}

void time_scheme_controller_t::set_coeffs(const double* dt) {
  bdf_order = std::min(bdf_order + 1, max_bdf_order);
  extrapolation_order = std::min(extrapolation_order + 1, max_extrapolation_order);
  bdf_time_scheme_compute_coeffs(bdf_coeffs.x(), dt, bdf_order);
  // With a time order of 2 the (BDF, extrapolation) orders run (1,1), (2,2), (2,3), so the
  // modified set starts at the third call.
  if (extrapolation_order == 3 && bdf_order == 2) {
    ext_time_scheme_compute_modified_coeffs(extrapolation_coeffs.x(), dt);
  } else {
    ext_time_scheme_compute_coeffs(extrapolation_coeffs.x(), dt, extrapolation_order);
  }
}

}  // namespace vork
