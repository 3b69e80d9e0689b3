#include "math/bcknd/device/device_mpi_reduce.hpp"

#include <mpi.h>

#include <cstdio>
#include <cstdlib>

#include "comm/comm.hpp"

namespace {

// Callers below the module level have no fatal-error path of their own: they report on
// standard error and end the process at once, without telling the other ranks.
[[noreturn]] void reduce_fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::fflush(stderr);
  std::exit(1);
}

// The element type is checked before the operation, so a call with both wrong reports the
// type.
MPI_Datatype reduce_type(int nbytes) {
  if (nbytes == 8) return MPI_DOUBLE;
  if (nbytes == 4) return MPI_FLOAT;
  reduce_fail("math/bcknd/device/device_mpi_reduce: Invalid data type)");
}

MPI_Op reduce_op(int op) {
  switch (op) {
    case 0: return MPI_SUM;
    case 1: return MPI_MAX;
    case 2: return MPI_MIN;
    default: reduce_fail("math/bcknd/device/device_mpi_reduce: Invalid reduction op)");
  }
}

}  // namespace

extern "C" {

void device_mpi_allreduce(void* send, void* recv, int count, int nbytes, int op) {
  const MPI_Datatype t = reduce_type(nbytes);
  const MPI_Op o = reduce_op(op);
  MPI_Allreduce(send, recv, count, t, o, VORK_COMM);
}

void device_mpi_allreduce_inplace(void* buf, int count, int nbytes, int op) {
  const MPI_Datatype t = reduce_type(nbytes);
  const MPI_Op o = reduce_op(op);
  MPI_Allreduce(MPI_IN_PLACE, buf, count, t, o, VORK_COMM);
}

}  // extern "C"
