#pragma once
// The run's record of Krylov solves that did not converge: per solver name, how many and the
// worst final residual. The fluid and scalar step reports add to it; the end of the run
// reports it as warnings, so that a run whose solves stopped converging does not end as if
// nothing happened.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "krylov/krylov.hpp"

namespace vork {

struct nonconvergence_entry {
  std::string name;   // solver name, trailing blanks removed
  int64_t count = 0;  // solves that did not converge
  double worst = 0.0; // largest final residual among them
};

/// Counts one solve of `name` that did not converge with final residual `res_final`.
void nonconvergence_record(std::string_view name, double res_final);
/// The entries in the order their solvers first failed.
const std::vector<nonconvergence_entry>& nonconvergence_entries();
/// One warning per solver that failed to converge (nothing when all converged):
/// "<count> solves of <name> did not converge; worst final residual <r>".
void nonconvergence_report();
/// The largest residual a solve of a sound run may start or end with: far above the size of
/// a right-hand side even in large units (about 1e15), and soon passed by a blown-up state,
/// which grows by orders of magnitude per step. A solve reduces a blown-up start residual by
/// many orders, so both ends are judged.
inline constexpr double blown_up_residual = 1e30;
/// Stops the run when the start residual `res_start` or the final residual `res_final` of the
/// solve `name` at step `tstep` is above blown_up_residual (or infinite), naming the larger
/// one. Every rank holds the same reduced residuals and stops alike.
void nonconvergence_stop_on_blowup(std::string_view name, double res_start, double res_final,
                                   int32_t tstep);
/// Forgets every entry and the strict switch (at the start of a case's set-up).
void nonconvergence_reset();
/// Whether a solve that does not converge stops the run (case.fluid.strict_convergence; the
/// fluid sets it when it reads the key). Read by the solves outside the per-step tables.
void nonconvergence_set_strict(bool strict);
bool nonconvergence_strict();
/// The verdict on a solve outside the per-step solver tables (a base shape, a filter): when
/// `res` did not converge, counts it under `name` and logs the warning `text`, or stops the run
/// with `text` when the run asks for strict convergence. Every rank holds the same record.
void nonconvergence_judge(std::string_view name, const ksp_monitor_t& res,
                          const std::string& text);

}  // namespace vork
