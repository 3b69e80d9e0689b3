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
}
