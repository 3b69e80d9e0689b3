#pragma once
// Bulk Richardson stability functions at a stratified rough wall: the neutral drag and
// heat-transfer coefficients times closed-form functions of the bulk Richardson number give
// the friction velocity and the surface heat flux; the Obukhov length follows from them.
#include <cstdint>

#include "wall_models/bcknd/cpu/stratified_wall_cpu.hpp"

namespace vork {

/// Stress and results at each of the n wall points of `w`; the Obukhov length is 1e10 in the
/// neutral regime.
void richardson_compute_cpu(const stratified_wall_t& w, const stratified_params_t& p);

}  // namespace vork
