#pragma once
// The form shared by the exchanges of gather-scatter whose library this build lacks and
// that stop when used: init stops with the set-up text, every send and wait with the short
// text, the receives do nothing; free releases only the lists, there being nothing else.
#include <cstdint>

#include "gs/gs_comm.hpp"

namespace vork {

class gs_comm_absent_t : public gs_comm_t {
public:
  ~gs_comm_absent_t() override { free(); }

  void free() override;
  void init(stack_i4_t& send_ranks_in, stack_i4_t& recv_ranks_in) override;
  void nbsend(double* u, int32_t n, int32_t tag, void* dep_event, void* stream) override;
  void nbrecv(int32_t tag) override;
  void nbwait(double* u, int32_t n, int32_t op, void* stream) override;
  void nbsend_vec(double* u, int32_t n, int32_t ncomp, int32_t tag, void* dep_event,
                  void* stream) override;
  void nbrecv_vec(int32_t tag, int32_t ncomp) override;
  void nbwait_vec(double* u, int32_t n, int32_t ncomp, int32_t op, void* stream) override;

protected:
  gs_comm_absent_t(const char* init_text, const char* use_text)
      : init_text_(init_text), use_text_(use_text) {}

private:
  const char* init_text_;
  const char* use_text_;
};

}  // namespace vork
