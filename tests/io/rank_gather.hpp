#pragma once
// Values of every rank, for tests that compare a distributed result in global terms.
#include <mpi.h>

#include <cstdint>
#include <vector>

#include "comm/comm.hpp"

namespace vork::test {

/// Every rank's values, in rank order, on every rank.
inline std::vector<int64_t> all_ranks(const std::vector<int64_t>& mine) {
  int n = static_cast<int>(mine.size());
  std::vector<int> counts(static_cast<size_t>(pe_size)), displs(static_cast<size_t>(pe_size));
  MPI_Allgather(&n, 1, MPI_INT, counts.data(), 1, MPI_INT, vork_comm);
  int total = 0;
  for (int r = 0; r < pe_size; ++r) {
    displs[static_cast<size_t>(r)] = total;
    total += counts[static_cast<size_t>(r)];
  }
  std::vector<int64_t> all(static_cast<size_t>(total));
  MPI_Allgatherv(mine.data(), n, MPI_INT64_T, all.data(), counts.data(), displs.data(),
                 MPI_INT64_T, vork_comm);
  return all;
}

/// The sum over the ranks.
inline int64_t sum_ranks(int64_t v) {
  MPI_Allreduce(MPI_IN_PLACE, &v, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  return v;
}

}  // namespace vork::test
