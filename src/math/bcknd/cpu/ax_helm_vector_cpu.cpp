// Three-component kernels of the CPU Helmholtz operator and its compute_vector: one sweep per
// element serves the three components, and h1 and the geometric factors of a point are read
// once for the nine fluxes there.
#include <array>
#include <memory>

#include "math/bcknd/cpu/ax_helm_contract_cpu.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

using namespace ax_helm_detail;

// Runs the three-component sweep with its order fixed at compile time. The whole work array is a
// local, so a thread calling this needs stack room for it, on top of its other frames.
template <int N>
void ax_helm_vector_lx(double* au, double* av, double* aw, const double* u, const double* v,
                       const double* w, const double* dx, const double* dy, const double* dz,
                       const double* dxt, const double* dyt, const double* dzt,
                       const double* h1, const double* g11, const double* g22,
                       const double* g33, const double* g12, const double* g13,
                       const double* g23, int32_t nelv) {
  // An order outside 2 to 14 fails to compile here; such orders go through the run-time overload.
  static_assert(N >= ax_helm_min_order && N <= ax_helm_max_order);
  // ur, us, ut, wr, ws, wt of each of the three components, one element at a time.
  alignas(64) double wk[18 * N * N * N];
  // Six arrays for each of three components make 18; for N = 8 that is 18 * 512 = 9216 doubles.
  static_assert(sizeof(wk) == 18 * N * N * N * sizeof(double));
  static_assert(sizeof(wk) <= 18 * 14 * 14 * 14 * sizeof(double));  // ~386 KiB at most
  // Results and operands pair up by position, au with u, av with v and aw with w, so both lists
  // must keep the same order. The 3 is the number of components and has to match their length.
  helm_elements<N, 3>({au, av, aw}, {u, v, w}, dx, dy, dz, dxt, dyt, dzt, h1, g11, g22, g33,
                      g12, g13, g23, nelv, N, wk);
}

// Serves the orders without a compiled member. Its work size is known only at run time, so it
// comes from the heap, once for the call and not per element.
void ax_helm_vector_lx(double* au, double* av, double* aw, const double* u, const double* v,
                       const double* w, const double* dx, const double* dy, const double* dz,
                       const double* dxt, const double* dyt, const double* dzt,
                       const double* h1, const double* g11, const double* g22,
                       const double* g33, const double* g12, const double* g13,
                       const double* g23, int32_t nelv, int32_t lx) {
  // Computed in 64 bits, and zero for a non-positive lx, so that the allocation below is not given
  // a negative count.
  const int64_t n3 = lx > 0 ? static_cast<int64_t>(lx) * lx * lx : 0;
  // new double[] leaves the values unset, avoiding a clearing pass over 18 * n3 entries; the
  // unique_ptr frees them on any exit.
  const std::unique_ptr<double[]> wk(new double[18 * n3]);
  helm_elements<0, 3>({au, av, aw}, {u, v, w}, dx, dy, dz, dxt, dyt, dzt, h1, g11, g22, g33,
                      g12, g13, g23, nelv, lx, wk.get());
}

// The list must cover the range of ax_helm_min_order to ax_helm_max_order, since callers in other
// source files cannot instantiate the body themselves.
#define VORK_AX_HELM_VECTOR_LX(N)                                                           \
  template void ax_helm_vector_lx<N>(double*, double*, double*, const double*, const double*, \
                                     const double*, const double*, const double*,             \
                                     const double*, const double*, const double*,             \
                                     const double*, const double*, const double*,             \
                                     const double*, const double*, const double*,             \
                                     const double*, const double*, int32_t);
VORK_AX_HELM_VECTOR_LX(2)
VORK_AX_HELM_VECTOR_LX(3)
VORK_AX_HELM_VECTOR_LX(4)
VORK_AX_HELM_VECTOR_LX(5)
VORK_AX_HELM_VECTOR_LX(6)
VORK_AX_HELM_VECTOR_LX(7)
VORK_AX_HELM_VECTOR_LX(8)
VORK_AX_HELM_VECTOR_LX(9)
VORK_AX_HELM_VECTOR_LX(10)
VORK_AX_HELM_VECTOR_LX(11)
VORK_AX_HELM_VECTOR_LX(12)
VORK_AX_HELM_VECTOR_LX(13)
VORK_AX_HELM_VECTOR_LX(14)
#undef VORK_AX_HELM_VECTOR_LX

namespace {

using vector_kernel_t = void (*)(double*, double*, double*, const double*, const double*,
                                 const double*, const double*, const double*, const double*,
                                 const double*, const double*, const double*, const double*,
                                 const double*, const double*, const double*, const double*,
                                 const double*, const double*, int32_t);

// Fixed-order members, entry order - ax_helm_min_order.
template <std::size_t... I>
constexpr std::array<vector_kernel_t, sizeof...(I)> vector_table(std::index_sequence<I...>) {
  // Adding the minimum order here mirrors its subtraction in the dispatcher; changing one without
  // the other would call a kernel of the wrong order.
  return {&ax_helm_vector_lx<static_cast<int>(I) + ax_helm_min_order>...};
}
constexpr auto vector_fixed = vector_table(
    std::make_index_sequence<ax_helm_max_order - ax_helm_min_order + 1>{});

}  // namespace

void ax_helm_vector_kernel(double* au, double* av, double* aw, const double* u,
                           const double* v, const double* w, const double* dx,
                           const double* dy, const double* dz, const double* dxt,
                           const double* dyt, const double* dzt, const double* h1,
                           const double* g11, const double* g22, const double* g33,
                           const double* g12, const double* g13, const double* g23,
                           int32_t nelv, int32_t lx) {
  const int32_t order = ax_helm_kernel_order(lx);
  // Reports before the call and passes 0 when the generic member is about to run.
  if (ax_helm_kernel_hook) ax_helm_kernel_hook(ax_helm_family::vector, order);
  // Order 14 maps to entry 12, the last one. Order 0 must not reach the table, as its index would
  // be negative.
  if (order > 0)
    vector_fixed[order - ax_helm_min_order](au, av, aw, u, v, w, dx, dy, dz, dxt, dyt, dzt,
                                            h1, g11, g22, g33, g12, g13, g23, nelv);
  else
    ax_helm_vector_lx(au, av, aw, u, v, w, dx, dy, dz, dxt, dyt, dzt, h1, g11, g22, g33, g12,
                      g13, g23, nelv, lx);
}

// The components stay uncoupled: they share h1 and the geometric factors, but no result depends on
// another component's operand.
void ax_helm_cpu_t::compute_vector(double* au, double* av, double* aw, const double* u,
                                   const double* v, const double* w, const coef_t& coef,
                                   const mesh_t& msh, const space_t& Xh) const {
  // Uses the same operator name as compute, so a shape error reads alike from both entry points.
  ax_helm_check_space(Xh, "ax_helm");
  ax_helm_vector_kernel(au, av, aw, u, v, w, Xh.deriv_x.data(), Xh.deriv_y.data(),
                        Xh.deriv_z.data(), Xh.deriv_x_t.data(), Xh.deriv_y_t.data(),
                        Xh.deriv_z_t.data(), coef.h1.data(), coef.G11.data(),
                        coef.G22.data(), coef.G33.data(), coef.G12.data(), coef.G13.data(),
                        coef.G23.data(), msh.nelv, Xh.lx);
  // Skipped inside the helper when ifh2 is off, leaving the pure stiffness result. Otherwise it
  // adds to au, av and aw, which the kernel must already have filled.
  ax_helm_add_mass3(au, av, aw, u, v, w, coef);
}

}  // namespace vork
