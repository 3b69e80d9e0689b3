/*
 * Exchanges shared point values between ranks straight from device buffers. Init builds one record
 * per direction, whose peer counts and starts cut a contiguous buffer into one piece per rank. An
 * exchange then runs as nbrecv, nbsend, nbwait, or the same three with _vec, and the steps share
 * the records' buffers and requests. The scalar path follows sync_strategy, which the function at
 * the end sets from the environment or by timing.
 */
#include "gs/bcknd/device/gs_device_mpi.hpp"

#include <algorithm>
#include <optional>

#include "comm/comm.hpp"
#include "common/env.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "gs/bcknd/device/device_mpi.hpp"
#include "gs/bcknd/device/gs_device_peers.hpp"
#include "gs/gather_scatter.hpp"

namespace vork {

namespace {

// Swapping with an empty vector gives the memory back, which clear() would not do.
template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// Bytes of n values of 8 bytes each, as the device layer counts them.
int64_t bytes8(int64_t n) { return 8 * n; }

}  // namespace

// --- the record of one direction ---------------------------------------------------------

void gs_device_mpi_buf_t::init(const std::vector<int32_t>& ranks,
                               const std::vector<stack_i4_t>& point_stacks, bool mark_repeats) {
  device_mpi_init_reqs(static_cast<int32_t>(ranks.size()), &requests);
  // The layout has to come before the allocations and place_points, which need point_total and
  // peer_starts.
  point_total = gs_device_peers::layout(ranks, point_stacks, peer_counts, peer_starts);

  device_alloc(values_d, bytes8(point_total));
  device_memset(values_d, 0, bytes8(point_total), true);
  device_alloc(values3_d, 3 * bytes8(point_total));
  device_memset(values3_d, 0, 3 * bytes8(point_total), true);
  gs_device_peers::place_points(ranks, point_stacks, peer_starts, point_total, mark_repeats,
                                points_d, repeated_d);
}

// No message may be in flight here: deleting the request array neither waits for nor cancels what
// MPI is still doing with the buffers.
void gs_device_mpi_buf_t::free() {
  if (requests != nullptr) device_mpi_free_reqs(&requests);
  release(peer_counts);
  release(peer_starts);
  gs_device_peers::release({&values_d, &values3_d, &points_d, &repeated_d});
}

// --- the exchange ------------------------------------------------------------------------

void gs_device_mpi_t::init(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) {
  // The order comes first because both records are built from the rank lists and point stacks it
  // sets up.
  init_order(send_ranks_in, recv_ranks_in);
  send_record.init(*send_ranks, send_points, false);
  recv_record.init(*recv_ranks, recv_points, true);
  // nbsend indexes the handles by send position, nbwait by receive position.
  const size_t peers = std::max(send_ranks->size(), recv_ranks->size());
  peer_streams.assign(peers, nullptr);
  peer_events.assign(peers, nullptr);
  sync_strategy = 0;
  supports_vector = true;
}

void gs_device_mpi_t::free() {
  send_record.free();
  recv_record.free();
  free_order();
  free_dofs();
  // The handles are null: this build creates no streams or events to destroy.
  release(peer_streams);
  release(peer_events);
}

void gs_device_mpi_t::pack(void* /*u_d*/, void* /*values_d*/, void* /*stream*/) {
  vork_error("gs_device_mpi: no backend");
}

void gs_device_mpi_t::unpack(void* /*u_d*/, void* /*values_d*/, int32_t /*op*/,
                             void* /*stream*/) {
  vork_error("gs_device_mpi: no backend");
}

void gs_device_mpi_t::post_receives(void* buf, int32_t ncomp, int32_t tag) {
  // Without device memory there is nothing to receive into: a receive into a null address
  // would be rejected by MPI or write through it. The first send stops before any message.
  if (buf == nullptr && recv_record.point_total > 0) return;
  for (size_t i = 0; i < recv_ranks->size(); ++i) {
    // With peer_counts {2, 3}, peer_starts {0, 2} and ncomp 3, peer 1's message starts at byte 8 *
    // 3 * 2 = 48 and is 8 * 3 * 3 = 72 bytes long.
    const gs_device_peers::message_t m =
        gs_device_peers::message(recv_record.peer_counts, recv_record.peer_starts, i, ncomp);
    device_mpi_irecv(buf, m.offset, m.bytes, (*recv_ranks)[i], tag, recv_record.requests,
                     static_cast<int32_t>(i));
  }
}

void gs_device_mpi_t::send_all(void* buf, int32_t ncomp, int32_t tag) {
  for (size_t i = 0; i < send_ranks->size(); ++i) {
    const gs_device_peers::message_t m =
        gs_device_peers::message(send_record.peer_counts, send_record.peer_starts, i, ncomp);
    // MPI may read the buffer until nbwait has completed the request, so it must not be packed
    // again before then.
    device_mpi_isend(buf, m.offset, m.bytes, (*send_ranks)[i], tag, send_record.requests,
                     static_cast<int32_t>(i));
  }
}

void gs_device_mpi_t::nbrecv(int32_t tag) { post_receives(recv_record.values_d, 1, tag); }

void gs_device_mpi_t::nbrecv_vec(int32_t tag, int32_t ncomp) {
  // ncomp must equal the value later given to nbsend_vec on the peer ranks, since it sets both the
  // offset and the length of each piece.
  post_receives(recv_record.values3_d, ncomp, tag);
}

void gs_device_mpi_t::nbsend(double* u, int32_t /*n*/, int32_t tag, void* dep_event,
                             void* stream) {
  void* u_d = device_get_ptr(u);
  const int32_t ns = static_cast<int32_t>(send_ranks->size());
  if ((sync_strategy & 1) == 0) {
    pack(u_d, send_record.values_d, stream);
    // MPI knows nothing of the stream's order, so the host waits until packing is done before
    // handing over the buffer.
    device_sync_stream(stream);
    send_all(send_record.values_d, 1, tag);
    return;
  }
  // Each peer's piece is packed on its own stream once the gather is done, and leaves as
  // soon as that stream is through.
  for (int32_t i = 0; i < ns; ++i) {
    device_stream_wait_event(peer_streams[i], dep_event, 0);
    pack(u_d, send_record.values_d, peer_streams[i]);
  }
  // A separate loop, so that packing is queued on all peer streams before the host blocks on the
  // first one.
  for (int32_t i = 0; i < ns; ++i) {
    device_sync_stream(peer_streams[i]);
    const gs_device_peers::message_t m =
        gs_device_peers::message(send_record.peer_counts, send_record.peer_starts, i);
    device_mpi_isend(send_record.values_d, m.offset, m.bytes, (*send_ranks)[i], tag,
                     send_record.requests, i);
  }
}

void gs_device_mpi_t::nbwait(double* u, int32_t /*n*/, int32_t op, void* stream) {
  void* u_d = device_get_ptr(u);
  const int32_t ns = static_cast<int32_t>(send_ranks->size());
  const int32_t nr = static_cast<int32_t>(recv_ranks->size());
  if ((sync_strategy & 2) == 0) {
    // One unpack covers the whole buffer, so every receive must be complete first; the sends are
    // waited for afterwards, while unpacking can already run.
    device_mpi_waitall(nr, recv_record.requests);
    unpack(u_d, recv_record.values_d, op, stream);
    device_mpi_waitall(ns, send_record.requests);
    device_sync_stream(stream);
    return;
  }
  int32_t i = 0;
  // Messages are taken in order of arrival; i is the receive position, which also picks the stream
  // and event. The loop ends once no receive is active.
  while (device_mpi_waitany(nr, recv_record.requests, &i) == 1) {
    unpack(u_d, recv_record.values_d, op, peer_streams[i]);
    device_event_record(peer_events[i], peer_streams[i]);
  }
  device_mpi_waitall(ns, send_record.requests);
  // The caller's stream is made to wait for every unpack without blocking the host, so on return u
  // may be complete only for work queued on that stream.
  for (int32_t k = 0; k < nr; ++k) device_stream_wait_event(stream, peer_events[k], 0);
}

// The vector path ignores sync_strategy and dep_event: it packs on the caller's stream, as
// strategy 0 does.
void gs_device_mpi_t::nbsend_vec(double* u, int32_t /*n*/, int32_t ncomp, int32_t tag,
                                 void* /*dep_event*/, void* stream) {
  void* u_d = device_get_ptr(u);
  pack(u_d, send_record.values3_d, stream);
  device_sync_stream(stream);
  send_all(send_record.values3_d, ncomp, tag);
}

void gs_device_mpi_t::nbwait_vec(double* u, int32_t /*n*/, int32_t /*ncomp*/, int32_t op,
                                 void* stream) {
  void* u_d = device_get_ptr(u);
  device_mpi_waitall(static_cast<int32_t>(recv_ranks->size()), recv_record.requests);
  unpack(u_d, recv_record.values3_d, op, stream);
  device_mpi_waitall(static_cast<int32_t>(send_ranks->size()), send_record.requests);
  device_sync_stream(stream);
}

// --- the strategy of an operator ---------------------------------------------------------

namespace gs_device_mpi_strtgy {

int32_t fastest(const double (&times)[count]) {
  int32_t best = 0;
  for (int32_t c = 1; c < count; ++c) {
    // The strict comparison keeps the first of equal times: {3, 1, 1, 2} gives 1.
    if (times[c] < times[best]) best = c;
  }
  return best;
}

std::string bits(int32_t value) {
  std::string s;
  // Digits go in at the front, so 2 becomes "10"; 0 skips the loop and is padded to "00". The
  // unsigned copy makes the shift end for negative values too.
  for (uint32_t v = static_cast<uint32_t>(value); v != 0; v >>= 1) s.insert(s.begin(), char('0' + (v & 1)));
  while (s.size() < 2) s.insert(s.begin(), '0');
  return s;
}

}  // namespace gs_device_mpi_strtgy

void gs_device_mpi_choose_strategy(gs_t& gs, gs_device_mpi_t& comm, int32_t npts) {
  namespace st = gs_device_mpi_strtgy;
  // Choice c (from 0) is strategy value c.
  if (const std::optional<int32_t> i = env_get_int("VORK_GS_STRTGY")) {
    // The setting counts from 1, so 3 gives strategy 2, logged as "10". A rank that finds it set
    // returns before the barrier and the reduction below, so it must be set on all ranks or on
    // none.
    if (*i < 1 || *i > st::count) vork_error("Invalid gs sync strtgy");
    comm.sync_strategy = *i - 1;
    vork_log.message("Env. strtgy  :         [" + st::bits(comm.sync_strategy) + "]");
    return;
  }

  std::vector<double> tmp(static_cast<size_t>(npts), 1.0);
  void* tmp_d = nullptr;
  device_map(tmp.data(), tmp_d, npts);
  device_memcpy(tmp.data(), tmp_d, npts, HOST_TO_DEVICE, false);
  // An untimed run first, so that one-time work such as making the device copies is not charged to
  // strategy 0.
  gs.op_vector(tmp.data(), npts, GS_OP_ADD);
  double times[st::count];
  for (int32_t c = 0; c < st::count; ++c) {
    comm.sync_strategy = c;
    // Draining the device and lining up the ranks keeps work left from the previous strategy out
    // of this one's time.
    device_sync_device();
    MPI_Barrier(vork_comm);
    const double start = MPI_Wtime();
    for (int32_t k = 0; k < 100; ++k) gs.op_vector(tmp.data(), npts, GS_OP_ADD);
    times[c] = (MPI_Wtime() - start) / 100;
  }
  device_unmap(tmp.data(), tmp_d);

  const int32_t best = st::fastest(times);
  // Ranks may settle on different strategies: the value only orders local packing and unpacking,
  // while the messages between peers stay the same.
  comm.sync_strategy = best;
  // The mean of the choices counted from 1, as every rank's log would show it.
  int32_t sum = best + 1;
  // The integer division truncates: bests 1, 1, 2, 3 on four ranks sum to 2 + 2 + 3 + 4 = 11, and
  // 11 / 4 - 1 = 1 is logged as "01".
  MPI_Allreduce(MPI_IN_PLACE, &sum, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  vork_log.message("Avg. strtgy  :         [" + st::bits(sum / pe_size - 1) + "]");
}

}  // namespace vork
