/*
 * Exchanges shared-point values through a single non-blocking collective on a graph communicator
 * that init builds from the peer lists. A send packs u into one block per peer and starts the
 * collective, which also fills the receive buffer; the matching wait completes it and merges the
 * blocks into u. There is one request handle, so sends and waits have to alternate, and all ranks
 * have to start their exchanges in the same order.
 */
#include "gs/gs_neighbour.hpp"

#include <algorithm>
#include <cassert>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "gs/gs_peer_blocks.hpp"

namespace vork {

namespace {
template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}
// An empty vector may return a null data(), so arrays sized by peer count keep one entry even for
// 0 peers.
size_t at_least_one(size_t n) { return std::max<size_t>(1, n); }
}  // namespace

void gs_neighbour_t::free() {
  release(send_values);
  release(recv_values);
  release(send_counts);
  release(send_starts);
  release(recv_counts);
  release(recv_starts);
  release(send_values3);
  release(recv_values3);
  release(send_counts3);
  release(send_starts3);
  release(recv_counts3);
  release(recv_starts3);
  // MPI_Comm_free is collective, so every rank has to get here, and before MPI_Finalize. It sets
  // the handle to MPI_COMM_NULL, so a later free() from the destructor skips it.
  if (graph_comm != MPI_COMM_NULL) MPI_Comm_free(&graph_comm);
  collective_request = MPI_REQUEST_NULL;
  order.free();
  free_order();
  free_dofs();
}

void gs_neighbour_t::init(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) {
  init_order(send_ranks_in, recv_ranks_in);
  const size_t ns = send_ranks->size();
  const size_t nr = recv_ranks->size();
  send_counts.assign(at_least_one(ns), 0);
  send_starts.assign(at_least_one(ns), 0);
  recv_counts.assign(at_least_one(nr), 0);
  recv_starts.assign(at_least_one(nr), 0);
  const int32_t s = gs_peer::block_layout(*send_ranks, send_points, send_counts.data(),
                                          send_starts.data());
  const int32_t r = gs_peer::block_layout(*recv_ranks, recv_points, recv_counts.data(),
                                          recv_starts.data());
  gs_peer::size_value_buffers(s, r, send_values, recv_values, send_values3, recv_values3);
  send_counts3.assign(at_least_one(ns), 0);
  send_starts3.assign(at_least_one(ns), 0);
  recv_counts3.assign(at_least_one(nr), 0);
  recv_starts3.assign(at_least_one(nr), 0);
  order.init(*recv_ranks, recv_points, pe_rank);
  supports_vector = true;

  // One-entry arrays stand for an empty list, so that MPI never sees a null pointer.
  const std::vector<int> src_weights(at_least_one(nr), 1);
  const std::vector<int> dst_weights(at_least_one(ns), 1);
  const int zero = 0;
  const int* sources = nr > 0 ? recv_ranks->data() : &zero;
  const int* destinations = ns > 0 ? send_ranks->data() : &zero;
  // The order of sources and destinations fixes the order of blocks in the collective: entry i of
  // the receive counts belongs to source i, so both must follow the same rank lists. Reordering is
  // off (the 0), so ranks keep their numbers from vork_comm.
  MPI_Dist_graph_create_adjacent(vork_comm, static_cast<int>(nr), sources, src_weights.data(),
                                 static_cast<int>(ns), destinations, dst_weights.data(),
                                 MPI_INFO_NULL, 0, &graph_comm);
}

void gs_neighbour_t::pack(const double* u, int32_t n, double* buf, int32_t ncomp) {
  for (size_t i = 0; i < send_ranks->size(); ++i) {
    const size_t p = static_cast<size_t>((*send_ranks)[i]);
    gs_peer::pack(buf + static_cast<int64_t>(ncomp) * send_starts[i], u, n, ncomp,
                  send_points[p].data(), send_counts[i]);
  }
}

void gs_neighbour_t::combine(double* u, int32_t n, const double* buf, int32_t ncomp,
                             int32_t op, const char* unknown_op) {
  // This completes the sending side as well as the receiving side, so the send buffer may be
  // packed again afterwards.
  MPI_Wait(&collective_request, MPI_STATUS_IGNORE);
  if (!order.combine(u, n, ncomp, buf, recv_counts.data(), recv_starts.data(), *recv_ranks,
                     recv_points, op)) {
    vork_error(unknown_op);
  }
}

void gs_neighbour_t::nbsend(double* u, int32_t n, int32_t, void*, void*) {
  pack(u, n, send_values.data(), 1);
  // MPI holds on to the buffers, counts and starts until the wait, so none of them may be changed
  // or resized before then.
  MPI_Ineighbor_alltoallv(send_values.data(), send_counts.data(), send_starts.data(), MPI_DOUBLE,
                          recv_values.data(), recv_counts.data(), recv_starts.data(), MPI_DOUBLE,
                          graph_comm, &collective_request);
}

void gs_neighbour_t::nbwait(double* u, int32_t n, int32_t op, void*) {
  combine(u, n, recv_values.data(), 1, op, "Unknown operation in gs_nbwait_neighbour");
}

void gs_neighbour_t::nbsend_vec(double* u, int32_t n, int32_t ncomp, int32_t, void*, void*) {
  assert(ncomp >= 1 && ncomp <= 3 && "the buffers hold three values per listed point");
  pack(u, n, send_values3.data(), ncomp);
  for (size_t i = 0; i < send_ranks->size(); ++i) {
    // Starts count doubles, not points, so they scale along with the counts: counts {4, 3} and
    // starts {0, 4} with ncomp 2 become {8, 6} and {0, 8}. Without peers the loop does not run and
    // the placeholder entry stays 0.
    send_counts3[i] = ncomp * send_counts[i];
    send_starts3[i] = ncomp * send_starts[i];
  }
  for (size_t i = 0; i < recv_ranks->size(); ++i) {
    recv_counts3[i] = ncomp * recv_counts[i];
    recv_starts3[i] = ncomp * recv_starts[i];
  }
  MPI_Ineighbor_alltoallv(send_values3.data(), send_counts3.data(), send_starts3.data(),
                          MPI_DOUBLE, recv_values3.data(), recv_counts3.data(),
                          recv_starts3.data(), MPI_DOUBLE, graph_comm, &collective_request);
}

void gs_neighbour_t::nbwait_vec(double* u, int32_t n, int32_t ncomp, int32_t op, void*) {
  // The combine step takes the unscaled counts and starts together with ncomp, which therefore has
  // to equal the value given to the preceding nbsend_vec.
  combine(u, n, recv_values3.data(), ncomp, op, "Unknown operation in gs_nbwait_vec_neighbour");
}

}  // namespace vork
