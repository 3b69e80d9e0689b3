// The gather-scatter backends this build cannot run: the exchanges whose library is absent,
// the device compute backend, and the device exchanges (set-up on one rank, host helpers).
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "device/device.hpp"
#include "gs/bcknd/device/device_mpi.hpp"
#include "gs/bcknd/device/device_nccl.hpp"
#include "gs/bcknd/device/gs_device.hpp"
#include "gs/bcknd/device/gs_device_mpi.hpp"
#include "gs/bcknd/device/gs_device_nccl.hpp"
#include "gs/bcknd/device/gs_device_peers.hpp"
#include "gs/bcknd/device/gs_device_shmem.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_caf.hpp"
#include "gs/gs_shmem.hpp"
#include "gs/gs_utofu.hpp"
#include "gs_device_fixture.hpp"
#include "support/child.hpp"
#include "support/fatal.hpp"

namespace vork {
namespace {

using test::gs_init_outcome;
using test::has_line;

test::gs_maps_fixture_t small_box() { return test::gs_box_fixture(3, 2, 2, 3); }

// Stacks of per-rank point lists for the records: lists[r] are the points of rank r.
std::vector<stack_i4_t> point_stacks(const std::vector<std::vector<int32_t>>& lists) {
  // One stack per rank, each initialised before its first push. A rank with an empty list still
  // gets an initialised, empty stack, so the result can be indexed by any rank of the input.
  std::vector<stack_i4_t> s(lists.size());
  for (size_t r = 0; r < lists.size(); ++r) {
    s[r].init();
    for (int32_t p : lists[r]) s[r].push(p);
  }
  return s;
}

// Keeps order and duplicates: {0, 0} gives two positions that both name rank 0, which the device
// MPI test below relies on.
stack_i4_t rank_stack(const std::vector<int32_t>& ranks) {
  stack_i4_t s;
  s.init();
  for (int32_t r : ranks) s.push(r);
  return s;
}

// ---------------------------------------------------------------------------------------
// Exchanges whose library is absent

TEST(GsUnavailable, SelectingOneLogsItsLineThenStopsInInit) {
  const test::gs_maps_fixture_t f = small_box();
  struct case_t {
    const char* env;
    const char* line;
    const char* stop;
  };
  // Each row pairs the value of VORK_GS_COMM with the log line that must appear before the stop
  // and with the exact stop text, compared in full.
  const case_t cases[] = {
      {"SHMEM", "Comm         :    OpenSHMEM", "Vork was not built with OpenSHMEM support"},
      {"CAF", "Comm         :          CAF",
       "Vork was not built with coarray support; rebuild with a coarray-capable compiler"},
      {"UTOFU", "Comm         :        uTofu",
       "uTofu support not built; reconfigure with --with-utofu"},
      {"NCCL", "Comm         :         NCCL", "Vork was not built with NCCL support"},
      {"MPIGPU", "Comm         :   Device MPI", "Vork was not built with device MPI support"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.env);
    gs_t gs;
    const test::gs_init_outcome_t o = gs_init_outcome(gs, f, {{"VORK_GS_COMM", c.env}});
    // An assertion rather than an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(o.stop.has_value());
    EXPECT_EQ(*o.stop, c.stop);
    EXPECT_TRUE(has_line(o.log, c.line)) << o.log;
    // Stopped before the compute backend: nothing of it was logged or made.
    EXPECT_EQ(o.log.find("Backend"), std::string::npos);
    EXPECT_FALSE(gs.bcknd);
    // The set-up was cut short, so this also runs free on an object without a compute backend.
    gs.free();
  }
}

TEST(GsUnavailable, CoarrayAndUtofuStopWhenUsedShmemDoesNothing) {
  double u[4] = {1, 2, 3, 4};
  struct case_t {
    std::unique_ptr<gs_comm_t> comm;
    const char* use_text;  // null: every operation does nothing
  };
  // The null text of the last row selects the other branch below: that exchange accepts each call
  // and returns, where the first two stop.
  case_t cases[] = {{std::make_unique<gs_caf_t>(), "Vork was not built with coarray support"},
                    {std::make_unique<gs_utofu_t>(), "uTofu support not built"},
                    {std::make_unique<gs_shmem_t>(), nullptr}};
  for (case_t& c : cases) {
    gs_comm_t& comm = *c.comm;
    comm.init_dofs();
    EXPECT_FALSE(comm.supports_vector);
    // Starting a receive stops in none of the three. The two that refuse to work do so in the send
    // or the wait, for scalar and vector calls alike.
    comm.nbrecv(0);
    comm.nbrecv_vec(0, 3);
    if (c.use_text != nullptr) {
      SCOPED_TRACE(c.use_text);
      EXPECT_FATAL(comm.nbsend(u, 4, 0, nullptr, nullptr), c.use_text);
      EXPECT_FATAL(comm.nbwait(u, 4, 1, nullptr), c.use_text);
      EXPECT_FATAL(comm.nbsend_vec(u, 1, 3, 0, nullptr, nullptr), c.use_text);
      EXPECT_FATAL(comm.nbwait_vec(u, 1, 3, 1, nullptr), c.use_text);
    } else {
      comm.nbsend(u, 4, 0, nullptr, nullptr);
      comm.nbwait(u, 4, 1, nullptr);
      comm.nbsend_vec(u, 1, 3, 0, nullptr, nullptr);
      comm.nbwait_vec(u, 1, 3, 1, nullptr);
    }
    // Holds for both kinds: a call that stops has not touched the field before stopping, and a
    // call that does nothing leaves the local values as they were.
    EXPECT_EQ(u[0], 1.0);
    EXPECT_EQ(u[3], 4.0);
    // free releases the lists, and is harmless twice.
    comm.free();
    EXPECT_TRUE(comm.send_points.empty());
    comm.free();
  }
}

TEST(GsUnavailable, ShmemBufferRecord) {
  gs_shmem_buf_t b;
  b.free();  // never initialised
  EXPECT_FATAL(b.init(), "Vork was not built with OpenSHMEM support");
  // Since init stops, the fields are filled by hand to give free something to clear. The sum below
  // would be at least 10 if n and total kept their values of 3 and 7.
  b.ndofs.assign(3, 1);
  b.n = 3;
  b.total = 7;
  b.free();
  EXPECT_TRUE(b.ndofs.empty());
  EXPECT_EQ(b.n + b.total + b.max_total, 0);
}

// ---------------------------------------------------------------------------------------
// Device compute backend

TEST(GsDevice, SelectedByCodeThreeAndLoggedAsDevice) {
  const test::gs_maps_fixture_t f = small_box();
  gs_t gs;
  // The last argument is the code of the compute backend. The exchange gets no value from the
  // environment here, so the set-up runs through to the backend.
  const test::gs_init_outcome_t o = gs_init_outcome(gs, f, {{"VORK_GS_COMM", std::nullopt}}, 3);
  ASSERT_FALSE(o.stop.has_value()) << *o.stop;
  EXPECT_TRUE(has_line(o.log, "Backend      :       device")) << o.log;
  // Checks the width of the expected text itself: 13 characters up to the colon, the colon, 7
  // blanks and the 6 letters of the name make 27.
  EXPECT_EQ(std::string("Backend      :       device").size(), 27u);
  // The cast yields null for any other backend type, so the assertion below confirms the type as
  // well as the existence of the backend.
  auto* dev = dynamic_cast<gs_device_t*>(gs.bcknd.get());
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->local_count, gs.local_count);
  EXPECT_EQ(dev->shared_count, gs.shared_count);
  EXPECT_TRUE(dev->shared_via_host);
  // Every operation reaches the device lookup of the field array, which has no copy.
  std::vector<double> u(static_cast<size_t>(f.npts), 1.0);
  EXPECT_FATAL(gs.op_vector(u.data(), f.npts, 1), "Array not associated with device");
}

TEST(GsDevice, InitTakesTheGlobalQueueFreeForgetsIt) {
  // The queue is global to the process, so it is saved here and put back on the last line. The
  // checks in between are expectations, which do not leave the test on failure, so a failed one
  // still reaches the restore.
  void* const saved = glb_cmd_queue;
  int queue = 0;
  glb_cmd_queue = &queue;
  gs_device_t b;
  // Set to the opposite of what is expected, so that the check after init shows that init sets the
  // flag and does not merely leave it alone.
  b.shared_via_host = false;
  b.init(10, 4, 2, 1);
  EXPECT_EQ(b.exchange_stream, &queue);
  EXPECT_TRUE(b.shared_via_host);
  EXPECT_EQ(b.local_count, 10);
  EXPECT_EQ(b.shared_count, 4);
  // Although the counts are non-zero, init creates no device copies: all ten pointers are still
  // null afterwards.
  for (void* d : {b.local_values_d, b.local_points_d, b.local_indices_d, b.shared_values_d,
                  b.shared_points_d, b.shared_indices_d, b.local_run_len_d, b.shared_run_len_d,
                  b.local_run_off_d, b.shared_run_off_d}) {
    EXPECT_EQ(d, nullptr);
  }
  // free right after init, and again.
  for (int k = 0; k < 2; ++k) {
    b.free();
    EXPECT_EQ(b.local_count, 0);
    EXPECT_EQ(b.shared_count, 0);
    EXPECT_EQ(b.exchange_stream, nullptr);
  }
  // A second init after a first starts from nothing.
  b.init(3, 0, 0, 0);
  // No free in between: the second call has to replace the counts of the first, giving 5 local
  // entries and not 3 + 5 = 8.
  b.init(5, 2, 0, 0);
  EXPECT_EQ(b.local_count, 5);
  EXPECT_EQ(b.exchange_stream, &queue);
  glb_cmd_queue = saved;
}

// gather and scatter stop at the first step that fails: the lookup of u, the device copy
// of a non-empty list, or the kernel.
TEST(GsDevice, GatherAndScatterStopWhereTheDeviceLayerDoes) {
  gs_device_t b;
  b.init(2, 2, 1, 1);
  std::vector<double> u = {1, 2, 3};
  std::vector<double> values(2, 0.0);
  const std::vector<int32_t> points = {0, 0}, indices = {0, 2}, run_len = {2}, run_off = {0};
  // The tail starts at count, so no entry falls in the tail. With count 2, the single run of
  // length 2 at offset 0 covers both entries; with count 0 there are no runs and the lists are
  // empty.
  auto gather = [&](int32_t count, bool shared) {
    b.gather(values.data(), count, count, gs_tail_t::pairs, points.data(), u.data(), 3,
             indices.data(), count > 0 ? 1 : 0, run_len.data(), run_off.data(), 1, shared);
  };
  auto scatter = [&](int32_t count, bool shared) {
    b.scatter(values.data(), count, points.data(), u.data(), 3, indices.data(), 0, run_len.data(),
              run_off.data(), shared, nullptr);
  };
  // The field has no device copy yet, so both calls stop at the lookup of u, whichever lists they
  // were given.
  for (bool shared : {false, true}) {
    EXPECT_FATAL(gather(2, shared), "Array not associated with device");
    EXPECT_FATAL(scatter(2, shared), "Array not associated with device");
  }
  // From here to the end of the test the lookup of u succeeds, which lets the calls below run on
  // to the next step that can fail.
  test::fake_device_copy<double> u_copy(u.data(), 3);
  for (bool shared : {false, true}) {
    EXPECT_FATAL(gather(2, shared),
                 "Attempting to associate to a null device pointer for a non-empty array");
    // An empty list needs no device copy, so this call gets past the step that stopped the
    // previous one and ends at the kernel.
    EXPECT_FATAL(gather(0, shared), "No device backend configured");
    EXPECT_FATAL(scatter(2, shared), "No device backend configured");
  }
  EXPECT_EQ(u, (std::vector<double>{1, 2, 3}));
  b.free();
}

// ---------------------------------------------------------------------------------------
// Device exchanges: the records' host side

TEST(GsDeviceMpi, PointListsMarkRepeatsOnlyInReceiveRecords) {
  struct case_t {
    std::vector<std::vector<int32_t>> lists;  // per peer position
    bool mark;
    std::vector<int32_t> points;
    std::vector<int32_t> repeated;
  };
  // In the first row the lists {5, 7} and {7, 9} are joined to {5, 7, 7, 9}; point 7 occurs twice,
  // so positions 1 and 2 are flagged. The second row has the same lists with marking off, which
  // leaves the points alone and makes the flags all zero.
  const case_t cases[] = {
      {{{5, 7}, {7, 9}}, true, {5, 7, 7, 9}, {0, 1, 1, 0}},
      {{{5, 7}, {7, 9}}, false, {5, 7, 7, 9}, {0, 0, 0, 0}},
      // A point listed three times is marked at all three positions.
      {{{3, 4}, {4}, {6, 4}}, true, {3, 4, 4, 6, 4}, {0, 1, 1, 0, 1}},
      // Point 0 is a point like any other.
      {{{0, 2}, {0}}, true, {0, 2, 0}, {1, 0, 1}},
      {{}, true, {}, {}},
  };
  for (const case_t& c : cases) {
    std::vector<int32_t> ranks;
    // Peer position i is given rank i, so the joined list follows the order in which the row is
    // written.
    for (size_t i = 0; i < c.lists.size(); ++i) ranks.push_back(static_cast<int32_t>(i));
    const std::vector<stack_i4_t> stacks = point_stacks(c.lists);
    std::vector<int32_t> counts, starts;
    // The layout has to come first: it fills the starts and returns the total, and the point list
    // is built from both.
    const int32_t total = gs_device_peers::layout(ranks, stacks, counts, starts);
    EXPECT_EQ(total, static_cast<int32_t>(c.points.size()));
    const gs_device_peers::point_list_t l =
        gs_device_peers::point_list(ranks, stacks, starts, total, c.mark);
    EXPECT_EQ(l.points, c.points);
    EXPECT_EQ(l.repeated, c.repeated);
  }
}

TEST(GsDeviceMpi, PeerLayoutAndMessageExtents) {
  // Ranks in list order, not rank order, fix the starts.
  const std::vector<stack_i4_t> stacks = point_stacks({{1, 2, 3}, {}, {4}, {5, 6}});
  std::vector<int32_t> counts, starts;
  // Rank 3 has 2 points, rank 0 has 3 and rank 2 has 1, so the starts run 0, 2, 5 and the total is
  // 6. Rank 1 is not in the list and takes no position.
  EXPECT_EQ(gs_device_peers::layout({3, 0, 2}, stacks, counts, starts), 6);
  EXPECT_EQ(counts, (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 2, 5}));

  const std::vector<int32_t> c = {4}, s = {10};
  // Sizes are in bytes of doubles with all components of a peer together: 4 points * 3 components
  // * 8 = 96 bytes, starting at 10 * 3 * 8 = 240.
  const gs_device_peers::message_t m3 = gs_device_peers::message(c, s, 0, 3);
  EXPECT_EQ(m3.bytes, 96);
  EXPECT_EQ(m3.offset, 240);
  // Without the last argument one component is assumed: 4 * 8 = 32 bytes at offset 10 * 8 = 80.
  const gs_device_peers::message_t m1 = gs_device_peers::message(c, s, 0);
  EXPECT_EQ(m1.bytes, 32);
  EXPECT_EQ(m1.offset, 80);
}

TEST(GsDeviceMpi, RankWithoutPeers) {
  gs_device_mpi_t c;
  c.init_dofs();
  stack_i4_t s = rank_stack({}), r = rank_stack({});
  c.init(s, r);
  EXPECT_TRUE(c.supports_vector);
  EXPECT_EQ(c.sync_strategy, 0);
  EXPECT_EQ(c.send_record.point_total, 0);
  EXPECT_EQ(c.recv_record.point_total, 0);
  // The request array exists even with no peers, so the wait below can be handed a valid pointer
  // together with a count of zero.
  ASSERT_NE(c.recv_record.requests, nullptr);
  EXPECT_TRUE(c.peer_streams.empty());
  // A marker value: waiting on zero requests reports success and must leave the index untouched,
  // so a caller cannot take it for a finished message.
  int32_t i = 42;
  EXPECT_EQ(device_mpi_waitany(0, c.recv_record.requests, &i), 0);
  EXPECT_EQ(i, 42);
  c.nbrecv(0);
  c.nbrecv_vec(0, 3);
  c.free();
  EXPECT_EQ(c.recv_record.requests, nullptr);
  c.free();
}

// Mends: no receive is posted into a buffer that does not exist, and the per-peer handles
// exist for every position of the longer rank list.
TEST(GsDeviceMpi, NoReceiveIntoAMissingBufferAndHandlesPerPosition) {
  gs_device_mpi_t c;
  c.init_dofs();
  // Both sides hold the points 0, 1 and 2, listed in a different order.
  for (int32_t p : {2, 0, 1}) c.send_points[0].push(p);
  for (int32_t p : {0, 1, 2}) c.recv_points[0].push(p);
  // Two receive positions on the one rank there is: positions, not ranks, count.
  stack_i4_t s = rank_stack({0}), r = rank_stack({0, 0});
  c.init(s, r);
  // Both receive positions name rank 0 and each brings its three points, so the total is 2 * 3 = 6
  // and the second position starts at 3.
  EXPECT_EQ(c.recv_record.point_total, 6);
  EXPECT_EQ(c.recv_record.values_d, nullptr);  // no device memory in this build
  // One send position and two receive positions: the handles follow the longer list, so there are
  // two.
  EXPECT_EQ(c.peer_streams.size(), 2u);
  EXPECT_EQ(c.peer_events.size(), 2u);
  EXPECT_EQ(c.recv_record.peer_starts, (std::vector<int32_t>{0, 3}));

  c.nbrecv(0);
  c.nbrecv_vec(0, 3);
  // With no device buffer to receive into, both calls above leave every request null. The waits
  // further down depend on this, since a null request counts as complete and cannot block.
  for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(c.recv_record.requests[k], MPI_REQUEST_NULL);

  std::vector<double> u(3, 1.0), u3(9, 1.0);
  // The strategy is a two-bit number, so 0 to 3 covers each combination. Bit 2 decides how the
  // wait unpacks: clear for the whole buffer at once, set for one message at a time.
  for (int32_t strategy = 0; strategy < 4; ++strategy) {
    c.sync_strategy = strategy;
    EXPECT_FATAL(c.nbsend(u.data(), 3, 0, nullptr, nullptr), "Array not associated with device");
    EXPECT_FATAL(c.nbwait(u.data(), 3, 1, nullptr), "Array not associated with device");
    // Lives until the end of this pass, so the next strategy again starts with a field that has no
    // device copy and the two lookup checks above hold each time.
    test::fake_device_copy<double> copy(u.data(), 3);
    EXPECT_FATAL(c.nbsend(u.data(), 3, 0, nullptr, nullptr), "gs_device_mpi: no backend");
    // Nothing was posted, so the waits return at once: the whole unpacking is reached, the
    // per-message one finds no message to unpack.
    if ((strategy & 2) == 0) {
      EXPECT_FATAL(c.nbwait(u.data(), 3, 1, nullptr), "gs_device_mpi: no backend");
    } else {
      // Strategies 2 and 3 unpack as messages complete. None was posted, so the wait returns
      // without reaching the device layer and must not stop.
      c.nbwait(u.data(), 3, 1, nullptr);
    }
  }
  EXPECT_FATAL(c.nbsend_vec(u3.data(), 3, 3, 0, nullptr, nullptr),
               "Array not associated with device");
  {
    // Nine values are three points with three components. The copy is confined to this block,
    // after the check above has seen the lookup fail without one.
    test::fake_device_copy<double> copy(u3.data(), 9);
    EXPECT_FATAL(c.nbsend_vec(u3.data(), 3, 3, 0, nullptr, nullptr), "gs_device_mpi: no backend");
    // The loop left the strategy at 3, yet the vector wait reaches the unpacking step and stops
    // there, unlike the scalar wait under the same strategy.
    EXPECT_FATAL(c.nbwait_vec(u3.data(), 3, 3, 1, nullptr), "gs_device_mpi: no backend");
  }
  c.free();
  EXPECT_TRUE(c.peer_streams.empty());
  EXPECT_TRUE(c.peer_events.empty());
  // After free the optional rank lists are empty again, not merely of length zero.
  EXPECT_FALSE(c.send_ranks.has_value());
}

TEST(GsDeviceMpi, StrategyHelpers) {
  namespace st = gs_device_mpi_strtgy;
  EXPECT_EQ(st::fastest({3.0, 1.0, 1.0, 2.0}), 1);  // first of equal times
  // Equal times go to the lowest index, so four equal measurements choose strategy 0.
  EXPECT_EQ(st::fastest({1.0, 1.0, 1.0, 1.0}), 0);
  EXPECT_EQ(st::fastest({4.0, 3.0, 2.0, 1.0}), 3);
  // Two digits with the higher bit first: strategy 2 reads 10 and strategy 1 reads 01.
  EXPECT_EQ(st::bits(0), "00");
  EXPECT_EQ(st::bits(1), "01");
  EXPECT_EQ(st::bits(2), "10");
  EXPECT_EQ(st::bits(3), "11");
}

// The device-buffer exchange, chosen by its code as well as by the environment, stops the
// set-up on one rank too (it used to complete there and stop at the first exchange across
// ranks); the strategy is never read.
TEST(GsDeviceMpi, MpigpuStopsTheSetUpAlsoOnOneRank) {
  if (pe_size != 1) GTEST_SKIP() << "runs on 1 rank";
  const test::gs_maps_fixture_t f = small_box();
  for (const bool by_code : {false, true}) {
    gs_t gs;
    // Both branches request the same exchange, by the code 2 in the last argument or by name
    // through the environment. The strategy variable is set in both, so its absence from the log
    // shows that the set-up stopped before handling it.
    const test::gs_init_outcome_t o =
        by_code ? gs_init_outcome(gs, f, {{"VORK_GS_STRTGY", "9"}}, std::nullopt, 2)
                : gs_init_outcome(gs, f, {{"VORK_GS_COMM", "MPIGPU"}, {"VORK_GS_STRTGY", "9"}});
    ASSERT_TRUE(o.stop.has_value());
    EXPECT_EQ(*o.stop, "Vork was not built with device MPI support");
    EXPECT_TRUE(has_line(o.log, "Comm         :   Device MPI")) << o.log;
    EXPECT_EQ(o.log.find("strtgy"), std::string::npos);
    // The stop leaves neither an exchange nor a compute backend behind, and the free below has to
    // cope with that.
    EXPECT_FALSE(gs.comm);
    EXPECT_FALSE(gs.bcknd);
    gs.free();
  }
}

TEST(GsDeviceShmem, RankListsMustBeEqualPositionByPosition) {
  struct case_t {
    std::vector<int32_t> send, recv;
    const char* stop;
  };
  // The rows show the order of the checks. Lists of different length are refused first, then equal
  // lengths with different ranks at a position, and last a rank outside the communicator. The
  // first two rows also contain ranks that do not exist on one rank, but the earlier checks report
  // first.
  const case_t cases[] = {
      {{1, 3}, {1, 3, 4}, "gs_device_shmem requires symmetric peer lists"},
      {{1, 3}, {3, 1}, "gs_device_shmem requires aligned peer lists"},
      {{1, 3}, {1, 3}, "gs_device_shmem: peer rank out of range"},  // one rank here
  };
  for (const case_t& c : cases) {
    gs_device_shmem_t comm;
    comm.init_dofs();
    stack_i4_t s = rank_stack(c.send), r = rank_stack(c.recv);
    EXPECT_FATAL(comm.init(s, r), c.stop);
    // The rank lists exist, the records were not touched.
    EXPECT_TRUE(comm.send_ranks.has_value());
    EXPECT_TRUE(comm.send_record.peer_counts.empty());
    EXPECT_TRUE(comm.recv_record.remote_starts.empty());
    comm.free();
  }
}

TEST(GsDeviceShmem, ExchangesOnlyLookUpTheDeviceCopy) {
  gs_device_shmem_t c;
  c.init_dofs();
  c.send_points[0].push(0);
  c.recv_points[0].push(0);
  stack_i4_t s = rank_stack({0}), r = rank_stack({0});
  c.init(s, r);
  EXPECT_TRUE(c.supports_vector);
  // The rank is its own peer with a single point, so the send record holds the remote start 0. The
  // receive record holds -1 in the same place.
  EXPECT_EQ(c.send_record.remote_starts, (std::vector<int32_t>{0}));
  EXPECT_EQ(c.recv_record.remote_starts, (std::vector<int32_t>{-1}));
  EXPECT_EQ(c.recv_record.max_point_total, 1);
  std::vector<double> u = {5.0, 6.0, 7.0};
  c.nbrecv(0);
  c.nbrecv_vec(0, 3);
  // Even though this exchange moves no data in this build, the send and the wait look up the
  // device copy first and stop when there is none.
  EXPECT_FATAL(c.nbsend(u.data(), 1, 0, nullptr, nullptr), "Array not associated with device");
  EXPECT_FATAL(c.nbwait_vec(u.data(), 1, 3, 1, nullptr), "Array not associated with device");
  // Three values are enough for both forms used below: one point with one component, and one point
  // with three.
  test::fake_device_copy<double> copy(u.data(), 3);
  c.nbsend(u.data(), 1, 0, nullptr, nullptr);
  c.nbwait(u.data(), 1, 1, nullptr);
  c.nbsend_vec(u.data(), 1, 3, 0, nullptr, nullptr);
  c.nbwait_vec(u.data(), 1, 3, 1, nullptr);
  // With the lookup satisfied the four calls return normally, and the field must come back
  // unchanged.
  EXPECT_EQ(u, (std::vector<double>{5.0, 6.0, 7.0}));
  c.free();
  EXPECT_TRUE(c.send_record.remote_starts.empty());
}

TEST(GsDeviceNccl, InitStopsAndTheTransferEndsTheProcess) {
  gs_device_nccl_t c;
  c.init_dofs();
  stack_i4_t s = rank_stack({}), r = rank_stack({});
  EXPECT_FATAL(c.init(s, r), "Vork was not built with NCCL support");
  // Init stops before it stores the rank lists, in contrast to the SHMEM exchange above, where
  // they exist after the stop.
  EXPECT_FALSE(c.send_ranks.has_value());
  double u[2] = {1, 2};
  // Starting a receive is accepted even after the failed init. The send and the wait below stop at
  // the lookup of the field, before any transfer is tried.
  c.nbrecv(0);
  c.nbrecv_vec(0, 3);
  EXPECT_FATAL(c.nbsend(u, 2, 0, nullptr, nullptr), "Array not associated with device");
  EXPECT_FATAL(c.nbwait(u, 2, 1, nullptr), "Array not associated with device");
  c.free();

  // It ends the process itself: the throwing handler cannot catch it.
  const test::child_result res = test::run_in_child([] {
    double b = 0;
    device_nccl_sendrecv(&b, 0, 1, 0, &b, 0, 1, 0, 8, nullptr);
  });
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.err, "gs/bcknd/device/device_nccl: Vork was not built with NCCL support\n");
  EXPECT_EQ(res.out, "");
}

TEST(GsDeviceNccl, RecordMarksRepeatsLikeTheMpiRecord) {
  const std::vector<stack_i4_t> stacks = point_stacks({{5, 7}, {7, 9}});
  gs_device_nccl_buf_t b;
  // The same lists as in the first row of the MPI point list test: two points per peer give a
  // total of 4 and starts at 0 and 2.
  b.init({0, 1}, stacks, true);
  EXPECT_EQ(b.point_total, 4);
  EXPECT_EQ(b.peer_starts, (std::vector<int32_t>{0, 2}));
  // Releasing twice must be harmless, and the per-peer counts must be gone afterwards.
  b.free();
  b.free();
  EXPECT_TRUE(b.peer_counts.empty());
}

}  // namespace
}  // namespace vork
