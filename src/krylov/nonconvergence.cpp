/*
 * Keeps one list of failed solves for the whole process, with one entry per solver name, and the
 * strict switch beside it. Failures are added by nonconvergence_record, directly or through
 * nonconvergence_judge, and nonconvergence_report prints them without clearing them. Only
 * nonconvergence_reset empties the list, and it also turns strict off.
 */
#include "krylov/nonconvergence.hpp"

#include <cmath>

#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {
std::vector<nonconvergence_entry> entries;
bool strict = false;
}

void nonconvergence_record(std::string_view name, double res_final) {
  // Names are compared exactly, so a solver has to be passed under the same spelling each time for
  // its failures to add up.
  for (auto& e : entries) {
    if (e.name != name) continue;
    e.count += 1;
    // An infinite residual is the worst; a NaN stops the run before it gets here.
    if (res_final > e.worst || std::isinf(res_final)) e.worst = res_final;
    return;
  }
  entries.push_back({std::string(name), 1, res_final});
}

void nonconvergence_stop_on_blowup(std::string_view name, double res_start, double res_final,
                                   int32_t tstep) {
  const bool at_end = res_final >= res_start;
  // The larger end is judged, and a tie counts as the final one: a start of 1e32 reduced to 1e5
  // still stops the run, named as the start residual.
  const double res = at_end ? res_final : res_start;
  if (!(res > blown_up_residual)) return;  // a NaN is the caller's "diverged"
  vork_error(std::string(at_end ? "The final residual " : "The start residual ") +
             strf("%.7E", res) + " of the " + std::string(name) + " solve of step " +
             std::to_string(tstep) + " is above " + strf("%.0E", blown_up_residual) +
             ": the run has blown up and its state is no longer a solution");
}

const std::vector<nonconvergence_entry>& nonconvergence_entries() { return entries; }

void nonconvergence_report() {
  for (const auto& e : entries) {
    const std::string r = fmt_sci(e.worst, 13, 7);  // residuals are not negative
    vork_log.warning(std::to_string(e.count) + (e.count == 1 ? " solve of " : " solves of ") +
                     e.name + " did not converge; worst final residual " + r);
  }
}

void nonconvergence_reset() {
  entries.clear();
  strict = false;
}

void nonconvergence_set_strict(bool s) { strict = s; }
bool nonconvergence_strict() { return strict; }

void nonconvergence_judge(std::string_view name, const ksp_monitor_t& res,
                          const std::string& text) {
  if (res.converged) return;
  // A strict run stops here, before the failure is counted or logged as a warning.
  if (strict) vork_error(text);
  nonconvergence_record(name, res.res_final);
  vork_log.warning(text);
}

}  // namespace vork
