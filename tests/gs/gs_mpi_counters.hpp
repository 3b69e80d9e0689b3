#pragma once
// Counters of the MPI calls the gather-scatter exchanges make, kept by wrappers in this test
// program (through MPI's profiling interface): how many messages and collectives a rank
// started, and how many values its messages carried.
#include <cstdint>

namespace vork::test {

struct gs_mpi_counters_t {
  int64_t isend_calls = 0;
  int64_t isend_values = 0;  ///< sum of the counts of the started sends
  int64_t neighbor_alltoallv_calls = 0;
};

extern gs_mpi_counters_t gs_mpi_counters;

}  // namespace vork::test
