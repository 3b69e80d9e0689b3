/*
 * Moves the shared values of gather-scatter between ranks through device buffers. Each direction
 * keeps a record with the peer layout, the packed values and their point numbers. The send step
 * ties each peer's packing to the gather event, and the wait step transfers peer by peer before it
 * holds back the caller's stream. The scalar and vector entry points differ in the buffer and
 * component count they pass on.
 */
#include "gs/bcknd/device/gs_device_nccl.hpp"

#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "gs/bcknd/device/device_nccl.hpp"
#include "gs/bcknd/device/gs_device_peers.hpp"

namespace vork {

namespace {

[[noreturn]] void no_backend() { vork_error("gs_device_nccl: no backend"); }

}  // namespace

void gs_device_nccl_buf_t::init(const std::vector<int32_t>& ranks,
                                const std::vector<stack_i4_t>& point_stacks,
                                bool mark_repeats) {
  // The layout comes first because its total sizes the buffers and its starts place the point
  // numbers; 10 points give 80 and 240 bytes of values.
  point_total = gs_device_peers::layout(ranks, point_stacks, peer_counts, peer_starts);
  device_alloc(values_d, 8 * static_cast<int64_t>(point_total));
  // The cast makes the product 64-bit: 100 million points need 2.4e9 bytes, more than an int32_t
  // holds.
  device_alloc(values3_d, 24 * static_cast<int64_t>(point_total));
  gs_device_peers::place_points(ranks, point_stacks, peer_starts, point_total, mark_repeats,
                                points_d, repeated_d);
}

void gs_device_nccl_buf_t::free() {
  std::vector<int32_t>().swap(peer_counts);
  std::vector<int32_t>().swap(peer_starts);
  gs_device_peers::release({&values_d, &values3_d, &points_d, &repeated_d});
}

void gs_device_nccl_t::init(stack_i4_t& /*send_ranks_in*/, stack_i4_t& /*recv_ranks_in*/) {
  // With NCCL the set-up would be: init_order, the send record, the receive record with
  // repeats marked, and supports_vector.
  vork_error("Vork was not built with NCCL support");
}

void gs_device_nccl_t::free() {
  send_record.free();
  recv_record.free();
  free_order();
  free_dofs();
}

void gs_device_nccl_t::send(void* /*values_d*/, int32_t /*ncomp*/, void* dep_event) {
  // Unset rank lists count as no peers, so the loop is skipped.
  const size_t ns = send_ranks ? send_ranks->size() : 0;
  for (size_t i = 0; i < ns; ++i) {
    void* s = i < peer_streams.size() ? peer_streams[i] : nullptr;
    device_stream_wait_event(s, dep_event, 0);
    no_backend();  // the packing kernel of peer i on its stream
  }
}

void gs_device_nccl_t::wait(void* values_d_send, void* values_d_recv, int32_t ncomp,
                            void* stream) {
  const size_t ns = send_ranks ? send_ranks->size() : 0;
  const size_t nr = recv_ranks ? recv_ranks->size() : 0;
  auto handle = [](const std::vector<void*>& v, size_t i) { return i < v.size() ? v[i] : nullptr; };
  for (size_t i = 0; i < ns; ++i) {
    // Extents are in bytes and include all components: ncomp 3, start 4 and count 5 give offset 96
    // and 120 bytes, passed on as 15 values of 8 bytes.
    const gs_device_peers::message_t ms =
        gs_device_peers::message(send_record.peer_counts, send_record.peer_starts, i, ncomp);
    const gs_device_peers::message_t mr =
        gs_device_peers::message(recv_record.peer_counts, recv_record.peer_starts, i, ncomp);
    device_nccl_sendrecv(values_d_send, ms.offset, ms.bytes / 8, (*send_ranks)[i],
                         values_d_recv, mr.offset, mr.bytes / 8, (*recv_ranks)[i], 8,
                         handle(peer_streams, i));
    // The unpacking kernel of position i, then its event, would follow on its stream.
  }
  // Without these waits, work queued later on the caller's stream, such as the scatter, could
  // overtake the unpacking.
  for (size_t i = 0; i < nr; ++i) device_stream_wait_event(stream, handle(peer_events, i), 0);
}

void gs_device_nccl_t::nbsend(double* u, int32_t /*n*/, int32_t /*tag*/, void* dep_event,
                              void* /*stream*/) {
  (void)device_get_ptr(u);
  send(send_record.values_d, 1, dep_event);
}

void gs_device_nccl_t::nbsend_vec(double* u, int32_t /*n*/, int32_t ncomp, int32_t /*tag*/,
                                  void* dep_event, void* /*stream*/) {
  (void)device_get_ptr(u);
  // The buffer has room for three components per point, so ncomp must not exceed 3.
  send(send_record.values3_d, ncomp, dep_event);
}

void gs_device_nccl_t::nbrecv(int32_t /*tag*/) {}
void gs_device_nccl_t::nbrecv_vec(int32_t /*tag*/, int32_t /*ncomp*/) {}

void gs_device_nccl_t::nbwait(double* u, int32_t /*n*/, int32_t /*op*/, void* stream) {
  (void)device_get_ptr(u);
  wait(send_record.values_d, recv_record.values_d, 1, stream);
}

void gs_device_nccl_t::nbwait_vec(double* u, int32_t /*n*/, int32_t ncomp, int32_t /*op*/,
                                  void* stream) {
  (void)device_get_ptr(u);
  wait(send_record.values3_d, recv_record.values3_d, ncomp, stream);
}

}  // namespace vork
