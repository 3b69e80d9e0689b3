// The output directory of a case on several ranks: rank 0 creates it, and the partitions file
// of every rank, which each rank opens on its own right after, lands in it.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "case/counting_case.hpp"
#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "registries/registry.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"
#include "support/scratch_dir.hpp"

using namespace vork;
using namespace vork::test;
namespace fs = std::filesystem;

TEST(CaseOutputsMpi, PartitionsOfEveryRankInADirectoryNotThereBefore) {
  no_defaults_guard nd(false);
  vork_const_registry.free();
  vork_const_registry.init();
  std::unique_ptr<scratch_dir> scratch;
  if (pe_rank == 0) scratch = std::make_unique<scratch_dir>("case_outputs");
  const std::string root = shared_scratch_name(scratch.get());
  // Several fresh directories, so that a rank outrunning rank 0 shows in one of them.
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    const std::string dir = root + "/run" + std::to_string(run) + "/a/b/";
    case_t c;
    prepare_case(c, 1.0, R"("output_checkpoints": false, "output_partitions": true,
        "fluid": {"output_control": "never"})");
    c.params["case"]["output_directory"] = dir;
    int32_t failed = 0;
    std::string what;
    try {
      case_init_outputs(c);
    } catch (const fatal_error& e) {
      failed = 1;
      what = e.what();
    }
    MPI_Allreduce(MPI_IN_PLACE, &failed, 1, MPI_INT32_T, MPI_MAX, vork_comm);
    EXPECT_EQ(failed, 0) << what;
    case_free(c);
    if (failed != 0) break;
    char name[64];
    if (pe_size == 1)
      std::snprintf(name, sizeof name, "partitions.vtk");
    else
      std::snprintf(name, sizeof name, "partitions%010d.vtk", pe_rank);
    EXPECT_NE(read_file(dir + name).find("MPI_Rank"), std::string::npos) << dir + name;
    MPI_Barrier(vork_comm);
  }
  vork_const_registry.free();
  MPI_Barrier(vork_comm);  // every rank has read its file before rank 0 removes the folder
}
