#pragma once
// Pointwise kernels of the entropy-viscosity model: plain arrays of n values, outputs first,
// one loop each (the element maximum runs element by element).
#include <cstdint>

namespace vork {

/// R = (c[0] S - c[1] S1 - c[2] S2 - c[3] S3) / dt, the products subtracted left to right.
void entropy_viscosity_compute_residual_cpu(double* R, const double* S, const double* S1,
                                            const double* S2, const double* S3,
                                            const double* c, double dt, int32_t n);
/// nu = R ((c_e h) h) / norm.
void entropy_viscosity_compute_viscosity_cpu(double* nu, const double* R, const double* h,
                                             double c_e, double norm, int32_t n);
/// nu = min(nu, (c_low h) a); a NaN nu takes the bound.
void entropy_viscosity_clamp_to_low_order_cpu(double* nu, const double* h, const double* a,
                                              double c_low, int32_t n);
/// Every point of each of the nelv elements of lx^3 points takes the element's largest
/// value, never less than 0.
void entropy_viscosity_apply_element_max_cpu(double* nu, int32_t lx, int32_t nelv);
/// nu = A / M.
void entropy_viscosity_smooth_divide_cpu(double* nu, const double* A, const double* M,
                                         int32_t n);

}  // namespace vork
