#pragma once
// What the cases of one job must agree on before the first step. Cases coupled by overset
// interfaces, or by the shared step of a variable time step, make matching collectives over
// vork_global_comm in every step: a case that ends sooner, or one that never couples, leaves
// the others waiting. So at set-up every rank states its case file, whether and how its case
// couples, and its interval and step; one agreement over vork_global_comm stops every case
// alike on a mismatch, with one message naming the cases and the values.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/json_utils.hpp"

namespace vork {

class time_state_t;
class time_step_controller_t;

/// One rank's statement.
struct case_statement_t {
  int32_t first_rank = 0;  // global rank of the case's rank 0: which case this rank runs
  std::string file;        // the case file as given ("" for a document)
  std::string source;      // its absolute path, which the ranks of one case must share
  std::string colour;      // VORK_COMM_ID as given ("" when not set)
  // Overset conditions: velocity, coupled pressure, scalar ones, the sum of their orders.
  std::array<int32_t, 4> overset{};
  bool variable_timestep = false;
  double start_time = 0.0, end_time = 0.0;
  double timestep = 0.0;                          // a fixed step
  double min_timestep = 0.0, max_timestep = 0.0;  // bounds of a variable one
};

/// The overset conditions of a case file: velocity, coupled pressure, scalar conditions and
/// the sum of their orders (case.fluid, case.scalar and case.scalars boundary conditions).
std::array<int32_t, 4> overset_signature(const json_file& params);

/// This rank's statement: the case file, the overset conditions of `params`, the interval of
/// `time` and the step settings of `steps`. Collective over vork_comm (the case's first rank).
case_statement_t case_statement(const std::string& file, const json_file& params,
                                const time_state_t& time, const time_step_controller_t& steps);

/// The verdict on the statements of every rank of the job, in global rank order: empty when
/// the cases agree, else the one message every case stops with. Checked in this order: the
/// ranks of each case name one case file; overset interfaces need a second case; all cases
/// hold overset interfaces or none, and matching ones; coupled cases (overset or a variable
/// step, in a job of several cases) share start time, end time and step or step bounds.
std::string case_coupling_verdict(const std::vector<case_statement_t>& ranks);

/// The one agreement: every rank of every case states `mine`, and all stop with the verdict
/// when there is one. Collective over vork_global_comm.
void case_coupling_agree(const case_statement_t& mine);

}  // namespace vork
