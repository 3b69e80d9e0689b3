#pragma once
// Monin-Obukhov similarity at a stratified rough wall: the bulk Richardson number picks the
// neutral, stable or convective laws, Newton's method finds the Obukhov length, and the
// stability-corrected log laws give the friction velocity and the surface heat flux.
#include <cstdint>

#include "wall_models/bcknd/cpu/stratified_wall_cpu.hpp"

namespace vork {

/// What one evaluation reports.
struct most_status_t {
  int64_t iterations = 0;   // Newton steps over all wall points
  bool dfdl_zero = false;   // a derivative below 1e-12 ended the evaluation early
};

/// Stress and results at each of the n wall points of `w`. A point whose final Obukhov
/// length lies outside [1e-6, 5e5] gets the warning "Obukhov length did not converge (MOST
/// wall model)". A vanishing derivative is not reported here: the evaluation returns with
/// dfdl_zero set (later points untouched), so that the caller can stop on every rank.
most_status_t most_compute_cpu(const stratified_wall_t& w, const stratified_params_t& p);

}  // namespace vork
