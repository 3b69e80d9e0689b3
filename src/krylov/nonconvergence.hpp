#pragma once
// The run's record of Krylov solves that did not converge: per solver name, how many and the
// worst final residual. The fluid and scalar step reports add to it; the end of the run
// reports it as warnings, so that a run whose solves stopped converging does not end as if
// nothing happened.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
/// Forgets every entry (at the start of a run).
void nonconvergence_reset();

}  // namespace vork
