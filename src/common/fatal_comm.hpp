#pragma once
// The communicator over which the ranks of a job stop together (see fatal in utils_error):
// attached when the framework's communicators are set up, released before MPI ends.
#include <mpi.h>

namespace vork {

/// Takes a duplicate of `world` (all ranks of the job) for fatal stops. Collective over it.
/// `release` (when given) frees what MPI would report as leaked when the ranks leave it
/// together after a stop (the framework's datatypes).
void fatal_comm_attach(MPI_Comm world, void (*release)() = nullptr);
/// Frees that duplicate; fatal stops end the process alone afterwards. Collective.
void fatal_comm_release();

}  // namespace vork
