#pragma once
// A reusable irregular exchange of doubles between the ranks of one communicator: per peer,
// the positions (from 0) in a send array whose values go to that peer and the positions in a
// receive array where the values from it land. Buffers are made once by init; an exchange
// posts every receive, then packs and sends rank by rank, and polls until all is complete.
#include <mpi.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "adt/stack.hpp"

namespace vork {

/// One message: status of a completed receive, request, completion flag and payload.
struct glb_intrp_comm_buf_t {
  MPI_Status status{};
  MPI_Request request = MPI_REQUEST_NULL;
  bool flag = true;
  std::vector<double> data;
};

/// MPI calls made by every exchange pattern so far (receives, sends and tests); read by tests.
extern int64_t glb_intrp_comm_mpi_calls;

class glb_intrp_comm_t {
 public:
  std::vector<stack_i4_t> send_dof;  // per rank: positions in x of the values for that rank
  std::vector<stack_i4_t> recv_dof;  // per rank: positions in y of the values from that rank
  int32_t pe_size = 0;
  std::vector<int32_t> send_pe;  // destination rank of each send buffer
  std::vector<int32_t> recv_pe;  // source rank of each receive buffer
  std::vector<glb_intrp_comm_buf_t> send_buf;
  std::vector<glb_intrp_comm_buf_t> recv_buf;
  MPI_Comm comm = MPI_COMM_NULL;

  glb_intrp_comm_t() = default;
  glb_intrp_comm_t(const glb_intrp_comm_t&) = delete;
  glb_intrp_comm_t& operator=(const glb_intrp_comm_t&) = delete;
  ~glb_intrp_comm_t() { free(); }

  /// Discards earlier per-rank lists and makes one empty list per rank of a communicator of
  /// `size` ranks (default: the ranks of vork_comm).
  void init_dofs(std::optional<int32_t> size = std::nullopt);
  void free_dofs();
  /// Copies the rank lists in order.
  void init_order(const stack_i4_t& send_ranks, const stack_i4_t& recv_ranks);
  void free_order();
  /// Takes the rank lists and sizes one buffer per listed rank by its current position list;
  /// the pattern must hold no rank lists (fresh or freed). `c` defaults to vork_comm.
  void init(const stack_i4_t& send_ranks, const stack_i4_t& recv_ranks,
            std::optional<MPI_Comm> c = std::nullopt);
  /// y[recv_dof[p][j]] = x'[send_dof[q][j]] of the sender, for every listed position; the
  /// other entries of y keep their values. Allocates nothing. x holds n values, y m.
  void sendrecv(const double* x, double* y, int32_t n, int32_t m);
  /// Completes the requests the caller posted in every receive and then every send record
  /// (flags set false by the caller), touching no data.
  void nbwait_no_op();
  /// Releases buffers, rank lists and per-rank lists; safe on a fresh or freed pattern.
  void free();

 private:
  void wait_all(bool unpack, double* y);
};

}  // namespace vork
