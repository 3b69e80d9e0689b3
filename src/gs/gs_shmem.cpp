/*
 * Fills in the gather-scatter communication interface for a build without OpenSHMEM: both init
 * methods end in the same error, while the send, receive and wait calls return with their
 * arguments untouched.
 */
#include "gs/gs_shmem.hpp"

#include "common/utils_error.hpp"

namespace vork {

namespace {
[[noreturn]] void no_shmem() { vork_error("Vork was not built with OpenSHMEM support"); }
}  // namespace

void gs_shmem_buf_t::free() {
  // Swapping with an empty temporary hands the memory back, where clear() would keep the capacity.
  std::vector<int32_t>().swap(ndofs);
  std::vector<int32_t>().swap(offset);
  std::vector<int32_t>().swap(remote_offset);
  n = 0;
  total = 0;
  max_total = 0;
}

void gs_shmem_buf_t::init() { no_shmem(); }

void gs_shmem_t::free() {
  send_buf.free();
  recv_buf.free();
  free_order();
  free_dofs();
}

void gs_shmem_t::init(stack_i4_t&, stack_i4_t&) { no_shmem(); }

void gs_shmem_t::nbsend(double*, int32_t, int32_t, void*, void*) {}
void gs_shmem_t::nbrecv(int32_t) {}
void gs_shmem_t::nbwait(double*, int32_t, int32_t, void*) {}
void gs_shmem_t::nbsend_vec(double*, int32_t, int32_t, int32_t, void*, void*) {}
void gs_shmem_t::nbrecv_vec(int32_t, int32_t) {}
void gs_shmem_t::nbwait_vec(double*, int32_t, int32_t, int32_t, void*) {}

}  // namespace vork
