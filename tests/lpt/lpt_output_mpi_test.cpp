#include <gtest/gtest.h>
#include <mpi.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "lpt/lpt_output.hpp"
#include "support/log_capture.hpp"
#include "support/scratch_dir.hpp"

using namespace vork;

// Every rank writes its own particles (rank r holds r + 1 of them, ids 100 r + j, one snapshot
// none): rank 0's file holds the rows of rank 0 first, then rank 1, ...
TEST(ParticleOutputMpi, RowsInRankOrder) {
  std::unique_ptr<test::scratch_dir> dir;
  if (pe_rank == 0) dir = std::make_unique<test::scratch_dir>("lpt_output_mpi");
  const std::string root = test::shared_scratch_name(dir.get());
  test::stdio_capture quiet;
  const int32_t n = pe_rank + 1;
  std::vector<double> data;
  for (int32_t j = 0; j < n; ++j) {
    const double col[9] = {7.0, 0.5, 100.0 * pe_rank + j, 1, 2, 3, 4, 5, 6};
    data.insert(data.end(), col, col + 9);
  }
  lpt_output_t out;
  out.init(root + "/p.csv", false, 0);
  out.write(data.data(), n);
  out.write(data.data(), pe_rank % 2 == 0 ? 0 : n);  // only the odd ranks
  out.free();
  quiet.finish();
  if (pe_rank == 0) {
    std::ifstream in(root + "/p_0.csv");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "tstep,time,particle_id,x,y,z,u,v,w");
    std::vector<std::string> ids;
    while (std::getline(in, line)) {
      std::stringstream ss(line);
      std::string step, t, id;
      std::getline(ss, step, ',');
      std::getline(ss, t, ',');
      std::getline(ss, id, ',');
      ids.push_back(id);
    }
    std::vector<std::string> want;
    for (int pass = 0; pass < 2; ++pass)
      for (int r = 0; r < pe_size; ++r) {
        if (pass == 1 && r % 2 == 0) continue;
        for (int j = 0; j <= r; ++j) {
          // fmt_general17 of whole numbers below 1e17: 17 significant digits.
          std::string s = std::to_string(100 * r + j) + ".";
          s += std::string(17 - (s.size() - 1), '0');
          want.push_back(s);
        }
      }
    EXPECT_EQ(ids, want);
  }
  MPI_Barrier(vork_comm);
}
