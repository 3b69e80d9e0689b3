/*
 * Applies the Helmholtz operator to one scalar field. compute checks the space and passes raw
 * pointers to ax_helm_kernel, which picks a compiled fixed order from a table or falls back to the
 * run-time order; both routes end in helm_elements. The mass term is then added onto the stiffness
 * result in w, so the kernel has to run first. The shape check, both mass helpers and the hook
 * defined here also serve the vector and full-stress operators.
 */
#include "math/bcknd/cpu/ax_helm_cpu.hpp"

#include <array>
#include <memory>
#include <string>

#include "common/utils_error.hpp"
#include "math/bcknd/cpu/ax_helm_contract_cpu.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

using namespace ax_helm_detail;

// Shared by the scalar, vector and full dispatchers, which test it for null before calling it.
ax_helm_kernel_hook_t ax_helm_kernel_hook = nullptr;

template <int N>
void ax_helm_lx(double* w, const double* u, const double* dx, const double* dy,
                const double* dz, const double* dxt, const double* dyt, const double* dzt,
                const double* h1, const double* g11, const double* g22, const double* g33,
                const double* g12, const double* g13, const double* g23, int32_t nelv) {
  static_assert(N >= ax_helm_min_order && N <= ax_helm_max_order);
  // ur, us, ut, wr, ws, wt of one element.
  alignas(64) double wk[6 * N * N * N];
  // At N = 14 this is 6 * 2744 doubles, 131712 bytes of stack.
  static_assert(sizeof(wk) == 6 * N * N * N * sizeof(double));
  helm_elements<N, 1>({w}, {u}, dx, dy, dz, dxt, dyt, dzt, h1, g11, g22, g33, g12, g13, g23,
                      nelv, N, wk);
}

void ax_helm_lx(double* w, const double* u, const double* dx, const double* dy,
                const double* dz, const double* dxt, const double* dyt, const double* dzt,
                const double* h1, const double* g11, const double* g22, const double* g33,
                const double* g12, const double* g13, const double* g23, int32_t nelv,
                int32_t lx) {
  // Widening before the multiplication keeps the cube out of 32-bit arithmetic, which overflows
  // from lx = 1291 on. A zero or negative lx gives an empty work array instead of a negative size.
  const int64_t n3 = lx > 0 ? static_cast<int64_t>(lx) * lx * lx : 0;
  const std::unique_ptr<double[]> wk(new double[6 * n3]);
  helm_elements<0, 1>({w}, {u}, dx, dy, dz, dxt, dyt, dzt, h1, g11, g22, g33, g12, g13, g23,
                      nelv, lx, wk.get());
}

// The template body lives in this source file, so other translation units can link only to the
// orders instantiated here. Widening the order range means extending this list as well.
#define VORK_AX_HELM_LX(N)                                                                 \
  template void ax_helm_lx<N>(double*, const double*, const double*, const double*,        \
                              const double*, const double*, const double*, const double*,  \
                              const double*, const double*, const double*, const double*,  \
                              const double*, const double*, const double*, int32_t);
VORK_AX_HELM_LX(2)
VORK_AX_HELM_LX(3)
VORK_AX_HELM_LX(4)
VORK_AX_HELM_LX(5)
VORK_AX_HELM_LX(6)
VORK_AX_HELM_LX(7)
VORK_AX_HELM_LX(8)
VORK_AX_HELM_LX(9)
VORK_AX_HELM_LX(10)
VORK_AX_HELM_LX(11)
VORK_AX_HELM_LX(12)
VORK_AX_HELM_LX(13)
VORK_AX_HELM_LX(14)
#undef VORK_AX_HELM_LX

namespace {

using scalar_kernel_t = void (*)(double*, const double*, const double*, const double*,
                                 const double*, const double*, const double*, const double*,
                                 const double*, const double*, const double*, const double*,
                                 const double*, const double*, const double*, int32_t);

// Fixed-order members, entry order - ax_helm_min_order.
template <std::size_t... I>
constexpr std::array<scalar_kernel_t, sizeof...(I)> scalar_table(std::index_sequence<I...>) {
  // Index 0 yields order 2 and index 12 yields order 14.
  return {&ax_helm_lx<static_cast<int>(I) + ax_helm_min_order>...};
}
constexpr auto scalar_fixed = scalar_table(
    std::make_index_sequence<ax_helm_max_order - ax_helm_min_order + 1>{});

}  // namespace

void ax_helm_kernel(double* w, const double* u, const double* dx, const double* dy,
                    const double* dz, const double* dxt, const double* dyt, const double* dzt,
                    const double* h1, const double* g11, const double* g22, const double* g33,
                    const double* g12, const double* g13, const double* g23, int32_t nelv,
                    int32_t lx) {
  const int32_t order = ax_helm_kernel_order(lx);
  if (ax_helm_kernel_hook) ax_helm_kernel_hook(ax_helm_family::scalar, order);
  // The test also guards the index: lx = 8 selects entry 6, while lx = 15 gives order 0, which
  // would index entry -2.
  if (order > 0)
    scalar_fixed[order - ax_helm_min_order](w, u, dx, dy, dz, dxt, dyt, dzt, h1, g11, g22, g33, g12, g13, g23,
                        nelv);
  else
    ax_helm_lx(w, u, dx, dy, dz, dxt, dyt, dzt, h1, g11, g22, g33, g12, g13, g23, nelv, lx);
}

void ax_helm_check_space(const space_t& Xh, const char* who) {
  // The kernels receive lx alone and use it for all three directions, so a space with lx = 8 and
  // lz = 1 must stop here.
  if (Xh.ly == Xh.lx && Xh.lz == Xh.lx) return;
  vork_error(std::string(who) + ": space must be 3-D with lx = ly = lz (lx = " +
             std::to_string(Xh.lx) + ", ly = " + std::to_string(Xh.ly) +
             ", lz = " + std::to_string(Xh.lz) + ")");
}

void ax_helm_add_mass(double* w, const double* u, const coef_t& coef) {
  if (!coef.ifh2) return;
  // The count comes from the dofmap, while the kernel covers nelv * lx^3 points; the two must
  // agree.
  const int32_t n = coef.dof->size();
  const double* h2 = coef.h2.data();
  const double* B = coef.B.data();
  // u is read after the kernel has written w, so the two must not overlap.
  for (int32_t i = 0; i < n; ++i) w[i] = w[i] + (h2[i] * B[i]) * u[i];
}

void ax_helm_add_mass3(double* au, double* av, double* aw, const double* u, const double* v,
                       const double* w, const coef_t& coef) {
  if (!coef.ifh2) return;
  const int32_t n = coef.dof->size();
  const double* h2 = coef.h2.data();
  const double* B = coef.B.data();
  for (int32_t i = 0; i < n; ++i) {
    au[i] = au[i] + (h2[i] * B[i]) * u[i];
    av[i] = av[i] + (h2[i] * B[i]) * v[i];
    aw[i] = aw[i] + (h2[i] * B[i]) * w[i];
  }
}

double ax_helm_fma_canary(const double* a, const double* b) {
  // With a = {1 + 2^-30, -1} and b = {1 - 2^-30, 1} the first product rounds to 1 and the sum is
  // 0; fusing that product into the addition would give -2^-60.
  return first_sum<2>([&](int l) { return a[l] * b[l]; });
}

void ax_helm_cpu_t::compute(double* w, const double* u, const coef_t& coef, const mesh_t& msh,
                            const space_t& Xh) const {
  ax_helm_check_space(Xh, "ax_helm");
  ax_helm_kernel(w, u, Xh.deriv_x.data(), Xh.deriv_y.data(), Xh.deriv_z.data(),
                 Xh.deriv_x_t.data(), Xh.deriv_y_t.data(), Xh.deriv_z_t.data(),
                 coef.h1.data(), coef.G11.data(), coef.G22.data(), coef.G33.data(),
                 coef.G12.data(), coef.G13.data(), coef.G23.data(), msh.nelv, Xh.lx);
  ax_helm_add_mass(w, u, coef);
}

}  // namespace vork
