/*
 * Turns findings made on single ranks into decisions shared by a whole communicator, so that no
 * rank stops or branches alone. Faults are settled by a minimum over rank numbers and a broadcast
 * of the winning text, while free-form statements are gathered on rank 0, judged there and
 * answered with a broadcast verdict. The memory check measures locally and then hands its result
 * to the fault path. The case labels draw on one process-wide file name, which stays empty until
 * it is set.
 */
#include "comm/job_agreement.hpp"

#include <mpi.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "comm/comm.hpp"
#include "common/env.hpp"
#include "common/system.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {
std::string label_file;
}  // namespace

void fault_agree(const std::string& fault, MPI_Comm comm) {
  int rank = 0, size = 0;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &size);
  // A rank without a fault bids the communicator size, which no rank number reaches. With 4 ranks
  // and faults on 1 and 3 the bids are 4, 1, 4, 3, so rank 1's text wins; a minimum of 4 would
  // mean no fault at all.
  int first = fault.empty() ? size : rank;
  MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT, MPI_MIN, comm);
  if (first == size) return;
  int n = rank == first ? static_cast<int>(fault.size()) : 0;
  // The length goes first because the other ranks must size their buffer before the text arrives.
  MPI_Bcast(&n, 1, MPI_INT, first, comm);
  std::string msg = rank == first ? fault : std::string(static_cast<std::size_t>(n), ' ');
  MPI_Bcast(msg.data(), n, MPI_CHAR, first, comm);
  vork_error(msg);
}

void memory_agree(const std::string& what, double need) {
  // The ranks of one node share its memory. Counted at every call, over the communicator of
  // this call: a count kept from the first call would make that first call collective over
  // whichever communicator was current then, and a later call over another one would leave the
  // ranks that had not made it waiting for those that had.
  MPI_Comm node = MPI_COMM_NULL;
  // Stays 1 when the split does not succeed, so the rank then counts as the sole user of its
  // memory.
  int n = 1;
  if (MPI_Comm_split_type(vork_comm, MPI_COMM_TYPE_SHARED, pe_rank, MPI_INFO_NULL, &node) ==
      MPI_SUCCESS) {
    MPI_Comm_size(node, &n);
    MPI_Comm_free(&node);
  }
  const auto sharers = static_cast<int32_t>(n);
  const int64_t room = system_memory_available(sharers);
  std::string fault;
  // A negative room raises no fault, whatever the need.
  if (room >= 0 && need > static_cast<double>(room))
    fault = what + " needs " + system_bytes_text(need) + " on rank " + std::to_string(pe_rank) +
            ", which can hold " + system_bytes_text(static_cast<double>(room));
  // Reached with an empty fault too, since the ranks that have room must still join the reduction.
  fault_agree(fault);
}

std::string job_agree(const std::string& statement,
                      const std::function<std::string(const std::vector<std::string>&)>& decide) {
  int rank = 0, size = 0;
  MPI_Comm_rank(vork_global_comm, &rank);
  MPI_Comm_size(vork_global_comm, &size);
  int len = static_cast<int>(statement.size());
  std::vector<int> lens(rank == 0 ? static_cast<std::size_t>(size) : 0);
  MPI_Gather(&len, 1, MPI_INT, lens.data(), 1, MPI_INT, 0, vork_global_comm);
  // Empty away from rank 0, where MPI ignores the receive arguments of a gather.
  std::vector<int> at(lens.size());
  std::string all;
  if (rank == 0) {
    int64_t total = 0;
    for (std::size_t r = 0; r < lens.size(); ++r) {
      // Each text starts where the previous ones end: lengths 3, 0, 5 give offsets 0, 3, 3 and a
      // total of 8, and the silent rank gets an empty string below.
      at[r] = static_cast<int>(total);
      total += lens[r];
    }
    all.resize(static_cast<std::size_t>(total));
  }
  MPI_Gatherv(statement.data(), len, MPI_CHAR, all.data(), lens.data(), at.data(), MPI_CHAR, 0,
              vork_global_comm);
  std::string verdict;
  if (rank == 0) {
    std::vector<std::string> each(lens.size());
    for (std::size_t r = 0; r < lens.size(); ++r)
      each[r] = all.substr(static_cast<std::size_t>(at[r]), static_cast<std::size_t>(lens[r]));
    verdict = decide(each);
  }
  int vlen = static_cast<int>(verdict.size());
  MPI_Bcast(&vlen, 1, MPI_INT, 0, vork_global_comm);
  verdict.resize(static_cast<std::size_t>(vlen));
  MPI_Bcast(verdict.data(), vlen, MPI_CHAR, 0, vork_global_comm);
  return verdict;
}

int32_t case_first_global_rank() {
  int32_t first = global_pe_rank;
  // Communicators without a common rank cannot share this minimum, which is what makes it usable
  // as a case's identity.
  MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT32_T, MPI_MIN, vork_comm);
  return first;
}

std::string case_colour_text() {
  const std::optional<int32_t> colour = env_get_int("VORK_COMM_ID");
  // Tests whether a value is present, not its size, so colour 0 still gives "0".
  return colour ? std::to_string(*colour) : std::string();
}

std::string case_label_of(std::string_view file, std::string_view colour) {
  std::string label = file.empty() ? std::string("the case document") : std::string(file);
  if (!colour.empty()) label += " (VORK_COMM_ID " + std::string(colour) + ")";
  return label;
}

std::string case_label() { return case_label_of(label_file, case_colour_text()); }

void set_case_file(std::string_view file) { label_file = std::string(file); }

const std::string& case_file_name() { return label_file; }

std::string case_folder_note(std::string_view name) {
  // A case file in another folder often names its files from there.
  const std::filesystem::path case_dir = std::filesystem::path(label_file).parent_path();
  // For a case file "run/a" the folder is "run" and a relative name gets the note; for plain "a"
  // the folder is empty and there is nothing to explain.
  if (case_dir.empty() || !std::filesystem::path(name).is_relative()) return "";
  return " (file names are read from the working directory, not from the folder " +
         case_dir.string() + " of the case file)";
}

}  // namespace vork
