/*
 * Applies the full-stress Helmholtz operator to three velocity components that are coupled through
 * a symmetric stress. For one element at a time, full_elements takes reference derivatives, turns
 * them into stress at the points, projects that back onto the reference directions and applies the
 * transposed derivatives. compute_vector checks the space, ax_helm_full_kernel chooses a fixed or
 * run-time order, and the mass term is added last onto the finished stiffness result. The work
 * array holds one element and is reused for the next, so nothing carries over between elements.
 */
#include "math/bcknd/cpu/ax_helm_full_cpu.hpp"

#include <array>
#include <memory>

#include "math/bcknd/cpu/ax_helm_contract_cpu.hpp"
#include "math/bcknd/cpu/ax_helm_cpu.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/space.hpp"

namespace vork {

using namespace ax_helm_detail;

namespace {

// The stiffness part on nelv elements of n^3 points; wk holds 9 n^3 values: the reference
// derivatives ur .. wt, overwritten in place by the projected stress.
template <int N>
inline void full_elements(double* au, double* av, double* aw, const double* u, const double* v,
                          const double* w, const double* dx, const double* dy,
                          const double* dz, const double* dxt, const double* dyt,
                          const double* dzt, const double* h1, const double* drdx,
                          const double* drdy, const double* drdz, const double* dsdx,
                          const double* dsdy, const double* dsdz, const double* dtdx,
                          const double* dtdy, const double* dtdz, const double* jacinv,
                          const double* w3, int32_t nelv, int32_t n_rt, double* wk) {
  // A positive N makes the point count a compile-time constant; the generic member passes N = 0
  // and its order through n_rt.
  const int32_t n = N > 0 ? N : n_rt;
  const int64_t n3 = static_cast<int64_t>(n) * n * n;
  // The nine slices lie back to back, n3 values apart: for n = 8 a slice has 512 values and wr
  // starts at 3072. The caller must supply all 9 * n3.
  double* const ur = wk;
  double* const us = wk + n3;
  double* const ut = wk + 2 * n3;
  double* const vr = wk + 3 * n3;
  double* const vs = wk + 4 * n3;
  double* const vt = wk + 5 * n3;
  double* const wr = wk + 6 * n3;
  double* const ws = wk + 7 * n3;
  double* const wt = wk + 8 * n3;
  // These regroup the slices by direction, so that index c selects the component in the loops
  // below.
  double* const rr[3] = {ur, vr, wr};
  double* const ss[3] = {us, vs, ws};
  double* const tt[3] = {ut, vt, wt};
  for (int32_t e = 0; e < nelv; ++e) {
    // Fields and geometric factors store elements one after another; for n = 8, element 3 starts
    // at 1536. The offset is 64-bit because it can outgrow int32_t on large meshes.
    const int64_t off = n3 * e;
    const double* const qe[3] = {u + off, v + off, w + off};
    double* const ae[3] = {au + off, av + off, aw + off};
    // All nine derivatives must be complete before the point loop, since the stress at a point
    // mixes the three components.
    for (int c = 0; c < 3; ++c) dir_r<N>(rr[c], qe[c], dx, n);
    for (int c = 0; c < 3; ++c) dir_s<N>(ss[c], qe[c], dy, n);
    for (int c = 0; c < 3; ++c) dir_t<N>(tt[c], qe[c], dz, n);
    const double* const rx = drdx + off;
    const double* const ry = drdy + off;
    const double* const rz = drdz + off;
    const double* const sx = dsdx + off;
    const double* const sy = dsdy + off;
    const double* const sz = dsdz + off;
    const double* const tx = dtdx + off;
    const double* const ty = dtdy + off;
    const double* const tz = dtdz + off;
    const double* const h = h1 + off;
    // w3 gets no such offset: its n3 weights are indexed by the point within the element and
    // reused for all elements.
    const double* const ji = jacinv + off;
    for (int64_t p = 0; p < n3; ++p) {
      // Chain rule: the x derivative gathers the r, s and t derivatives, weighted by drdx, dsdx
      // and dtdx. The nine gradients are held in locals, which is what allows the slices to be
      // overwritten further down.
      const double ux = (rx[p] * ur[p] + sx[p] * us[p]) + tx[p] * ut[p];
      const double uy = (ry[p] * ur[p] + sy[p] * us[p]) + ty[p] * ut[p];
      const double uz = (rz[p] * ur[p] + sz[p] * us[p]) + tz[p] * ut[p];
      const double vx = (rx[p] * vr[p] + sx[p] * vs[p]) + tx[p] * vt[p];
      const double vy = (ry[p] * vr[p] + sy[p] * vs[p]) + ty[p] * vt[p];
      const double vz = (rz[p] * vr[p] + sz[p] * vs[p]) + tz[p] * vt[p];
      const double wx = (rx[p] * wr[p] + sx[p] * ws[p]) + tx[p] * wt[p];
      const double wy = (ry[p] * wr[p] + sy[p] * ws[p]) + ty[p] * wt[p];
      const double wz = (rz[p] * wr[p] + sz[p] * ws[p]) + tz[p] * wt[p];
      // The metric factors enter twice, in the gradient and in the projection. If they carry the
      // Jacobian, the single jacinv leaves one Jacobian in the integral, as the weak form needs.
      const double c = ji[p] * (h[p] * w3[p]);
      // Symmetry reduces the stress to six values. The diagonal doubles a gradient, since a term
      // and its transpose coincide there; the off-diagonal entries add the two cross derivatives.
      // A pure rotation with uy = 1 and vx = -1 therefore gives s12 = 0.
      const double s11 = c * (ux + ux);
      const double s22 = c * (vy + vy);
      const double s33 = c * (wz + wz);
      const double s12 = c * (uy + vx);
      const double s13 = c * (uz + wx);
      const double s23 = c * (vz + wy);
      // Projects the stress row of u back onto r, s and t. Writing over ur, us and ut is possible
      // because their values at p are already used up and no other point is read in this loop.
      ur[p] = (rx[p] * s11 + ry[p] * s12) + rz[p] * s13;
      us[p] = (sx[p] * s11 + sy[p] * s12) + sz[p] * s13;
      ut[p] = (tx[p] * s11 + ty[p] * s12) + tz[p] * s13;
      // The row of v starts with s12 and the row of w with s13, the same values the row of u used;
      // this is where the components couple.
      vr[p] = (rx[p] * s12 + ry[p] * s22) + rz[p] * s23;
      vs[p] = (sx[p] * s12 + sy[p] * s22) + sz[p] * s23;
      vt[p] = (tx[p] * s12 + ty[p] * s22) + tz[p] * s23;
      wr[p] = (rx[p] * s13 + ry[p] * s23) + rz[p] * s33;
      ws[p] = (sx[p] * s13 + sy[p] * s23) + sz[p] * s33;
      wt[p] = (tx[p] * s13 + ty[p] * s23) + tz[p] * s33;
    }
    // The r pass sets the result and the s and t passes, with their true flag, add to it, so it
    // must come first. Reordering the passes would also change the rounding.
    for (int c = 0; c < 3; ++c) dir_r<N>(ae[c], rr[c], dxt, n);
    for (int c = 0; c < 3; ++c) dir_s<N, true>(ae[c], ss[c], dyt, n);
    for (int c = 0; c < 3; ++c) dir_t<N, true>(ae[c], tt[c], dzt, n);
  }
}

}  // namespace

template <int N>
void ax_helm_full_lx(double* au, double* av, double* aw, const double* u, const double* v,
                     const double* w, const double* dx, const double* dy, const double* dz,
                     const double* dxt, const double* dyt, const double* dzt, const double* h1,
                     const double* drdx, const double* drdy, const double* drdz,
                     const double* dsdx, const double* dsdy, const double* dsdz,
                     const double* dtdx, const double* dtdy, const double* dtdz,
                     const double* jacinv, const double* w3, int32_t nelv) {
  static_assert(N >= ax_helm_min_order && N <= ax_helm_max_order);
  // ur us ut vr vs vt wr ws wt of one element.
  alignas(64) double wk[9 * N * N * N];
  // At N = 14 this is 9 * 2744 doubles, about 193 KiB of stack.
  static_assert(sizeof(wk) == 9 * N * N * N * sizeof(double));
  full_elements<N>(au, av, aw, u, v, w, dx, dy, dz, dxt, dyt, dzt, h1, drdx, drdy, drdz, dsdx,
                   dsdy, dsdz, dtdx, dtdy, dtdz, jacinv, w3, nelv, N, wk);
}

void ax_helm_full_lx(double* au, double* av, double* aw, const double* u, const double* v,
                     const double* w, const double* dx, const double* dy, const double* dz,
                     const double* dxt, const double* dyt, const double* dzt, const double* h1,
                     const double* drdx, const double* drdy, const double* drdz,
                     const double* dsdx, const double* dsdy, const double* dsdz,
                     const double* dtdx, const double* dtdy, const double* dtdz,
                     const double* jacinv, const double* w3, int32_t nelv, int32_t lx) {
  // The cast makes the cube 64-bit, and an order of zero or less asks for no storage.
  const int64_t n3 = lx > 0 ? static_cast<int64_t>(lx) * lx * lx : 0;
  // The array starts uninitialised, which is enough because the derivative passes fill the slices
  // before the point loop reads them. It is released when the call returns.
  const std::unique_ptr<double[]> wk(new double[9 * n3]);
  full_elements<0>(au, av, aw, u, v, w, dx, dy, dz, dxt, dyt, dzt, h1, drdx, drdy, drdz, dsdx,
                   dsdy, dsdz, dtdx, dtdy, dtdz, jacinv, w3, nelv, lx, wk.get());
}

// Explicit instantiations give other translation units something to link to, as the body is
// visible only here.
#define VORK_AX_HELM_FULL_LX(N)                                                             \
  template void ax_helm_full_lx<N>(                                                         \
      double*, double*, double*, const double*, const double*, const double*, const double*, \
      const double*, const double*, const double*, const double*, const double*,             \
      const double*, const double*, const double*, const double*, const double*,             \
      const double*, const double*, const double*, const double*, const double*,             \
      const double*, const double*, int32_t);
VORK_AX_HELM_FULL_LX(2)
VORK_AX_HELM_FULL_LX(3)
VORK_AX_HELM_FULL_LX(4)
VORK_AX_HELM_FULL_LX(5)
VORK_AX_HELM_FULL_LX(6)
VORK_AX_HELM_FULL_LX(7)
VORK_AX_HELM_FULL_LX(8)
VORK_AX_HELM_FULL_LX(9)
VORK_AX_HELM_FULL_LX(10)
VORK_AX_HELM_FULL_LX(11)
VORK_AX_HELM_FULL_LX(12)
VORK_AX_HELM_FULL_LX(13)
VORK_AX_HELM_FULL_LX(14)
#undef VORK_AX_HELM_FULL_LX

namespace {

using full_kernel_t = void (*)(double*, double*, double*, const double*, const double*,
                               const double*, const double*, const double*, const double*,
                               const double*, const double*, const double*, const double*,
                               const double*, const double*, const double*, const double*,
                               const double*, const double*, const double*, const double*,
                               const double*, const double*, const double*, int32_t);

// Fixed-order members, entry order - ax_helm_min_order.
template <std::size_t... I>
constexpr std::array<full_kernel_t, sizeof...(I)> full_table(std::index_sequence<I...>) {
  // Naming the template argument selects the fixed-order template, not the run-time overload of
  // the same name.
  return {&ax_helm_full_lx<static_cast<int>(I) + ax_helm_min_order>...};
}
// The table has 14 - 2 + 1 = 13 entries and is built at compile time; its size follows the two
// order constants.
constexpr auto full_fixed =
    full_table(std::make_index_sequence<ax_helm_max_order - ax_helm_min_order + 1>{});

}  // namespace

void ax_helm_full_kernel(double* au, double* av, double* aw, const double* u, const double* v,
                         const double* w, const double* dx, const double* dy,
                         const double* dz, const double* dxt, const double* dyt,
                         const double* dzt, const double* h1, const double* drdx,
                         const double* drdy, const double* drdz, const double* dsdx,
                         const double* dsdy, const double* dsdz, const double* dtdx,
                         const double* dtdy, const double* dtdz, const double* jacinv,
                         const double* w3, int32_t nelv, int32_t lx) {
  // For example, lx = 5 gives order 5 and table entry 3, whereas lx = 1 or lx = 20 gives 0 and
  // takes the generic branch.
  const int32_t order = ax_helm_kernel_order(lx);
  if (ax_helm_kernel_hook) ax_helm_kernel_hook(ax_helm_family::full, order);
  if (order > 0)
    full_fixed[order - ax_helm_min_order](au, av, aw, u, v, w, dx, dy, dz, dxt, dyt, dzt, h1,
                                          drdx, drdy, drdz, dsdx, dsdy, dsdz, dtdx, dtdy,
                                          dtdz, jacinv, w3, nelv);
  else
    ax_helm_full_lx(au, av, aw, u, v, w, dx, dy, dz, dxt, dyt, dzt, h1, drdx, drdy, drdz, dsdx,
                    dsdy, dsdz, dtdx, dtdy, dtdz, jacinv, w3, nelv, lx);
}

void ax_helm_full_cpu_t::compute_vector(double* au, double* av, double* aw, const double* u,
                                        const double* v, const double* w, const coef_t& coef,
                                        const mesh_t& msh, const space_t& Xh) const {
  // Must precede the kernel, which is told only lx and would step through the arrays wrongly if ly
  // or lz differed.
  ax_helm_check_space(Xh, "ax_helm_full");
  // Unlike the scalar operator, this one passes the nine separate metric factors with jacinv and
  // the weights, not the combined G arrays, because the stress needs the individual physical
  // gradients.
  ax_helm_full_kernel(au, av, aw, u, v, w, Xh.deriv_x.data(), Xh.deriv_y.data(),
                      Xh.deriv_z.data(), Xh.deriv_x_t.data(), Xh.deriv_y_t.data(),
                      Xh.deriv_z_t.data(), coef.h1.data(), coef.drdx.data(), coef.drdy.data(),
                      coef.drdz.data(), coef.dsdx.data(), coef.dsdy.data(), coef.dsdz.data(),
                      coef.dtdx.data(), coef.dtdy.data(), coef.dtdz.data(),
                      coef.jacinv.data(), Xh.weight3.data(), msh.nelv, Xh.lx);
  // Adds to the stiffness result, so it has to follow the kernel. It reads u, v and w again, so
  // the outputs must not overlap them.
  ax_helm_add_mass3(au, av, aw, u, v, w, coef);
}

}  // namespace vork
