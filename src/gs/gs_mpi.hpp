#pragma once
// The default communication backend of gather-scatter: one non-blocking point-to-point
// message of doubles to every send peer and one from every receive peer, on vork_comm; once
// all have arrived, the values of each shared point are combined in ascending order of the
// ranks that hold it, this rank's own among them, so that every copy of the point gets the
// same bits whatever the order of arrival.
//
// Buffers hold one contiguous block per peer, in rank-list order. The multi-component
// buffers hold, for ncomp components, value j of component c of peer i at
// ncomp*starts[i] + c*counts[i] + j; the exchange buffer u holds component c of shared point
// k at u[c*n + k]. Everything is sized in init; an exchange allocates nothing.
#include <mpi.h>

#include <cstdint>
#include <vector>

#include "gs/gs_comm.hpp"
#include "gs/gs_peer_blocks.hpp"

namespace vork {

class gs_mpi_t final : public gs_comm_t {
public:
  ~gs_mpi_t() override { free(); }

  /// Releases the buffers and requests, then the rank lists and the per-rank lists.
  void free() override;
  /// Rank lists, then per-peer counts and starts, requests and buffers from the point lists.
  void init(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) override;
  /// Packs each peer's block and starts its message at once.
  void nbsend(double* u, int32_t n, int32_t tag, void* dep_event, void* stream) override;
  /// Posts one receive per receive peer.
  void nbrecv(int32_t tag) override;
  /// Waits for all receives, combines the messages by ascending rank ("Unknown operation
  /// in gs_nbwait_mpi" for an op outside 1 to 4 on a rank that combines), then waits for the
  /// sends.
  void nbwait(double* u, int32_t n, int32_t op, void* stream) override;
  void nbsend_vec(double* u, int32_t n, int32_t ncomp, int32_t tag, void* dep_event,
                  void* stream) override;
  void nbrecv_vec(int32_t tag, int32_t ncomp) override;
  /// As nbwait; "Unknown operation in gs_nbwait_vec_mpi".
  void nbwait_vec(double* u, int32_t n, int32_t ncomp, int32_t op, void* stream) override;

  std::vector<double> send_values;   ///< max(1, S) values
  std::vector<double> recv_values;   ///< max(1, R) values
  std::vector<int32_t> send_counts;  ///< per send peer
  std::vector<int32_t> send_starts;  ///< per send peer, from 0
  std::vector<int32_t> recv_counts;
  std::vector<int32_t> recv_starts;
  std::vector<MPI_Request> send_requests;
  std::vector<MPI_Request> recv_requests;
  /// Positions (from 0, into recv_requests) of the receives combined so far in the current
  /// wait, in combination order.
  std::vector<int32_t> done_list;
  int32_t done_count = 0;
  std::vector<double> send_values3;  ///< max(1, 3 S) values
  std::vector<double> recv_values3;  ///< max(1, 3 R) values
  gs_peer::combine_order_t order;

private:
  void post_receives(double* buf, int32_t ncomp, int32_t tag);
  void pack_and_send(const double* u, int32_t n, double* buf, int32_t ncomp, int32_t tag);
  void wait_and_combine(double* u, int32_t n, const double* buf, int32_t ncomp, int32_t op,
                        const char* unknown_op);
};

}  // namespace vork
