/*
 * Logs the linear solver results of a fluid step and decides whether a failed solve is tolerated,
 * logged or fatal. The decision depends on a flag kept between calls, which records that some
 * earlier step converged in full.
 */
#include "fluid/fluid_aux.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/format.hpp"
#include "common/log.hpp"
#include "common/time_state.hpp"
#include "common/utils_error.hpp"
#include "krylov/nonconvergence.hpp"

namespace vork {

// Once true it stays true until fluid_step_info_reset_stabilized(), and all callers share it.
bool stabilized = false;

void fluid_step_info(const time_state_t& time, std::span<const ksp_monitor_t> ksp_results,
                     bool full_stress, std::optional<bool> strict_convergence,
                     std::optional<bool> allow_stabilization, std::optional<int32_t> pass) {
  const std::size_t count =
      full_stress ? std::min<std::size_t>(2, ksp_results.size()) : ksp_results.size();
  const bool strict = strict_convergence.value_or(false);
  const bool allow = allow_stabilization.value_or(false);

  if (pass.has_value() && *pass > 1)
    vork_log.message("Schwarz-like iteration " + fmt_int(*pass - 1, 3));

  // The first entry is read unconditionally, so ksp_results must not be empty.
  ksp_results[0].print_header();
  for (std::size_t i = 0; i < count; ++i) ksp_results[i].print_result(time.tstep);

  bool all_converged = true;
  for (std::size_t i = 0; i < count; ++i) {
    const ksp_monitor_t& r = ksp_results[i];
    const std::string name(trim_trailing(r.name_view()));
    // NaN stops the run whatever the strict and allow settings are.
    if (std::isnan(r.res_final)) vork_error("Fluid solver diverged for " + name);
    nonconvergence_stop_on_blowup(name, r.res_start, r.res_final, time.tstep);
    if (!r.converged) {
      all_converged = false;
      nonconvergence_record(name, r.res_final);
      // The message is held in a text of 79 characters.
      const std::string msg = ("Fluid solver did not converge for " + name).substr(0, 79);
      // Failures stay silent only while allow is set and no step has fully converged; they are
      // recorded either way.
      if (stabilized || !allow) {
        if (strict)
          vork_error(msg);
        else
          vork_log.message(msg);
      }
    }
  }
  // Updated after the loop, so this step's solves are judged by the earlier steps alone.
  if (!stabilized) stabilized = all_converged;
}

void fluid_step_info_reset_stabilized() { stabilized = false; }

}  // namespace vork
