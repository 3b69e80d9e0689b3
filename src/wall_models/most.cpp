/*
 * Runs the Monin-Obukhov kernel, keeps its step count and turns a vanished derivative into an
 * error.
 */
#include "wall_models/most.hpp"

#include "common/utils_error.hpp"
#include "wall_models/bcknd/cpu/most_cpu.hpp"

namespace vork {

void most_t::run_kernel(const stratified_wall_t& w, const stratified_params_t& p) {
  const most_status_t status = most_compute_cpu(w, p);
  iterations = status.iterations;
  // The call is unconditional so that ranks whose own points were solved also learn of a failure
  // elsewhere.
  if (on_any_rank(status.dfdl_zero)) vork_error("Division by zero in dfdl");
}

}  // namespace vork
