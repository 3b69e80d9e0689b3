#pragma once
// Device entry point of the outflow pressure condition; m is the number of masked points.
// No device backend is part of this build: with work to do the entry point stops with
// "No device backend configured". Masks are device copies of the count-slot masks of bc_t.
#include <cstdint>

namespace vork {

/// The outflow pressure at every masked point from the facet normals and the velocity.
void device_dong_outflow_apply_scalar(void* msk, void* x, void* normal_x, void* normal_y,
                                      void* normal_z, void* u, void* v, void* w, double uinf,
                                      double delta, int32_t m, void* strm);

}  // namespace vork
