#pragma once
// A scratch folder that every rank sees (named after rank 0's process), made and removed by
// rank 0 between barriers.
#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "comm/comm.hpp"

namespace vork::test {

class shared_dir_t : public ::testing::Test {
 protected:
  void SetUp() override {
    int id = static_cast<int>(::getpid());
    MPI_Bcast(&id, 1, MPI_INT, 0, vork_comm);
    dir_ = std::filesystem::temp_directory_path() / ("vork_io_shared_" + std::to_string(id));
    if (pe_rank == 0) std::filesystem::create_directories(dir_);
    MPI_Barrier(vork_comm);
  }
  void TearDown() override {
    MPI_Barrier(vork_comm);
    if (pe_rank == 0) std::filesystem::remove_all(dir_);
    MPI_Barrier(vork_comm);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

}  // namespace vork::test
