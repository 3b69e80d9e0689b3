#pragma once
// Device entry points of conditions with one value per masked point; m is the number of masked
// points. Nothing to do (m < 1) returns at once.
// No device backend is part of this build: with work to do the entry point stops with
// "No device backend configured". Masks are device copies of the count-slot masks of bc_t.
#include <cstdint>

namespace vork {

/// x, y and z take bla_x[i], bla_y[i], bla_z[i] at masked point i.
void device_inhom_dirichlet_apply_vector(void* msk, void* x, void* y, void* z, void* bla_x,
                                         void* bla_y, void* bla_z, int32_t m, void* strm);
/// x takes bla_x[i] at masked point i.
void device_inhom_dirichlet_apply_scalar(void* msk, void* x, void* bla_x, int32_t m, void* strm);

}  // namespace vork
