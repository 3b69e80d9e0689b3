/*
 * Hands the wall arrays and constants to the bulk Richardson kernel, which has no status to
 * report.
 */
#include "wall_models/richardson.hpp"

#include "wall_models/bcknd/cpu/richardson_cpu.hpp"

namespace vork {

void richardson_t::run_kernel(const stratified_wall_t& w, const stratified_params_t& p) {
  richardson_compute_cpu(w, p);
}

}  // namespace vork
