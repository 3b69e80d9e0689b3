#pragma once
// Device entries of the box transfers of the overlapping Schwarz smoother (twins of
// schwarz_toext3d, schwarz_toreg3d and schwarz_extrude). Operands are device addresses. This
// build has no device backend: nelv < 1 returns, anything else stops with "No device
// backend configured".
#include <cstdint>

#include "device/device.hpp"

namespace vork {

/// a ((nx+2)^3 per element) = 0, then its interior = b (nx^3 per element).
void device_schwarz_toext3d(void* a_d, void* b_d, int32_t nx, int32_t nelv,
                            void* strm = glb_cmd_queue);
/// b (nx^3 per element) = the interior of a ((nx+2)^3 per element).
void device_schwarz_toreg3d(void* b_d, void* a_d, int32_t nx, int32_t nelv,
                            void* strm = glb_cmd_queue);
/// On every face interior: layer l1 of arr1 = f1 arr1 + f2 (layer l2 of arr2), from both
/// ends of each direction; nz = 1 is the two-dimensional form.
void device_schwarz_extrude(void* arr1_d, int32_t l1, double f1, void* arr2_d, int32_t l2,
                            double f2, int32_t nx, int32_t ny, int32_t nz, int32_t nelv,
                            void* strm = glb_cmd_queue);

}  // namespace vork
