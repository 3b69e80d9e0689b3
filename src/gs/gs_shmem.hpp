#pragma once
// The OpenSHMEM exchange of gather-scatter (VORK_GS_COMM "SHMEM"). This build has no
// OpenSHMEM: init stops with "Vork was not built with OpenSHMEM support", so selecting it
// ends the run before any exchange; the exchange operations do nothing.
#include <cstdint>
#include <vector>

#include "gs/gs_comm.hpp"

namespace vork {

/// A buffer record of the exchange: three arrays and three counters that nothing fills.
class gs_shmem_buf_t {
public:
  gs_shmem_buf_t() = default;
  gs_shmem_buf_t(const gs_shmem_buf_t&) = delete;
  gs_shmem_buf_t& operator=(const gs_shmem_buf_t&) = delete;
  ~gs_shmem_buf_t() { free(); }

  /// Releases the arrays; the counters become 0.
  void free();
  /// Stops: "Vork was not built with OpenSHMEM support".
  [[noreturn]] void init();

  std::vector<int32_t> ndofs;
  std::vector<int32_t> offset;
  std::vector<int32_t> remote_offset;
  int32_t n = 0;
  int32_t total = 0;
  int32_t max_total = 0;
};

class gs_shmem_t final : public gs_comm_t {
public:
  ~gs_shmem_t() override { free(); }

  /// Both buffer records, then the rank lists and the per-rank lists.
  void free() override;
  /// Stops: "Vork was not built with OpenSHMEM support".
  void init(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) override;
  // Nothing.
  void nbsend(double* u, int32_t n, int32_t tag, void* dep_event, void* stream) override;
  void nbrecv(int32_t tag) override;
  void nbwait(double* u, int32_t n, int32_t op, void* stream) override;
  void nbsend_vec(double* u, int32_t n, int32_t ncomp, int32_t tag, void* dep_event,
                  void* stream) override;
  void nbrecv_vec(int32_t tag, int32_t ncomp) override;
  void nbwait_vec(double* u, int32_t n, int32_t ncomp, int32_t op, void* stream) override;

  gs_shmem_buf_t send_buf;
  gs_shmem_buf_t recv_buf;
};

}  // namespace vork
