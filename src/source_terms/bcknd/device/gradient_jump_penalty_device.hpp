#pragma once
// Device forms of two steps of the gradient-jump-penalty term (pick_facet_value_hex and
// gradient_jump_penalty_finalize), on device addresses. This build has no device backend:
// nelv < 1 returns, anything else stops with "No device backend configured".
#include <cstdint>

namespace vork {

/// b (element-padded facet array) = the values of a on the six facets of every element.
void device_pick_facet_value_hex(void* b_d, void* a_d, int32_t lx, int32_t nelv);
/// out = the facet jumps of g weighted by dphidxi at the ends of each element line.
void device_gradient_jump_penalty_finalize(void* out_d, void* g_d, void* dphidxi_d, int32_t lx,
                                           int32_t nelv);

}  // namespace vork
