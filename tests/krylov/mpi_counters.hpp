#pragma once
// Counters of the reductions a solve makes, filled by the MPI wrappers defined once in
// cg_mpi_test.cpp. They record into fixed storage, so counting allocates nothing. Also the
// allocation count for the other files of this test program.
#include <array>
#include <functional>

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

/// Allocations made while f runs (the one counter of this test program, which lives in
/// cg_mpi_test.cpp).
long counted_allocations_in(const std::function<void()>& f);

}  // namespace vork::test
