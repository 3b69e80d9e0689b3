#pragma once
// Device entry point of the symmetry condition: one mask and count (masked points) per component.
// No device backend is part of this build: with work to do the entry point stops with
// "No device backend configured". Masks are device copies of the count-slot masks of bc_t.
#include <cstdint>

namespace vork {

/// x is zeroed on the x mask, y on the y mask, z on the z mask.
void device_symmetry_apply_vector(void* xmsk, void* ymsk, void* zmsk, void* x, void* y, void* z,
                                  int32_t m, int32_t n, int32_t l, void* strm);

}  // namespace vork
