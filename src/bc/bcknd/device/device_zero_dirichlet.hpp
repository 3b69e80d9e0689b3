#pragma once
// Device entry points of the homogeneous condition; m is the number of mask entries, count slot
// included.
// No device backend is part of this build: with work to do the entry point stops with
// "No device backend configured". Masks are device copies of the count-slot masks of bc_t.
#include <cstdint>

namespace vork {

/// x, y and z take 0 at every masked point.
void device_zero_dirichlet_apply_vector(void* msk, void* x, void* y, void* z, int32_t m,
                                        void* strm);
/// x takes 0 at every masked point.
void device_zero_dirichlet_apply_scalar(void* msk, void* x, int32_t m, void* strm);

}  // namespace vork
