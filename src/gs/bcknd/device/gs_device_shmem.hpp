#pragma once
// The device SHMEM exchange of gather-scatter, laid out for NVSHMEM (communication code 4,
// chosen only by a caller's argument). Its set-up runs completely: it checks that the send
// and receive rank lists are equal position by position, builds both records, and tells
// every rank where its message starts in each peer's receive record. This build has no
// NVSHMEM: the exchange operations only look up the device copy of the shared values.
#include <cstdint>
#include <vector>

#include "adt/stack.hpp"
#include "gs/gs_comm.hpp"

namespace vork {

/// The record of one direction.
class gs_device_shmem_buf_t {
public:
  gs_device_shmem_buf_t() = default;
  gs_device_shmem_buf_t(const gs_device_shmem_buf_t&) = delete;
  gs_device_shmem_buf_t& operator=(const gs_device_shmem_buf_t&) = delete;
  ~gs_device_shmem_buf_t() { free(); }

  /// Releases the peer layout and the device point list.
  void free();
  /// The peer layout (remote_starts all -1), max_point_total over all ranks (collective),
  /// and the point numbers on the device, repeats marked with mark_repeats.
  void init(const std::vector<int32_t>& ranks, const std::vector<stack_i4_t>& point_stacks,
            bool mark_repeats);

  std::vector<int32_t> peer_counts;
  std::vector<int32_t> peer_starts;
  /// Send record: the position (from 0) at which the peer's receive record expects this
  /// rank's message; -1 where the peer expects none, and throughout a receive record.
  std::vector<int32_t> remote_starts;
  int32_t point_total = 0;
  /// The largest point_total of this direction over all ranks.
  int32_t max_point_total = 0;
  void* points_d = nullptr;    ///< point_total shared point numbers
  void* repeated_d = nullptr;  ///< point_total repeat flags
};

class gs_device_shmem_t final : public gs_comm_t {
public:
  ~gs_device_shmem_t() override { free(); }

  /// Releases both records, then the rank lists and the per-rank lists.
  void free() override;
  /// Rank lists; stops with "gs_device_shmem requires symmetric peer lists" or "...
  /// aligned peer lists" unless send_ranks equals recv_ranks; both records; then the
  /// receive starts of every rank go to its peers (MPI_Alltoall). Collective: every rank
  /// joins two MPI_Allreduce and one MPI_Alltoall.
  void init(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) override;
  /// Look up u's device copy (n, or n ncomp, doubles) and move nothing.
  void nbsend(double* u, int32_t n, int32_t tag, void* dep_event, void* stream) override;
  void nbwait(double* u, int32_t n, int32_t op, void* stream) override;
  void nbsend_vec(double* u, int32_t n, int32_t ncomp, int32_t tag, void* dep_event,
                  void* stream) override;
  void nbwait_vec(double* u, int32_t n, int32_t ncomp, int32_t op, void* stream) override;
  /// Nothing.
  void nbrecv(int32_t tag) override;
  void nbrecv_vec(int32_t tag, int32_t ncomp) override;

  gs_device_shmem_buf_t send_record;
  gs_device_shmem_buf_t recv_record;
};

}  // namespace vork
