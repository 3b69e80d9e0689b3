#pragma once
// The dynamic Smagorinsky model on device memory: the steps of
// dynamic_smagorinsky_compute_cpu with the point-wise work done by device kernels on the
// fields' device copies. This build has no device backend: the computation stops at its
// first device operation (the strain rate, "No device backend configured"), and the kernel
// entries stop with "no device backend configured" whenever they have points to treat.
#include <array>
#include <cstdint>

#include "field/field.hpp"
#include "filter/elementwise_filter.hpp"

namespace vork {

class coef_t;

/// nut, c_dyn, num and den from the registry's velocity ("u", "v", "w", or "u_e", "v_e",
/// "w_e" when if_ext); t is not read. Collective.
void dynamic_smagorinsky_compute_device(bool if_ext, double t, int32_t tstep, coef_t& coef,
                                        field_t& nut, field_t& delta, field_t& c_dyn,
                                        elementwise_filter_t& test_filter,
                                        std::array<field_t, 6>& mij, std::array<field_t, 6>& lij,
                                        field_t& num, field_t& den);

// Kernel entries; every operand a device address, n last.

/// s_abs = sqrt(2 (s11^2 + s22^2 + s33^2) + 4 (s12^2 + s13^2 + s23^2)).
void device_s_abs_compute(void* s_abs_d, void* s11_d, void* s22_d, void* s33_d, void* s12_d,
                          void* s13_d, void* s23_d, int32_t n);
/// L_ij = f_i f_j of the filtered velocity f, p_ij = u_i u_j (order 11 22 33 12 13 23).
void device_lij_compute_part1(void* l11_d, void* l22_d, void* l33_d, void* l12_d, void* l13_d,
                              void* l23_d, void* u_d, void* v_d, void* w_d, void* fu_d,
                              void* fv_d, void* fw_d, void* p11_d, void* p22_d, void* p33_d,
                              void* p12_d, void* p13_d, void* p23_d, int32_t n);
/// L_ij = L_ij - p_ij.
void device_lij_compute_part2(void* l11_d, void* l22_d, void* l33_d, void* l12_d, void* l13_d,
                              void* l23_d, void* p11_d, void* p22_d, void* p33_d, void* p12_d,
                              void* p13_d, void* p23_d, int32_t n);
/// M_ij = r2 fs_abs fs_ij and q_ij = s_abs s_ij.
void device_mij_compute_part1(void* m11_d, void* m22_d, void* m33_d, void* m12_d, void* m13_d,
                              void* m23_d, void* s_abs_d, void* s11_d, void* s22_d, void* s33_d,
                              void* s12_d, void* s13_d, void* s23_d, void* fs_abs_d,
                              void* fs11_d, void* fs22_d, void* fs33_d, void* fs12_d,
                              void* fs13_d, void* fs23_d, void* q11_d, void* q22_d, void* q33_d,
                              void* q12_d, void* q13_d, void* q23_d, double r2, int32_t n);
/// M_ij = (M_ij - q_ij) delta^2; the running num and den with weight alpha; c_dyn =
/// max(0.5 num / den (0 where den <= 0), 0); nut = s_abs delta^2 c_dyn.
void device_mij_nut_compute_part2(void* m11_d, void* m22_d, void* m33_d, void* m12_d,
                                  void* m13_d, void* m23_d, void* l11_d, void* l22_d,
                                  void* l33_d, void* l12_d, void* l13_d, void* l23_d,
                                  void* q11_d, void* q22_d, void* q33_d, void* q12_d,
                                  void* q13_d, void* q23_d, void* num_d, void* den_d,
                                  void* c_dyn_d, void* delta_d, void* s_abs_d, void* nut_d,
                                  double alpha, int32_t n);

}  // namespace vork
