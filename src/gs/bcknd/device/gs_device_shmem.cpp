/*
 * Prepares a one-sided exchange in which a sender must know where its message belongs in the
 * receiver's buffer. Set-up fixes the peer order, lays out a record per direction, and then trades
 * receive starts between all ranks so that each send record holds its remote positions. The
 * exchange operations themselves only look up the device pointer.
 */
#include "gs/bcknd/device/gs_device_shmem.hpp"

#include <mpi.h>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "device/device.hpp"
#include "gs/bcknd/device/gs_device_peers.hpp"

namespace vork {

void gs_device_shmem_buf_t::init(const std::vector<int32_t>& ranks,
                                 const std::vector<stack_i4_t>& point_stacks,
                                 bool mark_repeats) {
  remote_starts.assign(ranks.size(), -1);
  point_total = gs_device_peers::layout(ranks, point_stacks, peer_counts, peer_starts);
  // Ranks may hold different totals, and the maximum gives them all one common size. Every rank
  // must make this call, also one without peers.
  MPI_Allreduce(&point_total, &max_point_total, 1, MPI_INT32_T, MPI_MAX, vork_comm);
  gs_device_peers::place_points(ranks, point_stacks, peer_starts, point_total, mark_repeats,
                                points_d, repeated_d);
}

void gs_device_shmem_buf_t::free() {
  std::vector<int32_t>().swap(peer_counts);
  std::vector<int32_t>().swap(peer_starts);
  std::vector<int32_t>().swap(remote_starts);
  gs_device_peers::release({&points_d, &repeated_d});
}

void gs_device_shmem_t::init(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) {
  init_order(send_ranks_in, recv_ranks_in);
  const std::vector<int32_t>& sr = *send_ranks;
  const std::vector<int32_t>& rr = *recv_ranks;
  // Sizes are compared first, since the loop below reads rr at every index of sr.
  if (sr.size() != rr.size()) vork_error("gs_device_shmem requires symmetric peer lists");
  for (size_t i = 0; i < sr.size(); ++i) {
    if (sr[i] != rr[i]) vork_error("gs_device_shmem requires aligned peer lists");
  }
  // The offsets below are indexed by rank.
  for (const int32_t r : sr) {
    if (r < 0 || r >= pe_size) vork_error("gs_device_shmem: peer rank out of range");
  }
  // All ranks must build the two records in this order, because each init joins a reduction and
  // the maxima of the two directions would otherwise mix.
  send_record.init(sr, send_points, false);
  recv_record.init(rr, recv_points, true);

  // Element r of local_offsets goes to rank r: where this rank's receive record expects
  // r's message (-1: nowhere); element r of remote_offsets is the same from rank r.
  const size_t ranks = static_cast<size_t>(pe_size);
  // On rank 0 of 4, with peers 1 and 3 and receive starts 0 and 5, this list becomes -1, 0, -1, 5.
  // Rank 3 then finds the 5 in element 0 of its remote_offsets.
  std::vector<int32_t> local_offsets(ranks, -1);
  std::vector<int32_t> remote_offsets(ranks, -1);
  for (size_t i = 0; i < rr.size(); ++i) local_offsets[rr[i]] = recv_record.peer_starts[i];
  MPI_Alltoall(local_offsets.data(), 1, MPI_INT32_T, remote_offsets.data(), 1, MPI_INT32_T,
               vork_comm);
  for (size_t i = 0; i < sr.size(); ++i) send_record.remote_starts[i] = remote_offsets[sr[i]];
  // This lets gs_t::op_vector3 send three components in one exchange instead of making three
  // scalar passes.
  supports_vector = true;
}

void gs_device_shmem_t::free() {
  send_record.free();
  recv_record.free();
  free_order();
  free_dofs();
}

void gs_device_shmem_t::nbsend(double* u, int32_t, int32_t, void*, void*) {
  (void)device_get_ptr(u);
}
void gs_device_shmem_t::nbwait(double* u, int32_t, int32_t, void*) { (void)device_get_ptr(u); }
void gs_device_shmem_t::nbsend_vec(double* u, int32_t, int32_t, int32_t, void*, void*) {
  (void)device_get_ptr(u);
}
void gs_device_shmem_t::nbwait_vec(double* u, int32_t, int32_t, int32_t, void*) {
  (void)device_get_ptr(u);
}
void gs_device_shmem_t::nbrecv(int32_t) {}
void gs_device_shmem_t::nbrecv_vec(int32_t, int32_t) {}

}  // namespace vork
