#pragma once
// The CPU mass-weighted gradient: ux = B du/dx, uy = B du/dy, uz = B du/dz at every point of
// a run of elements, element-local (shared points are not combined, nothing is divided by
// the mass). B enters as the weights w3 times the Jacobian carried by the metric arrays.
//
// Kernel families (arguments: results, operand, dx dy dz, the nine metric pointers of the
// range's first element, w3, the element count n, and lx for the generic member):
// cpu_opgrad_lx<N> for N = 2..18 writes every derivative sum out from its first product and
// keeps its three work arrays on the stack; the generic member cpu_opgrad_lx starts every sum
// from 0.0 (the two differ only in the sign of a zero sum) and takes three heap blocks per
// call. The one-element members cpu_opgrad_el_lx<N> and cpu_opgrad_el_lx are the range
// bodies with n = 1. At each point:
//   ux = w3 ((drdx ur + dsdx us) + dtdx ut),  uy alike,  uz = w3 ((drdz ur + dtdz ut) + dsdz us)
// written in the order ux, uy, uz.
#include <cstdint>

#include "math/bcknd/cpu/opr_cpu.hpp"

namespace vork {

class coef_t;

/// The fixed orders of the kernel families of this unit and of the convection kernels.
inline constexpr int32_t cpu_lx18_min_order = 2;
inline constexpr int32_t cpu_lx18_max_order = 18;

/// The member a dispatcher of these families uses for lx: lx itself for 2..18, 0 (the
/// generic member) otherwise.
constexpr int32_t cpu_lx18_order(int32_t lx) {
  return lx >= cpu_lx18_min_order && lx <= cpu_lx18_max_order ? lx : 0;
}

/// Mass-weighted gradient of u over elements e_start .. e_end (from 0, inclusive): the
/// result and operand arrays hold those elements only, the first at their start; the metric
/// arrays of coef are read from element e_start on. e_start = e_end runs the one-element
/// path; e_end < e_start writes nothing. Stops with "opr_cpu_opgrad: space must be 3-D with
/// lx = ly = lz (...)" unless coef's space is cubic.
void opr_cpu_opgrad(double* ux, double* uy, double* uz, const double* u, const coef_t& coef,
                    int32_t e_start, int32_t e_end);

/// One element e: arrays of lxyz values, metric terms of element e.
void cpu_opgrad_el(double* ux, double* uy, double* uz, const double* u, const coef_t& coef,
                   int32_t e);
/// Elements e_start .. e_start + n - 1.
void cpu_opgrad(double* ux, double* uy, double* uz, const double* u, const coef_t& coef,
                int32_t e_start, int32_t n);

/// Range member of fixed order N (2..18); 3 N^3 work values on the stack, no allocation.
template <int N>
void cpu_opgrad_lx(double* ux, double* uy, double* uz, const double* u, const double* dx,
                   const double* dy, const double* dz, const opr_metrics_t& m, const double* w3,
                   int32_t n);
/// Range member of any order lx; three heap blocks of lx^3 values per call (also for n < 1).
void cpu_opgrad_lx(double* ux, double* uy, double* uz, const double* u, const double* dx,
                   const double* dy, const double* dz, const opr_metrics_t& m, const double* w3,
                   int32_t n, int32_t lx);
/// One-element member of fixed order N (2..18).
template <int N>
void cpu_opgrad_el_lx(double* ux, double* uy, double* uz, const double* u, const double* dx,
                      const double* dy, const double* dz, const opr_metrics_t& m, const double* w3);
/// One-element member of any order lx.
void cpu_opgrad_el_lx(double* ux, double* uy, double* uz, const double* u, const double* dx,
                      const double* dy, const double* dz, const opr_metrics_t& m, const double* w3,
                      int32_t lx);

}  // namespace vork
