#pragma once
// The matrix-free CPU Helmholtz operator and its per-order kernels.
//
// compute:        w = K(h1) u + (ifh2 ? (h2 * B) u : 0) for one field;
// compute_vector: the same for three uncoupled components with one pass over the shared
//                 per-point data (h1 and the six geometric factors).
// Both stop unless the space is 3-D with lx = ly = lz.
//
// Kernel families (arguments: results, operands, dx dy dz dxt dyt dzt, h1, G11 G22 G33 G12
// G13 G23, nelv, and lx for the generic member): the fixed-order member ax_helm_lx<N> (and
// ax_helm_vector_lx<N>) for N = 2..14 writes every sum out from its first product and adds
// the terms of the s and t transposed sums one by one onto the result; the generic member
// (lx at run time) starts every sum from 0.0 and adds each finished s and t sum once. Each
// vector result equals, bit for bit, the scalar member of the same kind on that component.
#include <cstdint>

#include "math/ax_helm.hpp"

namespace vork {

class ax_helm_cpu_t final : public ax_helm_t {
 public:
  void compute(double* w, const double* u, const coef_t& coef, const mesh_t& msh,
               const space_t& Xh) const override;
  void compute_vector(double* au, double* av, double* aw, const double* u, const double* v,
                      const double* w, const coef_t& coef, const mesh_t& msh,
                      const space_t& Xh) const override;
};

// ---- Kernel families ----

/// Scalar stiffness kernel of fixed order N (2..14); work on the stack, no allocation.
template <int N>
void ax_helm_lx(double* w, const double* u, const double* dx, const double* dy,
                const double* dz, const double* dxt, const double* dyt, const double* dzt,
                const double* h1, const double* g11, const double* g22, const double* g33,
                const double* g12, const double* g13, const double* g23, int32_t nelv);
/// Scalar stiffness kernel of any order lx; six work arrays from the heap once per call.
void ax_helm_lx(double* w, const double* u, const double* dx, const double* dy,
                const double* dz, const double* dxt, const double* dyt, const double* dzt,
                const double* h1, const double* g11, const double* g22, const double* g33,
                const double* g12, const double* g13, const double* g23, int32_t nelv,
                int32_t lx);
/// The fixed-order member for lx = 2..14, the generic one otherwise.
void ax_helm_kernel(double* w, const double* u, const double* dx, const double* dy,
                    const double* dz, const double* dxt, const double* dyt, const double* dzt,
                    const double* h1, const double* g11, const double* g22, const double* g33,
                    const double* g12, const double* g13, const double* g23, int32_t nelv,
                    int32_t lx);

/// Three-component kernel of fixed order N (2..14); 18 N^3 work values on the stack.
template <int N>
void ax_helm_vector_lx(double* au, double* av, double* aw, const double* u, const double* v,
                       const double* w, const double* dx, const double* dy, const double* dz,
                       const double* dxt, const double* dyt, const double* dzt,
                       const double* h1, const double* g11, const double* g22,
                       const double* g33, const double* g12, const double* g13,
                       const double* g23, int32_t nelv);
/// Three-component kernel of any order lx; 18 work arrays from the heap once per call.
void ax_helm_vector_lx(double* au, double* av, double* aw, const double* u, const double* v,
                       const double* w, const double* dx, const double* dy, const double* dz,
                       const double* dxt, const double* dyt, const double* dzt,
                       const double* h1, const double* g11, const double* g22,
                       const double* g33, const double* g12, const double* g13,
                       const double* g23, int32_t nelv, int32_t lx);
/// The fixed-order member for lx = 2..14, the generic one otherwise.
void ax_helm_vector_kernel(double* au, double* av, double* aw, const double* u,
                           const double* v, const double* w, const double* dx,
                           const double* dy, const double* dz, const double* dxt,
                           const double* dyt, const double* dzt, const double* h1,
                           const double* g11, const double* g22, const double* g33,
                           const double* g12, const double* g13, const double* g23,
                           int32_t nelv, int32_t lx);

// ---- Selection, shape check, mass term, test seams ----

inline constexpr int32_t ax_helm_min_order = 2;
inline constexpr int32_t ax_helm_max_order = 14;

/// The fixed order a dispatcher uses for lx: lx itself for 2..14, 0 (the generic member)
/// otherwise.
constexpr int32_t ax_helm_kernel_order(int32_t lx) {
  return lx >= ax_helm_min_order && lx <= ax_helm_max_order ? lx : 0;
}

enum class ax_helm_family { scalar, vector, full };

/// Test seam: when set, every dispatcher reports the kernel it calls (its order, 0 for the
/// generic member) before calling it. Null in normal runs.
using ax_helm_kernel_hook_t = void (*)(ax_helm_family family, int32_t order);
extern ax_helm_kernel_hook_t ax_helm_kernel_hook;

/// Stops with "<who>: space must be 3-D with lx = ly = lz (lx = .., ly = .., lz = ..)" unless
/// ly = lx and lz = lx.
void ax_helm_check_space(const space_t& Xh, const char* who);

/// w(q) = w(q) + (h2(q) * B(q)) * u(q) over the dofmap's points, when coef.ifh2.
void ax_helm_add_mass(double* w, const double* u, const coef_t& coef);
/// The same for three components, updated in component order at each point.
void ax_helm_add_mass3(double* au, double* av, double* aw, const double* u, const double* v,
                       const double* w, const coef_t& coef);

/// a0 * b0 + a1 * b1 through the fixed-order kernels' two-term sum, compiled with them:
/// each product rounded before the addition. Contraction into a fused multiply-add would
/// show here as a differently rounded value.
double ax_helm_fma_canary(const double* a, const double* b);

}  // namespace vork
