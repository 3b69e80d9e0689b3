#pragma once
// Device entries of the pointwise steps of the entropy-viscosity model, the twins of the host
// kernels (fluid/bcknd/cpu/entropy_viscosity_cpu.hpp). Arrays are device addresses, n last.
// Without a device backend an entry returns at once when it has no point to work on and
// otherwise stops with "No device backend configured".
#include <cstdint>

namespace vork {

/// res = (c[0] S - c[1] S1 - c[2] S2 - c[3] S3) / dt; c the four backward-difference
/// coefficients (host array).
void entropy_viscosity_compute_residual_device(void* res_d, void* S_d, void* S1_d, void* S2_d,
                                               void* S3_d, const double* c, double dt,
                                               int32_t n);
/// visc = c_avisc_entropy h^2 res / norm.
void entropy_viscosity_compute_viscosity_device(void* visc_d, void* res_d, void* h_d,
                                                double c_avisc_entropy, double norm, int32_t n);
/// visc = min(visc, c_avisc_low h c_max), c_max the largest wave speed.
void entropy_viscosity_clamp_to_low_order_device(void* visc_d, void* h_d, void* c_max_d,
                                                 double c_avisc_low, int32_t n);
/// Every point of each of the nelv elements of lx^3 points takes max(0, the element's
/// largest value).
void entropy_viscosity_apply_element_max_device(void* visc_d, int32_t lx, int32_t nelv);
/// visc = num / den.
void entropy_viscosity_smooth_divide_device(void* visc_d, void* num_d, void* den_d, int32_t n);

}  // namespace vork
