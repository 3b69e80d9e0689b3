#pragma once
// The record datatypes for tests that need them when start-up has not built them (the test
// main does not): built on first use, freed again when the test program ends, before MPI
// is finalized.

namespace vork::test {

/// Builds the record datatypes unless they exist. Collective over vork_comm.
void ensure_mpi_types();

}  // namespace vork::test
