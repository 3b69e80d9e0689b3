/*
 * Ends the run through vork_error with one of two texts fixed at construction, whichever of
 * set-up, send or wait is reached first.
 */
#include "gs/gs_comm_absent.hpp"

#include "common/utils_error.hpp"

namespace vork {

void gs_comm_absent_t::free() {
  free_order();
  free_dofs();
}

void gs_comm_absent_t::init(stack_i4_t&, stack_i4_t&) { vork_error(init_text_); }
void gs_comm_absent_t::nbsend(double*, int32_t, int32_t, void*, void*) { vork_error(use_text_); }
// Posting receives does nothing, so the stop comes from the send or wait.
void gs_comm_absent_t::nbrecv(int32_t) {}
void gs_comm_absent_t::nbwait(double*, int32_t, int32_t, void*) { vork_error(use_text_); }
void gs_comm_absent_t::nbsend_vec(double*, int32_t, int32_t, int32_t, void*, void*) {
  vork_error(use_text_);
}
void gs_comm_absent_t::nbrecv_vec(int32_t, int32_t) {}
void gs_comm_absent_t::nbwait_vec(double*, int32_t, int32_t, int32_t, void*) {
  vork_error(use_text_);
}

}  // namespace vork
