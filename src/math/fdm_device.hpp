#pragma once
// Device entry of the fast-diagonalisation apply (the twin of fdm_do_fast_cpu, three
// dimensions only). The arrays are host arrays used as handles: their device copies are
// found in the device layer's address table. This build has no device backend.
#include <cstdint>

#include "device/device.hpp"

namespace vork {

/// e = S diag(d) S^T r per element on the device copies of e, r, s and d (layouts of
/// fdm_do_fast_cpu). Checks ldim first ("fdm dim not supported" unless 3); nelv < 1 returns;
/// then looks up the four device copies ("Array not associated with device") and stops with
/// "No device backend configured".
void fdm_do_fast_device(double* e, double* r, const double* s, const double* d, int32_t nl,
                        int32_t ldim, int32_t nelv, void* strm = glb_cmd_queue);

}  // namespace vork
