// What one operation does, in order, and what it costs: a recording backend pair shows the
// calls and the profiler regions they run in; counting wrappers show that no operation
// allocates and that the three-component form sends one message per peer.
#include <gtest/gtest.h>
#include <mpi.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "common/runtime_stats.hpp"
#include "gs/gather_scatter.hpp"
#include "gs/gs_cpu.hpp"
#include "gs/gs_mpi.hpp"
#include "support/alloc_counter.hpp"
#include "gs_mpi_counters.hpp"
#include "gs_op_fixture.hpp"

namespace vork::test {
// Both wrappers below add to this one object and no test resets it, so a test copies it before an
// operation and compares differences.
gs_mpi_counters_t gs_mpi_counters;
}  // namespace vork::test

// MPI's profiling interface lets a program define MPI_Isend itself and reach the library's routine
// as PMPI_Isend, so sends are counted without any change to the code that issues them. The
// signature and C linkage have to match mpi.h.
extern "C" int MPI_Isend(const void* buf, int count, MPI_Datatype type, int dest, int tag,
                         MPI_Comm comm, MPI_Request* request) {
  ++vork::test::gs_mpi_counters.isend_calls;
  // The count is in elements of the datatype, not bytes, which is what lets a test compare the
  // total with the number of shared values.
  vork::test::gs_mpi_counters.isend_values += count;
  return PMPI_Isend(buf, count, type, dest, tag, comm, request);
}

// The same interception for the nonblocking neighbour collective. One call covers all neighbours,
// so calls are counted here and not messages.
extern "C" int MPI_Ineighbor_alltoallv(const void* sendbuf, const int sendcounts[],
                                       const int sdispls[], MPI_Datatype sendtype, void* recvbuf,
                                       const int recvcounts[], const int rdispls[],
                                       MPI_Datatype recvtype, MPI_Comm comm,
                                       MPI_Request* request) {
  ++vork::test::gs_mpi_counters.neighbor_alltoallv_calls;
  return PMPI_Ineighbor_alltoallv(sendbuf, sendcounts, sdispls, sendtype, recvbuf, recvcounts,
                                  rdispls, recvtype, comm, request);
}

namespace vork {
namespace {

using test::gs_box_t;

// The operator's regions in the order one exchange opens them, and the outer one.
constexpr std::array<int32_t, 6> inner_regions = {13, 14, 6, 12, 7, 15};
constexpr int32_t outer_region = 5;

// How far a region has come at one moment: unnamed means not yet started, named with closed 0
// means open for the first time, named with closed 1 means finished once.
struct region_state_t {
  bool named;
  int32_t closed;
};

// One recorded call. The defaults nullptr, -1 and 0 stand for a call that has no such argument, as
// with nbrecv, which records only its name.
struct call_t {
  std::string what;
  std::array<region_state_t, 7> regions;  // outer, then inner_regions
  void* handle = nullptr;                 // the event or stream the call received
  int32_t n = -1;
  int32_t ncomp = 0;
};

// Points at the call list of the recorded_t now alive. note() uses it unchecked, so the recording
// classes may record only while such an object exists, and only one can be recorded at a time.
std::vector<call_t>* journal = nullptr;

// Copies the state of the regions at the moment of the call. Reading them after the operation
// would show them all closed and say nothing about which one the call ran in.
void note(const std::string& what, void* handle = nullptr, int32_t n = -1, int32_t ncomp = 0) {
  call_t c{what, {}, handle, n, ncomp};
  auto state = [](int32_t id) {
    return region_state_t{!vork_rt_stats.region_name(id).empty(), vork_rt_stats.instances(id)};
  };
  c.regions[0] = state(outer_region);
  // Slot 0 belongs to the outer region, so position i in inner_regions lands in slot i + 1. The
  // tests read it back with the same shift.
  for (size_t i = 0; i < inner_regions.size(); ++i) c.regions[i + 1] = state(inner_regions[i]);
  journal->push_back(c);
}

// Markers for the device handles that pass through the operator.
int gather_done_marker, stream_marker, caller_event_marker;

// Records each call and then hands it to the CPU backend, so the gathers and scatters still do
// their real work on the vectors.
class recording_bcknd_t final : public gs_bcknd_t {
public:
  recording_bcknd_t() {
    // Only the addresses of the markers matter: they are compared later to see which handle
    // arrived where.
    gather_done_event = &gather_done_marker;
    exchange_stream = &stream_marker;
  }
  void gather(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
              const int32_t* points, const double* u, int32_t n, const int32_t* indices,
              int32_t run_count, const int32_t* run_len, const int32_t* run_off, int32_t op,
              bool shared) override {
    note(shared ? "gather shared" : "gather local");
    cpu_.gather(values, count, tail_start, tail, points, u, n, indices, run_count, run_len,
                run_off, op, shared);
  }
  void free() override {}
  void scatter(const double* values, int32_t count, const int32_t* points, double* u, int32_t n,
               const int32_t* indices, int32_t run_count, const int32_t* run_len,
               const int32_t* run_off, bool shared, void* event) override {
    note(shared ? "scatter shared" : "scatter local", event);
    cpu_.scatter(values, count, points, u, n, indices, run_count, run_len, run_off, shared,
                 event);
  }
  // Nothing is prepared here or in cpu_, since gather and scatter receive their index lists and
  // run tables as arguments on each call.
  void init(int32_t, int32_t, int32_t, int32_t) override {}

private:
  gs_cpu_t cpu_;
};

// Records the exchange but sends nothing, so shared values keep this rank's own contribution.
// Tests using it can check calls, sizes and handles, but not sums across ranks. The flag given to
// the constructor selects whether op_vector3 uses the _vec calls or three separate operations.
class recording_comm_t final : public gs_comm_t {
public:
  explicit recording_comm_t(bool vec) { supports_vector = vec; }
  ~recording_comm_t() override { free(); }
  void free() override {
    free_order();
    free_dofs();
  }
  void init(stack_i4_t& s, stack_i4_t& r) override { init_order(s, r); }
  void nbsend(double*, int32_t n, int32_t, void* dep_event, void* stream) override {
    // The result of the event check goes into the recorded name, so a send that gets another event
    // fails the plain comparison of names in the tests. The handle slot is left for the stream.
    note(dep_event == &gather_done_marker ? "nbsend" : "nbsend without the gather event",
         stream, n);
  }
  void nbrecv(int32_t) override { note("nbrecv"); }
  void nbwait(double*, int32_t n, int32_t, void* stream) override { note("nbwait", stream, n); }
  void nbsend_vec(double*, int32_t n, int32_t ncomp, int32_t, void* dep_event,
                  void* stream) override {
    note(dep_event == &gather_done_marker ? "nbsend_vec" : "nbsend_vec without the gather event",
         stream, n, ncomp);
  }
  void nbrecv_vec(int32_t, int32_t ncomp) override { note("nbrecv_vec", nullptr, -1, ncomp); }
  void nbwait_vec(double*, int32_t n, int32_t ncomp, int32_t, void* stream) override {
    note("nbwait_vec", stream, n, ncomp);
  }
};

void stats(bool enabled) {
  json_file j;
  j["case"]["runtime_statistics"]["enabled"] = enabled;
  vork_rt_stats.init(j);
}

// The runtime statistics enabled and fresh for one test, disabled again at its end.
struct stats_on_t {
  stats_on_t() { stats(true); }
  ~stats_on_t() { stats(false); }
};

// A gather-scatter set up over real maps, whose communication and backend are then replaced by
// recorders. The journal holds the address of the member calls, so the object has to stay where it
// was built.
struct recorded_t {
  gs_t gs;
  test::gs_maps_fixture_t f;
  std::vector<double> u, v, w;
  std::vector<call_t> calls;
  explicit recorded_t(bool vec) {
    const gs_box_t box{3, 3, 2, 3};
    f = test::gs_box_fixture(box.nx, box.ny, box.nz, box.lx, test::owner_round_robin(box),
                             pe_rank);
    test::gs_init_with(gs, f, "MPI");
    // The setup above ran with the regular objects. Its counts and index lists stay in gs, and
    // only the two objects that act on them are exchanged.
    gs.comm.reset(new recording_comm_t(vec));
    gs.bcknd.reset(new recording_bcknd_t());
    u.assign(static_cast<size_t>(f.npts), 1.0);
    v = w = u;
    journal = &calls;
  }
  // The members are destroyed after this line, gs and its recorders among them, so their free()
  // and destructors must not call note().
  ~recorded_t() { journal = nullptr; }
};

TEST(GsOp, OneExchangeInOrderInsideItsRegions) {
  recorded_t rec(false);
  // Declared after the fixture, so regions opened during setup do not enter the counts, which are
  // expected to be exactly 1.
  const stats_on_t on;
  rec.gs.op_vector(rec.u.data(), rec.f.npts, GS_OP_ADD, &caller_event_marker);

  // Each call with the inner region (position in inner_regions) it belongs in.
  struct step_t {
    const char* what;
    size_t region;
  };
  std::vector<step_t> steps;
  if (pe_size > 1) {
    // The local work lies between the send and the wait. Its two calls share position 3 (region
    // 12), which must therefore still be open, with closed 0, at the scatter.
    steps = {{"nbrecv", 0},       {"gather shared", 1}, {"nbsend", 2},        {"gather local", 3},
             {"scatter local", 3}, {"nbwait", 4},       {"scatter shared", 5}};
  } else {
    steps = {{"gather local", 3}, {"scatter local", 3}};  // a rank alone exchanges nothing
  }
  // Has to stop the test on a mismatch, because the loop below indexes both lists with the same s.
  ASSERT_EQ(rec.calls.size(), steps.size());
  for (size_t s = 0; s < steps.size(); ++s) {
    const call_t& c = rec.calls[s];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.what, steps[s].what);
    EXPECT_TRUE(c.regions[0].named);  // inside "gather_scatter", still open
    EXPECT_EQ(c.regions[0].closed, 0);
    for (size_t q = 0; q < inner_regions.size(); ++q) {
      const region_state_t& r = c.regions[q + 1];
      // On several ranks, at nbsend (position 2), positions 0 and 1 must be closed once, 2 open
      // and 3 to 5 unnamed. On one rank only position 3 is ever opened, so positions 0 to 2 are
      // skipped as earlier regions and fall to the last branch, which expects them unnamed.
      const bool used = pe_size > 1 || q == 3;
      if (q < steps[s].region && used) {
        EXPECT_TRUE(r.named && r.closed == 1) << "region " << inner_regions[q] << " done";
      } else if (q == steps[s].region) {
        EXPECT_TRUE(r.named && r.closed == 0) << "region " << inner_regions[q] << " open";
      } else {
        EXPECT_FALSE(r.named) << "region " << inner_regions[q] << " not yet started";
      }
    }
  }
  // Names as the runtime statistics table shows them, each region closed once.
  const std::pair<int32_t, const char*> names[] = {
      {5, "gather_scatter"}, {13, "gs_nbrecv"}, {14, "gs_gather_shared"}, {6, "gs_nbsend"},
      {12, "gs_local"},      {7, "gs_nbwait"},  {15, "gs_scatter_shared"}};
  for (const auto& [id, name] : names) {
    if (pe_size == 1 && id != 5 && id != 12) continue;
    EXPECT_EQ(vork_rt_stats.region_name(id), name);
    EXPECT_EQ(vork_rt_stats.instances(id), 1);
  }
  // The caller's event reaches the shared scatter only; the stream and the gather event
  // reach the exchange.
  for (const call_t& c : rec.calls) {
    if (c.what == "scatter shared") EXPECT_EQ(c.handle, &caller_event_marker);
    if (c.what == "scatter local") EXPECT_EQ(c.handle, nullptr);
    if (c.what == "nbsend" || c.what == "nbwait") {
      EXPECT_EQ(c.handle, &stream_marker);
      EXPECT_EQ(c.n, rec.gs.shared_count);
    }
  }
}

// All three shared gathers come before the single send, and all three shared scatters after the
// single wait. That makes 5 + 6 + 4 = 15 calls on several ranks, and 6 on one.
TEST(GsOp, Vector3WithAVectorBackendIsOneExchangeInOneRegion) {
  recorded_t rec(true);
  const stats_on_t on;
  rec.gs.op_vector3(rec.u.data(), rec.v.data(), rec.w.data(), rec.f.npts, GS_OP_MAX,
                    &caller_event_marker);
  std::vector<std::string> expected;
  if (pe_size > 1) {
    expected = {"nbrecv_vec", "gather shared", "gather shared", "gather shared", "nbsend_vec"};
  }
  for (int c = 0; c < 3; ++c) {
    expected.push_back("gather local");
    expected.push_back("scatter local");
  }
  if (pe_size > 1) {
    for (const char* s : {"nbwait_vec", "scatter shared", "scatter shared", "scatter shared"}) {
      expected.push_back(s);
    }
  }
  ASSERT_EQ(rec.calls.size(), expected.size());
  for (size_t s = 0; s < expected.size(); ++s) {
    const call_t& c = rec.calls[s];
    EXPECT_EQ(c.what, expected[s]);
    EXPECT_TRUE(c.regions[0].named && c.regions[0].closed == 0);
    // Starts at 1 to pass over the outer region: this path opens none of the inner ones.
    for (size_t q = 1; q < c.regions.size(); ++q) EXPECT_FALSE(c.regions[q].named);
    if (c.what == "nbrecv_vec" || c.what == "nbsend_vec" || c.what == "nbwait_vec") {
      EXPECT_EQ(c.ncomp, 3);
    }
    // The size passed is that of one component. The factor of three travels separately in ncomp.
    if (c.what == "nbsend_vec" || c.what == "nbwait_vec") EXPECT_EQ(c.n, rec.gs.shared_count);
    if (c.what == "scatter shared") EXPECT_EQ(c.handle, &caller_event_marker);
  }
  EXPECT_EQ(vork_rt_stats.instances(outer_region), 1);
}

TEST(GsOp, Vector3WithoutAVectorBackendIsThreeOperations) {
  recorded_t rec(false);
  const stats_on_t on;
  rec.gs.op_vector3(rec.u.data(), rec.v.data(), rec.w.data(), rec.f.npts, GS_OP_MIN,
                    &caller_event_marker);
  // Three times the sequence of a single operation: 3 * 7 calls with an exchange, 3 * 2 on one
  // rank.
  EXPECT_EQ(rec.calls.size(), pe_size > 1 ? 21u : 6u);
  EXPECT_EQ(vork_rt_stats.instances(outer_region), 3);
  EXPECT_EQ(vork_rt_stats.instances(12), 3);
  for (const call_t& c : rec.calls) {
    if (c.what == "scatter shared") EXPECT_EQ(c.handle, &caller_event_marker);
  }
}

TEST(GsOp, OperationsAllocateNothingAndSendOneMessagePerPeer) {
  const gs_box_t box{3, 3, 2, 4};
  const test::gs_maps_fixture_t f =
      test::gs_box_fixture(box.nx, box.ny, box.nz, box.lx, test::owner_round_robin(box), pe_rank);
  for (const char* be : {"MPI", "NEIGHBOUR"}) {
    gs_t gs;
    test::gs_init_with(gs, f, be);
    std::vector<double> u(static_cast<size_t>(f.npts), 1.0), v = u, w = u;
    gs.op_vector(u.data(), f.npts, GS_OP_ADD);  // first use outside the count
    gs.op_vector3(u.data(), v.data(), w.data(), f.npts, GS_OP_ADD);

    // Taken after setup, vectors and first use, so the difference covers the operations in the
    // loop alone.
    const long before = test::allocations();
    // Relies on the operation codes from GS_OP_ADD to GS_OP_MAX being consecutive integers.
    for (int32_t op = GS_OP_ADD; op <= GS_OP_MAX; ++op) {
      gs.op_vector(u.data(), f.npts, op);
      gs.op_r4(v.data(), f.npts, op);
      gs.op_vector3(u.data(), v.data(), w.data(), f.npts, op);
      gs.op_r3(u.data(), v.data(), w.data(), f.npts, op);
    }
    EXPECT_EQ(test::allocations() - before, 0) << be;
  }

  gs_t gs;
  test::gs_init_with(gs, f, "MPI");
  // A cast to a reference throws std::bad_cast if the communication object is of another type, so
  // the test cannot go on with the wrong lists.
  const auto& mpi = dynamic_cast<const gs_mpi_t&>(*gs.comm);
  int64_t listed = 0;
  // The number of values this rank sends for one component, summed over its peers. With two peers
  // taking 10 and 4 values, listed is 14: op_vector3 must make 2 sends carrying 42 values, and
  // op_vector 2 sends carrying 14.
  for (int32_t c : mpi.send_counts) listed += c;
  std::vector<double> u(static_cast<size_t>(f.npts), 1.0), v = u, w = u;
  const test::gs_mpi_counters_t c0 = test::gs_mpi_counters;
  gs.op_vector3(u.data(), v.data(), w.data(), f.npts, GS_OP_ADD);
  EXPECT_EQ(test::gs_mpi_counters.isend_calls - c0.isend_calls,
            static_cast<int64_t>(mpi.send_ranks->size()));
  EXPECT_EQ(test::gs_mpi_counters.isend_values - c0.isend_values, 3 * listed);
  // A second snapshot, so the single operation is measured apart from the three-component one.
  const test::gs_mpi_counters_t c1 = test::gs_mpi_counters;
  gs.op_vector(u.data(), f.npts, GS_OP_ADD);
  EXPECT_EQ(test::gs_mpi_counters.isend_calls - c1.isend_calls,
            static_cast<int64_t>(mpi.send_ranks->size()));
  EXPECT_EQ(test::gs_mpi_counters.isend_values - c1.isend_values, listed);
  // Without shared values the equalities above would hold as 0 == 0, so with several ranks there
  // must be something to send.
  if (pe_size > 1) EXPECT_GT(listed, 0);
}

}  // namespace
}  // namespace vork
