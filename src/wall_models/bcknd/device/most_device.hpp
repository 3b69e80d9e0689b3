#pragma once
// The Monin-Obukhov similarity wall law on device memory (the device form of
// most_compute_cpu). This build has no device backend: the temperature condition is checked,
// then the evaluation stops with "No device backend configured".
#include <string_view>

#include "wall_models/bcknd/cpu/stratified_wall_cpu.hpp"

namespace vork {

/// Stress and results at the wall points of w, with the temperature condition named by
/// bc_type (p.bc is not read); a bad name stops with "Neumann/Dirichlet bc not specified
/// correctly (most_device)".
void most_compute_device(const stratified_wall_t& w, const stratified_params_t& p,
                         std::string_view bc_type);

}  // namespace vork
