#pragma once
// Communication backend of gather-scatter on one MPI neighbourhood collective per exchange:
// a distributed-graph communicator whose sources are the receive peers and whose
// destinations are the send peers (ranks not reordered), one MPI_Ineighbor_alltoallv per
// exchange, and, once the whole collective has completed, the values of each shared point
// combined in ascending order of the ranks that hold it, this rank's own among them, so that
// every copy of the point gets the same bits in every run.
//
// Every rank joins every collective, also one without peers: all arrays have at least one
// entry, entries beyond the peers 0. Block layout as in gs/gs_peer_blocks.hpp.
#include <mpi.h>

#include <cstdint>
#include <vector>

#include "gs/gs_comm.hpp"
#include "gs/gs_peer_blocks.hpp"

namespace vork {

class gs_neighbour_t final : public gs_comm_t {
public:
  ~gs_neighbour_t() override { free(); }

  /// Releases buffers and the graph communicator (when one exists), then the lists.
  void free() override;
  /// Rank lists, counts, starts and buffers, then the graph communicator; collective.
  void init(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) override;
  /// Packs every send peer's block and starts the collective.
  void nbsend(double* u, int32_t n, int32_t tag, void* dep_event, void* stream) override;
  /// Nothing: receiving is part of the collective.
  void nbrecv(int32_t) override {}
  /// Completes the collective and combines the blocks by ascending rank ("Unknown
  /// operation in gs_nbwait_neighbour" for an op outside 1 to 4 on a rank that combines).
  void nbwait(double* u, int32_t n, int32_t op, void* stream) override;
  /// Sets the three-component counts and starts for this ncomp, packs, starts the collective.
  void nbsend_vec(double* u, int32_t n, int32_t ncomp, int32_t tag, void* dep_event,
                  void* stream) override;
  void nbrecv_vec(int32_t, int32_t) override {}
  /// As nbwait; "Unknown operation in gs_nbwait_vec_neighbour".
  void nbwait_vec(double* u, int32_t n, int32_t ncomp, int32_t op, void* stream) override;

  std::vector<double> send_values;   ///< max(1, S)
  std::vector<double> recv_values;   ///< max(1, R)
  std::vector<int32_t> send_counts;  ///< max(1, ns)
  std::vector<int32_t> send_starts;
  std::vector<int32_t> recv_counts;  ///< max(1, nr)
  std::vector<int32_t> recv_starts;
  MPI_Comm graph_comm = MPI_COMM_NULL;
  MPI_Request collective_request = MPI_REQUEST_NULL;
  std::vector<double> send_values3;  ///< max(1, 3 S)
  std::vector<double> recv_values3;  ///< max(1, 3 R)
  std::vector<int32_t> send_counts3;  ///< ncomp * send_counts of the last nbsend_vec
  std::vector<int32_t> send_starts3;
  std::vector<int32_t> recv_counts3;
  std::vector<int32_t> recv_starts3;
  gs_peer::combine_order_t order;

private:
  void pack(const double* u, int32_t n, double* buf, int32_t ncomp);
  void combine(double* u, int32_t n, const double* buf, int32_t ncomp, int32_t op,
               const char* unknown_op);
};

}  // namespace vork
