#pragma once
// Device entry point of the constant-velocity condition; m is the number of masked points.
// No device backend is part of this build: with work to do the entry point stops with
// "No device backend configured". Masks are device copies of the count-slot masks of bc_t.
#include <cstdint>

namespace vork {

/// x, y and z take g[0], g[1], g[2] at every masked point (g: host address of three values).
void device_inflow_apply_vector(void* msk, void* x, void* y, void* z, const double* g, int32_t m,
                                void* strm);

}  // namespace vork
