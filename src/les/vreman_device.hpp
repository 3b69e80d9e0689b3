#pragma once
// The Vreman model on device memory: the steps of vreman_compute_cpu with the derivatives and
// the point-wise work done on the fields' device copies. This build has no device backend:
// the computation stops at its first device derivative ("No device backend configured"), and
// the kernel entries stop whenever they have points to treat.
#include <array>
#include <cstdint>
#include <string_view>

#include "field/field.hpp"

namespace vork {

class coef_t;

/// nut from the registry's velocity ("u", "v", "w", or "u_e", "v_e", "w_e" when if_ext),
/// with the buoyancy correction from the registry field scalar_field when asked; t and tstep
/// are not read. Collective.
void vreman_compute_device(bool if_ext, double t, int32_t tstep, coef_t& coef, field_t& nut,
                           field_t& delta, double c, bool buoyancy_correction,
                           std::string_view scalar_field, double Ri_c,
                           double reference_temperature, const std::array<double, 3>& g);

/// nut = mult c delta^2 sqrt(B / (alpha^2 + eps)) from the nine gradient fields. Stops with
/// "no device backend configured" for n >= 1.
void device_vreman_nut_compute(void* a11_d, void* a12_d, void* a13_d, void* a21_d, void* a22_d,
                               void* a23_d, void* a31_d, void* a32_d, void* a33_d,
                               void* delta_d, void* nut_d, void* mult_d, double c, double eps,
                               int32_t n);
/// The same, then damped by the gradient Richardson number of the temperature gradient
/// (tx, ty, tz). Stops with "no device backend configured (vreman buoyancy)" for n >= 1.
void device_vreman_nut_compute_buoy(void* a11_d, void* a12_d, void* a13_d, void* a21_d,
                                    void* a22_d, void* a23_d, void* a31_d, void* a32_d,
                                    void* a33_d, void* delta_d, void* nut_d, void* mult_d,
                                    double c, double eps, int32_t n, void* tx_d, void* ty_d,
                                    void* tz_d, const std::array<double, 3>& g, double Ri_c,
                                    double reference_temperature);

}  // namespace vork
