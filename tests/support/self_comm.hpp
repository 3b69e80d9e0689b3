#pragma once
// Makes this rank a job of its own for the life of a scope: vork_comm becomes MPI_COMM_SELF,
// pe_rank 0 and pe_size 1; the previous values come back at its end. For tests that compare a
// run on the job's ranks with the same run on one rank.
#include <mpi.h>

#include <cstdint>

#include "comm/comm.hpp"

namespace vork::test {

class self_comm_scope {
 public:
  self_comm_scope() : comm_(vork_comm), rank_(pe_rank), size_(pe_size) {
    vork_comm = MPI_COMM_SELF;
    pe_rank = 0;
    pe_size = 1;
  }
  ~self_comm_scope() {
    vork_comm = comm_;
    pe_rank = rank_;
    pe_size = size_;
  }
  self_comm_scope(const self_comm_scope&) = delete;
  self_comm_scope& operator=(const self_comm_scope&) = delete;

 private:
  MPI_Comm comm_;
  int32_t rank_, size_;
};

}  // namespace vork::test
