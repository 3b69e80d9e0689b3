/*
 * Keeps the per-rank point stacks and partner lists for concrete exchanges. The stacks come from
 * init_dofs and are filled from outside before init_order copies the partners; the multi-component
 * defaults only stop the run.
 */
#include "gs/gs_comm.hpp"

#include "comm/comm.hpp"
#include "common/utils_error.hpp"

namespace vork {

namespace {

// Swapping with a temporary gives the array's memory back, which clear() would keep; an already
// empty array stays empty.
void release(std::vector<stack_i4_t>& lists) {
  for (auto& s : lists) s.free();
  std::vector<stack_i4_t>().swap(lists);
}

std::vector<int32_t> items(stack_i4_t& s) {
  const int32_t* d = s.data();
  return std::vector<int32_t>(d, d + s.size());
}

[[noreturn]] void vector_unsupported() {
  vork_error("Vector gather-scatter not supported by this comm backend");
}

}  // namespace

void gs_comm_t::free_dofs() {
  release(send_points);
  release(recv_points);
}

void gs_comm_t::free_order() {
  send_ranks.reset();
  recv_ranks.reset();
}

void gs_comm_t::init_dofs() {
  free_dofs();
  send_points.resize(static_cast<size_t>(pe_size));
  recv_points.resize(static_cast<size_t>(pe_size));
  for (auto& s : send_points) s.init();
  for (auto& s : recv_points) s.init();
}

void gs_comm_t::init_order(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) {
  // One list present is enough to stop, so free_order must come before a second set-up.
  if (send_ranks.has_value() || recv_ranks.has_value()) {
    vork_error("gs_comm: rank lists already initialised");
  }
  send_ranks = items(send_ranks_in);
  recv_ranks = items(recv_ranks_in);
}

void gs_comm_t::nbsend_vec(double*, int32_t, int32_t, int32_t, void*, void*) {
  vector_unsupported();
}

void gs_comm_t::nbrecv_vec(int32_t, int32_t) { vector_unsupported(); }

void gs_comm_t::nbwait_vec(double*, int32_t, int32_t, int32_t, void*) { vector_unsupported(); }

}  // namespace vork
