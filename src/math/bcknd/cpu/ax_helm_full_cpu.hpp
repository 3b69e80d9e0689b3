#pragma once
// The CPU full-stress Helmholtz operator: the weak form of -div(h1 (grad u + grad u^T)) on
// the three velocity components, coupled, plus (h2 * B) times each component when ifh2.
// compute (one field) is the base type's stop; compute_vector stops unless the space is 3-D
// with lx = ly = lz.
//
// Kernel family (arguments: au av aw, u v w, dx dy dz dxt dyt dzt, h1, drdx drdy drdz dsdx
// dsdy dsdz dtdx dtdy dtdz, jacinv, w3, nelv, and lx for the generic member): the fixed-order
// member ax_helm_full_lx<N> (N = 2..14) writes every sum out from its first product and adds
// the terms of the s and t transposed sums one by one onto the result; the generic member
// starts every sum from 0.0 and adds each finished s and t sum once.
#include <cstdint>

#include "math/ax_helm_full.hpp"

namespace vork {

class ax_helm_full_cpu_t final : public ax_helm_full_t {
 public:
  void compute_vector(double* au, double* av, double* aw, const double* u, const double* v,
                      const double* w, const coef_t& coef, const mesh_t& msh,
                      const space_t& Xh) const override;
};

/// Full-stress kernel of fixed order N (2..14); 9 N^3 work values on the stack.
template <int N>
void ax_helm_full_lx(double* au, double* av, double* aw, const double* u, const double* v,
                     const double* w, const double* dx, const double* dy, const double* dz,
                     const double* dxt, const double* dyt, const double* dzt, const double* h1,
                     const double* drdx, const double* drdy, const double* drdz,
                     const double* dsdx, const double* dsdy, const double* dsdz,
                     const double* dtdx, const double* dtdy, const double* dtdz,
                     const double* jacinv, const double* w3, int32_t nelv);
/// Full-stress kernel of any order lx; nine work arrays from the heap once per call.
void ax_helm_full_lx(double* au, double* av, double* aw, const double* u, const double* v,
                     const double* w, const double* dx, const double* dy, const double* dz,
                     const double* dxt, const double* dyt, const double* dzt, const double* h1,
                     const double* drdx, const double* drdy, const double* drdz,
                     const double* dsdx, const double* dsdy, const double* dsdz,
                     const double* dtdx, const double* dtdy, const double* dtdz,
                     const double* jacinv, const double* w3, int32_t nelv, int32_t lx);
/// The fixed-order member for lx = 2..14, the generic one otherwise.
void ax_helm_full_kernel(double* au, double* av, double* aw, const double* u, const double* v,
                         const double* w, const double* dx, const double* dy,
                         const double* dz, const double* dxt, const double* dyt,
                         const double* dzt, const double* h1, const double* drdx,
                         const double* drdy, const double* drdz, const double* dsdx,
                         const double* dsdy, const double* dsdz, const double* dtdx,
                         const double* dtdy, const double* dtdz, const double* jacinv,
                         const double* w3, int32_t nelv, int32_t lx);

}  // namespace vork
