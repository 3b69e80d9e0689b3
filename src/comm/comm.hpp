#pragma once
// The framework's communicators and rank numbers. The world is duplicated into
// vork_global_comm, shared by all cases of a job, then split by VORK_COMM_ID into vork_comm,
// the communicator of this case on which all its collectives run.
#include <mpi.h>

#include <cstdint>

namespace vork {

extern MPI_Comm vork_comm;          // communicator of this case
extern MPI_Comm vork_global_comm;   // duplicate of the world
extern int32_t pe_rank;             // rank in vork_comm; -1 before comm_init
extern int32_t pe_size;             // ranks in vork_comm; 0 before comm_init
extern int32_t global_pe_rank;
extern int32_t global_pe_size;
extern int32_t vork_mpi_thread_provided;  // 0 single, 1 funneled, 2 serialized, 3 multiple
extern int32_t nio;

/// Starts MPI (unless running already) and sets up both communicators. Collective over the world.
void comm_init();
/// Barrier, frees both communicators, and finalises MPI when comm_init started it.
void comm_free();
/// True when the last comm_init called MPI_Init itself.
bool comm_started_mpi();

}  // namespace vork

extern "C" {
/// Same handle as vork::vork_comm under a plain symbol, for low-level backend routines.
extern MPI_Comm VORK_COMM;
void vork_comm_wrapper_init(MPI_Comm comm);

/// Adopts a communicator of a driver that runs MPI itself, in place of comm_init: both
/// framework communicators become duplicates of *comm (no split), ranks and sizes are taken
/// from them, nio is 0. MPI must be initialised and not finalised; stops when an adoption is
/// active or *comm is MPI_COMM_NULL. Collective over *comm.
void comm_init_test_f(MPI_Comm* comm);
/// Releases an adopted communicator (barrier, both duplicates freed) and resets the ranks
/// and sizes to -1 and 0; MPI stays initialised. Nothing without an active adoption.
/// Collective over the adopted communicator.
void comm_free_test(void);
}
