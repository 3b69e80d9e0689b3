#pragma once
// Decisions that every rank of every case of a job must take alike: each rank states a text,
// rank 0 of the job reads all of them and decides, and the verdict reaches every rank. A check
// that only some cases could make, or a stop that only some cases took, would leave the others
// waiting in their next collective over vork_global_comm.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vork {

/// Gathers every rank's `statement` on rank 0 of vork_global_comm (in global rank order),
/// calls `decide` there and broadcasts its verdict (empty: nothing to object to); every rank
/// returns the same verdict. Collective over vork_global_comm.
std::string job_agree(const std::string& statement,
                      const std::function<std::string(const std::vector<std::string>&)>& decide);

/// The global rank of rank 0 of this case, which tells the cases of a job apart. Collective
/// over vork_comm.
int32_t case_first_global_rank();

/// How messages name this process's case: its case file (as set by the case set-up, or "the
/// case document" without one), with " (VORK_COMM_ID n)" when the job was split by colour.
std::string case_label();
/// Sets this process's case file (empty: a case built from a document); the case set-up
/// does, before anything it sets up can stop.
void set_case_file(std::string_view file);
/// This process's case file as set, "" for a document.
const std::string& case_file_name();
/// The label of a case of the given file and colour text ("" when the job was not split).
std::string case_label_of(std::string_view file, std::string_view colour);
/// This process's VORK_COMM_ID as read at start-up, or "" when none was set.
std::string case_colour_text();

}  // namespace vork
