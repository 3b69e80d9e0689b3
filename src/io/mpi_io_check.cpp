#include "io/mpi_io_check.hpp"

#include "common/utils_error.hpp"

namespace vork {

bool mpi_io_ok(int rc, const MPI_Status* status, MPI_Datatype type, int expected) {
  if (rc != MPI_SUCCESS) return false;
  if (status == nullptr) return true;
  int count = 0;
  if (MPI_Get_count(status, type, &count) != MPI_SUCCESS) return false;
  return count == expected;
}

void mpi_io_agree(bool ok, std::string_view msg, MPI_Comm comm) {
  int failed = ok ? 0 : 1;
  MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT, MPI_LOR, comm);
  if (failed != 0) vork_error(msg);
}

void mpi_io_check(int rc, std::string_view msg, MPI_Comm comm) {
  mpi_io_agree(mpi_io_ok(rc), msg, comm);
}

void mpi_io_check(int rc, const MPI_Status& status, MPI_Datatype type, int expected,
                  std::string_view msg, MPI_Comm comm) {
  mpi_io_agree(mpi_io_ok(rc, &status, type, expected), msg, comm);
}

}  // namespace vork
