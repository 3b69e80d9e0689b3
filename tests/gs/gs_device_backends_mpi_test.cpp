// The device exchanges of gather-scatter across ranks: the request functions on host
// buffers, the stop of the device-buffer MPI exchange in the operator's set-up and its
// strategy choice, and the receive positions that the SHMEM exchange hands its peers.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "gs/bcknd/device/device_mpi.hpp"
#include "gs/bcknd/device/gs_device_mpi.hpp"
#include "gs/bcknd/device/gs_device_shmem.hpp"
#include "gs/gather_scatter.hpp"
#include "gs_device_fixture.hpp"
#include "gs_op_fixture.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

namespace vork {
namespace {

using test::gs_init_outcome;
using test::has_line;

test::gs_maps_fixture_t split_box() {
  const test::gs_box_t box{3, 2, 2, 3};
  return test::gs_box_fixture(box.nx, box.ny, box.nz, box.lx, test::owner_round_robin(box),
                              pe_rank);
}

// Ranks 0 and 1 talk, the others wait at the barrier.
TEST(DeviceMpiCalls, MoveBytesAtTheirOffsetsWithTheTagUnchanged) {
  if (pe_size < 2) GTEST_SKIP() << "needs 2 ranks";
  MPI_Request* reqs = nullptr;
  device_mpi_init_reqs(3, &reqs);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(reqs[k], MPI_REQUEST_NULL);
  if (pe_rank == 0) {
    unsigned char out[64];
    for (int k = 0; k < 64; ++k) out[k] = static_cast<unsigned char>(k);
    device_mpi_isend(out, 16, 24, 1, 7, reqs, 2);
    device_mpi_isend(out, 40, 3, 1, 9, reqs, 0);
    device_mpi_waitall(3, reqs);
    // A reply through a plain send, received with the request functions.
    const int32_t reply[2] = {11, 12};
    MPI_Send(reply, 8, MPI_BYTE, 1, 5, VORK_COMM);
  } else if (pe_rank == 1) {
    std::vector<unsigned char> in(64, 0xff);
    device_mpi_irecv(in.data(), 8, 24, 0, 7, reqs, 1);
    int32_t i = -1;
    EXPECT_EQ(device_mpi_waitany(3, reqs, &i), 1);
    EXPECT_EQ(i, 1);  // the position of the completed request
    for (int k = 0; k < 64; ++k) {
      const unsigned char want = k >= 8 && k < 32 ? static_cast<unsigned char>(k + 8) : 0xff;
      EXPECT_EQ(in[k], want) << k;
    }
    i = -1;
    EXPECT_EQ(device_mpi_waitany(3, reqs, &i), 0);  // no active request left
    EXPECT_EQ(i, -1);
    // The second message carries tag 9 as given.
    MPI_Status st;
    unsigned char three[3];
    MPI_Recv(three, 3, MPI_BYTE, 0, MPI_ANY_TAG, VORK_COMM, &st);
    EXPECT_EQ(st.MPI_TAG, 9);
    EXPECT_EQ(three[0], 40);

    int32_t reply[3] = {0, 0, 0};
    device_mpi_irecv(reply, 4, 8, 0, 5, reqs, 0);
    while (device_mpi_test(reqs, 0) == 0) {
    }
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(reply[1], 11);
    EXPECT_EQ(reply[2], 12);
  }
  device_mpi_free_reqs(&reqs);
  EXPECT_EQ(reqs, nullptr);
  MPI_Barrier(vork_comm);
}

// VORK_GS_COMM=MPIGPU stops the operator's set-up on every rank alike, before any message,
// naming what the build lacks (it used to stop inside the strategy timing with a device
// lookup error on some ranks' arrays).
TEST(GsDeviceMpi, MpigpuStopsTheSetUpOnEveryRank) {
  const test::gs_maps_fixture_t f = split_box();
  for (const char* strategy : {"2", static_cast<const char*>(nullptr)}) {
    gs_t gs;
    std::map<std::string, std::optional<std::string>> env = {{"VORK_GS_COMM", "MPIGPU"}};
    env["VORK_GS_STRTGY"] = strategy ? std::optional<std::string>(strategy) : std::nullopt;
    const test::gs_init_outcome_t o = gs_init_outcome(gs, f, env);
    ASSERT_TRUE(o.stop.has_value());
    EXPECT_EQ(*o.stop, "Vork was not built with device MPI support");
    if (pe_rank == 0) EXPECT_TRUE(has_line(o.log, "Comm         :   Device MPI")) << o.log;
    gs.free();
  }
  MPI_Barrier(vork_comm);
}

// The strategy choice of the device-buffer exchange, on an exchange set up by hand: the
// environment's value, checked and logged, else the timing, which stops at the device copy
// of its work array in this build.
TEST(GsDeviceMpi, StrategyFromTheEnvironment) {
  const test::gs_maps_fixture_t f = split_box();
  gs_device_mpi_t comm;
  comm.init_dofs();
  stack_i4_t s, r;
  s.init();
  r.init();
  comm.init(s, r);
  gs_t gs;
  auto choose = [&](std::optional<std::string> value) {
    test::scoped_env e;
    e.set("VORK_GS_STRTGY", value);
    gs_device_mpi_choose_strategy(gs, comm, std::max(f.npts, 1));
  };
  struct case_t {
    const char* value;
    const char* stop;
  };
  const case_t bad[] = {
      {"5", "Invalid gs sync strtgy"},
      {"0", "Invalid gs sync strtgy"},
      {"-1", "Invalid gs sync strtgy"},
      {"two", "Environment variable VORK_GS_STRTGY is not an integer: two"},
      {"2.5", "Environment variable VORK_GS_STRTGY is not an integer: 2.5"},
  };
  for (const case_t& c : bad) {
    SCOPED_TRACE(c.value);
    EXPECT_FATAL(choose(c.value), c.stop);
  }
  struct good_t {
    const char* value;
    int32_t strategy;
    const char* line;
  };
  const good_t good[] = {{"1", 0, "Env. strtgy  :         [00]"},
                         {"2", 1, "Env. strtgy  :         [01]"},
                         {"  3", 2, "Env. strtgy  :         [10]"},  // free-form read
                         {"4", 3, "Env. strtgy  :         [11]"}};
  for (const good_t& c : good) {
    SCOPED_TRACE(c.value);
    test::log_capture cap;
    choose(c.value);
    const std::string log = cap.finish();
    EXPECT_EQ(comm.sync_strategy, c.strategy);
    if (pe_rank == 0) EXPECT_TRUE(has_line(log, c.line)) << log;
  }
  EXPECT_FATAL(choose(std::nullopt),
               "Attempting to associate to a null device pointer for a non-empty array");
  comm.free();
  MPI_Barrier(vork_comm);
}

// The NVSHMEM layout, chosen by argument, completes its set-up inside the operator's; its
// exchanges stop at the lookup of the shared values.
TEST(GsDeviceShmem, OperatorSetUpCompletes) {
  const test::gs_maps_fixture_t f = split_box();
  gs_t gs;
  const test::gs_init_outcome_t o =
      gs_init_outcome(gs, f, {{"VORK_GS_COMM", std::nullopt}}, std::nullopt, 4);
  ASSERT_FALSE(o.stop.has_value()) << *o.stop;
  if (pe_rank == 0) EXPECT_TRUE(has_line(o.log, "Comm         :      NVSHMEM")) << o.log;
  auto* comm = dynamic_cast<gs_device_shmem_t*>(gs.comm.get());
  ASSERT_NE(comm, nullptr);
  EXPECT_TRUE(gs.bcknd->shared_via_host);
  // Every peer expects this rank's message where the peer's receive record says.
  for (int32_t s : comm->send_record.remote_starts) EXPECT_GE(s, 0);
  std::vector<double> u(static_cast<size_t>(f.npts), 1.0);
  if (pe_size > 1) {
    EXPECT_FATAL(gs.op_vector(u.data(), f.npts, 1), "Array not associated with device");
  }
  MPI_Barrier(vork_comm);
}

// Builds a SHMEM exchange from per-peer point counts (recv[i] points from peers[i], send[i]
// to it; the points are 0, 1, ...).
void build_shmem(gs_device_shmem_t& c, const std::vector<int32_t>& peers,
                 const std::vector<int32_t>& send, const std::vector<int32_t>& recv) {
  c.init_dofs();
  stack_i4_t s, r;
  s.init();
  r.init();
  for (size_t i = 0; i < peers.size(); ++i) {
    for (int32_t k = 0; k < send[i]; ++k) c.send_points[peers[i]].push(k);
    for (int32_t k = 0; k < recv[i]; ++k) c.recv_points[peers[i]].push(k);
    s.push(peers[i]);
    r.push(peers[i]);
  }
  c.init(s, r);
}

TEST(GsDeviceShmem, RemoteStartsOnFourRanks) {
  if (pe_size != 4) GTEST_SKIP() << "needs 4 ranks";
  // Rank 0 receives 4, 6 and 2 points from ranks 1, 2, 3. Rank 1 also lists rank 2, which
  // does not list rank 1 and so receives nothing from it.
  gs_device_shmem_t c;
  switch (pe_rank) {
    case 0:
      build_shmem(c, {1, 2, 3}, {1, 1, 1}, {4, 6, 2});
      break;
    case 1:
      build_shmem(c, {0, 2}, {4, 3}, {1, 5});
      break;
    case 2:
      build_shmem(c, {0}, {6}, {1});
      break;
    default:
      build_shmem(c, {0}, {2}, {1});
      break;
  }
  if (pe_rank == 0) {
    EXPECT_EQ(c.recv_record.peer_starts, (std::vector<int32_t>{0, 4, 10}));
    EXPECT_EQ(c.send_record.remote_starts, (std::vector<int32_t>{0, 0, 0}));
  } else if (pe_rank == 1) {
    EXPECT_EQ(c.send_record.remote_starts, (std::vector<int32_t>{0, -1}));
  } else {
    EXPECT_EQ(c.send_record.remote_starts, (std::vector<int32_t>{pe_rank == 2 ? 4 : 10}));
  }
  for (int32_t s : c.recv_record.remote_starts) EXPECT_EQ(s, -1);
  EXPECT_EQ(c.recv_record.max_point_total, 12);
  EXPECT_EQ(c.send_record.max_point_total, 7);
  c.free();
}

// A rank without peers joins the collectives of the set-up, so the others complete.
TEST(GsDeviceShmem, RanksWithoutPeersJoinTheCollectives) {
  if (pe_size < 2) GTEST_SKIP() << "needs 2 ranks";
  gs_device_shmem_t c;
  if (pe_size >= 3 && pe_rank < 2) {
    build_shmem(c, {1 - pe_rank}, {3 + pe_rank}, {4 - pe_rank});
    EXPECT_EQ(c.send_record.remote_starts, (std::vector<int32_t>{0}));
  } else {
    build_shmem(c, {}, {}, {});
    EXPECT_EQ(c.recv_record.point_total, 0);
    EXPECT_TRUE(c.send_record.remote_starts.empty());
  }
  EXPECT_EQ(c.send_record.max_point_total, pe_size >= 3 ? 4 : 0);
  EXPECT_EQ(c.recv_record.max_point_total, pe_size >= 3 ? 4 : 0);
  c.free();
}

}  // namespace
}  // namespace vork
