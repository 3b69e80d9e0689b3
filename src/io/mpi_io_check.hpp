#pragma once
// One check for the return codes of MPI-IO calls made by all ranks of a communicator together:
// the ranks agree on failure (one logical-or reduction that every rank reaches) and all stop
// with the caller's message, so no rank is left waiting in a later collective.
#include <mpi.h>

#include <string_view>

#include "comm/comm.hpp"

namespace vork {

/// True when `rc` is MPI_SUCCESS and, when `status` is given, it counts `expected` items
/// of `type`. Local.
bool mpi_io_ok(int rc, const MPI_Status* status = nullptr, MPI_Datatype type = MPI_DATATYPE_NULL,
               int expected = 0);

/// Collective over `comm`: stops on every rank with `msg` when the call failed on any rank.
void mpi_io_check(int rc, std::string_view msg, MPI_Comm comm = vork_comm);
/// As above, also requiring the transfer of `expected` items of `type` (`MPI_Get_count`).
void mpi_io_check(int rc, const MPI_Status& status, MPI_Datatype type, int expected,
                  std::string_view msg, MPI_Comm comm = vork_comm);
/// Collective over `comm`: stops on every rank with `msg` when `ok` is false on any rank.
void mpi_io_agree(bool ok, std::string_view msg, MPI_Comm comm = vork_comm);

}  // namespace vork
