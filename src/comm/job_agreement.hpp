#pragma once
// Decisions that every rank of every case of a job must take alike: each rank states a text,
// rank 0 of the job reads all of them and decides, and the verdict reaches every rank. A check
// that only some cases could make, or a stop that only some cases took, would leave the others
// waiting in their next collective over vork_global_comm.
#include <mpi.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/comm.hpp"

namespace vork {

/// Gathers every rank's `statement` on rank 0 of vork_global_comm (in global rank order),
/// calls `decide` there and broadcasts its verdict (empty: nothing to object to); every rank
/// returns the same verdict. Collective over vork_global_comm.
std::string job_agree(const std::string& statement,
                      const std::function<std::string(const std::vector<std::string>&)>& decide);

/// Every rank of `comm` states its fault (empty: none); when any rank has one, every rank
/// stops with the fault of the lowest such rank, which the job's report then shows once.
/// For checks that can fail on some ranks only (a rank's share of the mesh, of the memory).
/// Collective over `comm`.
void fault_agree(const std::string& fault, MPI_Comm comm = vork_comm);
/// Collective over vork_comm: stops every rank when a rank cannot hold `need` more bytes,
/// with "<what> needs <need> on rank <r>, which can hold <room>" (the lowest such rank), so a
/// setting too large for the machine is refused before its arrays are allocated.
void memory_agree(const std::string& what, double need);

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
/// For a file the case names and rank 0 does not find: " (file names are read from the
/// working directory, not from the folder <folder> of the case file)" when `name` is relative
/// and the case file lies in another folder, else empty.
std::string case_folder_note(std::string_view name);
/// The label of a case of the given file and colour text ("" when the job was not split).
std::string case_label_of(std::string_view file, std::string_view colour);
/// This process's VORK_COMM_ID as read at start-up, or "" when none was set.
std::string case_colour_text();

}  // namespace vork
