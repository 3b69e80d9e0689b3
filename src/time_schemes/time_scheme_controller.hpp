#pragma once
// The coefficients of the time integration for the current step: one backward-difference set
// and one extrapolation set, whose orders rise by one per step during start-up until they
// reach their maxima. The loop calls set_coeffs once per step, before the fluid and the
// scalars read the coefficients.
//
// Positions: bdf(0) belongs to the new level n+1 and bdf(k) to level n+1-k; ext(k) weights
// level n-k (ext(0) the newest known level n). Both sets hold four entries, 0 beyond the
// order.
#include <cstdint>

#include "math/vector.hpp"

namespace vork {

class time_scheme_controller_t {
 public:
  vector_t extrapolation_coeffs;
  vector_t bdf_coeffs;
  int32_t bdf_order = 0;  // 0: no coefficients set yet (the very first step)
  int32_t extrapolation_order = 0;
  int32_t max_extrapolation_order = 3;
  int32_t max_bdf_order = 0;

  time_scheme_controller_t() = default;
  time_scheme_controller_t(const time_scheme_controller_t&) = delete;
  time_scheme_controller_t& operator=(const time_scheme_controller_t&) = delete;
  ~time_scheme_controller_t() { free(); }

  /// free(), then the time order as the highest BDF order (a time order of 1 also caps the
  /// extrapolation at 1) and both sets as four zeros. The current orders are kept.
  void init(int32_t time_order);
  /// Releases both sets; the orders stay.
  void free();
  /// Raises both orders by one (up to their maxima) and recomputes both sets from the step
  /// sizes dt (dt[0] the step being taken). With BDF order 2 the three-level extrapolation is
  /// the modified set. A time order outside 1..3 stops in the BDF generator.
  void set_coeffs(const double* dt);

  /// Backward-difference coefficient of level n+1-k.
  double bdf(int32_t k) const { return bdf_coeffs.x()[k]; }
  /// Extrapolation weight of level n-k.
  double ext(int32_t k) const { return extrapolation_coeffs.x()[k]; }
};

}  // namespace vork
