#pragma once
// The Deardorff model on device memory: the steps of deardorff_compute_cpu with the
// point-wise work done on the fields' device copies. This build has no device backend: the
// gradients are taken through the operator dispatch, and the computation stops at its first
// device multiplication by mult ("No device backend configured").
#include <array>
#include <cstdint>
#include <string_view>

#include "field/field.hpp"

namespace vork {

class coef_t;

/// nut, the two diffusivities and the TKE source from the registry fields temperature_field
/// (T), tke_field (e) and "u", "v", "w"; t and tstep are not read; g as the model keeps it.
/// Collective.
void deardorff_compute_device(double t, int32_t tstep, coef_t& coef,
                              std::string_view temperature_field, std::string_view tke_field,
                              field_t& nut, field_t& temperature_alphat, field_t& tke_alphat,
                              field_t& tke_source, field_t& delta, double c_k, double T0,
                              const std::array<double, 3>& g);

/// The point-wise step: e raised to eps in place, the mixing length, nut, the diffusivities
/// and the TKE source. n < 1 returns; otherwise stops with "no device backend configured".
void device_deardorff_nut_compute(void* e_d, void* tx_d, void* ty_d, void* tz_d, void* a11_d,
                                  void* a12_d, void* a13_d, void* a21_d, void* a22_d,
                                  void* a23_d, void* a31_d, void* a32_d, void* a33_d,
                                  void* delta_d, void* nut_d, void* temperature_alphat_d,
                                  void* tke_alphat_d, void* tke_source_d, double c_k, double T0,
                                  const std::array<double, 3>& g, double eps, int32_t n);

}  // namespace vork
