#include "mpi_types_once.hpp"

#include <gtest/gtest.h>
#include <mpi.h>

#include "comm/mpi_types.hpp"

namespace vork::test {

namespace {

// Frees whatever record datatypes are still built when the last test has run.
class free_at_end_t : public ::testing::EmptyTestEventListener {
  void OnTestProgramEnd(const ::testing::UnitTest&) override { vork_mpi_types_free(); }
};

}  // namespace

void ensure_mpi_types() {
  if (mpi_vmsh_hex != MPI_DATATYPE_NULL) return;
  vork_mpi_types_init();
  static const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new free_at_end_t);
    return true;
  }();
  (void)listening;
}

}  // namespace vork::test
