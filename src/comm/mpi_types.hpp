#pragma once
// Committed MPI datatypes of the binary file records (vmsh, re2, STL) and the byte sizes of
// the basic MPI types. Files are opened with the default (native) view, so each datatype is
// also the record's layout in the file: its fields back to back, in native byte order.
// The record types themselves live beside their formats in io/format/.
#include <mpi.h>

#include <cstdint>

#include "io/format/re2.hpp"
#include "io/format/stl.hpp"
#include "io/format/vmsh.hpp"

namespace vork {

extern MPI_Datatype mpi_vmsh_hex;        // vmsh_hex_t, 228 bytes in the file
extern MPI_Datatype mpi_vmsh_quad;       // vmsh_quad_t, 116
extern MPI_Datatype mpi_vmsh_zone;       // vmsh_zone_t, 36
extern MPI_Datatype mpi_vmsh_curve;      // vmsh_curve_el_t, 532
extern MPI_Datatype mpi_re2v1_data_xyz;  // re2v1_xyz_t, 100
extern MPI_Datatype mpi_re2v1_data_xy;   // re2v1_xy_t, 36
extern MPI_Datatype mpi_re2v1_data_cv;   // re2v1_curve_t, 32
extern MPI_Datatype mpi_re2v1_data_bc;   // re2v1_bc_t, 32
extern MPI_Datatype mpi_re2v2_data_xyz;  // re2v2_xyz_t, 200
extern MPI_Datatype mpi_re2v2_data_xy;   // re2v2_xy_t, 72
extern MPI_Datatype mpi_re2v2_data_cv;   // re2v2_curve_t, 64
extern MPI_Datatype mpi_re2v2_data_bc;   // re2v2_bc_t, 64
extern MPI_Datatype mpi_stl_header;      // stl_hdr_t, 84
extern MPI_Datatype mpi_stl_triangle;    // stl_triangle_t, 50

// Byte sizes of the basic types, for file offsets.
extern int32_t mpi_real_size;              // MPI_FLOAT
extern int32_t mpi_double_precision_size;  // MPI_DOUBLE
extern int32_t mpi_character_size;         // MPI_CHAR
extern int32_t mpi_integer_size;           // MPI_INT
extern int32_t mpi_real_prec_size;         // the working precision, MPI_DOUBLE

/// Builds and commits all record datatypes, sets the sizes, then a barrier on vork_comm.
/// Collective (through the barrier); once per process, after the communicator exists.
void vork_mpi_types_init();
/// Frees the record datatypes (handles become MPI_DATATYPE_NULL). Local.
void vork_mpi_types_free();

}  // namespace vork
