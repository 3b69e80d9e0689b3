#pragma once
// The per-pass solver report of the Pn/Pn step and the treatment of non-converged and
// diverged fluid solves. `stabilized` lets a run tolerate non-converged solves during its
// start-up phase when the case allows it.
#include <cstdint>
#include <optional>
#include <span>

#include "krylov/krylov.hpp"

namespace vork {

class time_state_t;

/// False at program start; latched to true at the end of the first report in which every
/// reported solve converged; cleared only by fluid_step_info_reset_stabilized. Shared by
/// every fluid of the process.
extern bool stabilized;

/// Logs the solver table of one correction pass (rows numbered by time.tstep), preceded by
/// "Schwarz-like iteration" and pass - 1 when pass > 1. With full_stress only the first two
/// records are reported and tested. A final residual that is not a number stops the run; a
/// non-converged solve is logged, or stops the run when strict_convergence is true; while
/// allow_stabilization is true and the run has not stabilized, it is passed over silently.
/// Every rank evaluates the same records, so every rank stops alike.
void fluid_step_info(const time_state_t& time, std::span<const ksp_monitor_t> ksp_results,
                     bool full_stress, std::optional<bool> strict_convergence = std::nullopt,
                     std::optional<bool> allow_stabilization = std::nullopt,
                     std::optional<int32_t> pass = std::nullopt);

/// stabilized = false. Nothing in the framework calls it.
void fluid_step_info_reset_stabilized();

}  // namespace vork
