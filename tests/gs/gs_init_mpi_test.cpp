// Set-up of the operator: the communication backend chosen by VORK_GS_COMM or comm_id, the
// compute backend by bcknd_id, and the "Gather-Scatter" log section.
#include <gtest/gtest.h>
#include <mpi.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "gs/bcknd/sx/gs_sx.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_cpu.hpp"
#include "gs/gs_mpi.hpp"
#include "gs/gs_neighbour.hpp"
#include "gs_op_fixture.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

namespace vork {
namespace {

using test::gs_box_t;

// The lines of the Gather-Scatter section, indentation removed.
std::vector<std::string> gs_lines(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    line = line.substr(first);
    for (const char* head : {"Comm ", "Avg. ", "Backend "}) {
      if (line.rfind(head, 0) == 0) out.push_back(line);
    }
  }
  return out;
}

// Runs init under the given environment with the log captured; returns the section's lines
// (on rank 0; other ranks log nothing). A stop is rethrown after the log is closed.
std::vector<std::string> init_logged(gs_t& gs, const test::gs_maps_fixture_t& f,
                                     std::optional<std::string> env,
                                     std::optional<int32_t> bcknd_id = std::nullopt,
                                     std::optional<int32_t> comm_id = std::nullopt) {
  test::scoped_env e;
  e.set("VORK_GS_COMM", env);
  test::log_capture cap;
  const int32_t depth = vork_log.depth();
  try {
    gs.init(f.view(), bcknd_id, comm_id);
  } catch (const fatal_error&) {
    while (vork_log.depth() > depth) vork_log.end_section();
    gs.free();
    throw;
  }
  return gs_lines(cap.finish());
}

test::gs_maps_fixture_t small_box() {
  const gs_box_t box{3, 2, 2, 3};
  return test::gs_box_fixture(box.nx, box.ny, box.nz, box.lx, test::owner_round_robin(box),
                              pe_rank);
}

TEST(GsInit, CommBackendFromTheEnvironment) {
  const test::gs_maps_fixture_t f = small_box();
  struct case_t {
    std::optional<std::string> env;
    const char* line;
    bool neighbour;
  };
  const case_t cases[] = {
      {std::nullopt, "Comm         :          MPI", false},
      {"", "Comm         :          MPI", false},
      {"MPI", "Comm         :          MPI", false},
      {"MPI   ", "Comm         :          MPI", false},  // trailing blanks ignored
      {"NEIGHBOUR", "Comm         :   MPI neigh.", true},
      {"NEIGHBOR", "Comm         :   MPI neigh.", true},
      {"NEIGHBOR  ", "Comm         :   MPI neigh.", true},
      // Read as into a 255-character buffer: what lies beyond is not seen.
      {"MPI" + std::string(252, ' ') + "x", "Comm         :          MPI", false},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.env.has_value() ? "\"" + *c.env + "\"" : "unset");
    gs_t gs;
    const std::vector<std::string> lines = init_logged(gs, f, c.env);
    if (c.neighbour) {
      EXPECT_NE(dynamic_cast<gs_neighbour_t*>(gs.comm.get()), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<gs_mpi_t*>(gs.comm.get()), nullptr);
    }
    if (pe_rank == 0) {
      ASSERT_EQ(lines.size(), 4u);
      EXPECT_EQ(lines[0], c.line);
    }
  }
}

TEST(GsInit, UnknownCommValuesStopBeforeAnything) {
  const test::gs_maps_fixture_t f = small_box();
  for (const char* env : {"mpi", " MPI", "MPI\t", "NEIGHBOURS", "Neighbour", "   "}) {
    for (std::optional<int32_t> comm_id : {std::optional<int32_t>{}, std::optional<int32_t>{1}}) {
      SCOPED_TRACE(std::string("\"") + env + "\"" + (comm_id ? " with comm_id" : ""));
      gs_t gs;
      EXPECT_FATAL(init_logged(gs, f, env, std::nullopt, comm_id),
                   "Unknown Gather-scatter comm. backend");
      EXPECT_FALSE(gs.comm);
    }
  }
  for (int32_t comm_id : {0, 9, -1}) {
    gs_t gs;
    EXPECT_FATAL(init_logged(gs, f, std::nullopt, std::nullopt, comm_id),
                 "Unknown Gather-scatter comm. backend");
  }
}

TEST(GsInit, CommIdOverridesTheEnvironment) {
  const test::gs_maps_fixture_t f = small_box();
  {
    gs_t gs;
    const auto lines = init_logged(gs, f, "NEIGHBOUR", std::nullopt, 1);
    EXPECT_NE(dynamic_cast<gs_mpi_t*>(gs.comm.get()), nullptr);
    if (pe_rank == 0) EXPECT_EQ(lines.at(0), "Comm         :          MPI");
    EXPECT_TRUE(gs.bcknd->shared_via_host);
  }
  {
    gs_t gs;
    const auto lines = init_logged(gs, f, std::nullopt, std::nullopt, 7);
    EXPECT_NE(dynamic_cast<gs_neighbour_t*>(gs.comm.get()), nullptr);
    if (pe_rank == 0) EXPECT_EQ(lines.at(0), "Comm         :   MPI neigh.");
  }
  // The environment's device-aware choice still routes shared values off the host.
  for (const char* env : {"NCCL", "MPIGPU"}) {
    gs_t gs;
    init_logged(gs, f, env, std::nullopt, 1);
    EXPECT_FALSE(gs.bcknd->shared_via_host) << env;
  }
}

// Rank r holds a box of its own (ids offset by rank, nothing shared): 1000 local entries,
// the fourth rank 1002, so that on four ranks the average 4002 / 4 is truncated to 1000.
TEST(GsInit, AveragesAndBackendLines) {
  test::gs_maps_fixture_t f = pe_rank == 3 ? test::gs_box_fixture(2, 39, 0, 5)
                                           : test::gs_box_fixture(167, 1, 0, 3);
  for (int64_t& g : f.global_id) g += int64_t{10000000} * (pe_rank + 1);
  {
    gs_t gs;
    const auto lines = init_logged(gs, f, std::nullopt);
    ASSERT_EQ(gs.local_count, pe_rank == 3 ? 1002 : 1000);
    EXPECT_EQ(gs.shared_count, 0);
    if (pe_rank == 0) {
      const std::vector<std::string> expected = {
          "Comm         :          MPI", "Avg. internal:         1000",
          "Avg. external:            0", "Backend      :          std"};
      EXPECT_EQ(lines, expected);
    }
    EXPECT_NE(dynamic_cast<gs_cpu_t*>(gs.bcknd.get()), nullptr);
  }
  {
    gs_t gs;
    const auto lines = init_logged(gs, f, std::nullopt, 2);
    EXPECT_NE(dynamic_cast<gs_sx_t*>(gs.bcknd.get()), nullptr);
    if (pe_rank == 0) EXPECT_EQ(lines.at(3), "Backend      :           sx");
  }

  // Shared entries averaged the same way; every line 27 characters.
  const test::gs_maps_fixture_t g = small_box();
  gs_t gs;
  const auto lines = init_logged(gs, g, "NEIGHBOUR");
  int64_t local = gs.local_count, shared = gs.shared_count;
  MPI_Allreduce(MPI_IN_PLACE, &local, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &shared, 1, MPI_INT64_T, MPI_SUM, vork_comm);
  if (pe_rank == 0) {
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Avg. internal: " + fmt_int(local / pe_size, 12));
    EXPECT_EQ(lines[2], "Avg. external: " + fmt_int(shared / pe_size, 12));
    for (const std::string& l : lines) EXPECT_EQ(l.size(), 27u) << l;
  }
  if (pe_size > 1) EXPECT_GT(shared, 0);
}

TEST(GsInit, UnknownComputeBackendStopsAfterTheExchangeSetUp) {
  const test::gs_maps_fixture_t f = small_box();
  for (int32_t id : {0, 4, -2}) {
    gs_t gs;
    EXPECT_FATAL(init_logged(gs, f, std::nullopt, id), "Unknown Gather-scatter backend");
  }
  gs_t gs;
  EXPECT_FATAL(init_logged(gs, f, std::nullopt, 4), "Unknown Gather-scatter backend");
  // The operator can be built again after a stop.
  init_logged(gs, f, std::nullopt);
  EXPECT_TRUE(gs.bcknd && gs.comm);
}

}  // namespace
}  // namespace vork
