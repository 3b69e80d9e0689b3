#pragma once
// The device NCCL exchange of gather-scatter (VORK_GS_COMM "NCCL"): one paired send and
// receive per peer on a device stream. Send position i and receive position i are paired
// in one transfer, so both rank lists must be equal and in the same order (the exchange
// set-up builds them so). This build has no NCCL: init stops with "Vork was not built with
// NCCL support", the packing and unpacking steps with "gs_device_nccl: no backend".
#include <cstdint>
#include <vector>

#include "adt/stack.hpp"
#include "gs/gs_comm.hpp"

namespace vork {

/// The record of one direction; the layout of the device-buffer MPI record, no requests.
class gs_device_nccl_buf_t {
public:
  gs_device_nccl_buf_t() = default;
  gs_device_nccl_buf_t(const gs_device_nccl_buf_t&) = delete;
  gs_device_nccl_buf_t& operator=(const gs_device_nccl_buf_t&) = delete;
  ~gs_device_nccl_buf_t() { free(); }

  /// Releases the peer layout and the device buffers.
  void free();
  /// The peer layout, value buffers (not zeroed) and point numbers on the device, repeats
  /// marked with mark_repeats.
  void init(const std::vector<int32_t>& ranks, const std::vector<stack_i4_t>& point_stacks,
            bool mark_repeats);

  std::vector<int32_t> peer_counts;
  std::vector<int32_t> peer_starts;
  int32_t point_total = 0;
  void* values_d = nullptr;    ///< point_total doubles
  void* values3_d = nullptr;   ///< 3 point_total doubles
  void* points_d = nullptr;    ///< point_total shared point numbers
  void* repeated_d = nullptr;  ///< point_total repeat flags
};

class gs_device_nccl_t final : public gs_comm_t {
public:
  ~gs_device_nccl_t() override { free(); }

  /// Releases both records, then the rank lists and the per-rank lists.
  void free() override;
  /// Stops: "Vork was not built with NCCL support".
  void init(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) override;
  /// Looks up u's device copy; each peer's packing waits for dep_event on its stream.
  void nbsend(double* u, int32_t n, int32_t tag, void* dep_event, void* stream) override;
  /// Nothing: the transfer happens in the wait.
  void nbrecv(int32_t tag) override;
  /// Paired transfer and unpacking per peer, then the caller's stream waits for them all.
  void nbwait(double* u, int32_t n, int32_t op, void* stream) override;
  void nbsend_vec(double* u, int32_t n, int32_t ncomp, int32_t tag, void* dep_event,
                  void* stream) override;
  void nbrecv_vec(int32_t tag, int32_t ncomp) override;
  void nbwait_vec(double* u, int32_t n, int32_t ncomp, int32_t op, void* stream) override;

  gs_device_nccl_buf_t send_record;
  gs_device_nccl_buf_t recv_record;
  std::vector<void*> peer_streams;
  std::vector<void*> peer_events;

private:
  void send(void* values_d, int32_t ncomp, void* dep_event);
  void wait(void* values_d_send, void* values_d_recv, int32_t ncomp, void* stream);
};

}  // namespace vork
