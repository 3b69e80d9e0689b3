#pragma once
// Device entry points of the flux condition; m is the number of mask entries, count slot included.
// Nothing to do (m < 1) returns at once.
// No device backend is part of this build: with work to do the entry point stops with
// "No device backend configured". Masks are device copies of the count-slot masks of bc_t.
#include <cstdint>

namespace vork {

/// x[msk[i]] += flux[i] * area of the facet point, for the facet facet[i].
void device_neumann_apply_scalar(void* msk, void* facet, void* x, void* flux, void* area,
                                 int32_t lx, int32_t m, void* strm);
/// The same for three components with three flux arrays.
void device_neumann_apply_vector(void* msk, void* facet, void* x, void* y, void* z, void* flux_x,
                                 void* flux_y, void* flux_z, void* area, int32_t lx, int32_t m,
                                 void* strm);

}  // namespace vork
