#pragma once
// Counters of the reductions a solve makes, filled by the MPI wrappers defined once in
// cg_mpi_test.cpp. They record into fixed storage, so counting allocates nothing.
#include <array>

namespace vork::test {

struct mpi_counters_t {
  long allreduce = 0;           // blocking MPI_Allreduce calls
  long iallreduce = 0;          // MPI_Iallreduce calls
  long iallreduce_other = 0;    // ... of them not in place or not of count 3
  long wait = 0;                // MPI_Wait calls
  std::array<int, 512> counts{};  // counts of the first blocking calls

  void reset() { *this = mpi_counters_t{}; }
};

inline mpi_counters_t mpi_counters;

}  // namespace vork::test
