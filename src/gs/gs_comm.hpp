#pragma once
// The communication backend of gather-scatter: per-rank lists of the shared point numbers
// that go to and come from each rank, the rank lists, and the non-blocking exchange of the
// shared values that every concrete backend implements.
//
// Shared point numbers are positions (from 0) in the value buffer `u` of an exchange. The
// j-th value of the message from rank p to rank q belongs to the j-th point of p's
// send_points[q] and to the j-th point of q's recv_points[p].
#include <cstdint>
#include <optional>
#include <vector>

#include "adt/stack.hpp"

namespace vork {

class gs_comm_t {
public:
  gs_comm_t() = default;
  gs_comm_t(const gs_comm_t&) = delete;
  gs_comm_t& operator=(const gs_comm_t&) = delete;
  /// Releases the lists; a concrete backend's destructor releases its own state.
  virtual ~gs_comm_t() {
    free_order();
    free_dofs();
  }

  /// Releases the backend's own state, then free_order and free_dofs.
  virtual void free() = 0;
  /// Releases send_points and recv_points where they exist.
  void free_dofs();
  /// Releases send_ranks and recv_ranks where they exist.
  void free_order();
  /// Releases the old per-rank lists, then creates one empty stack per rank in each array.
  void init_dofs();
  /// Called once the per-rank lists are filled: init_order, then buffers and requests.
  virtual void init(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) = 0;
  /// Copies the two rank stacks into send_ranks and recv_ranks; both must be absent.
  void init_order(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in);

  /// Packs u[s] for the points s of send_points[p] and starts the message to each p of
  /// send_ranks. Device backends wait for dep_event and work on stream.
  virtual void nbsend(double* u, int32_t n, int32_t tag, void* dep_event, void* stream) = 0;
  /// Starts one receive from each rank of recv_ranks.
  virtual void nbrecv(int32_t tag) = 0;
  /// Completes the receives, combining the j-th value from p into u[recv_points[p][j]] with
  /// op, then completes the sends.
  virtual void nbwait(double* u, int32_t n, int32_t op, void* stream) = 0;

  // The same for ncomp components per point (component c of point s at u[c*n + s]); the
  // defaults stop the run, and a backend keeping them leaves supports_vector false.
  virtual void nbsend_vec(double* u, int32_t n, int32_t ncomp, int32_t tag, void* dep_event,
                          void* stream);
  virtual void nbrecv_vec(int32_t tag, int32_t ncomp);
  virtual void nbwait_vec(double* u, int32_t n, int32_t ncomp, int32_t op, void* stream);

  /// Per rank 0 .. pe_size-1: shared point numbers whose values go to that rank, in message
  /// order. Empty while the lists do not exist.
  std::vector<stack_i4_t> send_points;
  /// Per rank: shared point numbers into which that rank's values are combined.
  std::vector<stack_i4_t> recv_points;
  /// Ranks this rank sends to, in sending order; absent until init_order.
  std::optional<std::vector<int32_t>> send_ranks;
  /// Ranks this rank receives from; absent until init_order.
  std::optional<std::vector<int32_t>> recv_ranks;
  /// True when the backend implements the multi-component operations.
  bool supports_vector = false;
};

}  // namespace vork
