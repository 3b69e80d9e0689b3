/*
 * Forwards byte messages on raw buffer addresses to MPI, with the requests in an array that the
 * caller keeps from init to free; a request posted at position i is completed there.
 */
#include "gs/bcknd/device/device_mpi.hpp"

#include "comm/comm.hpp"

extern "C" {

void device_mpi_init_reqs(int32_t n, MPI_Request** reqs) {
  MPI_Request* r = new MPI_Request[static_cast<size_t>(n > 0 ? n : 0)];
  // Null handles count as inactive, so a wait passes over positions that were never posted.
  for (int32_t k = 0; k < n; ++k) r[k] = MPI_REQUEST_NULL;
  *reqs = r;
}

void device_mpi_free_reqs(MPI_Request** reqs) {
  delete[] *reqs;
  *reqs = nullptr;
}

void device_mpi_isend(void* buf, int32_t offset, int32_t nbytes, int32_t rank, int32_t tag,
                      MPI_Request* reqs, int32_t i) {
  MPI_Isend(static_cast<char*>(buf) + offset, nbytes, MPI_BYTE, rank, tag, VORK_COMM, &reqs[i]);
}

void device_mpi_irecv(void* buf, int32_t offset, int32_t nbytes, int32_t rank, int32_t tag,
                      MPI_Request* reqs, int32_t i) {
  MPI_Irecv(static_cast<char*>(buf) + offset, nbytes, MPI_BYTE, rank, tag, VORK_COMM, &reqs[i]);
}

int32_t device_mpi_test(MPI_Request* reqs, int32_t i) {
  int flag = 0;
  MPI_Test(&reqs[i], &flag, MPI_STATUS_IGNORE);
  return flag;
}

void device_mpi_waitall(int32_t n, MPI_Request* reqs) {
  MPI_Waitall(n, reqs, MPI_STATUSES_IGNORE);
}

int32_t device_mpi_waitany(int32_t n, MPI_Request* reqs, int32_t* i) {
  int index = MPI_UNDEFINED;
  MPI_Waitany(n, reqs, &index, MPI_STATUS_IGNORE);
  // MPI_Waitany sets each completed request to null, so repeated calls work through the batch and
  // end here.
  if (index == MPI_UNDEFINED) return 0;
  *i = index;
  return 1;
}

}
