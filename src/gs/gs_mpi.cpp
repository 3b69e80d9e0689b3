/*
 * Moves the shared-point values of one exchange between ranks as separate messages and merges what
 * arrives into the caller's array u. Scalar and multi-component exchanges run the same three steps
 * on different buffers: post the receives, pack and send, then wait and combine. Both kinds use
 * the same request arrays, so one exchange has to finish its wait before the next begins.
 */
#include "gs/gs_mpi.hpp"

#include <cassert>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "gs/gs_peer_blocks.hpp"

namespace vork {

namespace {
template <class T>
void release(std::vector<T>& v) {
  // Swapping with an empty temporary gives the storage back, which clear() would not do.
  std::vector<T>().swap(v);
}
}  // namespace

// Dropping the request arrays neither completes nor cancels a message, so no exchange may be in
// flight here: MPI could still write into a released buffer.
void gs_mpi_t::free() {
  release(send_values);
  release(recv_values);
  release(send_counts);
  release(recv_counts);
  release(send_starts);
  release(recv_starts);
  release(send_requests);
  release(recv_requests);
  release(done_list);
  done_count = 0;
  order.free();
  release(send_values3);
  release(recv_values3);
  free_order();
  free_dofs();
}

void gs_mpi_t::init(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) {
  init_order(send_ranks_in, recv_ranks_in);
  const size_t ns = send_ranks->size();
  const size_t nr = recv_ranks->size();
  send_counts.assign(ns, 0);
  send_starts.assign(ns, 0);
  send_requests.assign(ns, MPI_REQUEST_NULL);
  recv_counts.assign(nr, 0);
  recv_starts.assign(nr, 0);
  recv_requests.assign(nr, MPI_REQUEST_NULL);
  done_list.assign(nr, 0);
  const int32_t s =
      gs_peer::block_layout(*send_ranks, send_points, send_counts.data(), send_starts.data());
  const int32_t r =
      gs_peer::block_layout(*recv_ranks, recv_points, recv_counts.data(), recv_starts.data());
  gs_peer::size_value_buffers(s, r, send_values, recv_values, send_values3, recv_values3);
  order.init(*recv_ranks, recv_points, pe_rank);
  supports_vector = true;
}

void gs_mpi_t::post_receives(double* buf, int32_t ncomp, int32_t tag) {
  for (size_t i = 0; i < recv_requests.size(); ++i) {
    // With counts {4, 2}, starts {0, 4} and ncomp 3, peer 1 receives 6 doubles at offset 12. The
    // offset is formed in 64 bits so that this product cannot overflow.
    MPI_Irecv(buf + static_cast<int64_t>(ncomp) * recv_starts[i], ncomp * recv_counts[i],
              MPI_DOUBLE, (*recv_ranks)[i], tag, vork_comm, &recv_requests[i]);
  }
}

void gs_mpi_t::pack_and_send(const double* u, int32_t n, double* buf, int32_t ncomp, int32_t tag) {
  for (size_t i = 0; i < send_requests.size(); ++i) {
    // The point lists are indexed by rank, but counts, starts and requests by the peer's position
    // in the rank list.
    const int32_t p = (*send_ranks)[i];
    double* block = buf + static_cast<int64_t>(ncomp) * send_starts[i];
    gs_peer::pack(block, u, n, ncomp, send_points[static_cast<size_t>(p)].data(), send_counts[i]);
    // The message reads the packed copy, so u may change while it is under way, but the block must
    // stay untouched until the send completes.
    MPI_Isend(block, ncomp * send_counts[i], MPI_DOUBLE, p, tag, vork_comm, &send_requests[i]);
  }
}

void gs_mpi_t::wait_and_combine(double* u, int32_t n, const double* buf, int32_t ncomp, int32_t op,
                                const char* unknown_op) {
  // All receives first, then the values of every point in one order on every rank that
  // holds it, whatever order the messages arrived in.
  const int32_t nr = static_cast<int32_t>(recv_requests.size());
  if (nr > 0) MPI_Waitall(nr, recv_requests.data(), MPI_STATUSES_IGNORE);
  if (!order.combine(u, n, ncomp, buf, recv_counts.data(), recv_starts.data(), *recv_ranks,
                     recv_points, op)) {
    vork_error(unknown_op);
  }
  done_count = 0;
  for (const int32_t k : order.order()) done_list[static_cast<size_t>(done_count++)] = k;
  if (!send_requests.empty()) {
    int flag = 0;
    while (!flag) {
      // The flag is set only once all sends are complete; their requests are then MPI_REQUEST_NULL
      // again and the next exchange may repack the buffer.
      MPI_Testall(static_cast<int>(send_requests.size()), send_requests.data(), &flag,
                  MPI_STATUSES_IGNORE);
    }
  }
}

void gs_mpi_t::nbrecv(int32_t tag) { post_receives(recv_values.data(), 1, tag); }

void gs_mpi_t::nbsend(double* u, int32_t n, int32_t tag, void*, void*) {
  pack_and_send(u, n, send_values.data(), 1, tag);
}

void gs_mpi_t::nbwait(double* u, int32_t n, int32_t op, void*) {
  wait_and_combine(u, n, recv_values.data(), 1, op, "Unknown operation in gs_nbwait_mpi");
}

void gs_mpi_t::nbrecv_vec(int32_t tag, int32_t ncomp) {
  // One exchange needs the same ncomp in its receive, send and wait, since it fixes where each
  // block lies.
  assert(ncomp >= 1 && ncomp <= 3 && "the buffers hold three values per listed point");
  post_receives(recv_values3.data(), ncomp, tag);
}

void gs_mpi_t::nbsend_vec(double* u, int32_t n, int32_t ncomp, int32_t tag, void*, void*) {
  assert(ncomp >= 1 && ncomp <= 3 && "the buffers hold three values per listed point");
  pack_and_send(u, n, send_values3.data(), ncomp, tag);
}

void gs_mpi_t::nbwait_vec(double* u, int32_t n, int32_t ncomp, int32_t op, void*) {
  wait_and_combine(u, n, recv_values3.data(), ncomp, op, "Unknown operation in gs_nbwait_vec_mpi");
}

}  // namespace vork
