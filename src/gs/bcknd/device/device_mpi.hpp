#pragma once
// MPI on raw buffer addresses for the device-buffer exchange of gather-scatter: messages of
// bytes on VORK_COMM, their requests kept in arrays made here. Counts, byte offsets, ranks,
// tags and request positions are 4-byte integers; positions count from 0. MPI return codes
// are left to MPI's error handler.
#include <mpi.h>

#include <cstdint>

extern "C" {

/// Makes an array of n request handles, every one MPI_REQUEST_NULL, and stores its address.
void device_mpi_init_reqs(int32_t n, MPI_Request** reqs);
/// Releases the array and stores null; a null address is left alone.
void device_mpi_free_reqs(MPI_Request** reqs);
/// MPI_Isend of `nbytes` bytes from buf + offset to rank with tag; the request goes to
/// position i of reqs.
void device_mpi_isend(void* buf, int32_t offset, int32_t nbytes, int32_t rank, int32_t tag,
                      MPI_Request* reqs, int32_t i);
/// MPI_Irecv of `nbytes` bytes into buf + offset from rank with tag; the request goes to
/// position i of reqs.
void device_mpi_irecv(void* buf, int32_t offset, int32_t nbytes, int32_t rank, int32_t tag,
                      MPI_Request* reqs, int32_t i);
/// MPI_Test of request i; returns its completion flag.
int32_t device_mpi_test(MPI_Request* reqs, int32_t i);
/// Waits for the n requests.
void device_mpi_waitall(int32_t n, MPI_Request* reqs);
/// Waits for any of the n requests: stores the completed one's position and returns 1, or
/// returns 0 with *i untouched when none is active.
int32_t device_mpi_waitany(int32_t n, MPI_Request* reqs, int32_t* i);

}
